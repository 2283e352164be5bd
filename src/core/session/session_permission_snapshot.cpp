/*
 * Converts a permission snapshot between JSON and its struct and answers questions about the
 * rights it holds. Reading fills a local value step by step, so an exception leaves the caller
 * with no half-read snapshot. A wrong type for a whole list fails the read, while a list element
 * that is not an object is passed over. Writing produces the same keys and nesting that reading
 * expects, so a change to one side needs the same change on the other. The queries look only at
 * the fields already filled, and expiry is a separate question from what is allowed.
 */
#include "core/session/session_permission_snapshot.h"

#include "core/time/iso_time.h"

#include <cmath>
#include <limits>

namespace tavik {

namespace jr = jsonread;

namespace {

// A JSON number truncated toward zero; none for other values and for numbers that no
// 64-bit integer can hold.
std::optional<qint64> truncatedNumber(const Json &value)
{
    // The JSON library counts unsigned numbers as integers too, so they are excluded here and get
    // their own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        // Without this check 9223372036854775808 would turn negative in the cast.
        if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_float()) {
        // Truncation comes before the range test, so 2.9 gives 2 and -2.9 gives -2. The lower
        // bound itself is accepted because -2^63 fits, and NaN and infinity are refused. Casting a
        // double outside the range would be undefined behaviour.
        const double t = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(t) || t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
        return qint64(t);
    }
    return std::nullopt;
}

// Keeps the first position of a repeated value: adding A, B, A leaves A, B. The search is linear,
// which suits short lists.
void addUnique(QStringList &set, const QString &value)
{
    if (!set.contains(value)) set.push_back(value);
}

// The elements of an optional list; null or missing gives none, another type fails.
const Json *listOrNull(const Json &object, std::string_view key)
{
    const Json *v = jr::member(object, key);
    if (!v) return nullptr;
    return &jr::list(*v, key);
}

} // namespace

SessionPermissionSnapshot SessionPermissionSnapshot::fromJson(const Json &json)
{
    jr::object(json, "permissionSnapshot");
    SessionPermissionSnapshot s;
    s.userId = jr::required(json, "userId", jr::integer);
    if (const Json *name = jr::member(json, "companyName")) s.companyName = jsonTextForm(*name);
    s.permissionVersion = jr::orDefault(json, "permissionVersion", jr::integer, qint64(1));
    s.issuedAt = jr::required(json, "issuedAt", jr::dateTime);
    s.expiresAt = jr::required(json, "expiresAt", jr::dateTime);
    s.snapshotHash = jr::required(json, "snapshotHash", jr::text);
    s.superAdmin = jr::orDefault(json, "superAdmin", jr::boolean, false);

    if (const Json *roles = listOrNull(json, "roles")) {
        for (const Json &item : *roles) {
            if (!item.is_object()) continue;
            const Json *name = jr::member(item, "name");
            if (!name) continue;
            const QString text = jsonTextForm(*name);
            if (!text.isEmpty()) addUnique(s.roles, text);
        }
    }
    if (const Json *modules = listOrNull(json, "modules")) {
        for (const Json &item : *modules) {
            if (!item.is_object()) continue;
            if (const Json *code = jr::member(item, "code")) addUnique(s.modules, jsonTextForm(*code));
        }
    }
    if (const Json *permissions = listOrNull(json, "permissions")) {
        for (const Json &item : *permissions) {
            if (!item.is_object()) continue;
            const Json *codeValue = jr::member(item, "code");
            if (!codeValue) continue;
            const QString code = jsonTextForm(*codeValue);
            if (code.isEmpty()) continue;
            addUnique(s.permissions, code);

            // Both lists start empty for each element and are stored even when they stay so. A
            // code sent first with scopes and again without any therefore ends with none, although
            // it keeps its first place in the permissions.
            QStringList scopes;
            if (const Json *list = listOrNull(item, "dataScopes"))
                for (const Json &scope : *list) addUnique(scopes, jsonTextForm(scope));
            QList<qint64> targets;
            if (const Json *list = listOrNull(item, "dataScopeTargetIds")) {
                for (const Json &target : *list) {
                    const std::optional<qint64> id = truncatedNumber(target);
                    // The duplicate test runs on the truncated id, so 3 and 3.7 give a single
                    // target 3. A target that is not a usable number is dropped without failing
                    // the read.
                    if (id && !targets.contains(*id)) targets.push_back(*id);
                }
            }
            // A code listed twice: the later element's scopes win.
            s.dataScopes.insert(code, scopes);
            s.dataScopeTargetIds.insert(code, targets);
        }
    }
    if (const Json *areas = listOrNull(json, "dataAreas")) {
        for (const Json &item : *areas) {
            if (!item.is_object()) continue;
            const Json *site = jr::member(item, "siteId");
            if (!site) jr::failMissing("siteId");
            const std::optional<qint64> siteId = truncatedNumber(*site);
            // Stricter than the scope targets above: a site without a usable id fails the whole
            // snapshot.
            if (!siteId) jr::failType("siteId", "number");
            const Json *name = jr::member(item, "siteName");
            s.dataAreas.push_back({*siteId, name ? jsonTextForm(*name) : SessionDataArea::unnamedSiteLabel()});
        }
    }
    return s;
}

