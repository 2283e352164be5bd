/*
 * Answers the workforce and attendance QR requests of the test backend from a fixed table of
 * people and two in-memory stores, the sessions and the scans. The free functions above the class
 * turn table rows into JSON, and the overview, the team package and the dashboard are built from
 * them at each request, with dates relative to today. A QR code runs through three steps in order:
 * createSession() stores it, takeScan() checks a scan against that stored session, and decide()
 * settles scans that wait for the leader. dashboard() also acts as the permission source, since
 * createSession() and decide() read their flags from it.
 */
#include "support/test_backend_workforce.h"

#include "core/time/iso_time.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>

namespace tavik::testing {

namespace {

const QString kHr = QStringLiteral("/api/v1/field-operations/hr");

// One row of the sample table. The order of the rows matters, because attendance() takes rows 0
// and 9 by index, and the hand-written counts in teamPackage() have to agree with the team and
// today columns.
struct Member {
    qint64 id;
    const char *no;
    const char *name;
    const char *origin;
    qint64 team; // 0: none
    const char *role;
    const char *phone; // nullptr: not shown to the viewer (an account's is its account's)
    // Serves as both flag and state: 0 leaves out today's record, other values go to
    // attendanceOf() as its state.
    int today;         // 0 none, 1 clocked in, 2 clocked in and out
};

// Twelve people: the day team of the leader and the local supervisor, a night team, one
// person without a team and one of another site.
const Member kMembers[] = {
    {41, "lead01", "现场负责人 王建国", "CHINESE", 901, "采场负责人", nullptr, 2},
    {42, "super01", "Kwame Mensah", "LOCAL", 901, "属地作业主管", nullptr, 1},
    {43, "worker01", "Yaw Asante", "LOCAL", 901, "钻工", nullptr, 1},
    {44, "GH-1044", "Akosua Boateng", "LOCAL", 901, "爆破辅助工", nullptr, 0},
    {45, "GH-1045", "Kofi Owusu", "LOCAL", 901, "钻工", nullptr, 2},
    {46, "CN-2046", "李明", "CHINESE", 901, "技术员", "+86 138 0000 2046", 1},
    {47, "CN-2047", "张伟", "CHINESE", 902, "夜班负责人", "+86 139 0000 2047", 0},
    {48, "GH-1048", "Ama Serwaa", "LOCAL", 902, "属地作业主管", nullptr, 0},
    {49, "GH-1049", "Kojo Addo", "LOCAL", 902, "挖机操作员", nullptr, 0},
    {50, "GH-1050", "Efua Darko", "LOCAL", 902, "后勤", nullptr, 0},
    {51, "CN-2051", "\xF0\xA0\xAE\xB7田 明", "CHINESE", 0, "质检员", nullptr, 0},
    {52, "GH-3052", "Nana Agyeman", "LOCAL", 903, "装载工", nullptr, 1},
};

// An id without a name here, 0 included, gives an empty string, which orNull() turns into JSON
// null for a person without a team.
QString teamName(qint64 team)
{
    if (team == 901) return QStringLiteral("采场一班");
    if (team == 902) return QStringLiteral("采场二班");
    if (team == 903) return QStringLiteral("北山装运班");
    return {};
}

// Every team but 902 counts as DAY, even 0, so identity() tests for a team first and reports a
// null shift for someone who has none.
QString shiftOf(qint64 team)
{
    return team == 902 ? QStringLiteral("NIGHT") : QStringLiteral("DAY");
}

// The site follows from the team alone; a person without a team therefore belongs to SiteId.
qint64 siteOf(const Member &m)
{
    return m.team == 903 ? TestBackendWorkforce::OtherSiteId : TestBackendWorkforce::SiteId;
}

QString siteNameOf(const Member &m)
{
    return siteOf(m) == TestBackendWorkforce::SiteId ? QStringLiteral("一号选矿厂") : QStringLiteral("北山矿区");
}

// Keeps "no value" apart from an empty text in the answers: an empty string becomes null, not "".
Json orNull(const QString &value)
{
    return value.isEmpty() ? Json() : Json(toStd(value));
}

// The person block that is shared by the member list, the attendance records and the payroll rows,
// so a change here shows in all three.
Json identity(const Member &m)
{
    Json p = Json::object();
    p["userId"] = m.id;
    p["siteId"] = siteOf(m);
    p["employeeNo"] = m.no;
    p["displayName"] = m.name;
    p["workforceOrigin"] = m.origin;
    p["accountStatus"] = "ACTIVE";
    p["siteName"] = toStd(siteNameOf(m));
    p["organizationUnitId"] = 880;
    p["organizationUnitName"] = "采矿车间";
    p["organizationPath"] = "一号选矿厂 / 采矿车间";
    p["teamOrgUnitId"] = m.team ? Json(m.team) : Json();
    p["teamName"] = orNull(teamName(m.team));
    p["shiftCode"] = m.team ? Json(toStd(shiftOf(m.team))) : Json();
    p["roleNames"] = Json::array({m.role});
    return p;
}

// Takes the hour as wall-clock time in the zone of the machine running the tests, so the instant
// it stands for shifts with that zone.
QDateTime localAt(const QDate &day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute), Qt::LocalTime);
}

