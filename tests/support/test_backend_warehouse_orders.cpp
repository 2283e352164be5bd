/*
 * Keeps warehouse orders, stock and a stock ledger in memory and runs an order from filing through
 * approval to execution. Requests enter through create() and action(), while other code can file
 * and settle orders directly; both ways share file(), approve() and execute(). fillOrder()
 * validates a body and writes it into an order, for new orders and edits alike. Stock moves only
 * in execute(), which adds a ledger entry for each quantity it books. A caller carries a site
 * scope, and records of other sites are left out of its lists and cannot be found by id. The
 * status listener is told after a change, once the order holds its new status.
 */
#include "support/test_backend_warehouse_orders.h"
#include "support/write_rights.h"

#include <QDateTime>
#include <QSet>

#include <cmath>

namespace tavik::testing {

namespace {

const QString kOrders = QStringLiteral("/api/v1/warehouse/orders");

// Each type here must also appear in kNeedsSource or kNeedsTarget below, because an order takes
// its site from one of its warehouses. A type missing from both would be accepted without any
// warehouse.
const QSet<QString> kTypes = {
    QStringLiteral("MANUAL_INBOUND"),  QStringLiteral("PURCHASE_INBOUND"), QStringLiteral("OUTBOUND"),
    QStringLiteral("MAINTENANCE_ISSUE"), QStringLiteral("SUPPLIER_RETURN"), QStringLiteral("TRANSFER"),
    QStringLiteral("STOCKTAKE"),       QStringLiteral("RETURN_INBOUND"),   QStringLiteral("DIESEL_INBOUND"),
    QStringLiteral("DIESEL_ISSUE")};
// TRANSFER stands in both sets, which is what lets fillOrder() compare its two ids without testing
// them again. STOCKTAKE names the counted warehouse as its source.
const QSet<QString> kNeedsSource = {QStringLiteral("OUTBOUND"), QStringLiteral("MAINTENANCE_ISSUE"),
                                    QStringLiteral("SUPPLIER_RETURN"), QStringLiteral("DIESEL_ISSUE"),
                                    QStringLiteral("TRANSFER"), QStringLiteral("STOCKTAKE")};
const QSet<QString> kNeedsTarget = {QStringLiteral("MANUAL_INBOUND"), QStringLiteral("PURCHASE_INBOUND"),
                                    QStringLiteral("RETURN_INBOUND"), QStringLiteral("DIESEL_INBOUND"),
                                    QStringLiteral("TRANSFER")};
// The statuses that list() accepts as a filter; a new status has to be added here before it can be
// queried.
const QStringList kStatuses = {QStringLiteral("PENDING_APPROVAL"),   QStringLiteral("APPROVED"),
                               QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("REJECTED"),
                               QStringLiteral("COMPLETED"),          QStringLiteral("CANCELLED")};

QString textOf(const Json &order, const char *key)
{
    const auto it = order.find(key);
    return it != order.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

bool visible(const Json &record, std::optional<qint64> scope)
{
    // No scope means all sites. A record with no site, or a null one, is visible to everyone.
    if (!scope) return true;
    const auto it = record.find("siteId");
    return it == record.end() || it->is_null() || it->get<qint64>() == *scope;
}

const Json *byId(const Json &list, qint64 id)
{
    // A row without an id compares as null and never matches. The pointer leads into the list that
    // was passed in, so it must not be kept across a change to that list.
    for (const Json &row : list)
        if (row.value("id", Json(nullptr)) == id) return &row;
    return nullptr;
}

std::optional<qint64> integerOf(const Json &body, const char *key)
{
    const auto it = body.find(key);
    // A fraction or a number sent as text counts as absent, so 12.0 and "12" both give nothing.
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

TestResponse conflict(const QString &message)
{
    return TestResponse::error(409, message);
}

} // namespace

// The sample lists are asked for without a site, and visible() narrows them for each caller at
// request time.
TestBackendWarehouseOrders::TestBackendWarehouseOrders(TestBackend &backend, const TestBackendAuth &auth,
                                                       const SampleAssets &data)
    : m_backend(backend), m_auth(auth), m_orders(data.warehouseOrders(std::nullopt)),
      m_stock(data.stock(std::nullopt)), m_materials(data.materials(std::nullopt)),
      m_warehouses(data.warehouses(std::nullopt)), m_equipment(data.equipmentList(std::nullopt))
{
    m_backend.route("GET", QStringLiteral("/api/v1/warehouse/dashboard"),
                    [this](const TestRequest &r) { return dashboard(r); });
    m_backend.route("GET", kOrders, [this](const TestRequest &r) { return list(r); });
    m_backend.route("POST", kOrders, [this](const TestRequest &r) { return create(r); });
    // The slash keeps this apart from the POST that creates an order: "/12/approve" goes to
    // action(), the bare path to create().
    m_backend.routePrefix("POST", kOrders + QLatin1Char('/'), [this](const TestRequest &r) { return action(r); });
}

std::optional<TestBackendWarehouseOrders::Caller> TestBackendWarehouseOrders::caller(const TestRequest &request) const
{
    // A super admin gets no scope and thus sees all sites; any other account is bound to its own
    // site. A request that authenticates as an id without an account is treated as not logged in.
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return std::nullopt;
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == *id)
            return Caller{a.id, a.displayName, a.superAdmin ? std::nullopt : std::optional<qint64>(a.siteId)};
    return std::nullopt;
}

std::optional<Json> TestBackendWarehouseOrders::order(qint64 id) const
{
    const Json *o = byId(m_orders, id);
    // Hands out a copy, so later actions on the order do not show in it.
    return o ? std::optional<Json>(*o) : std::nullopt;
}

double TestBackendWarehouseOrders::stockQuantity(qint64 warehouseId, qint64 materialId) const
{
    // No row means a quantity of 0, so issuing a material that a warehouse has never held fails
    // the stock check in execute().
    for (const Json &row : m_stock)
        if (row["warehouseId"] == warehouseId && row["materialId"] == materialId) return row["quantity"].get<double>();
    return 0;
}

Json *TestBackendWarehouseOrders::stockRow(qint64 warehouseId, qint64 materialId)
{
    // Finds the row or creates an empty one, as when a material first arrives in a warehouse. An
    // unknown warehouse or material gives null and adds nothing.
    for (Json &row : m_stock)
        if (row["warehouseId"] == warehouseId && row["materialId"] == materialId) return &row;
    const Json *warehouse = byId(m_warehouses, warehouseId);
    const Json *material = byId(m_materials, materialId);
    if (!warehouse || !material) return nullptr;
    // The row copies the names and the site so that it reads like the loaded ones and visible()
    // can filter it. With a minimum of 0 it is not flagged low while its quantity is 0 or more.
    m_stock.push_back(Json{{"warehouseId", warehouseId},
                           {"warehouseName", (*warehouse)["name"]},
                           {"siteId", (*warehouse)["siteId"]},
                           {"siteName", (*warehouse)["siteName"]},
                           {"materialId", materialId},
                           {"materialCode", (*material)["code"]},
                           {"materialName", (*material)["name"]},
                           {"specification", (*material)["specification"]},
                           {"category", (*material)["category"]},
                           {"unit", (*material)["unit"]},
                           {"quantity", 0.0},
                           {"availableQuantity", 0.0},
                           {"reservedQuantity", 0.0},
                           {"minimumStock", 0.0},
                           {"lowStock", false}});
    return &m_stock.back();
}

TestResponse TestBackendWarehouseOrders::dashboard(const TestRequest &request) const
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    qint64 warehouses = 0;
    for (const Json &w : m_warehouses)
        if (visible(w, who->scope)) ++warehouses;
    // Sets count a material once however many warehouses hold it: one part stocked in three
    // warehouses adds 1 to the SKU count. Diesel is a plain sum over the rows instead.
    QSet<qint64> skus;
    QSet<qint64> low;
    double diesel = 0;
    for (const Json &row : m_stock) {
        if (!visible(row, who->scope)) continue;
        const qint64 material = row["materialId"].get<qint64>();
        // A row at 0 does not count as a stocked SKU but can still count as low.
        if (row["quantity"].get<double>() > 0) skus.insert(material);
        if (row.value("lowStock", false)) low.insert(material);
        if (textOf(row, "materialCode").startsWith(QLatin1String("DSL-"))) diesel += row["quantity"].get<double>();
    }
    qint64 pending = 0;
    qint64 awaiting = 0;
    for (const Json &o : m_orders) {
        if (!visible(o, who->scope)) continue;
        const QString status = textOf(o, "status");
        if (status == QLatin1String("PENDING_APPROVAL")) ++pending;
        // Partly approved orders wait for execution just like fully approved ones.
        if (status == QLatin1String("APPROVED") || status == QLatin1String("PARTIALLY_APPROVED")) ++awaiting;
    }
    return TestResponse::json(200, Json{{"warehouseCount", warehouses},
                                        {"stockSkuCount", qint64(skus.size())},
                                        {"lowStockCount", qint64(low.size())},
                                        {"pendingApprovalCount", pending},
                                        {"pendingExecutionCount", awaiting},
                                        {"dieselQuantity", diesel}});
}

TestResponse TestBackendWarehouseOrders::list(const TestRequest &request) const
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    const QString status = request.queryValue(QStringLiteral("status"));
    // The client's own filter values never reach the backend.
    if (!status.isEmpty() && !kStatuses.contains(status))
        return TestResponse::error(400, QStringLiteral("未知的工单状态：") + status);
    // Unlike the status, the type is not checked against the known ones; an unknown type simply
    // matches no order. An empty value of either means no filter.
    const QString type = request.queryValue(QStringLiteral("type"));
    Json out = Json::array();
    // Newest first.
    for (auto it = m_orders.rbegin(); it != m_orders.rend(); ++it) {
        const Json &o = *it;
        if (!visible(o, who->scope)) continue;
        if (!status.isEmpty() && textOf(o, "status") != status) continue;
        if (!type.isEmpty() && textOf(o, "type") != type) continue;
        out.push_back(o);
    }
    // Thousands of lines with long remarks: written out as the client reads.
    return TestResponse::jsonList(200, std::move(out));
}

