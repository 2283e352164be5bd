/*
 * Serves canned GET replies for the home page of the application under test: maintenance,
 * warehouse, procurement, field operations, restrictions, equipment, materials and production
 * figures. The constructor fills m_replies, a table from request path to JSON body, and registers
 * one shared handler, serve(), for the paths. serve() authenticates, looks up the path and returns
 * the body. Two kinds of path differ: the production dashboard is computed from the query, and the
 * equipment and material lists are filtered by a keyword. The static builders supply records with
 * fixed defaults. The handler holds this object's address, so the object must outlive its use.
 */
#include "support/test_backend_home.h"

#include <QDateTime>
#include <QUrl>

namespace tavik::testing {

namespace {

// These paths serve both as routes and as keys of m_replies, so a reply is found only if it was
// stored under exactly the path that was registered.
const QString kTaskHall = QStringLiteral("/api/v1/maintenance-orders/task-hall");
const QString kMine = QStringLiteral("/api/v1/maintenance-orders/mine");
const QString kCompleted = QStringLiteral("/api/v1/maintenance-orders/completed");
const QString kWarehouseDashboard = QStringLiteral("/api/v1/warehouse/dashboard");
const QString kWarehouseOrders = QStringLiteral("/api/v1/warehouse/orders");
const QString kProcurementDashboard = QStringLiteral("/api/v1/procurement/dashboard");
const QString kProcurementRequests = QStringLiteral("/api/v1/procurement/requests");
const QString kOverview = QStringLiteral("/api/v1/field-operations/overview");
const QString kRestrictions = QStringLiteral("/api/v1/hse/active-restrictions");
// The constructor stores no reply for this path; serve() computes one for each request.
const QString kProduction = QStringLiteral("/api/v1/reports/production-worker-dashboard");
const QString kEquipment = QStringLiteral("/api/v1/equipment");
const QString kMaterials = QStringLiteral("/api/v1/warehouse/materials");

// The time so many hours from now in UTC, as ISO text in whole seconds. A negative number gives a
// past time: at 10:00 UTC, -1 gives 09:00 and 2 gives 12:00.
QString isoIn(qint64 hours)
{
    return QDateTime::currentDateTimeUtc().addSecs(hours * 3600).toString(Qt::ISODate);
}

// The type ends up as archiveType, which tells machines from spare parts; the default suits a
// machine. Only the name and the code matter to the keyword search in serve().
Json equipment(qint64 id, const char *code, const char *name, const char *workshop, const char *type = "EQUIPMENT")
{
    return Json{{"id", id},          {"code", code},         {"name", name},       {"equipmentType", "泵类"},
                {"workshop", workshop}, {"status", "RUNNING"}, {"archiveType", type}, {"siteId", 1},
                {"siteName", "一号选矿厂"}};
}

// Only spec may be a null pointer, and it then becomes JSON null; the other texts must be real
// strings.
Json material(qint64 id, const char *code, const char *name, const char *spec, const char *category, const char *type)
{
    return Json{{"id", id},
                {"code", code},
                {"name", name},
                {"specification", spec ? Json(spec) : Json()},
                {"category", category},
                {"unit", "个"},
                {"minimumStock", 5},
                {"archiveType", type}};
}

} // namespace

// An order without an equipment name concerns no machine, so equipmentId and equipmentName are
// both null, as for order 302. Otherwise the equipment id is derived from the order id: order 301
// gets 401. The description is the title with a fixed request to hurry appended.
Json TestBackendHome::maintenanceOrder(qint64 id, const QString &orderNo, const QString &title, const QString &status,
                                       const QString &equipmentName)
{
    return Json{{"id", id},
                {"orderNo", toStd(orderNo)},
                {"siteId", 1},
                {"equipmentId", equipmentName.isEmpty() ? Json() : Json(100 + id)},
                {"publisherId", 5},
                {"publisherName", "调度 王强"},
                {"title", toStd(title)},
                {"description", toStd(title + QStringLiteral("，请尽快处理"))},
                {"priority", "HIGH"},
                {"assignmentMode", "HALL"},
                {"status", toStd(status)},
                {"equipmentName", equipmentName.isEmpty() ? Json() : Json(toStd(equipmentName))},
                {"createdAt", "2026-12-10T08:30:00Z"}};
}

// Builds an outbound order with one item per material name, each with a quantity of 2. An empty
// remark becomes null.
Json TestBackendHome::warehouseOrder(qint64 id, const QString &orderNo, const QString &status, qint64 requesterId,
                                     const QString &requesterName, const QString &remark, const QStringList &materials)
{
    // Starts as an explicit array so that an order without materials has [] and not null.
    Json items = Json::array();
    // Item ids come from the order id: order 401 with two materials gets 4010 and 4011, and order
    // 402 starts at 4020. They stay unique for up to ten materials per order. Material ids restart
    // at 500 in each order, so 500 means a bearing in 401 but diesel in 402.
    for (int i = 0; i < materials.size(); ++i)
        items.push_back(Json{{"id", id * 10 + i},
                             {"materialId", 500 + i},
                             {"materialCode", "M-" + std::to_string(500 + i)},
                             {"materialName", toStd(materials[i])},
                             {"unit", "个"},
                             {"requestedQuantity", 2}});
    return Json{{"id", id},
                {"siteId", 1},
                {"orderNo", toStd(orderNo)},
                {"type", "OUTBOUND"},
                {"status", toStd(status)},
                {"requesterId", requesterId},
                {"requesterName", toStd(requesterName)},
                {"remark", remark.isEmpty() ? Json() : Json(toStd(remark))},
                {"createdAt", "2026-12-11T09:00:00Z"},
                {"items", items}};
}

// The procurement counterpart of warehouseOrder(): the item ids follow the same scheme, with 5010
// and 5011 for request 501, while material ids start at 600 and codes read "P-600". An empty
// reason becomes null.
Json TestBackendHome::procurementRequest(qint64 id, const QString &requestNo, const QString &status, qint64 requesterId,
                                         const QString &requesterName, const QString &reason, const QStringList &materials)
{
    Json items = Json::array();
    // priceHistory is an empty array, so the key is there for readers although no earlier price
    // exists.
    for (int i = 0; i < materials.size(); ++i)
        items.push_back(Json{{"id", id * 10 + i},
                             {"materialId", 600 + i},
                             {"materialCode", "P-" + std::to_string(600 + i)},
                             {"materialName", toStd(materials[i])},
                             {"unit", "件"},
                             {"requestedQuantity", 1},
                             {"priceHistory", Json::array()}});
    return Json{{"id", id},
                {"requestNo", toStd(requestNo)},
                {"status", toStd(status)},
                {"urgency", "NORMAL"},
                {"siteId", 1},
                {"requesterId", requesterId},
                {"requesterName", toStd(requesterName)},
                {"reason", reason.isEmpty() ? Json() : Json(toStd(reason))},
                {"createdAt", "2026-12-08T10:00:00Z"},
                {"items", items}};
}

// A restriction whose warning began an hour before this call. Without a value, warningEndAt
// becomes null, an open end; a given text is passed on unchecked.
Json TestBackendHome::restriction(qint64 id, const QStringList &locations, const std::optional<QString> &warningEndAt)
{
    // Location ids depend on the restriction and the position: 801 gives 8010 and 8011, 802 gives
    // 8020 and 8021. The road that both sample restrictions list therefore has two different ids
    // and matches by name only.
    Json places = Json::array();
    for (int i = 0; i < locations.size(); ++i)
        places.push_back(Json{{"locationId", id * 10 + i}, {"locationName", toStd(locations[i])}});
    return Json{{"id", id},
                {"siteName", "北山矿区"},
                {"title", "北山采场中深孔爆破"},
                {"severity", "HIGH"},
                {"warningStartAt", toStd(isoIn(-1))},
                {"warningEndAt", warningEndAt ? Json(toStd(*warningEndAt)) : Json()},
                {"restrictedLocations", places}};
}

// Gives one of two fixed sets of figures. Only the exact text "PLANT" selects the plant; any other
// domain, even an empty one, gets the mine figures. The site id and the domain are returned as
// they came in, so a test can see what was asked for.
Json TestBackendHome::productionDashboard(qint64 siteId, const QString &domain)
{
    const bool plant = domain == QLatin1String("PLANT");
    Json metrics = Json::array();
    // The metrics differ in shape on purpose of coverage: in the plant set the last one has no
    // anomaly key, and 82 is an integer next to fractional values.
    if (plant) {
        metrics.push_back(Json{{"label", "处理量"}, {"value", 1860.5}, {"unit", "t"}, {"anomaly", false}});
        metrics.push_back(Json{{"label", "精矿品位"}, {"value", 5.8}, {"unit", "%"}, {"anomaly", true}});
        metrics.push_back(Json{{"label", "回收率"}, {"value", 82}, {"unit", "%"}});
    } else {
        // Here the second metric has no anomaly key and the third has no value, so a reader has to
        // cope with either missing.
        metrics.push_back(Json{{"label", "采剥量"}, {"value", 12400}, {"unit", "t"}, {"anomaly", false}});
        metrics.push_back(Json{{"label", "运输趟数"}, {"value", 316}});
        metrics.push_back(Json{{"label", "边坡位移"}, {"unit", "mm"}, {"anomaly", true}});
    }
    return Json{{"siteId", siteId},
                {"domain", toStd(domain)},
                {"selectedScopeName", plant ? "一号选矿厂 · 浮选车间" : "北山矿区 · 采场"},
                {"shift", plant ? "DAY" : "NIGHT"},
                {"attendanceSummary", Json{{"present", plant ? 42 : 57}, {"scheduled", plant ? 45 : 60}, {"late", 2},
                                           {"absent", 1}, {"pendingConfirmation", 3}}},
                {"equipmentCount", plant ? 86 : 41},
                {"runningEquipmentCount", plant ? 71 : 33},
                {"maintenanceEquipmentCount", plant ? 4 : 3},
                {"submittedForms", plant ? 9 : 6},
                {"expectedForms", 12},
                {"metrics", metrics},
                {"notices", Json::array({plant ? "2 号浮选机待更换叶轮" : "北山采场 14:00 爆破，注意避让"})}};
}

// Stores the replies first and registers the routes after that. With onlyUnserved set, the table
// is still filled but only the production dashboard gets a route, which leaves the other paths
// free for another part of the test server.
TestBackendHome::TestBackendHome(TestBackend &backend, TestBackendAuth &auth, bool onlyUnserved)
    : m_backend(backend), m_auth(auth)
{
    // Goes with WorkerId as the requester of the worker's own warehouse orders and procurement
    // requests.
    const QString worker = QStringLiteral("维修工 张伟");
    m_replies[kTaskHall] = Json::array({maintenanceOrder(301, QStringLiteral("WO-20261210-001"), QStringLiteral("1 号球磨机异响"),
                                                         QStringLiteral("PENDING"), QStringLiteral("1 号球磨机")),
                                        maintenanceOrder(302, QStringLiteral("WO-20261210-002"), QStringLiteral("浮选车间照明检修"),
                                                         QStringLiteral("PENDING")),
                                        maintenanceOrder(303, QStringLiteral("WO-20261211-003"), QStringLiteral("渣浆泵密封漏水"),
                                                         QStringLiteral("PENDING"), QStringLiteral("3 号渣浆泵"))});
    // One order in each of three stages: in progress, waiting for confirmation and completed.
    m_replies[kMine] = Json::array({maintenanceOrder(311, QStringLiteral("WO-20261208-011"), QStringLiteral("皮带机跑偏调整"),
                                                     QStringLiteral("IN_PROGRESS"), QStringLiteral("2 号皮带机")),
                                    maintenanceOrder(312, QStringLiteral("WO-20261207-012"), QStringLiteral("给矿泵更换叶轮"),
                                                     QStringLiteral("WAITING_CONFIRMATION"), QStringLiteral("给矿泵")),
                                    maintenanceOrder(313, QStringLiteral("WO-20261205-013"), QStringLiteral("破碎机衬板更换"),
                                                     QStringLiteral("COMPLETED"), QStringLiteral("颚式破碎机"))});
    // Order 313 is also in the list under kMine; the two copies are separate, so a change to one
    // has to be made in the other.
    m_replies[kCompleted] = Json::array({maintenanceOrder(313, QStringLiteral("WO-20261205-013"), QStringLiteral("破碎机衬板更换"),
                                                          QStringLiteral("COMPLETED"), QStringLiteral("颚式破碎机"))});
    // These figures are set by hand and not counted from the order list: pendingApprovalCount is
    // 5, while the list below has one order in that state.
    m_replies[kWarehouseDashboard] = Json{{"warehouseCount", 3},  {"stockSkuCount", 1284},      {"lowStockCount", 17},
                                          {"pendingApprovalCount", 5}, {"pendingExecutionCount", 8}, {"dieselQuantity", 12650.25}};
    // Orders 401 and 402 belong to the worker and 403 to another requester, so a view limited to
    // one's own orders differs from the full list.
    m_replies[kWarehouseOrders] = Json::array(
        {warehouseOrder(401, QStringLiteral("CK-20261211-001"), QStringLiteral("PENDING_APPROVAL"), WorkerId, worker,
                        QStringLiteral("球磨机 检修领料"), {QStringLiteral("轴承 6312"), QStringLiteral("密封圈")}),
         warehouseOrder(402, QStringLiteral("CK-20261209-002"), QStringLiteral("COMPLETED"), WorkerId, worker,
                        QStringLiteral("柴油领用"), {QStringLiteral("0# 柴油")}),
         warehouseOrder(403, QStringLiteral("CK-20261210-003"), QStringLiteral("APPROVED"), 3,
                        QStringLiteral("仓库管理员 李娜"), QStringLiteral("球磨机备件 移库"), {QStringLiteral("衬板")})});
    m_replies[kProcurementDashboard] = Json{{"draftItemCount", 2},      {"pendingApprovalCount", 4}, {"pendingPurchaseCount", 3},
                                            {"purchasingCount", 2},     {"transportCount", 1},       {"inboundPendingCount", 1},
                                            {"completedCount", 26},     {"pendingMaterialRequestCount", 2}};
    m_replies[kProcurementRequests] = Json::array(
        {procurementRequest(501, QStringLiteral("CG-20261208-001"), QStringLiteral("PENDING_APPROVAL"), WorkerId, worker,
                            QStringLiteral("渣浆泵备件补充"), {QStringLiteral("渣浆泵叶轮"), QStringLiteral("机械密封")}),
         procurementRequest(502, QStringLiteral("CG-20261201-002"), QStringLiteral("COMPLETED"), WorkerId, worker,
                            QStringLiteral("劳保用品"), {QStringLiteral("安全帽")})});
    // Holds only the dashboard counts and no record lists.
    m_replies[kOverview] = Json{{"dashboard", Json{{"pendingDriverTasks", 4},
                                                   {"activeDriverTasks", 6},
                                                   {"activeLogisticsOrders", 3},
                                                   {"pendingHrRequests", 2},
                                                   {"tonightMealOrders", 37},
                                                   {"pendingComplaints", 1}}}};
    // The end times are worked out once, in this constructor, so both restrictions are active at
    // first and run out two and three hours later.
    m_replies[kRestrictions] = Json::array(
        {restriction(801, {QStringLiteral("北山采场"), QStringLiteral("东侧运输道路")}, isoIn(2)),
         restriction(802, {QStringLiteral("东侧运输道路"), QStringLiteral("炸药库")}, isoIn(3))});
    // The last entry is a spare part with the same name as material 601, so a search for "6312"
    // finds a record in both lists.
    m_replies[kEquipment] = Json::array({equipment(101, "EQ-BM-001", "1 号球磨机", "磨浮车间"),
                                         equipment(102, "EQ-SP-003", "3 号渣浆泵", "磨浮车间"),
                                         equipment(103, "SP-BR-6312", "轴承 6312", "备件库", "SPARE_PART")});
    // The diesel entry has no specification, which covers the null case.
    m_replies[kMaterials] = Json::array({material(601, "M-6312", "轴承 6312", "6312-2RS", "轴承", "SPARE_PART"),
                                         material(602, "M-DIESEL", "0# 柴油", nullptr, "油料", "CONSUMABLE"),
                                         material(603, "M-LINER", "球磨机衬板", "Φ3.2m", "耐磨件", "MATERIAL")});

    // All routes share this one handler; serve() tells them apart by the request path.
    const auto handler = [this](const TestRequest &request) { return serve(request); };
    m_backend.route("GET", kProduction, handler);
    if (onlyUnserved) return;
    for (const QString &path : {kTaskHall, kMine, kCompleted, kWarehouseDashboard, kWarehouseOrders, kProcurementDashboard,
                                kProcurementRequests, kOverview, kRestrictions, kEquipment, kMaterials})
        m_backend.route("GET", path, handler);
}

// Answers every path registered above. Without a valid login the reply is a refusal, whatever the
// path.
TestResponse TestBackendHome::serve(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    if (request.path == kProduction) {
        // A reply stored under this path takes precedence over the computed one.
        if (m_replies.contains(kProduction)) return TestResponse::json(200, m_replies[kProduction]);
        // A siteId that is not a number reads as 0 and is returned as such.
        return TestResponse::json(200, productionDashboard(request.queryValue(QStringLiteral("siteId")).toLongLong(),
                                                           request.queryValue(QStringLiteral("domain"))));
    }
    const Json &reply = m_replies[request.path];
    // Only these two lists can be searched. If the stored reply is not an array, the filter is
    // skipped and the reply goes out as it is.
    if ((request.path == kEquipment || request.path == kMaterials) && reply.is_array()) {
        // Form encoding: a blank travels as "+".
        QString keyword;
        // Only the part after the eight characters of "keyword=" is decoded. The plus signs are
        // replaced before the percent decoding, so a real plus, sent as "%2B", survives: "a+b%2Bc"
        // becomes "a b+c". If the key occurs twice, the last one counts.
        for (const QString &pair : request.query.split(QLatin1Char('&')))
            if (pair.startsWith(QLatin1String("keyword=")))
                keyword = QUrl::fromPercentEncoding(pair.mid(8).replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
        // Both sides are lowered, so "eq-bm" finds "EQ-BM-001".
        keyword = keyword.toLower();
        Json hits = Json::array();
        for (const Json &record : reply) {
            // Name and code are joined with a blank and searched as one text. The specification is
            // not part of it, so "2RS" finds no material.
            const QString text = toQString(record.value("name", std::string())) + QLatin1Char(' ') +
                                 toQString(record.value("code", std::string()));
            // The keyword has to occur as one piece, blanks included. An empty or missing keyword
            // returns the whole list.
            if (keyword.isEmpty() || text.toLower().contains(keyword)) hits.push_back(record);
        }
        return TestResponse::json(200, hits);
    }
    // The remaining paths return their stored reply unchanged and ignore the query.
    return TestResponse::json(200, reply);
}

} // namespace tavik::testing
