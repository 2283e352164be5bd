/*
 * Keeps yearly target plans in memory for the test backend and answers edits to them as HTTP-style
 * replies. Asking for a workshop and year either finds its plans or creates a sample set, and
 * later writes change those same objects through pointers into the book. One recursive split
 * serves creation, annual edits and period adjustments alike, so values flow from year to month to
 * week to day. Version numbers guard the writes: a caller must send back the version it last saw,
 * or it gets a 409.
 */
#include "support/data_center/target_plan_book.h"

#include <cmath>

namespace tavik::testing {

namespace {

std::string s(const QString &text) { return toStd(text); }

// Absent and null members both give an empty string. A number or other non-string value comes back
// as its JSON text instead of being refused.
QString textOf(const Json &body, const char *key)
{
    const Json *v = jsonread::member(body, key);
    if (!v || v->is_null()) return {};
    return v->is_string() ? toQString(v->get<std::string>()) : jsonTextForm(*v);
}

// A missing or non-integer member gives nullopt, which compares unequal to every version, so a
// request without a usable baseVersion is answered as a conflict.
std::optional<qint64> integerOf(const Json &body, const char *key)
{
    const Json *v = jsonread::member(body, key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<qint64>();
}

std::optional<double> numberOf(const Json &body, const char *key)
{
    const Json *v = jsonread::member(body, key);
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

double round2(double v) { return std::round(v * 100) / 100; }

// Whole values without decimals, others with two.
QString amount(double v)
{
    v = round2(v);
    // Catches negative zero as well: -0.001 rounds to -0, which the two-decimal branch or a sign
    // check could otherwise show with a minus.
    if (v == 0) return QStringLiteral("0");
    if (v == std::floor(v) && std::abs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'f', 2);
}

} // namespace

// The pointer leads into the plan's own list and lasts only until that list is rebuilt or resized.
// Splitting changes values in place, so it leaves such pointers usable.
TargetPlanBook::Period *TargetPlanBook::Plan::period(qint64 periodId)
{
    for (Period &p : periods)
        if (p.id == periodId) return &p;
    return nullptr;
}

// With no parent given this returns the months, since two empty optionals compare equal. The
// result keeps list order, which is date order among siblings; the split and the adjustment both
// rely on that.
QList<TargetPlanBook::Period *> TargetPlanBook::Plan::childrenOf(std::optional<qint64> parentId)
{
    QList<Period *> out;
    for (Period &p : periods)
        if (p.parentId == parentId) out.push_back(&p);
    return out;
}

QList<TargetPlanBook::Plan *> TargetPlanBook::plansOf(qint64 scopeId, const QString &scopeName, qint64 year)
{
    QList<Plan *> out;
    // The scope name plays no part in the match, so a later call with another name gets the plans
    // under the name they were created with.
    for (auto &[id, p] : m_plans)
        if (p.scopeId == scopeId && p.year == year) out.push_back(&p);
    if (!out.isEmpty()) return out;

    const auto make = [&](const QString &field, const QString &unit) -> Plan & {
        // References into a std::map survive later insertions, so a plan made here stays valid
        // while the next ones are added, and so do the pointers handed to callers.
        Plan &p = m_plans[m_nextId];
        p.id = m_nextId++;
        p.scopeId = scopeId;
        p.scopeName = scopeName;
        p.year = year;
        p.fieldName = field;
        p.unit = unit;
        return p;
    };
    Plan &output = make(QStringLiteral("处理量"), QStringLiteral("t"));
    output.annual = 1'150'000;
    output.status = QStringLiteral("APPROVED");
    output.version = 2;
    output.note = QStringLiteral("3月、8月各安排一次球磨机检修");
    generatePeriods(output);
    // New Year's Day is booked and locked.
    if (Period *first = output.period(output.id * 10'000 + 1)) {
        first->value = 2'800;
        first->locked = true;
    }
    distribute(output, std::nullopt, *output.annual);

    Plan &recovery = make(QStringLiteral("回收率"), QStringLiteral("%"));
    recovery.annual = 88;
    recovery.method = QStringLiteral("CALENDAR_DAYS");
    recovery.status = QStringLiteral("SUBMITTED");
    recovery.version = 3;
    generatePeriods(recovery);
    distribute(recovery, std::nullopt, *recovery.annual);

    make(QStringLiteral("精矿品位"), QStringLiteral("%"));

    for (auto &[id, p] : m_plans)
        if (p.scopeId == scopeId && p.year == year) out.push_back(&p);
    return out;
}

TargetPlanBook::Plan *TargetPlanBook::find(qint64 id)
{
    const auto it = m_plans.find(id);
    return it == m_plans.end() ? nullptr : &it->second;
}

// Rebuilds the whole list with empty values, dropping locks, overrides and period versions. Ids
// within a plan cannot clash: for plan 9001 the months are 900101 to 900112, the days start at
// 90010001 and end by 90010366, and the weeks start at 90015011.
void TargetPlanBook::generatePeriods(Plan &plan)
{
    plan.periods.clear();
    QList<Period> weeks, days;
    for (int month = 1; month <= 12; ++month) {
        const QDate first(int(plan.year), month, 1);
        Period m;
        m.id = plan.id * 100 + month;
        m.type = QStringLiteral("MONTH");
        m.label = QStringLiteral("%1月").arg(month);
        m.start = first;
        m.end = first.addMonths(1).addDays(-1);
        m.order = month;
        plan.periods.push_back(m);
        // A 28-day February gets four weeks, because the fifth would start on day 29. In longer
        // months the fifth week has one to three days.
        for (int week = 1, from = 1; from <= first.daysInMonth(); ++week, from += 7) {
            const int to = week == 5 ? first.daysInMonth() : from + 6;
            Period w;
            w.id = plan.id * 10'000 + 5'000 + month * 10 + week;
            w.parentId = m.id;
            w.type = QStringLiteral("WEEK");
            w.label = QStringLiteral("%1月第%2周（%3—%4日）").arg(month).arg(week).arg(from).arg(to);
            w.start = QDate(int(plan.year), month, from);
            w.end = QDate(int(plan.year), month, to);
            w.order = week;
            weeks.push_back(w);
            for (int day = from; day <= to; ++day) {
                const QDate date(int(plan.year), month, day);
                Period d;
                d.id = plan.id * 10'000 + date.dayOfYear();
                d.parentId = w.id;
                d.type = QStringLiteral("DAY");
                d.label = QStringLiteral("%1月%2日").arg(month).arg(day);
                d.start = d.end = date;
                d.order = day;
                days.push_back(d);
            }
            if (week == 5) break;
        }
    }
    plan.periods += weeks;
    plan.periods += days;
}

// Overwrites the unlocked children and everything unlocked below them, so earlier manual values
// there are lost. With 1,150,000 in equal months, January gets 95,833.33 and December 95,833.37.
// January's first week then gets 7/31 of its month, 21,639.78; the locked 2,800 comes off, and the
// other six days share 18,839.78 as five times 3,139.96 and one 3,139.98.
void TargetPlanBook::distribute(Plan &plan, std::optional<qint64> parentId, double total)
{
    const QList<Period *> children = plan.childrenOf(parentId);
    if (children.isEmpty()) return;
    double rest = total;
    QList<Period *> open;
    QList<double> weights;
    double weightSum = 0;
    for (Period *child : children) {
        if (child->locked) {
            // A locked child is taken off the total among its direct siblings only, and nothing
            // below it is touched. A locked day therefore shifts the other days of its week, not
            // the share of its week or month.
            rest -= child->value.value_or(0);
            continue;
        }
        // Equal shares apply to months only; weeks and days are always weighted by length. daysTo
        // leaves out the end day, hence the added one: a single day weighs 1.
        const double w = child->type == QLatin1String("MONTH") && plan.method == QLatin1String("EQUAL_MONTHS")
                             ? 1.0
                             : double(child->start.daysTo(child->end) + 1);
        open.push_back(child);
        weights.push_back(w);
        weightSum += w;
    }
    double given = 0;
    for (qsizetype i = 0; i < open.size(); ++i) {
        // The last one takes what rounding left over, so the parts add up.
        const double v = i + 1 == open.size() ? round2(rest - given) : round2(rest * weights[i] / weightSum);
        given += v;
        open[i]->value = v;
        open[i]->manualOverride = false;
        distribute(plan, open[i]->id, v);
    }
}

Json TargetPlanBook::toJson(const Plan &p)
{
    Json periods = Json::array();
    for (const Period &d : p.periods) {
        periods.push_back(Json{{"id", d.id},
                               {"parentId", d.parentId ? Json(*d.parentId) : Json(nullptr)},
                               {"periodType", s(d.type)},
                               {"label", s(d.label)},
                               {"periodStart", s(d.start.toString(Qt::ISODate))},
                               {"periodEnd", s(d.end.toString(Qt::ISODate))},
                               {"periodOrder", d.order},
                               {"targetValue", s(d.value ? amount(*d.value) : QString())},
                               {"manualOverride", d.manualOverride},
                               {"locked", d.locked},
                               {"version", d.version}});
    }
    // Values travel as text, and an unset one as an empty string, so a client can tell "no target
    // yet" from "0".
    return Json{{"id", p.id},
                {"taskNo", s(QStringLiteral("AT-%1-%2").arg(p.year).arg(p.id))},
                {"title", s(QStringLiteral("%1年%2目标").arg(p.year).arg(p.fieldName))},
                {"productionScopeId", p.scopeId},
                {"productionScopeName", s(p.scopeName)},
                {"fieldName", s(p.fieldName)},
                {"unit", s(p.unit)},
                {"targetYear", p.year},
                {"annualTargetValue", s(p.annual ? amount(*p.annual) : QString())},
                {"undistributedValue", s(p.undistributedText.value_or(amount(p.undistributed)))},
                {"allocationMethod", s(p.method)},
                {"status", s(p.status)},
                {"version", p.version},
                {"note", s(p.note)},
                {"returnComment", s(p.returnComment)},
                {"targetMode", "ACHIEVEMENT"},
                {"periods", periods}};
}

Json TargetPlanBook::listJson(qint64 year, const QList<Plan *> &plans) const
{
    Json list = Json::array();
    for (const Plan *p : plans) list.push_back(toJson(*p));
    return Json{{"targetYear", year}, {"plans", list}, {"canFill", canFill}, {"canReview", canReview},
                {"canManage", canFill}};
}

TestResponse TargetPlanBook::write(Plan &p, const QStringList &action, const Json &body)
{
    const QString verb = action.value(0);
    // A preset text lasts until the next write to the plan, even one that is refused; after that
    // the number is sent again.
    p.undistributedText.reset();
    if (verb == QLatin1String("periods") && action.value(2) == QLatin1String("adjust") && action.size() == 3) {
        // A segment that is not a number converts to 0, which no period has as its id, so it ends
        // in the 404 as well.
        Period *period = p.period(action.value(1).toLongLong());
        if (!period) return TestResponse::error(404, QStringLiteral("目标周期不存在"));
        if (integerOf(body, "baseVersion") != period->version)
            return TestResponse::error(409, QStringLiteral("目标已被他人调整，请刷新后重试"));
        if (period->locked) return TestResponse::error(409, QStringLiteral("该周期任务已锁定，不能调整"));
        const std::optional<double> value = numberOf(body, "targetValue");
        if (!value || *value < 0) return TestResponse::error(400, QStringLiteral("请填写有效的目标值"));
        const QString mode = textOf(body, "transferMode");
        // Positive when the target was lowered, so there is something to hand on; negative when it
        // was raised and others must give. The parent's own value stays as it is.
        const double difference = period->value.value_or(0) - *value;
        period->value = round2(*value);
        period->manualOverride = true;
        ++period->version;
        const std::optional<qint64> parentId = period->parentId;
        const qint64 periodId = period->id;
        distribute(p, periodId, *value);

        QList<Period *> following;
        bool after = false;
        // Only unlocked siblings later in the same parent can take the difference. An adjusted
        // week passes nothing to the next month, and a locked neighbour is skipped in favour of
        // the one after it.
        for (Period *sibling : p.childrenOf(parentId)) {
            if (sibling->id == periodId) after = true;
            else if (after && !sibling->locked) following.push_back(sibling);
        }
        if (mode == QLatin1String("NEXT_PERIOD") && !following.isEmpty()) following = {following.first()};
        // The last period of a parent has nobody to pass the difference to, so it is added to the
        // plan's undistributed amount as if it had been held.
        if (mode == QLatin1String("HOLD") || following.isEmpty()) {
            p.undistributed = round2(p.undistributed + difference);
        } else if (mode == QLatin1String("NEXT_PERIOD") || mode == QLatin1String("REMAINING")) {
            double given = 0;
            for (qsizetype i = 0; i < following.size(); ++i) {
                // Lowering a month from 100 to 90 with three open months after it adds 3.33, 3.33
                // and 3.34, so the rounded shares still sum to 10.
                const double share = i + 1 == following.size() ? round2(difference - given)
                                                                 : round2(difference / double(following.size()));
                given += share;
                following[i]->value = round2(following[i]->value.value_or(0) + share);
                ++following[i]->version;
                distribute(p, following[i]->id, *following[i]->value);
            }
        } else {
            return TestResponse::error(400, QStringLiteral("差额处理方式不正确"));
        }
        return TestResponse::json(200, toJson(p));
    }
    if (action.size() != 1) return TestResponse::error(404, QStringLiteral("接口不存在"));
    if (integerOf(body, "baseVersion") != p.version)
        return TestResponse::error(409, QStringLiteral("年度目标已被他人修改，请刷新后重试"));
    if (verb == QLatin1String("draft") || verb == QLatin1String("submit")) {
        if (p.status == QLatin1String("SUBMITTED"))
            return TestResponse::error(409, QStringLiteral("年度目标正在审核，不能修改"));
        const std::optional<double> value = numberOf(body, "annualTargetValue");
        if (!value || *value < 0) return TestResponse::error(400, QStringLiteral("请填写有效的年度目标值"));
        const QString method = textOf(body, "allocationMethod");
        if (method != QLatin1String("EQUAL_MONTHS") && method != QLatin1String("CALENDAR_DAYS"))
            return TestResponse::error(400, QStringLiteral("分配方式不正确"));
        p.annual = round2(*value);
        p.method = method;
        p.note = textOf(body, "note");
        // The full annual value is split afresh below, which replaces earlier adjustments, so no
        // held difference remains.
        p.undistributed = 0;
        // Periods are created only once. Later drafts keep the existing ones, and with them their
        // ids, versions and locks.
        if (p.periods.isEmpty()) generatePeriods(p);
        distribute(p, std::nullopt, *p.annual);
        p.status = verb == QLatin1String("submit") ? QStringLiteral("SUBMITTED") : QStringLiteral("DRAFT");
        // A reviewer's comment stays visible while the plan is being redrafted and goes away once
        // it is submitted again.
        if (verb == QLatin1String("submit")) p.returnComment.clear();
        ++p.version;
        return TestResponse::json(200, toJson(p));
    }
    if (verb == QLatin1String("review")) {
        if (p.status != QLatin1String("SUBMITTED"))
            return TestResponse::error(409, QStringLiteral("只有已提交的目标可以审核"));
        const Json *approved = jsonread::member(body, "approved");
        // Only a literal true approves; a missing member, a string or a number returns the plan.
        const bool yes = approved && approved->is_boolean() && approved->get<bool>();
        p.status = yes ? QStringLiteral("APPROVED") : QStringLiteral("RETURNED");
        p.returnComment = yes ? QString() : textOf(body, "comment");
        ++p.version;
        return TestResponse::json(200, toJson(p));
    }
    return TestResponse::error(404, QStringLiteral("接口不存在"));
}

} // namespace tavik::testing