// Returns the refusal, or nothing when the order has been filled. The order is first written after
// the warehouses and the items have passed, but the maintenance order is checked later still, so
// callers hand in an order they can throw away.
std::optional<TestResponse> TestBackendWarehouseOrders::fillOrder(Json &order, const Json &body, std::optional<qint64> scope) const
{
    if (!body.is_object()) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    const QString type = textOf(body, "type");
    if (!kTypes.contains(type)) return TestResponse::error(400, QStringLiteral("未知的工单类型"));
    const std::optional<qint64> source = integerOf(body, "sourceWarehouseId");
    const std::optional<qint64> target = integerOf(body, "targetWarehouseId");
    // An id that matches no warehouse is treated like a missing one, so both get the same refusal
    // if the type needs it.
    const Json *sourceWarehouse = source ? byId(m_warehouses, *source) : nullptr;
    const Json *targetWarehouse = target ? byId(m_warehouses, *target) : nullptr;
    if (kNeedsSource.contains(type) && !sourceWarehouse) return TestResponse::error(400, QStringLiteral("请选择出库仓库"));
    if (kNeedsTarget.contains(type) && !targetWarehouse) return TestResponse::error(400, QStringLiteral("请选择入库仓库"));
    // Only warehouses of the caller's sites.
    for (const Json *w : {sourceWarehouse, targetWarehouse})
        if (w && !visible(*w, scope))
            return TestResponse::error(403, QStringLiteral("该仓库不在当前账号的数据范围内"), QStringLiteral("FORBIDDEN"));
    // Both ids are known to be set here, because TRANSFER is in both sets and the checks above
    // have passed.
    if (type == QLatin1String("TRANSFER") && *source == *target)
        return TestResponse::error(400, QStringLiteral("源仓库和目标仓库不能相同"));
    const auto items = body.find("items");
    if (items == body.end() || !items->is_array() || items->empty())
        return TestResponse::error(400, QStringLiteral("工单至少需要一项物料"));
    Json lines = Json::array();
    // One line per material lets execute() compare each line with the stock by itself, without
    // adding up lines that draw on the same row.
    QSet<qint64> seen;
    for (const Json &item : *items) {
        const std::optional<qint64> materialId = item.is_object() ? integerOf(item, "materialId") : std::nullopt;
        const Json *material = materialId ? byId(m_materials, *materialId) : nullptr;
        if (!material) return TestResponse::error(400, QStringLiteral("物料不存在"));
        if (seen.contains(*materialId)) return TestResponse::error(400, QStringLiteral("同一张工单中不能重复添加相同物料"));
        seen.insert(*materialId);
        const auto quantity = item.find("quantity");
        if (quantity == item.end() || !quantity->is_number())
            return TestResponse::error(400, QStringLiteral("请输入数量"));
        const double q = quantity->get<double>();
        // Zero is a valid result of a count, as when the shelf turns out empty; for the other
        // types a line of 0 would move nothing and is refused.
        const bool stocktake = type == QLatin1String("STOCKTAKE");
        if (!std::isfinite(q) || q < 0 || (q == 0 && !stocktake))
            return TestResponse::error(400, QStringLiteral("请输入大于 0 的数量"));
        const std::optional<qint64> equipmentId = integerOf(item, "equipmentId");
        // Equipment is optional, and an unknown id is stored as null instead of refusing the
        // order.
        const Json *equipment = equipmentId ? byId(m_equipment, *equipmentId) : nullptr;
        // The id 0 is a placeholder that file() and the edit branch of act() replace. The approved
        // quantity stays null until approve() sets it. Codes, names and units are taken from the
        // material, not from the body.
        lines.push_back(Json{{"id", 0},
                             {"materialId", *materialId},
                             {"materialCode", (*material)["code"]},
                             {"materialName", (*material)["name"]},
                             {"specification", (*material)["specification"]},
                             {"unit", (*material)["unit"]},
                             {"equipmentId", equipment ? Json(*equipmentId) : Json(nullptr)},
                             {"equipmentName", equipment ? (*equipment)["name"] : Json(nullptr)},
                             {"requestedQuantity", q},
                             {"approvedQuantity", nullptr},
                             {"remark", item.value("remark", Json(nullptr))}});
    }
    // The source decides the site when there is one, so a transfer from site 1 to site 2 belongs
    // to site 1 and is out of reach for callers bound to site 2.
    const Json *siteWarehouse = sourceWarehouse ? sourceWarehouse : targetWarehouse;
    order["type"] = body["type"];
    // Also applies to edits: an approved or rejected order goes back to waiting for approval, and
    // its new lines have lost their approved quantities.
    order["status"] = "PENDING_APPROVAL";
    order["siteId"] = siteWarehouse ? (*siteWarehouse)["siteId"] : body.value("siteId", Json(nullptr));
    order["siteName"] = siteWarehouse ? (*siteWarehouse)["siteName"] : Json(nullptr);
    const std::optional<qint64> maintenanceOrderId = integerOf(body, "maintenanceOrderId");
    // The number of the maintenance order the parts are for, as the maintenance records have it.
    std::optional<std::string> maintenanceOrderNo;
    // With a lookup in place an unknown maintenance order is refused. Without one the number is
    // formed from the id, 77 becoming "MO-77".
    if (maintenanceOrderId && m_maintenanceOrderNumbers) {
        maintenanceOrderNo = m_maintenanceOrderNumbers(*maintenanceOrderId);
        if (!maintenanceOrderNo) return TestResponse::error(400, QStringLiteral("维修工单不存在"));
    } else if (maintenanceOrderId) {
        maintenanceOrderNo = "MO-" + std::to_string(*maintenanceOrderId);
    }
    // An edit that leaves out the maintenance order keeps the link and number the order already
    // had; a new order gets null for both.
    order["maintenanceOrderId"] = maintenanceOrderId ? Json(*maintenanceOrderId) : order.value("maintenanceOrderId", Json(nullptr));
    if (maintenanceOrderNo) order["maintenanceOrderNo"] = *maintenanceOrderNo;
    if (!order.contains("maintenanceOrderNo")) order["maintenanceOrderNo"] = nullptr;
    // A warehouse the type does not use is stored as null even if the body named it. execute()
    // relies on this, as it books out of any source and into any target it finds.
    order["sourceWarehouseId"] = sourceWarehouse && kNeedsSource.contains(type) ? Json(*source) : Json(nullptr);
    order["sourceWarehouseName"] = sourceWarehouse && kNeedsSource.contains(type) ? (*sourceWarehouse)["name"] : Json(nullptr);
    order["targetWarehouseId"] = targetWarehouse && kNeedsTarget.contains(type) ? Json(*target) : Json(nullptr);
    order["targetWarehouseName"] = targetWarehouse && kNeedsTarget.contains(type) ? (*targetWarehouse)["name"] : Json(nullptr);
    order["remark"] = body.value("remark", Json(nullptr));
    order["items"] = lines;
    return std::nullopt;
}

