/*
 * Keeps collection forms and their submissions in memory and answers the requests that list
 * submissions, create a form and submit to one. The constructor fills in sample data, then hooks
 * the handlers into the backend and a part into the field operations overview. Handlers and
 * overview read the same two lists, so an accepted submission shows at once in the page, the
 * counters and the recent entries. The submission list is held newest first, an order both the
 * paging and the recent entries rely on. Each handler checks the bearer token before it looks at
 * anything else.
 */
#include "support/test_backend_collection.h"

#include "core/time/iso_time.h"
#include "support/test_backend_data_center.h"
#include "support/test_backend_field_operations.h"

#include <QDateTime>

namespace tavik::testing {

namespace {

const QString kForms = QStringLiteral("/api/v1/field-operations/forms");
// The trailing slash keeps this prefix apart from the create path above; submit() cuts exactly
// this length off the path to reach the form id.
const QString kFormPrefix = QStringLiteral("/api/v1/field-operations/forms/");
const QString kSubmissions = QStringLiteral("/api/v1/field-operations/submissions");

std::string s(const QString &text) { return toStd(text); }

// Empty text goes out as JSON null, so a reply never carries "" for a missing site name, scope
// name or description.
Json nullableText(const QString &text)
{
    return text.isEmpty() ? Json() : Json(toStd(text));
}

// An unlisted site gives empty text, which form() turns into a null siteName.
QString siteNameOf(qint64 siteId)
{
    if (siteId == 1) return QStringLiteral("一号选矿厂");
    if (siteId == 3) return QStringLiteral("北山矿区");
    return {};
}

// A missing key, a null and a value of another type all give nullopt, so callers can't tell them
// apart. A numeric string such as "12" counts as another type.
std::optional<qint64> integerAt(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    return it->get<qint64>();
}

// Absent, null and non-string values all read as empty text, so callers need only one isEmpty()
// test.
QString textAt(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

} // namespace

// The callbacks capture `this`, so the object must stay at its address and alive as long as the
// backend or the field operations can still call them. `dataCenter` may be null; createForm() then
// numbers the forms itself.
TestBackendCollection::TestBackendCollection(TestBackend &backend, TestBackendAuth &auth,
                                             TestBackendFieldOperations &fieldOperations, TestBackendDataCenter *dataCenter,
                                             int sampleSubmissions)
    : m_backend(backend), m_auth(auth), m_dataCenter(dataCenter)
{
    addSampleData(sampleSubmissions);
    fieldOperations.addOverviewPart(QStringLiteral("collection"), [this](Json &overview, qint64) { overviewPart(overview); });
    m_backend.route("GET", kSubmissions, [this](const TestRequest &r) { return page(r); });
    m_backend.route("POST", kForms, [this](const TestRequest &r) { return createForm(r); });
    m_backend.routePrefix("POST", kFormPrefix, [this](const TestRequest &r) { return submit(r); });
}

// Sort order and metric code come from the last two digits of the id: number field 4012 gets
// sortOrder 12 and metricCode "CUSTOM_12". Only NUMBER fields count in statistics and have a
// metric code; for other types it is null. Ids within a form must therefore rise in display order.
Json TestBackendCollection::field(qint64 id, const QString &key, const QString &label, const QString &type, bool required,
                                  const QStringList &options)
{
    Json list = Json::array();
    for (const QString &o : options) list.push_back(s(o));
    const bool number = type == QLatin1String("NUMBER");
    return Json{{"id", id},
                {"key", s(key)},
                {"label", s(label)},
                {"type", s(type)},
                {"required", required},
                {"options", list},
                {"sortOrder", id % 100},
                {"workerDashboardVisible", false},
                {"leaderCenterVisible", true},
                {"statisticEnabled", number},
                {"keyMetric", false},
                {"anomalyEnabled", false},
                {"metricCode", number ? Json("CUSTOM_" + std::to_string(id % 100)) : Json()},
                {"unitCode", Json()},
                {"aggregationType", "SUM"}};
}

// Gives a form with the defaults of a sample: SHIFT schedule, version 1, updated a week ago, no
// submissions. Callers overwrite what differs. A scopeId of 0 or less is written as null.
Json TestBackendCollection::form(qint64 id, qint64 siteId, const QString &domain, const QString &name,
                                 const QString &description, qint64 scopeId, const QString &scopeName, const Json &fields)
{
    return Json{{"id", id},
                {"siteId", siteId},
                {"siteName", nullableText(siteNameOf(siteId))},
                {"domain", s(domain)},
                {"name", s(name)},
                {"description", nullableText(description)},
                {"defaultProductionScopeId", scopeId > 0 ? Json(scopeId) : Json()},
                {"defaultProductionScopeName", nullableText(scopeName)},
                {"scheduleFrequency", "SHIFT"},
                {"active", true},
                {"version", 1},
                {"createdByName", "系统管理员"},
                {"updatedAt", s(formatIsoUtc(QDateTime::currentDateTimeUtc().addDays(-7)))},
                {"submissionCount", 0},
                {"fields", fields}};
}

// Site, form name, domain and scope are copied from the form at this moment, so a later change of
// the form leaves earlier submissions as they were. They are read with at(), so `form` must have
// the keys that form() writes.
Json TestBackendCollection::submission(qint64 id, const Json &form, const Json &values, const QDateTime &collectedAt,
                                       const QString &submitter, const QString &status)
{
    QString shift = QStringLiteral("DAY");
    // Shift and business date follow local time although collectedAt is written in UTC. 08:00 to
    // 19:59 is DAY; 07:59 and 20:00 are NIGHT. A night entry at 02:00 carries the date of the day
    // just begun, not of the evening before.
    const int hour = collectedAt.toLocalTime().time().hour();
    if (hour < 8 || hour >= 20) shift = QStringLiteral("NIGHT");
    return Json{{"id", id},
                {"siteId", form.at("siteId")},
                {"siteName", form.at("siteName")},
                {"formId", form.at("id")},
                {"formName", form.at("name")},
                {"domain", form.at("domain")},
                {"submittedBy", 2},
                {"submittedByName", s(submitter)},
                {"values", values},
                {"collectedAt", s(formatIsoUtc(collectedAt))},
                {"status", s(status)},
                {"productionScopeId", form.at("defaultProductionScopeId")},
                {"productionScopeName", form.at("defaultProductionScopeName")},
                {"shift", s(shift)},
                {"businessDate", s(formatDate(collectedAt.toLocalTime().date()))}};
}

void TestBackendCollection::addSampleData(int submissions)
{
    const Json crushing = form(CrushingFormId, 1, QStringLiteral("PLANT"), QStringLiteral("破碎班报"),
                               QStringLiteral("每班记录破碎处理量与设备运行时间"), 111, QStringLiteral("破碎车间"),
                               Json::array({field(4011, QStringLiteral("field_1"), QStringLiteral("处理量"), QStringLiteral("NUMBER"), true),
                                            field(4012, QStringLiteral("field_2"), QStringLiteral("运行时间"), QStringLiteral("NUMBER"), true),
                                            field(4013, QStringLiteral("field_3"), QStringLiteral("班次"), QStringLiteral("SELECT"), true,
                                                  {QStringLiteral("白班"), QStringLiteral("夜班")}),
                                            field(4014, QStringLiteral("field_4"), QStringLiteral("备注"), QStringLiteral("TEXT"), false)}));
    const Json stope = form(StopeFormId, 3, QStringLiteral("MINE"), QStringLiteral("采场出矿日报"),
                            QStringLiteral("各采场当日出矿量与车数"), 321, QStringLiteral("一号采场"),
                            Json::array({field(4021, QStringLiteral("field_1"), QStringLiteral("出矿量"), QStringLiteral("NUMBER"), true),
                                         field(4022, QStringLiteral("field_2"), QStringLiteral("出矿车数"), QStringLiteral("NUMBER"), true),
                                         field(4023, QStringLiteral("field_3"), QStringLiteral("采场"), QStringLiteral("SELECT"), true,
                                               {QStringLiteral("一号采场"), QStringLiteral("二号采场")}),
                                         field(4024, QStringLiteral("field_4"), QStringLiteral("班次"), QStringLiteral("SELECT"), true,
                                               {QStringLiteral("白班"), QStringLiteral("夜班")})}));
    Json inspection = form(InspectionFormId, 1, QStringLiteral("PLANT"), QStringLiteral("设备点检"), QString(), 112,
                           QStringLiteral("磨浮车间"),
                           Json::array({field(4031, QStringLiteral("field_1"), QStringLiteral("设备"), QStringLiteral("TEXT"), true),
                                        field(4032, QStringLiteral("field_2"), QStringLiteral("运行正常"), QStringLiteral("BOOLEAN"), true),
                                        field(4033, QStringLiteral("field_3"), QStringLiteral("点检日期"), QStringLiteral("DATE"), false),
                                        field(4034, QStringLiteral("field_4"), QStringLiteral("异常描述"), QStringLiteral("TEXT"), false)}));
    inspection["version"] = 2;
    // The list takes copies; the loop below keeps reading the local forms, whose submissionCount
    // stays 0. That is harmless because submission() doesn't copy the count.
    m_forms = {crushing, stope, inspection};

    const QStringList people{QStringLiteral("李强"), QStringLiteral("Kwame Mensah"), QStringLiteral("王海"), QStringLiteral("Ama Asante")};
    const QStringList machines{QStringLiteral("1 号球磨机"), QStringLiteral("3 号渣浆泵"), QStringLiteral("浮选机 F-2")};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < submissions; ++i) {
        // Entry 0 lies ten minutes back and each further one three hours earlier, so entry 8 is 24
        // h 10 min old. Appending in this order makes the list newest first.
        const QDateTime at = now.addSecs(-qint64(i) * 3 * 3600 - 600);
        const bool night = at.toLocalTime().time().hour() < 8 || at.toLocalTime().time().hour() >= 20;
        const QString shift = night ? QStringLiteral("夜班") : QStringLiteral("白班");
        Json values;
        const Json *f = nullptr;
        // The forms take turns, and the value keys must match the field keys of the form chosen:
        // field_3 is the shift for crushing but the stope for the second form.
        switch (i % 3) {
        case 0:
            f = &crushing;
            // Remainders vary the numbers yet keep them the same in every run: entry 3 gives 820 +
            // 111 = 931 and 7.5 + 0.75 = 8.25.
            values = Json{{"field_1", 820 + (i * 37) % 160}, {"field_2", 7.5 + (i % 4) * 0.25}, {"field_3", s(shift)},
                          {"field_4", i % 5 == 0 ? "给料机短停 10 分钟" : ""}};
            break;
        case 1:
            f = &stope;
            values = Json{{"field_1", 1800 + (i * 53) % 400}, {"field_2", 40 + i % 12},
                          {"field_3", i % 2 ? "二号采场" : "一号采场"}, {"field_4", s(shift)}};
            break;
        default:
            f = &inspection;
            // One condition drives both the "runs normally" flag and the fault text, so they
            // agree: entries 2, 23, 44 report a fault.
            values = Json{{"field_1", s(machines.at(i % machines.size()))}, {"field_2", i % 7 != 2},
                          {"field_3", s(formatDate(at.toLocalTime().date()))},
                          {"field_4", i % 7 == 2 ? "轴承温度偏高，已通知维修" : ""}};
            break;
        }
        // Ids rise while the times go back, so among the samples the lowest id is the newest.
        // Order by list position or collectedAt, not by id.
        m_submissions.append(submission(++m_nextSubmissionId, *f, values, at, people.at(i % people.size())));
    }
    // Counts are taken once all submissions exist; with 7 of them the forms get 3, 2 and 2. From
    // then on submit() raises the count itself.
    for (Json &form : m_forms) {
        qint64 count = 0;
        for (const Json &sub : m_submissions)
            if (sub.at("formId") == form.at("id")) ++count;
        form["submissionCount"] = count;
    }
}

void TestBackendCollection::overviewPart(Json &overview) const
{
    Json plant = Json::array();
    Json mine = Json::array();
    // Whatever is not PLANT lands among the mine forms, including a created form without a domain.
    for (const Json &f : m_forms) (f.value("domain", std::string()) == "PLANT" ? plant : mine).push_back(f);
    Json recent = Json::array();
    qint64 today = 0;
    const QDate localToday = QDate::currentDate();
    for (const Json &sub : m_submissions) {
        // The first RecentCount entries are the most recent ones only because the list is newest
        // first. The loop still runs to the end, since today's count needs every entry.
        if (recent.size() < size_t(RecentCount)) recent.push_back(sub);
        const std::optional<QDateTime> at = parseIsoDateTime(toQString(sub.value("collectedAt", std::string())));
        // "Today" is the local calendar day, so the UTC time is converted before comparing. An
        // entry whose time doesn't parse is left out of the count.
        if (at && at->toLocalTime().date() == localToday) ++today;
    }
    overview["plantForms"] = plant;
    overview["mineForms"] = mine;
    overview["recentSubmissions"] = recent;
    // Written key by key into "dashboard", so figures that other parts have put there remain.
    overview["dashboard"]["activeForms"] = qint64(m_forms.size());
    overview["dashboard"]["todaySubmissions"] = today;
}

TestResponse TestBackendCollection::page(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const QString domain = request.queryValue(QStringLiteral("domain"));
    bool ok = false;
    // A missing or unreadable number leaves `ok` false, so it falls back like a negative one:
    // offset 0, limit 50.
    qint64 offset = request.queryValue(QStringLiteral("offset")).toLongLong(&ok);
    if (!ok || offset < 0) offset = 0;
    qint64 limit = request.queryValue(QStringLiteral("limit")).toLongLong(&ok);
    if (!ok || limit <= 0) limit = 50;
    // Pointers into m_submissions save copying entries that fall outside the page; they hold
    // because nothing changes the list during this call.
    QList<const Json *> matching;
    for (const Json &sub : m_submissions)
        if (domain.isEmpty() || sub.value("domain", std::string()) == s(domain)) matching.append(&sub);
    Json items = Json::array();
    // With 120 matches, offset 100 and limit 50, entries 100 to 119 go out and hasMore is false.
    // An offset past the end gives an empty page.
    for (qint64 i = offset; i < qint64(matching.size()) && i < offset + limit; ++i) items.push_back(*matching.at(i));
    return TestResponse::json(200, Json{{"items", items},
                                        {"offset", offset},
                                        {"limit", limit},
                                        {"hasMore", offset + limit < qint64(matching.size())}});
}

// The pointer leads into m_forms, so it must not be kept across createForm(), whose append may
// move the elements. Null when no form has the id.
Json *TestBackendCollection::findForm(qint64 id)
{
    for (Json &f : m_forms)
        if (f.value("id", qint64(0)) == id) return &f;
    return nullptr;
}

// Accepts two kinds of body, told apart by the scope key. The builder must send a scope and at
// least one field; the data center may leave out both.
TestResponse TestBackendCollection::createForm(const TestRequest &request)
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式不正确"));
    const Json &body = *parsed;
    if (!body.is_object()) return TestResponse::error(400, QStringLiteral("请求格式不正确"));
    if (textAt(body, "name").trimmed().isEmpty()) return TestResponse::error(400, QStringLiteral("请填写收集表名称"));
    // The data center's create call names its scope "defaultScopeId"; the builder's
    // "defaultProductionScopeId".
    const bool fromDataCenter = body.contains("defaultScopeId");
    const std::optional<qint64> scopeId =
        fromDataCenter ? integerAt(body, "defaultScopeId") : integerAt(body, "defaultProductionScopeId");
    if (!fromDataCenter && !scopeId) return TestResponse::error(400, QStringLiteral("请选择车间 / 生产区域"));
    // contains() must come first: indexing a const object with an absent key is not allowed. The
    // pointer leads into `parsed`, which lives to the end of the call.
    const Json *fields = body.contains("fields") && body["fields"].is_array() ? &body["fields"] : nullptr;
    if (!fromDataCenter && (!fields || fields->empty()))
        return TestResponse::error(400, QStringLiteral("请至少添加一个字段"));

