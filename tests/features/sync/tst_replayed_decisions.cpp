// Decisions queued from their pages and replayed against a backend that ignores the
// Idempotency-Key: a refused replay counts as sent only where the record shows this user's
// decision, with the check the page itself stored with its row.
#include "core/api/record_check.h"
#include "core/api/records/maintenance_records.h"
#include "core/fleet/fleet_records.h"
#include "features/fleet/driver_terminal_page.h"
#include "features/fleet/logistics_form_pages.h"
#include "features/fleet/logistics_terminal_page.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/maintenance/task_hall_page.h"
#include "features/procurement/new_material_request_page.h"
#include "features/procurement/procurement_hall_page.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/reports/report_detail_page.h"
#include "features/safety/hse_page.h"
#include "features/safety/security_page.h"
#include "features/safety/support_services_page.h"
#include "features/sync/sync_centre.h"
#include "features/warehouse/snack_allowance_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "features/workforce/attendance_qr_page.h"
#include "features/workforce/human_resources_page.h"
#include "l10n/template_text.h"
#include "support/await_task.h"
#include "support/signed_in_client.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_clock.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_fleet.h"
#include "support/test_backend_hr_requests.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_maintenance.h"
#include "support/test_backend_procurement.h"
#include "support/test_backend_reports.h"
#include "support/test_backend_security.h"
#include "support/test_backend_settings.h"
#include "support/test_backend_support.h"
#include "support/test_backend_warehouse_approval.h"
#include "support/test_backend_warehouse_orders.h"
#include "support/test_backend_workforce.h"
#include "widgets/area_chip_row.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/withdraw_order_dialog.h"

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QListView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <type_traits>

using namespace tavik;
using namespace tavik::testing;

namespace {

// The ids of the accounts keeper01 and keeper02, registered by Desk. The seeded records refer to
// them by number: `Me` publishes maintenance order 3001, is the purchaser of request 803 and acts
// in the earlier events of 801, while `Other` is the purchaser of 804 and takes over a worker's
// order in beforeOther(). A changed id has to stay the same in the accounts and the records, or
// the backend sees a stranger.
constexpr qint64 Me = 9101;
constexpr qint64 Other = 9102;
// Has to be the id under which maint01 signs in, because Desk writes it as `assigneeId` on the
// order whose acceptance, start or completion that account then makes.
constexpr qint64 Worker = 2; // maint01

// Turns a task without a result into one that yields true, so that it fits `acting`, which holds
// an Outcome<bool>. True says that the page's task ran to its end, not that the decision went
// through.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    // The task came in by value and therefore lives in this coroutine's frame. A reference to the
    // caller's temporary would dangle at the first suspension, which comes as soon as a page waits
    // for its dialog.
    co_await std::move(task);
    co_return true;
}

// What becomes of the first request. After `Dropped` the record is still undecided, so another
// account's decision is accepted with 200. After `AnswerLost` the record already holds our
// decision, another account gets 409, and the replay is refused although the decision is ours. The
// value travels through the test table as an int and is cast back in replayAfterFirstAttempt().
enum class Attempt { Dropped, AnswerLost };
// What happens between the first attempt and the replay: nobody else acts; another user makes
// the same decision with the same or other details, also on a record that holds an earlier event
// of this user (a decision of an earlier round); this same user makes the opposite decision with
// the same comment (from another device).
enum class Meanwhile { Nothing, SameDetails, OtherDetails, SameDetailsAfterOurEarlierEvent, OursOpposite };

// Builds a warehouse supervisor who is also a super administrator with both modules, so that
// either keeper may make the decisions on warehouse orders and purchase requests. The two accounts
// differ in id, number and name alone, so a record can tell them apart by nothing but its actor.
TestAccount keeper(qint64 id, const char *employeeNo, const char *name)
{
    TestAccount a;
    a.id = id;
    a.employeeNo = QString::fromLatin1(employeeNo);
    // Repeated as the default password in DecisionPath and in sendAsOther(); the three have to
    // agree, or the other account cannot sign in and the run aborts.
    a.password = QStringLiteral("pw");
    // The names are Chinese text in UTF-8 source, so they need fromUtf8; read as Latin-1, each
    // byte would become a character of its own. The employee number is plain ASCII.
    a.displayName = QString::fromUtf8(name);
    a.roleNames = {QStringLiteral("仓库主管")};
    a.modules = {QStringLiteral("warehouse"), QStringLiteral("procurement")};
    a.superAdmin = true;
    return a;
}

// An order with two lines, 71 asking for 3 and 72 asking for 2. While the status is
// PENDING_APPROVAL the approved quantities are null; in any other status they equal the requested
// ones, as after an approval of all lines. The record has a field for its executor but none for
// whoever approved or rejected it, which is why those two paths clear `recordShowsActor`.
Json warehouseOrder(qint64 id, const char *status)
{
    return Json{{"id", id},
                {"orderNo", "WH-R-" + std::to_string(id)},
                {"type", "MANUAL_INBOUND"},
                {"status", status},
                {"siteId", 1},
                {"maintenanceOrderId", nullptr},
                {"maintenanceOrderNo", nullptr},
                {"sourceWarehouseId", nullptr},
                {"sourceWarehouseName", nullptr},
                {"targetWarehouseId", nullptr},
                {"targetWarehouseName", nullptr},
                {"requesterId", 3},
                {"requesterName", "申请人"},
                {"remark", nullptr},
                {"executorId", nullptr},
                {"withdrawalReason", nullptr},
                {"createdAt", "2026-05-10T08:00:00Z"},
                {"items", Json::array({Json{{"id", 71}, {"materialId", 1}, {"materialCode", "X-7"}, {"materialName", "油封"},
                                            {"unit", "件"}, {"equipmentId", nullptr}, {"equipmentName", nullptr},
                                            {"requestedQuantity", 3.0},
                                            {"approvedQuantity", std::string(status) == "PENDING_APPROVAL" ? Json(nullptr) : Json(3.0)},
                                            {"remark", nullptr}},
                                       Json{{"id", 72}, {"materialId", 2}, {"materialCode", "X-8"}, {"materialName", "垫圈"},
                                            {"unit", "件"}, {"equipmentId", nullptr}, {"equipmentName", nullptr},
                                            {"requestedQuantity", 2.0},
                                            {"approvedQuantity", std::string(status) == "PENDING_APPROVAL" ? Json(nullptr) : Json(2.0)},
                                            {"remark", nullptr}}})}};
}

Json procurementRequest(qint64 id)
{
    const auto item = [](qint64 itemId, double requested) {
        return Json{{"id", itemId},       {"materialId", 301}, {"materialCode", "M-301"}, {"materialName", "球磨机衬板"},
                    {"unit", "件"},       {"requestedQuantity", requested}, {"priceHistory", Json::array()}};
    };
    return Json{{"id", id},
                {"requestNo", toStd(QStringLiteral("CG-R-%1").arg(id))},
                {"status", "PENDING_APPROVAL"},
                {"urgency", "NORMAL"},
                {"requesterId", 7},
                {"requesterName", "张工"},
                {"createdAt", "2026-03-01T08:00:00Z"},
                {"items", Json::array({item(id * 10, 4.0), item(id * 10 + 1, 2.0)})},
                {"events", Json::array()}};
}

// One decision a page queues: where it goes, how the page is driven to make it, and what another
// user sends for the same decision with the same or with other details.
struct DecisionPath {
    // May hold the placeholder {report}. The report's id is known only once a Desk has added the
    // report, so each test replaces the placeholder before it injects a fault or compares a path.
    QString path;
    // Decides the expected result after a lost answer: with true the replay ends as sent, with
    // false it has to stay in the queue as failed, even when nobody else touched the record.
    bool recordShowsActor = true; // false: the record does not show whose decision it holds
    // Each user makes this decision for themselves (a receipt, an alarm's acceptance): another
    // user's never stands in the way of this one.
    bool eachDecides = false;
    // The other account, one that may make the same decision.
    QString otherAccount = QStringLiteral("keeper02");
    // Goes with `otherAccount`; a path that changes one has to change the other, since
    // sendAsOther() really signs in with the pair.
    QString otherPassword = QStringLiteral("pw");
    // The body another account posts to make the decision this user makes on the page. Where the
    // decision has a reason or comment, the text has to equal what decideOnPage() types, or the
    // row would test different details instead of equal ones. A null value is posted as an empty
    // payload.
    Json sameDetails;
    // The same verdict or kind of decision with something else in it, where the decision has room
    // for that. Paths whose decision carries nothing variable repeat `sameDetails` here.
    Json otherDetails;
    // This user's account and the opposite decision with the same comment.
    QString ownAccount = QStringLiteral("keeper01");
    // Belongs to `ownAccount`. Both matter only for the rows where this user decides the opposite
    // from another device, so a path given such a row has to name the account Desk signs in for
    // it.
    QString ownPassword = QStringLiteral("pw");
    // Null unless a path sets it. The category and HR decisions do, and they are the two paths
    // with rows for an opposite decision.
    Json oppositeDetails;
};

