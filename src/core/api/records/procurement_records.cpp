/*
 * Converts procurement JSON into records, from a single past price up to a whole request with its
 * lines and timeline. Control runs downwards: the request reader calls the line and event readers,
 * and the line reader calls the price reader, so an error at the lowest level rejects the whole
 * request. Values not kept are still checked, which makes a reply of the wrong shape fail here and
 * not later in the program. Apart from defaults for absent keys, values are stored as sent, with
 * no totals or status rules worked out.
 */
#include "core/api/records/procurement_records.h"

#include "core/api/records/record_reading.h"

namespace tavik {

using namespace recordread;

ProcurementPrice ProcurementPrice::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ProcurementPrice");
    ProcurementPrice r;
    // The price and its date are the two values a past purchase must have; supplier, quantity,
    // currency and order number may be absent.
    r.unitPrice = reqReal(o, "unitPrice");
    r.supplierName = optText(o, "supplierName");
    r.purchasedQuantity = optReal(o, "purchasedQuantity");
    r.currencyCode = optText(o, "currencyCode");
    r.purchaseOrderNo = optText(o, "purchaseOrderNo");
    r.purchasedAt = reqDateTime(o, "purchasedAt");
    return r;
}

ProcurementRequestItemSummary ProcurementRequestItemSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ProcurementRequestItemSummary");
    ProcurementRequestItemSummary r;
    r.id = reqInteger(o, "id");
    r.materialId = reqInteger(o, "materialId");
    r.materialCode = reqText(o, "materialCode");
    r.materialName = reqText(o, "materialName");
    r.specification = optText(o, "specification");
    r.unit = reqText(o, "unit");
    r.equipmentId = optInteger(o, "equipmentId");
    r.equipmentName = optText(o, "equipmentName");
    // The requested quantity is required, while the approved and actual figures stay empty until
    // sent. An absent approval is therefore distinct from an approved quantity of 0.
    r.requestedQuantity = reqReal(o, "requestedQuantity");
    r.approvedQuantity = optReal(o, "approvedQuantity");
    r.expectedUnitPrice = optReal(o, "expectedUnitPrice");
    r.actualQuantity = optReal(o, "actualQuantity");
    r.actualUnitPrice = optReal(o, "actualUnitPrice");
    r.supplierName = optText(o, "supplierName");
    r.currencyCode = optText(o, "currencyCode");
    r.purchaseOrderNo = optText(o, "purchaseOrderNo");
    r.remark = optText(o, "remark");
    // An absent status counts as approved, matching the field's default in the header. A null
    // behaves the same, but a number fails the record.
    r.archiveApprovalStatus = textOr(o, "archiveApprovalStatus", QStringLiteral("APPROVED"));
    // A line with no past purchases must still send the key, for example as an empty array;
    // leaving it out fails the line and with it the request.
    r.priceHistory = reqRecordList<ProcurementPrice>(o, "priceHistory");
    checkOptional(o, "archiveType", jsonread::text);
    return r;
}

ProcurementEventSummary ProcurementEventSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ProcurementEventSummary");
    ProcurementEventSummary r;
    r.title = reqText(o, "title");
    r.detail = optText(o, "detail");
    r.actorName = optText(o, "actorName");
    r.occurredAt = reqDateTime(o, "occurredAt");
    // These keys are not stored, yet an event without an id or an event type is still rejected.
    checkRequired(o, "id", jsonread::integer);
    checkRequired(o, "eventType", jsonread::text);
    checkOptional(o, "actorId", jsonread::integer);
    return r;
}

