/*
 * Answers the requests around registration, app releases, bug reports and translation corrections
 * from memory. Registration and the release check work without signing in, while the other routes
 * authenticate first and use the account to filter or attribute records. A correction starts as
 * PENDING, is decided once by an approver, and if approved is served as an override of its locale
 * from then on. Applications and bug reports share one id counter and corrections have their own.
 */
#include "support/test_backend_settings.h"

#include "core/time/iso_time.h"
#include "support/write_values.h"

#include <QDateTime>

namespace tavik::testing {

namespace {

// Creation, the lists and the decisions all hang below this path, and correctionDecision cuts it
// off by its length to find the id.
const QString kCorrections = QStringLiteral("/api/v1/localization/corrections");

// A missing member gives an empty string, so callers treat missing and empty alike. Members that
// are not strings go through jsonTextForm and are not dropped.
QString textOf(const Json &body, const char *key)
{
    const Json *v = jsonread::member(body, key);
    return v ? jsonTextForm(*v) : QString();
}

} // namespace

// The handlers capture `this`, so the object has to outlive the backend's use of its routes. The
// sample options are in place from the start and serve both the options endpoint and the checks on
// applications.
TestBackendSettings::TestBackendSettings(TestBackend &backend, const TestBackendAuth &auth)
    : m_backend(backend), m_auth(auth), m_registrationOptions(sampleRegistrationOptions())
{
    // Until a test sets another reply, the client is told that it is up to date.
    m_releaseReply = Json{{"updateAvailable", false}, {"mandatory", false}};
    m_backend.route("GET", QStringLiteral("/api/v1/registration/options"),
                    [this](const TestRequest &r) { return registrationOptions(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/registration/email-code"),
                    [this](const TestRequest &r) { return registrationCode(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/registration/applications"),
                    [this](const TestRequest &r) { return registrationApply(r); });
    m_backend.route("GET", QStringLiteral("/api/v1/support/app-releases/latest"),
                    [this](const TestRequest &r) { return release(r); });
    m_backend.route("GET", QStringLiteral("/api/v1/support/bug-reports/mine"),
                    [this](const TestRequest &r) { return bugReportsMine(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/support/bug-reports"),
                    [this](const TestRequest &r) { return bugReportCreate(r); });
    m_backend.route("GET", kCorrections + QStringLiteral("/mine"), [this](const TestRequest &r) { return correctionsMine(r); });
    m_backend.route("GET", kCorrections + QStringLiteral("/actionable"),
                    [this](const TestRequest &r) { return correctionsActionable(r); });
    m_backend.route("POST", kCorrections, [this](const TestRequest &r) { return correctionCreate(r); });
    // The trailing slash keeps the two POST routes apart: the bare path creates a correction,
    // anything below it is taken as a decision.
    m_backend.routePrefix("POST", kCorrections + QStringLiteral("/"),
                          [this](const TestRequest &r) { return correctionDecision(r); });
    m_backend.route("GET", QStringLiteral("/api/v1/localization/overrides"),
                    [this](const TestRequest &r) { return overrides(r); });
}

// Company 1 has the sites 11 and 12, company 2 the site 21. TEAM_LEADER appears under two job
// levels, so a role code alone does not identify an entry. The organizations are only handed out,
// as registrationApply does not check against them. Json::parse throws on a syntax error, so a
// slip in this text shows as soon as the class is constructed.
Json TestBackendSettings::sampleRegistrationOptions()
{
    return Json::parse(R"({
      "companies": [{"id": 1, "name": "塔维克矿业"}, {"id": 2, "name": "港口物流公司"}],
      "sites": [{"orgUnitId": 11, "name": "一号选矿厂", "companyId": 1},
                {"orgUnitId": 12, "name": "二号采场", "companyId": 1},
                {"orgUnitId": 21, "name": "北港码头", "companyId": 2}],
      "jobLevels": [{"code": "EXECUTIVE", "name": "公司高管"}, {"code": "MANAGER", "name": "厂级管理"},
                    {"code": "STAFF", "name": "一线员工"}],
      "roles": [{"code": "GENERAL_MANAGER", "name": "总经理", "jobLevelCode": "EXECUTIVE"},
                {"code": "PLANT_DIRECTOR", "name": "厂长", "jobLevelCode": "MANAGER"},
                {"code": "DEPUTY_PLANT_DIRECTOR", "name": "副厂长", "jobLevelCode": "MANAGER"},
                {"code": "TEAM_LEADER", "name": "班组长", "jobLevelCode": "MANAGER"},
                {"code": "TEAM_LEADER", "name": "班组长", "jobLevelCode": "STAFF"},
                {"code": "MAINTENANCE_WORKER", "name": "维修工", "jobLevelCode": "STAFF"}],
      "organizations": [
        {"id": 870, "siteId": 1, "type": "DEPARTMENT", "name": "安全环保部", "code": "D-HSE"},
        {"id": 880, "siteId": 1, "type": "PRODUCTION_WORKSHOP", "name": "采矿车间", "code": "W-MINE"},
        {"id": 881, "siteId": 1, "type": "MAINTENANCE_WORKSHOP", "name": "机修车间", "code": "W-MAINT"},
        {"id": 882, "siteId": 1, "type": "POWER_WORKSHOP", "name": "动力车间", "code": "W-POWER"},
        {"id": 871, "siteId": 1, "type": "DEPARTMENT", "name": "生产技术部", "code": "D-TECH"},
        {"id": 890, "siteId": 1, "type": "PLANT_AREA", "name": "选矿厂区", "code": "A-PLANT"},
        {"id": 891, "siteId": 1, "type": "MINE_PIT", "name": "东采坑", "code": "P-EAST"},
        {"id": 892, "siteId": 1, "type": "DUMP_SITE", "name": "北排土场", "code": "DS-NORTH"},
        {"id": 893, "siteId": 1, "type": "WAREHOUSE", "name": "中心仓库", "code": "WH-01"},
        {"id": 901, "siteId": 1, "type": "TEAM", "name": "采场一班", "code": "T-901"},
        {"id": 902, "siteId": 1, "type": "TEAM", "name": "采场二班", "code": "T-902"},
        {"id": 860, "siteId": 1, "type": "COMPANY", "name": "塔维克矿业", "code": "C-01"},
        {"id": 950, "siteId": 3, "type": "PRODUCTION_WORKSHOP", "name": "北山采矿车间", "code": "W-NS"},
        {"id": 903, "siteId": 3, "type": "TEAM", "name": "北山装运班", "code": "T-903"}]
    })");
}

// Null for an unknown id; isApprover then says no, and a correction gets "?" as its submitter.
const TestAccount *TestBackendSettings::account(qint64 id) const
{
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == id) return &a;
    return nullptr;
}

// A super administrator approves without holding the permission itself.
bool TestBackendSettings::isApprover(qint64 accountId) const
{
    const TestAccount *a = account(accountId);
    return a && (a->superAdmin || a->permissions.contains(QStringLiteral("translation.correction.approve")));
}

// No authentication, since somebody who registers has no account yet.
TestResponse TestBackendSettings::registrationOptions(const TestRequest &) const
{
    return TestResponse::json(200, m_registrationOptions);
}

// Sends and generates nothing: the code that registrationApply accepts is m_registrationCode from
// the start, whether or not this was called. The reply carries it only when the debug switch is
// on.
TestResponse TestBackendSettings::registrationCode(const TestRequest &request)
{
    const Json body = request.json();
    const QString email = textOf(body, "emailAddress");
    // An "@" anywhere is enough; the address is not examined further.
    if (!email.contains(QLatin1Char('@'))) return TestResponse::error(400, QStringLiteral("邮箱格式不正确"));
    Json reply = Json{{"sent", true}};
    if (m_returnDebugCode) reply["debugCode"] = toStd(m_registrationCode);
    return TestResponse::json(200, reply);
}

// Checks an application from the code down to the number of waiting ones and stores it only at the
// end, so a refusal leaves nothing behind. The order decides which error a client sees: a wrong
// code hides a short password.
TestResponse TestBackendSettings::registrationApply(const TestRequest &request)
{
    const Json body = request.json();
    if (textOf(body, "verificationCode") != m_registrationCode)
        return TestResponse::error(400, QStringLiteral("邮箱验证码错误或已过期"), QStringLiteral("BAD_CODE"));
    // Nine characters are refused and ten pass. size() counts UTF-16 units, so a character outside
    // the basic plane counts as two.
    if (textOf(body, "password").size() < 10)
        return TestResponse::error(400, QStringLiteral("登录密码至少 10 位"), QStringLiteral("WEAK_PASSWORD"));
    if (std::optional<TestResponse> refused = WriteValues::check(request.method, request.path, body)) return *refused;
    // The company and the site must be ones the options offer, the site of that company.
    const auto offeredId = [](const Json &list, const char *key, const Json &id, const Json *companyId) {
        // Values are compared as JSON, so the string "1" does not match the number 1. Without a
        // company only the id has to match; with one, the entry has to name that company too.
        for (const Json &e : list)
            if (e.is_object() && e.value(key, Json()) == id && (!companyId || e.value("companyId", Json()) == *companyId)) return true;
        return false;
    };
    // value() throws on anything but an object, hence the test. Null means that the member was not
    // given, and the check for it is skipped.
    const Json companyId = body.is_object() ? body.value("companyId", Json()) : Json();
    const Json orgUnitId = body.is_object() ? body.value("orgUnitId", Json()) : Json();
    if (!companyId.is_null() && !offeredId(m_registrationOptions.value("companies", Json::array()), "id", companyId, nullptr))
        return WriteValues::refused(QStringLiteral("所属公司不存在：%1").arg(QString::fromStdString(companyId.dump())));
    // With company 1, site 12 passes and site 21 is refused because it belongs to company 2.
    // Without a company, 21 passes.
    if (!orgUnitId.is_null() &&
        !offeredId(m_registrationOptions.value("sites", Json::array()), "orgUnitId", orgUnitId, companyId.is_null() ? nullptr : &companyId))
        return WriteValues::refused(QStringLiteral("所属区域不存在：%1").arg(QString::fromStdString(orgUnitId.dump())));
    // Only roles the backend knows can be asked for: those the options offer and those with rights.
    QStringList offered;
    // value() returns a copy, which the loop keeps alive until it ends. Entries without a string
    // code are passed over.
    for (const Json &r : m_registrationOptions.value("roles", Json::array()))
        if (r.is_object() && r.value("code", Json()).is_string()) offered.append(toQString(r["code"].get<std::string>()));
    // A missing member means that no role is asked for, which is allowed. An explicit null is not
    // an array and is refused.
    const Json requested = body.is_object() ? body.value("requestedRoleCodes", Json::array()) : Json::array();
    if (!requested.is_array()) return WriteValues::refused(QStringLiteral("申请角色格式错误"));
    // A single unknown code refuses the whole application. is_string() has to come first, because
    // get<std::string>() throws on other types.
    for (const Json &code : requested)
        if (!code.is_string() || !(offered.contains(toQString(code.get<std::string>())) || m_auth.role(toQString(code.get<std::string>()))))
            return WriteValues::refused(QStringLiteral("申请的角色不在可选范围内：%1").arg(QString::fromStdString(code.dump())));
    // Applications stay in the list after a decision, so the decided ones are left out by asking
    // the callback. While no callback is set, each stored application counts as waiting.
    qsizetype waiting = 0;
    for (const Json &a : std::as_const(m_applications))
        if (!m_registrationDecided || !m_registrationDecided(a.value("id", qint64(0)))) ++waiting;
    // The new application is not in the count yet, so ">=" keeps the number waiting from passing
    // the limit.
    if (waiting >= MaxPendingRegistrations)
        return TestResponse::error(429, QStringLiteral("待审核的注册申请过多，请等管理员处理后再提交。"), QStringLiteral("TOO_MANY_PENDING"));
    // Stored with the id that the reply names, which the administrators' list shows too, and only
    // with the members of an application.
    Json stored = Json::object();
    for (const char *key : {"displayName", "employeeNo", "emailAddress", "phoneNumber", "password", "companyId", "orgUnitId",
                            "jobLevelCode", "workforceOrigin", "requestedRoleCodes", "requestedModuleCodes", "reason"})
        if (body.is_object() && body.contains(key)) stored[key] = body[key];
    // Bug reports take their ids from the same counter, so the ids of applications can have gaps.
    stored["id"] = m_nextRegistrationId++;
    m_applications.append(stored);
    return TestResponse::json(200, Json{{"id", stored["id"]}, {"status", "PENDING"}});
}

// Neither the account nor the version in the request matters; the answer is whatever reply is
// currently set.
TestResponse TestBackendSettings::release(const TestRequest &) const
{
    return TestResponse::json(200, m_releaseReply);
}

// Overwrites an "id" in the body with a new one but keeps a "status" given there, so a test can
// add a report that is already being handled. Without one the report is NEW.
void TestBackendSettings::addBugReport(qint64 accountId, const Json &body)
{
    Json stored = body;
    stored["id"] = m_nextRegistrationId++;
    if (!stored.contains("status")) stored["status"] = "NEW";
    m_bugReports.append({accountId, stored});
}

// Walks the list backwards, as reports are appended: the newest comes first.
TestResponse TestBackendSettings::bugReportsMine(const TestRequest &request) const
{
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return TestBackendAuth::unauthorized();
    Json list = Json::array();
    for (auto it = m_bugReports.crbegin(); it != m_bugReports.crend(); ++it)
        if (it->accountId == *id) list.push_back(it->body);
    return TestResponse::json(200, list);
}

// Creates a report, or answers a repeat with the stored one.
TestResponse TestBackendSettings::bugReportCreate(const TestRequest &request)
{
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return TestBackendAuth::unauthorized();
    // A refusal set by a test applies before the body is read, so it also hits repeats, but a
    // caller who is not signed in still gets the 401 answer.
    if (m_bugRefusal) return TestResponse::error(m_bugRefusal->first, m_bugRefusal->second);
    const Json body = request.json();
    const QString clientRequestId = textOf(body, "clientRequestId");
    // Reports without a request id never match each other and are stored each time. A match
    // returns the report as it stands now, with its first id, and the other members of the
    // repeated body are ignored.
    for (const BugReport &r : m_bugReports)
        if (!clientRequestId.isEmpty() && textOf(r.body, "clientRequestId") == clientRequestId)
            return TestResponse::json(200, r.body);
    // The report's own members, not whatever else the body carried.
    Json stored = Json::object();
    for (const char *key : {"category", "severity", "title", "description", "reproduceSteps", "expectedResult",
                            "actualResult", "pagePath", "appVersionName", "appVersionCode", "deviceInfo", "networkState",
                            "attachmentUrls", "allowContact", "clientRequestId"})
        if (body.is_object() && body.contains(key)) stored[key] = body[key];
    // This is the real time, so tests cannot expect a fixed value here.
    stored["createdAt"] = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc()));
    // "status" is not among the members copied above, so a report made through the route starts as
    // NEW whatever the client sends.
    addBugReport(*id, stored);
    return TestResponse::json(200, m_bugReports.last().body);
}

// The account id is kept beside the JSON and not in it: correctionsMine filters by it, but no
// answer shows it. The creation time is the same for each correction, so only the position in the
// list tells which came first.
qint64 TestBackendSettings::addCorrection(qint64 accountId, const QString &locale, const QString &source,
                                          const QString &proposed, const QString &reason)
{
    const TestAccount *a = account(accountId);
    Correction c;
    c.id = m_nextId++;
    c.accountId = accountId;
    c.json = Json{{"id", c.id},
                  {"locale", toStd(locale)},
                  {"status", "PENDING"},
                  {"sourceText", toStd(source)},
                  {"proposedText", toStd(proposed)},
                  {"reason", toStd(reason)},
                  {"submittedByName", toStd(a ? a->displayName : QStringLiteral("?"))},
                  {"createdAt", "2026-03-07T09:05:00Z"}};
    m_corrections.append(c);
    return c.id;
}

// Computed from the corrections on each call, so an approval takes effect with the next request
// and there is no second list to keep in step. The locale has to match exactly: "en" does not find
// "en-US". A source text approved twice appears twice, in order of creation.
QList<QPair<QString, QString>> TestBackendSettings::approvedOverrides(const QString &locale) const
{
    QList<QPair<QString, QString>> out;
    for (const Correction &c : m_corrections)
        if (textOf(c.json, "status") == QStringLiteral("APPROVED") && textOf(c.json, "locale") == locale)
            out.append({textOf(c.json, "sourceText"), textOf(c.json, "proposedText")});
    return out;
}

// Includes decided corrections, so that submitters see the verdict and the comment. The oldest
// comes first, unlike with bug reports.
TestResponse TestBackendSettings::correctionsMine(const TestRequest &request) const
{
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return TestBackendAuth::unauthorized();
    Json list = Json::array();
    for (const Correction &c : m_corrections)
        if (c.accountId == *id) list.push_back(c.json);
    return TestResponse::json(200, list);
}

// Lists what waits for a decision from all accounts, the approver's own corrections included.
TestResponse TestBackendSettings::correctionsActionable(const TestRequest &request) const
{
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return TestBackendAuth::unauthorized();
    if (!isApprover(*id)) return TestResponse::error(403, QStringLiteral("没有审核权限"));
    Json list = Json::array();
    for (const Correction &c : m_corrections)
        if (textOf(c.json, "status") == QStringLiteral("PENDING")) list.push_back(c.json);
    return TestResponse::json(200, list);
}

TestResponse TestBackendSettings::correctionCreate(const TestRequest &request)
{
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return TestBackendAuth::unauthorized();
    const Json body = request.json();
    const QString source = textOf(body, "sourceText");
    const QString proposed = textOf(body, "proposedText");
    // Only the two texts are compulsory; a missing locale or reason is stored as an empty string.
    if (source.isEmpty() || proposed.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写原文和建议译文"));
    addCorrection(*id, textOf(body, "locale"), source, proposed, textOf(body, "reason"));
    // addCorrection has just appended the entry, so the last one is the one to return.
    return TestResponse::json(200, m_corrections.last().json);
}

// Decides one correction. The path is checked before the right, and the right before the id, so an
// account that may not approve gets 403 whether or not the correction exists.
TestResponse TestBackendSettings::correctionDecision(const TestRequest &request)
{
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return TestBackendAuth::unauthorized();
    // "/api/v1/localization/corrections/<id>/decision"
    const QStringList parts = request.path.mid(kCorrections.size() + 1).split(QLatin1Char('/'));
    // The extra 1 in the cut skips the slash: ".../corrections/7/decision" leaves "7" and
    // "decision".
    if (parts.size() != 2 || parts[1] != QStringLiteral("decision")) return TestResponse::error(404, QStringLiteral("未找到"));
    if (!isApprover(*id)) return TestResponse::error(403, QStringLiteral("没有审核权限"));
    const Json body = request.json();
    for (Correction &c : m_corrections) {
        // The ids are compared as text, so no number has to be parsed: "07" or "abc" matches
        // nothing and ends in the 404 below.
        if (QString::number(c.id) != parts[0]) continue;
        // A verdict is final. A second decision gets 409 and does not overwrite the first reviewer
        // or comment.
        if (textOf(c.json, "status") != QStringLiteral("PENDING"))
            return TestResponse::error(409, QStringLiteral("这条纠错已经处理过"));
        // A missing "approved" counts as a rejection, so an approval has to be stated.
        const bool approved = body.value("approved", false);
        c.json["status"] = approved ? "APPROVED" : "REJECTED";
        const TestAccount *reviewer = account(*id);
        c.json["reviewedByName"] = toStd(reviewer ? reviewer->displayName : QString());
        c.json["reviewComment"] = toStd(textOf(body, "comment"));
        // The entry was changed in place, so this reply shows the same state as the lists and the
        // overrides that follow.
        return TestResponse::json(200, c.json);
    }
    return TestResponse::error(404, QStringLiteral("纠错不存在"));
}

// Being signed in is enough to read the overrides; no permission is needed.
TestResponse TestBackendSettings::overrides(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    Json list = Json::array();
    // The approved proposal is what clients receive as the translation, hence the change of name
    // from "proposedText" to "translatedText".
    for (const auto &[source, translated] : approvedOverrides(request.queryValue(QStringLiteral("locale"))))
        list.push_back(Json{{"sourceText", toStd(source)}, {"translatedText", toStd(translated)}});
    // The locale is returned as it was asked for, also when the list is empty.
    return TestResponse::json(200, Json{{"locale", toStd(request.queryValue(QStringLiteral("locale")))},
                                        {"overrides", list}});
}

} // namespace tavik::testing
