/*
 * Reads equipment records from JSON, both the short list item and the full detail with its images,
 * manuals, maintenance history, related archives and locations. The list item and the detail share
 * readSummary for their common fields and then part ways over the "aliases" key: the list item
 * flattens it to plain names, the detail reads it as records. EquipmentDetail::fromJson is the top
 * of the tree and reaches the smaller readers through the record and list helpers. Keys that no
 * struct keeps are checked or read and then discarded.
 */
#include "core/api/records/equipment_records.h"

#include "core/api/records/record_reading.h"

namespace tavik {

using namespace recordread;

BusinessLocationSummary BusinessLocationSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "BusinessLocationSummary");
    BusinessLocationSummary r;
    r.id = reqInteger(o, "id");
    r.name = textOr(o, "name", QString());
    // "path" is only read when "pathCode" gives nothing.
    const std::optional<QString> pathCode = optText(o, "pathCode");
    // What counts is whether the optional holds a value, not whether its text is non-empty. With
    // both keys given as "A/1" and "B/2", the result is "A/1" and "path" is not looked at.
    r.pathCode = pathCode ? *pathCode : textOr(o, "path", QString());
    checkRequired(o, "siteId", jsonread::integer);
    checkOptional(o, "siteName", jsonread::text);
    checkOptional(o, "code", jsonread::text);
    checkOptional(o, "type", jsonread::text);
    return r;
}

// Fills the caller's object instead of returning a new one, so that EquipmentDetail can pass
// itself as its EquipmentSummary base and then add its own fields. A field added here shows up in
// both list items and details.
void EquipmentSummary::readSummary(const Json &o, EquipmentSummary &r)
{
    r.id = reqInteger(o, "id");
    r.code = reqText(o, "code");
    r.name = reqText(o, "name");
    r.equipmentType = reqText(o, "equipmentType");
    r.workshop = reqText(o, "workshop");
    r.usageLocation = optText(o, "usageLocation");
    r.status = reqText(o, "status");
    r.archiveType = textOr(o, "archiveType", QStringLiteral("EQUIPMENT"));
    r.archiveApprovalStatus = textOr(o, "archiveApprovalStatus", QStringLiteral("APPROVED"));
    r.siteId = optInteger(o, "siteId");
    r.siteName = optText(o, "siteName");
    r.currentLocation = optRecord<BusinessLocationSummary>(o, "currentLocation");
    r.mobilityType = textOr(o, "mobilityType", QStringLiteral("FIXED"));
    r.model = optText(o, "model");
    r.manufacturer = optText(o, "manufacturer");
    r.catalogMaterialId = optInteger(o, "catalogMaterialId");
    checkOptional(o, "coverImageUrl", jsonread::text);
}

// Accepts mixed lists and keeps their order and any duplicates. For example, ["P-1", {"aliasName":
// "Pump A"}, {"name": "X"}, null] gives P-1 and Pump A: the third item has no "aliasName" and the
// null is skipped, so both leave the name empty.
QStringList EquipmentSummary::aliasNames(const Json &o)
{
    QStringList out;
    const Json *v = jsonread::member(o, "aliases");
    // Without the key the result is an empty list, so aliases are optional for a list item.
    if (!v) return out;
    for (const Json &item : jsonread::list(*v, "aliases")) {
        QString name;
        if (item.is_object()) {
            if (const Json *alias = jsonread::member(item, "aliasName")) name = jsonTextForm(*alias);
        } else if (!item.is_null()) {
            name = jsonTextForm(item);
        }
        // This one test drops objects without "aliasName", nulls and empty texts alike.
        if (!name.isEmpty()) out.push_back(name);
    }
    return out;
}

EquipmentSummary EquipmentSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentSummary");
    EquipmentSummary r;
    readSummary(o, r);
    // Has to be done separately, because readSummary leaves the aliases untouched.
    r.aliases = aliasNames(o);
    return r;
}

EquipmentOperatingMetrics EquipmentOperatingMetrics::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentOperatingMetrics");
    EquipmentOperatingMetrics r;
    r.metricType = textOr(o, "metricType", QStringLiteral("WORKSHOP_RUNTIME"));
    // The hour counts fall back to 0, so a missing count cannot be told from a real zero
    // afterwards. lastRecordedAt stays optional and does keep that difference.
    r.totalHours = realOr(o, "totalHours", 0);
    r.monthHours = realOr(o, "monthHours", 0);
    r.todayHours = realOr(o, "todayHours", 0);
    r.lastRecordedAt = optDateTime(o, "lastRecordedAt");
    return r;
}

EquipmentImageSummary EquipmentImageSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentImageSummary");
    EquipmentImageSummary r;
    r.id = reqInteger(o, "id");
    r.imageUrl = reqText(o, "imageUrl");
    r.imageKind = textOr(o, "imageKind", QStringLiteral("GENERAL"));
    r.addedByName = reqText(o, "addedByName");
    // Who added the image survives only as addedByName; the id and the time are checked but not
    // kept.
    checkOptional(o, "addedById", jsonread::integer);
    checkRequired(o, "addedAt", jsonread::dateTime);
    return r;
}

EquipmentManualSummary EquipmentManualSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentManualSummary");
    EquipmentManualSummary r;
    r.id = reqInteger(o, "id");
    r.fileUrl = reqText(o, "fileUrl");
    r.fileName = reqText(o, "fileName");
    r.fileSizeBytes = optWhole(o, "fileSizeBytes");
    r.contentType = optText(o, "contentType");
    r.description = optText(o, "description");
    r.uploadedByName = reqText(o, "uploadedByName");
    r.uploadedAt = reqDateTime(o, "uploadedAt");
    checkOptional(o, "uploadedById", jsonread::integer);
    return r;
}

