// The authorization hub and the module page: entries by right, counters, the reload after an
// opened page closes, module switches; every administration page reads online only and shows
// its online-only card without a network.
#include "admin_fixture.h"

#include "features/auth/admin/authorization_admin_page.h"
#include "features/auth/admin/authorization_audit_page.h"
#include "features/auth/admin/module_admin_page.h"
#include "features/auth/admin/organization_admin_page.h"
#include "features/auth/admin/role_permission_admin_page.h"
#include "features/auth/admin/temporary_delegation_admin_page.h"
#include "features/auth/admin/user_authorization_admin_page.h"
#include "widgets/ops_card.h"
#include "widgets/switch_button.h"

#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

using PageFactory = std::function<QWidget *(AdminFixture &)>;
// Lets a PageFactory travel through a test data column: offlineCards_data() stores one per row and
// offlineCards() fetches it. The macro belongs at global scope, so it stands ahead of the class.
Q_DECLARE_METATYPE(PageFactory)

class TestAuthorizationAdminPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;

    // Opens the hub for the account signed in before the call and waits until its counters have
    // arrived. On a timeout it returns null instead of failing by itself, so callers check the
    // result with QVERIFY.
    AuthorizationAdminPage *openHub()
    {
        auto *page = f->open(new AuthorizationAdminPage(f->client.get(), f->session.get()));
        return QTest::qWaitFor([page] { return page->overview().has_value(); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
    }
    // The right to manage is handed to the page directly and does not come from the account, so a
    // test can use an account without permissions and still get switches that work. Null means
    // that the modules did not arrive in time.
    ModuleAdminPage *openModules(bool canManage)
    {
        auto *page = f->open(new ModuleAdminPage(f->client.get(), canManage));
        return QTest::qWaitFor([page] { return page->modules().has_value(); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so backend data or
    // faults changed by one case never reach the next.
    void init()
    {
        f = std::make_unique<AdminFixture>();
        f->admin.addSampleData();
    }
    void cleanup() { f.reset(); }

    // Only the elements that are objects stay, in their old order: of the six here, the first and
    // the last remain, so out[1] is the one with "b". A null reply and a reply that is an object
    // itself give an empty list and no error.
    void maps()
    {
        const Json reply = Json::parse(R"([{"a":1}, 2, "x", null, [1], {"b":{"c":true}}])");
        const QList<Json> out = admin::maps(reply);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[1]["b"]["c"].get<bool>(), true);
        QVERIFY(admin::maps(Json()).isEmpty());
        QVERIFY(admin::maps(Json::object()).isEmpty());
    }

    void entries_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<QStringList>("expected");
        // The lists are compared element by element, so this is also the order in which the
        // entries must appear; the shorter lists below keep it.
        const QStringList all{"users", "organization", "roles", "delegations", "modules", "audit"};
        QTest::newRow("audit only") << QStringList{"system.audit.view"} << false << QStringList{"audit"};
        // The general view right opens all six entries, while the manage rights below open just
        // the ones they concern.
        QTest::newRow("view right") << QStringList{"system.authorization.view"} << false << all;
        QTest::newRow("no key") << QStringList{"home.dashboard.view"} << false << QStringList{};
        QTest::newRow("user manage") << QStringList{"system.user.manage"} << false << QStringList{"users"};
        // One key can open several entries: whoever manages permissions needs users, roles and
        // delegations, but gets neither organization nor modules.
        QTest::newRow("permission manage") << QStringList{"system.permission.manage"} << false
                                           << QStringList{"users", "roles", "delegations"};
        QTest::newRow("role manage") << QStringList{"system.role.manage"} << false << QStringList{"roles"};
        QTest::newRow("organization and modules") << QStringList{"system.organization.manage", "system.module.manage"} << false
                                                  << QStringList{"organization", "modules"};
        // No permission keys at all: the super administrator flag has to be enough by itself.
        QTest::newRow("super administrator") << QStringList{} << true << all;
    }
    // Checks the rights twice, once through the page's own list of keys and once through the cards
    // that were really built. The loop runs over the full table of entries, so a card that should
    // be hidden is looked for as well: with "audit only", one lookup must succeed and the others
    // must give null.
    void entries()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, superAdmin);
        QFETCH(QStringList, expected);
        f->account(40, QStringLiteral("hub40"), permissions, superAdmin);
        f->signInAs(QStringLiteral("hub40"));
        AuthorizationAdminPage *page = openHub();
        QVERIFY(page);
        QCOMPARE(page->visibleEntryKeys(), expected);
        for (const AuthorizationAdminPage::Entry &entry : AuthorizationAdminPage::entries()) {
            const bool shown = f->find<OpsCard>(QStringLiteral("hubEntry_") + entry.key) != nullptr;
            QCOMPARE(shown, expected.contains(entry.key));
        }
        // The counters do not depend on the entries and must be there even in the row where no
        // entry is shown.
        QVERIFY(f->find<QWidget>(QStringLiteral("hubCounters")));
    }

    void countersByKeyAndMissingOnesAsZero()
    {
        f->account(40, QStringLiteral("hub40"), {QStringLiteral("system.audit.view")});
        f->signInAs(QStringLiteral("hub40"));
        // Two ways for a number to be missing: roleCount is present but null, auditCount is left
        // out. Both must read 0 and not stay blank.
        f->admin.overview = Json{{"organizationCount", 27}, {"activeUserCount", 13}, {"roleCount", nullptr},
                                 {"permissionCount", 21}, {"activeDelegationCount", 2}};
        QVERIFY(openHub());
        QCOMPARE(f->labelText("hubCounter_organizationCount"), QStringLiteral("27"));
        QCOMPARE(f->labelText("hubCounter_roleCount"), QStringLiteral("0"));
        QCOMPARE(f->labelText("hubCounter_auditCount"), QStringLiteral("0"));
    }

    void closingAnOpenedPageReloadsTheCounters()
    {
        f->account(40, QStringLiteral("hub40"), {QStringLiteral("system.audit.view")});
        f->signInAs(QStringLiteral("hub40"));
        QVERIFY(openHub());
        const int before = f->sent("GET", QStringLiteral("/overview"));
        // Changed while the hub is already open, so the 99 can reach the label only through a
        // second load.
        f->admin.overview = Json{{"auditCount", 99}};
        QTest::mouseClick(f->find<OpsCard>(QStringLiteral("hubEntry_audit")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<AuthorizationAuditPage *>(f->navigator->currentPage()));
        // Opening the page must not reload the hub by itself; the extra request belongs to the
        // return, and exactly one is expected after the pop.
        QCOMPARE(f->sent("GET", QStringLiteral("/overview")), before);
        f->navigator->pop();
        QTRY_COMPARE(f->labelText("hubCounter_auditCount"), QStringLiteral("99"));
        QCOMPARE(f->sent("GET", QStringLiteral("/overview")), before + 1);
    }

    void failedLoadThenRetrySucceeds()
    {
        f->account(40, QStringLiteral("hub40"), {QStringLiteral("system.audit.view")});
        f->signInAs(QStringLiteral("hub40"));
        // Set before the page is opened, because opening starts the load. The retry relies on the
        // fault being used up by that first request.
        f->backend.injectFault(TestBackendAdmin::base() + QStringLiteral("/overview"),
                               TestFault::status(403, Json{{"message", "没有后台权限"}}));
        // Opened directly and not through openHub(), which would wait for counters that the
        // refused load never delivers.
        f->open(new AuthorizationAdminPage(f->client.get(), f->session.get()));
        QTRY_COMPARE(f->labelText("adminErrorText"), QStringLiteral("没有后台权限"));
        // The title is the hub's own fixed text, whereas the line below it repeats the message
        // from the backend's 403 body.
        QCOMPARE(f->labelText("adminErrorTitle"), QStringLiteral("后台管理必须联网"));
        f->click(QStringLiteral("adminRetry"));
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("hubCounters")));
        QVERIFY(!f->find<QWidget>(QStringLiteral("adminErrorCard")));
    }

    // Covers the rows as first loaded, a switch that succeeds and a switch that is refused.
    // Requests for the module list are counted from a baseline taken after the first load, so each
    // part can tell whether it caused a reload.
    void moduleSwitches()
    {
        f->account(40, QStringLiteral("hub40"), {});
        f->signInAs(QStringLiteral("hub40"));
        QVERIFY(openModules(true));
        // The SYSTEM module stays on: its switch is checked but disabled, even for someone who may
        // manage modules.
        QVERIFY(!f->find<QAbstractButton>(QStringLiteral("moduleSwitch_SYSTEM"))->isEnabled());
        QVERIFY(f->find<QAbstractButton>(QStringLiteral("moduleSwitch_SYSTEM"))->isChecked());
        QVERIFY(f->find<QAbstractButton>(QStringLiteral("moduleSwitch_EQUIPMENT"))->isEnabled());
        // A module without permissions shows a zero count and not an empty label.
        QCOMPARE(f->labelText("moduleCount_LABS"), QStringLiteral("0 项操作权限"));
        QCOMPARE(f->labelText("moduleCount_WAREHOUSE"), QStringLiteral("5 项操作权限"));
        // The sensitive mark is set per permission and not per module: both keys belong to the
        // warehouse, and only the approval carries it.
        QVERIFY(f->find<QWidget>(QStringLiteral("sensitive_warehouse.order.approve")));
        QVERIFY(!f->find<QWidget>(QStringLiteral("sensitive_warehouse.stock.view")));

        // Switching on an inactive module: the body, the message, then the reloaded state.
        const int loads = f->sent("GET", QStringLiteral("/modules"));
        auto *report = f->find<QAbstractButton>(QStringLiteral("moduleSwitch_REPORT"));
        QVERIFY(report && !report->isChecked());
        QTest::mouseClick(report, Qt::LeftButton);
        QTRY_COMPARE(f->snackText(), QStringLiteral("模块已启用"));
        const QList<TestRequest> posts = f->posts(QStringLiteral("/modules/REPORT/active"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].json(), Json({{"active", true}}));
        QTRY_COMPARE(f->sent("GET", QStringLiteral("/modules")), loads + 1);
        // The switch is looked up afresh, since the reload may have replaced the row; the pointer
        // in report must not be used any more.
        QTRY_VERIFY(f->find<QAbstractButton>(QStringLiteral("moduleSwitch_REPORT")) &&
                    f->find<QAbstractButton>(QStringLiteral("moduleSwitch_REPORT"))->isChecked());

        // A refusal shows the backend's text and leaves the switch where it was.
        f->backend.injectFault(TestBackendAdmin::base() + QStringLiteral("/modules/EQUIPMENT/active"),
                               TestFault::status(409, Json{{"message", "模块有进行中的工单"}}));
        QTest::mouseClick(f->find<QAbstractButton>(QStringLiteral("moduleSwitch_EQUIPMENT")), Qt::LeftButton);
        QTRY_COMPARE(f->snackText(), QStringLiteral("模块有进行中的工单"));
        QVERIFY(f->find<QAbstractButton>(QStringLiteral("moduleSwitch_EQUIPMENT"))->isChecked());
        // Still only the one reload from the successful switch above: a refused write does not
        // fetch the list again.
        QCOMPARE(f->sent("GET", QStringLiteral("/modules")), loads + 1);
    }

    void moduleSwitchesWithoutTheRight()
    {
        f->account(40, QStringLiteral("hub40"), {});
        f->signInAs(QStringLiteral("hub40"));
        ModuleAdminPage *page = openModules(false);
        QVERIFY(page);
        const QList<SwitchButton *> boxes = page->findChildren<SwitchButton *>();
        // Guards the loop below, which would pass without checking anything if no switch were
        // found.
        QVERIFY(boxes.size() >= 7);
        for (SwitchButton *box : boxes) QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
    }

    // Qt Test runs a data function before init(), when the member f holds no fixture yet. Each row
    // therefore stores a factory that is given the fixture later, and the test can also call it
    // twice to build a fresh page online and offline. The hub and the audit log have error titles
    // of their own; the other pages share one.
    void offlineCards_data()
    {
        QTest::addColumn<PageFactory>("factory");
        QTest::addColumn<QString>("title");
        QTest::newRow("hub") << PageFactory([](AdminFixture &f) -> QWidget * {
            return new AuthorizationAdminPage(f.client.get(), f.session.get());
        }) << QStringLiteral("后台管理必须联网");
        QTest::newRow("modules") << PageFactory([](AdminFixture &f) -> QWidget * {
            return new ModuleAdminPage(f.client.get(), true);
        }) << QStringLiteral("加载失败");
        QTest::newRow("organization") << PageFactory([](AdminFixture &f) -> QWidget * {
            return new OrganizationAdminPage(f.client.get(), true, true);
        }) << QStringLiteral("加载失败");
        QTest::newRow("roles") << PageFactory([](AdminFixture &f) -> QWidget * {
            return new RolePermissionAdminPage(f.client.get(), f.session.get());
        }) << QStringLiteral("加载失败");
        QTest::newRow("users") << PageFactory([](AdminFixture &f) -> QWidget * {
            return new UserAuthorizationAdminPage(f.client.get(), f.session.get());
        }) << QStringLiteral("加载失败");
        QTest::newRow("audit") << PageFactory([](AdminFixture &f) -> QWidget * {
            return new AuthorizationAuditPage(f.client.get());
        }) << QStringLiteral("日志加载失败");
        QTest::newRow("delegations") << PageFactory([](AdminFixture &f) -> QWidget * {
            return new TemporaryDelegationAdminPage(f.client.get(), true);
        }) << QStringLiteral("加载失败");
    }
    // Opens the same kind of page twice, first with a network and then without. In between it
    // makes sure that the first visit left nothing in the offline store, so the error card cannot
    // be explained by a cache that merely happened to be empty for another reason.
    void offlineCards()
    {
        QFETCH(PageFactory, factory);
        QFETCH(QString, title);
        f->account(40, QStringLiteral("hub40"), {}, true);
        f->signInAs(QStringLiteral("hub40"));
        // Loaded once online, so a cached copy would exist if the pages read through the cache.
        f->open(factory(*f));
        // Reading the cache earlier would prove nothing, because the reply might still be on its
        // way.
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("adminProgress")));
        const qint64 user = f->session->userId();
        // All the paths are checked in each row, whichever page was opened. The audit path carries
        // its query because the cache key is made from the whole path.
        for (const QString &path : {QStringLiteral("/overview"), QStringLiteral("/modules"), QStringLiteral("/organizations"),
                                    QStringLiteral("/roles"), QStringLiteral("/users"), QStringLiteral("/delegations"),
                                    QStringLiteral("/audit-logs?limit=200")}) {
            const auto cached = test::awaitTask(
                f->client->offlineStore().readCache(ApiClient::cacheKey(user, TestBackendAdmin::base() + path)));
            QVERIFY2(!cached.has_value(), qPrintable(path));
        }
        // The online page is closed first, so that the error card found later can only belong to
        // the page built offline.
        f->navigator->pop();
        f->goOffline();
        f->open(factory(*f));
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("adminErrorCard")));
        QCOMPARE(f->labelText("adminErrorTitle"), title);
        // The wording of a network error is left open; it only has to say something.
        QVERIFY(!f->labelText("adminErrorText").isEmpty());
    }

    // Goes through a read on each page, a write that succeeds and a write without a network, and
    // then looks at both the queue and the cache. The fixture is new, so any row found would come
    // from these calls.
    void callsLeaveNoCacheRowAndNoQueueRow()
    {
        f->account(40, QStringLiteral("hub40"), {}, true);
        f->signInAs(QStringLiteral("hub40"));
        QVERIFY(openHub());
        f->navigator->pop();
        QVERIFY(openModules(true));
        QTest::mouseClick(f->find<QAbstractButton>(QStringLiteral("moduleSwitch_EQUIPMENT")), Qt::LeftButton);
        QTRY_COMPARE(f->snackText(), QStringLiteral("模块已停用"));
        // A write without a network fails at once and is not queued.
        f->goOffline();
        QTest::mouseClick(f->find<QAbstractButton>(QStringLiteral("moduleSwitch_REPORT")), Qt::LeftButton);
        // The message of the first switch may still be showing, so the wait is for a text that is
        // neither empty nor that one.
        QTRY_VERIFY(!f->snackText().isEmpty() && f->snackText() != QStringLiteral("模块已停用"));
        // This is the message for a write that was saved to be sent later, which an administration
        // call must never promise.
        QVERIFY(f->snackText() != QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        QVERIFY(f->rows().isEmpty());
        const qint64 user = f->session->userId();
        for (const QString &path : {QStringLiteral("/overview"), QStringLiteral("/modules")}) {
            const auto cached = test::awaitTask(
                f->client->offlineStore().readCache(ApiClient::cacheKey(user, TestBackendAdmin::base() + path)));
            QVERIFY2(!cached.has_value(), qPrintable(path));
        }
    }
};

QTEST_MAIN(TestAuthorizationAdminPage)
#include "tst_authorization_admin_page.moc"