TestResponse TestBackendWarehouseOrders::create(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    Json body = *parsed;
    const QString clientRequestId = body.is_object() ? textOf(body, "clientRequestId") : QString();
    // A repeated client request id answers with the order filed the first time, in its present
    // state, and files no second one. That lets a client resend after losing the reply.
    if (!clientRequestId.isEmpty() && m_byClientRequestId.contains(clientRequestId))
        if (const Json *earlier = byId(m_orders, m_byClientRequestId.value(clientRequestId)))
            return TestResponse::json(200, *earlier);

    const TestResponse filed = file(body, *who);
    // Only a successful filing is remembered, so a refused request can be corrected and sent again
    // under the same id. The order just filed is the last in the list.
    if (filed.status == 200 && !clientRequestId.isEmpty()) m_byClientRequestId.insert(clientRequestId, m_orders.back()["id"].get<qint64>());
    return filed;
}

TestResponse TestBackendWarehouseOrders::file(const Json &body, const Caller &who)
{
    // The id is read here and the counter moves on after fillOrder() has accepted, so a refusal
    // leaves no gap. The last part of the number is the id less 3900: 4012 ends in "-112".
    const qint64 id = m_nextOrderId;
    Json order{{"id", id}, {"orderNo", "WH-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMM")).toStdString() + "-" + std::to_string(id - 3900)}};
    if (std::optional<TestResponse> refused = fillOrder(order, body, who.scope)) return *refused;
    ++m_nextOrderId;
    // Line ids come from a counter shared by all orders, so an id names one line across them;
    // approve() matches quantities by it.
    for (Json &line : order["items"]) line["id"] = m_nextLineId++;
    order["requesterId"] = who.id;
    order["requesterName"] = toStd(who.name);
    order["executorId"] = nullptr;
    order["executorName"] = nullptr;
    order["withdrawalReason"] = nullptr;
    order["createdAt"] = toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // Appending keeps the list in filing order, which list() reverses, and create() and
    // addPurchaseInbound() take the last entry as the new order.
    m_orders.push_back(order);
    return TestResponse::json(200, order);
}

