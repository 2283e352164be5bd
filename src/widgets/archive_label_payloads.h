#pragma once

#include <QString>

namespace tavik {

// The one-line texts of the archive labels' QR codes: prefix, id in decimal digits, ":" and
// the code as stored (no escaping; a code holding ":" stays as it is).
QString equipmentLabelPayload(qint64 equipmentId, const QString &code); // "TAVIK:EQUIPMENT:12:ZXB-001"
QString materialLabelPayload(qint64 materialId, const QString &code);   // "TAVIK:MATERIAL:12:M-001"
QString archiveLabelPayload(qint64 materialId, const QString &code);    // "TAVIK:ARCHIVE:12:M-001"

} // namespace tavik
