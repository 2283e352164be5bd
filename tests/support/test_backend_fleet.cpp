/*
 * Answers the POST writes for driver tasks, vehicles, partners, categories and logistics orders in
 * a test server, so that an overview built afterwards shows what was written. The constructor
 * registers the routes and hooks a part into the overview; from then on requests drive the
 * handlers. Creates and category decisions change lists held by TestBackendFieldOperations, while
 * logistics orders live in m_orders. Each handler authenticates first, then checks the body, and
 * changes a record last, so a refused write leaves the lists as they were. The registered lambdas
 * hold this object's address, so it must live as long as they can be called.
 */
#include "support/test_backend_fleet.h"

#include "core/time/iso_time.h"
#include "support/write_values.h"

#include <QDateTime>

namespace tavik::testing {

namespace {

// Used both to register the routes and to cut the path apart in the handlers, so the two cannot
// drift apart.
const QString kPrefix = QStringLiteral("/api/v1/field-operations");

// Id 0 stands for "no id" here and goes out as JSON null.
Json nullable(qint64 value)
{
    return value ? Json(value) : Json();
}

// The result points into list, so it is valid only while that list lives and does not grow. An
// item without an id reads as 0.
const Json *findById(const Json &list, qint64 id)
{
    for (const Json &item : list)
        if (item.value("id", qint64(0)) == id) return &item;
    return nullptr;
}

// Yields 0 when the key is missing, null or not an integer, so callers can pass the result
// straight to a lookup and treat it as "not given".
qint64 idIn(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// A missing key, a null and a non-string value all read as an empty string, so one isEmpty() test
// covers them together with a blank field.
QString textIn(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

TestResponse badRequest(const QString &message)
{
    return TestResponse::error(400, message);
}

// The name of a site of the field-operations places; null for another id.
Json siteNameOf(const Json &siteId)
{
    // The integer test matters: a location without a siteId yields null here, and a null siteId
    // from the request would otherwise equal it.
    for (const Json &l : TestBackendFieldOperations::locations())
        if (siteId.is_number_integer() && l.value("siteId", Json()) == siteId) return l["siteName"];
    return Json();
}

// The values of one logistics order before it becomes JSON. It is filled by position, and many
// neighbouring fields share the type const char *, so a swapped pair compiles without complaint.
// The pointers are only borrowed: they must stay valid until order() has copied the text.
struct OrderSpec {
    qint64 id;
    // 0 gives a null siteId in the JSON.
    qint64 siteId;
    const char *siteName;
    const char *orderNo;
    const char *cargoType;
    const char *origin;
    // Null for an order that goes straight to its destination.
    const char *transit;
    const char *destination;
    // Must not be null: order() builds a std::string from it to derive destinationType.
    const char *mode;
    double planned;
    double actual;
    const char *status;
    const char *bill;
    const char *vessel;
    const char *voyage;
    const char *container;
};

// Builds the full record with every key present, unknown values as null, so that readers and
// handleLogisticsAction find the keys they look up.
Json order(const OrderSpec &s)
{
    // Turns a null pointer into JSON null. The fields assigned without it, such as orderNo and
    // originName, need a real string, if only an empty one.
    auto text = [](const char *v) { return v ? Json(v) : Json(); };
    Json o = Json::object();
    o["id"] = s.id;
    o["siteId"] = nullable(s.siteId);
    o["siteName"] = text(s.siteName);
    o["orderNo"] = s.orderNo;
    o["cargoType"] = s.cargoType;
    o["originName"] = s.origin;
    o["transitName"] = text(s.transit);
    o["destinationName"] = s.destination;
    // Derived from the mode, not stored in the spec: "ROAD_AND_SEA" gives "PORT", any other mode
    // "WAREHOUSE". The std::string makes this a comparison of text, not of pointers.
    o["destinationType"] = std::string(s.mode) == "ROAD_AND_SEA" ? "PORT" : "WAREHOUSE";
    o["transportMode"] = s.mode;
    o["plannedQuantity"] = s.planned;
    o["actualQuantity"] = s.actual;
    o["billOfLadingNo"] = text(s.bill);
    o["vesselName"] = text(s.vessel);
    o["voyageNo"] = text(s.voyage);
    o["containerNo"] = text(s.container);
    o["status"] = s.status;
    o["vehicleTaskId"] = Json();
    o["driverTaskNo"] = Json();
    // Has to start as null: handleLogisticsAction takes a loading date only while this is null.
    o["loadingDate"] = Json();
    o["estimatedArrivalDate"] = Json();
    o["operatorName"] = "调度 周强";
    // Stays null until handleLogisticsAction saves the status COMPLETED.
    o["completedAt"] = Json();
    // A fixed time keeps the sample orders the same on every run; handleCreate overwrites it with
    // the current time.
    o["updatedAt"] = "2026-12-14T07:10:00.000Z";
    return o;
}

// Gives an empty string for an unknown id, including the 0 that idIn() returns for a missing one.
QString locationName(qint64 id)
{
    // Kept in a local because the pointer found below points into it.
    const Json locations = TestBackendFieldOperations::locations();
    const Json *l = findById(locations, id);
    return l ? toQString(l->value("name", std::string())) : QString();
}

} // namespace

// m_orders starts as a copy of the samples, so writes in one instance do not reach another.
TestBackendFleet::TestBackendFleet(TestBackend &backend, TestBackendAuth &auth, TestBackendFieldOperations &fieldOps)
    : m_auth(auth), m_fieldOps(fieldOps), m_orders(logisticsOrders())
{
    // Puts the current orders into the overview, replacing its logisticsOrders. The count is
    // worked out anew on each call, so it follows creates and status changes without any
    // bookkeeping in the handlers.
    fieldOps.addOverviewPart(QStringLiteral("fleetWrites"), [this](Json &overview, qint64) {
        overview["logisticsOrders"] = m_orders;
        // Orders that are neither completed nor cancelled count as active. Of the samples, 801,
        // 802 and 805 do, while 803 and 804 do not, which gives 3.
        qint64 active = 0;
        for (const Json &o : m_orders) {
            const std::string status = o.value("status", std::string());
            if (status != "COMPLETED" && status != "CANCELLED") ++active;
        }
        // Sets just this one key, so the other dashboard figures of the overview stay as they are.
        overview["dashboard"]["activeLogisticsOrders"] = active;
    });
    // One handler serves the five creates and tells them apart by the path after kPrefix. A path
    // added here also needs its own branch in handleCreate, or it ends up in the final else and is
    // stored as a logistics order.
    for (const char *path : {"/driver-tasks", "/vehicles", "/fleet-partners", "/vehicle-categories", "/logistics-orders"})
        backend.route("POST", kPrefix + QString::fromLatin1(path), [this](const TestRequest &r) { return handleCreate(r); });
    // The id sits in the middle of the path, so a prefix is registered and the handler checks the
    // ending itself. The trailing slash keeps these paths apart from the plain create.
    backend.routePrefix("POST", kPrefix + QStringLiteral("/vehicle-categories/"),
                        [this](const TestRequest &r) { return handleDecision(r); });
    backend.routePrefix("POST", kPrefix + QStringLiteral("/logistics-orders/"),
                        [this](const TestRequest &r) { return handleLogisticsAction(r); });
}

// Static, so the account can be added without a TestBackendFleet. Its display name is also the
// operatorName that order() writes into the sample orders.
void TestBackendFleet::addSampleAccounts(TestBackendAuth &auth)
{
    TestAccount a;
    a.id = DispatcherId;
    a.siteId = TestBackendFieldOperations::MineSiteId;
    a.siteName = QStringLiteral("北山矿区");
    a.employeeNo = QStringLiteral("dispatch01");
    a.password = QStringLiteral("dev-password-9");
    a.displayName = QStringLiteral("调度 周强");
    a.emailAddress = QStringLiteral("dispatch01@dev.invalid");
    a.phoneNumber = TestBackendAuth::samplePhoneNumber(DispatcherId);
    a.roleNames = {QStringLiteral("车队调度")};
    a.modules = {QStringLiteral("HOME"), QStringLiteral("FIELD_OPERATIONS"), QStringLiteral("LOGISTICS"),
                 QStringLiteral("WORKFEED"), QStringLiteral("COMMUNICATION")};
    // "driver.category.manage" is the key that handleDecision asks for; without it this account
    // gets a 403 there.
    a.permissions = {QStringLiteral("driver.task.view"),          QStringLiteral("driver.task.create"),
                     QStringLiteral("driver.task.accept"),
                     QStringLiteral("driver.vehicle.manage"),     QStringLiteral("driver.category.request"),
                     QStringLiteral("driver.category.manage"),    QStringLiteral("logistics.terminal.view"),
                     QStringLiteral("logistics.terminal.create"), QStringLiteral("logistics.terminal.execute")};
    a.dataScopes = {QStringLiteral("SITE")};
    // The mine and site 1 are the two sites that the sample logistics orders belong to.
    a.dataAreas = {{TestBackendFieldOperations::MineSiteId, QStringLiteral("北山矿区")}, {1, QStringLiteral("一号选矿厂")}};
    auth.addAccount(a);
}

// Each order shows a different state: 801 is under way with 312.5 of 800 delivered, 802 is at sea
// with a transit stop and its shipping papers, 803 is completed above plan with 645.8 of 600, 804
// is cancelled and 805 still waits for dispatch. The constructor's active count depends on these
// statuses.
Json TestBackendFleet::logisticsOrders()
{
    const qint64 mine = TestBackendFieldOperations::MineSiteId;
    return Json::array({
        order({801, mine, "北山矿区", "LO-20261214-001", "RAW_ORE_INBOUND", "北山采场1号台阶", nullptr, "北山原矿堆场", "ROAD", 800,
               312.5, "TRANSPORTING", nullptr, nullptr, nullptr, nullptr}),
        order({802, 1, "一号选矿厂", "LO-20261214-002", "CONCENTRATE_OUTBOUND", "一号选矿厂原矿仓", "二号选矿厂中转站", "特马港",
               "ROAD_AND_SEA", 1200, 1200, "SEA_TRANSPORT", "BL-TEMA-88213", "Volta Star", "VS-2612E", "MSKU 402918-3"}),
        order({803, mine, "北山矿区", "LO-20261213-007", "RAW_ORE_INBOUND", "北山排土场", nullptr, "一号选矿厂原矿仓", "ROAD", 600,
               645.8, "COMPLETED", nullptr, nullptr, nullptr, nullptr}),
        order({804, 1, "一号选矿厂", "LO-20261213-004", "CONCENTRATE_OUTBOUND", "一号选矿厂原矿仓", nullptr, "特马港",
               "ROAD_AND_SEA", 900, 0, "CANCELLED", nullptr, nullptr, nullptr, nullptr}),
        order({805, 1, "一号选矿厂", "LO-20261214-005", "CONCENTRATE_OUTBOUND", "一号选矿厂原矿仓", nullptr, "一号选矿厂原矿仓",
               "ROAD", 500, 0, "WAITING_DISPATCH", nullptr, nullptr, nullptr, nullptr}),
    });
}

// Handles the five creates in three steps: general checks on the body, checks that the named ids
// exist, then a branch per kind that builds the record and appends it to its list. The reply is
// the stored record itself.
TestResponse TestBackendFleet::handleCreate(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    Json body;
    try {
        body = request.json();
    } catch (const JsonParseError &) {
        return badRequest(QStringLiteral("请求格式错误"));
    }
    // The key lookups below need an object; on an array or a plain value they would throw. As body
    // is not const, looking up a missing key adds it as null, which is why absent optional fields
    // can be copied into the record directly.
    if (!body.is_object()) return badRequest(QStringLiteral("请求格式错误"));
    // An engaged result is already the complete refusal and is passed on unchanged.
    if (std::optional<TestResponse> refused = WriteValues::check(request.method, request.path, body)) return *refused;
    // For "/api/v1/field-operations/vehicles" this leaves "/vehicles", the form that the branches
    // below compare with.
    const QString kind = request.path.mid(kPrefix.size());
    const Json locations = TestBackendFieldOperations::locations();
    // Captures locations by reference, which is fine because the check is only used inside this
    // call.
    const auto isLocation = [&locations](qint64 id) { return findById(locations, id) != nullptr; };
    // Takes a list name and returns the check for that list, so that one lambda serves vehicles,
    // partners and categories. The name is kept as a bare pointer, so it has to be a literal or
    // live as long.
    const auto isRecord = [this](const char *list) { return [this, list](qint64 id) { return m_fieldOps.fleetRecord(list, id) != nullptr; }; };
    // The ids a write names must name records: nothing is kept that points nowhere.
    QList<std::optional<TestResponse>> unknown;
    if (kind == QLatin1String("/driver-tasks")) {
        unknown << WriteValues::knownId(body, "vehicleId", QStringLiteral("车辆"), isRecord("vehicles"), true)
                << WriteValues::knownId(body, "driverId", QStringLiteral("司机"), [this](qint64 id) { return m_auth.account(id) != nullptr; })
                << WriteValues::knownId(body, "originLocationId", QStringLiteral("起点"), isLocation)
                << WriteValues::knownId(body, "destinationLocationId", QStringLiteral("终点"), isLocation);
    } else if (kind == QLatin1String("/logistics-orders")) {
        unknown << WriteValues::knownId(body, "originLocationId", QStringLiteral("起点"), isLocation, true)
                << WriteValues::knownId(body, "transitLocationId", QStringLiteral("中转地点"), isLocation)
                << WriteValues::knownId(body, "destinationLocationId", QStringLiteral("终点"), isLocation, true);
    } else if (kind == QLatin1String("/vehicles")) {
        unknown << WriteValues::knownId(body, "partnerId", QStringLiteral("外租方"), isRecord("fleetPartners"))
                << WriteValues::knownId(body, "categoryId", QStringLiteral("车辆类别"), isRecord("vehicleCategories"));
    }
    // The first refusal in the order of the checks above becomes the reply, even if several ids
    // are wrong.
    for (const std::optional<TestResponse> &refused : std::as_const(unknown))
        if (refused) return *refused;
    const qint64 id = m_fieldOps.newFleetId();
    // May be null, in which case the record carries an empty user name.
    const TestAccount *caller = m_auth.account(*user);
    const QString userName = caller ? caller->displayName : QString();
    Json created = Json::object();
    if (kind == QLatin1String("/driver-tasks")) {
        const Json *v = m_fieldOps.fleetRecord("vehicles", idIn(body, "vehicleId"));
        // The types are tested before the values are read: plannedTrips is fetched as an integer
        // below, so 3.5 or "3" is refused here with a 400.
        if (!v || !body["plannedTrips"].is_number_integer() || !body["unitPrice"].is_number())
            return badRequest(QStringLiteral("车辆或计价无效"));
        // Anything but an integer counts as "no driver yet" and is stored as null; the status
        // below follows from this.
        const Json driverId = body["driverId"].is_number_integer() ? body["driverId"] : Json();
        const TestAccount *driver = driverId.is_null() ? nullptr : m_auth.account(driverId.get<qint64>());
        const qint64 trips = body["plannedTrips"].get<qint64>();
        // Site, model, category, owner and partner are copied from the vehicle, so the task keeps
        // the values of this moment even if the vehicle record changes. The vehicle is read
        // through a const pointer, so its record must contain these keys. With a driver the task
        // starts as ASSIGNED, without one as PENDING_ASSIGNMENT.
        created = Json{{"id", id}, {"siteId", (*v)["siteId"]}, {"siteName", (*v)["siteName"]},
                       {"taskNo", toStd(QStringLiteral("DT-NEW-%1").arg(id))}, {"vehicleId", (*v)["id"]},
                       {"vehicleNo", (*v)["vehicleNo"]}, {"vehicleModel", (*v)["modelName"]},
                       {"categoryName", (*v)["categoryName"]}, {"ownerType", (*v)["ownerType"]},
                       {"partnerName", (*v)["partnerName"]}, {"driverId", driverId},
                       {"driverName", driver ? Json(toStd(driver->displayName)) : Json()},
                       {"originLocationId", body["originLocationId"]},
                       {"originName", toStd(locationName(idIn(body, "originLocationId")))},
                       {"destinationLocationId", body["destinationLocationId"]},
                       {"destinationName", toStd(locationName(idIn(body, "destinationLocationId")))},
                       {"workContent", body["workContent"]}, {"plannedTrips", trips}, {"completedTrips", 0},
                       {"totalQuantity", 0.0}, {"unitPrice", body["unitPrice"]}, {"totalIncome", 0.0},
                       {"status", driverId.is_null() ? "PENDING_ASSIGNMENT" : "ASSIGNED"}, {"acceptedAt", Json()},
                       {"startedAt", Json()}, {"completedAt", Json()},
                       {"updatedAt", toStd(formatIsoUtc(QDateTime::currentDateTimeUtc()))}};
        m_fieldOps.fleetList("driverTasks").push_back(created);
    } else if (kind == QLatin1String("/vehicles")) {
        const QString number = textIn(body, "vehicleNo");
        if (number.isEmpty()) return badRequest(QStringLiteral("请填写车辆编号"));
        // Both pointers are null when the request names no category or partner: the category name
        // then falls back to a general word for vehicle, and the partner name to null.
        const Json *c = m_fieldOps.fleetRecord("vehicleCategories", idIn(body, "categoryId"));
        const Json *p = m_fieldOps.fleetRecord("fleetPartners", idIn(body, "partnerId"));
        const QString model = textIn(body, "modelName");
        created = Json{{"id", id}, {"siteId", body["siteId"]}, {"siteName", siteNameOf(body["siteId"])},
                       {"ownerType", body["ownerType"]}, {"partnerId", body["partnerId"]},
                       {"partnerName", p ? (*p)["name"] : Json()}, {"categoryId", body["categoryId"]},
                       {"categoryName", c ? (*c)["name"] : Json("车辆")}, {"vehicleNo", toStd(number)},
                       {"modelName", model.isEmpty() ? Json() : Json(toStd(model))}, {"status", "AVAILABLE"},
                       {"currentDriverId", Json()}, {"currentDriverName", Json()}};
        m_fieldOps.fleetList("vehicles").push_back(created);
    } else if (kind == QLatin1String("/fleet-partners")) {
        if (textIn(body, "partnerName").isEmpty()) return badRequest(QStringLiteral("请填写外租方名称"));
        // A contact field left blank is stored as null, not as an empty string.
        auto optionalText = [&](const char *key) {
            const QString v = textIn(body, key);
            return v.isEmpty() ? Json() : Json(toStd(v));
        };
        // The request calls it partnerName but the record calls it name, which is the key that the
        // vehicle branch reads from a partner.
        created = Json{{"id", id}, {"siteId", body["siteId"]}, {"siteName", siteNameOf(body["siteId"])}, {"name", body["partnerName"]},
                       {"contactName", optionalText("contactName")}, {"phoneNumber", optionalText("phoneNumber")},
                       {"active", true}};
        m_fieldOps.fleetList("fleetPartners").push_back(created);
    } else if (kind == QLatin1String("/vehicle-categories")) {
        if (textIn(body, "name").isEmpty()) return badRequest(QStringLiteral("请填写类别名称"));
        // PENDING is the one status that handleDecision accepts, so a new category can be decided
        // exactly once.
        created = Json{{"id", id}, {"siteId", body["siteId"]}, {"siteName", siteNameOf(body["siteId"])}, {"name", body["name"]},
                       {"status", "PENDING"}, {"requestedByName", toStd(userName)}, {"approvedByName", Json()}};
        m_fieldOps.fleetList("vehicleCategories").push_back(created);
    } else {
        // Only "/logistics-orders" is left of the five registered paths.
        if (!body["plannedQuantity"].is_number()) return badRequest(QStringLiteral("计划数量无效"));
        const qint64 transit = idIn(body, "transitLocationId");
        const Json *origin = findById(locations, idIn(body, "originLocationId"));
        // The order belongs to the site of its origin, not to that of the caller. OrderSpec holds
        // bare pointers, so the names worked out at run time go in as empty placeholders and are
        // set on the finished JSON below. Cargo type and mode are mapped to literals for the same
        // reason; another cargo text gives CONCENTRATE_OUTBOUND, another mode ROAD.
        created = order({id, origin ? origin->value("siteId", qint64(0)) : 0, nullptr, "", textIn(body, "cargoType") == QLatin1String("RAW_ORE_INBOUND") ? "RAW_ORE_INBOUND" : "CONCENTRATE_OUTBOUND",
                         "", nullptr, "", textIn(body, "transportMode") == QLatin1String("ROAD_AND_SEA") ? "ROAD_AND_SEA" : "ROAD",
                         body["plannedQuantity"].get<double>(), 0, "WAITING_DISPATCH", nullptr, nullptr, nullptr, nullptr});
        created["siteName"] = origin ? (*origin)["siteName"] : Json();
        created["orderNo"] = toStd(QStringLiteral("LO-NEW-%1").arg(id));
        created["operatorName"] = toStd(userName);
        created["updatedAt"] = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc()));
        created["originName"] = toStd(locationName(idIn(body, "originLocationId")));
        // Without a transit stop the name is null, whereas an empty string would look like a stop
        // without a name.
        created["transitName"] = transit ? Json(toStd(locationName(transit))) : Json();
        created["destinationName"] = toStd(locationName(idIn(body, "destinationLocationId")));
        m_orders.push_back(created);
    }
    return TestResponse::json(200, created);
}

// Approves or rejects a pending category. The permission is tested before path and body, so a
// caller without it gets a 403 even for an id that does not exist.
TestResponse TestBackendFleet::handleDecision(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const TestAccount *who = m_auth.account(*user);
    if (!who || !(who->superAdmin || who->permissions.contains(QStringLiteral("driver.category.manage"))))
        return TestResponse::error(403, QStringLiteral("没有审核车辆类别的权限"));
    const QString rest = request.path.mid(kPrefix.size() + QStringLiteral("/vehicle-categories/").size());
    if (!rest.endsWith(QLatin1String("/decision"))) return TestResponse::error(404, QStringLiteral("接口不存在"));
    // For ".../vehicle-categories/12/decision" rest is "12/decision" and the first section gives
    // 12. Text that is not a number gives 0.
    const qint64 id = rest.section(QLatin1Char('/'), 0, 0).toLongLong();
    Json body;
    try {
        body = request.json();
    } catch (const JsonParseError &) {
        return badRequest(QStringLiteral("请求格式错误"));
    }
    // Requires a real boolean: "true" as a string or 1 is refused, and so is a missing key.
    if (!body.is_object() || !body["approved"].is_boolean()) return badRequest(QStringLiteral("请求格式错误"));
    // Points at the stored record, so the changes below show in the lists at once.
    Json *category = m_fieldOps.fleetRecord("vehicleCategories", id);
    if (!category) return TestResponse::error(404, QStringLiteral("车辆类别不存在"));
    // A category is decided once.
    if (category->value("status", std::string()) != "PENDING") return TestResponse::error(409, QStringLiteral("该类别申请已处理"));
    (*category)["status"] = body["approved"].get<bool>() ? "APPROVED" : "REJECTED";
    (*category)["approvedByName"] = toStd(who->displayName);
    // Replies with just the id and the new status, unlike the creates, which return the whole
    // record.
    return TestResponse::json(200, Json{{"id", id}, {"status", (*category)["status"]}});
}

// Saves one progress step of a logistics order: it finds the order in m_orders by the id in the
// path, changes it in place and returns it whole. COMPLETED is final, and a further save gets a
// 409.
TestResponse TestBackendFleet::handleLogisticsAction(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const QString rest = request.path.mid(kPrefix.size() + QStringLiteral("/logistics-orders/").size());
    if (!rest.endsWith(QLatin1String("/action"))) return TestResponse::error(404, QStringLiteral("接口不存在"));
    const qint64 id = rest.section(QLatin1Char('/'), 0, 0).toLongLong();
    Json body;
    try {
        body = request.json();
    } catch (const JsonParseError &) {
        return badRequest(QStringLiteral("请求格式错误"));
    }
    // A quantity of 0 is valid, as nothing may have been delivered yet; only a missing or
    // non-numeric one is refused.
    if (!body.is_object() || !body["actualQuantity"].is_number() || textIn(body, "status").isEmpty())
        return badRequest(QStringLiteral("请求格式错误"));
    // The statuses the progress page offers.
    static const QStringList statuses{QStringLiteral("WAITING_DISPATCH"), QStringLiteral("LOADING"),
                                      QStringLiteral("TRANSPORTING"),     QStringLiteral("AT_TRANSIT"),
                                      QStringLiteral("AT_PORT"),          QStringLiteral("SEA_TRANSPORT"),
                                      QStringLiteral("ARRIVED"),          QStringLiteral("COMPLETED")};
    if (!body["status"].is_string() || !statuses.contains(textIn(body, "status")))
        return badRequest(QStringLiteral("不支持的物流状态：%1").arg(textIn(body, "status")));
    // Iterates by reference so that the assignments reach the stored order and not a copy.
    for (Json &o : m_orders) {
        if (o.value("id", qint64(0)) != id) continue;
        if (o.value("status", std::string()) == "COMPLETED") return TestResponse::error(409, QStringLiteral("物流任务已完结"));
        o["status"] = body["status"];
        o["actualQuantity"] = body["actualQuantity"];
        // The order names who saved its last node.
        const TestAccount *who = m_auth.account(*user);
        o["operatorName"] = who ? Json(toStd(who->displayName)) : Json();
        o["updatedAt"] = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc()));
        // Reuses updatedAt so that both times of a completed order are identical.
        if (o["status"] == "COMPLETED") o["completedAt"] = o["updatedAt"];
        // A key that is absent leaves the stored value alone, while a blank one clears it to null.
        // On order 802, sending an empty vesselName and no voyageNo removes "Volta Star" but keeps
        // "VS-2612E".
        for (const char *key : {"billOfLadingNo", "vesselName", "voyageNo", "containerNo"})
            if (body.contains(key)) o[key] = textIn(body, key).isEmpty() ? Json() : body[key];
        // The first loading date is kept when the sea leg is saved again.
        if (body.contains("loadingDate") && o["loadingDate"].is_null()) o["loadingDate"] = body["loadingDate"];
        return TestResponse::json(200, o);
    }
    // Reached when no order has the id, which includes paths whose id is not a number.
    return TestResponse::error(404, QStringLiteral("物流任务不存在"));
}

} // namespace tavik::testing
