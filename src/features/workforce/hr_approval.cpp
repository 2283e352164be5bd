#include "features/workforce/hr_approval.h"

#include "core/text/user_amount.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavik::hr {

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

QRgb requestColour(const QString &status)
{
    if (status == QLatin1String("APPROVED")) return 0xFF2479F2;
    if (status == QLatin1String("REJECTED")) return 0xFFD32F2F;
    return 0xFFF57C00;
}

bool canApprove(const HrRequestView &request, bool holdsRight, qint64 userId)
{
    if (!holdsRight) return false;
    return request.applicantId() != userId && request.subject().userId() != userId;
}

namespace {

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

const OrgType kOrgTypes[] = {
    {"PRODUCTION_WORKSHOP", "生产车间", "车间", 0}, {"MAINTENANCE_WORKSHOP", "维修车间", "车间", 0},
    {"POWER_WORKSHOP", "动力车间", "车间", 0},      {"WORKSHOP", "车间", "车间", 0},
    {"DEPARTMENT", "部门", "部门", 1},              {"PLANT_AREA", "选厂区域", "生产区域", 2},
    {"AREA", "区域", "生产区域", 2},                {"MINE_PIT", "采坑", "采坑", 3},
    {"PIT", "采坑", "采坑", 3},                     {"DUMP_SITE", "排土场", "排土场", 3},
    {"WAREHOUSE", "仓库", "仓库", 4},               {"TEAM", "班组", "班组", 5},
};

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
    if (!list) return out;
    for (const Json &o : jsonread::list(*list, "organizations")) {
        if (!o.is_object()) jsonread::failType("organizations", "list of objects");
        TransferOrganization org;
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
    const QString needle = query.trimmed().toLower();
    QList<TransferOrganization> kept;
    for (const TransferOrganization &o : all) {
        const QString haystack =
            (organizationTypeName(o.type) + QLatin1Char(' ') + o.name + QLatin1Char(' ') + o.code).toLower();
        if (needle.isEmpty() || haystack.contains(needle)) kept.append(o);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TransferOrganization &a, const TransferOrganization &b) {
        const int ga = organizationGroupOrder(a.type);
        const int gb = organizationGroupOrder(b.type);
        if (ga != gb) return ga < gb;
        return a.name < b.name; // code-unit order
    });
    QList<QPair<QString, QList<TransferOrganization>>> groups;
    for (const TransferOrganization &o : kept) {
        const QString group = organizationGroupName(o.type);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == group; });
        if (it == groups.end()) groups.append({group, {o}});
        else it->second.append(o);
    }
    return groups;
}

namespace {

std::optional<QTime> typedClock(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    if (hour > 23 || minute > 59) return std::nullopt;
    return QTime(hour, minute);
}

// The clock time on the local calendar day of `instant`, `days` later, in UTC.
QDateTime onLocalDay(const QDateTime &instant, const QTime &clock, int days = 0)
{
    return QDateTime(instant.toLocalTime().date().addDays(days), clock, Qt::LocalTime).toUTC();
}

bool nightRecord(const AttendanceView &record)
{
    const QDate day = record.date().toLocalTime().date();
    return record.person().shiftCode() == QStringLiteral("NIGHT") ||
           (record.clockOutAt() && record.clockOutAt()->toLocalTime().date() > day);
}

bool withinShift(const QDateTime &clockIn, const QDateTime &clockOut)
{
    return clockOut >= clockIn && clockIn.secsTo(clockOut) <= qint64(kLongestShiftHours) * 3600;
}

} // namespace

std::optional<QDateTime> correctionTime(const QString &text, const QDateTime &day)
{
    const std::optional<QTime> clock = typedClock(text);
    if (!clock) return std::nullopt;
    return onLocalDay(day, *clock);
}

