/*
 * Turns ISO 8601 text into microseconds since the epoch and back, and maps a local wall time to an
 * instant. The parser moves one cursor through the text with two small helpers, checks the date
 * and time, then applies the written offset or, without one, the local zone. QDateTime holds only
 * milliseconds, so the finer digits are carried beside it in both directions. Text that does not
 * parse gives nullopt.
 */
#include "core/time/iso_time.h"

#include "core/time/clock.h"

#include <QTimeZone>

#include <limits>

namespace tavik {

namespace {

// Takes exactly `count` ASCII digits; on failure both the cursor and `out` keep their values.
bool readDigits(QStringView s, qsizetype &pos, int count, int &out)
{
    if (pos + count > s.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
    }
    pos += count;
    out = v;
    return true;
}

// Advances only on a match, so a caller can treat the character as optional or, by testing the
// result, as required.
bool expect(QStringView s, qsizetype &pos, QChar c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

QDateTime IsoInstant::toDateTime() const
{
    // Floor division keeps instants before 1970 in order: -1 microsecond becomes -1 ms, where
    // plain division would give 0.
    const qint64 ms = Clock::floorDiv(micros, 1000);
    return hasZone ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime::fromMSecsSinceEpoch(ms);
}

std::optional<IsoInstant> parseIsoInstant(QStringView text)
{
    const QStringView s = text.trimmed();
    if (s.isEmpty()) return std::nullopt;
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0;
    bool negativeYear = false;
    if (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-')) {
        negativeYear = s[0] == QLatin1Char('-');
        ++pos;
        // A signed year takes exactly six digits, as in "+012024"; an unsigned one takes four.
        if (!readDigits(s, pos, 6, year)) return std::nullopt;
    } else if (!readDigits(s, pos, 4, year)) {
        return std::nullopt;
    }
    if (negativeYear) year = -year;
    // The first dash settles the form: "2024-05-01" needs both dashes, "20240501" has neither.
    const bool dashed = expect(s, pos, QLatin1Char('-'));
    if (!readDigits(s, pos, 2, month)) return std::nullopt;
    if (dashed && !expect(s, pos, QLatin1Char('-'))) return std::nullopt;
    if (!readDigits(s, pos, 2, day)) return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    qint64 fractionMicros = 0;
    bool hasZone = false;
    int offsetSeconds = 0;
    // A date alone skips this block and stands for local midnight.
    if (pos < s.size()) {
        if (s[pos] != QLatin1Char('T') && s[pos] != QLatin1Char('t') && s[pos] != QLatin1Char(' '))
            return std::nullopt;
        ++pos;
        if (!readDigits(s, pos, 2, hour)) return std::nullopt;
        const bool colon = expect(s, pos, QLatin1Char(':'));
        if (!readDigits(s, pos, 2, minute)) return std::nullopt;
        // After "12:30" only another colon introduces seconds; after "1230" a digit does.
        const bool hasSeconds = colon ? expect(s, pos, QLatin1Char(':'))
                                      : (pos < s.size() && s[pos].isDigit());
        if (hasSeconds) {
            if (!readDigits(s, pos, 2, second)) return std::nullopt;
            if (pos < s.size() && (s[pos] == QLatin1Char('.') || s[pos] == QLatin1Char(','))) {
                ++pos;
                int digits = 0;
                qint64 value = 0;
                while (pos < s.size() && s[pos].isDigit()) {
                    // Digits past the sixth are consumed but not counted, so a longer fraction is
                    // cut, not rounded, and `value` cannot overflow.
                    if (digits < 6) value = value * 10 + (s[pos].unicode() - '0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0) return std::nullopt;
                // Scales a short fraction up to microseconds: ".5" reads as 5 and becomes 500000.
                for (int i = digits; i < 6; ++i) value *= 10;
                fractionMicros = value;
            }
        }
        if (hour > 24 || minute > 59 || second > 59) return std::nullopt;
        // Hour 24 is accepted only as the exact end of the day, 24:00:00.
        if (hour == 24 && (minute != 0 || second != 0 || fractionMicros != 0)) return std::nullopt;
        if (pos < s.size()) {
            if (s[pos] == QLatin1Char('Z') || s[pos] == QLatin1Char('z')) {
                ++pos;
                hasZone = true;
            } else if (s[pos] == QLatin1Char('+') || s[pos] == QLatin1Char('-')) {
                const int sign = s[pos] == QLatin1Char('-') ? -1 : 1;
                ++pos;
                int oh = 0, om = 0;
                if (!readDigits(s, pos, 2, oh)) return std::nullopt;
                const bool offsetColon = expect(s, pos, QLatin1Char(':'));
                // Offset minutes may be left out: "+08", "+0800" and "+08:00" all give 28800
                // seconds, but a colon must be followed by minutes.
                if (offsetColon || (pos < s.size())) {
                    if (!readDigits(s, pos, 2, om)) return std::nullopt;
                }
                if (oh > 23 || om > 59) return std::nullopt;
                offsetSeconds = sign * (oh * 3600 + om * 60);
                hasZone = true;
            }
        }
        // Refuses trailing characters, including a zone marker that none of the branches above
        // consumed.
        if (pos != s.size()) return std::nullopt;
    }

    IsoInstant out;
    out.hasZone = hasZone;
    const bool endOfDay = hour == 24;
    const QTime time(endOfDay ? 0 : hour, minute, second);
    // QTime has no hour 24, so 24:00 on 31 December becomes 00:00 on 1 January.
    const QDate effectiveDate = endOfDay ? date.addDays(1) : date;
    qint64 baseMs;
    if (hasZone) {
        // The written time is taken as UTC and the offset subtracted: 08:00+08:00 gives 00:00 UTC.
        baseMs = QDateTime(effectiveDate, time, Qt::UTC).toMSecsSinceEpoch() - qint64(offsetSeconds) * 1000;
    } else {
        const QDateTime local(effectiveDate, time);
        if (!local.isValid()) return std::nullopt;
        baseMs = local.toMSecsSinceEpoch();
    }
    // Beyond about 292,000 years from 1970 the instant has no microsecond count.
    constexpr qint64 kMaxMillis = std::numeric_limits<qint64>::max() / 1000 - 1;
    if (baseMs > kMaxMillis || baseMs < -kMaxMillis) return std::nullopt;
    out.micros = baseMs * 1000 + fractionMicros;
    return out;
}

std::optional<QDateTime> parseIsoDateTime(QStringView text)
{
    const auto instant = parseIsoInstant(text);
    if (!instant) return std::nullopt;
    return instant->toDateTime();
}

QString formatIsoMicros(qint64 microsSinceEpoch, bool utc)
{
    const qint64 ms = Clock::floorDiv(microsSinceEpoch, 1000);
    // Because `ms` was floored, the remainder is 0 to 999 even before 1970: -1 splits into -1 ms
    // and 999 microseconds.
    const int extraMicros = int(microsSinceEpoch - ms * 1000);
    const QDateTime dt = utc ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime::fromMSecsSinceEpoch(ms);
    // Years outside 1..9999 take the expanded form (sign and six digits) that
    // parseIsoInstant reads back.
    const int year = dt.date().year();
    QString out = year >= 1 && year <= 9999
        ? dt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        : QStringLiteral("%1%2").arg(year < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                  .arg(qAbs(year), 6, 10, QLatin1Char('0'))
              + dt.toString(QStringLiteral("-MM-dd'T'HH:mm:ss.zzz"));
    // Three padded digits extend the millisecond fraction: 123 ms and 45 microseconds give
    // ".123045".
    if (extraMicros != 0) out += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    if (utc) out += QLatin1Char('Z');
    return out;
}

QString formatIso(const QDateTime &time)
{
    // A time not recognized as UTC here, even one with its own zone or offset, is written as local
    // time without a zone mark.
    const bool utc = time.timeSpec() == Qt::UTC || (time.timeSpec() == Qt::TimeZone && time.timeZone().id() == QByteArrayLiteral("UTC"));
    return formatIsoMicros(time.toMSecsSinceEpoch() * 1000, utc);
}

QString formatIsoUtc(const QDateTime &time)
{
    return formatIsoMicros(time.toMSecsSinceEpoch() * 1000, true);
}

std::optional<QDateTime> localWallTime(const QDate &day, const QTime &time)
{
    // Try every offset the zone uses within a day of that wall time.
    const qint64 wall = QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch();
    std::optional<QDateTime> earliest;
    for (const qint64 hours : {-24, 0, 24}) {
        const qint64 near = wall + hours * 3600 * 1000;
        const int offset = QDateTime::fromMSecsSinceEpoch(near, Qt::LocalTime).offsetFromUtc();
        // `wall` is the clock reading taken as UTC, so 02:30 with an offset of +1 hour gives the
        // candidate 01:30 UTC.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(wall - qint64(offset) * 1000, Qt::LocalTime);
        // A candidate counts only if it converts back to the same wall time. When clocks go back
        // two can match and the earlier wins; when they skip the time none does, and the result
        // stays empty.
        if (at.date() == day && at.time() == time && (!earliest || at < *earliest)) earliest = at;
    }
    return earliest;
}

QString noSuchLocalTimeText()
{
    return QStringLiteral("所填时间因夏令时调整当天不存在，请核对");
}

QString formatDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDate> parseDate(QStringView text)
{
    // The day must exist in the calendar, so "2024-02-30" gives nullopt.
    const QDate d = QDate::fromString(text.trimmed().toString(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

} // namespace tavik
