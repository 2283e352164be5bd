// The offline store's opening after a crash and the cost of removing deleted cache content.
//
// BM_DeletePieces: 1,000 pieces of 64 KiB deleted in one transaction on a raw connection in WAL
// mode (no copy of the log meanwhile); argument 0 with the library's default (this build of SQLite
// zeroes every freed page: secure_delete=ON), 1 with secure_delete=FAST (the store's setting).
// Counters: log_bytes (the log after the deletion), delete_ms.
// BM_ClearFreePages: the same 1,000 pieces left by a write cut short, then the store opened: its
// first job, then the upkeep behind it (the pieces removed a few at a time, then the free pages
// filled with zeros and freed). Counters: first_job_ms, upkeep_ms (from the opening until the
// upkeep settled), written_bytes (what the process wrote meanwhile), log_bytes (the log's size).
//
// BM_FirstJobAfterKill: a child process stores a 100 MiB cache entry and is killed (SIGKILL) when
// it has stored `argument` percent of it; then the store opens the file and its first job (a queued
// write, then a read) is timed. BM_FirstJobAfterKillToday, the reference: the opening of before,
// the pieces no row names removed in one transaction with the library's default zeroing, then the
// same first job. Counters: first_job_ms, log_bytes_after_kill, log_bytes (the log's size once the
// pieces were removed: today after the removal's commit, now once the upkeep settled), pieces_left
// (pieces no row names after the kill), upkeep_ms (now: from the opening until the upkeep settled).
#include "core/offline/offline_store.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using namespace tavik;

namespace {

const char *const childVariable = "TAVIK_BENCH_OPENING_CHILD_DIR";
constexpr qint64 pieceBytes = 64 * 1024;
constexpr qint64 entryBytes = 100LL * 1024 * 1024;

using BenchClock = std::chrono::steady_clock;

double millisSince(BenchClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

qint64 writtenBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    return 0;
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
        sqlite3_free(error);
        std::abort();
    }
}

qint64 integer(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const qint64 value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return value;
}

// The removal the opening made before (one transaction, the connection's default zeroing).
const char *const removeStrayPiecesAtOnce = "DELETE FROM api_cache_piece WHERE NOT EXISTS (SELECT 1 FROM api_cache "
                                            "WHERE api_cache.cache_key = api_cache_piece.cache_key AND "
                                            "api_cache.generation = api_cache_piece.generation)";
const char *const countStrayPieces = "SELECT COUNT(*) FROM api_cache_piece WHERE NOT EXISTS (SELECT 1 FROM api_cache "
                                     "WHERE api_cache.cache_key = api_cache_piece.cache_key AND "
                                     "api_cache.generation = api_cache_piece.generation)";

// A store whose upkeep tells when it settled.
struct WatchedStore {
    explicit WatchedStore(const QString &folder)
        : store(OfflineStore::defaultDatabaseFactory(), [folder] { return folder; })
    {
        store.setUpkeepHook([settled = settled](bool done) { settled->store(done); });
    }
    void waitSettled()
    {
        while (!settled->load()) QThread::msleep(1);
    }
    std::shared_ptr<std::atomic<bool>> settled = std::make_shared<std::atomic<bool>>(false);
    OfflineStore store;
};

// A file of the store's schema holding 1,000 pieces of 64 KiB that no row names, the log copied.
QString fileWithStrayPieces(const QTemporaryDir &dir)
{
    QString path;
    {
        WatchedStore s(dir.path());
        test::awaitTask(s.store.enqueue(1, "POST", "/api/v1/x", Json::object(), 1, std::nullopt));
        s.waitSettled();
        path = s.store.databaseFilePath();
    }
    sqlite3 *db = openRaw(path);
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
             "INSERT INTO api_cache_piece SELECT '1::/gone', 1, i, randomblob(65536) FROM n");
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    return path;
}

void BM_DeletePieces(benchmark::State &state)
{
    const bool fast = state.range(0) != 0;
    double deleteMs = 0, logBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pieces.db"));
        sqlite3 *db = openRaw(path);
        exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=0;"
                 "CREATE TABLE api_cache_piece (cache_key TEXT NOT NULL, generation INTEGER NOT NULL, "
                 "piece INTEGER NOT NULL, bytes BLOB NOT NULL, PRIMARY KEY (cache_key, generation, piece));"
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
                 "INSERT INTO api_cache_piece SELECT '1::/gone', 1, i, randomblob(65536) FROM n;"
                 "PRAGMA wal_checkpoint(TRUNCATE);");
        if (fast) exec(db, "PRAGMA secure_delete=FAST");
        state.ResumeTiming();
        const auto start = BenchClock::now();
        exec(db, "BEGIN IMMEDIATE; DELETE FROM api_cache_piece; COMMIT");
        deleteMs += millisSince(start);
        state.PauseTiming();
        logBytes += double(fileSize(path + "-wal"));
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["delete_ms"] = deleteMs / double(state.iterations());
    state.counters["log_bytes"] = logBytes / double(state.iterations());
}