QDateTime placeClockOut(const QDateTime &clockIn, const QDateTime &clockOut, const AttendanceView &record)
{
    if (clockOut >= clockIn || !nightRecord(record)) return clockOut;
    const QDateTime next = onLocalDay(clockOut, clockOut.toLocalTime().time(), 1);
    return withinShift(clockIn, next) ? next : clockOut;
}

CorrectionTimes correctionTimes(const QString &inText, const QString &outText, const AttendanceView &record)
{
    CorrectionTimes result;
    const bool inGiven = !inText.trimmed().isEmpty();
    const bool outGiven = !outText.trimmed().isEmpty();
    const std::optional<QTime> inClock = inGiven ? typedClock(inText) : std::nullopt;
    const std::optional<QTime> outClock = outGiven ? typedClock(outText) : std::nullopt;
    if ((inGiven && !inClock) || (outGiven && !outClock)) {
        result.badFormat = true;
        return result;
    }
    const std::optional<QDateTime> &recordIn = record.clockInAt();
    const std::optional<QDateTime> &recordOut = record.clockOutAt();
    // A field over a recorded time: the shown minute resends that very instant, another time goes
    // on the local day of the instant it replaces.
    const auto over = [](const QTime &clock, const QDateTime &recorded) {
        const QTime shown = recorded.toLocalTime().time();
        return clock == QTime(shown.hour(), shown.minute()) ? recorded : onLocalDay(recorded, clock);
    };
    if (inClock && recordIn) result.clockIn = over(*inClock, *recordIn);
    if (outClock && recordOut) result.clockOut = over(*outClock, *recordOut);
    if (!recordIn && !recordOut) {
        // Nothing recorded: both on the attendance day, a night clock-out after midnight.
        if (inClock) result.clockIn = onLocalDay(record.date(), *inClock);
        if (outClock) result.clockOut = onLocalDay(record.date(), *outClock);
        if (result.clockIn && result.clockOut)
            result.clockOut = placeClockOut(*result.clockIn, *result.clockOut, record);
    } else {
        // A field the record left empty: on the day of the other time, a night clock-out after
        // its clock-in (and a night clock-in before its clock-out) within one shift.
        const bool night = nightRecord(record);
        if (outClock && !recordOut) {
            const QDateTime anchor = result.clockIn ? *result.clockIn : *recordIn;
            QDateTime out = onLocalDay(anchor, *outClock);
            if (out < anchor && night && withinShift(anchor, onLocalDay(anchor, *outClock, 1)))
                out = onLocalDay(anchor, *outClock, 1);
            result.clockOut = out;
        }
        if (inClock && !recordIn) {
            const QDateTime anchor = result.clockOut ? *result.clockOut : *recordOut;
            QDateTime in = onLocalDay(anchor, *inClock);
            if (in > anchor && night && withinShift(onLocalDay(anchor, *inClock, -1), anchor))
                in = onLocalDay(anchor, *inClock, -1);
            result.clockIn = in;
        }
    }
    // The attendance as it would stand: a typed time, or the recorded one under an empty field.
    const std::optional<QDateTime> in = result.clockIn ? result.clockIn : (inGiven ? std::nullopt : recordIn);
    const std::optional<QDateTime> out = result.clockOut ? result.clockOut : (outGiven ? std::nullopt : recordOut);
    result.outBeforeIn = (result.clockIn || result.clockOut) && in && out && *out < *in;
    return result;
}

std::optional<double> amountOf(const QString &text)
{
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

QList<QPair<QString, QString>> wageModeChoices()
{
    return {{QStringLiteral("FIXED"), QStringLiteral("固定工资（按考勤）")},
            {QStringLiteral("PER_TRIP"), QStringLiteral("运输司机：按有效趟次")},
            {QStringLiteral("PER_LOAD"), QStringLiteral("挖机驾驶员：按装车数量")},
            {QStringLiteral("MIXED"), QStringLiteral("固定工资 + 计件")}};
}

} // namespace tavik::hr
