/*
 * Turns the codes and typed texts of HR requests into the labels, colours, groups, instants and
 * amounts that the HR screens show or send. Nothing here keeps state between calls, and input
 * problems come back as values for the caller to display, except that a malformed options reply
 * throws. For a transfer, transferOrganizations reads and filters the reply, and
 * organizationGroups then searches, sorts and groups that list. For an attendance correction,
 * correctionTimes reads the two clock texts, sets aside those that merely repeat the recorded
 * minute, places the others on the time line with the placement helpers, and checks the resulting
 * shift last.
 */
#include "features/workforce/hr_approval.h"

#include "core/text/user_amount.h"
#include "core/workforce/hr_decisions.h"
#include "core/time/iso_time.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace tavik::hr {

// A code without a label is returned as it came, so a request of an unlisted type can still be
// told apart on screen.
QString requestTypeLabel(const QString &type)
{
    if (type == QLatin1String("LEAVE")) return QStringLiteral("请假申请");
    if (type == QLatin1String("TRANSFER")) return QStringLiteral("人员调动");
    if (type == QLatin1String("RESIGNATION")) return QStringLiteral("离职申请");
    if (type == QLatin1String("ATTENDANCE_CORRECTION")) return QStringLiteral("考勤修正");
    if (type == QLatin1String("WAGE_ADJUSTMENT")) return QStringLiteral("工资奖扣变更");
    if (type == QLatin1String("SALARY_PLAN")) return QStringLiteral("工资方案变更");
    return type;
}

bool isAdministrativeChange(const QString &type)
{
    return type == QLatin1String("ATTENDANCE_CORRECTION") || type == QLatin1String("WAGE_ADJUSTMENT") ||
           type == QLatin1String("SALARY_PLAN");
}

QString requestStatusLabel(const QString &status)
{
    if (status == QLatin1String("PENDING_APPROVAL")) return QStringLiteral("待审批");
    if (status == QLatin1String("APPROVED")) return QStringLiteral("已通过");
    if (status == QLatin1String("REJECTED")) return QStringLiteral("已退回");
    return status;
}

// Orange covers pending requests and also a status code that is not listed here.
QRgb requestColour(const QString &status)
{
    if (status == QLatin1String("APPROVED")) return 0xFF2479F2;
    if (status == QLatin1String("REJECTED")) return 0xFFD32F2F;
    return 0xFFF57C00;
}

// Holds no rule of its own: the decision is left to mayDecide, so a change to who may decide
// belongs there.
bool canApprove(const HrRequestView &request, bool holdsRight, qint64 userId)
{
    return mayDecide(request, holdsRight, userId);
}

namespace {

// The filter of transferOrganizations. Each code here also has a row in kOrgTypes; one added
// without a row would pass the filter but appear as 组织 in the group 其他组织, sorted last.
const QStringList kTransferTypes = {
    QStringLiteral("DEPARTMENT"),           QStringLiteral("WORKSHOP"),             QStringLiteral("AREA"),
    QStringLiteral("PLANT_AREA"),           QStringLiteral("MINE_PIT"),             QStringLiteral("PIT"),
    QStringLiteral("DUMP_SITE"),            QStringLiteral("PRODUCTION_WORKSHOP"), QStringLiteral("MAINTENANCE_WORKSHOP"),
    QStringLiteral("POWER_WORKSHOP"),       QStringLiteral("WAREHOUSE"),            QStringLiteral("TEAM")};

struct OrgType {
    const char *code;
    const char *name;
    const char *group;
    int order;
};

// Rows that share a group must share its order, because the list is sorted by order before it is
// grouped. 采坑 and 排土场 are separate groups with the same order 3, so the names of their members
// decide which of the two comes first.
const OrgType kOrgTypes[] = {
    {"PRODUCTION_WORKSHOP", "生产车间", "车间", 0}, {"MAINTENANCE_WORKSHOP", "维修车间", "车间", 0},
    {"POWER_WORKSHOP", "动力车间", "车间", 0},      {"WORKSHOP", "车间", "车间", 0},
    {"DEPARTMENT", "部门", "部门", 1},              {"PLANT_AREA", "选厂区域", "生产区域", 2},
    {"AREA", "区域", "生产区域", 2},                {"MINE_PIT", "采坑", "采坑", 3},
    {"PIT", "采坑", "采坑", 3},                     {"DUMP_SITE", "排土场", "排土场", 3},
    {"WAREHOUSE", "仓库", "仓库", 4},               {"TEAM", "班组", "班组", 5},
};

// Returns null for an unlisted code; the three lookups below then fall back to 组织, 其他组织 and order
// 6, one past the last order in the table.
const OrgType *orgType(const QString &type)
{
    for (const OrgType &t : kOrgTypes)
        if (type == QLatin1String(t.code)) return &t;
    return nullptr;
}

QString optionalText(const Json &object, std::string_view key)
{
    const Json *v = jsonread::member(object, key);
    return v ? jsonread::text(*v, key) : QString();
}

} // namespace

