#pragma once

#include <QDateTime>
#include <QString>

namespace tavik {

// Display words of the codes of a procurement request. Codes are compared exactly; a code
// outside a table comes back unchanged.
QString procurementStatusLabel(const QString &code);
QString shippingModeLabel(const QString &code);
QString warehouseStatusLabel(const QString &code);

// "2024-03-05 08:07", written in the time zone the moment carries (a UTC time stays UTC).
QString dateTime(const QDateTime &moment);
// The date part of the same form: "2024-03-05".
QString dateText(const QDateTime &moment);

} // namespace tavik
