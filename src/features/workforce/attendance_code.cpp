/*
 * Builds and checks the JSON texts behind attendance by QR code, and the labels that go with them.
 * sessionRecord() makes the record of one issued code, sessionBody() picks from it what is sent,
 * and payload() turns the same record and a time into the text that is shown. On the other side,
 * scanRefusal() compares such a text with the member's own assignment before scanBody() wraps it
 * for sending. Times, ids and random values come in from outside, so the same inputs give the same
 * result.
 */
#include "features/workforce/attendance_code.h"

#include "core/time/clock.h"
#include "core/time/iso_time.h"
#include "l10n/template_text.h"

#include <QCryptographicHash>
#include <QTimeZone>

namespace tavik::attendance {

namespace {

// A missing key and a parent that is not an object both give null, so callers can chain lookups
// without testing each level.
Json valueOr(const Json &object, const char *key)
{
    if (!object.is_object()) return Json();
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

} // namespace

qint64 bucketAt(qint64 epochMillis)
{
    // Floor division keeps the buckets equally long on both sides of zero: 95,000 ms falls in
    // bucket 3, which runs from 90,000 to 119,999, and -1 ms falls in bucket -1, not 0.
    return Clock::floorDiv(epochMillis, BucketMillis);
}

QString rotation(const QString &token, qint64 bucket)
{
    const QByteArray source = (token + QLatin1Char(':') + QString::number(bucket)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex().left(16));
}

QString payload(const Json &record, qint64 epochMillis)
{
    // The bucket is worked out once and used for both the "bucket" field and the rotation. Two
    // separate readings of the time could straddle a boundary and give a pair that does not match.
    const qint64 bucket = bucketAt(epochMillis);
    const Json token = valueOr(record, "qrToken");
    Json out = Json::object();
    out["kind"] = "TAVIK_ATTENDANCE";
    out["v"] = 1;
    for (const char *key : {"clientSessionId", "siteId", "issuerId", "teamOrgUnitId", "shiftCode", "supervisorId",
                            "sessionType", "punchType", "locationId"})
        out[key] = valueOr(record, key);
    out["token"] = token;
    out["bucket"] = bucket;
    // The hash needs text, so a token that is not a string goes in as its JSON text, while the
    // "token" field keeps the original type.
    out["rotation"] = toStd(rotation(token.is_string() ? toQString(token.get<std::string>()) : jsonTextForm(token), bucket));
    return toQString(dumpJson(out));
}

QString randomToken(RandomSource &random)
{
    // The bytes start out uninitialised, which is fine only because the loop overwrites each one
    // before they are encoded.
    QByteArray bytes(32, Qt::Uninitialized);
    for (char &b : bytes) b = char(random.below(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString clientId(const ClientIds &ids, const QString &prefix)
{
    return ids.hexId(prefix);
}

int refreshCountdown(qint64 epochMillis)
{
    const qint64 seconds = Clock::floorDiv(epochMillis, 1000);
    // The double remainder keeps the result within 1 to 30 for negative times too. At 95 s the
    // remainder is 5 and 25 s are left, which ends at 120 s, exactly where bucketAt() moves on.
    return int(30 - (seconds % 30 + 30) % 30);
}

qint64 remainingSeconds(qint64 epochMillis, const QString &expiresAt)
{
    const std::optional<QDateTime> expires = parseIsoDateTime(expiresAt);
    if (!expires) return 0;
    // Dropping the fraction of the expiry can cost a second: an expiry at 600,900 ms counts as
    // 600,000, so at 500 ms the difference is 599,500 ms and the result 599. A time past the
    // expiry gives 0 through the clamp.
    const qint64 expiresMillis = Clock::floorDiv(expires->toMSecsSinceEpoch(), 1000) * 1000;
    const qint64 diff = (expiresMillis - epochMillis) / 1000; // whole seconds, toward zero
    return std::clamp<qint64>(diff, 0, SessionSeconds);
}

QString remainingText(qint64 seconds)
{
    // 599 seconds read as 9 minutes and 59 seconds; the numbers are not padded with zeros.
    return TemplateText::fill(QStringLiteral("本次出码剩余 %1分%2秒"), seconds / 60, seconds % 60);
}

QString punchLabel(const QString &punchType)
{
    if (punchType == QLatin1String("CLOCK_IN")) return QStringLiteral("上班打卡");
    if (punchType == QLatin1String("CLOCK_OUT")) return QStringLiteral("下班打卡");
    if (punchType == QLatin1String("RANDOM_CHECK")) return QStringLiteral("随机现场核验");
    return punchType;
}

QString statusLabel(const QString &status)
{
    if (status == QLatin1String("WAITING_SESSION")) return QStringLiteral("等待同步");
    if (status == QLatin1String("PENDING_CONFIRMATION")) return QStringLiteral("待中方确认");
    if (status == QLatin1String("CONFIRMED")) return QStringLiteral("已生效");
    if (status == QLatin1String("REJECTED")) return QStringLiteral("已驳回");
    if (status == QLatin1String("INVALID")) return QStringLiteral("无效");
    return status;
}

// Only NIGHT is tested, so an empty or unknown code reads as the day shift.
QString shiftLabel(const QString &shiftCode)
{
    return shiftCode == QLatin1String("NIGHT") ? QStringLiteral("夜班") : QStringLiteral("白班");
}

QString timeText(const Json &value)
{
    if (value.is_null()) return QStringLiteral("--");
    const QString text = jsonTextForm(value);
    const std::optional<QDateTime> time = parseIsoDateTime(text);
    if (!time) return text;
    return time->toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

Json sessionRecord(const Json &dashboard, qint64 siteId, qint64 issuerId, bool randomCheck, const IssueChoice &choice,
                   const QString &clientSessionId, const QString &qrToken, const QDateTime &nowUtc)
{
    const Json assignment = valueOr(dashboard, "assignment");
    const Json issuerKind = valueOr(dashboard, "issuerKind");
    Json r = Json::object();
    r["clientSessionId"] = toStd(clientSessionId);
    r["siteId"] = siteId;
    r["issuerId"] = issuerId;
    r["issuerKind"] = issuerKind;
    // The team, shift and supervisor are copied from the dashboard's assignment; without one they
    // become null and the keys remain.
    for (const char *key : {"teamOrgUnitId", "teamName", "shiftCode", "supervisorId", "supervisorName"})
        r[key] = valueOr(assignment, key);
    r["sessionType"] = randomCheck ? "RANDOM_CHECK" : "ROUTINE";
    // A random check overrides the punch type of the choice, so the dialog need not ask for one.
    r["punchType"] = randomCheck ? std::string("RANDOM_CHECK") : toStd(choice.punchType);
    r["locationId"] = choice.locationId;
    r["locationName"] = choice.locationName;
    r["qrToken"] = toStd(qrToken);
    r["clientStartedAt"] = toStd(formatIsoUtc(nowUtc));
    r["expiresAt"] = toStd(formatIsoUtc(nowUtc.addSecs(SessionSeconds)));
    // Derived from the kind of issuer: only a code shown by a LOCAL_SUPERVISOR needs a later
    // confirmation. The display page reads this field for its rule text.
    r["confirmationRequired"] = issuerKind.is_string() && issuerKind.get<std::string>() == "LOCAL_SUPERVISOR";
    return r;
}

// The site, issuer, team, supervisor and confirmation fields stay behind in the local record and
// are not sent.
Json sessionBody(const Json &record)
{
    Json body = Json::object();
    for (const char *key : {"clientSessionId", "qrToken", "sessionType", "punchType", "locationId", "locationName",
                            "clientStartedAt", "expiresAt"})
        body[key] = valueOr(record, key);
    return body;
}

std::optional<QString> scanRefusal(const QString &text, const Json &assignment, qint64 siteId)
{
    if (!assignment.is_object()) return QStringLiteral("当前账号尚未排入有效班组和班次，扫码无效");
    Json code;
    try {
        // parseJson() throws on broken text, and that ends in the same message as valid JSON that
        // is not an object.
        code = parseJson(text.toUtf8());
    } catch (...) {
        return QStringLiteral("二维码内容损坏或不是现场考勤码");
    }
    if (!code.is_object()) return QStringLiteral("二维码内容损坏或不是现场考勤码");
    const Json supervisor = valueOr(code, "supervisorId");
    const Json location = valueOr(code, "locationId");
    const Json ownLocation = valueOr(assignment, "locationId");
    // Kind, site, team and shift must match exactly. The supervisor is compared only if the code
    // names one, and the location only if both sides have one. The bucket, the rotation and the
    // expiry are not looked at here, so passing means only that the code may be sent.
    const bool fits = valueOr(code, "kind") == Json("TAVIK_ATTENDANCE") && valueOr(code, "siteId") == Json(siteId)
                      && valueOr(code, "teamOrgUnitId") == valueOr(assignment, "teamOrgUnitId")
                      && valueOr(code, "shiftCode") == valueOr(assignment, "shiftCode")
                      && (supervisor.is_null() || supervisor == valueOr(assignment, "supervisorId"))
                      && (location.is_null() || ownLocation.is_null() || location == ownLocation);
    if (!fits) return QStringLiteral("非本班人员，打卡无效；请先提交人员调动并审批调入该负责人名下");
    return std::nullopt;
}

Json scanBody(const QString &text, const QString &clientScanId, qint64 userId, const QDateTime &nowUtc)
{
    Json body = Json::object();
    // The scanned text is sent as it was entered, apart from outer spaces, and not rebuilt from
    // the parsed JSON.
    body["scannedPayload"] = toStd(text.trimmed());
    body["clientScanId"] = toStd(clientScanId);
    body["deviceId"] = toStd(QStringLiteral("mobile-%1").arg(userId));
    body["clientScannedAt"] = toStd(formatIsoUtc(nowUtc));
    return body;
}

} // namespace tavik::attendance
