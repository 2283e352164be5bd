#pragma once

#include "core/workforce/workforce_records.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>
#include <utility>

namespace tavik::hr {

// Pieces of a line: the text and whether it is business data (never translated).
using LineParts = QList<std::pair<QString, bool>>;
QString joined(const LineParts &parts);

// The local calendar date as "2025-02-19" (the year unpadded).
QString date(const QDateTime &time);
// The local time as "06:52".
QString clock(const QDateTime &time);
// "白班", "夜班", or "待排班" for any other or an absent code.
QString shiftName(const std::optional<QString> &shiftCode);
// "GHS " and the amount with the given decimals, no grouping.
QString money(double amount, int decimals);
// Only "LOCAL" counts as local staff.
bool isLocal(const QString &workforceOrigin);
// "正常" for "ACTIVE", else the status code.
QString accountState(const QString &status);
QString roles(const QStringList &roleNames, const QString &none);

// The three lines of a person's identity block.
QList<LineParts> identitySummary(const PersonnelIdentityView &person);

// The member search: the trimmed, lower-cased query is empty or contained in the member's
// name, employee number, phone, team, organisation unit and roles joined with spaces.
bool memberMatches(const TeamMemberView &member, const QString &query);
// The teams that keep at least one shown member of the same team and shift.
QList<ManagedTeamView> shownTeams(const QList<ManagedTeamView> &teams, const QList<TeamMemberView> &shownMembers);

// The first record of a user on a local day; the first payroll record of a user.
std::optional<AttendanceView> attendanceOn(const QList<AttendanceView> &records, qint64 userId, const QDate &day);
std::optional<PayrollView> payrollOf(const QList<PayrollView> &records, qint64 userId);

struct Pill {
    QString label;
    QRgb colour;
};
// The member card's pill from today's record.
Pill todayPill(const std::optional<AttendanceView> &today);
// The member detail's pill of a past day.
Pill historyPill(const AttendanceView &record);

QString randomCheckLabel(const QString &status);
QString historyType(const QString &type);
QString wageMode(const QString &mode);

} // namespace tavik::hr
