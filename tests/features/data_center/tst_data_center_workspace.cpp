/*
 * Checks what the data-center pane shows while its controller loads, refreshes, goes offline and
 * replays queued writes. Each test builds a fixture that signs in against a test backend, creates
 * the controller and then opens a pane on it; the tests steer the backend or the controller and
 * read the result from child widgets found by object name. Replies are held back to freeze a load
 * or a replay in the middle, then let go to check the end state. A held path must have its fault
 * cleared before the release, or the next request on it would be held too.
 */
#include "core/data_center/data_center_controller.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "features/data_center/desktop_data_center_workspace.h"
#include "support/await_task.h"
#include "support/data_center_fixture.h"
#include "widgets/elide_filter.h"
#include "widgets/ops_status_pill.h"
#include "l10n/template_text.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tavik;
using namespace tavik::testing;

namespace {

const QString kWorkspacePath = QStringLiteral("/api/v1/data-center/workspace");

// Client and session come from the base, the controller uses both, and the pane uses all three.
// They are built in that order and must be torn down in reverse.
struct Fixture : DataCenterFixture {
    explicit Fixture(const QStringList &permissions = {QStringLiteral("plant.data.view")})
    {
        useChinese();
        addDataCenterAccount(78, QStringLiteral("dc02"), QStringLiteral("统计员"), permissions,
                             {{1, QStringLiteral("一号选厂")}, {3, QStringLiteral("北山矿区")}});
        // The clock takes microseconds, hence the factor 1000 on Qt's milliseconds. A set hour
        // keeps the outcome from depending on the time of day the test runs.
        clock->setMicros(QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch() * 1000);
        signIn(QStringLiteral("dc02"));
        controller = std::make_unique<DataCenterController>(client.get(), session.get());
    }
    // The pane holds raw pointers to the controller, client and session, so it goes while they are
    // still alive.
    ~Fixture() { pane.reset(); }

    DesktopDataCenterWorkspace *open()
    {
        // On a second call the new pane is built before the assignment deletes the old one, so for
        // a moment two panes share the controller.
        pane = std::make_unique<DesktopDataCenterWorkspace>(client.get(), session.get(), controller.get());
        pane->resize(1000, 700);
        pane->show();
        return pane.get();
    }
    template <typename T = QWidget>
    T *find(const char *name) const
    {
        // Hidden children are found as well, so a non-null result does not mean the widget can be
        // seen; callers test isVisible() themselves. Before open() the result is null.
        return pane ? pane->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    bool spinnerShown() const
    {
        QWidget *spinner = find("dataCenterSpinner");
        return spinner && spinner->isVisible();
    }
    QString title() const
    {
        auto *scope = find<QLabel>("dataCenterTitleScope");
        auto *view = find<QLabel>("dataCenterTitleView");
        // The separator belongs to the scope label: "破碎车间 · " and "智能总表" join to "破碎车间 · 智能总表". If
        // either label is missing the result is empty, which fails the comparison instead of
        // crashing.
        return scope && view ? scope->text() + view->text() : QString();
    }
    // Serves as a count of loads: the number goes up when a load asks for the scopes, so an
    // unchanged number shows that nothing was loaded.
    int scopeReads() const { return backend.count("GET", QStringLiteral("/api/v1/reports/production-scopes")); }

    std::unique_ptr<DataCenterController> controller;
    std::unique_ptr<DesktopDataCenterWorkspace> pane;
};

} // namespace

class TestDataCenterWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensOnceAndShowsTheSpinnerOnlyWithoutAWorkspace()
    {
        Fixture f;
        f.controller->setMode(DataCenterDisplayMode::excel);
        f.backend.injectFault(kWorkspacePath, TestFault::holdHead(), FaultScope::Always);
        f.open();
        // Once the backend holds the request, the first load is surely under way and cannot finish
        // before the checks below.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, ::tavik::testing::kHangGuardMs);
        QVERIFY(f.controller->loading && !f.controller->workspace);
        QVERIFY(f.spinnerShown());
        QVERIFY(f.find("dataCenterNoSheet") && f.find("dataCenterNoSheet")->isVisible());
        QVERIFY(f.find("dataCenterRefresh") && !f.find("dataCenterRefresh")->isEnabled());

