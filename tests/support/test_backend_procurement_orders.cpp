// The lifecycle of procurement orders in the procurement test backend: one request, the
// purchaser's and the logistics steps as a state machine, and the warehouses of the transfer.
#include "support/test_backend_procurement.h"
#include "core/procurement/procurement_stages.h"
#include "support/test_backend_clock.h"
#include "support/write_rights.h"

#include <QDateTime>

namespace tavik::testing {

namespace {

// Ends in a slash, so the two prefix routes do not cover the plain list path. requestRead and
// requestAction cut exactly this length off the path to get at the id.
const QString kRequestsPrefix = QStringLiteral("/api/v1/procurement/requests/");

// A negative offset lies in the past: -24 gives the time one day ago, 0 the current time of the
// test clock.
std::string isoNow(qint64 offsetHours = 0)
{
    return TestBackendClock::iso(offsetHours);
}

TestResponse wrongStatus()
{
    return TestResponse::error(409, QStringLiteral("当前状态不能执行此操作"));
}

// Gives an empty string when the value is not an object, the key is missing or it holds something
// other than a string, so callers need only one isEmpty() check. The key is looked up before it is
// read, because a const Json must not be indexed with a missing key.
QString text(const Json &o, const char *key)
{
    return o.is_object() && o.contains(key) && o[key].is_string() ? toQString(o[key].get<std::string>()) : QString();
}

// The request must have a "status", since it is read from a const object without a lookup first.
bool statusIn(const Json &r, std::initializer_list<const char *> statuses)
{
    for (const char *s : statuses)
        if (r["status"] == s) return true;
    return false;
}

// Blank text is stored as null, so sending a field empty or leaving it out clears what was there
// before.
Json textOrNull(const Json &body, const char *key)
{
    const QString t = text(body, key).trimmed();
    return t.isEmpty() ? Json(nullptr) : Json(toStd(t));
}

} // namespace

// The sample warehouses are filled in even when the warehouse route is left out, because the
// transfer into stock looks its target up in the same list.
void TestBackendProcurement::registerOrderRoutes(bool warehouseReads)
{
    m_warehouses = {Json{{"id", 1}, {"siteId", FirstSite}, {"siteName", "一号选矿厂"}, {"code", "WH-01"}, {"name", "一号选厂中心仓"}},
                    Json{{"id", 2}, {"siteId", FirstSite}, {"siteName", "一号选矿厂"}, {"code", "WH-02"}, {"name", "备件二号仓"}},
                    Json{{"id", 3}, {"siteId", SecondSite}, {"siteName", "北山矿区"}, {"code", "WH-03"}, {"name", "北山矿区仓库"}}};
    // The list and the dashboard match their exact paths; single requests and their actions share
    // one prefix and are told apart by the HTTP method, then by the rest of the path.
    m_backend.route("GET", QStringLiteral("/api/v1/procurement/requests"),
                    [this](const TestRequest &r) { return requestList(r); });
    m_backend.route("GET", QStringLiteral("/api/v1/procurement/dashboard"),
                    [this](const TestRequest &r) { return dashboard(r); });
    m_backend.routePrefix("GET", kRequestsPrefix, [this](const TestRequest &r) { return requestRead(r); });
    m_backend.routePrefix("POST", kRequestsPrefix, [this](const TestRequest &r) { return requestAction(r); });
    if (warehouseReads)
        m_backend.route("GET", QStringLiteral("/api/v1/warehouse/warehouses"),
                        [this](const TestRequest &r) { return warehouseList(r); });
}

// Replaces the sample warehouses rather than adding to them. It has to run after
// registerOrderRoutes, which assigns the list anew and would drop what was set here.
void TestBackendProcurement::useWarehouses(const Json &warehouses)
{
    m_warehouses.clear();
    for (const Json &w : warehouses) m_warehouses.append(w);
}

void TestBackendProcurement::useRequests(const Json &requests)
{
    // Entries without an id are skipped. An id already stored keeps the stored request, and since
    // each append is seen by the next check, a duplicate within the given list is dropped as well.
    for (const Json &r : requests)
        if (r.is_object() && r.contains("id") && !storedRequest(r["id"].get<qint64>())) m_requests.append(r);
}

// The reference points into m_requests and may become invalid when another request is appended.
// Ids are not compared here; with a duplicate, storedRequest finds the earlier one.
Json &TestBackendProcurement::addOrder(const Json &request)
{
    m_requests.append(request);
    return m_requests.last();
}

// Returns the first match, or null when no request has the id. The pointer leads to the stored
// object itself, so changes through it last, but it should not be kept across an append to
// m_requests.
Json *TestBackendProcurement::storedRequest(qint64 id)
{
    for (Json &r : m_requests)
        if (r["id"] == id) return &r;
    return nullptr;
}

// Answers the warehouses of both sites to every signed-in account, without filtering by site.
TestResponse TestBackendProcurement::warehouseList(const TestRequest &request) const
{
    if (!signedIn(request)) return TestBackendAuth::unauthorized();
    Json out = Json::array();
    for (const Json &w : m_warehouses) out.push_back(w);
    return TestResponse::json(200, out);
}

// Without a status in the query all requests are listed, whoever made them; a status that no
// request has gives an empty array, not an error.
TestResponse TestBackendProcurement::requestList(const TestRequest &request)
{
    if (!signedIn(request)) return TestBackendAuth::unauthorized();
    const QString status = request.queryValue(QStringLiteral("status"));
    Json out = Json::array();
    // New requests are appended at the end, so walking backwards puts the newest first without
    // sorting.
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) // newest first
        if (status.isEmpty() || (*it)["status"] == toStd(status)) out.push_back(summary(*it));
    return TestResponse::json(200, out);
}

