#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/data_center/data_center_controller.h"

#include "widgets/navigator_key.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace tavik {

class DesktopDetailScope;
class Navigator;
class SyncStatusBar;

// The wide layout: the module rail, the selected module's page under the sync strip, and the
// detail pane with a navigator of its own per user and module. Everything lies inside a
// DesktopDetailScope, so pages in both panes open their detail pages in the detail pane. The
// shell keeps one data-center controller per signed-in user for its life.
class DesktopAppShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int RailWidth = 72;
    // The rail's logo tile, and the pixels of its picture (drawn at twice its size).
    static constexpr int RailLogoSize = 46;
    static constexpr int RailLogoPixels = 2 * RailLogoSize;
    static constexpr int ModulePaneWidth = 430;
    static constexpr int WideModulePaneWidth = 480;
    static constexpr int WideFromWidth = 1500;

    using SelectModule = std::function<void(const QString &code)>;

    DesktopAppShell(SessionController *session, ApiClient *api, QStringList codes, QString selected,
                    SelectModule selectModule, QWidget *parent = nullptr);
    ~DesktopAppShell() override;

    // Takes the module list, the selected code (one of the list) and the selection callback of
    // the current build and brings the panes and the rail up to date.
    void configure(QStringList codes, QString selected, SelectModule selectModule);

    QStringList moduleCodes() const { return m_codes; }
    QString selectedModule() const { return m_selected; }
    int modulePaneWidth() const;
    QWidget *modulePage() const { return m_modulePage; }
    Navigator *detailNavigator() const { return m_detailNavigator; }
    DesktopDetailScope *detailScope() const { return m_scope; }
    // The key of a module's detail navigator for the signed-in user, made when missing.
    std::shared_ptr<NavigatorKey> detailKey(const QString &code);
    // The signed-in user's data-center controller, made when missing and brought in line with
    // the session each time it is handed out.
    DataCenterController *dataCenterController();
    int dataCenterControllerCount() const { return int(m_dataCenterControllers.size()); }

    static QString moduleLabel(const QString &code);

    // No minimum width: the shell shows this layout only at its desktop width and switches to
    // the compact one below it, so the panes' minimum must not hold the window wider.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshModulePane();
    void refreshDetailPane();
    void refreshRail();
    void refreshSyncTile();
    void refreshPersonalCentre();
    // Pages are made inside the pane that shows them, so that each widget takes the pane's
    // style and text sizes as it is made instead of the whole page taking them when it moves in.
    QWidget *makeModulePage(const QString &code, QWidget *parent);
    QWidget *makeFirstDetailPage(const QString &code, QWidget *parent);
    QString modulePageKey(const QString &code) const;
    void updatePaneWidth(int width);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    QStringList m_codes;
    QString m_selected;
    SelectModule m_selectModule;

    QHash<QString, std::shared_ptr<NavigatorKey>> m_detailKeys;
    QHash<qint64, DataCenterController *> m_dataCenterControllers;

    DesktopDetailScope *m_scope = nullptr;
    QWidget *m_rail = nullptr;
    QWidget *m_railButtons = nullptr;
    QStringList m_railCodes;
    QList<QWidget *> m_railButtonList;
    QWidget *m_syncTile = nullptr;
    QWidget *m_personalCentre = nullptr;
    QWidget *m_modulePane = nullptr;
    SyncStatusBar *m_moduleBar = nullptr;
    QPointer<QWidget> m_modulePage;
    QString m_modulePageKey;
    QWidget *m_detailPane = nullptr;
    QPointer<Navigator> m_detailNavigator;
    QString m_detailNavigatorKey;
};

} // namespace tavik
