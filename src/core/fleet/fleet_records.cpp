/*
 * Turns the backend's JSON for locations, vehicle categories, partners, vehicles, driver tasks and
 * bulk logistics into records. The six fromJson functions share one pattern: insist on an object,
 * copy the kept members into a local record, then read the unkept ones as checks. They share no
 * state and don't call one another; names such as a vehicle's category or a task's driver arrive
 * as text beside the ids and are not looked up. A failed read raises at once, so a returned record
 * has passed all its checks.
 */
#include "core/fleet/fleet_records.h"

#include "core/field_operations/field_operations_reading.h"

namespace tavik {

using namespace fieldops;

OperationLocation OperationLocation::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    OperationLocation r;
    r.m_id = readInt(o, "id");
    // None means that no site was sent, which a default of 0 would hide; the other records here
    // treat "siteId" alike.
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_siteName = optionalText(o, "siteName");
    r.m_type = requiredText(o, "type");
    r.m_name = requiredText(o, "name");
    // The code must be present although it is not kept: without it the location fails, and the
    // list holding it too.
    requiredText(o, "code");
    optionalBool(o, "active");
    return r;
}

VehicleCategoryView VehicleCategoryView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    VehicleCategoryView r;
    r.m_id = readInt(o, "id");
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_siteName = optionalText(o, "siteName");
    r.m_name = requiredText(o, "name");
    r.m_status = requiredText(o, "status");
    // Optional, so a category without a named requester is still accepted.
    r.m_requestedByName = optionalText(o, "requestedByName");
    optionalText(o, "approvedByName");
    return r;
}

FleetPartnerView FleetPartnerView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    FleetPartnerView r;
    r.m_id = readInt(o, "id");
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_siteName = optionalText(o, "siteName");
    r.m_name = requiredText(o, "name");
    r.m_contactName = optionalText(o, "contactName");
    r.m_phoneNumber = optionalText(o, "phoneNumber");
    // The flag is checked but not kept, so an inactive partner is returned like an active one and
    // callers can't filter on it.
    optionalBool(o, "active");
    return r;
}

FleetVehicleView FleetVehicleView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    FleetVehicleView r;
    r.m_id = readInt(o, "id");
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_siteName = optionalText(o, "siteName");
    r.m_ownerType = requiredText(o, "ownerType");
    // Partner id and name are read independently of ownerType and of each other; one may be
    // present without the other.
    r.m_partnerId = readNullableInt(o, "partnerId");
    r.m_partnerName = optionalText(o, "partnerName");
    r.m_categoryName = requiredText(o, "categoryName");
    r.m_vehicleNo = requiredText(o, "vehicleNo");
    r.m_modelName = optionalText(o, "modelName");
    r.m_status = requiredText(o, "status");
    // None when the vehicle has no driver in the reply, so test it before comparing ids.
    r.m_currentDriverId = readNullableInt(o, "currentDriverId");
    r.m_currentDriverName = optionalText(o, "currentDriverName");
    // The category is kept by name alone. An absent id passes as 0, while an absent "categoryName"
    // fails the vehicle.
    readInt(o, "categoryId");
    return r;
}

DriverTaskView DriverTaskView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    DriverTaskView r;
    r.m_id = readInt(o, "id");
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_siteName = optionalText(o, "siteName");
    r.m_taskNo = requiredText(o, "taskNo");
    // Becomes 0 when absent, whereas driverId below stays none: a task may lack a driver, and its
    // vehicle is identified at least by the required vehicleNo.
    r.m_vehicleId = readInt(o, "vehicleId");
    r.m_vehicleNo = requiredText(o, "vehicleNo");
    r.m_categoryName = requiredText(o, "categoryName");
    r.m_ownerType = requiredText(o, "ownerType");
    r.m_partnerName = optionalText(o, "partnerName");
    r.m_driverId = readNullableInt(o, "driverId");
    r.m_driverName = optionalText(o, "driverName");
    r.m_originName = requiredText(o, "originName");
    r.m_destinationName = requiredText(o, "destinationName");
    r.m_workContent = requiredText(o, "workContent");
    // Both trip counts are truncated to whole numbers and not compared, so completed may exceed
    // planned, and planned may be 0 when used as a divisor.
    r.m_plannedTrips = readInt(o, "plannedTrips");
    r.m_completedTrips = readInt(o, "completedTrips");
    // Quantity and income are taken as sent; "unitPrice" is checked below but never multiplied in.
    r.m_totalQuantity = readDouble(o, "totalQuantity");
    r.m_totalIncome = readDouble(o, "totalIncome");
    r.m_status = requiredText(o, "status");
    optionalText(o, "vehicleModel");
    readInt(o, "originLocationId");
    readInt(o, "destinationLocationId");
    readDouble(o, "unitPrice");
    // The three progress times may be missing, but "updatedAt" may not: without it the task fails
    // although the value is dropped.
    readDate(o, "acceptedAt");
    readDate(o, "startedAt");
    readDate(o, "completedAt");
    requiredDate(o, "updatedAt");
    return r;
}

BulkLogisticsView BulkLogisticsView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    BulkLogisticsView r;
    r.m_id = readInt(o, "id");
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_siteName = optionalText(o, "siteName");
    r.m_orderNo = requiredText(o, "orderNo");
    r.m_cargoType = requiredText(o, "cargoType");
    r.m_originName = requiredText(o, "originName");
    // A transit point may be absent, while origin and destination are required.
    r.m_transitName = optionalText(o, "transitName");
    r.m_destinationName = requiredText(o, "destinationName");
    r.m_transportMode = requiredText(o, "transportMode");
    // Absent quantities become 0.0, so an actual quantity not yet sent looks like a delivered
    // zero.
    r.m_plannedQuantity = readDouble(o, "plannedQuantity");
    r.m_actualQuantity = readDouble(o, "actualQuantity");
    // The four shipping references are independent; none is demanded for a particular
    // transportMode.
    r.m_billOfLadingNo = optionalText(o, "billOfLadingNo");
    r.m_vesselName = optionalText(o, "vesselName");
    r.m_voyageNo = optionalText(o, "voyageNo");
    r.m_containerNo = optionalText(o, "containerNo");
    r.m_status = requiredText(o, "status");
    // Required but not kept, like "updatedAt" below; dropping either read would let incomplete
    // orders through.
    requiredText(o, "destinationType");
    readNullableInt(o, "vehicleTaskId");
    optionalText(o, "driverTaskNo");
    readDate(o, "loadingDate");
    readDate(o, "estimatedArrivalDate");
    optionalText(o, "operatorName");
    requiredDate(o, "updatedAt");
    readDate(o, "completedAt");
    return r;
}

} // namespace tavik
