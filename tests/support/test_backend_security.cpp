/*
 * Plays the security centre of a backend from three in-memory lists: alarms, checkpoints and
 * scans. The constructor registers the routes and the starting rights. A write passes
 * authentication, a right looked up per account and checks on its body before a list changes, and
 * the next overview is built from the same lists. Raising, acting and scanning share one table of
 * replies keyed by "clientRequestId", which answers repeats without touching the lists. Times come
 * from the settable clock, so a test that needs fixed times sets it before adding sample data or
 * sending requests.
 */
#include "support/test_backend_security.h"

#include "core/time/iso_time.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_safety.h"
#include "support/write_values.h"

#include <QDateTime>

namespace tavik::testing {

namespace {

using safetybackend::parsedBody;
using safetybackend::siteName;
using safetybackend::textOf;

// The collection path has no trailing slash and the prefix has one, so raising an alarm and acting
// on one reach different routes.
const QString kSecurity = QStringLiteral("/api/v1/security");
const QString kAlarmPrefix = QStringLiteral("/api/v1/security/alarms/");

// The overview reports exactly these keys, each as true or false. A right that a handler checks
// but that is missing here would work, yet no client would see it.
const QStringList kAllCapabilities{QStringLiteral("canRaiseAlarm"),      QStringLiteral("canAcceptAlarm"),
                                   QStringLiteral("canBroadcastArea"),   QStringLiteral("canBroadcastCompany"),
                                   QStringLiteral("canResolveAlarm"),    QStringLiteral("canConfigurePatrol"),
                                   QStringLiteral("canScanPatrol")};

} // namespace

// The handlers capture `this`, so the object has to stay alive for as long as the backend can
// still call its routes.
TestBackendSecurity::TestBackendSecurity(TestBackend &backend, TestBackendAuth &auth) : m_backend(backend), m_auth(auth)
{
    // These are only starting values, and setCapabilities replaces an account's whole list rather
    // than adding to it. An account without an entry gets an empty list from value(): its overview
    // shows each right as false and its writes end in 403.
    m_capabilities[TestBackendHse::SecurityManagerId] = kAllCapabilities;
    m_capabilities[TestBackendHse::GuardId] = {QStringLiteral("canRaiseAlarm"), QStringLiteral("canAcceptAlarm"),
                                               QStringLiteral("canBroadcastArea"), QStringLiteral("canScanPatrol")};
    m_capabilities[TestBackendHse::HseManagerId] = {QStringLiteral("canRaiseAlarm")};
    m_capabilities[TestBackendHse::CookId] = {QStringLiteral("canRaiseAlarm")};
    // Authentication sits in the route and not in overview(), which takes a plain account id and
    // so can also be called directly, without a request.
    m_backend.route("GET", kSecurity + QStringLiteral("/overview"), [this](const TestRequest &request) {
        const std::optional<qint64> user = m_auth.authenticate(request);
        if (!user) return TestBackendAuth::unauthorized();
        return TestResponse::json(200, overview(*user));
    });
    m_backend.route("POST", kSecurity + QStringLiteral("/alarms"), [this](const TestRequest &r) { return raise(r); });
    // Everything posted below the prefix lands in act(), which checks the rest of the path itself
    // and answers 404 for a shape it does not know.
    m_backend.routePrefix("POST", kAlarmPrefix, [this](const TestRequest &r) { return act(r); });
    m_backend.route("POST", kSecurity + QStringLiteral("/patrol-checkpoints"),
                    [this](const TestRequest &r) { return createCheckpoint(r); });
    m_backend.route("POST", kSecurity + QStringLiteral("/patrol-scans"), [this](const TestRequest &r) { return scan(r); });
}

// The qualified name is needed, because a plain nowIso inside the class finds this member and not
// the shared function.
QString TestBackendSecurity::nowIso() const
{
    return safetybackend::nowIso(m_nowMillis);
}

// An id counts as taken when either list holds it. Alarms and checkpoints therefore draw on one
// number range, and records that a test adds with ids of its own are stepped around.
qint64 TestBackendSecurity::newId()
{
    return nextFreeId(m_nextId, [this](qint64 id) { return hasRecordId(m_alarms, id) || hasRecordId(m_checkpoints, id); });
}

// Null for an id without an account. Callers then write an empty name or a null member and do not
// fail. They use the pointer within one request and do not keep it.
const TestAccount *TestBackendSecurity::account(qint64 id) const
{
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == id) return &a;
    return nullptr;
}