TestBackendWarehouseOrders::Caller TestBackendWarehouseOrders::callerOf(qint64 accountId) const
{
    const TestAccount *a = m_auth.account(accountId);
    // Gives calls made without a request an account to act for. There is no scope, so they reach
    // orders of all sites, and an unknown account just leaves the name empty.
    return Caller{accountId, a ? a->displayName : QString(), std::nullopt};
}

std::optional<Json> TestBackendWarehouseOrders::addPurchaseInbound(qint64 warehouseId, const Json &items, qint64 requesterId,
                                                                    const QString &remark)
{
    // Goes through file(), so the warehouse and item checks are the same as for a posted order. A
    // refusal comes back as nothing, without its message.
    const Json body{{"type", "PURCHASE_INBOUND"}, {"targetWarehouseId", warehouseId}, {"items", items}, {"remark", toStd(remark)}};
    if (file(body, callerOf(requesterId)).status != 200) return std::nullopt;
    return m_orders.back();
}

bool TestBackendWarehouseOrders::settle(qint64 id, qint64 executorId)
{
    Json *order = findOrder(id, callerOf(executorId));
    // Approves every line in full and then executes, calling both steps directly instead of
    // through act(). False means the order was not found or a step was refused, for instance by a
    // quantity or a type the stock cannot cover.
    if (!order || approve(*order, Json{{"approveAll", true}}).status != 200) return false;
    if (execute(*order, callerOf(executorId)).status != 200) return false;
    // The listener hears once, of the completed order, and not of the approval in between.
    if (m_statusListener) m_statusListener(*order);
    return true;
}