// Looks up the backend side of a path by its name; decideOnPage() holds the page side, and Desk's
// constructor picks the record and the account by the same name. A new path needs all three. The
// name has to be matched here explicitly, since the last branch takes each name not matched before
// it as the HR decision.
DecisionPath decisionPath(const QString &name)
{
    DecisionPath d;
    if (name == QLatin1String("warehouse approval of all lines")) {
        d.path = QStringLiteral("/api/v1/warehouse/orders/901/approve");
        d.recordShowsActor = false;
        // Approving everything sends no quantities, only the flag; the other account's variant has
        // to list both lines.
        d.sameDetails = Json{{"approveAll", true}, {"lines", Json::array()}};
        d.otherDetails = Json{{"approveAll", false},
                              {"lines", Json::array({Json{{"itemId", 71}, {"approvedQuantity", 1.0}},
                                                     Json{{"itemId", 72}, {"approvedQuantity", 2.0}}})}};
    } else if (name == QLatin1String("warehouse rejection")) {
        d.path = QStringLiteral("/api/v1/warehouse/orders/901/reject");
        d.recordShowsActor = false;
        // The reason is the one decideOnPage() writes into the rejection dialog. With it equal,
        // neither verdict nor reason can separate this user's rejection from the other keeper's.
        d.sameDetails = Json{{"reason", "库存不足"}};
        d.otherDetails = Json{{"reason", "型号有误"}};
    } else if (name == QLatin1String("warehouse execution")) {
        // An execution carries no details: both are the same execution by another keeper.
        d.path = QStringLiteral("/api/v1/warehouse/orders/902/execute");
        // A null Json makes sendAsOther() post an empty payload, which is not the same as the
        // empty object the blast-notice receipt sends.
        d.sameDetails = Json();
        d.otherDetails = Json();
    } else if (name == QLatin1String("procurement approval of all lines")) {
        d.path = QStringLiteral("/api/v1/procurement/requests/801/approve");
        d.sameDetails = Json{{"approveAll", true}, {"lines", Json::array()}};
        d.otherDetails = Json{{"approveAll", false},
                              {"lines", Json::array({Json{{"itemId", 8010}, {"approvedQuantity", 1.0}},
                                                     Json{{"itemId", 8011}, {"approvedQuantity", 2.0}}})}};
    } else if (name == QLatin1String("procurement rejection")) {
        d.path = QStringLiteral("/api/v1/procurement/requests/801/reject");
        // The same words appear in three places: here, in the reject field filled by
        // decideOnPage(), and in event 80102 of the earlier round. A replay checked by reason
        // alone would therefore match the old rejection as well as the other keeper's new one.
        d.sameDetails = Json{{"reason", "预算不足"}};
        d.otherDetails = Json{{"reason", "重复申请"}};
    } else if (name == QLatin1String("archive request approval")) {
        // An approval carries no details: both are the same approval by another reviewer.
        d.path = QStringLiteral("/api/v1/procurement/material-requests/901/approve");
        d.recordShowsActor = false;
        d.sameDetails = Json();
        d.otherDetails = Json();
    } else if (name == QLatin1String("archive request rejection")) {
        d.path = QStringLiteral("/api/v1/procurement/material-requests/901/reject");
        d.recordShowsActor = false;
        d.sameDetails = Json{{"reason", "档案资料不完整，请补充后重新申请"}};
        d.otherDetails = Json{{"reason", "已有同名档案"}};
    } else if (name == QLatin1String("maintenance confirmation")) {
        // A confirmation carries no details: both are the same confirmation by another user.
        d.path = QStringLiteral("/api/v1/maintenance-orders/3001/confirm");
        d.recordShowsActor = false;
        d.sameDetails = Json();
        d.otherDetails = Json();
    } else if (name == QLatin1String("category decision")) {
        // A category decision carries no details but its verdict.
        d.path = QStringLiteral("/api/v1/field-operations/vehicle-categories/403/decision");
        d.sameDetails = Json{{"approved", true}};
        d.otherDetails = Json{{"approved", true}};
        d.ownAccount = QStringLiteral("dispatch01");
        d.ownPassword = QStringLiteral("dev-password-9");
        // Only the verdict differs from what the page sends. After a dropped first attempt the
        // record names this very user as its decider, and the replay must still not count as sent.
        d.oppositeDetails = Json{{"approved", false}};
    } else if (name == QLatin1String("side-request review")) {
        // A request names no reviewer.
        d.path = QStringLiteral("/api/v1/warehouse/snack-allowances/8001/review");
        d.recordShowsActor = false;
        d.sameDetails = Json{{"approved", false}, {"reason", "超出额度"}};
        d.otherDetails = Json{{"approved", false}, {"reason", "本月已领取"}};
    } else if (name == QLatin1String("procurement acceptance")) {
        // The request names its purchaser.
        d.path = QStringLiteral("/api/v1/procurement/requests/802/accept");
        // DOMESTIC matches the card acceptDomestic that decideOnPage() clicks; OVERSEAS is the
        // choice another purchaser would make.
        d.sameDetails = Json{{"channel", "DOMESTIC"}};
        d.otherDetails = Json{{"channel", "OVERSEAS"}};
    } else if (name == QLatin1String("procurement arrival")) {
        // Whoever may confirm the arrival, the request does not say who did.
        d.path = QStringLiteral("/api/v1/procurement/requests/803/arrive");
        d.recordShowsActor = false;
        d.sameDetails = Json();
        d.otherDetails = Json();
    } else if (name == QLatin1String("logistics completion") || name == QLatin1String("logistics node on the terminal")) {
        // The order names who saved its last node.
        d.path = QStringLiteral("/api/v1/field-operations/logistics-orders/801/action");
        // The 800 is what decideOnPage() types into the quantity field for the completion; 790
        // stands for another user's different count.
        d.sameDetails = Json{{"status", "COMPLETED"}, {"actualQuantity", 800.0}};
        d.otherDetails = Json{{"status", "COMPLETED"}, {"actualQuantity", 790.0}};
    } else if (name == QLatin1String("complaint handling")) {
        // The complaint names who handled it.
        d.path = QStringLiteral("/api/v1/field-operations/support/complaints/9701/handle");
        d.sameDetails = Json{{"response", "已加装保温箱"}};
        d.otherDetails = Json{{"response", "已联系食堂"}};
    } else if (name == QLatin1String("report review")) {
        // The report names its reviewer.
        d.path = QStringLiteral("/api/v1/reports/instances/{report}/action");
        d.sameDetails = Json{{"action", "REVIEW"}, {"comment", nullptr}};
        d.otherDetails = d.sameDetails;
    } else if (name == QLatin1String("report return")) {
        // A return does not say who returned the report.
        d.path = QStringLiteral("/api/v1/reports/instances/{report}/action");
        d.recordShowsActor = false;
        d.sameDetails = Json{{"action", "RETURN"}, {"comment", "口径不一致"}};
        d.otherDetails = d.sameDetails;
    } else if (name == QLatin1String("driver task acceptance")) {
        d.path = QStringLiteral("/api/v1/field-operations/driver-tasks/705/action");
        d.sameDetails = Json{{"action", "ACCEPT"}};
        d.otherDetails = d.sameDetails;
    } else if (name == QLatin1String("attendance decision")) {
        // Decided scans leave the pending list: nothing shows whose decision they got.
        d.path = QStringLiteral("/api/v1/field-operations/hr/attendance/qr-scans/decision");
        d.recordShowsActor = false;
        // The scans the page submits after everything has been selected. The other account's
        // variant covers the same two scans with the opposite verdict and a note.
        d.sameDetails = Json{{"scanIds", Json::array({6101, 6102})}, {"approved", true}, {"note", ""}};
        d.otherDetails = Json{{"scanIds", Json::array({6101, 6102})}, {"approved", false}, {"note", "不在本班"}};
        // Signed in by sendAsOther() and not by Desk, whose own user for this path is lead01. Desk
        // sets `canConfirm` on the local supervisor's dashboard so that another account may decide
        // the scans.
        d.otherAccount = QStringLiteral("super01");
        d.otherPassword = QStringLiteral("dev-password-13");
    } else if (name == QLatin1String("blast-notice receipt")) {
        d.path = QStringLiteral("/api/v1/hse/blast-notices/8003/acknowledge");
        // Another user's receipt leaves this user's own still to be given.
        // replayAfterFirstAttempt() therefore expects 200 for the other account even after our
        // first attempt was applied, and expects our row to end in each combination.
        d.eachDecides = true;
        d.sameDetails = Json::object();
        d.otherDetails = Json::object();
        d.otherAccount = QStringLiteral("secmgr01");
        d.otherPassword = QStringLiteral("dev-password-72");
    } else if (name == QLatin1String("blast-notice lift")) {
        // The notice's history names the action, its note and the time on the device that made it.
        d.path = QStringLiteral("/api/v1/hse/blast-notices/8003/actions");
        // The time and the request id are those of another device, so an equal note is all that
        // this lift shares with the one made on the page.
        d.sameDetails = Json{{"action", "LIFT"}, {"note", "复查无盲炮"}, {"warningEndAt", nullptr},
                             {"clientActionAt", "2026-05-10T08:00:00Z"}, {"clientRequestId", "other-device-lift"}};
        d.otherDetails = d.sameDetails;
        // Changes the note and leaves the copied action, time and request id alone, so the two
        // variants differ in this one detail.
        d.otherDetails["note"] = "另行复查，解除警戒";
        d.otherAccount = QStringLiteral("secmgr01");
        d.otherPassword = QStringLiteral("dev-password-72");
    } else if (name == QLatin1String("alarm acceptance")) {
        d.path = QStringLiteral("/api/v1/security/alarms/9002/actions");
        d.eachDecides = true;
        // The note is null because the page asks for none: decideOnPage() finishes the slide and
        // fills in no field, unlike for the lift.
        d.sameDetails = Json{{"action", "ACCEPT"}, {"note", nullptr}, {"clientActionAt", "2026-05-10T08:00:00Z"},
                             {"clientRequestId", "other-device-accept"}};
        d.otherDetails = d.sameDetails;
        d.otherAccount = QStringLiteral("guard01");
        d.otherPassword = QStringLiteral("dev-password-73");
    } else if (name.endsWith(QLatin1String(" withdrawal"))) {
        // The record names who withdrew it and why.
        d.path = name.startsWith(QLatin1String("warehouse"))     ? QStringLiteral("/api/v1/warehouse/orders/901/withdraw")
                 : name.startsWith(QLatin1String("maintenance")) ? QStringLiteral("/api/v1/maintenance-orders/3001/withdraw")
                                                                 : QStringLiteral("/api/v1/procurement/requests/801/withdraw");
        // Has to equal the reason each withdrawal path passes to withdrawWith(). "queued edit
        // withdrawal" ends up here too; it begins with neither "warehouse" nor "maintenance" and
        // so gets the path of request 801.
        d.sameDetails = Json{{"reason", "重复提交"}};
        d.otherDetails = Json{{"reason", "数量有误"}};
    } else if (name == QLatin1String("maintenance acceptance") || name == QLatin1String("maintenance start") ||
               name == QLatin1String("maintenance completion")) {
        // A worker's step carries no details; the order names its worker. Another worker's step
        // is one on the order after it was handed to them.
        d.path = QStringLiteral("/api/v1/maintenance-orders/3001/") +
                 (name.endsWith(QLatin1String("acceptance")) ? QStringLiteral("accept")
                  : name.endsWith(QLatin1String("start"))    ? QStringLiteral("start")
                                                             : QStringLiteral("submit-completion"));
    } else if (name == QLatin1String("task hall claim")) {
        // The order names who claimed it.
        d.path = QStringLiteral("/api/v1/maintenance-orders/3001/claim");
    } else if (name == QLatin1String("logistics acceptance")) {
        // The request names its logistics worker.
        d.path = QStringLiteral("/api/v1/procurement/requests/804/logistics/accept");
    } else { // HR decision
        d.path = QStringLiteral("/api/v1/field-operations/hr/requests/7503/decision");
        d.sameDetails = Json{{"approved", true}, {"comment", "同意调班"}};
        d.otherDetails = Json{{"approved", true}, {"comment", "先按原班执行"}};
        d.ownAccount = QStringLiteral("lead01");
        d.ownPassword = QStringLiteral("dev-password-12");
        // Keeps the comment typed on the page and turns the verdict round. A check that compared
        // reviewer and comment alone would take this rejection for the queued approval.
        d.oppositeDetails = Json{{"approved", false}, {"comment", "同意调班"}};
    }
    return d;
}

