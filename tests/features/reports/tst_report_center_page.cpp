// The report center against the test backend: the query of each filter choice, the raw-record
// sheet, generation, the report list, the completeness pill, what reloads and what does not,
// and an overtaken load's reply.
#include "reports_fixture.h"

#include "core/reports/report_records.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/ops_card.h"
#include "widgets/labelled_button.h"
#include "widgets/segmented_button.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QProgressBar>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Opens the report center in a fresh fixture for each test and compares what the page shows with
// the requests the test backend recorded. open() signs in and waits for the first load; reloadBy()
// wraps a later user action that must start a load, so that the checks run on settled data.
// Replies are varied through the sample data in f->reports or through faults injected on a path,
// and either must be in place before the load that should see it. overtakenReplyIsDropped() opens
// the page by hand because it has to act while the first load is still running.
const QString kOverview = QStringLiteral("/api/v1/reports/overview");
const QString kGenerate = QStringLiteral("/api/v1/reports/generate");

QString today() { return QDate::currentDate().toString(Qt::ISODate); }

// The site is 1 and the period DAY whatever the request asked for, so this reply does not follow a
// change of filter.
Json overviewWith(double completeness, const Json &groups = Json::array())
{
    return Json{{"siteId", 1}, {"siteName", "一号选矿厂"}, {"period", "DAY"}, {"completenessPercent", completeness},
                {"warnings", Json::array()}, {"groups", groups}};
}

// Keys come in the object's own iteration order. The expected list in the generation test is not
// alphabetical, so that comparison checks the order of the body's fields as well as their names.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items()) keys.append(toQString(key));
    return keys;
}

} // namespace

// The tests lean on what the fixture's accounts may do: "viewer" reads reports but can neither
// open raw records nor generate, while "clerk" can do both.
class TestReportCenterPage : public QObject {
    Q_OBJECT

    std::unique_ptr<ReportsFixture> f;
    // Not owned. It points at the page the fixture opened, and cleanup() clears it once the
    // fixture is gone.
    ReportCenterPage *page = nullptr;

    // A failed load also ends the wait, so a test that expects data has to check overview() or
    // error() itself.
    void open(const QString &account)
    {
        f->signIn(account);
        page = f->openCenter();
        QTRY_VERIFY(!page->isLoading());
    }
    // Runs a user action that starts one load and waits for it to end.
    void reloadBy(const std::function<void()> &action)
    {
        // The spy is connected before the action runs, so a load that ends quickly is still
        // counted. An action that starts no load makes the wait below time out and fail.
        QSignalSpy finished(page, &ReportCenterPage::loadFinished);
        action();
        QTRY_COMPARE(finished.count(), 1);
    }
    // Only clicks and does not wait. Callers that expect a load wrap it in reloadBy(); a click on
    // the segment already selected starts none.
    void clickSegment(const QString &segments, const QString &value)
    {
        auto *control = f->find<SegmentedButton>(segments);
        QVERIFY(control);
        QVERIFY(control->segment(value));
        QTest::mouseClick(control->segment(value), Qt::LeftButton);
    }
    QList<OpsCard *> historyRows() const
    {
        QList<OpsCard *> rows;
        for (OpsCard *c : f->window->findChildren<OpsCard *>())
            if (c->objectName().startsWith(QStringLiteral("reportRow")) && c->isVisibleTo(f->window.get())) rows.append(c);
        // Sorted by vertical position, because findChildren() follows the object tree and the
        // tests compare the order seen on screen.
        std::sort(rows.begin(), rows.end(), [](OpsCard *a, OpsCard *b) { return a->y() < b->y(); });
        return rows;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<ReportsFixture>(); }
    void cleanup()
    {
        f.reset();
        page = nullptr;
    }