Json *TestBackendWarehouseOrders::findOrder(qint64 id, const Caller &who)
{
    // An order outside the caller's scope looks the same as one that does not exist. The pointer
    // leads into m_orders and is good only until an order is added.
    for (Json &o : m_orders)
        if (o["id"] == id) return visible(o, who.scope) ? &o : nullptr;
    return nullptr;
}

TestResponse TestBackendWarehouseOrders::action(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    // "/api/v1/warehouse/orders/12/approve" leaves "12" and "approve". Anything but exactly two
    // parts with a numeric first one is an unknown endpoint.
    const QStringList parts = request.path.mid(kOrders.size() + 1).split(QLatin1Char('/'));
    bool ok = false;
    const qint64 id = parts.value(0).toLongLong(&ok);
    if (parts.size() != 2 || !ok) return TestResponse::error(404, QStringLiteral("接口不存在"));
    Json *order = findOrder(id, *who);
    if (!order) return TestResponse::error(404, QStringLiteral("工单不存在或无权查看"));
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    Json body = *parsed;
    const QString verb = parts[1];
    // An order is corrected or withdrawn by its requester or executor, or under "edit_all".
    if (verb == QLatin1String("edit") || verb == QLatin1String("withdraw")) {
        const qint64 requester = order->value("requesterId", qint64(0));
        // An order not yet executed has a null executor, which never equals the caller's id, so
        // until then only the requester passes without the wider right.
        const Json executor = order->value("executorId", Json());
        if (requester != who->id && executor != Json(who->id) &&
            !WriteRights::reachesOwner(m_auth, who->id, QStringLiteral("warehouse.order.edit_all"), requester))
            return WriteRights::forbidden();
    }
    // Comparing the status before and after means that refused actions stay silent, as does
    // editing an order that was still pending. Editing an approved one is reported, since it
    // returns to pending.
    const Json before = (*order)["status"];
    const TestResponse reply = act(*order, verb, body, *who);
    if (m_statusListener && (*order)["status"] != before) m_statusListener(*order);
    return reply;
}

