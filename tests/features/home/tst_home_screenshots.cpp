// Renders the home page (desktop pane and compact, with the restriction banner), its quick
// actions and areas sheets, the four dashboard details and search results, and saves the
// pictures when TAVIK_SCREENSHOT_DIR names a folder. Without it, it only checks that every view
// renders.
#include "features/home/dashboard_detail_page.h"
#include "features/home/global_search_page.h"
#include "features/home/home_page.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_home.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "widgets/lazy_card_list_view.h"
#include "widgets/navigator.h"
#include "widgets/ops_search_box.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

// Drives real widgets against an in-process test backend and waits on their load state before
// taking each picture. The four test slots follow one path: build a Backend, point a
// ScreenshotClient at it, sign in, put a page in a Navigator, wait until the page has settled,
// save, then dispose the client. Signing in comes before the page is built, because the pages are
// handed the client's session and api at construction. The slots share only m_shots, which
// initTestCase prepares; backend, client and windows are locals, so no slot depends on what
// another one did.
class TestHomeScreenshots : public QObject {
    Q_OBJECT

private:
    ScreenshotDir m_shots;

    // Member order matters: auth is built on backend, and system, queue and home on both. C++
    // initialises members in declaration order and destroys them in reverse, so moving backend or
    // auth down would hand out references to objects not yet constructed.
    struct Backend {
        // The members are already constructed when this body runs, so auth can take accounts here,
        // before any client signs in.
        Backend()
        {
            auth.addSampleAccounts();
            TestAccount a;
            a.id = 950;
            // The employee number and password must match the pair in signIn, which is the only
            // user of this account; changing one side alone makes the local sign-in fail.
            a.employeeNo = QStringLiteral("home01");
            a.password = QStringLiteral("dev-password-950");
            a.displayName = QStringLiteral("调度主管 赵敏");
            a.role = QStringLiteral("MANAGER");
            a.roleNames = {QStringLiteral("生产调度")};
            a.modules = {QStringLiteral("HOME"), QStringLiteral("WAREHOUSE"), QStringLiteral("PROCUREMENT")};
            a.permissions = {"maintenance.order.view",  "maintenance.order.claim",  "warehouse.order.view",
                             "warehouse.order.approve", "procurement.request.view", "driver.task.view",
                             "driver.task.create",      "hr.self.view",             "hr.request.approve",
                             "support.view",            "plant.data.view",          "mine.data.view",
                             "hse.view",                "security.view",            "workfeed.view",
                             "home.dashboard.view_all", "logistics.terminal.view"};
            a.dataAreas = {{1, QStringLiteral("一号选矿厂")}, {3, QStringLiteral("北山矿区")}};
            auth.addAccount(a);
        }
        TestBackend backend;
        TestBackendAuth auth{backend};
        TestBackendSystem system{backend, auth};
        TestBackendQueue queue{backend, auth};
        TestBackendHome home{backend, auth};
    };

    // An unset variable and an empty one count the same and choose the account that Backend adds.
    // Any other value chooses the administrator, since that dispatcher exists only in the local
    // backend.
    static void signIn(ScreenshotClient &client)
    {
        // The development backend has the super administrator; the local one the dispatcher too.
        if (qEnvironmentVariableIsEmpty("TAVIK_BACKEND_ORIGIN"))
            client.signIn(QStringLiteral("home01"), QStringLiteral("dev-password-950"));
        else
            client.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
    }

    // The width and avatar flag make the two variants: 760 without the avatar, 420 with it. A
    // window that is never exposed only gives a warning, because QVERIFY expands to a bare return
    // and cannot be used in a function that returns a value.
    HomePage *showHome(Navigator &window, ScreenshotClient &client, bool avatar, int width)
    {
        auto *home = new HomePage(client.session.get(), client.api.get(), {}, {}, avatar);
        window.setFirstPage(home);
        window.resize(width, 1500);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) qWarning("not shown");
        return home;
    }

