// The report records: defaults, strict types, the metric-detail map, the value format and the
// wording routines.
#include "core/json/json.h"
#include "core/reports/report_records.h"
#include "core/reports/report_wording.h"

#include <QTest>

#include <functional>

using namespace tavik;
using namespace tavik::reportwording;

namespace {

// Parsing happens outside the record readers, so a malformed literal throws here and is not
// mistaken for a refusal by fromJson.
Json j(const char *text) { return parseJson(std::string_view(text)); }

// Turns a refused read into a bool. Only JsonParseError counts as a refusal; another exception
// type passes through and fails the test, so a reader that breaks in some other way cannot pass
// for a strict one.
bool fails(const std::function<void()> &read)
{
    try {
        read();
    } catch (const JsonParseError &) {
        return true;
    }
    return false;
}

} // namespace

class TestReportRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // siteId must be present and must be a JSON number. A real such as 7.5 is accepted, while null
    // is treated like a missing key and the text "7" is refused.
    void overviewSiteIdRequiredButNotKept_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("reads");
        QTest::newRow("integer") << R"({"siteId":7})" << true;
        QTest::newRow("real") << R"({"siteId":7.5})" << true;
        QTest::newRow("absent") << R"({})" << false;
        QTest::newRow("null") << R"({"siteId":null})" << false;
        QTest::newRow("text") << R"({"siteId":"7"})" << false;
        // The list holds an object that would read well by itself; the reader must not reach into
        // it.
        QTest::newRow("not an object") << R"([{"siteId":7}])" << false;
    }
    void overviewSiteIdRequiredButNotKept()
    {
        QFETCH(QString, json);
        QFETCH(bool, reads);
        const Json value = parseJson(json.toUtf8());
        QCOMPARE(!fails([&] { (void)ReportOverview::fromJson(value); }), reads);
        // Refused rows end here, because the read below is not wrapped in fails() and would throw
        // out of the test.
        if (!reads) return;
        const ReportOverview o = ReportOverview::fromJson(value);
        // With siteId alone in the input, the rest takes its defaults: period DAY, empty texts,
        // zero numbers and empty lists.
        QCOMPARE(o.period(), QStringLiteral("DAY"));
        QCOMPARE(o.siteName(), QString());
        QCOMPARE(o.periodStart(), QString());
        QCOMPARE(o.completenessPercent(), 0.0);
        QCOMPARE(o.activeFormCount(), 0);
        QCOMPARE(o.submittedFormCount(), 0);
        QVERIFY(o.warnings().isEmpty());
        QVERIFY(o.groups().isEmpty());
    }

    void overviewWithEverything()
    {
        // The input mixes the lenient cases: an integer for the real completenessPercent, a real
        // for an integer count, warnings of six JSON kinds, a null group code and a group with no
        // name or metrics.
        const ReportOverview o = ReportOverview::fromJson(j(R"({"siteId":1,"siteName":"一号选矿厂","period":"WEEK",
            "periodStart":"2026-03-02","periodEnd":"2026-03-08T23:59:59","completenessPercent":99,
            "activeFormCount":4,"submittedFormCount":3.7,"warnings":[3,"缺少夜班记录",1.5,true,null,{"a":1}],
            "groups":[{"code":null,"name":"产量","metrics":[{"code":"ORE","value":12}]},{"code":"G2"}]})"));
        QCOMPARE(o.period(), QStringLiteral("WEEK"));
        QCOMPARE(o.completenessPercent(), 99.0);
        // 3.7 loses its fraction and is not rounded to 4.
        QCOMPARE(o.submittedFormCount(), 3);
        // Every warning as its text form.
        QCOMPARE(o.warnings(), (QStringList{"3", "缺少夜班记录", "1.5", "true", "null", R"({"a":1})"}));
        QCOMPARE(o.groups().size(), 2);
        QCOMPARE(o.groups()[0].metrics().size(), 1);
        QCOMPARE(o.groups()[0].metrics()[0].value(), 12.0);
        // A missing name compares equal to an empty text; QString's comparison does not tell null
        // from empty, so this does not say which of the two is returned.
        QCOMPARE(o.groups()[1].name(), QString());
    }

    // A present value of the wrong JSON type fails the whole read, at any depth.
    void wrongTypesFail_data()
    {
        // The first column names the reader to use, as a key of the map in wrongTypesFail(); the
        // second is the JSON that it must refuse.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("json");
        QTest::newRow("overview name") << "overview" << R"({"siteId":1,"siteName":5})";
        QTest::newRow("overview percent text") << "overview" << R"({"siteId":1,"completenessPercent":"9"})";
        QTest::newRow("overview warnings object") << "overview" << R"({"siteId":1,"warnings":{"a":1}})";
        // List elements differ by list: a number among the groups fails the read, while a number
        // among a detail's metricDetails or sources is skipped, as metricDetailsMap() shows.
        QTest::newRow("overview groups element") << "overview" << R"({"siteId":1,"groups":[3]})";
        QTest::newRow("group code number") << "overview" << R"({"siteId":1,"groups":[{"code":4}]})";
        QTest::newRow("metric value text") << "overview" << R"({"siteId":1,"groups":[{"metrics":[{"value":"1"}]}]})";
        QTest::newRow("metric scale bool") << "metric" << R"({"decimalScale":true})";
        // 1e300 is a valid JSON number, but its integral part does not fit a 64-bit integer, so it
        // is refused instead of being cut down or wrapped.
        QTest::newRow("real beyond 64 bits") << "metric" << R"({"sourceCount":1e300})";
        QTest::newRow("template without id") << "template" << R"({"name":"日报"})";
        QTest::newRow("template id text") << "template" << R"({"id":"1"})";
        QTest::newRow("summary without id") << "summary" << R"({"status":"DRAFT"})";
        QTest::newRow("summary corrects text") << "summary" << R"({"id":1,"correctsReportId":"2"})";
        QTest::newRow("summary approver number") << "summary" << R"({"id":1,"approvedByName":3})";
        QTest::newRow("source value number") << "source" << R"({"value":12})";
        // The first element reads well and the second must fail, since a source's value has to be
        // a text, even when it looks like a number.
        QTest::newRow("source list with a numeric value") << "sources" << R"([{"value":"1"},{"value":12}])";
        QTest::newRow("detail without report") << "detail" << R"({})";
        QTest::newRow("detail report a list") << "detail" << R"({"report":[]})";
        QTest::newRow("detail comment number") << "detail" << R"({"report":{"id":1},"returnComment":1})";
        // Inside a report, an object in metricDetails must have a metric, whose code is its key in
        // the map. Read by itself, a metric detail may lack one, as the end of metricDetailsMap()
        // shows.
        QTest::newRow("detail metric without metric") << "detail"
            << R"({"report":{"id":1},"metricDetails":[{"sources":[]}]})";
        QTest::newRow("detail metric code number") << "detail"
            << R"({"report":{"id":1},"metricDetails":[{"metric":{"code":5}}]})";
        QTest::newRow("detail metric details object") << "detail" << R"({"report":{"id":1},"metricDetails":{}})";
        QTest::newRow("metric detail sources object") << "metricDetail" << R"({"sources":{}})";
        QTest::newRow("metric detail metric text") << "metricDetail" << R"({"metric":"m"})";
        QTest::newRow("metric detail metric value text") << "metricDetail" << R"({"metric":{"value":"x"}})";
        QTest::newRow("formula expression number") << "formula" << R"({"expression":1})";
    }
    void wrongTypesFail()
    {
        QFETCH(QString, record);
        QFETCH(QString, json);
        const Json value = parseJson(json.toUtf8());
        // The lambdas hold value by reference and just the chosen one is run. A record name
        // missing from the map makes at() throw std::out_of_range, which is not taken for a
        // refused read.
        const std::map<QString, std::function<void()>> readers{
            {"overview", [&] { (void)ReportOverview::fromJson(value); }},
            {"metric", [&] { (void)ReportMetric::fromJson(value); }},
            {"template", [&] { (void)ReportTemplate::fromJson(value); }},
            {"summary", [&] { (void)ReportSummary::fromJson(value); }},
            {"source", [&] { (void)ReportSource::fromJson(value); }},
            {"sources", [&] { for (const Json &e : value) (void)ReportSource::fromJson(e); }},
            {"detail", [&] { (void)ReportDetail::fromJson(value); }},
            {"metricDetail", [&] { (void)ReportMetricDetail::fromJson(value); }},
            {"formula", [&] { (void)ReportFormulaVersion::fromJson(value); }},
        };
        QVERIFY(fails(readers.at(record)));
    }

    // Integer fields keep the integral part of a real; real fields take integers.
    void numbers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<double>("percent");
        QTest::addColumn<qint64>("corrects"); // -1: none
        // The id 1.9 reads as 1, which lets numbers() expect id 1 for every row. The integer 80 is
        // accepted for the real percent.
        QTest::newRow("2.9 is 2") << R"({"id":1.9,"version":2.9,"completenessPercent":80})" << qint64(2) << 80.0
                                  << qint64(-1);
        // -2.9 becomes -2, where rounding down would give -3, and 7.99 becomes 7, where rounding
        // to nearest would give 8.
        QTest::newRow("toward zero") << R"({"id":1,"version":-2.9,"correctsReportId":7.99})" << qint64(-2) << 0.0
                                     << qint64(7);
        // An explicit null acts like a missing key: version falls back to 1 and correctsReportId
        // stays empty.
        QTest::newRow("defaults") << R"({"id":1,"version":null,"correctsReportId":null})" << qint64(1) << 0.0
                                  << qint64(-1);
    }
    void numbers()
    {
        QFETCH(QString, json);
        QFETCH(qint64, version);
        QFETCH(double, percent);
        QFETCH(qint64, corrects);
        const ReportSummary s = ReportSummary::fromJson(parseJson(json.toUtf8()));
        QCOMPARE(s.id(), 1);
        QCOMPARE(s.version(), version);
        QCOMPARE(s.completenessPercent(), percent);
        // An empty optional is mapped to the -1 that the data rows use for "none", so -1 cannot
        // also serve as a real id in this table.
        QCOMPARE(s.correctsReportId().value_or(-1), corrects);
    }

    // Texts are kept untouched: the spaces around the template name survive, and a status that
    // wording_data() does not list is stored without being checked or replaced.
    void summaryDefaultsAndTextsAsSent()
    {
        const ReportSummary s = ReportSummary::fromJson(j(R"({"id":3,"templateName":"  日报 ","status":"ARCHIVED"})"));
        QCOMPARE(s.templateName(), QStringLiteral("  日报 "));
        QCOMPARE(s.status(), QStringLiteral("ARCHIVED"));
        QCOMPARE(s.domain(), QStringLiteral("ALL"));
        QCOMPARE(s.version(), 1);
        QVERIFY(!s.submittedByName().has_value());
        const ReportTemplate t = ReportTemplate::fromJson(j(R"({"id":4})"));
        QCOMPARE(t.period(), QStringLiteral("DAY"));
        QCOMPARE(t.version(), 1);
        QCOMPARE(t.metricCount(), 0);
        // The value of a source is free text, here a number with its unit, and a missing label
        // gets a fixed Chinese default instead of an empty text.
        const ReportSource src = ReportSource::fromJson(j(R"({"value":"12.5 t"})"));
        QCOMPARE(src.label(), QStringLiteral("原始记录"));
        QVERIFY(!src.ownerName().has_value());
    }

    void formattedValue_data()
    {
        // The scale is held as JSON text so that a row can give it as an integer or a real; an
        // empty text means that the key is left out.
        QTest::addColumn<QString>("scale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("no scale: 2 decimals") << QString() << 3.14159 << "3.14";
        // The scale is limited to 0..3: 5 gives three decimals, so 3.14159 becomes 3.142, and -1
        // gives none.
        QTest::newRow("scale 5 held to 3") << "5" << 3.14159 << "3.142";
        QTest::newRow("scale -1 held to 0") << "-1" << 3.14159 << "3";
        QTest::newRow("scale 0") << "0" << 3.14159 << "3";
        // 2.96 rounds up across the whole number, and the trailing zero is kept to fill the scale.
        QTest::newRow("scale 1 rounds") << "1" << 2.96 << "3.0";
        // 1e18 fits 64 bits but not 32. The limit has to be applied before the scale is narrowed
        // to an int: the low 32 bits of 1e18 are negative as an int, which would end up as scale 0
        // and print "1".
        QTest::newRow("huge scale") << "1e18" << 1.0 << "1.000";
        QTest::newRow("integer value") << "2" << 120.0 << "120.00";
    }
    void formattedValue()
    {
        QFETCH(QString, scale);
        QFETCH(double, value);
        QFETCH(QString, text);
        Json metric{{"value", value}};
        if (!scale.isEmpty()) metric["decimalScale"] = parseJson(scale.toUtf8());
        QCOMPARE(ReportMetric::fromJson(metric).formattedValue(), text);
    }

    // Shows how the metricDetails list becomes a map keyed by metric code. Of the six entries, the
    // text, the number and the null are passed over, and the three objects end up under two keys
    // because ORE occurs twice.
    void metricDetailsMap()
    {
        const ReportDetail d = ReportDetail::fromJson(j(R"({"report":{"id":9,"status":"LOCKED"},"returnComment":"",
            "metricDetails":[
              "skipped", 4, null,
              {"metric":{"code":"ORE"},"sources":[{"label":"first"}],"formula":{"version":2}},
              {"metric":{"code":"WATER"},"sources":[1,"x",{"value":"3"}],"formula":"a+b"},
              {"metric":{"code":"ORE"},"sources":[{"label":"second"},{"label":"third"}]}]})"));
        QCOMPARE(d.report().id(), 9);
        // The optional must hold a value: a returnComment sent as an empty text counts as present,
        // unlike a missing one.
        QCOMPARE(d.returnComment(), std::optional<QString>(QString()));
        QCOMPARE(d.metricDetails().keys(), (QStringList{"ORE", "WATER"}));
        // The later of two details of one code wins.
        const ReportMetricDetail ore = d.metricDetails().value(QStringLiteral("ORE"));
        // The two sources are those of the second ORE entry; adding the lists together would give
        // three.
        QCOMPARE(ore.sources().size(), 2);
        QCOMPARE(ore.sources()[0].label(), QStringLiteral("second"));
        // The later entry replaces the earlier one as a whole. The first ORE entry had a formula,
        // and it is not carried over into the second, which has none.
        QVERIFY(!ore.formula().has_value());
        // Non-object sources are skipped; a formula given as a text is no formula.
        const ReportMetricDetail water = d.metricDetails().value(QStringLiteral("WATER"));
        QCOMPARE(water.sources().size(), 1);
        QCOMPARE(water.sources()[0].value(), QStringLiteral("3"));
        QVERIFY(!water.formula().has_value());

        // A detail read directly needs neither metric nor sources. Its formula follows the same
        // number rule as the other records, so version 3.2 reads as 3, and the missing description
        // is empty.
        const ReportMetricDetail alone = ReportMetricDetail::fromJson(j(R"({"formula":{"expression":"A/B","version":3.2}})"));
        QVERIFY(alone.formula().has_value());
        QCOMPARE(alone.formula()->version(), 3);
        QCOMPARE(alone.formula()->expression(), QStringLiteral("A/B"));
        QCOMPARE(alone.formula()->description(), QString());
    }

    // Each code goes through all four wording routines, though it belongs to one of them, so a row
    // also checks the fallbacks of the other three. SHIFT, for example, is a period, so its status
    // and colour are those of DRAFT and its domain is the general one.
    void wording_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("domain");
        QTest::newRow("draft") << "DRAFT" << "草稿" << 0xFFF57C00u << "生产日报" << "全部业务";
        QTest::newRow("submitted") << "SUBMITTED" << "待复核" << 0xFF1976D2u << "生产日报" << "全部业务";
        QTest::newRow("reviewed") << "REVIEWED" << "待审批" << 0xFF7B1FA2u << "生产日报" << "全部业务";
        QTest::newRow("locked") << "LOCKED" << "已审批锁定" << 0xFF2479F2u << "生产日报" << "全部业务";
        QTest::newRow("returned") << "RETURNED" << "已退回" << 0xFFD32F2Fu << "生产日报" << "全部业务";
        QTest::newRow("shift") << "SHIFT" << "草稿" << 0xFFF57C00u << "生产班报" << "全部业务";
        QTest::newRow("week") << "WEEK" << "草稿" << 0xFFF57C00u << "生产周报" << "全部业务";
        QTest::newRow("month") << "MONTH" << "草稿" << 0xFFF57C00u << "生产月报" << "全部业务";
        QTest::newRow("plant") << "PLANT" << "草稿" << 0xFFF57C00u << "生产日报" << "选厂";
        QTest::newRow("mine") << "MINE" << "草稿" << 0xFFF57C00u << "生产日报" << "矿山";
        QTest::newRow("other") << "OTHER" << "草稿" << 0xFFF57C00u << "生产日报" << "其他区域";
        // Matching is case-sensitive: "locked" gets the draft wording and colour, not those of
        // LOCKED.
        QTest::newRow("lower case is unknown") << "locked" << "草稿" << 0xFFF57C00u << "生产日报" << "全部业务";
    }
    void wording()
    {
        QFETCH(QString, code);
        QFETCH(QString, status);
        QFETCH(quint32, colour);
        QFETCH(QString, period);
        QFETCH(QString, domain);
        QCOMPARE(statusName(code), status);
        QCOMPARE(statusColor(code), colour);
        QCOMPARE(periodName(code), period);
        QCOMPARE(domainName(code), domain);
    }

    void timeTexts()
    {
        // The year and the seconds are dropped, and a date without a time is shown as midnight.
        QCOMPARE(timeText(QStringLiteral("2026-03-07")), QStringLiteral("03-07 00:00"));
        QCOMPARE(timeText(QStringLiteral("2026-03-07T09:05:30")), QStringLiteral("03-07 09:05"));
        // A text ending in Z is shown in local time, so the expected text is computed on the
        // machine that runs the test. At UTC+8 it is "01-01 07:30", with day and month both moved
        // on.
        const QDateTime utc(QDate(2026, 12, 31), QTime(23, 30), Qt::UTC);
        QCOMPARE(timeText(QStringLiteral("2026-12-31T23:30:00Z")), utc.toLocalTime().toString("MM-dd HH:mm"));
        // What cannot be read as a time comes back unchanged, be it plain words or a text shaped
        // like a date whose month 13 does not exist.
        QCOMPARE(timeText(QStringLiteral("昨天夜班")), QStringLiteral("昨天夜班"));
        QCOMPARE(timeText(QStringLiteral("2026-13-40")), QStringLiteral("2026-13-40"));
        QCOMPARE(timeText(QString()), QString());
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
QTEST_GUILESS_MAIN(TestReportRecords)
#include "tst_report_records.moc"