// Builds one day's record from a state of 0, 1 or 2, each step filling more fields. State 1 for
// the day team gives a clock-in at 06:52, a null clock-out and WORKING; state 2 adds 15:08 and
// COMPLETED. The night team uses 19:52 and 23:08, so both its times fall on the same date.
Json attendanceOf(const Member &m, const QDate &day, int state, qint64 id)
{
    Json a = Json::object();
    a["id"] = id;
    a["siteId"] = siteOf(m);
    a["siteName"] = toStd(siteNameOf(m));
    a["userId"] = m.id;
    a["userName"] = m.name;
    a["person"] = identity(m);
    a["date"] = toStd(formatIsoUtc(localAt(day, 0, 0)));
    const bool night = m.team == 902;
    a["clockInAt"] = state >= 1 ? Json(toStd(formatIsoUtc(localAt(day, night ? 19 : 6, 52)))) : Json();
    a["clockOutAt"] = state >= 2 ? Json(toStd(formatIsoUtc(localAt(day, night ? 23 : 15, 8)))) : Json();
    a["clockInLocation"] = state >= 1 ? Json("粗碎站") : Json();
    a["clockOutLocation"] = state >= 2 ? Json("球磨区") : Json();
    // Varies the sample by id: with a state of 1, member 42 (42 % 3 is 0) has PASSED and member 43
    // has NOT_REQUIRED. An absent day is NOT_REQUIRED for everyone.
    a["randomCheckStatus"] = state >= 1 && m.id % 3 == 0 ? "PASSED" : "NOT_REQUIRED";
    a["status"] = state >= 2 ? "COMPLETED" : state == 1 ? "WORKING" : "ABSENT";
    return a;
}

// The amounts are literals that have to add up, so change them together: 38 trips at 12.5 make
// 475, 20 loads at 4 make 80, and with the base of 1800 the estimate is 2355. Member 45 carries an
// adjustment of -50 and ends at 2305.
Json payrollOf(const Member &m)
{
    Json p = Json::object();
    p["userId"] = m.id;
    p["siteId"] = siteOf(m);
    p["siteName"] = toStd(siteNameOf(m));
    p["userName"] = m.name;
    p["person"] = identity(m);
    // The wrapper makes this a comparison of the text; two char pointers would be compared by
    // address.
    const bool local = QByteArray(m.origin) == "LOCAL";
    p["wageMode"] = local ? "MIXED" : "FIXED";
    p["baseAmount"] = local ? 1800.0 : 6500.0;
    p["tripRate"] = local ? 12.5 : 0.0;
    p["loadRate"] = local ? 4.0 : 0.0;
    p["completedTrips"] = local ? 38 : 0;
    p["completedLoads"] = local ? 20 : 0;
    p["tripIncome"] = local ? 475.0 : 0.0;
    p["loadIncome"] = local ? 80.0 : 0.0;
    p["adjustmentAmount"] = m.id == 45 ? -50.0 : 0.0;
    p["estimatedAmount"] = local ? 2355.0 + (m.id == 45 ? -50.0 : 0.0) : 6500.0;
    p["workedDays"] = 11;
    return p;
}