private Q_SLOTS:
    // Qt Test calls this slot once before the other slots, so the folder is prepared before the
    // first save.
    void initTestCase() { m_shots.prepare(true); }

    void homePage()
    {
        Backend b;
        ScreenshotClient client;
        QVERIFY(client.useBackend(b.backend));
        signIn(client);
        Navigator window;
        HomePage *home = showHome(window, client, false, 760);
        // Both conditions are needed: with no load completed yet, an absence of pending sections
        // proves nothing. The macro runs the event loop while polling and goes on as soon as the
        // condition holds, so the long limit costs time only on failure.
        QTRY_VERIFY_WITH_TIMEOUT(home->completedLoads() > 0 && !home->hasPendingSections(), ::tavik::testing::kHangGuardMs);
        m_shots.save(&window, QStringLiteral("home-page.png"));

        clickButton(&window, QStringLiteral("homeQuickActionsButton"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("homeQuickActionsSheet")));
        // The window shrinks from 1500 to 900 high while the sheet is open, and keeps that size
        // for the areas sheet below.
        window.resize(760, 900);
        m_shots.save(&window, QStringLiteral("home-quick-actions.png"));
        QTest::keyClick(window.findChild<QWidget *>(QStringLiteral("homeQuickActionsSheet")), Qt::Key_Escape);
        // Waits until the sheet has left the widget tree, so that the next click and picture are
        // not taken with it still open.
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("homeQuickActionsSheet")));

        clickButton(&window, QStringLiteral("homeAreaChip"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("homeAreasSheet")));
        m_shots.save(&window, QStringLiteral("home-areas-sheet.png"));
        client.dispose();
    }

    void compactHome()
    {
        Backend b;
        ScreenshotClient client;
        QVERIFY(client.useBackend(b.backend));
        // Signs in directly rather than through signIn, so this account is used whichever backend
        // the environment selects.
        client.signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        Navigator window;
        HomePage *home = showHome(window, client, true, 420);
        QTRY_VERIFY_WITH_TIMEOUT(home->completedLoads() > 0 && !home->hasPendingSections(), ::tavik::testing::kHangGuardMs);
        m_shots.save(&window, QStringLiteral("home-page-compact.png"));
        client.dispose();
    }

    void dashboards()
    {
        Backend b;
        ScreenshotClient client;
        QVERIFY(client.useBackend(b.backend));
        signIn(client);
        const QList<std::pair<DashboardKind, QString>> kinds{{DashboardKind::maintenance, "dashboard-maintenance.png"},
                                                            {DashboardKind::warehouse, "dashboard-warehouse.png"},
                                                            {DashboardKind::production, "dashboard-production.png"},
                                                            {DashboardKind::procurement, "dashboard-procurement.png"}};
        // One signed-in client serves all four kinds, while the window is local to the loop body
        // and is destroyed before the next kind starts.
        for (const auto &[kind, file] : kinds) {
            Navigator window;
            // A blank first page goes underneath, so the detail page is shown as a pushed page
            // rather than as the root.
            window.setFirstPage(new QWidget);
            auto *page = new DashboardDetailPage(kind, client.api.get(), client.session.get());
            window.push(page);
            window.resize(520, 900);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), ::tavik::testing::kHangGuardMs);
            m_shots.save(&window, file);
        }
        client.dispose();
    }

    void searchResults()
    {
        Backend b;
        ScreenshotClient client;
        QVERIFY(client.useBackend(b.backend));
        signIn(client);
        Navigator window;
        window.setFirstPage(new QWidget);
        auto *page = new GlobalSearchPage(client.session.get(), client.api.get());
        window.push(page);
        window.resize(520, 960);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The Chinese word is delivered as text committed by an input method, which is how such
        // text reaches a line edit, instead of as key presses.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("球磨"));
        QApplication::sendEvent(page->searchBox()->lineEdit(), &typed);
        // Waits out two stages, the pause after typing and the search itself. Checking isSearching
        // alone could succeed while the pause timer is still running and no search has begun.
        QTRY_VERIFY_WITH_TIMEOUT(!page->pauseTimer()->isActive() && !page->isSearching(), ::tavik::testing::kHangGuardMs);
        // A search that ends with neither hits nor a failure keeps this waiting until the limit
        // and fails the test. A reported failure ends this wait and the next, and the page is then
        // pictured in that state.
        QTRY_VERIFY_WITH_TIMEOUT(!page->outcome().hits.isEmpty() || page->failure(), ::tavik::testing::kHangGuardMs);
        // The result cards are made on the list's next turn.
        QTRY_VERIFY_WITH_TIMEOUT(page->failure() || page->resultList()->card(0),
                                 ::tavik::testing::kHangGuardMs);
        m_shots.save(&window, QStringLiteral("global-search.png"));
        client.dispose();
    }
};

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in a source file rather than a header.
QTEST_MAIN(TestHomeScreenshots)
#include "tst_home_screenshots.moc"
