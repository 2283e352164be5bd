// The offline preload of the user's modules and the storage operations of the offline page.
#include "core/api/api_client.h"

#include "core/api/api_path.h"
#include "core/data_center/data_center_shift.h"
#include "core/media/app_media_cache.h"
#include "core/session/session_controller.h"
#include "core/time/iso_time.h"

#include <QDate>
#include <QMap>

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tavik {

namespace {

const QString kManifestPath = QStringLiteral("/api/v1/offline/manifest");
const QString kManifestPrefix = QStringLiteral("offline-manifest::");
const QString kTrimsSeenPrefix = QStringLiteral("offline-cache-trims-seen::");
// Per user: module code to the dated rows of its last complete load (see datedRowsOf()).
const QString kDatedRowsPrefix = QStringLiteral("offline-dated-rows::");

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
const QString kSmartTablesPrefix = QStringLiteral("/api/v1/smart-tables?");
const QString kProductionScopesPrefix = QStringLiteral("/api/v1/reports/production-scopes?");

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

constexpr int kNoLimit = std::numeric_limits<int>::max();

// Calls `visit` with the first `limit` elements of a list that are objects (others are skipped
// and not counted).
template <typename Visit> void forFirstObjects(const Json &list, int limit, Visit &&visit)
{
    if (!list.is_array()) return;
    int visited = 0;
    for (const Json &element : list) {
        if (visited >= limit) break;
        if (!element.is_object()) continue;
        ++visited;
        visit(element);
    }
}

QList<Json> firstObjects(const Json &list, int limit)
{
    QList<Json> out;
    forFirstObjects(list, limit, [&](const Json &object) { out.append(object); });
    return out;
}

QList<Json> allObjects(const Json &list)
{
    return firstObjects(list, kNoLimit);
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

// The workspaces of a scope the preload caches, as (business date, shift): every sheet the data
// center opens from now until a day later (DataCenterShift's rule: after midnight the night that
// began the evening before), so a preload a day keeps each shift's sheet at hand offline.
constexpr qint64 kWorkspacePreloadHorizonSeconds = 24 * 3600;

QList<DataCenterShift> preloadedWorkspaceShifts(const QDateTime &now)
{
    return DataCenterShift::within(now, kWorkspacePreloadHorizonSeconds);
}

// The dated rows a module's load caches at `now`, as a text that changes when they do: for
// "REPORT", the workspaces' dates and shifts (today's date also names its overviews, dashboards and
// month). Empty for a module whose paths name no date.
QString datedRowsOf(const QString &module, const QDateTime &now)
{
    if (module != QLatin1String("REPORT")) return {};
    QStringList rows;
    for (const DataCenterShift &sheet : preloadedWorkspaceShifts(now)) rows << sheet.text();
    rows.sort();
    return rows.join(QLatin1Char(','));
}

Json listMember(const Json &object, const char *key)
{
    const Json *value = jsonread::member(object, key);
    return value ? *value : Json::array();
}

// ---- digests: taken on the pool from a preloaded reply ----------------------------------------

using detail::PreloadDigest;
using detail::PreloadDigester;
using Members = std::vector<const char *>;

// An object reduced to the members an expansion reads.
Json reduced(const Json &object, const Members &members)
{
    Json out = Json::object();
    for (const char *key : members)
        if (const auto it = object.find(key); it != object.end()) out[key] = *it;
    return out;
}

// The first `limit` objects of a list, each reduced.
Json reducedObjects(const Json &list, int limit, const Members &members)
{
    Json kept = Json::array();
    forFirstObjects(list, limit, [&](const Json &object) { kept.push_back(reduced(object, members)); });
    return kept;
}

// The detail rows of an expansion are loaded a few at a time: each mostly waits on the backend,
// the pool's dump and the store's worker, and one at a time leaves all of them idle in between.
constexpr std::size_t kPreloadInFlight = 4;

using PathLoad = std::function<QCoro::Task<std::optional<PreloadDigest>>(QString path)>;

// Loads every path, at most kPreloadInFlight at once, in their order; starts none once `alive`
// has expired, and waits for those already started.
QCoro::Task<> loadEach(QStringList paths, PathLoad load, std::weak_ptr<bool> alive)
{
    std::deque<QCoro::Task<std::optional<PreloadDigest>>> running;
    for (const QString &path : std::as_const(paths)) {
        if (alive.expired()) break;
        running.push_back(load(path));
        if (running.size() < kPreloadInFlight) continue;
        QCoro::Task<std::optional<PreloadDigest>> first = std::move(running.front());
        running.pop_front();
        co_await std::move(first);
    }
    while (!running.empty()) {
        QCoro::Task<std::optional<PreloadDigest>> first = std::move(running.front());
        running.pop_front();
        co_await std::move(first);
    }
}

PreloadDigester keepObjects(int limit, Members members)
{
    return [limit, members = std::move(members)](const Json &reply) {
        PreloadDigest digest;
        digest.kept = reducedObjects(reply, limit, members);
        return digest;
    };
}

// A smart table's detail: the ids of its first sheets.
PreloadDigest tableSheets(const Json &reply)
{
    PreloadDigest digest;
    if (!reply.is_object()) return digest;
    digest.kept = Json::object();
    if (const auto sheets = reply.find("sheets"); sheets != reply.end() && sheets->is_array())
        digest.kept["sheets"] = reducedObjects(*sheets, kSheetLimit, {"id"});
    return digest;
}

// Procurement requests: the id of each and the material ids of its items.
PreloadDigest requestItems(const Json &reply)
{
    PreloadDigest digest;
    digest.kept = Json::array();
    forFirstObjects(reply, kNoLimit, [&](const Json &request) {
        Json kept = reduced(request, {"id"});
        if (const Json *items = jsonread::member(request, "items"); items && items->is_array())
            kept["items"] = reducedObjects(*items, kNoLimit, {"materialId"});
        digest.kept.push_back(std::move(kept));
    });
    return digest;
}

// An offline package split into cache entries: for each object whose `idKey` is not null, the
// entry of the path `pathFormat` (the id in place of %1) holds the object's `member` (an empty
// list when absent or null), or the whole object when `member` is null. A later object's entry
// replaces an earlier one of the same key.
PreloadDigester splitPackage(qint64 userId, const char *idKey, const char *member, QString pathFormat)
{
    return [=](const Json &reply) {
        PreloadDigest digest;
        forFirstObjects(reply, kNoLimit, [&](const Json &object) {
            const std::optional<QString> id = idSegment(object, idKey);
            if (!id) return;
            const Json *value = member ? jsonread::member(object, member) : &object;
            digest.entries.insert(ApiClient::cacheKey(userId, pathFormat.arg(*id)), value ? *value : Json::array());
        });
        return digest;
    };
}

// What a module's expansion reads of the reply of one of its paths.
PreloadDigester digesterFor(qint64 userId, const QString &path)
{
    if (path == kEquipmentPackage) return splitPackage(userId, "id", nullptr, QStringLiteral("/api/v1/equipment/%1"));
    if (path == kWarehouses) return keepObjects(kNoLimit, {"id"});
    if (path == kEquipmentMaterialsPackage)
        return splitPackage(userId, "equipmentId", "materials", QStringLiteral("/api/v1/procurement/equipment/%1/materials"));
    if (path == kArchiveRelationsPackage)
        return splitPackage(userId, "materialId", "relations", QStringLiteral("/api/v1/procurement/archives/%1/relations"));
    if (path == kArchiveOverviewsPackage)
        return splitPackage(userId, "materialId", nullptr,
                            QStringLiteral("/api/v1/procurement/archives/%1/procurement-overview"));
    if (path == kProcurementRequests) return requestItems;
    if (path == kReportInstances) return keepObjects(kReportInstanceLimit, {"id"});
    if (path.startsWith(kSmartTablesPrefix)) return keepObjects(kSmartTableLimit, {"id"});
    if (path.startsWith(kProductionScopesPrefix)) return keepObjects(kProductionScopeLimit, {"id", "allScope"});
    return {};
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
    return formatDate(m_options.clock->now().date());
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
        markOnline(true);
    } catch (const NetworkFailure &) {
        if (!alive.expired()) markOffline(true);
        co_return;
    } catch (const ApiException &) {
        // Go on with the stored versions: modules loaded before are not fetched again.
    }
    if (alive.expired()) co_return;
    try {
        // Online: a workspace cached before a write kept past its time goes with the write, to be
        // read anew.
        co_await m_store->expireSentWrites(keptWritesKey(userId),
                                           m_options.clock->nowMillis() - m_options.sentWriteKeepMillis,
                                           keptWritesCopies(userId));
    } catch (...) {
        // Tried again at the next run; meanwhile the writes are still laid over those workspaces.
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
    // A module whose paths name dates is also due when the dates the clock gives changed (a new
    // day, the evening's next night), whatever its version.
    const QString datedKey = kDatedRowsPrefix + QString::number(userId);
    const std::optional<Json> storedDated = co_await m_store->readMetadata(datedKey);
    if (alive.expired()) co_return;
    Json dated = versionTexts(storedDated.value_or(Json::object()));
    const QDateTime now = m_options.clock->now();
    QStringList due;
    for (const QString &module : modules) {
        const std::optional<QString> storedVersion = versionOf(stored, module);
        if (!storedVersion || *storedVersion != wantedVersion(module) || (refill && hasExpansion(module))
            || versionOf(dated, module).value_or(QString()) != datedRowsOf(module, now))
            due.append(module);
    }

    bool refilled = true;
    for (const QString &module : std::as_const(due)) {
        const bool loaded = co_await preloadModule(userId, module);
        if (alive.expired()) co_return;
        if (loaded) {
            stored[toStd(module)] = toStd(wantedVersion(module));
            if (const QString rows = datedRowsOf(module, now); !rows.isEmpty()) dated[toStd(module)] = toStd(rows);
        }
        if (!loaded && hasExpansion(module)) refilled = false;
    }
    if (due.isEmpty()) co_return;

    co_await m_store->writeMetadata(manifestKey, stored);
    if (alive.expired()) co_return;
    co_await m_store->writeMetadata(datedKey, dated);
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
    QHash<QString, PreloadDigest> results;
    for (const QString &path : paths) {
        std::optional<PreloadDigest> digest =
            co_await tryPreloadPath(userId, path, OfflineCacheClass::core, digesterFor(userId, path), module);
        if (alive.expired()) co_return false;
        if (digest) results.insert(path, std::move(*digest));
    }
    const bool complete = results.size() == paths.size();
    if (results.isEmpty() && !paths.isEmpty()) co_return false;
    // Moved: the package entries have one owner, and the store's worker frees them.
    co_await expandModule(userId, module, std::move(results));
    co_return complete;
}

QCoro::Task<std::optional<ApiClient::PreloadDigest>> ApiClient::tryPreloadPath(qint64 userId, QString path,
                                                                                OfflineCacheClass cacheClass,
                                                                                PreloadDigester digester, QString module)
{
    const std::weak_ptr<bool> alive = m_alive;
    try {
        Json reply = co_await sendNetwork("GET", path, userId);
        if (alive.expired()) co_return std::nullopt;
        // A null reply is cached but does not count as loaded.
        const bool loaded = !reply.is_null();
        // The digest is taken and the reply freed on the pool, beside the reply's dump.
        auto digest = std::make_shared<PreloadDigest>();
        std::function<void(Json &)> digesting = [digest, digester = std::move(digester)](Json &stored) {
            if (digester) *digest = digester(stored);
            stored = Json();
        };
        co_await cacheReply(cacheKey(userId, path), std::move(reply), cacheClass, std::move(digesting),
                            std::move(module));
        if (alive.expired()) co_return std::nullopt;
        markOnline(true);
        if (!loaded) co_return std::nullopt;
        co_return std::optional<PreloadDigest>(std::move(*digest));
    } catch (...) {
        // A failed path is skipped; the module stays due for the next run.
        co_return std::nullopt;
    }
}

// ---- expansions -------------------------------------------------------------------------------

QCoro::Task<> ApiClient::expandModule(qint64 userId, QString module, QHash<QString, PreloadDigest> results)
{
    const std::weak_ptr<bool> alive = m_alive;
    const PathLoad detailLoad = [this, userId](QString path) {
        return tryPreloadPath(userId, std::move(path), OfflineCacheClass::detail);
    };
    if (module == QLatin1String("EQUIPMENT")) {
        co_await m_store->cacheJsonBatch(results.take(kEquipmentPackage).entries);
    } else if (module == QLatin1String("WAREHOUSE")) {
        QStringList paths;
        for (const Json &warehouse : allObjects(results.value(kWarehouses).kept)) {
            const std::optional<QString> id = idQueryValue(warehouse, "id");
            if (!id) continue;
            paths << QStringLiteral("/api/v1/warehouse/stock?warehouseId=%1&keyword=").arg(*id)
                  << QStringLiteral("/api/v1/warehouse/ledger?warehouseId=%1").arg(*id);
        }
        QCoro::Task<> loading = loadEach(std::move(paths), detailLoad, alive);
        co_await std::move(loading);
    } else if (module == QLatin1String("PROCUREMENT")) {
        co_await expandProcurementCache(userId, std::move(results));
    } else if (module == QLatin1String("REPORT")) {
        co_await expandReports(userId, std::move(results));
    }
}

QCoro::Task<> ApiClient::expandProcurementCache(qint64 userId, QHash<QString, PreloadDigest> results)
{
    const std::weak_ptr<bool> alive = m_alive;
    const PathLoad detailLoad = [this, userId](QString path) {
        return tryPreloadPath(userId, std::move(path), OfflineCacheClass::detail);
    };
    for (const QString &package : {kEquipmentMaterialsPackage, kArchiveRelationsPackage, kArchiveOverviewsPackage}) {
        co_await m_store->cacheJsonBatch(results.take(package).entries);
        if (alive.expired()) co_return;
    }

    const Json requests = results.value(kProcurementRequests).kept;
    QStringList paths; // each request's detail, then each material's prices
    QStringList materialIds; // distinct, first seen first
    for (const Json &request : allObjects(requests)) {
        if (const std::optional<QString> id = idSegment(request, "id"))
            paths << QStringLiteral("/api/v1/procurement/requests/") + *id;
        for (const Json &item : allObjects(listMember(request, "items")))
            if (const std::optional<QString> materialId = idSegment(item, "materialId");
                materialId && !materialIds.contains(*materialId))
                materialIds.append(*materialId);
    }
    for (const QString &materialId : std::as_const(materialIds))
        paths << QStringLiteral("/api/v1/procurement/materials/%1/prices").arg(materialId);
    QCoro::Task<> loading = loadEach(std::move(paths), detailLoad, alive);
    co_await std::move(loading);
}

QCoro::Task<> ApiClient::expandReports(qint64 userId, QHash<QString, PreloadDigest> results)
{
    const std::weak_ptr<bool> alive = m_alive;
    const PathLoad detailLoad = [this, userId](QString path) {
        return tryPreloadPath(userId, std::move(path), OfflineCacheClass::detail);
    };
    QStringList instancePaths;
    for (const Json &instance : firstObjects(results.value(kReportInstances).kept, kReportInstanceLimit))
        if (const std::optional<QString> id = idSegment(instance, "id"))
            instancePaths << QStringLiteral("/api/v1/reports/instances/") + *id;
    QCoro::Task<> instancesLoading = loadEach(std::move(instancePaths), detailLoad, alive);
    co_await std::move(instancesLoading);
    if (alive.expired()) co_return;

    const QStringList domains = offlineDataDomains();
    const QList<DataCenterShift> shifts = preloadedWorkspaceShifts(m_options.clock->now());
    for (const SessionDataArea &area : m_session->dataAreas()) {
        for (const QString &domain : domains) {
            const QString tablesPath =
                QStringLiteral("/api/v1/smart-tables?siteId=%1&domain=%2").arg(area.siteId).arg(domain);
            for (const Json &table : firstObjects(results.value(tablesPath).kept, kSmartTableLimit)) {
                const std::optional<QString> tableId = idSegment(table, "id");
                if (!tableId) continue;
                const std::optional<PreloadDigest> detail =
                    co_await tryPreloadPath(userId, QStringLiteral("/api/v1/smart-tables/") + *tableId,
                                            OfflineCacheClass::detail, tableSheets);
                if (alive.expired()) co_return;
                if (!detail || !detail->kept.is_object()) continue;
                const auto sheets = detail->kept.find("sheets");
                if (sheets == detail->kept.end() || !sheets->is_array()) continue;
                QStringList sheetPaths;
                for (const Json &sheet : firstObjects(*sheets, kSheetLimit))
                    if (const std::optional<QString> sheetId = idSegment(sheet, "id"))
                        sheetPaths << QStringLiteral("/api/v1/smart-tables/%1/sheets/%2").arg(*tableId, *sheetId);
                QCoro::Task<> sheetsLoading = loadEach(std::move(sheetPaths), detailLoad, alive);
                co_await std::move(sheetsLoading);
                if (alive.expired()) co_return;
            }

            const QString scopesPath =
                QStringLiteral("/api/v1/reports/production-scopes?siteId=%1&domain=%2").arg(area.siteId).arg(domain);
            QStringList workspacePaths;
            for (const Json &scope : firstObjects(results.value(scopesPath).kept, kProductionScopeLimit)) {
                const Json *allScope = jsonread::member(scope, "allScope");
                if (allScope && allScope->is_boolean() && allScope->get<bool>()) continue;
                const std::optional<QString> scopeId = idQueryValue(scope, "id");
                if (!scopeId) continue;
                for (const DataCenterShift &sheet : shifts)
                    workspacePaths << QStringLiteral("/api/v1/data-center/workspace?siteId=%1&domain=%2&productionScopeId=%3"
                                                     "&businessDate=%4&shift=%5&period=TREE")
                                          .arg(area.siteId)
                                          .arg(domain, *scopeId, formatDate(sheet.businessDate), sheet.shift);
            }
            PathLoad workspaceLoad = [this, userId](QString path) {
                return tryPreloadPath(userId, std::move(path), OfflineCacheClass::core, {}, QStringLiteral("REPORT"));
            };
            QCoro::Task<> workspacesLoading = loadEach(std::move(workspacePaths), std::move(workspaceLoad), alive);
            co_await std::move(workspacesLoading);
            if (alive.expired()) co_return;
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
