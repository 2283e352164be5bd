/*
 * Pure helpers for the driver, excavator and checker screens, with no widgets or network calls.
 * Permission keys are mapped to roles and roles to labels, while vehicle numbers and times become
 * the short codes shown in lists. haulQrText and readHaulQrText are the two ends of one
 * "|"-separated format, so piece order, piece count and the digit checks have to change together.
 * restoreWork replays queued requests in order on top of a given working state and session, and
 * turns them into display rows.
 */
#include "features/fleet/driver_work_routines.h"

#include "core/time/iso_time.h"

#include <QLocale>
#include <QRegularExpression>

namespace tavik::driverwork {

namespace {

const QString kSeparator = QStringLiteral("|");
// The tag plus the ten fields that haulQrText joins. Adding a piece there without raising this
// count makes readHaulQrText refuse every new code.
constexpr int kHaulPieceCount = 11;
// Zero-based positions after the split. Piece 0 is the tag, and 1, 5 and 7 are the event id,
// excavator number and truck number, which are free text and so not checked here.
constexpr int kWholeNumberPieces[] = {2, 3, 4, 6, 8, 9, 10};

// A non-object, a missing key and a non-string value all give an empty string. The type check
// comes before get, which would throw on a number or null, so odd queue rows cannot abort
// restoreWork.
QString textMember(const Json &object, const char *key)
{
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return toQString(it->get<std::string>());
}

// Only ASCII digits pass: "042" is accepted, while "-5", "+5", "4.0" and an empty piece are
// refused. Length is not limited, so a passing text may still be too large for a qint64.
bool isWholeNumber(const QString &text)
{
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

} // namespace

QString haulPermission() { return QStringLiteral("driver.haul.start"); }
QString loadPermission() { return QStringLiteral("driver.load.record"); }
QString verifyPermission() { return QStringLiteral("driver.haul.verify"); }

QString roleFor(const std::function<bool(const QString &)> &hasPermission)
{
    if (hasPermission(haulPermission())) return QString::fromLatin1(HaulRole);
    if (hasPermission(loadPermission())) return QString::fromLatin1(LoadRole);
    return QString::fromLatin1(VerifyRole);
}

// Can be empty, unlike roleFor, which returns a role in every case.
QStringList heldRoles(const std::function<bool(const QString &)> &hasPermission)
{
    QStringList roles;
    for (const char *role : {HaulRole, LoadRole, VerifyRole})
        if (hasPermission(permissionOf(QString::fromLatin1(role)))) roles.append(QString::fromLatin1(role));
    return roles;
}

// An unknown role is treated as VERIFY, matching the last branch of roleFor and of the two label
// functions below.
QString permissionOf(const QString &role)
{
    if (role == QLatin1String(HaulRole)) return haulPermission();
    if (role == QLatin1String(LoadRole)) return loadPermission();
    return verifyPermission();
}

QString segmentLabel(const QString &role)
{
    if (role == QLatin1String(HaulRole)) return QStringLiteral("运输司机");
    if (role == QLatin1String(LoadRole)) return QStringLiteral("挖机");
    return QStringLiteral("核对");
}

QString pageTitle(const QString &role)
{
    if (role == QLatin1String(HaulRole)) return QStringLiteral("司机工作模式");
    if (role == QLatin1String(LoadRole)) return QStringLiteral("挖机装车工作台");
    return QStringLiteral("趟次核对工作台");
}

// No zone conversion happens here, unlike in clockText: a UTC time of 09:05 gives "0905" whatever
// the local zone is.
QString hhmm(const QDateTime &time)
{
    const QTime t = time.time();
    return QStringLiteral("%1%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString visibleCode(const std::optional<QString> &excavatorNo, const std::optional<QString> &truckNo,
                    const QDateTime &time)
{
    // The three values go into a single arg call, so a "%1" inside a vehicle number is not taken
    // for a placeholder.
    return QStringLiteral("%1-%2-%3")
        .arg(excavatorNo.value_or(QStringLiteral("挖机")), truckNo.value_or(QStringLiteral("车辆")), hhmm(time));
}

QString currentWorkContent(const QString &workContent, const std::optional<QString> &excavatorNo)
{
    if (!excavatorNo) return workContent;
    // The lookahead leaves "装载" and the spaces before it out of the match. With EX-02 selected,
    // "EX-01 装载矿石" becomes "EX-02 装载矿石". The anchor means that a text whose first word is not
    // followed by "装载" stays as it is.
    static const QRegularExpression leading(QStringLiteral("^\\S+(?=\\s*装载)"));
    const QRegularExpressionMatch match = leading.match(workContent);
    if (!match.hasMatch()) return workContent;
    QString out = workContent;
    out.replace(match.capturedStart(), match.capturedLength(), *excavatorNo);
    return out;
}

QString statusText(const QString &status)
{
    if (status == QLatin1String("VERIFIED") || status == QLatin1String("EFFECTIVE")) return QStringLiteral("三方匹配·有效");
    if (status == QLatin1String("VERIFIED_LOAD_PENDING") || status == QLatin1String("EFFECTIVE_LOAD_PENDING"))
        return QStringLiteral("有效·待挖机同步");
    if (status == QLatin1String("PENDING_HAUL_SYNC")) return QStringLiteral("本机有效·待司机同步");
    if (status == QLatin1String("WAITING_SCAN") || status == QLatin1String("LOAD_MATCHED"))
        return QStringLiteral("待核对员扫码");
    if (status == QLatin1String("MATCHED")) return QStringLiteral("已匹配运输");
    if (status == QLatin1String("REVIEW_REQUIRED")) return QStringLiteral("需复核");
    // An unmapped code is shown raw instead of being hidden.
    return status;
}

QString wageModeLabel(const std::optional<QString> &mode)
{
    // An absent mode compares unequal to each of these strings and so reaches the fixed wage
    // label.
    if (mode == QStringLiteral("PER_TRIP")) return QStringLiteral("按有效趟次");
    if (mode == QStringLiteral("PER_LOAD")) return QStringLiteral("按装车数量");
    if (mode == QStringLiteral("MIXED")) return QStringLiteral("固定 + 计件");
    return QStringLiteral("固定工资");
}

QString money(double amount)
{
    // The C locale keeps the decimal point the same whatever language the system uses.
    return QStringLiteral("GHS ") + QLocale::c().toString(amount, 'f', 2);
}

QString clockText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return QStringLiteral("%1/%2 %3").arg(local.date().month()).arg(local.date().day()).arg(local.toString(QStringLiteral("HH:mm")));
}

std::optional<QString> haulQrText(const HaulQrPieces &p, QString *refusedNumber)
{
    // Only these pieces are free text; the rest are formatted integers, which cannot contain "|".
    // The first offender is reported, with the event id tested first.
    for (const QString *text : {&p.eventId, &p.excavatorNo, &p.truckNo}) {
        if (text->contains(kSeparator)) {
            if (refusedNumber) *refusedNumber = *text;
            return std::nullopt;
        }
    }
    const QStringList pieces{QString::fromLatin1(HaulQrTag),
                             p.eventId,
                             QString::number(p.siteId),
                             QString::number(p.taskId),
                             QString::number(p.excavatorId),
                             p.excavatorNo,
                             QString::number(p.truckId),
                             p.truckNo,
                             QString::number(p.driverId),
                             QString::number(p.startMillis),
                             QString::number(p.nonce)};
    return pieces.join(kSeparator);
}

std::optional<QStringList> readHaulQrText(const QString &text)
{
    // The separator is part of the prefix, so a longer tag such as "TAVIK12|" does not pass as
    // this one.
    if (!text.startsWith(QString::fromLatin1(HaulQrTag) + kSeparator)) return std::nullopt;
    const QStringList pieces = text.split(kSeparator);
    if (pieces.size() != kHaulPieceCount) return std::nullopt;
    for (const int index : kWholeNumberPieces)
        if (!isWholeNumber(pieces.at(index))) return std::nullopt;
    return pieces;
}

// Looser than readHaulQrText: neither the tag nor the digits are checked. Eight pieces are the
// minimum because index 7, the truck number, is the highest one read. Excavator EX-01 and truck
// T-7 scanned at 09:30 give "EX-01-T-7-0930".
QString offlineScanCode(const QString &text, const QDateTime &scanTime)
{
    const QStringList pieces = text.split(kSeparator);
    if (pieces.size() < 8) return QStringLiteral("离线扫码");
    return QStringLiteral("%1-%2-%3").arg(pieces.at(5), pieces.at(7), hhmm(scanTime));
}

RestoredWork restoreWork(const QList<Json> &rows, bool working, const std::optional<QString> &sessionId,
                         const std::function<QString(const QDateTime &)> &visibleCode, const QDateTime &now)
{
    RestoredWork out;
    out.working = working;
    out.sessionId = sessionId;
    QList<LocalActivity> oldestFirst;
    for (const Json &row : rows) {
        const QString path = textMember(row, "path");
        // A missing or malformed body becomes an empty object, so the lookups below need no
        // further checks.
        const Json body = row.is_object() && row.contains("body") && row["body"].is_object() ? row["body"] : Json::object();
        const bool failed = textMember(row, "status") == QLatin1String("FAILED");

        QString timeText;
        // The first key that is present and not null wins, even if its value is not a string. In
        // that case the text stays empty and createdAt is used, and a time that cannot be parsed
        // falls back to now.
        for (const char *key : {"clientOccurredAt", "clientScannedAt", "clientStartedAt", "clientEndedAt"}) {
            if (body.contains(key) && !body[key].is_null()) {
                timeText = textMember(body, key);
                break;
            }
        }
        if (timeText.isEmpty()) timeText = textMember(row, "createdAt");
        const QDateTime time = parseIsoDateTime(timeText).value_or(now.toLocalTime());

        LocalActivity activity;
        activity.time = time;
        activity.status = failed ? QStringLiteral("同步失败") : QStringLiteral("离线待同步");
        const QString eventId = textMember(body, "clientEventId");
        if (path.endsWith(QLatin1String("/driver-work-sessions"))) {
            activity.title = QStringLiteral("开始工作");
            activity.code = eventId.isEmpty() ? QStringLiteral("本地班次") : eventId;
            if (!failed) {
                // Later rows overwrite earlier ones, so a queued start followed by a queued end
                // leaves the driver not working. This depends on the rows arriving oldest first.
                out.working = true;
                out.sessionId = eventId.isEmpty() ? std::nullopt : std::optional<QString>(eventId);
            }
        } else if (path.endsWith(QLatin1String("/driver-work-sessions/end"))) {
            activity.title = QStringLiteral("结束工作");
            activity.code = eventId.isEmpty() ? QStringLiteral("本地班次") : eventId;
            if (!failed) {
                out.working = false;
                out.sessionId.reset();
            }
        } else if (path.endsWith(QLatin1String("/driver-load-events"))) {
            activity.title = QStringLiteral("完成装车");
            // This calls the callback parameter, which hides the namespace function of the same
            // name.
            activity.code = visibleCode(time);
        } else if (path.endsWith(QLatin1String("/driver-haul-events"))) {
            activity.title = QStringLiteral("开始运载");
            activity.code = visibleCode(time);
            const QString payload = textMember(body, "qrPayload");
            if (!payload.isEmpty()) activity.qrPayload = payload;
        } else if (path.endsWith(QLatin1String("/driver-haul-events/verify"))) {
            activity.title = QStringLiteral("核对扫码");
            activity.code = offlineScanCode(textMember(body, "qrPayload"), time);
            // A refused verification keeps the "同步失败" status set above.
            if (!failed) activity.status = QStringLiteral("本机有效·待同步");
        } else {
            // Requests of other kinds are skipped before the append and produce no row.
            continue;
        }
        oldestFirst.append(activity);
    }
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it) out.activities.append(*it);
    return out;
}

} // namespace tavik::driverwork
