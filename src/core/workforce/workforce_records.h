/*
 * Holds the value types that carry workforce data from JSON to its readers: identities,
 * attendance, HR requests, payroll, teams and their members. Each is filled by its static fromJson
 * and then offers getters without setters, so a reader cannot alter a field. Nested records are
 * held by value, in optionals or in lists, which makes a copy of an outer view complete in itself.
 * The classes stand in dependency order, since a member held by value or in std::optional needs
 * its full definition first. Default initialisers double as the fallback texts that fromJson
 * passes to its readers.
 */
#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavik {

// Who a person is and where they belong.
class PersonnelIdentityView {
public:
    // Builds a filled view; a default-constructed one holds only the initial values below, such as
    // user id 0 and the placeholder names.
    static PersonnelIdentityView fromJson(const Json &json);

    qint64 userId() const { return m_userId; }
    // The getters for texts and lists return references into the view, so a result kept by
    // reference must not outlive it. Calling one on a temporary view needs a copy.
    const QString &employeeNo() const { return m_employeeNo; }
    const QString &displayName() const { return m_displayName; }
    const QString &workforceOrigin() const { return m_workforceOrigin; }
    const QString &accountStatus() const { return m_accountStatus; }
    const QString &siteName() const { return m_siteName; }
    const std::optional<QString> &organizationUnitName() const { return m_organizationUnitName; }
    const std::optional<QString> &teamName() const { return m_teamName; }
    const std::optional<QString> &shiftCode() const { return m_shiftCode; }
    const QStringList &roleNames() const { return m_roleNames; }

private:
    // Zero is the value before fromJson runs, so it says nothing about a real person.
    qint64 m_userId = 0;
    // This placeholder is ordinary text: isEmpty() is false for it, so code that must know whether
    // a number exists cannot test for emptiness. The same holds for the display name and site
    // name.
    QString m_employeeNo = QStringLiteral("未配置工号");
    QString m_displayName = QStringLiteral("未命名人员");
    // Origin and account status are kept as the backend's codes, not as an enum, so a code this
    // client does not know still passes through unchanged.
    QString m_workforceOrigin = QStringLiteral("UNSPECIFIED");
    QString m_accountStatus = QStringLiteral("ACTIVE");
    QString m_siteName = QStringLiteral("未知区域");
    // Unit, team and shift have no placeholder: a person may have none, and the reader of the view
    // chooses what to show then.
    std::optional<QString> m_organizationUnitName;
    std::optional<QString> m_teamName;
    std::optional<QString> m_shiftCode;
    QStringList m_roleNames;
};

// One person's attendance on one day.
class AttendanceView {
public:
    static AttendanceView fromJson(const Json &json);

    std::optional<qint64> siteId() const { return m_siteId; }
    qint64 userId() const { return m_userId; }
    const PersonnelIdentityView &person() const { return m_person; }
    const QDateTime &date() const { return m_date; }
    const std::optional<QDateTime> &clockInAt() const { return m_clockInAt; }
    const std::optional<QDateTime> &clockOutAt() const { return m_clockOutAt; }
    const std::optional<QString> &clockInLocation() const { return m_clockInLocation; }
    const std::optional<QString> &clockOutLocation() const { return m_clockOutLocation; }
    const QString &randomCheckStatus() const { return m_randomCheckStatus; }

private:
    // An optional instead of 0, so a record without a site is not mistaken for one at site 0.
    std::optional<qint64> m_siteId;
    qint64 m_userId = 0;
    // Held by value, so the record stays complete when it is copied out of a member's history.
    PersonnelIdentityView m_person;
    // A QDateTime although it stands for a day; comparing it with another day needs date(), as two
    // values on one day can differ in time. A default-constructed one is invalid.
    QDateTime m_date;
    // Each clock event has its own optional time and place. Nothing here ties them together, so a
    // time may be set while its place is empty, and both must be tested before use.
    std::optional<QDateTime> m_clockInAt;
    std::optional<QDateTime> m_clockOutAt;
    std::optional<QString> m_clockInLocation;
    std::optional<QString> m_clockOutLocation;
    QString m_randomCheckStatus = QStringLiteral("NOT_REQUIRED");
};

// An HR request with the data its approval needs.
class HrRequestView {
public:
    static HrRequestView fromJson(const Json &json);

