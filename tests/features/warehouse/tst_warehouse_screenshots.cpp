// Renders the warehouse hub (fifteen and nine tiles), the order form (new maintenance issue,
// transfer, queued edit), the order centre with a card of each status, the partial-approval
// dialog and the purchase inbound hub, and saves the pictures when TAVIK_SCREENSHOT_DIR names a
// folder (scripts/screenshots runs it under Xvfb against the development backend). Without it,
// it only checks that every view renders.
#include "features/warehouse/purchase_inbound_hub_page.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "features/warehouse/warehouse_page.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_preload.h"
#include "support/test_backend_warehouse_orders.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// One long test function walks through the views, each step leaving the window ready for the next.
// The two hub pictures each use a client and window of their own; after that a single store01
// session and navigator serve the rest. Those views are pushed, saved and popped, apart from the
// last, which stays open. The sample orders are cut down only after the forms are done, just
// before the order centre loads them. The helper here fills in the id, name and code of a material
// for the maintenance form.
MaterialSummary material(qint64 id, const QString &name, const QString &code)
{
    MaterialSummary m;
    m.id = id;
    m.name = name;
    m.code = code;
    return m;
}

} // namespace

class TestWarehouseScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }

    // Shared by all the pictures and prepared once, before the first save.
    ScreenshotDir m_shots;

private Q_SLOTS:
    // Qt Test runs this slot once before the test functions, so the picture folder is settled
    // before anything is rendered.
    void initTestCase() { m_shots.prepare(true); }

    void warehouse()
    {
        ScreenshotBackend core;
        TestBackendPreload preload(core.backend, core.auth);
        TestBackendAssets assets(core.backend, core.auth);
        // Takes the data held by assets, so it must be declared after it; destruction in reverse
        // order then removes the orders first.
        TestBackendWarehouseOrders orders(core.backend, core.auth, assets.data());

        for (const auto &[account, password, file] :
             {std::tuple{QStringLiteral("admin"), QStringLiteral("dev-password-1"), QStringLiteral("warehouse-hub-15.png")},
              std::tuple{QStringLiteral("maint01"), QStringLiteral("dev-password-2"), QStringLiteral("warehouse-hub-9.png")}}) {
            // A new client for each account keeps one session out of the other's picture. It is
            // declared before the window, so the window and its page are destroyed first.
            ScreenshotClient client;
            QVERIFY(client.useBackend(core.backend));
            client.signInWithLocale(account, password);
            Navigator window;
            auto *hub = new WarehousePage(client.session.get(), client.api.get());
            QVERIFY(showNavigator(window, hub, 480, 1280));
            QTRY_VERIFY_WITH_TIMEOUT(!hub->isLoading(), ::tavik::testing::kHangGuardMs);
            save(&window, file);
            // The locale scope is cleared before the client is disposed of, so it is not left
            // installed for the next sign-in.
            LocaleScope::install(nullptr);
            client.dispose();
        }

        ScreenshotClient client;
        QVERIFY(client.useBackend(core.backend));
        client.signInWithLocale(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        ApiClient *api = client.api.get();
        SessionController *session = client.session.get();

        Navigator window;
        // An empty widget is the bottom page, so each view can be pushed on it and popped again.
        QVERIFY(showNavigator(window, new QWidget, 900, 1300));

        // The push is started and not awaited, since the code has to go on while the form is open:
        // it waits for loading to end, saves the picture and only then closes the form.
        const auto showForm = [&](WarehouseOrderFormPage *form, const QString &file) {
            test::start(window.push(form));
            QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), ::tavik::testing::kHangGuardMs);
            save(&window, file);
            window.pop();
        };
        showForm(new WarehouseOrderFormPage(api, QStringLiteral("MAINTENANCE_ISSUE"), std::nullopt,
                                            {material(502, QStringLiteral("渣浆泵叶轮"), QStringLiteral("SP-0003")),
                                             material(510, QStringLiteral("机械密封"), QStringLiteral("SP-0011"))},
                                            {}, 1, 1009, 3003, QStringLiteral("MO-202605-103")),
                 QStringLiteral("warehouse-form-maintenance-issue.png"));
        showForm(new WarehouseOrderFormPage(api, QStringLiteral("TRANSFER")), QStringLiteral("warehouse-form-transfer.png"));
        // Describes an order request that has not been sent. It is handed straight to the form and
        // nothing is put in the client's queue; its type, OUTBOUND, matches the form opened with
        // it.
        SyncQueueEntry row;
        row.id = 900001;
        row.method = QStringLiteral("POST");
        row.path = QStringLiteral("/api/v1/warehouse/orders");
        row.body = Json{{"siteId", 1}, {"type", "OUTBOUND"}, {"sourceWarehouseId", 1}, {"remark", "夜班备用"},
                        {"items", Json::array({Json{{"materialId", 505}, {"quantity", 2.0}, {"remark", "二号线"}}})}};
        showForm(new WarehouseOrderFormPage(api, QStringLiteral("OUTBOUND"), std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, row),
                 QStringLiteral("warehouse-form-queued-edit.png"));

        // One card of each status.
        Json list = Json::array();
        QSet<std::string> statuses;
        for (const Json &o : orders.orders()) {
            const std::string status = o["status"].get<std::string>();
            // Keeps the first order of each status: PENDING_APPROVAL, PENDING_APPROVAL, APPROVED
            // would leave the first and the third.
            if (statuses.contains(status)) continue;
            statuses.insert(status);
            list.push_back(o);
        }
        // Must come before the centre is pushed, so that its first load already gets the shortened
        // list.
        orders.setOrders(list);
        auto *centre = new WarehouseOrderListPage(api, session);
        test::start(window.push(centre));
        QTRY_VERIFY_WITH_TIMEOUT(centre->loadCount() > 0, ::tavik::testing::kHangGuardMs);
        // The extra height lets more cards into one picture; the window goes back to 1300 before
        // the dialog is opened.
        window.resize(900, 2600);
        save(&window, QStringLiteral("warehouse-order-centre.png"));
        window.resize(900, 1300);
        QPushButton *partial = nullptr;
        // Hidden buttons are passed over, and if several are visible the last one found is used.
        for (QPushButton *b : centre->findChildren<QPushButton *>(QStringLiteral("warehouseOrderPartial")))
            if (b->isVisible()) partial = b;
        QVERIFY(partial);
        partial->click();
        // Searched from the top-level window, because the dialog need not be a child of the page
        // that opened it.
        QTRY_VERIFY_WITH_TIMEOUT(window.window()->findChild<QWidget *>(QStringLiteral("warehousePartialDialog")), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("warehouse-partial-approval.png"));
        clickButton(&window, QStringLiteral("warehousePartialCancel"));
        // The dialog must be gone before the page beneath it is popped; cancelling also closes it
        // without confirming a partial approval.
        QTRY_VERIFY(!window.window()->findChild<QWidget *>(QStringLiteral("warehousePartialDialog")));
        window.pop();

        test::start(window.push(new PurchaseInboundHubPage(api, session)));
        // Saved without a wait, as this page's entries are there once it is shown; the hub entries
        // test reads them at once too.
        save(&window, QStringLiteral("warehouse-purchase-inbound.png"));

        LocaleScope::install(nullptr);
        client.dispose();
    }
};

QTEST_MAIN(TestWarehouseScreenshots)
#include "tst_warehouse_screenshots.moc"
