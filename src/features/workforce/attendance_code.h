#pragma once

#include "core/ids/client_ids.h"
#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavik::attendance {

// The rotating attendance code: the text changes with every 30-second bucket since the epoch.
inline constexpr qint64 BucketMillis = 30'000;
// A shown code is valid this long after it was issued.
inline constexpr qint64 SessionSeconds = 600;

inline constexpr char SessionsPath[] = "/api/v1/field-operations/hr/attendance/qr-sessions";
inline constexpr char ScansPath[] = "/api/v1/field-operations/hr/attendance/qr-scans";
inline constexpr char DecisionPath[] = "/api/v1/field-operations/hr/attendance/qr-scans/decision";
inline constexpr char DashboardPath[] = "/api/v1/field-operations/hr/attendance/qr-dashboard";

qint64 bucketAt(qint64 epochMillis);
// The first 16 lowercase hexadecimal digits of SHA-256("{token}:{bucket}").
QString rotation(const QString &token, qint64 bucket);
// The compact JSON text of the code at a time, keys in their fixed order; a key that the
// session record lacks is written as null, values keep their JSON type.
QString payload(const Json &record, qint64 epochMillis);

// 32 random bytes as unpadded base64url (43 characters).
QString randomToken(RandomSource &random);
// "{prefix}-{micros}-{hex}" with an 8-digit lowercase hexadecimal random part.
QString clientId(const ClientIds &ids, const QString &prefix);

// Seconds until the text changes: 30 down to 1.
int refreshCountdown(qint64 epochMillis);
// Whole seconds from now to `expiresAt` (its fraction dropped), limited to 0..600; a time
// that does not parse gives 0.
qint64 remainingSeconds(qint64 epochMillis, const QString &expiresAt);
QString remainingText(qint64 seconds);

// Labels of the attendance page.
QString punchLabel(const QString &punchType);
QString statusLabel(const QString &status);
QString shiftLabel(const QString &shiftCode);
// "HH:mm:ss" in local time; "--" for null; text that does not parse unchanged.
QString timeText(const Json &value);

// The session record of one issued code (keys in their fixed order).
struct IssueChoice {
    QString punchType;
    Json locationId;
    Json locationName;
};
Json sessionRecord(const Json &dashboard, qint64 siteId, qint64 issuerId, bool randomCheck, const IssueChoice &choice,
                   const QString &clientSessionId, const QString &qrToken, const QDateTime &nowUtc);
// The body sent for a session: a subset of the record in its own order.
Json sessionBody(const Json &record);

// The local checks of a pasted code against the member's assignment; the refusal message, or
// none when the code may be sent.
std::optional<QString> scanRefusal(const QString &text, const Json &assignment, qint64 siteId);
Json scanBody(const QString &text, const QString &clientScanId, qint64 userId, const QDateTime &nowUtc);

} // namespace tavik::attendance
