// The data collection page against the test backend: rights, area chips over forms, submissions
// and counts with the history offset left unfiltered, history paging, today's count across
// midnight, a failed history page, the error card, and the screens it opens.
#include "collection_fixture.h"

#include "features/data_center/annual_target_tasks_page.h"
#include "features/home/home_operations_grid.h"
#include "widgets/lazy_card_list_view.h"
#include "widgets/ops_card.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// A fixed zone for the count of today's submissions, set before anything reads the zone.
const bool kZoneSet = qputenv("TZ", "Asia/Shanghai");

// Used both to inject faults and to look up the recorded reads, so the two cannot drift apart.
const QString kSubmissions = QStringLiteral("/api/v1/field-operations/submissions");

constexpr qint64 EastFormId = 501;

} // namespace

// Each test adds what it needs to a new fixture, signs in as one of the accounts from init(), and
// then calls open(), which returns once the page has loaded and its rows are built. Data and
// lasting faults are put in place before open(), since the page starts reading then.
class TestDataCollectionPage : public QObject {
    Q_OBJECT

    std::unique_ptr<CollectionFixture> f;

    // Waits twice, because the end of loading does not mean that the rows exist yet. The waits sit
    // in lambdas since the QTRY macros return without a value and this function returns a pointer.
    DataCollectionPage *open(const QString &domain = QStringLiteral("PLANT"))
    {
        auto *page = new DataCollectionPage(f->client.get(), f->session.get(), domain);
        test::start(f->navigator->push(page));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), CollectionFixture::Wait); }();
        // The rows are built lazily and the replaced ones leave at a later turn of the loop.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget *>(QStringLiteral("collectionFormsHeader")) &&
                                         !page->findChild<QWidget *>(QStringLiteral("collectionFormsLoading")),
                                     CollectionFixture::Wait);
        }();
        return page;
    }
    // Looks the widget up by name on each call, so inside a QTRY check it finds the new row after
    // an old one has been replaced; a kept pointer could refer to the removed one.
    QString title(const QString &name) const { return CollectionFixture::textsIn(f->find(name)); }
    // A second plant form at site 3 with two submissions.
    void addEastForm()
    {
        const Json form = TestBackendCollection::form(EastFormId, 3, QStringLiteral("PLANT"), QStringLiteral("东区破碎班报"),
                                                      QString(), 311, QStringLiteral("破碎车间"),
                                                      Json::array({TestBackendCollection::field(1, QStringLiteral("t"),
                                                                                                QStringLiteral("处理量"),
                                                                                                QStringLiteral("NUMBER"), true)}));
        f->collection.addForm(form);
        // Submissions 90 and 91 are dated one and two minutes ago, recent enough to fall into the
        // first history page, which historyPagesAndAreaChips counts on.
        for (int i = 0; i < 2; ++i)
            f->collection.addSubmission(TestBackendCollection::submission(
                90 + i, form, Json{{"t", 500 + i}}, QDateTime::currentDateTimeUtc().addSecs(-60 * (i + 1)), QStringLiteral("张伟")));
    }

