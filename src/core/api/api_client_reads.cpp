// Cached reads: the reply of the backend, kept per user, and the offline fallbacks.
#include "core/api/api_client.h"

#include "core/async/pool_task.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace tavik {

namespace {

// Used bare, with nothing after "keyword=", this is also the path under which the unfiltered
// equipment list is cached, and searchCachedEquipment falls back to that entry.
const QString kEquipmentSearchPrefix = QStringLiteral("/api/v1/equipment?keyword=");
const QString kEquipmentPackagePath = QStringLiteral("/api/v1/equipment/offline-package");
const QString kEquipmentMaterialsPackagePath = QStringLiteral("/api/v1/procurement/equipment-materials/offline-package");

QString noCacheMessage()
{
    return QStringLiteral("当前无网络，且本机还没有这部分缓存数据");
}

// The keyword of an equipment search path, decoded as a query component, trimmed, lower-cased.
QString equipmentKeyword(const QString &path)
{
    // The path must already begin with the search prefix, which readCachedOrSearchEquipment
    // checks. Plus signs become blanks before the percent-decoding, because afterwards a decoded
    // "%2B" could not be told from a blank: "Pump+A%2B" gives "pump a+".
    QString rest = path.mid(kEquipmentSearchPrefix.size());
    rest.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(rest.toUtf8()).trimmed().toLower();
}

// Appends the text form of `object[key]` when it is present and not null.
void appendMember(QStringList &parts, const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it != object.end() && !it->is_null()) parts.append(jsonTextForm(*it));
}

// Materials text per equipment id (the id's text form), from the cached materials package.
QHash<QString, QString> materialsTexts(const Json &package)
{
    QHash<QString, QString> texts;
    if (!package.is_array()) return texts;
    for (const Json &element : package) {
        if (!element.is_object()) continue;
        const auto id = element.find("equipmentId");
        const auto materials = element.find("materials");
        if (id == element.end() || id->is_null() || materials == element.end() || !materials->is_array()) continue;
        QStringList parts;
        for (const Json &material : *materials) {
            if (!material.is_object()) continue;
            appendMember(parts, material, "materialName");
            appendMember(parts, material, "materialCode");
            appendMember(parts, material, "specification");
        }
        // A repeated equipment id keeps only the text of its last element, as insert() replaces
        // the earlier one.
        texts.insert(jsonTextForm(*id), parts.join(QLatin1Char(' ')).toLower());
    }
    return texts;
}

// Joins the searchable fields into one lower-cased line, so a keyword may also span neighbouring
// fields: name "Pump" and code "P-1" give "pump p-1", which contains "pump p".
QString equipmentSearchText(const Json &equipment, const QHash<QString, QString> &materials)
{
    QStringList parts;
    for (const char *key : {"name", "code", "equipmentType", "workshop", "usageLocation"})
        appendMember(parts, equipment, key);
    if (const auto aliases = equipment.find("aliases"); aliases != equipment.end() && aliases->is_array()) {
        for (const Json &alias : *aliases)
            if (alias.is_object()) appendMember(parts, alias, "name");
    }
    if (const auto id = equipment.find("id"); id != equipment.end() && !id->is_null()) {
        // The lookup uses the same text form that materialsTexts used for its keys; changing one
        // side alone would lose the matches by material.
        const auto text = materials.constFind(jsonTextForm(*id));
        if (text != materials.constEnd()) parts.append(*text);
    }
    return parts.join(QLatin1Char(' ')).toLower();
}

} // namespace

// The "::" closes the user number, so the keys of user 1 ("1::/api...") never share a prefix with
// those of user 12 ("12::/api...").
QString ApiClient::cacheKey(qint64 userId, const QString &path)
{
    return QString::number(userId) + QStringLiteral("::") + path;
}

// Gives the beginning of a key, not a whole one: every key that cacheKey makes for this user and a
// path under the workspace prefix starts with it.
QString ApiClient::keptWritesCopies(qint64 userId)
{
    return cacheKey(userId, OfflineStore::workspacePathPrefix());
}

