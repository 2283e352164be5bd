#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "features/home/home_rules.h"
#include "widgets/latest_load_guard.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tavik {

class HomeOperationsGrid;

// The page every signed-in user lands on: header, restriction banner, dashboards, to-do tiles
// counted by the permission-gated overview load, work-feed card and the operations grid.
// The frame (background and header) is made at once; the sections below it are made after the
// page's first paint, one per turn of the event loop, and again only when what they show changes.
class HomePage : public QWidget {
    Q_OBJECT
public:
    // How long a shown page waits for its first paint before making its sections anyway.
    static constexpr int FirstPaintWaitMs = 100;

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
    // True while a section still waits to be made or remade.
    bool hasPendingSections() const { return m_dirty != 0; }
    // Times the sections were all marked to be made anew (the frame, a change of what the
    // session shows here).
    int contentBuilds() const { return m_contentBuilds; }

Q_SIGNALS:
    void overviewLoaded();
    // Every section shows what the page knows now.
    void sectionsBuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Section { Banner, Dashboards, Todos, WorkFeed, Grid, SectionCount };

    // Makes the header again and every section after it.
    void rebuild();
    void markDirty(unsigned sections);
    // Makes the next section that waits, and asks for another turn while any is left.
    void buildNextSection();
    void buildSection(Section section);
    // What the page shows of the session: a change of it rebuilds the page.
    QString viewKey() const;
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
    QString m_builtView;
    int m_contentBuilds = 0;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_headerBox = nullptr;
    QWidget *m_sections[SectionCount] = {};
    unsigned m_dirty = 0;
    bool m_framePainted = false;
    bool m_paintWaitOver = false;
    QTimer m_sliceTimer;
    QTimer m_paintWait;
    HomeOperationsGrid *m_grid = nullptr;
};

} // namespace tavik
