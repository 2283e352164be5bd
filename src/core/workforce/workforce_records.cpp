/*
 * Turns workforce JSON into the read-only views declared in the header. Each fromJson passes its
 * value through expectObject, starts from a view holding the header's defaults and fills it key by
 * key. The views nest: a TeamPersonnelView reads teams and members, a member reads attendance,
 * work history and payroll, and attendance, payroll and HR requests each carry a
 * PersonnelIdentityView. Amounts, counts and flags are taken as sent; nothing is computed or
 * compared across fields.
 */
#include "core/workforce/workforce_records.h"

#include "core/field_operations/field_operations_reading.h"

namespace tavik {

using namespace fieldops;

PersonnelIdentityView PersonnelIdentityView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    PersonnelIdentityView r;
    r.m_userId = readInt(o, "userId");
    // The third argument is the member's current value, which at this point is still the header's
    // initial text. The placeholder is thus written in one place; assigning the member earlier
    // would change what is handed over.
    r.m_employeeNo = textForm(o, "employeeNo", r.m_employeeNo);
    r.m_displayName = textForm(o, "displayName", r.m_displayName);
    r.m_workforceOrigin = textForm(o, "workforceOrigin", r.m_workforceOrigin);
    r.m_accountStatus = textForm(o, "accountStatus", r.m_accountStatus);
    r.m_siteName = textForm(o, "siteName", r.m_siteName);
    r.m_organizationUnitName = optionalText(o, "organizationUnitName");
    r.m_teamName = optionalText(o, "teamName");
    r.m_shiftCode = optionalText(o, "shiftCode");
    r.m_roleNames = textList(o, "roleNames");
    // The results of these four reads are dropped because the view has no field for them, so
    // whatever they do happens inside the readers. Using one of these values needs a new member
    // and accessor as well.
    readInt(o, "siteId");
    readNullableInt(o, "organizationUnitId");
    optionalText(o, "organizationPath");
    readNullableInt(o, "teamOrgUnitId");
    return r;
}

AttendanceView AttendanceView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    AttendanceView r;
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_userId = readInt(o, "userId");
    r.m_person = requiredObject<PersonnelIdentityView>(o, "person");
    r.m_date = requiredDate(o, "date");
    // Both clock times go into optionals, so a missing clock-out can be told apart from a real
    // time, while the day itself is a plain value.
    r.m_clockInAt = readDate(o, "clockInAt");
    r.m_clockOutAt = readDate(o, "clockOutAt");
    r.m_clockInLocation = optionalText(o, "clockInLocation");
    r.m_clockOutLocation = optionalText(o, "clockOutLocation");
    r.m_randomCheckStatus = textOr(o, "randomCheckStatus", r.m_randomCheckStatus);
    // Read without being kept. In particular the backend's "status" does not reach callers, who
    // see the clock times and the random check status instead.
    readInt(o, "id");
    optionalText(o, "siteName");
    requiredText(o, "userName");
    readDate(o, "randomCheckAt");
    requiredText(o, "status");
    return r;
}

HrRequestView HrRequestView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    HrRequestView r;
    r.m_id = readInt(o, "id");
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_requestNo = requiredText(o, "requestNo");
    r.m_type = requiredText(o, "type");
    // The subject's userId and the applicantId below are the two ids mayDecide compares with the
    // user; they differ when one person files for another, so neither can stand in for the other.
    r.m_subject = requiredObject<PersonnelIdentityView>(o, "subject");
    r.m_applicantId = readInt(o, "applicantId");
    // An empty string is passed here instead of a placeholder, in line with the member, which has
    // no initial text.
    r.m_applicantEmployeeNo = textForm(o, "applicantEmployeeNo", QString());
    r.m_applicantName = requiredText(o, "applicantName");
    r.m_startAt = readDate(o, "startAt");
    r.m_endAt = readDate(o, "endAt");
    r.m_targetOrgUnitName = optionalText(o, "targetOrgUnitName");
    r.m_targetShiftCode = optionalText(o, "targetShiftCode");
    r.m_reason = requiredText(o, "reason");
    // Kept as raw text. awaitsDecisionOf compares it exactly and with case, so only
    // "PENDING_APPROVAL" counts as pending.
    r.m_status = requiredText(o, "status");
    // The key read here is what awaitsDecisionOf hands to its permission callback, so the header's
    // default decides which right is asked for when it is the value kept.
    r.m_requiredApprovalPermission = textForm(o, "requiredApprovalPermission", r.m_requiredApprovalPermission);
    optionalText(o, "siteName");
    optionalText(o, "approverName");
    optionalText(o, "decisionComment");
    requiredDate(o, "createdAt");
    return r;
}