// One signed-in client, a backend with a record ready for each path, and the navigator the pages
// are shown in. A test builds a Desk for a path, lets decideOnPage() queue the decision, may act
// as somebody else through sendAsOther(), then replays the queue with syncPending() and looks at
// rows(). Each data row gets a fresh Desk, so a decided record does not leak into the next one.
struct Desk : SignedInClient {
    // `earlierEventOfOurs`: request 801 was rejected by this user in an earlier round, with the
    // reason this test gives again, and submitted anew.
    explicit Desk(const QString &name, bool earlierEventOfOurs = false)
    {
        // A static setting that outlasts this Desk. With no animation time, dialogs and sheets
        // open and close without adding to the waits below.
        ModalBarrier::animationMs = 0;
        // Accounts have to be registered before signIn() at the end of the constructor, which uses
        // a different one of them depending on the path.
        TestBackendFieldOperations::addSampleAccounts(auth);
        TestBackendWorkforce::addSampleAccounts(auth);
        TestBackendFleet::addSampleAccounts(auth);
        auth.addAccount(keeper(Me, "keeper01", "仓管 李明"));
        auth.addAccount(keeper(Other, "keeper02", "仓管 王强"));
        // 901 waits for a decision and serves approval, rejection and withdrawal; 902 is already
        // approved, the state in which the page offers the execution.
        orders.setOrders(Json::array({warehouseOrder(901, "PENDING_APPROVAL"), warehouseOrder(902, "APPROVED")}));
        Json first = procurementRequest(801);
        // The earlier round holds both a rejection and an approval by `Me`, and the rejection has
        // the reason used again now. Whichever of the two decisions a row replays, the history
        // already contains one of the same kind by this user, so finding such an event somewhere
        // does not prove that the queued decision arrived. The last event submits the request
        // anew, which makes it pending again.
        if (earlierEventOfOurs)
            first["events"] = Json::array(
                {Json{{"id", 80101}, {"eventType", "SUBMITTED"}, {"title", "提交采购申请"}, {"actorId", 7}, {"occurredAt", "2026-03-01T08:00:00Z"}},
                 Json{{"id", 80102}, {"eventType", "REJECTED"}, {"title", "驳回采购申请"}, {"detail", "预算不足"}, {"actorId", Me},
                      {"occurredAt", "2026-03-02T08:00:00Z"}},
                 Json{{"id", 80103}, {"eventType", "APPROVED"}, {"title", "审批通过"}, {"actorId", Me},
                      {"occurredAt", "2026-03-02T09:00:00Z"}},
                 Json{{"id", 80104}, {"eventType", "SUBMITTED"}, {"title", "重新提交"}, {"actorId", 7}, {"occurredAt", "2026-03-03T08:00:00Z"}}});
        procurement.addOrder(first);
        // Approved and without a purchaser, so this user can take the purchase over.
        Json accepting = procurementRequest(802);
        accepting["status"] = "APPROVED";
        procurement.addOrder(accepting);
        // In transit with this user as purchaser, the stage at which the arrival is confirmed.
        Json shipped = procurementRequest(803);
        shipped["status"] = "IN_TRANSIT";
        shipped["purchaserId"] = Me;
        shipped["purchaserName"] = "仓管 李明";
        shipped["procurementChannel"] = "DOMESTIC";
        procurement.addOrder(shipped);
        // The purchase was completed by the other keeper, which leaves the logistics work as the
        // step this user can accept.
        Json bought = procurementRequest(804);
        bought["status"] = "PURCHASE_COMPLETED";
        bought["purchaserId"] = Other;
        bought["purchaserName"] = "仓管 王强";
        bought["procurementChannel"] = "DOMESTIC";
        procurement.addOrder(bought);
        approval.addSampleData();
        support.addSampleData();
        TestBackendHse::addSampleAccounts(auth);
        TestBackendHse::addSampleLocations(locations);
        // The lambda keeps its own copy of `clock` and so does not depend on this Desk's address.
        // It is set before the sample notices are added; the alarms get the same clock in the same
        // order.
        hse.setClock([c = clock] { return c->nowMillis(); });
        hse.addSampleNotices();
        security.setClock([c = clock] { return c->nowMillis(); });
        security.addSampleData();
        // SUBMITTED is the state in which the report can be either passed or returned. The id
        // fills the {report} placeholder of both paths.
        reportId = reports.addReport(1, QStringLiteral("SUBMITTED"));
        // The local supervisor may confirm scans too: the other account of an attendance decision.
        Json supervisor = workforce.dashboard(TestBackendWorkforce::SupervisorId);
        // dashboard() gave a value that is changed here and handed back with setDashboard();
        // without that second call the backend would not learn of the right to confirm.
        supervisor["canConfirm"] = true;
        workforce.setDashboard(TestBackendWorkforce::SupervisorId, supervisor);
        // An order of this user's waits for their confirmation; a worker's step is on an order
        // handed to this worker; a claim on one in the task hall.
        if (std::optional<Json> order = maintenance.order(3001)) {
            (*order)["status"] = "WAITING_CONFIRMATION";
            (*order)["publisherId"] = Me;
            // The status that comes just before the step: ASSIGNED can be accepted, ACCEPTED can
            // be started, IN_PROGRESS can be completed. Null means that the path is not a worker's
            // step, and the order keeps WAITING_CONFIRMATION unless it is the task hall claim.
            const char *step = name == QLatin1String("maintenance acceptance") ? "ASSIGNED"
                               : name == QLatin1String("maintenance start")    ? "ACCEPTED"
                               : name == QLatin1String("maintenance completion") ? "IN_PROGRESS"
                                                                                 : nullptr;
            // A worker's step needs the order to name the worker, a claim needs it to name nobody.
            // The confirmation and the withdrawal use neither branch and rely on `Me` being the
            // publisher.
            if (step) {
                (*order)["status"] = step;
                (*order)["assigneeId"] = Worker;
                (*order)["assigneeName"] = "维修工 张伟";
            } else if (name == QLatin1String("task hall claim")) {
                (*order)["status"] = "OPEN";
                (*order)["assigneeId"] = nullptr;
                (*order)["assigneeName"] = nullptr;
            }
            // order() returned a copy, so the changes above reach the backend only through this
            // call.
            maintenance.putOrder(*order);
        }
        // Another account that may lift a blast warning.
        hse.setCapabilities(TestBackendHse::SecurityManagerId, {QStringLiteral("canAcknowledge"), QStringLiteral("canLift")});
        // Each path signs in as an account that may make its decision. The lift is tested before
        // the general "blast" prefix because hse01 lifts the warning while guard01 gives the
        // receipt; in the other order the lift would run as the guard. Paths without a branch,
        // such as warehouse orders, purchases and the confirmation, run as keeper01.
        if (name.startsWith(QLatin1String("HR")) || name.startsWith(QLatin1String("attendance")))
            signIn(QStringLiteral("lead01"), QStringLiteral("dev-password-12"));
        else if (name.startsWith(QLatin1String("category"))) signIn(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        else if (name.startsWith(QLatin1String("driver"))) signIn(QStringLiteral("driver01"), QStringLiteral("dev-password-5"));
        else if (name == QLatin1String("blast-notice lift")) signIn(QStringLiteral("hse01"), QStringLiteral("dev-password-71"));
        else if (name.startsWith(QLatin1String("blast"))) signIn(QStringLiteral("guard01"), QStringLiteral("dev-password-73"));
        else if (name == QLatin1String("task hall claim") || name == QLatin1String("maintenance acceptance") ||
                 name == QLatin1String("maintenance start") || name == QLatin1String("maintenance completion"))
            signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        else if (name.startsWith(QLatin1String("alarm"))) signIn(QStringLiteral("secmgr01"), QStringLiteral("dev-password-72"));
        else signIn(QStringLiteral("keeper01"));
        // The navigator must be shown before a page is driven, since waitFor() and pressInCard()
        // accept visible widgets only. The empty widget is the page underneath, on which the page
        // under test is pushed.
        navigator.resize(900, 1400);
        navigator.setFirstPage(new QWidget);
        navigator.show();
    }

    // Waits until a widget of this type and name is visible and returns it, or null after `Wait`.
    // The search starts at the window rather than the current page, so it also reaches dialogs and
    // sheets laid over the page. It looks at the first match only: where several widgets share a
    // name, as the cards do, callers go through all of them instead.
    template <typename W>
    W *waitFor(const QString &name) const
    {
        W *w = nullptr;
        // The wait runs the event loop, which the page needs to load and the backend to answer.
        // The assignment inside keeps the last match, and that may be hidden when time runs out;
        // hence the explicit null.
        if (!QTest::qWaitFor([&] { return (w = navigator.window()->findChild<W *>(name)) && w->isVisible(); }, Wait))
            return nullptr;
        return w;
    }
    // Pushes `page` and waits until `loaded` holds for it; null when it never does or the page went.
    template <typename Page, typename Loaded>
    Page *pushLoaded(Page *page, Loaded loaded)
    {
        // The push is started and not awaited; its outcome stays in `started` while the test goes
        // on with the open page.
        started = test::start(navigator.push(page));
        // The page can be deleted while the event loop runs. The guard turns null then, so
        // `loaded` is not called on a dead page and the wait ends in failure instead of a crash.
        QPointer<Page> guard(page);
        if (!QTest::qWaitFor([&] { return guard && loaded(*guard); }, Wait)) return nullptr;
        return page;
    }
    // For pages that report loading through isLoading(). Pages driven by loadCount() pass their
    // own condition: a count above zero means that a load has happened, whereas "not loading"
    // could also hold before the first one starts.
    template <typename Page>
    Page *pushLoaded(Page *page)
    {
        return pushLoaded(page, [](Page &p) { return !p.isLoading(); });
    }
    // Writes `text` into the field `fieldName` and presses `buttonName`; false when one is missing.
    template <typename Field>
    bool fillAndPress(const QString &fieldName, const QString &text, const QString &buttonName)
    {
        // Field and button are both looked up before anything is typed, so a form that lacks one
        // of them is left as it was.
        auto *field = waitFor<Field>(fieldName);
        auto *button = waitFor<QPushButton>(buttonName);
        if (!field || !button) return false;
        // The branch has to be chosen at compile time: QLineEdit has no setPlainText() and
        // QPlainTextEdit has no setText() of its own, so an ordinary if would not compile for
        // both.
        if constexpr (std::is_same_v<Field, QPlainTextEdit>) field->setPlainText(text);
        else field->setText(text);
        button->click();
        return true;
    }
    // Presses a named button on one order's card. All cards share an object name and are told
    // apart by their `orderId` property. There is no waiting here, so the list has to be loaded
    // already; false means that the card is missing or that the button is hidden or disabled.
    bool pressInCard(qint64 orderId, const QString &name)
    {
        for (QWidget *card : navigator.window()->findChildren<QWidget *>(QStringLiteral("warehouseOrderCard"))) {
            if (!card->isVisible() || card->property("orderId").toLongLong() != orderId) continue;
            for (QPushButton *b : card->findChildren<QPushButton *>(name))
                if (b->isVisible() && b->isEnabled()) {
                    b->click();
                    return true;
                }
        }
        return false;
    }

    // Gives the reason in the withdrawal dialog and confirms it; false when it did not open.
    bool withdrawWith(const QString &reason)
    {
        // Shared by the withdrawal paths and called after the page has been told to withdraw. It
        // waits for the dialog itself, because opening it may take a few turns of the event loop.
        auto *dialog = waitFor<WithdrawOrderDialog>(QStringLiteral("withdrawOrderDialog"));
        if (!dialog) return false;
        // The reason goes in before the confirm button is looked up and clicked; the click sends
        // what the field holds at that moment.
        dialog->reasonField()->setPlainText(reason);
        auto *confirm = waitFor<QPushButton>(QStringLiteral("withdrawConfirmButton"));
        if (!confirm) return false;
        confirm->click();
        return true;
    }

    // What happened before the other account's decision: a worker's step is another worker's
    // only on an order handed to them.
    void beforeOther(const QString &name, Attempt attempt)
    {
        // Hands the order over only after a dropped attempt. After a lost answer the order already
        // records this worker's step, and overwriting its worker would remove the very evidence
        // the replay is checked against. Confirmation and withdrawal belong to the publisher, so
        // changing the worker would not enable the other account to make them.
        if (attempt != Attempt::Dropped || !name.startsWith(QLatin1String("maintenance ")) ||
            name.endsWith(QLatin1String("withdrawal")) || name.endsWith(QLatin1String("confirmation")))
            return;
        std::optional<Json> order = maintenance.order(3001);
        if (!order) qFatal("no order 3001");
        (*order)["assigneeId"] = Other;
        (*order)["assigneeName"] = "仓管 王强";
        // From now on the other account's step is accepted with 200, and the order names that
        // account when our replay reads it.
        maintenance.putOrder(*order);
    }

    // Makes the decision on its page as this user; false when the page offered no way to.
    bool decideOnPage(const QString &name)
    {
        // The exact names come before the prefixes they share: "warehouse withdrawal" must not
        // reach the general "warehouse" branch, nor "logistics node on the terminal" the general
        // "logistics" one. Names matched by no branch end in the procurement hall. For nearly all
        // paths true means that the last button was pressed, not that the decision is queued, so
        // the tests wait for the row themselves.
        if (name == QLatin1String("warehouse withdrawal")) {
            if (!pushLoaded(new WarehouseOrderListPage(client.get(), session.get()),
                            [](WarehouseOrderListPage &p) { return p.loadCount() > 0; }))
                return false;
            return pressInCard(901, QStringLiteral("warehouseOrderWithdraw")) && withdrawWith(QStringLiteral("重复提交"));
        }
        if (name == QLatin1String("procurement withdrawal") || name == QLatin1String("logistics acceptance")) {
            const bool withdrawing = name.endsWith(QLatin1String("withdrawal"));
            auto *page = pushLoaded(new ProcurementOrderDetailPage(client.get(), session.get(), withdrawing ? 801 : 804),
                                    [](ProcurementOrderDetailPage &p) { return !p.isLoading() && p.request(); });
            if (!page) return false;
            // run() does not end until its dialog has been answered, and the answer is given by
            // the lines below. Awaiting it here would block the test on itself, so it is only
            // started and kept in `acting`.
            acting = test::start(finished(page->run(withdrawing ? QStringLiteral("withdraw") : QStringLiteral("acceptLogistics"))));
            if (withdrawing) return withdrawWith(QStringLiteral("重复提交"));
            auto *confirm = waitFor<QPushButton>(QStringLiteral("orderDialogConfirm"));
            if (!confirm) return false;
            QTest::mouseClick(confirm, Qt::LeftButton);
            return true;
        }
        // The one path whose first attempt is made by a replay. The queue goes from one row, the
        // edit, to two with the withdrawal, and back to one: the edit goes through while the
        // withdrawal meets the fault injected on its own path.
        if (name == QLatin1String("queued edit withdrawal")) {
            // An edit of the request waits in the queue; the sync centre withdraws the request
            // behind it, and the next replay sends the edit and the withdrawal's first attempt.
            queueOffline(QStringLiteral("/api/v1/procurement/requests/801/edit"),
                         Json{{"urgency", "NORMAL"}, {"reason", "改为两件"}, {"items", Json::array()}});
            // The tile in the sync centre is named after the row's id, which exists only once the
            // edit is queued. Anything but exactly one row would make it unclear which entry is
            // withdrawn.
            const QList<SyncQueueEntry> edits = rows();
            if (edits.size() != 1) return false;
            acting = test::start(finished(SyncCentre::open(navigator.currentPage(), client.get(), session.get())));
            auto *tile = waitFor<QWidget>(QStringLiteral("syncEntry_%1").arg(edits.first().id));
            auto *withdraw = tile ? tile->findChild<QPushButton *>(QStringLiteral("syncEntryWithdraw")) : nullptr;
            if (!withdraw) return false;
            withdraw->click();
            if (!withdrawWith(QStringLiteral("重复提交")) || !QTest::qWaitFor([this] { return rows().size() == 2; }, Wait))
                return false;
            // Replays until both rows have been tried. When this returns, the remaining row is the
            // withdrawal after its first attempt, the same state the other paths reach by a press
            // on their page.
            test::awaitTask(client->syncPending(true));
            return true;
        }
        if (name == QLatin1String("maintenance withdrawal")) {
            const std::optional<Json> order = maintenance.order(3001);
            if (!order) return false;
            // The page starts from a summary of the order as the backend holds it now, including
            // the status and publisher set in Desk's constructor.
            auto *page = pushLoaded(new MaintenanceOrderDetailPage(MaintenanceOrderSummary::fromJson(*order), session.get(), client.get()));
            if (!page) return false;
            // The withdrawal is an action rather than a button, so it is triggered directly and
            // found without a visibility check.
            auto *withdraw = page->findChild<QAction *>(QStringLiteral("withdrawOrderAction"));
            if (!withdraw) return false;
            withdraw->trigger();
            return withdrawWith(QStringLiteral("重复提交"));
        }
        if (name == QLatin1String("task hall claim")) {
            auto *page = new TaskHallPage(session.get(), client.get());
            shownPage = page;
            if (!pushLoaded(page)) return false;
            QPushButton *claim = nullptr;
            // Run again on each turn of the wait, since cards appear as the hall loads. The search
            // covers the order's own card alone; other open orders have a claim button with the
            // same name.
            const auto findClaim = [&] {
                for (QWidget *card : navigator.findChildren<QWidget *>(QStringLiteral("hallOrderCard")))
                    if (card->isVisibleTo(&navigator) && card->property("orderId").toLongLong() == 3001)
                        claim = card->findChild<QPushButton *>(QStringLiteral("claimButton"));
                return claim && claim->isEnabled();
            };
            if (!QTest::qWaitFor(findClaim, Wait)) return false;
            claim->click();
            return true;
        }
        if (name == QLatin1String("blast-notice lift")) {
            auto *page = new HsePage(client.get(), session.get());
            // Must be set before showRecord(), which asks this page whether it is still loading.
            // Without it the wait there could not succeed.
            shownPage = page;
            started = test::start(navigator.push(page));
            if (!showRecord(name)) return false;
            auto *slide = waitFor<SlideConfirmAction>(QStringLiteral("hseAction_LIFT"));
            if (!slide) return false;
            // finish() stands in for dragging the slide to its end. It goes on to ask for a note,
            // so it is started without waiting and the note is filled in next.
            acting = test::start(finished(slide->finish()));
            return fillAndPress<QPlainTextEdit>(QStringLiteral("safetyNoteField"), QStringLiteral("复查无盲炮"),
                                                QStringLiteral("safetyNoteOk"));
        }
        if (name == QLatin1String("report review")) {
            auto *page = new ReportDetailPage(client.get(), session.get(), reportId);
            started = test::start(navigator.push(page));
            // The button appears when the report has been loaded, so waiting for it also waits for
            // the page.
            auto *review = waitFor<QPushButton>(QStringLiteral("reportActionREVIEW"));
            if (!review) return false;
            review->click();
            auto *confirm = waitFor<QPushButton>(QStringLiteral("reportActionConfirmYes"));
            if (!confirm) return false;
            confirm->click();
            return true;
        }
        if (name == QLatin1String("report return")) {
            auto *page = new ReportDetailPage(client.get(), session.get(), reportId);
            started = test::start(navigator.push(page));
            auto *giveBack = waitFor<QPushButton>(QStringLiteral("reportActionRETURN"));
            if (!giveBack) return false;
            giveBack->click();
            // The text has to stay equal to the comment in the "report return" details.
            return fillAndPress<QPlainTextEdit>(QStringLiteral("reportReturnReason"), QStringLiteral("口径不一致"),
                                                QStringLiteral("reportReturnOk"));
        }
        if (name == QLatin1String("driver task acceptance")) {
            auto *page = new DriverTerminalPage(client.get(), session.get());
            started = test::start(navigator.push(page));
            QPushButton *accept = nullptr;
            // waitFor() is satisfied with a visible button; the outer wait also requires it to be
            // enabled, because click() on a disabled button does nothing and no row would be
            // queued.
            if (!QTest::qWaitFor([&] { return (accept = waitFor<QPushButton>(QStringLiteral("taskAccept_705"))) && accept->isEnabled(); },
                                 Wait))
                return false;
            accept->click();
            return true;
        }
        if (name == QLatin1String("attendance decision")) {
            auto *page = new AttendanceQrPage(client.get(), session.get());
            started = test::start(navigator.push(page));
            QPointer<AttendanceQrPage> guard(page);
            // Both flags have to clear: a page that is busy could take the presses below without
            // queueing anything.
            if (!QTest::qWaitFor([&] { return guard && !guard->isLoading() && !guard->isBusy(); }, Wait)) return false;
            auto *all = waitFor<QPushButton>(QStringLiteral("attendanceSelectAllButton"));
            auto *confirm = waitFor<QPushButton>(QStringLiteral("attendanceConfirmButton"));
            if (!all || !confirm) return false;
            // Everything is selected first, because the confirmation covers the selected scans.
            all->click();
            confirm->click();
            auto *submit = waitFor<QPushButton>(QStringLiteral("attendanceDecisionSubmit"));
            if (!submit) return false;
            submit->click();
            return true;
        }
        if (name == QLatin1String("alarm acceptance")) {
            auto *page = new SecurityPage(client.get(), session.get());
            shownPage = page;
            started = test::start(navigator.push(page));
            if (!showRecord(name)) return false;
            auto *slide = waitFor<SlideConfirmAction>(QStringLiteral("securityAction_ACCEPT"));
            if (!slide) return false;
            // Started for the same reason as the lift, though no note follows here. The caller
            // notices the queued row.
            acting = test::start(finished(slide->finish()));
            return true;
        }
        if (name == QLatin1String("blast-notice receipt")) {
            auto *page = new HsePage(client.get(), session.get());
            shownPage = page;
            started = test::start(navigator.push(page));
            QPointer<HsePage> guard(page);
            if (!QTest::qWaitFor([&] { return guard && !guard->isLoading(); }, Wait)) return false;
            if (!showRecord(name)) return false;
            auto *receipt = waitFor<QPushButton>(QStringLiteral("hseAcknowledgeButton"));
            if (!receipt) return false;
            receipt->click();
            return true;
        }
        if (name.startsWith(QLatin1String("warehouse"))) {
            if (!pushLoaded(new WarehouseOrderListPage(client.get(), session.get()),
                            [](WarehouseOrderListPage &p) { return p.loadCount() > 0; }))
                return false;
            // Approving all lines takes this one press without a dialog; execution and rejection
            // below each have one to answer.
            if (name.endsWith(QLatin1String("all lines"))) return pressInCard(901, QStringLiteral("warehouseOrderApproveAll"));
            if (name.endsWith(QLatin1String("execution"))) {
                if (!pressInCard(902, QStringLiteral("warehouseOrderExecute"))) return false;
                auto *confirm = waitFor<QPushButton>(QStringLiteral("warehouseExecuteConfirm"));
                if (!confirm) return false;
                confirm->click();
                return true;
            }
            if (!pressInCard(901, QStringLiteral("warehouseOrderReject"))) return false;
            auto *dialog = waitFor<QWidget>(QStringLiteral("warehouseRejectDialog"));
            if (!dialog) return false;
            // Found by type within the dialog, so this takes the dialog's first text field. The
            // confirm button is likewise recognised by the end of its name.
            auto *reason = dialog->findChild<QPlainTextEdit *>();
            if (!reason) return false;
            reason->setPlainText(QStringLiteral("库存不足"));
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->objectName().endsWith(QLatin1String("Confirm"))) {
                    b->click();
                    return true;
                }
            return false;
        }
        if (name.startsWith(QLatin1String("archive"))) {
            auto *page = pushLoaded(new NewMaterialRequestPage(client.get(), session.get(), std::nullopt,
                                                               QStringLiteral("MATERIAL"), navigator.pageParent()));
            if (!page) return false;
            // The flag is true for an approval and false for a rejection. No reason is given here,
            // so the rejection is not followed by a form that has to be filled in.
            acting = test::start(finished(page->operate(901, name.endsWith(QLatin1String("approval")))));
            return true;
        }
        if (name.startsWith(QLatin1String("category"))) {
            if (!pushLoaded(new DriverTerminalPage(client.get(), session.get()), [](DriverTerminalPage &p) { return p.loadCount() > 0; }))
                return false;
            auto *areas = navigator.findChild<AreaChipRow *>(QStringLiteral("driverTerminalAreas"));
            if (!areas || !areas->chip(1)) return false;
            // The categories lie two levels down: first the second area, then its tab "1". The
            // approve button of category 403 comes into view after both, hence the wait that
            // follows.
            areas->chip(1)->click();
            auto *tabs = navigator.findChild<SegmentedButton *>(QStringLiteral("driverTerminalTabs"));
            if (!tabs) return false;
            tabs->segment(QStringLiteral("1"))->click();
            QAbstractButton *approve = nullptr;
            if (!QTest::qWaitFor([&] { return (approve = navigator.findChild<QAbstractButton *>(QStringLiteral("categoryApprove_403"))) &&
                                              approve->isVisibleTo(&navigator) && approve->isEnabled(); },
                                 Wait))
                return false;
            approve->click();
            return true;
        }
        if (name.startsWith(QLatin1String("maintenance"))) {
            const std::optional<Json> order = maintenance.order(3001);
            if (!order) return false;
            if (!pushLoaded(new MaintenanceOrderDetailPage(MaintenanceOrderSummary::fromJson(*order), session.get(), client.get())))
                return false;
            // The order page has one main button for confirming, accepting, starting and
            // completing. Which step it makes follows from the order's status and the signed-in
            // account, both chosen in the constructor by the path's name.
            auto *confirm = waitFor<QPushButton>(QStringLiteral("orderActionButton"));
            if (!confirm || !confirm->isEnabled()) return false;
            confirm->click();
            return true;
        }
        if (name.startsWith(QLatin1String("side-request"))) {
            auto *page = pushLoaded(new SnackAllowancePage(client.get(), session.get()));
            if (!page) return false;
            page->tabs()->setCurrentIndex(1);
            QPushButton *reject = nullptr;
            // The cards are recognised by the request number in one of their labels. SA-210601 has
            // to be the request with id 8001, the one decisionPath() aims at.
            const auto findReject = [&] {
                for (QWidget *card : navigator.findChildren<QWidget *>(QStringLiteral("snackRequestCard"))) {
                    if (!card->isVisibleTo(&navigator)) continue;
                    bool thisOne = false;
                    for (QLabel *l : card->findChildren<QLabel *>()) thisOne = thisOne || l->text().contains(QLatin1String("SA-210601"));
                    if (thisOne) reject = card->findChild<QPushButton *>(QStringLiteral("sideRejectButton"));
                }
                return reject != nullptr;
            };
            if (!QTest::qWaitFor(findReject, Wait)) return false;
            reject->click();
            return fillAndPress<QPlainTextEdit>(QStringLiteral("sideReviewReason"), QStringLiteral("超出额度"),
                                                QStringLiteral("sideReviewConfirm"));
        }
        if (name == QLatin1String("procurement acceptance") || name == QLatin1String("procurement arrival")) {
            const bool accepting = name.endsWith(QLatin1String("acceptance"));
            // 802 is approved and can be taken on; 803 is in transit and can be received. The page
            // has to hold its request before run() is called, so the wait asks for that as well.
            auto *page = pushLoaded(new ProcurementOrderDetailPage(client.get(), session.get(), accepting ? 802 : 803),
                                    [](ProcurementOrderDetailPage &p) { return !p.isLoading() && p.request(); });
            if (!page) return false;
            acting = test::start(finished(page->run(accepting ? QStringLiteral("accept") : QStringLiteral("arrive"))));
            if (accepting) {
                auto *route = waitFor<OpsCard>(QStringLiteral("acceptDomestic"));
                if (!route) return false;
                QTest::mouseClick(route, Qt::LeftButton);
                return true;
            }
            auto *confirm = waitFor<QPushButton>(QStringLiteral("orderDialogConfirm"));
            if (!confirm) return false;
            QTest::mouseClick(confirm, Qt::LeftButton);
            return true;
        }
        if (name == QLatin1String("logistics node on the terminal")) {
            auto *page = pushLoaded(new LogisticsTerminalPage(client.get(), session.get()),
                                    [](LogisticsTerminalPage &p) { return p.loadCount() > 0; });
            auto *card = page ? waitFor<OpsCard>(QStringLiteral("orderCard_801")) : nullptr;
            // The signal below would be delivered even for a card that does not react to taps, so
            // this is checked first.
            if (!card || !card->isTappable()) return false;
            Q_EMIT card->tapped();
            auto *save = waitFor<QPushButton>(QStringLiteral("progressSaveButton"));
            if (!save) return false;
            // The form is saved as it opens. This path is used to test how a failure is shown on
            // the terminal, where the node's contents do not matter.
            save->click();
            // The form closes once the node is queued; the terminal shows the order again.
            return QTest::qWaitFor([this, page] { return navigator.currentPage() == page; }, Wait);
        }
        if (name.startsWith(QLatin1String("logistics"))) {
            // The form is opened directly instead of through a list, so it needs the order as an
            // argument; it comes from the same sample data under the same id 801. An entry without
            // an id reads as 0 and cannot match.
            std::optional<BulkLogisticsView> order;
            for (const Json &o : TestBackendFleet::logisticsOrders())
                if (o.value("id", qint64(0)) == 801) order = BulkLogisticsView::fromJson(o);
            if (!order) return false;
            auto *page = new detail::LogisticsProgressPage(client.get(), *order);
            started = test::start(navigator.push(page));
            auto *status = waitFor<QComboBox>(QStringLiteral("progressStatus"));
            auto *quantity = waitFor<QLineEdit>(QStringLiteral("progressQuantity"));
            auto *save = waitFor<QPushButton>(QStringLiteral("progressSaveButton"));
            if (!status || !quantity || !save || status->findData(QStringLiteral("COMPLETED")) < 0) return false;
            status->setCurrentIndex(status->findData(QStringLiteral("COMPLETED")));
            // Setting the index from code does not emit activated(), which Qt reserves for a
            // choice by the user. A form listening for it would otherwise miss the new status.
            Q_EMIT status->activated(status->currentIndex());
            // Selects what the field already holds so that the typed digits replace it. Without
            // this, 800 would be inserted into the old number.
            quantity->selectAll();
            QTest::keyClicks(quantity, QStringLiteral("800"));
            save->click();
            return true;
        }
        if (name.startsWith(QLatin1String("complaint"))) {
            if (!pushLoaded(new SupportServicesPage(client.get(), session.get()))) return false;
            auto *tabs = navigator.findChild<SegmentedButton *>(QStringLiteral("supportTabs"));
            if (!tabs) return false;
            tabs->segment(QStringLiteral("2"))->click();
            auto *card = waitFor<OpsCard>(QStringLiteral("complaintCard_9701"));
            if (!card) return false;
            QTest::mouseClick(card, Qt::LeftButton);
            return fillAndPress<QPlainTextEdit>(QStringLiteral("complaintResponseField"), QStringLiteral("已加装保温箱"),
                                                QStringLiteral("handleDoneButton"));
        }
        if (name.startsWith(QLatin1String("HR"))) {
            if (!pushLoaded(new HumanResourcesPage(client.get(), session.get()))) return false;
            auto *tabs = navigator.findChild<SegmentedButton *>(QStringLiteral("hrTabs"));
            if (!tabs) return false;
            tabs->segment(QStringLiteral("1"))->click();
            QPushButton *approve = nullptr;
            // Several cards share their name, and a card may hold hidden buttons, so both the
            // request id and the button's visibility within its card are checked.
            const auto findApprove = [&] {
                for (QWidget *card : navigator.findChildren<QWidget *>(QStringLiteral("hrRequestCard")))
                    if (card->isVisibleTo(&navigator) && card->property("requestId").toLongLong() == 7503)
                        for (QPushButton *b : card->findChildren<QPushButton *>(QStringLiteral("hrRequestApprove")))
                            if (b->isVisibleTo(card)) approve = b;
                return approve != nullptr;
            };
            if (!QTest::qWaitFor(findApprove, Wait)) return false;
            approve->click();
            return fillAndPress<QPlainTextEdit>(QStringLiteral("hrDecisionComment"), QStringLiteral("同意调班"),
                                                QStringLiteral("hrDecisionConfirm"));
        }
        // The approval and the rejection of request 801 are driven from the hall. `hallStatus` has
        // to be set before this point, since the page gets its filter when it is built.
        auto *page = pushLoaded(new ProcurementHallPage(client.get(), session.get(), QStringLiteral("ALL"), hallStatus,
                                                        navigator.pageParent()));
        if (!page) return false;
        // failedDecisionShowsOnItsPage() recognises the hall by this pointer and then checks
        // painted cards instead of widgets.
        shownPage = page;
        if (name.endsWith(QLatin1String("all lines"))) {
            // This action opens nothing to answer, whereas the rejection below stays suspended
            // until its reason has been confirmed.
            acting = test::start(finished(page->runAction(801, QStringLiteral("all"))));
            return true;
        }
        acting = test::start(finished(page->runAction(801, QStringLiteral("reject"))));
        return fillAndPress<QLineEdit>(QStringLiteral("rejectReasonField"), QStringLiteral("预算不足"), QStringLiteral("rejectConfirm"));
    }