QList<TransferOrganization> transferOrganizations(const Json &options, qint64 siteId)
{
    QList<TransferOrganization> out;
    if (!options.is_object()) jsonread::failType("registration options", "object");
    const Json *list = jsonread::member(options, "organizations");
    // A reply without the member counts as having no organisations, not as malformed.
    if (!list) return out;
    for (const Json &o : jsonread::list(*list, "organizations")) {
        if (!o.is_object()) jsonread::failType("organizations", "list of objects");
        TransferOrganization org;
        // Entries are read in full before the site is compared, so a malformed entry of another
        // site fails the whole reply too.
        org.id = jsonread::required(o, "id", jsonread::integer);
        org.siteId = jsonread::required(o, "siteId", jsonread::integer);
        org.type = jsonread::required(o, "type", jsonread::text);
        org.name = optionalText(o, "name");
        org.code = optionalText(o, "code");
        if (org.siteId == siteId && kTransferTypes.contains(org.type)) out.append(org);
    }
    return out;
}

QString organizationTypeName(const QString &type)
{
    const OrgType *t = orgType(type);
    return t ? QString::fromUtf8(t->name) : QStringLiteral("组织");
}

QString organizationGroupName(const QString &type)
{
    const OrgType *t = orgType(type);
    return t ? QString::fromUtf8(t->group) : QStringLiteral("其他组织");
}

int organizationGroupOrder(const QString &type)
{
    const OrgType *t = orgType(type);
    return t ? t->order : 6;
}

QList<QPair<QString, QList<TransferOrganization>>> organizationGroups(const QList<TransferOrganization> &all,
                                                                     const QString &query)
{
    // Both the search text and the searched text are lowered, so case does not matter; a blank
    // search keeps the whole list.
    const QString needle = query.trimmed().toLower();
    QList<TransferOrganization> kept;
    for (const TransferOrganization &o : all) {
        // The type's display name is part of the searched text: 班组 finds the teams even when their
        // own names do not contain the word.
        const QString haystack =
            (organizationTypeName(o.type) + QLatin1Char(' ') + o.name + QLatin1Char(' ') + o.code).toLower();
        if (needle.isEmpty() || haystack.contains(needle)) kept.append(o);
    }
    // Stable, so organisations with the same order and name stay in the order received.
    std::stable_sort(kept.begin(), kept.end(), [](const TransferOrganization &a, const TransferOrganization &b) {
        const int ga = organizationGroupOrder(a.type);
        const int gb = organizationGroupOrder(b.type);
        if (ga != gb) return ga < gb;
        return a.name < b.name; // code-unit order
    });
    QList<QPair<QString, QList<TransferOrganization>>> groups;
    for (const TransferOrganization &o : kept) {
        const QString group = organizationGroupName(o.type);
        // Looks the group up by title instead of comparing with the previous entry. Groups of
        // equal order can alternate after the sort, such as a pit, a dump site and another pit,
        // and would otherwise be split into several headings.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == group; });
        if (it == groups.end()) groups.append({group, {o}});
        else it->second.append(o);
    }
    return groups;
}

std::optional<QTime> typedClock(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    // The pattern checks the shape alone: 24:00 and 12:60 match it and are refused here.
    if (hour > 23 || minute > 59) return std::nullopt;
    return QTime(hour, minute);
}

QString correctionProblemText(CorrectionProblem problem)
{
    switch (problem) {
    case CorrectionProblem::None: return {};
    case CorrectionProblem::BadFormat: return QStringLiteral("时间请按 08:30 这样的格式填写");
    case CorrectionProblem::NoTime: return QStringLiteral("至少填写一个上班或下班时间");
    case CorrectionProblem::OutBeforeIn: return QStringLiteral("下班时间不能早于上班时间");
    case CorrectionProblem::TooLong: return QStringLiteral("下班时间须在上班时间之后 16 小时内");
    case CorrectionProblem::NoSuchTime: return noSuchLocalTimeText();
    }
    return {};
}

