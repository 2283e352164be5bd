/*
 * Builds the stock, price and procurement records of an archive from JSON. Each fromJson passes
 * its input through recordObject along with the record's own name, fills a default-built struct
 * key by key and returns it by value. ArchiveProcurementOverview is the root of a small tree: its
 * recordList calls produce the stock locations, prices and procurement lines nested inside it.
 * Keys without a matching struct member still go through a check or a discarded read, so the
 * readers look at more of the payload than callers can get back.
 */
#include "core/api/records/archive_procurement_records.h"

#include "core/api/records/record_reading.h"

namespace tavik {

using namespace recordread;

ArchiveStockLocation ArchiveStockLocation::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ArchiveStockLocation");
    ArchiveStockLocation r;
    r.warehouseName = reqText(o, "warehouseName");
    r.quantity = reqReal(o, "quantity");
    r.availableQuantity = reqReal(o, "availableQuantity");
    // Neither key has a member in the struct, so its value is checked and then dropped. Code that
    // needs the reserved quantity has to add a field first.
    checkRequired(o, "warehouseId", jsonread::integer);
    checkRequired(o, "reservedQuantity", jsonread::real);
    return r;
}

ArchiveProcurementLine ArchiveProcurementLine::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ArchiveProcurementLine");
    ArchiveProcurementLine r;
    r.requestId = reqInteger(o, "requestId");
    r.requestNo = reqText(o, "requestNo");
    r.status = reqText(o, "status");
    r.procurementChannel = optText(o, "procurementChannel");
    r.requestedQuantity = reqReal(o, "requestedQuantity");
    r.approvedQuantity = optReal(o, "approvedQuantity");
    r.actualQuantity = optReal(o, "actualQuantity");
    r.supplierName = optText(o, "supplierName");
    r.shippingMode = optText(o, "shippingMode");
    r.carrierName = optText(o, "carrierName");
    r.trackingNo = optText(o, "trackingNo");
    r.billOfLadingNo = optText(o, "billOfLadingNo");
    r.vesselName = optText(o, "vesselName");
    r.voyageNo = optText(o, "voyageNo");
    r.containerNo = optText(o, "containerNo");
    r.estimatedArrivalDate = optDateTime(o, "estimatedArrivalDate");
    r.inboundOrderNo = optText(o, "inboundOrderNo");
    r.latestEventTitle = optText(o, "latestEventTitle");

    // Nothing below is stored in r. Two lines that differ only in these keys, for example in
    // urgency or createdAt, therefore compare equal.
    checkRequired(o, "itemId", jsonread::integer);
    checkRequired(o, "urgency", jsonread::text);
    checkOptional(o, "actualUnitPrice", jsonread::real);
    for (const char *key : {"currencyCode", "requesterName", "purchaserName", "logisticsAssigneeName",
                            "transportRemark", "inboundOrderStatus"})
        checkOptional(o, key, jsonread::text);
    checkRequired(o, "createdAt", jsonread::dateTime);
    // These dates use the same reader as estimatedArrivalDate above; the cast to void marks the
    // unused result as deliberate.
    for (const char *key : {"purchaseCompletedAt", "loadingDate", "transportStartedAt", "arrivedAt",
                            "inboundCreatedAt", "completedAt", "latestEventAt"})
        (void)optDateTime(o, key);
    checkOptional(o, "inboundOrderId", jsonread::integer);
    return r;
}

ArchiveProcurementOverview ArchiveProcurementOverview::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ArchiveProcurementOverview");
    ArchiveProcurementOverview r;
    r.unit = reqText(o, "unit");
    r.totalStock = reqReal(o, "totalStock");
    r.availableStock = reqReal(o, "availableStock");
    r.totalInbound = reqReal(o, "totalInbound");
    r.totalIssued = reqReal(o, "totalIssued");
    r.stockLocations = recordList<ArchiveStockLocation>(o, "stockLocations");
    r.recentPrices = recordList<ProcurementPrice>(o, "recentPrices");
    // Both lists hold the same line type, so after reading only the list a line sits in tells
    // active from past. The lists are not compared: a request under both keys ends up in both.
    r.activeProcurements = recordList<ArchiveProcurementLine>(o, "activeProcurements");
    r.procurementHistory = recordList<ArchiveProcurementLine>(o, "procurementHistory");
    checkRequired(o, "materialId", jsonread::integer);
    checkRequired(o, "materialCode", jsonread::text);
    checkRequired(o, "materialName", jsonread::text);
    checkOptional(o, "specification", jsonread::text);
    checkRequired(o, "minimumStock", jsonread::real);
    checkRequired(o, "reservedStock", jsonread::real);
    return r;
}

EquipmentProcurementMaterial EquipmentProcurementMaterial::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "EquipmentProcurementMaterial");
    EquipmentProcurementMaterial r;
    r.materialId = reqInteger(o, "materialId");
    r.materialCode = reqText(o, "materialCode");
    r.materialName = reqText(o, "materialName");
    r.specification = optText(o, "specification");
    r.unit = reqText(o, "unit");
    r.latestPrice = optReal(o, "latestPrice");
    r.latestSupplier = optText(o, "latestSupplier");
    // The two fallback texts repeat the member initialisers in the header, so a default-built
    // record and one that takes the fallbacks agree. Change them in both places.
    r.archiveType = textOr(o, "archiveType", QStringLiteral("MATERIAL"));
    r.archiveApprovalStatus = textOr(o, "archiveApprovalStatus", QStringLiteral("APPROVED"));
    r.equipmentId = optInteger(o, "equipmentId");
    r.relatedAt = optDateTime(o, "relatedAt");
    r.replacementCount = wholeOr(o, "replacementCount", 0);
    r.latestReplacedAt = optDateTime(o, "latestReplacedAt");
    (void)optDateTime(o, "latestPurchasedAt");
    return r;
}

} // namespace tavik
