#include "support/test_backend_assets.h"

namespace tavik::testing {

namespace {

const QStringList kExactReads = {
    QStringLiteral("/api/v1/equipment"),
    QStringLiteral("/api/v1/equipment/offline-package"),
    QStringLiteral("/api/v1/equipment/archive-options"),
    QStringLiteral("/api/v1/warehouse/materials"),
    QStringLiteral("/api/v1/warehouse/warehouses"),
    QStringLiteral("/api/v1/warehouse/stock"),
    QStringLiteral("/api/v1/warehouse/orders"),
    QStringLiteral("/api/v1/users/maintenance-workers"),
    QStringLiteral("/api/v1/maintenance-orders/task-hall"),
    QStringLiteral("/api/v1/maintenance-orders/mine"),
    QStringLiteral("/api/v1/maintenance-orders/completed"),
    QStringLiteral("/api/v1/procurement/requests"),
    QStringLiteral("/api/v1/procurement/draft"),
    QStringLiteral("/api/v1/procurement/equipment-materials/offline-package"),
    QStringLiteral("/api/v1/procurement/archives/relations/offline-package"),
    QStringLiteral("/api/v1/procurement/archive-overviews/offline-package"),
};

const QStringList kPrefixReads = {
    QStringLiteral("/api/v1/equipment/"),
    QStringLiteral("/api/v1/maintenance-orders/"),
    QStringLiteral("/api/v1/procurement/requests/"),
    QStringLiteral("/api/v1/procurement/archives/"),
    QStringLiteral("/api/v1/procurement/materials/"),
    QStringLiteral("/api/v1/procurement/equipment/"),
};

const QStringList kWarehouseStatuses = {QStringLiteral("PENDING_APPROVAL"),   QStringLiteral("APPROVED"),
                                        QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("REJECTED"),
                                        QStringLiteral("COMPLETED"),          QStringLiteral("CANCELLED")};

// The id between a prefix and an optional suffix ("/api/v1/equipment/" 12 ""), none when the
// path has another shape.
std::optional<qint64> idBetween(const QString &path, const QString &prefix, const QString &suffix = {})
{
    if (!path.startsWith(prefix) || !path.endsWith(suffix)) return std::nullopt;
    const QString middle = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    bool ok = false;
    const qint64 id = middle.toLongLong(&ok);
    if (!ok || id <= 0 || middle != QString::number(id)) return std::nullopt;
    return id;
}

TestResponse notFound()
{
    return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
}

} // namespace

TestBackendAssets::TestBackendAssets(TestBackend &backend, const TestBackendAuth &auth)
    : m_backend(backend), m_auth(auth)
{
    const auto reader = [this](const TestRequest &request) { return read(request); };
    for (const QString &path : kExactReads)
        m_backend.route("GET", path, reader);
    for (const QString &prefix : kPrefixReads)
        m_backend.routePrefix("GET", prefix, reader);
    m_backend.route("POST", QStringLiteral("/api/v1/procurement/draft/items"),
                    [this](const TestRequest &request) { return addDraftItem(request); });
}

QStringList TestBackendAssets::sampleReadPaths()
{
    return {QStringLiteral("/api/v1/equipment"),
            QStringLiteral("/api/v1/equipment?keyword=%E6%B8%A3%E6%B5%86%E6%B3%B5"), // 渣浆泵
            QStringLiteral("/api/v1/equipment/1024"),
            QStringLiteral("/api/v1/equipment/offline-package"),
            QStringLiteral("/api/v1/equipment/archive-options"),
            QStringLiteral("/api/v1/equipment/archive-options?siteId=3"),
            QStringLiteral("/api/v1/warehouse/materials"),
            QStringLiteral("/api/v1/warehouse/warehouses"),
            QStringLiteral("/api/v1/warehouse/stock"),
            QStringLiteral("/api/v1/users/maintenance-workers"),
            QStringLiteral("/api/v1/maintenance-orders/3003"),
            QStringLiteral("/api/v1/maintenance-orders/task-hall"),
            QStringLiteral("/api/v1/warehouse/orders"),
            QStringLiteral("/api/v1/warehouse/orders?status=PARTIALLY_APPROVED"),
            QStringLiteral("/api/v1/procurement/requests"),
            QStringLiteral("/api/v1/procurement/requests/6006"),
            QStringLiteral("/api/v1/procurement/draft"),
            QStringLiteral("/api/v1/procurement/archives/504/procurement-overview"),
            QStringLiteral("/api/v1/procurement/archives/504/relations"),
            QStringLiteral("/api/v1/procurement/materials/504/prices"),
            QStringLiteral("/api/v1/procurement/equipment/1024/materials")};
}

std::optional<TestBackendAssets::Caller> TestBackendAssets::caller(const TestRequest &request) const
{
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return std::nullopt;
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == *id)
            return Caller{a.id, a.siteId, a.superAdmin ? std::nullopt : std::optional<qint64>(a.siteId)};
    return std::nullopt;
}

