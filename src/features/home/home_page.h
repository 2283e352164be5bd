#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "features/home/home_rules.h"
#include "widgets/latest_load_guard.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tavik {

class HomeOperationsGrid;

// The page every signed-in user lands on: header, restriction banner, dashboards, to-do tiles
// counted by the permission-gated overview load, work-feed card and the operations grid.
class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(SessionController *session, ApiClient *api, std::function<void()> openWarehouse,
             std::function<void()> openProcurement, bool showAccountAvatar, QWidget *parent = nullptr);

    bool showsAccountAvatar() const { return m_showAccountAvatar; }
    const HomeFigures &figures() const { return m_figures; }
    // Reads the figures again; of overlapping loads, the latest started one lands.
    QCoro::Task<> loadOverview();
    // The tiles as shown now.
    QList<TodoData> todoItems() const;
    bool dashboardsExpanded() const { return m_dashboardsExpanded; }
    // Loads that landed so far.
    int completedLoads() const { return m_completedLoads; }

Q_SIGNALS:
    void overviewLoaded();

private:
    void rebuild();
    // Loads once the rights of the session are known, and again when they change.
    void followRights();
    // The user's keys as they stand: the snapshot's, else the role's.
    QString rightsKey() const;
    QWidget *header();
    QWidget *restrictionBanner();
    QWidget *dashboards();
    QWidget *todoTile(const TodoData &data, int index);
    QWidget *workFeedEntry();
    void runTarget(HomeTarget target);
    QCoro::Task<> openTaskHall();
    QCoro::Task<> showQuickActions();
    QCoro::Task<> showAuthorizedAreas();
    void openDashboard(const QString &name);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    std::function<void()> m_openWarehouse;
    std::function<void()> m_openProcurement;
    bool m_showAccountAvatar;
    bool m_dashboardsExpanded = true;
    std::optional<QString> m_loadedRights; // the keys the last load was started with
    bool m_viewAllAtLoad = false;
    int m_completedLoads = 0;
    HomeFigures m_figures;
    LatestLoadGuard m_loads;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    HomeOperationsGrid *m_grid = nullptr;
};

} // namespace tavik
