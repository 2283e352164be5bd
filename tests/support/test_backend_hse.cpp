/*
 * Plays the server side of blast notices from memory, so that a client can take a notice through
 * its whole life. The constructor registers handlers on the shared backend; each one authenticates
 * the caller and then reads or changes m_notices. A created notice starts as a draft and moves on
 * by the step table in act(), with the account's entry in m_capabilities deciding who may take a
 * step. Successful writes leave their reply in m_repliesById under the request id, and both write
 * paths look there before they check anything else about the notice. The sample functions fill in
 * accounts, places and notices whose times are relative to the clock.
 */
#include "support/test_backend_hse.h"

#include "core/time/iso_time.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_safety.h"
#include "support/write_values.h"

#include <QDateTime>

namespace tavik::testing {

namespace {

using safetybackend::parsedBody;
using safetybackend::siteName;
using safetybackend::textOf;

const QString kHse = QStringLiteral("/api/v1/hse");
// Ends in a slash because the rest of the path starts with the notice id; the collection path
// without the slash is a route of its own.
const QString kNoticePrefix = QStringLiteral("/api/v1/hse/blast-notices/");

// Serves both as the HSE manager's grant and as the list of flags that overview() writes out. A
// capability missing here would not reach the client, whatever an account was granted.
const QStringList kAllCapabilities{QStringLiteral("canCreate"),  QStringLiteral("canSiteConfirm"),
                                   QStringLiteral("canPublish"), QStringLiteral("canLift"),
                                   QStringLiteral("canCancel"),  QStringLiteral("canAcknowledge")};

// The two texts hold UTF-8 bytes, so readers convert them with QString::fromUtf8.
struct Place {
    qint64 id;
    qint64 siteId;
    const char *name;
    const char *path;
};

// These rows back up the location tree in placeName() and knownPlace(). The sample notices look
// their places up without a tree, so an id they use has to stay in this table, or the notice would
// show the numbered fallback name.
const Place kPlaces[] = {
    {311, 3, "北山采场1号台阶", "北山矿区 / 采场 / 1号台阶"},
    {312, 3, "北山采场2号台阶", "北山矿区 / 采场 / 2号台阶"},
    {313, 3, "北山排土场", "北山矿区 / 排土场"},
    {314, 3, "北山矿区集合点A", "北山矿区 / 办公区 / 集合点A"},
    {315, 3, "北山炸药库", "北山矿区 / 炸药库"},
    {111, 1, "一号选矿厂东门", "一号选矿厂 / 东门"},
    {112, 1, "一号选矿厂尾矿库", "一号选矿厂 / 尾矿库"},
};

// An empty result for one of the three times makes create() refuse the whole notice as incomplete.
std::optional<QDateTime> timeOf(const Json &body, const char *key)
{
    return parseIsoDateTime(textOf(body, key));
}

// Nothing leads out of these two statuses. act() needs this test apart from its step table,
// because the CANCEL row there names no starting status.
bool endedStatus(const std::string &status)
{
    return status == "LIFTED" || status == "CANCELLED";
}

// The path code is built from the id alone, so 312 gives "L312" whatever the tree holds. The name
// comes from the caller, which has already looked it up.
Json restricted(qint64 id, const QString &name)
{
    return Json{{"locationId", id}, {"locationName", toStd(name)}, {"pathCode", toStd(QStringLiteral("L%1").arg(id))},
                {"includeDescendants", true}};
}

// A null `note` is stored as JSON null. The pointer must not be handed to Json directly, since
// that would build a string from a null pointer.
Json action(const char *type, const char *actor, const char *note, const QString &at)
{
    return Json{{"actionType", type}, {"actorName", actor}, {"note", note ? Json(note) : Json()}, {"clientActionAt", toStd(at)}};
}

} // namespace

TestBackendHse::TestBackendHse(TestBackend &backend, TestBackendAuth &auth) : m_backend(backend), m_auth(auth)
{
    // These are defaults that setCapabilities() replaces per account. An account without an entry,
    // such as the cook, reads as an empty list and is refused every write.
    m_capabilities[HseManagerId] = kAllCapabilities;
    m_capabilities[SecurityManagerId] = {QStringLiteral("canAcknowledge")};
    m_capabilities[GuardId] = {QStringLiteral("canAcknowledge")};
    // This handler and the ones below capture `this`, so the object has to live for as long as the
    // backend may serve its routes.
    m_backend.route("GET", kHse + QStringLiteral("/overview"), [this](const TestRequest &request) {
        const std::optional<qint64> user = m_auth.authenticate(request);
        if (!user) return TestBackendAuth::unauthorized();
        return TestResponse::json(200, overview(*user));
    });
    m_backend.route("GET", kHse + QStringLiteral("/active-restrictions"), [this](const TestRequest &request) {
        if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
        Json list = Json::array();
        for (const Json &n : m_notices) {
            // Only the stored status counts. A notice whose warningEndAt has passed stays listed
            // until someone lifts or cancels it.
            if (n.value("status", std::string()) != "ACTIVE") continue;
            // `n` is const, so operator[] may not be used for a missing key: an ACTIVE notice
            // handed to addNotice() must carry all the fields read here.
            list.push_back(Json{{"id", n["id"]},
                                {"siteName", n["siteName"]},
                                {"title", n["title"]},
                                {"severity", n["severity"]},
                                {"warningStartAt", n["warningStartAt"]},
                                {"warningEndAt", n["warningEndAt"]},
                                {"restrictedLocations", n["restrictedLocations"]}});
        }
        return TestResponse::json(200, list);
    });
    m_backend.route("POST", kHse + QStringLiteral("/blast-notices"),
                    [this](const TestRequest &request) { return create(request); });
    // Takes both the actions and the acknowledgements; act() tells them apart by the last word of
    // the path.
    m_backend.routePrefix("POST", kNoticePrefix, [this](const TestRequest &request) { return act(request); });
}

// Touches nothing but `auth`, so it works without an instance. What the accounts may do to notices
// is granted separately, under the same ids, in the constructor.
void TestBackendHse::addSampleAccounts(TestBackendAuth &auth)
{
    const QStringList modules{QStringLiteral("HOME"), QStringLiteral("FIELD_OPERATIONS"), QStringLiteral("WORKFEED"),
                              QStringLiteral("COMMUNICATION")};
    // Every account belongs to the mine site but has both sites as data areas. Sign-in and contact
    // details are derived from the id and employee number, so they come out the same on each run.
    auto account = [&](qint64 id, const char *no, const char *name, const char *roleName, const QStringList &keys = {}) {
        TestAccount a;
        a.id = id;
        a.siteId = MineSiteId;
        a.siteName = siteName(MineSiteId);
        a.employeeNo = QString::fromUtf8(no);
        a.password = QStringLiteral("dev-password-%1").arg(id);
        a.displayName = QString::fromUtf8(name);
        a.emailAddress = a.employeeNo + QStringLiteral("@dev.invalid");
        a.phoneNumber = TestBackendAuth::samplePhoneNumber(id);
        a.roleNames = {QString::fromUtf8(roleName)};
        a.modules = modules;
        a.permissions = keys;
        a.dataScopes = {QStringLiteral("SITE")};
        a.dataAreas = {{MineSiteId, siteName(MineSiteId)}, {PlantSiteId, siteName(PlantSiteId)}};
        auth.addAccount(a);
    };
    // What each may do inside its page comes from the capability flags of its overview.
    account(HseManagerId, "hse01", "安环经理 刘洋", "中方安环经理", {QStringLiteral("hse.view")});
    // The security staff also open the HSE centre, where they acknowledge blast notices.
    account(SecurityManagerId, "secmgr01", "安保经理 陈刚", "中方安保经理",
            {QStringLiteral("security.view"), QStringLiteral("hse.view")});
    account(GuardId, "guard01", "安保 Kojo Asare", "安保队员", {QStringLiteral("security.view"), QStringLiteral("hse.view")});
    // The cook publishes menus and answers complaints.
    account(CookId, "cook01", "食堂 Efua Mensah", "食堂主管",
            {QStringLiteral("support.view"), QStringLiteral("support.meal.plan.manage"),
             QStringLiteral("support.complaint.manage")});
}

QString TestBackendHse::placeName(qint64 id, const TestBackendLocations *tree)
{
    // nameOf() gives an empty text both for an unknown id and for a node without a text name, so
    // in either case the search goes on to the sample places.
    if (tree)
        if (const QString name = tree->nameOf(id); !name.isEmpty()) return name;
    for (const Place &p : kPlaces)
        if (p.id == id) return QString::fromUtf8(p.name);
    return QStringLiteral("地点 %1").arg(id);
}

// Looks in the same two sources as placeName(). An id accepted here with a given tree therefore
// gets a real name there, not the numbered fallback.
bool TestBackendHse::knownPlace(qint64 id, const TestBackendLocations *tree)
{
    if (tree && !tree->nameOf(id).isEmpty()) return true;
    for (const Place &p : kPlaces)
        if (p.id == id) return true;
    return false;
}

void TestBackendHse::addSampleLocations(TestBackendLocations &locations)
{
    // The nodes are copied, extended and set back as a whole, which keeps those already in the
    // tree. Ids are not compared, so a second call would add the same places again.
    Json nodes = locations.nodes();
    for (const Place &p : kPlaces)
        nodes.push_back(TestBackendLocations::node(p.id, p.siteId, QString::fromUtf8(p.name), QString::fromUtf8(p.path), {}));
    locations.setNodes(nodes);
}

void TestBackendHse::addSampleNotices()
{
    // The clock is read once, here. Set it with setClock() before this call, since the times of
    // notices already built do not move with it.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_nowMillis ? m_nowMillis() : QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
    // Negative minutes lie in the past: iso(-45) is three quarters of an hour before `now`.
    auto iso = [&](qint64 minutes) { return formatIsoUtc(now.addSecs(minutes * 60)); };
    // The window lasts 90 minutes with the blast 30 minutes in, which satisfies the order that
    // create() demands. With a start of -30 the warning began half an hour ago, the blast falls on
    // `now` and the warning ends in an hour.
    auto notice = [&](qint64 id, qint64 siteId, const char *no, const char *title, const char *status, qint64 startMinutes,
                      QList<qint64> places, qint64 recipients, qint64 acknowledged) {
        Json locations = Json::array();
        for (qint64 p : places) locations.push_back(restricted(p, placeName(p)));
        return Json{{"id", id},
                    {"siteId", siteId},
                    {"siteName", toStd(siteName(siteId))},
                    {"noticeNo", no},
                    {"title", title},
                    {"description", Json()},
                    {"severity", "HIGH"},
                    {"plannedBlastAt", toStd(iso(startMinutes + 30))},
                    {"warningStartAt", toStd(iso(startMinutes))},
                    {"warningEndAt", toStd(iso(startMinutes + 90))},
                    {"status", status},
                    {"localConfirmedByName", Json()},
                    {"publishedByName", Json()},
                    {"restrictedLocations", locations},
                    {"recipientCount", recipients},
                    {"acknowledgedCount", acknowledged},
                    {"acknowledgedBy", Json::array()},
                    {"actions", Json::array()}};
    };
    Json draft = notice(8001, MineSiteId, "BL-20261214-001", "北山2号台阶中深孔爆破", "DRAFT", 120, {312}, 0, 0);
    draft["description"] = "共42孔，乳化炸药约1.6吨；爆破前30分钟清场。";
    draft["actions"].push_back(action("CREATE", "安环经理 刘洋", nullptr, iso(-20)));
    Json confirmed = notice(8002, MineSiteId, "BL-20261214-002", "排土场边坡松动爆破", "SITE_CONFIRMED", 240, {313, 311}, 0, 0);
    confirmed["localConfirmedByName"] = "属地安环 Kwesi Boateng";
    confirmed["actions"].push_back(action("SITE_CONFIRM", "属地安环 Kwesi Boateng", "现场清场路线已核对", iso(-45)));
    // The count says 31 of 46 while "acknowledgedBy" is empty, so a sample account has not
    // acknowledged yet and its first acknowledgement makes the count 32.
    Json active = notice(8003, MineSiteId, "BL-20261214-003", "北山1号台阶爆破警戒", "ACTIVE", -30, {311, 315}, 46, 31);
    active["description"] = "警戒期间所有车辆绕行东侧运输道路。";
    active["localConfirmedByName"] = "属地安环 Kwesi Boateng";
    active["publishedByName"] = "安环经理 刘洋";
    active["actions"].push_back(action("SITE_CONFIRM", "属地安环 Kwesi Boateng", "警戒岗哨已到位", iso(-90)));
    active["actions"].push_back(action("PUBLISH", "安环经理 刘洋", "终审通过", iso(-60)));
    // The window ran from 1500 to 1410 minutes ago, so the LIFT at -1380 comes half an hour after
    // its end.
    Json lifted = notice(8004, PlantSiteId, "BL-20261213-004", "尾矿库基础清障爆破", "LIFTED", -1500, {112}, 28, 28);
    lifted["publishedByName"] = "安环经理 刘洋";
    lifted["localConfirmedByName"] = "属地安环 Ama Serwaa";
    lifted["actions"].push_back(action("LIFT", "安环经理 刘洋", "复查无盲炮", iso(-1380)));
    // Called off at -2950, which is 50 minutes before the planned warning would have begun at
    // -2900.
    Json cancelled = notice(8005, PlantSiteId, "BL-20261212-005", "东门道路改线爆破", "CANCELLED", -2900, {111}, 0, 0);
    cancelled["actions"].push_back(action("CANCEL", "安环经理 刘洋", "设计变更，改为机械破碎", iso(-2950)));
    // Replaces the whole list, so notices added or created earlier are gone after this call.
    m_notices = {draft, confirmed, active, lifted, cancelled};
}

void TestBackendHse::addSampleData(TestBackendLocations &locations)
{
    addSampleAccounts(m_auth);
    addSampleLocations(locations);
    // Only the address is kept. `locations` must outlive this object, and nodes set on it later
    // are seen by the place checks of create().
    m_locations = &locations;
    addSampleNotices();
}

// Builds the page for one account. Any account gets the same notices and counters; the
// capabilities and "acknowledgedByMe" are what differ.
Json TestBackendHse::overview(qint64 accountId) const
{
    Json notices = Json::array();
    qint64 active = 0;
    qint64 pending = 0;
    for (const Json &stored : m_notices) {
        // Works on a copy because fields are removed below, while act() still needs the full list
        // of acknowledging accounts in the stored notice.
        Json n = stored;
        const std::string status = n.value("status", std::string());
        if (status == "ACTIVE") ++active;
        // A notice waiting for its site confirmation is one in DRAFT. SITE_CONFIRMED is already
        // past that point and counts in neither total, so the five sample notices give one active
        // and one pending.
        if (status == "DRAFT") ++pending;
        bool mine = false;
        // If a notice was added without this list, operator[] on the copy creates a null, the loop
        // runs zero times and the notice reads as not acknowledged.
        for (const Json &id : n["acknowledgedBy"])
            if (id == Json(accountId)) mine = true;
        n.erase("acknowledgedBy");
        n.erase("siteId");
        n["acknowledgedByMe"] = mine;
        notices.push_back(n);
    }
    Json capabilities = Json::object();
    const QStringList granted = m_capabilities.value(accountId);
    // Writes every known key as true or false, so the client finds a flag even for what the
    // account may not do.
    for (const QString &key : kAllCapabilities) capabilities[toStd(key)] = granted.contains(key);
    return Json{{"notices", notices},
                {"capabilities", capabilities},
                {"activeRestrictionCount", active},
                {"pendingConfirmationCount", pending}};
}

// The pointer leads into m_notices and holds only until the list changes. act() adds no notice
// while it uses one.
Json *TestBackendHse::noticeById(qint64 id)
{
    for (Json &n : m_notices)
        if (n.value("id", qint64(0)) == id) return &n;
    return nullptr;
}

QString TestBackendHse::nowIso() const
{
    return safetybackend::nowIso(m_nowMillis);
}

// Falls back to a name made from the id, so an action record gets an actor even if the account is
// not in the list.
QString TestBackendHse::nameOf(qint64 accountId) const
{
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == accountId) return a.displayName;
    return QStringLiteral("用户 %1").arg(accountId);
}