namespace {

// 16 hours are 57,600 seconds.
constexpr qint64 kLongestShiftSecs = qint64(kLongestShiftHours) * 3600;

// Where a typed wall-clock time can go: an instant at which the zone shows it, or, where the zone
// skips it, the instant it would have had at the offset in force before the change.
struct Placement {
    QDateTime at;
    bool skipped = false;
};

QDateTime utcSecs(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// The placements of a clock time on one calendar day of the zone: one, two where the hour
// repeats, or one skipped placement.
QList<Placement> placementsOn(const QDate &day, const QTime &clock, const QTimeZone &zone)
{
    // The wall time is taken as if it were UTC, so subtracting a zone offset gives the real
    // instant: 08:00 at an offset of +8 hours becomes 00:00 UTC.
    const qint64 wall = QDateTime(day, clock, Qt::UTC).toSecsSinceEpoch();
    QList<int> offsets; // every offset the zone uses within two days of that wall time
    // Sampling on both sides of the day finds the offset before a change and the one after it,
    // wherever in the day the change falls.
    for (const qint64 hours : {-48, -24, 0, 24, 48}) {
        const int offset = zone.offsetFromUtc(utcSecs(wall + hours * 3600));
        if (!offsets.contains(offset)) offsets.append(offset);
    }
    QList<Placement> out;
    for (const int offset : offsets) {
        const QDateTime at = utcSecs(wall - offset);
        const QDateTime shown = at.toTimeZone(zone);
        const bool known = std::any_of(out.cbegin(), out.cend(), [&](const Placement &p) { return p.at == at; });
        // An offset counts only if the zone really shows this day and clock at the resulting
        // instant. When clocks go back from +2 to +1 at 03:00, 02:30 passes with both offsets, as
        // 00:30 and 01:30 UTC.
        if (!known && shown.date() == day && shown.time() == clock) out.append({at});
    }
    // No offset fits a skipped time. When clocks go forward from +1 to +2 at 02:00, 02:30 takes
    // the earlier +1 and becomes 01:30 UTC, marked as skipped. The list is therefore never empty,
    // which correctionTimes relies on when it takes first().
    if (out.isEmpty()) out.append({utcSecs(wall - zone.offsetFromUtc(utcSecs(wall - 48 * 3600))), true});
    std::sort(out.begin(), out.end(), [](const Placement &a, const Placement &b) { return a.at < b.at; });
    return out;
}

// The placements on the zone's calendar day of `anchor` and the days either side, in time order.
QList<Placement> placementsAround(const QDateTime &anchor, const QTime &clock, const QTimeZone &zone)
{
    // The day must be the zone's: 20:00 UTC is already 04:00 of the next day at +8 hours.
    const QDate day = anchor.toTimeZone(zone).date();
    QList<Placement> out;
    for (int d = -1; d <= 1; ++d) out += placementsOn(day.addDays(d), clock, zone);
    return out;
}

QDateTime wholeMinute(const QDateTime &t)
{
    const qint64 secs = t.toSecsSinceEpoch();
    // Rounds down before 1970 as well, where the remainder is negative: -30 gives a remainder of
    // 30 and so -60, not 0.
    return utcSecs(secs - (secs % 60 + 60) % 60);
}

// The first placement at or after the anchor's minute (equal minutes pass).
Placement firstAfter(const QDateTime &anchor, const QTime &clock, const QTimeZone &zone)
{
    // A typed clock has no seconds. With a clock-in at 08:00:40, a typed clock-out of 08:00 must
    // count as the same minute and not move to the next day.
    const QDateTime from = wholeMinute(anchor);
    for (const Placement &p : placementsAround(anchor, clock, zone))
        if (p.at >= from) return p;
    return {anchor.addDays(2)}; // unreachable: the next day always holds one
}

// The last placement at or before the anchor.
Placement lastBefore(const QDateTime &anchor, const QTime &clock, const QTimeZone &zone)
{
    // The list is in time order, so the first hit from the back is the latest placement that fits.
    const QList<Placement> all = placementsAround(anchor, clock, zone);
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->at <= anchor) return *it;
    return {anchor.addDays(-2)}; // unreachable: the day before always holds one
}

// The placement nearest the anchor; the earlier of two as near.
Placement nearest(const QDateTime &anchor, const QTime &clock, const QTimeZone &zone)
{
    const QList<Placement> all = placementsAround(anchor, clock, zone);
    const auto distance = [&](const Placement &p) { return std::abs(anchor.secsTo(p.at)); };
    // min_element returns the first of equal elements, which in a list in time order is the
    // earlier one. For a recorded 20:00 and a typed 08:00, both 12 hours away, that is 08:00 of
    // the same day.
    return *std::min_element(all.cbegin(), all.cend(),
                             [&](const Placement &a, const Placement &b) { return distance(a) < distance(b); });
}

// Whether a typed clock equals the minute the zone shows for a recorded instant.
bool showsAs(const std::optional<QDateTime> &recorded, const QTime &clock, const QTimeZone &zone)
{
    if (!recorded) return false;
    const QTime shown = recorded->toTimeZone(zone).time();
    // The dialog shows hours and minutes, so a recorded 08:00:40 left untouched comes back as
    // 08:00 and must match.
    return QTime(shown.hour(), shown.minute()) == clock;
}

} // namespace

