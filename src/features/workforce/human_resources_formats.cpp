/*
 * Turns workforce records into the strings, line parts and pills that a screen shows, and filters
 * or looks up records in lists. The functions keep no state and take all input as arguments. Times
 * are converted to the computer's local zone before they are formatted or compared by day. In line
 * parts, true marks business data and separators, false marks fixed interface wording. Codes
 * without a case of their own either get a default label or, for account statuses, are shown as
 * they came.
 */
#include "features/workforce/human_resources_formats.h"

namespace tavik::hr {

QString joined(const LineParts &parts)
{
    QString out;
    for (const auto &part : parts) out += part.first;
    return out;
}

QString date(const QDateTime &time)
{
    // The conversion comes before the date is taken, since the day can differ: 23:30 UTC on 7
    // March is 2025-03-08 in UTC+8.
    const QDate d = time.toLocalTime().date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString clock(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString shiftName(const std::optional<QString> &shiftCode)
{
    // An empty optional equals neither code, so a missing shift ends at the same label as an
    // unknown one.
    if (shiftCode == QStringLiteral("DAY")) return QStringLiteral("白班");
    if (shiftCode == QStringLiteral("NIGHT")) return QStringLiteral("夜班");
    return QStringLiteral("待排班");
}

QString money(double amount, int decimals)
{
    // QString::number() ignores the locale and adds no grouping: 1234.5 with 2 decimals gives "GHS
    // 1234.50".
    return QStringLiteral("GHS ") + QString::number(amount, 'f', decimals);
}

bool isLocal(const QString &workforceOrigin)
{
    return workforceOrigin == QLatin1String("LOCAL");
}

QString accountState(const QString &status)
{
    return status == QLatin1String("ACTIVE") ? QStringLiteral("正常") : status;
}

QString roles(const QStringList &roleNames, const QString &none)
{
    return roleNames.isEmpty() ? none : roleNames.join(QStringLiteral(" / "));
}

// Returns three lines in fixed order: person, placement, employment. A missing organization or
// role list gets a placeholder, while a missing team or shift is left out together with its
// separator.
QList<LineParts> identitySummary(const PersonnelIdentityView &p)
{
    LineParts first{{p.displayName(), true}, {QStringLiteral(" · "), true}, {QStringLiteral("账号/工号"), false},
                    {QStringLiteral(" ") + p.employeeNo(), true}};
    LineParts second{{p.siteName(), true}, {QStringLiteral(" · "), true}};
    if (p.organizationUnitName()) second.append({*p.organizationUnitName(), true});
    else second.append({QStringLiteral("未配置组织"), false});
    if (p.teamName()) second.append({QStringLiteral(" · ") + *p.teamName(), true});
    if (p.shiftCode()) {
        second.append({QStringLiteral(" · "), true});
        second.append({shiftName(p.shiftCode()), false});
    }
    LineParts third{{isLocal(p.workforceOrigin()) ? QStringLiteral("属地员工") : QStringLiteral("中方员工"), false},
                    {QStringLiteral(" · "), true}};
    if (p.roleNames().isEmpty()) third.append({QStringLiteral("未配置岗位"), false});
    else third.append({p.roleNames().join(QStringLiteral(" / ")), true});
    third.append({QStringLiteral(" · "), true});
    if (p.accountStatus() == QLatin1String("ACTIVE")) {
        third.append({QStringLiteral("账号正常"), false});
    } else {
        third.append({QStringLiteral("账号："), false});
        third.append({p.accountStatus(), true});
    }
    return {first, second, third};
}

// A blank query matches everyone. Otherwise both sides are lowercased and the query must occur in
// the joined fields.
bool memberMatches(const TeamMemberView &m, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    QStringList fields{m.displayName()};
    for (const std::optional<QString> *field : {&m.employeeNo(), &m.phoneNumber(), &m.teamName(), &m.organizationUnitName()})
        if (*field) fields.append(**field);
    fields += m.roleNames();
    // Joining with spaces lets a query run across neighbouring fields, such as the end of a name
    // followed by the start of an employee number.
    return fields.join(QLatin1Char(' ')).toLower().contains(q);
}

// Keeps the teams, in their order, that have at least one shown member with the same unit and
// shift. If a unit has DAY and NIGHT entries and only a NIGHT member is shown, only the NIGHT
// entry stays.
QList<ManagedTeamView> shownTeams(const QList<ManagedTeamView> &teams, const QList<TeamMemberView> &shownMembers)
{
    QList<ManagedTeamView> out;
    for (const ManagedTeamView &team : teams) {
        for (const TeamMemberView &m : shownMembers) {
            if (m.teamOrgUnitId() == team.teamOrgUnitId() && m.shiftCode() == team.shiftCode()) {
                out.append(team);
                // Stopping at the first match keeps a team with several shown members from being
                // added repeatedly.
                break;
            }
        }
    }
    return out;
}

// The day must be a local calendar day, because each record's time is converted before comparing.
// The first match in list order wins.
std::optional<AttendanceView> attendanceOn(const QList<AttendanceView> &records, qint64 userId, const QDate &day)
{
    for (const AttendanceView &a : records)
        if (a.userId() == userId && a.date().toLocalTime().date() == day) return a;
    return std::nullopt;
}

std::optional<PayrollView> payrollOf(const QList<PayrollView> &records, qint64 userId)
{
    for (const PayrollView &p : records)
        if (p.userId() == userId) return p;
    return std::nullopt;
}

Pill todayPill(const std::optional<AttendanceView> &today)
{
    // The empty check must come first, as it guards the dereference. Without a clock-in, a
    // clock-out is not looked at.
    if (!today || !today->clockInAt()) return {QStringLiteral("未到岗"), 0xFFF57C00};
    if (!today->clockOutAt()) return {QStringLiteral("工作中"), 0xFF1976D2};
    return {QStringLiteral("已下班"), 0xFF2479F2};
}

Pill historyPill(const AttendanceView &record)
{
    if (!record.clockInAt()) return {QStringLiteral("缺卡"), 0xFFD32F2F};
    if (!record.clockOutAt()) return {QStringLiteral("工作中"), 0xFF1976D2};
    return {QStringLiteral("完成"), 0xFF2479F2};
}

QString randomCheckLabel(const QString &status)
{
    if (status == QLatin1String("PASSED")) return QStringLiteral("已通过");
    if (status == QLatin1String("PENDING")) return QStringLiteral("待核验");
    if (status == QLatin1String("MISSED")) return QStringLiteral("未完成");
    return QStringLiteral("本次不要求");
}

QString historyType(const QString &type)
{
    if (type == QLatin1String("ROLE")) return QStringLiteral("岗位");
    if (type == QLatin1String("SHIFT")) return QStringLiteral("班组/班次");
    return QStringLiteral("组织");
}

QString wageMode(const QString &mode)
{
    if (mode == QLatin1String("PER_TRIP")) return QStringLiteral("按有效趟次");
    if (mode == QLatin1String("PER_LOAD")) return QStringLiteral("按装车数量");
    if (mode == QLatin1String("MIXED")) return QStringLiteral("固定工资 + 计件");
    return QStringLiteral("固定工资");
}

} // namespace tavik::hr