void BM_ClearFreePages(benchmark::State &state)
{
    double firstMs = 0, upkeepMs = 0, written = 0, logBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = fileWithStrayPieces(dir);
        state.ResumeTiming();
        const qint64 before = writtenBytes();
        const auto start = BenchClock::now();
        WatchedStore s(dir.path());
        test::awaitTask(s.store.pendingCount(1));
        firstMs += millisSince(start);
        s.waitSettled();
        upkeepMs += millisSince(start);
        written += double(writtenBytes() - before);
        logBytes += double(fileSize(path + "-wal"));
        sqlite3 *db = openRaw(path);
        if (integer(db, "SELECT COUNT(*) FROM api_cache_piece") != 0) state.SkipWithError("pieces left");
        sqlite3_close(db);
    }
    const double n = double(state.iterations());
    state.counters["first_job_ms"] = firstMs / n;
    state.counters["upkeep_ms"] = upkeepMs / n;
    state.counters["written_bytes"] = written / n;
    state.counters["log_bytes"] = logBytes / n;
}

// Runs the child until it stored `percent` of the entry, then kills it.
bool killDuringWrite(const QString &folder, int percent)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childVariable, folder);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted()) return false;
    const qint64 target = entryBytes / pieceBytes * percent / 100;
    QByteArray out;
    while (out.count('\n') < target + 1) { // "queued", then a line per piece
        if (!child.waitForReadyRead(120000)) return false;
        out += child.readAllStandardOutput();
    }
    child.kill();
    child.waitForFinished(120000);
    return true;
}

void firstJobAfterKill(benchmark::State &state, bool today)
{
    const int percent = int(state.range(0));
    double firstMs = 0, upkeepMs = 0, killLog = 0, logBytes = 0, left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        if (!killDuringWrite(dir.path(), percent)) {
            state.SkipWithError("the child did not write");
            break;
        }
        const QString path = QDir(dir.path()).filePath(OfflineStore::folderName() + QLatin1Char('/') +
                                                       OfflineStore::databaseFileName());
        killLog += double(fileSize(path + "-wal"));
        {
            // Counted on a copy: reading the file after the kill may copy the log.
            QTemporaryDir copyDir;
            for (const QString &suffix : {QString(), QStringLiteral("-wal")})
                QFile::copy(path + suffix, copyDir.filePath(QStringLiteral("c.db")) + suffix);
            sqlite3 *db = openRaw(copyDir.filePath(QStringLiteral("c.db")));
            left += double(integer(db, countStrayPieces));
            sqlite3_close(db);
        }
        state.ResumeTiming();
        const auto start = BenchClock::now();
        if (today) {
            sqlite3 *db = openRaw(path);
            exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=256");
            exec(db, "BEGIN IMMEDIATE");
            exec(db, removeStrayPiecesAtOnce);
            exec(db, "COMMIT");
            logBytes += double(fileSize(path + "-wal"));
            sqlite3_close(db); // the store opens its own, as before on the same thread
        }
        WatchedStore s(dir.path());
        test::awaitTask(s.store.enqueue(1, "POST", "/api/v1/x", Json{{"after", true}}, 1, std::nullopt));
        test::awaitTask(s.store.pendingCount(1));
        firstMs += millisSince(start);
        state.PauseTiming();
        if (!today) {
            s.waitSettled();
            upkeepMs += millisSince(start);
            logBytes += double(fileSize(path + "-wal"));
        }
        if (test::awaitTask(s.store.pendingCount(1)) != 4) state.SkipWithError("a queued write was lost");
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["first_job_ms"] = firstMs / n;
    state.counters["log_bytes_after_kill"] = killLog / n;
    state.counters["log_bytes"] = logBytes / n;
    state.counters["pieces_left"] = left / n;
    if (!today) state.counters["upkeep_ms"] = upkeepMs / n;
}

void BM_FirstJobAfterKill(benchmark::State &state)
{
    firstJobAfterKill(state, false);
}

void BM_FirstJobAfterKillToday(benchmark::State &state)
{
    firstJobAfterKill(state, true);
}

// Child mode: three queued writes, then a 100 MiB cache entry, a line printed per stored piece.
int runChild(const QString &folder)
{
    OfflineStore store(OfflineStore::defaultDatabaseFactory(), [folder] { return folder; });
    for (int i = 0; i < 3; ++i)
        test::awaitTask(store.enqueue(1, "POST", "/api/v1/x", Json{{"n", i}}, 1, std::nullopt));
    std::printf("queued\n");
    std::fflush(stdout);
    store.setQueuePassHook([] {
        std::printf("piece\n");
        std::fflush(stdout);
    });
    std::string text = "{\"t\":\"";
    text.append(size_t(entryBytes), 'x');
    text += "\"}";
    test::awaitTask(store.cacheText(QStringLiteral("1::/api/v1/large"), std::move(text), OfflineCacheClass::standard));
    return 0;
}

} // namespace

BENCHMARK(BM_DeletePieces)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClearFreePages)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstJobAfterKill)->Arg(30)->Arg(90)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstJobAfterKillToday)->Arg(30)->Arg(90)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childVariable)) return runChild(qEnvironmentVariable(childVariable));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
