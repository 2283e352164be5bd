/*
 * Keeps a list of HR requests in memory, takes new ones and decisions over POST routes, and shows
 * their effects in the field operations overview. A filed request starts as pending and a later
 * decision rewrites its status in place. Nothing is written to attendance or pay at that moment:
 * when the overview is built, the approved requests are replayed over freshly assembled lists. The
 * access checks rest on the same account data throughout: whose request or pay it is, which
 * permission the account holds, and which sites it reaches. Sample requests, attendance and
 * payroll give the overview content before anything is filed.
 */
#include "support/test_backend_hr_requests.h"

#include "core/time/iso_time.h"
#include "support/test_backend_settings.h"
#include "support/test_backend_workforce.h"
#include "support/write_values.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace tavik::testing {

namespace {

const QString kHr = QStringLiteral("/api/v1/field-operations/hr");

QString nowIso()
{
    return formatIsoUtc(QDateTime::currentDateTimeUtc());
}

// One of these is enough to read the requests of an area and to file for somebody else through the
// general route. Deciding is stricter, since refusal() asks for the one key that the request
// itself names.
const QStringList kApprovalKeys{QStringLiteral("hr.request.approve"), QStringLiteral("hr.payroll.approve")};
// Who reads the pay of others: team leaders and those who set or approve pay.
const QStringList kPayReadKeys{QStringLiteral("hr.team.view"), QStringLiteral("hr.payroll.adjust"),
                               QStringLiteral("hr.salary.plan.manage"), QStringLiteral("hr.payroll.approve")};

// The identity block of a person: a team member's, else one made from the account, else a bare
// one, so that any account may file a request.
Json identityOf(qint64 userId, const TestAccount *account)
{
    // A workforce identity wins over the account, so siteId and name may differ from the account's
    // own for the same user id. The result is an object in either case, which request() relies on.
    const Json member = TestBackendWorkforce::identityOf(userId);
    if (member.is_object()) return member;
    Json p = Json::object();
    p["userId"] = userId;
    p["siteId"] = account ? account->siteId : TestBackendWorkforce::SiteId;
    p["employeeNo"] = account ? toStd(account->employeeNo) : std::string();
    p["displayName"] = account ? toStd(account->displayName) : std::string("未命名人员");
    p["workforceOrigin"] = "UNSPECIFIED";
    p["accountStatus"] = "ACTIVE";
    p["siteName"] = account ? toStd(account->siteName) : std::string("一号选矿厂");
    p["organizationUnitId"] = Json();
    p["organizationUnitName"] = Json();
    p["organizationPath"] = Json();
    p["teamOrgUnitId"] = Json();
    p["teamName"] = Json();
    p["shiftCode"] = Json();
    Json roles = Json::array();
    // Without an account the roles stay an empty array rather than null, so a reader can loop over
    // them.
    if (account)
        for (const QString &role : account->roleNames) roles.push_back(toStd(role));
    p["roleNames"] = roles;
    return p;
}

Json request(qint64 id, const char *type, const char *status, const Json &subject, const Json &applicant, const char *reason)
{
    Json r = Json::object();
    r["id"] = id;
    // The site comes from the person the request is about, not from the applicant, and visibleTo()
    // compares it with an approver's areas. A subject without a site falls back to 1.
    r["siteId"] = subject.value("siteId", Json(1));
    r["requestNo"] = "HR-2026-" + std::to_string(id);
    r["type"] = type;
    r["subject"] = subject;
    // This reads a const object, where a missing key is not allowed, so an applicant needs a
    // "userId"; the fallback identity above sets one.
    r["applicantId"] = applicant["userId"];
    r["applicantName"] = applicant.value("displayName", Json("未命名人员"));
    r["applicantEmployeeNo"] = applicant.value("employeeNo", Json(""));
    r["reason"] = reason;
    r["status"] = status;
    r["createdAt"] = toStd(nowIso());
    return r;
}

qint64 subjectIdOf(const Json &request)
{
    // Returns 0 when the request has no subject object, so the comparison with an account id then
    // fails instead of throwing.
    const auto it = request.find("subject");
    return it != request.end() && it->is_object() ? it->value("userId", qint64(0)) : 0;
}

Json request(qint64 id, const char *type, const char *status, qint64 subjectId, qint64 applicantId, const char *reason)
{
    // The samples are built without a backend at hand, so there are no accounts to look up. A
    // person outside the workforce data gets the bare identity.
    return request(id, type, status, identityOf(subjectId, nullptr), identityOf(applicantId, nullptr), reason);
}

QDateTime localAt(const QDate &day, int hour, int minute)
{
    // Wall-clock time of the machine running the tests. Callers format it as UTC, and dayOf()
    // converts back before taking the day, so both ends have to use the same local zone.
    return QDateTime(day, QTime(hour, minute), Qt::LocalTime);
}

// The name of an organisation unit the transfer picker offers (the registration options').
std::string organizationName(qint64 id)
{
    // Built on the first call and kept for the life of the process.
    static const Json units = TestBackendSettings::sampleRegistrationOptions().value("organizations", Json::array());
    for (const Json &u : units)
        if (u.value("id", Json()) == Json(id)) return u.value("name", std::string());
    // An id that is not among the options still gets a readable name, for example "组织 99" for 99.
    return "组织 " + std::to_string(id);
}

double numberIn(const Json &object, const char *key)
{
    // A missing key, null or text counts as 0, so sums over incomplete records still work. The
    // object check comes first because value() throws on anything else.
    const Json value = object.is_object() ? object.value(key, Json()) : Json();
    return value.is_number() ? value.get<double>() : 0.0;
}

// The local day of a record's "date".
QDate dayOf(const Json &record)
{
    // The stored time is UTC, so its date part can be the day before: in a UTC+8 zone local
    // midnight of 10 May is stored as 16:00 on 9 May. Converting to local time first gives 10 May
    // again. A missing date gives an invalid day, which matches no valid one.
    const Json date = record.value("date", Json());
    return date.is_string() ? QDateTime::fromString(toQString(date.get<std::string>()), Qt::ISODateWithMs).toLocalTime().date()
                            : QDate();
}

// What an approved correction, wage adjustment or salary plan changes in the overview's
// attendance and payroll: the record of that person and day, the person's estimate.
void applyApproved(const Json &request, Json &overview)
{
    const Json payload = request.value("payload", Json());
    // A request without a payload changes nothing even when approved. That holds for the sample
    // requests, which have none.
    if (request.value("status", std::string()) != "APPROVED" || !payload.is_object()) return;
    const Json userId = request.value("subject", Json::object()).value("userId", Json());
    const std::string type = request.value("type", std::string());
    if (type == "ATTENDANCE_CORRECTION") {
        const Json date = payload.value("date", Json());
        // The payload's date is a plain calendar day, unlike the UTC time in an attendance record,
        // so it is parsed as a date without zone conversion.
        const QDate day = date.is_string() ? QDate::fromString(toQString(date.get<std::string>()), Qt::ISODate) : QDate();
        if (!day.isValid()) return;
        Json *record = nullptr;
        // The loop does not stop at a match, so with two records for one person and day the last
        // is corrected.
        for (Json &a : overview["attendance"])
            if (a.value("userId", Json()) == userId && dayOf(a) == day) record = &a;
        if (!record) {
            const Json subject = request.value("subject", Json::object());
            // No record exists for that day, so one is added. The offset sets its id apart from
            // the request's own: request 7600 gives 907600. The pointer is taken after push_back,
            // because growing the array may move its elements.
            overview["attendance"].push_back(Json{{"id", 900000 + request.value("id", qint64(0))},
                                                  {"siteId", subject.value("siteId", Json())},
                                                  {"userId", userId},
                                                  {"userName", subject.value("displayName", Json(""))},
                                                  {"person", subject},
                                                  {"date", toStd(formatIsoUtc(localAt(day, 0, 0)))}});
            record = &overview["attendance"].back();
        }
        // The four values are replaced, not merged: a key absent from the payload becomes null in
        // the record. The status follows the same payload, so without a clock-out text the day
        // counts as "WORKING".
        for (const char *key : {"clockInAt", "clockOutAt", "clockInLocation", "clockOutLocation"})
            (*record)[key] = payload.value(key, Json());
        (*record)["status"] = payload.value("clockOutAt", Json()).is_string() ? "COMPLETED" : "WORKING";
        return;
    }
    Json *pay = nullptr;
    for (Json &p : overview["payroll"])
        if (p.value("userId", Json()) == userId) pay = &p;
    // Without an estimate for this person there is nothing to change, and none is created.
    if (!pay) return;
    if (type == "WAGE_ADJUSTMENT") {
        // The type gives the sign: a deduction lowers pay whatever sign its amount came with.
        const double amount = std::abs(numberIn(payload, "amount"));
        // Adjustments add up. For person 49 of extraPayroll(), a deduction of 80 takes the
        // adjustment from -50 to -130 and the estimate from 1302 to 1222.
        const bool deduction = payload.value("type", Json()) == Json("DEDUCTION");
        (*pay)["adjustmentAmount"] = numberIn(*pay, "adjustmentAmount") + (deduction ? -amount : amount);
    } else if (type == "SALARY_PLAN") {
        // The wage mode survives when the plan names none, but the amounts do not: a rate or fixed
        // amount left out becomes 0. Incomes are worked out again from the completed counts, so a
        // trip rate of 16 with 75 trips gives 1200.
        if (payload.value("wageMode", Json()).is_string()) (*pay)["wageMode"] = payload["wageMode"];
        (*pay)["baseAmount"] = numberIn(payload, "fixedAmount");
        (*pay)["tripRate"] = numberIn(payload, "tripRate");
        (*pay)["loadRate"] = numberIn(payload, "loadRate");
        (*pay)["tripIncome"] = numberIn(*pay, "tripRate") * numberIn(*pay, "completedTrips");
        (*pay)["loadIncome"] = numberIn(*pay, "loadRate") * numberIn(*pay, "completedLoads");
    } else {
        // Leave, transfer and resignation do not touch pay, so the stored estimate is kept as it
        // is.
        return;
    }
    (*pay)["estimatedAmount"] = numberIn(*pay, "baseAmount") + numberIn(*pay, "tripIncome") + numberIn(*pay, "loadIncome") +
                                numberIn(*pay, "adjustmentAmount");
}

} // namespace

