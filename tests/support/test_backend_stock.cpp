/*
 * Answers the stock, ledger, archive relation, alias and price requests from sample data and rows
 * held in memory. The constructor copies the sample stock, seeds the ledger and registers the
 * routes; each handler then checks the caller, reads its filter or id from the request and builds
 * a fresh reply. Quantities and extra ledger rows of the order backend are merged in at read time,
 * so the stored rows stay as the tests left them. Added relations live in this object, while
 * aliases are written to a record of the sample assets.
 */
#include "support/test_backend_stock.h"

#include "core/json/json.h"
#include "support/test_backend_warehouse_orders.h"

#include <QDateTime>
#include <QUrl>

namespace tavik::testing {

namespace {

// A query value as a form sends it: "+" is a blank, then the "%" escapes.
QString formValue(const TestRequest &request, const QString &key)
{
    // The first pair with the key wins, and names are compared without decoding. A missing key and
    // an empty value both give an empty string, which the callers take as "no filter".
    for (const QString &pair : request.query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? pair : pair.left(eq);
        if (name != key) continue;
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        // The blanks must come before the percent escapes: "a+b%2Bc" becomes "a b+c", while the
        // other order would turn the escaped plus into a blank too.
        value.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(value.toUtf8());
    }
    return {};
}

// Values that are not strings read as empty, since get<std::string>() would throw on a number or
// null.
QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Fractions of a day work: 0.5 goes back 43200 seconds. The time is UTC with milliseconds.
std::string isoDaysAgo(double days)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(qint64(-days * 86400))
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

} // namespace

// The handlers capture this, so the object must outlive the requests the backend serves. Without
// an order backend (null), the reads answer from the own rows alone.
TestBackendStock::TestBackendStock(TestBackend &backend, const TestBackendAuth &auth, SampleAssets &data,
                                   const TestBackendWarehouseOrders *orders)
    : m_backend(backend), m_auth(auth), m_data(data), m_orders(orders)
{
    m_stock = m_data.stock(std::nullopt);
    // A movement of every type in the main warehouse, one of them without any change.
    struct Movement {
        const char *type;
        double delta;
        double before;
    };
    // Each row states the change and the quantity before it; the quantity after is computed below.
    // For INBOUND that is 12 + 20 = 32, for DIESEL_ISSUE 2000 - 350.5 = 1649.5.
    const Movement movements[] = {{"INBOUND", 20, 12},         {"OUTBOUND", -3, 32},
                                  {"TRANSFER_IN", 5, 29},      {"TRANSFER_OUT", -5, 34},
                                  {"STOCKTAKE_ADJUSTMENT", 0, 29}, {"RETURN_INBOUND", 2.5, 29},
                                  {"DIESEL_INBOUND", 1200, 800}, {"DIESEL_ISSUE", -350.5, 2000},
                                  {"SCRAP_OUT", -1, 31.5}};
    const Json sampleOrders = m_data.warehouseOrders(std::nullopt);
    qint64 id = 1;
    for (const Movement &m : movements) {
        // The movements go round the stock rows, starting again at the first when there are fewer
        // rows than movements. The sample stock must not be empty, or the modulo would divide by
        // zero.
        const Json &row = m_stock[size_t(id - 1) % m_stock.size()];
        // The sample order it names, with that order's number.
        std::string orderNo = "WO-SAMPLE-" + std::to_string(id);
        // Movement 1 points to order 4001, movement 2 to 4002 and so on. If no sample order has
        // that id, or it has no number, the "WO-SAMPLE-" name stays.
        for (const Json &o : sampleOrders)
            if (o.value("id", Json()) == Json(4000 + id)) orderNo = o.value("orderNo", orderNo);
        // A higher id is a later movement: id 1 is dated 9 days ago and id 9 one day ago.
        m_ledger.push_back(Json{{"id", id},
                                {"orderId", 4000 + id},
                                {"orderNo", orderNo},
                                {"warehouseId", 1},
                                {"materialId", row["materialId"]},
                                {"materialName", row["materialName"]},
                                {"type", m.type},
                                {"delta", m.delta},
                                {"beforeQuantity", m.before},
                                {"afterQuantity", m.before + m.delta},
                                {"createdAt", isoDaysAgo(10 - double(id))}});
        ++id;
    }
    m_backend.route("GET", QStringLiteral("/api/v1/warehouse/stock"),
                    [this](const TestRequest &r) { return readStock(r); });
    m_backend.route("GET", QStringLiteral("/api/v1/warehouse/ledger"),
                    [this](const TestRequest &r) { return readLedger(r); });
    // One exact route per material, so the prefix routes of other modules stay in place.
    for (const Json &m : m_data.materials(std::nullopt)) {
        const QString id = QString::number(m["id"].get<qint64>());
        const QString relations = QStringLiteral("/api/v1/procurement/archives/") + id + QStringLiteral("/relations");
        m_backend.route("GET", relations, [this](const TestRequest &r) { return readRelations(r); });
        m_backend.route("POST", relations, [this](const TestRequest &r) { return addRelation(r); });
        m_backend.route("POST", QStringLiteral("/api/v1/warehouse/materials/") + id + QStringLiteral("/aliases"),
                        [this](const TestRequest &r) { return addAlias(r); });
        m_backend.route("GET", QStringLiteral("/api/v1/procurement/materials/") + id + QStringLiteral("/prices"),
                        [this](const TestRequest &r) { return readPrices(r); });
    }
}

// Filters by warehouse, site and keyword together; a row must pass each filter that is set. The
// stored rows are only read, and live quantities go into a copy.
TestResponse TestBackendStock::readStock(const TestRequest &request) const
{
    const std::optional<qint64> caller = m_auth.authenticate(request);
    if (!caller) return TestBackendAuth::unauthorized();
    // Everyone but a super administrator sees the stock of the own site.
    std::optional<qint64> site;
    // For a super administrator the site stays unset, which turns the site filter off below.
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == *caller && !a.superAdmin) site = a.siteId;
    const QString warehouse = formValue(request, QStringLiteral("warehouseId"));
    const QString keyword = formValue(request, QStringLiteral("keyword")).trimmed().toLower();
    Json out = Json::array();
    for (const Json &row : m_stock) {
        // The ids are compared as text, so "1" finds warehouse 1 but "01" finds nothing.
        if (!warehouse.isEmpty() && QString::number(row["warehouseId"].get<qint64>()) != warehouse) continue;
        // A row without a siteId is shown to callers of every site.
        if (site && row.contains("siteId") && row["siteId"] != *site) continue;
        if (!keyword.isEmpty() && !text(row["materialCode"]).toLower().contains(keyword) &&
            !text(row["materialName"]).toLower().contains(keyword))
            continue;
        Json shown = row;
        if (m_orders) {
            // Executed orders change the order backend's stock: show its quantities.
            const double quantity = m_orders->stockQuantity(row["warehouseId"].get<qint64>(),
                                                            row["materialId"].get<qint64>());
            // The available quantity moves by the same difference as the total, which keeps the
            // reserved part unchanged. With a stored 12 in total and 10 available, a live total of
            // 9 gives a change of -3 and 7 available.
            const double change = quantity - row["quantity"].get<double>();
            shown["quantity"] = quantity;
            shown["availableQuantity"] = row["availableQuantity"].get<double>() + change;
            // A quantity equal to the minimum does not count as low.
            shown["lowStock"] = quantity < row["minimumStock"].get<double>();
        }
        out.push_back(shown);
    }
    return TestResponse::json(200, out);
}