    qint64 id() const { return m_id; }
    std::optional<qint64> siteId() const { return m_siteId; }
    const QString &requestNo() const { return m_requestNo; }
    const QString &type() const { return m_type; }
    // The person the request concerns.
    const PersonnelIdentityView &subject() const { return m_subject; }
    // The person who filed the request, who need not be the subject; mayDecide refuses both.
    qint64 applicantId() const { return m_applicantId; }
    const QString &applicantEmployeeNo() const { return m_applicantEmployeeNo; }
    const QString &applicantName() const { return m_applicantName; }
    const std::optional<QDateTime> &startAt() const { return m_startAt; }
    const std::optional<QDateTime> &endAt() const { return m_endAt; }
    const std::optional<QString> &targetOrgUnitName() const { return m_targetOrgUnitName; }
    const std::optional<QString> &targetShiftCode() const { return m_targetShiftCode; }
    const QString &reason() const { return m_reason; }
    const QString &status() const { return m_status; }
    // The permission key that approving this request needs.
    const QString &requiredApprovalPermission() const { return m_requiredApprovalPermission; }

private:
    qint64 m_id = 0;
    std::optional<qint64> m_siteId;
    QString m_requestNo;
    QString m_type;
    PersonnelIdentityView m_subject;
    // Stays 0 in a default-constructed view, as does the subject's id, so mayDecide would match no
    // real user on such a request and only the right would count.
    qint64 m_applicantId = 0;
    QString m_applicantEmployeeNo;
    QString m_applicantName;
    // Start, end, target unit and target shift are optional because not each type of request has
    // them; test each one before dereferencing it.
    std::optional<QDateTime> m_startAt;
    std::optional<QDateTime> m_endAt;
    std::optional<QString> m_targetOrgUnitName;
    std::optional<QString> m_targetShiftCode;
    QString m_reason;
    // Empty until read, which differs from "PENDING_APPROVAL", so an unfilled request does not
    // await anyone's decision.
    QString m_status;
    // The general approval right, used as the starting value. A request that names its own key
    // replaces it, and the permission check then runs on that key alone.
    QString m_requiredApprovalPermission = QStringLiteral("hr.request.approve");
};

// The current payroll estimate of one person.
class PayrollView {
public:
    static PayrollView fromJson(const Json &json);

    qint64 userId() const { return m_userId; }
    std::optional<qint64> siteId() const { return m_siteId; }
    const QString &userName() const { return m_userName; }
    const PersonnelIdentityView &person() const { return m_person; }
    const QString &wageMode() const { return m_wageMode; }
    // Amounts are doubles without a currency or rounding rule of their own, so compare them with a
    // tolerance and round where they are shown.
    double baseAmount() const { return m_baseAmount; }
    double tripRate() const { return m_tripRate; }
    double loadRate() const { return m_loadRate; }
    double tripIncome() const { return m_tripIncome; }
    double loadIncome() const { return m_loadIncome; }
    double adjustmentAmount() const { return m_adjustmentAmount; }
    double estimatedAmount() const { return m_estimatedAmount; }
    qint64 workedDays() const { return m_workedDays; }
    qint64 completedTrips() const { return m_completedTrips; }
    qint64 completedLoads() const { return m_completedLoads; }

private:
    qint64 m_userId = 0;
    // Payroll has its own optional site, separate from the site name inside the person.
    std::optional<qint64> m_siteId;
    QString m_userName;
    PersonnelIdentityView m_person;
    QString m_wageMode = QStringLiteral("FIXED");
    double m_baseAmount = 0.0;
    double m_tripRate = 0.0;
    double m_loadRate = 0.0;
    double m_tripIncome = 0.0;
    double m_loadIncome = 0.0;
    double m_adjustmentAmount = 0.0;
    // Stored, not derived: changing the way an income is read does not alter this total.
    double m_estimatedAmount = 0.0;
    qint64 m_workedDays = 0;
    qint64 m_completedTrips = 0;
    qint64 m_completedLoads = 0;
};

// One team in the user's scope with its head counts.
class ManagedTeamView {
public:
    static ManagedTeamView fromJson(const Json &json);

    qint64 teamOrgUnitId() const { return m_teamOrgUnitId; }
    const QString &teamName() const { return m_teamName; }
    const QString &shiftCode() const { return m_shiftCode; }
    // A list, as a team can have several responsible people, whereas the local supervisor below is
    // a single optional name.
    const QStringList &chineseResponsibleNames() const { return m_chineseResponsibleNames; }
    const std::optional<QString> &localSupervisorName() const { return m_localSupervisorName; }
    qint64 memberCount() const { return m_memberCount; }
    qint64 presentToday() const { return m_presentToday; }
    qint64 workingNow() const { return m_workingNow; }

private:
    qint64 m_teamOrgUnitId = 0;
    QString m_teamName = QStringLiteral("未命名班组");
    // The default is a valid-looking shift code, so "DAY" alone does not prove that the backend
    // sent one. A member's shift is optional instead and can show that it is absent.
    QString m_shiftCode = QStringLiteral("DAY");
    QStringList m_chineseResponsibleNames;
    std::optional<QString> m_localSupervisorName;
    // Plain counts starting at 0; an empty team and a default-constructed view look the same.
    qint64 m_memberCount = 0;
    qint64 m_presentToday = 0;
    qint64 m_workingNow = 0;
};

