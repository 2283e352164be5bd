#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QStackedWidget;

namespace tavik {

class DesktopAppShell;
class NavigationDestination;
class Navigator;
class SyncStatusBar;

// The frame of the signed-in application. It decides the user's modules and the layout on
// every change of the session or the client: at a width of 900 or more the desktop shell,
// below it the compact layout (the sync strip above the module pages, a bottom bar when there
// are two modules or more). The selected module belongs to this shell and survives layout
// changes; so do both layouts once built. The pages open in one layout move to the other: a
// detail page of the desktop shell covers the compact layout as a full page, and a page opened
// over the compact layout goes to the detail pane when the window widens.
class AppShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesktopMinWidth = 900;

    AppShell(SessionController *session, ApiClient *api, QWidget *parent = nullptr);
    ~AppShell() override;

    QString selectedModule() const { return m_selected; }
    // The compact module list of the current session.
    QStringList moduleCodes() const { return m_codes; }
    bool isDesktopLayout() const { return m_desktop && m_desktopShown; }
    // The desktop shell while it is shown.
    DesktopAppShell *desktopShell() const { return isDesktopLayout() ? m_desktop : nullptr; }
    // The compact layout's page of a module, or null.
    QWidget *compactPage(const QString &code) const;
    QWidget *currentCompactPage() const;

    // Selects `code` when `codes` holds it; otherwise nothing happens. Every module switch
    // goes through here.
    void selectModule(const QString &code, const QStringList &codes);
    // Makes the layout of that width before the shell is first shown (a resize to another
    // width then switches as usual).
    void prepareLayout(int width) { applyWidth(width); }

public Q_SLOTS:
    // Decides the modules and brings the shown layout up to date.
    void rebuild();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Follows the width of the window's navigator, which a page opened over the shell hides it in.
    void watchWindow();
    void applyWidth(int width);
    // Moves the pages open over the shell or in the detail pane to the layout now shown.
    void carryOpenPages(bool toDesktop);
    // Gives the focus back to `focused` after a switch, or to the page shown now.
    void restoreFocus(QWidget *focused);
    void buildCompact();
    void refreshCompact();
    void refreshBottomBar(int selectedIndex);
    QWidget *makeCompactPage(const QString &code, QWidget *parent);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    QString m_selected = QStringLiteral("HOME");
    QStringList m_codes;
    bool m_laidOut = false;
    bool m_desktopShown = false;
    // The window's navigator, and the index of its first page opened while the compact layout
    // was shown (they go to the detail pane when the window widens).
    QPointer<Navigator> m_window;
    int m_compactFloor = 1;

    // Desktop layout.
    DesktopAppShell *m_desktop = nullptr;

    // Compact layout.
    QWidget *m_compact = nullptr;
    SyncStatusBar *m_compactBar = nullptr;
    QStackedWidget *m_compactStack = nullptr;
    QWidget *m_bottomBar = nullptr;
    QStringList m_barCodes;
    QList<NavigationDestination *> m_destinations;
    QHash<QString, QPointer<QWidget>> m_compactPages; // by page key
};

} // namespace tavik