    Json dataCenterForm;
    qint64 id = 0;
    // When there is a data center it assigns the id, so both sides know the form by the same one.
    // It reads the scope under its own key, hence the adapted copy of the body.
    if (m_dataCenter) {
        Json forDataCenter = body;
        if (!fromDataCenter) forDataCenter["defaultScopeId"] = scopeId ? Json(*scopeId) : Json();
        dataCenterForm = m_dataCenter->addCollectionForm(forDataCenter);
        id = dataCenterForm.value("id", qint64(0));
    } else {
        id = ++m_nextFormId;
    }
    Json stored = Json::array();
    if (fields) {
        qint64 position = 0;
        for (const Json &f : *fields) {
            ++position;
            QStringList options;
            if (f.contains("options") && f["options"].is_array())
                for (const Json &o : f["options"]) options.append(jsonTextForm(o));
            // Field ids are the form id times 100 plus the position: the second field of form 7 is
            // 702.
            Json sf = field(id * 100 + position, textAt(f, "key"), textAt(f, "label"), textAt(f, "type"),
                            f.value("required", false), options);
            // What the request says replaces the defaults of field(), an explicit null included;
            // absent keys keep the default.
            for (const char *key : {"workerDashboardVisible", "leaderCenterVisible", "statisticEnabled", "keyMetric",
                                    "anomalyEnabled", "metricCode", "unitCode", "aggregationType"})
                if (f.contains(key)) sf[key] = f[key];
            // Taken from the position, because the id remainder used by field() starts again at 0
            // with the hundredth field.
            sf["sortOrder"] = position;
            stored.push_back(sf);
        }
    }
    const qint64 siteId = integerAt(body, "siteId").value_or(0);
    Json created = form(id, siteId, textAt(body, "domain"), textAt(body, "name").trimmed(), textAt(body, "description"),
                        scopeId.value_or(0), QString(), stored);
    // Replaces the SHIFT default; a request without a frequency stores null.
    created["scheduleFrequency"] = body.value("scheduleFrequency", Json());
    created["updatedAt"] = s(formatIsoUtc(QDateTime::currentDateTimeUtc()));
    m_forms.append(created);
    // The data center gets its own form layout back, the builder the one stored here. Without a
    // data center the stored form answers both.
    return TestResponse::json(200, fromDataCenter && m_dataCenter ? dataCenterForm : created);
}

