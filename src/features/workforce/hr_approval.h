#pragma once

#include "core/json/json.h"
#include "core/workforce/workforce_records.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRgb>
#include <QString>
#include <QTime>
#include <QTimeZone>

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

// The longest shift: a typed clock-out lies at most this long after the clock-in, a typed
// clock-in at most this long before the clock-out.
inline constexpr int kLongestShiftHours = 16;

// A typed clock time ("7:05", " 08:30 "): one or two digits, a colon and exactly two digits,
// within 00:00 to 23:59; none otherwise.
std::optional<QTime> typedClock(const QString &text);

enum class CorrectionProblem {
    None,
    BadFormat,   // a filled field is not a clock time
    NoTime,      // both fields are empty
    OutBeforeIn, // the clock-out that would stand lies before the clock-in
    TooLong,     // a typed time cannot form a shift within kLongestShiftHours
    NoSuchTime,  // the zone skips the typed time on the day where it goes (daylight saving)
};
// The message shown in the dialog for a problem; empty for None.
QString correctionProblemText(CorrectionProblem problem);

// The instants a correction sends for its two time fields, with typed wall-clock times read in
// `zone`, the zone the dialog shows the recorded times in. The times are placed by the shift, so
// whether an input is accepted and how long the shift lasts do not depend on the zone:
// - a field that shows a recorded time unchanged resends that instant; an empty field sends none
//   and leaves the recorded time standing;
// - a typed clock-out goes on the first such time at or after the clock-in that stands (typed,
//   shown or recorded), across midnight when needed; a typed clock-in on the last such time at or
//   before the clock-out that stands. Where there is no other time to go by, a typed clock-in goes
//   on the such time nearest the recorded clock-in it replaces (and a clock-out likewise), else on
//   the attendance day (the calendar day of the record's date in `zone`);
// - once a time is typed, the shift may last kLongestShiftHours at most;
// - daylight saving: a time that the zone skips where it would go is refused (NoSuchTime); of a
//   time that the zone shows twice, the rule above picks the occurrence (the first after the
//   clock-in, the last before the clock-out, the nearer to the replaced time, the earlier on the
//   attendance day).
struct CorrectionTimes {
    CorrectionProblem problem = CorrectionProblem::None;
    std::optional<QDateTime> clockIn;  // in UTC; none for an empty field
    std::optional<QDateTime> clockOut;
};
CorrectionTimes correctionTimes(const QString &inText, const QString &outText, const AttendanceView &record,
                                const QTimeZone &zone);

// A typed amount: an empty text is 0; a text that is not a plain decimal in the C locale within
// the shared amount bounds is none (refused with a message by the dialogs).
std::optional<double> amountOf(const QString &text);
// The message under an amount field that amountOf refuses (not a number, too large, too many
// decimals); empty when it is read.
QString amountProblem(const QString &text);
// The wage modes of the salary plan dialog.
QList<QPair<QString, QString>> wageModeChoices();

} // namespace tavik::hr
