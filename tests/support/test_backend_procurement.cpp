/*
 * Plays the server side of purchasing for tests, with materials, equipment, drafts, submitted
 * requests and archive requests held in memory. The constructor fills the sample lists and
 * registers handlers on the backend; every handler in here checks the sign-in first and answers
 * 401 without it. Lines sent by a client pass through requestItems, which completes them from the
 * material and equipment lists before they are stored in a draft or a request. Stored records hold
 * no approval block; summary works that out on a copy just before a reply leaves. New lines,
 * requests, events and categories draw their ids from the one counter m_nextId, so the order of
 * calls decides the numbers.
 */
#include "support/test_backend_procurement.h"
#include "support/write_rights.h"
#include "support/write_values.h"

#include <QDateTime>

namespace tavik::testing {

namespace {

// Indexed by site id minus 1, so code that takes a site id from outside must check for 1 or 2
// before it reads here.
const QString kSiteNames[] = {QStringLiteral("一号选矿厂"), QStringLiteral("北山矿区")};

// The time is UTC with milliseconds and counts back from the moment of the call, so sample records
// keep their age whenever the tests run. A test can't compare the text with a fixed value.
std::string isoDaysAgo(int days)
{
    return toStd(QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODateWithMs));
}

// Reads the id from a path such as prefix + "305" + suffix. The handlers are registered by prefix
// and may see other paths below it, so an empty result is what they turn into a 404.
std::optional<qint64> idBetween(const QString &path, const QString &prefix, const QString &suffix)
{
    if (!path.startsWith(prefix) || !path.endsWith(suffix)) return std::nullopt;
    // If prefix and suffix overlap on their shared slash, the length is -1 and mid() returns the
    // rest of the path. That rest is text such as "edit", which the number check then rejects.
    const QString middle = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    bool ok = false;
    const qint64 id = middle.toLongLong(&ok);
    // Comparing with the number written back accepts one spelling per id: "305" passes, "0305"
    // parses as 305 but is refused.
    if (!ok || id <= 0 || middle != QString::number(id)) return std::nullopt;
    return id;
}

// One text for a missing record and for one the user may not see, so the reply doesn't tell which
// it was.
TestResponse notFound()
{
    return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
}

// A missing key, a null and a value of another type all give an empty string, so callers need a
// single isEmpty() check for required fields.
QString textOf(const Json &o, const char *key)
{
    return o.is_object() && o.contains(key) && o[key].is_string() ? toQString(o[key].get<std::string>()) : QString();
}

// Only JSON integers count: 301 is accepted, while 301.0, "301" and null give an empty result, the
// same as a missing key.
std::optional<qint64> intOf(const Json &o, const char *key)
{
    if (!o.is_object() || !o.contains(key) || !o[key].is_number_integer()) return std::nullopt;
    return o[key].get<qint64>();
}

// Leaves the equipmentId key out when there is no equipment; requestItems then keeps the null it
// sets by default.
Json item(qint64 materialId, std::optional<qint64> equipmentId, double quantity)
{
    Json i{{"materialId", materialId}, {"quantity", quantity}};
    if (equipmentId) i["equipmentId"] = *equipmentId;
    return i;
}

// Entries start as built in. categorySave switches userDefined to true for the ones it adds, and
// archiveOptions removes the key from locations.
Json option(qint64 id, const char *code, const QString &name)
{
    return Json{{"id", id}, {"code", code}, {"name", toStd(name)}, {"userDefined", false}};
}

} // namespace

// Returns null for an id without an account, so callers need a fallback: requesterName uses a
// general label, and the option handlers use FirstSite.
const TestAccount *TestBackendProcurement::accountOf(qint64 id) const
{
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == id) return &a;
    return nullptr;
}

std::string TestBackendProcurement::requesterName(qint64 userId) const
{
    const TestAccount *account = accountOf(userId);
    return account ? toStd(account->displayName) : std::string("当前用户");
}

