/*
 * Answers the POST requests that change equipment records and archive categories in the test
 * backend. The constructor registers the routes; a handler first finds the caller's site, then
 * reads the body, then changes the Json held by the assets object in place. Category writes reply
 * with the archive options of the caller's site, record writes with the record's detail, and a
 * relation with the two ids it joined. The state kept here is small: the next ids to hand out and
 * the event ids of the operating hours already counted.
 */
#include "support/test_backend_equipment.h"

#include <QRegularExpression>

namespace tavik::testing {

namespace {

// Serves as the exact path for adding and, with a slash after it, as the prefix for updating, so
// both routes change together.
const QString kCategories = QStringLiteral("/api/v1/equipment/archive-options/categories");

// The id between a prefix and a suffix, none for another shape.
std::optional<qint64> idBetween(const QString &path, const QString &prefix, const QString &suffix)
{
    // A path in which prefix and suffix share the slash passes this test: for
    // ".../categories/update" the length below comes to -1, mid() then takes the rest, "update",
    // and the number check refuses it.
    if (!path.startsWith(prefix) || !path.endsWith(suffix)) return std::nullopt;
    const QString middle = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    bool ok = false;
    const qint64 id = middle.toLongLong(&ok);
    // Writing the number back admits just one spelling of an id: "7" passes, while "007" and "+7"
    // parse to 7 and are refused.
    if (!ok || id <= 0 || middle != QString::number(id)) return std::nullopt;
    return id;
}

// An empty result covers both a body that does not parse and one that parses to an array, a number
// or null, so callers need a single check before they look up keys.
std::optional<Json> objectBody(const TestRequest &request)
{
    try {
        Json body = request.json();
        if (body.is_object()) return body;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// A missing key, a value of another type and a text of blanks come back alike as an empty string,
// so callers test isEmpty() to require a field.
QString textOf(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? toQString(it->get<std::string>()).trimmed() : QString();
}

// Name and code of a category write, or the refusal.
std::optional<TestResponse> checkCategory(const Json &body, QString &name, QString &code)
{
    name = textOf(body, "name");
    code = textOf(body, "code");
    // The code is trimmed but not changed to upper case: "AB12" passes, "ab12" and a code of 13
    // characters are refused.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z0-9]{1,12}\\z"));
    if (name.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写类别名称"));
    if (!pattern.match(code).hasMatch()) return TestResponse::error(400, QStringLiteral("类别编码格式错误"));
    return std::nullopt;
}

} // namespace

TestBackendEquipment::TestBackendEquipment(TestBackend &backend, const TestBackendAuth &auth, TestBackendAssets &assets)
    : m_backend(backend), m_auth(auth), m_assets(assets)
{
    // The lambdas keep this object's address, so it has to live as long as the backend may call
    // them.
    m_backend.route("POST", kCategories, [this](const TestRequest &r) { return addCategory(r); });
    m_backend.routePrefix("POST", kCategories + QLatin1Char('/'), [this](const TestRequest &r) { return updateCategory(r); });
    m_backend.routePrefix("POST", QStringLiteral("/api/v1/equipment/"), [this](const TestRequest &r) { return equipmentWrite(r); });
}

// Takes paths such as "/api/v1/equipment/12/aliases", which split into "12" and "aliases". The
// site serves only as the sign-in check here. The record is looked up before the body is read, so
// an unknown id gives 404 even with a broken body.
TestResponse TestBackendEquipment::equipmentWrite(const TestRequest &request)
{
    const std::optional<qint64> site = siteOf(request);
    if (!site) return TestBackendAuth::unauthorized();
    const QStringList parts = request.path.mid(QStringLiteral("/api/v1/equipment/").size()).split(QLatin1Char('/'));
    bool ok = false;
    const qint64 id = parts.value(0).toLongLong(&ok);
    if (parts.size() != 2 || !ok) return TestResponse::error(404, QStringLiteral("接口不存在"));
    Json *record = m_assets.data().equipmentRecord(id);
    if (!record) return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
    const std::optional<Json> body = objectBody(request);
    if (!body) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    const QString action = parts.at(1);
    // Returns early because its reply names the two ids; a successful action below has its reply
    // replaced by the record's detail, and an action that matches none keeps the 404.
    if (action == QLatin1String("relations")) return addRelation(id, *body);
    TestResponse reply = TestResponse::error(404, QStringLiteral("接口不存在"));
    if (action == QLatin1String("aliases")) reply = addAlias(*record, *body);
    if (action == QLatin1String("operating-records")) reply = recordHours(*record, *body);
    if (action == QLatin1String("update")) reply = update(*record, *body);
    // The record as its detail page reads it.
    if (reply.status == 200) reply = TestResponse::json(200, m_assets.data().equipmentDetail(id, std::nullopt).value_or(*record));
    return reply;
}

TestResponse TestBackendEquipment::addAlias(Json &record, const Json &body)
{
    const QString name = textOf(body, "name");
    if (name.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写模糊名称"));
    // A name the record already has counts as success and adds nothing, so sending it twice leaves
    // one entry.
    for (const Json &a : record["aliases"])
        if (toQString(a["name"].get<std::string>()) == name) return TestResponse::json(200, record);
    record["aliases"].push_back(Json{{"id", m_nextAliasId++}, {"name", toStd(name)}});
    return TestResponse::json(200, record);
}

TestResponse TestBackendEquipment::addRelation(qint64 equipmentId, const Json &body)
{
    const auto it = body.find("relatedMaterialId");
    if (it == body.end() || !it->is_number_integer()) return TestResponse::error(400, QStringLiteral("请选择关联档案"));
    if (!m_assets.data().relate(equipmentId, it->get<qint64>()))
        return TestResponse::error(404, QStringLiteral("关联档案不存在"));
    return TestResponse::json(200, Json{{"equipmentId", equipmentId}, {"relatedMaterialId", *it}});
}

// Adds one operating record to the running totals. The refusals come before the totals change, so
// a refused record may be sent again, corrected, under the same id. The set of ids is shared by
// all equipment, so an event id has to differ between machines too.
TestResponse TestBackendEquipment::recordHours(Json &record, const Json &body)
{
    const auto hoursIt = body.find("operatingHours");
    const auto readingIt = body.find("cumulativeHours");
    const QString eventId = textOf(body, "clientEventId");
    if (hoursIt == body.end() || !hoursIt->is_number()) return TestResponse::error(400, QStringLiteral("请填写本次时长"));
    if (readingIt != body.end() && !readingIt->is_null() && !readingIt->is_number())
        return TestResponse::error(400, QStringLiteral("累计工时格式错误"));
    if (eventId.isEmpty()) return TestResponse::error(400, QStringLiteral("缺少记录标识"));
    // A repeated record (a resend) counts once.
    if (m_hourEvents.contains(eventId)) return TestResponse::json(200, record);
    Json &metrics = record["operatingMetrics"];
    const double total = metrics.value("totalHours", 0.0);
    const double hours = hoursIt->get<double>();
    if (hours < 0) return TestResponse::error(400, QStringLiteral("本次时长不能为负数"));
    double added = hours;
    double newTotal = total + hours;
    // A meter reading sets the new total, while the hours go to the month and the day. With a
    // total of 100, hours 8 and reading 120 give total 120 and 8 added; hours 0 and reading 120
    // give 20 added, the difference. A reading of 90 is refused, as the total may not fall.
    if (readingIt != body.end() && readingIt->is_number()) {
        const double reading = readingIt->get<double>();
        if (reading < total) return TestResponse::error(400, QStringLiteral("累计工时不能小于上次记录"));
        if (hours == 0) added = reading - total;
        newTotal = reading;
    }
    m_hourEvents.insert(eventId);
    metrics["totalHours"] = newTotal;
    metrics["monthHours"] = metrics.value("monthHours", 0.0) + added;
    metrics["todayHours"] = metrics.value("todayHours", 0.0) + added;
    metrics["lastRecordedAt"] = body.contains("recordedAt") ? body["recordedAt"] : Json(nullptr);
    return TestResponse::json(200, record);
}

// Checks the required fields and choices first, then copies from the body just the keys the record
// already has, so an unknown key adds nothing.
TestResponse TestBackendEquipment::update(Json &record, const Json &body)
{
    if (textOf(body, "name").isEmpty()) return TestResponse::error(400, QStringLiteral("请填写设备名称"));
    for (const char *key : {"equipmentCategoryId", "workshopId", "usageLocationId", "locationId", "siteId"})
        if (!body.contains(key) || !body[key].is_number_integer())
            return TestResponse::error(400, QStringLiteral("请选择设备类别、车间、使用位置和地点"));
    const Json options = m_assets.data().archiveOptions(body["siteId"].get<qint64>());
    const auto nameOf = [](const Json &list, const Json &id) -> Json {
        for (const Json &o : list)
            if (o["id"] == id) return o["name"];
        return nullptr;
    };
    const Json category = nameOf(options["categories"], body["equipmentCategoryId"]);
    const Json workshop = nameOf(options["workshops"], body["workshopId"]);
    const Json usage = nameOf(options["locations"], body["usageLocationId"]);
    if (category.is_null() || workshop.is_null() || usage.is_null())
        return TestResponse::error(400, QStringLiteral("所选类别、车间或使用位置不存在"));
    // The record keeps its id whatever the body says.
    for (auto it = body.begin(); it != body.end(); ++it)
        if (record.contains(it.key()) && it.key() != "id") record[it.key()] = it.value();
    // Written after the copy so that the names looked up by id win over any the body brought
    // along.
    record["equipmentType"] = category;
    record["workshop"] = workshop;
    record["usageLocation"] = usage;
    const Json place = nameOf(options["locations"], body["locationId"]);
    // An unchanged place keeps its object. A new one is built with an empty pathCode, so
    // rebuilding it on each update would lose the stored code.
    if (!place.is_null() && (record["currentLocation"].is_null() || record["currentLocation"]["id"] != body["locationId"]))
        record["currentLocation"] = Json{{"id", body["locationId"]}, {"siteId", body["siteId"]}, {"name", place}, {"pathCode", ""}};
    return TestResponse::json(200, record);
}

// Empty both for a request that does not authenticate and for an account id missing from the
// account list; callers answer either with unauthorized().
std::optional<qint64> TestBackendEquipment::siteOf(const TestRequest &request) const
{
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return std::nullopt;
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == *id) return a.siteId;
    return std::nullopt;
}

// A name or a code already in use is enough for 409. The reply is the whole set of options rather
// than the new category alone.
TestResponse TestBackendEquipment::addCategory(const TestRequest &request)
{
    const std::optional<qint64> site = siteOf(request);
    if (!site) return TestBackendAuth::unauthorized();
    const std::optional<Json> body = objectBody(request);
    if (!body) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    QString name, code;
    if (auto refusal = checkCategory(*body, name, code)) return *refusal;
    Json &categories = m_assets.data().categories();
    for (const Json &c : categories)
        if (toQString(c["name"].get<std::string>()) == name || toQString(c["code"].get<std::string>()) == code)
            return TestResponse::error(409, QStringLiteral("类别名称或编码已存在"));
    categories.push_back(Json{{"id", m_nextCategoryId++}, {"code", toStd(code)}, {"name", toStd(name)}, {"userDefined", true}});
    return TestResponse::json(200, m_assets.data().archiveOptions(*site));
}

TestResponse TestBackendEquipment::updateCategory(const TestRequest &request)
{
    const std::optional<qint64> site = siteOf(request);
    if (!site) return TestBackendAuth::unauthorized();
    // The route matches by prefix, so the "/update" ending and the id are checked here.
    const std::optional<qint64> id = idBetween(request.path, kCategories + QLatin1Char('/'), QStringLiteral("/update"));
    if (!id) return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
    const std::optional<Json> body = objectBody(request);
    if (!body) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    QString name, code;
    if (auto refusal = checkCategory(*body, name, code)) return *refusal;
    for (Json &c : m_assets.data().categories()) {
        if (c["id"].get<qint64>() != *id) continue;
        c["name"] = toStd(name);
        c["code"] = toStd(code);
        return TestResponse::json(200, m_assets.data().archiveOptions(*site));
    }
    return TestResponse::error(404, QStringLiteral("类别不存在"));
}

} // namespace tavik::testing