EquipmentAliasSummary EquipmentAliasSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentAliasSummary");
    EquipmentAliasSummary r;
    // The detail form carries the alias under "name", whereas aliasNames looks for "aliasName".
    // The two readers are not interchangeable.
    r.name = reqText(o, "name");
    checkRequired(o, "id", jsonread::integer);
    return r;
}

EquipmentUnitStatus EquipmentUnitStatus::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentUnitStatus");
    EquipmentUnitStatus r;
    r.id = reqInteger(o, "id");
    r.code = reqText(o, "code");
    r.name = reqText(o, "name");
    r.status = reqText(o, "status");
    r.workshop = reqText(o, "workshop");
    r.usageLocation = optText(o, "usageLocation");
    r.current = booleanOr(o, "current", false);
    return r;
}

MaintenanceHistoryItem MaintenanceHistoryItem::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "MaintenanceHistoryItem");
    MaintenanceHistoryItem r;
    r.orderId = reqInteger(o, "orderId");
    r.orderNo = reqText(o, "orderNo");
    r.title = reqText(o, "title");
    r.priority = reqText(o, "priority");
    r.status = reqText(o, "status");
    checkRequired(o, "createdAt", jsonread::dateTime);
    return r;
}

BusinessLocationHistory BusinessLocationHistory::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "BusinessLocationHistory");
    BusinessLocationHistory r;
    r.fromLocationName = optText(o, "fromLocationName");
    r.toLocationName = textOr(o, "toLocationName", QString());
    r.movementType = textOr(o, "movementType", QStringLiteral("INITIAL"));
    // The start of a stay is kept and required. Its end is read further down but dropped, so a
    // caller cannot tell from this record whether the stay is over.
    r.effectiveAt = reqDateTime(o, "effectiveAt");
    r.remark = optText(o, "remark");
    checkRequired(o, "id", jsonread::integer);
    checkOptional(o, "fromLocationId", jsonread::integer);
    checkRequired(o, "toLocationId", jsonread::integer);
    (void)optDateTime(o, "endedAt");
    return r;
}

ArchiveRecordSummary ArchiveRecordSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ArchiveRecordSummary");
    ArchiveRecordSummary r;
    r.materialId = reqInteger(o, "materialId");
    r.equipmentId = optInteger(o, "equipmentId");
    // The presence of "code" alone selects the key. Once it is found, reqText has to accept it,
    // and "materialCode" is not tried as a second chance. The name below follows the same rule.
    r.code = jsonread::member(o, "code") ? reqText(o, "code") : reqText(o, "materialCode");
    r.name = jsonread::member(o, "name") ? reqText(o, "name") : reqText(o, "materialName");
    r.specification = optText(o, "specification");
    r.unit = reqText(o, "unit");
    r.archiveType = textOr(o, "archiveType", QStringLiteral("MATERIAL"));
    r.archiveApprovalStatus = textOr(o, "archiveApprovalStatus", QStringLiteral("APPROVED"));
    (void)optDateTime(o, "relatedAt");
    return r;
}

EquipmentDetail EquipmentDetail::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentDetail");
    EquipmentDetail r;
    // r binds as its base class here. Its inherited aliases list stays empty, and the names are
    // found in aliasRecords instead.
    readSummary(o, r);
    r.technicalParameters = optText(o, "technicalParameters");
    r.lubricantRequirements = optText(o, "lubricantRequirements");
    r.maintenanceCycle = optText(o, "maintenanceCycle");
    r.installationPosition = optText(o, "installationPosition");
    r.manualUrl = optText(o, "manualUrl");
    r.operationVideoUrl = optText(o, "operationVideoUrl");
    r.archiveRemark = optText(o, "archiveRemark");
    r.equipmentCategoryId = optInteger(o, "equipmentCategoryId");
    r.workshopId = optInteger(o, "workshopId");
    r.usageLocationId = optInteger(o, "usageLocationId");
    r.aliasRecords = recordList<EquipmentAliasSummary>(o, "aliases");
    r.images = recordList<EquipmentImageSummary>(o, "images");
    r.manuals = recordList<EquipmentManualSummary>(o, "manuals");
    // The one list read with reqRecordList; the others in this record use recordList.
    r.maintenanceHistory = reqRecordList<MaintenanceHistoryItem>(o, "maintenanceHistory");
    r.relatedArchives = recordList<ArchiveRecordSummary>(o, "relatedArchives");
    r.sameModelUnits = recordList<EquipmentUnitStatus>(o, "sameModelUnits");
    // Without metrics the detail gets a default-built object: type WORKSHOP_RUNTIME and 0 for all
    // three hour counts. Callers can use the member without testing it, unlike the two locations
    // below, which stay optional.
    r.operatingMetrics = optRecord<EquipmentOperatingMetrics>(o, "operatingMetrics").value_or(EquipmentOperatingMetrics{});
    r.homeLocation = optRecord<BusinessLocationSummary>(o, "homeLocation");
    r.installationLocation = optRecord<BusinessLocationSummary>(o, "installationLocation");
    r.locationHistory = recordList<BusinessLocationHistory>(o, "locationHistory");
    return r;
}

} // namespace tavik
