/*
 * Tells which shift is worked at a local time and lists the ones that follow: within() takes its
 * first entry from at(), then walks the calendar over both start hours until one lies past the
 * end.
 */
#include "core/data_center/data_center_shift.h"

#include "core/time/iso_time.h"

#include <utility>

namespace tavik {

namespace {

const QString kDay = QStringLiteral("DAY");
const QString kNight = QStringLiteral("NIGHT");

} // namespace

DataCenterShift DataCenterShift::at(const QDateTime &local)
{
    const QDate day = local.date();
    const int hour = local.time().hour();
    if (hour < dayStartHour) return {day.addDays(-1), kNight};
    if (hour < nightStartHour) return {day, kDay};
    return {day, kNight};
}

QList<DataCenterShift> DataCenterShift::within(const QDateTime &local, qint64 seconds)
{
    QList<DataCenterShift> out{at(local)};
    const QDateTime end = local.addSecs(seconds);
    // Each later shift from its start: the day's at 06:00 and the night's at 18:00, local time.
    for (QDate day = out.first().businessDate;; day = day.addDays(1)) {
        for (const auto &[hour, shift] : {std::pair{dayStartHour, kDay}, std::pair{nightStartHour, kNight}}) {
            const QDateTime start(day, QTime(hour, 0));
            // Starts up to `local` are already covered by the first entry.
            if (start <= local) continue;
            // The end counts: from 17:00, 3600 seconds still take in the night of 18:00.
            if (start > end) return out;
            out.append({day, shift});
        }
    }
}

QString DataCenterShift::text() const
{
    return formatDate(businessDate) + QLatin1Char(' ') + shift;
}

} // namespace tavik