// The overview part and the routes capture `this`, so the object must stay alive for as long as
// the backend and the field operations may call them.
TestBackendHrRequests::TestBackendHrRequests(TestBackend &backend, const TestBackendAuth &auth,
                                             TestBackendFieldOperations &fieldOps)
    : m_backend(backend), m_auth(auth)
{
    const Json samples = sampleRequests();
    for (const Json &r : samples) m_requests.append(r);
    fieldOps.addOverviewPart(QStringLiteral("hrRequests"), [this](Json &overview, qint64 accountId) {
        // The caller's own requests, and those of its areas for an approver; the dashboard
        // counts the ones waiting for its decision.
        Json list = Json::array();
        qint64 waiting = 0;
        for (const Json &r : m_requests) {
            if (!visibleTo(r, accountId)) continue;
            list.push_back(r);
            // The comparison adds 1 or 0. It uses the same refusal() as decide(), so a request is
            // counted when the caller's decision on it would be accepted; a super administrator's
            // own request is listed but not counted.
            waiting += r.value("status", std::string()) == "PENDING_APPROVAL" && refusal(r, accountId).isEmpty();
        }
        overview["hrRequests"] = list;
        overview["dashboard"]["pendingHrRequests"] = waiting;
        // Another overview part may have left no list, or something that is not one. Starting from
        // an empty array lets the loops and push_back below work in either case.
        if (!overview.contains("attendance") || !overview["attendance"].is_array()) overview["attendance"] = Json::array();
        for (const Json &a : extraAttendance()) overview["attendance"].push_back(a);
        if (!overview.contains("payroll") || !overview["payroll"].is_array()) overview["payroll"] = Json::array();
        // These people's estimates replace the workforce ones.
        const Json extra = extraPayroll();
        Json payroll = Json::array();
        for (const Json &p : overview["payroll"]) {
            bool replaced = false;
            for (const Json &e : extra) replaced = replaced || e["userId"] == p.value("userId", Json());
            if (!replaced) payroll.push_back(p);
        }
        for (const Json &p : extra) payroll.push_back(p);
        // Has to be stored before the approvals are applied, because applyApproved() edits the
        // overview's own payroll. Replacing the list afterwards would lose those changes.
        overview["payroll"] = payroll;
        // What has been approved counts, the oldest decision first.
        for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) applyApproved(*it, overview);
        // A worker reads its own pay; a leader its areas'.
        Json readable = Json::array();
        // Filtering comes last and works on "userId" and "siteId", which the approvals leave
        // alone, so what an account may read does not depend on what was approved.
        for (const Json &p : overview["payroll"])
            if (readsPayOf(accountId, p)) readable.push_back(p);
        overview["payroll"] = readable;
    });
    // An empty type means that the body has to name it. The three routes below fix the type
    // themselves.
    m_backend.route("POST", kHr + QStringLiteral("/requests"),
                    [this](const TestRequest &r) { return record(r, QString()); });
    m_backend.route("POST", kHr + QStringLiteral("/attendance/corrections"),
                    [this](const TestRequest &r) { return record(r, QStringLiteral("ATTENDANCE_CORRECTION")); });
    m_backend.route("POST", kHr + QStringLiteral("/payroll/adjustments"),
                    [this](const TestRequest &r) { return record(r, QStringLiteral("WAGE_ADJUSTMENT")); });
    m_backend.route("POST", kHr + QStringLiteral("/salary-plans"),
                    [this](const TestRequest &r) { return record(r, QStringLiteral("SALARY_PLAN")); });
    // The request id is part of the path, so this is matched by prefix, and decide() checks the
    // rest of the path.
    m_backend.routePrefix("POST", kHr + QStringLiteral("/requests/"), [this](const TestRequest &r) { return decide(r); });
}