ProcurementRequestSummary ProcurementRequestSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ProcurementRequestSummary");
    ProcurementRequestSummary r;
    r.id = reqInteger(o, "id");
    r.requestNo = reqText(o, "requestNo");
    r.status = reqText(o, "status");
    r.urgency = reqText(o, "urgency");
    r.siteId = optInteger(o, "siteId");
    r.siteName = optText(o, "siteName");
    r.requesterId = reqInteger(o, "requesterId");
    r.requesterName = textOr(o, "requesterName", kUnknownRequesterName);
    r.purchaserId = optInteger(o, "purchaserId");
    r.purchaserName = optText(o, "purchaserName");
    r.logisticsAssigneeId = optInteger(o, "logisticsAssigneeId");
    r.logisticsAssigneeName = optText(o, "logisticsAssigneeName");
    r.procurementChannel = optText(o, "procurementChannel");
    r.channelChangeReason = optText(o, "channelChangeReason");
    r.reason = optText(o, "reason");
    r.shippingMode = optText(o, "shippingMode");
    r.carrierName = optText(o, "carrierName");
    r.trackingNo = optText(o, "trackingNo");
    r.billOfLadingNo = optText(o, "billOfLadingNo");
    r.vesselName = optText(o, "vesselName");
    r.voyageNo = optText(o, "voyageNo");
    r.containerNo = optText(o, "containerNo");
    // An absent or null date gives no value, but a malformed one fails the request instead of
    // being dropped.
    r.loadingDate = optDateTime(o, "loadingDate");
    r.estimatedArrivalDate = optDateTime(o, "estimatedArrivalDate");
    r.transportRemark = optText(o, "transportRemark");
    r.inboundOrderNo = optText(o, "inboundOrderNo");
    r.inboundOrderStatus = optText(o, "inboundOrderStatus");
    r.withdrawnByName = optText(o, "withdrawnByName");
    r.withdrawalReason = optText(o, "withdrawalReason");
    r.archiveApprovalBlocked = booleanOr(o, "archiveApprovalBlocked", false);
    // Uses the converting list reader, which takes the text form of each element: a number in this
    // list becomes text, where textList would fail. An absent key gives an empty list.
    r.pendingArchiveNames = textFormsOr(o, "pendingArchiveNames");
    // The lines are required but the timeline below is not: a request without "events" reads with
    // an empty list, one without "items" fails.
    r.items = reqRecordList<ProcurementRequestItemSummary>(o, "items");
    r.events = recordList<ProcurementEventSummary>(o, "events");

    checkOptional(o, "approverName", jsonread::text);
    (void)optDateTime(o, "logisticsAcceptedAt");
    // The creation time is the one date a request must carry, though it is not kept.
    checkRequired(o, "createdAt", jsonread::dateTime);
    // These dates are parsed only to reject malformed ones. Each may be absent or null, as a
    // request that has not reached that step would send it.
    for (const char *key : {"submittedAt", "approvedAt", "acceptedAt", "purchaseInfoAt", "purchaseCompletedAt",
                            "transportStartedAt", "arrivedAt", "inboundCreatedAt", "completedAt", "withdrawnAt"})
        (void)optDateTime(o, key);
    checkOptional(o, "inboundOrderId", jsonread::integer);
    checkOptional(o, "withdrawnBy", jsonread::integer);
    return r;
}

ProcurementDashboard ProcurementDashboard::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ProcurementDashboard");
    ProcurementDashboard r;
    r.draftItemCount = reqInteger(o, "draftItemCount");
    r.pendingApprovalCount = reqInteger(o, "pendingApprovalCount");
    r.pendingPurchaseCount = reqInteger(o, "pendingPurchaseCount");
    r.purchasingCount = reqInteger(o, "purchasingCount");
    // These two counters may be absent and then read as 0; the other six are required, so a
    // dashboard lacking one of them fails.
    r.transportCount = integerOr(o, "transportCount", 0);
    r.inboundPendingCount = integerOr(o, "inboundPendingCount", 0);
    r.completedCount = reqInteger(o, "completedCount");
    r.pendingMaterialRequestCount = reqInteger(o, "pendingMaterialRequestCount");
    return r;
}

NewMaterialRequestSummary NewMaterialRequestSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "NewMaterialRequestSummary");
    NewMaterialRequestSummary r;
    r.id = reqInteger(o, "id");
    r.siteId = optInteger(o, "siteId");
    r.siteName = optText(o, "siteName");
    r.requesterName = textOr(o, "requesterName", kUnknownRequesterName);
    r.name = reqText(o, "name");
    r.specification = optText(o, "specification");
    r.category = reqText(o, "category");
    r.unit = reqText(o, "unit");
    r.reason = reqText(o, "reason");
    r.status = reqText(o, "status");
    // A request that names no type is taken as one for a material, the same value as the field's
    // default.
    r.archiveType = textOr(o, "archiveType", QStringLiteral("MATERIAL"));
    // Optional list: an absent key gives no related archives, but one element that does not read
    // fails the whole request.
    r.relatedArchives = recordList<ArchiveRecordSummary>(o, "relatedArchives");
    checkRequired(o, "requesterId", jsonread::integer);
    checkOptional(o, "equipmentId", jsonread::integer);
    checkOptional(o, "equipmentName", jsonread::text);
    checkOptional(o, "createdMaterialId", jsonread::integer);
    checkOptional(o, "createdEquipmentId", jsonread::integer);
    (void)textFormsOr(o, "aliases");
    // Required although dropped, so a request without a valid creation time is rejected.
    checkRequired(o, "createdAt", jsonread::dateTime);
    return r;
}

} // namespace tavik