// Own rows come first, then those of the order backend. Unlike the stock, the ledger is not
// limited to the caller's site.
TestResponse TestBackendStock::readLedger(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const QString warehouse = formValue(request, QStringLiteral("warehouseId"));
    Json all = m_ledger;
    if (m_orders)
        for (Json row : m_orders->ledger()) {
            // The row is a copy, so the stamp is not stored: a row without a time gets the current
            // one at each read.
            if (!row.contains("createdAt")) row["createdAt"] = isoDaysAgo(0);
            all.push_back(row);
        }
    Json out = Json::array();
    for (const Json &row : all)
        if (warehouse.isEmpty() || QString::number(row["warehouseId"].get<qint64>()) == warehouse) out.push_back(row);
    return TestResponse::json(200, out);
}

namespace {

// The id in ".../{id}/suffix".
qint64 idBefore(const QString &path, const QString &suffix)
{
    // The suffix is cut by length without comparing it, so it must be the one the route ends with.
    // ".../archives/12/relations" is cut to ".../archives/12", whose last section gives 12; text
    // that is no number gives 0.
    const QString head = path.left(path.size() - suffix.size());
    return head.section(QLatin1Char('/'), -1).toLongLong();
}

} // namespace

// Builds the short form of a material used in relation lists. An unknown id gives a null value,
// which the callers use as their test for existence.
Json TestBackendStock::archiveRecord(qint64 materialId) const
{
    for (const Json &m : m_data.materials(std::nullopt))
        if (m["id"] == materialId) {
            Json r{{"materialId", materialId},
                   {"code", m["code"]},
                   {"name", m["name"]},
                   {"unit", m["unit"]},
                   {"archiveType", m.value("archiveType", Json("MATERIAL"))},
                   {"archiveApprovalStatus", m.value("archiveApprovalStatus", Json("APPROVED"))}};
            if (m.contains("specification")) r["specification"] = m["specification"];
            // A null equipmentId is left out, so a reader finds either a value or no key.
            if (m.contains("equipmentId") && !m["equipmentId"].is_null()) r["equipmentId"] = m["equipmentId"];
            return r;
        }
    return Json();
}

