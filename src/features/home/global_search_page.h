#pragma once

#include "features/home/search_rules.h"
#include "widgets/latest_load_guard.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace tavik {

class ApiClient;
class IndexListModel;
class LazyCardListView;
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
    // The results, one card per hit, made as they scroll into view.
    LazyCardListView *resultList() const { return m_list; }
    // Searches the field's text now; of overlapping searches the latest started one lands.
    QCoro::Task<> runSearch();

Q_SIGNALS:
    void searchFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void changed();
    void render();
    QWidget *makeCard(int row);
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
    // Messages (progress, failure, hint, nothing found) in the scroll area; hits in the list.
    QStackedWidget *m_stack = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QVBoxLayout *m_listHeader = nullptr;
    IndexListModel *m_model = nullptr;
    LazyCardListView *m_list = nullptr;
    bool m_listStale = true; // the list's rows are not those of m_outcome
};

} // namespace tavik