// Example with no recorded times: a clock-in of 22:00 goes on the attendance day, and a clock-out
// of 06:00 on the first 06:00 after it, the next morning, for a shift of 8 hours.
CorrectionTimes correctionTimes(const QString &inText, const QString &outText, const AttendanceView &record,
                                const QTimeZone &zone)
{
    CorrectionTimes result;
    const bool inGiven = !inText.trimmed().isEmpty();
    const bool outGiven = !outText.trimmed().isEmpty();
    const std::optional<QTime> inClock = inGiven ? typedClock(inText) : std::nullopt;
    const std::optional<QTime> outClock = outGiven ? typedClock(outText) : std::nullopt;
    if ((inGiven && !inClock) || (outGiven && !outClock)) {
        result.problem = CorrectionProblem::BadFormat;
        return result;
    }
    if (!inGiven && !outGiven) {
        result.problem = CorrectionProblem::NoTime;
        return result;
    }
    const std::optional<QDateTime> &recordIn = record.clockInAt();
    const std::optional<QDateTime> &recordOut = record.clockOutAt();
    // True only for a time that differs from what the field showed; an untouched one keeps its
    // recorded instant, seconds included.
    const bool inTyped = inClock && !showsAs(recordIn, *inClock, zone);
    const bool outTyped = outClock && !showsAs(recordOut, *outClock, zone);
    const QDate attendanceDay = record.date().toTimeZone(zone).date();
    const auto onAttendanceDay = [&](const QTime &clock) { return placementsOn(attendanceDay, clock, zone).first(); };

    // A field shown unchanged, or left empty, keeps the recorded time standing.
    const std::optional<QDateTime> outStanding = outTyped ? std::nullopt : recordOut;
    std::optional<Placement> in;
    if (inTyped) {
        // A clock-out that stays is the firmest limit. Without one, the replaced clock-in is the
        // guide, then the clock-out that is itself being replaced, and last the attendance day.
        if (outStanding) in = lastBefore(*outStanding, *inClock, zone);
        else if (recordIn) in = nearest(*recordIn, *inClock, zone);
        else if (recordOut) in = lastBefore(*recordOut, *inClock, zone);
        else in = onAttendanceDay(*inClock);
    }
    // The clock-in is settled before the clock-out, because a typed clock-out is placed from it.
    const std::optional<QDateTime> inStanding = in ? std::optional<QDateTime>(in->at) : recordIn;
    std::optional<Placement> out;
    if (outTyped) {
        if (inStanding) out = firstAfter(*inStanding, *outClock, zone);
        else if (recordOut) out = nearest(*recordOut, *outClock, zone);
        else out = onAttendanceDay(*outClock);
    }
    const std::optional<QDateTime> outFinal = out ? std::optional<QDateTime>(out->at) : outStanding;

    // A filled field without a placement matched the recorded time in showsAs, which needs that
    // time to exist, so the dereference here and on the next line has a value.
    if (inGiven) result.clockIn = in ? in->at : *recordIn;
    if (outGiven) result.clockOut = out ? out->at : *recordOut;
    if (inStanding && outFinal) {
        // Exactly 16 hours pass. A recorded 08:00 with a typed clock-out of 07:00 lands on the
        // next day, 23 hours later, and is too long rather than reversed. The limit is not applied
        // to a recorded pair left unchanged.
        if ((in || out) && inStanding->secsTo(*outFinal) > kLongestShiftSecs) result.problem = CorrectionProblem::TooLong;
        else if (wholeMinute(*outFinal) < wholeMinute(*inStanding)) result.problem = CorrectionProblem::OutBeforeIn;
    }
    // Reported last, so a problem with the shift itself takes precedence over a skipped clock
    // time.
    if (result.problem == CorrectionProblem::None && ((in && in->skipped) || (out && out->skipped)))
        result.problem = CorrectionProblem::NoSuchTime;
    return result;
}

std::optional<double> amountOf(const QString &text)
{
    // An emptied salary field therefore counts as 0, while the wage dialog refuses that same 0
    // because it wants more.
    if (text.trimmed().isEmpty()) return 0.0;
    return readUserAmount(text).value;
}

QString amountProblem(const QString &text)
{
    if (text.trimmed().isEmpty()) return {};
    const UserAmount amount = readUserAmount(text);
    if (amount.refusal == AmountRefusal::NotNumber) return QStringLiteral("请输入有效的数字金额");
    return amountRefusalText(amount.refusal);
}

// Pairs of the code that is sent and the label that is shown.
QList<QPair<QString, QString>> wageModeChoices()
{
    return {{QStringLiteral("FIXED"), QStringLiteral("固定工资（按考勤）")},
            {QStringLiteral("PER_TRIP"), QStringLiteral("运输司机：按有效趟次")},
            {QStringLiteral("PER_LOAD"), QStringLiteral("挖机驾驶员：按装车数量")},
            {QStringLiteral("MIXED"), QStringLiteral("固定工资 + 计件")}};
}

} // namespace tavik::hr
