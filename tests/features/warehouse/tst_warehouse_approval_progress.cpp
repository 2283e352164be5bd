// The approval progress page: the counts and totals over the four lists, the error button when
// any read or element fails, and entries that open their pages without a reload on return.
#include "features/procurement/procurement_task_hall_page.h"
#include "features/warehouse/snack_allowance_page.h"
#include "features/warehouse/supplier_onboarding_page.h"
#include "features/warehouse/warehouse_approval_progress_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "warehouse_approval_fixture.h"
#include "widgets/ops_card.h"

#include <QPushButton>

using namespace tavik;
using namespace tavik::testing;

namespace {

const QString Orders = QStringLiteral("/api/v1/warehouse/orders");
const QString Procurement = QStringLiteral("/api/v1/procurement/requests");
const QString Allowances = QStringLiteral("/api/v1/warehouse/snack-allowances");
const QString Suppliers = QStringLiteral("/api/v1/warehouse/supplier-applications");

// Complete enough to be parsed as a warehouse order. failures() takes one of these and removes
// orderNo to get an element that the page has to reject.
Json orderOf(int id, const QString &status)
{
    return Json{{"id", id},           {"orderNo", "WO-" + std::to_string(id)}, {"type", "OUTBOUND"},
                {"status", toStd(status)}, {"requesterId", 3}, {"requesterName", "李娜"},
                {"createdAt", "2026-12-01T08:00:00Z"}, {"items", Json::array()}};
}

// The procurement counterpart of orderOf(): its number is called requestNo, and it carries an
// urgency in place of a type.
Json requestOf(int id, const QString &status)
{
    return Json{{"id", id},         {"requestNo", "PR-" + std::to_string(id)}, {"status", toStd(status)},
                {"urgency", "NORMAL"}, {"requesterId", 3}, {"requesterName", "李娜"},
                {"createdAt", "2026-12-01T08:00:00Z"}, {"items", Json::array()}};
}

// Builds one element per status with ids counting from 1, so {"APPROVED"} with orderOf gives a
// single order WO-1. The maker is a plain function pointer, which lets the same loop serve all
// three element kinds.
Json listOf(const QStringList &statuses, Json (*make)(int, const QString &))
{
    // Named as an array on purpose: a default Json is null, and an empty status list would then be
    // served as null instead of [].
    Json out = Json::array();
    int id = 1;
    for (const QString &s : statuses) out.push_back(make(id++, s));
    return out;
}

// Used for allowances and suppliers alike; the three keys are all the page needs to count either
// of them.
Json sideOf(int id, const QString &status)
{
    return Json{{"id", id}, {"status", toStd(status)}, {"applicantId", 500}};
}

void serve(TestBackend &backend, const QString &path, const Json &list)
{
    // The handler holds its own copy of the list, so later changes to the caller's Json do not
    // reach the reply. Calling serve() again for the same path replaces the reply, which
    // failures() uses for its repair.
    backend.route("GET", path, [list](const TestRequest &) { return TestResponse::json(200, list); });
}

struct Progress : WarehouseApproval {
    Progress() { signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3")); }

    WarehouseApprovalProgressPage *openPage()
    {
        return openLoaded(new WarehouseApprovalProgressPage(client.get(), session.get()), page);
    }
    // The line's object name is the entry's name plus "Counts", so approvalEntrySnack leads to
    // approvalEntrySnackCounts.
    QString counts(const QString &entry) const
    {
        QWidget *line = find(entry + QStringLiteral("Counts"));
        return line ? line->accessibleName() : QStringLiteral("<none>");
    }
    QString metric(const QString &name) const
    {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    QPointer<WarehouseApprovalProgressPage> page;
};

} // namespace

class TestWarehouseApprovalProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives four status lists, the two totals and the four count lines. The pending total
    // adds up what still waits for an approval, an execution, a purchase or an inbound; the
    // completed total adds finished orders and requests to approved allowances and suppliers.
    void totals_data()
    {
        QTest::addColumn<QStringList>("orders");
        QTest::addColumn<QStringList>("procurement");
        QTest::addColumn<QStringList>("allowances");
        QTest::addColumn<QStringList>("suppliers");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("completed");
        QTest::addColumn<QStringList>("counts"); // warehouse, procurement, snack, supplier

        // A typed empty list, because the columns are declared as QStringList and the streamed
        // value must have that very type.
        const QStringList none;
        QTest::newRow("four empty lists")
            << none << none << none << none << "0" << "0"
            << QStringList{"待审批 0 · 待执行 0 · 已完成 0", "待审批 0 · 采购中 0 · 待入库 0 · 已完成 0",
                           "待审批 0 · 已通过 0 · 已驳回 0", "待审批 0 · 已通过 0 · 已驳回 0"};
        // ARRIVED goods still count as being purchased, not as waiting for the inbound, and they
        // keep the request in the pending total.
        QTest::newRow("arrived is bought and pending")
            << none << QStringList{"ARRIVED"} << none << none << "1" << "0"
            << QStringList{"待审批 0 · 待执行 0 · 已完成 0", "待审批 0 · 采购中 1 · 待入库 0 · 已完成 0",
                           "待审批 0 · 已通过 0 · 已驳回 0", "待审批 0 · 已通过 0 · 已驳回 0"};
        QTest::newRow("inbound pending waits for the inbound")
            << none << QStringList{"INBOUND_PENDING"} << none << none << "1" << "0"
            << QStringList{"待审批 0 · 待执行 0 · 已完成 0", "待审批 0 · 采购中 0 · 待入库 1 · 已完成 0",
                           "待审批 0 · 已通过 0 · 已驳回 0", "待审批 0 · 已通过 0 · 已驳回 0"};
        // A partial approval has left the approval stage: it adds to 待执行 and not to 待审批, so it
        // enters the pending total once.
        QTest::newRow("partially approved waits for execution only")
            << QStringList{"PARTIALLY_APPROVED"} << none << none << none << "1" << "0"
            << QStringList{"待审批 0 · 待执行 1 · 已完成 0", "待审批 0 · 采购中 0 · 待入库 0 · 已完成 0",
                           "待审批 0 · 已通过 0 · 已驳回 0", "待审批 0 · 已通过 0 · 已驳回 0"};
        QTest::newRow("a rejected allowance is in neither total")
            << none << none << QStringList{"REJECTED"} << none << "0" << "0"
            << QStringList{"待审批 0 · 待执行 0 · 已完成 0", "待审批 0 · 采购中 0 · 待入库 0 · 已完成 0",
                           "待审批 0 · 已通过 0 · 已驳回 1", "待审批 0 · 已通过 0 · 已驳回 0"};
        // Pending is 1+1 orders, 1+2 requests, 1 allowance and 1 supplier, 7 in all; completed is
        // 1+1+1+1 = 4. Cancelled and rejected orders and the withdrawn request appear in no count.
        // The lower-case "approved" is not counted either, so status names are compared with their
        // case.
        QTest::newRow("every line")
            << QStringList{"PENDING_APPROVAL", "APPROVED", "COMPLETED", "CANCELLED", "REJECTED"}
            << QStringList{"PENDING_APPROVAL", "IN_TRANSIT", "PURCHASE_INFO_FILLED", "COMPLETED", "WITHDRAWN"}
            << QStringList{"PENDING_APPROVAL", "APPROVED", "approved"}
            << QStringList{"APPROVED", "PENDING_APPROVAL", "REJECTED"} << "7" << "4"
            << QStringList{"待审批 1 · 待执行 1 · 已完成 1", "待审批 1 · 采购中 2 · 待入库 0 · 已完成 1",
                           "待审批 1 · 已通过 1 · 已驳回 0", "待审批 1 · 已通过 1 · 已驳回 1"};
    }
    void totals()
    {
        QFETCH(QStringList, orders);
        QFETCH(QStringList, procurement);
        QFETCH(QStringList, allowances);
        QFETCH(QStringList, suppliers);
        QFETCH(QString, pending);
        QFETCH(QString, completed);
        QFETCH(QStringList, counts);
        Progress f;
        // All four replies are set before the page opens, so none of the fixture's sample entries
        // get into the figures.
        serve(f.backend, Orders, listOf(orders, orderOf));
        serve(f.backend, Procurement, listOf(procurement, requestOf));
        serve(f.backend, Allowances, listOf(allowances, sideOf));
        serve(f.backend, Suppliers, listOf(suppliers, sideOf));
        f.openPage();
        // Checked first, so that a failed read is reported as such and not as four wrong counts.
        QVERIFY(!f.page->error());
        QCOMPARE(f.metric(QStringLiteral("approvalPendingTotal")), pending);
        QCOMPARE(f.metric(QStringLiteral("approvalCompletedTotal")), completed);
        // The expected lines follow the order noted at the column. value() gives an empty string
        // for a missing index, so a row that is too short fails its comparison instead of reading
        // out of range.
        QCOMPARE(f.counts(QStringLiteral("approvalEntryWarehouse")), counts.value(0));
        QCOMPARE(f.counts(QStringLiteral("approvalEntryProcurement")), counts.value(1));
        QCOMPARE(f.counts(QStringLiteral("approvalEntrySnack")), counts.value(2));
        QCOMPARE(f.counts(QStringLiteral("approvalEntrySupplier")), counts.value(3));
    }