// Builds the row that the leader sees for a waiting scan. The team name and the shift both come
// from the team id, so they cannot contradict each other.
Json pendingScan(qint64 id, const QString &name, const QString &punch, qint64 team, const QDateTime &at)
{
    Json s = Json::object();
    s["id"] = id;
    s["employeeName"] = toStd(name);
    s["punchType"] = toStd(punch);
    s["teamName"] = toStd(teamName(team));
    s["shiftCode"] = toStd(shiftOf(team));
    s["clientScannedAt"] = toStd(formatIsoUtc(at));
    return s;
}

// The short code that changes with each time bucket: the first 16 hex digits of the SHA-256 of
// "token:bucket", so token abc in bucket 7 hashes "abc:7". takeScan() recomputes it, so whoever
// draws the QR code must use the same separator, decimal number and length.
QString rotationOf(const QString &token, qint64 bucket)
{
    const QByteArray source = (token + QLatin1Char(':') + QString::number(bucket)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex().left(16));
}

// Gives an empty string for a non-object, a missing key or a value that is not a string, so one
// isEmpty() test by the caller covers all of these.
QString text(const Json &object, const char *key)
{
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

// Only the three sample accounts have an assignment. Others get null, even member 44 whom the
// table puts in the day team, and takeScan() then refuses their scans.
Json assignmentOf(qint64 accountId)
{
    if (accountId != TestBackendWorkforce::LeadId && accountId != TestBackendWorkforce::SupervisorId
        && accountId != TestBackendWorkforce::WorkerId)
        return Json();
    Json a = Json::object();
    a["teamOrgUnitId"] = TestBackendWorkforce::DayTeamId;
    a["teamName"] = "采场一班";
    a["shiftCode"] = "DAY";
    a["supervisorId"] = TestBackendWorkforce::SupervisorId;
    a["supervisorName"] = "Kwame Mensah";
    a["locationId"] = TestBackendWorkforce::LocationId; // the day team works at 粗碎站
    return a;
}

} // namespace

// The route handlers capture this, so the object has to stay alive for as long as the backend may
// call them.
TestBackendWorkforce::TestBackendWorkforce(TestBackend &backend, TestBackendAuth &auth, TestBackendFieldOperations &fieldOps)
    : m_backend(backend), m_auth(auth), m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // The seeded scans are dated by the system clock directly, not through m_now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two scans after the local supervisor's code wait for the leader, and today's scans of
    // the member show every status.
    m_scans.append(Json{{"id", 6101}, {"accountId", 44}, {"issuerId", SupervisorId}, {"status", "PENDING_CONFIRMATION"},
                        {"pending", pendingScan(6101, QStringLiteral("Akosua Boateng"), QStringLiteral("CLOCK_IN"), DayTeamId, now.addSecs(-3600))}});
    // The "pending" object is what brings a scan into the leader's list. These two have no
    // top-level punchType, which keeps them out of myTodayScans in dashboard().
    m_scans.append(Json{{"id", 6102}, {"accountId", 45}, {"issuerId", SupervisorId}, {"status", "PENDING_CONFIRMATION"},
                        {"pending", pendingScan(6102, QStringLiteral("Kofi Owusu"), QStringLiteral("CLOCK_IN"), DayTeamId, now.addSecs(-3400))}});
    const char *statuses[] = {"CONFIRMED", "PENDING_CONFIRMATION", "WAITING_SESSION", "REJECTED", "INVALID"};
    const char *messages[] = {"同班见证有效", nullptr, nullptr, "人员与班组不符", "二维码已过期"};
    // Gives the member scans 6001 to 6005, ten minutes apart, from 7200 down to 4800 seconds ago.
    // Scan 6002 has the status PENDING_CONFIRMATION but no "pending" object, so the member sees it
    // as waiting while the leader's list leaves it out.
    for (int i = 0; i < 5; ++i) {
        Json s = Json::object();
        s["id"] = 6001 + i;
        s["accountId"] = WorkerId;
        s["issuerId"] = i == 1 ? SupervisorId : LeadId;
        s["status"] = statuses[i];
        s["punchType"] = i == 0 ? "CLOCK_IN" : i == 1 ? "RANDOM_CHECK" : "CLOCK_OUT";
        s["resultMessage"] = messages[i] ? Json(messages[i]) : Json();
        s["clientScannedAt"] = toStd(formatIsoUtc(now.addSecs(-7200 + i * 600)));
        m_scans.append(s);
    }

    fieldOps.addOverviewPart(QStringLiteral("workforce"), [](Json &overview, qint64) {
        overview["attendance"] = attendance();
        overview["payroll"] = payroll();
    });
    m_backend.route("GET", kHr + QStringLiteral("/team-personnel/offline-package"), [this](const TestRequest &request) {
        const std::optional<qint64> user = m_auth.authenticate(request);
        if (!user) return TestBackendAuth::unauthorized();
        // A super administrator passes without the key. Of the sample accounts only the leader
        // holds hr.team.view, so the supervisor and the worker get 403.
        for (const TestAccount &a : m_auth.accounts())
            if (a.id == *user && !a.superAdmin && !a.permissions.contains(QStringLiteral("hr.team.view")))
                return TestResponse::error(403, QStringLiteral("没有班组人员查看权限"));
        return TestResponse::json(200, teamPackage());
    });
    m_backend.route("GET", kHr + QStringLiteral("/attendance/qr-dashboard"), [this](const TestRequest &request) {
        const std::optional<qint64> user = m_auth.authenticate(request);
        if (!user) return TestBackendAuth::unauthorized();
        return TestResponse::json(200, dashboard(*user));
    });
    m_backend.route("POST", kHr + QStringLiteral("/attendance/qr-sessions"),
                    [this](const TestRequest &request) { return createSession(request); });
    m_backend.route("POST", kHr + QStringLiteral("/attendance/qr-scans"),
                    [this](const TestRequest &request) { return takeScan(request); });
    m_backend.route("POST", kHr + QStringLiteral("/attendance/qr-scans/decision"),
                    [this](const TestRequest &request) { return decide(request); });
}