// Sample relations come first, then the added ones. Only ids are stored for the latter, so their
// code and name are looked up anew at each read.
TestResponse TestBackendStock::readRelations(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const qint64 id = idBefore(request.path, QStringLiteral("/relations"));
    Json out = m_data.archiveRelations(id);
    for (qint64 related : m_addedRelations.value(id)) {
        const Json record = archiveRecord(related);
        if (!record.is_null()) out.push_back(record);
    }
    return TestResponse::json(200, out);
}

TestResponse TestBackendStock::addRelation(const TestRequest &request)
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const qint64 id = idBefore(request.path, QStringLiteral("/relations"));
    Json body;
    try {
        body = request.json();
    } catch (const std::exception &) {
        return TestResponse::error(400, QStringLiteral("请求格式错误"));
    }
    // The type is checked before the value is read: a missing id, a string such as "7" or a
    // fraction is refused with 400.
    if (!body.is_object() || !body.contains("relatedMaterialId") || !body["relatedMaterialId"].is_number_integer())
        return TestResponse::error(400, QStringLiteral("请选择关联档案"));
    const qint64 related = body["relatedMaterialId"].get<qint64>();
    if (related == id) return TestResponse::error(400, QStringLiteral("不能关联自身"));
    if (archiveRecord(related).is_null()) return TestResponse::error(404, QStringLiteral("档案不存在"));
    // The link is stored in both directions: adding 7 to archive 5 also lists 5 under 7. The
    // contains checks keep a repeated request from adding a second entry, and it still gets the
    // same 200 reply.
    if (!m_addedRelations[id].contains(related)) m_addedRelations[id].append(related);
    if (!m_addedRelations[related].contains(id)) m_addedRelations[related].append(id);
    return TestResponse::json(200, archiveRecord(related));
}

TestResponse TestBackendStock::addAlias(const TestRequest &request)
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const qint64 id = idBefore(request.path, QStringLiteral("/aliases"));
    Json body;
    try {
        body = request.json();
    } catch (const std::exception &) {
        return TestResponse::error(400, QStringLiteral("请求格式错误"));
    }
    // A body that is not an object yields an empty name and so the 400 reply; calling value() on
    // it would throw.
    const QString name = body.is_object() ? text(body.value("name", Json())).trimmed() : QString();
    if (name.isEmpty()) return TestResponse::error(400, QStringLiteral("请输入其他叫法"));
    Json *record = m_data.materialRecord(id);
    if (!record) return TestResponse::error(404, QStringLiteral("物料档案不存在"));
    // A missing or differently typed entry is replaced by an empty array first, because push_back
    // throws on a value such as a string.
    if (!record->contains("aliases") || !(*record)["aliases"].is_array()) (*record)["aliases"] = Json::array();
    (*record)["aliases"].push_back(name.toStdString());
    return TestResponse::json(200, Json{{"materialId", id}, {"name", name.toStdString()}});
}

// Prices set by a test are returned as they are, without the changes made to the sample's oldest
// purchase.
TestResponse TestBackendStock::readPrices(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const qint64 id = idBefore(request.path, QStringLiteral("/prices"));
    if (m_prices.contains(id)) return TestResponse::json(200, m_prices.value(id));
    Json out = m_data.materialPrices(id);
    // The oldest purchase was recorded before currencies, suppliers and order numbers were kept.
    if (!out.empty()) {
        // The last element is taken as the oldest, so the sample prices must be ordered newest
        // first. The edits touch only this reply's copy.
        Json &oldest = out.back();
        oldest.erase("currencyCode");
        oldest.erase("supplierName");
        oldest["purchaseOrderNo"] = "";
    }
    return TestResponse::json(200, out);
}

} // namespace tavik::testing
