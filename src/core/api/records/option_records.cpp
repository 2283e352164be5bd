/*
 * Reads the choices offered by forms: locations, archive options with their nested lists, and
 * users. Each reader first makes sure it has a JSON object, then copies the kept fields and
 * type-checks some keys it drops. A failure in a nested record leaves through the outer fromJson,
 * so one bad workshop fails the whole set of archive options.
 */
#include "core/api/records/option_records.h"

#include "core/api/records/record_reading.h"

namespace tavik {

using namespace recordread;

BusinessLocationOption BusinessLocationOption::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "BusinessLocationOption");
    BusinessLocationOption r;
    r.id = reqInteger(o, "id");
    r.siteId = reqInteger(o, "siteId");
    r.name = reqText(o, "name");
    // Needs r.name, so it must stay after the line that reads the name.
    r.displayPath = textOr(o, "displayPath", r.name);
    // The two defaults differ: a location sent without either key is active but not accessible.
    r.accessible = booleanOr(o, "accessible", false);
    r.active = booleanOr(o, "active", true);
    r.capabilities = objectMapOr(o, "capabilities");
    // Checked and dropped: a "depth" sent as text still fails the record, while an absent one
    // passes.
    checkOptional(o, "type", jsonread::text);
    checkOptional(o, "depth", jsonread::integer);
    return r;
}

bool BusinessLocationOption::supports(const QString &capability) const
{
    const auto it = capabilities.constFind(capability);
    // The type test guards get<bool>(), so a purpose holding 1 or "true" counts as unsupported
    // instead of raising an error.
    return it != capabilities.constEnd() && it->is_boolean() && it->get<bool>();
}

EquipmentSiteOption EquipmentSiteOption::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentSiteOption");
    checkRequired(o, "id", jsonread::integer);
    checkRequired(o, "code", jsonread::text);
    checkRequired(o, "name", jsonread::text);
    // The type has no fields; returning an empty value lets reqRecord run these checks like those
    // of any other record.
    return {};
}

EquipmentMasterOption EquipmentMasterOption::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentMasterOption");
    EquipmentMasterOption r;
    r.id = reqInteger(o, "id");
    r.code = reqText(o, "code");
    r.name = reqText(o, "name");
    r.userDefined = booleanOr(o, "userDefined", false);
    return r;
}

EquipmentLocationOption EquipmentLocationOption::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentLocationOption");
    EquipmentLocationOption r;
    r.id = reqInteger(o, "id");
    r.code = reqText(o, "code");
    r.name = reqText(o, "name");
    r.workshopId = reqInteger(o, "workshopId");
    return r;
}

EquipmentArchiveOptions EquipmentArchiveOptions::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentArchiveOptions");
    EquipmentArchiveOptions r;
    (void)reqRecord<EquipmentSiteOption>(o, "site");
    checkRequired(o, "numberingRule", jsonread::text);
    // The three list keys must be present, since reqRecordList fails on a missing one. An empty
    // array passes that test.
    r.categories = reqRecordList<EquipmentMasterOption>(o, "categories");
    r.workshops = reqRecordList<EquipmentMasterOption>(o, "workshops");
    r.locations = reqRecordList<EquipmentLocationOption>(o, "locations");
    return r;
}

UserSummary UserSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "UserSummary");
    UserSummary r;
    r.id = reqInteger(o, "id");
    r.displayName = reqText(o, "displayName");
    r.siteId = optInteger(o, "siteId");
    checkRequired(o, "role", jsonread::text);
    return r;
}

} // namespace tavik
