#include "core/text/user_number.h"

#include <QLocale>

#include <cmath>

namespace tavik {

namespace {

QLocale strictC()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return c;
}

} // namespace

std::optional<double> parseUserNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = strictC().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<qint64> parseUserInteger(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 value = strictC().toLongLong(trimmed, &ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace tavik