// The first match decides. "/api/v1/equipment?keyword=pump" is transient, while the same path
// ending in "keyword=" is the full list and falls through to standard. "/api/v1/equipment/42" is
// detail, but "/api/v1/equipment/42/parts" is standard, since the number must end the path or
// stand right before "?".
OfflineCacheClass ApiClient::cacheClassForPath(const QString &path)
{
    static const QRegularExpression numberedSegment(QStringLiteral("/[0-9]+(?:\\?|\\z)"));
    if (path.contains(QLatin1String("keyword=")) && !path.endsWith(QLatin1String("keyword=")))
        return OfflineCacheClass::transient;
    if (numberedSegment.match(path).hasMatch() || path.contains(QLatin1String("/ledger?")) ||
        path.contains(QLatin1String("/stock?")) || path.endsWith(QLatin1String("/prices")))
        return OfflineCacheClass::detail;
    return OfflineCacheClass::standard;
}

// Asks the backend first and keeps its reply. Only a NetworkFailure or a status of 500 and above
// leads to the cached copy; any other ApiException reaches the caller even when a copy exists.
QCoro::Task<Json> ApiClient::getJson(QString path)
{
    co_await ready();
    // The client may be destroyed during any wait below. This weak pointer lives in the coroutine
    // frame, so it can be tested after each wait before a member is touched.
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 userId = requireUserId();
    const QString key = cacheKey(userId, path);

    bool serverError = false;
    try {
        Json reply = co_await sendNetwork("GET", path, userId);
        if (alive.expired()) co_return std::move(reply);
        reply = co_await cacheReply(key, std::move(reply), cacheClassForPath(path));
        if (alive.expired()) co_return std::move(reply);
        markOnline(true);
        // A reply shows that the backend can be reached, so the queued writes get their chance
        // now; detached, so the reader does not wait for them.
        startDetached(syncPending(false));
        co_return std::move(reply);
    } catch (const NetworkFailure &) {
    } catch (const UndecodableReplyException &) {
        throw; // the backend answered; its reply cannot be read
    } catch (const ApiException &e) {
        // A 404 is an answer about this very request and is passed on; a 503 says nothing about
        // the data, so the cached copy may stand in.
        if (e.statusCode() < 500) throw;
        // Only noted here, because C++ does not allow co_await inside a catch handler; the
        // fallback runs after the try block.
        serverError = true;
    }
    if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
    // Even a 5xx proves that the backend was reached, so the client counts as online, and the
    // fallback is told not to mark it offline.
    if (serverError) markOnline(true);
    co_return co_await readCachedOrSearchEquipment(userId, path, key, !serverError);
}

// Reads the cache alone and leaves the online state as it is. A path that was never cached gives
// nullopt, not an exception.
QCoro::Task<std::optional<Json>> ApiClient::cachedJson(QString path)
{
    co_await ready();
    const qint64 userId = requireUserId();
    std::optional<CachedJson> cached = co_await m_store->readCache(cacheKey(userId, path));
    if (!cached) co_return std::nullopt;
    co_return std::optional<Json>(std::move(cached->data));
}

QCoro::Task<Json> ApiClient::cacheReply(QString key, Json reply, OfflineCacheClass cacheClass,
                                        std::function<void(Json &)> onPool, QString preloadModule)
{
    const std::weak_ptr<bool> alive = m_alive;
    // The reply's place among the writes of its key is taken now: dumps end in any order, and an
    // older reply's text must not replace a newer one's.
    const qint64 ticket = m_store->cacheWriteTicket();
    // A workspace reply is large: it is dumped on the pool (never copied), so the store's worker
    // only writes the text and a queued write never waits for the dump. The task is made before
    // it is awaited (GCC 12 and capturing lambdas in co_await).
    QCoro::Task<std::pair<Json, std::string>> dumping = runOnPool([reply = std::move(reply),
                                                                   onPool = std::move(onPool)]() mutable {
        // The text is made before onPool runs, so whatever onPool changes in the reply reaches the
        // caller but not the cache.
        std::string text = dumpJson(reply);
        if (onPool) onPool(reply);
        return std::pair<Json, std::string>(std::move(reply), std::move(text));
    });
    std::pair<Json, std::string> dumped = co_await std::move(dumping);
    // With the client gone the store may not be used any more; the caller still gets its reply,
    // only uncached.
    if (alive.expired()) co_return std::move(dumped.first);
    co_await m_store->cacheText(std::move(key), std::move(dumped.second), cacheClass, ticket, std::move(preloadModule));
    co_return std::move(dumped.first);
}

