#pragma once

#include "features/home/search_rules.h"
#include "widgets/latest_load_guard.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QTimer;
class QVBoxLayout;

namespace tavik {

class ApiClient;
class OpsSearchBox;
class SessionController;

// One text field over equipment, materials and the three kinds of orders. Equipment and
// materials are matched by the backend, the orders here.
class GlobalSearchPage : public QWidget {
    Q_OBJECT
public:
    // Typing starts at most one search per pause of this length.
    static constexpr int SearchPauseMs = 350;

    GlobalSearchPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    OpsSearchBox *searchBox() const { return m_box; }
    // The pending pause (inactive when none).
    QTimer *pauseTimer() const { return m_pause; }
    bool isSearching() const { return m_searching; }
    // Searches that got their answers, shown or dropped as stale.
    int searchesEnded() const { return m_searchesEnded; }
    const std::optional<QString> &failure() const { return m_failure; }
    const search::SearchOutcome &outcome() const { return m_outcome; }
    // Searches the field's text now; of overlapping searches the latest started one lands.
    QCoro::Task<> runSearch();

Q_SIGNALS:
    void searchFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void changed();
    void render();
    void open(const search::SearchHit &hit);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    OpsSearchBox *m_box = nullptr;
    QTimer *m_pause = nullptr;
    bool m_searching = false;
    int m_searchesEnded = 0;
    std::optional<QString> m_failure;
    search::SearchOutcome m_outcome;
    LatestLoadGuard m_searches;
    QVBoxLayout *m_resultsLayout = nullptr;
    QWidget *m_results = nullptr;
};

} // namespace tavik