// The handlers capture this, so the object must outlive any request the backend may still pass to
// them. The sample lists are filled before the routes are registered, so the first request already
// finds them.
TestBackendProcurement::TestBackendProcurement(TestBackend &backend, const TestBackendAuth &auth, Options options)
    : m_backend(backend), m_auth(auth)
{
    struct Sample {
        const char *name;
        const char *spec;
        const char *category;
        const char *unit;
    };
    // The order matters: the loop below picks entries by position, and its rules for type,
    // approval and specification count on these positions.
    const Sample samples[] = {
        {"渣浆泵叶轮", "200ZJ-A65", "泵类备件", "件"},     {"输送带", "B1200 EP200", "输送件", "米"},
        {"轴承", "SKF 22320", "轴承", "套"},              {"液压油", "L-HM46", "油品", "桶"},
        {"衬板", "高锰钢 ZGMn13", "破碎备件", "块"},       {"筛网", "聚氨酯 20mm", "筛分备件", "张"},
        {"钢球", "Φ100", "耗材", "吨"},                   {"密封圈", "O型 180x5.3", "通用件", "个"},
        {"电机碳刷", "25x32x50", "电气备件", "只"},        {"托辊", "Φ133x465", "输送件", "根"},
        {"减速机油", "L-CKD220", "油品", "桶"},            {"絮凝剂", "PAM 阴离子", "药剂", "吨"},
        {"焊条", "J422 Φ3.2", "耗材", "公斤"},            {"变频器", "ABB ACS880 90kW", "电气备件", "台"},
        {"钻头", "Φ115 球齿", "凿岩耗材", "个"},
    };
    // Runs through the 15 samples twice, once per site: ids 301 to 315 belong to site 1 and 316 to
    // 330 to site 2. The same article therefore exists at both sites under different ids, for
    // example 301 and 316.
    for (int i = 0; i < 30; ++i) {
        const Sample &s = samples[i % 15];
        const int site = i < 15 ? 0 : 1;
        const qint64 id = 301 + i;
        Json aliases = Json::array();
        // Gives an alias to every fifth material (301, 306, 311 and so on), so both materials with
        // and without aliases occur.
        if (i % 5 == 0) aliases.push_back(std::string("老") + s.name);
        // The position rules plant the special cases: no specification for 307, 314, 321 and 328,
        // type SPARE_PART for 314 and 329, and a pending archive for 305 and 320. Tests that rely
        // on one of these ids break when samples are moved or the loop is changed.
        m_materials.append(Json{{"id", id},
                                {"siteId", site + 1},
                                {"siteName", toStd(kSiteNames[site])},
                                {"code", toStd(QStringLiteral("M-%1").arg(id))},
                                {"name", s.name},
                                {"specification", i % 7 == 6 ? Json(nullptr) : Json(s.spec)},
                                {"category", s.category},
                                {"unit", s.unit},
                                {"archiveType", i % 15 == 13 ? "SPARE_PART" : "MATERIAL"},
                                {"archiveApprovalStatus", (i == 4 || i == 19) ? "PENDING" : "APPROVED"},
                                {"aliases", aliases},
                                {"minimumStock", 2.0}});
    }
    const char *equipmentNames[] = {"1号球磨机", "2号球磨机", "颚式破碎机", "圆锥破碎机", "1号渣浆泵",
                                    "2号渣浆泵", "直线振动筛", "浓密机",     "3号皮带机", "压滤机"};
    // Ids 101 to 110 are at site 1 and 111 to 120 at site 2. The second ten reuse the names with a
    // prefix, so names stay distinct across sites.
    for (int i = 0; i < 20; ++i) {
        const int site = i < 10 ? 0 : 1;
        const qint64 id = 101 + i;
        m_equipment.append(Json{{"id", id},
                                {"code", toStd(QStringLiteral("EQ-%1").arg(id))},
                                {"name", site == 0 ? std::string(equipmentNames[i % 10])
                                                   : std::string("北山") + equipmentNames[i % 10]},
                                {"equipmentType", "生产设备"},
                                {"workshop", site == 0 ? "磨浮车间" : "采场"},
                                {"usageLocation", toStd(QStringLiteral("%1 号位").arg(i % 10 + 1))},
                                {"status", "RUNNING"},
                                {"siteId", site + 1},
                                {"siteName", toStd(kSiteNames[site])},
                                {"aliases", Json::array()}});
    }
    // Still open, so it can be approved or rejected. It has no createdMaterialId, so a decision on
    // it changes the request alone and no material.
    m_materialRequests.append(Json{{"id", 901},
                                   {"siteId", FirstSite},
                                   {"siteName", toStd(kSiteNames[0])},
                                   {"requesterId", 1},
                                   {"requesterName", "王建国"},
                                   {"name", "渣浆泵护套"},
                                   {"specification", "200ZJ"},
                                   {"category", "泵类备件"},
                                   {"unit", "件"},
                                   {"reason", "新泵型号配套备件，档案中缺少"},
                                   {"status", "PENDING"},
                                   {"archiveType", "SPARE_PART"},
                                   {"relatedArchives", Json::array()},
                                   {"createdAt", isoDaysAgo(1)}});
    // Already decided, so approving or rejecting it gives a 409. It stands after 901 because the
    // list runs from newest to oldest.
    m_materialRequests.append(Json{{"id", 902},
                                   {"siteId", FirstSite},
                                   {"siteName", toStd(kSiteNames[0])},
                                   {"requesterId", 1},
                                   {"requesterName", "李明"},
                                   {"name", "捕收剂"},
                                   {"specification", nullptr},
                                   {"category", "耗材"},
                                   {"unit", "吨"},
                                   {"reason", "浮选工艺调整"},
                                   {"status", "APPROVED"},
                                   {"archiveType", "CONSUMABLE"},
                                   {"relatedArchives", Json::array()},
                                   {"createdAt", isoDaysAgo(4)}});

    // With archiveReads off, these paths stay free for another part of the test setup to answer.
    // The handlers for drafts and archive requests below still use m_materials and m_equipment,
    // which useArchives can fill with the lists that other part serves.
    if (options.archiveReads) {
        m_backend.route("GET", QStringLiteral("/api/v1/warehouse/materials"),
                        [this](const TestRequest &r) { return materialList(r); });
        m_backend.route("GET", QStringLiteral("/api/v1/equipment"),
                        [this](const TestRequest &r) { return equipmentList(r); });
        m_backend.routePrefix("GET", QStringLiteral("/api/v1/procurement/materials/"),
                              [this](const TestRequest &r) { return prices(r); });
        m_backend.routePrefix("GET", QStringLiteral("/api/v1/procurement/equipment/"),
                              [this](const TestRequest &r) { return equipmentMaterials(r); });
        m_backend.route("GET", QStringLiteral("/api/v1/equipment/archive-options"),
                        [this](const TestRequest &r) { return optionsRead(r); });
    }
    m_backend.route("GET", QStringLiteral("/api/v1/procurement/draft"),
                    [this](const TestRequest &r) { return draftRead(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/procurement/draft/save"),
                    [this](const TestRequest &r) { return draftSave(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/procurement/draft/items"),
                    [this](const TestRequest &r) { return draftAddItem(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/procurement/draft/submit"),
                    [this](const TestRequest &r) { return draftSubmit(r); });
    // Gets the same flag as the block above, so both agree on whether the archive reads are
    // answered by this class.
    registerOrderRoutes(options.archiveReads);
    m_backend.route("GET", QStringLiteral("/api/v1/procurement/material-requests"),
                    [this](const TestRequest &r) { return materialRequestList(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/procurement/material-requests"),
                    [this](const TestRequest &r) { return materialRequestCreate(r); });
    // Covers both the approve and the reject path; the handler tells them apart by the suffix.
    m_backend.routePrefix("POST", QStringLiteral("/api/v1/procurement/material-requests/"),
                          [this](const TestRequest &r) { return materialRequestDecision(r); });
    // The prefix has no slash at its end because the same handler serves the bare path, which adds
    // a category, and the longer path with an id, which updates one.
    m_backend.routePrefix("POST", QStringLiteral("/api/v1/equipment/archive-options/categories"),
                          [this](const TestRequest &r) { return categorySave(r); });
}

// Replaces the samples, so ids such as 301 exist afterwards only if the new lists contain them.
// Materials need id, siteId, code, name, specification, unit, archiveType and
// archiveApprovalStatus, and equipment needs id, siteId and name, since several readers use
// operator[] on const objects, which requires the key to exist. Drafts and requests stored before
// keep the lines they have.
void TestBackendProcurement::useArchives(const Json &materials, const Json &equipment)
{
    m_materials.clear();
    for (const Json &m : materials) m_materials.append(m);
    m_equipment.clear();
    for (const Json &e : equipment) m_equipment.append(e);
}

// Adds one line to the user's draft without touching the others, whereas draftSave replaces them
// all. An unknown material is refused with a 400 here and not dropped, and all checks run before
// the draft is created or changed.
TestResponse TestBackendProcurement::draftAddItem(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = request.json();
    const std::optional<qint64> materialId = intOf(body, "materialId");
    if (!materialId || !material(*materialId)) return TestResponse::error(400, QStringLiteral("请选择物料"));
    if (std::optional<TestResponse> refused = WriteValues::check(request.method, request.path, body)) return *refused;
    const auto isEquipment = [this](qint64 id) { return hasRecordId(m_equipment, id); };
    if (std::optional<TestResponse> refused = WriteValues::knownId(body, "equipmentId", QStringLiteral("设备"), isEquipment))
        return *refused;
    // Called for its side effect: it creates the stored draft on first use. Without it, operator[]
    // below would insert an empty value with no status or items. Its return value is a copy and
    // can't be used for the change.
    draft(*user);
    Json &d = m_drafts[*user];
    const std::optional<qint64> equipmentId = intOf(body, "equipmentId");
    // A missing or non-numeric quantity counts as 1.
    const double quantity = body.contains("quantity") && body["quantity"].is_number() ? body["quantity"].get<double>() : 1.0;
    for (Json &line : d["items"]) {
        // A line without equipment matches only an addition without equipment. Adding 2 and then 3
        // of material 301 gives one line with 5; adding 301 for equipment 101 starts a second
        // line.
        const bool sameEquipment = equipmentId ? line["equipmentId"] == *equipmentId : line["equipmentId"].is_null();
        if (line["materialId"] == *materialId && sameEquipment) {
            line["requestedQuantity"] = line["requestedQuantity"].get<double>() + quantity;
            return TestResponse::json(200, summary(d));
        }
    }
    // requestItems expects an array, so the single item is wrapped, and the completed line is then
    // appended to the draft.
    Json added = requestItems(Json::array({item(*materialId, equipmentId, quantity)}), m_nextId);
    for (const Json &line : added) d["items"].push_back(line);
    return TestResponse::json(200, summary(d));
}

// The pointer leads into m_materials, so changes through it are stored. It must not be kept across
// an append or useArchives, which can move or remove the element.
Json *TestBackendProcurement::material(qint64 id)
{
    for (Json &m : m_materials)
        if (m["id"] == id) return &m;
    return nullptr;
}

// An empty supplier becomes null in the reply. The order number depends on the age alone: 7 days
// gives "PO-20260007", so prices of the same age share it.
Json TestBackendProcurement::price(double unitPrice, const QString &supplier, int daysAgo)
{
    return Json{{"unitPrice", unitPrice},
                {"supplierName", supplier.isEmpty() ? Json(nullptr) : Json(toStd(supplier))},
                {"currencyCode", "CNY"},
                {"purchaseOrderNo", toStd(QStringLiteral("PO-%1").arg(20260000 + daysAgo))},
                {"purchasedQuantity", 10.0},
                {"purchasedAt", isoDaysAgo(daysAgo)}};
}

QList<Json> TestBackendProcurement::samplePrices(qint64 materialId) const
{
    // An entry in m_prices wins even if its list is empty, which is how a material can be given no
    // history at all.
    if (m_prices.contains(materialId)) return m_prices.value(materialId);
    QList<Json> out;
    // The id decides the history, so it is the same on every run. For 305, 305 % 6 gives 5 prices;
    // 305 % 17 is 16, so they start at 100 + 16 * 12.5 = 300 and go on with 303, 306, 309 and 312,
    // aged 7, 37, 67, 97 and 127 days. The third has no supplier. Material 306 has no prices,
    // since 306 % 6 is 0.
    const int n = int(materialId % 6);
    static const QString suppliers[] = {QStringLiteral("鞍山重工"), QStringLiteral("华北矿机"), QString()};
    for (int i = 0; i < n; ++i) out.append(price(100.0 + double(materialId % 17) * 12.5 + i * 3, suppliers[i % 3], 7 + i * 30));
    return out;
}

// Turns the short items of a client into full lines. Items without an integer materialId or with
// an unknown material are left out without an error, so the result can be shorter than the input
// or empty. The counter comes in by reference because the method is const and must still use up
// one id per line.
Json TestBackendProcurement::requestItems(const Json &items, qint64 &nextItemId) const
{
    Json out = Json::array();
    if (!items.is_array()) return out;
    for (const Json &item : items) {
        const std::optional<qint64> materialId = intOf(item, "materialId");
        if (!materialId) continue;
        // Searches the list itself because material() isn't const and can't be called from here.
        const Json *m = nullptr;
        for (const Json &candidate : m_materials)
            if (candidate["id"] == *materialId) m = &candidate;
        if (!m) continue;
        // Name, unit, approval status and prices are copied, so the line shows the material as it
        // was when the line was built. Fields the client left out get defaults: quantity 1, and
        // null for the expected price and the remark.
        Json line{{"id", nextItemId++},
                  {"materialId", *materialId},
                  {"materialCode", m->value("code", "")},
                  {"materialName", m->value("name", "")},
                  {"specification", m->value("specification", Json(nullptr))},
                  {"unit", m->value("unit", "件")},
                  {"equipmentId", nullptr},
                  {"equipmentName", nullptr},
                  {"requestedQuantity", item.contains("quantity") ? item["quantity"] : Json(1.0)},
                  {"expectedUnitPrice", item.contains("expectedUnitPrice") ? item["expectedUnitPrice"] : Json(nullptr)},
                  {"remark", item.contains("remark") ? item["remark"] : Json(nullptr)},
                  {"archiveApprovalStatus", m->value("archiveApprovalStatus", "APPROVED")},
                  {"priceHistory", Json::array()}};
        // An id that isn't in m_equipment is kept on the line, but its equipmentName stays null.
        if (const std::optional<qint64> equipmentId = intOf(item, "equipmentId")) {
            line["equipmentId"] = *equipmentId;
            for (const Json &e : m_equipment)
                if (e["id"] == *equipmentId) line["equipmentName"] = e["name"];
        }
        for (const Json &p : samplePrices(*materialId)) line["priceHistory"].push_back(p);
        out.push_back(line);
    }
    return out;
}

// Works on a copy, so the two derived fields don't get into the stored record. It reads the
// approval status from the lines and not from m_materials.
Json TestBackendProcurement::summary(const Json &stored) const
{
    Json out = stored;
    Json pending = Json::array();
    for (const Json &item : out["items"])
        if (item.value("archiveApprovalStatus", "APPROVED") == "PENDING") pending.push_back(item.value("materialName", ""));
    // A draft is never blocked: with material 305 in it, pendingArchiveNames already lists the
    // name while archiveApprovalBlocked stays false. The same line in a submitted request gives
    // true.
    out["archiveApprovalBlocked"] = out["status"] != "DRAFT" && !pending.empty();
    out["pendingArchiveNames"] = pending;
    return out;
}

// Each user has one draft, created on first access with an id derived from the user: user 1 gets
// 8001 and "DRAFT-1". The result is a summarised copy, so code that wants to change the draft
// calls this first and then writes to m_drafts.
Json TestBackendProcurement::draft(qint64 userId)
{
    auto it = m_drafts.find(userId);
    if (it == m_drafts.end())
        it = m_drafts.insert(userId, Json{{"id", 8000 + userId},
                                          {"requestNo", toStd(QStringLiteral("DRAFT-%1").arg(userId))},
                                          {"status", "DRAFT"},
                                          {"urgency", "NORMAL"},
                                          {"siteId", nullptr},
                                          {"reason", nullptr},
                                          {"requesterId", userId},
                                          {"requesterName", requesterName(userId)},
                                          {"createdAt", isoDaysAgo(0)},
                                          {"items", Json::array()},
                                          {"events", Json::array()}});
    return summary(*it);
}

// Lets a test set the draft directly, without a request or sign-in. The items take the same way
// through requestItems as those of a client, so their materials must exist in m_materials to
// appear.
void TestBackendProcurement::setDraft(qint64 userId, std::optional<qint64> siteId, const QString &urgency,
                                      const QString &reason, const QList<Json> &items)
{
    draft(userId);
    Json &d = m_drafts[userId];
    d["siteId"] = siteId ? Json(*siteId) : Json(nullptr);
    d["urgency"] = toStd(urgency);
    d["reason"] = reason.isEmpty() ? Json(nullptr) : Json(toStd(reason));
    Json list = Json::array();
    for (const Json &i : items) list.push_back(i);
    d["items"] = requestItems(list, m_nextId);
}

// The body must be a JSON object, since value() throws on anything else; draftSubmit checks this
// beforehand.
Json TestBackendProcurement::addRequest(qint64 userId, const Json &body)
{
    const qint64 id = m_nextId++;
    Json r{{"id", id},
           {"requestNo", toStd(QStringLiteral("CG-2026-%1").arg(id))},
           {"status", "PENDING_APPROVAL"},
           {"urgency", body.value("urgency", "NORMAL")},
           {"siteId", body.contains("siteId") ? body["siteId"] : Json(nullptr)},
           {"reason", body.contains("reason") ? body["reason"] : Json(nullptr)},
           {"requesterId", userId},
           {"requesterName", requesterName(userId)},
           {"createdAt", isoDaysAgo(0)},
           {"items", requestItems(body.value("items", Json::array()), m_nextId)},
           {"events", Json::array({Json{{"id", m_nextId++},
                                         {"eventType", "SUBMITTED"},
                                         {"title", "提交采购申请"},
                                         {"actorId", userId},
                                         {"occurredAt", isoDaysAgo(0)}}})}};
    m_requests.append(r);
    return summary(r);
}

TestResponse TestBackendProcurement::materialList(const TestRequest &request) const
{
    if (!signedIn(request)) return TestBackendAuth::unauthorized();
    Json out = Json::array();
    for (const Json &m : m_materials) out.push_back(m);
    return TestResponse::json(200, out);
}

TestResponse TestBackendProcurement::equipmentList(const TestRequest &request) const
{
    if (!signedIn(request)) return TestBackendAuth::unauthorized();
    Json out = Json::array();
    for (const Json &e : m_equipment) out.push_back(e);
    return TestResponse::json(200, out);
}

// This read isn't const because the first one creates the user's draft, so a client gets an empty
// draft and no 404.
TestResponse TestBackendProcurement::draftRead(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    return TestResponse::json(200, draft(*user));
}

TestResponse TestBackendProcurement::draftSave(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = request.json();
    // The value() calls below throw if the body isn't an object, so this check has to come first.
    if (!body.is_object()) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    draft(*user);
    Json &d = m_drafts[*user];
    // Fields missing from the body are reset, not kept: the site and the reason become null and
    // the urgency NORMAL. A client must send the full draft each time, and its lines get new ids
    // with each save.
    d["siteId"] = body.contains("siteId") ? body["siteId"] : Json(nullptr);
    d["urgency"] = body.value("urgency", "NORMAL");
    d["reason"] = body.contains("reason") ? body["reason"] : Json(nullptr);
    d["items"] = requestItems(body.value("items", Json::array()), m_nextId); // the whole content is replaced
    return TestResponse::json(200, summary(d));
}

// Builds the request from the body, not from the stored draft, so what the client sends is what
// counts even if it was never saved.
TestResponse TestBackendProcurement::draftSubmit(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = request.json();
    if (!body.is_object()) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    const QString clientId = textOf(body, "clientRequestId");
    // A repeated submit with the same clientRequestId gets the request created the first time, so
    // a retry after a lost reply doesn't order twice. This stands before the check for items, so
    // the retry is answered even if its list is empty.
    if (!clientId.isEmpty() && m_submittedByClientId.contains(clientId)) {
        for (const Json &r : m_requests)
            if (r["id"] == m_submittedByClientId.value(clientId)) return TestResponse::json(200, summary(r));
    }
    if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
        return TestResponse::error(400, QStringLiteral("采购申请至少需要一项完整物料"));
    const Json created = addRequest(*user, body);
    // Recorded only when the client sent an id; submits without one each create a new request.
    if (!clientId.isEmpty()) m_submittedByClientId.insert(clientId, created["id"].get<qint64>());
    draft(*user);
    // Only the lines are cleared. Site, urgency and reason stay in the draft for the next request.
    m_drafts[*user]["items"] = Json::array();
    return TestResponse::json(200, created);
}

bool TestBackendProcurement::editableBy(const Json &request, qint64 userId) const
{
    // Its requester or purchaser, or under "edit_all" within the data scope.
    const qint64 requester = request.value("requesterId", Json()).is_number_integer() ? request["requesterId"].get<qint64>() : 0;
    // Without a purchaserId, value() gives null, which equals no user id, so that test simply
    // fails. A request without a valid requester passes 0 as the owner to the rights check.
    return requester == userId || request.value("purchaserId", Json()) == Json(userId) ||
           WriteRights::reachesOwner(m_auth, userId, QStringLiteral("procurement.request.edit_all"), requester);
}

// The checks run from 401 over 404 and 403 to 409, so a user without the right gets a 403 and
// doesn't learn that the request is already closed.
TestResponse TestBackendProcurement::requestEdit(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    const std::optional<qint64> id = idBetween(request.path, QStringLiteral("/api/v1/procurement/requests/"),
                                               QStringLiteral("/edit"));
    if (!id) return notFound();
    const Json body = request.json();
    for (Json &r : m_requests) {
        if (r["id"] != *id) continue;
        if (!editableBy(r, *user)) return WriteRights::forbidden();
        const Json status = r.value("status", Json());
        if (status == "COMPLETED" || status == "CANCELLED")
            return TestResponse::error(409, QStringLiteral("已完成或已撤回的采购单不能修改"), QStringLiteral("CONFLICT"));
        // As in draftSave, the content is replaced as a whole and missing fields fall back to
        // their defaults. The id, request number, requester and events stay as they are.
        r["siteId"] = body.contains("siteId") ? body["siteId"] : Json(nullptr);
        r["urgency"] = body.value("urgency", "NORMAL");
        r["reason"] = body.contains("reason") ? body["reason"] : Json(nullptr);
        r["items"] = requestItems(body.value("items", Json::array()), m_nextId);
        // Any edit sends the request back for approval, also one that had moved on from there.
        r["status"] = "PENDING_APPROVAL";
        return TestResponse::json(200, summary(r));
    }
    return notFound();
}

// The material itself isn't looked up: any positive id gets the prices computed from it, and 404
// is only for a path of another form.
TestResponse TestBackendProcurement::prices(const TestRequest &request) const
{
    if (!signedIn(request)) return TestBackendAuth::unauthorized();
    const std::optional<qint64> id =
        idBetween(request.path, QStringLiteral("/api/v1/procurement/materials/"), QStringLiteral("/prices"));
    if (!id) return notFound();
    Json out = Json::array();
    for (const Json &p : samplePrices(*id)) out.push_back(p);
    return TestResponse::json(200, out);
}

TestResponse TestBackendProcurement::equipmentMaterials(const TestRequest &request) const
{
    if (!signedIn(request)) return TestBackendAuth::unauthorized();
    const std::optional<qint64> id =
        idBetween(request.path, QStringLiteral("/api/v1/procurement/equipment/"), QStringLiteral("/materials"));
    if (!id) return notFound();
    const Json *equipment = nullptr;
    for (const Json &e : m_equipment)
        if (e["id"] == *id) equipment = &e;
    if (!equipment) return notFound();
    QList<qint64> ids = m_equipmentMaterials.value(*id);
    // Tests for the key and not for an empty list, so a test can state that a machine has no
    // materials. Without an entry, the materials of the same site whose ids are both odd or both
    // even with the machine's are used: 101 gets 301, 303 and so on to 315, while 102 gets 302 to
    // 314.
    if (!m_equipmentMaterials.contains(*id)) {
        for (const Json &m : m_materials)
            if (m["siteId"] == (*equipment)["siteId"] && m["id"].get<qint64>() % 2 == *id % 2)
                ids.append(m["id"].get<qint64>());
    }
    Json out = Json::array();
    for (qint64 materialId : ids) {
        for (const Json &m : m_materials) {
            // Ids from m_equipmentMaterials that no material has are left out of the reply without
            // an error.
            if (m["id"] != materialId) continue;
            out.push_back(Json{{"materialId", materialId},
                               {"materialCode", m["code"]},
                               {"materialName", m["name"]},
                               {"specification", m["specification"]},
                               {"unit", m["unit"]},
                               {"archiveType", m["archiveType"]},
                               {"archiveApprovalStatus", m["archiveApprovalStatus"]},
                               {"equipmentId", *id}});
        }
    }
    return TestResponse::json(200, out);
}

TestResponse TestBackendProcurement::materialRequestList(const TestRequest &request) const
{
    if (!signedIn(request)) return TestBackendAuth::unauthorized();
    Json out = Json::array();
    for (const Json &r : m_materialRequests) out.push_back(r);
    return TestResponse::json(200, out);
}

TestResponse TestBackendProcurement::materialRequestCreate(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = request.json();
    // After this check, name is known to be a non-empty string, so body["name"] can be copied as
    // it is further down.
    if (!body.is_object() || textOf(body, "name").isEmpty())
        return TestResponse::error(400, QStringLiteral("请填写档案名称"));
    const qint64 id = m_nextId++;
    const std::optional<qint64> site = intOf(body, "siteId");
    Json related = Json::array();
    for (const Json &rid : body.value("relatedArchiveIds", Json::array())) {
        // Related ids that match no material are skipped, so relatedArchives can be shorter than
        // the list sent.
        for (const Json &m : m_materials)
            if (m["id"] == rid)
                related.push_back(Json{{"materialId", rid}, {"code", m["code"]}, {"name", m["name"]}, {"unit", m["unit"]}});
    }
    const QString spec = textOf(body, "specification");
    Json r{{"id", id},
           {"siteId", site ? Json(*site) : Json(nullptr)},
           {"siteName", site && *site >= 1 && *site <= 2 ? Json(toStd(kSiteNames[*site - 1])) : Json(nullptr)},
           {"requesterId", *user},
           {"requesterName", requesterName(*user)},
           {"name", body["name"]},
           {"specification", spec.isEmpty() ? Json(nullptr) : Json(toStd(spec))},
           {"category", body.value("category", "")},
           {"unit", body.value("unit", "件")},
           {"reason", body.value("reason", "")},
           {"status", "PENDING"},
           {"archiveType", body.value("archiveType", "MATERIAL")},
           {"relatedArchives", related},
           {"createdAt", isoDaysAgo(0)}};
    // The archive under review can already be used in applications, under an id of its own.
    const qint64 materialId = nextFreeId(m_lastArchiveId, [this](qint64 id) {
        // An id is taken if a material or a machine has it, or if a machine names it as its
        // catalogMaterialId. The current lists are searched, so the choice also holds after
        // useArchives has replaced them.
        if (material(id)) return true;
        for (const Json &e : m_equipment)
            if (e.value("id", Json()) == Json(id) || e.value("catalogMaterialId", Json()) == Json(id)) return true;
        return false;
    });
    // This link lets materialRequestDecision find the material when the request is approved or
    // rejected.
    r["createdMaterialId"] = materialId;
    // PENDING makes summary list this material by name and block submitted requests whose lines
    // were built while it had that status.
    m_materials.append(Json{{"id", materialId},
                            {"siteId", r["siteId"]},
                            {"siteName", r["siteName"]},
                            {"code", toStd(QStringLiteral("M-%1").arg(materialId))},
                            {"name", body["name"]},
                            {"specification", r["specification"]},
                            {"category", r["category"]},
                            {"unit", r["unit"]},
                            {"archiveType", r["archiveType"]},
                            {"archiveApprovalStatus", "PENDING"},
                            {"aliases", body.value("aliases", Json::array())},
                            {"minimumStock", 0.0}});
    // Put at the front to keep the newest request first, ahead of the samples 901 and 902.
    m_materialRequests.prepend(r);
    return TestResponse::json(200, r);
}

TestResponse TestBackendProcurement::materialRequestDecision(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    const QString prefix = QStringLiteral("/api/v1/procurement/material-requests/");
    std::optional<qint64> id = idBetween(request.path, prefix, QStringLiteral("/approve"));
    // Must be stored before the second parse, since id is also set after a match on the reject
    // path and then no longer tells the two apart.
    const bool approve = id.has_value();
    if (!id) id = idBetween(request.path, prefix, QStringLiteral("/reject"));
    if (!id) return notFound();
    for (Json &r : m_materialRequests) {
        if (r["id"] != *id) continue;
        // A request can be decided once; a second approve or reject gets a 409 and leaves the
        // first result in place.
        if (r["status"] != "PENDING") return TestResponse::error(409, QStringLiteral("该档案申请已处理"));
        r["status"] = approve ? "APPROVED" : "REJECTED";
        if (!approve) r["rejectionReason"] = request.json().value("reason", "");
        // The samples have no created material, and useArchives may have removed one that was
        // there. In both cases the decision is still stored on the request.
        if (r.contains("createdMaterialId"))
            if (Json *m = material(r["createdMaterialId"].get<qint64>()))
                (*m)["archiveApprovalStatus"] = approve ? "APPROVED" : "REJECTED";
        return TestResponse::json(200, r);
    }
    return notFound();
}

// Builds the options of a site on first use and returns a reference into m_options, so categories
// that categorySave adds or changes show up in later reads. Sites other than 1 and 2 get a general
// name with their number.
Json &TestBackendProcurement::archiveOptions(qint64 siteId)
{
    auto it = m_options.find(siteId);
    if (it == m_options.end()) {
        const QString siteName = siteId >= 1 && siteId <= 2 ? kSiteNames[siteId - 1] : QStringLiteral("区域 %1").arg(siteId);
        // Keeps option ids apart between sites. Site 1 has categories 101 to 104, workshops 111
        // and 112 and locations 121 to 124; site 2 has the same from 201. More than ten entries in
        // a group would run into the next one.
        const qint64 base = siteId * 100;
        Json categories = Json::array({option(base + 1, "TY", QStringLiteral("通用件")),
                                       option(base + 2, "HC", QStringLiteral("耗材")),
                                       option(base + 3, "BJ", QStringLiteral("泵类备件")),
                                       option(base + 4, "SB", QStringLiteral("生产设备"))});
        Json workshops = Json::array({option(base + 11, "MF", siteId == 1 ? QStringLiteral("磨浮车间") : QStringLiteral("采场")),
                                      option(base + 12, "PS", QStringLiteral("破碎车间"))});
        Json locations = Json::array();
        int n = 0;
        for (const Json &w : workshops)
            for (int i = 1; i <= 2; ++i) {
                // The counter n runs on across the workshops while i starts again, so the
                // locations of the first workshop are 121 and 122 and those of the second 123 and
                // 124, for site 1.
                Json l = option(base + 21 + n++, "L", toQString(w["name"].get<std::string>()) + QStringLiteral(" %1 号位").arg(i));
                l.erase("userDefined");
                l["workshopId"] = w["id"];
                locations.push_back(l);
            }
        it = m_options.insert(siteId, Json{{"site", Json{{"id", siteId}, {"code", toStd(QStringLiteral("S%1").arg(siteId))}, {"name", toStd(siteName)}}},
                                           {"numberingRule", "SITE-TYPE-SEQ"},
                                           {"categories", categories},
                                           {"workshops", workshops},
                                           {"locations", locations}});
    }
    return *it;
}

// The site comes from the query if it holds a number, else from the user's account, else it is
// FirstSite. Text that isn't a number is treated like a missing value. The read isn't const
// because archiveOptions may have to create the set.
TestResponse TestBackendProcurement::optionsRead(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    qint64 site = FirstSite;
    bool ok = false;
    const qint64 asked = request.queryValue(QStringLiteral("siteId")).toLongLong(&ok);
    if (ok) site = asked;
    else if (const TestAccount *a = accountOf(*user)) site = a->siteId;
    return TestResponse::json(200, archiveOptions(site));
}

TestResponse TestBackendProcurement::categorySave(const TestRequest &request)
{
    const std::optional<qint64> user = signedIn(request);
    if (!user) return TestBackendAuth::unauthorized();
    const Json body = request.json();
    const QString name = textOf(body, "name").trimmed();
    const QString code = textOf(body, "code");
    if (name.isEmpty() || code.isEmpty()) return TestResponse::error(400, QStringLiteral("类别名称和编码不能为空"));
    const QString base = QStringLiteral("/api/v1/equipment/archive-options/categories");
    const TestAccount *account = accountOf(*user);
    // Works on the site of the user's account and reads no site from the request, so an id from
    // another site's categories ends in a 404.
    Json &options = archiveOptions(account ? account->siteId : FirstSite);
    if (request.path == base) {
        for (const Json &c : options["categories"])
            if (c["code"] == toStd(code)) return TestResponse::error(409, QStringLiteral("类别编码已存在"));
        // option() takes the code as a C string, so the entry is made with an empty one and the
        // client's code is set right after.
        Json c = option(m_nextId++, "", name);
        c["code"] = toStd(code);
        c["userDefined"] = true;
        options["categories"].push_back(c);
        return TestResponse::json(200, options);
    }
    // The slash is added here because the base path has none; any other path that only starts like
    // the base gives a 404.
    const std::optional<qint64> id = idBetween(request.path, base + QLatin1Char('/'), QStringLiteral("/update"));
    if (!id) return notFound();
    for (Json &c : options["categories"]) {
        if (c["id"] != *id) continue;
        // Built-in categories can be changed too, and userDefined keeps its value. The reply holds
        // all options of the site, as after adding one, so a client can replace its whole set.
        c["name"] = toStd(name);
        c["code"] = toStd(code);
        return TestResponse::json(200, options);
    }
    return notFound();
}

} // namespace tavik::testing
