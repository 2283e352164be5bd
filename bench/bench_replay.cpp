// Queue replay against the test backend on loopback, and an offline cached read.
#include "core/api/queue_test_fixture.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Times two client paths end to end: sending a queue of stored writes, and answering a read from
// the cache once the backend has stopped. Both start from a signed-in fixture and check that the
// intended path was taken, since a run that sent too few rows or stayed online would give a
// meaningless figure.
constexpr int kRows = 1'000;

Json replyOfAbout100Kilobytes()
{
    Json list = Json::array();
    for (int i = 0; i < 100; ++i)
        list.push_back(Json{{"id", i}, {"code", "EQ-" + std::to_string(100000 + i)}, {"name", "破碎机"},
                            {"notes", std::string(950, 'x')}});
    return list;
}

void replayPlainRows(benchmark::State &state)
{
    QueueTestFixture f;
    f.signInAndSettle();
    OfflineStore &store = f.client->offlineStore();
    // Signing in comes first because the snapshot is dereferenced here; its version and hash go
    // into each queued row.
    const auto &snapshot = *f.session->permissionSnapshot();
    for (auto _ : state) {
        // Queueing the rows is setup, so the clock stands still until the replay starts.
        state.PauseTiming();
        for (int i = 0; i < kRows; ++i)
            test::awaitTask(store.enqueue(f.userId(), QStringLiteral("POST"), QStringLiteral("/api/v1/work-feed/posts"),
                                          Json{{"seq", i}, {"text", "交接班记录"}}, snapshot.permissionVersion,
                                          snapshot.snapshotHash));
        // Earlier records are cleared so that the count checked below covers this pass alone.
        f.backend.clearJournal();
        f.queue.clear();
        state.ResumeTiming();
        test::awaitTask(f.client->syncPending(true));
        state.PauseTiming();
        if (f.queue.writes().size() != kRows) state.SkipWithError("not every row was sent");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void offlineCachedRead(benchmark::State &state)
{
    QueueTestFixture f;
    f.signInAndSettle();
    const QString path = QStringLiteral("/api/v1/equipment");
    const Json reply = replyOfAbout100Kilobytes();
    state.counters["payload_bytes"] = double(dumpJson(reply).size());
    // The reply is cached under the same path that the loop requests, before the backend stops.
    test::awaitTask(f.client->cacheLocalJson(path, reply));
    f.backend.stop(); // every read meets a refused connection and falls back to the cache
    for (auto _ : state) {
        Json value = test::awaitTask(f.client->getJson(path));
        benchmark::DoNotOptimize(value);
    }
    if (!f.client->isOffline()) state.SkipWithError("the read did not go offline");
}

} // namespace

// The row count in the name is plain text and does not follow kRows.
BENCHMARK(replayPlainRows)->Name("syncPending_1000_plain_rows")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(offlineCachedRead)->Name("getJson_offline_cached_100KB")->Unit(benchmark::kMicrosecond)->UseRealTime();