// Accounts for the first three rows of the table; ids, numbers and names are repeated here and
// have to match those rows.
void TestBackendWorkforce::addSampleAccounts(TestBackendAuth &auth)
{
    const QStringList modules{QStringLiteral("HOME"), QStringLiteral("FIELD_OPERATIONS"), QStringLiteral("WORKFEED"),
                              QStringLiteral("COMMUNICATION")};
    auto account = [&](qint64 id, const char *no, const char *password, const char *name, const char *roleName,
                       const char *origin, const QStringList &keys) {
        TestAccount a;
        a.id = id;
        a.siteId = SiteId;
        a.siteName = QStringLiteral("一号选矿厂");
        a.employeeNo = QString::fromUtf8(no);
        a.password = QString::fromUtf8(password);
        a.displayName = QString::fromUtf8(name);
        a.emailAddress = a.employeeNo + QStringLiteral("@dev.invalid");
        a.phoneNumber = TestBackendAuth::samplePhoneNumber(id);
        a.roleNames = {QString::fromUtf8(roleName)};
        a.modules = modules;
        // Every account gets hr.self.view first; the keys passed in come on top, and only the
        // leader has some.
        a.permissions = QStringList{QStringLiteral("hr.self.view")} + keys;
        a.dataScopes = {QStringLiteral("SITE")};
        a.dataAreas = {{SiteId, QStringLiteral("一号选矿厂")}};
        if (id == LeadId) a.dataAreas.append({OtherSiteId, QStringLiteral("北山矿区")});
        Q_UNUSED(origin);
        auth.addAccount(a);
    };
    account(LeadId, "lead01", "dev-password-12", "现场负责人 王建国", "采场负责人", "CHINESE",
            {QStringLiteral("hr.team.view"), QStringLiteral("hr.request.approve"), QStringLiteral("hr.attendance.manage"),
             QStringLiteral("hr.payroll.adjust"), QStringLiteral("hr.salary.plan.manage")});
    account(SupervisorId, "super01", "dev-password-13", "Kwame Mensah", "属地作业主管", "LOCAL", {});
    account(WorkerId, "worker01", "dev-password-14", "Yaw Asante", "钻工", "LOCAL", {});
}

// Replaces the computed dashboard of one account, and null brings the computed one back. The
// replacement also governs what the account may do: one with canIssue true needs issuerKind and
// assignment as well, because createSession() copies both without checking that they exist.
void TestBackendWorkforce::setDashboard(qint64 accountId, const Json &dashboard)
{
    if (dashboard.is_null()) m_dashboardOverrides.remove(accountId);
    else m_dashboardOverrides.insert(accountId, dashboard);
}