    // Shows the record again where its page shows it in a sheet of its own (a blast notice, an
    // alarm): the sheet is built as it opens. False when it did not open.
    bool showRecord(const QString &name)
    {
        // Callers use this for each path. Where the record is shown on the page itself there is
        // nothing to open and the answer is true at once. For a notice or an alarm each call
        // closes the open sheet and opens a new one, so a caller that retries it sees the record's
        // current state.
        const bool blast = name.startsWith(QLatin1String("blast"));
        if (!blast && !name.startsWith(QLatin1String("alarm"))) return true;
        const QString sheetName = blast ? QStringLiteral("hseNoticeSheet") : QStringLiteral("securityAlarmSheet");
        // A page that has been deleted, or is of another type, counts as still loading. The wait
        // then runs out and the caller gets false instead of a dead pointer.
        const auto loading = [this] {
            if (auto *hsePage = qobject_cast<HsePage *>(shownPage.data())) return hsePage->isLoading();
            if (auto *securityPage = qobject_cast<SecurityPage *>(shownPage.data())) return securityPage->isLoading();
            return true;
        };
        if (!QTest::qWaitFor([&] { return !loading(); }, Wait)) return false;
        QWidget *window = navigator.window();
        // The old sheet has to be gone before the card is clicked; otherwise the final wait would
        // find it by name and report a stale sheet as the new one.
        if (QWidget *open = window->findChild<QWidget *>(sheetName)) {
            BottomSheet::of(open)->finish();
            if (!QTest::qWaitFor([&] { return !window->findChild<QWidget *>(sheetName); }, Wait)) return false;
        }
        // Widens the list to all notices, so that notice 8003 has its card whatever its state has
        // become. For an alarm the pointer is null and this is skipped.
        if (auto *filter = blast ? navigator.findChild<SegmentedButton *>(QStringLiteral("hseFilter")) : nullptr)
            filter->segment(QStringLiteral("ALL"))->click();
        auto *card = waitFor<QWidget>(blast ? QStringLiteral("blastCard_8003") : QStringLiteral("alarmCard_9002"));
        if (!card) return false;
        QTest::mouseClick(card, Qt::LeftButton);
        return waitFor<QWidget>(sheetName) != nullptr;
    }

