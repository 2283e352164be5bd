#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tavik {

// A sheet of the data center: its business date and shift ("DAY" or "NIGHT"). The day shift runs
// from 06:00 to 17:59 and the night from 18:00 to 05:59; a night belongs to the date it began on,
// so at 02:00 the night of the day before is still the one worked. The one rule for the
// controller, the preload and offline reads.
struct DataCenterShift {
    static constexpr int dayStartHour = 6;
    static constexpr int nightStartHour = 18;

    QDate businessDate;
    QString shift;

    // The shift worked at a local moment.
    static DataCenterShift at(const QDateTime &local);
    // The shifts worked from `local` on for `seconds`, in order, the first being at(local).
    static QList<DataCenterShift> within(const QDateTime &local, qint64 seconds);

    // "2026-03-05 NIGHT".
    QString text() const;
    bool operator==(const DataCenterShift &other) const = default;
};

} // namespace tavik