TestResponse TestBackendCollection::submit(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    // "4011/submissions" splits into two parts. A trailing slash makes three and ends in 404, as
    // does an id that is not a number.
    const QString rest = request.path.mid(kFormPrefix.size());
    const QStringList parts = rest.split(QLatin1Char('/'));
    bool ok = false;
    const qint64 formId = parts.value(0).toLongLong(&ok);
    if (parts.size() != 2 || parts.at(1) != QLatin1String("submissions") || !ok)
        return TestResponse::error(404, QStringLiteral("接口不存在"));
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式不正确"));
    const Json &body = *parsed;
    if (!body.is_object() || !body.contains("values") || !body["values"].is_object())
        return TestResponse::error(400, QStringLiteral("缺少填报数据"));
    const QString requestId = textAt(body, "clientRequestId");
    // A repeat gets the first reply again: no second entry, no higher count, no listener call. The
    // request id alone is the key, whatever the form or user, so each new submission needs a fresh
    // one.
    if (!requestId.isEmpty() && m_byRequestId.contains(requestId)) return TestResponse::json(200, m_byRequestId.value(requestId));

    Json *form = findForm(formId);
    // With a listener set, an unknown form id is accepted too: it gets the short reply below and
    // reaches the listener, but is not added to the list.
    if (!form && !m_listener) return TestResponse::error(404, QStringLiteral("收集表不存在"));
    QString submitter;
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == *user) submitter = a.displayName;
    // A missing or unreadable time becomes the current time.
    const std::optional<QDateTime> at = parseIsoDateTime(textAt(body, "collectedAt"));
    Json reply;
    if (form) {
        reply = submission(++m_nextSubmissionId, *form, body["values"], at.value_or(QDateTime::currentDateTimeUtc()), submitter);
        reply["submittedBy"] = *user;
        // The request's shift overrides the one derived from the hour, with DAY when it names
        // none; businessDate still follows collectedAt.
        reply["shift"] = body.value("shift", Json("DAY"));
        if (body.contains("productionScopeId")) reply["productionScopeId"] = body["productionScopeId"];
        (*form)["submissionCount"] = (*form).value("submissionCount", qint64(0)) + 1;
        // Goes to the front to keep the list newest first, by arrival: a back-dated submission
        // still leads the recent entries.
        m_submissions.prepend(reply);
    } else {
        reply = Json{{"id", ++m_nextSubmissionId}, {"formId", formId}, {"status", "SUBMITTED"}};
    }
    ++m_accepted;
    // Stored only now that the reply has its final values, so a repeat returns exactly what the
    // first call did.
    if (!requestId.isEmpty()) m_byRequestId.insert(requestId, reply);
    // Called after lists and counters are updated, so a listener that looks at them already finds
    // this submission. It gets the request body, not the reply.
    if (m_listener) m_listener(formId, body);
    return TestResponse::json(200, reply);
}

} // namespace tavik::testing
