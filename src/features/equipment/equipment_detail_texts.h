#pragma once

#include "core/api/records/archive_procurement_records.h"
#include "core/api/records/equipment_records.h"

#include <QString>

#include <optional>
#include <variant>

namespace tavik {

// The wording of an equipment's operating hours: engineering hours or workshop runtime.
struct OperatingHoursTexts {
    QString sectionTitle;
    QString totalLabel;
    QString monthLabel;
    QString todayLabel;
    QString dialogTitle;
    QString hoursLabel;
    QString readingLabel;
};
OperatingHoursTexts operatingHoursTexts(bool engineeringHours);

// What an operating-hours dialog sends: this session's hours (0 when the field was left empty
// and a reading was given) and the meter reading, or null.
struct OperatingHoursInput {
    double operatingHours = 0;
    std::optional<double> cumulativeHours;
};
// Reads the two fields under the shared rule of typed numbers. Refused, with the sentence to
// show: a filled field that the rule refuses (its reason when the number is too large or too
// precise), a negative value, or both fields empty ("请正确填写本次时长或累计工时").
struct OperatingHoursReading {
    std::optional<OperatingHoursInput> input;
    QString problem;     // set when input is none
    bool inReading = false; // the problem is the meter reading's, else the hours'
};
OperatingHoursReading readOperatingHours(const QString &hours, const QString &reading);

// The title line and the kind of a location movement.
QString movementTitle(const BusinessLocationHistory &movement);
QString movementLabel(const QString &movementType);

// The two-line text of a related archive under its name, and its kind word.
QString relatedArchiveKind(const EquipmentProcurementMaterial &material, std::optional<qint64> catalogMaterialId);
QString relatedArchiveText(const EquipmentProcurementMaterial &material, std::optional<qint64> catalogMaterialId);

// The grey line under the operating-hours tiles.
QString operatingHoursNote(const EquipmentOperatingMetrics &metrics);

} // namespace tavik
