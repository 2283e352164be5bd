#include "core/data_collection/collection_value.h"

#include "core/text/user_number.h"

#include <QRegularExpression>

#include <cmath>

namespace tavik {

Json collectionNumberValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::string();
    if (trimmed.contains(u',')) {
        // Commas between groups of three digits are thousands separators, as the sheet reads
        // them; any other comma leaves the text as typed.
        if (!parseGroupedUserNumber(trimmed)) return trimmed.toStdString();
        QString plain = trimmed;
        plain.remove(u',');
        return collectionNumberValue(plain);
    }

    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9a-fA-F]+$"));
    static const QRegularExpression real(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));

    bool ok = false;
    if (decimal.match(trimmed).hasMatch()) {
        const qint64 value = trimmed.toLongLong(&ok, 10);
        if (ok) return static_cast<std::int64_t>(value);
    } else if (hex.match(trimmed).hasMatch()) {
        const qint64 value = trimmed.mid(2).toLongLong(&ok, 16);
        if (ok) return static_cast<std::int64_t>(value);
    }
    if (real.match(trimmed).hasMatch()) {
        const double value = trimmed.toDouble(&ok);
        if (ok && std::isfinite(value)) return value;
    }
    return trimmed.toStdString();
}

} // namespace tavik
