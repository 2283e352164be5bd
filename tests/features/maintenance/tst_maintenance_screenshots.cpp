// Renders the task hall, an order detail with posts and a waiting post, the order form (new and
// a queued edit), the rule list and the rule form, and saves the pictures when
// TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb against the
// development backend). Without it, it only checks that every view renders.
#include "core/api/queue_entry_edit_hold.h"
#include "features/maintenance/automatic_tasks_page.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/maintenance/new_automatic_task_page.h"
#include "features/maintenance/new_order_page.h"
#include "features/maintenance/task_hall_page.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_maintenance.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {


// A signed-in client with its own test backend and a window to push pages on. The constructor
// fills the backend before the sign-in, and the destructor takes the client down while the backend
// still exists.
struct Session {
    Session(const QString &employeeNo, const QString &password)
    {
        // The accounts must be there before signIn below, which logs in with one of them.
        auth.addSampleAccounts();
        locations.addSampleLocations();
        // The client has to know its backend before it opens. Without one no picture makes sense,
        // so the whole run stops here.
        if (!client.useBackend(backend)) qFatal("no backend");
        client.open();
        test::awaitTask(locale.ready());
        // Installed after the locale is ready, so that the pages are built with the language
        // loaded.
        LocaleScope::install(&locale);
        client.signIn(employeeNo, password);
        // An empty page lies at the bottom of the navigator, so each screen can be pushed and
        // popped above it. The window size below is also the size of the pictures.
        window.setFirstPage(new QWidget);
        window.resize(760, 1500);
        window.show();
    }
    ~Session()
    {
        // The scope holds a pointer to the locale member, so it is cleared before the members are
        // destroyed.
        LocaleScope::install(nullptr);
        client.dispose();
    }
    // The declaration order matters. The services take references to the backend and to services
    // above them, and the locale reads the client's storage. The reverse order of destruction
    // takes the window down first and the backend last.
    TestBackend backend;
    TestBackendAuth auth{backend};
    TestBackendSystem system{backend, auth};
    TestBackendQueue queue{backend, auth};
    TestBackendAssets assets{backend, auth};
    TestBackendLocations locations{backend, auth};
    TestBackendMaintenance maintenance{backend, auth, assets};
    ScreenshotClient client;
    LocaleController locale{client.options.secureStorage, QStringLiteral("zh-CN")};
    Navigator window;
};

} // namespace

// Each test signs in once, pushes pages on one window and saves a picture after the page has
// loaded. The waits serve as the checks: a page that doesn't finish loading fails the test,
// whether or not pictures are written.
class TestMaintenanceScreenshots : public QObject {
    Q_OBJECT

private:
    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void workerScreens()
    {
        Session s(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        ApiClient &api = *s.client.api;
        // A window that isn't exposed yet may not have painted, so the pictures wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));

        auto *hall = new TaskHallPage(s.client.session.get(), &api);
        // The push is started and not awaited, because the test goes on working while the page is
        // open.
        test::start(s.window.push(hall));
        QTRY_VERIFY_WITH_TIMEOUT(!hall->isLoading(), Wait);
        m_shots.save(&s.window, QStringLiteral("maintenance-task-hall.png"));

        // A progress post waiting in the queue, held so the replay leaves it there.
        const Json orderJson = test::awaitTask(api.getJson(QStringLiteral("/api/v1/maintenance-orders/3003")));
        // The order is read back from the backend, so that the detail page and the path of the
        // queued post below use the same id.
        const MaintenanceOrderSummary order = MaintenanceOrderSummary::fromJson(orderJson);
        Json post{{"content", "备件已到，等待停机窗口更换轴承"}, {"_localFiles", Json::array()}, {"_uploadedUrls", Json::array()}};
        const qint64 row = test::awaitTask(api.offlineStore().enqueue(
            s.client.session->userId(), QStringLiteral("MAINTENANCE_UPDATE"),
            QStringLiteral("/api/v1/maintenance-orders/%1/updates").arg(order.id), post, std::nullopt, std::nullopt));
        // The hold must last until the detail picture is taken. If a replay sent the row earlier,
        // the pending list could be empty and the wait below would time out.
        QueueEntryEditHold hold = api.holdQueueEntry(row);
        auto *detail = new MaintenanceOrderDetailPage(order, s.client.session.get(), &api);
        test::start(s.window.push(detail));
        // Loading the order and reading the queue are separate conditions: a picture taken after
        // the first alone could lack the waiting post.
        QTRY_VERIFY_WITH_TIMEOUT(!detail->isLoading() && !detail->pendingUpdates().isEmpty(), Wait);
        m_shots.save(&s.window, QStringLiteral("maintenance-order-detail.png"));
        s.window.pop();

        auto *form = new NewOrderPage(&api);
        test::start(s.window.push(form));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), Wait);
        m_shots.save(&s.window, QStringLiteral("maintenance-order-form-new.png"));
        s.window.pop();