TestResponse TestBackendWarehouseOrders::act(Json &stored, const QString &verb, const Json &body, const Caller &caller)
{
    Json *const order = &stored;
    const Caller *const who = &caller;
    const QString status = textOf(stored, "status");
    // REJECTED counts as open, so a rejected order can still be edited, which submits it again, or
    // withdrawn.
    const bool open = status != QLatin1String("COMPLETED") && status != QLatin1String("CANCELLED");

    if (verb == QLatin1String("edit")) {
        if (!open) return conflict(QStringLiteral("已完成或已撤销的工单不能修改"));
        // The edit fills a copy, and the stored order is replaced only once it is accepted, so a
        // refusal halfway leaves the order untouched.
        Json updated = *order;
        if (std::optional<TestResponse> refused = fillOrder(updated, body, who->scope)) return *refused;
        // The lines are rebuilt from the body and get fresh ids; line ids a client read before the
        // edit no longer match in approve().
        for (Json &line : updated["items"]) line["id"] = m_nextLineId++;
        *order = updated;
        return TestResponse::json(200, *order);
    }
    if (verb == QLatin1String("approve")) {
        if (status != QLatin1String("PENDING_APPROVAL")) return conflict(QStringLiteral("只有待审批的工单可以审批"));
        return approve(*order, body);
    }
    if (verb == QLatin1String("reject")) {
        if (status != QLatin1String("PENDING_APPROVAL")) return conflict(QStringLiteral("只有待审批的工单可以驳回"));
        // Trimming makes a reason of blanks count as missing.
        const QString reason = body.is_object() ? textOf(body, "reason").trimmed() : QString();
        if (reason.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写驳回原因"));
        (*order)["status"] = "REJECTED";
        (*order)["rejectionReason"] = toStd(reason);
        return TestResponse::json(200, *order);
    }
    if (verb == QLatin1String("execute")) {
        // Execution needs an approval first, and a completed order is refused so that its stock is
        // not booked twice. The message tells the two cases apart.
        if (status != QLatin1String("APPROVED") && status != QLatin1String("PARTIALLY_APPROVED"))
            return conflict(status == QLatin1String("COMPLETED") ? QStringLiteral("工单已执行，不能重复执行")
                                                                 : QStringLiteral("工单尚未审批通过，不能执行"));
        return execute(*order, *who);
    }
    if (verb == QLatin1String("withdraw")) {
        if (!open) return conflict(QStringLiteral("已完结的工单不能撤回"));
        const QString reason = body.is_object() ? textOf(body, "reason").trimmed() : QString();
        if (reason.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写撤回原因"));
        (*order)["status"] = "CANCELLED";
        (*order)["withdrawalReason"] = toStd(reason);
        (*order)["withdrawnBy"] = who->id;
        (*order)["withdrawnByName"] = toStd(who->name);
        (*order)["withdrawnAt"] = toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        return TestResponse::json(200, *order);
    }
    return TestResponse::error(404, QStringLiteral("接口不存在"));
}

TestResponse TestBackendWarehouseOrders::approve(Json &order, const Json &body)
{
    if (!body.is_object() || !body.contains("approveAll") || !body["approveAll"].is_boolean())
        return TestResponse::error(400, QStringLiteral("请求格式错误"));
    // With "approveAll" true any "lines" in the body are ignored; with false they are required.
    if (body["approveAll"].get<bool>()) {
        for (Json &line : order["items"]) line["approvedQuantity"] = line["requestedQuantity"];
        order["status"] = "APPROVED";
        return TestResponse::json(200, order);
    }
    const auto lines = body.find("lines");
    if (lines == body.end() || !lines->is_array()) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    // Quantities are keyed by line id. If a line is named twice the later quantity wins, and an id
    // that is not on the order has no effect.
    QHash<qint64, double> approved;
    for (const Json &l : *lines) {
        const std::optional<qint64> itemId = l.is_object() ? integerOf(l, "itemId") : std::nullopt;
        const auto q = l.is_object() ? l.find("approvedQuantity") : l.end();
        if (!itemId || q == l.end() || !q->is_number()) return TestResponse::error(400, QStringLiteral("请求格式错误"));
        approved.insert(*itemId, q->get<double>());
    }
    bool full = true;
    bool any = false;
    // The range of every line is checked before any quantity is written. A line the body does not
    // name counts as approved with 0.
    for (Json &line : order["items"]) {
        const qint64 lineId = line["id"].get<qint64>();
        const double requested = line["requestedQuantity"].get<double>();
        const double q = approved.value(lineId, 0.0);
        if (!std::isfinite(q) || q < 0 || q > requested)
            return TestResponse::error(400, QStringLiteral("审批数量必须在 0 与申请数量之间"));
    }
    for (Json &line : order["items"]) {
        const double q = approved.value(line["id"].get<qint64>(), 0.0);
        line["approvedQuantity"] = q;
        if (q < line["requestedQuantity"].get<double>()) full = false;
        if (q > 0) any = true;
    }
    if (!any) return TestResponse::error(400, QStringLiteral("至少需要通过一项物料"));
    // With 10 and 5 requested, approving 10 and 5 gives "APPROVED", while 10 and nothing for the
    // second line gives "PARTIALLY_APPROVED".
    order["status"] = full ? "APPROVED" : "PARTIALLY_APPROVED";
    return TestResponse::json(200, order);
}

TestResponse TestBackendWarehouseOrders::execute(Json &order, const Caller &who)
{
    const QString type = textOf(order, "type");
    const std::optional<qint64> source = integerOf(order, "sourceWarehouseId");
    const std::optional<qint64> target = integerOf(order, "targetWarehouseId");
    // Checks first, so a refused execution changes nothing.
    for (const Json &line : order["items"]) {
        const double q = line["approvedQuantity"].is_number() ? line["approvedQuantity"].get<double>() : 0.0;
        // Orders that only bring goods in have no source and skip this. A stocktake skips it too,
        // because it sets the quantity instead of drawing on it.
        if (source && type != QLatin1String("STOCKTAKE") &&
            stockQuantity(*source, line["materialId"].get<qint64>()) < q)
            return conflict(QStringLiteral("库存不足：") + textOf(line, "materialName"));
    }
    // Applies one change to one stock row and records it. Available stock moves by the same amount
    // as the quantity, and the low flag is worked out again from the result.
    const auto book = [&](qint64 warehouseId, const Json &line, double delta) {
        Json *row = stockRow(warehouseId, line["materialId"].get<qint64>());
        if (!row) return;
        const double before = (*row)["quantity"].get<double>();
        const double after = before + delta;
        (*row)["quantity"] = after;
        (*row)["availableQuantity"] = (*row)["availableQuantity"].get<double>() + delta;
        (*row)["lowStock"] = after < (*row)["minimumStock"].get<double>();
        // The entry keeps the quantity on both sides of the change: issuing 5 out of 40 records a
        // delta of -5, 40 before and 35 after.
        m_ledger.push_back(Json{{"id", m_nextLedgerId++},
                                {"orderId", order["id"]},
                                {"orderNo", order["orderNo"]},
                                {"warehouseId", warehouseId},
                                {"materialId", line["materialId"]},
                                {"materialName", line["materialName"]},
                                {"type", order["type"]},
                                {"delta", delta},
                                {"beforeQuantity", before},
                                {"afterQuantity", after}});
    };
    for (const Json &line : order["items"]) {
        const double q = line["approvedQuantity"].is_number() ? line["approvedQuantity"].get<double>() : 0.0;
        if (type == QLatin1String("STOCKTAKE")) {
            if (!source) continue;
            // The line holds the counted quantity, so the difference to the stock is booked: 37
            // counted against 40 in stock books -3. A count that agrees leaves no ledger entry.
            const double delta = q - stockQuantity(*source, line["materialId"].get<qint64>());
            if (delta != 0) book(*source, line, delta);
            continue;
        }
        // Lines approved with 0 are passed over, which keeps empty movements out of the ledger.
        if (q == 0) continue;
        // A transfer does both: moving 5 between warehouses holding 40 and 10 leaves 35 and 15,
        // with two ledger entries.
        if (source) book(*source, line, -q);
        if (target) book(*target, line, q);
    }
    // Set after all lines are booked; from here act() refuses to edit, withdraw or execute the
    // order again.
    order["status"] = "COMPLETED";
    order["executorId"] = who.id;
    order["executorName"] = toStd(who.name);
    return TestResponse::json(200, order);
}

} // namespace tavik::testing
