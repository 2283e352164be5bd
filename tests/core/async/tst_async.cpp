/*
 * Runs the async helpers on Qt's event loop: SingleFlight, which joins overlapping calls into one
 * run, startDetached and PageGuard. Small coroutines count their starts and then sleep, so a
 * second caller arrives while the first run is still suspended. The SingleFlight tests start their
 * tasks, drive them to the end with awaitTask and compare the counter with the results. Counters
 * and result lists are locals reached by pointer, so a test has to finish its tasks before it
 * returns.
 */
#include "core/async/async.h"
#include "support/await_task.h"

#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <array>
#include <chrono>
#include <stdexcept>

using namespace tavik;
using tavik::test::awaitTask;
using namespace std::chrono_literals;

namespace {

QCoro::Task<int> slowValue(int *calls, int value)
{
    // Counted before the first suspension, so the number tells how many runs started, not how many
    // ended.
    ++*calls;
    co_await QCoro::sleepFor(20ms);
    co_return value;
}

QCoro::Task<int> slowFailure(int *calls)
{
    ++*calls;
    co_await QCoro::sleepFor(10ms);
    throw std::runtime_error("boom");
}

QCoro::Task<QString> slowText(int *calls, QString text)
{
    ++*calls;
    co_await QCoro::sleepFor(20ms);
    co_return text;
}

QCoro::Task<> awaitTextInto(SingleFlight<QString> *flight, int *calls, QStringList *results)
{
    // The lambda is no coroutine: it calls slowText, whose frame keeps its own copy of the pointer
    // and the text, so the captures are not needed afterwards.
    QCoro::Task<QString> read = flight->run([calls] { return slowText(calls, QStringLiteral("/cache/images/pump-7.jpg")); });
    results->push_back(co_await std::move(read));
}

QCoro::Task<> awaitInto(SingleFlight<int> *flight, int *calls, int value, QList<int> *results)
{
    QCoro::Task<int> read = flight->run([calls, value] { return slowValue(calls, value); });
    results->push_back(co_await std::move(read));
}

} // namespace

class TestAsync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void concurrentCallersShareOneRun()
    {
        SingleFlight<int> flight;
        int calls = 0;
        QList<int> results;
        auto a = awaitInto(&flight, &calls, 1, &results);
        // QCoro tasks run at once up to their first suspension, so both callers have joined before
        // anything is awaited. The lambda with value 2 is not invoked, hence {1, 1} below.
        auto b = awaitInto(&flight, &calls, 2, &results);
        QVERIFY(flight.isRunning());
        awaitTask(std::move(a));
        awaitTask(std::move(b));
        QCOMPARE(calls, 1);
        QCOMPARE(results, QList<int>({1, 1}));
        QVERIFY(!flight.isRunning());
        // After the end, the next call starts afresh.
        QCOMPARE(awaitTask(flight.run([&calls] { return slowValue(&calls, 7); })), 7);
        QCOMPARE(calls, 2);
    }

    // A value that moving empties (a downloaded file's path) reaches every waiter whole.
    void everyWaiterGetsTheWholeValue()
    {
        SingleFlight<QString> flight;
        int calls = 0;
        QStringList results;
        auto a = awaitTextInto(&flight, &calls, &results);
        auto b = awaitTextInto(&flight, &calls, &results);
        auto c = awaitTextInto(&flight, &calls, &results);
        awaitTask(std::move(a));
        awaitTask(std::move(b));
        awaitTask(std::move(c));
        QCOMPARE(calls, 1);
        QCOMPARE(results, QStringList(3, QStringLiteral("/cache/images/pump-7.jpg")));
    }

    void failureReachesEveryWaiterAndDoesNotStick()
    {
        SingleFlight<int> flight;
        int calls = 0;
        auto first = flight.run([&calls] { return slowFailure(&calls); });
        auto second = flight.run([&calls] { return slowFailure(&calls); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(std::move(first)));
        // Awaited when the run has already failed, and it still has to throw.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(std::move(second)));
        QCOMPARE(calls, 1);
        QCOMPARE(awaitTask(flight.run([&calls] { return slowValue(&calls, 3); })), 3);
    }

    void synchronousCompletionIsShared()
    {
        SingleFlight<> flight;
        int calls = 0;
        // This lambda is itself a coroutine that uses its captures. It does not suspend, so it
        // ends while the lambda object still exists.
        awaitTask(flight.run([&calls]() -> QCoro::Task<> { ++calls; co_return; }));
        QCOMPARE(calls, 1);
        QVERIFY(!flight.isRunning());
    }

    void flightDestroyedWhileRunningIsSafe()
    {
        int calls = 0;
        // The flight dies when this lambda returns, while slowValue still sleeps; the caller's
        // task has to finish without it.
        QCoro::Task<int> pending = [&calls]() {
            SingleFlight<int> local;
            return local.run([&calls] { return slowValue(&calls, 5); });
        }();
        QCOMPARE(awaitTask(std::move(pending)), 5);
    }

    void detachedFailuresAreDropped()
    {
        int calls = 0;
        startDetached(slowFailure(&calls));
        // The throw comes after about 10 ms; 50 ms lets the loop reach it with nobody waiting.
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    // The guard fails when the page goes, or anything it was given that existed then (a client
    // deleted while its page stays); what was null at the start is not watched.
    void pageGuardSeesDeletion_data()
    {
        QTest::addColumn<int>("deleted"); // 0 the page, 1 the client, 2 the session
        QTest::newRow("page") << 0;
        QTest::newRow("client") << 1;
        QTest::newRow("session") << 2;
    }
    void pageGuardSeesDeletion()
    {
        QFETCH(int, deleted);
        std::array<QObject *, 3> objects{new QObject, new QObject, new QObject};
        PageGuard<QObject> guard(objects[0], {objects[1], nullptr, objects[2]});
        QVERIFY(bool(guard));
        delete objects[deleted];
        // Cleared so that the loop below deletes null, which does nothing, instead of the same
        // object twice.
        objects[deleted] = nullptr;
        QVERIFY(!guard);
        for (QObject *object : objects) delete object;
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