Json TestBackendHrRequests::sampleRequests()
{
    // Leave dates are counted from today, so pending leaves stay in the future and the approved
    // sick leave in the past whenever the tests run.
    const QDate today = QDate::currentDate();
    Json list = Json::array();
    Json leave = request(7501, "LEAVE", "PENDING_APPROVAL", TestBackendWorkforce::LeadId, TestBackendWorkforce::LeadId,
                         "回国探亲，已安排李明代班");
    leave["startAt"] = toStd(formatIsoUtc(localAt(today.addDays(3), 8, 0)));
    leave["endAt"] = toStd(formatIsoUtc(localAt(today.addDays(17), 8, 0)));
    list.push_back(leave);
    Json correction = request(7502, "ATTENDANCE_CORRECTION", "PENDING_APPROVAL", TestBackendWorkforce::WorkerId,
                              TestBackendWorkforce::LeadId, "扫码设备故障，补录下班时间");
    list.push_back(correction);
    Json transfer = request(7503, "TRANSFER", "PENDING_APPROVAL", 49, 49, "申请调往白班便于照顾家人");
    transfer["targetOrgUnitName"] = "采场一班";
    transfer["targetShiftCode"] = "DAY";
    list.push_back(transfer);
    list.push_back(request(7504, "RESIGNATION", "REJECTED", 50, 50, "家中有事需返乡"));
    Json wage = request(7505, "WAGE_ADJUSTMENT", "APPROVED", 45, TestBackendWorkforce::LeadId, "安全隐患处理不及时扣款");
    // Names the key refusal() asks for. Where a sample leaves this out, as 7511 does,
    // "hr.request.approve" is needed.
    wage["requiredApprovalPermission"] = "hr.payroll.approve";
    list.push_back(wage);
    Json plan = request(7506, "SALARY_PLAN", "PENDING_APPROVAL", 49, TestBackendWorkforce::LeadId, "转为按装车数量计件");
    plan["requiredApprovalPermission"] = "hr.request.approve";
    list.push_back(plan);
    Json leave2 = request(7507, "LEAVE", "APPROVED", 44, 44, "病假");
    leave2["startAt"] = toStd(formatIsoUtc(localAt(today.addDays(-5), 8, 0)));
    leave2["endAt"] = toStd(formatIsoUtc(localAt(today.addDays(-3), 8, 0)));
    list.push_back(leave2);
    Json transfer2 = request(7508, "TRANSFER", "REJECTED", 48, 48, "调往机修车间");
    transfer2["targetOrgUnitName"] = "机修车间";
    list.push_back(transfer2);
    // Person 50 has a rejected resignation as well, so one person can appear with the same type in
    // two statuses.
    list.push_back(request(7509, "RESIGNATION", "PENDING_APPROVAL", 50, 50, "合同期满不再续签"));
    list.push_back(request(7510, "ATTENDANCE_CORRECTION", "REJECTED", 45, TestBackendWorkforce::LeadId, "补录上班时间"));
    list.push_back(request(7511, "WAGE_ADJUSTMENT", "PENDING_APPROVAL", 43, TestBackendWorkforce::LeadId, "夜间抢修补贴"));
    list.push_back(request(7512, "SALARY_PLAN", "APPROVED", 42, TestBackendWorkforce::LeadId, "主管固定工资调整"));
    Json workerLeave = request(7513, "LEAVE", "PENDING_APPROVAL", TestBackendWorkforce::WorkerId, TestBackendWorkforce::WorkerId,
                               "孩子生病，需请假两天照顾");
    workerLeave["startAt"] = toStd(formatIsoUtc(localAt(today.addDays(1), 8, 0)));
    workerLeave["endAt"] = toStd(formatIsoUtc(localAt(today.addDays(3), 8, 0)));
    list.push_back(workerLeave);
    Json memberLeave = request(7514, "LEAVE", "PENDING_APPROVAL", 45, 45, "参加亲属婚礼");
    memberLeave["startAt"] = toStd(formatIsoUtc(localAt(today.addDays(6), 8, 0)));
    memberLeave["endAt"] = toStd(formatIsoUtc(localAt(today.addDays(8), 8, 0)));
    list.push_back(memberLeave);
    return list;
}