// The figures cover the requests of all users, except the draft count, which belongs to the
// signed-in user. Asking for that count makes the user's empty draft if there is none yet, which
// is why this read is not const.
TestResponse TestBackendProcurement::dashboard(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    // Slot 0 counts requests awaiting approval, 1 to 4 the four stages from purchase to inbound, 5
    // the completed ones and 6 the open archive requests. The answer below reads them by these
    // positions.
    qint64 counts[7] = {};
    for (const Json &r : m_requests) {
        const QString s = QString::fromStdString(r.value("status", std::string()));
        if (s == QLatin1String("PENDING_APPROVAL")) ++counts[0];
        else if (s == QLatin1String("COMPLETED")) ++counts[5];
        // The middle figures use the stage mapping from the core procurement code instead of
        // listing statuses here, so several statuses can fall into one figure.
        switch (procurement::stageOf(s)) {
        case procurement::Stage::AwaitingPurchase: ++counts[1]; break;
        case procurement::Stage::Purchasing: ++counts[2]; break;
        case procurement::Stage::InTransit: ++counts[3]; break;
        case procurement::Stage::AwaitingInbound: ++counts[4]; break;
        case procurement::Stage::Other: break;
        }
    }
    // Archive requests are kept in their own list, so they are counted apart from the procurement
    // requests.
    for (const Json &m : m_materialRequests)
        if (m.value("status", std::string()) == "PENDING") ++counts[6];
    return TestResponse::json(200, Json{{"draftItemCount", qint64(draft(*user)["items"].size())},
                                        {"pendingApprovalCount", counts[0]},
                                        {"pendingPurchaseCount", counts[1]},
                                        {"purchasingCount", counts[2]},
                                        {"transportCount", counts[3]},
                                        {"inboundPendingCount", counts[4]},
                                        {"completedCount", counts[5]},
                                        {"pendingMaterialRequestCount", counts[6]}});
}

TestResponse TestBackendProcurement::requestRead(const TestRequest &request)
{
    if (!signedIn(request)) return TestBackendAuth::unauthorized();
    bool ok = false;
    const QString rest = request.path.mid(kRequestsPrefix.size());
    const qint64 id = rest.toLongLong(&ok);
    // Turning the number back into text accepts only the plain spelling of an id: "6100" passes,
    // while "06100" parses but differs from "6100" and gets 404. "6100/x" does not parse at all.
    if (!ok || rest != QString::number(id)) return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
    const Json *r = storedRequest(id);
    if (!r) return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
    return TestResponse::json(200, summary(*r));
}

