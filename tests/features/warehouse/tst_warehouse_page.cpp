// The warehouse hub against the test backend: tiles by permission, the dashboard figures, a
// failed reload, the openers and the purchase inbound hub.
#include "features/procurement/procurement_task_hall_page.h"
#include "features/warehouse/purchase_inbound_hub_page.h"
#include "features/warehouse/stock_list_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "features/warehouse/warehouse_page.h"
#include "warehouse_test_fixture.h"
#include "support/reading_order.h"
#include "l10n/ui/text.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::warehousetest;

namespace {

// Tests that show a page build their own Hub on the stack, so backend, signed-in client and
// navigator start fresh for each data row. Hub adds to the shared fixture an opener that signs in,
// creates the page on the fixture's session and client and makes it the navigator's first page.
// Sample orders or routes that the first load must see are changed before open(); faults and
// decisions come after the first figures are up. Loads finish on the event loop, so checks wait up
// to Wait and then look widgets up by object name. Openers are proved by a navigator depth of 2
// and the type of the current page.
struct Hub : WarehouseFixture {
    WarehousePage *open(const QString &employeeNo)
    {
        // Signing in comes first, so the page is constructed on a session that already belongs to
        // the account.
        signInAs(employeeNo);
        page = new WarehousePage(session.get(), client.get());
        show(page);
        return page;
    }
    // False before open() and after the page is destroyed, so a wait on it cannot read a dead
    // page.
    bool loaded() const { return page && !page->isLoading(); }
    QStringList tileTitles() const
    {
        QStringList out;
        // Takes the tiles in the order findAll returns them, so comparing the list checks their
        // order as well as their presence.
        for (QWidget *t : findAll(QStringLiteral("warehouseModuleTile"))) out << t->property("title").toString();
        return out;
    }
    // The navigator holds the page; this pointer only observes it and turns null when the page is
    // deleted.
    QPointer<WarehousePage> page;
};

} // namespace