// Sets all three lists anew, so records added before this call are lost and a test adds its own
// afterwards. Rights and remembered replies stay as they are.
void TestBackendSecurity::addSampleData()
{
    // The clock is read once, so all sample times are offsets from the same instant. Moving the
    // clock later does not move them.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_nowMillis ? m_nowMillis() : QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
    // Negative minutes lie in the past: with the clock at 12:00, iso(-12) gives 11:48 and
    // iso(-1500) gives 11:00 of the day before.
    auto iso = [&](qint64 minutes) { return toStd(formatIsoUtc(now.addSecs(minutes * 60))); };
    // Fills in the members the samples have in common. A null location becomes JSON null, and the
    // callers below overwrite the description, the flags, the responders and the actions where a
    // sample needs them.
    auto alarm = [&](qint64 id, qint64 siteId, const char *location, const char *no, const char *severity, const char *title,
                     const char *status, qint64 minutes) {
        return Json{{"id", id},
                    {"siteId", siteId},
                    {"siteName", toStd(siteName(siteId))},
                    {"locationName", location ? Json(location) : Json()},
                    {"alarmNo", no},
                    {"alarmType", "INTRUSION"},
                    {"severity", severity},
                    {"title", title},
                    {"description", Json()},
                    {"needsPolice", false},
                    {"injuryReported", false},
                    {"raisedByName", "安保 Kojo Asare"},
                    {"raisedByPhone", toStd(TestBackendAuth::samplePhoneNumber(TestBackendHse::GuardId))},
                    {"occurredAt", iso(minutes)},
                    {"status", status},
                    {"responders", Json::array()},
                    {"actions", Json::array()}};
    };
    // A responder with an account shows its account's number; one without shows neither.
    auto responder = [&](qint64 id, const char *name, const char *role, qint64 minutes) {
        // Account id 0 is passed for a responder without an account, which relies on there being
        // no sample number for it.
        const QString phone = TestBackendAuth::samplePhoneNumber(id);
        return Json{{"userName", name}, {"phoneNumber", phone.isEmpty() ? Json() : Json(toStd(phone))},
                    {"roleName", role ? Json(role) : Json()}, {"acceptedAt", iso(minutes)}};
    };
    // The entries have the same four members as those act() appends, so a client reads sample and
    // live timelines alike.
    auto entry = [&](const char *type, const char *actor, const char *note, qint64 minutes) {
        return Json{{"actionType", type}, {"actorName", actor}, {"note", note ? Json(note) : Json()}, {"clientActionAt", iso(minutes)}};
    };
    // Covers the fullest case: a description, the police flag, two responders of whom one has no
    // role or phone, and a timeline. The status BROADCASTED is what act() sets for the
    // AREA_BROADCAST that ends it.
    Json critical = alarm(9001, TestBackendHse::MineSiteId, "北山炸药库", "SA-20261214-001", "CRITICAL", "炸药库外围有人翻越围栏",
                          "BROADCASTED", -12);
    critical["description"] = "两名外来人员翻越北侧围栏，已向东侧树林逃离。";
    critical["needsPolice"] = true;
    critical["responders"].push_back(responder(TestBackendHse::SecurityManagerId, "安保经理 陈刚", "中方安保经理", -10));
    critical["responders"].push_back(responder(0, "安保 Yaw Darko", nullptr, -9));
    critical["actions"].push_back(entry("ACCEPT", "安保经理 陈刚", nullptr, -10));
    critical["actions"].push_back(entry("AREA_BROADCAST", "安保经理 陈刚", "北山矿区全体人员远离炸药库", -8));
    // Still NEW, without location, responders or actions, so it suits tests of the first
    // acceptance: an ACCEPT turns it into ACCEPTED.
    Json high = alarm(9002, TestBackendHse::PlantSiteId, nullptr, "SA-20261214-002", "HIGH", "尾矿库附近发生冲突", "NEW", -3);
    high["injuryReported"] = true;
    Json medium = alarm(9003, TestBackendHse::MineSiteId, "北山排土场", "SA-20261214-003", "MEDIUM", "排土场电缆被盗",
                        "ACCEPTED", -95);
    medium["responders"].push_back(responder(TestBackendHse::GuardId, "安保 Kojo Asare", "安保队员", -90));
    medium["actions"].push_back(entry("ACCEPT", "安保 Kojo Asare", nullptr, -90));
    medium["actions"].push_back(entry("UPDATE", "安保 Kojo Asare", "已调取监控，疑似夜班外来车辆", -60));
    Json resolved = alarm(9004, TestBackendHse::PlantSiteId, "一号选矿厂东门", "SA-20261213-004", "HIGH", "东门车辆强行闯入",
                          "RESOLVED", -1500);
    resolved["actions"].push_back(entry("RESOLVE", "安保经理 陈刚", "车辆已拦停，移交属地警方", -1440));
    // No action in act() leads to FALSE_REPORT, so an alarm gets this status only through sample
    // data or addAlarm.
    Json falseReport = alarm(9005, TestBackendHse::MineSiteId, nullptr, "SA-20261212-005", "LOW", "仓库烟感报警",
                             "FALSE_REPORT", -2900);
    // The overview keeps this order. Three of the five count as active (9001, 9002 and 9003),
    // since the other two are closed.
    m_alarms = {critical, high, medium, resolved, falseReport};

    // The token joins code and id: "BS-CP-01" with 9101 becomes "PATROL-BS-CP-01-9101".
    // createCheckpoint builds it the same way, and scan() finds a checkpoint by nothing else.
    auto checkpoint = [&](qint64 id, qint64 siteId, const char *location, const char *code, const char *name, bool photo) {
        return Json{{"id", id},
                    {"siteId", siteId},
                    {"siteName", toStd(siteName(siteId))},
                    {"locationName", location},
                    {"checkpointCode", code},
                    {"checkpointName", name},
                    {"qrToken", toStd(QStringLiteral("PATROL-%1-%2").arg(QString::fromLatin1(code)).arg(id))},
                    {"lastScannedAt", Json()},
                    {"lastScannerName", Json()},
                    {"requiresPhoto", photo}};
    };
    // The only sample checkpoint that requires a photo. Its last scan time and name agree with the
    // first entry of the scans below, which for that reason has the result PHOTO_REQUIRED.
    Json gate = checkpoint(9101, TestBackendHse::MineSiteId, "北山炸药库", "BS-CP-01", "炸药库北门", true);
    gate["lastScannedAt"] = iso(-35);
    gate["lastScannerName"] = "安保 Kojo Asare";
    Json dump = checkpoint(9102, TestBackendHse::MineSiteId, "北山排土场", "BS-CP-02", "排土场岗亭", false);
    // The scanner's name is left null here, so a client also meets a checkpoint with a scan time
    // but no name.
    dump["lastScannedAt"] = iso(-220);
    Json east = checkpoint(9103, TestBackendHse::PlantSiteId, "一号选矿厂东门", "P1-CP-01", "东门值班室", false);
    m_checkpoints = {gate, dump, east};
    auto scanRecord = [&](const char *checkpointName, const char *user, qint64 minutes, const char *result, bool offline) {
        return Json{{"checkpointName", checkpointName}, {"userName", user}, {"clientScannedAt", iso(minutes)},
                    {"resultStatus", result}, {"offlineSource", offline}};
    };
    // Listed newest first, the order that scan() keeps by prepending.
    m_scans = {scanRecord("炸药库北门", "安保 Kojo Asare", -35, "PHOTO_REQUIRED", false),
               scanRecord("排土场岗亭", "安保 Kojo Asare", -220, "VALID", true),
               scanRecord("东门值班室", "安保 Yaw Darko", -600, "VALID", false)};
}

