// The home page against the test backend: the gated overview reads, failures, the banner,
// the operations grid and the dashboard detail page.
#include "features/home/dashboard_detail_page.h"
#include "features/home/home_operations_grid.h"
#include "features/home/home_page.h"
#include "l10n/template_text.h"
#include "l10n/ui/text.h"
#include "support/reading_order.h"
#include "support/signed_in_client.h"
#include "support/test_backend_home.h"
#include "support/widget_fixture_helpers.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/ops_count_badge.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// The filter for overviewReads(), compared with whole paths. A new overview read has to be added
// here, or the tests on which reads are made will not notice it.
const QStringList kOverviewPaths{"/api/v1/maintenance-orders/task-hall", "/api/v1/warehouse/dashboard",
                                 "/api/v1/warehouse/orders",             "/api/v1/procurement/dashboard",
                                 "/api/v1/procurement/requests",         "/api/v1/field-operations/overview",
                                 "/api/v1/hse/active-restrictions"};

// An account with chosen rights, the test backend and a navigator for the home page. The
// constructor just registers the account; signing in and showing the page are separate steps, so a
// test can set faults and replies or connect to the session in between. The usual order is
// construct, signIn(), show(), then wait for completedLoads() or settled() before reading
// figures() or looking for tiles.
struct HomeFixture {
    explicit HomeFixture(const QStringList &permissions, bool superAdmin = false, const QString &role = QStringLiteral("EMPLOYEE"))
    {
        TestAccount a;
        // Keeps this user apart from the worker to whom the sample orders belong, so counts of the
        // user's own orders start at zero.
        a.id = TestBackendHome::WorkerId + 1000;
        a.employeeNo = QStringLiteral("home01");
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("赵敏");
        a.roleNames = {QStringLiteral("普通员工")};
        a.modules = {QStringLiteral("HOME")};
        a.permissions = permissions;
        a.superAdmin = superAdmin;
        a.role = role;
        c.auth.addAccount(a);
    }

    void signIn() { c.signIn(QStringLiteral("home01")); }

    // The journal is cleared before the page exists, so the overview reads found in it afterwards
    // were made by this page and not during sign-in.
    HomePage *show()
    {
        c.backend.clearJournal();
        place();
        if (!QTest::qWaitForWindowExposed(&navigator)) qWarning("the window was not shown");
        return home;
    }
    // The page without clearing the journal or waiting for the window.
    HomePage *place()
    {
        // The callback just counts, so a tap on the warehouse tile is seen in warehouseOpened and
        // not as a new page in the navigator.
        home = new HomePage(c.session.get(), c.client.get(), [this] { ++warehouseOpened; }, {}, false);
        navigator.setFirstPage(home);
        navigator.resize(900, 1400);
        navigator.show();
        return home;
    }


    // Sorted, because the requests of one load have no order worth testing. Repeats are kept, so a
    // path read twice makes the comparison with the expected list fail.
    QStringList overviewReads() const
    {
        QStringList out;
        for (const TestRequest &r : c.backend.journal())
            if (kOverviewPaths.contains(r.path)) out << r.path;
        out.sort();
        return out;
    }

    // The shown one of that name (a replaced one may wait for its deletion).
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // isHidden() looks at the widget's own flag, so a widget that merely waits for its parent
        // to be shown still qualifies. If every match is hidden the first one is returned, and
        // null if there is none; a check for !find(...) therefore passes once no widget of that
        // name is left at all.
        const QList<T *> found = navigator.findChildren<T *>(name);
        for (T *w : found)
            if (!w->isHidden()) return w;
        return found.value(0);
    }
    // The overview has landed and every section shows what the page knows.
    bool settled() const { return home && home->completedLoads() > 0 && !home->hasPendingSections(); }

    // c comes first because backendHome is built from its parts. Members are destroyed in reverse,
    // so the navigator and the page in it go before the session, the client and the backend.
    SignedInClient c;
    TestBackendHome backendHome{c.backend, c.auth};
    Navigator navigator;
    HomePage *home = nullptr;
    int warehouseOpened = 0;
};

// Notes whether the to-dos had been made when the page it watches was first painted.
class FirstPaintProbe : public QObject {
public:
    // Empty until the watched page is painted, then fixed at what was true at that moment.
    std::optional<bool> sectionsAtFirstPaint;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The test is whether the optional holds a value, not what the value is: a stored false
        // also counts as noted, so later paints cannot overwrite it. The filter sees the event
        // before the page handles it, so the answer describes the page as it is about to be
        // painted.
        if (event->type() == QEvent::Paint && !sectionsAtFirstPaint)
            sectionsAtFirstPaint = watched->findChild<QWidget *>(QStringLiteral("homeTodoHeader")) != nullptr;
        // Lets the event through; returning true would keep the page from painting.
        return false;
    }
};

