// The compact and desktop shells and the detail scope, signed in against the test backend.
#include "l10n/template_text.h"
#include "core/data_center/data_center_controller.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "features/data_center/desktop_data_center_workspace.h"
#include "features/equipment/equipment_list_page.h"
#include "features/auth/account_menu.h"
#include "features/home/home_page.h"
#include "features/fleet/logistics_terminal_page.h"
#include "features/shell/app_shell.h"
#include "features/shell/desktop_app_shell.h"
#include "features/shell/layout_sweep_fixture.h"
#include "widgets/desktop_detail_scope.h"
#include "features/warehouse/warehouse_page.h"
#include "core/storage/secure_storage.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/navigation_destination.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "support/signed_in_client.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_count_badge.h"
#include "widgets/modal_barrier.h"
#include "widgets/prompt_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// The application window: a navigator whose first page is the shell.
struct Window {
    // The shell receives plain pointers to the session and client of `c`. The tests therefore
    // declare the client before the Window: destroyed in reverse order, it outlives the shell that
    // uses it.
    explicit Window(SignedInClient &c, int width)
    {
        shell = new AppShell(c.session.get(), c.client.get());
        // The shell becomes page one, so a navigator depth of 1 means that nothing has been opened
        // over it. The size is set before show(), so the window first appears at the width asked
        // for.
        navigator.setFirstPage(shell);
        navigator.resize(width, 760);
        navigator.show();
    }
    // Handles the events the resize has posted before it returns, so a test can look at the new
    // layout on the next line. This is one pass without waiting; what settles later, such as the
    // focus, is waited for with QTRY_ macros.
    void setWidth(int width)
    {
        navigator.resize(width, 760);
        QCoreApplication::processEvents();
    }
    // Makes the window the active one, as a user's click would: the keyboard focus works.
    [[nodiscard]] bool activate()
    {
        navigator.activateWindow();
        // False when the window has not become active within Qt's default wait. The focus tests
        // stop there, since QApplication::focusWidget() is null while no widget of the application
        // has the focus.
        return QTest::qWaitForWindowActive(&navigator);
    }
    // Finds the first descendant of that type and name, hidden ones included, or null. A result
    // proves that the widget exists, not that it is on screen; where a layout hidden by a width
    // switch may hold the same name, use visibleButton().
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return navigator.findChild<T *>(name);
    }

    Navigator navigator;
    AppShell *shell;
};

// A detail page that closes with a result.
QWidget *detailPage(const QString &title)
{
    // The page is made without a parent and handed to a navigator by the caller. The title also
    // gives the object name, so 设备 is recognised later as "detail:设备". Tests add their input field
    // through page->layout(), and find the back button through the page's one OpsAppBar.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("detail:") + title);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new OpsAppBar(title, {}, {}, page));
    return page;
}

// The shown button of that name under `root`, or null.
QAbstractButton *visibleButton(const QWidget &root, const QString &name)
{
    // isVisible() also asks that every ancestor is shown, so a button of the same name in a hidden
    // layout is passed over. Null is a normal answer while a page loads or a sheet opens, which is
    // why callers poll it.
    for (QAbstractButton *b : root.findChildren<QAbstractButton *>(name))
        if (b->isVisible()) return b;
    return nullptr;
}

// The windows of their own that widgets show besides the application's (a widget shown before it
// is placed): each one takes the keyboard focus from the application's window.
class StrayWindows : public QObject {
public:
    // A filter on the application object sees the events of all widgets, including those made
    // after this line, so the module pages need not be known in advance.
    explicit StrayWindows(const QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~StrayWindows() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // A widget shown without a parent gets the window type Qt::Window and is noted with
            // its class and object name. Dialogs, popups and tooltips have types of their own and
            // are not counted.
            if (w != m_window && w->windowType() == Qt::Window)
                shown << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        }
        // False passes the event on to its widget, so watching changes nothing in what is shown.
        return false;
    }

private:
    const QWidget *m_window;
};

// Returns the codes in the order findChildren() meets the destinations, and the test compares that
// order too. A bar that is missing or hidden gives an empty list. The code is what follows the
// prefix of the object name: compactDestination_HOME gives HOME.
QStringList visibleBarCodes(const Window &w)
{
    QStringList codes;
    auto *bar = w.find("compactBottomBar");
    if (!bar || bar->isHidden()) return codes;
    for (auto *d : bar->findChildren<NavigationDestination *>()) {
        if (!d->isHidden()) codes << d->objectName().mid(QStringLiteral("compactDestination_").size());
    }
    return codes;
}

// Counts the paint events of the watched widgets, by object name.
class PaintCounter : public QObject {
public:
    // The list must hold no null, and the widgets need object names that differ, because widgets
    // sharing a name would share one count.
    explicit PaintCounter(const QList<QWidget *> &widgets)
    {
        for (QWidget *w : widgets) w->installEventFilter(this);
    }
    // A widget gets an entry at its first paint. An empty map therefore means that none of the
    // watched widgets was painted, and value(name) gives 0 for one that was not.
    QMap<QString, int> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Counts the events sent to the watched widget itself; a child painted inside it gets its
        // own event, which is not seen here.
        if (event->type() == QEvent::Paint) ++painted[watched->objectName()];
        return false;
    }
};

