/*
 * Drives the data center controller with a client, a session and an offline queue against a test
 * backend whose replies, faults and stored rows the tests control. A typical test signs in through
 * a Fixture, loads a controller, acts on it and then checks three places: what the controller
 * shows, what the queue holds and what the backend received or stored. Offline work follows one
 * path: stop the backend, edit, resume it, run syncPending, look again. Time comes from the
 * fixture's clock, which tests step with tick so that request ids differ.
 */
#include "core/api/api_client.h"
#include "core/data_center/data_center_controller.h"
#include "core/offline/offline_store.h"
#include "core/session/session_controller.h"
#include "support/await_task.h"
#include "support/data_center_fixture.h"
#include "support/time_zone_scope.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <functional>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

const QString kWorkspacePath = QStringLiteral("/api/v1/data-center/workspace");
// These texts are compared literally with the controller's message, so a change of wording there
// has to be made here too. kQueued is the common opening of the messages for queued writes; a
// cell, a new row and the target writes each add their own ending to it.
const QString kNoWorkspace = QStringLiteral("智能总表尚未加载，无法保存");
const QString kQueued = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");

// What follows a refused cell edit.
enum class Then { RetryAll, SignInAgain, OtherRecordRetried, Overwrite, OverwriteKeyedBackend, Discard };
// Two offline edits and what the backend makes of them.
enum class Chain { FirstRefusedSecondNot, BothRefused, RowThenCell };

// Built in local time, because the shift is chosen by the local hour: todayAt(10) lies in today's
// day shift.
QDateTime todayAt(int hour, int minute = 0) { return QDateTime(QDate::currentDate(), QTime(hour, minute)); }

// Client and session belong to the fixture, and a controller gets bare pointers to them. A test
// therefore declares the Fixture before the controller, so that the controller is destroyed first.
struct Fixture : DataCenterFixture {
    // An account with the given grants over sites 1 and 3, signed in at 10:00 today.
    explicit Fixture(const QStringList &permissions = {QStringLiteral("plant.data.view"),
                                                       QStringLiteral("plant.target.view")},
                     QList<QPair<qint64, QString>> areas = {{1, QStringLiteral("一号选厂")}, {3, QStringLiteral("北山矿区")}},
                     bool superAdmin = false)
    {
        // The clock is set before the sign-in, so the session begins at 10:00 and a controller
        // built afterwards opens today's day shift unless the test moves the clock.
        addDataCenterAccount(77, QStringLiteral("dc01"), QStringLiteral("数据员"), permissions, std::move(areas), superAdmin);
        setTime(todayAt(10));
        signIn(QStringLiteral("dc01"));
    }

    // The clock counts in microseconds and QDateTime in milliseconds: one second after the epoch
    // is 1000 here and becomes 1,000,000.
    void setTime(const QDateTime &time) { clock->setMicros(time.toMSecsSinceEpoch() * 1000); }
    // Every write carries the time in its request id: the next one is a microsecond later.
    void tick() { clock->setMicros(clock->nowMicros() + 1); }

    // The controller has chosen its domain, site, date and shift but has read nothing yet, so a
    // test can put a workspace of its own into it.
    std::unique_ptr<DataCenterController> controller()
    {
        return std::make_unique<DataCenterController>(client.get(), session.get());
    }
    // Returns when initialize has ended. Work that a load starts on the side, such as preparing
    // the recompute index or a replay of the queue, may still be running then; tests that depend
    // on it wait for it themselves.
    std::unique_ptr<DataCenterController> loaded()
    {
        auto c = controller();
        awaitTask(c->initialize());
        return c;
    }

    int workspaceReads() const { return backend.count("GET", kWorkspacePath); }
    // Matches the start of the path and keeps the order of the journal, so a test can check across
    // several paths that a new row was sent before its cells.
    QList<TestRequest> posts(const QString &prefix) const
    {
        QList<TestRequest> out;
        for (const TestRequest &r : backend.journal())
            if (r.method == "POST" && r.path.startsWith(prefix)) out << r;
        return out;
    }
};

// A cell of the crushing workshop as the backend holds it: {"value", "version"}, or {} without it.
Json storedCell(const Fixture &f, const QString &rowKey, qint64 fieldId)
{
    // The row has to exist: value() throws on JSON that is not an object. A caller that is unsure
    // asks rowByKey first, as storedNow does further down. A cell without a fieldId gives null
    // here, which equals no number and is passed over.
    const Json row = f.dataCenter.rowByKey(TestBackendDataCenter::crushingScope, rowKey);
    for (const Json &cell : row.value("cells", Json::array()))
        if (cell.value("fieldId", Json()) == Json(fieldId))
            return Json{{"value", cell.value("value", Json())}, {"version", cell.value("version", Json())}};
    return Json::object();
}

// A copy: a reload replaces the workspace and frees the fields it held.
std::optional<DataCenterField> fieldOf(const DataCenterController &c, qint64 id)
{
    if (!c.workspace || !c.workspace->masterSheet()) return std::nullopt;
    for (const DataCenterField &f : c.workspace->masterSheet()->fields())
        if (f.id() == id) return f;
    return std::nullopt;
}

// Also a copy. The pointer that cellFor returns is used only while that copy is alive, which is
// why the helpers below keep the row in a local before they ask for the cell.
std::optional<DataCenterRow> rowOf(const DataCenterController &c, const QString &key)
{
    if (!c.workspace || !c.workspace->masterSheet()) return std::nullopt;
    for (const DataCenterRow &r : c.workspace->masterSheet()->rows())
        if (r.key() == key) return r;
    return std::nullopt;
}

// Looks in the tree of grouped rows, not in the sheet. Its keys are built differently:
// SHIFT:date:DAY for a shift, DAY:date for a day, and an ending of :RAW: and the record's id for a
// single record.
std::optional<DataCenterPeriodRow> periodRowOf(const DataCenterController &c, const QString &key)
{
    if (!c.workspace || !c.workspace->periodTable()) return std::nullopt;
    for (const DataCenterPeriodRow &r : c.workspace->periodTable()->rows())
        if (r.key() == key) return r;
    return std::nullopt;
}

// The value of a master-sheet cell, "<none>" without the row or the cell.
QString cellValue(const DataCenterController &c, const QString &rowKey, qint64 fieldId)
{
    const std::optional<DataCenterRow> row = rowOf(c, rowKey);
    const DataCenterCell *cell = row ? row->cellFor(fieldId) : nullptr;
    return cell ? cell->value() : QStringLiteral("<none>");
}

// The version of a master-sheet cell, -1 without the row or the cell.
qint64 cellVersion(const DataCenterController &c, const QString &rowKey, qint64 fieldId)
{
    // The tests count a cell that was never written as version 0, so -1 cannot be mistaken for a
    // version and shows that there was nothing to ask.
    const std::optional<DataCenterRow> row = rowOf(c, rowKey);
    const DataCenterCell *cell = row ? row->cellFor(fieldId) : nullptr;
    return cell ? cell->version() : qint64(-1);
}

QString periodValue(const DataCenterController &c, const QString &key, qint64 fieldId)
{
    const std::optional<DataCenterPeriodRow> row = periodRowOf(c, key);
    const DataCenterPeriodCell *cell = row ? row->cellFor(fieldId) : nullptr;
    return cell ? cell->value() : QStringLiteral("<none>");
}