// Uses the same key and class as getJson does for this path, so a later offline read finds the
// value as if the backend had sent it.
QCoro::Task<> ApiClient::cacheLocalJson(QString path, Json value)
{
    co_await ready();
    const qint64 userId = requireUserId();
    co_await m_store->cacheJson(cacheKey(userId, path), std::move(value), cacheClassForPath(path));
}

// Hands the builder on to the store instead of calling it here, so whatever it captures must stay
// valid until the store has run it.
QCoro::Task<> ApiClient::cacheLocalJson(QString path, std::function<Json()> build)
{
    co_await ready();
    const qint64 userId = requireUserId();
    co_await m_store->cacheJsonFrom(cacheKey(userId, path), std::move(build), cacheClassForPath(path));
}

QCoro::Task<Json> ApiClient::readCachedOrSearchEquipment(qint64 userId, QString path, QString cacheKey,
                                                         bool markOfflineFirst)
{
    // The prefix also matches an empty keyword, so the unfiltered list is answered from the
    // offline package too when there is one.
    if (path.startsWith(kEquipmentSearchPrefix)) co_return co_await searchCachedEquipment(userId, path, markOfflineFirst);
    co_return co_await readCachedOrThrow(cacheKey, markOfflineFirst);
}

// The parameter hides the member function of the same name. A missing entry throws with status 0,
// as no HTTP reply stands behind it.
QCoro::Task<Json> ApiClient::readCachedOrThrow(QString cacheKey, bool markOfflineFirst)
{
    if (markOfflineFirst) markOffline(true);
    std::optional<CachedJson> cached = co_await m_store->readCache(cacheKey);
    if (!cached) throw ApiException(0, noCacheMessage());
    co_return std::move(cached->data);
}

// Answers an equipment search from the cached package, or from the cached unfiltered list when
// there is no usable package. With neither, readCachedOrThrow throws; a search without hits gives
// an empty array.
QCoro::Task<Json> ApiClient::searchCachedEquipment(qint64 userId, QString path, bool markOfflineFirst)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (markOfflineFirst) markOffline(true);
    const QString keyword = equipmentKeyword(path);

    const std::optional<CachedJson> package = co_await m_store->readCache(cacheKey(userId, kEquipmentPackagePath));
    if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
    Json all = Json::array();
    QHash<QString, QString> materials;
    if (package && package->data.is_array()) {
        for (const Json &element : package->data)
            if (element.is_object()) all.push_back(element);
        // Without a keyword nothing needs matching, so the materials package is not even read.
        if (keyword.isEmpty()) co_return all;
        const std::optional<CachedJson> materialsPackage =
            co_await m_store->readCache(cacheKey(userId, kEquipmentMaterialsPackagePath));
        // Without a materials package the map stays empty and only the equipment's own fields are
        // searched.
        if (materialsPackage) materials = materialsTexts(materialsPackage->data);
    } else {
        // No package: the cached unfiltered list, searched here like the package, so that a
        // keyword never answers with equipment that does not match it.
        const Json list = co_await readCachedOrThrow(cacheKey(userId, kEquipmentSearchPrefix), markOfflineFirst);
        // A cached value that is not an array cannot be filtered and is returned unchanged.
        if (keyword.isEmpty() || !list.is_array()) co_return list;
        for (const Json &element : list)
            if (element.is_object()) all.push_back(element);
    }

    Json found = Json::array();
    // Both sides are lower-cased already, so a plain contains() ignores case, and the hits keep
    // the order of the cached list.
    for (const Json &equipment : all)
        if (equipmentSearchText(equipment, materials).contains(keyword)) found.push_back(equipment);
    co_return found;
}

} // namespace tavik