PayrollView PayrollView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    PayrollView r;
    r.m_userId = readInt(o, "userId");
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_userName = requiredText(o, "userName");
    r.m_person = requiredObject<PersonnelIdentityView>(o, "person");
    r.m_wageMode = textForm(o, "wageMode", r.m_wageMode);
    // Rates, incomes and the estimate are independent reads. A tripRate of 20 with 3
    // completedTrips does not make tripIncome 60 here; it is whatever its own key holds.
    r.m_baseAmount = readDouble(o, "baseAmount");
    r.m_tripRate = readDouble(o, "tripRate");
    r.m_loadRate = readDouble(o, "loadRate");
    r.m_tripIncome = readDouble(o, "tripIncome");
    r.m_loadIncome = readDouble(o, "loadIncome");
    r.m_adjustmentAmount = readDouble(o, "adjustmentAmount");
    r.m_estimatedAmount = readDouble(o, "estimatedAmount");
    r.m_workedDays = readInt(o, "workedDays");
    r.m_completedTrips = readInt(o, "completedTrips");
    r.m_completedLoads = readInt(o, "completedLoads");
    optionalText(o, "siteName");
    return r;
}

ManagedTeamView ManagedTeamView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    ManagedTeamView r;
    r.m_teamOrgUnitId = readInt(o, "teamOrgUnitId");
    r.m_teamName = textForm(o, "teamName", r.m_teamName);
    r.m_shiftCode = textForm(o, "shiftCode", r.m_shiftCode);
    r.m_chineseResponsibleNames = textList(o, "chineseResponsibleNames");
    r.m_localSupervisorName = optionalText(o, "localSupervisorName");
    // The three head counts come from their own keys and are not counted from the member list, so
    // they need not agree with it.
    r.m_memberCount = readInt(o, "memberCount");
    r.m_presentToday = readInt(o, "presentToday");
    r.m_workingNow = readInt(o, "workingNow");
    readNullableInt(o, "localSupervisorId");
    return r;
}

PersonnelHistoryView PersonnelHistoryView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    PersonnelHistoryView r;
    r.m_type = textForm(o, "type", r.m_type);
    r.m_title = textForm(o, "title", r.m_title);
    r.m_detail = textForm(o, "detail", r.m_detail);
    r.m_startsAt = readDate(o, "startsAt");
    r.m_endsAt = readDate(o, "endsAt");
    // False is the value handed over for the flag; it is not worked out from startsAt and endsAt.
    r.m_active = boolOr(o, "active", false);
    return r;
}

TeamMemberView TeamMemberView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    TeamMemberView r;
    r.m_siteId = readInt(o, "siteId");
    r.m_siteName = textForm(o, "siteName", r.m_siteName);
    r.m_displayName = textForm(o, "displayName", r.m_displayName);
    r.m_employeeNo = optionalText(o, "employeeNo");
    r.m_phoneNumber = optionalText(o, "phoneNumber");
    r.m_workforceOrigin = textForm(o, "workforceOrigin", r.m_workforceOrigin);
    r.m_accountStatus = textForm(o, "accountStatus", r.m_accountStatus);
    r.m_organizationUnitName = optionalText(o, "organizationUnitName");
    r.m_teamOrgUnitId = readNullableInt(o, "teamOrgUnitId");
    r.m_teamName = optionalText(o, "teamName");
    r.m_shiftCode = optionalText(o, "shiftCode");
    r.m_localSupervisorName = optionalText(o, "localSupervisorName");
    r.m_roleNames = textList(o, "roleNames");
    // Today's record and the history are separate keys and are not merged, so a caller that joins
    // them must allow for the same day in both.
    r.m_todayAttendance = optionalObject<AttendanceView>(o, "todayAttendance");
    r.m_attendanceHistory = readList<AttendanceView>(o, "attendanceHistory");
    r.m_workHistory = readList<PersonnelHistoryView>(o, "workHistory");
    r.m_payroll = optionalObject<PayrollView>(o, "payroll");
    // The member's own user id is dropped, so the view offers no id of its own; attendance and
    // payroll records carry theirs.
    readInt(o, "userId");
    readNullableInt(o, "organizationUnitId");
    optionalText(o, "organizationPath");
    readNullableInt(o, "localSupervisorId");
    return r;
}

TeamPersonnelView TeamPersonnelView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    TeamPersonnelView r;
    r.m_scopeLabel = textForm(o, "scopeLabel", r.m_scopeLabel);
    r.m_teams = readList<ManagedTeamView>(o, "teams");
    r.m_members = readList<TeamMemberView>(o, "members");
    // Neither flag is kept. Callers can tell whether there is a phone number or payroll only from
    // the optionals of each member.
    optionalBool(o, "canViewPhone");
    optionalBool(o, "canViewPayroll");
    return r;
}

} // namespace tavik