// Derives the three flags from the account id: the leader issues and confirms, the supervisor only
// issues, and any other id only scans. An override is returned as it is, without adding the stored
// scans.
Json TestBackendWorkforce::dashboard(qint64 accountId) const
{
    if (m_dashboardOverrides.contains(accountId)) return m_dashboardOverrides.value(accountId);
    Json d = Json::object();
    const bool lead = accountId == LeadId;
    const bool supervisor = accountId == SupervisorId;
    d["canIssue"] = lead || supervisor;
    d["canScan"] = !lead && !supervisor;
    d["canConfirm"] = lead;
    d["issuerKind"] = lead ? "CHINESE_SITE_WORKER" : supervisor ? "LOCAL_SUPERVISOR" : "MEMBER";
    d["workforceOrigin"] = lead ? "CHINESE" : "LOCAL";
    d["assignment"] = assignmentOf(accountId);
    Json challenge = Json::object();
    challenge["status"] = lead ? "ACTIVE" : "SCHEDULED";
    challenge["passedByCurrentUser"] = false;
    d["randomChallenge"] = challenge;
    Json pending = Json::array();
    // Only the leader gets this list filled; for others it is an empty array, not null.
    if (lead)
        for (const Json &s : m_scans)
            if (s.value("status", std::string()) == "PENDING_CONFIRMATION" && s.contains("pending")) pending.push_back(s["pending"]);
    d["pendingConfirmations"] = pending;
    Json mine = Json::array();
    for (const Json &s : m_scans) {
        // Scans without a top-level punchType are skipped, which leaves out the two seeded
        // confirmations.
        if (s.value("accountId", qint64(0)) != accountId || !s.contains("punchType")) continue;
        Json row = Json::object();
        // Copies just these keys, so ids and issuer stay inside the backend; a missing one becomes
        // null and each row has the same shape.
        for (const char *key : {"punchType", "status", "resultMessage", "clientScannedAt"}) row[key] = s.value(key, Json());
        mine.push_back(row);
    }
    d["myTodayScans"] = mine;
    return d;
}

// Uses the same condition as the leader's list in dashboard(), so without an override the ids
// match the rows shown there, in the same order.
QList<qint64> TestBackendWorkforce::pendingScanIds() const
{
    QList<qint64> ids;
    for (const Json &s : m_scans)
        if (s.value("status", std::string()) == "PENDING_CONFIRMATION" && s.contains("pending")) ids.append(s["id"].get<qint64>());
    return ids;
}

