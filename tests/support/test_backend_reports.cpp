/*
 * Simulates the report endpoints for tests: period figures, templates, stored reports and their
 * approval workflow. Metric figures come from fixed base amounts scaled by period and domain,
 * while reports live in m_reports under rising ids and keep the groups they were created with.
 * Seeding, generating and reopening all add reports through store, and replies about a single
 * report are built by detailOf from what is stored at that moment. Each handler checks the sign-in
 * before it reads or changes anything. Workflow steps change the stored summary in place, so later
 * list and detail requests see the new status.
 */
#include "support/test_backend_reports.h"

#include <QUrlQuery>

namespace tavik::testing {

namespace {

const QString kReports = QStringLiteral("/api/v1/reports");
const QString kInstances = QStringLiteral("/api/v1/reports/instances/");
// setReportCount picks from this list by age in days, so the order decides which status a seeded
// report gets: today's is LOCKED, yesterday's REVIEWED, and the one from 5 days ago LOCKED again.
const QStringList kStatusTurns = {QStringLiteral("LOCKED"), QStringLiteral("REVIEWED"), QStringLiteral("SUBMITTED"),
                                  QStringLiteral("RETURNED"), QStringLiteral("DRAFT")};

std::string s(const QString &text) { return toStd(text); }

// A missing member and one that is not a string both come back as an empty text, so callers need
// only one check.
QString textOf(const Json &body, const char *key)
{
    const Json *v = jsonread::member(body, key);
    return v && v->is_string() ? toQString(v->get<std::string>()) : QString();
}

// Accepts JSON integers only: 3 is read, while 3.0 and "3" give nullopt.
std::optional<qint64> integerOf(const Json &body, const char *key)
{
    const Json *v = jsonread::member(body, key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<qint64>();
}

QString isoText(const QDate &date, int hour, int minute = 0, int second = 0)
{
    // The time is local, so the text carries no zone offset, as in 2024-05-06T08:00:00.
    return QDateTime(date, QTime(hour, minute, second)).toString(Qt::ISODate);
}

// The period an anchor date falls in, as the backend reports it.
QPair<QString, QString> periodBounds(const QString &period, const QString &shift, const QDate &anchor)
{
    // The night shift runs from 20:00 to 08:00 of the next day. Any other shift value, an empty
    // one included, means the day shift from 08:00 to 20:00.
    if (period == QLatin1String("SHIFT")) {
        if (shift == QLatin1String("NIGHT")) return {isoText(anchor, 20), isoText(anchor.addDays(1), 8)};
        return {isoText(anchor, 8), isoText(anchor, 20)};
    }
    if (period == QLatin1String("WEEK")) {
        // dayOfWeek counts from Monday = 1 to Sunday = 7, so a Wednesday moves back 2 days and a
        // Sunday 6, staying in the week that ends with it.
        const QDate monday = anchor.addDays(1 - anchor.dayOfWeek());
        return {isoText(monday, 0), isoText(monday.addDays(6), 23, 59, 59)};
    }
    if (period == QLatin1String("MONTH")) {
        const QDate first(anchor.year(), anchor.month(), 1);
        // Stepping to the next month and one day back finds the last day for any month length:
        // 2024-02-01 becomes 2024-03-01, then 2024-02-29.
        return {isoText(first, 0), isoText(first.addMonths(1).addDays(-1), 23, 59, 59)};
    }
    // DAY ends up here, and so does any period text not handled above.
    return {isoText(anchor, 0), isoText(anchor, 23, 59, 59)};
}

// Scales one day's amounts to the period. A month is a flat 30 days whatever the calendar says, so
// the figures stay predictable.
double periodFactor(const QString &period)
{
    if (period == QLatin1String("SHIFT")) return 0.5;
    if (period == QLatin1String("WEEK")) return 7;
    if (period == QLatin1String("MONTH")) return 30;
    return 1;
}

// Splits what follows the prefix into an id and the remainder: instances/42/action gives 42 with
// rest "/action", and instances/42 gives an empty rest. The prefix is cut off by length without
// being compared, so path must start with it. A segment that is not a number gives nullopt, but
// rest is written even then.
std::optional<qint64> idAfter(const QString &path, const QString &prefix, QString *rest)
{
    const QString tail = path.mid(prefix.size());
    const QString segment = tail.section(QLatin1Char('/'), 0, 0);
    *rest = tail.mid(segment.size());
    bool ok = false;
    const qint64 id = segment.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

TestBackendReports::TestBackendReports(TestBackend &backend, const TestBackendAuth &auth, QDate today)
    : m_backend(backend), m_auth(auth), m_today(today), m_templates(sampleTemplates())
{
    m_backend.route("GET", kReports + QStringLiteral("/overview"), [this](const TestRequest &r) { return overview(r); });
    m_backend.route("GET", kReports + QStringLiteral("/templates"), [this](const TestRequest &r) { return templates(r); });
    m_backend.route("GET", kReports + QStringLiteral("/instances"), [this](const TestRequest &r) { return instances(r); });
    // kInstances ends in a slash, so the list path registered above does not fall under this
    // prefix.
    m_backend.routePrefix("GET", kInstances, [this](const TestRequest &r) { return instance(r); });
    m_backend.route("GET", kReports + QStringLiteral("/sources"), [this](const TestRequest &r) { return sources(r); });
    m_backend.route("POST", kReports + QStringLiteral("/generate"), [this](const TestRequest &r) { return generate(r); });
    m_backend.routePrefix("POST", kInstances, [this](const TestRequest &r) { return workflow(r); });
    // Seeding reads the accounts, the date and the templates, so it relies on those members being
    // initialised already.
    setReportCount(1, 20);
    setReportCount(2, 20);
}

Json TestBackendReports::sampleTemplates()
{
    return Json::parse(R"([
      {"id": 1, "name": "生产班报", "period": "SHIFT", "version": 1, "metricCount": 5},
      {"id": 2, "name": "生产日报", "period": "DAY", "version": 3, "metricCount": 5},
      {"id": 3, "name": "选厂日报（精简）", "period": "DAY", "version": 1, "metricCount": 3},
      {"id": 4, "name": "生产周报", "period": "WEEK", "version": 2, "metricCount": 5},
      {"id": 5, "name": "生产月报", "period": "MONTH", "version": 1, "metricCount": 5}
    ])");
}

QString TestBackendReports::siteName(qint64 siteId) const
{
    // Account data wins over the fixed names below, so a report shows the same site name as the
    // account that belongs to the site.
    for (const TestAccount &a : m_auth.accounts())
        if (a.siteId == siteId) return a.siteName;
    if (siteId == 1) return QStringLiteral("一号选矿厂");
    if (siteId == 2) return QStringLiteral("二号采场");
    return QStringLiteral("厂区 ") + QString::number(siteId);
}

QString TestBackendReports::accountName(qint64 accountId) const
{
    // An account without a display name is shown by its employee number.
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == accountId) return a.displayName.isEmpty() ? a.employeeNo : a.displayName;
    return QStringLiteral("未知人员");
}

Json TestBackendReports::groupsFor(const QString &period, const QString &domain)
{
    const double f = periodFactor(period);
    // Any domain other than ALL and OTHER gets the same 0.6 share. For WEEK and OTHER, the ore
    // amount is 1234.56 * 7 * 0.1 = 864.192; values are sent unrounded next to their decimalScale.
    const double share = domain == QLatin1String("ALL") ? 1.0 : domain == QLatin1String("OTHER") ? 0.1 : 0.6;
    Json production = Json::array();
    production.push_back(Json{{"code", "ORE_PROCESSED"}, {"name", "原矿处理量"}, {"value", 1234.56 * f * share},
                              {"unit", "t"}, {"decimalScale", 1}, {"sourceCount", 12}, {"note", "各班次破碎处理量合计"}});
    production.push_back(Json{{"code", "CONCENTRATE"}, {"name", "精矿产量"}, {"value", 86.237 * f * share},
                              {"unit", "t"}, {"decimalScale", 2}, {"sourceCount", 6}, {"note", "精矿称重记录合计"}});
    // A ratio does not grow with the period, so it is not scaled. The presence of formulaVersionId
    // is what makes detailOf attach a formula, and the source count of 0 gives this metric an
    // empty source list.
    production.push_back(Json{{"code", "RECOVERY"}, {"name", "回收率"}, {"value", 88.4217}, {"unit", "%"},
                              {"decimalScale", 2}, {"sourceCount", 0}, {"note", "精矿金属量 ÷ 原矿金属量"},
                              {"formulaVersionId", 3}});
    Json equipment = Json::array();
    equipment.push_back(Json{{"code", "RUN_HOURS"}, {"name", "设备运行时长"}, {"value", 142 * f * share}, {"unit", "h"},
                             {"decimalScale", 0}, {"sourceCount", 9}, {"note", "设备工时记录合计"}});
    equipment.push_back(Json{{"code", "REPAIR_ORDERS"}, {"name", "维修工单"}, {"value", 3}, {"unit", "单"},
                             {"decimalScale", 0}, {"sourceCount", 3}, {"note", "本周期新建维修工单"}});
    return Json::array({Json{{"code", "PRODUCTION"}, {"name", "生产指标"}, {"metrics", production}},
                        Json{{"code", "EQUIPMENT"}, {"name", "设备与维修"}, {"metrics", equipment}}});
}

Json TestBackendReports::sourcesFor(const QString &metricCode, qint64 count, const QString &date)
{
    static const char *const owners[] = {"张明", "李强", nullptr};
    Json list = Json::array();
    // At most 8 rows are produced, so a metric that states 12 sources lists only 8. The limit also
    // keeps the hours below between 08 and 15.
    for (qint64 i = 0; i < std::min<qint64>(count, 8); ++i) {
        // For i = 2 this gives record #3 with the value 16.5 at T10:30:00.
        Json source{{"label", s(metricCode + QStringLiteral(" 记录 #") + QString::number(i + 1))},
                    {"value", s(QString::number(10.5 + double(i) * 3, 'f', 1))},
                    {"sourceTime", s(date + QStringLiteral("T%1:30:00").arg(8 + i, 2, 10, QLatin1Char('0')))}};
        const char *owner = owners[i % 3];
        // Every third source has no owner. The null pointer has to be turned into a JSON null
        // here, because building a JSON string from it would be undefined behaviour.
        source["ownerName"] = owner ? Json(owner) : Json(nullptr);
        list.push_back(source);
    }
    return list;
}

qint64 TestBackendReports::store(qint64 siteId, Json summary, const Json &groups)
{
    const qint64 id = m_nextId++;
    Json head{{"id", id}, {"siteId", siteId}, {"siteName", s(siteName(siteId))}};
    // The summary is laid over the new head, so an id, siteId or siteName in it would replace the
    // fresh one. Callers must pass a summary without these keys, which is why reopen erases them.
    for (auto &[key, value] : summary.items()) head[key] = value;
    m_reports[id] = Report{siteId, head, std::nullopt, groups};
    return id;
}

void TestBackendReports::setReportCount(qint64 siteId, int count)
{
    // Removes every report of the site, also those created through generate. Their ids are not
    // handed out again.
    for (auto it = m_reports.begin(); it != m_reports.end();)
        it = it->second.siteId == siteId ? m_reports.erase(it) : std::next(it);
    // Counts down so that the oldest report is stored first and today's gets the highest id, which
    // puts it first in the lists. A count of 3 adds SUBMITTED, REVIEWED and LOCKED, in that order;
    // 0 leaves the site empty.
    for (int i = count - 1; i >= 0; --i) addReport(siteId, kStatusTurns[i % kStatusTurns.size()], 2, i);
}

qint64 TestBackendReports::addReport(qint64 siteId, const QString &status, qint64 templateId, int daysAgo)
{
    // These defaults stay in place when templateId matches no template, so the call still adds a
    // daily report.
    QString name = QStringLiteral("生产日报");
    QString period = QStringLiteral("DAY");
    for (const Json &t : m_templates)
        if (integerOf(t, "id") == templateId) {
            name = textOf(t, "name");
            period = textOf(t, "period");
        }
    // Taken before the new report is stored, so a site's first report is 100 percent complete,
    // followed by 96.5, 93 and 89.5 before the cycle starts again.
    const qint64 count = qint64(reportIds(siteId).size());
    // The names follow how far the status has come: a DRAFT has none of the three, SUBMITTED and
    // RETURNED have a submitter, REVIEWED adds a reviewer and LOCKED an approver.
    Json summary{{"templateName", s(name)},
                 {"businessDate", s(m_today.addDays(-daysAgo).toString(Qt::ISODate))},
                 {"version", 1},
                 {"status", s(status)},
                 {"domain", "ALL"},
                 {"correctsReportId", nullptr},
                 {"completenessPercent", 100 - double(count % 4) * 3.5},
                 {"generatedByName", "数据员 王芳"},
                 {"submittedByName", status == QLatin1String("DRAFT") ? Json(nullptr) : Json("班组长 赵磊")},
                 {"reviewedByName", status == QLatin1String("REVIEWED") || status == QLatin1String("LOCKED")
                                        ? Json("复核员 陈静") : Json(nullptr)},
                 {"approvedByName", status == QLatin1String("LOCKED") ? Json("厂长 刘伟") : Json(nullptr)}};
    const qint64 id = store(siteId, summary, groupsFor(period, QStringLiteral("ALL")));
    // store leaves the return comment unset, so it is added afterwards. This matches action, which
    // refuses to return a report without one.
    if (status == QLatin1String("RETURNED")) m_reports[id].returnComment = QStringLiteral("夜班电耗数据缺失，请补录后重新提交");
    return id;
}

// Lets a test plant its own texts in a stored report. Fields are merged into the summary,
// replacing those of the same name, while the note overwrites that of every metric. An empty
// returnComment still counts as set and is sent as "" instead of null. An unknown id is ignored.
void TestBackendReports::setEnteredData(qint64 id, const Json &summaryFields, const QString &returnComment,
                                        const QString &note)
{
    const auto it = m_reports.find(id);
    if (it == m_reports.end()) return;
    for (auto field = summaryFields.begin(); field != summaryFields.end(); ++field) it->second.summary[field.key()] = *field;
    it->second.returnComment = returnComment;
    for (Json &group : it->second.groups)
        for (Json &metric : group["metrics"]) metric["note"] = s(note);
}

// Lists the newest report first, so the first entry is the one added last for the site.
QList<qint64> TestBackendReports::reportIds(qint64 siteId) const
{
    QList<qint64> ids;
    for (auto it = m_reports.rbegin(); it != m_reports.rend(); ++it)
        if (it->second.siteId == siteId) ids.append(it->first);
    return ids;
}

Json TestBackendReports::detailOf(qint64, const Report &report) const
{
    Json details = Json::array();
    const QString date = textOf(report.summary, "businessDate");
    for (const Json &group : report.groups)
        for (const Json &metric : group["metrics"]) {
            // Sources are not stored but rebuilt from the metric code, its source count and the
            // business date, so repeated requests give equal rows. The details form one flat list
            // in group order.
            const QString code = textOf(metric, "code");
            Json detail{{"metric", metric}, {"sources", sourcesFor(code, integerOf(metric, "sourceCount").value_or(0), date)}};
            detail["formula"] = metric.contains("formulaVersionId")
                                    ? Json{{"version", 3}, {"expression", "CONCENTRATE_METAL / ORE_METAL * 100"},
                                           {"description", "回收率按精矿与原矿金属量计算"}}
                                    : Json(nullptr);
            details.push_back(detail);
        }
    return Json{{"report", report.summary},
                {"returnComment", report.returnComment ? Json(s(*report.returnComment)) : Json(nullptr)},
                {"groups", report.groups},
                {"metricDetails", details}};
}

// An unknown id gives a JSON null, not an error.
Json TestBackendReports::detail(qint64 id) const
{
    const auto it = m_reports.find(id);
    return it == m_reports.end() ? Json() : detailOf(id, it->second);
}

TestResponse TestBackendReports::overview(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    bool ok = false;
    const qint64 siteId = request.queryValue(QStringLiteral("siteId")).toLongLong(&ok);
    const QDate anchor = QDate::fromString(request.queryValue(QStringLiteral("anchor")), Qt::ISODate);
    // siteId and anchor are required, while an empty period or domain falls back to DAY or ALL
    // below.
    if (!ok || !anchor.isValid()) return TestResponse::error(400, QStringLiteral("统计参数不完整"));
    QString period = request.queryValue(QStringLiteral("period"));
    if (period.isEmpty()) period = QStringLiteral("DAY");
    QString domain = request.queryValue(QStringLiteral("domain"));
    if (domain.isEmpty()) domain = QStringLiteral("ALL");
    const auto [start, end] = periodBounds(period, request.queryValue(QStringLiteral("shift")), anchor);
    Json warnings = Json::array({"夜班破碎记录缺少 2 条", "3 号球磨机电耗未填报"});
    // Stored reports play no part here. The anchor only moves the period bounds, and the metric
    // values depend on period and domain alone.
    return TestResponse::json(200, Json{{"siteId", siteId},
                                        {"siteName", s(siteName(siteId))},
                                        {"period", s(period)},
                                        {"periodStart", s(start)},
                                        {"periodEnd", s(end)},
                                        {"completenessPercent", 87.5},
                                        {"activeFormCount", 8},
                                        {"submittedFormCount", 7},
                                        {"warnings", warnings},
                                        {"groups", groupsFor(period, domain)}});
}

TestResponse TestBackendReports::templates(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    return TestResponse::json(200, m_templates);
}

TestResponse TestBackendReports::instances(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    bool ok = false;
    const qint64 siteId = request.queryValue(QStringLiteral("siteId")).toLongLong(&ok);
    Json list = Json::array();
    // Without a numeric siteId the reports of all sites are listed, newest first. Only summaries
    // are sent; groups and details need a request for the single report.
    for (auto it = m_reports.rbegin(); it != m_reports.rend(); ++it)
        if (!ok || it->second.siteId == siteId) list.push_back(it->second.summary);
    return TestResponse::json(200, list);
}

TestResponse TestBackendReports::instance(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    QString rest;
    const std::optional<qint64> id = idAfter(request.path, kInstances, &rest);
    // Anything after the id, even a lone slash, counts as not found.
    const auto it = id && rest.isEmpty() ? m_reports.find(*id) : m_reports.end();
    if (it == m_reports.end()) return TestResponse::error(404, QStringLiteral("报表不存在"));
    return TestResponse::json(200, detailOf(it->first, it->second));
}

TestResponse TestBackendReports::sources(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const QString code = request.queryValue(QStringLiteral("metricCode"));
    const QString date = request.queryValue(QStringLiteral("anchor"));
    // The period and domain passed here do not matter, since only the code and source count are
    // used and both are the same for every period. An unknown code gets an empty list with status
    // 200.
    const Json groups = groupsFor(QStringLiteral("DAY"), QStringLiteral("ALL"));
    for (const Json &group : groups)
        for (const Json &metric : group["metrics"])
            if (textOf(metric, "code") == code)
                return TestResponse::json(200, sourcesFor(code, integerOf(metric, "sourceCount").value_or(0), date));
    return TestResponse::json(200, Json::array());
}

TestResponse TestBackendReports::generate(const TestRequest &request)
{
    const std::optional<qint64> account = m_auth.authenticate(request);
    if (!account) return TestBackendAuth::unauthorized();
    const Json body = request.json();
    const QString requestId = textOf(body, "clientRequestId");
    // A repeated request id creates nothing and skips the checks below. It returns the report as
    // it stands now, so one submitted in the meantime comes back as SUBMITTED.
    if (!requestId.isEmpty() && m_byRequestId.contains(requestId))
        return TestResponse::json(200, detail(m_byRequestId.value(requestId)));
    const std::optional<qint64> templateId = integerOf(body, "templateId");
    const std::optional<qint64> siteId = integerOf(body, "siteId");
    const QString date = textOf(body, "businessDate");
    Json chosen;
    for (const Json &t : m_templates)
        if (templateId && integerOf(t, "id") == templateId) chosen = t;
    // chosen stays null when templateId is missing, not an integer or unknown, so one check covers
    // all three.
    if (chosen.is_null()) return TestResponse::error(400, QStringLiteral("报表模板不存在"));
    if (!siteId || !QDate::fromString(date, Qt::ISODate).isValid())
        return TestResponse::error(400, QStringLiteral("统计参数不完整"));
    QString domain = textOf(body, "domain");
    if (domain.isEmpty()) domain = QStringLiteral("ALL");
    qint64 version = 1;
    // The version is one more than the number of stored reports with the same site, template and
    // date, so two existing ones lead to version 3. Corrections made by reopen count too, because
    // they keep the templateId of their original.
    for (const auto &[id, r] : m_reports)
        if (r.siteId == *siteId && integerOf(r.summary, "templateId") == templateId && textOf(r.summary, "businessDate") == date)
            ++version;
    Json summary{{"templateId", *templateId},
                 {"templateName", chosen["name"]},
                 {"businessDate", s(date)},
                 {"version", version},
                 {"status", "DRAFT"},
                 {"domain", s(domain)},
                 {"correctsReportId", nullptr},
                 {"completenessPercent", 87.5},
                 {"generatedByName", s(accountName(*account))},
                 {"submittedByName", nullptr},
                 {"reviewedByName", nullptr},
                 {"approvedByName", nullptr}};
    const qint64 id = store(*siteId, summary, groupsFor(textOf(chosen, "period"), domain));
    // Remembered only once the report exists, so a request refused above can be sent again with
    // the same id. m_generated likewise holds only bodies that created a report.
    if (!requestId.isEmpty()) m_byRequestId.insert(requestId, id);
    m_generated.append(body);
    return TestResponse::json(200, detail(id));
}

TestResponse TestBackendReports::workflow(const TestRequest &request)
{
    const std::optional<qint64> account = m_auth.authenticate(request);
    if (!account) return TestBackendAuth::unauthorized();
    QString rest;
    const std::optional<qint64> id = idAfter(request.path, kInstances, &rest);
    // action and reopen look the report up with operator[], which would insert an empty report for
    // an unknown id, so its existence must be settled here.
    if (!id || !m_reports.count(*id)) return TestResponse::error(404, QStringLiteral("报表不存在"));
    if (rest == QLatin1String("/action")) return action(*account, *id, request.json());
    if (rest == QLatin1String("/reopen")) return reopen(*account, *id);
    return TestResponse::error(404, QStringLiteral("报表不存在"));
}

// Moves a report from DRAFT or RETURNED through SUBMITTED and REVIEWED to LOCKED, one step per
// call. RETURN leads back from SUBMITTED or REVIEWED. Any other pairing of status and action, such
// as APPROVE on a SUBMITTED report, gets a 409 and changes nothing.
TestResponse TestBackendReports::action(qint64 accountId, qint64 id, const Json &body)
{
    Report &report = m_reports[id];
    const QString status = textOf(report.summary, "status");
    const QString code = textOf(body, "action");
    const QString by = accountName(accountId);
    const bool editable = status == QLatin1String("DRAFT") || status == QLatin1String("RETURNED");
    const bool inReview = status == QLatin1String("SUBMITTED") || status == QLatin1String("REVIEWED");
    if (editable && code == QLatin1String("REFRESH")) {
        // A refresh only raises the completeness; the status and the metric values stay as they
        // are.
        report.summary["completenessPercent"] = 100.0;
    } else if (editable && code == QLatin1String("SUBMIT")) {
        report.summary["status"] = "SUBMITTED";
        report.summary["submittedByName"] = s(by);
    } else if (status == QLatin1String("SUBMITTED") && code == QLatin1String("REVIEW")) {
        report.summary["status"] = "REVIEWED";
        report.summary["reviewedByName"] = s(by);
    } else if (status == QLatin1String("REVIEWED") && code == QLatin1String("APPROVE")) {
        report.summary["status"] = "LOCKED";
        report.summary["approvedByName"] = s(by);
    } else if (inReview && code == QLatin1String("RETURN")) {
        const QString comment = textOf(body, "comment").trimmed();
        // Checked before the first assignment, so a comment of blanks alone leaves the report in
        // review.
        if (comment.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写退回原因"));
        report.summary["status"] = "RETURNED";
        report.returnComment = comment;
    } else {
        return TestResponse::error(409, QStringLiteral("报表当前状态不能执行该操作"), QStringLiteral("REPORT_STATUS_CONFLICT"));
    }
    return TestResponse::json(200, detailOf(id, report));
}

// Starts a correction as a new DRAFT beside the locked report, which stays LOCKED. The correction
// keeps the business date, completeness and groups, points back through correctsReportId and has
// no return comment.
TestResponse TestBackendReports::reopen(qint64 accountId, qint64 id)
{
    const Report old = m_reports[id];
    if (textOf(old.summary, "status") != QLatin1String("LOCKED"))
        return TestResponse::error(409, QStringLiteral("只有已审批锁定的报表可以发起更正"), QStringLiteral("REPORT_STATUS_CONFLICT"));
    Json summary = old.summary;
    // Without these removals, store would let the old id overwrite the new one in the summary.
    summary.erase("id");
    summary.erase("siteId");
    summary.erase("siteName");
    // Counts on from the original: version 2 is corrected by version 3. An original without a
    // version counts as 1.
    summary["version"] = integerOf(old.summary, "version").value_or(1) + 1;
    summary["status"] = "DRAFT";
    summary["correctsReportId"] = id;
    summary["generatedByName"] = s(accountName(accountId));
    summary["submittedByName"] = nullptr;
    summary["reviewedByName"] = nullptr;
    summary["approvedByName"] = nullptr;
    const qint64 newId = store(old.siteId, summary, old.groups);
    return TestResponse::json(200, detail(newId));
}

} // namespace tavik::testing
