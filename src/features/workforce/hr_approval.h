#pragma once

#include "core/json/json.h"
#include "core/workforce/workforce_records.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRgb>
#include <QString>

#include <optional>

namespace tavik::hr {

// The request types and statuses of the HR approval records.
QString requestTypeLabel(const QString &type);
// Attendance corrections, wage adjustments and salary plans.
bool isAdministrativeChange(const QString &type);
QString requestStatusLabel(const QString &status);
QRgb requestColour(const QString &status);

// Who may decide a request: the holder of its approval right, and never the person who filed
// it or whom it concerns, whatever the type. (The backend refuses such decisions as well.)
bool canApprove(const HrRequestView &request, bool holdsRight, qint64 userId);

// A candidate organisation of a transfer.
struct TransferOrganization {
    qint64 id = 0;
    qint64 siteId = 0;
    QString type;
    QString name; // "" when absent
    QString code; // "" when absent
};

// The organisations of the registration options on the user's site with a transfer type, in
// the order received. A malformed reply throws.
QList<TransferOrganization> transferOrganizations(const Json &options, qint64 siteId);
QString organizationTypeName(const QString &type);
QString organizationGroupName(const QString &type);
int organizationGroupOrder(const QString &type);
// The picker's groups for a search text: filtered, sorted by group order and name, grouped in
// the order of each group's first member.
QList<QPair<QString, QList<TransferOrganization>>> organizationGroups(const QList<TransferOrganization> &all,
                                                                     const QString &query);

// A night clock-out moves to the next day, and a night clock-in to the day before, only while
// the shift stays within this length.
inline constexpr int kLongestShiftHours = 16;

// A typed clock time ("7:05", " 08:30 ") on the local day of `day`, in UTC; none when the text
// is not one or two digits, a colon and two digits, or out of range.
std::optional<QDateTime> correctionTime(const QString &text, const QDateTime &day);
// A clock-out earlier than the clock-in goes on the next day for a night shift, or when the
// record's own clock-out already lies on a later day than its attendance day, as long as the
// shift stays within kLongestShiftHours.
QDateTime placeClockOut(const QDateTime &clockIn, const QDateTime &clockOut, const AttendanceView &record);

// The instants of a correction's two time fields. A field showing a recorded time unchanged
// resends that instant; a typed time goes on the local day of the instant it replaces, or, where
// the record has no such time, next to the record's other time (a night clock-out after its
// clock-in). With no recorded time at all both go on the attendance day.
struct CorrectionTimes {
    bool badFormat = false;  // a filled field is not a clock time
    bool outBeforeIn = false; // the clock-out, typed or kept, would come before the clock-in
    std::optional<QDateTime> clockIn;
    std::optional<QDateTime> clockOut;
};
CorrectionTimes correctionTimes(const QString &inText, const QString &outText, const AttendanceView &record);

// A typed amount: an empty text is 0; a text that is not a plain decimal in the C locale within
// the shared amount bounds is none (refused with a message by the dialogs).
std::optional<double> amountOf(const QString &text);
// The message under an amount field that amountOf refuses (not a number, too large, too many
// decimals); empty when it is read.
QString amountProblem(const QString &text);
// The wage modes of the salary plan dialog.
QList<QPair<QString, QString>> wageModeChoices();

} // namespace tavik::hr