// Builds the whole offline package anew, the same for every caller; the permission check is in the
// route.
Json TestBackendWorkforce::teamPackage()
{
    Json teams = Json::array();
    auto team = [&](qint64 id, const QStringList &chinese, const char *supervisor, int members, int present, int working) {
        Json t = Json::object();
        t["siteId"] = id == 903 ? OtherSiteId : SiteId;
        t["siteName"] = id == 903 ? "北山矿区" : "一号选矿厂";
        t["teamOrgUnitId"] = id;
        t["teamName"] = toStd(teamName(id));
        t["shiftCode"] = toStd(shiftOf(id));
        Json names = Json::array();
        for (const QString &n : chinese) names.push_back(toStd(n));
        t["chineseResponsibleNames"] = names;
        t["localSupervisorId"] = supervisor ? Json(42) : Json();
        t["localSupervisorName"] = supervisor ? Json(supervisor) : Json();
        t["memberCount"] = members;
        t["presentToday"] = present;
        t["workingNow"] = working;
        teams.push_back(t);
    };
    // The last three numbers are members, present and working, counted by hand from the table.
    // Team 901 has six people, five with a today value other than 0 and three with exactly 1. The
    // person without a team is in none of the counts, so the teams add up to 11 of the 12 members.
    team(901, {QStringLiteral("现场负责人 王建国"), QStringLiteral("李明")}, "Kwame Mensah", 6, 5, 3);
    team(902, {QStringLiteral("张伟")}, "Ama Serwaa", 4, 0, 0);
    team(903, {}, nullptr, 1, 1, 1);

    const QDate today = QDate::currentDate();
    Json members = Json::array();
    for (const Member &m : kMembers) {
        Json j = identity(m);
        // A null phone in the table falls back to the sample number for that id. If that is empty
        // too, the key is left out instead of being sent as null.
        const QString phone = m.phone ? QString::fromUtf8(m.phone) : TestBackendAuth::samplePhoneNumber(m.id);
        if (!phone.isEmpty()) j["phoneNumber"] = toStd(phone);
        j["localSupervisorId"] = m.team == 901 ? Json(42) : Json();
        j["localSupervisorName"] = m.team == 901 ? Json("Kwame Mensah") : m.team == 902 ? Json("Ama Serwaa") : Json();
        // Record ids are the member id times 1000, plus the days back: member 43 has 43000 for
        // today and 43001 to 43006 for the history. Fewer than 1000 records per member keep the
        // ids from colliding.
        j["todayAttendance"] = m.today ? attendanceOf(m, today, m.today, m.id * 1000) : Json();
        Json history = Json::array();
        // Six past days that cover each state: three days ago is ABSENT, five days ago has a
        // clock-in without a clock-out, and the other four are complete.
        for (int d = 1; d <= 6; ++d) history.push_back(attendanceOf(m, today.addDays(-d), d == 3 ? 0 : d == 5 ? 1 : 2, m.id * 1000 + d));
        j["attendanceHistory"] = history;
        Json work = Json::array();
        const QDateTime joined = localAt(today.addMonths(-14), 8, 0);
        work.push_back(Json{{"type", "ROLE"}, {"title", m.role}, {"detail", "采矿车间 · 岗位任命"},
                            {"startsAt", toStd(formatIsoUtc(localAt(today.addMonths(-6), 8, 0)))}, {"endsAt", Json()}, {"active", true}});
        if (m.team)
            work.push_back(Json{{"type", "SHIFT"}, {"title", toStd(teamName(m.team))}, {"detail", toStd(shiftOf(m.team) == QLatin1String("NIGHT") ? QStringLiteral("夜班") : QStringLiteral("白班"))},
                                {"startsAt", toStd(formatIsoUtc(localAt(today.addMonths(-6), 8, 0)))}, {"endsAt", Json()}, {"active", true}});
        // The earlier post ends at 07:00 on the day the current role starts at 08:00, so the two
        // periods do not overlap.
        work.push_back(Json{{"type", "ORGANIZATION"}, {"title", "破碎车间"}, {"detail", "调入采矿车间前"},
                            {"startsAt", toStd(formatIsoUtc(joined))}, {"endsAt", toStd(formatIsoUtc(localAt(today.addMonths(-6), 7, 0)))}, {"active", false}});
        j["workHistory"] = work;
        // Only these four members carry a payroll block; for the others the key is absent.
        // payroll() has its own, wider selection.
        if (m.id == 42 || m.id == 43 || m.id == 45 || m.id == 46) j["payroll"] = payrollOf(m);
        members.push_back(j);
    }
    Json package = Json::object();
    package["scopeLabel"] = "一号选矿厂 · 采矿车间及所辖班组";
    package["canViewPhone"] = true;
    package["canViewPayroll"] = true;
    package["teams"] = teams;
    package["members"] = members;
    return package;
}

// Gives null for an id that is not in the table.
Json TestBackendWorkforce::identityOf(qint64 userId)
{
    for (const Member &m : kMembers)
        if (m.id == userId) return identity(m);
    return Json();
}

// Lists the six members with a today value, then two extra records, eight in all. Record 41001 has
// the same id and state as the leader's first history entry in teamPackage(), so both describe one
// record.
Json TestBackendWorkforce::attendance()
{
    const QDate today = QDate::currentDate();
    Json list = Json::array();
    for (const Member &m : kMembers)
        if (m.today) list.push_back(attendanceOf(m, today, m.today, m.id * 1000));
    // Yesterday's record of the leader and a record without a site.
    list.push_back(attendanceOf(kMembers[0], today.addDays(-1), 2, 41001));
    // Row 9 is member 50, who has no record of her own today. Only the record's siteId is cleared;
    // siteName and the site inside person remain. The id 50999 stays clear of the history ids.
    Json noSite = attendanceOf(kMembers[9], today, 1, 50999);
    noSite["siteId"] = Json();
    list.push_back(noSite);
    return list;
}