class TestWarehousePage : public QObject {
    Q_OBJECT

private slots:
    void tilesFollowThePermissions_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("bands");
        // The nine titles are the administrator's fifteen without 入库, 柴油入库, 采购转入库, 盘点, 移库 and 退货.
        // Those left close up instead of leaving gaps: 9 tiles in 3 bands, as 15 are in 5.
        QTest::newRow("keeper without keys") << QStringLiteral("maint01")
                                             << QStringList{"快捷出库", "柴油领用", "预警中心", "维修购物车", "采购申请单",
                                                            "采购订单管理", "零食补助", "审批进度", "供应商入驻"}
                                             << 3;
        QTest::newRow("super administrator")
            << QStringLiteral("admin")
            << QStringList{"快捷出库", "柴油领用", "预警中心", "入库", "柴油入库", "采购转入库", "盘点", "移库",
                           "维修购物车", "采购申请单", "采购订单管理", "退货", "零食补助", "审批进度", "供应商入驻"}
            << 5;
    }
    void tilesFollowThePermissions()
    {
        QFETCH(QString, account);
        QFETCH(QStringList, titles);
        QFETCH(int, bands);
        Hub hub;
        hub.open(account);
        // Read straight after open() with no wait, so the tiles must not depend on the dashboard
        // answer.
        QCOMPARE(hub.tileTitles(), titles);
        const QList<QWidget *> rows = hub.findAll(QStringLiteral("warehouseModuleBand"));
        QCOMPARE(rows.size(), bands);
        // Neighbouring bands must differ in tint; the first two stand for the rule.
        QVERIFY(rows.first()->property("tint").toString() != rows.at(1)->property("tint").toString());
        // The fifth band has the first one's tint again, so the tints repeat down the page. The
        // check is limited to the row with five bands because index 4 does not exist when there
        // are three.
        if (bands == 5) QCOMPARE(rows.at(4)->property("tint"), rows.at(0)->property("tint"));
    }

    void dashboardFigures_data()
    {
        QTest::addColumn<double>("diesel");
        QTest::addColumn<int>("low");
        QTest::addColumn<QString>("dieselText");
        // A whole quantity is shown without decimals, and a low count of 0 must leave the warning
        // flag off.
        QTest::newRow("whole") << 1200.0 << 0 << QStringLiteral("1200 L");
        // 12.34 is cut to one decimal, giving "12.3 L", and a low count of 1 is the smallest that
        // turns the warning on.
        QTest::newRow("fraction") << 12.34 << 1 << QStringLiteral("12.3 L");
    }
    void dashboardFigures()
    {
        QFETCH(double, diesel);
        QFETCH(int, low);
        QFETCH(QString, dieselText);
        Hub hub;
        // Set before open(), so the hub's first read gets these fixed numbers and not counts taken
        // from the sample orders. The lambda captures by value, so it holds its own copies of
        // diesel and low.
        hub.backend.route("GET", QStringLiteral("/api/v1/warehouse/dashboard"), [=](const TestRequest &) {
            return TestResponse::json(200, Json{{"warehouseCount", 3},
                                                {"stockSkuCount", 58},
                                                {"lowStockCount", low},
                                                {"pendingApprovalCount", 4},
                                                {"pendingExecutionCount", 7},
                                                {"dieselQuantity", diesel}});
        });
        hub.open(QStringLiteral("store01"));
        // The panel appears only once the figures have arrived; the labels checked below are read
        // after that.
        QTRY_VERIFY_WITH_TIMEOUT(hub.find(QStringLiteral("warehouseDashboardPanel")), Wait);
        QCOMPARE(hub.labelText(QStringLiteral("warehouseDieselValue")), dieselText);
        QCOMPARE(hub.labelText(QStringLiteral("warehouseCountValue")), QStringLiteral("3 个"));
        QCOMPARE(hub.labelText(QStringLiteral("warehouseLowStockValue")), QString::number(low) + QStringLiteral(" 项"));
        // The flag follows the number: false for 0 in the first row, true for 1 in the second.
        QCOMPARE(hub.find(QStringLiteral("warehouseLowStockValue"))->property("warning").toBool(), low > 0);
        QCOMPARE(hub.labelText(QStringLiteral("warehousePendingApprovalCardValue")), QStringLiteral("4"));
        QCOMPARE(hub.labelText(QStringLiteral("warehousePendingExecutionCardValue")), QStringLiteral("7"));
    }

    // Uses the backend's own dashboard route and works out the expected numbers from the same
    // order list that the backend holds, so no count is written into the test.
    void countsComeFromTheOrders()
    {
        Hub hub;
        hub.open(QStringLiteral("admin"));
        QTRY_VERIFY_WITH_TIMEOUT(hub.find(QStringLiteral("warehouseDashboardPanel")), Wait);
        int pending = 0, awaiting = 0;
        for (const Json &o : hub.orders.orders()) {
            pending += o["status"] == "PENDING_APPROVAL";
            // Two statuses make up the second counter: a partly approved order awaits execution
            // just as a fully approved one does.
            awaiting += o["status"] == "APPROVED" || o["status"] == "PARTIALLY_APPROVED";
        }
        // Without at least one order of each kind, the comparisons could pass on zeros alone.
        QVERIFY(pending > 0 && awaiting > 0);
        QCOMPARE(hub.labelText(QStringLiteral("warehousePendingApprovalCardValue")), QString::number(pending));
        QCOMPARE(hub.labelText(QStringLiteral("warehousePendingExecutionCardValue")), QString::number(awaiting));
    }

    // Each counter says what the list it opens shows, by the same word, whatever state the orders
    // are in: its number is the number of cards there, its label the list's subtitle.
    void countersMatchTheListsTheyOpen_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("statuses");
        // Going by the counting in countsComeFromTheOrders, "all three" gives 1 pending approval
        // and 2 awaiting execution, while "resolved" gives 0 for both, which covers the empty
        // list.
        const QList<std::pair<const char *, QStringList>> states{
            {"pending", {"PENDING_APPROVAL", "PENDING_APPROVAL"}},
            {"in progress", {"APPROVED", "PARTIALLY_APPROVED"}},
            {"resolved", {"COMPLETED", "REJECTED", "CANCELLED"}},
            {"all three", {"PENDING_APPROVAL", "APPROVED", "PARTIALLY_APPROVED", "COMPLETED"}},
        };
        // Crosses two cards with four states, making eight rows with names such as
        // "warehousePendingApprovalCard in progress".
        for (const char *card : {"warehousePendingApprovalCard", "warehousePendingExecutionCard"})
            for (const auto &[state, statuses] : states)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(card), QLatin1String(state))))
                    << QString::fromLatin1(card) << statuses;
    }
    void countersMatchTheListsTheyOpen()
    {
        QFETCH(QString, card);
        QFETCH(QStringList, statuses);
        Hub hub;
        // The sample orders take the row's states in turn; the rest are completed.
        Json &orders = hub.orders.orders();
        // With fewer orders than states, the loop would silently drop the last states of the row.
        QVERIFY(orders.size() >= std::size_t(statuses.size()));
        for (std::size_t i = 0; i < orders.size(); ++i)
            orders[i]["status"] = i < std::size_t(statuses.size()) ? statuses.at(qsizetype(i)).toStdString() : "COMPLETED";
        hub.open(QStringLiteral("admin"));
        QTRY_VERIFY_WITH_TIMEOUT(hub.find(QStringLiteral("warehouseDashboardPanel")), Wait);
        const int counted = hub.labelText(card + QStringLiteral("Value")).toInt();
        QString word;
        // Keeps the first Text in the card whose source is not empty. That word is later compared
        // with the list's subtitle.
        for (const Text *t : hub.find(card)->findChildren<Text *>())
            if (word.isEmpty()) word = t->source();

        Hub::tap(hub.find(card));
        // Depth 2 means the hub with one page opened on top of it.
        QTRY_COMPARE_WITH_TIMEOUT(hub.navigator.depth(), 2, Wait);
        auto *centre = qobject_cast<WarehouseOrderListPage *>(hub.navigator.currentPage());
        QVERIFY(centre);
        // A finished load is required because the rows that expect 0 cards would otherwise match a
        // list that had received nothing yet.
        QTRY_VERIFY_WITH_TIMEOUT(centre->loadCount() > 0 && !centre->isLoading(), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(int(hub.findAll(QStringLiteral("warehouseOrderCard")).size()), counted, Wait);
        // The subtitle must be the same word as on the card, so changing the wording in one place
        // only fails here.
        QCOMPARE(hub.find<OpsAppBar>(QStringLiteral("warehouseOrderListAppBar"))->subtitleLabel()->text(), word);
    }

    // Decisions made beside the hub (in the order centre of the detail pane, or sent later by the
    // queue's replay) bring new counts without closing anything.
    void countsFollowTheDecisionsMadeBesideIt()
    {
        Hub hub;
        hub.open(QStringLiteral("admin"));
        QTRY_VERIFY_WITH_TIMEOUT(hub.find(QStringLiteral("warehouseDashboardPanel")), Wait);
        // Fills the middle of the object name: "Approval" reads warehousePendingApprovalCardValue.
        const auto shown = [&hub](const char *card) {
            return hub.labelText(QStringLiteral("warehousePending%1CardValue").arg(QLatin1String(card))).toInt();
        };
        // Searches the backend's live list on each call, so after the first approval it finds a
        // different pending order. It gives 0 when no order has the status.
        const auto firstWith = [&hub](const char *status) {
            for (const Json &o : hub.orders.orders())
                if (o["status"] == status) return o["id"].get<qint64>();
            return qint64(0);
        };
        const int approvals = shown("Approval");
        const int executions = shown("Execution");
        // Two orders are approved below, so at least two must be pending. Starting from 3, the
        // counter goes to 2 after the direct approval, stays at 2 while the second is queued and
        // reaches 1 after the sync.
        QVERIFY(approvals > 1 && executions > 0);

        const qint64 pending = firstWith("PENDING_APPROVAL");
        // Sent through the client that the hub itself uses, with no page opened above it, so the
        // new counts cannot come from a reload on close.
        test::awaitTask(hub.client->postJson(QStringLiteral("/api/v1/warehouse/orders/%1/approve").arg(pending),
                                             Json{{"approveAll", true}, {"lines", Json::array()}}));
        QTRY_COMPARE_WITH_TIMEOUT(shown("Approval"), approvals - 1, Wait);
        // Needs no wait of its own: both counters are filled from one dashboard answer, and the
        // line above has already waited for it. The approved order moves from one count to the
        // other.
        QCOMPARE(shown("Execution"), executions + 1);

        // An approval made offline counts once the replay has sent it.
        hub.queueOffline(QStringLiteral("/api/v1/warehouse/orders/%1/approve").arg(firstWith("PENDING_APPROVAL")),
                         Json{{"approveAll", true}, {"lines", Json::array()}});
        // Queueing alone must not change the counter; the number still reflects only the approval
        // that the backend has received.
        QCOMPARE(shown("Approval"), approvals - 1);
        test::awaitTask(hub.client->syncPending(true));
        QTRY_COMPARE_WITH_TIMEOUT(shown("Approval"), approvals - 2, Wait);
    }

    void failedReloadShowsTheErrorCardNotOldFigures()
    {
        Hub hub;
        hub.open(QStringLiteral("store01"));
        // The first figures must be on screen before the fault is set, or there would be no old
        // figures for the failed reload to remove.
        QTRY_VERIFY_WITH_TIMEOUT(hub.find(QStringLiteral("warehouseDashboardPanel")), Wait);
        // The fault meets the next dashboard read. The later refresh from the error card succeeds
        // although nothing here takes the fault away.
        hub.backend.injectFault(QStringLiteral("/api/v1/warehouse/dashboard"),
                                TestFault::status(403, Json{{"message", "无权查看仓库数据"}}));
        QVERIFY(hub.click(QStringLiteral("warehouseRefreshButton")));
        // A card added to the shown page is shown on the next turn of the event loop: wait for
        // it to be shown, not only made, before pressing its button.
        QTRY_VERIFY_WITH_TIMEOUT(hub.find(QStringLiteral("warehouseErrorCard")) &&
                                     hub.find(QStringLiteral("warehouseErrorCard"))->isVisible(),
                                 Wait);
        // The old panel has to go, so that figures from before the failure are not shown beside
        // the error.
        QTRY_VERIFY_WITH_TIMEOUT(!hub.find(QStringLiteral("warehouseDashboardPanel")), Wait);
        QCOMPARE(hub.labelText(QStringLiteral("warehouseErrorText")), QStringLiteral("无权查看仓库数据"));
        // The tiles stay usable and the error card's refresh brings the figures back.
        QCOMPARE(hub.tileTitles().size(), 15);
        QVERIFY(hub.click(QStringLiteral("warehouseErrorRefresh")));
        QTRY_VERIFY_WITH_TIMEOUT(hub.find(QStringLiteral("warehouseDashboardPanel")), Wait);
        // Accepts a card that is either deleted or merely hidden, since find() falls back to a
        // hidden widget when none is shown.
        QVERIFY(!hub.find(QStringLiteral("warehouseErrorCard")) || !hub.find(QStringLiteral("warehouseErrorCard"))->isVisible());
    }

    void awaitingCounterOpensTheCentreAndReloadsOnClose()
    {
        Hub hub;
        hub.open(QStringLiteral("store01"));
        QTRY_VERIFY_WITH_TIMEOUT(hub.loaded(), Wait);
        // The baseline is taken after the first load has ended, so that load is not mistaken for
        // the reload on close.
        const int reads = hub.backend.count("GET", QStringLiteral("/api/v1/warehouse/dashboard"));
        Hub::tap(hub.find(QStringLiteral("warehousePendingExecutionCard")));
        QTRY_COMPARE_WITH_TIMEOUT(hub.navigator.depth(), 2, Wait);
        auto *centre = qobject_cast<WarehouseOrderListPage *>(hub.navigator.currentPage());
        QVERIFY(centre);
        // AWAITING_EXECUTION is a filter of the list, not a status the sample orders carry; it
        // covers the APPROVED and PARTIALLY_APPROVED orders that the counter adds up.
        QCOMPARE(centre->status(), std::optional<QString>(QStringLiteral("AWAITING_EXECUTION")));
        QVERIFY(hub.navigator.pop());
        QTRY_COMPARE_WITH_TIMEOUT(hub.backend.count("GET", QStringLiteral("/api/v1/warehouse/dashboard")), reads + 1, Wait);
    }

    // Every tile is reached with Tab, names itself to a screen reader by its title, and opens
    // what a tap opens with Enter or with Space.
    void tilesOpenFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("page");
        // Two keys by five tiles make ten rows, named for example "盘点 · Enter".
        for (const auto &keyName : {std::pair{int(Qt::Key_Return), "Enter"}, std::pair{int(Qt::Key_Space), "Space"}}) {
            const int key = keyName.first;
            const char *name = keyName.second;
            const auto row = [&](const char *title, const char *page) {
                QTest::newRow(qPrintable(QStringLiteral("%1 · %2").arg(QString::fromUtf8(title), QLatin1String(name))))
                    << QString::fromUtf8(title) << key << QString::fromLatin1(page);
            };
            // Pages are given by the class name with its namespace, the form in which the
            // meta-object reports it, and compared as text.
            row("快捷出库", "tavik::MaterialScanPage");
            row("盘点", "tavik::WarehouseOrderFormPage");
            row("维修购物车", "tavik::WarehouseOrderListPage");
            row("采购申请单", "tavik::ProcurementApplicationPage");
            row("零食补助", "tavik::SnackAllowancePage");
        }
    }
    void tilesOpenFromTheKeyboard()
    {
        QFETCH(QString, title);
        QFETCH(int, key);
        QFETCH(QString, page);
        Hub hub;
        hub.open(QStringLiteral("admin"));
        QTRY_VERIFY_WITH_TIMEOUT(hub.loaded(), Wait);
        QWidget *tile = nullptr;
        for (QWidget *t : hub.findAll(QStringLiteral("warehouseModuleTile")))
            if (t->property("title") == title) tile = t;
        QVERIFY(tile);
        QAccessibleInterface *named = QAccessible::queryAccessibleInterface(tile);
        QCOMPARE(named->role(), QAccessible::Button);
        // Only the start is compared, so the accessible name may carry more after the title.
        QVERIFY2(named->text(QAccessible::Name).startsWith(title), qPrintable(named->text(QAccessible::Name)));

        // Keyboard focus is reported only within the active window, so the window must be active
        // before focus is set and followed.
        hub.navigator.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&hub.navigator));
        hub.find(QStringLiteral("warehouseRefreshButton"))->setFocus(Qt::TabFocusReason);
        // Each Tab goes to whichever widget has the focus at that moment, as it would for a user.
        // The limit of 80 ends the walk when the tile cannot be reached, and the comparison below
        // then fails.
        for (int i = 0; i < 80 && QApplication::focusWidget() != tile; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), tile);
        QTest::keyClick(tile, Qt::Key(key));
        QTRY_COMPARE_WITH_TIMEOUT(hub.navigator.depth(), 2, Wait);
        QCOMPARE(QString::fromLatin1(hub.navigator.currentPage()->metaObject()->className()), page);
    }

    // The figures arrive after the page is made: Tab still reads header, search, figures, modules.
    void tabFollowsTheReadingOrder()
    {
        Hub hub;
        hub.open(QStringLiteral("admin"));
        // Waits for the figures as well as the tiles, because the late panel is what could upset
        // the order.
        QTRY_VERIFY_WITH_TIMEOUT(hub.loaded() && !hub.findAll(QStringLiteral("warehouseModuleTile")).isEmpty(), Wait);
        hub.navigator.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&hub.navigator));
        // An empty string means the order holds; otherwise the text describes the fault and
        // becomes the failure message.
        const QString fault = readingOrderFault(hub.page);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The counterpart of awaitingCounterOpensTheCentreAndReloadsOnClose: the stock list opened
    // here must not cause a dashboard read when it closes.
    void warningCentreDoesNotReload()
    {
        Hub hub;
        hub.open(QStringLiteral("store01"));
        QTRY_VERIFY_WITH_TIMEOUT(hub.loaded(), Wait);
        const int reads = hub.backend.count("GET", QStringLiteral("/api/v1/warehouse/dashboard"));
        QWidget *tile = nullptr;
        for (QWidget *t : hub.findAll(QStringLiteral("warehouseModuleTile")))
            if (t->property("title") == QStringLiteral("预警中心")) tile = t;
        Hub::tap(tile);
        QTRY_COMPARE_WITH_TIMEOUT(hub.navigator.depth(), 2, Wait);
        auto *stock = qobject_cast<StockListPage *>(hub.navigator.currentPage());
        QVERIFY(stock);
        QVERIFY(hub.navigator.pop());
        QTRY_VERIFY(hub.navigator.depth() == 1);
        // A refresh afterwards is the only read: a reload on close would have come first.
        QVERIFY(hub.click(QStringLiteral("warehouseRefreshButton")));
        QTRY_VERIFY_WITH_TIMEOUT(hub.loaded(), Wait);
        // With 1 read at the start the total must be 2; a reload on close as well as the refresh
        // would make it 3.
        QCOMPARE(hub.backend.count("GET", QStringLiteral("/api/v1/warehouse/dashboard")), reads + 1);
    }

    void purchaseInboundHubEntries_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("arrived");
        QTest::newRow("without the procurement key") << QStringList{} << false;
        QTest::newRow("with it") << QStringList{QStringLiteral("procurement.task.execute")} << true;
    }
    void purchaseInboundHubEntries()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, arrived);
        Hub hub;
        // The role is the same in both rows and only the permission list differs, so the extra
        // entry can be put down to the procurement key alone.
        hub.addAccount(70, QStringLiteral("buyer70"), {QStringLiteral("WAREHOUSE")}, permissions);
        hub.signIn(QStringLiteral("buyer70"));
        // This page, not a WarehousePage, becomes the first page, so Hub::page stays null and
        // loaded() would never turn true here.
        hub.show(new PurchaseInboundHubPage(hub.client.get(), hub.session.get()));
        // The entry is absent, not disabled, for an account without the key.
        QCOMPARE(hub.find(QStringLiteral("purchaseInboundArrivedEntry")) != nullptr, arrived);
        QVERIFY(hub.find(QStringLiteral("purchaseInboundNote")));
        Hub::tap(hub.find(QStringLiteral("purchaseInboundOrdersEntry")));
        QTRY_COMPARE_WITH_TIMEOUT(hub.navigator.depth(), 2, Wait);
        auto *list = qobject_cast<WarehouseOrderListPage *>(hub.navigator.currentPage());
        QVERIFY(list);
        QCOMPARE(list->type(), std::optional<QString>(QStringLiteral("PURCHASE_INBOUND")));
        // The list is narrowed by type only; with no status set, purchase inbound orders are not
        // filtered by their state.
        QVERIFY(!list->status());
        if (arrived) {
            // Goes back to the hub first, so that depth 2 below stands for the task hall and not
            // for the order list.
            QVERIFY(hub.navigator.pop());
            Hub::tap(hub.find(QStringLiteral("purchaseInboundArrivedEntry")));
            QTRY_COMPARE_WITH_TIMEOUT(hub.navigator.depth(), 2, Wait);
            auto *hall = qobject_cast<ProcurementTaskHallPage *>(hub.navigator.currentPage());
            QVERIFY(hall);
            QCOMPARE(hall->status(), std::optional<QString>(QStringLiteral("ARRIVED")));
        }
    }

    void hubNumber()
    {
        // Tests the number rule by itself, without the " L" unit: whole values have no decimals,
        // others have one, and zero is still printed as "0".
        QCOMPARE(warehouseHubNumber(1200), QStringLiteral("1200"));
        QCOMPARE(warehouseHubNumber(12.34), QStringLiteral("12.3"));
        QCOMPARE(warehouseHubNumber(0), QStringLiteral("0"));
    }
};

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestWarehousePage)
#include "tst_warehouse_page.moc"