// Each account gets the same records of all sites; the account id decides only the capabilities.
Json TestBackendSecurity::overview(qint64 accountId) const
{
    Json alarms = Json::array();
    qint64 active = 0;
    for (const Json &a : m_alarms) {
        const std::string status = a.value("status", std::string());
        // The same two statuses close an alarm in act(), so the counter covers exactly the alarms
        // that still accept actions. A new closing status has to be added in both places.
        if (status != "RESOLVED" && status != "FALSE_REPORT") ++active;
        Json copy = a;
        // "siteId" is bookkeeping of this class and not part of the answer. It is erased from a
        // copy, so the stored alarm keeps it.
        copy.erase("siteId");
        alarms.push_back(copy);
    }
    Json checkpoints = Json::array();
    for (const Json &c : m_checkpoints) {
        Json copy = c;
        // Checkpoints lose their id and the photo rule as well. A client identifies them by code
        // or token and learns of the photo only from the result of a scan.
        copy.erase("siteId");
        copy.erase("requiresPhoto");
        copy.erase("id");
        checkpoints.push_back(copy);
    }
    Json capabilities = Json::object();
    const QStringList granted = m_capabilities.value(accountId);
    // Goes through the full list and not the granted one, so a missing right appears as false and
    // is not left out.
    for (const QString &key : kAllCapabilities) capabilities[toStd(key)] = granted.contains(key);
    Json scans = Json::array();
    for (const Json &s : m_scans) scans.push_back(s);
    // The patrol count is the size of the whole scan list, whatever the dates: 3 with the sample
    // data.
    return Json{{"alarms", alarms},
                {"checkpoints", checkpoints},
                {"recentScans", scans},
                {"capabilities", capabilities},
                {"activeAlarmCount", active},
                {"todayPatrolCount", qint64(m_scans.size())}};
}

