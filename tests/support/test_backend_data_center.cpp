/*
 * Plays the data center's server side for tests: the constructor registers handlers on the test
 * backend, and they work on sheets held in memory, one per production scope, next to a book of
 * target plans. A request's scope or table id is checked through scopeOf or sheetOfTable, and
 * sheet() fills a sheet with sample data the first time it is asked for. Reads turn the rows into
 * JSON, among it a tree from year down to single record with figures per group. Writes change the
 * same sheets, so the next workspace read shows them; several pass through once(), which answers a
 * repeated clientRequestId without applying it again.
 */
#include "support/test_backend_data_center.h"

#include "core/time/iso_time.h"

#include <algorithm>
#include <cmath>

namespace tavik::testing {

namespace {

// Paths ending in "/" are prefixes: their handlers cut exactly that many characters, so the id
// comes first in what is left. kPlans and kForms have no slash because they also serve as exact
// routes; their prefix handlers cut size() + 1 instead.
const QString kScopes = QStringLiteral("/api/v1/reports/production-scopes");
const QString kWorkspace = QStringLiteral("/api/v1/data-center/workspace");
const QString kPlans = QStringLiteral("/api/v1/data-center/target-tasks/plans");
const QString kMarket = QStringLiteral("/api/v1/market/lithium-carbonate/monthly");
const QString kSmartTables = QStringLiteral("/api/v1/smart-tables/");
const QString kWorkspaces = QStringLiteral("/api/v1/data-center/workspaces/");
const QString kForms = QStringLiteral("/api/v1/field-operations/forms");

// The order matters: scopeList builds the scope ids from the index here, and scopeOf searches
// these domains and no others.
const QStringList kDomains = {QStringLiteral("PLANT"), QStringLiteral("MINE")};

std::string s(const QString &text) { return toStd(text); }

// A member as text whatever its JSON type: strings as they are, other values through jsonTextForm.
// An absent member gives an empty string, so callers test isEmpty() and cannot tell "missing" from
// "".
QString textOf(const Json &body, const char *key)
{
    const Json *v = jsonread::member(body, key);
    if (!v) return {};
    return v->is_string() ? toQString(v->get<std::string>()) : jsonTextForm(*v);
}

// Accepts JSON integers only. The string "5" and the number 5.0 both give nullopt, which callers
// treat the same as a missing member.
std::optional<qint64> integerOf(const Json &body, const char *key)
{
    const Json *v = jsonread::member(body, key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<qint64>();
}

// An empty or non-numeric query value gives nullopt rather than 0, so the handlers can answer 400
// instead of looking up id 0.
std::optional<qint64> queryInteger(const TestRequest &request, const QString &key)
{
    bool ok = false;
    const qint64 value = request.queryValue(key).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Trailing zeros and a trailing "." removed.
QString number(double value, int scale = 2)
{
    // Rounds to the scale first, then trims: 12.50 becomes "12.5" and 3.00 becomes "3".
    QString text = QString::number(value, 'f', scale);
    // Without this test a whole number printed with scale 0 would lose real digits: "3200" would
    // shrink to "32".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A tiny negative such as -0.001 prints as "-0.00" and is trimmed to "-0"; the sign is dropped
    // here.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Reads a cell's text as a number, ignoring thousands separators: "1,234.5" gives 1234.5. Empty or
// other text gives nullopt, so figures() skips the cell instead of counting a zero.
std::optional<double> numeric(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The columns of a new sheet. Their ids 1 to 7 are what the sample cells, the layout cards and the
// forms' "smartFieldId" refer to, so they have to change together. RATE is a formula: the sample
// rows store no cell for it, and figures() works it out for the tree.
Json sampleFields()
{
    return Json::parse(R"json([
      {"id": 1, "key": "OUTPUT", "name": "处理量", "type": "NUMBER", "unit": "t", "aggregationType": "SUM",
       "decimalScale": 1, "width": 120, "required": true, "formVisible": true, "visualVisible": true,
       "dashboardVisible": true, "displayOrder": 1, "progressVisible": true, "targetTaskRequired": true,
       "targetMode": "ACHIEVEMENT"},
      {"id": 2, "key": "HOURS", "name": "运行时间", "type": "NUMBER", "unit": "h", "aggregationType": "SUM",
       "decimalScale": 1, "width": 110, "required": true, "formVisible": true, "visualVisible": true,
       "dashboardVisible": true, "displayOrder": 2, "targetMode": "LIMIT"},
      {"id": 3, "key": "RATE", "name": "台时处理量", "type": "FORMULA", "unit": "t/h", "aggregationType": "FORMULA",
       "formula": "ROUND(OUTPUT / HOURS, 1)", "decimalScale": 1, "width": 130, "visualVisible": true,
       "dashboardVisible": true, "displayOrder": 3},
      {"id": 4, "key": "GRADE", "name": "原矿品位", "type": "NUMBER", "unit": "%",
       "aggregationType": "WEIGHTED_AVERAGE", "aggregationWeightFieldId": 1, "decimalScale": 2, "width": 110,
       "formVisible": true, "visualVisible": true, "dashboardVisible": true, "displayOrder": 4},
      {"id": 5, "key": "RECOVERY", "name": "回收率", "type": "NUMBER", "unit": "%", "aggregationType": "AVERAGE",
       "decimalScale": 1, "width": 110, "formVisible": true, "visualVisible": true, "dashboardVisible": true,
       "displayOrder": 5, "progressVisible": true, "targetTaskRequired": true, "targetMode": "RANGE"},
      {"id": 6, "key": "TEAM", "name": "班组", "type": "SELECT", "options": ["甲班", "乙班"],
       "aggregationType": "LATEST", "decimalScale": 0, "width": 100, "formVisible": true, "displayOrder": 6},
      {"id": 7, "key": "NOTE", "name": "备注", "type": "TEXT", "aggregationType": "LATEST", "decimalScale": 0,
       "width": 220, "formVisible": true, "displayOrder": 7}
    ])json");
}

// The layout cards of a new sheet, one per sample field. The administrator's default and the
// current order start out equal, and no card carries a personal override until workspaceWrite sets
// one.
Json samplePreferences()
{
    Json list = Json::array();
    const struct {
        qint64 id;
        const char *name;
        const char *unit;
        const char *type;
        const char *size;
    } cards[] = {{1, "处理量", "t", "TREND", "LARGE"},   {2, "运行时间", "h", "VALUE", "MEDIUM"},
                 {3, "台时处理量", "t/h", "VALUE", "MEDIUM"}, {4, "原矿品位", "%", "GAUGE", "SMALL"},
                 {5, "回收率", "%", "PROGRESS", "MEDIUM"}};
    // Counts 0 to 4 for the cards in the table; the two cards added by hand below continue with 5
    // and 6.
    qint64 order = 0;
    for (const auto &c : cards) {
        list.push_back(Json{{"smartFieldId", c.id}, {"fieldName", c.name}, {"unit", c.unit},
                            {"visualizationType", c.type}, {"visualizationSize", c.size},
                            {"administratorDefaultVisible", true}, {"administratorDefaultOrder", order},
                            {"visible", true}, {"displayOrder", order}, {"personalOverride", false},
                            {"personalVisualizationSize", ""}});
        ++order;
    }
    // A small text card, and a hidden one that the layout dialog can show again.
    list.push_back(Json{{"smartFieldId", 6}, {"fieldName", "班组"}, {"unit", ""}, {"visualizationType", "VALUE"},
                        {"visualizationSize", "SMALL"}, {"administratorDefaultVisible", true},
                        {"administratorDefaultOrder", 5}, {"visible", true}, {"displayOrder", 5},
                        {"personalOverride", false}, {"personalVisualizationSize", ""}});
    list.push_back(Json{{"smartFieldId", 7}, {"fieldName", "备注"}, {"unit", ""}, {"visualizationType", "VALUE"},
                        {"visualizationSize", "MEDIUM"}, {"administratorDefaultVisible", false},
                        {"administratorDefaultOrder", 6}, {"visible", false}, {"displayOrder", 6},
                        {"personalOverride", false}, {"personalVisualizationSize", ""}});
    return list;
}

// The collection forms each new sheet starts with. Since every sheet gets its own copy of 501 and
// 502, a form id alone does not tell the scope; formScope settles that. recordSubmission matches
// submitted values by a field's "key" and stores them under its "smartFieldId".
Json sampleForms()
{
    return Json::parse(R"json([
      {"id": 501, "name": "班组生产日报", "description": "每班填写处理量、运行时间与品位", "frequency": "SHIFT",
       "version": 3, "expected": 4, "submitted": 3, "completionPercent": 75, "latestStatus": "SUBMITTED",
       "fields": [
         {"mappingId": 1, "smartFieldId": 1, "key": "OUTPUT", "name": "处理量", "type": "NUMBER", "unit": "t",
          "required": true, "editable": true, "primarySource": true, "helpText": "", "defaultValue": ""},
         {"mappingId": 2, "smartFieldId": 2, "key": "HOURS", "name": "运行时间", "type": "NUMBER", "unit": "h",
          "required": true, "editable": true, "primarySource": true, "helpText": "", "defaultValue": "12"}]},
      {"id": 502, "name": "化验结果登记", "description": "化验室录入品位与回收率", "frequency": "DAY",
       "version": 1, "expected": 1, "submitted": 0, "completionPercent": 0, "latestStatus": "",
       "fields": [
         {"mappingId": 3, "smartFieldId": 4, "key": "GRADE", "name": "原矿品位", "type": "NUMBER", "unit": "%",
          "required": false, "editable": true, "primarySource": true, "helpText": "", "defaultValue": ""},
         {"mappingId": 4, "smartFieldId": 5, "key": "RECOVERY", "name": "回收率", "type": "NUMBER", "unit": "%",
          "required": false, "editable": true, "primarySource": true, "helpText": "", "defaultValue": ""}]}
    ])json");
}

// The linked business of a workshop: panels of 0 to 8 records and two warnings.
Json linkedBusiness(const QString &scopeName)
{
    // The records are dated with the machine's current date, not with the date the backend was
    // built with or the one a workspace request asks for. Tests that pin the day should not expect
    // these times to follow it.
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    const auto at = [&day](const char *time) { return s(day + QLatin1Char('T') + QString::fromLatin1(time) + QLatin1Char('Z')); };
    Json attendance = Json::array();
    const char *people[][4] = {{"张明", "甲班", "CHINESE", "COMPLETED"}, {"李强", "甲班", "LOCAL", "COMPLETED"},
                               {"王磊", "甲班", "LOCAL", "PENDING_CONFIRMATION"}, {"赵刚", "乙班", "CHINESE", "COMPLETED"},
                               {"Moussa Diallo", "乙班", "LOCAL", "COMPLETED"}, {"陈伟", "乙班", "CHINESE", "IN_PROGRESS"},
                               {"Awa Traoré", "甲班", "LOCAL", "COMPLETED"}, {"刘洋", "乙班", "CHINESE", "PENDING"}};
    qint64 userId = 301;
    for (const auto &p : people) {
        // Braced lists are evaluated left to right, so the check status further down sees the id
        // already raised by one. User 301 is tested as 302 and stays UNVERIFIED, user 302 is
        // tested as 303 and becomes VERIFIED; 305 and 308 follow the same way.
        attendance.push_back(Json{{"userId", userId++}, {"userName", p[0]}, {"workforceOrigin", p[2]},
                                  {"teamName", p[1]}, {"shift", "DAY"}, {"clockInAt", at("07:52:00")},
                                  {"randomCheckStatus", userId % 3 == 0 ? "VERIFIED" : "UNVERIFIED"},
                                  {"scopeName", s(scopeName)}, {"status", p[3]}});
    }
    // Fixed machines covering an open order, none open, a standby machine and one with no
    // maintenance status at all (null), so a view has each of these to draw.
    Json equipment = Json::parse(R"json([
      {"equipmentId": 11, "code": "PE-0101", "name": "一号颚式破碎机", "category": "破碎设备", "workshop": "破碎车间",
       "location": "粗碎平台", "totalHours": 18342.5, "monthHours": 286.5, "openMaintenanceOrders": 1,
       "latestMaintenanceStatus": "IN_PROGRESS", "status": "RUNNING"},
      {"equipmentId": 12, "code": "CC-0201", "name": "二号圆锥破碎机", "category": "破碎设备", "workshop": "破碎车间",
       "location": "中碎平台", "totalHours": 12120, "monthHours": 241, "openMaintenanceOrders": 0,
       "latestMaintenanceStatus": "COMPLETED", "status": "RUNNING"},
      {"equipmentId": 13, "code": "BM-0301", "name": "一号球磨机", "category": "磨矿设备", "workshop": "磨浮车间",
       "location": "磨矿跨", "totalHours": 20411, "monthHours": 298, "openMaintenanceOrders": 0,
       "latestMaintenanceStatus": "COMPLETED", "status": "RUNNING"},
      {"equipmentId": 14, "code": "BM-0302", "name": "二号球磨机", "category": "磨矿设备", "workshop": "磨浮车间",
       "location": "磨矿跨", "totalHours": 19876, "monthHours": 173.5, "openMaintenanceOrders": 2,
       "latestMaintenanceStatus": "PENDING", "status": "STANDBY"},
      {"equipmentId": 15, "code": "VS-0401", "name": "圆振动筛", "category": "筛分设备", "workshop": "破碎车间",
       "location": "筛分楼", "totalHours": 9034, "monthHours": 260, "openMaintenanceOrders": 0,
       "latestMaintenanceStatus": null, "status": "RUNNING"},
      {"equipmentId": 16, "code": "BC-0501", "name": "一号皮带输送机", "category": "输送设备", "workshop": "破碎车间",
       "location": "转运站", "totalHours": 15502, "monthHours": 288, "openMaintenanceOrders": 0,
       "latestMaintenanceStatus": "COMPLETED", "status": "RUNNING"}
    ])json");
    // One order in progress, one pending and one completed. The first two have a null
    // "completedAt", the last a time before the requested one.
    Json maintenance = Json::array();
    maintenance.push_back(Json{{"id", 9101}, {"orderNo", "WX-2026-0412"}, {"equipmentCode", "BM-0302"},
                               {"equipmentName", "二号球磨机"}, {"title", "轴承温度偏高，检查润滑"}, {"priority", "HIGH"},
                               {"assigneeName", "周工"}, {"requestedCompletionAt", at("16:00:00")},
                               {"completedAt", nullptr}, {"status", "IN_PROGRESS"}});
    maintenance.push_back(Json{{"id", 9102}, {"orderNo", "WX-2026-0415"}, {"equipmentCode", "BM-0302"},
                               {"equipmentName", "二号球磨机"}, {"title", "更换衬板螺栓"}, {"priority", "NORMAL"},
                               {"assigneeName", "吴工"}, {"requestedCompletionAt", at("20:00:00")},
                               {"completedAt", nullptr}, {"status", "PENDING"}});
    maintenance.push_back(Json{{"id", 9103}, {"orderNo", "WX-2026-0409"}, {"equipmentCode", "PE-0101"},
                               {"equipmentName", "一号颚式破碎机"}, {"title", "动颚齿板磨损检查"}, {"priority", "NORMAL"},
                               {"assigneeName", "周工"}, {"requestedCompletionAt", at("10:00:00")},
                               {"completedAt", at("09:40:00")}, {"status", "COMPLETED"}});
    // The counts agree with sampleForms: 3 of 4 shift reports and 0 of 1 lab result, hence one
    // missing in both. They are constants, so a submission raises the count on the sheet's form
    // but not here.
    Json forms = Json::array();
    forms.push_back(Json{{"formId", 501}, {"formName", "班组生产日报"}, {"frequency", "SHIFT"}, {"expected", 4},
                         {"submitted", 3}, {"missing", 1}, {"latestSubmitter", "张明"},
                         {"latestSubmittedAt", at("11:05:00")}, {"latestStatus", "SUBMITTED"}});
    forms.push_back(Json{{"formId", 502}, {"formName", "化验结果登记"}, {"frequency", "DAILY"}, {"expected", 1},
                         {"submitted", 0}, {"missing", 1}, {"latestSubmitter", nullptr},
                         {"latestSubmittedAt", nullptr}, {"latestStatus", "PENDING"}});
    Json vehicles = Json::array();
    const char *trucks[][3] = {{"矿卡-07", "马超", "IN_PROGRESS"}, {"矿卡-12", "Ibrahim Keita", "IN_PROGRESS"},
                               {"装载机-03", "孙亮", "COMPLETED"}, {"洒水车-01", "黄涛", "PENDING"}};
    qint64 vehicleId = 41;
    for (const auto &t : trucks) {
        // Trips come from the id and the remainder keeps them below the 12 planned: vehicle 41
        // gives 205 % 12 = 1 trip and 42 in quantity, vehicle 43 gives 215 % 12 = 11 trips and
        // 462.
        vehicles.push_back(Json{{"vehicleId", vehicleId}, {"taskNo", s(QStringLiteral("YS-%1").arg(vehicleId))},
                                {"vehicleNo", t[0]}, {"driverName", t[1]}, {"origin", "一号采场"},
                                {"destination", "粗碎站"}, {"materialName", "原矿"}, {"plannedTrips", 12},
                                {"completedTrips", (vehicleId * 5) % 12}, {"totalQuantity", (vehicleId * 5) % 12 * 42},
                                {"updatedAt", at("10:30:00")}, {"status", t[2]}});
        ++vehicleId;
    }
    Json trips = Json::array();
    for (int i = 0; i < 5; ++i) {
        // Trips 7001 to 7005 alternate between two trucks, with quantities 42 to 46; the last is
        // the one left UNVERIFIED.
        trips.push_back(Json{{"tripId", 7001 + i}, {"vehicleNo", i % 2 ? "矿卡-12" : "矿卡-07"},
                             {"driverName", i % 2 ? "Ibrahim Keita" : "马超"}, {"materialName", "原矿"},
                             {"quantity", 42 + i}, {"origin", "一号采场"}, {"destination", "粗碎站"},
                             {"updatedAt", at("09:00:00")}, {"verificationStatus", i == 4 ? "UNVERIFIED" : "VERIFIED"}});
    }
    // The scope's name is worked into the first warning, so the text shows which scope the answer
    // was built for.
    Json warnings = Json::array({s(QStringLiteral("%1 · 二号球磨机轴承温度偏高").arg(scopeName)),
                                 s(QStringLiteral("夜班处理量尚未全部填报"))});
    return Json{{"attendance", attendance}, {"equipment", equipment},   {"maintenance", maintenance},
                {"forms", forms},           {"vehicles", vehicles},     {"haulTrips", trips},
                {"fieldMetrics", Json::array()}, {"warnings", warnings}};
}

} // namespace

// The handlers capture this object, so it has to stay alive and in place for as long as the
// backend can still call them. "today" bounds the sample rows and the market prices, and stands in
// for a missing plan year or an unreadable collection time.
TestBackendDataCenter::TestBackendDataCenter(TestBackend &backend, const TestBackendAuth &auth, QDate today)
    : m_backend(backend), m_auth(auth), m_today(today)
{
    m_backend.route("GET", kScopes, [this](const TestRequest &r) { return scopes(r); });
    m_backend.route("GET", kWorkspace, [this](const TestRequest &r) { return workspace(r); });
    m_backend.route("GET", kPlans, [this](const TestRequest &r) { return plans(r); });
    m_backend.route("GET", kMarket, [this](const TestRequest &r) { return market(r); });
    m_backend.routePrefix("POST", kSmartTables, [this](const TestRequest &r) { return smartTableWrite(r); });
    m_backend.routePrefix("POST", kWorkspaces, [this](const TestRequest &r) { return workspaceWrite(r); });
    // The "/" keeps the prefix apart from the exact plans path, which is served by GET; the same
    // split separates creating a form from submitting to one below.
    m_backend.routePrefix("POST", kPlans + QLatin1Char('/'), [this](const TestRequest &r) { return planWrite(r); });
    m_backend.route("POST", kForms, [this](const TestRequest &r) { return formCreate(r); });
    m_backend.routePrefix("POST", kForms + QLatin1Char('/'), [this](const TestRequest &r) { return formSubmission(r); });
}

// ---- scopes -----------------------------------------------------------------------------------

Json TestBackendDataCenter::scopeList(qint64 siteId, const QString &domain) const
{
    // The override key is built the same way in setScopes; both must change together or overrides
    // stop being found.
    if (const auto it = m_scopeOverrides.constFind(QString::number(siteId) + QLatin1Char('/') + domain);
        it != m_scopeOverrides.constEnd())
        return *it;
    const qsizetype d = kDomains.indexOf(domain);
    if ((siteId != 1 && siteId != 3) || d < 0) return Json::array();
    // Site 1 PLANT gets base 110 with workshops 111 and 112, site 1 MINE 120 to 122, and site 3
    // PLANT 310 to 312. The ids do not overlap, which lets scopeOf find the owner from the id
    // alone.
    const qint64 base = siteId * 100 + (d + 1) * 10;
    const QStringList names = d == 0 ? QStringList{QStringLiteral("破碎车间"), QStringLiteral("磨浮车间")}
                                     : QStringList{QStringLiteral("一号采场"), QStringLiteral("二号采场")};
    Json list = Json::array();
    list.push_back(Json{{"id", base}, {"siteId", siteId}, {"domain", s(domain)}, {"name", "全部区域"},
                        {"type", "ALL"}, {"allScope", true}});
    for (int i = 0; i < names.size(); ++i)
        list.push_back(Json{{"id", base + 1 + i}, {"siteId", siteId}, {"domain", s(domain)}, {"name", s(names[i])},
                            {"type", "WORKSHOP"}, {"allScope", false}});
    return list;
}

// Replaces the built-in list for one site and domain, from the next request on. Entries need an
// "id", and one marked "allScope" acts as the sum of the others. Sheets already created keep the
// scope name they were given.
void TestBackendDataCenter::setScopes(qint64 siteId, const QString &domain, const Json &scopes)
{
    m_scopeOverrides.insert(QString::number(siteId) + QLatin1Char('/') + domain, scopes);
}

// Finds site and domain for a scope id by walking the scope lists of sites 1 and 3, overrides
// included. An override for another site is listed by scopes() but not found here, so its
// workspace answers 404. If an id occurs twice, the first match counts.
std::optional<QPair<qint64, QString>> TestBackendDataCenter::scopeOf(qint64 scopeId) const
{
    for (qint64 site : {qint64(1), qint64(3)}) {
        for (const QString &domain : kDomains) {
            for (const Json &scope : scopeList(site, domain)) {
                if (scope.value("id", qint64(0)) == scopeId) return QPair<qint64, QString>(site, domain);
            }
        }
    }
    return std::nullopt;
}

TestResponse TestBackendDataCenter::scopes(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const std::optional<qint64> site = queryInteger(request, QStringLiteral("siteId"));
    // Only a missing or non-numeric site is an error. An unknown site or domain is answered with
    // 200 and an empty list.
    if (!site) return TestResponse::error(400, QStringLiteral("缺少厂区"));
    return TestResponse::json(200, scopeList(*site, request.queryValue(QStringLiteral("domain"))));
}

// ---- sheets -----------------------------------------------------------------------------------

const TestBackendDataCenter::Sheet *TestBackendDataCenter::findSheet(qint64 scopeId) const
{
    const auto it = m_sheets.find(scopeId);
    return it == m_sheets.end() ? nullptr : &it->second;
}

// Returns the scope's sheet, creating it with sample data on first use. The id is not checked
// here: an unknown one would also get a sheet, with an empty name, so callers test it with scopeOf
// or sheetOfTable first.
TestBackendDataCenter::Sheet &TestBackendDataCenter::sheet(qint64 scopeId)
{
    auto it = m_sheets.find(scopeId);
    if (it != m_sheets.end()) return it->second;
    // Callers hold this reference, and pointers to the sheet's rows, while further sheets are
    // created, so the container must not move its elements when it grows.
    Sheet &created = m_sheets[scopeId];
    created.scopeId = scopeId;
    const std::optional<QPair<qint64, QString>> owner = scopeOf(scopeId);
    if (owner) {
        for (const Json &scope : scopeList(owner->first, owner->second)) {
            if (scope.value("id", qint64(0)) == scopeId) created.scopeName = toQString(scope.value("name", std::string()));
        }
    }
    created.fields = sampleFields();
    created.preferences = samplePreferences();
    created.forms = sampleForms();
    // The scope id is the seed: it keeps the row ids of different sheets apart and shifts the
    // sample values between workshops.
    fillSampleRows(created, scopeId);
    return created;
}

// The way from a table id to a sheet that may be changed. The table id is the scope id plus 1000,
// so 1111 belongs to scope 111. Unknown scopes and all-areas scopes give nullptr, which makes
// writes to a summed view end in 404. A valid scope's sheet is created if needed.
TestBackendDataCenter::Sheet *TestBackendDataCenter::sheetOfTable(qint64 tableId)
{
    const qint64 scopeId = tableId - 1000;
    const std::optional<QPair<qint64, QString>> owner = scopeOf(scopeId);
    if (!owner) return nullptr;
    for (const Json &scope : scopeList(owner->first, owner->second)) {
        if (scope.value("id", qint64(0)) == scopeId && !scope.value("allScope", false)) return &sheet(scopeId);
    }
    return nullptr;
}

// Writes two shifts with two teams for each day from the first of the month to today: 60 rows on
// the 15th, 4 on the 1st. Values follow from date, shift, team and seed without randomness, so
// repeated runs on the same date agree.
void TestBackendDataCenter::fillSampleRows(Sheet &sheet, qint64 seed)
{
    const QDate first(m_today.year(), m_today.month(), 1);
    qint64 order = 0;
    for (QDate day = first; day <= m_today; day = day.addDays(1)) {
        for (int shiftIndex = 0; shiftIndex < 2; ++shiftIndex) {
            for (int team = 1; team <= 2; ++team) {
                Row row;
                // Unique across sheets because the last part stays far below 10,000: seed 111, day
                // 5, night, team 2 gives 1,110,000 + 50 + 2 + 2 = 1110054. The shift and team part
                // runs from 1 to 4.
                row.id = seed * 10'000 + day.day() * 10 + shiftIndex * 2 + team;
                row.key = QStringLiteral("R-%1").arg(row.id);
                row.displayOrder = ++order;
                row.businessDate = day.toString(Qt::ISODate);
                row.shift = shiftIndex ? QStringLiteral("NIGHT") : QStringLiteral("DAY");
                row.orgUnitId = team;
                row.orgUnitName = team == 1 ? QStringLiteral("甲班") : QStringLiteral("乙班");
                row.createdByName = team == 1 ? QStringLiteral("张明") : QStringLiteral("李强");
                // Spreads the values. For seed 111, day 5, night, team 2, k is 35 + 26 + 5 + 6 =
                // 72, which gives an output of 380 + 2664 % 160 = 484, 10 hours, grade 1.1 and
                // recovery 86.
                const int k = day.day() * 7 + team * 13 + shiftIndex * 5 + int(seed % 7);
                // Today's last row gets no output below, so the current day shows a missing field
                // and a completion under 100 percent.
                const bool last = day == m_today && shiftIndex == 1 && team == 2;
                const auto put = [&row](qint64 field, const QString &value) {
                    // The cell id is the row id with the field's digit appended, and the version
                    // starts at 1. A client has to send that 1 as "baseVersion" for its first edit
                    // of a sample cell.
                    row.cells[field] = Cell{row.id * 10 + field, value, 1};
                };
                if (!last) put(output, QString::number(380 + (k * 37) % 160));
                put(hours, QString::number(10 + (k % 3)));
                put(grade, number(1.1 + (k % 9) / 10.0));
                put(recovery, number(85 + (k % 7) * 0.5, 1));
                // The loop variable "team" hides the field id of the same name; without "this->"
                // the cell would land in field 1 or 2 and overwrite the output or the hours.
                put(this->team, row.orgUnitName);
                if (k % 11 == 0) put(note, QStringLiteral("更换筛网"));
                sheet.rows.push_back(row);
            }
        }
    }
}

// One row in the shape shared by the workspace, the reply to a created row and the row lookups for
// tests. Absent cells are left out rather than sent empty.
Json TestBackendDataCenter::rowJson(const Row &row) const
{
    Json cells = Json::array();
    for (const auto &[fieldId, cell] : row.cells)
        cells.push_back(Json{{"id", cell.id}, {"fieldId", fieldId}, {"value", s(cell.value)}, {"version", cell.version}});
    Json r = Json::object();
    r["id"] = row.id;
    r["key"] = s(row.key);
    r["displayOrder"] = row.displayOrder;
    // Three cases: a row recorded from a form names that form, a sample row (it has a team) is
    // credited to form 501, and a row added straight to the sheet has null and an empty name.
    r["sourceFormId"] = row.sourceFormId ? Json(*row.sourceFormId) : row.orgUnitId ? Json(501) : Json(nullptr);
    r["sourceFormName"] = row.sourceFormId ? s(row.sourceFormName) : row.orgUnitId ? "班组生产日报" : "";
    r["businessDate"] = s(row.businessDate);
    r["shift"] = s(row.shift);
    r["period"] = "SHIFT";
    r["orgUnitId"] = row.orgUnitId ? Json(*row.orgUnitId) : Json(nullptr);
    r["orgUnitName"] = s(row.orgUnitName);
    r["createdByName"] = s(row.createdByName);
    r["cells"] = cells;
    return r;
}

// Lets a test inspect a stored row. The result is a JSON null if the row is absent or if nothing
// has opened the scope's sheet yet.
Json TestBackendDataCenter::row(qint64 scopeId, qint64 rowId) const
{
    if (const Sheet *sh = findSheet(scopeId)) {
        for (const Row &r : sh->rows) {
            if (r.id == rowId) return rowJson(r);
        }
    }
    return nullptr;
}

// Same as row(), for keys chosen by the client when it created the row.
Json TestBackendDataCenter::rowByKey(qint64 scopeId, const QString &key) const
{
    if (const Sheet *sh = findSheet(scopeId)) {
        for (const Row &r : sh->rows) {
            if (r.key == key) return rowJson(r);
        }
    }
    return nullptr;
}

// Changes a cell behind the client's back. The version goes up, so a client still holding the old
// one gets VERSION_CONFLICT on its next write. The edit is not counted in m_applied, and unknown
// scopes, all-areas scopes and unknown row keys are ignored.
void TestBackendDataCenter::editCell(qint64 scopeId, const QString &rowKey, qint64 fieldId, const QString &value)
{
    Sheet *sh = sheetOfTable(tableIdOf(scopeId));
    if (!sh) return;
    for (Row &r : sh->rows) {
        if (r.key != rowKey) continue;
        Cell &cell = r.cells[fieldId];
        // A cell the row did not have was just created by the lookup above and needs the id the
        // other cells get by the same formula.
        if (!cell.id) cell.id = r.id * 10 + fieldId;
        cell.value = value;
        ++cell.version;
    }
}

// A scope whose sheet has not been opened counts 0, not the number of sample rows it would start
// with.
int TestBackendDataCenter::rowCount(qint64 scopeId) const
{
    const Sheet *sh = findSheet(scopeId);
    return sh ? int(sh->rows.size()) : 0;
}

// ---- the workspace ----------------------------------------------------------------------------

// This backend's own figures: sums, a ratio, a weighted grade, a mean and the latest texts.
Json TestBackendDataCenter::figures(const QList<const Row *> &rows, const QString &rowType) const
{
    double out = 0, hrs = 0, weighted = 0, weight = 0, rec = 0;
    int outCount = 0, hourCount = 0, recCount = 0;
    QString teamText, noteText;
    // One pass collects the totals. Each value has its own counter, so a row lacking one field
    // still contributes its others.
    for (const Row *r : rows) {
        const auto value = [r](qint64 field) -> std::optional<double> {
            const auto it = r->cells.find(field);
            return it == r->cells.end() ? std::nullopt : numeric(it->second.value);
        };
        const std::optional<double> o = value(output);
        const std::optional<double> h = value(hours);
        const std::optional<double> g = value(grade);
        const std::optional<double> c = value(recovery);
        if (o) out += *o, ++outCount;
        if (h) hrs += *h, ++hourCount;
        // Grade is weighted by output, so a row needs both: 1.2 at 400 t and 1.6 at 600 t give
        // (480 + 960) / 1000 = 1.44, not the plain mean of 1.4.
        if (g && o) weighted += *g * *o, weight += *o;
        if (c) rec += *c, ++recCount;
        // The last non-empty text in the order of the rows passed in wins; dates are not compared.
        if (const auto t = r->cells.find(team); t != r->cells.end() && !t->second.value.isEmpty()) teamText = t->second.value;
        if (const auto n = r->cells.find(note); n != r->cells.end() && !n->second.value.isEmpty()) noteText = n->second.value;
    }
    Json cells = Json::array();
    const auto cell = [&cells](qint64 field, const QString &value) {
        cells.push_back(Json{{"fieldId", field}, {"value", s(value)}, {"targetValue", nullptr},
                             {"targetCompletionPercent", nullptr}, {"targetStatus", nullptr}});
        // The pointer is good until the next push into the array, so targets must be filled in
        // before the next cell is added.
        return &cells.back();
    };
    const bool day = rowType == QLatin1String("DAY");
    const bool shiftRow = rowType == QLatin1String("SHIFT");
    const bool month = rowType == QLatin1String("MONTH");
    // Cells appear only where there is something to show: a group whose rows all lack the output
    // gets no output cell instead of a zero.
    if (outCount) {
        Json *c = cell(output, number(out, 1));
        // Output targets exist for month, day and shift rows; 0 means none. A shift with 1,520 t
        // reaches 152,000 / 1,600 = 95 percent. The percentage is not capped, so it can pass 100.
        const double target = month ? 96'000 : day ? 3'200 : shiftRow ? 1'600 : 0;
        if (target > 0) {
            (*c)["targetValue"] = s(number(target, 0));
            (*c)["targetCompletionPercent"] = qint64(std::llround(out * 100 / target));
            (*c)["targetStatus"] = month ? "PENDING" : "APPROVED";
        }
    }
    if (hourCount) {
        Json *c = cell(hours, number(hrs, 1));
        // An hours limit that the day and its shifts run over by about 12 %.
        if ((day || shiftRow) && hrs > 0) {
            // 44 hours give a limit of 39.3 and 4,400 / 39.3 = 112 percent. Deriving the limit
            // from the hours themselves keeps the overrun for any number of rows.
            const double limit = std::round(hrs / 1.12 * 10) / 10;
            (*c)["targetValue"] = s(number(limit, 1));
            (*c)["targetCompletionPercent"] = qint64(std::llround(hrs * 100 / limit));
            (*c)["targetStatus"] = "APPROVED";
        }
    }
    // A ratio of the sums, not a mean of the rows' rates: 900 t in 22 h gives 40.9. Fixed
    // formatting keeps one decimal here, "41.0", where number() would print "41".
    if (outCount && hourCount && hrs > 0) cell(rate, QString::number(std::round(out / hrs * 10) / 10, 'f', 1));
    if (weight > 0) cell(grade, number(weighted / weight, 2));
    if (recCount) {
        // A plain mean, every row counting the same. The score is 100 at 88 and loses ten for each
        // point of distance to either side: a mean of 86.5 gives 85.
        Json *c = cell(recovery, number(rec / recCount, 1));
        if (day || shiftRow) {
            (*c)["targetValue"] = "88";
            (*c)["targetCompletionPercent"] = qint64(std::llround(100 - std::abs(rec / recCount - 88) * 10));
            (*c)["targetStatus"] = "APPROVED";
        }
    }
    if (!teamText.isEmpty()) cell(team, teamText);
    if (!noteText.isEmpty()) cell(note, noteText);
    return cells;
}

// Builds the month's tree as a flat list in which a parent comes before its children: year, month,
// week, day, shift, team, record, at depths 0 to 6. Children point to the parent by "parentKey",
// so the key formats and the order of the add calls have to stay consistent.
Json TestBackendDataCenter::periodTable(const QList<const Row *> &rows, const QDate &date, const QString &shift) const
{
    const QDate first(date.year(), date.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    // date -> shift -> unit -> rows, only the rows of the month.
    std::map<QDate, std::map<QString, std::map<qint64, QList<const Row *>>>> tree;
    QList<const Row *> monthRows;
    for (const Row *r : rows) {
        const QDate d = QDate::fromString(r->businessDate, Qt::ISODate);
        // Rows outside the selected month are dropped here, so the YEAR row further down sums the
        // same rows as the MONTH row.
        if (!d.isValid() || d < first || d > last) continue;
        monthRows.push_back(r);
        // Rows without a team, such as those recorded from forms, are grouped under unit 0. The
        // nested maps are sorted, which gives days in date order; the week grouping relies on
        // that.
        tree[d][r->shift][r->orgUnitId.value_or(0)].push_back(r);
    }
    tree[date][shift]; // the selected day and shift are always in the tree

    Json out = Json::array();
    // Appends one tree row with its progress and figures. The type decides which targets figures()
    // attaches, and the source is the list of records the row sums up.
    const auto add = [this, &out](const QString &key, const QString &label, const char *type, const QString &parent,
                                  int depth, const QList<const Row *> &source, const QString &targetDate = {},
                                  const QString &targetShift = {}, std::optional<qint64> unit = std::nullopt) {
        Json r = Json::object();
        r["key"] = s(key);
        r["label"] = s(label);
        r["subtitle"] = s(QStringLiteral("%1 条记录").arg(source.size()));
        r["rowType"] = type;
        r["targetPeriod"] = type;
        r["targetDate"] = targetDate.isEmpty() ? Json(nullptr) : Json(s(targetDate));
        r["targetShift"] = targetShift.isEmpty() ? Json(nullptr) : Json(s(targetShift));
        r["targetOrgUnitId"] = unit ? Json(*unit) : Json(nullptr);
        // Two fields are expected per record, output and hours. Four records of which one lacks
        // its output give 7 of 8, and the integer division makes that 87 percent. An empty group
        // counts as one record, so it shows 0 of 2 and nothing is divided by zero.
        const qint64 expected = std::max<qint64>(1, source.size()) * 2;
        qint64 submitted = 0;
        QStringList missing;
        for (const Row *row : source) {
            for (qint64 f : {qint64(output), qint64(hours)}) {
                const auto it = row->cells.find(f);
                if (it != row->cells.end() && !it->second.value.trimmed().isEmpty()) ++submitted;
                else if (!missing.contains(f == output ? QStringLiteral("处理量") : QStringLiteral("运行时间")))
                    missing << (f == output ? QStringLiteral("处理量") : QStringLiteral("运行时间"));
            }
        }
        // With no records the loop above found nothing missing, so both names are filled in by
        // hand.
        if (source.isEmpty()) missing = {QStringLiteral("处理量"), QStringLiteral("运行时间")};
        r["expected"] = expected;
        r["submitted"] = submitted;
        r["completionPercent"] = std::min<qint64>(100, submitted * 100 / expected);
        Json missingJson = Json::array();
        for (const QString &m : missing) missingJson.push_back(s(m));
        r["missingFields"] = missingJson;
        r["cells"] = figures(source, QString::fromLatin1(type));
        r["parentKey"] = parent.isEmpty() ? Json(nullptr) : Json(s(parent));
        r["depth"] = depth;
        // Single records are the leaves. An empty shift is still marked expandable although no
        // team row follows it.
        r["expandable"] = std::strcmp(type, "RAW") != 0;
        out.push_back(r);
    };

    const QString yearKey = QStringLiteral("YEAR:%1").arg(date.year());
    const QString monthKey = QStringLiteral("MONTH:") + first.toString(QStringLiteral("yyyy-MM"));
    add(yearKey, QStringLiteral("%1年").arg(date.year()), "YEAR", {}, 0, monthRows, first.toString(Qt::ISODate));
    add(monthKey, QStringLiteral("%1月").arg(date.month()), "MONTH", yearKey, 1, monthRows, first.toString(Qt::ISODate));
    QString weekKey;
    QString selectedWeek;
    for (const auto &[day, shifts] : tree) {
        // Goes back to Monday, but not beyond the first of the month. If the 1st is a Wednesday,
        // Friday the 3rd belongs to the week starting on the 1st, which ends on Sunday the 5th.
        QDate weekStart = day.addDays(1 - day.dayOfWeek());
        if (weekStart < first) weekStart = first;
        const QString wk = QStringLiteral("WEEK:") + weekStart.toString(Qt::ISODate);
        // Days arrive in date order, so a changed key means a new week and its row is added once,
        // ahead of its days. Weeks without a day in the tree do not appear.
        if (wk != weekKey) {
            weekKey = wk;
            QDate weekEnd = weekStart.addDays(7 - weekStart.dayOfWeek());
            if (weekEnd > last) weekEnd = last;
            QList<const Row *> weekRows;
            for (const Row *r : monthRows) {
                const QDate d = QDate::fromString(r->businessDate, Qt::ISODate);
                if (d >= weekStart && d <= weekEnd) weekRows.push_back(r);
            }
            add(weekKey, QStringLiteral("%1 - %2").arg(weekStart.toString(QStringLiteral("M/d")), weekEnd.toString(QStringLiteral("M/d"))),
                "WEEK", monthKey, 2, weekRows, weekStart.toString(Qt::ISODate));
        }
        // Remembered for the keys to expand below. The selected day is in the tree even when it
        // has no records, so this is set on the way through.
        if (day == date) selectedWeek = weekKey;
        const QString dayText = day.toString(Qt::ISODate);
        const QString dayKey = QStringLiteral("DAY:") + dayText;
        QList<const Row *> dayRows;
        for (const auto &[shiftCode, units] : shifts)
            for (const auto &[unit, list] : units) dayRows += list;
        add(dayKey, day.toString(QStringLiteral("M月d日")), "DAY", weekKey, 3, dayRows, dayText);
        // Walks the shifts by a fixed list to put day before night; a shift the day does not have
        // is skipped.
        for (const QString &shiftCode : {QStringLiteral("DAY"), QStringLiteral("NIGHT")}) {
            const auto sit = shifts.find(shiftCode);
            if (sit == shifts.end()) continue;
            const QString shiftKey = QStringLiteral("SHIFT:%1:%2").arg(dayText, shiftCode);
            QList<const Row *> shiftRows;
            for (const auto &[unit, list] : sit->second) shiftRows += list;
            add(shiftKey, shiftCode == QLatin1String("DAY") ? QStringLiteral("白班") : QStringLiteral("夜班"), "SHIFT",
                dayKey, 4, shiftRows, dayText, shiftCode);
            for (const auto &[unit, list] : sit->second) {
                const QString teamKey = shiftKey + QStringLiteral(":TEAM:%1").arg(unit);
                // Unit 0 stands for "no team" and has no name of its own. For other units first()
                // is fine, because a unit's list comes into being when a row is pushed into it.
                const QString teamName = unit == 0 ? QStringLiteral("未分班组") : list.first()->orgUnitName;
                add(teamKey, teamName, "TEAM", shiftKey, 5, list, dayText, shiftCode,
                    unit ? std::optional<qint64>(unit) : std::nullopt);
                // A record is labelled with its creator, or with its key when there is none, as
                // for a submission that came through recordFormSubmission.
                for (const Row *r : list)
                    add(teamKey + QStringLiteral(":RAW:%1").arg(r->id), r->createdByName.isEmpty() ? r->key : r->createdByName,
                        "RAW", teamKey, 6, {r}, dayText, shiftCode);
            }
        }
    }

    Json table = Json::object();
    table["period"] = "TREE";
    table["anchorDate"] = s(date.toString(Qt::ISODate));
    table["rangeStart"] = s(first.toString(Qt::ISODate));
    table["rangeEnd"] = s(last.toString(Qt::ISODate));
    table["shift"] = s(shift);
    table["orgUnitId"] = nullptr;
    table["orgUnitName"] = "全部班组";
    table["summaryLabel"] = s(QStringLiteral("%1年%2月汇总").arg(date.year()).arg(date.month()));
    table["rows"] = out;
    const QString dayText = date.toString(Qt::ISODate);
    // The path from the year down to the selected shift. A tree opened with these keys shows the
    // requested day at once, and the strings must match the keys built above character for
    // character.
    table["defaultExpandedKeys"] = Json::array({s(yearKey), s(monthKey), s(selectedWeek), s(QStringLiteral("DAY:") + dayText),
                                                s(QStringLiteral("SHIFT:%1:%2").arg(dayText, shift))});
    return table;
}

// Answers the whole page for one scope, day and shift. It changes nothing a client entered, but is
// not const because reading a scope for the first time creates its sheet.
TestResponse TestBackendDataCenter::workspace(const TestRequest &request)
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const std::optional<qint64> site = queryInteger(request, QStringLiteral("siteId"));
    const std::optional<qint64> scopeId = queryInteger(request, QStringLiteral("productionScopeId"));
    const QString domain = request.queryValue(QStringLiteral("domain"));
    const QDate date = QDate::fromString(request.queryValue(QStringLiteral("businessDate")), Qt::ISODate);
    QString shift = request.queryValue(QStringLiteral("shift"));
    // Whatever is not NIGHT counts as DAY, an absent value included. This also keeps the tree to
    // the two shift codes it can list.
    if (shift != QLatin1String("NIGHT")) shift = QStringLiteral("DAY");
    if (!site || !scopeId || !date.isValid()) return TestResponse::error(400, QStringLiteral("查询参数不完整"));
    const std::optional<QPair<qint64, QString>> owner = scopeOf(*scopeId);
    // The scope must belong to the site and domain asked for. Scope 111 with site 3 is a 404, not
    // the data of site 1.
    if (!owner || owner->first != *site || owner->second != domain)
        return TestResponse::error(404, QStringLiteral("车间或区域不存在"));

    bool aggregate = false;
    QString scopeName;
    QList<qint64> members;
    // One pass finds the scope's own entry and gathers its sibling workshops; the siblings are
    // used only if the scope turns out to be the all-areas one. Scope 110 thus sums 111 and 112.
    for (const Json &scope : scopeList(*site, domain)) {
        const qint64 id = scope.value("id", qint64(0));
        if (id == *scopeId) {
            aggregate = scope.value("allScope", false);
            scopeName = toQString(scope.value("name", std::string()));
        } else if (!scope.value("allScope", false)) {
            members.push_back(id);
        }
    }
    if (!aggregate) members = {*scopeId};
    // Pointers into the sheets, used until the answer is built. No row may be added to these
    // sheets in between, as growing the list could move the rows.
    QList<const Row *> rows;
    for (qint64 member : members) {
        const Sheet &sh = sheet(member);
        for (const Row &r : sh.rows) rows.push_back(&r);
    }
    // A summed view takes its fields, forms, cards and zoom from its first workshop. If there is
    // no workshop, the scope's own sheet supplies them while the row list stays empty.
    const Sheet &own = sheet(aggregate ? members.value(0, *scopeId) : *scopeId);

    Json rowList = Json::array();
    // The master sheet gets the rows of every date the sheets hold; only the period table is
    // narrowed to the month.
    for (const Row *r : rows) rowList.push_back(rowJson(*r));
    // A summed view is read-only, which matches sheetOfTable refusing its table id for writes.
    const bool editable = !aggregate;
    const Json sheetSummary{{"id", sheetIdOf(*scopeId)}, {"name", "智能总表"}, {"displayOrder", 1},
                            {"fieldCount", own.fields.size()}, {"rowCount", rowList.size()}};
    Json body = Json::object();
    body["siteId"] = *site;
    body["domain"] = s(domain);
    body["productionScopeId"] = *scopeId;
    body["businessDate"] = s(date.toString(Qt::ISODate));
    body["shift"] = s(shift);
    body["period"] = "TREE";
    body["workspace"] = Json{{"table", Json{{"id", tableIdOf(*scopeId)},
                                            {"name", s(scopeName + QStringLiteral("智能总表"))},
                                            {"description", "班组填报、化验数据与公式指标"},
                                            {"productionScopeName", s(scopeName)},
                                            {"editable", editable},
                                            {"structureManageable", editable}}},
                             {"sheets", Json::array({sheetSummary})}};
    body["masterSheet"] = Json{{"sheet", Json{{"id", sheetIdOf(*scopeId)}, {"name", "智能总表"}}},
                               {"editable", editable},
                               {"structureManageable", editable},
                               {"fields", own.fields},
                               {"rows", rowList}};
    body["periodTable"] = periodTable(rows, date, shift);
    body["collectionForms"] = own.forms;
    body["visualPreferences"] = own.preferences;
    body["linkedBusiness"] = linkedBusiness(scopeName);
    body["excelZoomPercent"] = own.zoom;
    body["aggregateScope"] = aggregate;
    return TestResponse::json(200, body);
}

// ---- plans and market -------------------------------------------------------------------------

TestResponse TestBackendDataCenter::plans(const TestRequest &request)
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const std::optional<qint64> site = queryInteger(request, QStringLiteral("siteId"));
    const qint64 year = queryInteger(request, QStringLiteral("year")).value_or(m_today.year());
    if (!site) return TestResponse::error(400, QStringLiteral("缺少厂区"));
    QList<qint64> scopeIds;
    if (const std::optional<qint64> scope = queryInteger(request, QStringLiteral("productionScopeId"))) {
        scopeIds = {*scope};
    } else {
        for (const Json &scope : scopeList(*site, QStringLiteral("PLANT")))
            if (!scope.value("allScope", false)) scopeIds.push_back(scope.value("id", qint64(0)));
    }
    QList<TargetPlanBook::Plan *> plans;
    for (qint64 scopeId : scopeIds) {
        const std::optional<QPair<qint64, QString>> owner = scopeOf(scopeId);
        // Scopes of other sites and all-areas scopes are skipped without an error, so the answer
        // may hold no plans. The sheetOfTable call also creates the sheet, which is where the next
        // line finds the scope's name.
        if (!owner || owner->first != *site || !sheetOfTable(tableIdOf(scopeId))) continue;
        plans += m_targetPlans.plansOf(scopeId, findSheet(scopeId) ? findSheet(scopeId)->scopeName : QString(), year);
    }
    return TestResponse::json(200, m_targetPlans.listJson(year, plans));
}

TestResponse TestBackendDataCenter::market(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    QString month = request.queryValue(QStringLiteral("month"));
    // Adding the day lets the date parser check the month: "2026-02" passes, "2026-13" and an
    // empty value give 400.
    const QDate first = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
    if (!first.isValid()) return TestResponse::error(400, QStringLiteral("月份格式不正确"));
    Json points = Json::array();
    // Stops at the end of the month or at today, whichever comes first. A future month therefore
    // has no points, and "futures" answers with a null price and NO_DATA.
    for (QDate d = first; d.month() == first.month() && d <= m_today; d = d.addDays(1)) {
        // Days 6 and 7 are Saturday and Sunday, which have no price.
        if (d.dayOfWeek() > 5) continue;
        // A slow rise with a wave on it, the same in each run: day 5 gives 74,800 + 300 + 900 *
        // sin(2), rounded to 818, which is 75,918.
        points.push_back(Json{{"date", s(d.toString(Qt::ISODate))}, {"price", 74'800 + d.day() * 60 + qint64(std::lround(900 * std::sin(d.day() / 2.5)))}});
    }
    Json futures = Json{{"latestPrice", points.empty() ? Json(nullptr) : points.back()["price"]},
                        {"status", points.empty() ? "NO_DATA" : "OK"},
                        {"points", points}};
    return TestResponse::json(200, Json{{"month", s(month)},
                                        {"spot", Json{{"latestPrice", 76'500}, {"status", "OK"}}},
                                        {"futures", futures}});
}

// ---- writes -----------------------------------------------------------------------------------

TestResponse TestBackendDataCenter::once(const Json &body, const std::function<TestResponse()> &apply)
{
    const QString requestId = textOf(body, "clientRequestId");
    if (!requestId.isEmpty()) {
        if (const auto it = m_byRequestId.constFind(requestId); it != m_byRequestId.constEnd()) return *it;
    }
    const TestResponse reply = apply();
    // Failures are neither counted nor kept, so a client may correct the cause and retry with the
    // same id.
    if (reply.status < 300) {
        ++m_applied;
        if (!requestId.isEmpty()) m_byRequestId.insert(requestId, reply);
    }
    return reply;
}

// Handles cell edits, new rows, and saving or archiving fields of one sheet. The checks run from
// the outside in: account, path, table, sheet id, body, and then the action itself.
TestResponse TestBackendDataCenter::smartTableWrite(const TestRequest &request)
{
    const std::optional<qint64> account = m_auth.authenticate(request);
    if (!account) return TestBackendAuth::unauthorized();
    // /api/v1/smart-tables/{table}/sheets/{sheet}/{cells|rows|fields[/{id}/archive]}
    const QStringList parts = request.path.mid(kSmartTables.size()).split(QLatin1Char('/'));
    bool ok = false;
    const qint64 tableId = parts.value(0).toLongLong(&ok);
    // value() returns an empty string past the end, so short paths are turned down without an
    // index check. The table id, "sheets", the sheet id and an action are the least a path needs.
    if (!ok || parts.value(1) != QLatin1String("sheets") || parts.size() < 4)
        return TestResponse::error(404, QStringLiteral("接口不存在"));
    Sheet *sh = sheetOfTable(tableId);
    if (!sh || parts.value(2).toLongLong() != sheetIdOf(sh->scopeId))
        return TestResponse::error(404, QStringLiteral("智能总表不存在"));
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式不正确"));
    const Json &body = *parsed;
    const QString action = parts.value(3);
    // A mode that repeats answers by key. Unlike once(), it also keeps error answers, so a retry
    // after a version conflict gets the same 409 back. The header's key comes before the body's
    // "clientRequestId", and requests with neither are handled normally.
    if (m_repeatsAnswersByKey) {
        QString key = QString::fromUtf8(request.header("idempotency-key"));
        if (key.isEmpty()) key = textOf(body, "clientRequestId");
        if (!key.isEmpty()) {
            if (const auto it = m_answersByKey.constFind(key); it != m_answersByKey.constEnd()) return *it;
            // The flag is switched off so that the nested call passes this block and does the real
            // work; left on, it would call itself forever. It is switched on again before the
            // answer is stored.
            m_repeatsAnswersByKey = false;
            const TestResponse answer = smartTableWrite(request);
            m_repeatsAnswersByKey = true;
            m_answersByKey.insert(key, answer);
            return answer;
        }
    }

    if (action == QLatin1String("cells") && parts.size() == 4) {
        return once(body, [&]() -> TestResponse {
            Row *target = nullptr;
            const std::optional<qint64> rowId = integerOf(body, "rowId");
            const QString rowKey = textOf(body, "rowKey");
            for (Row &r : sh->rows) {
                // A "rowId" decides alone when it is sent; "rowKey" is looked at only without one,
                // and an empty key matches nothing.
                if (rowId ? r.id == *rowId : (!rowKey.isEmpty() && r.key == rowKey)) target = &r;
            }
            if (!target) return TestResponse::error(404, QStringLiteral("记录不存在或已删除"));
            const std::optional<qint64> fieldId = integerOf(body, "fieldId");
            bool known = false;
            for (const Json &f : sh->fields) known = known || (fieldId && f.value("id", qint64(0)) == *fieldId);
            if (!known) return TestResponse::error(400, QStringLiteral("字段不存在"));
            Cell &cell = target->cells[*fieldId];
            // The client must name the version it edited. With the cell at version 3, a write
            // based on 2 is refused and one based on 3 makes it 4. A missing "baseVersion" counts
            // as -1.
            if (integerOf(body, "baseVersion").value_or(-1) != cell.version)
                return TestResponse::error(409, QStringLiteral("该单元格已被其他人修改，请刷新后重试"), QStringLiteral("VERSION_CONFLICT"));
            // A cell filled in for the first time gets its id here, by the same formula as the
            // sample cells.
            if (!cell.id) cell.id = target->id * 10 + *fieldId;
            cell.value = textOf(body, "value");
            ++cell.version;
            return TestResponse::json(200, Json{{"id", cell.id}, {"rowId", target->id}, {"fieldId", *fieldId},
                                                {"value", s(cell.value)}, {"version", cell.version}});
        });
    }
    if (action == QLatin1String("rows") && parts.size() == 4) {
        return once(body, [&]() -> TestResponse {
            const QString key = textOf(body, "rowKey");
            const QDate date = QDate::fromString(textOf(body, "businessDate"), Qt::ISODate);
            if (key.isEmpty() || !date.isValid()) return TestResponse::error(400, QStringLiteral("记录参数不完整"));
            // Row keys are unique within a sheet. Repeating the same request does not end here, as
            // once() answers it before this code runs; a second request with a new id but the same
            // key does.
            for (const Row &r : sh->rows) {
                if (r.key == key) return TestResponse::error(409, QStringLiteral("记录已存在"));
            }
            Row r;
            r.id = ++m_nextRowId;
            r.key = key;
            r.displayOrder = sh->rows.size() + 1;
            r.businessDate = date.toString(Qt::ISODate);
            r.shift = textOf(body, "shift") == QLatin1String("NIGHT") ? QStringLiteral("NIGHT") : QStringLiteral("DAY");
            // The row gets a creator but no team, so the tree lists it under the group without a
            // team, labelled with this name.
            for (const TestAccount &a : m_auth.accounts()) {
                if (a.id == *account) r.createdByName = a.displayName;
            }
            sh->rows.push_back(r);
            return TestResponse::json(200, rowJson(r));
        });
    }
    if (action == QLatin1String("fields") && parts.size() == 4) {
        return once(body, [&]() -> TestResponse {
            if (textOf(body, "name").trimmed().isEmpty()) return TestResponse::error(400, QStringLiteral("字段名称不能为空"));
            const std::optional<qint64> id = integerOf(body, "id");
            // The body itself becomes the stored definition, less the two members that belong to
            // the request. There is no merge: on an update, whatever the client leaves out is gone
            // from the field.
            Json field = body;
            field.erase("clientRequestId");
            field.erase("formAssignments");
            if (!id) {
                field["id"] = ++m_nextFieldId;
                field["displayOrder"] = sh->fields.size() + 1;
                sh->fields.push_back(field);
                return TestResponse::json(200, field);
            }
            for (Json &f : sh->fields) {
                if (f.value("id", qint64(0)) == *id) {
                    // The position is kept from the stored field, whatever the body says, so
                    // saving a field cannot move it.
                    field["displayOrder"] = f.value("displayOrder", qint64(0));
                    f = field;
                    return TestResponse::json(200, f);
                }
            }
            return TestResponse::error(404, QStringLiteral("字段不存在"));
        });
    }
    // Archiving removes the field from the sheet, while the rows keep their cells for it. It does
    // not go through once(), so a second call finds nothing and answers 404 unless answers are
    // being repeated by key. The body still has to be valid JSON, as it was parsed above.
    if (action == QLatin1String("fields") && parts.size() == 6 && parts.value(5) == QLatin1String("archive")) {
        const qint64 id = parts.value(4).toLongLong();
        for (auto it = sh->fields.begin(); it != sh->fields.end(); ++it) {
            if (it->value("id", qint64(0)) == id) {
                sh->fields.erase(it);
                ++m_applied;
                return TestResponse::json(200, Json{{"id", id}, {"archived", true}});
            }
        }
        return TestResponse::error(404, QStringLiteral("字段不存在"));
    }
    return TestResponse::error(404, QStringLiteral("接口不存在"));
}

// Saves a sheet's zoom or card layout. There is one zoom and one card list per sheet, shared by
// all accounts, and a repeated request is applied and counted again.
TestResponse TestBackendDataCenter::workspaceWrite(const TestRequest &request)
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    // /api/v1/data-center/workspaces/{table}/{my-layout|administrator-layout|excel-zoom}
    const QStringList parts = request.path.mid(kWorkspaces.size()).split(QLatin1Char('/'));
    Sheet *sh = parts.size() == 2 ? sheetOfTable(parts.value(0).toLongLong()) : nullptr;
    if (!sh) return TestResponse::error(404, QStringLiteral("智能总表不存在"));
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式不正确"));
    const Json &body = *parsed;
    if (parts[1] == QLatin1String("excel-zoom")) {
        const std::optional<qint64> percent = integerOf(body, "percent");
        // Both ends are allowed, 60 and 150. A fraction such as 99.5 is not an integer for
        // integerOf and is refused as well.
        if (!percent || *percent < 60 || *percent > 150) return TestResponse::error(400, QStringLiteral("缩放比例超出范围"));
        sh->zoom = *percent;
        ++m_applied;
        return TestResponse::json(200, Json{{"percent", *percent}});
    }
    if (parts[1] == QLatin1String("my-layout") || parts[1] == QLatin1String("administrator-layout")) {
        const Json *items = jsonread::member(body, "items");
        if (!items || !items->is_array()) return TestResponse::error(400, QStringLiteral("布局格式不正确"));
        const bool mine = parts[1] == QLatin1String("my-layout");
        // The new list is built from the items sent and then replaces the old one. Cards come out
        // in the order sent, and a card not among the items drops out of the layout, so a client
        // has to send hidden cards too.
        Json updated = Json::array();
        for (const Json &item : *items) {
            for (const Json &p : sh->preferences) {
                // The differing defaults, 0 and -1, keep an item without a "smartFieldId" from
                // matching a card without one.
                if (p.value("smartFieldId", qint64(0)) != item.value("smartFieldId", qint64(-1))) continue;
                Json copy = p;
                copy["visible"] = item.value("visible", true);
                copy["displayOrder"] = item.value("displayOrder", qint64(0));
                // A personal layout leaves the administrator's defaults and "visualizationSize"
                // alone and records its own size beside them. The administrator's layout writes
                // the defaults and does not touch the personal members.
                if (mine) {
                    copy["personalOverride"] = true;
                    copy["personalVisualizationSize"] = item.value("visualizationSize", std::string());
                } else {
                    copy["administratorDefaultVisible"] = copy["visible"];
                    copy["administratorDefaultOrder"] = copy["displayOrder"];
                    copy["visualizationSize"] = item.value("visualizationSize", std::string("MEDIUM"));
                }
                updated.push_back(copy);
            }
        }
        sh->preferences = updated;
        ++m_applied;
        return TestResponse::json(200, Json{{"items", updated}});
    }
    return TestResponse::error(404, QStringLiteral("接口不存在"));
}

// Resolves the plan and leaves the action to the plan book, which receives the path after the plan
// id: "draft", or "periods", id and "adjust". once() keeps a repeated request from being applied
// to the plan twice.
TestResponse TestBackendDataCenter::planWrite(const TestRequest &request)
{
    const std::optional<qint64> account = m_auth.authenticate(request);
    if (!account) return TestBackendAuth::unauthorized();
    // /api/v1/data-center/target-tasks/plans/{id}/{draft|submit|review|periods/{id}/adjust}
    const QStringList parts = request.path.mid(kPlans.size() + 1).split(QLatin1Char('/'));
    TargetPlanBook::Plan *plan = m_targetPlans.find(parts.value(0).toLongLong());
    if (!plan) return TestResponse::error(404, QStringLiteral("目标任务不存在"));
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式不正确"));
    const Json &body = *parsed;
    return once(body, [&] { return m_targetPlans.write(*plan, parts.mid(1), body); });
}

// Creates a form from a definition that needs at least a name. Since it does not go through
// once(), sending the same body twice makes two forms with different ids.
TestResponse TestBackendDataCenter::formCreate(const TestRequest &request)
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式不正确"));
    const Json &body = *parsed;
    if (textOf(body, "name").trimmed().isEmpty()) return TestResponse::error(400, QStringLiteral("请填写收集表名称"));
    return TestResponse::json(200, addCollectionForm(body));
}

// Stores a new form and returns it with its id. It starts without fields, so a submission to it
// adds a row without cells, and with 0 expected, so its completion stays at 0 percent.
Json TestBackendDataCenter::addCollectionForm(const Json &body)
{
    const std::optional<qint64> scopeId = integerOf(body, "defaultScopeId");
    Json form{{"id", ++m_nextFormId}, {"name", s(textOf(body, "name"))}, {"description", s(textOf(body, "description"))},
              {"frequency", s(textOf(body, "scheduleFrequency"))}, {"version", 1}, {"expected", 0}, {"submitted", 0},
              {"completionPercent", 0}, {"latestStatus", ""}, {"fields", Json::array()}};
    // A missing, unknown or all-areas scope is not an error: the form is still answered and
    // counted, but no sheet lists it and formScope will not find it.
    if (scopeId && sheetOfTable(tableIdOf(*scopeId))) sheet(*scopeId).forms.push_back(form);
    ++m_applied;
    return form;
}

// ---- collection submissions ---------------------------------------------------------------------

void TestBackendDataCenter::addCollectionForm(qint64 scopeId, const Json &form)
{
    if (sheetOfTable(tableIdOf(scopeId))) sheet(scopeId).forms.push_back(form);
}

// The pointer leads into the sheet's own list, so changes through it are kept; adding a form to
// that sheet may invalidate it.
Json *TestBackendDataCenter::formOf(Sheet &sheet, qint64 formId)
{
    for (Json &form : sheet.forms) {
        if (form.value("id", qint64(0)) == formId) return &form;
    }
    return nullptr;
}

// Decides which sheet a submission goes to. The preferred scope wins if its sheet has the form,
// which matters for 501 and 502 because each sheet holds a copy. Otherwise the sheets opened so
// far are searched and the first with the form is taken; unopened sheets are not looked at.
std::optional<qint64> TestBackendDataCenter::formScope(qint64 formId, std::optional<qint64> preferredScope)
{
    if (preferredScope) {
        if (Sheet *sh = sheetOfTable(tableIdOf(*preferredScope)); sh && formOf(*sh, formId)) return sh->scopeId;
    }
    for (auto &[scopeId, sh] : m_sheets) {
        if (formOf(sh, formId)) return scopeId;
    }
    return std::nullopt;
}

// Records a submission that arrived by another way than this class's own route. The signature fits
// TestBackendCollection::SubmissionListener. No account is known here, so the row has no creator
// name.
void TestBackendDataCenter::recordFormSubmission(qint64 formId, const Json &body)
{
    recordSubmission(formId, body, QString());
}

// Turns a submission into a new row of the form's sheet and updates the form's progress. It
// reports nothing: an unknown form, missing values or a repeated id leave the sheets' rows and
// forms as they were.
void TestBackendDataCenter::recordSubmission(qint64 formId, const Json &body, const QString &submitterName)
{
    const QString requestId = textOf(body, "clientRequestId");
    // This set is separate from the replies kept by once(), so a submission that arrives both
    // through the listener and through the route still makes one row.
    if (!requestId.isEmpty() && m_recordedSubmissions.contains(requestId)) return;
    const std::optional<qint64> scopeId = formScope(formId, integerOf(body, "productionScopeId"));
    if (!scopeId) return;
    Sheet &sh = sheet(*scopeId);
    Json *form = formOf(sh, formId);
    const Json *values = jsonread::member(body, "values");
    if (!form || !values || !values->is_object()) return;
    // The id is remembered only after the checks, so a submission turned down above can be sent
    // again with the same id.
    if (!requestId.isEmpty()) m_recordedSubmissions.insert(requestId);

    Row r;
    r.id = ++m_nextRowId;
    r.key = QStringLiteral("F-%1").arg(r.id);
    r.displayOrder = qint64(sh.rows.size()) + 1;
    const std::optional<QDateTime> collected = parseIsoDateTime(textOf(body, "collectedAt"));
    // The business day is the local day of the collection time: 23:30 UTC on March 1 is March 2 on
    // a machine at UTC+8. An unreadable or missing time falls back to today.
    r.businessDate = (collected ? collected->toLocalTime().date() : m_today).toString(Qt::ISODate);
    r.shift = textOf(body, "shift") == QLatin1String("NIGHT") ? QStringLiteral("NIGHT") : QStringLiteral("DAY");
    r.createdByName = submitterName;
    r.sourceFormId = formId;
    r.sourceFormName = textOf(*form, "name");
    QSet<qint64> sheetFields;
    for (const Json &f : sh.fields) sheetFields.insert(f.value("id", qint64(0)));
    for (const Json &f : form->value("fields", Json::array())) {
        const qint64 fieldId = f.value("smartFieldId", qint64(0));
        const Json *value = jsonread::member(*values, toStd(textOf(f, "key")).c_str());
        // A value is kept only if its field still exists on the sheet, so one archived since the
        // form was made is dropped. Absent and null values get no cell, which the tree then
        // reports as missing.
        if (!sheetFields.contains(fieldId) || !value || value->is_null()) continue;
        // Cells hold text, so numbers and booleans are converted while strings stay as they are:
        // "HOURS": "11" on form 501 becomes the cell "11" of field 2.
        r.cells[fieldId] = Cell{r.id * 10 + fieldId, value->is_string() ? toQString(value->get<std::string>())
                                                                           : jsonTextForm(*value),
                                1};
    }
    sh.rows.push_back(r);
    const qint64 submitted = form->value("submitted", qint64(0)) + 1;
    const qint64 expected = form->value("expected", qint64(0));
    (*form)["submitted"] = submitted;
    // The sample form 501 goes from 3 of 4 to 100 percent. A further submission raises the count
    // to 5 but not the percentage. With nothing expected the division is skipped.
    if (expected > 0) (*form)["completionPercent"] = std::min<qint64>(100, submitted * 100 / expected);
    (*form)["latestStatus"] = "SUBMITTED";
}

// Takes a filled-in form and answers with the stored submission. The checks come before once(), so
// even a repeated request needs a valid body and a form that can still be found.
TestResponse TestBackendDataCenter::formSubmission(const TestRequest &request)
{
    const std::optional<qint64> account = m_auth.authenticate(request);
    if (!account) return TestBackendAuth::unauthorized();
    // /api/v1/field-operations/forms/{id}/submissions
    const QStringList parts = request.path.mid(kForms.size() + 1).split(QLatin1Char('/'));
    bool ok = false;
    const qint64 formId = parts.value(0).toLongLong(&ok);
    if (parts.size() != 2 || !ok || parts.value(1) != QLatin1String("submissions"))
        return TestResponse::error(404, QStringLiteral("接口不存在"));
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式不正确"));
    const Json &body = *parsed;
    const Json *values = jsonread::member(body, "values");
    if (!body.is_object() || !values || !values->is_object())
        return TestResponse::error(400, QStringLiteral("请求格式不正确"));
    const std::optional<qint64> scopeId = formScope(formId, integerOf(body, "productionScopeId"));
    // A form in none of the opened sheets is a 404. Form 501 is therefore found only if the body
    // names its scope or some workspace has been read before.
    if (!scopeId) return TestResponse::error(404, QStringLiteral("收集表不存在"));

    QString submitter;
    QString siteName = QStringLiteral("当前厂区");
    const std::optional<QPair<qint64, QString>> owner = scopeOf(*scopeId);
    for (const TestAccount &a : m_auth.accounts()) {
        if (a.id != *account) continue;
        submitter = a.displayName;
        // The site's name comes from the account's own data areas; an account without that site
        // keeps the general name set above.
        for (const auto &[siteId, name] : a.dataAreas) {
            if (owner && siteId == owner->first) siteName = name;
        }
    }
    return once(body, [&]() -> TestResponse {
        // If the listener's path already recorded this id, no second row is added here, but the
        // client still gets a full reply. The submission id in the reply is counted separately
        // from the row's id.
        recordSubmission(formId, body, submitter);
        Sheet &sh = sheet(*scopeId);
        const Json *form = formOf(sh, formId);
        // Date and shift follow the same rules as in recordSubmission, so the reply names the day
        // and shift under which the row appears in the tree.
        const std::optional<QDateTime> collected = parseIsoDateTime(textOf(body, "collectedAt"));
        Json reply = Json::object();
        reply["id"] = ++m_nextSubmissionId;
        reply["siteId"] = owner ? owner->first : qint64(0);
        reply["siteName"] = s(siteName);
        reply["formId"] = formId;
        reply["formName"] = s(form ? textOf(*form, "name") : QString());
        reply["domain"] = s(owner ? owner->second : QStringLiteral("PLANT"));
        reply["submittedBy"] = *account;
        reply["submittedByName"] = s(submitter);
        reply["productionScopeId"] = *scopeId;
        reply["productionScopeName"] = s(sh.scopeName);
        reply["businessDate"] = s((collected ? collected->toLocalTime().date() : m_today).toString(Qt::ISODate));
        reply["shift"] = textOf(body, "shift") == QLatin1String("NIGHT") ? "NIGHT" : "DAY";
        reply["values"] = *values;
        reply["collectedAt"] = s(textOf(body, "collectedAt"));
        reply["status"] = "SUBMITTED";
        return TestResponse::json(200, reply);
    });
}

} // namespace tavik::testing
