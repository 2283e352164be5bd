/*
 * Turns numbers and times into display text; numbers ignore the system locale, while times are
 * shown in local time.
 */
#include "widgets/archive_text.h"

#include <QLocale>

#include <cmath>

namespace tavik {

QString archiveNumberText(double value)
{
    if (!std::isfinite(value)) return QString::number(value);
    // The bound keeps the cast within qint64's range: 12.0 becomes "12" here, while 12.5 falls
    // through to "12.50".
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15) {
        // "-0" would read oddly; a negative zero is written as zero.
        return QString::number(qint64(value == 0.0 ? 0.0 : value));
    }
    return QLocale::c().toString(value, 'f', 2);
}

QString archiveDateTimeText(const QDateTime &time)
{
    if (!time.isValid()) return {};
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString postDateTimeText(const QDateTime &time)
{
    if (!time.isValid()) return {};
    return time.toLocalTime().toString(QStringLiteral("M-dd HH:mm"));
}

} // namespace tavik