// Stores a NEW alarm. Its checks run in the order replay, right, body, place, and a refused
// request leaves no alarm, uses up no id and is not remembered, so it can be sent again with the
// same request id.
TestResponse TestBackendSecurity::raise(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = parsedBody(request);
    const QString requestId = textOf(body, "clientRequestId");
    // Comes before the check of the right, so a repeat still gets its first answer when the right
    // has been withdrawn in between. The request id alone is the key, across accounts and kinds of
    // write, so each new write needs an id of its own.
    if (m_repeatsById && !requestId.isEmpty() && m_repliesById.contains(requestId)) return TestResponse::json(200, m_repliesById.value(requestId));
    if (!m_capabilities.value(*user).contains(QStringLiteral("canRaiseAlarm")))
        return TestResponse::error(403, QStringLiteral("没有报警权限"));
    // is_object() has to come first, because value() throws on anything else and parsedBody
    // returns null for a body that does not parse. A title of blanks counts as missing.
    if (!body.is_object() || !body.value("siteId", Json()).is_number_integer() || textOf(body, "title").trimmed().isEmpty())
        return TestResponse::error(400, QStringLiteral("报警信息不完整"));
    // The place is optional: a missing or null "locationId" passes and leaves "locationName" null.
    // Any other value must be an integer that names a known place, so the string "12" is refused.
    if (const Json place = body.value("locationId", Json()); !place.is_null() &&
        !(place.is_number_integer() && TestBackendHse::knownPlace(place.get<qint64>(), m_locations)))
        return WriteValues::refused(QStringLiteral("报警地点不存在：%1").arg(QString::fromStdString(place.dump())));
    // Taken only after the last check.
    const qint64 id = newId();
    const qint64 siteId = body["siteId"].get<qint64>();
    const TestAccount *who = account(*user);
    // `body` is const, so body["title"] and the like need the key to exist; the checks above and
    // the conditions beside them see to that. The number follows from the id (9010 gives
    // "SA-9010"), and a missing type or severity becomes OTHER or HIGH. The client's own time is
    // stored as sent, and the clock is used only when there is none.
    Json alarm{{"id", id},
               {"siteId", siteId},
               {"siteName", toStd(siteName(siteId))},
               {"locationName", body.value("locationId", Json()).is_number_integer()
                                    ? Json(toStd(TestBackendHse::placeName(body["locationId"].get<qint64>(), m_locations)))
                                    : Json()},
               {"alarmNo", toStd(QStringLiteral("SA-%1").arg(id))},
               {"alarmType", body.value("alarmType", Json("OTHER"))},
               {"severity", body.value("severity", Json("HIGH"))},
               {"title", body["title"]},
               {"description", textOf(body, "description").isEmpty() ? Json() : body["description"]},
               {"needsPolice", body.value("needsPolice", false)},
               {"injuryReported", body.value("injuryReported", false)},
               {"raisedByName", who ? toStd(who->displayName) : std::string()},
               {"raisedByPhone", who && !who->phoneNumber.isEmpty() ? Json(toStd(who->phoneNumber)) : Json()},
               {"occurredAt", body.value("clientOccurredAt", Json(toStd(nowIso())))},
               {"status", "NEW"},
               {"responders", Json::array()},
               {"actions", Json::array()}};
    // Prepended, so the overview shows the newest raised alarm first.
    m_alarms.prepend(alarm);
    const Json reply{{"id", id}, {"status", "NEW"}};
    // Remembered even while repeats are switched off, since that switch only governs the lookup.
    // Switching it on again replays these replies too.
    if (!requestId.isEmpty()) m_repliesById.insert(requestId, reply);
    return TestResponse::json(200, reply);
}