TestResponse TestBackendAssets::read(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    const QString &path = request.path;

    // A site asked for narrows the caller's scope; another site than one's own is refused.
    std::optional<qint64> scope = who->scope;
    const QString siteText = request.queryValue(QStringLiteral("siteId"));
    if (!siteText.isEmpty()) {
        bool ok = false;
        const qint64 site = siteText.toLongLong(&ok);
        if (!ok || (scope && *scope != site))
            return TestResponse::error(403, QStringLiteral("无权查看该区域"));
        scope = site;
    }
    const QString keyword = request.queryValue(QStringLiteral("keyword"));
    const auto json = [](const Json &body) { return TestResponse::json(200, body); };

    if (path == QLatin1String("/api/v1/equipment")) return json(m_data.equipmentList(scope, keyword));
    if (path == QLatin1String("/api/v1/equipment/offline-package"))
        return json(m_data.equipmentOfflinePackage(scope));
    if (path == QLatin1String("/api/v1/equipment/archive-options"))
        return json(m_data.archiveOptions(scope.value_or(who->ownSiteId)));
    if (path == QLatin1String("/api/v1/warehouse/materials")) return json(m_data.materials(scope, keyword));
    if (path == QLatin1String("/api/v1/warehouse/warehouses")) return json(m_data.warehouses(scope));
    if (path == QLatin1String("/api/v1/warehouse/stock")) {
        const QString warehouse = request.queryValue(QStringLiteral("warehouseId"));
        return json(m_data.stock(scope, warehouse.isEmpty() ? std::nullopt
                                                            : std::optional<qint64>(warehouse.toLongLong())));
    }
    if (path == QLatin1String("/api/v1/warehouse/orders")) {
        const QString status = request.queryValue(QStringLiteral("status"));
        // The client's own filter values never reach the backend.
        if (!status.isEmpty() && !kWarehouseStatuses.contains(status))
            return TestResponse::error(400, QStringLiteral("未知的工单状态：") + status);
        return json(m_data.warehouseOrders(scope, status, request.queryValue(QStringLiteral("type"))));
    }
    if (path == QLatin1String("/api/v1/users/maintenance-workers"))
        return json(m_data.maintenanceWorkers(scope));
    for (const char *view : {"task-hall", "mine", "completed"})
        if (path == QLatin1String("/api/v1/maintenance-orders/") + QLatin1String(view))
            return json(m_data.maintenanceOrders(scope, QString::fromLatin1(view), who->accountId));
    if (path == QLatin1String("/api/v1/procurement/requests")) return json(m_data.procurementRequests(scope));
    if (path == QLatin1String("/api/v1/procurement/draft"))
        return json(m_data.procurementDraft(who->accountId));
    if (path == QLatin1String("/api/v1/procurement/equipment-materials/offline-package"))
        return json(m_data.equipmentMaterialsPackage(scope));
    if (path == QLatin1String("/api/v1/procurement/archives/relations/offline-package"))
        return json(m_data.archiveRelationsPackage());
    if (path == QLatin1String("/api/v1/procurement/archive-overviews/offline-package"))
        return json(m_data.archiveOverviewsPackage());

    if (const auto id = idBetween(path, QStringLiteral("/api/v1/equipment/"))) {
        const std::optional<Json> detail = m_data.equipmentDetail(*id, scope);
        return detail ? json(*detail) : notFound();
    }
    if (const auto id = idBetween(path, QStringLiteral("/api/v1/maintenance-orders/"))) {
        const std::optional<Json> order = m_data.maintenanceOrder(*id, scope);
        return order ? json(*order) : notFound();
    }
    if (const auto id = idBetween(path, QStringLiteral("/api/v1/procurement/requests/"))) {
        const std::optional<Json> r = m_data.procurementRequest(*id);
        return r ? json(*r) : notFound();
    }
    if (const auto id = idBetween(path, QStringLiteral("/api/v1/procurement/archives/"),
                                  QStringLiteral("/procurement-overview"))) {
        const std::optional<Json> overview = m_data.procurementOverview(*id);
        return overview ? json(*overview) : notFound();
    }
    if (const auto id =
            idBetween(path, QStringLiteral("/api/v1/procurement/archives/"), QStringLiteral("/relations")))
        return json(m_data.archiveRelations(*id));
    if (const auto id =
            idBetween(path, QStringLiteral("/api/v1/procurement/materials/"), QStringLiteral("/prices")))
        return json(m_data.materialPrices(*id));
    if (const auto id =
            idBetween(path, QStringLiteral("/api/v1/procurement/equipment/"), QStringLiteral("/materials")))
        return json(m_data.equipmentMaterials(*id));
    return notFound();
}

TestResponse TestBackendAssets::addDraftItem(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    const std::optional<Json> parsed = request.jsonIfValid();
    if (!parsed) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    Json body = *parsed;
    if (!body.is_object() || !body.contains("materialId") || !body["materialId"].is_number_integer())
        return TestResponse::error(400, QStringLiteral("请选择物料"));
    std::optional<qint64> equipmentId;
    if (body.contains("equipmentId") && !body["equipmentId"].is_null()) {
        if (!body["equipmentId"].is_number_integer())
            return TestResponse::error(400, QStringLiteral("设备编号格式错误"));
        equipmentId = body["equipmentId"].get<qint64>();
    }
    double quantity = 1;
    if (body.contains("quantity") && !body["quantity"].is_null()) {
        if (!body["quantity"].is_number() || body["quantity"].get<double>() <= 0)
            return TestResponse::error(400, QStringLiteral("采购数量必须大于 0"));
        quantity = body["quantity"].get<double>();
    }
    const std::optional<Json> draft =
        m_data.addDraftItem(who->accountId, body["materialId"].get<qint64>(), equipmentId, quantity);
    return draft ? TestResponse::json(200, *draft)
                 : TestResponse::error(404, QStringLiteral("物料档案不存在"));
}

} // namespace tavik::testing