    void queryOfEachFilterChoice_data()
    {
        QTest::addColumn<QString>("period");
        // Empty means the shift control is left alone, so the "shift, day" row expects the page's
        // own default, DAY. Periods other than SHIFT send no shift parameter.
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("tail"); // after "&anchor=<today>"
        QTest::newRow("shift, night") << "SHIFT" << "NIGHT" << "ALL" << "&domain=ALL&shift=NIGHT";
        QTest::newRow("shift, day") << "SHIFT" << "" << "MINE" << "&domain=MINE&shift=DAY";
        QTest::newRow("day") << "DAY" << "" << "ALL" << "&domain=ALL";
        QTest::newRow("week") << "WEEK" << "" << "PLANT" << "&domain=PLANT";
        QTest::newRow("month") << "MONTH" << "" << "OTHER" << "&domain=OTHER";
    }
    void queryOfEachFilterChoice()
    {
        QFETCH(QString, period);
        QFETCH(QString, shift);
        QFETCH(QString, domain);
        QFETCH(QString, tail);
        open(QStringLiteral("viewer"));
        // The first load: the day of today for the whole site, as the offline preload caches it.
        QCOMPARE(f->sent("GET", kOverview).first().target,
                 kOverview + QStringLiteral("?siteId=1&period=DAY&anchor=") + today() + QStringLiteral("&domain=ALL"));
        // The report list is asked for by site alone, without period, anchor or domain.
        QCOMPARE(f->sent("GET", QStringLiteral("/api/v1/reports/instances")).first().target,
                 QStringLiteral("/api/v1/reports/instances?siteId=1"));
        QCOMPARE(f->count("GET", QStringLiteral("/api/v1/reports/templates")), 1);

        // The "day" row clicks the chip that is already selected. That still reloads, so
        // reloadBy() works for every row.
        reloadBy([&] { f->click(QStringLiteral("reportPeriod") + period); });
        QCOMPARE(f->find(QStringLiteral("reportShift"))->isVisibleTo(page), period == QLatin1String("SHIFT"));
        // ALL is the starting choice, and clicking a selected segment starts no load, so
        // reloadBy() would wait in vain for that row.
        if (domain != QLatin1String("ALL")) reloadBy([&] { clickSegment(QStringLiteral("reportDomain"), domain); });
        if (!shift.isEmpty()) reloadBy([&] { clickSegment(QStringLiteral("reportShift"), shift); });
        // For the "shift, night" row this gives siteId=1&period=SHIFT&anchor=, then today's date,
        // then &domain=ALL&shift=NIGHT.
        const QString expected = QStringLiteral("siteId=1&period=") + period + QStringLiteral("&anchor=") + today() + tail;
        QCOMPARE(page->query(), expected);
        QCOMPARE(f->sent("GET", kOverview).last().target, kOverview + QLatin1Char('?') + expected);
        // The backend's period is what the summary shows.
        QVERIFY(page->overview().has_value());
        QCOMPARE(page->overview()->period(), period);
    }