        // A queued order for an equipment of the user's site, at the place where it stands.
        Json payload{{"siteId", 1}, {"equipmentId", nullptr}, {"locationId", 101}, {"title", "渣浆泵机封漏水"},
                     {"description", "泵体下方持续滴水，已放置接水盘"}, {"priority", "HIGH"},
                     {"assignmentMode", "TASK_HALL"}};
        // Takes the first equipment with a current location. Once equipmentId is set, the is_null
        // test skips the others. If none has a location, the order keeps a null equipment and
        // location 101.
        for (const Json &e : test::awaitTask(api.getJson(QStringLiteral("/api/v1/equipment"))))
            if (payload["equipmentId"].is_null() && e.contains("currentLocation") && e["currentLocation"].is_object()) {
                payload["equipmentId"] = e["id"];
                payload["locationId"] = e["currentLocation"]["id"];
            }
        // A new order keeps its fields under "_payload", apart from the lists of files and URLs,
        // unlike the progress post above, whose content lies directly in the body.
        const qint64 orderRow = test::awaitTask(api.offlineStore().enqueue(
            s.client.session->userId(), QStringLiteral("MAINTENANCE_CREATE"), QStringLiteral("/api/v1/maintenance-orders"),
            Json{{"_payload", payload}, {"_localFiles", Json::array()}, {"_uploadedUrls", Json::array()},
                 {"_existingUrls", Json::array()}},
            std::nullopt, std::nullopt));
        // enqueue answers just the row's id, while the form needs the whole entry, so it is looked
        // up in the queue.
        std::optional<SyncQueueEntry> queued;
        for (const SyncQueueEntry &e : test::awaitTask(api.queueEntries()))
            if (e.id == orderRow) queued = e;
        QVERIFY(queued);
        auto *edit = new NewOrderPage(&api, std::nullopt, queued);
        test::start(s.window.push(edit));
        QTRY_VERIFY_WITH_TIMEOUT(!edit->isLoading(), Wait);
        m_shots.save(&s.window, QStringLiteral("maintenance-order-form-queued.png"));
        s.window.pop();
        // The waiting post isn't needed any more. Its hold is given back first, and then both
        // queued rows are removed instead of being left to a later replay.
        hold.release();
        for (const SyncQueueEntry &e : test::awaitTask(api.queueEntries()))
            test::awaitTask(api.offlineStore().remove(e.id));
    }

    // Signs in as admin to show the rule list and, above it, a new rule. The form is filled for
    // the picture but not saved, so no rule is created.
    void ruleScreens()
    {
        Session s(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        ApiClient &api = *s.client.api;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto *rules = new AutomaticTasksPage(s.client.session.get(), &api);
        test::start(s.window.push(rules));
        QTRY_VERIFY_WITH_TIMEOUT(!rules->isLoading(), Wait);
        m_shots.save(&s.window, QStringLiteral("maintenance-rules.png"));

        auto *form = new NewAutomaticTaskPage(&api, s.client.session.get(), 1);
        test::start(s.window.push(form));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), Wait);
        // The fields are found by object name, so renaming them in the page breaks this test at
        // run time and not at compile time.
        form->findChild<QLineEdit *>(QStringLiteral("ruleNameField"))->setText(QStringLiteral("球磨机每周巡检"));
        form->findChild<QPlainTextEdit *>(QStringLiteral("ruleContentField"))
            ->setPlainText(QStringLiteral("检查衬板螺栓、润滑站油位、主电机温度；停机挂牌后作业"));
        m_shots.save(&s.window, QStringLiteral("maintenance-rule-form.png"));
    }
};

// Pages are widgets, so this test needs a full QApplication.
QTEST_MAIN(TestMaintenanceScreenshots)
#include "tst_maintenance_screenshots.moc"