// Checks run in a fixed order: sign-in, capability, repeated request, places, completeness, then
// the order of the times. The first that fails decides the answer, and nothing is stored before
// all have passed.
TestResponse TestBackendHse::create(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    if (!m_capabilities.value(*user).contains(QStringLiteral("canCreate")))
        return TestResponse::error(403, QStringLiteral("没有创建爆破警戒的权限"));
    const Json body = parsedBody(request);
    const QString requestId = textOf(body, "clientRequestId");
    // Comes before validation, so a repeat gets the first reply even if its body has changed. The
    // stored replies are shared with act(), so a client needs a fresh id for each new write.
    if (m_repeatsById && !requestId.isEmpty() && m_repliesById.contains(requestId)) return TestResponse::json(200, m_repliesById.value(requestId));
    const QString title = textOf(body, "title").trimmed();
    const auto start = timeOf(body, "warningStartAt");
    const auto blast = timeOf(body, "plannedBlastAt");
    const auto end = timeOf(body, "warningEndAt");
    // value() throws on anything but an object, hence the test; a null then fails the completeness
    // check below.
    const Json ids = body.is_object() ? body.value("restrictedLocationIds", Json()) : Json();
    // Every restricted place names a place.
    if (ids.is_array())
        for (const Json &id : ids)
            if (!id.is_number_integer() || !knownPlace(id.get<qint64>(), m_locations))
                return WriteValues::refused(QStringLiteral("禁行区域不存在：%1").arg(QString::fromStdString(id.dump())));
    // The object test has to stay first, because the value() call after it relies on it. An empty
    // place list is refused just like a missing one.
    if (!body.is_object() || !body.value("siteId", Json()).is_number_integer() || title.isEmpty() || !ids.is_array() ||
        ids.empty() || !start || !blast || !end)
        return TestResponse::error(400, QStringLiteral("爆破警戒信息不完整"));
    // Both comparisons are strict, so a blast planned for the very minute the warning starts or
    // ends is refused.
    if (!(*start < *blast && *blast < *end)) return TestResponse::error(400, QStringLiteral("警戒时段必须包含计划爆破时间"));
    const qint64 siteId = body["siteId"].get<qint64>();
    Json locations = Json::array();
    for (const Json &id : ids)
        if (id.is_number_integer()) locations.push_back(restricted(id.get<qint64>(), placeName(id.get<qint64>(), m_locations)));
    // The sample notices take 8001 to 8005 while m_nextId starts at 8000, so a candidate is tested
    // against the stored notices before it is used.
    const qint64 id = nextFreeId(m_nextId, [this](qint64 id) { return hasRecordId(m_notices, id); });
    // A blank description becomes null, and any other is kept as sent, untrimmed. The times are
    // written anew from the parsed values, so they are stored in UTC whatever offset the client
    // used.
    Json n{{"id", id},
           {"siteId", siteId},
           {"siteName", toStd(siteName(siteId))},
           {"noticeNo", toStd(QStringLiteral("BL-%1").arg(id))},
           {"title", toStd(title)},
           {"description", textOf(body, "description").trimmed().isEmpty() ? Json() : body["description"]},
           {"severity", body.value("severity", Json("HIGH"))},
           {"plannedBlastAt", toStd(formatIsoUtc(*blast))},
           {"warningStartAt", toStd(formatIsoUtc(*start))},
           {"warningEndAt", toStd(formatIsoUtc(*end))},
           {"status", "DRAFT"},
           {"localConfirmedByName", Json()},
           {"publishedByName", Json()},
           {"restrictedLocations", locations},
           {"recipientCount", 0},
           {"acknowledgedCount", 0},
           {"acknowledgedBy", Json::array()},
           {"actions", Json::array({Json{{"actionType", "CREATE"}, {"actorName", toStd(nameOf(*user))}, {"note", Json()},
                                         {"clientActionAt", toStd(nowIso())}}})}};
    // Puts the newest notice first. Inserting can move the others, so pointers from noticeById()
    // must not be kept across it.
    m_notices.prepend(n);
    const Json reply{{"id", id}, {"status", "DRAFT"}};
    // Remembered even while repeats are switched off; switching them on later also covers requests
    // made before.
    if (!requestId.isEmpty()) m_repliesById.insert(requestId, reply);
    return TestResponse::json(200, reply);
}