// One row for each member except 51, the person without a team, which makes eleven.
Json TestBackendWorkforce::payroll()
{
    Json list = Json::array();
    for (const Member &m : kMembers)
        if (m.id != 51) list.push_back(payrollOf(m));
    return list;
}

// Stores a QR session under the id chosen by the client. The checks run in the order 401, 400 for
// an incomplete record, 403, and nothing is stored before all have passed.
TestResponse TestBackendWorkforce::createSession(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = request.json();
    const QString id = text(body, "clientSessionId");
    if (id.isEmpty() || text(body, "qrToken").size() < 32) return TestResponse::error(400, QStringLiteral("出码记录不完整"));
    // Taken once, so that the permission, the issuer kind and the assignment of the session come
    // from the same dashboard, override included.
    const Json own = dashboard(*user);
    if (!own.value("canIssue", false)) return TestResponse::error(403, QStringLiteral("当前账号不能出示考勤码"));
    // The session's own members, not whatever else the body carried.
    Json session = Json::object();
    for (const char *key : {"clientSessionId", "qrToken", "sessionType", "punchType", "locationId", "locationName",
                            "clientStartedAt", "expiresAt"})
        if (body.contains(key)) session[key] = body[key];
    session["issuerId"] = *user;
    session["issuerKind"] = own["issuerKind"];
    session["assignment"] = own["assignment"];
    // takeScan() counts the life of the code from this moment, not from the client's expiresAt. A
    // code is accepted up to and including 600,000 ms later, which is ten minutes.
    session["receivedAtMillis"] = nowMillis();
    // Sending the same session again keeps its number but replaces the other fields and restarts
    // the ten minutes. The old number has to be read before the insert below overwrites it.
    if (!m_sessions.contains(id)) session["id"] = m_nextId++;
    else session["id"] = m_sessions.value(id)["id"];
    m_sessions.insert(id, session);
    Json answer = Json::object();
    answer["id"] = session["id"];
    answer["status"] = "ACTIVE";
    answer["serverReceivedAt"] = toStd(formatIsoUtc(QDateTime::fromMSecsSinceEpoch(nowMillis(), Qt::UTC)));
    return TestResponse::json(200, answer);
}

