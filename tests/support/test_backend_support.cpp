/*
 * Serves meal plans, meal orders and complaints from three lists held in memory. The POST handlers
 * check the caller, then the input, and change a list; the part registered with the field
 * operations backend copies the same lists into its overview and derives two dashboard figures
 * from them, so a change shows up the next time that part runs. Days are stored and compared as
 * the text dayIso() gives, and times come from now(), which a test can replace. New ids are unique
 * across the three lists.
 */
#include "support/test_backend_support.h"

#include "core/time/iso_time.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_safety.h"
#include "support/test_backend_workforce.h"

#include <QDateTime>
#include <QTimeZone>

namespace tavik::testing {

namespace {

using safetybackend::parsedBody;
using safetybackend::siteName;
using safetybackend::textOf;

const QString kSupport = QStringLiteral("/api/v1/field-operations/support");
const QString kComplaintPrefix = QStringLiteral("/api/v1/field-operations/support/complaints/");

// A right of an account: a super administrator holds every one.
bool holds(const TestAccount *who, const QString &key)
{
    // An account that was not found holds no right, so a handler that passes this check may use
    // the pointer without testing it again.
    return who && (who->superAdmin || who->permissions.contains(key));
}

// Midnight of a local date as an instant in UTC, the way the backend writes a plan's date.
std::string dayIso(const QDate &date)
{
    // In a zone at UTC+8, 14 December becomes 16:00 UTC on 13 December. Days are matched by
    // comparing this text, so each date stored in a plan or order must be written through this
    // function.
    return toStd(formatIsoUtc(QDateTime(date, QTime(0, 0)).toUTC()));
}

} // namespace

// Both the overview part and the routes capture this, so the object must outlive their use by the
// two backends.
TestBackendSupport::TestBackendSupport(TestBackend &backend, TestBackendAuth &auth, TestBackendFieldOperations &fieldOperations)
    : m_backend(backend), m_auth(auth)
{
    // The lists are read when the part runs, not when it is registered. The account id is ignored:
    // each caller gets the records of all sites.
    fieldOperations.addOverviewPart(QStringLiteral("support"), [this](Json &overview, qint64) {
        Json plans = Json::array();
        for (const Json &p : m_plans) plans.push_back(p);
        Json orders = Json::array();
        qint64 tonight = 0;
        const std::string today = dayIso(now().toLocalTime().date());
        for (const Json &o : m_orders) {
            orders.push_back(o);
            // Adds up portions, not orders: the three sample orders of 1, 2 and 1 give 4. Orders
            // for other days are listed but not counted.
            if (o.value("date", std::string()) == today) tonight += o.value("quantity", qint64(0));
        }
        Json complaints = Json::array();
        qint64 pending = 0;
        for (const Json &c : m_complaints) {
            complaints.push_back(c);
            // Only "PENDING" counts; a complaint "IN_PROGRESS" is listed but left out of the
            // figure.
            if (c.value("status", std::string()) == "PENDING") ++pending;
        }
        overview["mealPlans"] = plans;
        overview["mealOrders"] = orders;
        overview["complaints"] = complaints;
        // Sets single keys, so figures that other parts have put into the dashboard stay.
        overview["dashboard"]["tonightMealOrders"] = tonight;
        overview["dashboard"]["pendingComplaints"] = pending;
    });
    m_backend.route("POST", kSupport + QStringLiteral("/meal-plans"), [this](const TestRequest &r) { return savePlan(r); });
    m_backend.route("POST", kSupport + QStringLiteral("/meal-orders"), [this](const TestRequest &r) { return order(r); });
    m_backend.route("POST", kSupport + QStringLiteral("/complaints"), [this](const TestRequest &r) { return complain(r); });
    // The prefix ends in a slash, so a POST to ".../complaints" itself goes to the exact route
    // above and not here.
    m_backend.routePrefix("POST", kComplaintPrefix, [this](const TestRequest &r) { return handle(r); });
}

QDateTime TestBackendSupport::now() const
{
    // Uses the test's clock when one is set, otherwise the system clock. The result is UTC, and
    // callers that need a calendar day convert it to local time first.
    return QDateTime::fromMSecsSinceEpoch(m_nowMillis ? m_nowMillis() : QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
}

qint64 TestBackendSupport::newId()
{
    // The check covers all three lists, so a new order cannot take the id of a sample plan or
    // complaint.
    return nextFreeId(m_nextId, [this](qint64 id) {
        return hasRecordId(m_plans, id) || hasRecordId(m_orders, id) || hasRecordId(m_complaints, id);
    });
}

const TestAccount *TestBackendSupport::account(qint64 id) const
{
    // The result points into the account list and must not be kept beyond the request. An unknown
    // id gives null.
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == id) return &a;
    return nullptr;
}

// Replaces the contents of all three lists, including records a test has posted before. The dates
// are relative to now(), so a test clock must be set before this call.
void TestBackendSupport::addSampleData()
{
    const QDate today = now().toLocalTime().date();
    const char *menus[] = {"米饭、炖牛肉、炒时蔬、番茄蛋汤", "米饭、红烧鸡块、清炒菠菜、紫菜汤", "Jollof rice、烤鸡、蔬菜沙拉",
                           "面条、卤蛋、凉拌黄瓜、玉米汤",   "米饭、鱼香肉丝、炒豆芽、冬瓜汤",   "Banku、罗非鱼、辣椒酱",
                           "饺子、拍黄瓜、小米粥"};
    m_plans.clear();
    // One plan a day from today on, with ids 9600 to 9606. The bound must match the number of
    // menus above, as the day is also the index into them.
    for (int day = 0; day < 7; ++day) {
        m_plans.append(Json{{"id", 9600 + day},
                            {"siteId", TestBackendHse::MineSiteId},
                            {"siteName", toStd(siteName(TestBackendHse::MineSiteId))},
                            {"date", dayIso(today.addDays(day))},
                            {"shift", "NIGHT"},
                            {"menu", menus[day]},
                            {"publishedByName", "食堂 Efua Mensah"},
                            {"updatedAt", toStd(formatIsoUtc(now().addDays(-1)))}});
    }
    m_plans.append(Json{{"id", 9610},
                        {"siteId", TestBackendHse::PlantSiteId},
                        {"siteName", toStd(siteName(TestBackendHse::PlantSiteId))},
                        {"date", dayIso(today)},
                        {"shift", "NIGHT"},
                        {"menu", "米饭、土豆烧牛肉、蒜蓉油麦菜"},
                        {"publishedByName", "食堂 Akosua Boateng"},
                        {"updatedAt", toStd(formatIsoUtc(now().addSecs(-3600)))}});
    // The ids come from newId(), unlike the fixed ids of the plans and complaints, so tests should
    // read an order's id from the record. A null remark becomes a JSON null; building a string
    // from a null pointer is not allowed.
    auto orderRecord = [&](qint64 siteId, qint64 userId, const char *user, int quantity, const char *remark) {
        return Json{{"id", newId()}, {"siteId", siteId}, {"siteName", toStd(siteName(siteId))}, {"userId", userId},
                    {"userName", user}, {"date", dayIso(today)}, {"shift", "NIGHT"}, {"quantity", quantity},
                    {"remark", remark ? Json(remark) : Json()}, {"status", "ORDERED"},
                    {"createdAt", toStd(formatIsoUtc(now().addSecs(-1800)))}};
    };
    m_orders = {orderRecord(TestBackendHse::MineSiteId, TestBackendFieldOperations::DriverId, "司机 赵磊", 1, "送到北山调度室"),
                orderRecord(TestBackendHse::MineSiteId, TestBackendFieldOperations::LoaderId, "挖机手 孙浩", 2, nullptr),
                orderRecord(TestBackendHse::PlantSiteId, TestBackendWorkforce::WorkerId, "Yaw Asante", 1, "少辣")};
    // The response decides the handler fields too: with none, response, handlerName and handledAt
    // are all null. A handled complaint needs daysAgo of at least 1, since it is handled one day
    // ago; 9703 is created two days ago and so handled a day later.
    auto complaintRecord = [&](qint64 id, qint64 siteId, const char *no, qint64 whoId, const char *who, const char *category,
                               const char *content, const char *status, const char *response, int daysAgo) {
        return Json{{"id", id},
                    {"siteId", siteId},
                    {"siteName", toStd(siteName(siteId))},
                    {"complaintNo", no},
                    {"complainantName", who},
                    {"category", category},
                    {"content", content},
                    {"status", status},
                    {"response", response ? Json(response) : Json()},
                    {"createdAt", toStd(formatIsoUtc(now().addDays(-daysAgo)))},
                    {"complainantId", whoId},
                    {"handlerName", response ? Json("食堂 Efua Mensah") : Json()},
                    {"handledAt", response ? Json(toStd(formatIsoUtc(now().addDays(-1)))) : Json()}};
    };
    // Newest first, the order that complain() keeps by prepending. The three cover each status:
    // waiting, in progress and resolved.
    m_complaints = {complaintRecord(9701, TestBackendHse::MineSiteId, "TS-20261214-001", TestBackendFieldOperations::DriverId,
                                    "司机 赵磊", "餐食", "昨晚夜宵送到时已经凉了。", "PENDING", nullptr, 0),
                    complaintRecord(9702, TestBackendHse::MineSiteId, "TS-20261213-002", TestBackendFieldOperations::SecondDriverId,
                                    "司机 Kofi Boateng", "宿舍", "3号宿舍热水器不出热水。", "IN_PROGRESS", nullptr, 1),
                    complaintRecord(9703, TestBackendHse::PlantSiteId, "TS-20261212-003", TestBackendWorkforce::WorkerId,
                                    "Yaw Asante", "交通", "早班通勤车经常晚到十分钟。", "RESOLVED", "已与车队协调，发车提前到5:40。",
                                    2)};
}

// Creates a plan or overwrites the one with the same site, day and shift, so at most one is added
// for each such combination. The right is checked before the body is looked at.
TestResponse TestBackendSupport::savePlan(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const TestAccount *who = account(*user);
    if (!holds(who, QStringLiteral("support.meal.plan.manage")))
        return TestResponse::error(403, QStringLiteral("没有发布菜单的权限"));
    const Json body = parsedBody(request);
    const QDate date = QDate::fromString(textOf(body, "date"), Qt::ISODate);
    const QString menu = textOf(body, "menu").trimmed();
    // The order of the tests matters: value() throws on a body that is not an object, and it is
    // reached only after a valid date has been read from the body.
    if (!date.isValid() || menu.isEmpty() || !body.value("siteId", Json()).is_number_integer())
        return TestResponse::error(400, QStringLiteral("菜单信息不完整"));
    const qint64 siteId = body["siteId"].get<qint64>();
    // A missing or empty shift means "NIGHT", the shift that the samples and the orders use.
    const std::string shift = textOf(body, "shift").isEmpty() ? "NIGHT" : toStd(textOf(body, "shift"));
    for (Json &p : m_plans) {
        if (p.value("siteId", qint64(0)) == siteId && p.value("date", std::string()) == dayIso(date) &&
            p.value("shift", std::string()) == shift) {
            // The plan keeps its id and place in the list; only the menu, the publisher and the
            // time change.
            p["menu"] = toStd(menu);
            p["publishedByName"] = toStd(who->displayName);
            p["updatedAt"] = toStd(formatIsoUtc(now()));
            return TestResponse::json(200, p);
        }
    }
    Json plan{{"id", newId()},          {"siteId", siteId},  {"siteName", toStd(siteName(siteId))},
              {"date", dayIso(date)},     {"shift", shift},    {"menu", toStd(menu)},
              {"publishedByName", toStd(who->displayName)}, {"updatedAt", toStd(formatIsoUtc(now()))}};
    m_plans.append(plan);
    return TestResponse::json(200, plan);
}

// Any signed-in account may order. Each request appends a new record, so two orders of 2 for the
// same day add 4 to that day's portions.
TestResponse TestBackendSupport::order(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = parsedBody(request);
    const QDate date = QDate::fromString(textOf(body, "date"), Qt::ISODate);
    const Json quantity = body.is_object() ? body.value("quantity", Json()) : Json();
    // Accepts whole numbers from 1 to 5; 0, 6, 2.5 and the string "2" get a 400. The type is
    // tested before get(), which would throw on a string.
    if (!date.isValid() || !quantity.is_number_integer() || quantity.get<qint64>() < 1 || quantity.get<qint64>() > 5)
        return TestResponse::error(400, QStringLiteral("订餐信息不正确"));
    const TestAccount *who = account(*user);
    // The site is taken from the account, not from the body. If the account is not found, the
    // order gets site 0 and an empty name.
    const qint64 siteId = who ? who->siteId : 0;
    Json record{{"id", newId()}, {"siteId", siteId}, {"siteName", toStd(siteName(siteId))}, {"userId", *user},
                {"userName", who ? toStd(who->displayName) : std::string()}, {"date", dayIso(date)}, {"shift", "NIGHT"},
                {"quantity", quantity}, {"remark", textOf(body, "remark").isEmpty() ? Json() : body["remark"]},
                {"status", "ORDERED"}, {"createdAt", toStd(formatIsoUtc(now()))}};
    m_orders.append(record);
    return TestResponse::json(200, record);
}

// Only the content is trimmed, so content of blanks alone is refused while the category is stored
// as sent.
TestResponse TestBackendSupport::complain(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = parsedBody(request);
    const QString content = textOf(body, "content").trimmed();
    const QString category = textOf(body, "category");
    if (content.isEmpty() || category.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写投诉内容"));
    const TestAccount *who = account(*user);
    // Taken once and kept, because the complaint number is built from it as well: id 9720 would
    // give "TS-9720".
    const qint64 id = newId();
    const qint64 siteId = who ? who->siteId : 0;
    Json record{{"id", id},
                {"siteId", siteId},
                {"siteName", toStd(siteName(siteId))},
                {"complaintNo", toStd(QStringLiteral("TS-%1").arg(id))},
                {"complainantName", who ? toStd(who->displayName) : std::string()},
                {"category", toStd(category)},
                {"content", toStd(content)},
                {"status", "PENDING"},
                {"response", Json()},
                {"createdAt", toStd(formatIsoUtc(now()))},
                {"complainantId", *user},
                {"handlerName", Json()},
                {"handledAt", Json()}};
    // Puts the newest complaint first in the list and so in the overview.
    m_complaints.prepend(record);
    return TestResponse::json(200, record);
}

// Resolves a complaint with a response. The checks run in a fixed order: path (404), right (403),
// response text (400), then the complaint itself (404 or 409), so an account without the right
// gets 403 even for an unknown id.
TestResponse TestBackendSupport::handle(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    // Splits ".../complaints/9701/handle" into the id 9701 and the word "handle". Any other word
    // under the prefix is answered as an unknown endpoint.
    const std::optional<safetybackend::RecordPath> target = safetybackend::recordPath(request.path, kComplaintPrefix);
    if (!target || target->word != QLatin1String("handle")) return TestResponse::error(404, QStringLiteral("接口不存在"));
    const qint64 id = target->id;
    const TestAccount *who = account(*user);
    if (!holds(who, QStringLiteral("support.complaint.manage")))
        return TestResponse::error(403, QStringLiteral("没有处理投诉的权限"));
    const QString response = textOf(parsedBody(request), "response").trimmed();
    if (response.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写处理结果"));
    for (Json &c : m_complaints) {
        if (c.value("id", qint64(0)) != id) continue;
        // A second answer is refused, so the first response, handler and time stay. Both "PENDING"
        // and "IN_PROGRESS" can be resolved directly.
        if (c.value("status", std::string()) == "RESOLVED") return TestResponse::error(409, QStringLiteral("投诉已处理"));
        // The loop variable is a reference, so these fields change in the stored list, and a
        // complaint that was pending drops out of the dashboard count.
        c["status"] = "RESOLVED";
        c["response"] = toStd(response);
        c["handlerName"] = toStd(who->displayName);
        c["handledAt"] = toStd(formatIsoUtc(now()));
        return TestResponse::json(200, c);
    }
    return TestResponse::error(404, QStringLiteral("投诉不存在"));
}

} // namespace tavik::testing