QStringList keysOf(const Json &object)
{
    // The keys come in the order in which the object yields them. The test of the writes compares
    // this list with an expected one, so the order of the keys in a request body is checked as
    // well as their presence.
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

DataCenterWorkspace treeWorkspace(const Json &rows)
{
    // Holds only a period table. There is no master sheet and no table id, which is enough for the
    // tree operations but not for a write.
    return DataCenterWorkspace::fromJson(Json{{"periodTable", Json{{"rows", rows}}}});
}

// An empty parent key makes a top row, which is visible whatever is open.
Json periodRow(const char *key, const char *parent, bool expandable = true)
{
    return Json{{"key", key}, {"parentKey", parent}, {"expandable", expandable}};
}

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name without it. The class has no data members: the state of a test is in its
// locals, so no test depends on what an earlier one left.
class TestDataCenterController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- construction and derived values ----------------------------------------------------

    void domainsFollowPermissions_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<QStringList>("codes");
        // An account without a single grant still gets the plant domain, so the list is not empty
        // and the controller has a domain to start with.
        QTest::newRow("none") << QStringList{} << false << QStringList{"PLANT"};
        QTest::newRow("mine only") << QStringList{"mine.data.view"} << false << QStringList{"MINE"};
        // The codes keep the fixed order PLANT, MINE, HSE, SECURITY whatever the order of the
        // grants: security.view is given first here and SECURITY comes last.
        QTest::newRow("three") << QStringList{"security.view", "plant.data.view", "hse.view"} << false
                               << QStringList{"PLANT", "HSE", "SECURITY"};
        QTest::newRow("super administrator") << QStringList{} << true << QStringList{"PLANT", "MINE", "HSE", "SECURITY"};
    }
    void domainsFollowPermissions()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, superAdmin);
        QFETCH(QStringList, codes);
        Fixture f(permissions, {{1, QStringLiteral("一号选厂")}}, superAdmin);
        const auto c = f.controller();
        QStringList got;
        for (const auto &[code, label] : c->availableDomains()) got << code;
        QCOMPARE(got, codes);
        // The first available domain is the one a new controller starts in.
        QCOMPARE(c->domain, codes.first());
        QVERIFY(!c->loading && !c->workspace && c->scopes.isEmpty());
        QCOMPARE(f.backend.count("GET", kWorkspacePath), 0); // nothing loads before initialize
    }

    void preferredSiteByAreaNames_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<qint64>("site");
        // The two names become sites 1 and 2 in this order. 北山矿区 holds 矿 and counts as a mine, so
        // a plant account passes over it and starts at site 2.
        QTest::newRow("plant skips the mine") << "PLANT" << "北山矿区" << "一号选厂" << qint64(2);
        QTest::newRow("mine by 矿") << "MINE" << "一号选厂" << "北山矿区" << qint64(2);
        // With 矿 in both names no site stands out as a plant, so the first one is taken. In the
        // row below both names fit the mine and the first match is site 1 again.
        QTest::newRow("both hold 矿: plant") << "PLANT" << "北山矿区" << "一号选矿厂" << qint64(1);
        QTest::newRow("both hold 矿: mine") << "MINE" << "北山矿区" << "一号选矿厂" << qint64(1);
        // The English words are matched without regard to case: MINE here and Mine in the next row
        // both mark a mine.
        QTest::newRow("letter case") << "MINE" << "Plant A" << "North MINE" << qint64(2);
        QTest::newRow("plant by letters") << "PLANT" << "North Mine" << "Plant A" << qint64(2);
        // When no name fits the domain, the choice falls back to the first site rather than to
        // none.
        QTest::newRow("none fits") << "MINE" << "Plant A" << "Plant B" << qint64(1);
    }
    void preferredSiteByAreaNames()
    {
        QFETCH(QString, domain);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(qint64, site);
        const QString permission = domain == QLatin1String("MINE") ? QStringLiteral("mine.data.view")
                                                                   : QStringLiteral("plant.data.view");
        // The single grant fixes the domain, because it is then the only one available; the names
        // alone decide the site.
        Fixture f({permission}, {{1, first}, {2, second}});
        const auto c = f.controller();
        QCOMPARE(c->domain, domain);
        QCOMPARE(c->siteId, site);
        QCOMPARE(c->siteName(), site == 1 ? first : second);
    }

    // The night worked after midnight began the evening before: its date is that evening's.
    void shiftByLocalHour_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("date");
        QTest::newRow("05:59") << QTime(5, 59) << "NIGHT" << "2026-03-04";
        // The edges are 06:00 and 18:00, and each belongs to the shift that begins then. One
        // minute earlier, at 05:59 on 5 March, it is still the night of 4 March.
        QTest::newRow("06:00") << QTime(6, 0) << "DAY" << "2026-03-05";
        QTest::newRow("17:59") << QTime(17, 59) << "DAY" << "2026-03-05";
        QTest::newRow("18:00") << QTime(18, 0) << "NIGHT" << "2026-03-05";
    }
    void shiftByLocalHour()
    {
        QFETCH(QTime, time);
        QFETCH(QString, shift);
        QFETCH(QString, date);
        Fixture f;
        // Set before the controller is built, because the constructor takes the date and the shift
        // from the clock.
        f.setTime(QDateTime(QDate(2026, 3, 5), time));
        const auto c = f.controller();
        QCOMPARE(c->shift, shift);
        QCOMPARE(c->dateText(), date);
        // Nothing has been loaded, so no scope is selected and the name is the prompt to choose
        // one.
        QCOMPARE(c->scopeName(), QStringLiteral("请选择车间 / 区域"));
        QCOMPARE(c->domainLabel(), QStringLiteral("选厂生产"));
    }

    void visiblePeriodRows_data()
    {
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<QStringList>("visible");
        // Y > M > D > S, a row under a key that names no row, and two rows that name each other.
        QTest::newRow("all closed") << QStringList{} << QStringList{"Y", "LOOP-TOP"};
        // M and D are open, but Y above them is closed, so neither M nor D nor S is seen. An open
        // parent is not enough; the way up to the top has to be open too.
        QTest::newRow("collapsed parent") << QStringList{"M", "D"} << QStringList{"Y", "LOOP-TOP"};
        QTest::newRow("open path") << QStringList{"Y", "M"} << QStringList{"Y", "M", "D", "LOOP-TOP"};
        // No row has the key GONE, so the way up ends there. Having that key among the open ones
        // is enough to show ORPHAN.
        QTest::newRow("unknown parent open") << QStringList{"GONE"} << QStringList{"Y", "ORPHAN", "LOOP-TOP"};
        // A and B name each other as parent. The walk upwards has to stop at a key it has already
        // met, or it would not end; with both open, both rows are shown.
        QTest::newRow("cycle") << QStringList{"A", "B"} << QStringList{"Y", "A", "B", "LOOP-TOP"};
    }
    void visiblePeriodRows()
    {
        QFETCH(QStringList, expanded);
        QFETCH(QStringList, visible);
        Fixture f;
        const auto c = f.controller();
        QVERIFY(c->visiblePeriodRows().isEmpty());
        // The rows are listed parents first, and the result keeps this order: LOOP-TOP is last in
        // each expected list because it is last here.
        c->workspace = treeWorkspace(Json::array({periodRow("Y", ""), periodRow("M", "Y"), periodRow("D", "M"),
                                                  periodRow("S", "D", false), periodRow("ORPHAN", "GONE"),
                                                  periodRow("A", "B"), periodRow("B", "A"),
                                                  periodRow("LOOP-TOP", "")}));
        c->expandedKeys = expanded;
        QStringList got;
        for (const DataCenterPeriodRow &r : c->visiblePeriodRows()) got << r.key();
        QCOMPARE(got, visible);
    }

    void periodTreeOperations()
    {
        Fixture f;
        const auto c = f.controller();
        c->workspace = DataCenterWorkspace::fromJson(
            Json{{"periodTable", Json{{"rows", Json::array({periodRow("Y", ""), periodRow("R", "Y", false)})},
                                      {"defaultExpandedKeys", Json::array({"Y", "X"})}}}});
        QSignalSpy changed(c.get(), &DataCenterController::changed);
        // A copy, since the table is read again for each step below.
        const DataCenterPeriodRow raw = c->workspace->periodTable()->rows().at(1);
        c->togglePeriodRow(raw); // not expandable: nothing, no notice
        QCOMPARE(changed.count(), 0);
        QVERIFY(c->expandedKeys.isEmpty());
        c->togglePeriodRow(c->workspace->periodTable()->rows().at(0));
        QCOMPARE(c->expandedKeys, QStringList{"Y"});
        // Y is open at this point, and drilling into an open row closes it, as a second toggle
        // would.
        awaitTask(c->drillTo(c->workspace->periodTable()->rows().at(0)));
        QVERIFY(c->expandedKeys.isEmpty());
        c->expandSelectedDatePath();
        // The keys come from the table's defaultExpandedKeys just as they stand: X is taken over
        // although no row has that key.
        QCOMPARE(c->expandedKeys, (QStringList{"Y", "X"}));
        c->collapseAllRows();
        // Collapsing leaves the top row open, so the tree still shows its first level.
        QCOMPARE(c->expandedKeys, QStringList{"Y"});
        c->setMode(DataCenterDisplayMode::excel);
        c->setMode(DataCenterDisplayMode::excel);
        // Five notices: the toggle of Y, the drill, the date path, the collapse and the first
        // setMode. Setting the same mode again gives none, nor did the toggle of the row that
        // cannot expand.
        QCOMPARE(changed.count(), 5);
    }

    // ---- loads --------------------------------------------------------------------------------

    void initializeLoadsTheDefaultSelection()
    {
        Fixture f;
        const auto c = f.loaded();
        QVERIFY2(!c->error, qPrintable(c->error.value_or(QString())));
        QCOMPARE(c->siteId, qint64(1));
        QCOMPARE(c->scopes.size(), 3);
        // The crushing workshop is chosen, not the scope that covers the whole plant.
        QCOMPARE(c->selectedScopeId, std::optional<qint64>(TestBackendDataCenter::crushingScope));
        QCOMPARE(c->scopeName(), QStringLiteral("破碎车间"));
        QVERIFY(!c->isAggregateScope() && !c->loading);
        QVERIFY(c->workspace && c->workspace->masterSheet() && c->workspace->periodTable());
        QCOMPARE(c->expandedKeys, c->workspace->periodTable()->defaultExpandedKeys());
        QVERIFY(c->expandedKeys.contains(QStringLiteral("SHIFT:") + c->dateText() + QStringLiteral(":DAY")));
        QVERIFY(c->annualTargets && !c->annualTargets->plans().isEmpty());
        QVERIFY(c->marketSeries && c->marketSeries->contains("futures"));

        const QString date = c->dateText();
        // The whole target is compared, the order of its parameters included. The offline cache
        // finds a reply by account and path, so the same selection has to produce the same text
        // each time or its cached copy would be missed.
        QCOMPARE(f.backend.requests("GET", kWorkspacePath).value(0).target,
                 QStringLiteral("/api/v1/data-center/workspace?siteId=1&domain=PLANT&productionScopeId=111"
                                "&businessDate=%1&shift=DAY&period=TREE").arg(date));
        QCOMPARE(f.backend.requests("GET", QStringLiteral("/api/v1/reports/production-scopes")).value(0).target,
                 QStringLiteral("/api/v1/reports/production-scopes?siteId=1&domain=PLANT"));
        QCOMPARE(f.backend.requests("GET", QStringLiteral("/api/v1/data-center/target-tasks/plans")).value(0).target,
                 QStringLiteral("/api/v1/data-center/target-tasks/plans?siteId=1&productionScopeId=111&year=%1")
                     .arg(QDate::currentDate().year()));
        // The market series is asked for by month: the first seven characters of 2026-03-05 are
        // 2026-03.
        QCOMPARE(f.backend.requests("GET", QStringLiteral("/api/v1/market/lithium-carbonate/monthly")).value(0).target,
                 QStringLiteral("/api/v1/market/lithium-carbonate/monthly?month=") + date.left(7));

        awaitTask(c->initialize()); // once per controller
        // Still the single read of the first call; a second initialize starts no load.
        QCOMPARE(f.workspaceReads(), 1);
    }

    void aLaterSelectionWinsOverAnEarlierReply()
    {
        Fixture f;
        const auto c = f.loaded();
        // Each notice is recorded with the state at that moment. The final state alone would not
        // show that the loading flag dropped, or that the wrong workspace appeared, when the
        // outdated reply came in.
        QList<QPair<bool, std::optional<qint64>>> notices; // loading, workspace scope
        connect(c.get(), &DataCenterController::changed, c.get(), [&] {
            notices.push_back({c->loading, c->workspace ? c->workspace->productionScopeId() : std::nullopt});
        });
        // The fault stays in force, so the requests of both selections are held back and not only
        // the first.
        f.backend.injectFault(kWorkspacePath, TestFault::holdHead(), FaultScope::Always);
        auto first = c->setScope(TestBackendDataCenter::flotationScope);
        // The first request has to be at the backend before the second selection is made;
        // otherwise the two loads might not overlap at all.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, ::tavik::testing::kHangGuardMs);
        auto second = c->setScope(TestBackendDataCenter::plantAllScope);
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 2, ::tavik::testing::kHangGuardMs);
        QVERIFY(c->loading);
        // Cleared before the release, so that workspace reads made after it are answered at once.
        f.backend.clearFaults();
        QCOMPARE(f.backend.releaseHeldReplies(), 2);
        awaitTask(std::move(first));
        awaitTask(std::move(second));

        QVERIFY(c->workspace && !c->loading);
        QCOMPARE(c->workspace->productionScopeId(), std::optional<qint64>(TestBackendDataCenter::plantAllScope));
        QVERIFY(c->isAggregateScope() && c->workspace->aggregateScope());
        QVERIFY(notices.size() > 2);
        // The first notice is the reset before the first load starts.
        for (qsizetype i = 1; i + 1 < notices.size(); ++i) QVERIFY2(notices[i].first, "loading ended early");
        // Loading ends once, in the last notice, and that notice already carries the workspace of
        // the second selection.
        QCOMPARE(notices.last().first, false);
        QCOMPARE(notices.last().second, std::optional<qint64>(TestBackendDataCenter::plantAllScope));
    }

    void refreshKeepsOrReplacesTheScope()
    {
        Fixture f;
        const auto c = f.loaded();
        awaitTask(c->setScope(TestBackendDataCenter::flotationScope));
        // The scope is still in the list the backend returns, so a refresh keeps the user's
        // choice.
        awaitTask(c->refresh());
        QCOMPARE(c->selectedScopeId, std::optional<qint64>(TestBackendDataCenter::flotationScope));

        // The flotation scope is missing from this list. The choice then falls on the first real
        // workshop, 111, although the scope for all areas, 110, stands before it.
        const Json all{{"id", 110}, {"name", "全部区域"}, {"allScope", true}};
        f.dataCenter.setScopes(1, QStringLiteral("PLANT"),
                               Json::array({all, Json{{"id", 111}, {"name", "破碎车间"}}}));
        awaitTask(c->refresh());
        QCOMPARE(c->selectedScopeId, std::optional<qint64>(TestBackendDataCenter::crushingScope));

        // With no workshop left the scope for all areas is taken, as the last resort before having
        // none.
        f.dataCenter.setScopes(1, QStringLiteral("PLANT"), Json::array({all}));
        awaitTask(c->refresh());
        QCOMPARE(c->selectedScopeId, std::optional<qint64>(TestBackendDataCenter::plantAllScope));
        QVERIFY(c->workspace && c->workspace->aggregateScope());

        // Without scopes there is nothing to read. The old workspace has to go as well, or the
        // page would show data that belongs to no selection.
        f.dataCenter.setScopes(1, QStringLiteral("PLANT"), Json::array());
        awaitTask(c->refresh());
        QVERIFY(!c->selectedScopeId && !c->workspace && !c->loading);
        QCOMPARE(c->error, std::optional<QString>(DataCenterController::noScopeMessage()));
    }

    void selectionChanges()
    {
        Fixture f({QStringLiteral("plant.data.view"), QStringLiteral("mine.data.view")});
        const auto c = f.loaded();
        const int reads = f.workspaceReads();
        awaitTask(c->setDate(todayAt(15)));        // the first call always counts: it drops the time
        awaitTask(c->setDate(todayAt(9, 30)));     // the same day
        // One read for two calls: the first turns 10:00 into midnight and counts as a change, and
        // the second gives the same midnight and is ignored.
        QCOMPARE(f.workspaceReads(), reads + 1);
        QCOMPARE(c->date, todayAt(0));

        {
            // Days whose midnight the zone skips are days like any other.
            const TimeZoneScope zone("America/Santiago");
            // The helper looks through a year for a day whose local midnight does not exist. The
            // check below stops the test if the time zone data holds no such day.
            const std::optional<QDate> first = firstDaySkipping(QTime(0, 0), QDate(2027, 1, 1), QDate(2027, 12, 31));
            const std::optional<QDate> second = firstDaySkipping(QTime(0, 0), QDate(2028, 1, 1), QDate(2028, 12, 31));
            QVERIFY(first && second);
            // Noon is given because midnight of that day is not a valid local time; the controller
            // has to reduce it to the day by itself.
            awaitTask(c->setDate(QDateTime(*first, QTime(12, 0))));
            awaitTask(c->setDate(QDateTime(*second, QTime(12, 0))));
            // One read from before and one for each of the two days. Two different days without a
            // midnight have to count as different dates.
            QCOMPARE(f.workspaceReads(), reads + 3);
            QCOMPARE(c->date.date(), *second);
        }

        QSignalSpy changed(c.get(), &DataCenterController::changed);
        awaitTask(c->setDomain(QStringLiteral("MINE")));
        // A new domain chooses the site again by its name: among sites 1 and 3 the mine is 北山矿区,
        // site 3.
        QCOMPARE(c->siteId, qint64(3));
        QCOMPARE(c->selectedScopeId, std::optional<qint64>(321));
        QVERIFY(!c->annualTargets); // plans belong to the plant domain
        QVERIFY(changed.count() >= 3);

        awaitTask(c->setSite(1));
        // Changing the site keeps the domain, so the scope chosen here is not 111, the one that
        // the plant domain opens at the same site.
        QCOMPARE(c->selectedScopeId, std::optional<qint64>(121));
        QVERIFY(c->workspace);
    }

    void plansOnlyForThePlantWithTheirGrant_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("plans");
        // Two things are needed together: the plant domain and the grant plant.target.view. The
        // third row has the grant without the domain, the second the domain without the grant.
        QTest::newRow("granted") << QStringList{"plant.data.view", "plant.target.view"} << true;
        QTest::newRow("not granted") << QStringList{"plant.data.view"} << false;
        QTest::newRow("mine domain") << QStringList{"mine.data.view", "plant.target.view"} << false;
    }
    void plansOnlyForThePlantWithTheirGrant()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, plans);
        Fixture f(permissions);
        const auto c = f.loaded();
        QVERIFY(c->workspace);
        QCOMPARE(c->annualTargets.has_value(), plans);
        // Counting requests shows that the read itself is left out, which an empty annualTargets
        // alone would not prove.
        QCOMPARE(f.backend.count("GET", QStringLiteral("/api/v1/data-center/target-tasks/plans")), plans ? 1 : 0);
    }

    void offlineLoadsComeFromTheCache()
    {
        Fixture f;
        const auto c = f.loaded();
        // Stopped only after a full load, so the cache holds a copy of each reply that the refresh
        // needs.
        f.backend.stop();
        awaitTask(c->refresh());
        QVERIFY2(!c->error, qPrintable(c->error.value_or(QString())));
        QVERIFY(c->workspace && c->workspace->masterSheet());
        awaitTask(c->setScope(TestBackendDataCenter::flotationScope)); // never read online
        // The workspace is emptied. Keeping the crushing sheet on screen would show it under the
        // name of the flotation scope.
        QVERIFY(!c->workspace && !c->loading);
        QCOMPARE(c->error, std::optional<QString>(DataCenterController::offlineSheetMissingText()));
    }

    // The rule of the business date and shift, on its edges: a night belongs to the date it began
    // on; within() lists the shifts that begin later, each once.
    void theShiftRule_data()
    {
        QTest::addColumn<QTime>("at");
        QTest::addColumn<int>("dateOffset"); // the business date, in days from the moment's date
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QStringList>("nextDay"); // within() for 24 hours, as "offset shift"
        QTest::newRow("00:00") << QTime(0, 0) << -1 << "NIGHT" << QStringList{"-1 NIGHT", "0 DAY", "0 NIGHT"};
        // The first entry is the shift running now, here the night of the day before. The 24 hours
        // end at 05:59 the next morning, one minute before another day shift begins, so the list
        // has three entries.
        QTest::newRow("05:59") << QTime(5, 59) << -1 << "NIGHT" << QStringList{"-1 NIGHT", "0 DAY", "0 NIGHT"};
        // A shift that begins just as the 24 hours end is still listed.
        QTest::newRow("06:00") << QTime(6, 0) << 0 << "DAY" << QStringList{"0 DAY", "0 NIGHT", "1 DAY"};
        QTest::newRow("10:00") << QTime(10, 0) << 0 << "DAY" << QStringList{"0 DAY", "0 NIGHT", "1 DAY"};
        QTest::newRow("17:59") << QTime(17, 59) << 0 << "DAY" << QStringList{"0 DAY", "0 NIGHT", "1 DAY"};
        // From 18:00 the next day shift begins after 12 hours and the next night after exactly 24,
        // which still counts, hence "1 NIGHT".
        QTest::newRow("18:00") << QTime(18, 0) << 0 << "NIGHT" << QStringList{"0 NIGHT", "1 DAY", "1 NIGHT"};
        QTest::newRow("23:59") << QTime(23, 59) << 0 << "NIGHT" << QStringList{"0 NIGHT", "1 DAY", "1 NIGHT"};
    }
    void theShiftRule()
    {
        QFETCH(QTime, at);
        QFETCH(int, dateOffset);
        QFETCH(QString, shift);
        QFETCH(QStringList, nextDay);
        // A fixed date, so the offsets can be worked out by hand: at 00:00 the business date is
        // 2026-03-04, offset -1.
        const QDate day(2026, 3, 5);
        const DataCenterShift current = DataCenterShift::at(QDateTime(day, at));
        QCOMPARE(current.businessDate, day.addDays(dateOffset));
        QCOMPARE(current.shift, shift);
        QStringList listed;
        for (const DataCenterShift &s : DataCenterShift::within(QDateTime(day, at), 24 * 3600))
            listed << QString::number(day.daysTo(s.businessDate)) + QLatin1Char(' ') + s.shift;
        QCOMPARE(listed, nextDay);
    }

    // The night table: a preload at one hour and the data center opened at a later one (the first
    // such moment after it), online and offline: both open the sheet of the same date and shift,
    // the rule's, whenever the preload ran.
    void offlineOpensTheSheetOnlineOpens_data()
    {
        QTest::addColumn<QTime>("preloadAt");
        QTest::addColumn<QTime>("openAt");
        // Four preload times and three opening times give twelve combinations; the single rows
        // after the loops add openings by day and the two minutes around a change of shift.
        for (const QTime preload : {QTime(10, 0), QTime(17, 0), QTime(22, 0), QTime(23, 59)})
            for (const QTime open : {QTime(23, 30), QTime(2, 0), QTime(5, 59)})
                QTest::addRow("preloaded at %s, opened at %s", qPrintable(preload.toString("HH:mm")),
                              qPrintable(open.toString("HH:mm")))
                    << preload << open;
        QTest::newRow("preloaded by day, opened by day") << QTime(10, 0) << QTime(10, 0);
        QTest::newRow("preloaded at night, opened by day") << QTime(19, 0) << QTime(9, 0);
        QTest::newRow("preloaded at 05:59, opened at 06:00") << QTime(5, 59) << QTime(6, 0);
        QTest::newRow("preloaded at 17:59, opened at 18:00") << QTime(17, 59) << QTime(18, 0);
    }
    void offlineOpensTheSheetOnlineOpens()
    {
        QFETCH(QTime, preloadAt);
        QFETCH(QTime, openAt);
        const QDate day = QDate::currentDate();
        // An opening hour earlier than the preload's means the next day. Preloaded at 22:00 and
        // opened at 02:00, the second moment lies on the following day; the rule then takes one
        // day off again, so the expected sheet is the night of the preload's own date.
        const QDateTime open(openAt < preloadAt ? day.addDays(1) : day, openAt);
        // By hand: before 06:00 the night that began the evening before; from 18:00 the night.
        const QString date = (openAt.hour() < 6 ? open.date().addDays(-1) : open.date()).toString(Qt::ISODate);
        const QString shift = openAt.hour() < 6 || openAt.hour() >= 18 ? "NIGHT" : "DAY";
        // A failed check inside this lambda returns from the lambda only. It is recorded as a
        // failure, but the calling test goes on with its next line.
        const auto opensTheSheet = [&](const DataCenterController &c) {
            QVERIFY2(!c.error, qPrintable(c.error.value_or(QString())));
            QCOMPARE(c.dateText(), date);
            QCOMPARE(c.shift, shift);
            QVERIFY(c.workspace && c.workspace->masterSheet() && c.workspace->periodTable());
            QCOMPARE(c.workspace->periodTable()->anchorDate(), date);
            QCOMPARE(c.workspace->periodTable()->shift(), shift);
            QVERIFY(c.workspacePath().contains(QStringLiteral("&businessDate=%1&shift=%2&").arg(date, shift)));
        };

        Fixture online;
        online.setTime(open);
        const auto c = online.loaded();
        opensTheSheet(*c);
        // The backend was asked for exactly the path the controller names, so the same path can
        // serve to find the copy offline.
        QCOMPARE(online.backend.requests("GET", kWorkspacePath).value(0).target, c->workspacePath());

        Fixture offline;
        offline.setTime(QDateTime(day, preloadAt));
        // No controller has opened the sheet in this fixture, so a copy of it in the cache was put
        // there by a preload and not by looking at the page.
        awaitTask(offline.client->preloadOfflineData(true));
        offline.backend.stop();
        // The clock moves on only after the backend has stopped, so nothing can be fetched for the
        // later moment.
        offline.setTime(open);
        const auto o = offline.loaded();
        QVERIFY(offline.client->isOffline());
        opensTheSheet(*o);
        // The sheet has its rows, so the preload cached the real content and not an empty frame
        // with the right date.
        QVERIFY(!o->workspace->masterSheet()->rows().isEmpty());
        awaitTask(o->refresh()); // found again under the same date
        opensTheSheet(*o);
    }

    // A sheet no preload cached (opened offline past the preload's day) is not replaced with
    // another date's copy: the read says it is missing, under the date and shift of the rule.
    void aSheetNotPreloadedIsReportedOffline()
    {
        Fixture f; // 10:00
        awaitTask(f.client->preloadOfflineData(true));
        f.backend.stop();
        f.setTime(QDateTime(QDate::currentDate().addDays(2), QTime(2, 0)));
        const auto c = f.loaded();
        QVERIFY(f.client->isOffline());
        // Two days ahead at 02:00 is still the night that began the evening before, so the
        // expected date is one day ahead, not two.
        QCOMPARE(c->dateText(), QDate::currentDate().addDays(1).toString(Qt::ISODate));
        QCOMPARE(c->shift, QStringLiteral("NIGHT"));
        QVERIFY(!c->workspace && !c->loading);
        QCOMPARE(c->error, std::optional<QString>(DataCenterController::offlineSheetMissingText()));
    }

    // ---- writes -------------------------------------------------------------------------------

    void writes_data()
    {
        // Each row gives the write to run, the path it posts to, the keys of its body in order,
        // the message after it is sent and the message after it is queued. The last column tells
        // whether the write needs a loaded workspace.
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("queued");
        QTest::addColumn<bool>("needsWorkspace");
        const QString cells = QStringLiteral("/api/v1/smart-tables/1111/sheets/2111");
        QTest::newRow("cell") << "cell" << cells + "/cells"
                              << QStringList{"rowId", "rowKey", "fieldId", "value", "baseVersion", "clientRequestId"}
                              << "单元格已保存" << kQueued + "，本地内容已保留" << true;
        QTest::newRow("row") << "row" << cells + "/rows"
                             << QStringList{"rowKey", "businessDate", "shift", "period", "clientRequestId"} << "已新增记录"
                             << kQueued + "，可继续填写这一行" << true;
        QTest::newRow("field") << "field" << cells + "/fields"
                               << QStringList{"id", "key", "name", "type", "unit", "options", "formula", "aggregationType",
                                              "decimalScale", "width", "required", "formVisible", "visualVisible",
                                              "dashboardVisible", "progressVisible", "targetTaskRequired", "targetMode",
                                              "aggregationWeightFieldId", "formAssignments", "clientRequestId"}
                               << "已保存" << kQueued << true;
        // Archiving sends an empty object: the field is named by the path alone.
        QTest::newRow("archive") << "archive" << cells + "/fields/7/archive" << QStringList{} << "已保存" << kQueued << true;
        QTest::newRow("my layout") << "myLayout" << "/api/v1/data-center/workspaces/1111/my-layout"
                                   << QStringList{"items"} << "已保存" << kQueued << true;
        QTest::newRow("administrator layout")
            << "adminLayout" << "/api/v1/data-center/workspaces/1111/administrator-layout" << QStringList{"items"}
            << "已保存" << kQueued << true;
        // A saved zoom writes no message of its own. The test puts "<unchanged>" there beforehand
        // and expects to find it again.
        QTest::newRow("zoom") << "zoom" << "/api/v1/data-center/workspaces/1111/excel-zoom" << QStringList{"percent"}
                              << "<unchanged>" << kQueued << true;
        QTest::newRow("collection form")
            << "form" << "/api/v1/field-operations/forms"
            << QStringList{"siteId", "domain", "name", "description", "defaultScopeId", "scheduleFrequency", "fields"}
            << "已保存" << kQueued << false;
        // Target writes carry offlineSource and a base version, because they too can wait in the
        // queue and are then sent in the order of their versions.
        QTest::newRow("plan draft") << "draft" << "/api/v1/data-center/target-tasks/plans/9001/draft"
                                    << QStringList{"annualTargetValue", "allocationMethod", "note", "baseVersion",
                                                   "clientRequestId", "offlineSource"}
                                    << "年度目标草稿已保存并自动分配" << kQueued + "，联网后自动按版本顺序提交" << false;
        QTest::newRow("period adjust") << "adjust" << "/api/v1/data-center/target-tasks/plans/9001/periods/900103/adjust"
                                       << QStringList{"targetValue", "transferMode", "transferPeriodStart", "note",
                                                      "baseVersion", "clientRequestId", "offlineSource"}
                                       << "周期目标已调整；下级任务已重新分配，历史锁定项未被覆盖"
                                       << kQueued + "，联网后自动按版本顺序调整" << false;
    }
    void writes()
    {
        QFETCH(QString, write);
        QFETCH(QString, path);
        QFETCH(QStringList, keys);
        QFETCH(QString, saved);
        QFETCH(QString, queued);
        QFETCH(bool, needsWorkspace);
        Fixture f;
        const auto c = f.loaded();
        QVERIFY(c->workspace && c->annualTargets && !c->annualTargets->plans().isEmpty());
        // Copied once before the runs, so each of them starts from the same plan even though a
        // success reads the plans again.
        const DataCenterAnnualTargetPlan plan = c->annualTargets->plans().first();
        const std::optional<DataCenterField> noteField = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(noteField);
        const DataCenterField noteCopy = *noteField; // archived by the first run
        const DataCenterField *note = &noteCopy;
        // Called up to four times: sent, refused, queued and without a workspace. It is no
        // coroutine itself; it starts the chosen write and hands its task back. The tick gives
        // each run its own request id.
        const std::function<QCoro::Task<bool>()> run = [&]() -> QCoro::Task<bool> {
            f.tick();
            const QList<DataCenterVisualPreference> cards =
                c->workspace ? c->workspace->visualPreferences() : QList<DataCenterVisualPreference>{};
            if (write == "cell") {
                // In the last run there is no workspace to take a row from. An empty row is passed
                // then, so that the refusal comes from the controller and not from a null access
                // here.
                const DataCenterRow row = c->workspace ? c->workspace->masterSheet()->rows().first() : DataCenterRow();
                return c->saveCell(row, note ? *note : DataCenterField(), QStringLiteral("皮带跑偏"));
            }
            if (write == "row") return c->createRow();
            if (write == "field") {
                DataCenterFieldDraft d;
                d.name = QStringLiteral("精矿产量");
                d.unit = QStringLiteral("t");
                return c->saveField(d);
            }
            if (write == "archive") return c->archiveField(note ? *note : DataCenterField());
            if (write == "myLayout") return c->saveMyLayout(cards);
            if (write == "adminLayout") return c->saveAdministratorLayout(cards);
            if (write == "zoom") return c->saveExcelZoom(125);
            if (write == "form")
                return c->createCollectionForm(QStringLiteral("每班一次"), QStringLiteral("电耗"), QStringLiteral("NUMBER"),
                                               QStringLiteral("SHIFT"), QStringLiteral("电耗登记"), QStringLiteral("kWh"));
            // The amounts are given as a user types them, with grouping commas; the controller has
            // to turn them into numbers.
            if (write == "draft")
                return c->saveAnnualTargetPlan(plan, QStringLiteral("1,200,000"), QStringLiteral("按月均分"),
                                               QStringLiteral("EQUAL_MONTHS"));
            // The third period of the plan, the one that the expected path names as 900103.
            const DataCenterTargetPeriod period = plan.periods().value(2);
            return c->adjustTargetPeriod(plan, period, QStringLiteral("98,500.5"), QStringLiteral("检修月"),
                                         QStringLiteral("NEXT_PERIOD"));
        };

        // Sent.
        f.backend.clearJournal();
        // A marker that no write produces, so a write that leaves the message alone can be told
        // from one that sets it.
        c->message = QStringLiteral("<unchanged>");
        QVERIFY(awaitTask(run()));
        QCOMPARE(c->message.value_or(QString()), saved);
        const QList<TestRequest> sent = f.backend.requests("POST", path);
        // One request for one call. A second one would mean that the direct send and the queue had
        // both delivered the write.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(keysOf(sent.first().json()), keys);
        QCOMPARE(f.dataCenter.appliedWrites(), 1);
        const Json body = sent.first().json();
        // 1,200,000 arrives as the number 1200000, and 98,500.5 in the next line keeps its
        // decimal. Both are numbers in the body, not text.
        if (write == "draft") JSON_COMPARE(body["annualTargetValue"], Json(1200000.0));
        if (write == "adjust") JSON_COMPARE(body["targetValue"], Json(98500.5));
        if (body.contains("clientRequestId")) {
            const QString id = QString::fromStdString(body["clientRequestId"].get<std::string>());
            // The parts are counted from the end, because the prefix may contain dashes itself: in
            // ANNUAL-TARGET-REVIEW-77-time the account is still the second part from the end and
            // the time the last.
            QCOMPARE(id.section(QLatin1Char('-'), -2, -2), QStringLiteral("77"));
            QCOMPARE(id.section(QLatin1Char('-'), -1).toLongLong(), f.clock->nowMicros());
        }
        if (write != "zoom" && write != "form") QVERIFY(f.workspaceReads() >= 1); // reloaded after a success

        // Refused: the backend's message, false.
        f.backend.injectFault(path, TestFault::status(409, Json{{"message", "数据已被他人修改"}}));
        // The fault is used up by this one request. The message shown is the backend's own text,
        // so the user learns why the write was refused.
        QVERIFY(!awaitTask(run()));
        QCOMPARE(c->message.value_or(QString()), QStringLiteral("数据已被他人修改"));

        // Stored for later sending.
        f.backend.stop();
        // A write that is stored for later counts as a success, although the backend has not seen
        // it.
        QVERIFY(awaitTask(run()));
        QCOMPARE(c->message.value_or(QString()), queued);
        // A single row also shows that the refused write before it left nothing behind in the
        // queue.
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.rows().first().path, path);
        QVERIFY(f.backend.resume());

        // Without a workspace.
        if (!needsWorkspace) return;
        c->workspace.reset();
        // An old success text is put in place on purpose: the refusal has to replace it, or the
        // user would read that the cell was saved.
        c->message = QStringLiteral("单元格已保存");
        f.backend.clearJournal();
        QVERIFY(!awaitTask(run()));
        QCOMPARE(c->message.value_or(QString()), kNoWorkspace);
        // The refusal comes before anything is sent, for any path of the interface.
        QCOMPARE(f.posts(QStringLiteral("/api/v1/")).size(), 0);
    }

    void fieldBodies()
    {
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> output = fieldOf(*c, TestBackendDataCenter::output);
        QVERIFY(output);
        const QString path = QStringLiteral("/api/v1/smart-tables/1111/sheets/2111/fields");

        // With an id the draft changes an existing field. Settings the draft does not carry are
        // taken from that field: OUTPUT has scale 1 and width 120, and they must not fall back to
        // the defaults of a new field.
        DataCenterFieldDraft changed;
        changed.id = output->id();
        changed.key = output->key();
        changed.name = QStringLiteral("处理量");
        // An empty unit removes the unit; it goes out as null and not as an empty text.
        changed.unit = QString();
        f.tick();
        QVERIFY(awaitTask(c->saveField(changed)));
        // Without an id the draft makes a new field. It gets the defaults, scale 2 and width 160,
        // and a generated key that begins with field_.
        DataCenterFieldDraft formula;
        formula.name = QStringLiteral("吨矿电耗");
        formula.type = QStringLiteral("FORMULA");
        formula.formula = QStringLiteral("POWER / OUTPUT");
        formula.visible = false;
        f.tick();
        QVERIFY(awaitTask(c->saveField(formula)));

        const QList<TestRequest> sent = f.backend.requests("POST", path);
        QCOMPARE(sent.size(), 2);
        const Json kept = sent[0].json();
        JSON_COMPARE(kept["key"], Json("OUTPUT"));
        JSON_COMPARE(kept["decimalScale"], Json(1)); // its own, not 2
        JSON_COMPARE(kept["width"], Json(120));      // its own, not 160
        JSON_COMPARE(kept["unit"], Json(nullptr));
        JSON_COMPARE(kept["formula"], Json(nullptr));
        JSON_COMPARE(kept["formVisible"], Json(true));
        const Json made = sent[1].json();
        QVERIFY(made["key"].get<std::string>().starts_with("field_"));
        JSON_COMPARE(made["id"], Json(nullptr));
        JSON_COMPARE(made["decimalScale"], Json(2));
        JSON_COMPARE(made["width"], Json(160));
        // A formula field is also aggregated by its formula; the draft does not say so itself.
        JSON_COMPARE(made["aggregationType"], Json("FORMULA"));
        JSON_COMPARE(made["formVisible"], Json(false));
        JSON_COMPARE(made["formula"], Json("POWER / OUTPUT"));
        // This is where visible = false of the draft arrives.
        JSON_COMPARE(made["visualVisible"], Json(false));
    }

    void zoomAndLayoutBodies()
    {
        Fixture f;
        const auto c = f.loaded();
        QVERIFY(c->workspace);
        // The zoom is limited to 60 to 150 percent: 55 is sent as 60 and 170 as 150, and neither
        // is refused.
        for (int percent : {55, 170}) QVERIFY(awaitTask(c->saveExcelZoom(percent)));
        const QList<TestRequest> zooms = f.backend.requests("POST", QStringLiteral("/api/v1/data-center/workspaces/1111/excel-zoom"));
        QCOMPARE(zooms.size(), 2);
        JSON_COMPARE(zooms[0].json()["percent"], Json(60));
        JSON_COMPARE(zooms[1].json()["percent"], Json(150));
        // The controller shows the limited value, not the 170 it was asked for.
        QCOMPARE(c->workspace->excelZoomPercent(), qint64(150));

        QList<DataCenterVisualPreference> cards = c->workspace->visualPreferences().mid(0, 3);
        QCOMPARE(cards.size(), 3);
        // The cards are swapped so that their order differs from the stored one. The position in
        // the list becomes displayOrder, 0 to 2, whatever order number a card had before.
        std::swap(cards[0], cards[2]);
        // The middle card is hidden and enlarged. It is still sent, with visible false, because
        // leaving it out would not say that the user hid it.
        cards[1] = cards[1].copyWith(false, QStringLiteral("LARGE"));
        QVERIFY(awaitTask(c->saveMyLayout(cards)));
        const Json items = f.backend.requests("POST", QStringLiteral("/api/v1/data-center/workspaces/1111/my-layout"))
                               .value(0).json()["items"];
        QCOMPARE(items.size(), size_t(3));
        for (int i = 0; i < 3; ++i) {
            JSON_COMPARE(items[i]["displayOrder"], Json(i));
            JSON_COMPARE(items[i]["smartFieldId"], Json(cards[i].smartFieldId()));
        }
        JSON_COMPARE(items[1]["visible"], Json(false));
        JSON_COMPARE(items[1]["visualizationSize"], Json("LARGE"));
    }

    void reviewIsOnlineOnly()
    {
        Fixture f;
        const auto c = f.loaded();
        QVERIFY(c->annualTargets && !c->annualTargets->plans().isEmpty());
        DataCenterAnnualTargetPlan plan = c->annualTargets->plans().first();
        f.tick();
        // The last argument asks for the review at once: the plan is saved and submitted in one
        // write, which gives a message and a status of its own.
        QVERIFY(awaitTask(c->saveAnnualTargetPlan(plan, QStringLiteral("1000"), {}, QStringLiteral("CALENDAR_DAYS"), true)));
        QCOMPARE(c->message, std::optional<QString>(QStringLiteral("年度目标和全部分配已提交审核")));
        // The copy from before is out of date. The success read the plans again, and the review
        // sends the base version of the plan it is given.
        QVERIFY(c->annualTargets && !c->annualTargets->plans().isEmpty());
        plan = c->annualTargets->plans().first();
        QCOMPARE(plan.status(), QStringLiteral("SUBMITTED"));

        f.backend.stop();
        f.tick();
        // Unlike a draft, a review is not put into the queue: it returns false with a message of
        // its own and leaves no row behind.
        QVERIFY(!awaitTask(c->reviewAnnualTargetPlan(plan, true, {})));
        QCOMPARE(c->message, std::optional<QString>(QStringLiteral("当前无网络，审核必须联网后再操作")));
        QVERIFY(f.rows().isEmpty());

        QVERIFY(f.backend.resume());
        f.tick();
        // With false the plan is returned and not approved, and the comment goes along in the
        // body.
        QVERIFY(awaitTask(c->reviewAnnualTargetPlan(plan, false, QStringLiteral("目标偏低"))));
        QCOMPARE(c->message, std::optional<QString>(QStringLiteral("年度目标已退回")));
        const Json body = f.backend.requests("POST", QStringLiteral("/api/v1/data-center/target-tasks/plans/9001/review"))
                              .value(0).json();
        QCOMPARE(keysOf(body), (QStringList{"approved", "comment", "baseVersion", "clientRequestId"}));
        QVERIFY(body["clientRequestId"].get<std::string>().starts_with("ANNUAL-TARGET-REVIEW-77-"));
    }

    // ---- offline edits ------------------------------------------------------------------------

    void twoOfflineEditsOfACellKeepOneCell()
    {
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> note = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(note && c->workspace);
        // A row without a note yet.
        std::optional<DataCenterRow> row;
        // There is no break, so the last matching row is used. A row without the cell starts at
        // version 0, which is why the base versions expected below are 0 and 1.
        for (const DataCenterRow &r : c->workspace->masterSheet()->rows())
            if (!r.cellFor(note->id()) && r.businessDate() == c->dateText()) row = r;
        QVERIFY(row);
        const QString key = row->key();

        f.backend.stop();
        f.tick();
        QVERIFY(awaitTask(c->saveCell(*row, *note, QStringLiteral("一"))));
        QCOMPARE(c->message, std::optional<QString>(kQueued + QStringLiteral("，本地内容已保留")));
        // Fetched again, because the copy from before the edit does not hold the new cell or its
        // version.
        row = rowOf(*c, key);
        QVERIFY(row);
        f.tick();
        QVERIFY(awaitTask(c->saveCell(*row, *note, QStringLiteral("二"))));
        row = rowOf(*c, key);
        QVERIFY(row);
        int count = 0;
        // Cells are counted one by one, since cellFor gives a single cell and would hide a second
        // one for the same field.
        for (const DataCenterCell &cell : row->cells()) count += cell.fieldId() == note->id();
        QCOMPARE(count, 1);
        QVERIFY(row->cellFor(note->id()));
        QCOMPARE(row->cellFor(note->id())->value(), QStringLiteral("二"));
        // Each edit made offline raises the shown version by one, as the backend will when it
        // takes them: from 0 to 1 and then to 2.
        QCOMPARE(row->cellFor(note->id())->version(), qint64(2));
        // A negative id marks a cell made on the device, which has no id from the backend yet.
        QVERIFY(row->cellFor(note->id())->id() < 0);

        const QList<SyncQueueEntry> queued = f.rows();
        QCOMPARE(queued.size(), 2);
        QCOMPARE(queued[0].body.value_or(Json::object()).value("baseVersion", qint64(-1)), qint64(0));
        // The second edit builds on the version that the first one will produce. With 0 here as
        // well, the replay of the second would meet version 1 and be refused.
        QCOMPARE(queued[1].body.value_or(Json::object()).value("baseVersion", qint64(-1)), qint64(1));

        // Back online the two edits are applied in order.
        QVERIFY(f.backend.resume());
        // Sent in the order of the queue: 0 matches the missing cell and gives 1, then 1 matches
        // and gives 2.
        awaitTask(f.client->syncPending(true));
        QVERIFY(f.rows().isEmpty());
        JSON_COMPARE(storedCell(f, key, 7), (Json{{"value", "二"}, {"version", 2}}));
    }

    // An offline edit that meets another user's newer value is refused: its row stays, failed,
    // with the user's value beside the stored one; the message never says saved. No automatic
    // retry (retry all, signing in again, the retry of another record) overwrites the stored
    // value: the write goes out as it was refused and meets the same refusal. Only the explicit
    // overwrite does, as a new write with a new request id; Discard drops it.
    void refusedOfflineEditIsOverwrittenOnlyByChoice_data()
    {
        QTest::addColumn<int>("then");
        QTest::newRow("retry all") << int(Then::RetryAll);
        QTest::newRow("signed in again") << int(Then::SignInAgain);
        QTest::newRow("another record's retry") << int(Then::OtherRecordRetried);
        QTest::newRow("overwritten") << int(Then::Overwrite);
        QTest::newRow("overwritten, answers kept by key") << int(Then::OverwriteKeyedBackend);
        QTest::newRow("discarded") << int(Then::Discard);
    }
    void refusedOfflineEditIsOverwrittenOnlyByChoice()
    {
        QFETCH(int, then);
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> note = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(note && c->workspace);
        std::optional<DataCenterRow> row;
        for (const DataCenterRow &r : c->workspace->masterSheet()->rows())
            if (!r.cellFor(note->id()) && r.businessDate() == c->dateText()) row = r;
        QVERIFY(row);
        const QString key = row->key();
        const qint64 fieldId = note->id();
        // This backend answers a repeated key with its first answer, the refusal too.
        if (Then(then) == Then::OverwriteKeyedBackend) {
            // The general handling of repeated keys is switched off, so that the answer comes from
            // the data center's own rule, which is set in the next line.
            f.backend.setHonoursIdempotencyKeys(false);
            f.dataCenter.setRepeatsAnswersByKey(true);
        }

        f.backend.stop();
        f.tick();
        // Made on version 0, while the backend is away.
        QVERIFY(awaitTask(c->saveCell(*row, *note, QStringLiteral("650"))));
        // Changes the stored data directly and not through a request, so it works while the
        // backend is stopped. The cell now has version 1, and the queued edit with base 0 can no
        // longer match.
        f.dataCenter.editCell(TestBackendDataCenter::crushingScope, key, fieldId, QStringLiteral("700"));
        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));
        // A refused write is not dropped: its row stays in the queue as failed until the user
        // decides.
        QCOMPARE(f.client->failedCount(), qint64(1));
        // A refusal leaves the offline flag; the next run finds nothing to send and probes.
        awaitTask(f.client->syncPending(true));
        QVERIFY(!f.client->isOffline());

        // Read again, the sheet shows the stored value and keeps the refused one beside it; the
        // row notes what is stored now and keeps the version it was refused for.
        QVERIFY(QTest::qWaitFor([&] {
            const QList<SyncQueueEntry> rows = f.rows();
            return c->refusedCells.size() == 1 && rows.size() == 1 && rows[0].body &&
                   rows[0].body->value("_storedVersion", qint64(-1)) == 1;
        }, ::tavik::testing::kHangGuardMs));
        // Copied, because the list in the controller changes as soon as the row leaves the queue.
        const DataCenterController::RefusedCell refused = c->refusedCells.first();
        QCOMPARE(refused.value, QStringLiteral("650"));
        QCOMPARE(refused.storedValue, QStringLiteral("700"));
        QCOMPARE(refused.storedVersion, qint64(1));
        QVERIFY(c->refusedCellOf(*rowOf(*c, key), fieldId));
        QCOMPARE(rowOf(*c, key)->cellFor(fieldId)->value(), QStringLiteral("700"));
        QCOMPARE(c->message, std::optional<QString>(DataCenterController::refusedEditText()));
        // Keys with a leading underscore are notes for the device. They sit in the queued body
        // beside the real keys and are taken out before the write is sent, as the overwrite below
        // checks.
        const SyncQueueEntry failed = f.rows().first();
        QCOMPARE(failed.status, QStringLiteral("FAILED"));
        QCOMPARE(failed.body->value("value", std::string()), std::string("650"));
        QCOMPARE(failed.body->value("baseVersion", qint64(-1)), qint64(0));
        QCOMPARE(failed.body->value("_storedValue", std::string()), std::string("700"));
        // The number of cell requests so far. Each branch below compares with it to tell whether
        // its action sent anything.
        const int cellPosts = f.backend.count("POST", failed.path);
        // The key and the request id identify the first write. A retry has to repeat them, and an
        // overwrite must not.
        const QByteArray firstKey = f.backend.requests("POST", failed.path).last().header("idempotency-key");
        const std::string firstId = f.backend.requests("POST", failed.path).last().json().value("clientRequestId", std::string());
        QVERIFY(!firstKey.isEmpty());

        const auto refusedAgain = [&] {
            // The same write went out again and met the same refusal: the other user's value
            // stays stored and the refused one stays in view.
            QCOMPARE(f.rows().size(), 1);
            QCOMPARE(f.rows().first().status, QStringLiteral("FAILED"));
            QCOMPARE(f.rows().first().body->value("baseVersion", qint64(-1)), qint64(0));
            JSON_COMPARE(storedCell(f, key, fieldId), (Json{{"value", "700"}, {"version", 1}}));
            const TestRequest sent = f.backend.requests("POST", failed.path).last();
            QCOMPARE(sent.json().value("baseVersion", qint64(-1)), qint64(0));
            // The same key tells the backend that this is the same write again.
            QCOMPARE(sent.header("idempotency-key"), firstKey);
            QTRY_VERIFY_WITH_TIMEOUT(c->refusedCells.size() == 1 && rowOf(*c, key)->cellFor(fieldId)->value() == QStringLiteral("700"),
                                     ::tavik::testing::kHangGuardMs);
            QCOMPARE(c->refusedCells.first().value, QStringLiteral("650"));
        };

        switch (Then(then)) {
        case Then::RetryAll:
            awaitTask(f.client->retryFailed());
            // Exactly one more request: the retry does go out, and only the unchanged base version
            // 0 keeps it from replacing 700.
            QCOMPARE(f.backend.count("POST", failed.path), cellPosts + 1);
            refusedAgain();
            return;
        case Then::SignInAgain:
            // A new sign-in starts a further attempt without any word from the user about the
            // conflict, so it must not change what is stored.
            f.signIn(QStringLiteral("dc01"));
            awaitTask(f.client->syncPending(true));
            QCOMPARE(f.backend.count("POST", failed.path), cellPosts + 1);
            refusedAgain();
            return;
        case Then::OtherRecordRetried: {
            // Another record's failed write, retried from that record's notice.
            f.backend.route("POST", QStringLiteral("/api/v1/warehouse/orders/5/approve"), [](const TestRequest &) {
                return TestResponse::error(409, QStringLiteral("库存已变化，请重新审批"));
            });
            // The queue returns the id of the new row, which is how the retry below can name this
            // row alone.
            const qint64 other = awaitTask(f.client->queueJson(QStringLiteral("/api/v1/warehouse/orders/5/approve"),
                                                               Json{{"approveAll", true}, {"lines", Json::array()}}));
            awaitTask(f.client->syncPending(true));
            QCOMPARE(f.client->failedCount(), qint64(2));
            awaitTask(f.client->retryFailedRows({other}));
            // Two requests for the order, one from the run and one from its retry, while the
            // number of cell requests in the next line has not moved.
            QCOMPARE(f.backend.count("POST", QStringLiteral("/api/v1/warehouse/orders/5/approve")), 2);
            QCOMPARE(f.backend.count("POST", failed.path), cellPosts);
            QCOMPARE(f.client->failedCount(), qint64(2));
            JSON_COMPARE(storedCell(f, key, fieldId), (Json{{"value", "700"}, {"version", 1}}));
            QVERIFY(c->refusedCellOf(*rowOf(*c, key), fieldId));
            return;
        }
        case Then::OverwriteKeyedBackend:
            // Retried as it was, the backend repeats its refusal.
            awaitTask(f.client->retryFailed());
            QCOMPARE(f.client->failedCount(), qint64(1));
            JSON_COMPARE(storedCell(f, key, fieldId), (Json{{"value", "700"}, {"version", 1}}));
            // Goes on into the overwrite. This backend repeats its refusal for the old key, so
            // only a write with a new key can get through.
            [[fallthrough]];
        case Then::Overwrite: {
            f.tick();
            QVERIFY(awaitTask(c->overwriteRefusedCell(refused)));
            QVERIFY(f.rows().isEmpty());
            // The new write is based on version 1, the stored one it replaces, so it is accepted
            // and gives version 2.
            JSON_COMPARE(storedCell(f, key, fieldId), (Json{{"value", "650"}, {"version", 2}}));
            const TestRequest sent = f.backend.requests("POST", failed.path).last();
            QCOMPARE(sent.json().value("baseVersion", qint64(-1)), qint64(1));
            QVERIFY(!sent.json().contains("_storedValue") && !sent.json().contains("_storedVersion"));
            // A new write: a new request id and a new key.
            QVERIFY(sent.json().value("clientRequestId", std::string()) != firstId);
            QVERIFY(QString::fromStdString(sent.json().value("clientRequestId", std::string())).startsWith(QStringLiteral("CELL-77-")));
            QVERIFY(!sent.header("idempotency-key").isEmpty() && sent.header("idempotency-key") != firstKey);
            break;
        }
        case Then::Discard:
            awaitTask(c->discardRefusedCell(refused));
            QVERIFY(f.rows().isEmpty());
            // Discarding is settled on the device; the backend hears nothing of it.
            QCOMPARE(f.backend.count("POST", failed.path), cellPosts);
            JSON_COMPARE(storedCell(f, key, fieldId), (Json{{"value", "700"}, {"version", 1}}));
            break;
        }
        // The sheet is read again once the row has left: no mark, the value the backend holds.
        const bool overwritten = Then(then) != Then::Discard;
        // The reload starts by itself after the row has left, so the test waits for its result
        // instead of asking for a refresh.
        QVERIFY(QTest::qWaitFor([&] {
            const std::optional<DataCenterRow> now = rowOf(*c, key);
            return c->refusedCells.isEmpty() && now && now->cellFor(fieldId) &&
                   now->cellFor(fieldId)->value() == (overwritten ? QStringLiteral("650") : QStringLiteral("700"));
        }, ::tavik::testing::kHangGuardMs));
    }

    // A refused offline write holds back the queued writes that built on it: a later edit of the
    // same cell (its base version came from the refused one) or an edit of a row made offline
    // whose creation was refused is never sent, neither by the next run nor after "retry all" or
    // a new sign-in; the other account's value stays stored until the user decides once for the
    // chain: overwrite with the newest value (one new write) or discard all of it.
    void refusedWriteHoldsTheWritesBuiltOnIt_data()
    {
        QTest::addColumn<int>("chain");
        QTest::addColumn<int>("then");
        // Three chains and two later events make six rows, each named after both parts.
        const QList<std::pair<Chain, const char *>> chains{{Chain::FirstRefusedSecondNot, "first refused, second not"},
                                                           {Chain::BothRefused, "both refused"},
                                                           {Chain::RowThenCell, "a row and its cell edits"}};
        const QList<std::pair<Then, const char *>> thens{{Then::RetryAll, "retry all"}, {Then::SignInAgain, "signed in again"}};
        for (const auto &[chain, chainName] : chains)
            for (const auto &[then, thenName] : thens)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(chainName), QLatin1String(thenName))))
                    << int(chain) << int(then);
    }
    void refusedWriteHoldsTheWritesBuiltOnIt()
    {
        QFETCH(int, chain);
        QFETCH(int, then);
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> note = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(note && c->workspace);
        const qint64 fieldId = note->id();
        const QString sheetPath = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/")
                                      .arg(c->workspace->table()->id())
                                      .arg(c->workspace->masterSheet()->id());
        const QString cellsPath = sheetPath + QStringLiteral("cells");
        std::optional<DataCenterRow> row;
        for (const DataCenterRow &r : c->workspace->masterSheet()->rows())
            if (!r.cellFor(fieldId) && r.businessDate() == c->dateText()) row = r;
        QVERIFY(row);

        f.backend.stop();
        // This chain begins with the creation of the row. The route is set while the backend is
        // stopped and takes effect when the queue is replayed.
        if (Chain(chain) == Chain::RowThenCell) {
            // The backend refuses the row made offline.
            f.backend.route("POST", sheetPath + QStringLiteral("rows"), [](const TestRequest &) {
                return TestResponse::error(409, QStringLiteral("该班次已锁定，不能新增记录"));
            });
            f.tick();
            QVERIFY(awaitTask(c->createRow()));
            // A new row is put at the end of the sheet. Its negative id shows that only the device
            // knows it.
            row = c->workspace->masterSheet()->rows().last();
            QVERIFY(row->id() < 0);
        }
        const QString key = row->key();
        f.tick();
        QVERIFY(awaitTask(c->saveCell(*row, *note, QStringLiteral("660"))));
        // The second edit has to start from the row as the first one left it, which gives it base
        // version 1.
        row = rowOf(*c, key);
        QVERIFY(row);
        f.tick();
        QVERIFY(awaitTask(c->saveCell(*row, *note, QStringLiteral("670"))));
        // Another account writes the cell meanwhile: once (the second edit's base version is then
        // the stored one), or twice.
        if (Chain(chain) != Chain::RowThenCell) {
            // With two writes the stored version is 2, which neither base 0 nor base 1 matches;
            // with one it is 1, which the second edit would match. In both cases 710 is the value
            // that has to stay.
            if (Chain(chain) == Chain::BothRefused)
                f.dataCenter.editCell(TestBackendDataCenter::crushingScope, key, fieldId, QStringLiteral("700"));
            f.dataCenter.editCell(TestBackendDataCenter::crushingScope, key, fieldId, QStringLiteral("710"));
        }
        // The row made offline was never stored: nothing of it is.
        const auto storedNow = [&] {
            return f.dataCenter.rowByKey(TestBackendDataCenter::crushingScope, key).is_object() ? storedCell(f, key, fieldId)
                                                                                                : Json();
        };
        // Taken once before the replay and compared after each step: whatever is tried below, the
        // stored cell has to stay equal to it.
        const Json stored = storedNow();
        // Counts requests by the value they carry, whether they were accepted or not, so it also
        // notices a held write that went out and was refused.
        const auto sentValue = [&](const char *value) {
            int n = 0;
            for (const TestRequest &r : f.backend.requests("POST", cellsPath))
                n += r.json().value("value", std::string()) == value;
            return n;
        };
        // The row and its two edits are three entries; without a new row there are the two edits.
        const qsizetype chainRows = Chain(chain) == Chain::RowThenCell ? 3 : 2;
        const auto held = [&] {
            // Nothing built on the refused write went out; the other account's value stays.
            QCOMPARE(sentValue("670"), 0);
            if (Chain(chain) == Chain::RowThenCell) QCOMPARE(sentValue("660"), 0);
            JSON_COMPARE(storedNow(), stored);
            const QList<SyncQueueEntry> rows = f.rows();
            QCOMPARE(rows.size(), chainRows);
            for (const SyncQueueEntry &r : rows) QCOMPARE(r.status, QStringLiteral("FAILED"));
            // The last entry fails with the text for held writes and not with an answer from the
            // backend, since it was never sent.
            QCOMPARE(rows.last().lastError, std::optional<QString>(OfflineStore::heldWriteText()));
        };

        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));
        // The second run is the real trial: the first edit has failed and is out of the way, so a
        // queue that looked only at the next waiting entry would now send 670.
        awaitTask(f.client->syncPending(true));
        held();
        if (Then(then) == Then::RetryAll) {
            awaitTask(f.client->retryFailed());
        } else {
            // Signing in again may wake the queue but brings no decision, so the chain has to stay
            // as it is.
            f.signIn(QStringLiteral("dc01"));
            awaitTask(f.client->syncPending(true));
        }
        awaitTask(f.client->syncPending(true));
        held();
        // Retrying a held write alone holds it again.
        awaitTask(f.client->retryFailedRows({f.rows().last().id}));
        awaitTask(f.client->syncPending(true));
        held();

        if (Chain(chain) == Chain::RowThenCell) {
            // Discarding the refused row takes its edits with it.
            awaitTask(f.client->discardFailedRows({f.rows().first().id}));
            // The edits of a row that does not exist at the backend could never be stored, so they
            // go together with it.
            QVERIFY(f.rows().isEmpty());
            QCOMPARE(sentValue("670"), 0);
            return;
        }
        // The cell shows the stored value, marked with the chain's newest value.
        QVERIFY(QTest::qWaitFor([&] {
            const std::optional<DataCenterRow> now = rowOf(*c, key);
            return c->refusedCells.size() == 1 && c->refusedCells.first().chainRowIds.size() == 2 && now &&
                   now->cellFor(fieldId) && now->cellFor(fieldId)->value() == QStringLiteral("710");
        }, 20000));
        // One mark stands for the whole chain, although two entries failed. It carries the newest
        // value, 670, and the ids of both entries, so that one decision settles both.
        const DataCenterController::RefusedCell refused = c->refusedCells.first();
        QCOMPARE(refused.value, QStringLiteral("670"));
        QCOMPARE(refused.storedValue, QStringLiteral("710"));
        // The sync centre's copy of the refused row names the newest value too.
        QTRY_VERIFY_WITH_TIMEOUT(f.rows().first().body->value("_newestValue", std::string()) == "670", 20000);
        const QByteArray firstKey = f.backend.requests("POST", cellsPath).last().header("idempotency-key");
        f.tick();
        QVERIFY(awaitTask(c->overwriteRefusedCell(refused)));
        // Both entries have left after a single write; 660 is not sent again, since 670 replaces
        // it.
        QVERIFY(f.rows().isEmpty());
        QCOMPARE(sentValue("670"), 1);
        const TestRequest sent = f.backend.requests("POST", cellsPath).last();
        // The base is the version stored now, 1 after one write by the other account or 2 after
        // two, and the stored version becomes 2 or 3.
        QCOMPARE(sent.json().value("baseVersion", qint64(-1)), stored.value("version", qint64(0)));
        QVERIFY(!sent.json().contains("_after") && !sent.json().contains("_chain") && !sent.json().contains("_newestValue"));
        // A new key, so the backend treats it as a new write and not as a repeat of the refused
        // one.
        QVERIFY(sent.header("idempotency-key") != firstKey);
        JSON_COMPARE(storedCell(f, key, fieldId),
                     (Json{{"value", "670"}, {"version", stored.value("version", qint64(0)) + 1}}));
    }

    // Discarding a refused cell edit discards the edits held behind it; the stored value stays.
    void discardingARefusedEditDropsItsChain()
    {
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> note = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(note && c->workspace);
        std::optional<DataCenterRow> row;
        for (const DataCenterRow &r : c->workspace->masterSheet()->rows())
            if (!r.cellFor(note->id()) && r.businessDate() == c->dateText()) row = r;
        QVERIFY(row);
        const QString key = row->key();
        f.backend.stop();
        // Three edits with the base versions 0, 1 and 2. The row is fetched before each, so that
        // each builds on the one before.
        for (const char *value : {"660", "670", "680"}) {
            f.tick();
            row = rowOf(*c, key);
            QVERIFY(awaitTask(c->saveCell(*row, *note, QString::fromLatin1(value))));
        }
        // The stored version becomes 1. The first edit is refused for its base 0, and the second
        // would match, so both it and the third depend on being held.
        f.dataCenter.editCell(TestBackendDataCenter::crushingScope, key, note->id(), QStringLiteral("710"));
        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));
        // A refusal leaves the offline flag; the next run finds nothing to send and probes.
        awaitTask(f.client->syncPending(true));
        QVERIFY(QTest::qWaitFor([&] { return c->refusedCells.size() == 1 && c->refusedCells.first().chainRowIds.size() == 3; },
                                20000));
        // The mark shows the last value typed, although the refused entry itself carries 660.
        QCOMPARE(c->refusedCells.first().value, QStringLiteral("680"));
        awaitTask(c->discardRefusedCell(c->refusedCells.first()));
        QVERIFY(f.rows().isEmpty());
        // Version 1 is the other account's write alone; nothing of the chain was stored.
        JSON_COMPARE(storedCell(f, key, note->id()), (Json{{"value", "710"}, {"version", 1}}));
    }

    void anOfflineRowAndItsEdits()
    {
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> output = fieldOf(*c, TestBackendDataCenter::output);
        QVERIFY(output && c->workspace);
        const QString shiftKey = QStringLiteral("SHIFT:%1:DAY").arg(c->dateText());
        const QString dayKey = QStringLiteral("DAY:") + c->dateText();
        // The sums from before are kept, so the checks below measure the effect of the edits and
        // not the sample data.
        const double shiftBefore = periodValue(*c, shiftKey, output->id()).toDouble();
        const double dayBefore = periodValue(*c, dayKey, output->id()).toDouble();
        const int rowsBefore = int(c->workspace->masterSheet()->rows().size());

        f.backend.stop();
        f.tick();
        QVERIFY(awaitTask(c->createRow()));
        QCOMPARE(c->message, std::optional<QString>(kQueued + QStringLiteral("，可继续填写这一行")));
        QCOMPARE(c->workspace->masterSheet()->rows().size(), rowsBefore + 1);
        const DataCenterRow made = c->workspace->masterSheet()->rows().last();
        QVERIFY(made.id() < 0);
        // The key comes from the negative id: with id -5 it is ROW-5. It stays with the row after
        // the backend has given its own id, so the row can be found again by it.
        QCOMPARE(made.key(), QStringLiteral("ROW-%1").arg(-made.id()));
        QCOMPARE(made.displayOrder(), qint64(rowsBefore + 1));
        // Filled in on the device from the signed-in account, since no answer has come that could
        // name the creator.
        QCOMPARE(made.createdByName(), QStringLiteral("数据员"));
        QCOMPARE(made.shift(), QStringLiteral("DAY"));

        f.tick();
        QVERIFY(awaitTask(c->saveCell(made, *output, QStringLiteral("100"))));
        std::optional<DataCenterRow> row = rowOf(*c, made.key());
        QVERIFY(row);
        f.tick();
        // Replaces the 100 in the same cell, so the totals rise by 250 and not by 350.
        QVERIFY(awaitTask(c->saveCell(*row, *output, QStringLiteral("250"))));

        // The covering period rows are recomputed on the device.
        QCOMPARE(periodValue(*c, shiftKey, output->id()).toDouble(), shiftBefore + 250);
        QCOMPARE(periodValue(*c, dayKey, output->id()).toDouble(), dayBefore + 250);

        // The queue holds the row, then its cells: "rowId" null, its key, versions 0 and 1.
        const QList<SyncQueueEntry> queued = f.rows();
        QCOMPARE(queued.size(), 3);
        QVERIFY(queued[0].path.endsWith(QLatin1String("/rows")));
        for (int i = 1; i < 3; ++i) {
            const Json body = queued[i].body.value_or(Json::object());
            JSON_COMPARE(body.value("rowId", Json(0)), Json(nullptr));
            JSON_COMPARE(body.value("rowKey", Json()), Json(toStd(made.key())));
            JSON_COMPARE(body.value("baseVersion", Json()), Json(i - 1));
        }

        // Reading again while offline shows the same patched workspace: the queued row and its
        // edits are laid over the cached reply.
        const DataCenterWorkspace patched = *c->workspace;
        // Loads from the cache, which still holds the reply from before the row was made; the
        // queue supplies the rest.
        awaitTask(c->loadWorkspace());
        QVERIFY(rowOf(*c, made.key()));
        // The whole workspace is compared, ids and totals included, so laying the queue over the
        // cached reply has to give exactly what the direct edits gave.
        QCOMPARE(*c->workspace, patched);

        // Reconnected: the row reaches the backend before its cells.
        QVERIFY(f.backend.resume());
        // Emptied so that the journal holds only what the replay sends.
        f.backend.clearJournal();
        awaitTask(f.client->syncPending(true));
        QVERIFY(f.rows().isEmpty());
        const QList<TestRequest> sent = f.posts(QStringLiteral("/api/v1/smart-tables/"));
        QCOMPARE(sent.size(), 3);
        QVERIFY(sent[0].path.endsWith(QLatin1String("/rows")));
        QVERIFY(sent[1].path.endsWith(QLatin1String("/cells")));
        const Json stored = f.dataCenter.rowByKey(TestBackendDataCenter::crushingScope, made.key());
        // Two edits of one field leave one cell. Its version 2 shows that both were applied, the
        // first with 0 and the second with 1.
        QVERIFY(stored.is_object() && stored["cells"].size() == 1);
        JSON_COMPARE(stored["cells"][0]["value"], Json("250"));
        JSON_COMPARE(stored["cells"][0]["version"], Json(2));
    }

    // A row made offline shows in the period tree at once, editable and counted; once the queue
    // has sent it, the workspace is read again by itself and the backend's row takes its place.
    void anOfflineRowShowsInTheTreeAndIsReplacedAfterReplay()
    {
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> output = fieldOf(*c, TestBackendDataCenter::output);
        QVERIFY(output && c->workspace && c->workspace->periodTable());
        const QString shiftKey = QStringLiteral("SHIFT:%1:DAY").arg(c->dateText());
        const double shiftBefore = periodValue(*c, shiftKey, output->id()).toDouble();
        // Brings the tree to a known state: everything closed, then the path to the selected date
        // opened, so that the new row can be visible at all.
        c->collapseAllRows();
        c->expandSelectedDatePath();

        f.backend.stop();
        f.tick();
        QVERIFY(awaitTask(c->createRow()));
        const DataCenterRow made = c->workspace->masterSheet()->rows().last();
        // RAW rows stand for single records; the other types are groups over them.
        const auto rawRowsOf = [](const DataCenterController &ctl) {
            QList<DataCenterPeriodRow> out;
            for (const DataCenterPeriodRow &r : ctl.workspace->periodTable()->rows())
                if (r.rowType() == QLatin1String("RAW")) out << r;
            return out;
        };
        // Looks only among the visible rows, so it finds the row only if it is in the tree and the
        // way down to it is open. The number in the key is the row's id, which is negative for
        // now.
        const auto localRow = [&]() -> std::optional<DataCenterPeriodRow> {
            for (const DataCenterPeriodRow &r : c->visiblePeriodRows())
                if (r.key().endsWith(QStringLiteral(":RAW:%1").arg(made.id()))) return r;
            return std::nullopt;
        };
        std::optional<DataCenterPeriodRow> shown = localRow();
        QVERIFY2(shown, "the new row is visible in the tree");
        // Compared by its beginning, because a group such as a team may stand between the shift
        // and the record.
        QVERIFY(shown->parentKey().startsWith(shiftKey));

        f.tick();
        QVERIFY(awaitTask(c->saveCell(made, *output, QStringLiteral("1,250.5"))));
        shown = localRow();
        QVERIFY(shown);
        // The comma that was typed is gone: the cell holds 1250.5, a form that the sums can read.
        QCOMPARE(shown->cellFor(output->id()) ? shown->cellFor(output->id())->value() : QString(), QStringLiteral("1250.5"));
        QCOMPARE(periodValue(*c, shiftKey, output->id()).toDouble(), shiftBefore + 1250.5);
        c->togglePeriodRow(*periodRowOf(*c, QStringLiteral("DAY:") + c->dateText())); // closed by the user
        c->togglePeriodRow(*periodRowOf(*c, QStringLiteral("DAY:") + c->dateText())); // and opened again
        // The open keys after the user's own clicks. The reload at the end must not put the
        // default ones in their place.
        const QStringList open = c->expandedKeys;
        const int rawBefore = int(rawRowsOf(*c).size());

        // Reconnected: the replay sends the row and its cell; nobody presses refresh.
        const int reads = f.workspaceReads();
        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));
        QVERIFY(f.rows().isEmpty());
        // Both conditions are needed: the count rises when the request reaches the backend, and
        // loading drops only when the answer has been taken over.
        QTRY_VERIFY(f.workspaceReads() > reads && !c->loading);
        const Json stored = f.dataCenter.rowByKey(TestBackendDataCenter::crushingScope, made.key());
        QVERIFY(stored.is_object());
        const qint64 storedId = stored.value("id", qint64(0));
        QVERIFY(storedId > 0);
        const std::optional<DataCenterRow> replaced = rowOf(*c, made.key());
        QVERIFY(replaced);
        // Found under the same key, but now with the id from the backend.
        QCOMPARE(replaced->id(), storedId);
        const QList<DataCenterPeriodRow> raws = rawRowsOf(*c);
        // The count from before already included the local row, so an equal number means that it
        // was replaced and not joined by a second one.
        QCOMPARE(raws.size(), rawBefore); // one row for it, the backend's
        int mine = 0;
        for (const DataCenterPeriodRow &r : raws) {
            // An id with a minus would be a row made on the device that was left over.
            QVERIFY(!r.key().contains(QStringLiteral(":RAW:-")));
            mine += r.key().endsWith(QStringLiteral(":RAW:%1").arg(storedId));
        }
        QCOMPARE(mine, 1);
        // What is shown is the backend's workspace, not the local patch.
        const DataCenterWorkspace fresh = DataCenterWorkspace::fromJson(awaitTask(f.client->getJson(c->workspacePath())));
        // Compared with a separate read of the same path, so traces of the local calculation in
        // any part of the workspace would show.
        QCOMPARE(*c->workspace, fresh);
        QCOMPARE(c->expandedKeys, open);
    }

    void aPreparedIndexGivesTheFullRecompute()
    {
        Fixture f;
        const auto c = f.loaded();
        awaitTask(c->prepareLocalRecompute()); // as the load started it, now surely in place
        QVERIFY(c->workspace && c->workspace->periodTable());
        // The table from before the edit. It is the input for the comparison below, because the
        // controller replaces its own table when the cell is saved.
        const DataCenterPeriodTable loaded = *c->workspace->periodTable();
        const std::optional<DataCenterField> output = fieldOf(*c, TestBackendDataCenter::output);
        QVERIFY(output);
        const DataCenterRow row = c->workspace->masterSheet()->rows().at(5);
        f.backend.stop();
        QVERIFY(awaitTask(c->saveCell(row, *output, QStringLiteral("1,234"))));

        // A new object without a prepared index, so it has to work everything out from the full
        // sheet. The controller used its index, and both ways have to give the same table.
        PeriodTableRecompute cold;
        const std::optional<DataCenterPeriodTable> expected = cold.refresh(loaded, *c->workspace->masterSheet());
        QVERIFY(expected && c->workspace->periodTable());
        QCOMPARE(*c->workspace->periodTable(), *expected);
        // Shows that the edit changed the table at all; without this the comparison above could
        // pass on two untouched copies.
        QVERIFY(*c->workspace->periodTable() != loaded);
    }

    // After an offline edit every grouped row (team rows under each shift and day included)
    // shows what the backend computes over the same rows once the edit is replayed.
    void groupedRowsAfterAnEditMatchTheBackend()
    {
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> output = fieldOf(*c, TestBackendDataCenter::output);
        QVERIFY(output && c->workspace && c->workspace->periodTable());
        const DataCenterRow row = c->workspace->masterSheet()->rows().at(3);
        f.backend.stop();
        f.tick();
        QVERIFY(awaitTask(c->saveCell(row, *output, QStringLiteral("1,234"))));
        // Copied before the backend returns, since the reload after the replay replaces the
        // device's own results.
        const DataCenterPeriodTable local = *c->workspace->periodTable();

        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));
        QVERIFY(f.rows().isEmpty());
        const DataCenterWorkspace fresh = DataCenterWorkspace::fromJson(awaitTask(f.client->getJson(c->workspacePath())));
        QVERIFY(fresh.periodTable());
        QHash<QString, DataCenterPeriodRow> backendRows;
        for (const DataCenterPeriodRow &r : fresh.periodTable()->rows()) backendRows.insert(r.key(), r);
        // A missing cell gives -1, so a cell that only one side has shows up as a difference even
        // where the other side holds 0.
        const auto number = [](const DataCenterPeriodRow &r, qint64 field) {
            const DataCenterPeriodCell *cell = r.cellFor(field);
            return cell ? cell->value().toDouble() : -1.0;
        };
        QSet<QString> kinds;
        int teams = 0;
        for (const DataCenterPeriodRow &mine : local.rows()) {
            // Single records are not computed, and a group the backend does not have offers
            // nothing to compare with.
            if (mine.rowType() == QLatin1String("RAW") || !backendRows.contains(mine.key())) continue;
            const DataCenterPeriodRow &theirs = backendRows[mine.key()];
            kinds.insert(mine.rowType());
            teams += mine.rowType() == QLatin1String("TEAM");
            for (const qint64 field : {qint64(TestBackendDataCenter::output), qint64(TestBackendDataCenter::hours),
                                       qint64(TestBackendDataCenter::rate)}) {
                // Without hours the backend gives no rate, while the device keeps the last one.
                if (field == TestBackendDataCenter::rate && !theirs.cellFor(field)) continue;
                // Rounding to one decimal moves a number by at most 0.05, as when 12.34 is written
                // as 12.3. The last 0.001 leaves room for floating-point error.
                if (std::abs(number(mine, field) - number(theirs, field)) > 0.051) // the backend writes one decimal
                    QFAIL(qPrintable(QStringLiteral("%1 field %2: %3 locally, %4 from the backend")
                                         .arg(mine.key()).arg(field).arg(number(mine, field)).arg(number(theirs, field))));
            }
            QCOMPARE(mine.submitted(), theirs.submitted());
        }
        // The loop skips what it cannot compare, so these checks make sure that team, shift and
        // day rows were among those compared.
        QVERIFY(teams > 2);
        QVERIFY(kinds.contains(QStringLiteral("SHIFT")) && kinds.contains(QStringLiteral("DAY")));
    }

    // Ten edits of one cell typed in quick succession, each from the row as it was clicked:
    // every one is queued with the version the one before it gives the cell, none copies the
    // workspace into the cache, a cached read of another path is answered meanwhile, a reload
    // shows the last value, and the replay takes them all.
    void quickOfflineEditsOfOneCell()
    {
        Fixture f;
        // A large workspace: the sample sheet with 2,000 more rows.
        f.backend.setJsonReplyFilter([](Json &reply) {
            // The filter sees other JSON replies too; those without a master sheet are passed on
            // unchanged.
            if (!reply.is_object() || !reply.contains("masterSheet")) return;
            Json &rows = reply["masterSheet"]["rows"];
            if (!rows.is_array() || rows.empty()) return;
            // A copy and not a reference: push_back may move the array, and a reference to its
            // last element would then be invalid.
            const Json model = rows.back();
            for (int i = 0; i < 2'000; ++i) {
                Json copy = model;
                // An id and a key of its own for each copy, since rows are found by them. The same
                // ones are made for each reply, so repeated reads agree.
                copy["id"] = 900'000 + i;
                copy["key"] = "BULK-" + std::to_string(i);
                rows.push_back(std::move(copy));
            }
        });
        const auto c = f.loaded();
        QVERIFY(c->workspace && c->workspace->masterSheet()->rows().size() > 2'000);
        const std::optional<DataCenterField> note = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(note && c->workspace);
        const DataCenterRow row = c->workspace->masterSheet()->rows().first();
        // The version of the cell before the edits, or 0 if the row has none; all later versions
        // are counted from here.
        const qint64 before = row.cellFor(note->id()) ? row.cellFor(note->id())->version() : 0;
        const QString cacheKey = ApiClient::cacheKey(77, c->workspacePath());
        const std::optional<CachedJson> reply = awaitTask(f.client->offlineStore().readCache(cacheKey));
        QVERIFY(reply);
        f.backend.stop();
        // The tasks are kept and not awaited at once, so that the ten edits overlap.
        std::vector<QCoro::Task<bool>> edits;
        for (int i = 1; i <= 10; ++i) {
            f.tick();
            // The same copy of the row is passed each time, with the old version in it. The
            // controller has to know of the edits still under way to give the next one the right
            // base.
            edits.push_back(c->saveCell(row, *note, QString::number(i)));
        }
        // Read while the edits are still open: a queue busy storing ten of them must not block an
        // unrelated read from the cache.
        const Json scopes = awaitTask(f.client->getJson(c->scopesPath()));
        QVERIFY(scopes.is_array() && !scopes.empty());
        for (QCoro::Task<bool> &edit : edits) QVERIFY(awaitTask(std::move(edit)));

        const QList<SyncQueueEntry> queued = f.rows();
        QCOMPARE(queued.size(), 10);
        for (int i = 0; i < 10; ++i) {
            const Json body = queued[i].body.value_or(Json::object());
            // If before is 0, the ten base versions are 0 to 9 and the values "1" to "10".
            JSON_COMPARE(body.value("baseVersion", Json()), Json(before + i));
            JSON_COMPARE(body.value("value", Json()), Json(std::to_string(i + 1)));
        }
        // The cached reply is the same as before the edits. They live only in the queue, which
        // keeps a small edit from writing a sheet of over 2,000 rows again.
        JSON_COMPARE(awaitTask(f.client->offlineStore().readCache(cacheKey))->data, reply->data);
        QCOMPARE(rowOf(*c, row.key())->cellFor(note->id())->value(), QStringLiteral("10"));
        QCOMPARE(rowOf(*c, row.key())->cellFor(note->id())->version(), before + 10);

        const DataCenterWorkspace patched = *c->workspace;
        awaitTask(c->loadWorkspace());
        QVERIFY(c->workspace);
        // The workspace built anew from the cached reply and the ten queued edits equals the one
        // that was patched edit by edit.
        QCOMPARE(*c->workspace, patched);

        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));
        QVERIFY(f.rows().isEmpty());
        QCOMPARE(f.client->failedCount(), qint64(0));
        JSON_COMPARE(storedCell(f, row.key(), note->id()), (Json{{"value", "10"}, {"version", before + 10}}));
    }

    // The edit is stored, then shown, before any answer: kept while its send hangs, taken back when
    // refused, and queued without a network attempt by a client that knows it is offline.
    void anEditShowsAtOnce_data()
    {
        QTest::addColumn<QString>("send");
        QTest::newRow("hanging, then sent") << "hang";
        QTest::newRow("refused") << "refused";
        QTest::newRow("known offline") << "offline";
    }
    void anEditShowsAtOnce()
    {
        QFETCH(QString, send);
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> note = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(note && c->workspace);
        const DataCenterRow row = c->workspace->masterSheet()->rows().first();
        // The cell itself is copied, if there is one, so that the refused case can compare all of
        // it afterwards.
        const std::optional<DataCenterCell> before =
            row.cellFor(note->id()) ? std::optional<DataCenterCell>(*row.cellFor(note->id())) : std::nullopt;
        const QString cellsPath = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/cells")
                                      .arg(c->workspace->table()->id())
                                      .arg(c->workspace->masterSheet()->id());
        if (send == QLatin1String("offline")) {
            // The replays the loads started end first: an idle one probes the backend when offline.
            awaitTask(f.client->syncPending(false));
            f.backend.stop();
            awaitTask(f.client->getJson(c->scopesPath())); // from the cache, marked offline
            QVERIFY(f.client->isOffline());
            // The backend answers again, but the client has not noticed. If the edit tried the
            // network, its request would arrive and be counted.
            QVERIFY(f.backend.resume());
        }
        if (send == QLatin1String("refused"))
            f.backend.injectFault(cellsPath, TestFault::status(409, Json{{"message", "单元格已被其他人修改，请刷新后重试"}}));
        else
            f.backend.injectFault(cellsPath, TestFault::holdHead(), FaultScope::Always);
        // The versions the edited cell is shown at (a refused edit is shown, then taken back).
        QList<qint64> shown;
        // Looking at each notice catches an edit that is shown only for a moment, which a check
        // after the end would miss.
        connect(c.get(), &DataCenterController::changed, c.get(), [&] {
            const std::optional<DataCenterRow> r = rowOf(*c, row.key());
            const DataCenterCell *cell = r ? r->cellFor(note->id()) : nullptr;
            if (cell && cell->value() == QStringLiteral("即时")) shown.append(cell->version());
        });
        f.tick();
        QCoro::Task<bool> edit = c->saveCell(row, *note, QStringLiteral("即时"));
        QTRY_VERIFY(!shown.isEmpty());
        // One above the old version, or 1 for a new cell: the number the backend would give, shown
        // before it has answered.
        QCOMPARE(shown.first(), (before ? before->version() : 0) + 1);

        if (send == QLatin1String("offline")) {
            QVERIFY(awaitTask(std::move(edit)));
            QCOMPARE(f.posts(cellsPath).size(), 0);
            QCOMPARE(f.rows().size(), 1);
            QCOMPARE(cellValue(*c, row.key(), note->id()), QStringLiteral("即时"));
            return;
        }
        if (send == QLatin1String("hang")) {
            // The request has arrived and its answer is held back, so what the next lines see
            // cannot come from a reply.
            QTRY_COMPARE(f.backend.heldReplies(), 1);
            QCOMPARE(cellValue(*c, row.key(), note->id()), QStringLiteral("即时"));
            QCOMPARE(f.rows().size(), 1); // stored while its send hangs
            f.backend.clearFaults();
            QCOMPARE(f.backend.releaseHeldReplies(), 1);
            QVERIFY(awaitTask(std::move(edit)));
            QCOMPARE(c->message, std::optional<QString>(QStringLiteral("单元格已保存")));
            QCOMPARE(cellValue(*c, row.key(), note->id()), QStringLiteral("即时"));
            // The stored entry leaves only now that the answer is there; had the program ended
            // before, the edit would still be in the queue.
            QVERIFY(f.rows().isEmpty());
            // The entry was stored and also sent directly, yet the backend received it once.
            QCOMPARE(f.posts(cellsPath).size(), 1);
            return;
        }
        QVERIFY(!awaitTask(std::move(edit)));
        QCOMPARE(c->message, std::optional<QString>(QStringLiteral("单元格已被其他人修改，请刷新后重试")));
        const std::optional<DataCenterRow> afterRow = rowOf(*c, row.key());
        QVERIFY(afterRow);
        const DataCenterCell *after = afterRow->cellFor(note->id());
        // A cell that did not exist before has to be gone again, not left behind empty.
        QCOMPARE(bool(after), bool(before));
        if (before) QVERIFY(*after == *before);
        QVERIFY(f.rows().isEmpty());
    }

    // Edits made while an earlier one's send hangs are stored at once, in order; the replay
    // leaves them until that send has its outcome, and each reaches the backend once.
    void editsBehindAHangingSendAreStoredAtOnce()
    {
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> note = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(note && c->workspace);
        const DataCenterRow row = c->workspace->masterSheet()->rows().first();
        const qint64 before = row.cellFor(note->id()) ? row.cellFor(note->id())->version() : 0;
        const QString cellsPath = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/cells")
                                      .arg(c->workspace->table()->id())
                                      .arg(c->workspace->masterSheet()->id());
        f.backend.injectFault(cellsPath, TestFault::holdHead(), FaultScope::Always);
        f.tick();
        QCoro::Task<bool> first = c->saveCell(row, *note, QStringLiteral("一"));
        // The first send has to be under way before the others are typed; only then are they
        // waiting behind it.
        QTRY_COMPARE(f.backend.heldReplies(), 1);
        std::vector<QCoro::Task<bool>> later;
        for (const char *value : {"二", "三"}) {
            f.tick();
            later.push_back(c->saveCell(row, *note, QString::fromUtf8(value)));
        }
        QTRY_COMPARE(cellValue(*c, row.key(), note->id()), QStringLiteral("三"));
        const QList<SyncQueueEntry> stored = f.rows();
        // The entry that is being sent counts too: it stays in the queue until its outcome is
        // known.
        QCOMPARE(stored.size(), 3);
        for (int i = 0; i < 3; ++i)
            JSON_COMPARE(stored[i].body.value_or(Json::object()).value("baseVersion", Json()), Json(before + i));

        // A replay meanwhile stops at the row being sent.
        awaitTask(f.client->syncPending(true));
        // The replay sends neither the first entry a second time nor the later ones ahead of it,
        // since their base versions rest on its success.
        QCOMPARE(f.posts(cellsPath).size(), 1);

        // Cleared before the release, or the two later edits would be held in their turn.
        f.backend.clearFaults();
        QCOMPARE(f.backend.releaseHeldReplies(), 1);
        QVERIFY(awaitTask(std::move(first)));
        for (QCoro::Task<bool> &edit : later) QVERIFY(awaitTask(std::move(edit)));
        QTRY_VERIFY(f.rows().isEmpty());
        // Three edits and three requests, although the direct sends and a replay all worked on the
        // same queue.
        QCOMPARE(f.posts(cellsPath).size(), 3);
        QCOMPARE(f.client->failedCount(), qint64(0));
        JSON_COMPARE(storedCell(f, row.key(), note->id()), (Json{{"value", "三"}, {"version", before + 3}}));
    }

    // A cell the backend took is not shown older afterwards: a reload that falls back to the
    // cached workspace (read before the edit) keeps it until a reply holds it.
    void aSavedCellOutlivesReloadsFromTheCache_data()
    {
        QTest::addColumn<TestFault>("fault");
        // Two ways for a read to fail after the connection was made: an error page instead of
        // JSON, and a reply that breaks off in its body. Both lead back to the cached copy.
        QTest::newRow("server error") << TestFault::html(502);
        QTest::newRow("dropped reply") << TestFault::dropMidBody();
    }
    void aSavedCellOutlivesReloadsFromTheCache()
    {
        QFETCH(TestFault, fault);
        Fixture f;
        const auto c = f.loaded();
        const std::optional<DataCenterField> note = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(note && c->workspace);
        const DataCenterRow row = c->workspace->masterSheet()->rows().first();
        // The version the backend gives to the accepted edit, from 0 if the cell is new.
        const qint64 version = (row.cellFor(note->id()) ? row.cellFor(note->id())->version() : 0) + 1;

        // Hits the reload that follows the save, not the save itself, which goes to another path.
        f.backend.injectFault(kWorkspacePath, fault);
        f.tick();
        QVERIFY(awaitTask(c->saveCell(row, *note, QStringLiteral("即时"))));
        QCOMPARE(c->message, std::optional<QString>(QStringLiteral("单元格已保存")));
        // The first load and the failed reload. The count shows that the reload did ask the
        // backend before it used the cache.
        QCOMPARE(f.workspaceReads(), 2);
        QCOMPARE(cellValue(*c, row.key(), note->id()), QStringLiteral("即时"));
        QCOMPARE(cellVersion(*c, row.key(), note->id()), version);

        // Read from the cache once more: still there.
        f.backend.injectFault(kWorkspacePath, fault);
        awaitTask(c->loadWorkspace());
        QCOMPARE(f.workspaceReads(), 3);
        QCOMPARE(cellValue(*c, row.key(), note->id()), QStringLiteral("即时"));

        // The backend's reply holds it; a later change made elsewhere shows then.
        awaitTask(c->loadWorkspace());
        QCOMPARE(cellValue(*c, row.key(), note->id()), QStringLiteral("即时"));
        // The value now comes from the reply itself. The version is unchanged, so the kept cell
        // and the backend's are the same write.
        QCOMPARE(cellVersion(*c, row.key(), note->id()), version);
        const QString cellsPath = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/cells")
                                      .arg(c->workspace->table()->id())
                                      .arg(c->workspace->masterSheet()->id());
        // Stands for a change made elsewhere: it goes through the client directly, so the
        // controller does not know of it.
        Json other = Json::object();
        other["rowId"] = row.id();
        other["rowKey"] = toStd(row.key());
        other["fieldId"] = note->id();
        other["value"] = "别处";
        other["baseVersion"] = version;
        awaitTask(f.client->postJson(cellsPath, other));
        awaitTask(c->loadWorkspace());
        QCOMPARE(cellValue(*c, row.key(), note->id()), QStringLiteral("别处"));
        // The kept cell has to give way to a newer version; if it went on covering the reply,
        // changes by others would stay hidden.
        QCOMPARE(cellVersion(*c, row.key(), note->id()), version + 1);
    }

    // A cell the backend took, whose reload came from the cache (read before the edit), shows in
    // a controller opened again and after a restart, offline, also days later on that date (the
    // copy older than the edit is still cached); an edit of it starts from the version the
    // backend gave it, and its replay is taken.
    void aSavedCellOutlivesTheController_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<int>("daysLater");
        QTest::newRow("sent, reopened") << "sent" << false << 0;
        QTest::newRow("sent, restarted") << "sent" << true << 0;
        QTest::newRow("replayed, restarted") << "replayed" << true << 0;
        QTest::newRow("sent, its date reopened four days later") << "sent" << false << 4;
        QTest::newRow("replayed, its date reopened after a restart four days later") << "replayed" << true << 4;
    }
    void aSavedCellOutlivesTheController()
    {
        QFETCH(QString, sent);
        QFETCH(bool, restart);
        QFETCH(int, daysLater);
        Fixture f;
        if (daysLater > 0) {
            // The grants held offline still allow the edit that many days later.
            f.auth.setSnapshotLifetimeSeconds((daysLater + 1) * 86'400);
            f.signIn(QStringLiteral("dc01"));
        }
        auto c = f.loaded();
        // The day of the sheet that is edited, kept because a controller opened four days later
        // starts on another date.
        const QDateTime editDay = c->date;
        const std::optional<DataCenterField> note = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(note && c->workspace);
        const DataCenterRow row = c->workspace->masterSheet()->rows().first();
        const qint64 version = (row.cellFor(note->id()) ? row.cellFor(note->id())->version() : 0) + 1;

        f.tick();
        if (sent == QLatin1String("sent")) {
            // This one fault is used up by the reload after the save, so the cached sheet stays
            // older than the edit.
            f.backend.injectFault(kWorkspacePath, TestFault::html(502)); // the reload reads the cache
            QVERIFY(awaitTask(c->saveCell(row, *note, QStringLiteral("保存"))));
            QCOMPARE(c->message, std::optional<QString>(QStringLiteral("单元格已保存")));
        } else {
            f.backend.stop();
            QVERIFY(awaitTask(c->saveCell(row, *note, QStringLiteral("保存"))));
            QVERIFY(f.backend.resume());
            // Kept in force and not used up by one request, so that no read after the replay can
            // bring the new value into the cache.
            f.backend.injectFault(kWorkspacePath, TestFault::html(502), FaultScope::Always);
            awaitTask(f.client->syncPending(true));
            QVERIFY(f.rows().isEmpty());
            QTRY_VERIFY(!c->loading); // the reload after the replay
            f.backend.clearFaults();
        }
        // The controller has bare pointers to the client and the session, so it is destroyed
        // before the restart.
        c.reset();
        f.backend.stop();
        // A day has 86,400,000,000 microseconds. Four of them are far beyond 32 bits, so the
        // constant is given the type long long.
        f.clock->setMicros(f.clock->nowMicros() + daysLater * 86'400'000'000LL);
        if (restart) {
            f.restart();
            f.waitReady();
        }
        c = f.loaded();
        // The saved cell belongs to the sheet of the earlier date, so that date has to be opened
        // again.
        if (daysLater > 0) awaitTask(c->setDate(editDay));
        QVERIFY2(!c->error, qPrintable(c->error.value_or(QString())));
        QCOMPARE(cellValue(*c, row.key(), note->id()), QStringLiteral("保存"));
        // The version has to survive together with the value. With the cached older one, the next
        // edit would start from the wrong base and be refused.
        QCOMPARE(cellVersion(*c, row.key(), note->id()), version);

        // Row and field are taken from the new controller, so the edit starts from what a user
        // would see after opening the page again.
        const std::optional<DataCenterRow> shown = rowOf(*c, row.key());
        const std::optional<DataCenterField> field = fieldOf(*c, TestBackendDataCenter::note);
        QVERIFY(shown && field);
        f.tick();
        QVERIFY(awaitTask(c->saveCell(*shown, *field, QStringLiteral("再改"))));
        const QList<SyncQueueEntry> queued = f.rows();
        QCOMPARE(queued.size(), 1);
        JSON_COMPARE(queued.first().body.value_or(Json::object()).value("baseVersion", Json()), Json(version));
        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));
        QVERIFY(f.rows().isEmpty());
        QCOMPARE(f.client->failedCount(), qint64(0));
        // One above the first edit: the second was accepted as following it directly.
        JSON_COMPARE(storedCell(f, row.key(), note->id()), (Json{{"value", "再改"}, {"version", version + 1}}));
    }

    void keylessRowsAreToldApartByTheirIds()
    {
        Fixture f;
        const auto c = f.controller();
        const Json field{{"id", 1}, {"key", "OUTPUT"}, {"type", "NUMBER"}};
        // Both rows have an empty key and the same value, 5. They differ only in their ids and the
        // ids of their cells, 10 and 20.
        const auto rawRow = [](qint64 id) {
            return Json{{"id", id}, {"key", ""}, {"cells", Json::array({Json{{"id", id * 10}, {"fieldId", 1}, {"value", "5"}, {"version", 1}}})}};
        };
        // Set by hand and not loaded. The table id 9 and the sheet id 8 have to be there, because
        // the path of the write is made from them.
        c->workspace = DataCenterWorkspace::fromJson(
            Json{{"workspace", Json{{"table", Json{{"id", 9}}}}},
                 {"masterSheet", Json{{"sheet", Json{{"id", 8}}}, {"fields", Json::array({field})},
                                      {"rows", Json::array({rawRow(1), rawRow(2)})}}}});
        QVERIFY(c->workspace->masterSheet());
        const DataCenterRow first = c->workspace->masterSheet()->rows().first();
        const DataCenterField output = c->workspace->masterSheet()->fields().first();
        f.backend.stop();
        QVERIFY(awaitTask(c->saveCell(first, output, QStringLiteral("7"))));
        const QList<DataCenterRow> rows = c->workspace->masterSheet()->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].id(), qint64(1));
        // If rows were matched by key alone, the two empty keys would be equal and the edit could
        // reach the second row or both.
        QCOMPARE(rows[0].cellFor(1)->value(), QStringLiteral("7"));
        QCOMPARE(rows[1].id(), qint64(2));
        QCOMPARE(rows[1].cellFor(1)->value(), QStringLiteral("5"));
    }
};

// Starts a core application without a GUI, whose event loop carries the timers and the network.
// The include after it brings in the meta-object code that Q_OBJECT needs for a class declared in
// a source file.
QTEST_GUILESS_MAIN(TestDataCenterController)
#include "tst_data_center_controller.moc"
