/*
 * Defines the value types for procurement: prices, request lines, timeline events, requests,
 * counters and requests for new archives. They nest by value, so copying a request copies its
 * lines and their price history as well. A std::optional field separates "not sent" from a real
 * value such as 0 or empty text; a plain field is either required by the reader or given a
 * default. The defaulted comparisons go through the nested lists too, so two requests are equal
 * only when their lines and events match.
 */
#pragma once

#include "core/api/records/equipment_records.h"
#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavik {

// Shared by the field defaults below and by the readers, so a default-built record and one read
// without a name show the same text. Being inline, it is one object across the program.
inline const QString kUnknownRequesterName = QStringLiteral("未知申请人");

// One past purchase of a material.
struct ProcurementPrice {
    double unitPrice = 0;
    std::optional<QString> supplierName;
    std::optional<double> purchasedQuantity;
    std::optional<QString> currencyCode;
    std::optional<QString> purchaseOrderNo;
    // A default-built price holds an invalid QDateTime here; fromJson sets it from a required key.
    QDateTime purchasedAt;

    static ProcurementPrice fromJson(const Json &json);
    // Compares the doubles exactly, without a tolerance, so 0.1 + 0.2 and 0.3 count as different
    // prices.
    bool operator==(const ProcurementPrice &) const = default;
};

// One line of a procurement request.
struct ProcurementRequestItemSummary {
    qint64 id = 0;
    qint64 materialId = 0;
    QString materialCode;
    QString materialName;
    std::optional<QString> specification;
    QString unit;
    std::optional<qint64> equipmentId;
    std::optional<QString> equipmentName;
    double requestedQuantity = 0;
    // Test for a value before use: empty means no approved figure was sent, which is not the same
    // as 0.
    std::optional<double> approvedQuantity;
    std::optional<double> expectedUnitPrice;
    std::optional<double> actualQuantity;
    std::optional<double> actualUnitPrice;
    std::optional<QString> supplierName;
    std::optional<QString> currencyCode;
    std::optional<QString> purchaseOrderNo;
    std::optional<QString> remark;
    // Must agree with the fallback text in fromJson, or a default-built line would differ from one
    // read without the key.
    QString archiveApprovalStatus = QStringLiteral("APPROVED");
    QList<ProcurementPrice> priceHistory; // required key

    static ProcurementRequestItemSummary fromJson(const Json &json);
    bool operator==(const ProcurementRequestItemSummary &) const = default;
};

// One entry of a request's timeline.
struct ProcurementEventSummary {
    QString title;
    std::optional<QString> detail;
    std::optional<QString> actorName;
    QDateTime occurredAt;

    static ProcurementEventSummary fromJson(const Json &json);
    bool operator==(const ProcurementEventSummary &) const = default;
};

// One procurement request, from the user's draft to the inbound transfer.
struct ProcurementRequestSummary {
    qint64 id = 0;
    QString requestNo;
    // Kept as the raw code. The reader accepts any text, so code that switches on it has to cope
    // with unknown values.
    QString status;
    QString urgency;
    std::optional<qint64> siteId;
    std::optional<QString> siteName;
    qint64 requesterId = 0;
    // Always holds some text after reading. Identify the requester by requesterId, since the
    // placeholder is the same for every unnamed one.
    QString requesterName = kUnknownRequesterName;
    std::optional<qint64> purchaserId;
    std::optional<QString> purchaserName;
    std::optional<qint64> logisticsAssigneeId;
    std::optional<QString> logisticsAssigneeName;
    std::optional<QString> procurementChannel;
    std::optional<QString> channelChangeReason;
    std::optional<QString> reason;
    std::optional<QString> shippingMode;
    std::optional<QString> carrierName;
    std::optional<QString> trackingNo;
    std::optional<QString> billOfLadingNo;
    std::optional<QString> vesselName;
    std::optional<QString> voyageNo;
    std::optional<QString> containerNo;
    std::optional<QDateTime> loadingDate;
    std::optional<QDateTime> estimatedArrivalDate;
    std::optional<QString> transportRemark;
    std::optional<QString> inboundOrderNo;
    std::optional<QString> inboundOrderStatus;
    std::optional<QString> withdrawnByName;
    std::optional<QString> withdrawalReason;
    bool archiveApprovalBlocked = false;
    // Empty both when the key is absent and when an empty list is sent.
    QStringList pendingArchiveNames;
    QList<ProcurementRequestItemSummary> items; // required key
    QList<ProcurementEventSummary> events;

    static ProcurementRequestSummary fromJson(const Json &json);
    bool operator==(const ProcurementRequestSummary &) const = default;
};

// The procurement counters.
struct ProcurementDashboard {
    qint64 draftItemCount = 0;
    qint64 pendingApprovalCount = 0;
    qint64 pendingPurchaseCount = 0;
    qint64 purchasingCount = 0;
    // Along with inboundPendingCount, 0 here can also mean that the counter was not sent.
    qint64 transportCount = 0;
    qint64 inboundPendingCount = 0;
    qint64 completedCount = 0;
    qint64 pendingMaterialRequestCount = 0;

    static ProcurementDashboard fromJson(const Json &json);
    bool operator==(const ProcurementDashboard &) const = default;
};

// One request for a new material or equipment archive.
struct NewMaterialRequestSummary {
    qint64 id = 0;
    std::optional<qint64> siteId;
    std::optional<QString> siteName;
    QString requesterName = kUnknownRequesterName;
    QString name;
    std::optional<QString> specification;
    QString category;
    QString unit;
    QString reason;
    QString status;
    // Must match the fallback used by fromJson for a missing type.
    QString archiveType = QStringLiteral("MATERIAL");
    QList<ArchiveRecordSummary> relatedArchives;

    static NewMaterialRequestSummary fromJson(const Json &json);
    bool operator==(const NewMaterialRequestSummary &) const = default;
};

} // namespace tavik