    // Another account's request, sent beside the client.
    int sendAsOther(const QString &path, const Json &body, const QString &account = QStringLiteral("keeper02"),
                    const QString &password = QStringLiteral("pw"))
    {
        // Has its own network manager and its own login, so nothing passes through the client or
        // its queue. These requests carry no Idempotency-Key, and that is how the request gates in
        // the tests tell them from the client's. The result is the HTTP status of the decision,
        // refusals included.
        QNetworkAccessManager network;
        // Posts and waits in a running event loop until the reply is finished. A reply with 409 is
        // finished too and keeps its status attribute, so a refusal comes back as a number.
        const auto exchange = [&](const QString &target, const QByteArray &token, const QByteArray &payload) {
            QNetworkRequest request(QUrl(backend.origin() + target));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
            QNetworkReply *reply = network.post(request, payload);
            if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, Wait)) qFatal("no answer to %s", qPrintable(target));
            // deleteLater() removes the reply only when control is back in the event loop, so its
            // status and body can still be read in the next statement.
            reply->deleteLater();
            return std::make_pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
        };
        // Signs in anew for each call under a device id of its own, as a second device would.
        const Json login{{"employeeNo", toStd(account)}, {"password", toStd(password)}, {"deviceId", "other-device"}};
        const auto [status, answer] = exchange(QStringLiteral("/api/v1/auth/login"), {}, QByteArray::fromStdString(login.dump()));
        if (status != 200) qFatal("the other account could not sign in");
        const QByteArray token = QByteArray::fromStdString(Json::parse(answer.toStdString())["accessToken"].get<std::string>());
        // A null body becomes an empty payload, and an empty object is sent as {}. Only the status
        // is returned.
        return exchange(path, token, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump())).first;
    }

    // In the development backend's order: later ones take over paths of earlier ones.
    TestBackendAssets assets{backend, auth};
    TestBackendProcurement procurement{backend, auth};
    TestBackendSettings settings{backend, auth};
    TestBackendFieldOperations fieldOps{backend, auth};
    // Takes `fieldOps` by reference. Members are built in the order they are declared, so
    // `fieldOps` has to stay above this and the others that use it; the same holds for `assets`,
    // whose data `orders` reads while it is being built.
    TestBackendFleet fleet{backend, auth, fieldOps};
    TestBackendWorkforce workforce{backend, auth, fieldOps};
    TestBackendHrRequests hrRequests{backend, auth, fieldOps};
    TestBackendWarehouseOrders orders{backend, auth, assets.data()};
    TestBackendWarehouseApproval approval{backend, auth};
    TestBackendMaintenance maintenance{backend, auth, assets};
    TestBackendSupport support{backend, auth, fieldOps};
    TestBackendLocations locations{backend, auth};
    TestBackendHse hse{backend, auth};
    TestBackendReports reports{backend, auth};
    TestBackendSecurity security{backend, auth};
    // Zero until the constructor body adds the report, so it must not be read in a member
    // initialiser.
    qint64 reportId = 0;
    // Empty unless a test sets it between building the Desk and calling decideOnPage().
    std::optional<QString> hallStatus; // the hall's status filter
    // A QPointer, because the navigator's pages can go while a test still wants to ask about them.
    QPointer<QWidget> shownPage;
    // Declared below the backends and therefore destroyed before them, so the pages are gone while
    // the objects that answer them still exist. The outcomes below go first of all.
    Navigator navigator;
    // The outcome of the latest push. It is kept as a member because the page stays open long
    // after the function that pushed it has returned.
    std::shared_ptr<test::Outcome<QVariant>> started;
    // The same for the latest page action that waits for a dialog or a note. Starting another one
    // replaces it.
    std::shared_ptr<test::Outcome<bool>> acting;
};

} // namespace

