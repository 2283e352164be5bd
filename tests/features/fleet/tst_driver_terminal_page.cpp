// The driver terminal and its forms against the test backend: status tables, the task card's
// buttons, metrics and notices under the area filter, the dispatch and vehicle forms (defaults,
// bodies, refused numbers, queued saves), fleet partners, category requests and decisions.
#include "features/fleet/driver_terminal_page.h"
#include "features/fleet/driver_work_mode_page.h"
#include "features/fleet/fleet_form_pages.h"
#include "features/fleet/fleet_rules.h"
#include "terminal_test_fixture.h"
#include "l10n/ui/text.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_fleet.h"
#include "widgets/area_chip_row.h"
#include "widgets/chip.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_count_badge.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/labelled_button.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::terminaltest;

namespace {

// Checks the fleet rule functions directly, then drives the terminal page and the forms it opens
// over a signed-in client and a test backend. A page scenario builds its own Terminal, signs in,
// clicks widgets found by object name and compares three things: what the page shows, which
// requests the backend recorded, and what the client left queued in rows(). Order matters
// throughout: loadCount() is read before an action and compared after it to prove a reload, and a
// fault is injected before the click that runs into it.
struct Terminal : TerminalFixture<DriverTerminalPage> {
    Terminal() : TerminalFixture(1100) {}

    // Presses a button as a user could: it answers false when the button is missing, disabled or
    // hidden inside the navigator. QAbstractButton::click() does nothing on a disabled button and
    // reports nothing, so without these checks a test would carry on as if it had clicked. Tests
    // also use the false answer to prove that an action is not on offer.
    bool click(const QString &name) const
    {
        auto *b = find<QAbstractButton>(name);
        if (!b || !b->isEnabled() || !b->isVisibleTo(&navigator)) return false;
        b->click();
        return true;
    }
    // Clicks the chip of a site, or the one for all areas when given nullopt. A failed QVERIFY
    // leaves just this helper and not the calling test, so callers check areaFilter() afterwards.
    void chooseArea(std::optional<qint64> site) const
    {
        auto *row = find<AreaChipRow>(QStringLiteral("driverTerminalAreas"));
        QVERIFY(row);
        Chip *chip = row->chip(site);
        QVERIFY(chip);
        chip->click();
    }
    // Segments are keyed by the tab's number as text, so chooseTab(2) clicks segment "2". The
    // tests find vehicles and categories under 1 and the partners under 2.
    void chooseTab(int tab) const
    {
        auto *tabs = find<SegmentedButton>(QStringLiteral("driverTerminalTabs"));
        QVERIFY(tabs);
        tabs->segment(QString::number(tab))->click();
    }
    // Builds the overview straight from the test backend's data without a request, for tests that
    // construct a form themselves. It needs a signed-in session, because the content is made for
    // that user id.
    FieldOperationsOverview overview() { return FieldOperationsOverview::fromJson(fieldOps.overview(session->userId())); }
};

// Copies the first sample task and overwrites the four fields the button rules are tested with, so
// the rest stays realistic. A driverId of 0 is written as JSON null, meaning that no driver is
// assigned.
Json taskJson(const char *status, qint64 driverId, int planned, int completed)
{
    Json t = TestBackendFieldOperations::driverTasks()[0];
    t["status"] = status;
    t["driverId"] = driverId ? Json(driverId) : Json();
    t["plannedTrips"] = planned;
    t["completedTrips"] = completed;
    return t;
}

} // namespace

class TestDriverTerminalPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. Ten minutes keeps a snack bar on screen
    // far longer than a test needs, so snack() can still read its message after slow waits.
    void init() { SnackBar::defaultDurationMs = 600000; }

    void statusTables_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        QTest::newRow("task pending") << "task" << "PENDING_ASSIGNMENT" << "待指定" << "#607d8b";
        // ASSIGNED appears again under the vehicles with another label but the same colour: tasks
        // and vehicles have separate label functions and share statusColour().
        QTest::newRow("task assigned") << "task" << "ASSIGNED" << "待接收" << "#f57c00";
        QTest::newRow("task accepted") << "task" << "ACCEPTED" << "已接收" << "#f57c00";
        QTest::newRow("task in progress") << "task" << "IN_PROGRESS" << "干活中" << "#1976d2";
        QTest::newRow("task completed") << "task" << "COMPLETED" << "已完成" << "#07865f";
        // CANCELLED has no label of its own for a task, so the code itself is shown, in the same
        // grey as a pending task. The unknown vehicle status below follows the same rule.
        QTest::newRow("task cancelled") << "task" << "CANCELLED" << "CANCELLED" << "#607d8b";
        QTest::newRow("vehicle available") << "vehicle" << "AVAILABLE" << "可调度" << "#07865f";
        QTest::newRow("vehicle assigned") << "vehicle" << "ASSIGNED" << "已派车" << "#f57c00";
        QTest::newRow("vehicle working") << "vehicle" << "WORKING" << "作业中" << "#1976d2";
        QTest::newRow("vehicle maintenance") << "vehicle" << "MAINTENANCE" << "维修中" << "#d32f2f";
        QTest::newRow("vehicle unknown") << "vehicle" << "SCRAPPED" << "SCRAPPED" << "#607d8b";
        QTest::newRow("category approved") << "category" << "APPROVED" << "可使用" << "#07865f";
        QTest::newRow("category pending") << "category" << "PENDING" << "审核中" << "#f57c00";
        QTest::newRow("category rejected") << "category" << "REJECTED" << "已退回" << "#d32f2f";
        // An unknown category status also shows its code, but in the orange of PENDING and not in
        // the grey that tasks, vehicles and logistics fall back to.
        QTest::newRow("category unknown") << "category" << "DRAFT" << "DRAFT" << "#f57c00";
        QTest::newRow("logistics waiting") << "logistics" << "WAITING_DISPATCH" << "待调度" << "#607d8b";
        QTest::newRow("logistics at port") << "logistics" << "AT_PORT" << "到达港口" << "#f57c00";
        QTest::newRow("logistics sea") << "logistics" << "SEA_TRANSPORT" << "海运中" << "#1976d2";
        QTest::newRow("logistics completed") << "logistics" << "COMPLETED" << "已完成" << "#07865f";
        QTest::newRow("logistics cancelled") << "logistics" << "CANCELLED" << "CANCELLED" << "#607d8b";
    }
    void statusTables()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QFETCH(QString, colour);
        QString gotLabel;
        QColor gotColour;
        // The kind picks the pair of functions under test. The last branch takes whatever is left,
        // so a mistyped kind in the table would be checked as logistics.
        if (kind == QLatin1String("task")) {
            gotLabel = fleet::taskStatusLabel(code);
            gotColour = fleet::statusColour(code);
        } else if (kind == QLatin1String("vehicle")) {
            gotLabel = fleet::vehicleStatusLabel(code);
            gotColour = fleet::statusColour(code);
        } else if (kind == QLatin1String("category")) {
            gotLabel = fleet::categoryStatusLabel(code);
            gotColour = fleet::categoryStatusColour(code);
        } else {
            gotLabel = fleet::logisticsStatusLabel(code);
            gotColour = fleet::logisticsStatusColour(code);
        }
        QCOMPARE(gotLabel, label);
        // QColor::name() returns lower-case #rrggbb, so the expected colours in the table have to
        // be written in lower case too.
        QCOMPARE(gotColour.name(), colour);
    }

    void taskButtons_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("driverId");
        QTest::addColumn<int>("planned");
        QTest::addColumn<int>("completed");
        QTest::addColumn<bool>("canAccept");
        QTest::addColumn<QString>("expected"); // accept|workMode|complete
        // Has to match the user id 21 that taskButtons() passes to the rule; any other id, such as
        // 24, makes the task another driver's.
        const qint64 me = 21;
        const qint64 other = 24;
        QTest::newRow("claimable with accept key") << "PENDING_ASSIGNMENT" << qint64(0) << 10 << 0 << true << "自由接单||";
        QTest::newRow("claimable without accept key") << "PENDING_ASSIGNMENT" << qint64(0) << 10 << 0 << false << "||";
        QTest::newRow("own assigned") << "ASSIGNED" << me << 10 << 0 << false << "接收任务||";
        QTest::newRow("another driver's assigned") << "ASSIGNED" << other << 10 << 0 << true << "||";
        // Trips decide about the work mode: with 3 of 10 done it is offered, with 10 of 10 it is
        // not. Completing depends on the task being in progress and stays on offer in both cases.
        // With nothing planned, 0 of 0 leaves no trips to drive and an accepted task gets no
        // button.
        QTest::newRow("own accepted, trips left") << "ACCEPTED" << me << 10 << 3 << false << "|开始工作|";
        QTest::newRow("own in progress, trips left") << "IN_PROGRESS" << me << 10 << 3 << false << "|进入工作模式|完成任务";
        QTest::newRow("own in progress, no trips left") << "IN_PROGRESS" << me << 10 << 10 << false << "||完成任务";
        QTest::newRow("own accepted, nothing planned") << "ACCEPTED" << me << 0 << 0 << false << "||";
        QTest::newRow("own cancelled") << "CANCELLED" << me << 10 << 1 << true << "||";
    }
    void taskButtons()
    {
        QFETCH(QString, status);
        QFETCH(qint64, driverId);
        QFETCH(int, planned);
        QFETCH(int, completed);
        QFETCH(bool, canAccept);
        QFETCH(QString, expected);
        const DriverTaskView task = DriverTaskView::fromJson(taskJson(qPrintable(status), driverId, planned, completed));
        const fleet::TaskButtons b = fleet::taskButtons(task, 21, canAccept, true);
        // Joins the three buttons into one string, with an absent one left empty, so a single
        // comparison also catches a button that should not be there. An own task in progress with
        // trips left reads "|进入工作模式|完成任务".
        const QString got = b.accept.value_or(QString()) + QLatin1Char('|') + b.workMode.value_or(QString()) + QLatin1Char('|') +
                            (b.complete ? QStringLiteral("完成任务") : QString());
        QCOMPARE(got, expected);
        // Progress is the plain ratio, 3 of 10 giving 0.3, and 0.0 when nothing is planned, where
        // a division would have no meaning.
        QCOMPARE(fleet::progress(completed, planned), planned ? double(completed) / planned : 0.0);
    }

    // Metrics and the empty notice follow the area filter; the notice and the partner badge
    // look at the whole overview.
    void metricsUnderAreaFilter()
    {
        Terminal t;
        // An account made for this test, which may see all three areas and holds just the
        // permission to create tasks. It has to be registered before open(), which signs in with
        // it.
        TestAccount a;
        a.id = 90;
        a.employeeNo = QStringLiteral("fleet90");
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("调度 测试");
        a.modules = {QStringLiteral("HOME")};
        a.permissions = {QStringLiteral("driver.task.create")};
        a.dataAreas = {{3, QStringLiteral("北山矿区")}, {1, QStringLiteral("一号选矿厂")}, {2, QStringLiteral("二号选矿厂")}};
        t.auth.addAccount(a);
        t.open(QStringLiteral("fleet90"), QStringLiteral("pw"));
        // All areas: 701, 702, 703, 704, 705 are open (706 completed, 707 cancelled); 12 + 9 + 40 + 1 trips.
        QCOMPARE(lineText(t.find(QStringLiteral("metricTasks"))), QStringLiteral("5 个"));
        QCOMPARE(lineText(t.find(QStringLiteral("metricTrips"))), QStringLiteral("62 趟"));
        QCOMPARE(lineText(t.find(QStringLiteral("metricIncome"))), QStringLiteral("GHS 1116"));
        // A cancelled task is left out of the metrics but keeps its card, with the raw status code
        // as its label.
        QVERIFY(t.find(QStringLiteral("taskCard_707")));
        QCOMPARE(lineText(t.find(QStringLiteral("taskStatus_707"))), QStringLiteral("CANCELLED"));
        QCOMPARE(lineText(t.find(QStringLiteral("taskPartner_703"))), QStringLiteral("外租方：金沙运输合作社"));

        t.chooseArea(2); // no tasks in this area
        QTRY_COMPARE(t.page->areaFilter(), std::optional<qint64>(2));
        QCOMPARE(lineText(t.find(QStringLiteral("metricTasks"))), QStringLiteral("0 个"));
        QCOMPARE(lineText(t.find(QStringLiteral("metricTrips"))), QStringLiteral("0 趟"));
        QCOMPARE(lineText(t.find(QStringLiteral("metricIncome"))), QStringLiteral("GHS 0"));
        // The cards follow the filter while the empty notice stays away: other areas still have
        // tasks, so the account as a whole is not without any.
        QVERIFY(!t.find(QStringLiteral("taskCard_701")));
        QVERIFY(!t.find(QStringLiteral("driverTerminalEmpty")));

        t.chooseArea(2); // the chosen chip again keeps the area
        QCOMPARE(t.page->areaFilter(), std::optional<qint64>(2));

        t.chooseArea(1);
        QTRY_COMPARE(t.page->areaFilter(), std::optional<qint64>(1));
        QCOMPARE(lineText(t.find(QStringLiteral("metricTasks"))), QStringLiteral("1 个"));
        t.chooseTab(2);
        QTRY_VERIFY(t.find(QStringLiteral("partnerCard_502")));
        // Partner 501 drops out under area 1 and comes back at the end when the filter is cleared,
        // which shows that the filter hides cards and does not lose data.
        QVERIFY(!t.find(QStringLiteral("partnerCard_501")));
        auto *badge = t.find<OpsCountBadge>(QStringLiteral("partnerBadge_502"));
        QVERIFY(badge);
        QCOMPARE(badge->count(), 2); // 603 of this area and 613 of another
        QCOMPARE(lineText(t.find(QStringLiteral("partnerLine_502"))), QStringLiteral("刘洋 · 未填电话"));

        t.chooseArea(std::nullopt);
        QTRY_COMPARE(t.page->areaFilter(), std::optional<qint64>());
        QVERIFY(t.find(QStringLiteral("partnerCard_501")));
    }

    void emptyAndFailedLoads()
    {
        Terminal t;
        // Registers a fleet part that adds nothing, before the page opens. The overview then loads
        // successfully but without tasks or vehicles, which is a different case from the failed
        // load further down.
        t.fieldOps.addOverviewPart(QStringLiteral("fleet"), [](Json &, qint64) {});
        t.open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        QVERIFY(t.find(QStringLiteral("driverTerminalEmpty")));
        QCOMPARE(lineText(t.find(QStringLiteral("driverTerminalEmpty"))), QStringLiteral("当前没有本账号可见的司机任务。"));
        t.chooseTab(1);
        QTRY_COMPARE(lineText(t.find(QStringLiteral("driverTerminalEmpty"))), QStringLiteral("当前没有本账号可见的车辆。"));

        // A first load that fails: the error card and, below it, the tab's notice.
        Terminal failing;
        failing.backend.injectFault(Prefix + QStringLiteral("/overview"),
                                    TestFault::status(500, Json{{"message", "服务暂不可用"}}), FaultScope::Always);
        // open() aborts the run unless loadCount() rises above 0, so getting past this line also
        // shows that a failed load is counted as a finished one.
        failing.open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        QVERIFY(failing.page->error().has_value());
        QVERIFY(failing.find(QStringLiteral("driverTerminalError")));
        QVERIFY(failing.find(QStringLiteral("driverTerminalEmpty")));
    }

    void taskCardsForTheDriver()
    {
        Terminal t;
        t.open(QStringLiteral("driver01"), QStringLiteral("dev-password-5"));
        QCOMPARE(lineText(t.find(QStringLiteral("workModeBannerTitle"))), QStringLiteral("进入司机工作模式"));
        // The driver's account gets the work mode banner and not the row of quick actions that the
        // dispatcher's tests click.
        QVERIFY(!t.find(QStringLiteral("driverTerminalActions")));
        QVERIFY(t.find(QStringLiteral("taskWorkMode_701")));         // own ACCEPTED
        QVERIFY(t.find(QStringLiteral("taskComplete_702")));         // own IN_PROGRESS
        QVERIFY(t.find(QStringLiteral("taskAccept_705")));           // own ASSIGNED
        QVERIFY(!t.find(QStringLiteral("taskCard_703")));            // another driver's: not the driver's to read
        QVERIFY(!t.find(QStringLiteral("taskCard_704")));            // open, but no accept key: not listed
        QCOMPARE(lineText(t.find(QStringLiteral("taskTitle_701"))), QStringLiteral("北山矿区 · 矿A-1021 · 自卸车"));
        QCOMPARE(lineText(t.find(QStringLiteral("taskTrips_702"))), QStringLiteral("趟数 12/30"));
        QVERIFY(!t.find(QStringLiteral("taskPartner_702")));
        QCOMPARE(lineText(t.find(QStringLiteral("taskFigures_702"))), QStringLiteral("数量 390.0 · 收入 GHS 216"));

        // Accepting: the button is disabled while the action runs, a second click sends nothing.
        t.backend.injectFault(Prefix + QStringLiteral("/driver-tasks/705/action"), TestFault::delayHead(1500));
        // The fault above holds the answer back for 1.5 seconds. Without that delay the action
        // could finish before the disabled button is ever observed.
        QVERIFY(t.click(QStringLiteral("taskAccept_705")));
        // The button is looked up again on each try and checked for null, because the page may
        // rebuild its cards between two tries.
        QTRY_VERIFY(t.find<QPushButton>(QStringLiteral("taskAccept_705")) &&
                    !t.find<QPushButton>(QStringLiteral("taskAccept_705"))->isEnabled());
        QVERIFY(!t.click(QStringLiteral("taskAccept_705")));
        // Two loads exactly: the one from open() and the one that follows the accepted action. The
        // single request checked next shows that the second click had no effect.
        QTRY_VERIFY_WITH_TIMEOUT(t.page->loadCount() == 2, Wait);
        const QList<TestRequest> actions = t.posts(QStringLiteral("/driver-tasks/705/action"));
        QCOMPARE(actions.size(), 1);
        QCOMPARE(dump(actions.first().json()), QStringLiteral(R"({"action":"ACCEPT"})"));
        QTRY_COMPARE(lineText(t.find(QStringLiteral("taskStatus_705"))), QStringLiteral("已接收"));

        // Opening the work mode with a task, and reloading when it closes.
        QVERIFY(t.click(QStringLiteral("taskWorkMode_701")));
        QTRY_VERIFY(qobject_cast<DriverWorkModePage *>(t.navigator.currentPage()));
        auto *mode = qobject_cast<DriverWorkModePage *>(t.navigator.currentPage());
        QVERIFY(mode->selectedTask() && mode->selectedTask()->id() == 701);
        // The work mode is left to finish its own start before it is closed, and the load count is
        // taken after that, so the one extra load expected below belongs to the closing.
        QTRY_VERIFY_WITH_TIMEOUT(mode->isInitialized(), Wait);
        const int loads = t.page->loadCount();
        t.navigator.pop();
        QTRY_VERIFY_WITH_TIMEOUT(t.page->loadCount() == loads + 1, Wait);

        // A queued action shows the queued text and does not reload.
        t.backend.stop();
        QVERIFY(t.click(QStringLiteral("taskComplete_702")));
        QTRY_COMPARE_WITH_TIMEOUT(t.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        // Closing the work mode added one load to the earlier count; the queued action must add
        // none. If the count stood at 2 before the pop, it is 3 after it and still 3 here.
        QCOMPARE(t.page->loadCount(), loads + 1);
        t.backend.resume();
    }

    // A task action whose answer was lost is queued and shows as waiting: no second action is
    // offered, also after a reload, until its row is sent. The backend had applied it and
    // ignores the key: the replay's refusal counts as sent once the task reads completed.
    void queuedTaskActionStandsUntilSent()
    {
        Terminal t;
        t.open(QStringLiteral("driver01"), QStringLiteral("dev-password-5"));
        // Set before the first request, so that the replay is handled as a new action and is not
        // answered from a stored result.
        t.backend.setHonoursIdempotencyKeys(false);
        const QString path = QStringLiteral("/driver-tasks/702/action");
        t.backend.injectFault(Prefix + path, TestFault::dropMidBody());
        QVERIFY(t.click(QStringLiteral("taskComplete_702")));
        QTRY_COMPARE_WITH_TIMEOUT(t.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        // One event shows that the backend carried out the action although the client reports
        // being offline: the answer was lost, not the request.
        QCOMPARE(t.fieldOps.eventsTo(path).size(), 1);
        // Describes the waiting state in full: the page knows the queued action, the card says so,
        // and neither button is on offer. It looks everything up afresh on each call, so it can be
        // used again after a reload. The text is compared by source(), which does not depend on
        // the active language.
        const auto stands = [&t] {
            auto *waiting = t.find<Text>(QStringLiteral("taskQueuedAction_702"));
            return t.page->queuedAction(702) == QLatin1String("COMPLETE") && waiting &&
                   waiting->source() == QStringLiteral("完成任务已保存，等待同步") &&
                   !t.find(QStringLiteral("taskComplete_702")) && !t.find(QStringLiteral("taskWorkMode_702"));
        };
        QTRY_VERIFY(stands());

        // Read again offline: the cached task still reads in progress, the queue keeps it waiting.
        t.backend.stop();
        const int loads = t.page->loadCount();
        QVERIFY(t.click(QStringLiteral("driverTerminalRefreshButton")));
        QTRY_VERIFY_WITH_TIMEOUT(t.page->loadCount() > loads, Wait);
        QVERIFY(stands());
        // The reload must not queue the action a second time: there is still one row, and it
        // points at the same path.
        QCOMPARE(t.rows().size(), 1);
        QCOMPARE(t.rows().first().path, Prefix + path);

        QVERIFY(t.backend.resume());
        // The sync is awaited to its end, so the queue can be checked right away without polling.
        test::awaitTask(t.client->syncPending(true));
        QCOMPARE(t.rows().size(), 0);
        // Two posts, the original and its replay, with the same idempotency key. The event count
        // stays at one, so the replay changed nothing on the backend and the queue still let go of
        // its row.
        QCOMPARE(t.posts(path).size(), 2);
        QCOMPARE(t.posts(path).last().header("idempotency-key"), t.posts(path).first().header("idempotency-key"));
        QCOMPARE(t.fieldOps.eventsTo(path).size(), 1);
        // The page follows the queue by itself: no refresh is clicked between the sync and the
        // disappearance of the waiting line.
        QTRY_VERIFY_WITH_TIMEOUT(t.page->queuedAction(702).isEmpty() && !t.find(QStringLiteral("taskQueuedAction_702")), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(lineText(t.find(QStringLiteral("taskStatus_702"))), QStringLiteral("已完成"), Wait);
    }

    void dispatchFormDefaults_data()
    {
        QTest::addColumn<std::optional<qint64>>("filter");
        QTest::addColumn<std::optional<qint64>>("vehicle");
        QTest::addColumn<std::optional<qint64>>("origin");
        QTest::addColumn<std::optional<qint64>>("destination");
        QTest::addColumn<QList<qint64>>("drivers");
        // The ids are compared in order, so this list also fixes the order in which the form
        // offers the contacts.
        const QList<qint64> all{1, 2, 3, 21, 24, 22, 23, 31, 32, 33, 34, 35};
        // Vehicle 603 of site 1, whose one location is both origin and destination.
        QTest::newRow("all areas") << std::optional<qint64>() << std::optional<qint64>(603) << std::optional<qint64>(304)
                                   << std::optional<qint64>(304) << QList<qint64>{1, 2, 3, 33, 35};
        // Where the site has more than one location, the first two are preset as origin and
        // destination, here 301 and 302. Drivers 33 and 35 also appear in the row above: the lists
        // of two sites may overlap.
        QTest::newRow("mine area") << std::optional<qint64>(3) << std::optional<qint64>(612) << std::optional<qint64>(301)
                                   << std::optional<qint64>(302) << QList<qint64>{21, 24, 22, 23, 33, 34, 35};
        // No AVAILABLE vehicle in area 2: no vehicle, locations and drivers of every area.
        QTest::newRow("area without vehicle") << std::optional<qint64>(2) << std::optional<qint64>() << std::optional<qint64>(301)
                                              << std::optional<qint64>(302) << all;
    }
    void dispatchFormDefaults()
    {
        QFETCH(std::optional<qint64>, filter);
        QFETCH(std::optional<qint64>, vehicle);
        QFETCH(std::optional<qint64>, origin);
        QFETCH(std::optional<qint64>, destination);
        QFETCH(QList<qint64>, drivers);
        // The form is built directly and never shown, so what is compared are the defaults set by
        // its constructor. Signing in is enough; the terminal page is not needed.
        Terminal t;
        t.signIn(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        QList<Json> contacts;
        for (const Json &c : TestBackendFieldOperations::contacts()) contacts.append(c);
        detail::DriverTaskFormPage form(t.client.get(), t.overview(), contacts, filter);
        QCOMPARE(form.vehicleId(), vehicle);
        QCOMPARE(form.originId(), origin);
        QCOMPARE(form.destinationId(), destination);
        QList<qint64> ids;
        for (const Json &c : form.drivers()) ids.append(c["id"].get<qint64>());
        QCOMPARE(ids, drivers);
        // A driver is never preset in these rows, even though the list has entries: the dispatcher
        // has to pick one or leave the task open.
        QVERIFY(!form.driverId());
        // Vehicles of every area, AVAILABLE or ASSIGNED; hired ones are marked.
        auto *combo = form.findChild<QComboBox *>(QStringLiteral("taskVehicle"));
        QVERIFY(combo);
        // The count is the same for each filter: the filter picks the preset vehicle but does not
        // shorten the list.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("GT-8866-21 · 自卸车（外租）"));
    }

    // The dispatch form through the terminal: a changed vehicle drops the driver, the body in key
    // order, the terminal reloads and shows the new task.
    void dispatchSave()
    {
        Terminal t;
        t.open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        // Taken before the form opens. The higher count checked below shows that opening the form
        // reads the contacts again and does not reuse what was read earlier.
        const int contactReads = t.backend.count("GET", QStringLiteral("/api/v1/communication/contacts"));
        QVERIFY(t.click(QStringLiteral("quickActionDispatch")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<detail::DriverTaskFormPage *>(t.navigator.currentPage()), Wait);
        auto *form = qobject_cast<detail::DriverTaskFormPage *>(t.navigator.currentPage());
        QVERIFY(t.backend.count("GET", QStringLiteral("/api/v1/communication/contacts")) > contactReads);
        QCOMPARE(t.navigator.depth(), 2);
        // chooseCombo() also emits activated(), which setCurrentIndex() alone does not do, so the
        // form reacts as it would to a user's pick.
        chooseCombo(t.find<QComboBox>(QStringLiteral("taskVehicle")), QStringLiteral("C-02 · 挖掘机"));
        chooseCombo(t.find<QComboBox>(QStringLiteral("taskDriver")), QStringLiteral("司机 赵磊"));
        QCOMPARE(form->driverId(), std::optional<qint64>(21));
        chooseCombo(t.find<QComboBox>(QStringLiteral("taskVehicle")), QStringLiteral("矿B-2031 · 自卸车（外租）"));
        // Choosing another vehicle clears the driver. Going back to the first vehicle on the next
        // line does not bring him back, which is why the body below carries a null driverId.
        QVERIFY(!form->driverId());
        chooseCombo(t.find<QComboBox>(QStringLiteral("taskVehicle")), QStringLiteral("C-02 · 挖掘机"));
        chooseCombo(t.find<QComboBox>(QStringLiteral("taskDestination")), QStringLiteral("北山排土场"));

        // Required work content missing: nothing happens.
        QVERIFY(t.click(QStringLiteral("taskSaveButton")));
        // That nothing is sent cannot be waited for as an event, so the test gives a wrong request
        // 50 ms to turn up before it counts.
        QTest::qWait(50);
        QCOMPARE(t.posts(QStringLiteral("/driver-tasks")).size(), 0);

        // The spaces around the content and the trips are deliberate: the body below must hold the
        // trimmed text and the number 12.
        t.find<QPlainTextEdit>(QStringLiteral("taskWorkContent"))->setPlainText(QStringLiteral("  清运排土场  "));
        t.find<QLineEdit>(QStringLiteral("taskTrips"))->setText(QStringLiteral(" 12 "));
        t.find<QLineEdit>(QStringLiteral("taskPrice"))->setText(QStringLiteral("92.5"));
        const int loads = t.page->loadCount();
        QVERIFY(t.click(QStringLiteral("taskSaveButton")));
        // After a successful save the form leaves the navigator by itself, and the terminal is the
        // current page again.
        QTRY_COMPARE_WITH_TIMEOUT(t.navigator.currentPage(), static_cast<QWidget *>(t.page.data()), Wait);
        const QList<TestRequest> sent = t.posts(QStringLiteral("/driver-tasks"));
        QCOMPARE(sent.size(), 1);
        // Compared as text, so the order of the keys, the explicit null for the driver and the
        // numbers sent without quotes are all checked at once.
        QCOMPARE(dump(sent.first().json()),
                 QStringLiteral(R"({"vehicleId":612,"driverId":null,"originLocationId":301,"destinationLocationId":303,)"
                                R"("workContent":"清运排土场","unitPrice":92.5,"plannedTrips":12})"));
        // A higher count alone may be seen while a further load is still running, so the page must
        // also be idle before its overview is read. It then holds eight tasks, the seven samples
        // and the new one.
        QTRY_VERIFY_WITH_TIMEOUT(t.page->loadCount() > loads && !t.page->isLoading(), Wait);
        QCOMPARE(t.page->overview()->driverTasks().size(), 8);
    }

    // Typed numbers that the shared rule refuses (exponent, grouping, too large, too precise), that
    // are not numbers, negative or (trips) not whole are refused under their field with a sentence
    // and nothing is sent.
    void refusedNumbers_data()
    {
        QTest::addColumn<QString>("trips");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("message");
        const QString whole = QStringLiteral("请输入不小于 0 的整数");
        const QString number = QStringLiteral("请输入不小于 0 的数字");
        const QString bound = QStringLiteral("数值不能超过 100000000000");
        QTest::newRow("trips not a number") << "abc" << "85" << "taskTripsError" << whole;
        QTest::newRow("trips a fraction") << "2.5" << "85" << "taskTripsError" << whole;
        // A sign, an exponent or a grouping comma gives the same sentence as plain letters. The
        // form does not read 1e1 as 10 or 1,000 as 1000.
        QTest::newRow("trips negative") << "-1" << "85" << "taskTripsError" << whole;
        QTest::newRow("trips exponent") << "1e1" << "85" << "taskTripsError" << whole;
        QTest::newRow("trips grouping") << "1,000" << "85" << "taskTripsError" << whole;
        // One above the largest allowed value, 100000000000. A number that is well formed but too
        // large gets its own sentence.
        QTest::newRow("trips over the bound") << "100000000001" << "85" << "taskTripsError" << bound;
        QTest::newRow("price not a number") << "10" << "abc" << "taskPriceError" << number;
        QTest::newRow("price infinite") << "10" << "inf" << "taskPriceError" << number;
        QTest::newRow("price negative") << "10" << "-3" << "taskPriceError" << number;
        QTest::newRow("price with a comma") << "10" << "2,5" << "taskPriceError" << number;
        QTest::newRow("price exponent") << "10" << "1e5" << "taskPriceError" << number;
        // The value is over the bound but has just two decimals, so the bound is what refuses it.
        // The row after it is the reverse: 0.00001 is small but has five decimals where four are
        // allowed.
        QTest::newRow("price over the bound") << "10" << "99999999999999999999.99" << "taskPriceError" << bound;
        QTest::newRow("price too many decimals") << "10" << "0.00001" << "taskPriceError" << QStringLiteral("最多保留 4 位小数");
    }
    void refusedNumbers()
    {
        QFETCH(QString, trips);
        QFETCH(QString, price);
        QFETCH(QString, refused);
        QFETCH(QString, message);
        Terminal t;
        t.signIn(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        // The form is pushed onto an empty page and not opened from the terminal: these rows need
        // just the form, without the terminal's loads.
        t.navigator.setFirstPage(new QWidget);
        t.navigator.show();
        auto *form = new detail::DriverTaskFormPage(t.client.get(), t.overview(), {}, 3);
        // Keeps the pending result of the push, so the end of the test can check that it is not
        // done, which means that the form was not closed.
        auto result = test::start(t.navigator.push(form));
        // The work content is filled in, because a save without it stops silently and would hide
        // the message about the number.
        t.find<QPlainTextEdit>(QStringLiteral("taskWorkContent"))->setPlainText(QStringLiteral("运输"));
        t.find<QLineEdit>(QStringLiteral("taskTrips"))->setText(trips);
        t.find<QLineEdit>(QStringLiteral("taskPrice"))->setText(price);
        QVERIFY(t.click(QStringLiteral("taskSaveButton")));
        QTest::qWait(50);
        auto *error = t.find<QLabel>(refused);
        QVERIFY(error);
        // The label may exist while it is hidden, so finding it is not enough; it has to be shown
        // within the form.
        QVERIFY(error->isVisibleTo(form));
        // Compares the source text and not the displayed one, so the check holds in any active
        // language.
        QCOMPARE(qobject_cast<Text *>(error)->source(), message);
        QVERIFY(!form->isSaving());
        QCOMPARE(t.posts(QStringLiteral("/driver-tasks")).size(), 0);
        QVERIFY(!result->done);
    }

    // A queued dispatch closes the form with true and the terminal reloads from the cache.
    void queuedDispatch()
    {
        Terminal t;
        t.open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        QVERIFY(t.click(QStringLiteral("quickActionDispatch")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<detail::DriverTaskFormPage *>(t.navigator.currentPage()), Wait);
        t.find<QPlainTextEdit>(QStringLiteral("taskWorkContent"))->setPlainText(QStringLiteral("运输"));
        const int loads = t.page->loadCount();
        // Stopped after the form has opened, since opening it reads the contacts, and before the
        // save, which therefore has to be queued.
        t.backend.stop();
        QVERIFY(t.click(QStringLiteral("taskSaveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(t.navigator.currentPage(), static_cast<QWidget *>(t.page.data()), Wait);
        QCOMPARE(t.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        QTRY_VERIFY_WITH_TIMEOUT(t.page->loadCount() > loads && !t.page->isLoading(), Wait);
        QVERIFY(t.page->overview());
        QCOMPARE(t.page->overview()->driverTasks().size(), 7); // the cached copy
        QVERIFY(!t.page->error());
        // The dispatch waits as a single row in the queue. The overview above still counts seven
        // tasks, because a queued task is not added to the cached copy.
        QCOMPARE(t.rows().size(), 1);
        t.backend.resume();
    }

    void vehicleFormDefaults_data()
    {
        QTest::addColumn<std::optional<qint64>>("filter");
        QTest::addColumn<std::optional<qint64>>("category");
        QTest::addColumn<QList<qint64>>("partners");
        QTest::newRow("all areas") << std::optional<qint64>() << std::optional<qint64>(401) << QList<qint64>{501};
        // Category 403 of this area still waits for a decision, as the category tests below show,
        // so there is nothing approved to preset and the field stays empty.
        QTest::newRow("area without approved category") << std::optional<qint64>(1) << std::optional<qint64>()
                                                        << QList<qint64>{501, 502};
    }
    void vehicleFormDefaults()
    {
        QFETCH(std::optional<qint64>, filter);
        QFETCH(std::optional<qint64>, category);
        QFETCH(QList<qint64>, partners);
        Terminal t;
        t.signIn(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        detail::VehicleFormPage form(t.client.get(), t.overview(), filter);
        QCOMPARE(form.categoryId(), category);
        QList<qint64> ids;
        for (const FleetPartnerView &p : form.partners()) ids.append(p.id());
        QCOMPARE(ids, partners);
        // The first partner is preset although the vehicle counts as the company's own. The preset
        // matters once the owner is switched to EXTERNAL; for an own vehicle the body carries a
        // null partnerId.
        QCOMPARE(form.partnerId(), std::optional<qint64>(partners.first()));
        QCOMPARE(form.ownerType(), QStringLiteral("INTERNAL"));
    }

    void vehicleBodies_data()
    {
        QTest::addColumn<bool>("external");
        QTest::addColumn<QString>("body");
        // An empty model name is sent as an empty string and not as null, unlike the partner of an
        // own vehicle.
        QTest::newRow("hired") << true
                               << R"({"siteId":3,"ownerType":"EXTERNAL","partnerId":501,"categoryId":401,"vehicleNo":"GT-1200-26","modelName":""})";
        QTest::newRow("own after choosing a partner")
            << false << R"({"siteId":3,"ownerType":"INTERNAL","partnerId":null,"categoryId":401,"vehicleNo":"GT-1200-26","modelName":""})";
    }
    void vehicleBodies()
    {
        QFETCH(bool, external);
        QFETCH(QString, body);
        Terminal t;
        t.open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        QVERIFY(t.click(QStringLiteral("quickActionVehicle")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<detail::VehicleFormPage *>(t.navigator.currentPage()), Wait);
        auto *owner = t.find<SegmentedButton>(QStringLiteral("vehicleOwner"));
        QVERIFY(owner);
        // Both rows switch to EXTERNAL first. The second one then switches back, which shows that
        // a partner still set in the form does not reach the body of an own vehicle.
        owner->segment(QStringLiteral("EXTERNAL"))->click();
        QTRY_VERIFY(t.find(QStringLiteral("vehiclePartner"))->isVisibleTo(t.navigator.currentPage()));
        if (!external) owner->segment(QStringLiteral("INTERNAL"))->click();
        QVERIFY(t.click(QStringLiteral("vehicleSaveButton"))); // no number: nothing
        QTest::qWait(50);
        QCOMPARE(t.posts(QStringLiteral("/vehicles")).size(), 0);
        // Typed with spaces on both sides; the expected body holds the trimmed number.
        t.find<QLineEdit>(QStringLiteral("vehicleNo"))->setText(QStringLiteral(" GT-1200-26 "));
        QVERIFY(t.click(QStringLiteral("vehicleSaveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(t.navigator.currentPage(), static_cast<QWidget *>(t.page.data()), Wait);
        const QList<TestRequest> sent = t.posts(QStringLiteral("/vehicles"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(dump(sent.first().json()), body);
        // Eight vehicles are the seven samples and the one just saved, so the reload has brought
        // in the new vehicle.
        QTRY_VERIFY_WITH_TIMEOUT(!t.page->isLoading() && t.page->overview()->vehicles().size() == 8, Wait);
    }

    // "|" would break the haul QR code: refused under the field with the work mode's wording.
    void vehicleNumberWithBar_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("refused");
        QTest::newRow("bar inside") << "矿A|1021" << true;
        QTest::newRow("bar at the end") << "GT-1200|" << true;
        QTest::newRow("plain") << "矿A-1021" << false;
    }
    void vehicleNumberWithBar()
    {
        QFETCH(QString, number);
        QFETCH(bool, refused);
        Terminal t;
        t.open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        QVERIFY(t.click(QStringLiteral("quickActionVehicle")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<detail::VehicleFormPage *>(t.navigator.currentPage()), Wait);
        QWidget *form = t.navigator.currentPage();
        t.find<QLineEdit>(QStringLiteral("vehicleNo"))->setText(number);
        QVERIFY(t.click(QStringLiteral("vehicleSaveButton")));
        // A guarded pointer, because a successful save closes the form and may delete this label
        // while the test is still running. It turns null then, and the last check allows for that.
        QPointer<QLabel> error = t.find<QLabel>(QStringLiteral("vehicleNoError"));
        QVERIFY(error);
        if (refused) {
            QVERIFY(error->isVisibleTo(form));
            // Here the displayed text is compared, because the message contains the vehicle number
            // that was filled in for the placeholder.
            QCOMPARE(error->text(),
                     QStringLiteral("车辆编号“%1”含有“|”，无法生成运载二维码，请联系调度修改车辆编号").arg(number));
            QCOMPARE(t.navigator.currentPage(), form);
            QCOMPARE(t.posts(QStringLiteral("/vehicles")).size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(t.posts(QStringLiteral("/vehicles")).size(), 1, Wait);
            // A saved form closes; while it is still shown, its error line stays hidden.
            QVERIFY(!error || !error->isVisibleTo(form));
        }
    }

    // The partner and category operations take the area from the filter, the one data area or the
    // area dialog; dismissing the dialog sends nothing.
    void targetArea_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<std::optional<qint64>>("filter");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("body");
        QTest::newRow("filter set") << "dispatch01" << std::optional<qint64>(1) << false
                                    << R"({"siteId":1,"partnerName":"新合作社","contactName":"","phoneNumber":"+233 20 000 0000"})";
        QTest::newRow("one area") << "single" << std::optional<qint64>() << false
                                  << R"({"siteId":3,"partnerName":"新合作社","contactName":"","phoneNumber":"+233 20 000 0000"})";
        QTest::newRow("several areas, chosen") << "dispatch01" << std::optional<qint64>() << true
                                               << R"({"siteId":1,"partnerName":"新合作社","contactName":"","phoneNumber":"+233 20 000 0000"})";
        // An empty body stands for the case in which the dialog is dismissed and nothing may be
        // sent. The test branches on it below.
        QTest::newRow("several areas, dismissed") << "dispatch01" << std::optional<qint64>() << true << QString();
    }
    void targetArea()
    {
        QFETCH(QString, account);
        QFETCH(std::optional<qint64>, filter);
        QFETCH(bool, dialog);
        QFETCH(QString, body);
        Terminal t;
        // Registered for each row but used just by the "one area" row. With a single data area
        // there is nothing to choose, so the area dialog must not appear for it.
        TestAccount a;
        a.id = 91;
        a.employeeNo = QStringLiteral("single");
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("车队 测试");
        a.modules = {QStringLiteral("HOME")};
        a.permissions = {QStringLiteral("driver.vehicle.manage")};
        a.dataAreas = {{3, QStringLiteral("北山矿区")}};
        t.auth.addAccount(a);
        t.open(account, account == QLatin1String("single") ? QStringLiteral("pw") : QStringLiteral("dev-password-9"));
        if (filter) {
            t.chooseArea(filter);
            QTRY_COMPARE(t.page->areaFilter(), filter);
        }
        QVERIFY(t.click(QStringLiteral("quickActionPartner")));
        if (dialog) {
            QTRY_VERIFY(t.navigator.window()->findChild<QDialog *>(QStringLiteral("areaDialog")));
            auto *areaDialog = t.navigator.window()->findChild<QDialog *>(QStringLiteral("areaDialog"));
            // The option of site 1 is looked up even when the dialog will be dismissed. In the
            // other case it is clicked, which is where siteId 1 in the expected body comes from.
            auto *option = areaDialog->findChild<QPushButton *>(QStringLiteral("areaOption_1"));
            QVERIFY(option);
            if (!body.isEmpty()) {
                option->click();
                QTRY_VERIFY(t.navigator.window()->findChild<QDialog *>(QStringLiteral("partnerDialog")));
            }
        }
        if (dialog && body.isEmpty()) {
            auto *areaDialog = t.navigator.window()->findChild<QDialog *>(QStringLiteral("areaDialog"));
            // After the rejection the test waits for the dialog to go and then a little longer, so
            // that a partner dialog opened by mistake would have had time to appear.
            areaDialog->reject();
            QTRY_VERIFY(!t.navigator.window()->findChild<QDialog *>(QStringLiteral("areaDialog")));
            QTest::qWait(50);
            QVERIFY(!t.navigator.window()->findChild<QDialog *>(QStringLiteral("partnerDialog")));
            QCOMPARE(t.posts(QStringLiteral("/fleet-partners")).size(), 0);
            return;
        }
        // Fills in and saves one partner and returns when the terminal has reloaded. The dialog
        // and the load count are taken afresh on each call, because it is used twice and each
        // registration opens a new dialog. A failed check inside it leaves the lambda and not the
        // test.
        const auto registerPartner = [&t] {
            QTRY_VERIFY(t.navigator.window()->findChild<QDialog *>(QStringLiteral("partnerDialog")));
            auto *partner = t.navigator.window()->findChild<QDialog *>(QStringLiteral("partnerDialog"));
            partner->findChild<QLineEdit *>(QStringLiteral("partnerName"))->setText(QStringLiteral(" 新合作社 "));
            partner->findChild<QLineEdit *>(QStringLiteral("partnerPhone"))->setText(QStringLiteral("+233 20 000 0000"));
            const int loads = t.page->loadCount();
            partner->findChild<QPushButton *>(QStringLiteral("partnerSaveButton"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(t.page->loadCount() > loads && !t.page->isLoading(), Wait);
        };
        registerPartner();
        QList<TestRequest> sent = t.posts(QStringLiteral("/fleet-partners"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(dump(sent.first().json()), body);
        // The two sample partners and the new one.
        QCOMPARE(t.page->overview()->fleetPartners().size(), 3);
        // Without a filter the second round would have to go through the area choice again, so
        // just the filtered row continues.
        if (!filter) return;

        // The filter stays through the reload and serves the next registration too.
        QCOMPARE(t.page->areaFilter(), filter);
        QVERIFY(t.click(QStringLiteral("quickActionPartner")));
        registerPartner();
        QVERIFY(!t.navigator.window()->findChild<QDialog *>(QStringLiteral("areaDialog")));
        sent = t.posts(QStringLiteral("/fleet-partners"));
        // The same name and phone number are sent again as a second request: the form does not
        // hold back a repeated registration.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(dump(sent.last().json()), body);
        QCOMPARE(t.page->areaFilter(), filter);
    }

    // A queued partner registration closes the dialog as accepted, so it cannot be queued twice.
    void queuedPartnerClosesTheDialog()
    {
        Terminal t;
        t.open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        // With an area chosen first, the partner dialog opens directly and the area dialog stays
        // out of this test.
        t.chooseArea(3);
        QTRY_COMPARE(t.page->areaFilter(), std::optional<qint64>(3));
        QVERIFY(t.click(QStringLiteral("quickActionPartner")));
        QTRY_VERIFY(t.navigator.window()->findChild<QDialog *>(QStringLiteral("partnerDialog")));
        auto *partner = t.navigator.window()->findChild<QDialog *>(QStringLiteral("partnerDialog"));
        partner->findChild<QPushButton *>(QStringLiteral("partnerSaveButton"))->click(); // no name: nothing
        QTest::qWait(50);
        QVERIFY(t.navigator.window()->findChild<QDialog *>(QStringLiteral("partnerDialog")));
        partner->findChild<QLineEdit *>(QStringLiteral("partnerName"))->setText(QStringLiteral("离线合作社"));
        // Stopped while the dialog is already open, so that just the registration meets the
        // missing connection.
        t.backend.stop();
        partner->findChild<QPushButton *>(QStringLiteral("partnerSaveButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!t.navigator.window()->findChild<QDialog *>(QStringLiteral("partnerDialog")), Wait);
        QCOMPARE(t.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        // One row, although the save button was pressed twice: the first press had no name and
        // must not have queued anything.
        QCOMPARE(t.rows().size(), 1);
        t.backend.resume();
    }

    // Category requests post the trimmed name; decisions are sent once and reload the terminal.
    void categoryRequestAndDecision()
    {
        Terminal t;
        t.open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        t.chooseArea(1);
        QTRY_COMPARE(t.page->areaFilter(), std::optional<qint64>(1));
        QVERIFY(t.click(QStringLiteral("quickActionCategory")));
        QTRY_VERIFY(t.navigator.window()->findChild<QDialog *>(QStringLiteral("categoryDialog")));
        auto *dialog = t.navigator.window()->findChild<QDialog *>(QStringLiteral("categoryDialog"));
        dialog->findChild<QLineEdit *>(QStringLiteral("categoryName"))->setText(QStringLiteral(" 油罐车 "));
        dialog->findChild<QPushButton *>(QStringLiteral("categorySubmitButton"))->click();
        // The request is awaited and not the closing of the dialog. The expected body shows the
        // name without its spaces and the site taken from the filter.
        QTRY_COMPARE_WITH_TIMEOUT(t.posts(QStringLiteral("/vehicle-categories")).size(), 1, Wait);
        QCOMPARE(dump(t.posts(QStringLiteral("/vehicle-categories")).first().json()), QStringLiteral(R"({"siteId":1,"name":"油罐车"})"));

        t.chooseTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(t.find(QStringLiteral("categoryApprove_403")), Wait);
        QVERIFY(t.find(QStringLiteral("categoryStatus_401")) == nullptr); // another area
        // The delay keeps the decision running long enough for the disabled buttons to be seen.
        t.backend.injectFault(Prefix + QStringLiteral("/vehicle-categories/403/decision"), TestFault::delayHead(1500));
        QVERIFY(t.click(QStringLiteral("categoryApprove_403")));
        // Approving also disables the return button of the same category, so the opposite decision
        // cannot be sent while the first is under way.
        QTRY_VERIFY(t.find<QToolButton>(QStringLiteral("categoryReturn_403")) &&
                    !t.find<QToolButton>(QStringLiteral("categoryReturn_403"))->isEnabled());
        // The label changes to approved after the answer, and the single request counted next
        // shows that the decision was sent once.
        QTRY_COMPARE_WITH_TIMEOUT(lineText(t.find(QStringLiteral("categoryStatus_403"))), QStringLiteral("可使用"), Wait);
        const QList<TestRequest> decisions = t.posts(QStringLiteral("/vehicle-categories/403/decision"));
        QCOMPARE(decisions.size(), 1);
        QCOMPARE(dump(decisions.first().json()), QStringLiteral(R"({"approved":true})"));
    }

    // A decision whose answer was lost waits on its card with nothing more offered; replayed to
    // a backend that ignores the key, its refusal is read back as the decision already taken.
    void queuedCategoryDecisionStandsUntilSent()
    {
        Terminal t;
        t.open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        t.backend.setHonoursIdempotencyKeys(false);
        t.chooseArea(1);
        t.chooseTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(t.find(QStringLiteral("categoryApprove_403")), Wait);
        const QString path = QStringLiteral("/vehicle-categories/403/decision");
        // The answer breaks off in the middle. The client cannot know whether the decision was
        // taken, so it queues it and shows the offline message.
        t.backend.injectFault(Prefix + path, TestFault::dropMidBody());
        QVERIFY(t.click(QStringLiteral("categoryApprove_403")));
        QTRY_COMPARE_WITH_TIMEOUT(t.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        // Both buttons have to go, not just the one that was clicked: while the approval waits, a
        // return would contradict it.
        QTRY_VERIFY(t.find(QStringLiteral("categoryQueued_403")) && !t.find(QStringLiteral("categoryApprove_403")) &&
                    !t.find(QStringLiteral("categoryReturn_403")));

        // The backend was never stopped here, just one answer was lost, so the queue can be sent
        // at once without a resume().
        test::awaitTask(t.client->syncPending(true));
        QCOMPARE(t.rows().size(), 0);
        // The lost request and its replay. The row has left the queue even though the second one
        // was refused, and the card then shows the decision from the first.
        QCOMPARE(t.posts(path).size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(lineText(t.find(QStringLiteral("categoryStatus_403"))), QStringLiteral("可使用"), Wait);
        QVERIFY(!t.find(QStringLiteral("categoryQueued_403")));
    }
};

QTEST_MAIN(TestDriverTerminalPage)
#include "tst_driver_terminal_page.moc"
