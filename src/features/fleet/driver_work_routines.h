#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavik {

// The plain logic of the driver work mode: roles, codes, the haul QR text and the rebuilding of
// the activity list from the sync queue.
namespace driverwork {

inline constexpr auto HaulRole = "HAUL";
inline constexpr auto LoadRole = "LOAD";
inline constexpr auto VerifyRole = "VERIFY";

QString haulPermission();   // "driver.haul.start"
QString loadPermission();   // "driver.load.record"
QString verifyPermission(); // "driver.haul.verify"

// HAUL with the haul key, else LOAD with the load key, else VERIFY (whatever the third key).
QString roleFor(const std::function<bool(const QString &)> &hasPermission);
// The roles whose keys are held, in the order HAUL, LOAD, VERIFY.
QStringList heldRoles(const std::function<bool(const QString &)> &hasPermission);
QString permissionOf(const QString &role);
QString segmentLabel(const QString &role);
QString pageTitle(const QString &role);

// Hour and minute of the time in its own zone, two digits each ("0930").
QString hhmm(const QDateTime &time);
// "{excavatorNo}-{truckNo}-{hhmm}"; "挖机" and "车辆" stand in for a missing number.
QString visibleCode(const std::optional<QString> &excavatorNo, const std::optional<QString> &truckNo,
                    const QDateTime &time);
// The work content with its leading excavator number (the word before "装载") replaced by the
// selected one; unchanged without a selection or without such a word.
QString currentWorkContent(const QString &workContent, const std::optional<QString> &excavatorNo);
// The wording of a backend status code of a load, haul or verification.
QString statusText(const QString &status);
// The label of a wage mode ("固定工资" for anything unknown or absent).
QString wageModeLabel(const std::optional<QString> &mode);
// "GHS 12.50": two decimals, no grouping.
QString money(double amount);
// "{month}/{day} {HH}:{mm}" in local time.
QString clockText(const QDateTime &time);

// The haul QR text: eleven pieces joined by "|", no escaping.
inline constexpr auto HaulQrTag = "TAVIK1";
struct HaulQrPieces {
    QString eventId;
    qint64 siteId = 0;
    qint64 taskId = 0;
    qint64 excavatorId = 0;
    QString excavatorNo;
    qint64 truckId = 0;
    QString truckNo;
    qint64 driverId = 0;
    qint64 startMillis = 0;
    quint32 nonce = 0;
};
// The text, or nothing when a text piece holds "|": it would shift every later piece, so the
// checker and the backend would read another truck. `refusedNumber` then names the piece.
std::optional<QString> haulQrText(const HaulQrPieces &pieces, QString *refusedNumber = nullptr);
// The pieces of a haul text as the checker accepts it: the tag, eleven pieces, and the ids,
// times and nonce (pieces 2 to 4, 6, 8 to 10) whole decimal numbers. Nothing otherwise.
std::optional<QStringList> readHaulQrText(const QString &text);
// The checker's offline code of a scanned text: "{piece 5}-{piece 7}-{hhmm}", or "离线扫码" when
// the text has fewer than 8 pieces.
QString offlineScanCode(const QString &text, const QDateTime &scanTime);

// One row of the page's activity list.
struct LocalActivity {
    QString title;
    QString code;
    QDateTime time;
    QString status;
    std::optional<QString> qrPayload;

    friend bool operator==(const LocalActivity &, const LocalActivity &) = default;
};

// The state rebuilt from the queued driver rows.
struct RestoredWork {
    QList<LocalActivity> activities; // newest first
    bool working = false;
    std::optional<QString> sessionId;
};
// Rebuilds the activities from the queued driver operations (oldest first, as the client lists
// them). A row that the backend refused ("FAILED") is listed as "同步失败" and changes neither
// the working state nor the session. `visibleCode` gives the code of a load or haul at its time.
RestoredWork restoreWork(const QList<Json> &rows, bool working, const std::optional<QString> &sessionId,
                         const std::function<QString(const QDateTime &)> &visibleCode, const QDateTime &now);

} // namespace driverwork
} // namespace tavik