    void summaryWarningsGroupsAndRawRecords()
    {
        open(QStringLiteral("clerk"));
        QVERIFY(page->overview().has_value());
        QCOMPARE(f->shown(QStringLiteral("reportSummaryTitle")), QStringLiteral("一号选矿厂 · 生产日报"));
        // A daily report covers one calendar day, so both ends carry the same date, from 00:00 to
        // 23:59.
        QCOMPARE(f->shown(QStringLiteral("reportSummaryPeriod")),
                 QDate::currentDate().toString(QStringLiteral("MM-dd")) + QStringLiteral(" 00:00 至 ")
                     + QDate::currentDate().toString(QStringLiteral("MM-dd")) + QStringLiteral(" 23:59"));
        QCOMPARE(f->shown(QStringLiteral("reportSummaryForms")), QStringLiteral("收集表完成 7/8 · 指标均可追溯到本周期原始记录"));
        QStringList warnings;
        for (QLabel *l : f->find(QStringLiteral("reportWarnings"))->findChildren<QLabel *>(QStringLiteral("reportWarningLine")))
            warnings.append(l->text());
        // Each warning has its own label with the bullet as part of its text, and the order of the
        // lines is compared too.
        QCOMPARE(warnings, (QStringList{"• 夜班破碎记录缺少 2 条", "• 3 号球磨机电耗未填报"}));
        QCOMPARE(f->window->findChildren<QWidget *>(QStringLiteral("reportGroup")).size(), 2);
        auto *recovery = f->find<OpsCard>(QStringLiteral("reportMetricRECOVERY"));
        QVERIFY(recovery);
        QCOMPARE(ReportsFixture::shownText(recovery->findChild<QLabel *>(QStringLiteral("reportMetricFooter"))),
                 QStringLiteral("公式计算 · v3"));
        QCOMPARE(recovery->findChild<QLabel *>(QStringLiteral("reportMetricValue"))->text(), QStringLiteral("88.42"));

        // Raw records: the read carries the metric and the query; a null owner is the system.
        f->click(QStringLiteral("reportMetricORE_PROCESSED"));
        QTRY_VERIFY(f->find(QStringLiteral("reportSourcesSheet")));
        // The progress widget may outlive its sheet's closing for a moment, so three states pass:
        // no widget, a widget outside a sheet, or a sheet no longer open.
        QVERIFY(!f->find(QStringLiteral("reportSourcesProgress")) || !BottomSheet::of(f->find(QStringLiteral("reportSourcesProgress")))
                                                                       || !BottomSheet::of(f->find(QStringLiteral("reportSourcesProgress")))->isOpen());
        // The page's whole query is appended, so the records are read for the same site, period,
        // date and domain as the figure that was clicked.
        QCOMPARE(f->sent("GET", QStringLiteral("/api/v1/reports/sources")).last().target,
                 QStringLiteral("/api/v1/reports/sources?metricCode=ORE_PROCESSED&") + page->query());
        QWidget *sheet = f->find(QStringLiteral("reportSourcesSheet"));
        const QList<QWidget *> rows = sheet->findChildren<QWidget *>(QStringLiteral("reportSourceRow"));
        QCOMPARE(rows.size(), 8);
        // Found by position as the second label of the third row, so a label added in front of it
        // in the row changes what this reads.
        QCOMPARE(ReportsFixture::shownText(rows[2]->findChildren<QLabel *>().at(1)), QStringLiteral("系统记录"));
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("reportSourceValue"))->text(), QStringLiteral("10.5"));
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("reportSourceTime"))->text(), QStringLiteral(" · ")
                     + QDate::currentDate().toString(QStringLiteral("MM-dd")) + QStringLiteral(" 08:30"));
        // The first sheet is finished before the next metric is clicked, so that the two do not
        // stack.
        BottomSheet::of(sheet)->finish();

        // A formula value has no raw record.
        f->click(QStringLiteral("reportMetricRECOVERY"));
        QTRY_VERIFY(f->find(QStringLiteral("reportSourcesEmpty")));
    }

    void metricCodeIsEncodedAndFailuresGoToTheSnackBar()
    {
        // The space and the ampersand are what an unencoded query would break on: a bare & would
        // end metricCode at "a b" and start another parameter named "c".
        const Json metric{{"code", "a b&c"}, {"name", "混合"}, {"value", 1}};
        // Always keeps this reply for each overview read. Faults injected without a scope are used
        // up by one request, as the error card test shows when its reload succeeds.
        f->backend.injectFault(kOverview,
                               TestFault::respond(TestResponse::json(
                                   200, overviewWith(50, Json::array({Json{{"name", "G"}, {"metrics", Json::array({metric})}}})))),
                               FaultScope::Always);
        open(QStringLiteral("clerk"));
        // The reply has status 200 and is valid JSON, but its value is a number where the record
        // needs text. The failure therefore arises in reading the records, not in the transfer.
        f->backend.injectFault(QStringLiteral("/api/v1/reports/sources"),
                               TestFault::respond(TestResponse::json(200, Json::array({Json{{"value", 12}}}))));
        // The card's object name holds the code as it came from the backend, unencoded; only the
        // request encodes it.
        f->click(QStringLiteral("reportMetrica b&c"));
        QTRY_VERIFY(!f->snackText().isEmpty());
        const TestRequest sources = f->sent("GET", QStringLiteral("/api/v1/reports/sources")).last();
        // The space becomes %20 and the ampersand %26. The next check decodes the parameter again
        // and must get the original code back.
        QCOMPARE(sources.target, QStringLiteral("/api/v1/reports/sources?metricCode=a%20b%26c&") + page->query());
        QCOMPARE(sources.queryValue(QStringLiteral("metricCode")), QStringLiteral("a b&c"));
        // The numeric value fails the list; the progress sheet is gone.
        QVERIFY(f->snackText().contains(QStringLiteral("value")));
        QTRY_VERIFY(!f->find(QStringLiteral("reportSourcesProgress")));
        QVERIFY(!f->find(QStringLiteral("reportSourcesSheet")));
    }

    // The two rights are withheld in different ways: the metric card stays visible but cannot be
    // tapped, while the generate button is not there at all.
    void rawRecordsNeedTheRight()
    {
        open(QStringLiteral("viewer"));
        auto *card = f->find<OpsCard>(QStringLiteral("reportMetricORE_PROCESSED"));
        QVERIFY(card);
        QVERIFY(!card->isTappable());
        QVERIFY(!f->find(QStringLiteral("reportGenerate")));
    }

    void generationByNumberOfTemplates_data()
    {
        QTest::addColumn<QString>("period");
        // The number of templates that fit the period, which also decides the path taken: a
        // message for 0, straight to the confirmation for 1, a choice sheet first for 2.
        QTest::addColumn<int>("candidates");
        QTest::newRow("none") << "DAY" << 0;
        QTest::newRow("one") << "WEEK" << 1;
        QTest::newRow("several of the period only") << "DAY" << 2;
    }
    void generationByNumberOfTemplates()
    {
        QFETCH(QString, period);
        QFETCH(int, candidates);
        // Leaves a weekly template alone, so the DAY period has no candidate. It is set before
        // open() because the page reads the templates during its load.
        if (candidates == 0)
            f->reports.setTemplates(Json::parse(R"([{"id": 4, "name": "生产周报", "period": "WEEK"}])"));
        open(QStringLiteral("clerk"));
        if (period != QLatin1String("DAY")) reloadBy([&] { f->click(QStringLiteral("reportPeriod") + period); });
        f->click(QStringLiteral("reportGenerate"));
        if (candidates == 0) {
            QTRY_COMPARE(f->snackText(), QStringLiteral("当前周期还没有启用的报表模板，请在电脑后台配置。"));
            QVERIFY(!f->find(QStringLiteral("reportGenerateConfirm")));
            QVERIFY(!f->find(QStringLiteral("reportTemplateSheet")));
            QCOMPARE(f->count("POST", kGenerate), 0);
            return;
        }
        if (candidates > 1) {
            QTRY_VERIFY(f->find(QStringLiteral("reportTemplateSheet")));
            QVERIFY(!f->find(QStringLiteral("reportGenerateConfirm")));
            QStringList offered;
            for (OpsCard *c : f->find(QStringLiteral("reportTemplateSheet"))->findChildren<OpsCard *>())
                offered.append(c->objectName());
            // Sorted by name, so the check is about which templates are offered and not their
            // order. Template 4 is weekly and must be missing here.
            offered.sort();
            QCOMPARE(offered, (QStringList{"reportTemplate2", "reportTemplate3"}));
            f->click(QStringLiteral("reportTemplate3"));
        }
        QTRY_VERIFY(f->find(QStringLiteral("reportGenerateConfirm")));
        // With two candidates template 3 was picked above; the single weekly template is used
        // without asking.
        const QString name = candidates > 1 ? QStringLiteral("选厂日报（精简）") : QStringLiteral("生产周报");
        bool mentions = false;
        // The message is looked for among all labels of the dialog, and must name both the chosen
        // template and the anchor date.
        for (QLabel *l : f->find(QStringLiteral("reportGenerateConfirm"))->findChildren<QLabel *>())
            mentions = mentions || ReportsFixture::shownText(l) == QStringLiteral("将使用“") + name + QStringLiteral("”生成 ") + today()
                                                                + QStringLiteral(" 的新版本。请先核对数据完整度和异常提醒；报表提交后需要按权限复核、审批。");
        QVERIFY(mentions);
        f->click(QStringLiteral("reportGenerateConfirmNo"));
        QTRY_VERIFY(!f->find(QStringLiteral("reportGenerateConfirm")));
        QCOMPARE(f->count("POST", kGenerate), 0);
        // Declining must also end the generating state, which otherwise would leave the page
        // waiting although nothing was sent.
        QTRY_VERIFY(!page->isGenerating());
    }

    void generateSendsTheBodyAndOpensTheNewReport()
    {
        open(QStringLiteral("clerk"));
        reloadBy([&] { f->click(QStringLiteral("reportPeriodWEEK")); });
        // Counted after the switch to WEEK, so the later comparison with one more measures just
        // the reload that generation causes.
        const int overviewsBefore = f->count("GET", kOverview);
        f->click(QStringLiteral("reportGenerate"));
        QTRY_VERIFY(f->button(QStringLiteral("reportGenerateConfirmYes")));
        f->click(QStringLiteral("reportGenerateConfirmYes"));
        QTRY_VERIFY(qobject_cast<ReportDetailPage *>(f->navigator->currentPage()));
        QCOMPARE(f->count("POST", kGenerate), 1);
        const Json body = f->sent("POST", kGenerate).first().json();
        QCOMPARE(keysOf(body), (QStringList{"templateId", "siteId", "businessDate", "shift", "domain", "clientRequestId"}));
        QCOMPARE(body["templateId"], Json(4));
        QCOMPARE(body["siteId"], Json(1));
        QCOMPARE(body["businessDate"], Json(toStd(today())));
        // For a weekly report the shift key is sent with null rather than left out.
        QVERIFY(body["shift"].is_null());
        QCOMPARE(body["domain"], Json("ALL"));
        // The id is checked by shape alone: the fixed prefix, then at least 16 digits up to the
        // end.
        QVERIFY(QRegularExpression(QStringLiteral("^report-32-\\d{16,}$")).match(toQString(body["clientRequestId"].get<std::string>())).hasMatch());
        QCOMPARE(f->snackText(), QStringLiteral("已生成 生产周报 v1"));
        // The page reloaded before it opened the report, and waits for it.
        QCOMPARE(f->count("GET", kOverview), overviewsBefore + 1);
        auto *detail = qobject_cast<ReportDetailPage *>(f->navigator->currentPage());
        QCOMPARE(detail->reportId(), f->reports.reportIds(1).first());
        // Generating lasts as long as the opened report is on top. The center is covered by then,
        // so the progress is tested with isVisibleTo(page), which does not depend on the page
        // itself being on screen.
        QVERIFY(page->isGenerating());
        QCOMPARE(f->find<QPushButton>(QStringLiteral("reportGenerate"))->isEnabled(), false);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("reportGenerateProgress"))->isVisibleTo(page));
        // Leaving the report ends generating and reloads once more.
        QSignalSpy finished(page, &ReportCenterPage::loadFinished);
        QVERIFY(f->navigator->pop());
        QTRY_VERIFY(!page->isGenerating());
        QTRY_VERIFY(finished.count() >= 1);
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("reportGenerateProgress"))->isVisibleTo(page));
        QCOMPARE(page->reports().first().id(), detail ? f->reports.reportIds(1).first() : 0);
    }

    void shiftBodyAndQueuedGeneration()
    {
        open(QStringLiteral("clerk"));
        reloadBy([&] { f->click(QStringLiteral("reportPeriodSHIFT")); });
        reloadBy([&] { clickSegment(QStringLiteral("reportShift"), QStringLiteral("NIGHT")); });
        // These two baselines are compared at the end to show that a queued request neither
        // reloads the page nor opens a report.
        const int overviews = f->count("GET", kOverview);
        const int depth = f->navigator->depth();
        // Stopped after the load and before the button is clicked: the templates are already on
        // the page, so the confirmation still appears, and it is the POST that finds no backend.
        f->backend.stop();
        f->click(QStringLiteral("reportGenerate"));
        QTRY_VERIFY(f->button(QStringLiteral("reportGenerateConfirmYes")));
        f->click(QStringLiteral("reportGenerateConfirmYes"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("当前无网，生成请求已保存；联网同步后会生成正式报表。"));
        QTRY_VERIFY(!page->isGenerating());
        // Stored, not reloaded, nothing opened.
        const QList<SyncQueueEntry> rows = f->rows();
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().body.has_value());
        // The stored body already carries the chosen shift, so a later change of the filter is not
        // needed to know what was asked for.
        QCOMPARE((*rows.first().body)["shift"], Json("NIGHT"));
        QCOMPARE(f->count("GET", kOverview), overviews);
        QCOMPARE(f->navigator->depth(), depth);
    }

    void listShowsTheFirstTwelveInTheBackendsOrder()
    {
        // The page keeps all 30 reports in reports() but draws 12 rows; the limit belongs to the
        // display.
        f->reports.setReportCount(1, 30);
        open(QStringLiteral("viewer"));
        QCOMPARE(page->reports().size(), 30);
        const QList<OpsCard *> rows = historyRows();
        QCOMPARE(rows.size(), 12);
        // The ids in the backend's order serve as the expected sequence, so row i must carry
        // ids[i] in its object name.
        const QList<qint64> ids = f->reports.reportIds(1);
        for (int i = 0; i < 12; ++i) QCOMPARE(rows[i]->objectName(), QStringLiteral("reportRow") + QString::number(ids[i]));
        const QString status = ReportsFixture::shownText(rows[0]->findChild<QLabel *>(QStringLiteral("reportRowStatus")));
        QCOMPARE(status, QStringLiteral("已审批锁定"));

        f->reports.setReportCount(1, 0);
        reloadBy([&] { f->click(QStringLiteral("reportReload")); });
        QVERIFY(historyRows().isEmpty());
        QVERIFY(f->find(QStringLiteral("reportHistoryEmpty")));
    }

    void oneDataAreaIsReadOnly()
    {
        open(QStringLiteral("viewer"));
        auto *area = f->find<QLineEdit>(QStringLiteral("reportAreaReadOnly"));
        QVERIFY(area);
        QVERIFY(area->isReadOnly());
        QCOMPARE(area->text(), QStringLiteral("一号选矿厂"));
        QVERIFY(!f->find(QStringLiteral("reportArea")));
        QCOMPARE(page->siteId(), std::optional<qint64>(1));
    }

    void severalDataAreasChooseTheSite()
    {
        // The permission snapshot names a second site.
        const TestBackendAuth *auth = &f->auth;
        // Replaces the permission reply before anyone signs in. The handler copies the pointer to
        // the fixture's auth object, so it may be called only while the fixture lives.
        f->backend.route("GET", QStringLiteral("/api/v1/users/me/permissions"), [auth](const TestRequest &request) {
            const std::optional<qint64> id = auth->authenticate(request);
            if (!id) return TestBackendAuth::unauthorized();
            for (const TestAccount &a : auth->accounts())
                if (a.id == *id) {
                    // Starts from the account's usual snapshot and adds one area. Site 1 thus
                    // stays first, which is why it is the page's initial choice.
                    Json snapshot = auth->snapshotJson(a);
                    snapshot["dataAreas"].push_back(Json{{"siteId", 2}, {"siteName", "二号采场"}});
                    return TestResponse::json(200, snapshot);
                }
            return TestBackendAuth::unauthorized();
        });
        open(QStringLiteral("viewer"));
        auto *area = f->find<QComboBox>(QStringLiteral("reportArea"));
        QVERIFY(area);
        QVERIFY(!f->find(QStringLiteral("reportAreaReadOnly")));
        QCOMPARE(area->count(), 2);
        QCOMPARE(area->itemText(1), QStringLiteral("二号采场"));
        QCOMPARE(page->siteId(), std::optional<qint64>(1));
        reloadBy([&] {
            // Changing the index from code does not emit activated(), which Qt sends for a user's
            // choice, so the signal is emitted by hand to imitate one.
            area->setCurrentIndex(1);
            Q_EMIT area->activated(1);
        });
        QCOMPARE(page->siteId(), std::optional<qint64>(2));
        QVERIFY(f->sent("GET", kOverview).last().target.contains(QStringLiteral("?siteId=2&period=DAY&")));
        QCOMPARE(f->sent("GET", QStringLiteral("/api/v1/reports/instances")).last().target,
                 QStringLiteral("/api/v1/reports/instances?siteId=2"));
        // The site's name in the title has to follow the new selection as well, not just the
        // requests.
        QCOMPARE(f->shown(QStringLiteral("reportSummaryTitle")), QStringLiteral("二号采场 · 生产日报"));
    }

    void pickedDateBecomesTheAnchor()
    {
        open(QStringLiteral("viewer"));
        QCOMPARE(f->button(QStringLiteral("reportDate"))->text(), today());
        f->click(QStringLiteral("reportDate"));
        QTRY_VERIFY(f->find<QCalendarWidget>(QStringLiteral("reportDateCalendar")));
        auto *calendar = f->find<QCalendarWidget>(QStringLiteral("reportDateCalendar"));
        // The calendar accepts days from the start of 2020 up to 365 days after today.
        QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate::currentDate().addDays(365));
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        // Selecting a day does not load by itself; OK applies it. The cancel case below selects
        // another day and must leave the count of loads alone.
        calendar->setSelectedDate(QDate(2021, 2, 3));
        reloadBy([&] { f->click(QStringLiteral("reportDateOk")); });
        QCOMPARE(page->dateText(), QStringLiteral("2021-02-03"));
        QCOMPARE(f->button(QStringLiteral("reportDate"))->text(), QStringLiteral("2021-02-03"));
        QVERIFY(f->sent("GET", kOverview).last().target.contains(QStringLiteral("&anchor=2021-02-03&")));

        // Cancelling changes nothing.
        const int loads = f->count("GET", kOverview);
        f->click(QStringLiteral("reportDate"));
        QTRY_VERIFY(f->button(QStringLiteral("reportDateCancel")));
        f->find<QCalendarWidget>(QStringLiteral("reportDateCalendar"))->setSelectedDate(QDate(2022, 1, 1));
        f->click(QStringLiteral("reportDateCancel"));
        QTRY_VERIFY(!f->find(QStringLiteral("reportDateDialog")));
        QCOMPARE(page->dateText(), QStringLiteral("2021-02-03"));
        QCOMPARE(f->count("GET", kOverview), loads);
    }

    void completenessColours_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("bar"); // of 1000
        QTest::newRow("100") << 100.0 << "完整度 100%" << true << 1000;
        // The text rounds to whole percent, but completeness is judged on the raw value: 99.6 is
        // below 100, so the colours are those of an incomplete report and the bar stands at 99.6 *
        // 10 = 996.
        QTest::newRow("99.6 rounds up but is incomplete") << 99.6 << "完整度 100%" << false << 996;
        // The text keeps the 120 while the bar is capped at its maximum, 1000 instead of 1200.
        QTest::newRow("120 fills the bar") << 120.0 << "完整度 120%" << true << 1000;
        QTest::newRow("0") << 0.0 << "完整度 0%" << false << 0;
    }
    void completenessColours()
    {
        QFETCH(double, percent);
        QFETCH(QString, text);
        QFETCH(bool, complete);
        QFETCH(int, bar);
        f->backend.injectFault(kOverview, TestFault::respond(TestResponse::json(200, overviewWith(percent))),
                               FaultScope::Always);
        open(QStringLiteral("viewer"));
        auto *pill = f->find<QLabel>(QStringLiteral("reportCompleteness"));
        QVERIFY(pill);
        QCOMPARE(ReportsFixture::shownText(pill), text);
        QCOMPARE(pill->property("textColour").value<QColor>(), QColor(complete ? "#2479F2" : "#A85D00"));
        QCOMPARE(pill->property("fillColour").value<QColor>(), QColor(complete ? "#E0F5EC" : "#FFF0D5"));
        auto *progress = f->find<QProgressBar>(QStringLiteral("reportProgress"));
        QCOMPARE(progress->value(), bar);
        // Bar and pill share the blue when complete, but use two different ambers when not.
        QCOMPARE(progress->property("barColour").value<QColor>(), QColor(complete ? "#2479F2" : "#F59E0B"));
    }

    void selectedChipReloadsSelectedSegmentDoesNot()
    {
        open(QStringLiteral("viewer"));
        const int before = f->count("GET", kOverview);
        reloadBy([&] { f->click(QStringLiteral("reportPeriodDAY")); });
        QCOMPARE(f->count("GET", kOverview), before + 1);
        QVERIFY(f->find<Chip>(QStringLiteral("reportPeriodDAY"))->isChecked());
        clickSegment(QStringLiteral("reportDomain"), QStringLiteral("ALL"));
        // Runs pending events once, so that a load started by the click would show up in the
        // checks that follow.
        QTest::qWait(0);
        QVERIFY(!page->isLoading());
        QCOMPARE(f->count("GET", kOverview), before + 1);
        // One read from opening the page and one from the chip: a reload fetches the templates
        // again too.
        QCOMPARE(f->count("GET", QStringLiteral("/api/v1/reports/templates")), 2);
    }

    void overtakenReplyIsDropped()
    {
        f->signIn(QStringLiteral("viewer"));
        // The first load's summary arrives late, after a week was chosen.
        f->backend.injectFault(kOverview, TestFault::delayHead(1500));
        // open() is not used because it waits for loading to end, and the choice of WEEK has to
        // fall inside the first load.
        page = f->openCenter();
        QSignalSpy finished(page, &ReportCenterPage::loadFinished);
        QSignalSpy dropped(page, &ReportCenterPage::replyDropped);
        // The first overview request must have reached the backend before WEEK is clicked.
        // Otherwise the delay could hit the week's request instead, and nothing would be
        // overtaken.
        QTRY_COMPARE(f->count("GET", kOverview), 1);
        f->click(QStringLiteral("reportPeriodWEEK"));
        QTRY_COMPARE(dropped.count(), 1);
        // Two loads were started, but the overtaken one reports replyDropped and not loadFinished,
        // so one finish is expected.
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!page->isLoading());
        QVERIFY(page->overview().has_value());
        QCOMPARE(page->overview()->period(), QStringLiteral("WEEK"));
        QCOMPARE(f->shown(QStringLiteral("reportSummaryTitle")), QStringLiteral("一号选矿厂 · 生产周报"));
    }

    void loadFailureShowsTheErrorCardAndReloads()
    {
        // One refused read fails the whole load: the error card replaces the summary although the
        // overview itself was not refused. The fault is spent on this first read, so the reload
        // below succeeds.
        f->backend.injectFault(QStringLiteral("/api/v1/reports/templates"),
                               TestFault::respond(TestResponse::error(403, QStringLiteral("没有报表权限"))));
        open(QStringLiteral("viewer"));
        QCOMPARE(page->error(), std::optional<QString>(QStringLiteral("没有报表权限")));
        QVERIFY(f->find(QStringLiteral("reportErrorCard")));
        QVERIFY(!f->find(QStringLiteral("reportSummary")));
        reloadBy([&] { f->click(QStringLiteral("reportErrorReload")); });
        QVERIFY(!page->error().has_value());
        QVERIFY(f->find(QStringLiteral("reportSummary")));

        // Offline: the cached replies, under the notice.
        f->backend.stop();
        // The successful reload just before filled the cache that this one falls back on, so the
        // order of the two matters.
        reloadBy([&] { f->click(QStringLiteral("reportReload")); });
        QVERIFY(!page->error().has_value());
        QVERIFY(f->find(QStringLiteral("reportOfflineNotice")));
        QVERIFY(f->find(QStringLiteral("reportSummary")));
        // A period never read has no cached copy.
        reloadBy([&] { f->click(QStringLiteral("reportPeriodMONTH")); });
        QCOMPARE(page->error(), std::optional<QString>(QStringLiteral("当前无网络，且本机还没有这部分缓存数据")));
    }
};

QTEST_MAIN(TestReportCenterPage)
#include "tst_report_center_page.moc"
