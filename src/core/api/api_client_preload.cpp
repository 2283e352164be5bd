// The offline preload of the user's modules and the storage operations of the offline page.
#include "core/api/api_client.h"

#include "core/api/api_path.h"
#include "core/media/app_media_cache.h"
#include "core/session/session_controller.h"
#include "core/time/iso_time.h"

#include <QDate>
#include <QMap>

#include <limits>
#include <stdexcept>

namespace tavik {

namespace {

const QString kManifestPath = QStringLiteral("/api/v1/offline/manifest");
const QString kManifestPrefix = QStringLiteral("offline-manifest::");
const QString kTrimsSeenPrefix = QStringLiteral("offline-cache-trims-seen::");

// Modules whose preload also caches detail rows of their lists.
bool hasExpansion(const QString &module)
{
    return module == QLatin1String("EQUIPMENT") || module == QLatin1String("WAREHOUSE") ||
           module == QLatin1String("PROCUREMENT") || module == QLatin1String("REPORT");
}
const QString kLastRefreshPrefix = QStringLiteral("offline-last-refresh::");
const QString kLegacyVersion = QStringLiteral("legacy-initial");
// Stored for a module loaded while the manifest named no version for it.
const QString kUnversioned = QStringLiteral("unversioned");

const QString kEquipmentPackage = QStringLiteral("/api/v1/equipment/offline-package");
const QString kWarehouses = QStringLiteral("/api/v1/warehouse/warehouses");
const QString kProcurementRequests = QStringLiteral("/api/v1/procurement/requests");
const QString kEquipmentMaterialsPackage = QStringLiteral("/api/v1/procurement/equipment-materials/offline-package");
const QString kArchiveRelationsPackage = QStringLiteral("/api/v1/procurement/archives/relations/offline-package");
const QString kArchiveOverviewsPackage = QStringLiteral("/api/v1/procurement/archive-overviews/offline-package");
const QString kReportInstances = QStringLiteral("/api/v1/reports/instances");

// Count limits of the report expansion.
constexpr int kReportInstanceLimit = 40;
constexpr int kSmartTableLimit = 30;   // per area and domain
constexpr int kSheetLimit = 40;        // per table
constexpr int kProductionScopeLimit = 80; // per area and domain

const QStringList kFieldOperationsModules = {QStringLiteral("PLANT_DATA"), QStringLiteral("MINE_DATA"),
                                             QStringLiteral("DRIVER"),     QStringLiteral("LOGISTICS"),
                                             QStringLiteral("HR"),         QStringLiteral("SUPPORT")};

// The domains and the permission that gives each, in order.
const QList<QPair<QString, QString>> kDataDomains = {
    {QStringLiteral("PLANT"), QStringLiteral("plant.data.view")},
    {QStringLiteral("MINE"), QStringLiteral("mine.data.view")},
    {QStringLiteral("HSE"), QStringLiteral("hse.view")},
    {QStringLiteral("SECURITY"), QStringLiteral("security.view")},
};

bool isMineSite(const SessionDataArea &area)
{
    return area.siteName.contains(QStringLiteral("矿")) || area.siteName.toLower().contains(QLatin1String("mine"));
}

// The first `limit` elements of a list that are objects (others are skipped and not counted).
QList<Json> firstObjects(const Json &list, int limit)
{
    QList<Json> out;
    if (!list.is_array()) return out;
    for (const Json &element : list) {
        if (out.size() >= limit) break;
        if (element.is_object()) out.append(element);
    }
    return out;
}

QList<Json> allObjects(const Json &list)
{
    return firstObjects(list, std::numeric_limits<int>::max());
}

// A backend id as one path segment: its text form, percent-encoded so that it cannot change
// the shape of the path; none for null, a missing member or an id that cannot be a segment.
std::optional<QString> idSegment(const Json &object, const char *key)
{
    const Json *value = jsonread::member(object, key);
    if (!value) return std::nullopt;
    try {
        return apipath::segment(jsonTextForm(*value));
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

std::optional<QString> idQueryValue(const Json &object, const char *key)
{
    const Json *value = jsonread::member(object, key);
    if (!value) return std::nullopt;
    return apipath::queryValue(jsonTextForm(*value));
}

// Module versions as texts: keys and values of an object in their text form.
Json versionTexts(const Json &object)
{
    Json out = Json::object();
    if (!object.is_object()) return out;
    for (auto it = object.begin(); it != object.end(); ++it) out[it.key()] = toStd(jsonTextForm(it.value()));
    return out;
}

std::optional<QString> versionOf(const Json &versions, const QString &module)
{
    const auto it = versions.find(toStd(module));
    if (it == versions.end()) return std::nullopt;
    return toQString(it->get<std::string>());
}

// The shift the data center opens on at a local hour: night from 18:00 to 05:59.
QString shiftAtHour(int hour)
{
    return hour > 17 || hour < 6 ? QStringLiteral("NIGHT") : QStringLiteral("DAY");
}

QString dateText(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// The workspaces of a scope the preload caches, as (business date, shift): today's shift of now
// first; once today's night has begun, the next date's night, which the data center opens after
// midnight; then today's other shift. A change of shift or of date while offline finds its copy.
QList<QPair<QString, QString>> preloadedWorkspaceShifts(const QDateTime &now)
{
    const QString today = dateText(now.date());
    const QString current = shiftAtHour(now.time().hour());
    QList<QPair<QString, QString>> out{{today, current}};
    if (now.time().hour() > 17) out.append({dateText(now.date().addDays(1)), QStringLiteral("NIGHT")});
    out.append({today, current == QLatin1String("DAY") ? QStringLiteral("NIGHT") : QStringLiteral("DAY")});
    return out;
}

Json listMember(const Json &object, const char *key)
{
    const Json *value = jsonread::member(object, key);
    return value ? *value : Json::array();
}

} // namespace

// ---- what the user has ------------------------------------------------------------------------

QStringList ApiClient::offlineModuleCodes()
{
    return {QStringLiteral("LOCATION"),      QStringLiteral("EQUIPMENT"), QStringLiteral("MAINTENANCE"),
            QStringLiteral("WAREHOUSE"),     QStringLiteral("PROCUREMENT"), QStringLiteral("WORKFEED"),
            QStringLiteral("COMMUNICATION"), QStringLiteral("REPORT"),    QStringLiteral("SECURITY"),
            QStringLiteral("HSE"),           QStringLiteral("FIELD_OPERATIONS")};
}

QStringList ApiClient::availableOfflineModules() const
{
    QStringList modules;
    for (const QString &module : offlineModuleCodes()) {
        bool has = false;
        if (module == QLatin1String("LOCATION")) {
            has = true;
        } else if (module == QLatin1String("FIELD_OPERATIONS")) {
            for (const QString &code : kFieldOperationsModules) has = has || m_session->hasModule(code);
        } else {
            has = m_session->hasModule(module);
        }
        if (has) modules.append(module);
    }
    return modules;
}

QStringList ApiClient::offlineDataDomains() const
{
    QStringList domains;
    for (const auto &[domain, permission] : kDataDomains)
        if (m_session->hasPermission(permission)) domains.append(domain);
    return domains;
}

QString ApiClient::todayText() const
{
    return dateText(m_options.clock->now().date());
}

QStringList ApiClient::offlineModulePaths(const QString &module) const
{
    static const QHash<QString, QStringList> fixed = {
        {QStringLiteral("LOCATION"), {QStringLiteral("/api/v1/organization/locations/tree")}},
        {QStringLiteral("EQUIPMENT"),
         {QStringLiteral("/api/v1/equipment"), QStringLiteral("/api/v1/equipment?keyword="),
          QStringLiteral("/api/v1/equipment/archive-options"), kEquipmentPackage}},
        {QStringLiteral("MAINTENANCE"),
         {QStringLiteral("/api/v1/users/maintenance-workers"), QStringLiteral("/api/v1/maintenance-orders/task-hall"),
          QStringLiteral("/api/v1/maintenance-orders/mine"), QStringLiteral("/api/v1/maintenance-orders/completed"),
          QStringLiteral("/api/v1/maintenance-automation")}},
        {QStringLiteral("WAREHOUSE"),
         {QStringLiteral("/api/v1/warehouse/dashboard"), kWarehouses, QStringLiteral("/api/v1/warehouse/materials"),
          QStringLiteral("/api/v1/warehouse/orders"), QStringLiteral("/api/v1/warehouse/snack-allowances"),
          QStringLiteral("/api/v1/warehouse/supplier-applications")}},
        {QStringLiteral("PROCUREMENT"),
         {QStringLiteral("/api/v1/procurement/dashboard"), QStringLiteral("/api/v1/procurement/draft"),
          kProcurementRequests, QStringLiteral("/api/v1/procurement/material-requests"), kEquipmentMaterialsPackage,
          kArchiveRelationsPackage, kArchiveOverviewsPackage}},
        {QStringLiteral("WORKFEED"), {QStringLiteral("/api/v1/work-feed")}},
        {QStringLiteral("COMMUNICATION"), {QStringLiteral("/api/v1/communication/contacts")}},
        {QStringLiteral("SECURITY"), {QStringLiteral("/api/v1/security/overview")}},
        {QStringLiteral("HSE"), {QStringLiteral("/api/v1/hse/overview")}},
    };
    if (const auto it = fixed.constFind(module); it != fixed.constEnd()) return *it;

    const QList<SessionDataArea> areas = m_session->dataAreas();
    const QStringList domains = offlineDataDomains();
    const QString today = todayText();
    const bool mineView = m_session->hasPermission(QStringLiteral("mine.data.view"));
    const bool plantView = m_session->hasPermission(QStringLiteral("plant.data.view"));
    // Areas with production dashboards, with their production domain.
    QList<QPair<qint64, QString>> qualifying;
    for (const SessionDataArea &area : areas) {
        const bool mine = isMineSite(area);
        if ((mine && mineView) || (!mine && plantView))
            qualifying.append({area.siteId, mine ? QStringLiteral("MINE") : QStringLiteral("PLANT")});
    }

    QStringList paths;
    if (module == QLatin1String("REPORT")) {
        paths << QStringLiteral("/api/v1/reports/templates") << kReportInstances
              << QStringLiteral("/api/v1/market/lithium-carbonate/monthly?month=") + today.left(7);
        for (const SessionDataArea &area : areas)
            for (const QString &domain : domains)
                paths << QStringLiteral("/api/v1/smart-tables?siteId=%1&domain=%2").arg(area.siteId).arg(domain);
        for (const SessionDataArea &area : areas)
            for (const QString &domain : domains)
                paths << QStringLiteral("/api/v1/reports/production-scopes?siteId=%1&domain=%2").arg(area.siteId).arg(domain);
        for (const SessionDataArea &area : areas)
            paths << QStringLiteral("/api/v1/reports/overview?siteId=%1&period=DAY&anchor=%2&domain=ALL")
                         .arg(area.siteId)
                         .arg(today);
        for (const SessionDataArea &area : areas)
            paths << QStringLiteral("/api/v1/reports/instances?siteId=%1").arg(area.siteId);
        for (const auto &[siteId, production] : qualifying)
            paths << QStringLiteral("/api/v1/reports/overview?siteId=%1&period=DAY&anchor=%2&domain=%3&shift=DAY")
                         .arg(siteId)
                         .arg(today, production);
        for (const auto &[siteId, production] : qualifying)
            paths << QStringLiteral("/api/v1/reports/production-dashboard?siteId=%1&domain=%2&anchor=%3&shift=DAY")
                         .arg(siteId)
                         .arg(production, today);
    } else if (module == QLatin1String("FIELD_OPERATIONS")) {
        paths << QStringLiteral("/api/v1/field-operations/overview");
        if (m_session->hasPermission(QStringLiteral("hr.team.view")))
            paths << QStringLiteral("/api/v1/field-operations/hr/team-personnel/offline-package");
        paths << QStringLiteral("/api/v1/hse/active-restrictions") << QStringLiteral("/api/v1/registration/options")
              << QStringLiteral("/api/v1/field-operations/hr/attendance/qr-dashboard");
        for (const auto &[siteId, production] : qualifying)
            paths << QStringLiteral("/api/v1/reports/production-worker-dashboard?siteId=%1&domain=%2")
                         .arg(siteId)
                         .arg(production);
    }
    return paths;
}

// ---- running the preload ----------------------------------------------------------------------

void ApiClient::startAutomaticPreload(bool forceCheck)
{
    if (m_options.automaticPreload) startDetached(preloadOfflineData(forceCheck));
}

QCoro::Task<> ApiClient::preloadOfflineData(bool forceCheck)
{
    co_await ready();
    if (!isSignedIn()) co_return;
    if (m_preload.isRunning()) {
        // Join the run in progress; no second run follows it, forced or not.
        QCoro::Task<> joined = m_preload.run({});
        co_await std::move(joined);
        co_return;
    }
    const qint64 now = m_options.clock->nowMicros();
    if (!forceCheck && m_lastPreloadStartMicros && now - *m_lastPreloadStartMicros < m_options.preloadGuardMicros)
        co_return;
    const qint64 userId = m_session->user()->id;
    SingleFlight<>::Factory factory = [this, userId] { return refreshChangedOfflineData(userId); };
    QCoro::Task<> run = m_preload.run(std::move(factory));
    co_await std::move(run);
}

QCoro::Task<> ApiClient::refreshChangedOfflineData(qint64 userId)
{
    const std::weak_ptr<bool> alive = m_alive;
    m_lastPreloadStartMicros = m_options.clock->nowMicros();

    std::optional<Json> remote;
    try {
        const Json manifest = co_await sendNetwork("GET", kManifestPath, userId);
        if (alive.expired()) co_return;
        if (manifest.is_object()) {
            const auto versions = manifest.find("versions");
            if (versions != manifest.end() && versions->is_object()) remote = versionTexts(*versions);
        }
        markOnline(false);
    } catch (const NetworkFailure &) {
        if (!alive.expired()) markOffline(true);
        co_return;
    } catch (const ApiException &) {
        // Go on with the stored versions: modules loaded before are not fetched again.
    }
    if (alive.expired()) co_return;

    const QString manifestKey = kManifestPrefix + QString::number(userId);
    const std::optional<Json> storedValue = co_await m_store->readMetadata(manifestKey);
    if (alive.expired()) co_return;
    Json stored = versionTexts(storedValue.value_or(Json::object()));

    const QStringList modules = availableOfflineModules();
    if (!remote) {
        remote = Json::object();
        for (const QString &module : modules)
            (*remote)[toStd(module)] = toStd(versionOf(stored, module).value_or(kLegacyVersion));
    }

    // Detail rows of the expansions that the store removed since this user's last full fetch
    // (clearing, ageing, size cap) come back only by loading their modules again.
    const QString trimsSeenKey = kTrimsSeenPrefix + QString::number(userId);
    const std::optional<Json> storedTrims = co_await m_store->readMetadata(OfflineStore::trimCountKey());
    if (alive.expired()) co_return;
    const Json trims = storedTrims.value_or(Json(0));
    const std::optional<Json> trimsSeen = co_await m_store->readMetadata(trimsSeenKey);
    if (alive.expired()) co_return;
    const bool refill = trimsSeen.value_or(Json(0)) != trims;

    // A module the manifest names no version for is loaded once and kept until it names one.
    const auto wantedVersion = [&](const QString &module) {
        return versionOf(*remote, module).value_or(kUnversioned);
    };
    QStringList due;
    for (const QString &module : modules) {
        const std::optional<QString> storedVersion = versionOf(stored, module);
        if (!storedVersion || *storedVersion != wantedVersion(module) || (refill && hasExpansion(module)))
            due.append(module);
    }

    bool refilled = true;
    for (const QString &module : std::as_const(due)) {
        const bool loaded = co_await preloadModule(userId, module);
        if (alive.expired()) co_return;
        if (loaded) stored[toStd(module)] = toStd(wantedVersion(module));
        if (!loaded && hasExpansion(module)) refilled = false;
    }
    if (due.isEmpty()) co_return;

    co_await m_store->writeMetadata(manifestKey, stored);
    if (alive.expired()) co_return;
    if (refill && refilled) {
        co_await m_store->writeMetadata(trimsSeenKey, trims);
        if (alive.expired()) co_return;
    }
    const QDateTime refreshed = m_options.clock->now();
    m_lastOfflineRefresh = refreshed;
    co_await m_store->writeMetadata(kLastRefreshPrefix + QString::number(userId), toStd(formatIsoUtc(refreshed)));
    if (alive.expired()) co_return;
    // The size cap may cut what this run has just loaded; fetching it again would not make it
    // fit, so those removals do not make the next run load the modules again.
    co_await m_store->optimizeCache(false);
    if (alive.expired()) co_return;
    notifySafely();
}

QCoro::Task<bool> ApiClient::preloadModule(qint64 userId, QString module)
{
    const std::weak_ptr<bool> alive = m_alive;
    const QStringList paths = offlineModulePaths(module);
    QHash<QString, Json> results;
    for (const QString &path : paths) {
        const std::optional<Json> reply = co_await tryPreloadPath(userId, path, OfflineCacheClass::core);
        if (alive.expired()) co_return false;
        // A null reply is cached but does not count as loaded.
        if (reply && !reply->is_null()) results.insert(path, *reply);
    }
    const bool complete = results.size() == paths.size();
    if (results.isEmpty() && !paths.isEmpty()) co_return false;
    co_await expandModule(userId, module, results);
    co_return complete;
}

QCoro::Task<std::optional<Json>> ApiClient::tryPreloadPath(qint64 userId, QString path, OfflineCacheClass cacheClass)
{
    const std::weak_ptr<bool> alive = m_alive;
    try {
        Json reply = co_await sendNetwork("GET", path, userId);
        if (alive.expired()) co_return std::nullopt;
        reply = co_await cacheReply(cacheKey(userId, path), std::move(reply), cacheClass);
        if (alive.expired()) co_return std::nullopt;
        markOnline(false);
        co_return std::optional<Json>(std::move(reply));
    } catch (...) {
        // A failed path is skipped; the module stays due for the next run.
        co_return std::nullopt;
    }
}

// ---- expansions -------------------------------------------------------------------------------

QCoro::Task<> ApiClient::expandModule(qint64 userId, QString module, QHash<QString, Json> results)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (module == QLatin1String("EQUIPMENT")) {
        QMap<QString, Json> entries;
        for (const Json &equipment : allObjects(results.value(kEquipmentPackage)))
            if (const std::optional<QString> id = idSegment(equipment, "id"))
                entries.insert(cacheKey(userId, QStringLiteral("/api/v1/equipment/") + *id), equipment);
        co_await m_store->cacheJsonBatch(entries);
    } else if (module == QLatin1String("WAREHOUSE")) {
        for (const Json &warehouse : allObjects(results.value(kWarehouses))) {
            const std::optional<QString> id = idQueryValue(warehouse, "id");
            if (!id) continue;
            co_await tryPreloadPath(userId, QStringLiteral("/api/v1/warehouse/stock?warehouseId=%1&keyword=").arg(*id),
                                    OfflineCacheClass::detail);
            if (alive.expired()) co_return;
            co_await tryPreloadPath(userId, QStringLiteral("/api/v1/warehouse/ledger?warehouseId=%1").arg(*id),
                                    OfflineCacheClass::detail);
            if (alive.expired()) co_return;
        }
    } else if (module == QLatin1String("PROCUREMENT")) {
        co_await expandProcurementCache(userId, results);
    } else if (module == QLatin1String("REPORT")) {
        co_await expandReports(userId, results);
    }
}

QCoro::Task<> ApiClient::expandProcurementCache(qint64 userId, QHash<QString, Json> results)
{
    const std::weak_ptr<bool> alive = m_alive;
    const auto packageEntries = [&](const QString &packagePath, const char *idKey, const char *member,
                                    const QString &pathFormat) {
        QMap<QString, Json> entries;
        const auto it = results.constFind(packagePath);
        if (it == results.constEnd() || !it->is_array()) return std::optional<QMap<QString, Json>>();
        for (const Json &object : allObjects(*it)) {
            const std::optional<QString> id = idSegment(object, idKey);
            if (!id) continue;
            Json value = object;
            if (member) {
                const Json *list = jsonread::member(object, member);
                value = list ? *list : Json::array();
            }
            entries.insert(cacheKey(userId, pathFormat.arg(*id)), value);
        }
        return std::optional<QMap<QString, Json>>(entries);
    };

    if (auto entries = packageEntries(kEquipmentMaterialsPackage, "equipmentId", "materials",
                                      QStringLiteral("/api/v1/procurement/equipment/%1/materials"))) {
        co_await m_store->cacheJsonBatch(*entries);
        if (alive.expired()) co_return;
    }
    if (auto entries = packageEntries(kArchiveRelationsPackage, "materialId", "relations",
                                      QStringLiteral("/api/v1/procurement/archives/%1/relations"))) {
        co_await m_store->cacheJsonBatch(*entries);
        if (alive.expired()) co_return;
    }
    if (auto entries = packageEntries(kArchiveOverviewsPackage, "materialId", nullptr,
                                      QStringLiteral("/api/v1/procurement/archives/%1/procurement-overview"))) {
        co_await m_store->cacheJsonBatch(*entries);
        if (alive.expired()) co_return;
    }

    const auto requests = results.constFind(kProcurementRequests);
    if (requests == results.constEnd() || !requests->is_array()) co_return;
    QStringList materialIds; // distinct, first seen first
    for (const Json &request : allObjects(*requests)) {
        if (const std::optional<QString> id = idSegment(request, "id")) {
            co_await tryPreloadPath(userId, QStringLiteral("/api/v1/procurement/requests/") + *id,
                                    OfflineCacheClass::detail);
            if (alive.expired()) co_return;
        }
        for (const Json &item : allObjects(listMember(request, "items")))
            if (const std::optional<QString> materialId = idSegment(item, "materialId");
                materialId && !materialIds.contains(*materialId))
                materialIds.append(*materialId);
    }
    for (const QString &materialId : std::as_const(materialIds)) {
        co_await tryPreloadPath(userId, QStringLiteral("/api/v1/procurement/materials/%1/prices").arg(materialId),
                                OfflineCacheClass::detail);
        if (alive.expired()) co_return;
    }
}

QCoro::Task<> ApiClient::expandReports(qint64 userId, QHash<QString, Json> results)
{
    const std::weak_ptr<bool> alive = m_alive;
    for (const Json &instance : firstObjects(results.value(kReportInstances), kReportInstanceLimit)) {
        const std::optional<QString> id = idSegment(instance, "id");
        if (!id) continue;
        co_await tryPreloadPath(userId, QStringLiteral("/api/v1/reports/instances/") + *id, OfflineCacheClass::detail);
        if (alive.expired()) co_return;
    }

    const QStringList domains = offlineDataDomains();
    const QList<QPair<QString, QString>> shifts = preloadedWorkspaceShifts(m_options.clock->now());
    for (const SessionDataArea &area : m_session->dataAreas()) {
        for (const QString &domain : domains) {
            const QString tablesPath =
                QStringLiteral("/api/v1/smart-tables?siteId=%1&domain=%2").arg(area.siteId).arg(domain);
            for (const Json &table : firstObjects(results.value(tablesPath), kSmartTableLimit)) {
                const std::optional<QString> tableId = idSegment(table, "id");
                if (!tableId) continue;
                const std::optional<Json> detail = co_await tryPreloadPath(
                    userId, QStringLiteral("/api/v1/smart-tables/") + *tableId, OfflineCacheClass::detail);
                if (alive.expired()) co_return;
                if (!detail || !detail->is_object()) continue;
                const auto sheets = detail->find("sheets");
                if (sheets == detail->end() || !sheets->is_array()) continue;
                for (const Json &sheet : firstObjects(*sheets, kSheetLimit)) {
                    const std::optional<QString> sheetId = idSegment(sheet, "id");
                    if (!sheetId) continue;
                    co_await tryPreloadPath(userId,
                                            QStringLiteral("/api/v1/smart-tables/%1/sheets/%2").arg(*tableId, *sheetId),
                                            OfflineCacheClass::detail);
                    if (alive.expired()) co_return;
                }
            }

            const QString scopesPath =
                QStringLiteral("/api/v1/reports/production-scopes?siteId=%1&domain=%2").arg(area.siteId).arg(domain);
            for (const Json &scope : firstObjects(results.value(scopesPath), kProductionScopeLimit)) {
                const Json *allScope = jsonread::member(scope, "allScope");
                if (allScope && allScope->is_boolean() && allScope->get<bool>()) continue;
                const std::optional<QString> scopeId = idQueryValue(scope, "id");
                if (!scopeId) continue;
                for (const auto &[date, shift] : shifts) {
                    co_await tryPreloadPath(
                        userId,
                        QStringLiteral("/api/v1/data-center/workspace?siteId=%1&domain=%2&productionScopeId=%3"
                                       "&businessDate=%4&shift=%5&period=TREE")
                            .arg(area.siteId)
                            .arg(domain, *scopeId, date, shift),
                        OfflineCacheClass::core);
                    if (alive.expired()) co_return;
                }
            }
        }
    }
}

// ---- storage operations -----------------------------------------------------------------------

QCoro::Task<> ApiClient::refreshOfflineDataNow()
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    co_await refreshPermissionSnapshot();
    if (alive.expired()) co_return;
    co_await preloadOfflineData(true);
}

QCoro::Task<OfflineStorageStats> ApiClient::offlineStorageStats()
{
    co_await ready();
    co_return co_await m_store->storageStats();
}

QCoro::Task<qint64> ApiClient::clearDownloadedCache()
{
    co_await ready();
    const qint64 removed = co_await m_store->clearRecoverableCache();
    AppMediaCache::clearImages();
    co_return removed;
}

QCoro::Task<qint64> ApiClient::optimizeOfflineStorage()
{
    co_await ready();
    const qint64 removed = co_await m_store->optimizeCache();
    AppMediaCache::clearImages();
    co_return removed;
}

} // namespace tavik
