#pragma once

#include "features/home/home_rules.h"
#include "widgets/latest_load_guard.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace tavik {

class ApiClient;
class SessionController;
using DashboardKind = home::DashboardKind;

// Large counters and a few detail lines of one business area, read live from the backend.
class DashboardDetailPage : public QWidget {
    Q_OBJECT
public:
    // `title` names the page, by default the kind's own title; an entry that opens the page of
    // another kind passes its own name, so the page is titled as what the user tapped.
    DashboardDetailPage(DashboardKind kind, ApiClient *api, SessionController *session, const QString &title = {},
                        QWidget *parent = nullptr);

    DashboardKind kind() const { return m_kind; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &failure() const { return m_failure; }
    const home::DashboardData &data() const { return m_data; }
    QCoro::Task<> load();

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<home::DashboardData> runLoader();
    void render();

    DashboardKind m_kind;
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    bool m_loading = true;
    std::optional<QString> m_failure;
    home::DashboardData m_data;
    LatestLoadGuard m_loads;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};

} // namespace tavik