// Applies one action to one alarm: path, replay, alarm, action, right, note and state are checked
// in this order, and the first failure decides the answer.
TestResponse TestBackendSecurity::act(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const std::optional<safetybackend::RecordPath> target = safetybackend::recordPath(request.path, kAlarmPrefix);
    // After the prefix is cut, "9002/actions" gives id 9002 and the word "actions". A non-numeric
    // id, a further segment or another word is answered like an unknown endpoint.
    if (!target || target->word != QLatin1String("actions")) return TestResponse::error(404, QStringLiteral("接口不存在"));
    const qint64 id = target->id;
    const Json body = parsedBody(request);
    const QString requestId = textOf(body, "clientRequestId");
    // Has to precede the check for closed alarms: a repeated RESOLVE would otherwise meet its own
    // effect and get 409 instead of its first answer.
    if (m_repeatsById && !requestId.isEmpty() && m_repliesById.contains(requestId)) return TestResponse::json(200, m_repliesById.value(requestId));
    // Points into m_alarms, so nothing may be added to or removed from that list until the
    // function ends. If several alarms have the id, the last one is taken.
    Json *alarm = nullptr;
    for (Json &a : m_alarms)
        if (a.value("id", qint64(0)) == id) alarm = &a;
    if (!alarm) return TestResponse::error(404, QStringLiteral("报警不存在"));
    const QString code = textOf(body, "action");
    struct Step {
        const char *code;
        const char *capability;
        const char *to;
        bool note;
    };
    // One row per action: the right it needs, the status it sets and whether a note is compulsory.
    // The rows have no order among themselves, so a COMPANY_BROADCASTED alarm that gets an
    // AREA_BROADCAST goes back to BROADCASTED.
    static const Step steps[] = {{"ACCEPT", "canAcceptAlarm", "ACCEPTED", false},
                                 {"AREA_BROADCAST", "canBroadcastArea", "BROADCASTED", true},
                                 {"COMPANY_BROADCAST", "canBroadcastCompany", "COMPANY_BROADCASTED", true},
                                 {"RESOLVE", "canResolveAlarm", "RESOLVED", true}};
    const Step *step = nullptr;
    for (const Step &s : steps)
        if (code == QLatin1String(s.code)) step = &s;
    if (!step) return TestResponse::error(400, QStringLiteral("不支持的操作"));
    // The right depends on the action, so this can only be checked once the row is found. An
    // unknown action is 400 even for an account without rights.
    if (!m_capabilities.value(*user).contains(QLatin1String(step->capability)))
        return TestResponse::error(403, QStringLiteral("没有该操作权限"));
    const QString note = textOf(body, "note").trimmed();
    // The note was trimmed, so blanks do not satisfy the rule. ACCEPT may carry a note, which is
    // then kept in the timeline.
    if (step->note && note.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写说明"));
    const std::string status = alarm->value("status", std::string());
    if (status == "RESOLVED" || status == "FALSE_REPORT") return TestResponse::error(409, QStringLiteral("报警已结束"));
    const TestAccount *who = account(*user);
    const std::string name = who ? toStd(who->displayName) : std::string();
    const QString at = textOf(body, "clientActionAt").isEmpty() ? nowIso() : textOf(body, "clientActionAt");
    if (code == QLatin1String("ACCEPT")) {
        // Responders hold no account id, so a second acceptance is recognised by the display name.
        for (const Json &r : (*alarm)["responders"])
            if (r.value("userName", std::string()) == name) return TestResponse::error(409, QStringLiteral("您已接警"));
        (*alarm)["responders"].push_back(Json{{"userName", name},
                                              {"phoneNumber", who && !who->phoneNumber.isEmpty() ? Json(toStd(who->phoneNumber)) : Json()},
                                              {"roleName", who && !who->roleNames.isEmpty() ? Json(toStd(who->roleNames.first())) : Json()},
                                              {"acceptedAt", toStd(at)}});
        // Accepting never lowers a status: a further responder on a BROADCASTED alarm joins the
        // list while the status stays BROADCASTED.
        if (status == "NEW") (*alarm)["status"] = "ACCEPTED";
    } else {
        (*alarm)["status"] = step->to;
    }
    (*alarm)["actions"].push_back(Json{{"actionType", toStd(code)}, {"actorName", name},
                                       {"note", note.isEmpty() ? Json() : Json(toStd(note))}, {"clientActionAt", toStd(at)}});
    // Built after the change, so it names the resulting status, which for ACCEPT need not be
    // ACCEPTED.
    const Json reply{{"id", id}, {"status", (*alarm)["status"]}};
    if (!requestId.isEmpty()) m_repliesById.insert(requestId, reply);
    return TestResponse::json(200, reply);
}

// Adds a checkpoint and answers with its id only; the token for scanning is read from the overview
// or from a scan code. No "clientRequestId" is looked at, and sending the same body again gets 409
// because its code is taken.
TestResponse TestBackendSecurity::createCheckpoint(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    if (!m_capabilities.value(*user).contains(QStringLiteral("canConfigurePatrol")))
        return TestResponse::error(403, QStringLiteral("没有配置巡检点的权限"));
    const Json body = parsedBody(request);
    const QString code = textOf(body, "code").trimmed();
    const QString name = textOf(body, "name").trimmed();
    // Unlike for an alarm, the place is required here. The checks also guarantee the keys that the
    // const body is indexed with below.
    if (!body.is_object() || !body.value("siteId", Json()).is_number_integer() ||
        !body.value("locationId", Json()).is_number_integer() || code.isEmpty() || name.isEmpty())
        return TestResponse::error(400, QStringLiteral("巡检点信息不完整"));
    if (!TestBackendHse::knownPlace(body["locationId"].get<qint64>(), m_locations))
        return WriteValues::refused(QStringLiteral("巡检点地点不存在：%1").arg(body["locationId"].get<qint64>()));
    // Codes are unique over all sites, not per site, and are compared after trimming and with
    // regard to case.
    for (const Json &c : m_checkpoints)
        if (c.value("checkpointCode", std::string()) == toStd(code)) return TestResponse::error(409, QStringLiteral("巡检点编号已存在"));
    const qint64 id = newId();
    const qint64 siteId = body["siteId"].get<qint64>();
    m_checkpoints.append(Json{{"id", id},
                              {"siteId", siteId},
                              {"siteName", toStd(siteName(siteId))},
                              {"locationName", toStd(TestBackendHse::placeName(body["locationId"].get<qint64>(), m_locations))},
                              {"checkpointCode", toStd(code)},
                              {"checkpointName", toStd(name)},
                              {"qrToken", toStd(QStringLiteral("PATROL-%1-%2").arg(code).arg(id))},
                              {"lastScannedAt", Json()},
                              {"lastScannerName", Json()},
                              {"requiresPhoto", body.value("requiresPhoto", false)}});
    return TestResponse::json(200, Json{{"id", id}});
}

// Records a scan in two places: as the checkpoint's last scan and as an entry of the scan list.
TestResponse TestBackendSecurity::scan(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = parsedBody(request);
    const QString requestId = textOf(body, "clientRequestId");
    if (m_repeatsById && !requestId.isEmpty() && m_repliesById.contains(requestId)) return TestResponse::json(200, m_repliesById.value(requestId));
    if (!m_capabilities.value(*user).contains(QStringLiteral("canScanPatrol")))
        return TestResponse::error(403, QStringLiteral("没有巡检扫码权限"));
    const QString token = textOf(body, "qrToken");
    Json *checkpoint = nullptr;
    for (Json &c : m_checkpoints)
        if (c.value("qrToken", std::string()) == toStd(token)) checkpoint = &c;
    if (!checkpoint) return TestResponse::error(404, QStringLiteral("巡检点二维码无效"));
    const TestAccount *who = account(*user);
    const std::string at = toStd(textOf(body, "clientScannedAt").isEmpty() ? nowIso() : textOf(body, "clientScannedAt"));
    // A checkpoint that requires a photo does not refuse the scan. It is stored and answered with
    // 200 all the same, and only the result tells the client that a photo is due.
    const std::string result = checkpoint->value("requiresPhoto", false) ? "PHOTO_REQUIRED" : "VALID";
    (*checkpoint)["lastScannedAt"] = at;
    (*checkpoint)["lastScannerName"] = who ? Json(toStd(who->displayName)) : Json();
    // Comparing with Json(true) makes a missing, null or non-boolean "offlineSource" count as
    // false, where reading it as a bool would throw.
    m_scans.prepend(Json{{"checkpointName", (*checkpoint)["checkpointName"]},
                         {"userName", who ? toStd(who->displayName) : std::string()},
                         {"clientScannedAt", at},
                         {"resultStatus", result},
                         {"offlineSource", body.value("offlineSource", Json(false)) == Json(true)}});
    const Json reply{{"resultStatus", result}};
    if (!requestId.isEmpty()) m_repliesById.insert(requestId, reply);
    return TestResponse::json(200, reply);
}

} // namespace tavik::testing
