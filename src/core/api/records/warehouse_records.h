/*
 * Plain value types that carry material, stock, warehouse, order and stock movement data from JSON
 * into the program. A static fromJson builds each record, and an order holds its own item records
 * by value, so a copy of an order stands alone. Optional members keep "no value" apart from zero
 * or empty text, and the defaulted comparisons respect that difference.
 */
#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavik {

// One material archive record (material, spare part or consumable archive).
struct MaterialSummary {
    qint64 id = 0;
    // An empty optional is not equal to one holding 0, so test for a value before using the id.
    std::optional<qint64> siteId;
    std::optional<QString> siteName;
    QString code;
    QString name;
    std::optional<QString> specification;
    QString category;
    QString unit;
    QString archiveType = QStringLiteral("MATERIAL");
    QString archiveApprovalStatus = QStringLiteral("APPROVED");
    QStringList aliases; // every element must be a JSON string

    static MaterialSummary fromJson(const Json &json);
    // Compares member by member; aliases count in order, so ["a","b"] differs from ["b","a"].
    bool operator==(const MaterialSummary &) const = default;
};

// The stock of one material in one warehouse.
struct StockSummary {
    qint64 warehouseId = 0;
    QString warehouseName;
    qint64 materialId = 0;
    QString materialCode;
    QString materialName;
    std::optional<QString> specification;
    QString category;
    QString unit;
    double quantity = 0;
    double availableQuantity = 0;
    double minimumStock = 0;
    // Held on its own: changing quantity or minimumStock on a record leaves this flag as it was.
    bool lowStock = false;

    static StockSummary fromJson(const Json &json);
    // The quantities compare as exact doubles, so 0.1 + 0.2 is not equal to 0.3 here.
    bool operator==(const StockSummary &) const = default;
};

// One warehouse as a choice.
struct WarehouseSummary {
    qint64 id = 0;
    std::optional<qint64> siteId;
    std::optional<QString> siteName;
    QString code;
    QString name;

    static WarehouseSummary fromJson(const Json &json);
    bool operator==(const WarehouseSummary &) const = default;
};

// The warehouse counters.
struct WarehouseDashboard {
    qint64 warehouseCount = 0;
    qint64 stockSkuCount = 0;
    qint64 lowStockCount = 0;
    qint64 pendingApprovalCount = 0;
    qint64 pendingExecutionCount = 0;
    double dieselQuantity = 0;

    static WarehouseDashboard fromJson(const Json &json);
    bool operator==(const WarehouseDashboard &) const = default;
};

// One line of a warehouse order.
struct WarehouseOrderItemSummary {
    qint64 id = 0;
    qint64 materialId = 0;
    QString materialCode;
    QString materialName;
    QString unit;
    std::optional<qint64> equipmentId;
    std::optional<QString> equipmentName;
    double requestedQuantity = 0;
    // An approved quantity of 0 is a value and differs from none.
    std::optional<double> approvedQuantity; // none until the line was approved
    std::optional<QString> remark;

    static WarehouseOrderItemSummary fromJson(const Json &json);
    bool operator==(const WarehouseOrderItemSummary &) const = default;
};

// One warehouse order with its lines.
struct WarehouseOrderSummary {
    qint64 id = 0;
    std::optional<qint64> siteId;
    QString orderNo;
    QString type;
    QString status;
    std::optional<qint64> maintenanceOrderId;
    std::optional<QString> maintenanceOrderNo;
    std::optional<qint64> sourceWarehouseId;
    std::optional<QString> sourceWarehouseName;
    std::optional<qint64> targetWarehouseId;
    std::optional<QString> targetWarehouseName;
    qint64 requesterId = 0;
    QString requesterName;
    std::optional<QString> remark;
    std::optional<qint64> executorId;
    std::optional<QString> withdrawalReason;
    // Invalid until set. Comparison goes by instant, so equal moments in different zones match.
    QDateTime createdAt;
    QList<WarehouseOrderItemSummary> items; // required key

    static WarehouseOrderSummary fromJson(const Json &json);
    // Compares the lines too, in order; the same lines in another order make the orders unequal.
    bool operator==(const WarehouseOrderSummary &) const = default;
};

// One stock movement of a warehouse.
struct InventoryLedgerSummary {
    QString materialName;
    QString type;
    double delta = 0;
    // Three independent values: nothing in this type enforces beforeQuantity + delta =
    // afterQuantity.
    double beforeQuantity = 0;
    double afterQuantity = 0;

    static InventoryLedgerSummary fromJson(const Json &json);
    bool operator==(const InventoryLedgerSummary &) const = default;
};

} // namespace tavik