// Appends to the request's history, so the order of calls is the order of events. An actor without
// an account keeps its id but gets a null name, and an empty detail is stored as null. Event ids
// come from m_nextId, which inbound order numbers use too, so the ids within one request may have
// gaps.
void TestBackendProcurement::addEvent(Json &request, const QString &type, const QString &title, const QString &detail,
                                      qint64 actorId)
{
    // Requests taken over from another module or stored by a test may have no history yet.
    if (!request.contains("events") || !request["events"].is_array()) request["events"] = Json::array();
    const TestAccount *actor = accountOf(actorId);
    request["events"].push_back(Json{{"id", m_nextId++},
                                     {"eventType", toStd(type)},
                                     {"title", toStd(title)},
                                     {"detail", detail.isEmpty() ? Json(nullptr) : Json(toStd(detail))},
                                     {"actorId", actorId},
                                     {"actorName", actor ? Json(toStd(actor->displayName)) : Json(nullptr)},
                                     {"occurredAt", isoNow()}});
}

// Each action goes through the same sequence: sign-in, lookup of the request, the account's right,
// the status it must have, then the body. An action that succeeds changes the stored request and
// adds an event. Because of that order, a request in the wrong status answers 409 even if its body
// is incomplete too.
TestResponse TestBackendProcurement::requestAction(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    const QString rest = request.path.mid(kRequestsPrefix.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // Covers both a path with no slash (-1) and one with an empty id (0).
    if (slash <= 0) return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
    // Only the first slash splits the path, and the action keeps it: "6107/transport/skip" gives
    // id 6107 and action "/transport/skip".
    const QString action = rest.mid(slash);
    // Handed on before the lookup and the rights below, so none of those checks apply to an edit.
    if (action == QLatin1String("/edit")) return requestEdit(request);
    bool ok = false;
    const qint64 id = rest.left(slash).toLongLong(&ok);
    Json *found = ok ? storedRequest(id) : nullptr;
    if (!found) return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
    Json &r = *found;
    const Json body = request.json();
    const TestAccount *account = accountOf(*user);
    const Json userName = account ? Json(toStd(account->displayName)) : Json(nullptr);
    // The purchaser works the order it accepted; its logistics assignee fills in the transport
    // and confirms the arrival under the logistics keys.
    const bool purchaser = r.value("purchaserId", Json()) == Json(*user) ||
                           WriteRights::superAdministrator(m_auth, *user);
    // While nobody has taken the logistics task the field is missing or null, which equals no user
    // id, so this is false.
    const bool assignee = r.value("logisticsAssigneeId", Json()) == Json(*user);
    // Both conditions are needed: the key alone gives no access to another assignee's order, and
    // being the assignee is not enough without the key.
    const auto assigneeHolds = [&](const char *key) {
        return assignee && WriteRights::holds(m_auth, *user, QString::fromLatin1(key));
    };
    // Stays true for actions the chain below does not name, such as "/approve" or
    // "/logistics/accept". An unknown action passes as well and ends as 404 in the last branch.
    bool allowed = true;
    if (action == QLatin1String("/switch-domestic") || action == QLatin1String("/purchase-info") ||
        action == QLatin1String("/purchase-complete") || action == QLatin1String("/transfer-inbound"))
        allowed = purchaser;
    else if (action == QLatin1String("/transport") || action == QLatin1String("/transport/skip"))
        allowed = purchaser || assigneeHolds("logistics.transport.edit");
    else if (action == QLatin1String("/arrive"))
        allowed = purchaser || assigneeHolds("logistics.transport.complete");
    else if (action == QLatin1String("/withdraw"))
        allowed = editableBy(r, *user);
    // Tested before any status, so an account without the right gets the same answer at every step
    // of the order.
    if (!allowed) return WriteRights::forbidden();

    if (action == QLatin1String("/approve")) {
        if (!statusIn(r, {"PENDING_APPROVAL"})) return TestResponse::error(409, QStringLiteral("采购单当前状态不能审批"));
        // The blocking flag is taken from the summary, not from the stored request.
        if (summary(r).value("archiveApprovalBlocked", false))
            return TestResponse::error(409, QStringLiteral("档案审核中，采购单暂不能审批"));
        // With approveAll the lines are ignored and each item gets its full requested quantity.
        const bool all = body.value("approveAll", false);
        bool reduced = false;
        for (Json &item : r["items"]) {
            double approved = item["requestedQuantity"].get<double>();
            if (!all) {
                // An item that no line names counts as approved with 0. If several lines name it,
                // the last one with a numeric quantity wins.
                approved = 0;
                for (const Json &line : body.value("lines", Json::array()))
                    if (line.value("itemId", Json()) == item["id"] && line.value("approvedQuantity", Json()).is_number())
                        approved = line["approvedQuantity"].get<double>();
                if (approved < 0 || approved > item["requestedQuantity"].get<double>())
                    return TestResponse::error(400, QStringLiteral("审批数量必须在 0 与申请数量之间"));
            }
            // One shortened item is enough: with 5 and 4 requested, approving 5 and 3 makes the
            // whole request PARTIALLY_APPROVED.
            reduced = reduced || approved < item["requestedQuantity"].get<double>();
            item["approvedQuantity"] = approved;
        }
        r["status"] = reduced ? "PARTIALLY_APPROVED" : "APPROVED";
        addEvent(r, QStringLiteral("APPROVED"), reduced ? QStringLiteral("部分通过") : QStringLiteral("审批通过"), QString(), *user);
    } else if (action == QLatin1String("/reject")) {
        if (!statusIn(r, {"PENDING_APPROVAL"})) return TestResponse::error(409, QStringLiteral("采购单当前状态不能驳回"));
        const QString reason = text(body, "reason").trimmed();
        if (reason.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写驳回原因"));
        r["status"] = "REJECTED";
        addEvent(r, QStringLiteral("REJECTED"), QStringLiteral("驳回采购申请"), reason, *user);
    } else if (action == QLatin1String("/accept")) {
        // Accepting makes the caller the purchaser, which opens the purchase, transport and
        // transfer steps to that account.
        if (!statusIn(r, {"APPROVED", "PARTIALLY_APPROVED"})) return wrongStatus();
        const QString channel = text(body, "channel");
        if (channel != QLatin1String("OVERSEAS") && channel != QLatin1String("DOMESTIC"))
            return TestResponse::error(400, QStringLiteral("请选择采购路线"));
        r["status"] = "ACCEPTED";
        r["purchaserId"] = *user;
        r["purchaserName"] = userName;
        r["procurementChannel"] = toStd(channel);
        addEvent(r, QStringLiteral("ACCEPTED"), QStringLiteral("采购接单"),
                 channel == QLatin1String("OVERSEAS") ? QStringLiteral("国外采购") : QStringLiteral("国内采购"), *user);
    } else if (action == QLatin1String("/switch-domestic")) {
        // Works only from overseas to domestic and only before the purchase is completed.
        if (!statusIn(r, {"ACCEPTED", "PURCHASE_INFO_FILLED"}) || r.value("procurementChannel", Json()) != "OVERSEAS")
            return wrongStatus();
        const QString reason = text(body, "reason").trimmed();
        if (reason.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写转换原因"));
        // Going back to ACCEPTED means the purchase information must be saved again before
        // "/purchase-complete" is possible, even if it was filled in before the switch. The values
        // already on the items stay until then.
        r["status"] = "ACCEPTED";
        r["procurementChannel"] = "DOMESTIC";
        r["channelChangeReason"] = toStd(reason);
        addEvent(r, QStringLiteral("CHANNEL_SWITCHED"), QStringLiteral("转国内采购"), reason, *user);
    } else if (action == QLatin1String("/purchase-info")) {
        // PURCHASE_INFO_FILLED is allowed too, so the information can be corrected until the
        // purchase is completed.
        if (!statusIn(r, {"ACCEPTED", "PURCHASE_INFO_FILLED"})) return wrongStatus();
        if (!body.contains("lines") || !body["lines"].is_array()) return TestResponse::error(400, QStringLiteral("采购信息不完整"));
        for (const Json &line : body["lines"]) {
            for (Json &item : r["items"]) {
                if (item["id"] != line.value("itemId", Json())) continue;
                // A line replaces all five values of its item: one it leaves out becomes null.
                // Items that no line names keep their values, and lines with an unknown item id
                // have no effect.
                item["actualQuantity"] = line.value("actualQuantity", Json());
                item["actualUnitPrice"] = line.value("actualUnitPrice", Json());
                item["supplierName"] = line.value("supplierName", Json());
                item["currencyCode"] = line.value("currencyCode", Json());
                item["purchaseOrderNo"] = line.value("purchaseOrderNo", Json());
            }
        }
        r["status"] = "PURCHASE_INFO_FILLED";
        addEvent(r, QStringLiteral("PURCHASE_INFO"), QStringLiteral("填写采购信息"), QString(), *user);
    } else if (action == QLatin1String("/purchase-complete")) {
        if (!statusIn(r, {"PURCHASE_INFO_FILLED"})) return wrongStatus();
        r["status"] = "PURCHASE_COMPLETED";
        addEvent(r, QStringLiteral("PURCHASE_COMPLETED"), QStringLiteral("采购完成"), QString(), *user);
    } else if (action == QLatin1String("/transport")) {
        // IN_TRANSIT is allowed as well, so transport details can be updated until the arrival or
        // filled in after they were skipped.
        if (!statusIn(r, {"PURCHASE_COMPLETED", "IN_TRANSIT"})) return wrongStatus();
        const QString mode = text(body, "shippingMode");
        if (mode.isEmpty()) return TestResponse::error(400, QStringLiteral("请选择运输方式"));
        r["shippingMode"] = toStd(mode);
        for (const char *key : {"carrierName", "trackingNo", "billOfLadingNo", "vesselName", "voyageNo", "containerNo"})
            r[key] = textOrNull(body, key);
        r["transportRemark"] = textOrNull(body, "remark");
        for (const char *key : {"loadingDate", "estimatedArrivalDate"}) {
            const QString day = text(body, key);
            // A bare day is stored as midnight UTC: "2026-03-05" becomes "2026-03-05T00:00:00Z".
            // The day is not checked for being a real date.
            r[key] = day.isEmpty() ? Json(nullptr) : Json(toStd(day + QStringLiteral("T00:00:00Z")));
        }
        // Has to be read before the next line sets the status, or each entry would look like an
        // update.
        const bool update = r["status"] == "IN_TRANSIT";
        r["status"] = "IN_TRANSIT";
        addEvent(r, QStringLiteral("TRANSPORT"), update ? QStringLiteral("更新物流信息") : QStringLiteral("填写物流信息"),
                 QString(), *user);
    } else if (action == QLatin1String("/transport/skip")) {
        // Only overseas orders may skip the details. The order is then in transit without a
        // shipping mode, and "/transport" can still add it.
        if (!statusIn(r, {"PURCHASE_COMPLETED"}) || r.value("procurementChannel", Json()) != "OVERSEAS")
            return wrongStatus();
        r["status"] = "IN_TRANSIT";
        addEvent(r, QStringLiteral("TRANSPORT_SKIPPED"), QStringLiteral("暂不填写物流信息"), QString(), *user);
    } else if (action == QLatin1String("/logistics/accept")) {
        // The task can be taken once; a numeric assignee already on the request gives 409. The
        // status stays as it is, since this step only decides who may work on the transport.
        if (!statusIn(r, {"PURCHASE_COMPLETED", "IN_TRANSIT"}) || r.value("logisticsAssigneeId", Json()).is_number())
            return wrongStatus();
        r["logisticsAssigneeId"] = *user;
        r["logisticsAssigneeName"] = userName;
        addEvent(r, QStringLiteral("LOGISTICS_ACCEPTED"), QStringLiteral("接收物流任务"), QString(), *user);
    } else if (action == QLatin1String("/arrive")) {
        if (!statusIn(r, {"IN_TRANSIT"})) return wrongStatus();
        r["status"] = "ARRIVED";
        addEvent(r, QStringLiteral("ARRIVED"), QStringLiteral("确认到货"), QString(), *user);
    } else if (action == QLatin1String("/transfer-inbound")) {
        if (!statusIn(r, {"ARRIVED"})) return wrongStatus();
        const Json target = body.value("targetWarehouseId", Json());
        const Json *warehouse = nullptr;
        // The integer check comes first because Json compares numbers by value, so 1.0 would
        // otherwise match warehouse 1. A target given as text, such as "1", finds no warehouse.
        for (const Json &w : m_warehouses)
            if (target.is_number_integer() && w["id"] == target) warehouse = &w;
        if (!warehouse) return TestResponse::error(400, QStringLiteral("请选择目标仓库"));
        // If the warehouse cannot make the order, the request stays ARRIVED and the transfer can
        // be tried again.
        if (m_inboundOrders) {
            if (!fileInbound(r, (*warehouse)["id"].get<qint64>(), *user))
                return TestResponse::error(400, QStringLiteral("到货物料无法生成入库单"));
        } else {
            // With no warehouse module connected the request only gets a number, for example
            // "RK-2026-7000" for id 7000, and no order stands behind it.
            const qint64 orderId = m_nextId++;
            r["inboundOrderId"] = orderId;
            r["inboundOrderNo"] = toStd(QStringLiteral("RK-2026-%1").arg(orderId));
            r["inboundOrderStatus"] = "PENDING_APPROVAL";
        }
        r["status"] = "INBOUND_PENDING";
        addEvent(r, QStringLiteral("TRANSFER_INBOUND"), QStringLiteral("生成采购转入库单"),
                 toQString((*warehouse)["name"].get<std::string>()), *user);
    } else if (action == QLatin1String("/withdraw")) {
        // Statuses up to INBOUND_PENDING can be withdrawn; a second withdrawal is refused because
        // the first one set CANCELLED.
        if (statusIn(r, {"COMPLETED", "CANCELLED"})) return wrongStatus();
        const QString reason = text(body, "reason").trimmed();
        if (reason.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写撤回原因"));
        r["status"] = "CANCELLED";
        r["withdrawnBy"] = *user;
        r["withdrawnByName"] = userName;
        r["withdrawalReason"] = toStd(reason);
        addEvent(r, QStringLiteral("WITHDRAWN"), QStringLiteral("撤回并留档"), reason, *user);
    } else {
        return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
    }
    // Built after the change, so the caller sees the new status and the added event's effect at
    // once.
    return TestResponse::json(200, summary(r));
}

// m_inboundOrders must be set: calling an empty std::function throws. requestAction checks this
// before it calls.
bool TestBackendProcurement::fileInbound(Json &request, qint64 warehouseId, qint64 actorId)
{
    // What arrived: the bought quantity, else the approved one, else the requested one.
    Json items = Json::array();
    for (const Json &item : request["items"]) {
        // Checks for a number rather than for the key, because a saved purchase line can leave a
        // null here. With null bought, 3 approved and 5 requested, 3 goes into stock; a bought
        // quantity of 0 is a number and is used.
        Json quantity = item.value("actualQuantity", Json());
        if (!quantity.is_number()) quantity = item.value("approvedQuantity", Json());
        if (!quantity.is_number()) quantity = item.value("requestedQuantity", Json());
        items.push_back(Json{{"materialId", item.value("materialId", Json())}, {"quantity", quantity}});
    }
    const std::optional<Json> order =
        m_inboundOrders(warehouseId, items, actorId, QStringLiteral("采购单 %1 到货入库").arg(text(request, "requestNo")));
    // Nothing has been written to the request so far, so a refusal leaves it unchanged.
    if (!order) return false;
    request["inboundOrderId"] = (*order)["id"];
    request["inboundOrderNo"] = (*order)["orderNo"];
    request["inboundOrderStatus"] = (*order)["status"];
    return true;
}

void TestBackendProcurement::inboundOrderChanged(const Json &order)
{
    for (Json &r : m_requests) {
        // The order must carry its id: a missing one reads as null and would match every request
        // that has no inbound order.
        if (r.value("inboundOrderId", Json()) != order.value("id", Json())) continue;
        r["inboundOrderStatus"] = order["status"];
        // Requiring INBOUND_PENDING keeps a repeated notice from adding a second completion event,
        // and a withdrawn request stays cancelled; both still get the order's status.
        if (order["status"] == "COMPLETED" && r["status"] == "INBOUND_PENDING") {
            r["status"] = "COMPLETED";
            addEvent(r, QStringLiteral("COMPLETED"), QStringLiteral("仓库已入库"), text(order, "orderNo"),
                     order.value("executorId", qint64(0)));
        }
    }
}

// Needs the inbound order callback, the warehouses and the sample requests in place beforehand.
// The placeholder order numbers of the samples are replaced by those of orders the warehouse
// really made.
void TestBackendProcurement::linkSampleInbounds(const std::function<void(qint64 orderId)> &settle)
{
    for (Json &r : m_requests) {
        const bool waiting = r["status"] == "INBOUND_PENDING";
        // A completed request takes part only if it names an inbound order number; without one
        // there is nothing to replace.
        if (!waiting && !(r["status"] == "COMPLETED" && r.contains("inboundOrderNo") && !r["inboundOrderNo"].is_null()))
            continue;
        const qint64 site = r.value("siteId", Json()).is_number_integer() ? r["siteId"].get<qint64>() : FirstSite;
        const Json *warehouse = nullptr;
        // The first warehouse of the site is taken: with the three sample ones, the first site
        // gets warehouse 1 and the second site warehouse 3.
        for (const Json &w : m_warehouses)
            if (!warehouse && w.value("siteId", qint64(0)) == site) warehouse = &w;
        // The order is filed in the name of the purchaser, or of the requester when nobody has
        // accepted the request.
        const qint64 buyer = r.value("purchaserId", Json()).is_number_integer() ? r["purchaserId"].get<qint64>()
                                                                                 : r.value("requesterId", qint64(0));
        if (!warehouse || !fileInbound(r, (*warehouse)["id"].get<qint64>(), buyer)) continue;
        // Uses the order id that fileInbound has just written, so it must come after it. If
        // settling reports back through inboundOrderChanged, the request is already COMPLETED and
        // only its order status changes.
        if (!waiting) settle(r["inboundOrderId"].get<qint64>());
    }
}

// Takes the items from m_materials, so archives from another module have to be set first. Ids are
// fixed at 6100 to 6111, so a second call would store each of them twice.
void TestBackendProcurement::addSampleOrders(qint64 purchaserId)
{
    struct Sample {
        const char *status;
        const char *channel; // null: not accepted yet
        const char *mode;
        bool blocked;
    };
    // The row number n sets the age as well as the id: the first row was created 14 days ago, the
    // last one 3 days ago. The second row has its archives still under review, which gives an
    // example of a blocked approval.
    static const Sample samples[] = {
        {"PENDING_APPROVAL", nullptr, nullptr, false}, {"PENDING_APPROVAL", nullptr, nullptr, true},
        {"APPROVED", nullptr, nullptr, false},         {"PARTIALLY_APPROVED", nullptr, nullptr, false},
        {"ACCEPTED", "OVERSEAS", nullptr, false},      {"PURCHASE_INFO_FILLED", "DOMESTIC", nullptr, false},
        {"PURCHASE_COMPLETED", "OVERSEAS", nullptr, false}, {"IN_TRANSIT", "OVERSEAS", "SEA", false},
        {"IN_TRANSIT", "DOMESTIC", "ROAD", false},     {"ARRIVED", "DOMESTIC", "ROAD", false},
        {"INBOUND_PENDING", "OVERSEAS", "SEA", false}, {"CANCELLED", nullptr, nullptr, false},
    };
    static const char *const urgencies[] = {"NORMAL", "URGENT", "EMERGENCY"};
    static const char *const reasons[] = {"球磨机衬板磨损严重，需在月底检修前到货", "浮选药剂库存不足一周用量",
                                          "破碎机备件储备", "输送带接头更换"};
    const TestAccount *buyer = accountOf(purchaserId);
    int n = 0;
    for (const Sample &s : samples) {
        const qint64 id = 6100 + n;
        QList<Json> items;
        const int itemCount = 1 + n % 3;
        // Row 5 gets 1 + 5 % 3 = 3 items starting at material index 15, with quantities 2, 3 and
        // 4. Testing for an empty archive also keeps the modulo below from dividing by zero.
        for (int k = 0; k < itemCount && !m_materials.isEmpty(); ++k)
            items.append(Json{{"materialId", m_materials[(n * 3 + k) % m_materials.size()]["id"]},
                              {"quantity", double(2 + (n + k) % 5)},
                              {"expectedUnitPrice", 120.0 + 35.5 * k}});
        // The counter is passed by reference, so ids used for the items are not given out again to
        // the events that follow.
        Json itemList = requestItems(Json(items), m_nextId);
        // The cancelled sample counts as not approved, so it shows a request withdrawn before any
        // decision. QByteArray is used to compare the text of the status, not the pointers.
        const bool approved = QByteArray(s.status) != "PENDING_APPROVAL" && QByteArray(s.status) != "CANCELLED";
        for (Json &item : itemList) {
            if (approved) item["approvedQuantity"] = item["requestedQuantity"];
            item["priceHistory"] = Json::array();
            for (const Json &p : samplePrices(item["materialId"].get<qint64>())) item["priceHistory"].push_back(p);
            item["archiveApprovalStatus"] = s.blocked ? "PENDING" : "APPROVED";
            // Leaves purchase values to the orders that are past ACCEPTED: earlier ones have no
            // channel, and an order just accepted has nothing bought yet.
            if (QByteArray(s.status) != "ACCEPTED" && s.channel && QByteArray(s.status) != "APPROVED") {
                item["actualQuantity"] = item["requestedQuantity"];
                // Rises with the row, so row 5 shows 168.5 for each of its items.
                item["actualUnitPrice"] = 118.5 + 10 * n;
                item["supplierName"] = n % 2 ? "华北矿机" : "鞍山重工";
                item["currencyCode"] = QByteArray(s.channel) == "OVERSEAS" ? "USD" : "CNY";
                item["purchaseOrderNo"] = toStd(QStringLiteral("PO-2026-%1").arg(300 + n));
            }
        }
        Json r{{"id", id},
               {"requestNo", toStd(QStringLiteral("CG-2026-%1").arg(id))},
               {"status", s.status},
               {"urgency", urgencies[n % 3]},
               {"siteId", FirstSite},
               {"siteName", "一号选矿厂"},
               {"reason", reasons[n % 4]},
               {"requesterId", 2 + n % 2},
               {"requesterName", requesterName(2 + n % 2)},
               {"createdAt", isoNow(-24 * (14 - n))},
               {"items", itemList},
               {"events", Json::array()}};
        // The events are added in the order of the lifecycle, because their times are later given
        // out by position.
        addEvent(r, QStringLiteral("SUBMITTED"), QStringLiteral("提交采购申请"), QString(), 2 + n % 2);
        if (approved) addEvent(r, QStringLiteral("APPROVED"), QStringLiteral("审批通过"), QString(), 1);
        if (s.channel) {
            r["purchaserId"] = purchaserId;
            r["purchaserName"] = buyer ? Json(toStd(buyer->displayName)) : Json("采购员");
            r["procurementChannel"] = s.channel;
            addEvent(r, QStringLiteral("ACCEPTED"), QStringLiteral("采购接单"), QString(), purchaserId);
        }
        // Rows with a mode are those already shipped. Sea transport gets a bill of lading, vessel
        // and container, road transport only a tracking number.
        if (s.mode) {
            r["shippingMode"] = s.mode;
            if (QByteArray(s.mode) == "SEA") {
                r["carrierName"] = "中远海运";
                r["billOfLadingNo"] = toStd(QStringLiteral("COSU%1").arg(6400100 + n));
                r["vesselName"] = "COSCO HARMONY";
                r["voyageNo"] = "058E";
                r["containerNo"] = "CSNU7712345";
            } else {
                r["carrierName"] = "德邦物流";
                r["trackingNo"] = toStd(QStringLiteral("DB%1").arg(880012 + n));
            }
            r["loadingDate"] = isoNow(-24 * 5);
            r["estimatedArrivalDate"] = isoNow(24 * 9);
            // The purchaser is the logistics assignee too, so "/logistics/accept" answers 409 for
            // these samples. The PURCHASE_COMPLETED one, 6106, is still free to take.
            r["logisticsAssigneeId"] = purchaserId;
            r["logisticsAssigneeName"] = r["purchaserName"];
            addEvent(r, QStringLiteral("TRANSPORT"), QStringLiteral("填写物流信息"), QString(), purchaserId);
        }
        if (QByteArray(s.status) == "INBOUND_PENDING") {
            // Only the number is set, not inboundOrderId, so inboundOrderChanged cannot find this
            // sample until linkSampleInbounds has filed a real order for it.
            r["inboundOrderNo"] = toStd(QStringLiteral("RK-2026-%1").arg(id));
            r["inboundOrderStatus"] = "APPROVED";
        }
        if (QByteArray(s.status) == "CANCELLED") {
            r["withdrawnByName"] = requesterName(2);
            r["withdrawalReason"] = "设备改造方案调整，暂不采购";
            addEvent(r, QStringLiteral("WITHDRAWN"), QStringLiteral("撤回并留档"), QStringLiteral("设备改造方案调整"), 2);
        }
        int step = 0; // the sample's events follow one another from its creation on
        // Replaces the current time set by addEvent with steps of five hours. For row 7, created
        // 168 hours ago, the third event falls 158 hours ago; even the longest history of the
        // samples ends in the past.
        for (Json &event : r["events"]) event["occurredAt"] = isoNow(-24 * (14 - n) + 5 * step++);
        // Appended oldest first, which matches the order that requestList relies on.
        m_requests.append(r);
        ++n;
    }
}

} // namespace tavik::testing