Json TestBackendHrRequests::extraAttendance()
{
    const QDate yesterday = QDate::currentDate().addDays(-1);
    Json list = Json::array();
    // A night shift that ends after midnight.
    Json night = Json::object();
    night["id"] = 49001;
    night["siteId"] = 1;
    night["userId"] = 49;
    night["userName"] = "Kojo Addo";
    night["person"] = TestBackendWorkforce::identityOf(49);
    // The record belongs to the day the shift began, though the clock-out falls on the next one:
    // 19:55 to 06:10 is 10 hours 15 minutes.
    night["date"] = toStd(formatIsoUtc(localAt(yesterday, 0, 0)));
    night["clockInAt"] = toStd(formatIsoUtc(localAt(yesterday, 19, 55)));
    night["clockOutAt"] = toStd(formatIsoUtc(localAt(yesterday.addDays(1), 6, 10)));
    night["clockInLocation"] = "东采坑";
    night["clockOutLocation"] = "东采坑";
    night["status"] = "COMPLETED";
    list.push_back(night);
    // A record without times.
    Json none = Json::object();
    none["id"] = 48001;
    none["siteId"] = 1;
    none["userId"] = 48;
    none["userName"] = "Ama Serwaa";
    none["person"] = TestBackendWorkforce::identityOf(48);
    none["date"] = toStd(formatIsoUtc(localAt(yesterday, 0, 0)));
    // The clock keys are left out altogether instead of being null. A correction approved for
    // person 48 and this day fills in this record and adds no second one.
    none["status"] = "ABSENT";
    list.push_back(none);
    return list;
}

