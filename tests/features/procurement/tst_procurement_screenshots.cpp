// Renders the procurement application with three lines, the new archive request page with its
// request list, the relation picker and the category dialog, the procurement home, the task
// hall with its per-line approval dialog, order details in three statuses and the purchase and
// transport forms, and saves the pictures when
// TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb against the
// development backend). Without it, it only checks that every view renders.
#include "features/procurement/new_material_request_page.h"
#include "features/procurement/procurement_application_page.h"
#include "features/procurement/procurement_hall_page.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/procurement/procurement_page.h"
#include "features/procurement/purchase_info_form_page.h"
#include "features/procurement/transport_info_form_page.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend_procurement.h"
#include "widgets/bottom_sheet.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Walks through the procurement views in two independent tests and hands each finished state to a
// shared screenshot folder object, prepared once before them. Each test starts its own backend,
// connects and signs in a client, and pushes page after page onto one navigator window. Pages that
// load are awaited before their picture is taken, and a dialog or sheet must have vanished before
// the next step. One test builds its draft through the API as a client would; the other fills the
// backend directly with sample orders and a draft.
class TestProcurementScreenshots : public QObject {
    Q_OBJECT

private:
    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void procurement()
    {
        // Declared in order of dependence: the procurement endpoints are built on core, and the
        // client connects to it, so core is destroyed last.
        ScreenshotBackend core;
        TestBackendProcurement procurement(core.backend, core.auth);
        ScreenshotClient client;
        QVERIFY(client.useBackend(core.backend));
        client.signInWithLocale(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        SessionController &session = *client.session;
        ApiClient &api = *client.api;

        // A draft of three lines of one site, one of them for an equipment of that site.
        const Json materials = test::awaitTask(api.getJson(QStringLiteral("/api/v1/warehouse/materials")));
        const Json equipment = test::awaitTask(api.getJson(QStringLiteral("/api/v1/equipment")));
        QVERIFY(materials.is_array() && materials.size() >= 3);
        // The site with the most materials.
        QMap<qint64, int> perSite;
        // Counts materials per site. An entry whose siteId is missing or null is skipped, because
        // value() then yields null, which is no integer.
        for (const Json &m : materials)
            if (m.value("siteId", Json(nullptr)).is_number_integer()) ++perSite[m["siteId"].get<qint64>()];
        QVERIFY(!perSite.isEmpty());
        // firstKey() needs a map that is not empty, which the check above ensures. The comparison
        // below is strict and the map is sorted by id, so on a tie the lowest id wins: with 4
        // materials each at sites 1 and 2, site 1 stays.
        qint64 best = perSite.firstKey();
        for (auto it = perSite.cbegin(); it != perSite.cend(); ++it)
            if (it.value() > perSite.value(best)) best = it.key();
        // Held as Json so that it compares directly with the siteId values; an entry without a
        // site gives null and never matches.
        const Json site = best;
        QList<qint64> picked;
        for (const Json &m : materials)
            if (picked.size() < 3 && m.value("siteId", Json(nullptr)) == site) picked.append(m["id"].get<qint64>());
        // The check on all materials above does not guarantee this: three materials spread over
        // three sites would pass there and stop here.
        QCOMPARE(picked.size(), 3);
        // Stays empty if no equipment belongs to the site. The second line is then sent without an
        // equipmentId, and the draft still has three lines.
        std::optional<qint64> machine;
        for (const Json &e : equipment)
            if (!machine && e.value("siteId", Json(nullptr)) == site) machine = e["id"].get<qint64>();
        Json items = Json::array();
        items.push_back(Json{{"materialId", picked[0]}, {"quantity", 4.0}, {"remark", "原厂件，两周内到货"}});
        Json second{{"materialId", picked[1]}};
        if (machine) second["equipmentId"] = *machine;
        second["quantity"] = 2.0;
        second["expectedUnitPrice"] = 1280.0;
        second["remark"] = "";
        items.push_back(second);
        items.push_back(Json{{"materialId", picked[2]}, {"quantity", 12.5}, {"remark", ""}});
        const Json body{{"siteId", site}, {"urgency", "URGENT"}, {"reason", "2号球磨机检修备件，影响下周开机"}, {"items", items}};
        // Awaited, so the draft is stored before the application page is created and loads it.
        test::awaitTask(api.postJson(QStringLiteral("/api/v1/procurement/draft/save"), body));

        Navigator window;
        // An empty widget serves as the first page, and the pages to be pictured are pushed on top
        // of it.
        QVERIFY(showNavigator(window, new QWidget, 980, 1900));
        auto *cart = new ProcurementApplicationPage(&api, &session, std::nullopt, std::nullopt, window.pageParent());
        test::start(window.push(cart));
        QTRY_VERIFY_WITH_TIMEOUT(!cart->isLoading(), ::tavik::testing::kHangGuardMs);
        QVERIFY(!cart->loadError());
        // Three lines here show that the page has loaded the draft saved above and not an empty
        // one.
        QCOMPARE(cart->lineCount(), 3);
        m_shots.save(&window, QStringLiteral("procurement-cart.png"));

        window.resize(980, 1700);
        auto *request = new NewMaterialRequestPage(&api, &session, std::nullopt, QStringLiteral("SPARE_PART"),
                                                   window.pageParent());
        test::start(window.push(request));
        QTRY_VERIFY_WITH_TIMEOUT(!request->isLoading(), ::tavik::testing::kHangGuardMs);
        QVERIFY(!request->loadError());
        request->findChild<QLineEdit *>(QStringLiteral("archiveNameField"))->setText(QStringLiteral("渣浆泵护板"));
        request->findChild<QLineEdit *>(QStringLiteral("archiveAliasField"))->setText(QStringLiteral("护板"));
        // addAlias() takes no argument, so the alias has to be in its field before the call.
        request->addAlias();
        m_shots.save(&window, QStringLiteral("procurement-archive-request.png"));

        window.resize(980, 1000);
        // Started without waiting for its result, since the sheet must be open for the picture and
        // is closed only by finish() below.
        startDetached(request->chooseRelations());
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("relationList")));
        m_shots.save(&window, QStringLiteral("procurement-relation-picker.png"));
        BottomSheet::of(window.findChild<QWidget *>(QStringLiteral("relationList")))->finish();
        // Without this wait the sheet could still be on the window when the category dialog opens
        // and appear in its picture.
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("relationList")));

        // Guards the next line: options() may be null, and first() needs a list with at least one
        // category.
        QVERIFY(request->options() && !request->options()->categories.isEmpty());
        startDetached(request->editCategory(request->options()->categories.first()));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("archiveCategoryDialog")));
        m_shots.save(&window, QStringLiteral("procurement-category-dialog.png"));
        clickButton(&window, QStringLiteral("categoryCancelButton"));
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("archiveCategoryDialog")));

        // install() is static, so what it set would outlast this test's objects; the scope is
        // emptied before the client is disposed of.
        LocaleScope::install(nullptr);
        client.dispose();
    }

    void orders()
    {
        ScreenshotBackend core;
        TestBackendProcurement procurement(core.backend, core.auth);
        procurement.addSampleOrders(1);
        ScreenshotClient client;
        QVERIFY(client.useBackend(core.backend));
        client.signInWithLocale(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        SessionController &session = *client.session;
        ApiClient &api = *client.api;
        // Written straight into the backend and before the home page is created, so the page finds
        // two lines in the cart when it loads.
        procurement.setDraft(1, TestBackendProcurement::FirstSite, QStringLiteral("NORMAL"), QString(),
                             {Json{{"materialId", 301}, {"quantity", 2.0}}, Json{{"materialId", 302}, {"quantity", 1.0}}});

        Navigator window;
        // This constructor takes the session first and the API second, the reverse of the other
        // pages here.
        auto *home = new ProcurementPage(&session, &api);
        QVERIFY(showNavigator(window, home, 480, 1100));
        QTRY_VERIFY_WITH_TIMEOUT(!home->isLoading(), ::tavik::testing::kHangGuardMs);
        QVERIFY(!home->loadError());
        m_shots.save(&window, QStringLiteral("procurement-home.png"));

        window.resize(760, 1500);
        auto *hall = new ProcurementHallPage(&api, &session, QStringLiteral("ALL"), std::nullopt, window.pageParent());
        test::start(window.push(hall));
        QTRY_VERIFY_WITH_TIMEOUT(!hall->isLoading(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(hall->requests().size(), 12);
        m_shots.save(&window, QStringLiteral("procurement-task-hall.png"));
        // Opens the approval of single lines for request 6100. The dialog has to be there before
        // the window shrinks, so that the smaller picture shows it; it is then cancelled to free
        // the window for the detail pages.
        startDetached(hall->runAction(6100, QStringLiteral("partial")));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("approveLinesDialog")));
        window.resize(760, 900);
        m_shots.save(&window, QStringLiteral("procurement-line-approval.png"));
        clickButton(&window, QStringLiteral("hallDialogCancel"));
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("approveLinesDialog")));

        const QList<std::pair<qint64, QString>> details = {{6104, QStringLiteral("procurement-order-accepted.png")},
                                                           {6107, QStringLiteral("procurement-order-in-transit.png")},
                                                           {6111, QStringLiteral("procurement-order-cancelled.png")}};
        window.resize(760, 1700);
        // Each detail page is pushed over the one before and none is popped, so the stack grows
        // while only the newest page is waited for and saved.
        for (const auto &[id, file] : details) {
            auto *detail = new ProcurementOrderDetailPage(&api, &session, id, window.pageParent());
            test::start(window.push(detail));
            QTRY_VERIFY_WITH_TIMEOUT(!detail->isLoading(), ::tavik::testing::kHangGuardMs);
            QVERIFY(detail->request());
            m_shots.save(&window, file);
        }

        // The form takes a finished summary and not an id, so the request is fetched first. There
        // is then no loading to wait for between the push and the picture; the transport form
        // below works the same way with request 6107.
        const Json accepted = test::awaitTask(api.getJson(QStringLiteral("/api/v1/procurement/requests/6104")));
        auto *purchase = new PurchaseInfoFormPage(&api, ProcurementRequestSummary::fromJson(accepted), window.pageParent());
        test::start(window.push(purchase));
        m_shots.save(&window, QStringLiteral("procurement-purchase-form.png"));
        const Json transit = test::awaitTask(api.getJson(QStringLiteral("/api/v1/procurement/requests/6107")));
        window.resize(760, 1300);
        auto *transport = new TransportInfoFormPage(&api, ProcurementRequestSummary::fromJson(transit), window.pageParent());
        test::start(window.push(transport));
        m_shots.save(&window, QStringLiteral("procurement-transport-form.png"));

        LocaleScope::install(nullptr);
        client.dispose();
    }
};

// Creates the application object and runs both tests; the moc include is needed because the class
// with Q_OBJECT stands in this source file.
QTEST_MAIN(TestProcurementScreenshots)
#include "tst_procurement_screenshots.moc"
