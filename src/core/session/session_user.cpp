/*
 * Converts the signed-in user between JSON and its struct. Both directions use the same keys, so a
 * new field has to be added to both or it is lost when the user is stored and read back.
 */
#include "core/session/session_user.h"

#include "core/time/iso_time.h"

namespace tavik {

namespace jr = jsonread;

namespace {

// Absent text becomes null rather than an empty string, which keeps the two apart in the stored
// form.
Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(toStd(*value)) : Json(nullptr);
}

} // namespace

SessionUser SessionUser::fromJson(const Json &json)
{
    jr::object(json, "user");
    SessionUser user;
    user.id = jr::required(json, "id", jr::integer);
    user.siteId = jr::required(json, "siteId", jr::integer);
    user.employeeNo = jr::required(json, "employeeNo", jr::text);
    user.displayName = jr::required(json, "displayName", jr::text);
    // The role travels as text: toJson writes it with appRoleCode, and this call turns it back
    // into the enum.
    user.role = roleFromApi(jr::required(json, "role", jr::text));
    user.phoneNumber = jr::optional(json, "phoneNumber", jr::text);
    user.emailAddress = jr::optional(json, "emailAddress", jr::text);
    user.emailVerifiedAt = jr::optional(json, "emailVerifiedAt", jr::dateTime);
    user.jobLevelCode = jr::optional(json, "jobLevelCode", jr::text);
    user.primaryOrgUnitId = jr::optional(json, "primaryOrgUnitId", jr::integer);
    // The fallbacks from here on repeat the member defaults in the struct, so a user read without
    // these keys matches a default-built one in those fields. Change both places together.
    user.workforceOrigin = jr::orDefault(json, "workforceOrigin", jr::text, QStringLiteral("UNSPECIFIED"));
    user.superAdmin = jr::orDefault(json, "superAdmin", jr::boolean, false);
    user.permissionVersion = jr::orDefault(json, "permissionVersion", jr::integer, qint64(1));
    user.preferredLocale = jr::orDefault(json, "preferredLocale", jr::text, QStringLiteral("zh-CN"));
    return user;
}

Json SessionUser::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["siteId"] = siteId;
    json["employeeNo"] = toStd(employeeNo);
    json["displayName"] = toStd(displayName);
    json["role"] = toStd(appRoleCode(role));
    json["phoneNumber"] = optionalText(phoneNumber);
    json["emailAddress"] = optionalText(emailAddress);
    // A date has no JSON type of its own, so it is stored as ISO text for the date reader in
    // fromJson.
    json["emailVerifiedAt"] = emailVerifiedAt ? Json(toStd(formatIso(*emailVerifiedAt))) : Json(nullptr);
    json["jobLevelCode"] = optionalText(jobLevelCode);
    json["primaryOrgUnitId"] = primaryOrgUnitId ? Json(*primaryOrgUnitId) : Json(nullptr);
    json["workforceOrigin"] = toStd(workforceOrigin);
    json["superAdmin"] = superAdmin;
    json["permissionVersion"] = permissionVersion;
    json["preferredLocale"] = toStd(preferredLocale);
    return json;
}

} // namespace tavik