private Q_SLOTS:
    // qputenv() returns false if the variable could not be set. The run then stops here, instead
    // of todayCount depending on the zone of the machine.
    void initTestCase() { QVERIFY(kZoneSet); }
    void init()
    {
        // The four accounts cover the levels of rights in rightsTable: viewing, submitting,
        // managing forms, and a super administrator who is given no single permission but the
        // final true flag.
        f = std::make_unique<CollectionFixture>();
        f->addCollectionAccount(61, QStringLiteral("viewer"), {QStringLiteral("plant.data.view")});
        f->addCollectionAccount(62, QStringLiteral("clerk"), {QStringLiteral("plant.data.submit")});
        // The only account given two sites, 1 and 3, which is what historyPagesAndAreaChips needs
        // for its area chips.
        f->addCollectionAccount(63, QStringLiteral("manager"), {QStringLiteral("plant.form.manage"), QStringLiteral("plant.data.submit")},
                                {{1, QStringLiteral("一号选矿厂")}, {3, QStringLiteral("北山矿区")}});
        f->addCollectionAccount(64, QStringLiteral("chief"), {}, {}, true);
    }
    void cleanup() { f.reset(); }

    void rightsTable_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("floating");
        QTest::addColumn<bool>("eye");
        QTest::addColumn<bool>("targets");
        // The viewer is the only one with the eye on the form cards, and eye also stands for a
        // card that cannot be tapped. The floating column covers both the create button and the
        // configurable mark.
        QTest::newRow("read only") << "viewer" << "按权限范围查看全公司生产数据，当前为只读模式" << "选厂数据生产数据中心" << false << true
                                   << false;
        QTest::newRow("submit") << "clerk" << "按岗位填写生产数据，提交后自动汇总" << "选厂数据收集中心" << false << false << false;
        QTest::newRow("manage") << "manager" << "配置收集表单，现场填写后自动汇总" << "选厂数据收集中心" << true << false << false;
        QTest::newRow("super administrator") << "chief" << "配置收集表单，现场填写后自动汇总" << "选厂数据收集中心" << true << false
                                             << true;
    }
    void rightsTable()
    {
        QFETCH(QString, account);
        QFETCH(QString, subtitle);
        QFETCH(QString, summary);
        QFETCH(bool, floating);
        QFETCH(bool, eye);
        QFETCH(bool, targets);
        f->signIn(account);
        DataCollectionPage *page = open();
        QTRY_COMPARE(title(QStringLiteral("opsAppBarSubtitle")), subtitle);
        QTRY_COMPARE(title(QStringLiteral("collectionSummaryTitle")), summary);
        // The cast to bool compares whether the widget exists; the pointer itself would have
        // nothing to be compared with.
        QCOMPARE(bool(page->findChild<QPushButton *>(QStringLiteral("collectionCreateForm"))), floating);
        QCOMPARE(bool(page->findChild<QWidget *>(QStringLiteral("collectionConfigurable"))), floating);
        QCOMPARE(bool(page->findChild<QWidget *>(QStringLiteral("collectionTargetsCard"))), targets);
        auto *card = page->findChild<OpsCard *>(QStringLiteral("collectionFormCard_%1").arg(TestBackendCollection::CrushingFormId));
        QVERIFY(card);
        QCOMPARE(bool(card->findChild<QWidget *>(QStringLiteral("formCardEye"))), eye);
        QCOMPARE(bool(card->findChild<QWidget *>(QStringLiteral("formCardChevron"))), !eye);
        QCOMPARE(card->isTappable(), !eye);
        // The card is really clicked, as isTappable() alone would not prove that a read-only card
        // opens nothing.
        QTest::mouseClick(card, Qt::LeftButton);
        if (eye) {
            QCOMPARE(f->navigator->currentPage(), page); // nothing opens
        } else {
            QTRY_VERIFY(qobject_cast<detail::CollectionFillPage *>(f->navigator->currentPage()));
        }
    }

    void mineNeverShowsTargets()
    {
        // The chief is the account that does see the targets card for PLANT, so its absence here
        // is due to the domain and not to missing rights.
        f->signIn(QStringLiteral("chief"));
        DataCollectionPage *page = open(QStringLiteral("MINE"));
        QTRY_COMPARE(title(QStringLiteral("collectionSummaryTitle")), QStringLiteral("矿山数据收集中心"));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("collectionTargetsCard")));
        QCOMPARE(page->forms().size(), 1);
        QCOMPARE(page->forms().first().id(), TestBackendCollection::StopeFormId);
        for (const CollectionSubmissionView &s : page->submissions()) QCOMPARE(s.domain(), QStringLiteral("MINE"));
    }

    void targetCardOpensTheTasksPage()
    {
        f->signIn(QStringLiteral("chief"));
        open();
        f->click(QStringLiteral("collectionTargetsCard"));
        QTRY_VERIFY(qobject_cast<AnnualTargetTasksPage *>(f->navigator->currentPage()));
    }

    void historyPagesAndAreaChips()
    {
        // Has to come before the page opens, so that the third form and its two submissions are
        // part of the first load.
        addEastForm();
        f->signIn(QStringLiteral("manager"));
        DataCollectionPage *page = open();
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("collectionAreas")));
        // 82 plant submissions: a first page of 50.
        QVERIFY(page->isHistoryLoaded());
        // The first page is cut at the limit of 50 out of 82, which leaves 32 for the second.
        QCOMPARE(page->history().size(), 50);
        QVERIFY(page->hasMore());
        QCOMPARE(page->forms().size(), 3);
        QTRY_VERIFY(title(QStringLiteral("collectionSubmissionsHeader")).contains(QStringLiteral("共已显示 50 条")));

        // Choosing an area only filters what is shown: forms go from 3 to 1 and submissions from
        // 50 to 2, while history() keeps all 50 loaded entries.
        page->selectSite(3);
        QCOMPARE(page->forms().size(), 1);
        QCOMPARE(page->submissions().size(), 2);
        // Replaced rows leave at the next turn of the event loop.
        QTRY_VERIFY(title(QStringLiteral("collectionSubmissionsHeader")).contains(QStringLiteral("共已显示 2 条")));
        QTRY_VERIFY(title(QStringLiteral("collectionSummaryLine")).startsWith(QStringLiteral("1 张表单 · 今日已收集 ")));
        // The next page starts after every submission loaded, not after the two shown.
        page->listView()->showRow(page->listView()->model()->rowCount() - 2);
        QTRY_VERIFY(f->find(QStringLiteral("collectionMore")));
        f->click(QStringLiteral("collectionMore"));
        QTRY_COMPARE_WITH_TIMEOUT(page->history().size(), 82, CollectionFixture::Wait);
        const QList<TestRequest> reads = f->backend.requests("GET", kSubmissions);
        QVERIFY(!reads.isEmpty());
        // The offset is 50, the number loaded, and not 2, the number shown. With 2 the backend
        // would return 48 entries a second time.
        QCOMPARE(reads.last().queryValue(QStringLiteral("offset")), QStringLiteral("50"));
        QCOMPARE(reads.last().queryValue(QStringLiteral("limit")), QStringLiteral("50"));
        QCOMPARE(reads.last().queryValue(QStringLiteral("domain")), QStringLiteral("PLANT"));
        // The second page brought 32 entries, fewer than the limit, so nothing is left to load and
        // the button goes away.
        QVERIFY(!page->hasMore());
        QTRY_VERIFY(!f->find(QStringLiteral("collectionMore")));
        // The choice survives a reload, which starts the history again.
        QSignalSpy loaded(page, &DataCollectionPage::loaded);
        f->click(QStringLiteral("collectionRefresh"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, CollectionFixture::Wait);
        // The chosen area stays although the history falls back from 82 entries to the first 50.
        QCOMPARE(page->selectedSiteId(), std::optional<qint64>(3));
        QCOMPARE(page->history().size(), 50);

        // No value means all areas, so the three forms are back.
        page->selectSite(std::nullopt);
        QCOMPARE(page->forms().size(), 3);
    }

    // The clerk is added without a list of sites and the east form is not set up, so there is
    // nothing to choose between.
    void oneAreaShowsNoChips()
    {
        f->signIn(QStringLiteral("clerk"));
        DataCollectionPage *page = open();
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("collectionAreas")));
    }

    void failedHistoryKeepsRecentOfThisDomain()
    {
        // Set before the page opens and for every request, so a retry cannot bring the history in
        // after all. The overview is not affected, and its recent submissions are what the page
        // falls back to.
        f->backend.injectFault(kSubmissions, TestFault::status(500, Json{{"message", "x"}}), FaultScope::Always);
        f->signIn(QStringLiteral("clerk"));
        DataCollectionPage *page = open();
        QVERIFY(!page->isHistoryLoaded());
        QTRY_COMPARE(title(QStringLiteral("collectionSubmissionsHeader")),
                 QStringLiteral("最近提交离线时显示最近缓存，联网后可查看全部历史"));
        QVERIFY(!page->submissions().isEmpty());
        // The recent submissions cover both domains, so fewer than the full number must remain
        // once the page has filtered them; the loop below checks that only PLANT ones do.
        QVERIFY(page->submissions().size() < TestBackendCollection::RecentCount); // the mine ones are left out
        for (const CollectionSubmissionView &s : page->submissions()) QCOMPARE(s.domain(), QStringLiteral("PLANT"));
    }

    void overviewErrorShowsRetry()
    {
        f->signIn(QStringLiteral("clerk"));
        // Unlike the fault on the history above, this one is not set for every request, so the
        // press on retry gets through.
        f->backend.injectFault(QStringLiteral("/api/v1/field-operations/overview"), TestFault::status(503, Json{{"message", "x"}}));
        DataCollectionPage *page = open();
        QVERIFY(page->error());
        QTRY_COMPARE(title(QStringLiteral("collectionErrorText")), QStringLiteral("当前无网络，且本机还没有这部分缓存数据"));
        QSignalSpy loaded(page, &DataCollectionPage::loaded);
        f->click(QStringLiteral("collectionRetry"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, CollectionFixture::Wait);
        QVERIFY(!page->error());
        // The two plant forms that are there without addEastForm().
        QCOMPARE(page->forms().size(), 2);
    }

    void todayCount()
    {
        const QDate today(2026, 3, 7);
        const QDateTime now(today, QTime(12, 0));
        auto at = [](const QDate &d, const QTime &t) {
            const Json form = TestBackendCollection::form(1, 1, QStringLiteral("PLANT"), QStringLiteral("表"), QString(), 0,
                                                          QString(), Json::array());
            return CollectionSubmissionView::fromJson(
                TestBackendCollection::submission(1, form, Json::object(), QDateTime(d, t).toUTC(), QStringLiteral("x")));
        };
        // In Shanghai, eight hours ahead of UTC, 23:30 on the 6th and 00:10 on the 7th are 15:30
        // and 16:10 UTC, both on the 6th. Counting by the UTC date would give 0 for the 7th; by
        // the local day just the second one counts, which gives 1.
        const QList<CollectionSubmissionView> list{at(today.addDays(-1), QTime(23, 30)), at(today, QTime(0, 10))};
        // The function takes the present time in microseconds, hence the factor 1000.
        QCOMPARE(DataCollectionPage::collectedToday(list, now.toMSecsSinceEpoch() * 1000), 1);
        // The stored time is 00:05 UTC and is shown in local time; month and day have no leading
        // zero, the hour has one.
        QCOMPARE(DataCollectionPage::shortTime(QDateTime(QDate(2026, 3, 7), QTime(8, 5)).toUTC()), QStringLiteral("3/7 08:05"));
    }

    void submissionOpensItsDetail()
    {
        f->signIn(QStringLiteral("clerk"));
        DataCollectionPage *page = open();
        QVERIFY(!page->submissions().isEmpty());
        const CollectionSubmissionView first = page->submissions().first();
        QWidget *card = f->find(QStringLiteral("collectionSubmissionCard_%1").arg(first.id()));
        // The card may not be built yet if its row is out of view; showing a row further down
        // makes the list create it, and then it is looked up again.
        if (!card) {
            page->listView()->showRow(5);
            card = f->find(QStringLiteral("collectionSubmissionCard_%1").arg(first.id()));
        }
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<detail::CollectionSubmissionDetailPage *>(f->navigator->currentPage()));
        QVERIFY(f->find(QStringLiteral("detailVersion"))); // its form is listed
    }

    void filledFormReloadsThePage()
    {
        f->signIn(QStringLiteral("clerk"));
        DataCollectionPage *page = open();
        // Taken after the first load, so the comparison at the end counts only the reads caused by
        // the submission.
        const int reads = f->backend.count("GET", QStringLiteral("/api/v1/field-operations/overview"));
        QSignalSpy loaded(page, &DataCollectionPage::loaded);
        f->click(QStringLiteral("collectionFormCard_%1").arg(TestBackendCollection::CrushingFormId));
        QTRY_VERIFY(qobject_cast<detail::CollectionFillPage *>(f->navigator->currentPage()));
        // Text is set directly here, as the way it is typed is covered by the fill page's own
        // tests.
        f->find<QLineEdit>(QStringLiteral("collectionInput_field_1"))->setText(QStringLiteral("860"));
        f->find<QLineEdit>(QStringLiteral("collectionInput_field_2"))->setText(QStringLiteral("7.5"));
        f->click(QStringLiteral("collectionFillSubmit"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, CollectionFixture::Wait);
        QCOMPARE(f->navigator->currentPage(), page);
        // Exactly one more read: closing the fill page must reload the overview once and not
        // several times.
        QCOMPARE(f->backend.count("GET", QStringLiteral("/api/v1/field-operations/overview")), reads + 1);
        QCOMPARE(f->collection.acceptedSubmissions(), 1);
        // The new submission heads the history.
        QVERIFY(!page->history().isEmpty());
        // The reloaded history starts with the new entry, and 860 comes back as a number, though
        // it was entered as text.
        QCOMPARE(page->history().first().value(QStringLiteral("field_1"))->get<qint64>(), qint64(860));
    }

    void homeTileOpensThePage()
    {
        f->signIn(QStringLiteral("viewer"));
        // The navigator takes a page, so the grid is put into a plain widget; the layout makes
        // that widget the grid's parent, which then deletes it.
        auto *host = new QWidget;
        auto *layout = new QVBoxLayout(host);
        layout->addWidget(new HomeOperationsGrid(f->client.get(), f->session.get()));
        layout->addStretch(1);
        test::start(f->navigator->push(host));
        // The tile is named after the right it stands for, so the viewer, who has just
        // plant.data.view, gets this one.
        QTRY_VERIFY(f->find(QStringLiteral("homeOperation_plant.data.view")));
        f->click(QStringLiteral("homeOperation_plant.data.view"));
        QTRY_VERIFY(qobject_cast<DataCollectionPage *>(f->navigator->currentPage()));
        // The domain is checked too, since the same page class also serves MINE.
        QCOMPARE(qobject_cast<DataCollectionPage *>(f->navigator->currentPage())->domain(), QStringLiteral("PLANT"));
    }
};

QTEST_MAIN(TestDataCollectionPage)
#include "tst_data_collection_page.moc"
