#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavik {

// A location of the organisation's location tree as attached to an equipment.
struct BusinessLocationSummary {
    qint64 id = 0;
    QString name;
    QString pathCode; // "pathCode", else "path", else ""

    static BusinessLocationSummary fromJson(const Json &json);
    bool operator==(const BusinessLocationSummary &) const = default;
};

// One equipment archive as a list item.
struct EquipmentSummary {
    qint64 id = 0;
    QString code;
    QString name;
    QString equipmentType;
    QString workshop;
    std::optional<QString> usageLocation;
    QString status;
    QString archiveType = QStringLiteral("EQUIPMENT");
    QString archiveApprovalStatus = QStringLiteral("APPROVED");
    std::optional<qint64> siteId;
    std::optional<QString> siteName;
    std::optional<BusinessLocationSummary> currentLocation;
    QString mobilityType = QStringLiteral("FIXED");
    std::optional<QString> model;
    std::optional<QString> manufacturer;
    QStringList aliases; // alias names; always empty for a detail
    std::optional<qint64> catalogMaterialId;

    static EquipmentSummary fromJson(const Json &json);
    // Alias names of a list item: texts, or objects whose "aliasName" is taken; empties dropped.
    static QStringList aliasNames(const Json &json);
    bool operator==(const EquipmentSummary &) const = default;

protected:
    // Reads every summary field except the alias names.
    static void readSummary(const Json &json, EquipmentSummary &out);
};

// Operating hours of an equipment.
struct EquipmentOperatingMetrics {
    QString metricType = QStringLiteral("WORKSHOP_RUNTIME");
    double totalHours = 0;
    double monthHours = 0;
    double todayHours = 0;
    std::optional<QDateTime> lastRecordedAt;

    static EquipmentOperatingMetrics fromJson(const Json &json);
    bool isEngineeringHours() const { return metricType == QLatin1String("ENGINEERING_HOURS"); }
    bool operator==(const EquipmentOperatingMetrics &) const = default;
};

// One photo of an equipment or a material archive.
struct EquipmentImageSummary {
    qint64 id = 0;
    QString imageUrl; // may be relative to the backend origin
    QString imageKind = QStringLiteral("GENERAL");
    QString addedByName;

    static EquipmentImageSummary fromJson(const Json &json);
    bool isStorageLocation() const { return imageKind == QLatin1String("STORAGE_LOCATION"); }
    bool operator==(const EquipmentImageSummary &) const = default;
};

// One maintenance manual file of an equipment.
struct EquipmentManualSummary {
    qint64 id = 0;
    QString fileUrl;
    QString fileName;
    std::optional<qint64> fileSizeBytes;
    std::optional<QString> contentType;
    std::optional<QString> description;
    QString uploadedByName;
    QDateTime uploadedAt;

    static EquipmentManualSummary fromJson(const Json &json);
    bool operator==(const EquipmentManualSummary &) const = default;
};

// One alias of an equipment (detail form: objects with "name").
struct EquipmentAliasSummary {
    QString name;

    static EquipmentAliasSummary fromJson(const Json &json);
    bool operator==(const EquipmentAliasSummary &) const = default;
};

// One unit of the same model as the equipment shown.
struct EquipmentUnitStatus {
    qint64 id = 0;
    QString code;
    QString name;
    QString status;
    QString workshop;
    std::optional<QString> usageLocation;
    bool current = false;

    static EquipmentUnitStatus fromJson(const Json &json);
    bool operator==(const EquipmentUnitStatus &) const = default;
};

// One maintenance order in the history of an equipment.
struct MaintenanceHistoryItem {
    qint64 orderId = 0;
    QString orderNo;
    QString title;
    QString priority;
    QString status;

    static MaintenanceHistoryItem fromJson(const Json &json);
    bool operator==(const MaintenanceHistoryItem &) const = default;
};

// One movement of an equipment between business locations.
struct BusinessLocationHistory {
    std::optional<QString> fromLocationName;
    QString toLocationName;
    QString movementType = QStringLiteral("INITIAL");
    QDateTime effectiveAt;
    std::optional<QString> remark;

    static BusinessLocationHistory fromJson(const Json &json);
    bool operator==(const BusinessLocationHistory &) const = default;
};

// An archive (material, spare part, consumable or equipment) linked to another archive.
struct ArchiveRecordSummary {
    qint64 materialId = 0;
    std::optional<qint64> equipmentId;
    QString code; // "code", else "materialCode"
    QString name; // "name", else "materialName"
    std::optional<QString> specification;
    QString unit;
    QString archiveType = QStringLiteral("MATERIAL");
    QString archiveApprovalStatus = QStringLiteral("APPROVED");

    static ArchiveRecordSummary fromJson(const Json &json);
    bool operator==(const ArchiveRecordSummary &) const = default;
};

// The full equipment archive; stands wherever a summary is expected.
struct EquipmentDetail : EquipmentSummary {
    std::optional<QString> technicalParameters;
    std::optional<QString> lubricantRequirements;
    std::optional<QString> maintenanceCycle;
    std::optional<QString> installationPosition;
    std::optional<QString> manualUrl;
    std::optional<QString> operationVideoUrl;
    std::optional<QString> archiveRemark;
    std::optional<qint64> equipmentCategoryId;
    std::optional<qint64> workshopId;
    std::optional<qint64> usageLocationId;
    QList<EquipmentAliasSummary> aliasRecords; // key "aliases"
    QList<EquipmentImageSummary> images;
    QList<EquipmentManualSummary> manuals;
    QList<MaintenanceHistoryItem> maintenanceHistory; // required key
    QList<ArchiveRecordSummary> relatedArchives;
    QList<EquipmentUnitStatus> sameModelUnits;
    EquipmentOperatingMetrics operatingMetrics;
    std::optional<BusinessLocationSummary> homeLocation;
    std::optional<BusinessLocationSummary> installationLocation;
    QList<BusinessLocationHistory> locationHistory;

    static EquipmentDetail fromJson(const Json &json);
    bool operator==(const EquipmentDetail &) const = default;
};

} // namespace tavik
