/*
 * Value types for an archive's stock, purchase prices and procurement lines, plus the materials
 * linked to an equipment. They own their data, are created through the static fromJson readers and
 * compare member by member. A std::optional member keeps "not given" distinct from zero or empty
 * text, while plain members start from the initialisers written here.
 */
#pragma once

#include "core/api/records/procurement_records.h"
#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavik {

// The stock of an archive in one warehouse.
struct ArchiveStockLocation {
    QString warehouseName;
    double quantity = 0;
    double availableQuantity = 0;

    static ArchiveStockLocation fromJson(const Json &json);
    // The defaulted comparison tests the doubles exactly, without tolerance: a quantity computed
    // as 0.1 + 0.2 does not equal one read as 0.3.
    bool operator==(const ArchiveStockLocation &) const = default;
};

// One procurement request line for an archive, with where it stands.
struct ArchiveProcurementLine {
    qint64 requestId = 0;
    QString requestNo;
    QString status;
    std::optional<QString> procurementChannel;
    double requestedQuantity = 0;
    // Empty and 0 are different states here, also for operator==. A line with 5 requested and 0
    // approved is not equal to one with 5 requested and no approved value, so test the optional
    // before using it.
    std::optional<double> approvedQuantity;
    std::optional<double> actualQuantity;
    std::optional<QString> supplierName;
    std::optional<QString> shippingMode;
    std::optional<QString> carrierName;
    std::optional<QString> trackingNo;
    std::optional<QString> billOfLadingNo;
    std::optional<QString> vesselName;
    std::optional<QString> voyageNo;
    std::optional<QString> containerNo;
    std::optional<QDateTime> estimatedArrivalDate;
    std::optional<QString> inboundOrderNo;
    std::optional<QString> latestEventTitle;

    static ArchiveProcurementLine fromJson(const Json &json);
    bool operator==(const ArchiveProcurementLine &) const = default;
};

// Stock, prices and procurement of one archive.
struct ArchiveProcurementOverview {
    QString unit;
    double totalStock = 0;
    double availableStock = 0;
    double totalInbound = 0;
    double totalIssued = 0;
    QList<ArchiveStockLocation> stockLocations;
    QList<ProcurementPrice> recentPrices;
    QList<ArchiveProcurementLine> activeProcurements;
    QList<ArchiveProcurementLine> procurementHistory;

    static ArchiveProcurementOverview fromJson(const Json &json);
    bool operator==(const ArchiveProcurementOverview &) const = default;
};

// One material archive related to an equipment, with its last purchase and replacement.
struct EquipmentProcurementMaterial {
    qint64 materialId = 0;
    QString materialCode;
    QString materialName;
    std::optional<QString> specification;
    QString unit;
    std::optional<double> latestPrice;
    std::optional<QString> latestSupplier;
    // Must match the fallback that fromJson passes for the same key, as must the approval status
    // below.
    QString archiveType = QStringLiteral("MATERIAL");
    QString archiveApprovalStatus = QStringLiteral("APPROVED");
    std::optional<qint64> equipmentId;
    std::optional<QDateTime> relatedAt;
    qint64 replacementCount = 0;
    std::optional<QDateTime> latestReplacedAt;

    static EquipmentProcurementMaterial fromJson(const Json &json);
    bool operator==(const EquipmentProcurementMaterial &) const = default;
};

} // namespace tavik
