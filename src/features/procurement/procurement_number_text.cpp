/*
 * Writes quantities and prices, one form for display and one that keeps the exact value.
 */
#include "features/procurement/procurement_number_text.h"

#include <charconv>
#include <cmath>

namespace tavik {

QString procurementNumberText(double value)
{
    // The finite test and the bound keep the qint64 cast in range.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

QString procurementFieldText(double value)
{
    const QString shown = procurementNumberText(value);
    bool ok = false;
    if (shown.toDouble(&ok) == value && ok) return shown;
    // In fixed form the largest double has 309 digits.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer, int(end - buffer));
}

} // namespace tavik