// One entry of a member's work history (organisation, role or shift period).
class PersonnelHistoryView {
public:
    static PersonnelHistoryView fromJson(const Json &json);

    const QString &type() const { return m_type; }
    const QString &title() const { return m_title; }
    const QString &detail() const { return m_detail; }
    const std::optional<QDateTime> &startsAt() const { return m_startsAt; }
    const std::optional<QDateTime> &endsAt() const { return m_endsAt; }
    bool active() const { return m_active; }

private:
    // Kept as text so that an unfamiliar kind of entry can still be held.
    QString m_type = QStringLiteral("ORGANIZATION");
    QString m_title = QStringLiteral("未命名记录");
    QString m_detail;
    std::optional<QDateTime> m_startsAt;
    // An entry can lack an end; whether it is current is told by m_active, not by this being
    // empty.
    std::optional<QDateTime> m_endsAt;
    bool m_active = false;
};

// One member of a team with today's attendance, history and payroll.
class TeamMemberView {
public:
    static TeamMemberView fromJson(const Json &json);

    qint64 siteId() const { return m_siteId; }
    const QString &siteName() const { return m_siteName; }
    const QString &displayName() const { return m_displayName; }
    // Optional here, while PersonnelIdentityView stores a placeholder for the same key. Code that
    // shows both must supply its own text for a member without a number.
    const std::optional<QString> &employeeNo() const { return m_employeeNo; }
    const std::optional<QString> &phoneNumber() const { return m_phoneNumber; }
    const QString &workforceOrigin() const { return m_workforceOrigin; }
    const QString &accountStatus() const { return m_accountStatus; }
    const std::optional<QString> &organizationUnitName() const { return m_organizationUnitName; }
    std::optional<qint64> teamOrgUnitId() const { return m_teamOrgUnitId; }
    const std::optional<QString> &teamName() const { return m_teamName; }
    const std::optional<QString> &shiftCode() const { return m_shiftCode; }
    const std::optional<QString> &localSupervisorName() const { return m_localSupervisorName; }
    const QStringList &roleNames() const { return m_roleNames; }
    const std::optional<AttendanceView> &todayAttendance() const { return m_todayAttendance; }
    const QList<AttendanceView> &attendanceHistory() const { return m_attendanceHistory; }
    const QList<PersonnelHistoryView> &workHistory() const { return m_workHistory; }
    const std::optional<PayrollView> &payroll() const { return m_payroll; }

private:
    qint64 m_siteId = 0;
    QString m_siteName = QStringLiteral("未知区域");
    QString m_displayName = QStringLiteral("未命名人员");
    std::optional<QString> m_employeeNo;
    std::optional<QString> m_phoneNumber;
    QString m_workforceOrigin = QStringLiteral("UNSPECIFIED");
    QString m_accountStatus = QStringLiteral("ACTIVE");
    std::optional<QString> m_organizationUnitName;
    // Can be matched with ManagedTeamView::teamOrgUnitId() to find the member's team; an empty
    // value belongs to no team and must not be read as 0.
    std::optional<qint64> m_teamOrgUnitId;
    std::optional<QString> m_teamName;
    std::optional<QString> m_shiftCode;
    std::optional<QString> m_localSupervisorName;
    QStringList m_roleNames;
    // Empty means there is no record for today, which differs from a record whose clock times are
    // empty.
    std::optional<AttendanceView> m_todayAttendance;
    QList<AttendanceView> m_attendanceHistory;
    QList<PersonnelHistoryView> m_workHistory;
    // Empty means no payroll came with the member. Test it before reading amounts, since a view
    // full of zeros would look like a real estimate of 0.
    std::optional<PayrollView> m_payroll;
};

// The personnel package of the teams the user may see.
class TeamPersonnelView {
public:
    static TeamPersonnelView fromJson(const Json &json);

    const QString &scopeLabel() const { return m_scopeLabel; }
    const QList<ManagedTeamView> &teams() const { return m_teams; }
    const QList<TeamMemberView> &members() const { return m_members; }

private:
    QString m_scopeLabel = QStringLiteral("账号授权范围内的人员");
    // Teams and members are parallel flat lists: a team does not own its members, so grouping them
    // is left to the reader.
    QList<ManagedTeamView> m_teams;
    QList<TeamMemberView> m_members;
};

} // namespace tavik