// Delivers the updates asked for so far: each turn handles what the one before posted.
void deliverUpdates()
{
    // A change may post a call that in turn asks for a repaint, and update() itself only schedules
    // the painting. A count of 0 read before these turns would prove nothing. The turns do not
    // wait for timers or replies still to come.
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

// Each test makes its own client or fixture, so none relies on the data of another. The static
// delays that some tests set to 0 (ModalBarrier::animationMs, accountmenu::signOutDelayMs) are not
// set back and hold for the tests run after them.
class TestAppShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of the two limits: 899 is still compact and 900 is desktop; at
    // 1499 the module pane is 430 wide and at 1500 it is 480. The pane width of 0 in the compact
    // row is not compared.
    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("paneWidth");
        QTest::newRow("899") << 899 << false << 0;
        QTest::newRow("900") << 900 << true << 430;
        QTest::newRow("1499") << 1499 << true << 430;
        QTest::newRow("1500") << 1500 << true << 480;
    }

    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        QFETCH(int, paneWidth);
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        // The window opens as desktop and is resized afterwards, so row 899 checks the change to
        // the compact layout and not merely a first build at that width.
        Window w(c, 1200);
        w.setWidth(width);
        QCOMPARE(w.shell->isDesktopLayout(), desktop);
        // The compact layout is built when it is first needed: a window that has only been wide
        // has no such object, not even a hidden one.
        QCOMPARE(w.find("compactLayout") != nullptr, !desktop);
        if (desktop) {
            QCOMPARE(w.shell->desktopShell()->modulePaneWidth(), paneWidth);
            // The line above asks the width the shell has chosen, this one the width the pane
            // really got from the layout.
            QCOMPARE(w.find("desktopModulePane")->width(), paneWidth);
            QCOMPARE(w.find("desktopRail")->width(), DesktopAppShell::RailWidth);
        }
    }

    // The bar has an order of its own, HOME, EQUIPMENT, WAREHOUSE, PROCUREMENT, whatever order the
    // account lists them in. With fewer than two of these modules there is nothing to switch
    // between, and the bar is expected to be empty. An account with WORKFEED alone still lands on
    // the home page.
    void compactModulesAndBottomBar_data()
    {
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<QStringList>("bar");
        QTest::addColumn<QString>("firstPage");
        QTest::newRow("none of the four") << QStringList{QStringLiteral("WORKFEED")} << QStringList{}
                                          << QStringLiteral("homePage");
        QTest::newRow("equipment only") << QStringList{QStringLiteral("EQUIPMENT")} << QStringList{}
                                        << QStringLiteral("equipmentListPage");
        QTest::newRow("two modules") << QStringList{QStringLiteral("WAREHOUSE"), QStringLiteral("HOME")}
                                     << QStringList{QStringLiteral("HOME"), QStringLiteral("WAREHOUSE")}
                                     << QStringLiteral("homePage");
        QTest::newRow("all four") << QStringList{QStringLiteral("PROCUREMENT"), QStringLiteral("EQUIPMENT"),
                                                 QStringLiteral("HOME"), QStringLiteral("WAREHOUSE")}
                                  << QStringList{QStringLiteral("HOME"), QStringLiteral("EQUIPMENT"),
                                                 QStringLiteral("WAREHOUSE"), QStringLiteral("PROCUREMENT")}
                                  << QStringLiteral("homePage");
    }

    void compactModulesAndBottomBar()
    {
        QFETCH(QStringList, modules);
        QFETCH(QStringList, bar);
        QFETCH(QString, firstPage);
        SignedInClient c;
        c.addAccount(50, QStringLiteral("u50"), modules);
        c.signIn(QStringLiteral("u50"));
        Window w(c, 420);
        QVERIFY(!w.shell->isDesktopLayout());
        QCOMPARE(visibleBarCodes(w), bar);
        QCOMPARE(w.shell->currentCompactPage()->objectName(), firstPage);
        // The key joins the user's id and the module code, so the row with two modules gives
        // "50:HOME". When the bar is empty the code comes from the shell's own list, which must
        // then hold at least one module.
        QCOMPARE(w.shell->currentCompactPage()->property("pageKey").toString(),
                 QStringLiteral("50:") + (bar.isEmpty() ? w.shell->moduleCodes().first() : bar.first()));
    }

    void compactPagesAreKeptAcrossModuleSwitches()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3")); // HOME, WAREHOUSE, PROCUREMENT
        Window w(c, 500);
        // A module's page is made when it is first opened.
        QVERIFY(!w.find("warehousePage") && !w.find("procurementPage"));
        // Asking for a page by its code answers null while the module has not been opened.
        QVERIFY(!w.shell->compactPage(QStringLiteral("WAREHOUSE")));
        QTest::mouseClick(w.find<QAbstractButton>("compactDestination_WAREHOUSE"), Qt::LeftButton);
        QCOMPARE(w.shell->selectedModule(), QStringLiteral("WAREHOUSE"));
        QWidget *warehouse = w.shell->currentCompactPage();
        QCOMPARE(warehouse->objectName(), QStringLiteral("warehousePage"));
        QCOMPARE(w.shell->compactPage(QStringLiteral("WAREHOUSE")), warehouse);
        QVERIFY(!w.find("procurementPage"));
        warehouse->setProperty("marker", 7); // stands for the page's loaded state

        QTest::mouseClick(w.find<QAbstractButton>("compactDestination_HOME"), Qt::LeftButton);
        QCOMPARE(w.shell->currentCompactPage()->objectName(), QStringLiteral("homePage"));
        // The home page's warehouse tile switches to a module the user has.
        auto *home = qobject_cast<HomePage *>(w.shell->currentCompactPage());
        QVERIFY(home);
        // The tile is used once the page has its data. A finished load shows that loading took
        // place, and no pending section shows that none is still under way; either one alone would
        // say less.
        QTRY_VERIFY(home->completedLoads() > 0 && !home->hasPendingSections());
        QVERIFY(w.find<OpsCard>("homeTodo_warehouse"));
        QTest::mouseClick(w.find<OpsCard>("homeTodo_warehouse"), Qt::LeftButton);
        // The same pointer with the marker still on it shows that the tile leads to the page
        // opened before. A new page that happened to get the same address would lack the marker.
        QCOMPARE(w.shell->currentCompactPage(), warehouse);
        QCOMPARE(warehouse->property("marker").toInt(), 7);
    }

    void homeShortcutIgnoresAModuleTheUserLacks()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2")); // HOME, EQUIPMENT
        Window w(c, 500);
        // The quick action "采购申请" asks for the procurement module, which maint01 lacks.
        auto *home = qobject_cast<HomePage *>(w.shell->currentCompactPage());
        QVERIFY(home);
        QTRY_VERIFY(home->completedLoads() > 0 && !home->hasPendingSections());
        QTest::mouseClick(w.find<QToolButton>("homeQuickActionsButton"), Qt::LeftButton);
        QTRY_VERIFY(w.find<QAbstractButton>("homeQuickAction_procurement"));
        QTest::mouseClick(w.find<QAbstractButton>("homeQuickAction_procurement"), Qt::LeftButton);
        // The entry must be gone, not just hidden, before the module is compared: this shows that
        // the choice was handled. Checked right after the click, HOME could still be selected
        // merely because nothing had happened yet.
        QTRY_VERIFY(!w.find<QAbstractButton>("homeQuickAction_procurement"));
        QCOMPARE(w.shell->selectedModule(), QStringLiteral("HOME"));
        QCOMPARE(w.shell->currentCompactPage()->objectName(), QStringLiteral("homePage"));
    }

    // The two layouts shorten the count at different limits: 120 is written out in the bottom bar
    // but is "99+" in the rail, and 1200 becomes "999+" and "99+". An empty text stands for no
    // badge.
    void cartBadge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("rail");
        QTest::newRow("0") << 0 << QString() << QString();
        QTest::newRow("5") << 5 << QStringLiteral("5") << QStringLiteral("5");
        QTest::newRow("120") << 120 << QStringLiteral("120") << QStringLiteral("99+");
        QTest::newRow("1200") << 1200 << QStringLiteral("999+") << QStringLiteral("99+");
    }

    void cartBadge()
    {
        QFETCH(int, count);
        QFETCH(QString, compact);
        QFETCH(QString, rail);
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        Window w(c, 500);
        // Set after the window is built, so the badge has to follow the change in the session
        // instead of being read once at construction.
        c.session->setProcurementCartCount(count);
        auto *destination = w.find("compactDestination_PROCUREMENT");
        QCOMPARE(destination->property("badge").toString(), compact);
        // The selected procurement entry carries no badge.
        QTest::mouseClick(static_cast<QAbstractButton *>(destination), Qt::LeftButton);
        QCOMPARE(w.find("compactDestination_PROCUREMENT")->property("badge").toString(), QString());

        w.setWidth(1200);
        // Procurement is still the selected module after the click above, yet the rail is expected
        // to show its badge, unlike the bottom bar.
        auto *badge = w.find<OpsCountBadge>("railBadge_PROCUREMENT");
        // isVisibleTo() asks whether the badge would be seen whenever the shell is, so the result
        // does not depend on the state of the window itself.
        QCOMPARE(badge->isVisibleTo(w.shell), !rail.isEmpty());
        if (!rail.isEmpty()) QCOMPARE(badge->text(), rail);
    }

    void desktopModulesFollowPermissions()
    {
        SignedInClient c;
        // LOGISTICS is not among the account's modules; the permission alone brings it into the
        // rail. REPORT, for which the account has neither, must stay out.
        c.addAccount(51, QStringLiteral("u51"), {QStringLiteral("HOME"), QStringLiteral("EQUIPMENT")},
                     {QStringLiteral("logistics.terminal.view")});
        c.signIn(QStringLiteral("u51"));
        Window w(c, 1200);
        QCOMPARE(w.shell->desktopShell()->moduleCodes(),
                 (QStringList{QStringLiteral("HOME"), QStringLiteral("EQUIPMENT"), QStringLiteral("LOGISTICS")}));
        QVERIFY(w.find("railButton_LOGISTICS"));
        QVERIFY(!w.find("railButton_REPORT"));

        QTest::mouseClick(w.find<QAbstractButton>("railButton_LOGISTICS"), Qt::LeftButton);
        // Choosing the module fills both panes: its navigation goes into the module pane, and the
        // terminal page is already the current page of the detail navigator without a further
        // click.
        QCOMPARE(w.shell->desktopShell()->modulePage()->objectName(), QStringLiteral("logisticsDesktopNavigation"));
        QVERIFY(qobject_cast<LogisticsTerminalPage *>(w.shell->desktopShell()->detailNavigator()->currentPage()));
    }

    void moduleSwitchStartsAFreshDetailNavigator()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        Window w(c, 1200);
        DesktopAppShell *desktop = w.shell->desktopShell();
        QTest::mouseClick(w.find<QAbstractButton>("railButton_WAREHOUSE"), Qt::LeftButton);
        // The switch below destroys the module page and its navigator, so both are held by
        // QPointer, which turns null instead of dangling.
        QPointer<QWidget> modulePage = desktop->modulePage();
        QCOMPARE(modulePage->objectName(), QStringLiteral("warehousePage"));
        QCOMPARE(modulePage->property("pageKey").toString(), QStringLiteral("1:desktop:warehouse"));
        QPointer<Navigator> first = desktop->detailNavigator();
        // The task ends when the page closes, so it is started and kept, not awaited here: waiting
        // for it now would block. The depth of 2 is the pane's empty page with the detail page
        // over it.
        auto opened = test::start(DesktopDetailScope::push(modulePage, detailPage(QStringLiteral("出库单"))));
        QCOMPARE(first->depth(), 2);

        QTest::mouseClick(w.find<QAbstractButton>("railButton_EQUIPMENT"), Qt::LeftButton);
        // Waited for, since the old navigator need not be deleted within the click itself. Its end
        // must also complete the task of the page still open in it, or the code that pushed the
        // page would wait forever.
        QTRY_VERIFY(first.isNull());
        QTRY_VERIFY(opened->done);
        QVERIFY(!opened->value.isValid()); // the page ended with its navigator

        QTest::mouseClick(w.find<QAbstractButton>("railButton_WAREHOUSE"), Qt::LeftButton);
        Navigator *again = desktop->detailNavigator();
        QCOMPARE(again->depth(), 1);
        // source() is the text before translation, so the comparison does not depend on the
        // display language.
        auto *title = again->currentPage()->findChild<Text *>(QStringLiteral("detailEmptyTitle"));
        QCOMPARE(TemplateText::plain(title->source()), QStringLiteral("从仓库中选择内容"));
        // A new page may take the freed page's address: the old one is gone, or not the one shown.
        QVERIFY(modulePage.isNull() || desktop->modulePage() != modulePage.data());
        // The key for the module must lead to the new navigator and not to the one destroyed by
        // the switch.
        QCOMPARE(desktop->detailKey(QStringLiteral("WAREHOUSE"))->navigator(), again);
    }

    // Follows two pages through the pane: one pushed from the module page, one pushed from that
    // page. Each push finds its navigator from the widget it is given, and each result must reach
    // its own opener.
    void detailScopePushesIntoThePaneAndReturnsTheResult()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        Window w(c, 1200);
        DesktopAppShell *desktop = w.shell->desktopShell();
        Navigator *pane = desktop->detailNavigator();
        QWidget *modulePage = desktop->modulePage();

        auto first = test::start(DesktopDetailScope::push(modulePage, detailPage(QStringLiteral("设备"))));
        QWidget *page1 = pane->currentPage();
        QCOMPARE(page1->objectName(), QStringLiteral("detail:设备"));
        QCOMPARE(w.navigator.depth(), 1); // nothing went onto the window's navigator
        // A page in the detail pane stacks its own detail page on top.
        auto second = test::start(DesktopDetailScope::push(page1, detailPage(QStringLiteral("工单"))));
        // The three are the empty page, 设备 and 工单: a page already in the pane stacks the next one
        // over itself and is not replaced by it.
        QCOMPARE(pane->depth(), 3);
        auto *back = pane->currentPage()->findChild<OpsAppBar *>()->backButton();
        QVERIFY(back->isVisibleTo(pane));

        // Back closes the top page alone. The second task ends while the first goes on waiting,
        // until its page is popped below with a result.
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY(second->done);
        QCOMPARE(pane->currentPage(), page1);
        pane->pop(QStringLiteral("saved"));
        QTRY_VERIFY(first->done);
        QCOMPARE(first->value.toString(), QStringLiteral("saved"));
    }

    void detailScopeInTheCompactLayoutUsesTheWindowNavigator()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        Window w(c, 500);
        QWidget *page = w.shell->currentCompactPage();
        // No scope surrounds a compact page, so the push falls back to the window's navigator,
        // whose depth becomes 2: the shell and the page. The caller uses the same call in both
        // layouts and gets the result the same way.
        QVERIFY(!DesktopDetailScope::maybeOf(page));
        auto opened = test::start(DesktopDetailScope::push(page, detailPage(QStringLiteral("设备"))));
        QCOMPARE(w.navigator.depth(), 2);
        QCOMPARE(w.navigator.currentPage()->objectName(), QStringLiteral("detail:设备"));
        w.navigator.pop(42);
        QTRY_VERIFY(opened->done);
        QCOMPARE(opened->value.toInt(), 42);
    }

    void dataCenterSharesOneControllerPerUser()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        Window w(c, 1200);
        DesktopAppShell *desktop = w.shell->desktopShell();
        QTest::mouseClick(w.find<QAbstractButton>("railButton_REPORT"), Qt::LeftButton);
        auto *navigation = qobject_cast<DesktopDataCenterNavigation *>(desktop->modulePage());
        auto *workspace = qobject_cast<DesktopDataCenterWorkspace *>(desktop->detailNavigator()->currentPage());
        QVERIFY(navigation && workspace);
        // The navigation and the workspace sit in different panes and share their state through
        // this one controller; with two of them, a choice made on one side would not reach the
        // other.
        QCOMPARE(navigation->controller(), workspace->controller());
        QVERIFY(workspace->controller()->isInitialized());
        DataCenterController *controller = navigation->controller();

        QTest::mouseClick(w.find<QAbstractButton>("railButton_HOME"), Qt::LeftButton);
        QTest::mouseClick(w.find<QAbstractButton>("railButton_REPORT"), Qt::LeftButton);
        // The pages in the panes are made anew on return, but the controller outlives them. The
        // count below rules out a second one left beside it, which comparing the pointer alone
        // would not show.
        QCOMPARE(qobject_cast<DesktopDataCenterNavigation *>(desktop->modulePage())->controller(), controller);
        QCOMPARE(desktop->dataCenterControllerCount(), 1);
    }

    void dataCenterControllerFollowsTheSessionSites()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        QVERIFY(!c.session->dataAreas().isEmpty());
        const qint64 site = c.session->dataAreas().first().siteId;
        // The controller is tested by itself, without a window, and takes the first of the user's
        // areas as its site.
        DataCenterController controller(c.client.get(), c.session.get());
        QCOMPARE(controller.siteId, site);
        test::awaitTask(controller.initialize());
        // An empty workspace is enough: what matters is that one is set, so the checks can tell
        // whether synchronizeSession() kept it or dropped it.
        controller.workspace = DataCenterWorkspace();

        controller.synchronizeSession(); // the site is one of the areas: nothing changes
        QVERIFY(controller.workspace && controller.isInitialized());

        // Stands for a site that is not among the user's areas. The controller must return to the
        // first area and drop scopes, selection and workspace, which belonged to the other site.
        // It also counts as not initialized again, so its data has to be loaded anew.
        controller.siteId = site + 100;
        controller.scopes = {DataCenterScope()};
        controller.selectedScopeId = 3;
        controller.synchronizeSession();
        QCOMPARE(controller.siteId, site);
        QVERIFY(controller.scopes.isEmpty() && !controller.selectedScopeId && !controller.workspace);
        QVERIFY(!controller.isInitialized());
    }

    void selectedModuleSurvivesLayoutChanges()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        Window w(c, 1200);
        QTest::mouseClick(w.find<QAbstractButton>("railButton_REPORT"), Qt::LeftButton);

        w.setWidth(600);
        QVERIFY(!w.shell->isDesktopLayout());
        // REPORT has no page in the compact layout, so the home page is shown and marked in the
        // bar, but the selection itself is kept. Were it overwritten with HOME here, widening the
        // window would not bring the data center back.
        QCOMPARE(w.shell->selectedModule(), QStringLiteral("REPORT"));
        QCOMPARE(w.shell->currentCompactPage()->objectName(), QStringLiteral("homePage"));
        QVERIFY(w.find("compactDestination_HOME")->property("selected").toBool());

        w.setWidth(1200);
        QVERIFY(qobject_cast<DesktopDataCenterNavigation *>(w.shell->desktopShell()->modulePage()));
    }

    // Crossing 900 px and back keeps the open detail page with its input and a dialog it opened,
    // whose answer still reaches the page; the compact pages are kept too. The keyboard focus
    // stays in the dialog's field all the way: typed keys land there, and no key (Space, Alt+Left,
    // Escape in the field's place) reaches the page behind it.
    void detailPageAndDialogSurviveTheWidthSwitch()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        // Without animation the dialog opens and closes at once, so no transition is under way
        // when the width changes.
        ModalBarrier::animationMs = 0;
        Window w(c, 1200);
        QVERIFY(w.activate());
        DesktopAppShell *desktop = w.shell->desktopShell();
        // Held by QPointer, so the check near the end can tell that the page was moved between
        // navigators and not destroyed.
        QPointer<QWidget> page = detailPage(QStringLiteral("菜单"));
        auto *field = new QLineEdit(page);
        page->layout()->addWidget(field);
        auto opened = test::start(DesktopDetailScope::push(desktop->modulePage(), page));
        QTest::keyClicks(field, QStringLiteral("lunch"));

        auto *dialog = new PromptDialog(QStringLiteral("填写菜单"));
        auto *dish = new QLineEdit;
        dialog->contentLayout()->addWidget(dish);
        // The last argument is what the dialog answers when the button is pressed: 0 for this one
        // and 1 for the next, the value expected in `answer` further down.
        dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("menuCancel"), 0);
        dialog->addButton(QStringLiteral("发布菜单"), ButtonVariant::Filled, QStringLiteral("menuPublish"), 1);
        auto answer = test::start(PromptDialog::present(page, dialog));
        dish->setFocus();
        // The focus has to be in the dialog before the first switch, as the test then follows it
        // from one layout to the other.
        QTRY_COMPARE(QApplication::focusWidget(), dish);
        QTest::keyClicks(dish, QStringLiteral("rice"));

        w.setWidth(600);
        QVERIFY(!w.shell->isDesktopLayout());
        QPointer<QWidget> compactHome = w.shell->currentCompactPage();
        QVERIFY(compactHome);
        // The detail page covers the compact layout as a full page that can go back to it.
        QCOMPARE(w.navigator.currentPage(), page.data());
        QVERIFY(page->isVisible() && !compactHome->isVisible());
        QVERIFY(page->findChild<OpsAppBar *>()->backButton()->isVisible());
        QVERIFY(dialog->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), dish);
        // The keys go to whatever has the focus, so a lost focus shows in the result. Space is
        // typed into the field, making "rice " and, with the next word, "rice soup". Alt+Left
        // writes nothing there and must not take the page behind back, which the check of the
        // current page confirms.
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_Space, Qt::NoModifier}, std::pair{Qt::Key_Left, Qt::AltModifier}})
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("soup"));
        QCOMPARE(w.navigator.currentPage(), page.data());

        w.setWidth(1200);
        QVERIFY(w.shell->isDesktopLayout());
        // The same object as before: the desktop layout was kept while hidden. The page has left
        // the window's navigator, which is down to the shell again, and is back in the detail
        // pane.
        QCOMPARE(w.shell->desktopShell(), desktop);
        QCOMPARE(w.navigator.depth(), 1);
        QCOMPARE(desktop->detailNavigator()->currentPage(), page.data());
        QVERIFY(page->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), dish);
        QCOMPARE(field->text(), QStringLiteral("lunch"));
        QCOMPARE(dish->text(), QStringLiteral("rice soup"));

        // The dialog has been through two moves by now; its answer must still reach the code that
        // opened it, and the page must still be able to close with a result of its own.
        QTest::mouseClick(w.find<QAbstractButton>("menuPublish"), Qt::LeftButton);
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value, 1);
        QVERIFY(page);
        desktop->detailNavigator()->pop(QStringLiteral("sent"));
        QTRY_VERIFY(opened->done);
        QCOMPARE(opened->value.toString(), QStringLiteral("sent"));

        w.setWidth(600);
        QCOMPARE(w.shell->currentCompactPage(), compactHome.data()); // not built anew
    }

    // A sheet opened from the layout that the width switch then hides (the rail's account menu,
    // the home page's quick actions and avatar) still does what the user chooses in it: the page
    // it opens is shown in the layout shown now, and signing out signs out.
    void sheetOfAHiddenLayoutStillActs_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::newRow("rail, account page") << 1200 << "personalCentreButton" << "accountMenuAccount" << "tavik::AccountPage";
        QTest::newRow("rail, language") << 1200 << "personalCentreButton" << "accountMenuLanguage"
                                        << "tavik::LanguageSettingsPage";
        QTest::newRow("rail, sign-out") << 1200 << "personalCentreButton" << "accountMenuSignOut" << QString();
        QTest::newRow("home, new order") << 1200 << "homeQuickActionsButton" << "homeQuickAction_order" << "tavik::NewOrderPage";
        QTest::newRow("compact avatar, storage") << 600 << "homeAccountAvatar" << "accountMenuStorage"
                                                 << "tavik::OfflineStoragePage";
        QTest::newRow("compact home, scan") << 600 << "homeQuickActionsButton" << "homeQuickAction_scan"
                                            << "tavik::EquipmentScanPage";
    }
    void sheetOfAHiddenLayoutStillActs()
    {
        QFETCH(int, from);
        QFETCH(QString, opener);
        QFETCH(QString, entry);
        QFETCH(QString, page);
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        ModalBarrier::animationMs = 0;
        accountmenu::signOutDelayMs = 0;
        Window w(c, from);
        QVERIFY(w.activate());
        QAbstractButton *button = nullptr;
        // The assignment inside the polled expression keeps the button that was found. The button
        // may appear only once the page has loaded, hence the wait.
        QTRY_VERIFY((button = visibleButton(w.navigator, opener)));
        button->click();
        QTRY_VERIFY(visibleButton(w.navigator, entry));

        // Goes to the other side of the 900 limit: a start at 1200 gives 600, and a start at 600
        // gives 1200.
        const int to = from >= 900 ? 600 : 1200;
        w.setWidth(to);
        QVERIFY(w.shell->isDesktopLayout() == (to >= 900));
        // Looked up again after the switch: the entry must still be visible although the layout it
        // was opened from is now hidden.
        visibleButton(w.navigator, entry)->click();
        if (page.isEmpty()) {
            // Signing out asks for a confirmation first, which must also appear in the layout
            // shown now.
            QTRY_VERIFY(visibleButton(w.navigator, QStringLiteral("signOutConfirm")));
            visibleButton(w.navigator, QStringLiteral("signOutConfirm"))->click();
            QTRY_VERIFY(!c.session->isSignedIn());
            return;
        }
        // Shown where this layout shows the pages it opens.
        const auto shownPage = [&]() -> QWidget * {
            Navigator *target = to >= 900 ? w.shell->desktopShell()->detailNavigator() : &w.navigator;
            QWidget *top = target->currentPage();
            return top && top->isVisible() && QLatin1String(top->metaObject()->className()) == page ? top : nullptr;
        };
        QTRY_VERIFY2(shownPage(), qPrintable(page));
    }

    // Building the module pages of both layouts with the sample data (counts, badges, cards)
    // shows no widget as a window of its own: one would take the focus from the window.
    void modulesShowNoWindowOfTheirOwn()
    {
        LayoutSweepFixture f;
        // Starts watching once the fixture has its window, which is left out of the record; what
        // follows is the building of the pages.
        StrayWindows stray(f.window.get());
        for (const QSize &size : {QSize(1366, 690), QSize(600, 620)}) {
            f.showShell(size, QStringLiteral("zh"), QStringLiteral("HOME"));
            // The modules are asked of the layout in use, as the lists differ: the data center,
            // for one, is in the rail but has no compact page.
            const QStringList codes = f.shell->desktopShell() ? f.shell->desktopShell()->moduleCodes() : f.shell->moduleCodes();
            for (const QString &code : codes) {
                f.showShell(size, QStringLiteral("zh"), code);
                // Waits until the page has settled before going on, because badges and cards
                // filled from the data can be made after the page itself.
                QTRY_VERIFY_WITH_TIMEOUT(settled(f.modulePage()), ::tavik::testing::kHangGuardMs);
            }
        }
        QVERIFY2(stray.shown.isEmpty(), qPrintable(stray.shown.join(QStringLiteral(", "))));
    }

    // Without a dialog, the field the user types in keeps the focus through the switch both
    // ways; a focus in the rail, which the compact layout has not, goes to the page shown.
    void focusFollowsTheWidthSwitch()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        Window w(c, 1200);
        QVERIFY(w.activate());
        QPointer<QWidget> page = detailPage(QStringLiteral("设备"));
        auto *field = new QLineEdit(page);
        page->layout()->addWidget(field);
        // The result is not needed here, so the task is not kept; the page stays open until
        // popToFirst() below.
        test::start(DesktopDetailScope::push(w.shell->desktopShell()->modulePage(), page));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // The window starts at 1200, so each of the three widths crosses the limit. keyClick()
        // sends the key to the field whether or not it has the focus, which is why the focus is
        // compared first. One key per switch gives "aaa".
        for (int width : {600, 1200, 600}) {
            w.setWidth(width);
            QTRY_COMPARE(QApplication::focusWidget(), field);
            QTest::keyClick(field, Qt::Key_A);
        }
        QCOMPARE(field->text(), QStringLiteral("aaa"));

        // The loop ends at 600, so the window is widened again to bring back the rail. The page
        // with the field is closed first, leaving the rail's button as the one holder of the
        // focus.
        w.setWidth(1200);
        w.shell->desktopShell()->detailNavigator()->popToFirst();
        auto *centre = w.find<QAbstractButton>("personalCentreButton");
        centre->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), centre);
        w.setWidth(600);
        // The button is hidden with the rail, and the focus must land on the compact page itself
        // rather than nowhere, so the keyboard goes on working.
        QTRY_COMPARE(QApplication::focusWidget(), w.shell->currentCompactPage());
    }

    // A page opened over the compact layout moves into the detail pane beside the rail when the
    // window widens, keeping its input, focus and opener; a page the desktop opened on the window
    // itself stays there.
    void compactPageMovesIntoTheDetailPane()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        Window w(c, 1200);
        QPointer<QWidget> windowPage = detailPage(QStringLiteral("同步"));
        // Pushed straight onto the window's navigator and not through the detail scope, in the
        // desktop layout. Such a page covers the whole window and must still be there after going
        // to compact and back.
        auto onWindow = test::start(w.navigator.push(windowPage));
        w.setWidth(600);
        w.setWidth(1200);
        QCOMPARE(w.navigator.currentPage(), windowPage.data());
        w.setWidth(600);
        w.navigator.pop();
        QTRY_VERIFY(onWindow->done);

        QPointer<QWidget> page = detailPage(QStringLiteral("设备"));
        auto *field = new QLineEdit(page);
        page->layout()->addWidget(field);
        auto opened = test::start(DesktopDetailScope::push(w.shell->currentCompactPage(), page));
        QCOMPARE(w.navigator.currentPage(), page.data());
        // Opened and closed again before the window widens, so the move is tested with a page that
        // has already had another over it. The closed page must not turn up in the pane: the depth
        // there is 2, not 3.
        QPointer<QWidget> second = detailPage(QStringLiteral("工单"));
        auto secondOpened = test::start(DesktopDetailScope::push(page, second));
        w.navigator.pop();
        QTRY_VERIFY(secondOpened->done);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("pump"));

        w.setWidth(1200);
        DesktopAppShell *desktop = w.shell->desktopShell();
        QVERIFY(desktop);
        QCOMPARE(w.navigator.depth(), 1);
        // The empty page of the pane and the page moved into it; the window's navigator keeps the
        // shell alone.
        QCOMPARE(desktop->detailNavigator()->depth(), 2);
        QCOMPARE(desktop->detailNavigator()->currentPage(), page.data());
        QVERIFY(page->isVisible() && w.find("desktopRail")->isVisible() && desktop->modulePage()->isVisible());
        // In whole pixels, less than the rest plus one means at most the rest: the page fits
        // beside the rail and the module pane instead of keeping the width of the window.
        QVERIFY(page->width() < w.navigator.width() - DesktopAppShell::RailWidth - DesktopAppShell::ModulePaneWidth + 1);
        QCOMPARE(field->text(), QStringLiteral("pump"));
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTRY_VERIFY(page->findChild<OpsAppBar *>()->backButton()->isVisible());
        // The page was opened from a compact page and closes in the desktop pane; the task started
        // before the move must still get the result.
        desktop->detailNavigator()->pop(QStringLiteral("kept"));
        QTRY_VERIFY(opened->done);
        QCOMPARE(opened->value.toString(), QStringLiteral("kept"));
    }

    // In every language and on every module the desktop layout can be narrowed below 900 (a
    // half-screen window): no part of it asks for more width than the compact layout needs.
    void desktopLayoutNarrowsInEveryLanguage()
    {
        for (const char *language : {"zh", "en", "fr"}) {
            // The storage lives in memory, so the language does not come from settings saved on
            // the machine and nothing is left behind for the next one.
            LocaleController locale(std::make_shared<InMemorySecureStorage>(), QString::fromLatin1(language));
            test::awaitTask(locale.ready());
            // Installed before the client and window are made, so their texts are in this language
            // from the start. Text length is what varies the width the layout asks for.
            LocaleScope::install(&locale);
            SignedInClient c;
            c.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
            {
                // The inner block ends the window before the scope is reset, and the reset in turn
                // comes before the controller is destroyed at the end of the turn.
                Window w(c, 1366);
                for (const QString &code : w.shell->desktopShell()->moduleCodes()) {
                    w.shell->selectModule(code, w.shell->desktopShell()->moduleCodes());
                    // A window cannot be made narrower than its content allows. With a least width
                    // of 950, for example, it could never reach 899, and the compact layout would
                    // not appear. The message names the language, module and width found.
                    QVERIFY2(w.navigator.minimumSizeHint().width() < AppShell::DesktopMinWidth,
                             qPrintable(QStringLiteral("%1 %2 %3").arg(QLatin1String(language), code).arg(w.navigator.minimumSizeHint().width())));
                }
            }
            LocaleScope::install(nullptr);
        }
    }

    // The rail in English: the personal centre's tooltip carries the role the backend names as
    // sent, as the account menu shows it; a rail tile and the personal centre show the keyboard
    // focus.
    void railInTheDisplayLanguageAndWithFocus()
    {
        LocaleController locale(std::make_shared<InMemorySecureStorage>(), QStringLiteral("en"));
        test::awaitTask(locale.ready());
        LocaleScope::install(&locale);
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        {
            Window w(c, 1200);
            QApplication::setActiveWindow(&w.navigator);
            QVERIFY(QTest::qWaitForWindowExposed(&w.navigator));
            auto *centre = w.find<QAbstractButton>("personalCentreButton");
            // The role the backend names ("仓库人员", a catalog word) as sent.
            const QString role = c.session->effectiveRoleLabel();
            // A condition for the next check: the role must have an English translation that
            // differs from it. Otherwise a tooltip that translated the role would look the same as
            // one that leaves it as sent.
            QVERIFY2(TranslationRuntime::translate(role, QLocale(QLocale::English)) != role, qPrintable(role));
            QCOMPARE(centre->toolTip(), TranslationRuntime::translate(QStringLiteral("个人中心"), QLocale(QLocale::English)) +
                                            QStringLiteral(" · ") + c.session->user()->displayName + QStringLiteral(" · ") +
                                            role);

            for (QAbstractButton *tile : {w.find<QAbstractButton>("railButton_WAREHOUSE"), centre}) {
                QVERIFY(tile);
                // The tile is drawn before and after it gets the focus, and some pixel must
                // differ. The focus is given with the Tab reason, as for a user moving by
                // keyboard, since a focus mark may be drawn for that case alone.
                const QImage before = tile->grab().toImage();
                tile->setFocus(Qt::TabFocusReason);
                QTRY_VERIFY(tile->hasFocus());
                QVERIFY2(tile->grab().toImage() != before, qPrintable(tile->objectName()));
            }
        }
        LocaleScope::install(nullptr);
    }

    void railSyncTileShowsTheQueue()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        Window w(c, 1200);
        auto *tile = w.find("railSyncTile");
        auto *badge = w.find<OpsCountBadge>("railSyncBadge");
        // The state before anything is queued: the message says the data is synchronized, and the
        // badge is hidden instead of showing 0.
        QCOMPARE(Tooltip::of(tile)->message(), QStringLiteral("数据已同步"));
        QVERIFY(!badge->isVisibleTo(tile));

        // Three writes with different bodies are queued, so the badge must show 3. The queueing
        // also leaves the client offline, which changes the tile's message and sets the mark on
        // the personal centre.
        for (int i = 0; i < 3; ++i)
            c.queueOffline(QStringLiteral("/api/v1/warehouse/orders"), Json{{"type", "OUTBOUND"}, {"n", i}});
        QVERIFY(c.client->isOffline());
        QCOMPARE(Tooltip::of(tile)->message(), QStringLiteral("当前离线，数据保存在本机"));
        QVERIFY(badge->isVisibleTo(tile));
        QCOMPARE(badge->text(), QStringLiteral("3"));
        QVERIFY(w.find("personalCentreButton")->property("offline").toBool());
    }
    // The rail and the compact bottom bar are brought in line with the client on each of its
    // changes; a module's tile is drawn again only when it is selected or left, and the rail's
    // sync tile and avatar only when the connection or the queue changes.
    void navigationRepaintsOnlyWhatChanged_data()
    {
        // `prefix` turns a module code into the name of its tile in that layout. `stateTiles`
        // names the tiles that show the connection or the queue; the bottom bar has none, so its
        // row leaves out the checks on them.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("stateTiles");
        QTest::newRow("desktop rail") << 1200 << "railButton_"
                                      << QStringList{QStringLiteral("railSyncTile"), QStringLiteral("personalCentreButton")};
        QTest::newRow("compact bottom bar") << 600 << "compactDestination_" << QStringList{};
    }

    void navigationRepaintsOnlyWhatChanged()
    {
        QFETCH(int, width);
        QFETCH(QString, prefix);
        QFETCH(QStringList, stateTiles);
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        Window w(c, width);
        // A window that is not yet exposed is not painted, and counts of 0 would then mean
        // nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&w.navigator));
        const QString home = prefix + QStringLiteral("HOME");
        const QString warehouse = prefix + QStringLiteral("WAREHOUSE");
        QList<QWidget *> tiles;
        for (const QString &name : QStringList{home, warehouse} + stateTiles) {
            tiles << visibleButton(w.navigator, name);
            // visibleButton() finds buttons alone; a tile that is another kind of widget is taken
            // by its name. The check after it makes sure that the tile is really shown, as a
            // hidden one would never be painted.
            if (!tiles.last()) tiles.last() = w.find(name);
            QVERIFY2(tiles.last() && tiles.last()->isVisible(), qPrintable(name));
        }
        // The paints from opening the window are delivered before the counter is attached, so they
        // are not taken for an answer to the changes below.
        deliverUpdates();
        PaintCounter counter(tiles);

        // Nothing they show has changed.
        Q_EMIT c.client->changed();
        // The signals are emitted by hand, without any change of state behind them: the tiles are
        // brought in line, find nothing different and must not ask for a repaint.
        Q_EMIT c.session->changed();
        deliverUpdates();
        QCOMPARE(counter.painted, (QMap<QString, int>{}));

        // Offline with a queued write: the sync tile and the avatar's dot change, the modules do not.
        c.queueOffline(QStringLiteral("/api/v1/warehouse/orders"), Json{{"type", "OUTBOUND"}});
        QVERIFY(c.client->isOffline());
        for (const QString &name : stateTiles) QTRY_VERIFY2(counter.painted.value(name) > 0, qPrintable(name));
        // The wait above ends with the first paint of the state tiles. These further turns let a
        // late repaint of a module tile arrive before the zeros are checked.
        deliverUpdates();
        QCOMPARE(counter.painted.value(home), 0);
        QCOMPARE(counter.painted.value(warehouse), 0);

        // Another module: both its tile and the one left are drawn again.
        counter.painted.clear();
        QTest::mouseClick(visibleButton(w.navigator, warehouse), Qt::LeftButton);
        QTRY_VERIFY(counter.painted.value(home) > 0);
        QTRY_VERIFY(counter.painted.value(warehouse) > 0);
        QTRY_VERIFY(visibleButton(w.navigator, warehouse)->property("selected").toBool());
        // The mark has moved and not been doubled: the tile left behind is no longer selected.
        QVERIFY(!visibleButton(w.navigator, home)->property("selected").toBool());
    }
};

// Makes the main function, with a QApplication, that runs the slots above. The include after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