Json SessionPermissionSnapshot::toJson() const
{
    Json json = Json::object();
    json["userId"] = userId;
    json["companyName"] = companyName ? Json(toStd(*companyName)) : Json(nullptr);
    json["permissionVersion"] = permissionVersion;
    json["issuedAt"] = toStd(formatIso(issuedAt));
    json["expiresAt"] = toStd(formatIso(expiresAt));
    json["snapshotHash"] = toStd(snapshotHash);
    json["superAdmin"] = superAdmin;

    Json roleList = Json::array();
    // The nested braces build an object with one key. Bare strings would not do, since fromJson
    // skips elements that are not objects.
    for (const QString &name : roles) roleList.push_back(Json{{"name", toStd(name)}});
    json["roles"] = std::move(roleList);

    Json moduleList = Json::array();
    for (const QString &code : modules) moduleList.push_back(Json{{"code", toStd(code)}});
    json["modules"] = std::move(moduleList);

    Json permissionList = Json::array();
    // Walks the ordered list because a QHash has no fixed order. Scopes are written only for codes
    // listed here, and a code without an entry in the hash gets empty arrays.
    for (const QString &code : permissions) {
        Json scopes = Json::array();
        for (const QString &scope : dataScopes.value(code)) scopes.push_back(toStd(scope));
        Json targets = Json::array();
        for (qint64 id : dataScopeTargetIds.value(code)) targets.push_back(id);
        Json item = Json::object();
        item["code"] = toStd(code);
        item["dataScopes"] = std::move(scopes);
        item["dataScopeTargetIds"] = std::move(targets);
        permissionList.push_back(std::move(item));
    }
    json["permissions"] = std::move(permissionList);

    Json areaList = Json::array();
    for (const SessionDataArea &area : dataAreas) {
        Json item = Json::object();
        item["siteId"] = area.siteId;
        item["siteName"] = toStd(area.siteName);
        areaList.push_back(std::move(item));
    }
    json["dataAreas"] = std::move(areaList);
    return json;
}

bool SessionPermissionSnapshot::isValid(const QDateTime &now) const
{
    // The comparison is strict: at the exact moment of expiry the snapshot is no longer valid.
    return expiresAt > now;
}

bool SessionPermissionSnapshot::allows(const QString &code) const
{
    // A super administrator passes for every code, even one that is not in the list.
    return superAdmin || permissions.contains(code);
}

bool SessionPermissionSnapshot::hasModule(const QString &code) const
{
    return superAdmin || modules.contains(code);
}

QStringList SessionPermissionSnapshot::scopesOf(const QString &code) const
{
    // The super administrator flag plays no part here, so a code that allows accepts can still
    // have no scopes.
    return dataScopes.value(code);
}

} // namespace tavik
