#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

#include <ctime>
#include <optional>

namespace tavik::testing {

// The computer's time zone (TZ) set for the life of the object, restored afterwards.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const QByteArray &zone) : m_before(qgetenv("TZ")) { set(zone); }
    ~TimeZoneScope()
    {
        if (m_before.isNull()) qunsetenv("TZ");
        else qputenv("TZ", m_before);
        tzset();
    }
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

    static void set(const QByteArray &zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray m_before;
};

// The first day from `from` to `to` on which the computer's zone skips `time` (daylight saving
// starting), as the toolkit itself judges it.
inline std::optional<QDate> firstDaySkipping(const QTime &time, const QDate &from, const QDate &to)
{
    for (QDate day = from; day <= to; day = day.addDays(1))
        if (!QDateTime(day, time).isValid()) return day;
    return std::nullopt;
}

} // namespace tavik::testing
