/*
 * Reads the warehouse side of the backend: materials, stock rows, warehouses, counters, orders
 * with their lines, and ledger entries. Each reader works alone on one JSON object, except that an
 * order also reads its lines, and a bad line fails the order. Quantities go through the
 * real-number reader and are stored as sent; nothing is added up or compared across fields. Keys
 * that are only checked are not stored, but a wrong type in one still rejects the record.
 */
#include "core/api/records/warehouse_records.h"

#include "core/api/records/record_reading.h"

namespace tavik {

using namespace recordread;

MaterialSummary MaterialSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "MaterialSummary");
    MaterialSummary r;
    r.id = reqInteger(o, "id");
    r.siteId = optInteger(o, "siteId");
    r.siteName = optText(o, "siteName");
    r.code = reqText(o, "code");
    r.name = reqText(o, "name");
    r.specification = optText(o, "specification");
    r.category = reqText(o, "category");
    r.unit = reqText(o, "unit");
    // Missing type and approval status read as an approved material, so a reply without these keys
    // still gives a usable record.
    r.archiveType = textOr(o, "archiveType", QStringLiteral("MATERIAL"));
    r.archiveApprovalStatus = textOr(o, "archiveApprovalStatus", QStringLiteral("APPROVED"));
    // The strict list reader: an alias that is not a JSON string fails the material.
    // NewMaterialRequestSummary checks its aliases with the converting reader instead, so the two
    // accept different input.
    r.aliases = textList(o, "aliases");
    // Required but not kept here. The threshold reaches callers through StockSummary, which stores
    // it.
    checkRequired(o, "minimumStock", jsonread::real);
    checkOptional(o, "equipmentId", jsonread::integer);
    checkOptional(o, "archiveCategoryId", jsonread::integer);
    return r;
}

StockSummary StockSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "StockSummary");
    StockSummary r;
    r.warehouseId = reqInteger(o, "warehouseId");
    r.warehouseName = reqText(o, "warehouseName");
    r.materialId = reqInteger(o, "materialId");
    r.materialCode = reqText(o, "materialCode");
    r.materialName = reqText(o, "materialName");
    r.specification = optText(o, "specification");
    r.category = reqText(o, "category");
    r.unit = reqText(o, "unit");
    // Three separate required figures. The available quantity is not derived from the stock and
    // the reserved quantity, which is checked below but dropped.
    r.quantity = reqReal(o, "quantity");
    r.availableQuantity = reqReal(o, "availableQuantity");
    r.minimumStock = reqReal(o, "minimumStock");
    // Taken from the JSON, not worked out from quantity and minimumStock, so the sender decides
    // what counts as low. A missing flag fails the row.
    r.lowStock = reqBoolean(o, "lowStock");
    checkOptional(o, "siteId", jsonread::integer);
    checkOptional(o, "siteName", jsonread::text);
    checkRequired(o, "reservedQuantity", jsonread::real);
    return r;
}

WarehouseSummary WarehouseSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "WarehouseSummary");
    WarehouseSummary r;
    r.id = reqInteger(o, "id");
    // A warehouse may come without a site, so test siteId before using it; the code and the name
    // are required.
    r.siteId = optInteger(o, "siteId");
    r.siteName = optText(o, "siteName");
    r.code = reqText(o, "code");
    r.name = reqText(o, "name");
    return r;
}

WarehouseDashboard WarehouseDashboard::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "WarehouseDashboard");
    WarehouseDashboard r;
    r.warehouseCount = reqInteger(o, "warehouseCount");
    r.stockSkuCount = reqInteger(o, "stockSkuCount");
    r.lowStockCount = reqInteger(o, "lowStockCount");
    r.pendingApprovalCount = reqInteger(o, "pendingApprovalCount");
    r.pendingExecutionCount = reqInteger(o, "pendingExecutionCount");
    // The one counter read as a real number; the five above must be JSON integers.
    r.dieselQuantity = reqReal(o, "dieselQuantity");
    return r;
}

