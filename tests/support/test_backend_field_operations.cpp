/*
 * Plays the field operations service from memory: an overview built per account, the contact list,
 * the driver workspaces, the events that drivers, loaders and checkers post, and the actions on
 * transport tasks. Vehicles, partners, categories and tasks live in m_fleet; sessions, loads,
 * hauls, verifications and wages live in one workspace per account. A haul is stored waiting for a
 * scan; when a checker posts the same QR text, verify() finds it, marks it and lets
 * countVerifiedTrip() raise the task's and the driver's figures. Replies are kept by client event
 * id, so a resent event changes nothing a second time.
 */
#include "support/test_backend_field_operations.h"

#include "core/time/iso_time.h"

#include <QDateTime>

namespace tavik::testing {

namespace {

const QString kPrefix = QStringLiteral("/api/v1/field-operations");
// Task paths are cut at the length of this text, so it has to end with the slash for the id to
// come first in what is left.
const QString kTaskActionPrefix = QStringLiteral("/api/v1/field-operations/driver-tasks/");
// Tonnes a truck carries per trip in the samples.
constexpr double kTonnesPerTrip = 32.5;

// overview() gives each of these keys an empty array before the parts run, so a reader finds the
// list even when no part fills it.
const char *const kOverviewLists[] = {"plantForms",      "mineForms",  "recentSubmissions", "locations", "vehicleCategories",
                                      "fleetPartners",   "vehicles",   "driverTasks",       "logisticsOrders",
                                      "hrRequests",      "attendance", "payroll",           "mealPlans", "mealOrders",
                                      "complaints"};

// Text that does not parse becomes a null value, which textOf and intOf read as having no keys. A
// handler that needs an object tests for it itself.
Json parsedBody(const TestRequest &request)
{
    try {
        return request.json();
    } catch (const JsonParseError &) {
        return Json();
    }
}

// Returns the text untrimmed; a missing key, a value of another type and a body that is no object
// give an empty string.
QString textOf(const Json &body, const char *key)
{
    if (!body.is_object()) return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

// Gives 0 for a missing key and for values such as "5" or 5.0, which are not JSON integers. No
// fleet sample has id 0, so a lookup with it finds nothing there.
qint64 intOf(const Json &body, const char *key)
{
    if (!body.is_object()) return 0;
    const auto it = body.find(key);
    return it != body.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

QString nowIso()
{
    return formatIsoUtc(QDateTime::currentDateTimeUtc());
}

// The sample tables write 0 for "none"; a reader of the JSON gets null instead.
Json nullable(qint64 value)
{
    return value ? Json(value) : Json();
}

// Zero ids and null names turn into JSON null. The checks on the texts are needed because a JSON
// string cannot be built from a null pointer; a parameter without such a check must be given a
// text.
Json vehicle(qint64 id, qint64 siteId, const char *siteName, const char *ownerType, qint64 partnerId,
             const char *partnerName, qint64 categoryId, const char *categoryName, const char *vehicleNo,
             const char *modelName, const char *status, qint64 driverId, const char *driverName)
{
    Json v = Json::object();
    v["id"] = id;
    v["siteId"] = nullable(siteId);
    v["siteName"] = siteName ? Json(siteName) : Json();
    v["ownerType"] = ownerType;
    v["partnerId"] = nullable(partnerId);
    v["partnerName"] = partnerName ? Json(partnerName) : Json();
    v["categoryId"] = categoryId;
    v["categoryName"] = categoryName;
    v["vehicleNo"] = vehicleNo;
    v["modelName"] = modelName ? Json(modelName) : Json();
    v["status"] = status;
    v["currentDriverId"] = nullable(driverId);
    v["currentDriverName"] = driverName ? Json(driverName) : Json();
    return v;
}

// driverTasks() fills this by position, so inserting or moving a field shifts the values that
// follow it in each sample. A siteId or driverId of 0 and a null siteName, partnerName or
// driverName mean none; the other texts must be set.
struct TaskSpec {
    qint64 id;
    const char *taskNo;
    qint64 siteId;
    const char *siteName;
    qint64 vehicleId;
    const char *vehicleNo;
    const char *ownerType;
    const char *partnerName;
    qint64 driverId;
    const char *driverName;
    const char *origin;
    const char *destination;
    const char *workContent;
    int planned;
    int completed;
    const char *status;
};

Json task(const TaskSpec &s)
{
    Json t = Json::object();
    t["id"] = s.id;
    t["siteId"] = nullable(s.siteId);
    t["siteName"] = s.siteName ? Json(s.siteName) : Json();
    t["taskNo"] = s.taskNo;
    t["vehicleId"] = s.vehicleId;
    t["vehicleNo"] = s.vehicleNo;
    t["vehicleModel"] = Json();
    t["categoryName"] = "自卸车";
    t["ownerType"] = s.ownerType;
    t["partnerName"] = s.partnerName ? Json(s.partnerName) : Json();
    t["driverId"] = nullable(s.driverId);
    t["driverName"] = s.driverName ? Json(s.driverName) : Json();
    t["originLocationId"] = 301;
    t["originName"] = s.origin;
    t["destinationLocationId"] = 302;
    t["destinationName"] = s.destination;
    t["workContent"] = s.workContent;
    t["plannedTrips"] = s.planned;
    t["completedTrips"] = s.completed;
    // Quantity and income follow from the completed trips, in the same steps that
    // countVerifiedTrip() adds later: 12 trips give 12 × 32.5 = 390.0 and 12 × 18.0 = 216.0.
    t["totalQuantity"] = s.completed * kTonnesPerTrip;
    t["unitPrice"] = 18.0;
    t["totalIncome"] = s.completed * 18.0;
    t["status"] = s.status;
    t["acceptedAt"] = Json();
    t["startedAt"] = Json();
    t["completedAt"] = Json();
    t["updatedAt"] = "2026-12-14T06:30:00.000Z";
    return t;
}

// Builds the person block nested in a wage record; only the id, number and name vary, and the rest
// places the person at the mine site.
Json person(qint64 userId, const char *employeeNo, const char *name)
{
    return Json{{"userId", userId},       {"employeeNo", employeeNo}, {"displayName", name},
                {"workforceOrigin", "LOCAL"}, {"accountStatus", "ACTIVE"}, {"siteId", TestBackendFieldOperations::MineSiteId},
                {"siteName", "北山矿区"},   {"teamName", "运输一班"},  {"shiftCode", "DAY"},
                {"roleNames", Json::array({"司机"})}};
}

} // namespace

TestBackendFieldOperations::TestBackendFieldOperations(TestBackend &backend, TestBackendAuth &auth)
    : m_backend(backend), m_auth(auth)
{
    m_fleet["vehicleCategories"] = vehicleCategories();
    m_fleet["fleetPartners"] = fleetPartners();
    m_fleet["vehicles"] = vehicles();
    m_fleet["driverTasks"] = driverTasks();
    // Locations are built afresh on each call, while the other lists are copied from m_fleet at
    // that moment, so the overview shows the effect of the task actions so far. Tasks are filtered
    // by account; the vehicle, partner and category lists go out whole.
    addOverviewPart(QStringLiteral("fleet"), [this](Json &overview, qint64 accountId) {
        overview["locations"] = locations();
        for (const char *list : {"vehicleCategories", "fleetPartners", "vehicles"}) overview[list] = m_fleet[list];
        overview["driverTasks"] = Json::array();
        for (const Json &t : m_fleet["driverTasks"])
            if (taskVisibleTo(t, accountId)) overview["driverTasks"].push_back(t);
    });
    m_backend.route("GET", kPrefix + QStringLiteral("/overview"), [this](const TestRequest &request) {
        const std::optional<qint64> user = m_auth.authenticate(request);
        if (!user) return TestBackendAuth::unauthorized();
        return TestResponse::json(200, overview(*user));
    });
    m_backend.route("GET", QStringLiteral("/api/v1/communication/contacts"), [this](const TestRequest &request) {
        if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
        return TestResponse::json(200, contacts());
    });
    m_backend.route("GET", kPrefix + QStringLiteral("/driver-workspace"),
                    [this](const TestRequest &request) { return handleWorkspace(request); });
    // One handler serves these paths and tells them apart by how the path ends. A path added here
    // needs its own branch in handleEvent(); without one it would be stored as a haul.
    for (const char *path : {"/driver-work-sessions", "/driver-work-sessions/end", "/driver-load-events",
                             "/driver-haul-events", "/driver-haul-events/verify"})
        m_backend.route("POST", kPrefix + QString::fromLatin1(path),
                        [this](const TestRequest &request) { return handleEvent(request); });
    m_backend.routePrefix("POST", kTaskActionPrefix, [this](const TestRequest &request) { return handleTaskAction(request); });
}

void TestBackendFieldOperations::addSampleAccounts(TestBackendAuth &auth)
{
    const QStringList modules{QStringLiteral("HOME"), QStringLiteral("FIELD_OPERATIONS"), QStringLiteral("WORKFEED"),
                              QStringLiteral("COMMUNICATION")};
    // Each account gets the right to view tasks plus the keys passed in, and both the mine and
    // site 1 as data areas. What it may do with tasks in this backend rests on the permission
    // keys, not on the role name.
    auto account = [&](qint64 id, const char *no, const char *password, const char *name, const char *roleName,
                       const QStringList &keys) {
        TestAccount a;
        a.id = id;
        a.siteId = MineSiteId;
        a.siteName = QStringLiteral("北山矿区");
        a.employeeNo = QString::fromUtf8(no);
        a.password = QString::fromUtf8(password);
        a.displayName = QString::fromUtf8(name);
        a.role = QStringLiteral("EMPLOYEE");
        a.emailAddress = a.employeeNo + QStringLiteral("@dev.invalid");
        a.phoneNumber = TestBackendAuth::samplePhoneNumber(id);
        a.roleNames = {QString::fromUtf8(roleName)};
        a.modules = modules;
        a.permissions = QStringList{QStringLiteral("driver.task.view")} + keys;
        a.dataScopes = {QStringLiteral("SITE")};
        a.dataAreas = {{MineSiteId, QStringLiteral("北山矿区")}, {1, QStringLiteral("一号选矿厂")}};
        auth.addAccount(a);
    };
    // Drivers work the tasks the dispatcher assigns them; they do not claim open ones.
    const QStringList driver{QStringLiteral("driver.haul.start")};
    // Without the right to accept tasks, a driver account does not see task 704, which is open,
    // and an ACCEPT on it is refused with 403. The assigned task 705 can still be accepted by its
    // own driver.
    account(DriverId, "driver01", "dev-password-5", "司机 赵磊", "运输司机", driver);
    account(LoaderId, "loader01", "dev-password-6", "挖机手 孙浩", "挖机操作员", {QStringLiteral("driver.load.record")});
    account(CheckerId, "checker01", "dev-password-7", "核对员 Ama Owusu", "趟次核对员", {QStringLiteral("driver.haul.verify")});
    account(SecondDriverId, "driver02", "dev-password-8", "司机 Kofi Boateng", "运输司机", driver);
}

// A part under a name already present replaces the earlier one and keeps its place in the order; a
// new name goes last. Order matters because overview() runs the parts one after another on the
// same object, so a later part can overwrite what an earlier one wrote. Adding a part named
// "fleet" therefore takes the place of the one set in the constructor.
void TestBackendFieldOperations::addOverviewPart(const QString &name, OverviewPart part)
{
    for (auto &entry : m_parts) {
        if (entry.first == name) {
            entry.second = std::move(part);
            return;
        }
    }
    m_parts.append({name, std::move(part)});
}

// Starts from zero counts and empty lists, lets each part write into the object, and only then
// counts the tasks, so the two task counts come from the filtered list. For the account DriverId
// the samples give 1 pending (705) and 2 active (701 and 702); the finished 706 is listed but
// counted in neither.
Json TestBackendFieldOperations::overview(qint64 accountId) const
{
    Json o = Json::object();
    o["dashboard"] = Json{{"pendingDriverTasks", 0}, {"activeDriverTasks", 0}, {"activeLogisticsOrders", 0},
                          {"pendingHrRequests", 0},  {"tonightMealOrders", 0}, {"pendingComplaints", 0},
                          {"activeForms", 0},        {"todaySubmissions", 0}};
    for (const char *key : kOverviewLists) o[key] = Json::array();
    for (const auto &[name, part] : m_parts) part(o, accountId);
    // The counts of the tasks the caller reads, so that the home page agrees with the terminal.
    qint64 pending = 0;
    qint64 active = 0;
    for (const Json &t : o["driverTasks"]) {
        const std::string status = t.value("status", std::string());
        if (status == "PENDING_ASSIGNMENT" || status == "ASSIGNED") ++pending;
        if (status == "ACCEPTED" || status == "IN_PROGRESS") ++active;
    }
    // Overwrites whatever a part put under these two keys; the other dashboard counts keep what
    // the parts set, or zero.
    o["dashboard"]["pendingDriverTasks"] = pending;
    o["dashboard"]["activeDriverTasks"] = active;
    return o;
}

// Decides which tasks the overview shows an account. The create right and being the task's driver
// open it in any status; an open task also shows to accounts that may accept tasks, and one under
// way to those that record loads. The loader account thus sees 701, 702 and 703 of the samples,
// the checker account none.
bool TestBackendFieldOperations::taskVisibleTo(const Json &task, qint64 accountId) const
{
    const TestAccount *who = m_auth.account(accountId);
    if (!who) return true; // a caller the samples do not know reads everything
    // A super admin holds each right asked for, so the rules below need no case of their own for
    // it.
    const auto holds = [who](const char *key) { return who->superAdmin || who->permissions.contains(QLatin1String(key)); };
    const std::string status = task.value("status", std::string());
    // An open task holds null here, which equals no account id, so the driver comparison fails for
    // it.
    const Json driver = task.value("driverId", Json());
    if (holds("driver.task.create") || driver == Json(accountId)) return true;
    if (status == "PENDING_ASSIGNMENT" && driver.is_null() && holds("driver.task.accept")) return true;
    // An excavator loads the trucks of every task under way.
    return (status == "ACCEPTED" || status == "IN_PROGRESS") && holds("driver.load.record");
}

// Gives a pointer into the stored list, so writing through it changes the data the overview sends.
// Adding to that list or removing from it may move its records; look the record up again
// afterwards. Null means no record has the id.
Json *TestBackendFieldOperations::fleetRecord(const char *list, qint64 id)
{
    for (Json &r : m_fleet[list])
        if (r.value("id", qint64(0)) == id) return &r;
    return nullptr;
}

// Reads the list with at(), which throws for a name m_fleet lacks, where the other overload would
// add a null entry under that name.
const Json *TestBackendFieldOperations::fleetRecord(const char *list, qint64 id) const
{
    for (const Json &r : m_fleet.at(list))
        if (r.value("id", qint64(0)) == id) return &r;
    return nullptr;
}

// An id counts as taken when any list of m_fleet holds it, so a new vehicle, say, does not share
// its id with a task or a partner.
qint64 TestBackendFieldOperations::newFleetId()
{
    return nextFreeId(m_lastFleetId, [this](qint64 id) {
        for (const auto &[name, list] : m_fleet.items())
            if (hasRecordId(list, id)) return true;
        return false;
    });
}

// The sample tasks carry 301 and 302 as origin and destination ids, so these two records have to
// stay. The port belongs to no site, which 0 and a null name turn into JSON null.
Json TestBackendFieldOperations::locations()
{
    auto location = [](qint64 id, qint64 siteId, const char *siteName, const char *type, const char *code, const char *name) {
        return Json{{"id", id},     {"siteId", nullable(siteId)}, {"siteName", siteName ? Json(siteName) : Json()},
                    {"type", type}, {"code", code},               {"name", name},
                    {"active", true}};
    };
    return Json::array({location(301, MineSiteId, "北山矿区", "WORK_SITE", "BS-WS-01", "北山采场1号台阶"),
                        location(302, MineSiteId, "北山矿区", "STORAGE", "BS-ST-01", "北山原矿堆场"),
                        location(303, MineSiteId, "北山矿区", "WORK_SITE", "BS-WS-02", "北山排土场"),
                        location(304, 1, "一号选矿厂", "STORAGE", "P1-ST-01", "一号选矿厂原矿仓"),
                        location(305, 2, "二号选矿厂", "TRANSFER", "P2-TR-01", "二号选矿厂中转站"),
                        location(306, 0, nullptr, "PORT", "PORT-TEMA", "特马港")});
}

// The vehicles refer to 401 and 402. The other two show a request that still waits, with no
// approvedByName, and one turned down, where that name is filled.
Json TestBackendFieldOperations::vehicleCategories()
{
    auto category = [](qint64 id, qint64 siteId, const char *siteName, const char *name, const char *status,
                       const char *requestedBy, const char *approvedBy) {
        return Json{{"id", id},
                    {"siteId", nullable(siteId)},
                    {"siteName", siteName ? Json(siteName) : Json()},
                    {"name", name},
                    {"status", status},
                    {"requestedByName", requestedBy ? Json(requestedBy) : Json()},
                    {"approvedByName", approvedBy ? Json(approvedBy) : Json()}};
    };
    return Json::array({category(401, MineSiteId, "北山矿区", "自卸车", "APPROVED", nullptr, nullptr),
                        category(402, MineSiteId, "北山矿区", "挖掘机", "APPROVED", nullptr, nullptr),
                        category(403, 1, "一号选矿厂", "洒水车", "PENDING", "调度 周强", nullptr),
                        category(404, 2, "二号选矿厂", "平板拖车", "REJECTED", "调度 Yaw Darko", "车队经理 王军")});
}

// vehicles() names these ids and repeats the partner's name as text, as driverTasks() does with
// the name, so a change of name has to be made in all three. The second partner has a null phone
// number.
Json TestBackendFieldOperations::fleetPartners()
{
    return Json::array({Json{{"id", 501}, {"siteId", MineSiteId}, {"siteName", "北山矿区"}, {"name", "金沙运输合作社"},
                             {"contactName", "Kwaku Danso"}, {"phoneNumber", "+233 24 555 0101"}, {"active", true}},
                        Json{{"id", 502}, {"siteId", 1}, {"siteName", "一号选矿厂"}, {"name", "远通重卡租赁"},
                             {"contactName", "刘洋"}, {"phoneNumber", nullptr}, {"active", true}}});
}

// Trucks have category 401 and excavators 402. Vehicles marked INTERNAL pass 0 and null as their
// partner. 601 and 611 are the pair that the sample loads and hauls name, so their ids and numbers
// must match those in addSampleWorkspaces().
Json TestBackendFieldOperations::vehicles()
{
    return Json::array({
        vehicle(601, MineSiteId, "北山矿区", "INTERNAL", 0, nullptr, 401, "自卸车", "矿A-1021", "陕汽 X3000", "WORKING",
                DriverId, "司机 赵磊"),
        vehicle(602, MineSiteId, "北山矿区", "EXTERNAL", 501, "金沙运输合作社", 401, "自卸车", "GT-8866-21", nullptr,
                "ASSIGNED", SecondDriverId, "司机 Kofi Boateng"),
        vehicle(603, 1, "一号选矿厂", "EXTERNAL", 502, "远通重卡租赁", 401, "自卸车", "矿B-2031", "重汽 豪沃", "AVAILABLE", 0,
                nullptr),
        vehicle(604, 2, "二号选矿厂", "INTERNAL", 0, nullptr, 401, "自卸车", "矿B-2040", nullptr, "MAINTENANCE", 0, nullptr),
        vehicle(611, MineSiteId, "北山矿区", "INTERNAL", 0, nullptr, 402, "挖掘机", "C-01", "三一 SY365H", "WORKING", LoaderId,
                "挖机手 孙浩"),
        vehicle(612, MineSiteId, "北山矿区", "INTERNAL", 0, nullptr, 402, "挖掘机", "C-02", nullptr, "AVAILABLE", 0, nullptr),
        vehicle(613, 2, "二号选矿厂", "EXTERNAL", 502, "远通重卡租赁", 402, "挖掘机", "C-03", "卡特 336", "MAINTENANCE", 0, nullptr),
    });
}

// Covers each status that handleTaskAction() knows, so every action has a task to start from; 706
// is completed and 707 cancelled, and both refuse all actions. Task 702 with its 12 trips is the
// one the sample hauls belong to, and its income of 216.0 equals the trip income in the driver's
// sample wage.
Json TestBackendFieldOperations::driverTasks()
{
    const char *pit = "北山采场1号台阶";
    const char *stock = "北山原矿堆场";
    return Json::array({
        task({701, "DT-20261214-001", MineSiteId, "北山矿区", 601, "矿A-1021", "INTERNAL", nullptr, DriverId, "司机 赵磊", pit,
              stock, "C-01 装载原矿，运往北山原矿堆场", 40, 0, "ACCEPTED"}),
        task({702, "DT-20261214-002", MineSiteId, "北山矿区", 601, "矿A-1021", "INTERNAL", nullptr, DriverId, "司机 赵磊", pit,
              "北山排土场", "C-02 装载废石，运往排土场", 30, 12, "IN_PROGRESS"}),
        task({703, "DT-20261214-003", MineSiteId, "北山矿区", 602, "GT-8866-21", "EXTERNAL", "金沙运输合作社", SecondDriverId,
              "司机 Kofi Boateng", pit, stock, "C-01 装载原矿", 35, 9, "IN_PROGRESS"}),
        task({704, "DT-20261214-004", 1, "一号选矿厂", 603, "矿B-2031", "EXTERNAL", "远通重卡租赁", 0, nullptr, stock,
              "一号选矿厂原矿仓", "原矿转运至一号选矿厂", 20, 0, "PENDING_ASSIGNMENT"}),
        task({705, "DT-20261214-005", MineSiteId, "北山矿区", 601, "矿A-1021", "INTERNAL", nullptr, DriverId, "司机 赵磊", stock,
              "一号选矿厂原矿仓", "原矿转运", 10, 0, "ASSIGNED"}),
        task({706, "DT-20261213-011", MineSiteId, "北山矿区", 601, "矿A-1021", "INTERNAL", nullptr, DriverId, "司机 赵磊", pit,
              stock, "C-01 装载原矿", 40, 40, "COMPLETED"}),
        task({707, "DT-20261213-012", 0, nullptr, 602, "GT-8866-21", "EXTERNAL", "金沙运输合作社", SecondDriverId,
              "司机 Kofi Boateng", stock, "特马港", "精矿外运", 5, 1, "CANCELLED"}),
    });
}

Json TestBackendFieldOperations::contacts()
{
    // An account's number is the one of its account; the others are people without a sign-in.
    auto contact = [](qint64 id, const char *name, qint64 siteId, const char *siteName, const char *role,
                      const char *phone = nullptr) {
        Json c = Json::object();
        c["id"] = id;
        c["displayName"] = name;
        // Unlike the fleet records, a contact without a site or a number lacks the key altogether
        // instead of carrying null.
        if (siteId) c["siteId"] = siteId;
        if (siteName) c["siteName"] = siteName;
        c["role"] = role;
        // A number passed in wins; otherwise it comes from the id, by the same call that fills the
        // account's number in addSampleAccounts().
        const QString number = phone ? QString::fromUtf8(phone) : TestBackendAuth::samplePhoneNumber(id);
        if (!number.isEmpty()) c["phoneNumber"] = toStd(number);
        return c;
    };
    return Json::array({
        contact(1, "系统管理员", 1, "一号选矿厂", "ADMIN"),
        contact(2, "维修工 张伟", 1, "一号选矿厂", "MAINTENANCE_WORKER"),
        contact(3, "仓库管理员 李娜", 1, "一号选矿厂", "WAREHOUSE_KEEPER"),
        contact(DriverId, "司机 赵磊", MineSiteId, "北山矿区", "EMPLOYEE"),
        contact(SecondDriverId, "司机 Kofi Boateng", MineSiteId, "北山矿区", "EMPLOYEE"),
        contact(LoaderId, "挖机手 孙浩", MineSiteId, "北山矿区", "EMPLOYEE"),
        contact(CheckerId, "核对员 Ama Owusu", MineSiteId, "北山矿区", "EMPLOYEE"),
        contact(31, "采购员 陈静", 2, "二号选矿厂", "PURCHASER", "+233 24 300 0031"),
        contact(32, "物流员 Yaw Darko", 2, "二号选矿厂", "LOGISTICS_WORKER", "+233 24 300 0032"),
        contact(33, "数据员 吴敏", 0, nullptr, "DATA_CLERK"),
        contact(34, "车队经理 王军", MineSiteId, "北山矿区", "MANAGER", "+233 24 300 0034"),
        contact(35, "调度 何军", 0, nullptr, "LOGISTICS_WORKER"),
    });
}

void TestBackendFieldOperations::addSampleWorkspaces()
{
    // Sample events are dated today in UTC because workspace() counts only entries whose time
    // starts with that date; a fixed day would leave the day's counts at 0.
    const QString today = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd"));
    auto at = [&](const char *time) { return toStd(today + QLatin1Char('T') + QString::fromLatin1(time) + QStringLiteral("Z")); };
    // Makes an open session without a task; the driver's sample is changed below into an ended one
    // that has a task.
    auto session = [&](qint64 id, qint64 driverId, const char *eventId, qint64 vehicleId, const char *vehicleNo) {
        return Json{{"id", id},           {"driverId", driverId},     {"clientEventId", eventId},
                    {"status", "ACTIVE"}, {"taskId", nullptr},        {"taskNo", nullptr},
                    {"vehicleId", vehicleId}, {"vehicleNo", vehicleNo}, {"driverName", nullptr},
                    {"clientStartedAt", at("06:05:00.000")}, {"endedAt", nullptr}};
    };
    auto load = [&](qint64 id, const char *code, const char *status, const char *time) {
        return Json{{"id", id},
                    {"taskId", 702},
                    {"taskNo", "DT-20261214-002"},
                    {"operatorId", LoaderId},
                    {"operatorName", "挖机手 孙浩"},
                    {"excavatorVehicleId", 611},
                    {"excavatorVehicleNo", "C-01"},
                    {"truckVehicleId", 601},
                    {"truckVehicleNo", "矿A-1021"},
                    {"clientEventId", toStd(QStringLiteral("load-%1-sample-%2").arg(LoaderId).arg(id))},
                    {"matchedHaulEventId", nullptr},
                    {"visibleCode", code},
                    {"status", status},
                    {"clientOccurredAt", at(time)}};
    };
    auto haul = [&](qint64 id, const char *code, const char *status, const char *time) {
        const QString eventId = QStringLiteral("haul-%1-sample-%2").arg(DriverId).arg(id);
        // The text splits at '|' into pieces counted from 0: 1 is the event id, 3 the task, 4 and
        // 5 the excavator's id and number, 6 and 7 the truck's, 8 the driver's id. recordHaul()
        // reads pieces 5 to 7 and verify() pieces 1, 5 and 7, so a piece added before these would
        // shift what both read.
        const QString payload = QStringLiteral("TAVIK1|%1|3|702|611|C-01|601|矿A-1021|%2|1765700000000|%3")
                                    .arg(eventId).arg(DriverId).arg(id * 7919);
        return Json{{"id", id},
                    {"taskId", 702},
                    {"taskNo", "DT-20261214-002"},
                    {"sessionId", 8001},
                    {"driverId", DriverId},
                    {"driverName", "司机 赵磊"},
                    {"excavatorVehicleId", 611},
                    {"excavatorVehicleNo", "C-01"},
                    {"truckVehicleId", 601},
                    {"truckVehicleNo", "矿A-1021"},
                    {"clientEventId", toStd(eventId)},
                    {"qrPayload", toStd(payload)},
                    {"visibleCode", code},
                    {"status", status},
                    {"clientOccurredAt", at(time)}};
    };
    // A verification's id is 100 above that of its haul: 9201 points to 9101, and its
    // haulClientEventId is built with 9101 too, so it equals the haul's own clientEventId.
    auto verification = [&](qint64 id, const char *code, const char *status, const char *message, const char *time) {
        return Json{{"id", id},
                    {"haulEventId", id - 100},
                    {"verifierId", CheckerId},
                    {"verifierName", "核对员 Ama Owusu"},
                    {"haulClientEventId", toStd(QStringLiteral("haul-%1-sample-%2").arg(DriverId).arg(id - 100))},
                    {"clientEventId", toStd(QStringLiteral("scan-%1-sample-%2").arg(CheckerId).arg(id))},
                    {"visibleCode", code},
                    {"status", status},
                    {"resultMessage", message ? Json(message) : Json()},
                    {"clientScannedAt", at(time)},
                    {"verifiedAt", nullptr}};
    };
    // The estimate is the sum of its parts. Driver: 1200.0 + 216.0 + 0.0 - 25.5 = 1390.5, where
    // 216.0 is 12 trips at 18.0. Loader: 1500.0 + 123.5 = 1623.5, where 123.5 is 19 loads at 6.5.
    // The incomes are passed in, not computed from the counts, so change both together.
    auto wage = [&](qint64 userId, const char *no, const char *name, const char *mode, double base, double trips,
                    double loads, double adjustment, int tripCount, int loadCount) {
        return Json{{"siteId", MineSiteId},        {"siteName", "北山矿区"},       {"userId", userId},
                    {"userName", name},            {"person", person(userId, no, name)}, {"wageMode", mode},
                    {"baseAmount", base},          {"tripRate", 18.0},            {"loadRate", 6.5},
                    {"tripIncome", trips},         {"loadIncome", loads},         {"adjustmentAmount", adjustment},
                    {"estimatedAmount", base + trips + loads + adjustment},       {"workedDays", 12},
                    {"completedTrips", tripCount}, {"completedLoads", loadCount}};
    };

    // Each reference is finished with before the next account's workspace is asked for, so it does
    // not matter if adding a workspace moves the earlier ones. Whole arrays are assigned, so a
    // second call resets these lists instead of doubling them.
    Workspace &driver = workspaceOf(DriverId);
    // The driver worked task 702 this morning and is not at work now: task 701 waits to be started.
    Json morning = session(8001, DriverId, "work-21-sample-8001", 601, "矿A-1021");
    morning["status"] = "ENDED";
    morning["taskId"] = 702;
    morning["taskNo"] = "DT-20261214-002";
    morning["driverName"] = "司机 赵磊";
    morning["endedAt"] = at("08:40:00.000");
    driver.sessions = Json::array({morning});
    // In workspace() these give 2 valid trips, from the first two statuses, and 1 pending match
    // from WAITING_SCAN. 9103 is the haul that still waits for its scan.
    driver.hauls = Json::array({haul(9101, "C-01-矿A-1021-0712", "VERIFIED", "07:12:00.000"),
                                haul(9102, "C-01-矿A-1021-0748", "VERIFIED_LOAD_PENDING", "07:48:00.000"),
                                haul(9103, "C-02-矿A-1021-0825", "WAITING_SCAN", "08:25:00.000")});
    driver.verifications = Json::array();
    driver.wage = wage(DriverId, "driver01", "司机 赵磊", "PER_TRIP", 1200.0, 216.0, 0.0, -25.5, 12, 0);

    Workspace &loader = workspaceOf(LoaderId);
    loader.sessions = Json::array({session(8002, LoaderId, "work-22-sample-8002", 611, "C-01")});
    // A load counts for the day whatever its status, so these make todayLoads 3.
    loader.loads = Json::array({load(9201, "C-01-矿A-1021-0710", "MATCHED", "07:10:00.000"),
                                load(9202, "C-01-矿A-1021-0746", "LOAD_MATCHED", "07:46:00.000"),
                                load(9203, "C-01-GT-8866-21-0801", "REVIEW_REQUIRED", "08:01:00.000")});
    loader.wage = wage(LoaderId, "loader01", "挖机手 孙浩", "MIXED", 1500.0, 0.0, 123.5, 0.0, 0, 19);

    Workspace &checker = workspaceOf(CheckerId);
    // These give the checker 1 valid trip and 1 pending match; REVIEW_REQUIRED counts as neither.
    checker.verifications = Json::array({verification(9201, "C-01-矿A-1021-0715", "VERIFIED", "三方匹配，已计为有效一趟", "07:15:00.000"),
                                         verification(9202, "C-01-矿A-1021-0751", "PENDING_HAUL_SYNC", nullptr, "07:51:00.000"),
                                         verification(9203, "C-09-矿X-0000-0830", "REVIEW_REQUIRED", "未找到对应的运载记录，需复核", "08:30:00.000")});
}

// An unknown task gives an empty text, which is the name of no status, so a comparison with a real
// one fails.
QString TestBackendFieldOperations::taskStatus(qint64 taskId) const
{
    const Json *t = fleetRecord("driverTasks", taskId);
    return t ? toQString(t->value("status", std::string())) : QString();
}

// Returns events in the order they were taken, without resent ones, since handleEvent() answers
// those before it records anything. The match is on the end of the path: "/driver-haul-events"
// leaves out "/driver-haul-events/verify".
QList<TestBackendFieldOperations::Event> TestBackendFieldOperations::eventsTo(const QString &pathSuffix) const
{
    QList<Event> out;
    for (const Event &e : m_events)
        if (e.path.endsWith(pathSuffix)) out.append(e);
    return out;
}

// Works on a copy, and an account without a workspace gets a default one, so reading adds nothing
// to m_workspaces. The day's counts are worked out from the lists on each call and not stored, so
// a haul marked by verify() shows in them at the next read.
Json TestBackendFieldOperations::workspace(qint64 accountId) const
{
    const Workspace w = m_workspaces.value(accountId);
    const QString today = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd"));
    qint64 validTrips = 0;
    qint64 pendingMatches = 0;
    for (const Json *list : {&w.hauls, &w.verifications}) {
        for (const Json &e : *list) {
            const std::string status = e.value("status", std::string());
            // The two lists keep their time under different keys. The date is compared as text, so
            // an entry counts for today only when its time is written with the UTC date.
            const std::string when = e.value(list == &w.hauls ? "clientOccurredAt" : "clientScannedAt", std::string());
            if (!toQString(when).startsWith(today)) continue;
            // An entry raises at most one of the two counts, as the status sets do not overlap.
            // Hauls count for the driver and scans for the checker, so one trip can show in the
            // figures of both accounts.
            if (status == "VERIFIED" || status == "EFFECTIVE" || status == "VERIFIED_LOAD_PENDING") ++validTrips;
            if (status == "WAITING_SCAN" || status == "PENDING_HAUL_SYNC" || status == "LOAD_MATCHED") ++pendingMatches;
        }
    }
    qint64 loads = 0;
    for (const Json &e : w.loads)
        if (toQString(e.value("clientOccurredAt", std::string())).startsWith(today)) ++loads;
    Json reply = Json::object();
    reply["workSessions"] = w.sessions;
    reply["loadEvents"] = w.loads;
    reply["haulEvents"] = w.hauls;
    reply["verifications"] = w.verifications;
    reply["wage"] = w.wage.is_object() ? w.wage : Json();
    reply["todayValidTrips"] = validTrips;
    reply["todayLoads"] = loads;
    reply["pendingSyncMatches"] = pendingMatches;
    return reply;
}

TestResponse TestBackendFieldOperations::handleWorkspace(const TestRequest &request) const
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    // A set override answers each signed-in account alike and hides the stored workspaces, while
    // events are still recorded in them.
    if (!m_workspaceOverride.is_null()) return TestResponse::json(200, m_workspaceOverride);
    return TestResponse::json(200, workspace(*user));
}

// Sign-in, an object as body and an event id are required before anything changes. After that the
// event is taken: an unknown task or vehicle still gives 200, with null or a placeholder in the
// record.
TestResponse TestBackendFieldOperations::handleEvent(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = parsedBody(request);
    if (!body.is_object()) return TestResponse::error(400, QStringLiteral("请求内容无法识别"), QStringLiteral("VALIDATION_FAILED"));
    const QString path = request.path;
    const bool end = path.endsWith(QLatin1String("/driver-work-sessions/end"));
    const QString eventId = textOf(body, "clientEventId");
    if (eventId.isEmpty()) return TestResponse::error(400, QStringLiteral("缺少客户端事件编号"), QStringLiteral("VALIDATION_FAILED"));
    // Ending names the session's id, so its key is kept apart from the start's.
    const QString key = (end ? QStringLiteral("end:") : QString()) + eventId;
    // A repeat gets the first reply and leaves the workspace and m_events alone, even when the
    // rest of its body differs. The key holds no account, so event ids must be unique across
    // accounts too. The kept reply is a snapshot: a haul verified since then still reads
    // WAITING_SCAN in it.
    if (const auto it = m_repliesByEventId.constFind(key); it != m_repliesByEventId.constEnd())
        return TestResponse::json(200, *it);

    Json reply;
    if (end) reply = endSession(*user, body);
    else if (path.endsWith(QLatin1String("/driver-work-sessions"))) reply = startSession(*user, body);
    else if (path.endsWith(QLatin1String("/driver-load-events"))) reply = recordLoad(*user, body);
    else if (path.endsWith(QLatin1String("/driver-haul-events/verify"))) reply = verify(*user, body);
    else reply = recordHaul(*user, body);
    m_repliesByEventId.insert(key, reply);
    m_events.append(Event{*user, path, body});
    return TestResponse::json(200, reply);
}

// Moves a task through its statuses. After the sign-in, refusals come in a fixed order: unknown
// path or task 404, unknown action 400, wrong status 409, wrong account 403; another driver acting
// on the completed 706 therefore sees 409. Unlike events, actions keep no reply by id: a repeated
// ACCEPT meets the status ACCEPTED and gets 409.
TestResponse TestBackendFieldOperations::handleTaskAction(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const QString rest = request.path.mid(kTaskActionPrefix.size());
    if (!rest.endsWith(QLatin1String("/action"))) return TestResponse::error(404, QStringLiteral("接口不存在"));
    bool ok = false;
    // For "701/action" the first section is "701". Text that is not a number skips the lookup and
    // ends in the 404 below.
    const qint64 taskId = rest.section(QLatin1Char('/'), 0, 0).toLongLong(&ok);
    Json *task = ok ? fleetRecord("driverTasks", taskId) : nullptr;
    if (!task) return TestResponse::error(404, QStringLiteral("运输任务不存在"), QStringLiteral("NOT_FOUND"));
    const Json body = parsedBody(request);
    const QString action = textOf(body, "action");
    static const QHash<QString, QString> next{{QStringLiteral("ACCEPT"), QStringLiteral("ACCEPTED")},
                                              {QStringLiteral("START"), QStringLiteral("IN_PROGRESS")},
                                              {QStringLiteral("COMPLETE"), QStringLiteral("COMPLETED")},
                                              {QStringLiteral("CANCEL"), QStringLiteral("CANCELLED")}};
    if (!next.contains(action)) return TestResponse::error(400, QStringLiteral("不支持的任务操作"), QStringLiteral("VALIDATION_FAILED"));
    // Each action starts from its own statuses; a task elsewhere refuses it.
    static const QHash<QString, QStringList> from{
        {QStringLiteral("ACCEPT"), {QStringLiteral("PENDING_ASSIGNMENT"), QStringLiteral("ASSIGNED")}},
        {QStringLiteral("START"), {QStringLiteral("ACCEPTED")}},
        {QStringLiteral("COMPLETE"), {QStringLiteral("ACCEPTED"), QStringLiteral("IN_PROGRESS")}},
        {QStringLiteral("CANCEL"), {QStringLiteral("PENDING_ASSIGNMENT"), QStringLiteral("ASSIGNED"), QStringLiteral("ACCEPTED"),
                                    QStringLiteral("IN_PROGRESS")}}};
    if (!from.value(action).contains(taskStatus(taskId)))
        return TestResponse::error(409, QStringLiteral("当前任务状态不允许此操作"), QStringLiteral("CONFLICT"));
    // A task with a driver is that driver's to work; an open one goes to whoever claims it.
    const TestAccount *who = m_auth.account(*user);
    const Json driver = task->value("driverId", Json());
    const bool dispatcher = who && (who->superAdmin || who->permissions.contains(QStringLiteral("driver.task.create")));
    // An open task is claimed only by an account that may take tasks.
    const bool claims = driver.is_null() && action == QLatin1String("ACCEPT") && who &&
                        (who->superAdmin || who->permissions.contains(QStringLiteral("driver.task.accept")));
    // CANCEL is the dispatcher's alone, so a driver cannot cancel even an own task. COMPLETE is
    // open to the dispatcher and to the task's driver. ACCEPT and START need the task's own driver
    // or, for ACCEPT on an open task, a claim; the dispatcher's right by itself does not cover
    // accepting or starting for a driver.
    const bool allowed = action == QLatin1String("CANCEL")                        ? dispatcher
                         : action == QLatin1String("COMPLETE") && dispatcher ? true
                                                                             : claims || driver == Json(*user);
    if (!allowed)
        return TestResponse::error(403, QStringLiteral("这不是本账号的运输任务"), QStringLiteral("FORBIDDEN"));
    // Taken once, so that the time of the step and updatedAt agree exactly.
    const std::string now = toStd(nowIso());
    // ACCEPT writes the caller as the driver, which turns a claimed open task into that account's
    // own; the check above then lets the same account START and COMPLETE it. CANCEL has no time
    // field of its own and sets just updatedAt.
    if (action == QLatin1String("ACCEPT")) {
        (*task)["driverId"] = *user;
        (*task)["driverName"] = who ? Json(toStd(who->displayName)) : Json();
        (*task)["acceptedAt"] = now;
    } else if (action == QLatin1String("START")) {
        (*task)["startedAt"] = now;
    } else if (action == QLatin1String("COMPLETE")) {
        (*task)["completedAt"] = now;
    }
    (*task)["status"] = toStd(next.value(action));
    (*task)["updatedAt"] = now;
    // Kept in the same list as the driver events, so eventsTo("/action") finds it; a refused
    // action does not get this far.
    m_events.append(Event{*user, request.path, body});
    return TestResponse::json(200, Json{{"id", taskId}, {"status", toStd(next.value(action))}});
}

// Keeps at most one ACTIVE session per account by closing the open ones before adding the new one.
// An unknown vehicle or task does not refuse the start: the vehicle id is kept as sent, with a
// placeholder for its number, and an unknown task leaves both task fields null.
Json TestBackendFieldOperations::startSession(qint64 accountId, const Json &body)
{
    Workspace &w = workspaceOf(accountId);
    // A new session ends the account's open one.
    for (Json &s : w.sessions)
        if (s.value("status", std::string()) == "ACTIVE") s["status"] = "ENDED";
    const qint64 vehicleId = intOf(body, "vehicleId");
    const Json *vehicle = fleetRecord("vehicles", vehicleId);
    const Json *task = fleetRecord("driverTasks", intOf(body, "taskId"));
    const TestAccount *account = m_auth.account(accountId);
    Json s = Json::object();
    // Sessions, loads, hauls and verifications draw on this one counter, so new records of
    // different kinds get different ids.
    s["id"] = ++m_nextId;
    s["driverId"] = accountId;
    s["clientEventId"] = body["clientEventId"];
    s["status"] = "ACTIVE";
    s["taskId"] = task ? (*task)["id"] : Json();
    s["taskNo"] = task ? (*task)["taskNo"] : Json();
    s["vehicleId"] = vehicleId;
    s["vehicleNo"] = vehicle ? (*vehicle)["vehicleNo"] : Json("未知车辆");
    s["driverName"] = account ? Json(toStd(account->displayName)) : Json();
    s["clientStartedAt"] = body.contains("clientStartedAt") ? body["clientStartedAt"] : Json(toStd(nowIso()));
    s["endedAt"] = Json();
    // Sessions go to the end of their list, unlike loads, hauls and verifications, which go to the
    // front.
    w.sessions.push_back(s);
    return s;
}

// The body names the session by the clientEventId its start was sent with. Only the caller's
// sessions are searched, in any status, so one closed by a later start still gets its end time.
// Without a match the reply is a plain success and no session changes.
Json TestBackendFieldOperations::endSession(qint64 accountId, const Json &body)
{
    Workspace &w = workspaceOf(accountId);
    for (Json &s : w.sessions) {
        if (s.value("clientEventId", std::string()) == body.value("clientEventId", std::string())) {
            s["status"] = "ENDED";
            s["endedAt"] = body.contains("clientEndedAt") ? body["clientEndedAt"] : Json(toStd(nowIso()));
            return s;
        }
    }
    return Json{{"success", true}};
}

// The truck is taken from the task, the excavator from the body. If either record is unknown, a
// placeholder stands for its number in the visible code and the event is stored all the same.
Json TestBackendFieldOperations::recordLoad(qint64 accountId, const Json &body)
{
    Workspace &w = workspaceOf(accountId);
    const qint64 taskId = intOf(body, "taskId");
    const qint64 excavatorId = intOf(body, "excavatorVehicleId");
    const Json *task = fleetRecord("driverTasks", taskId);
    const Json *excavator = fleetRecord("vehicles", excavatorId);
    const QString truckNo = task ? toQString(task->value("vehicleNo", std::string())) : QStringLiteral("车辆");
    const qint64 truckId = task ? task->value("vehicleId", qint64(0)) : 0;
    const QString excavatorNo = excavator ? toQString(excavator->value("vehicleNo", std::string())) : QStringLiteral("挖机");
    const QString occurred = textOf(body, "clientOccurredAt");
    // Serves only the HHmm of the visible code: 07:10 UTC with C-01 and 矿A-1021 gives
    // "C-01-矿A-1021-0710". A time that does not parse puts the current time in the code, while
    // clientOccurredAt keeps the text as sent; an empty one gets the current time in both places.
    const QDateTime time = parseIsoDateTime(occurred).value_or(QDateTime::currentDateTimeUtc()).toUTC();
    Json e = Json::object();
    e["id"] = ++m_nextId;
    e["taskId"] = taskId;
    e["taskNo"] = task ? (*task)["taskNo"] : Json();
    e["operatorId"] = accountId;
    e["operatorName"] = Json();
    e["excavatorVehicleId"] = excavatorId;
    e["excavatorVehicleNo"] = toStd(excavatorNo);
    e["truckVehicleId"] = truckId;
    e["truckVehicleNo"] = toStd(truckNo);
    e["clientEventId"] = body["clientEventId"];
    e["matchedHaulEventId"] = Json();
    e["visibleCode"] = toStd(QStringLiteral("%1-%2-%3").arg(excavatorNo, truckNo, time.toString(QStringLiteral("HHmm"))));
    e["status"] = "LOAD_MATCHED";
    e["clientOccurredAt"] = toStd(occurred.isEmpty() ? nowIso() : occurred);
    // Puts the newest load first, so a reader of the workspace finds the latest event at the head
    // of the list.
    w.loads.insert(w.loads.begin(), e);
    return e;
}

// The vehicle numbers and the truck's id come from the QR text, the task and the excavator's id
// from the body. A text with too few pieces does not fail: value() falls back to the placeholders,
// and a missing truck id reads as 0.
Json TestBackendFieldOperations::recordHaul(qint64 accountId, const Json &body)
{
    Workspace &w = workspaceOf(accountId);
    const QString payload = textOf(body, "qrPayload");
    const QStringList pieces = payload.split(QLatin1Char('|'));
    const QString occurred = textOf(body, "clientOccurredAt");
    const QDateTime time = parseIsoDateTime(occurred).value_or(QDateTime::currentDateTimeUtc()).toUTC();
    const QString excavatorNo = pieces.value(5, QStringLiteral("挖机"));
    const QString truckNo = pieces.value(7, QStringLiteral("车辆"));
    Json e = Json::object();
    e["id"] = ++m_nextId;
    const Json *task = fleetRecord("driverTasks", intOf(body, "taskId"));
    e["taskId"] = intOf(body, "taskId");
    e["taskNo"] = task ? (*task)["taskNo"] : Json();
    e["sessionId"] = body.contains("sessionId") ? body["sessionId"] : Json();
    e["driverId"] = accountId;
    e["driverName"] = Json();
    e["excavatorVehicleId"] = intOf(body, "excavatorVehicleId");
    e["excavatorVehicleNo"] = toStd(excavatorNo);
    e["truckVehicleId"] = pieces.value(6).toLongLong();
    e["truckVehicleNo"] = toStd(truckNo);
    e["clientEventId"] = body["clientEventId"];
    // Stored unchanged, because findHaul() later compares the whole text.
    e["qrPayload"] = toStd(payload);
    e["visibleCode"] = toStd(QStringLiteral("%1-%2-%3").arg(excavatorNo, truckNo, time.toString(QStringLiteral("HHmm"))));
    // From here the haul counts as a pending match in the driver's workspace until verify() sets
    // it to VERIFIED.
    e["status"] = "WAITING_SCAN";
    e["clientOccurredAt"] = toStd(occurred.isEmpty() ? nowIso() : occurred);
    w.hauls.insert(w.hauls.begin(), e);
    return e;
}

// Adds one trip to the task and to the driver's wage. From the samples, task 702 goes from 12
// trips, 390.0 tonnes and 216.0 to 13, 422.5 and 234.0, and the wage estimate from 1390.5 to
// 1408.5. The task uses its unitPrice and the wage its own tripRate, both 18.0 there. Each call
// adds again, so the caller has to make sure a haul is counted once.
void TestBackendFieldOperations::countVerifiedTrip(const Json &haul)
{
    if (Json *task = fleetRecord("driverTasks", haul.value("taskId", qint64(0)))) {
        (*task)["completedTrips"] = task->value("completedTrips", qint64(0)) + 1;
        (*task)["totalQuantity"] = task->value("totalQuantity", 0.0) + kTonnesPerTrip;
        (*task)["totalIncome"] = task->value("totalIncome", 0.0) + task->value("unitPrice", 0.0);
        (*task)["updatedAt"] = toStd(nowIso());
    }
    Json &wage = workspaceOf(haul.value("driverId", qint64(0))).wage;
    // A driver without a wage record still has the trip counted on the task above; just the wage
    // part is skipped.
    if (!wage.is_object()) return;
    const double rate = wage.value("tripRate", 0.0);
    wage["completedTrips"] = wage.value("completedTrips", qint64(0)) + 1;
    wage["tripIncome"] = wage.value("tripIncome", 0.0) + rate;
    wage["estimatedAmount"] = wage.value("estimatedAmount", 0.0) + rate;
}

// Searches the hauls of every workspace, since the checker who scans and the driver who hauled
// keep separate ones. The text must match in full. The pointer leads into a stored list and should
// not be kept once that list changes.
const Json *TestBackendFieldOperations::findHaul(const QString &payload) const
{
    for (const Workspace &w : m_workspaces)
        for (const Json &h : w.hauls)
            if (toQString(h.value("qrPayload", std::string())) == payload) return &h;
    return nullptr;
}

// Records a checker's scan. A known QR text marks the haul VERIFIED and may count a trip. An
// unknown one is kept as REVIEW_REQUIRED, with a null haul id and a null verifiedAt, and is still
// answered as a normal record.
Json TestBackendFieldOperations::verify(qint64 accountId, const Json &body)
{
    Workspace &w = workspaceOf(accountId);
    const QString payload = textOf(body, "qrPayload");
    const Json *haul = findHaul(payload);
    Json v = Json::object();
    v["id"] = ++m_nextId;
    v["haulEventId"] = haul ? Json(haul->value("id", qint64(0))) : Json();
    v["verifierId"] = accountId;
    v["verifierName"] = Json();
    // Without a stored haul the event id is read from piece 1 of the QR text, so the scan still
    // names the haul it was made for. A text without '|' gives an empty string.
    v["haulClientEventId"] = haul ? (*haul)["clientEventId"] : Json(toStd(payload.section(QLatin1Char('|'), 1, 1)));
    v["clientEventId"] = body["clientEventId"];
    if (haul) {
        v["visibleCode"] = (*haul)["visibleCode"];
        v["status"] = "VERIFIED";
        v["resultMessage"] = "核对成功：三方匹配，已计为有效一趟";
        // The driver's haul counts from now on, once.
        const Json verified = *haul;
        // The copy above keeps the old status. haul points into the lists changed here, so reading
        // the status through it after the loop would show VERIFIED and no trip would be counted.
        for (Workspace &owner : m_workspaces)
            for (Json &h : owner.hauls)
                if (toQString(h.value("qrPayload", std::string())) == payload) h["status"] = "VERIFIED";
        // The first scan of sample 9103 finds WAITING_SCAN and counts a trip; a second scan under
        // a new event id finds VERIFIED and adds a verification but no trip.
        if (verified.value("status", std::string()) != "VERIFIED") countVerifiedTrip(verified);
    } else {
        // The code is made of what the text offers, pieces 5 and 7, with "?" for a missing one, so
        // "abc" gives "?-?".
        const QStringList pieces = payload.split(QLatin1Char('|'));
        v["visibleCode"] = toStd(QStringLiteral("%1-%2").arg(pieces.value(5, QStringLiteral("?")), pieces.value(7, QStringLiteral("?"))));
        v["status"] = "REVIEW_REQUIRED";
        v["resultMessage"] = Json();
    }
    v["clientScannedAt"] = body.contains("clientScannedAt") ? body["clientScannedAt"] : Json(toStd(nowIso()));
    v["verifiedAt"] = haul ? Json(toStd(nowIso())) : Json();
    w.verifications.insert(w.verifications.begin(), v);
    return v;
}

} // namespace tavik::testing