        f.backend.clearFaults();
        f.backend.releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->loading, ::tavik::testing::kHangGuardMs);
        QVERIFY(f.controller->workspace);
        QVERIFY(!f.spinnerShown());
        // Waited for instead of checked at once, since a replaced body can remain a child until
        // the event loop has deleted it.
        QTRY_VERIFY(!f.find("dataCenterNoSheet"));
        QVERIFY(f.find("dataCenterRefresh")->isEnabled());
        QCOMPARE(f.title(), QStringLiteral("破碎车间 · 智能总表"));
        // The full text on one line shows that the title is not shortened at this width. It is
        // retried because the layout may settle only after events have run.
        QTRY_COMPARE(ElideFilter::shownLines(f.find<QLabel>("dataCenterTitleScope")), QStringList{"破碎车间 · "});
        auto *subtitle = f.find<QLabel>("dataCenterSubtitle");
        QVERIFY(subtitle);
        QCOMPARE(subtitle->text(), QStringLiteral("一号选厂 · 选厂生产 · ") + f.controller->dateText());

        // A refresh while a workspace is shown: busy, no spinner.
        f.backend.injectFault(kWorkspacePath, TestFault::holdHead(), FaultScope::Always);
        // Goes through the button, not the controller, so the button's connection is tested too.
        QTest::mouseClick(f.find<QToolButton>("dataCenterRefresh"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, ::tavik::testing::kHangGuardMs);
        QVERIFY(f.controller->loading);
        QVERIFY(!f.find("dataCenterRefresh")->isEnabled());
        QVERIFY(!f.spinnerShown());
        f.backend.clearFaults();
        f.backend.releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->loading, ::tavik::testing::kHangGuardMs);