// Checks a scan step by step and stores it only when all checks pass; a refused scan leaves no
// trace. The first failing check decides the message, and the refusals share one status and error
// code, so only the text tells them apart.
TestResponse TestBackendWorkforce::takeScan(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = request.json();
    Json code;
    // The scanned payload is JSON text inside the JSON body. Text that cannot be parsed leaves
    // code null, and the object check below turns that into a normal refusal.
    try {
        code = parseJson(text(body, "scannedPayload").toUtf8());
    } catch (...) {
    }
    auto refuse = [&](const QString &message) {
        return TestResponse::error(400, message, QStringLiteral("ATTENDANCE_QR_INVALID"));
    };
    if (!code.is_object() || text(code, "kind") != QLatin1String("TAVIK_ATTENDANCE")) return refuse(QStringLiteral("不是现场考勤码"));
    const QString sessionId = text(code, "clientSessionId");
    if (!m_sessions.contains(sessionId)) return refuse(QStringLiteral("出码记录尚未同步，请稍后重试"));
    // The contains() test above keeps this lookup from inserting an empty session. The reference
    // points into the hash, so nothing may be added to m_sessions while it is in use.
    const Json &session = m_sessions[sessionId];
    // Read once, so that expiry, time bucket and the pending row rest on the same instant.
    const qint64 now = nowMillis();
    // Judged by this backend's clock and the stored session only.
    if (now > session["receivedAtMillis"].get<qint64>() + 600'000) return refuse(QStringLiteral("二维码已过期"));
    const QString token = text(session, "qrToken");
    if (text(code, "token") != token) return refuse(QStringLiteral("二维码无效"));
    const Json bucket = code.value("bucket", Json());
    // Buckets last 30 seconds, and the current and the previous one are accepted. A code for
    // bucket 3, which starts at 90,000 ms, works until 149,999 ms; at 150,000 the current bucket
    // is 5 and it is refused. The integer test has to come first, since reading a missing or
    // textual bucket as a number would throw.
    const qint64 current = now / 30'000;
    if (!bucket.is_number_integer() || (bucket.get<qint64>() != current && bucket.get<qint64>() != current - 1)
        || text(code, "rotation") != rotationOf(token, bucket.get<qint64>()))
        return refuse(QStringLiteral("二维码已刷新，请扫描当前二维码"));
    // Scanner and issuer must share both team and shift. The object test stands first because the
    // assignment is null for accounts without one.
    const Json own = assignmentOf(*user);
    const Json &theirs = session["assignment"];
    if (!own.is_object() || own["teamOrgUnitId"] != theirs["teamOrgUnitId"] || own["shiftCode"] != theirs["shiftCode"])
        return refuse(QStringLiteral("非本班人员，打卡无效"));
    // The place is compared only when both sides name one; a session without a locationId can be
    // scanned from any assignment.
    const Json place = session.value("locationId", Json());
    if (!place.is_null() && !own["locationId"].is_null() && place != own["locationId"])
        return refuse(QStringLiteral("打卡地点与本班排班地点不符，打卡无效"));
    // The issuer's kind, fixed when the session was stored, decides the outcome: a local
    // supervisor's code waits for confirmation, any other kind counts at once.
    const bool pending = session.value("issuerKind", std::string()) == "LOCAL_SUPERVISOR";
    Json scan = Json::object();
    // Sessions and scans draw from the same counter, so their new numbers never coincide.
    scan["id"] = m_nextId++;
    scan["accountId"] = *user;
    scan["issuerId"] = session["issuerId"];
    scan["status"] = pending ? "PENDING_CONFIRMATION" : "CONFIRMED";
    scan["punchType"] = session.value("punchType", Json());
    scan["resultMessage"] = pending ? Json() : Json("同班见证有效");
    // The client's time is only recorded, null when missing; it plays no part in the checks above.
    scan["clientScannedAt"] = body.value("clientScannedAt", Json());
    scan["clientScanId"] = body.value("clientScanId", Json());
    // Without this row the scan would not reach the leader's list. The name comes from the account
    // list, not from the request, and the time shown is the backend's, not the client's. DayTeamId
    // fits because assignmentOf() knows no other team.
    if (pending) {
        QString name;
        for (const TestAccount &a : m_auth.accounts())
            if (a.id == *user) name = a.displayName;
        scan["pending"] = pendingScan(scan["id"].get<qint64>(), name, text(session, "punchType"), DayTeamId,
                                      QDateTime::fromMSecsSinceEpoch(now, Qt::UTC));
    }
    m_scans.append(scan);
    Json answer = Json::object();
    answer["id"] = scan["id"];
    answer["status"] = scan["status"];
    answer["resultMessage"] = scan["resultMessage"];
    return TestResponse::json(200, answer);
}

// Confirms or rejects several scans at once. The first pass only looks for scans already settled,
// and the second one writes, so a 409 leaves every scan unchanged.
TestResponse TestBackendWorkforce::decide(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    if (!dashboard(*user).value("canConfirm", false)) return TestResponse::error(403, QStringLiteral("当前账号不能确认考勤"));
    const Json body = request.json();
    // A missing "approved" counts as a rejection.
    const bool approved = body.value("approved", false);
    // Without an array of ids the list is empty, and the answer is 200 with decided 0.
    const Json ids = body.contains("scanIds") && body["scanIds"].is_array() ? body["scanIds"] : Json::array();
    // A scan decided before (by this leader or another) refuses the whole decision.
    for (const Json &id : ids)
        for (const Json &s : m_scans)
            if (s["id"] == id && s.value("status", std::string()) != "PENDING_CONFIRMATION")
                return TestResponse::error(409, QStringLiteral("所选打卡已处理，请刷新后查看"));
    // Ids that match no scan are passed over without an error: 6101, 6102 and an unknown id give
    // decided 2.
    int decided = 0;
    for (const Json &id : ids)
        for (Json &s : m_scans)
            if (s["id"] == id) {
                // The "pending" object stays on the scan; the changed status alone takes it off
                // the leader's list and out of pendingScanIds().
                s["status"] = approved ? "CONFIRMED" : "REJECTED";
                // The leader's note replaces the earlier message, and a decision without a note
                // sets it to null.
                s["resultMessage"] = body.value("note", Json());
                ++decided;
            }
    return TestResponse::json(200, Json{{"decided", decided}});
}

} // namespace tavik::testing