    // One failing read, or one element that does not parse, leaves only the error button; the
    // button reads again.
    void failures_data()
    {
        QTest::addColumn<bool>("badElement");
        QTest::newRow("supplier read refused") << false;
        QTest::newRow("an order without its number") << true;
    }
    void failures()
    {
        QFETCH(bool, badElement);
        Progress f;
        if (badElement) {
            Json orders = listOf({QStringLiteral("APPROVED")}, orderOf);
            // The element stays valid JSON and the read itself succeeds; it is the parsing of this
            // one order that has to fail the whole page.
            orders[0].erase("orderNo");
            serve(f.backend, Orders, orders);
        } else {
            // The fault stays in force until clearFaults(), so further reads of the suppliers
            // would be refused too, and the error cannot vanish before it is checked.
            f.backend.injectFault(Suppliers, TestFault::status(403, Json{{"message", "没有查看供应商申请的权限"}}),
                                  FaultScope::Always);
        }
        f.openPage();
        QVERIFY(f.page->error());
        auto *retry = f.find<QPushButton>(QStringLiteral("approvalProgressError"));
        QVERIFY(retry);
        // The text is known for the refused read alone, where the button shows the server's own
        // message.
        if (!badElement) QCOMPARE(retry->text(), QStringLiteral("没有查看供应商申请的权限"));
        // No part of the page may stand beside the error: totals over three of four lists would
        // look complete and be wrong.
        QVERIFY(!f.find(QStringLiteral("approvalSummary")));
        QVERIFY(!f.find(QStringLiteral("approvalEntryWarehouse")));

        f.backend.clearFaults();
        // Both causes are removed in both rows, so one expectation fits both: a single APPROVED
        // order, shown as 待执行 1.
        serve(f.backend, Orders, listOf({QStringLiteral("APPROVED")}, orderOf));
        retry->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("approvalSummary")), Wait);
        QVERIFY(!f.page->error());
        QCOMPARE(f.counts(QStringLiteral("approvalEntryWarehouse")), QStringLiteral("待审批 0 · 待执行 1 · 已完成 0"));
    }

    // Each entry opens its page; returning leaves the counts as they were, without a read.
    void entries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("warehouse orders") << "approvalEntryWarehouse";
        QTest::newRow("procurement") << "approvalEntryProcurement";
        QTest::newRow("snack allowance") << "approvalEntrySnack";
        QTest::newRow("supplier onboarding") << "approvalEntrySupplier";
    }
    void entries()
    {
        QFETCH(QString, entry);
        Progress f;
        f.openPage();
        // Taken after the load and before the click, these two values are the reference for the
        // state after the return.
        const QString before = f.counts(QStringLiteral("approvalEntrySnack"));
        const int reads = f.backend.count("GET", Orders);
        auto *card = f.find<OpsCard>(entry);
        QVERIFY(card);
        // The card is not a button with a click() of its own to rely on, so a real mouse click is
        // sent to its centre.
        QTest::mouseClick(card, Qt::LeftButton);
        // The opened page is the third on the stack, above the progress page and the page beneath
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(f.navigator.depth(), 3, Wait);
        QWidget *opened = f.navigator.currentPage();
        QVERIFY(opened);
        if (entry == QLatin1String("approvalEntryWarehouse")) QVERIFY(qobject_cast<WarehouseOrderListPage *>(opened));
        if (entry == QLatin1String("approvalEntryProcurement")) {
            auto *hall = qobject_cast<ProcurementTaskHallPage *>(opened);
            QVERIFY(hall);
            // The type alone would not show which list the hall opens with; coming from the
            // progress page it has to be the one with everybody's requests.
            QCOMPARE(hall->view(), QStringLiteral("ALL"));
        }
        if (entry == QLatin1String("approvalEntrySnack")) QVERIFY(qobject_cast<SnackAllowancePage *>(opened));
        if (entry == QLatin1String("approvalEntrySupplier")) QVERIFY(qobject_cast<SupplierOnboardingPage *>(opened));

        // A request filed meanwhile is not counted until the user refreshes.
        f.approval.allowances().push_back(Json{{"id", 9999}, {"status", "PENDING_APPROVAL"}, {"applicantId", 500}});
        QVERIFY(f.navigator.pop());
        QCOMPARE(f.navigator.currentPage(), f.page.data());
        // Without this check, a reload just started by the return could still be under way while
        // the old figures are compared, and the test would pass.
        QVERIFY(!f.page->isLoading());
        QCOMPARE(f.counts(QStringLiteral("approvalEntrySnack")), before);
        // Unchanged figures could also come from a second read with equal data; the number of
        // order reads rules that out.
        QCOMPARE(f.backend.count("GET", Orders), reads);
    }
};

QTEST_MAIN(TestWarehouseApprovalProgress)
#include "tst_warehouse_approval_progress.moc"