QString labelText(const QWidget *root, const QString &name)
{
    const auto *label = root ? root->findChild<QLabel *>(name) : nullptr;
    // An interface text by its source; data as shown.
    if (const auto *text = qobject_cast<const Text *>(label)) return TemplateText::plain(text->source());
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

// Each test builds its own HomeFixture with the rights it needs, and the tests with a _data slot
// run once per row. Most wait in two stages: first for a load to complete, which settles the
// requests and figures, then for settled() when tiles and sections are checked, since these are
// drawn later.
class TestHomePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsFollowThePermissions_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("reads");
        // The active restrictions are read in every row, whatever the rights. Neither key of this
        // row adds a read of its own, so this is the smallest list.
        QTest::newRow("restrictions only") << QStringList{"hse.view", "security.view"}
                                           << QStringList{"/api/v1/hse/active-restrictions"};
        // The maintenance key adds the task hall; the warehouse key adds both the dashboard and
        // the orders.
        QTest::newRow("maintenance and warehouse")
            << QStringList{"maintenance.order.view", "warehouse.order.view"}
            << QStringList{"/api/v1/hse/active-restrictions", "/api/v1/maintenance-orders/task-hall",
                           "/api/v1/warehouse/dashboard", "/api/v1/warehouse/orders"};
        QTest::newRow("field operations by any of six keys")
            << QStringList{"support.view", "procurement.request.view"}
            << QStringList{"/api/v1/field-operations/overview", "/api/v1/hse/active-restrictions",
                           "/api/v1/procurement/dashboard", "/api/v1/procurement/requests"};
    }

    void readsFollowThePermissions()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, reads);
        HomeFixture f(permissions);
        f.signIn();
        HomePage *home = f.show();
        // Waiting for the end of a load makes the comparison meaningful in both directions: a path
        // that is missing by now was not asked for.
        QTRY_VERIFY(home->completedLoads() > 0);
        // The expected list is sorted the same way as the result of overviewReads(), so the rows
        // may list their paths in any order.
        reads.sort();
        QCOMPARE(f.overviewReads(), reads);
    }

    // A role with no dashboard gets no dashboards card; one with a dashboard gets it expanded.
    void dashboardsCardOnlyWithEntries_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("card");
        QTest::newRow("no dashboard") << QStringList{} << false;
        QTest::newRow("report centre") << QStringList{QStringLiteral("report.center.view")} << true;
    }
    void dashboardsCardOnlyWithEntries()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, card);
        HomeFixture f(permissions);
        f.signIn();
        f.show();
        // The sections are made after the frame has been painted. Without this wait the check for
        // a missing card could pass simply because nothing had been built yet.
        QTRY_VERIFY(f.find(QStringLiteral("homeTodoHeader")));
        QCOMPARE(f.find(QStringLiteral("homeDashboardsCard")) != nullptr, card);
        if (card) QVERIFY(f.find(QStringLiteral("homeDashboard_生产数据中心")));
    }

    // The first page after sign-in is made as the root makes it, the moment the session turns
    // signed in, before the permission snapshot has come: it reads by the snapshot, not by the
    // role rules, and its dashboards card starts as the snapshot says.
    void firstPageAfterSignInFollowsTheSnapshot_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<bool>("expanded");
        const QString restrictions = QStringLiteral("/api/v1/hse/active-restrictions");
        // The role and the key disagree on purpose: the role alone would open more than the one
        // key grants, so the short list of reads shows which of the two was followed.
        QTest::newRow("administrator, narrow snapshot") << "ADMIN" << QStringList{"home.dashboard.view"} << QStringList{restrictions}
                                                        << true;
        // signInWithoutASnapshotUsesTheRoleRules() takes the same role and key but gets no
        // snapshot; there the warehouse dashboard is read and the card starts collapsed. Both
        // differ from this row, so a page that fell back to the role would fail here.
        QTest::newRow("manager, narrow snapshot") << "MANAGER" << QStringList{"home.dashboard.view"} << QStringList{restrictions} << true;
        // The right to see every dashboard makes the card start collapsed, while the number of
        // overview reads stays the same.
        QTest::newRow("administrator with every dashboard")
            << "ADMIN" << QStringList{"home.dashboard.view_all"} << QStringList{restrictions} << false;
        // Here the key has to add a read, the task hall; the test also checks below that its
        // figure arrived.
        QTest::newRow("data clerk granted the task hall")
            << "DATA_CLERK" << QStringList{"maintenance.order.view"}
            << QStringList{"/api/v1/maintenance-orders/task-hall", restrictions} << true;
    }
    void firstPageAfterSignInFollowsTheSnapshot()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, reads);
        QFETCH(bool, expanded);
        HomeFixture f(permissions, false, role);
        // changed can be sent again, for example when the snapshot is updated further down, so the
        // page is made only if there is none yet. place() is used because show() would clear the
        // journal and wait for the window inside the slot. The navigator is the context object, so
        // the connection ends with it, before the session is destroyed.
        QObject::connect(f.c.session.get(), &SessionController::changed, &f.navigator, [&f] {
            if (!f.home && f.c.session->isSignedIn()) f.place();
        });
        f.signIn();
        QVERIFY(f.home);
        HomePage *home = f.home;
        QTRY_VERIFY(home->completedLoads() > 0);
        reads.sort();
        // The journal has not been cleared since before sign-in, so a first load made by the role
        // rules would show up here as extra or repeated paths.
        QCOMPARE(f.overviewReads(), reads);
        QCOMPARE(home->dashboardsExpanded(), expanded);
        if (reads.contains(QStringLiteral("/api/v1/maintenance-orders/task-hall"))) QVERIFY(home->figures().taskHallCount.has_value());

        // A later snapshot that changes the keys loads again by the new keys.
        TestAccount wider = f.c.auth.accounts().last();
        // wider is a copy of the fixture's account, the last one added. Its warehouse key must
        // bring a new read, and its dashboard key must collapse the card even in the rows where it
        // started expanded.
        wider.permissions << QStringLiteral("warehouse.order.view") << QStringLiteral("home.dashboard.view_all");
        // Taken before the update, so that the wait below is for a load caused by the new snapshot
        // and not for the first one.
        const int loads = home->completedLoads();
        test::awaitTask(f.c.session->updatePermissionSnapshot(f.c.auth.snapshotJson(wider)));
        QTRY_VERIFY(home->completedLoads() > loads);
        QVERIFY(f.overviewReads().contains(QStringLiteral("/api/v1/warehouse/dashboard")));
        QVERIFY(!home->dashboardsExpanded());
    }

    // Without a snapshot to be had after sign-in, the role rules answer.
    void signInWithoutASnapshotUsesTheRoleRules()
    {
        HomeFixture f({QStringLiteral("home.dashboard.view")}, false, QStringLiteral("MANAGER"));
        // Set before signIn(), because the permissions are asked for during sign-in.
        // FaultScope::Always makes repeated requests fail too, so the session stays without a
        // snapshot.
        f.c.backend.injectFault(QStringLiteral("/api/v1/users/me/permissions"),
                                TestFault::status(500, Json{{"message", "权限服务暂不可用"}}), FaultScope::Always);
        QObject::connect(f.c.session.get(), &SessionController::changed, &f.navigator, [&f] {
            if (!f.home && f.c.session->isSignedIn()) f.place();
        });
        f.signIn();
        QVERIFY(f.home);
        QTRY_VERIFY(f.home->completedLoads() > 0);
        QVERIFY(!f.c.session->permissionSnapshot());
        QVERIFY(f.overviewReads().contains(QStringLiteral("/api/v1/warehouse/dashboard")));
        QVERIFY(!f.home->dashboardsExpanded()); // a manager sees every dashboard by the role rules
    }

    void figuresAndTilesFromTheReplies()
    {
        HomeFixture f({"maintenance.order.view", "maintenance.order.claim", "warehouse.order.view", "procurement.request.view",
                       "driver.task.view", "driver.task.create"});
        f.signIn();
        // The sample orders belong to the worker; this user's are counted by requester id.
        Json orders = f.backendHome.reply(QStringLiteral("/api/v1/warehouse/orders"));
        // Done after signIn(), when the user's id is known, and before show(), so that the page's
        // first read already gets the changed orders. One order then carries this user's id, which
        // gives myOpenWarehouseOrders = 1.
        orders[0]["requesterId"] = f.c.session->userId() ? Json(f.c.session->userId()) : Json(0);
        f.backendHome.setReply(QStringLiteral("/api/v1/warehouse/orders"), orders);
        HomePage *home = f.show();
        QTRY_VERIFY(f.settled());
        const HomeFigures &fig = home->figures();
        // The task hall count is optional, so its presence is checked before it is dereferenced.
        QVERIFY(fig.taskHallCount);
        QCOMPARE(*fig.taskHallCount, 3);
        QCOMPARE(fig.warehouseApprovals, 5);
        QCOMPARE(fig.myOpenWarehouseOrders, 1);
        QCOMPARE(fig.myOpenProcurementRequests, 0);
        QCOMPARE(fig.procurementExecutions, 7);
        // The sum is compared, so the test does not depend on how the tasks are split between
        // pending and active.
        QCOMPARE(fig.pendingDriverTasks + fig.activeDriverTasks, 10);
        QVERIFY(!fig.failureText);

        // The count of 3 from the figures has to reach the tile's sentence, which ties the data
        // and the drawn text together.
        auto *hall = f.find<OpsCard>(QStringLiteral("homeTodo_taskHall"));
        QVERIFY(hall);
        QCOMPARE(labelText(hall, QStringLiteral("homeTodoSubtitle")), QStringLiteral("任务大厅有 3 个待接工单"));
        // Our own subtitle follows the display language.
        QVERIFY(qobject_cast<Text *>(hall->findChild<QLabel *>(QStringLiteral("homeTodoSubtitle"))));
        auto *warehouse = f.find<OpsCard>(QStringLiteral("homeTodo_warehouse"));
        QVERIFY(warehouse);
        QTest::mouseClick(warehouse, Qt::LeftButton);
        QCOMPARE(f.warehouseOpened, 1);
    }

    // Work done beside the page (a decision in the detail pane, a queued row sent later) brings
    // new to-do counts at once; a write of another kind reads nothing again.
    // Sections built in slices and rebuilt on their own: Tab reads them as they are drawn.
    void tabFollowsTheReadingOrder()
    {
        HomeFixture f({"maintenance.order.view", "maintenance.order.claim", "warehouse.order.view", "procurement.request.view",
                       "driver.task.view", "driver.task.create"});
        f.signIn();
        HomePage *home = f.show();
        // The tiles are part of the order being checked, so the last kind of tile needed is waited
        // for as well as the overview.
        QTRY_VERIFY(f.settled() && f.find(QStringLiteral("homeTodo_warehouse")));
        f.navigator.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.navigator));
        // An empty result means that the order is right; otherwise the text describes the fault
        // and becomes the failure message.
        const QString fault = readingOrderFault(home);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void countsFollowTheWorkDoneElsewhere()
    {
        HomeFixture f({"warehouse.order.view", "warehouse.order.approve"});
        f.signIn();
        HomePage *home = f.show();
        QTRY_VERIFY(home->completedLoads() > 0);
        QCOMPARE(home->figures().warehouseApprovals, 5);
        // The unrelated write: it succeeds on the backend but must not make the page load again.
        f.c.backend.route("POST", QStringLiteral("/api/v1/localization/corrections"),
                          [](const TestRequest &) { return TestResponse::json(200, Json::object()); });
        // Approving lowers the dashboard's count from 5 to 4 on the backend, while the reply to
        // the POST is an empty object. The page can therefore learn the new number only by reading
        // the dashboard again.
        f.c.backend.route("POST", QStringLiteral("/api/v1/warehouse/orders/9/approve"), [&f](const TestRequest &) {
            Json dashboard = f.backendHome.reply(QStringLiteral("/api/v1/warehouse/dashboard"));
            dashboard["pendingApprovalCount"] = 4;
            f.backendHome.setReply(QStringLiteral("/api/v1/warehouse/dashboard"), dashboard);
            return TestResponse::json(200, Json::object());
        });
        // Taken before both writes. The unrelated one is sent first, so a load caused by it would
        // already be included when the count is compared.
        const int loads = home->completedLoads();
        test::awaitTask(f.c.client->postJson(QStringLiteral("/api/v1/localization/corrections"), Json::object()));
        test::awaitTask(f.c.client->postJson(QStringLiteral("/api/v1/warehouse/orders/9/approve"), Json::object()));
        QTRY_COMPARE(home->figures().warehouseApprovals, 4);
        // Two writes but one load more: loads + 2 would mean that the correction had triggered a
        // load as well.
        QCOMPARE(home->completedLoads(), loads + 1);
        QTRY_VERIFY(f.settled());
        // Looked up after the page has settled, so that the badge is read from the tile drawn with
        // the new figures.
        auto *tile = f.find<OpsCard>(QStringLiteral("homeTodo_warehouse"));
        QVERIFY(tile);
        QCOMPARE(tile->findChild<OpsCountBadge *>()->text(), QStringLiteral("4"));
    }

    void aFailedReadCountsAsZero()
    {
        // Two different failures in one load: a server error for the task hall and a refusal for
        // the warehouse dashboard. The load must still complete, and the figures must still be
        // usable.
        HomeFixture f({"maintenance.order.view", "warehouse.order.view"});
        f.c.backend.injectFault(QStringLiteral("/api/v1/maintenance-orders/task-hall"),
                                TestFault::status(500, Json{{"message", "维修服务暂不可用"}}), FaultScope::Always);
        f.c.backend.injectFault(QStringLiteral("/api/v1/warehouse/dashboard"),
                                TestFault::status(403, Json{{"message", "无权访问"}}), FaultScope::Always);
        f.signIn();
        f.show();
        QTRY_VERIFY(f.settled());
        const HomeFigures &fig = f.home->figures();
        // The task hall count is left empty and not set to 0, so "unknown" can be told from "no
        // orders"; the warehouse approvals are a plain number and become 0.
        QVERIFY(!fig.taskHallCount);
        QCOMPARE(fig.warehouseApprovals, 0);
        QVERIFY(fig.failureText);
        auto *hall = f.find<OpsCard>(QStringLiteral("homeTodo_taskHall"));
        QVERIFY(hall);
        // With no count to show, the tile has its general sentence and no badge, and the backend's
        // error text does not appear in it.
        QCOMPARE(labelText(hall, QStringLiteral("homeTodoSubtitle")), QStringLiteral("查看本人或授权范围内的维修工单"));
        QVERIFY(!hall->findChild<QWidget *>(QStringLiteral("homeTodoBadge")));
    }

    void withoutAValidSnapshotTheLegacyTileShowsTheFailure()
    {
        HomeFixture f({"maintenance.order.view"});
        // Set before signIn(), so the snapshot that arrives has already been expired for a day.
        // The session then has a snapshot that does not count as valid, unlike the test above
        // where none arrives.
        f.c.auth.setSnapshotExpiresAt(QDateTime::currentDateTimeUtc().addDays(-1));
        f.c.backend.injectFault(QStringLiteral("/api/v1/maintenance-orders/task-hall"),
                                TestFault::status(500, Json{{"message", "维修服务暂不可用"}}), FaultScope::Always);
        f.signIn();
        QVERIFY(!f.c.session->hasValidPermissionSnapshot());
        HomePage *home = f.show();
        QTRY_VERIFY(home->completedLoads() > 0);
        const QList<TodoData> tiles = home->todoItems();
        QVERIFY(!tiles.isEmpty());
        QCOMPARE(tiles.first().title, QStringLiteral("维修工单"));
        // Two outcomes are accepted, depending on whether the load recorded a failure: the tile's
        // subtitle is either the failure text or the sentence with its count left open.
        if (home->figures().failureText) {
            QCOMPARE(tiles.first().subtitle, *home->figures().failureText);
            // The failure is shown as the backend wrote it, never run through the catalog.
            QVERIFY(tiles.first().subtitleIsMessage);
        } else {
            // With no failure text, "--" takes the place of the unknown count.
            QCOMPARE(tiles.first().subtitle, QStringLiteral("任务大厅有 -- 个待接工单"));
        }
    }

    // The banner's sentences are the catalog's, filled after the lookup; the location names stay
    // as sent. The area chip's name for a screen reader follows a switch of language too.
    void bannerAndNamesReadInTheDisplayLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("locations");
        QTest::addColumn<QString>("chip");
        QTest::newRow("en") << "en"
                            << "Blast cordons in effect · 2"
                            << "No entry: 北山采场, 东侧运输道路, 炸药库"
                            << "Authorized areas: ";
        QTest::newRow("fr") << "fr"
                            << "Périmètres de tir en vigueur · 2"
                            << "Accès interdit\u00A0: 北山采场, 东侧运输道路, 炸药库"
                            << "Zones autorisées\u00A0: ";
    }
    void bannerAndNamesReadInTheDisplayLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, count);
        QFETCH(QString, locations);
        QFETCH(QString, chip);
        HomeFixture f({});
        // Installed before the page is made, so the page first appears in Chinese and the later
        // switch has to change texts that are already on screen.
        auto locale = installChineseLocale(std::make_shared<InMemorySecureStorage>());
        f.signIn();
        f.show();
        QTRY_VERIFY(f.settled());
        // Looks the label up anew on each call, so the waiting comparison below still works if the
        // switch of language replaces the label.
        auto shown = [&f](const char *name) {
            auto *label = f.navigator.findChild<QLabel *>(QString::fromLatin1(name));
            return label ? label->text() : QStringLiteral("<none>");
        };
        auto *area = f.navigator.findChild<QWidget *>(QStringLiteral("homeAreaChip"));
        QVERIFY(area);
        QCOMPARE(shown("homeBannerCount"), QStringLiteral("爆破警戒生效中 · 2 条"));
        // Only the start is compared, because the names of the areas follow the prefix.
        QVERIFY2(area->accessibleName().startsWith(QStringLiteral("已授权区域：")),
                 qPrintable(area->accessibleName()));
        test::awaitTask(locale->setLanguage(language));
        // Waiting for the count tells that the switch has reached the page; the locations and the
        // chip are then checked without a wait. The place names stay in Chinese, while the
        // separator changes from "、" to a comma and a space.
        QTRY_COMPARE(shown("homeBannerCount"), count);
        QCOMPARE(shown("homeBannerLocations"), locations);
        QVERIFY2(area->accessibleName().startsWith(chip), qPrintable(area->accessibleName()));
        LocaleScope::install(nullptr);
    }

    void bannerWhileRestrictionsAreInForce()
    {
        // No rights at all: the restrictions are read even so, which is why the banner can appear
        // for this user.
        HomeFixture f({});
        f.signIn();
        HomePage *home = f.show();
        QTRY_VERIFY(f.settled());
        QVERIFY(f.find(QStringLiteral("homeRestrictionBanner")));
        QCOMPARE(labelText(&f.navigator, QStringLiteral("homeBannerCount")), QStringLiteral("爆破警戒生效中 · 2 条"));
        QCOMPARE(labelText(&f.navigator, QStringLiteral("homeBannerLocations")),
                 QStringLiteral("禁止进入：北山采场、东侧运输道路、炸药库"));
        // No tile qualifies: the one "nothing to do" tile, not tappable.
        auto *none = f.find<OpsCard>(QStringLiteral("homeTodo_none"));
        QVERIFY(none);
        QVERIFY(!none->isTappable());

        // An empty list is the state with nothing in force. The reply is changed before the
        // reload, which is started by hand because nothing else in this test would cause one.
        f.backendHome.setReply(QStringLiteral("/api/v1/hse/active-restrictions"), Json::array());
        QCoro::Task<> reload = home->loadOverview();
        // A QCoro task can be moved but not copied, hence the std::move.
        test::awaitTask(std::move(reload));
        // find() falls back to a hidden widget, so this waits until the old banner is really gone
        // and not merely hidden.
        QTRY_VERIFY(!f.find(QStringLiteral("homeRestrictionBanner")));
    }

    // The frame is painted before the sections below the header are made; they follow by
    // themselves, the to-dos with the figures once these land.
    void frameIsPaintedBeforeTheSections()
    {
        HomeFixture f({"maintenance.order.view", "maintenance.order.claim", "report.center.view", "hse.view"});
        f.signIn();
        // Made here and not through place(), because the probe must be installed before the window
        // is shown; otherwise the first paint could be missed.
        f.home = new HomePage(f.c.session.get(), f.c.client.get(), {}, {}, false);
        FirstPaintProbe probe;
        f.home->installEventFilter(&probe);
        f.navigator.setFirstPage(f.home);
        f.navigator.resize(900, 1400);
        f.navigator.show();
        // These three checks run straight after show(), before the test waits for anything: the
        // header is there from the start, the to-dos are not, and the page knows that it still has
        // sections to make.
        QVERIFY(f.find(QStringLiteral("homeHeader")));
        QVERIFY(!f.find(QStringLiteral("homeTodoHeader")));
        QVERIFY(f.home->hasPendingSections());

        QTRY_VERIFY(f.settled());
        // Checked before the value is read, so a page that was never painted fails here instead of
        // reading an empty optional.
        QVERIFY(probe.sectionsAtFirstPaint.has_value());
        QVERIFY(!*probe.sectionsAtFirstPaint);
        QVERIFY(f.find(QStringLiteral("homeDashboardsCard")));
        QVERIFY(f.find(QStringLiteral("homeOperation_hse.view")));
        auto *hall = f.find<OpsCard>(QStringLiteral("homeTodo_taskHall"));
        QVERIFY(hall);
        QCOMPARE(labelText(hall, QStringLiteral("homeTodoSubtitle")), QStringLiteral("任务大厅有 3 个待接工单"));
        // The arrival of the figures must update the sections within the one build; a second build
        // would mean that the whole page had been made again.
        QCOMPARE(f.home->contentBuilds(), 1);
    }

    // A change of the session rebuilds the page only when it changes what the page shows.
    void sessionChangesRebuildOnlyWhatTheyChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rebuilt");
        // An equal snapshot is not announced by the session at all, so the page has nothing to
        // react to.
        QTest::newRow("same rights refreshed") << "same" << false;
        // This change is announced, unlike the one above, but it does not alter what the page
        // shows, so the page itself must decide not to rebuild.
        QTest::newRow("procurement cart count") << "cart" << false;
        QTest::newRow("a key more") << "wider" << true;
        QTest::newRow("another data area") << "area" << true;
    }
    void sessionChangesRebuildOnlyWhatTheyChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, rebuilt);
        HomeFixture f({"maintenance.order.view", "maintenance.order.claim"});
        f.signIn();
        HomePage *home = f.show();
        QTRY_VERIFY(f.settled());
        const int builds = home->contentBuilds();
        const int loads = home->completedLoads();
        // A QPointer turns null when its widget is deleted, which is how the test tells a kept
        // tile from a new one of the same name.
        QPointer<QWidget> tile = f.find(QStringLiteral("homeTodo_taskHall"));
        QVERIFY(tile);

        // A copy of the account to be changed below. For "same" it stays as it is, so the session
        // receives the same rights once more.
        TestAccount account = f.c.auth.accounts().last();
        if (change == QLatin1String("wider")) account.permissions << QStringLiteral("warehouse.order.view");
        if (change == QLatin1String("area")) account.dataAreas = {{2, QStringLiteral("二号采场")}};
        QSignalSpy announced(f.c.session.get(), &SessionController::changed);
        // The cart count has its own setter; the other changes go through the permission snapshot.
        if (change == QLatin1String("cart")) f.c.session->setProcurementCartCount(2);
        else test::awaitTask(f.c.session->updatePermissionSnapshot(f.c.auth.snapshotJson(account)));
        QCOMPARE(announced.count(), change == QLatin1String("same") ? 0 : 1);
        // Compared without waiting: a rebuild has to start as soon as the session announces the
        // change, and its sections are then still pending.
        QCOMPARE(home->contentBuilds(), builds + (rebuilt ? 1 : 0));
        QCOMPARE(home->hasPendingSections(), rebuilt);
        if (rebuilt) {
            // The old tile may wait for its deletion, so the test waits for it to vanish before
            // looking up the new one.
            QTRY_VERIFY(!tile);
            QTRY_VERIFY(f.settled());
            QVERIFY(f.find(QStringLiteral("homeTodo_taskHall")));
            if (change == QLatin1String("wider")) QVERIFY(f.find(QStringLiteral("homeTodo_warehouse")));
        } else {
            // Runs the deletions still waiting in the event queue. A tile replaced by mistake
            // could otherwise still be alive here, merely marked for deletion, and the check below
            // would pass.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(tile);
            QCOMPARE(home->completedLoads(), loads);
        }
    }

    void operationsGrid_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<QList<int>>("rows");
        // The numbers give the cards in each row, which holds at most three: seven entries make 3
        // + 3 + 1, and the eight of a super administrator make 3 + 3 + 2. An empty list means that
        // the whole section, header included, is absent.
        QTest::newRow("none: no section") << QStringList{} << false << QList<int>{};
        QTest::newRow("hse only") << QStringList{"hse.view"} << false << QList<int>{1};
        QTest::newRow("seven") << QStringList{"plant.data.view", "mine.data.view", "driver.task.view", "logistics.terminal.view",
                                              "hr.self.view", "support.view", "security.view"}
                               << false << QList<int>{3, 3, 1};
        // The account has no keys, so all eight entries come from the super administrator flag.
        QTest::newRow("super administrator") << QStringList{} << true << QList<int>{3, 3, 2};
    }

    void operationsGrid()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, superAdmin);
        QFETCH(QList<int>, rows);
        HomeFixture f(permissions, superAdmin);
        f.signIn();
        QWidget host;
        // The grid belongs to host, which deletes it. host is declared after the fixture and so is
        // destroyed before the client and session that the grid was given.
        auto &grid = *new HomeOperationsGrid(f.c.client.get(), f.c.session.get(), &host);
        host.show();
        QCOMPARE(grid.isVisible(), !rows.isEmpty());
        QCOMPARE(bool(grid.findChild<QWidget *>(QStringLiteral("homeOperationsHeader"))), !rows.isEmpty());
        for (int r = 0; r < rows.size(); ++r) {
            auto *panel = grid.findChild<QWidget *>(QStringLiteral("homeOperationsRow%1").arg(r));
            QVERIFY(panel);
            QCOMPARE(panel->findChildren<OpsCard *>().size(), rows[r]);
            // r counts from 0 while the tints are named by rows counted from 1: r = 0 is the first
            // row and takes OddRowTint, r = 1 the second and takes EvenRowTint.
            QCOMPARE(QRgb(panel->property("tint").toUInt()),
                     r % 2 == 0 ? HomeOperationsGrid::OddRowTint : HomeOperationsGrid::EvenRowTint);
        }
        // The index just past the last expected row must not exist; with no rows at all this looks
        // for row 0.
        QVERIFY(!grid.findChild<QWidget *>(QStringLiteral("homeOperationsRow%1").arg(rows.size())));
    }

    void gridEntryOpensItsPage()
    {
        HomeFixture f({"hse.view"});
        f.signIn();
        f.show();
        QTRY_VERIFY(f.settled());
        auto *entry = f.find<OpsCard>(QStringLiteral("homeOperation_hse.view"));
        QVERIFY(entry);
        QTest::mouseClick(entry, Qt::LeftButton);
        QTRY_COMPARE(f.navigator.depth(), 2);
        QVERIFY(f.navigator.currentPage());
        // Compared by the class name from the meta-object, which includes the namespace, so the
        // test does not need the page's header.
        QCOMPARE(f.navigator.currentPage()->metaObject()->className(), "tavik::HsePage");
    }

    void dashboardDetailLoaders_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("metrics");
        QTest::addColumn<int>("lines");
        // The kind travels as an int and is cast back to DashboardKind in the test. The last two
        // numbers are the expected metrics and text lines.
        QTest::newRow("maintenance") << int(DashboardKind::maintenance) << QStringList{} << "/api/v1/maintenance-orders/mine" << 4
                                     << 3;
        QTest::newRow("warehouse") << int(DashboardKind::warehouse) << QStringList{} << "/api/v1/warehouse/dashboard" << 4 << 2;
        QTest::newRow("procurement") << int(DashboardKind::procurement) << QStringList{} << "/api/v1/procurement/dashboard" << 6
                                     << 2;
        // This row needs a key, and its path includes the query, so the site and domain that are
        // asked for are checked too.
        QTest::newRow("production, plant") << int(DashboardKind::production) << QStringList{"plant.data.view"}
                                           << "/api/v1/reports/production-worker-dashboard?siteId=1&domain=PLANT" << 8 << 3;
    }

    void dashboardDetailLoaders()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, permissions);
        QFETCH(QString, path);
        QFETCH(int, metrics);
        QFETCH(int, lines);
        HomeFixture f(permissions);
        f.signIn();
        f.c.backend.clearJournal();
        // On the stack and declared after the fixture, so the page is destroyed before the client
        // and session it uses.
        DashboardDetailPage page(DashboardKind(kind), f.c.client.get(), f.c.session.get());
        page.resize(600, 900);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(!page.failure());
        bool asked = false;
        // The production row gives a path with its query and the other rows a bare path, so a
        // request counts if either its target or its path is equal.
        for (const TestRequest &r : f.c.backend.journal()) asked = asked || r.target == path || r.path == path;
        QVERIFY(asked);
        QCOMPARE(page.data().metrics.size(), metrics);
        QCOMPARE(page.data().lines.size(), lines);
        // One value label is expected for each metric. They are waited for because they may be
        // drawn after loading has ended.
        QTRY_COMPARE(page.findChildren<QLabel *>(QStringLiteral("dashboardMetricValue")).size(), metrics);
    }

    void dashboardFailureAndRetry()
    {
        HomeFixture f({});
        f.signIn();
        // Without FaultScope::Always the fault is used up by the first read, so the retry gets the
        // ordinary reply and no fault has to be removed in between.
        f.c.backend.injectFault(QStringLiteral("/api/v1/warehouse/dashboard"),
                                TestFault::status(500, Json{{"message", "仓库服务维护中"}}));
        DashboardDetailPage page(DashboardKind::warehouse, f.c.client.get(), f.c.session.get());
        page.resize(600, 900);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QVERIFY(page.failure());
        QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("dashboardFailureCard")));
        QCOMPARE(labelText(&page, QStringLiteral("dashboardFailureText")), *page.failure());
        auto *retry = page.findChild<QPushButton *>(QStringLiteral("dashboardRetryButton"));
        QVERIFY(retry);
        // Created after the first load has ended, so the one signal expected below belongs to the
        // retry.
        QSignalSpy loaded(&page, &DashboardDetailPage::loaded);
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(loaded.size(), 1);
        // A successful retry must clear the old failure as well as fill in the data.
        QVERIFY(!page.failure());
        QCOMPARE(page.data().metrics.first().value, QStringLiteral("5"));
    }
};

QTEST_MAIN(TestHomePage)
#include "tst_home_page.moc"