// Two tests share replayAfterFirstAttempt(): one goes through what can happen to the record
// between attempt and replay, the other shifts the backend's clock. The remaining two look at what
// the user then sees: a row with an unconfirmed outcome can be ended without another request, and
// a refused row shows up on its own page, where it can be discarded.
class TestReplayedDecisions : public QObject {
    Q_OBJECT
private slots:
    void countedOursOnlyWhereTheRecordShowsIt_data()
    {
        // Only the name of the path goes into the table; the account, the record and the bodies
        // follow from it. The first loop alone yields 29 paths times 2 attempts times 3 events,
        // 174 rows.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("meanwhile");
        const std::pair<Attempt, const char *> attempts[] = {{Attempt::Dropped, "first attempt dropped"},
                                                             {Attempt::AnswerLost, "answer lost"}};
        const std::pair<Meanwhile, const char *> others[] = {{Meanwhile::Nothing, "nobody else"},
                                                             {Meanwhile::SameDetails, "another user, same details"},
                                                             {Meanwhile::OtherDetails, "another user, other details"}};
        for (const char *path : {"warehouse approval of all lines", "warehouse rejection", "warehouse execution",
                                 "procurement approval of all lines", "procurement rejection", "procurement acceptance",
                                 "procurement arrival", "archive request approval", "archive request rejection",
                                 "side-request review", "maintenance confirmation", "category decision", "HR decision",
                                 "logistics completion", "complaint handling", "report review", "attendance decision",
                                 "warehouse withdrawal", "procurement withdrawal", "maintenance withdrawal",
                                 "queued edit withdrawal",
                                 "maintenance acceptance", "maintenance start", "maintenance completion", "task hall claim",
                                 "logistics acceptance", "blast-notice lift", "alarm acceptance", "blast-notice receipt"})
            for (const auto &[attempt, attemptName] : attempts)
                for (const auto &[other, otherName] : others)
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(QLatin1String(path), QLatin1String(attemptName),
                                                                          QLatin1String(otherName))))
                        << QString::fromLatin1(path) << int(attempt) << int(other);
        // These rows depend on the history that Desk gives to request 801 alone, so they are
        // limited to the two decisions made on it. The other user's decision has the same details,
        // which leaves the old events of ours as the trap.
        for (const char *path : {"procurement approval of all lines", "procurement rejection"})
            for (const auto &[attempt, attemptName] : attempts)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, another user, same details, after an earlier event of ours")
                                             .arg(QLatin1String(path), QLatin1String(attemptName))))
                    << QString::fromLatin1(path) << int(attempt) << int(Meanwhile::SameDetailsAfterOurEarlierEvent);
        // Limited to the paths for which decisionPath() sets `oppositeDetails` and the own
        // account; another path would post an empty body here.
        for (const char *path : {"HR decision", "category decision"})
            for (const auto &[attempt, attemptName] : attempts)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, our own opposite decision, same comment")
                                             .arg(QLatin1String(path), QLatin1String(attemptName))))
                    << QString::fromLatin1(path) << int(attempt) << int(Meanwhile::OursOpposite);
    }
    void countedOursOnlyWhereTheRecordShowsIt()
    {
        QFETCH(QString, path);
        QFETCH(int, attempt);
        QFETCH(int, meanwhile);
        replayAfterFirstAttempt(path, attempt, meanwhile);
    }

    // No outcome is decided by the two machines' clocks: with the backend's clock behind the
    // client's (by 5 s or by 0.9 s), equal but stamping whole seconds, or ahead, a decision whose
    // answer was lost ends as sent where the record shows it as this user's, and one that another
    // user made after an earlier decision of ours stays refused as changed meanwhile; a return,
    // which the record does not show who made, stays unconfirmed.
    void noClockDecidesTheOutcome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("meanwhile");
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<bool>("wholeSeconds");
        // -900 is a shift of less than a second, and the row with whole seconds has no shift at
        // all but can still stamp a decision up to a second earlier than it was made. A check that
        // compared times exactly would fail on either.
        const QList<std::tuple<qint64, bool, const char *>> clocks{{-5000, false, "backend 5 s behind"},
                                                                   {-900, false, "backend 0.9 s behind"},
                                                                   {0, true, "equal, whole-second stamps"},
                                                                   {5000, false, "backend 5 s ahead"}};
        // Six of the seven cases use a record that names its decider, so their rows have to end.
        // The return does not name one and has to stay queued as unconfirmed under each of the
        // four clocks.
        const QList<std::pair<const char *, Meanwhile>> cases{
            {"procurement approval of all lines", Meanwhile::Nothing},
            {"procurement rejection", Meanwhile::Nothing},
            {"procurement approval of all lines", Meanwhile::SameDetailsAfterOurEarlierEvent},
            {"procurement rejection", Meanwhile::SameDetailsAfterOurEarlierEvent},
            {"HR decision", Meanwhile::Nothing},
            {"report review", Meanwhile::Nothing},
            {"report return", Meanwhile::Nothing}};
        for (const auto &[offset, whole, clockName] : clocks)
            for (const auto &[path, meanwhile] : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                             .arg(QLatin1String(path),
                                                  meanwhile == Meanwhile::Nothing ? QStringLiteral("nobody else")
                                                                                  : QStringLiteral("another user after an earlier event of ours"),
                                                  QLatin1String(clockName))))
                    << QString::fromLatin1(path) << int(meanwhile) << offset << whole;
    }
    void noClockDecidesTheOutcome()
    {
        QFETCH(QString, path);
        QFETCH(int, meanwhile);
        QFETCH(qint64, offsetMs);
        QFETCH(bool, wholeSeconds);
        // Static settings, put in place before the helper builds its Desk, so the sample records
        // are already stamped under the shifted clock. The guard below resets them on each way
        // out, or the shift would carry over into the rows that follow.
        TestBackendClock::offsetMs = offsetMs;
        TestBackendClock::wholeSeconds = wholeSeconds;
        const auto restore = qScopeGuard([] { TestBackendClock::reset(); });
        // The attempt is fixed to a lost answer: our decision is applied before anybody else acts,
        // so another account's post is expected to get 409 here.
        replayAfterFirstAttempt(path, int(Attempt::AnswerLost), meanwhile);
    }

    // The end of a decision whose answer was lost: read back as ours, the row ends; as
    // another's, it is refused as changed meanwhile; where no one can tell, unconfirmed, and
    // then the user ends it as done from the record's notice.
    void unconfirmedDecisionCanBeEndedAsDone_data()
    {
        QTest::addColumn<bool>("fromSyncCentre");
        QTest::newRow("from the record's notice") << false;
        QTest::newRow("from the sync centre") << true;
    }
    void unconfirmedDecisionCanBeEndedAsDone()
    {
        QFETCH(bool, fromSyncCentre);
        // The return is used because its record does not say who made it. After a lost answer
        // nothing can show that the decision is ours, which is the state this test needs.
        Desk desk(QStringLiteral("report return"));
        DecisionPath d = decisionPath(QStringLiteral("report return"));
        d.path.replace(QStringLiteral("{report}"), QString::number(desk.reportId));
        // The replay has to be handled as a new request. A backend that honoured the key could
        // answer it from the first attempt, and the row would simply end as sent.
        desk.backend.setHonoursIdempotencyKeys(false);
        // The backend applies the return and the connection breaks during the answer, so the
        // client has to queue a decision that has in fact been made.
        desk.backend.injectFault(d.path, TestFault::dropMidBody());
        QVERIFY(desk.decideOnPage(QStringLiteral("report return")));
        QTRY_COMPARE_WITH_TIMEOUT(desk.rows().size(), 1, Wait);
        // The replay is refused because the report has already been returned. The row must survive
        // this with the unconfirmed error; neither dropping it nor calling it changed by someone
        // else would be justified.
        test::awaitTask(desk.client->syncPending(true));
        QCOMPARE(desk.rows().size(), 1);
        QVERIFY(RecordCheck::isUnconfirmedError(desk.rows().first().lastError.value_or(QString())));
        QWidget *window = desk.navigator.window();
        QPushButton *done = nullptr;
        // Both ways have to leave a usable button in `done`. The centre stays open until it is
        // closed, so its task is started and not awaited, and the button is looked up within the
        // tile of this row.
        if (fromSyncCentre) {
            desk.acting = test::start(finished(SyncCentre::open(desk.navigator.currentPage(), desk.client.get(), desk.session.get())));
            auto *tile = desk.waitFor<QWidget>(QStringLiteral("syncEntry_%1").arg(desk.rows().first().id));
            QVERIFY(tile);
            done = tile->findChild<QPushButton *>(QStringLiteral("syncEntryDone"));
            QVERIFY(done);
        } else {
            // For a report showRecord() returns true at once, so this waits for the notice's
            // button. The assignment sits inside the condition because the page may rebuild the
            // notice between two tries.
            QTRY_VERIFY_WITH_TIMEOUT(desk.showRecord(QStringLiteral("report return")) &&
                                         (done = window->findChild<QPushButton *>(QStringLiteral("queuedActionDone"))) &&
                                         done->isVisibleTo(window),
                                     Wait);
        }
        // Counted before the click, so that the attempt and the replay already made are part of
        // the number. An equal count afterwards proves that ending the row sent nothing.
        const int posts = desk.backend.count("POST", d.path);
        done->click();
        QTRY_VERIFY_WITH_TIMEOUT(desk.rows().isEmpty(), Wait);
        // Ended, not sent again.
        QCOMPARE(desk.backend.count("POST", d.path), posts);
    }

    // Queues the decision on its page, lets somebody else act or not, replays once and compares
    // the row with what the record can prove. It stands among the slots but takes arguments, so Qt
    // Test does not run it as a test. A failed check returns from here only, so callers should do
    // nothing after it that relies on success.
    void replayAfterFirstAttempt(const QString &path, int attempt, int meanwhile)
    {
        // The flag gives request 801 its earlier round. It has to be known when the Desk is built,
        // because the request is seeded there.
        Desk desk(path, Meanwhile(meanwhile) == Meanwhile::SameDetailsAfterOurEarlierEvent);
        DecisionPath d = decisionPath(path);
        d.path.replace(QStringLiteral("{report}"), QString::number(desk.reportId));
        // Forces a repeated request to be judged by the record's state. With the keys honoured, a
        // lost answer would be given again and the stored check would not be put to use.
        desk.backend.setHonoursIdempotencyKeys(false);
        // Nor does it answer a repeat from the reply kept for its "clientRequestId".
        desk.hse.setRepeatsByRequestId(false);
        desk.security.setRepeatsByRequestId(false);
        // Dropped: a gateway refuses the first attempt before the backend sees it. Lost: the
        // backend applies it and the connection closes before the answer.
        desk.backend.injectFault(d.path, Attempt(attempt) == Attempt::Dropped ? TestFault::html(502) : TestFault::dropMidBody());
        // Until the other account has acted, the gateway refuses this client's later attempts too
        // (they carry the row's key, the other account's requests none): a page that reads its
        // record again after queueing would otherwise start the replay before the other's turn.
        // A lost answer's first attempt reaches the routes; a dropped one never gets past its fault.
        struct Gate {
            // While true, the client's keyed requests to the decision's path are refused, except
            // for those covered by `passes`.
            bool holding = true;
            int passes = 0;
        };
        // Shared between this function and the handler stored in the backend, so that clearing
        // `holding` further down takes effect there.
        auto gate = std::make_shared<Gate>();
        gate->passes = Attempt(attempt) == Attempt::AnswerLost ? 1 : 0;
        desk.backend.setRequestGate([gate, target = d.path](const TestRequest &request) -> std::optional<TestResponse> {
            // Requests to other paths pass, among them the page's reads and the queued edit that
            // precedes a withdrawal. So does the other account's decision, which has no key.
            if (!gate->holding || request.path != target || !request.hasHeader("Idempotency-Key")) return std::nullopt;
            // With a lost answer the count goes from 1 to 0 on the first attempt, which may then
            // be applied; the next keyed request meets the 502. A dropped attempt starts at 0.
            if (gate->passes > 0) {
                --gate->passes;
                return std::nullopt;
            }
            return TestResponse::html(502, "<html><body>Bad Gateway</body></html>");
        });
        QVERIFY(desk.decideOnPage(path));
        QTRY_COMPARE_WITH_TIMEOUT(desk.rows().size(), 1, Wait);
        // A copy taken before the replay. The check stored by the page is read from it again at
        // the end, when the queue's own row may have changed.
        const SyncQueueEntry row = desk.rows().first();
        QCOMPARE(row.path, d.path);
        // The row carries the page's own check.
        QVERIFY(row.body && row.body->contains("_recordCheck"));
        QVERIFY(RecordCheck::fromJson(row.body->at("_recordCheck")));
        // The first attempt must have reached the backend's path. A decision that was queued
        // without being sent would not be a replay.
        QVERIFY(desk.backend.count("POST", d.path) >= 1);

        // The same account decides the other way from a second device. After a dropped attempt
        // this is accepted, and the record then names our user with a verdict we did not queue;
        // after a lost answer our decision already stands and the second one is refused.
        if (Meanwhile(meanwhile) == Meanwhile::OursOpposite) {
            const int status = desk.sendAsOther(d.path, d.oppositeDetails, d.ownAccount, d.ownPassword);
            QCOMPARE(status, Attempt(attempt) == Attempt::AnswerLost ? 409 : 200);
        } else if (Meanwhile(meanwhile) != Meanwhile::Nothing) {
            // Has to come before the post: for a worker's step it makes the other account the
            // order's worker, without which the expected 200 would not be given.
            desk.beforeOther(path, Attempt(attempt));
            const int status = desk.sendAsOther(d.path, Meanwhile(meanwhile) == Meanwhile::OtherDetails ? d.otherDetails : d.sameDetails,
                                                d.otherAccount, d.otherPassword);
            // After an applied first attempt the record takes no second decision.
            QCOMPARE(status, Attempt(attempt) == Attempt::AnswerLost && !d.eachDecides ? 409 : 200);
        }

        // The other side has had its turn, so the replay may now reach the routes. Releasing the
        // gate earlier would let a page's own reads start a replay that wins the race.
        gate->holding = false;
        test::awaitTask(desk.client->syncPending(true));
        // After a dropped attempt the replay counts only if nobody acted, since it is then the
        // first decision the record gets; an equal decision by another user or an opposite one of
        // ours makes this false. After a lost answer it depends on whether the record shows the
        // actor. A procurement rejection ends as sent; a warehouse rejection does not, even with
        // nobody else involved, because the order does not name who rejected it.
        const bool ours = d.eachDecides ||
                          (Attempt(attempt) == Attempt::Dropped ? Meanwhile(meanwhile) == Meanwhile::Nothing : d.recordShowsActor);
        // Read once after the replay, so the size, the status and the error below all describe the
        // same state of the queue.
        const QList<SyncQueueEntry> rows = desk.rows();
        if (ours) {
            QCOMPARE(rows.size(), 0);
            return;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, QStringLiteral("FAILED"));
        // Where the record cannot show whose decision it holds, the outcome is unconfirmed.
        const std::optional<RecordCheck> check = RecordCheck::fromJson(row.body->at("_recordCheck"));
        // The wording follows from the check the page stored, not from what really happened: a
        // check of the kind `Unshown` cannot accuse anyone, so its row says unconfirmed, and the
        // others say changed meanwhile. Only the beginning is compared, since the stored error may
        // go on after the sentence.
        const QString sentence = check && check->kind == RecordCheck::Kind::Unshown ? RecordCheck::outcomeUnconfirmed(QString())
                                                                                     : RecordCheck::changedMeanwhile(QString());
        QVERIFY2(rows.first().lastError && TemplateText::plain(*rows.first().lastError).startsWith(TemplateText::plain(sentence)),
                 qPrintable(rows.first().lastError.value_or(QString())));
    }

    // A decision refused on replay: its page names the failure where the waiting words stood and
    // offers the sync centre's retry and discard; once discarded, the record's actions are back.
    void failedDecisionShowsOnItsPage_data()
    {
        // One row for each page that has to show a failure, rather than one for each kind of
        // decision.
        QTest::addColumn<QString>("path");
        // The object name of a widget on the page, or, for the procurement hall, the key under
        // which its delegate draws the action.
        QTest::addColumn<QString>("action"); // what the page offers on the record again
        // Another user decided the record before the refusal: the failure shows all the same,
        // on a page that lists decided records and on one that lists waiting ones only.
        QTest::addColumn<bool>("decidedByOther");
        // An empty string leaves the hall without a status filter; in the other rows it has no
        // effect.
        QTest::addColumn<QString>("hallStatus");
        QTest::newRow("warehouse order list") << "warehouse approval of all lines" << "warehouseOrderApproveAll" << false << QString();
        QTest::newRow("archive requests") << "archive request approval" << "requestApproveButton" << false << QString();
        QTest::newRow("snack allowances") << "side-request review" << "sideRejectButton" << false << QString();
        QTest::newRow("maintenance order") << "maintenance confirmation" << "orderActionButton" << false << QString();
        QTest::newRow("driver terminal categories") << "category decision" << "categoryApprove_403" << false << QString();
        QTest::newRow("human resources") << "HR decision" << "hrRequestApprove" << false << QString();
        QTest::newRow("support services") << "complaint handling" << "complaintHint" << false << QString();
        QTest::newRow("procurement order") << "procurement arrival" << "orderAction_arrive" << false << QString();
        QTest::newRow("report detail") << "report review" << "reportActionREVIEW" << false << QString();
        QTest::newRow("driver tasks") << "driver task acceptance" << "taskAccept_705" << false << QString();
        QTest::newRow("attendance QR") << "attendance decision" << "attendanceSelectAllButton" << false << QString();
        QTest::newRow("HSE blast notice") << "blast-notice receipt" << "hseAcknowledgeButton" << false << QString();
        QTest::newRow("security alarm") << "alarm acceptance" << "securityAction_ACCEPT" << false << QString();
        QTest::newRow("HSE notice action") << "blast-notice lift" << "hseAction_LIFT" << false << QString();
        QTest::newRow("task hall") << "task hall claim" << "claimButton" << false << QString();
        QTest::newRow("procurement hall") << "procurement approval of all lines" << "all" << false << QString();
        QTest::newRow("logistics terminal") << "logistics node on the terminal" << "orderHint_801" << false << QString();
        QTest::newRow("human resources, decided by another") << "HR decision" << "hrRequestApprove" << true << QString();
        QTest::newRow("attendance QR, decided by another") << "attendance decision" << "attendanceSelectAllButton" << true << QString();
        QTest::newRow("task hall, claimed by another") << "task hall claim" << "claimButton" << true << QString();
        QTest::newRow("procurement hall, all, decided by another")
            << "procurement approval of all lines" << "all" << true << QString();
        // With this filter the hall would drop a request once it has been decided. The failure has
        // to be shown all the same, and the request may disappear when the row has been discarded.
        QTest::newRow("procurement hall, waiting for approval, decided by another")
            << "procurement approval of all lines" << "all" << true << QStringLiteral("PENDING_APPROVAL");
    }
    void failedDecisionShowsOnItsPage()
    {
        QFETCH(QString, path);
        QFETCH(QString, action);
        QFETCH(bool, decidedByOther);
        QFETCH(QString, hallStatus);
        Desk desk(path);
        // Has to happen before decideOnPage(), which builds the hall with this filter.
        if (!hallStatus.isEmpty()) desk.hallStatus = hallStatus;
        DecisionPath d = decisionPath(path);
        d.path.replace(QStringLiteral("{report}"), QString::number(desk.reportId));
        // Every attempt meets the fault, also a replay the page's own reads start meanwhile.
        desk.backend.injectFault(d.path, TestFault::html(502), FaultScope::Always);
        QVERIFY(desk.decideOnPage(path));
        QTRY_COMPARE_WITH_TIMEOUT(desk.rows().size(), 1, Wait);
        // The fault is tied to the path and hits every account, so it has to go before the other
        // account can decide. The gate below takes over, because it can tell the senders apart by
        // their key.
        desk.backend.clearFaults();
        if (decidedByOther) {
            // The client's own replays (its queued writes carry an Idempotency-Key) keep failing
            // while the other account decides: a page's reads may start one meanwhile.
            const QString path = d.path;
            // Only requests with a key are turned away, so the other account's decision gets
            // through while a replay started by the page stays queued.
            desk.backend.setRequestGate([path](const TestRequest &request) -> std::optional<TestResponse> {
                if (request.path == path && request.hasHeader("Idempotency-Key"))
                    return TestResponse::html(502, "<html><body>Bad Gateway</body></html>");
                return std::nullopt;
            });
            // 200 because no attempt of ours was applied: each one met the fault or the gate, so
            // the record was still open.
            QCOMPARE(desk.sendAsOther(d.path, d.otherDetails, d.otherAccount, d.otherPassword), 200);
            // An empty handler removes the gate, so that the next replay meets the 409 set up
            // below rather than another 502.
            desk.backend.setRequestGate({});
        }
        // The refusal is made up by the fault and does not depend on the record. Without another
        // user's decision the record is still open, which is why its action has to return after
        // the discard.
        desk.backend.injectFault(d.path, TestFault::status(409, Json{{"message", "记录已被他人处理"}}), FaultScope::Always);
        test::awaitTask(desk.client->syncPending(true));
        QCOMPARE(desk.rows().size(), 1);
        QCOMPARE(desk.rows().first().status, QStringLiteral("FAILED"));

        // The hall's cards are painted by a delegate and are not widgets, so there is nothing to
        // find by object name. This branch asks the delegate where it draws each action and clicks
        // there.
        if (auto *hall = qobject_cast<ProcurementHallPage *>(desk.shownPage.data())) {
            // The hall paints its cards: the failure's retry and discard are drawn on the card.
            const auto rect = [hall](const QString &key) {
                // The index is looked up anew on each call, since the model may be reloaded
                // between two tries. A request that is not in the list gives an empty rectangle,
                // which the checks read as "not offered".
                auto *model = static_cast<detail::HallModel *>(hall->listView()->model());
                const QModelIndex index = model->index(model->rowOf(801));
                if (!index.isValid()) return QRect();
                // Scrolls the card to the top first, so that its rectangle lies in the viewport
                // and a click on it lands on the card.
                hall->listView()->scrollTo(index, QAbstractItemView::PositionAtTop);
                return hall->delegate()->actionRect(hall->listView()->visualRect(index), index, key);
            };
            QTRY_VERIFY_WITH_TIMEOUT(!rect(QStringLiteral("retry")).isEmpty(), Wait);
            QVERIFY(!rect(QStringLiteral("discard")).isEmpty());
            // While the failure stands, the card offers retry and discard in place of the
            // decision.
            QVERIFY(rect(action).isEmpty());
            QTest::mouseClick(hall->listView()->viewport(), Qt::LeftButton, {}, rect(QStringLiteral("discard")).center());
            QTRY_VERIFY_WITH_TIMEOUT(desk.rows().isEmpty(), Wait);
            // A request decided meanwhile offers no decision again.
            QTRY_VERIFY_WITH_TIMEOUT(rect(QStringLiteral("retry")).isEmpty() && rect(action).isEmpty() == decidedByOther, Wait);
            return;
        }
        QWidget *window = desk.navigator.window();
        // Several widgets can share a name, also on pages further down, so this takes the first
        // one that is visible within the window.
        const auto shown = [window](const QString &name) {
            for (QWidget *w : window->findChildren<QWidget *>(name))
                if (w->isVisibleTo(window)) return w;
            // The cast gives both return statements the type QWidget *; with a bare nullptr the
            // lambda's return type could not be deduced.
            return static_cast<QWidget *>(nullptr);
        };
        // A record shown in a sheet is shown again as the sheet opens anew.
        QTRY_VERIFY_WITH_TIMEOUT(desk.showRecord(path) && shown(QStringLiteral("queuedActionFailed")), Wait);
        // The buttons are looked up inside this notice, so the discard pressed is the one that
        // belongs to this failure.
        QWidget *notice = shown(QStringLiteral("queuedActionFailed"));
        QVERIFY(notice->findChild<QPushButton *>(QStringLiteral("queuedActionRetry")));
        auto *discard = notice->findChild<QPushButton *>(QStringLiteral("queuedActionDiscard"));
        QVERIFY(discard);
        // The record offers its action again once discarded (other records may offer theirs; a
        // queued action may stay in view, disabled).
        const auto offered = [window](const QString &name) {
            int n = 0;
            for (QWidget *w : window->findChildren<QWidget *>(name)) n += w->isVisibleTo(window) && w->isEnabled() ? 1 : 0;
            return n;
        };
        // Taken while the failure still blocks the record's own action. If one other record offers
        // the action, this is 1, and after the discard the count has to be 2 for an open record
        // and 1 for one decided by somebody else.
        const int others = offered(action);
        discard->click();
        QTRY_VERIFY_WITH_TIMEOUT(desk.rows().isEmpty(), Wait);
        // A record decided meanwhile offers no decision again.
        QTRY_VERIFY_WITH_TIMEOUT(desk.showRecord(path) && !shown(QStringLiteral("queuedActionFailed")) &&
                                     offered(action) == others + (decidedByOther ? 0 : 1),
                                 Wait);
    }
};

// Creates the application object the widgets need and runs the slots. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestReplayedDecisions)
#include "tst_replayed_decisions.moc"