        // Opening the pane again on the loaded controller loads nothing.
        const int reads = f.scopeReads();
        // One read from the first opening and one from the refresh.
        QCOMPARE(reads, 2);
        f.open();
        QCOMPARE(f.scopeReads(), reads);
        QCOMPARE(f.backend.heldReplies(), 0);
        QVERIFY(!f.spinnerShown());
    }

    void titleWithoutAScopeAndTheModeBody()
    {
        Fixture f({QStringLiteral("hse.view")}); // the safety domain has no areas
        f.open();
        // There is no scope here and so no workspace to wait for. Testing loading alone would not
        // do, as it may also be false before the load has begun.
        QTRY_VERIFY_WITH_TIMEOUT(f.controller->isInitialized() && !f.controller->loading, ::tavik::testing::kHangGuardMs);
        QCOMPARE(f.title(), QStringLiteral("请选择车间 / 区域 · 综合可视化"));
        QVERIFY(f.find("dataCenterVisualizationBody"));
        f.controller->setMode(DataCenterDisplayMode::excel);
        QCOMPARE(f.title(), QStringLiteral("请选择车间 / 区域 · 智能总表"));
        QTRY_VERIFY(!f.find("dataCenterVisualizationBody"));
        QVERIFY(f.find("dataCenterNoSheet"));
        QVERIFY(!f.find("centeredMessageAction")); // a message without an action has no button
        QVERIFY(!f.spinnerShown());
    }

    void pillFollowsTheOfflineFlag()
    {
        Fixture f;
        f.open();
        QTRY_VERIFY_WITH_TIMEOUT(f.controller->workspace && !f.controller->loading, ::tavik::testing::kHangGuardMs);
        auto *pill = f.find<OpsStatusPill>("dataCenterSyncPill");
        QVERIFY(pill);
        QCOMPARE(pill->label(), QStringLiteral("数据已同步"));
        f.backend.stop();
        // The refresh ends without throwing although the backend is down, and it is this failed
        // contact that turns the client offline.
        test::awaitTask(f.controller->refresh()); // from the cache, offline
        QVERIFY(f.client->isOffline());
        QCOMPARE(pill->label(), QStringLiteral("离线数据"));
        QVERIFY(f.backend.resume());
        // Gives the client a request that succeeds, after which it counts as online again.
        test::awaitTask(f.controller->refresh());
        QVERIFY(!f.client->isOffline());
        QCOMPARE(pill->label(), QStringLiteral("数据已同步"));
    }

    // The pill and the navigation pane's badge show one state: back online with a write still
    // queued, both count it until the replay has sent it.
    void pillAndBadgeShowOneState()
    {
        Fixture f;
        f.open();
        // Shares the controller with the pane, and is declared after the fixture so that it is
        // destroyed before the controller it points to.
        DesktopDataCenterNavigation navigation(f.client.get(), f.session.get(), f.controller.get());
        QTRY_VERIFY_WITH_TIMEOUT(f.controller->workspace && !f.controller->loading, ::tavik::testing::kHangGuardMs);
        auto *pill = f.find<OpsStatusPill>("dataCenterSyncPill");
        auto *badge = navigation.findChild<QLabel *>(QStringLiteral("dataCenterSyncBadge"));
        QVERIFY(pill && badge);
        // Reads both widgets anew on each call, which the retrying comparisons need. The order is
        // pill first, badge second.
        const auto shown = [&] { return QStringList{TemplateText::plain(pill->label()), badge->text()}; };
        QCOMPARE(shown(), (QStringList{"数据已同步", "数据已同步"}));

        const QString write = QStringLiteral("/api/v1/data-center/test-write");
        f.backend.route("POST", write, [](const TestRequest &) { return TestResponse::json(200, Json::object()); });
        f.backend.stop();
        // The exception is the expected outcome: it reports that the write was put in the queue,
        // not that it was lost.
        QVERIFY_THROWS_EXCEPTION(OfflineQueuedException, test::awaitTask(f.client->postJson(write, Json::object())));
        // One write is already queued, yet both show the offline text: being offline takes
        // precedence over the count.
        QTRY_COMPARE(shown(), (QStringList{"离线数据", "离线可用"}));

        QVERIFY(f.backend.resume());
        // Must be in place before the refresh starts the replay. Without it the write could be
        // sent and the queue emptied before the waiting state is read.
        f.backend.injectFault(write, TestFault::holdHead(), FaultScope::Always);
        test::awaitTask(f.controller->refresh()); // online; the replay starts and waits for its reply
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, ::tavik::testing::kHangGuardMs);
        QVERIFY(!f.client->isOffline());
        QCOMPARE(shown(), (QStringList{"1 项数据等待同步", "1 项待同步"}));

        f.backend.clearFaults();
        f.backend.releaseHeldReplies();
        QTRY_COMPARE_WITH_TIMEOUT(shown(), (QStringList{"数据已同步", "数据已同步"}), ::tavik::testing::kHangGuardMs);

        // A refused write: both name it as failed, in the sync bar's words, not as waiting.
        f.backend.stop();
        QVERIFY_THROWS_EXCEPTION(OfflineQueuedException, test::awaitTask(f.client->postJson(write, Json::object())));
        QVERIFY(f.backend.resume());
        // A 409 is an answer from the server, so the write counts as failed and no longer as
        // waiting, unlike one that never got through.
        f.backend.injectFault(write, TestFault::status(409, Json{{"message", "记录已被修改"}}), FaultScope::Always);
        test::awaitTask(f.client->syncPending(true));
        QCOMPARE(f.client->failedCount(), qint64(1));
        QTRY_COMPARE_WITH_TIMEOUT(shown(), (QStringList{"1 项同步失败", "1 项同步失败"}), ::tavik::testing::kHangGuardMs);
    }
};

QTEST_MAIN(TestDataCenterWorkspace)
#include "tst_data_center_workspace.moc"
