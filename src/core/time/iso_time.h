#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavik {

// A parsed ISO-8601 instant with its full sub-second precision.
struct IsoInstant {
    qint64 micros = 0;  // microseconds since the epoch
    bool hasZone = false; // Z or an offset was given; otherwise the text was local time
    QDateTime toDateTime() const; // UTC when a zone was given, local otherwise
};

// Reads an ISO-8601 date ("2024-05-01") or date-time ("2024-05-01T08:30", "…T08:30:15.123456Z",
// "… 08:30:15+08:00", "…+0800", "…+08"); "T" or a space between date and time; without a zone
// the time is local. Empty or malformed text gives none.
std::optional<IsoInstant> parseIsoInstant(QStringView text);
std::optional<QDateTime> parseIsoDateTime(QStringView text);

// ISO-8601 text of a time: UTC times end in "Z", local ones carry no zone; milliseconds are
// always written, microseconds when `micros` adds any ("2024-05-01T08:30:15.123456Z").
QString formatIso(const QDateTime &time);
QString formatIsoMicros(qint64 microsSinceEpoch, bool utc = true);
// Always UTC with "Z", for times sent to the backend.
QString formatIsoUtc(const QDateTime &time);

// The instant at which the computer's clock shows `time` on `day`: the earlier of the two where
// the hour repeats (daylight saving ends), none where the zone skips that time (it starts).
std::optional<QDateTime> localWallTime(const QDate &day, const QTime &time);
// The sentence shown when a typed or picked time does not exist on its day.
QString noSuchLocalTimeText();

// Business date "yyyy-MM-dd".
QString formatDate(const QDate &date);
std::optional<QDate> parseDate(QStringView text);

} // namespace tavik
