// The offline store beside raw SQLite doing the same work: the same pragmas, one transaction and
// one prepared statement for the batch, JSON encoding and decoding included on both sides.
#include "core/offline/offline_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <memory>
#include <string>

using namespace tavik;

namespace {

// Times two jobs, writing a batch of rows and reading back one cached list, once through the store
// and once through hand-written SQL. The batch pair builds its map of rows before the loop, and
// the read pair stores a list of 100 such rows first, which keeps setup out of the figures. Each
// benchmark works in its own temporary directory and uses the same keys on each pass, so later
// passes replace rows instead of adding them. batchRows sizes the map and also scales the reported
// rows per second.
constexpr int batchRows = 10'000;

Json rowOfAboutOneKilobyte(int i)
{
    Json j = Json::object();
    j["id"] = i;
    // Adding 100000 keeps the number at six digits for the whole batch, EQ-100000 to EQ-109999, so
    // the code has the same length in each row.
    j["code"] = "EQ-" + std::to_string(100000 + i);
    j["name"] = "破碎机 " + std::to_string(i);
    j["status"] = "RUNNING";
    j["notes"] = std::string(900, 'x');
    return j;
}

QMap<QString, Json> batch()
{
    QMap<QString, Json> rows;
    // Each i gives a distinct key, so the map ends with exactly batchRows entries. QMap iterates
    // in key order, .../10 ahead of .../2, and the raw loop inserts in that order.
    for (int i = 0; i < batchRows; ++i)
        rows.insert(QStringLiteral("1::/api/v1/equipment/%1").arg(i), rowOfAboutOneKilobyte(i));
    return rows;
}

Json largeReply()
{
    Json list = Json::array();
    for (int i = 0; i < 100; ++i)
        list.push_back(rowOfAboutOneKilobyte(i));
    return list; // about 100 KB of JSON text
}

struct RawDatabase {
    sqlite3 *db = nullptr;
    explicit RawDatabase(const QString &path)
    {
        // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use it at
        // once.
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(
            db,
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
            "CREATE TABLE IF NOT EXISTS api_cache (cache_key TEXT PRIMARY KEY, payload TEXT NOT NULL, "
            "updated_at INTEGER NOT NULL, last_accessed_at INTEGER NOT NULL, "
            "payload_bytes INTEGER NOT NULL DEFAULT 0, cache_class TEXT NOT NULL DEFAULT 'STANDARD');",
            nullptr, nullptr, nullptr);
    }
    ~RawDatabase() { sqlite3_close_v2(db); }
};

void storeBatch(benchmark::State &state)
{
    QTemporaryDir dir;
    // dir is declared first and so destroyed last, which keeps the directory in place for the
    // store's whole life.
    OfflineStore store(OfflineStore::defaultDatabaseFactory(), [p = dir.path()] { return p; });
    const QMap<QString, Json> rows = batch();
    for (auto _ : state)
        QCoro::waitFor(store.cacheJsonBatch(rows));
    state.SetItemsProcessed(state.iterations() * batchRows);
}

void rawBatch(benchmark::State &state)
{
    QTemporaryDir dir;
    RawDatabase raw(dir.filePath("raw.db"));
    const QMap<QString, Json> rows = batch();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw.db,
                       "INSERT OR REPLACE INTO api_cache (cache_key, payload, updated_at, last_accessed_at, "
                       "payload_bytes, cache_class) VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (auto _ : state) {
        const qint64 now = Clock::system()->nowMillis();
        // One transaction around the loop means one synced commit per pass; without it each of the
        // 10,000 inserts would commit by itself.
        sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            const std::string text = dumpJson(it.value());
            // TRANSIENT makes SQLite copy the bytes during the call. The lengths are UTF-8 bytes,
            // not characters.
            sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 3, now);
            sqlite3_bind_int64(st, 4, now);
            sqlite3_bind_int64(st, 5, qint64(text.size()));
            sqlite3_bind_text(st, 6, "DETAIL", -1, SQLITE_STATIC);
            sqlite3_step(st);
            // A stepped statement must be reset before it can be bound again for the next row.
            sqlite3_reset(st);
        }
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * batchRows);
}

void storeRead(benchmark::State &state)
{
    QTemporaryDir dir;
    OfflineStore store(OfflineStore::defaultDatabaseFactory(), [p = dir.path()] { return p; });
    const Json reply = largeReply();
    state.counters["payload_bytes"] = double(dumpJson(reply).size());
    QCoro::waitFor(store.cacheJson("1::/api/v1/equipment", reply));
    for (auto _ : state) {
        auto hit = QCoro::waitFor(store.readCache("1::/api/v1/equipment"));
        benchmark::DoNotOptimize(hit);
    }
}

void rawRead(benchmark::State &state)
{
    QTemporaryDir dir;
    RawDatabase raw(dir.filePath("raw.db"));
    const std::string text = dumpJson(largeReply());
    sqlite3_stmt *put = nullptr;
    // The values fill the six columns by position, so the third parameter is payload_bytes, the
    // fifth column.
    sqlite3_prepare_v2(raw.db, "INSERT OR REPLACE INTO api_cache VALUES (?, ?, 0, 0, ?, 'STANDARD')", -1,
                       &put, nullptr);
    sqlite3_bind_text(put, 1, "k", -1, SQLITE_STATIC);
    sqlite3_bind_text(put, 2, text.data(), int(text.size()), SQLITE_STATIC);
    sqlite3_bind_int64(put, 3, qint64(text.size()));
    sqlite3_step(put);
    sqlite3_finalize(put);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw.db,
                       "UPDATE api_cache SET last_accessed_at = ? WHERE cache_key = ? RETURNING payload", -1,
                       &st, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, Clock::system()->nowMillis());
        sqlite3_bind_text(st, 2, "k", -1, SQLITE_STATIC);
        std::optional<Json> hit;
        // The column's pointer is valid only until the next step or reset, so the text is decoded
        // before the statement moves on.
        if (sqlite3_step(st) == SQLITE_ROW)
            hit = parseJson(std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                                             size_t(sqlite3_column_bytes(st, 0))));
        // Stepping past the last row completes the update before the reset.
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(hit);
    }
    sqlite3_finalize(st);
}

} // namespace

// Wall time is used so that waiting for work off the calling thread counts too.
BENCHMARK(storeBatch)->Name("cacheJsonBatch_10000x1KB/store")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rawBatch)
    ->Name("cacheJsonBatch_10000x1KB/raw_sqlite")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(storeRead)->Name("readCache_100KB/store")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(rawRead)->Name("readCache_100KB/raw_sqlite")->Unit(benchmark::kMicrosecond)->UseRealTime();
