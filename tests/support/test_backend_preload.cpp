/*
 * Answers GET requests for a fixed set of API paths with small generated JSON. The constructor
 * binds one handler to the exact paths and detail prefixes, and that handler goes through reply(),
 * which checks the caller, then looks for an override of the path, and only then has replyFor()
 * build a body. List lengths mostly come from m_sizes, read on each request, so a changed size
 * shows in the next answer. Some ids recur across the bodies, so equipment, materials and requests
 * can be joined.
 */
#include "support/test_backend_preload.h"

namespace tavik::testing {

namespace {

// Paths answered with a small fixed object (query ignored).
const QStringList kPlainPaths = {
    QStringLiteral("/api/v1/organization/locations/tree"),
    QStringLiteral("/api/v1/equipment/archive-options"),
    QStringLiteral("/api/v1/users/maintenance-workers"),
    QStringLiteral("/api/v1/maintenance-orders/task-hall"),
    QStringLiteral("/api/v1/maintenance-orders/mine"),
    QStringLiteral("/api/v1/maintenance-orders/completed"),
    QStringLiteral("/api/v1/maintenance-automation"),
    QStringLiteral("/api/v1/warehouse/dashboard"),
    QStringLiteral("/api/v1/warehouse/materials"),
    QStringLiteral("/api/v1/warehouse/orders"),
    QStringLiteral("/api/v1/warehouse/snack-allowances"),
    QStringLiteral("/api/v1/warehouse/supplier-applications"),
    QStringLiteral("/api/v1/warehouse/stock"),
    QStringLiteral("/api/v1/warehouse/ledger"),
    QStringLiteral("/api/v1/procurement/dashboard"),
    QStringLiteral("/api/v1/procurement/draft"),
    QStringLiteral("/api/v1/procurement/material-requests"),
    QStringLiteral("/api/v1/work-feed"),
    QStringLiteral("/api/v1/communication/contacts"),
    QStringLiteral("/api/v1/security/overview"),
    QStringLiteral("/api/v1/hse/overview"),
    QStringLiteral("/api/v1/hse/active-restrictions"),
    QStringLiteral("/api/v1/registration/options"),
    QStringLiteral("/api/v1/reports/templates"),
    QStringLiteral("/api/v1/reports/overview"),
    QStringLiteral("/api/v1/reports/production-dashboard"),
    QStringLiteral("/api/v1/reports/production-worker-dashboard"),
    QStringLiteral("/api/v1/market/lithium-carbonate/monthly"),
    QStringLiteral("/api/v1/field-operations/overview"),
    QStringLiteral("/api/v1/field-operations/hr/team-personnel/offline-package"),
    QStringLiteral("/api/v1/field-operations/hr/attendance/qr-dashboard"),
    QStringLiteral("/api/v1/data-center/workspace"),
};

// Prefixes of detail paths (an id follows).
const QStringList kDetailPrefixes = {
    QStringLiteral("/api/v1/reports/instances/"),
    QStringLiteral("/api/v1/smart-tables/"),
    QStringLiteral("/api/v1/procurement/requests/"),
    QStringLiteral("/api/v1/procurement/materials/"),
};

// Ids count up from `firstId` while names count from 0: idList(3, 100) gives ids 100, 101, 102
// named item-0, item-1, item-2. `nameKey` puts the name under another key.
Json idList(int count, qint64 firstId, const char *nameKey = "name")
{
    // Starting from an explicit array keeps a count of 0 an empty list, not null.
    Json list = Json::array();
    for (int i = 0; i < count; ++i) list.push_back(Json{{"id", firstId + i}, {nameKey, "item-" + std::to_string(i)}});
    return list;
}

} // namespace

TestBackendPreload::TestBackendPreload(TestBackend &backend, const TestBackendAuth &auth)
    : m_backend(backend), m_auth(auth)
{
    // The handler captures `this`, so this object must stay alive for as long as the backend can
    // serve these routes.
    const auto handler = [this](const TestRequest &request) { return reply(request); };
    for (const QString &path : kPlainPaths) m_backend.route("GET", path, handler);
    // Each of these paths has its own branch in replyFor(); one added here without a branch gets
    // the echo object at the end of that method.
    for (const QString &path : {QStringLiteral("/api/v1/equipment"), QStringLiteral("/api/v1/equipment/offline-package"),
                                QStringLiteral("/api/v1/warehouse/warehouses"), QStringLiteral("/api/v1/procurement/requests"),
                                QStringLiteral("/api/v1/procurement/equipment-materials/offline-package"),
                                QStringLiteral("/api/v1/procurement/archives/relations/offline-package"),
                                QStringLiteral("/api/v1/procurement/archive-overviews/offline-package"),
                                QStringLiteral("/api/v1/reports/instances"), QStringLiteral("/api/v1/smart-tables"),
                                QStringLiteral("/api/v1/reports/production-scopes")})
        m_backend.route("GET", path, handler);
    for (const QString &prefix : kDetailPrefixes) m_backend.routePrefix("GET", prefix, handler);
}

// With an equipment size of 3 the list has five entries: ids 100 to 102 with codes EQ-100 to
// EQ-102, then the two malformed ones.
Json TestBackendPreload::equipmentPackage() const
{
    Json list = Json::array();
    for (int i = 0; i < m_sizes.equipment; ++i)
        list.push_back(Json{{"id", 100 + i},
                            {"name", i == 0 ? "一号破碎机 Pump" : "设备 " + std::to_string(i)},
                            {"code", "EQ-" + std::to_string(100 + i)},
                            {"aliases", Json::array({Json{{"name", "alias-" + std::to_string(i)}}})}});
    // Appended whatever the size, so even a size of 0 yields a string and an object with a null id
    // for the reader to cope with.
    list.push_back("not an object");
    list.push_back(Json{{"id", nullptr}, {"name", "no id"}});
    return list;
}

Json TestBackendPreload::procurementRequests() const
{
    // Three requests name material 501; the second also names 502.
    return Json::array({Json{{"id", 11}, {"items", Json::array({Json{{"materialId", 501}}})}},
                        Json{{"id", 12}, {"items", Json::array({Json{{"materialId", 502}}, Json{{"materialId", 501}}})}},
                        Json{{"id", 13}, {"items", Json::array({Json{{"materialId", 501}}, Json{{"materialId", nullptr}}})}}});
}

TestResponse TestBackendPreload::reply(const TestRequest &request) const
{
    // Comes before the override lookup, so an overridden path still answers unauthorized without a
    // valid login.
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    // An override replaces the whole response, status included, and matches one full path, so a
    // single detail path under a prefix can be overridden too.
    if (const auto it = m_overrides.constFind(request.path); it != m_overrides.constEnd()) return *it;
    return TestResponse::json(200, replyFor(request));
}

Json TestBackendPreload::replyFor(const TestRequest &request) const
{
    const QString &path = request.path;
    // Fixed at three entries, independent of the equipment size that the offline package follows.
    if (path == QLatin1String("/api/v1/equipment")) return idList(3, 100);
    if (path == QLatin1String("/api/v1/equipment/offline-package")) return equipmentPackage();
    if (path == QLatin1String("/api/v1/warehouse/warehouses")) return idList(m_sizes.warehouses, 1);
    if (path == QLatin1String("/api/v1/procurement/requests")) return procurementRequests();
    // Equipment 101 has no "materials" key at all, unlike 100, which lists one.
    if (path == QLatin1String("/api/v1/procurement/equipment-materials/offline-package"))
        return Json::array({Json{{"equipmentId", 100},
                                 {"materials", Json::array({Json{{"materialName", "轴承"}, {"materialCode", "M-1"}}})}},
                            Json{{"equipmentId", 101}}});
    // Links material 501, named by all three procurement requests, to equipment 100, the first id
    // in the equipment lists.
    if (path == QLatin1String("/api/v1/procurement/archives/relations/offline-package"))
        return Json::array({Json{{"materialId", 501}, {"relations", Json::array({Json{{"equipmentId", 100}}})}}});
    if (path == QLatin1String("/api/v1/procurement/archive-overviews/offline-package"))
        return Json::array({Json{{"materialId", 501}, {"stock", 3}}});
    if (path == QLatin1String("/api/v1/reports/instances")) return idList(m_sizes.reportInstances, 1000, "title");
    if (path == QLatin1String("/api/v1/smart-tables")) return idList(m_sizes.smartTables, 2000);
    if (path == QLatin1String("/api/v1/reports/production-scopes")) {
        Json scopes = idList(m_sizes.productionScopes, 3000);
        // Indexing an empty array would insert an element, turning a size of 0 into a list of one
        // scope.
        if (!scopes.empty()) scopes[0]["allScope"] = true;
        return scopes;
    }
    // Section 4 is the id, as the leading slash makes section 0 empty: "/api/v1/smart-tables/2000"
    // gives "2000", as text where the list has a number. Paths containing "/sheets/" fall through
    // to the echo below.
    if (path.startsWith(QLatin1String("/api/v1/smart-tables/")) && !path.contains(QLatin1String("/sheets/")))
        return Json{{"id", toStd(path.section(QLatin1Char('/'), 4, 4))}, {"sheets", idList(m_sizes.sheets, 1)}};
    if (path == QLatin1String("/api/v1/registration/options")) return Json{{"sites", Json::array()}};
    return Json{{"path", toStd(request.target)}};
}

} // namespace tavik::testing