TestResponse TestBackendHse::act(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    const std::optional<safetybackend::RecordPath> target = safetybackend::recordPath(request.path, kNoticePrefix);
    // A path that does not split into an id and one of these two words is answered as an unknown
    // endpoint, before the body is read.
    if (!target || (target->word != QLatin1String("actions") && target->word != QLatin1String("acknowledge")))
        return TestResponse::error(404, QStringLiteral("接口不存在"));
    const qint64 id = target->id;
    const QString kind = target->word;
    const Json body = parsedBody(request);
    const QString requestId = textOf(body, "clientRequestId");
    // Has to come before the status checks. A LIFT sent twice would otherwise find the notice
    // LIFTED and answer 409 instead of repeating the first success.
    if (m_repeatsById && !requestId.isEmpty() && m_repliesById.contains(requestId)) return TestResponse::json(200, m_repliesById.value(requestId));
    Json *notice = noticeById(id);
    if (!notice) return TestResponse::error(404, QStringLiteral("爆破警戒不存在"));
    const QStringList granted = m_capabilities.value(*user);
    const std::string status = notice->value("status", std::string());
    // A time sent by the client is stored as it is, without parsing; the clock only fills in when
    // there is none.
    const QString at = textOf(body, "clientActionAt").isEmpty() ? nowIso() : textOf(body, "clientActionAt");

    if (kind == QLatin1String("acknowledge")) {
        if (!granted.contains(QStringLiteral("canAcknowledge"))) return TestResponse::error(403, QStringLiteral("没有回执权限"));
        if (status != "ACTIVE") return TestResponse::error(409, QStringLiteral("警戒未生效，无需回执"));
        bool already = false;
        for (const Json &a : (*notice)["acknowledgedBy"])
            if (a == Json(*user)) already = true;
        // A second acknowledgement by the same account changes nothing, yet is answered with 200
        // like the first.
        if (!already) {
            (*notice)["acknowledgedBy"].push_back(*user);
            (*notice)["acknowledgedCount"] = notice->value("acknowledgedCount", qint64(0)) + 1;
            // Keeps the acknowledged count from exceeding the recipients: with 38 of 38
            // acknowledged, one more account makes it 39 of 39.
            if ((*notice)["acknowledgedCount"].get<qint64>() > notice->value("recipientCount", qint64(0)))
                (*notice)["recipientCount"] = (*notice)["acknowledgedCount"];
        }
    } else {
        const QString code = textOf(body, "action");
        const QString note = textOf(body, "note").trimmed();
        struct Step {
            const char *code;
            const char *capability;
            const char *from; // nullptr: any status that has not ended
            const char *to;
        };
        // The normal course is DRAFT, SITE_CONFIRMED, ACTIVE, LIFTED, one row at a time. LIFT on a
        // draft, for example, finds "ACTIVE" as its required status and is answered 409.
        static const Step steps[] = {{"SITE_CONFIRM", "canSiteConfirm", "DRAFT", "SITE_CONFIRMED"},
                                     {"PUBLISH", "canPublish", "SITE_CONFIRMED", "ACTIVE"},
                                     {"LIFT", "canLift", "ACTIVE", "LIFTED"},
                                     {"CANCEL", "canCancel", nullptr, "CANCELLED"}};
        const Step *step = nullptr;
        for (const Step &s : steps)
            if (code == QLatin1String(s.code)) step = &s;
        if (!step) return TestResponse::error(400, QStringLiteral("不支持的操作"));
        // The capability is tested before the note and the status, so a caller without it gets 403
        // whatever else is wrong with the request.
        if (!granted.contains(QLatin1String(step->capability))) return TestResponse::error(403, QStringLiteral("没有该操作权限"));
        if (note.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写说明"));
        // The first half matters for CANCEL, which would otherwise be accepted again on a
        // cancelled or lifted notice.
        if (endedStatus(status) || (step->from && status != step->from))
            return TestResponse::error(409, QStringLiteral("当前状态不能执行该操作"));
        (*notice)["status"] = step->to;
        if (code == QLatin1String("SITE_CONFIRM")) (*notice)["localConfirmedByName"] = toStd(nameOf(*user));
        // The recipient count is fixed at publication and does not depend on the places or site of
        // the notice.
        if (code == QLatin1String("PUBLISH")) {
            (*notice)["publishedByName"] = toStd(nameOf(*user));
            (*notice)["recipientCount"] = 38;
        }
        (*notice)["actions"].push_back(Json{{"actionType", toStd(code)}, {"actorName", toStd(nameOf(*user))},
                                           {"note", toStd(note)}, {"clientActionAt", toStd(at)}});
    }
    // Reads the status back from the notice, so the reply shows the one just reached; after an
    // acknowledgement it is still ACTIVE.
    const Json reply{{"id", id}, {"status", (*notice)["status"]}};
    if (!requestId.isEmpty()) m_repliesById.insert(requestId, reply);
    return TestResponse::json(200, reply);
}

} // namespace tavik::testing