Json TestBackendHrRequests::extraPayroll()
{
    Json list = Json::array();
    struct Row {
        qint64 id;
        const char *mode;
        double base, trip, load, tripIncome, loadIncome, adjustment;
        int days, trips, loads;
    };
    // The incomes are written out and have to agree with rate times count: 6.5 × 208 = 1352 and 15
    // × 75 = 1125. Change them together, as a salary plan recomputes them from the rates.
    const Row rows[] = {
        {49, "PER_LOAD", 0, 0, 6.5, 0, 1352, -50, 20, 0, 208},
        {47, "PER_TRIP", 0, 15, 0, 1125, 0, 120, 19, 75, 0},
        {44, "MONTHLY_BONUS", 900, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        const Json person = TestBackendWorkforce::identityOf(r.id);
        Json p = Json::object();
        p["userId"] = r.id;
        p["siteId"] = 1;
        p["userName"] = person.value("displayName", Json(""));
        p["person"] = person;
        p["wageMode"] = r.mode;
        p["baseAmount"] = r.base;
        p["tripRate"] = r.trip;
        p["loadRate"] = r.load;
        p["tripIncome"] = r.tripIncome;
        p["loadIncome"] = r.loadIncome;
        p["adjustmentAmount"] = r.adjustment;
        // The same sum as in applyApproved(): 1352 - 50 = 1302 for person 49, 1125 + 120 = 1245
        // for person 47, and 900 for person 44.
        p["estimatedAmount"] = r.base + r.tripIncome + r.loadIncome + r.adjustment;
        p["workedDays"] = r.days;
        p["completedTrips"] = r.trips;
        p["completedLoads"] = r.loads;
        list.push_back(p);
    }
    return list;
}

TestResponse TestBackendHrRequests::record(const TestRequest &http, const QString &fixedType)
{
    const std::optional<qint64> user = m_auth.authenticate(http);
    if (!user) return TestBackendAuth::unauthorized();
    Json body;
    try {
        // Parsing throws on a malformed body; catching it here turns that into a 400 reply.
        body = http.json();
    } catch (...) {
        return TestResponse::error(400, QStringLiteral("请求格式错误"));
    }
    if (!body.is_object()) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    QString type = fixedType;
    const Json typeValue = body.value("type", Json(""));
    // The body's "type" is read only when the route fixes none. On the adjustment route it has
    // another meaning, such as "DEDUCTION", and must not replace the request's type.
    if (type.isEmpty() && typeValue.is_string()) type = toQString(typeValue.get<std::string>());
    if (type.isEmpty()) return TestResponse::error(400, QStringLiteral("缺少申请类型"));
    if (std::optional<TestResponse> refused = WriteValues::check(http.method, http.path, body)) return *refused;
    qint64 subject = *user;
    // A "userId" that is not an integer counts as missing: the general route then files for the
    // caller, while the fixed ones answer 400.
    if (body.contains("userId") && body["userId"].is_number_integer()) subject = body["userId"].get<qint64>();
    // A correction, adjustment or plan is about a chosen person.
    else if (!fixedType.isEmpty()) return TestResponse::error(400, QStringLiteral("请选择人员"));
    // Either source is enough, a workforce member without an account or an account outside the
    // workforce.
    if (!TestBackendWorkforce::identityOf(subject).is_object() && !m_auth.account(subject))
        return WriteValues::refused(QStringLiteral("人员不存在：%1").arg(subject));
    // A request about another person needs the rights for that person.
    if (subject != *user && !reachesPerson(*user, subject, fixedType.isEmpty() ? kApprovalKeys : QStringList()))
        return TestResponse::error(403, QStringLiteral("当前账号不能为该人员提交申请"), QStringLiteral("FORBIDDEN"));
    const bool pay = type == QLatin1String("WAGE_ADJUSTMENT") || type == QLatin1String("SALARY_PLAN");
    // Nobody sets its own pay; pay changes come through their own paths only.
    if (pay && subject == *user) return TestResponse::error(403, QStringLiteral("不能为本人提交工资变更"), QStringLiteral("FORBIDDEN"));
    // Reached for another person's pay, as the caller's own was turned down just above.
    if (pay && fixedType.isEmpty()) return WriteValues::refused(QStringLiteral("工资变更请通过工资设置提交"));
    const Json reasonValue = body.value("reason", Json(""));
    const std::string reason = reasonValue.is_string() ? reasonValue.get<std::string>() : "";
    // The fixed routes accept an empty reason. A reason that is not text was already turned into
    // an empty one, so on the general route it fails here too.
    if (fixedType.isEmpty() && QString::fromStdString(reason).trimmed().isEmpty())
        return TestResponse::error(400, QStringLiteral("请填写申请原因"));
    // The list is checked as well as the counter, because tests can put their own records into it
    // through requests().
    const qint64 id = nextFreeId(m_nextId, [this](qint64 id) { return hasRecordId(m_requests, id); });
    // Type and reason are passed empty and set below. The accounts are passed along so that a
    // person outside the workforce data still gets a real name and site.
    Json r = request(id, "", "PENDING_APPROVAL", identityOf(subject, m_auth.account(subject)), identityOf(*user, m_auth.account(*user)), "");
    r["type"] = toStd(type);
    r["reason"] = reason;
    if (body.contains("startAt")) r["startAt"] = body["startAt"];
    if (body.contains("endAt")) r["endAt"] = body["endAt"];
    if (body.contains("targetShiftCode")) r["targetShiftCode"] = body["targetShiftCode"];
    // The unit's name is kept and its id is not; an id that is not an integer is ignored.
    if (body.contains("targetOrgUnitId") && body["targetOrgUnitId"].is_number_integer())
        r["targetOrgUnitName"] = organizationName(body["targetOrgUnitId"].get<qint64>());
    // What an approval applies, and nothing else of the body.
    Json payload = Json::object();
    // The payload's "type" is the body's own, for example "DEDUCTION", and is separate from the
    // request type set above. applyApproved() reads it to find the sign.
    for (const char *key : {"userId", "date", "clockInAt", "clockOutAt", "clockInLocation", "clockOutLocation", "amount", "type", "wageMode",
                            "fixedAmount", "tripRate", "loadRate"})
        if (body.contains(key)) payload[key] = body[key];
    // Stored with the sign of its type.
    if (type == QLatin1String("WAGE_ADJUSTMENT") && payload.value("amount", Json()).is_number()) {
        // Both 30 and -30 are stored as -30 for a deduction and as 30 otherwise.
        const double amount = std::abs(payload["amount"].get<double>());
        payload["amount"] = payload.value("type", Json()) == Json("DEDUCTION") ? -amount : amount;
    }
    r["payload"] = payload;
    // Newest first. The overview walks the list backwards, so recorded requests take effect in the
    // order they were filed, and of two salary plans for one person the later one stands.
    m_requests.prepend(r);
    return TestResponse::json(200, r);
}

bool TestBackendHrRequests::reachesPerson(qint64 accountId, qint64 subjectId, const QStringList &keys) const
{
    const TestAccount *who = m_auth.account(accountId);
    if (!who) return false;
    if (who->superAdmin) return true;
    // The route's own key was checked before; `keys` adds one of these where the route has none.
    bool holds = keys.isEmpty();
    for (const QString &key : keys) holds = holds || who->permissions.contains(key);
    if (!holds) return false;
    // The person's site decides, from the workforce identity or else the account. Without a
    // whole-number site the filing is refused.
    const Json site = identityOf(subjectId, m_auth.account(subjectId)).value("siteId", Json());
    if (!site.is_number_integer()) return false;
    // An account without data areas reaches its own site. Once it has areas, these alone count and
    // its own site is not added to them.
    if (who->dataAreas.isEmpty()) return site.get<qint64>() == who->siteId;
    for (const auto &area : who->dataAreas)
        if (area.first == site.get<qint64>()) return true;
    return false;
}

bool TestBackendHrRequests::readsPayOf(qint64 accountId, const Json &pay) const
{
    // Comes before the account lookup and the permission check, so a worker without any of the
    // leader keys still sees its own estimate.
    if (pay.value("userId", Json()) == Json(accountId)) return true;
    const TestAccount *who = m_auth.account(accountId);
    if (!who) return false;
    if (who->superAdmin) return true;
    bool leader = false;
    for (const QString &key : kPayReadKeys) leader = leader || who->permissions.contains(key);
    if (!leader) return false;
    const Json site = pay.value("siteId", Json());
    if (!site.is_number_integer()) return true;
    if (who->dataAreas.isEmpty()) return site.get<qint64>() == who->siteId;
    for (const auto &area : who->dataAreas)
        if (area.first == site.get<qint64>()) return true;
    return false;
}

bool TestBackendHrRequests::visibleTo(const Json &request, qint64 accountId) const
{
    // The applicant and the subject see the request whatever their permissions or areas, so a
    // worker can follow a correction that a leader filed about it.
    if (request.value("applicantId", qint64(0)) == accountId || subjectIdOf(request) == accountId)
        return true;
    const TestAccount *who = m_auth.account(accountId);
    if (!who) return false;
    if (who->superAdmin) return true;
    bool approver = false;
    // Either approval key opens the list, so an approver can see a request whose decision needs
    // the other key.
    for (const QString &key : kApprovalKeys) approver = approver || who->permissions.contains(key);
    if (!approver) return false;
    const qint64 site = request.value("siteId", qint64(0));
    if (who->dataAreas.isEmpty()) return site == who->siteId;
    for (const auto &area : who->dataAreas)
        if (area.first == site) return true;
    return false;
}

QString TestBackendHrRequests::refusal(const Json &request, qint64 accountId) const
{
    // Checked before the super administrator exception below, so even such an account cannot
    // decide on a request it filed or is the subject of.
    if (request.value("applicantId", qint64(0)) == accountId || subjectIdOf(request) == accountId)
        return QStringLiteral("不能审批本人提交或本人相关的申请");
    const TestAccount *who = m_auth.account(accountId);
    const QString right = toQString(request.value("requiredApprovalPermission", std::string("hr.request.approve")));
    // Two conditions for others: the key this request needs, and sight of its site through
    // visibleTo(). A super administrator passes both.
    if (!who || (!who->superAdmin && !who->permissions.contains(right)) || !visibleTo(request, accountId))
        return QStringLiteral("没有审批该申请的权限");
    return {};
}

TestResponse TestBackendHrRequests::decide(const TestRequest &http)
{
    const std::optional<qint64> user = m_auth.authenticate(http);
    if (!user) return TestBackendAuth::unauthorized();
    const QString prefix = kHr + QStringLiteral("/requests/");
    const QString suffix = QStringLiteral("/decision");
    // The route matched just the start of the path, so the ending is checked here.
    if (!http.path.endsWith(suffix)) return TestResponse::error(404, QStringLiteral("记录不存在"));
    // Cuts out what lies between prefix and suffix, "7501" for …/requests/7501/decision. For
    // …/requests/decision the two overlap and the length is -1, for which mid() returns the rest,
    // "decision"; that is no number and ends in the 404 below.
    const QString middle = http.path.mid(prefix.size(), http.path.size() - prefix.size() - suffix.size());
    bool ok = false;
    const qint64 id = middle.toLongLong(&ok);
    if (!ok) return TestResponse::error(404, QStringLiteral("记录不存在"));
    Json body;
    try {
        body = http.json();
    } catch (...) {
        return TestResponse::error(400, QStringLiteral("请求格式错误"));
    }
    // "approved" has to be a real boolean. A missing value, 1 or "true" gives 400 rather than
    // being taken for a decision.
    if (!body.is_object() || !body.value("approved", Json()).is_boolean())
        return TestResponse::error(400, QStringLiteral("请求格式错误"));
    for (Json &r : m_requests) {
        if (r.value("id", qint64(0)) != id) continue;
        // Tested before the caller's rights, so a request that is already decided answers 409 to
        // everybody, including those who could not have decided it.
        if (r.value("status", std::string()) != "PENDING_APPROVAL")
            return TestResponse::error(409, QStringLiteral("该申请已处理"));
        if (const QString refused = refusal(r, *user); !refused.isEmpty()) return TestResponse::error(403, refused);
        // Changes the stored record itself. Attendance and pay follow when the overview is next
        // built.
        r["status"] = body["approved"].get<bool>() ? "APPROVED" : "REJECTED";
        r["decisionComment"] = body.value("comment", Json(""));
        const TestAccount *approver = m_auth.account(*user);
        r["approverName"] = approver ? Json(toStd(approver->displayName)) : Json();
        return TestResponse::json(200, r);
    }
    return TestResponse::error(404, QStringLiteral("记录不存在"));
}

} // namespace tavik::testing