WarehouseOrderItemSummary WarehouseOrderItemSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "WarehouseOrderItemSummary");
    WarehouseOrderItemSummary r;
    r.id = reqInteger(o, "id");
    r.materialId = reqInteger(o, "materialId");
    r.materialCode = reqText(o, "materialCode");
    r.materialName = reqText(o, "materialName");
    r.unit = reqText(o, "unit");
    r.equipmentId = optInteger(o, "equipmentId");
    r.equipmentName = optText(o, "equipmentName");
    r.requestedQuantity = reqReal(o, "requestedQuantity");
    // Empty when no approved figure was sent. Falling back to the requested quantity, if wanted,
    // is left to the caller.
    r.approvedQuantity = optReal(o, "approvedQuantity");
    r.remark = optText(o, "remark");
    // The specification is checked but not stored, unlike in MaterialSummary and StockSummary,
    // which keep it.
    checkOptional(o, "specification", jsonread::text);
    return r;
}

WarehouseOrderSummary WarehouseOrderSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "WarehouseOrderSummary");
    WarehouseOrderSummary r;
    r.id = reqInteger(o, "id");
    r.siteId = optInteger(o, "siteId");
    r.orderNo = reqText(o, "orderNo");
    // Type and status stay raw text; an unknown code is accepted here and has to be handled by the
    // code that reads it.
    r.type = reqText(o, "type");
    r.status = reqText(o, "status");
    r.maintenanceOrderId = optInteger(o, "maintenanceOrderId");
    r.maintenanceOrderNo = optText(o, "maintenanceOrderNo");
    // Source and target are both optional and are not checked against the order type: an order
    // with neither still reads.
    r.sourceWarehouseId = optInteger(o, "sourceWarehouseId");
    r.sourceWarehouseName = optText(o, "sourceWarehouseName");
    r.targetWarehouseId = optInteger(o, "targetWarehouseId");
    r.targetWarehouseName = optText(o, "targetWarehouseName");
    r.requesterId = reqInteger(o, "requesterId");
    r.requesterName = reqText(o, "requesterName");
    r.remark = optText(o, "remark");
    r.executorId = optInteger(o, "executorId");
    r.withdrawalReason = optText(o, "withdrawalReason");
    // Kept here as a required date, whereas a procurement request only checks its creation time.
    r.createdAt = reqDateTime(o, "createdAt");
    // The key must be present even for an order without lines; a missing one fails the order.
    r.items = reqRecordList<WarehouseOrderItemSummary>(o, "items");
    // The site, executor and withdrawal details from here on may be absent, but a present value of
    // the wrong type still fails the order.
    checkOptional(o, "siteName", jsonread::text);
    checkOptional(o, "executorName", jsonread::text);
    checkOptional(o, "withdrawnBy", jsonread::integer);
    checkOptional(o, "withdrawnByName", jsonread::text);
    (void)optDateTime(o, "withdrawnAt");
    return r;
}

InventoryLedgerSummary InventoryLedgerSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "InventoryLedgerSummary");
    InventoryLedgerSummary r;
    r.materialName = reqText(o, "materialName");
    r.type = reqText(o, "type");
    // Change, before and after are read independently. For a before of 10 and a change of -3, the
    // after value is whatever was sent, not a computed 7.
    r.delta = reqReal(o, "delta");
    r.beforeQuantity = reqReal(o, "beforeQuantity");
    r.afterQuantity = reqReal(o, "afterQuantity");
    // The entry's id, material id and creation time must be valid but are dropped, so a ledger
    // record can be shown by material name but not traced back by id.
    checkRequired(o, "id", jsonread::integer);
    checkRequired(o, "materialId", jsonread::integer);
    checkRequired(o, "createdAt", jsonread::dateTime);
    return r;
}

} // namespace tavik
