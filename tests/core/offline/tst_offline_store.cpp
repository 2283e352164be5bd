/*
 * Runs the offline store against real SQLite files in temporary folders and checks what it leaves
 * there: rows, cache pieces, files on disk, and the order in which jobs ran. Most tests act
 * through the store's tasks, which a worker thread carries out, and then look at the result
 * through a second connection that sees only committed rows. A fake clock shared with the store
 * makes ages and retry waits exact, while hooks called during a running job let a test act in the
 * middle of it. The program also has a second role: with an environment variable set, it becomes a
 * writer process that the durability test starts and kills.
 */
#include "core/async/thread_sanitizer.h"
#include "core/offline/offline_store.h"
#include "core/offline/offline_worker.h"
#include "core/offline/sqlite_connection.h"
#include "core/time/clock.h"
#include "offline_test_util.h"
#include "support/await_task.h"
#include "support/test_waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <optional>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <cstdio>

using namespace tavik;
using test::awaitTask;
using testutil::openRaw;

namespace {

// Milliseconds in a day: 24 * 3,600 * 1,000. Ages in the cache and file tests are multiples of it,
// with one millisecond added to step just past a limit.
constexpr qint64 day = 86'400'000;
// Its presence turns this program into the writer of the durability test. The test sets it only in
// the child's environment, so the parent keeps running as the test program.
const char *const childModeVariable = "TAVIK_OFFLINE_STORE_CHILD_DIR";

// Fills the object one key at a time in the order given, which matters because texts are compared
// with their key order. A key listed twice would keep its first place and take the last value.
Json obj(std::initializer_list<std::pair<const std::string, Json>> items)
{
    // A default-made Json is null, so without this an empty list would give null instead of {}.
    Json j = Json::object();
    for (const auto &[k, v] : items)
        j[k] = v;
    return j;
}

// A store over a temporary application-support folder and a clock that moves when told.
struct Fixture {
    // Declared before the store, whose folder callback takes its path while the store is being
    // constructed. Members are destroyed in reverse order, so the store also goes before the
    // folder is deleted from under it.
    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Counts the openings made by the store. It is atomic because the factory runs on the worker's
    // thread while the tests read it from theirs, and shared so that the factory holds its own
    // reference.
    std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>>(0);
    // The count goes up before the database is opened, so an opening that fails is counted as
    // well. Connections made by raw() go straight to the default factory and leave the count
    // alone.
    OfflineStore store{[n = opens](const QString &path) {
                           ++*n;
                           return OfflineStore::defaultDatabaseFactory()(path);
                       },
                       [p = dir.path()] { return p; }, clock};

    // `cache_pieces`: the cache's pieces, without the zeros a clearing of free pages holds a while.
    std::unique_ptr<SqliteConnection> raw()
    {
        // A new connection for each call. A temporary view belongs to its connection, so it has to
        // be created every time, and it adds nothing to the schema in the store's file.
        auto c = openRaw(store.databaseFilePath());
        c->exec("CREATE TEMP VIEW IF NOT EXISTS cache_pieces AS SELECT * FROM api_cache_piece WHERE cache_key <> ''");
        return c;
    }
    // The connection lives only until the end of the expression, so no reader or lock stays behind
    // to disturb the store's next write.
    qint64 rawInteger(const std::string &sql) { return raw()->queryInteger(sql); }
    QString rawText(const std::string &sql)
    {
        // Declared before the statement so that it outlives it. Without a row the answer is a null
        // QString, which compares equal to an empty one: a check against QString() passes for a
        // missing row and for an empty text alike.
        auto c = raw();
        SqliteStatement st = c->prepare(sql);
        return st.step() ? st.text(0) : QString();
    }
    // Changes the file behind the store's back. Statements commit on their own here, so the
    // store's next job sees the new rows; the tests use this to shape sizes, lose pieces or
    // imitate what a crash leaves.
    void rawExec(const std::string &sql) { raw()->exec(sql.c_str()); }
    qint64 nowMs() const { return clock->nowMillis(); }
    // The first time a running job lets waiting queue jobs pass, a write is queued from the main
    // thread; at each pass, the queue's rows and the answer of `sql` are noted in `seen`.
    struct QueuePasses {
        // Queued calls aimed at this object run on the thread that created it, so a QueuePasses
        // has to be made on the test's thread, not inside the hook.
        QObject mainThread;
        // Empty until the first pass. It keeps the task of the write made there so that the test
        // can await it later and check the id it got.
        std::optional<QCoro::Task<qint64>> queued;
        // Appended to on the worker's thread and read by the test only after the awaited job has
        // ended. While it is empty, the hook knows it is at its first pass.
        std::vector<std::pair<qint64, qint64>> seen;
    };
    // The hook keeps a reference to `passes` and its own copy of `sql`, so `passes` must live as
    // long as the store may still call the hook.
    void watchQueuePasses(QueuePasses &passes, const std::string &sql)
    {
        store.setQueuePassHook([this, &passes, sql] {
            if (passes.seen.empty()) {
                // The worker waits on a standard lock rather than through a blocking queued call:
                // ThreadSanitizer sees the one, not the semaphore inside Qt.
                std::mutex m;
                // The lock, the condition and the flag are locals of the hook used by the main
                // thread through references. That works because the hook does not return before
                // the flag is set.
                std::condition_variable cv;
                bool queued = false;
                // Runs once the test's thread processes events, which it does while awaiting the
                // running job. If that thread blocked without an event loop, the worker would wait
                // here forever.
                QMetaObject::invokeMethod(&passes.mainThread, [this, &passes, &m, &cv, &queued] {
                    passes.queued.emplace(store.enqueue(1, "POST", "/api/v1/x", obj({{"v", 1}}), 1, std::nullopt));
                    const std::lock_guard lock(m);
                    queued = true;
                    // Notified with the lock held, so the worker cannot wake, leave the hook and
                    // destroy the condition while it is still being notified.
                    cv.notify_one();
                }, Qt::QueuedConnection);
                std::unique_lock lock(m);
                // The predicate covers a notification sent before the wait began, as well as a
                // wake-up without one.
                cv.wait(lock, [&queued] { return queued; });
            }
            // Noted before the waiting queue jobs run. The first entry therefore shows 0 queue
            // rows although a write has just been posted, and the second shows 1. Both counts come
            // from other connections, so work not yet committed does not appear in them.
            passes.seen.emplace_back(rawInteger("SELECT COUNT(*) FROM sync_queue"), rawInteger(sql));
        });
    }
    // SQLite orders these keys by their bytes and QStringList::sort by UTF-16 units. The keys
    // compared this way are plain ASCII, for which both orders agree, so a sorted list of expected
    // keys can be compared directly.
    QStringList cacheKeys()
    {
        auto c = raw();
        SqliteStatement st = c->prepare("SELECT cache_key FROM api_cache ORDER BY cache_key");
        QStringList keys;
        while (st.step())
            keys << st.text(0);
        return keys;
    }
};

// The cache key of a data-center workspace of user 1 (scope 3) on a business date.
QString workspaceKey(const QString &date, const char *shift = "DAY", qint64 userId = 1)
{
    // The user id fills %1 first; date and shift then fill %2 and %3 in a single step. For
    // ("2026-03-05", "NIGHT", 2) the key starts with "2::/api/v1/data-center/workspace?" and
    // carries businessDate=2026-03-05 and shift=NIGHT. Site, domain, scope and period are fixed,
    // so keys differ only by user, date and shift.
    return QStringLiteral("%1::/api/v1/data-center/workspace?siteId=1&domain=PLANT&productionScopeId=3"
                          "&businessDate=%2&shift=%3&period=TREE")
        .arg(userId)
        .arg(date, QLatin1String(shift));
}

// Gives the yyyy-MM-dd form used for the businessDate and anchor values in the cache keys, such as
// 2026-03-05.
QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// A file with the given content inside `folder`.
QString writeFile(const QString &folder, const QString &name, const QByteArray &content)
{
    // Creates missing parent folders too and succeeds when they already exist. A file that cannot
    // be opened ends the whole run, because the checks that follow would say nothing without it.
    // The content is flushed when the QFile goes out of scope on return.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    return path;
}

// Qt sets file times only on an open file. ReadWrite is used because, unlike WriteOnly alone, it
// does not empty the file.
void setModified(const QString &path, qint64 millis)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) ||
        !f.setFileTime(QDateTime::fromMSecsSinceEpoch(millis), QFileDevice::FileModificationTime))
        qFatal("cannot set the time of %s", qPrintable(path));
}

// JSON compared by its text, which also checks key order.
QString jtext(const std::optional<Json> &value)
{
    // No JSON text begins with "<", so a missing value cannot be mistaken for a stored one, not
    // even for a stored null.
    return value ? toQString(dumpJson(*value)) : QStringLiteral("<none>");
}

} // namespace

// Cache texts from this size on are stored in pieces of it.
constexpr size_t pieceBytes = 64 * 1024;

// A value whose text is at least `bytes` long (and shorter by less than one `fill`).
Json largeValue(size_t bytes, const std::string &fill)
{
    // The frame {"text":""} takes 11 bytes. For 65,536 bytes filled with "x", the loop stops at
    // 65,525 characters and the dumped text has exactly the size asked for. `fill` must not be
    // empty, or the loop would not end, and must need no JSON escaping, or the text would come out
    // longer than counted here.
    std::string text;
    const size_t around = std::string(R"({"text":""})").size();
    while (text.size() + around < bytes) text += fill;
    // Becomes an object, not an array, because its one element is a two-item list that starts with
    // a string.
    return Json{{"text", text}};
}

// Qt Test runs each private slot as a test, and one with a matching `_data` slot once per row of
// that table. Each test makes its own store or worker, so none depends on what another left or on
// their order.
class TestOfflineStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- opening and schema ----

    void touchesNothingUntilFirstOperation()
    {
        // Constructing the store and asking for its paths must not touch the disk, so the first
        // existence check comes before any operation. Empty batches are then shown to open
        // nothing. The count of pending rows is the first real operation, and it creates the
        // folder, the file and the schema.
        Fixture f;
        QCOMPARE(f.store.databaseFilePath(), f.dir.path() + "/tavik_ops/tavik_ops_offline.db");
        QCOMPARE(f.store.stagedAttachmentFolderPath(), f.dir.path() + "/tavik_ops/offline_attachments");
        QCOMPARE(f.store.downloadedAttachmentFolderPath(),
                 f.dir.path() + "/tavik_ops/downloaded_attachments");
        QVERIFY(!QFileInfo::exists(f.dir.path() + "/tavik_ops"));
        awaitTask(f.store.cacheJsonBatch({})); // an empty batch is no operation at all
        awaitTask(f.store.stageFiles({}));
        QVERIFY(!QFileInfo::exists(f.dir.path() + "/tavik_ops"));
        QCOMPARE(f.opens->load(), 0);

        QCOMPARE(awaitTask(f.store.pendingCount(1)), 0);
        QVERIFY(QFileInfo(f.store.databaseFilePath()).isFile());
        QCOMPARE(f.rawInteger("PRAGMA user_version"), 6);
        // WAL mode is recorded in the database file, so a connection opened later reports it too.
        QCOMPARE(f.rawText("PRAGMA journal_mode"), QStringLiteral("wal"));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                              "AND name = 'idx_sync_queue_status'"),
                 1);
    }

    void concurrentOperationsShareOneOpeningAndCloseReopens()
    {
        Fixture f;
        // Tasks start when they are created, so all five are posted before the first is awaited
        // and several can arrive while the database is still being opened. Ids 1 to 5 show that
        // they ran in the order of posting, and a count of 1 that they shared one connection.
        std::vector<QCoro::Task<qint64>> tasks;
        for (int i = 0; i < 5; ++i)
            tasks.push_back(f.store.enqueue(1, "POST", "/a", std::nullopt, 1, std::nullopt));
        QList<qint64> ids;
        for (auto &t : tasks)
            ids.push_back(awaitTask(std::move(t)));
        QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4, 5}));
        QCOMPARE(f.opens->load(), 1);

        // Closing does not end the store's use. The next operation opens the file again, which
        // raises the count to 2, and still finds the five rows.
        awaitTask(f.store.close());
        QCOMPARE(awaitTask(f.store.pendingCount(1)), 5);
        QCOMPARE(f.opens->load(), 2);
    }

    void failedOpeningIsRetriedByTheNextOperation()
    {
        QTemporaryDir dir;
        // Needs no atomic: the factory changes it during an awaited task, and the test reads it
        // after that task has ended.
        auto calls = std::make_shared<int>(0);
        OfflineStore store(
            [calls](const QString &path) -> sqlite3 * {
                // Only the first opening fails. Its exception comes out of the task that set it
                // off, and the store keeps no memory of the failure: the next operation calls the
                // factory again, which makes two calls, and gets id 1 from the new queue.
                if (++*calls == 1) throw OfflineDatabaseError(SQLITE_CANTOPEN, "locked out");
                return OfflineStore::defaultDatabaseFactory()(path);
            },
            [p = dir.path()] { return p; });
        QVERIFY_THROWS_EXCEPTION(OfflineDatabaseError, awaitTask(store.pendingCount(1)));
        QCOMPARE(awaitTask(store.enqueue(1, "POST", "/a", std::nullopt, 1, std::nullopt)), 1);
        QCOMPARE(*calls, 2);
    }

    void upgradesAVersionOneFile()
    {
        Fixture f;
        QDir().mkpath(f.store.rootFolderPath());
        {
            // The block closes this connection before the store opens the file, so the upgrade
            // meets no other user of it. The folder was made by hand above because the store
            // creates it only when it opens.
            auto c = openRaw(f.store.databaseFilePath());
            // The version 1 shape: cache rows without access time, size or class, queue rows
            // without last attempt or permission data, and no metadata table. user_version tells
            // the store which steps the file still needs.
            c->exec(
                "CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, payload TEXT NOT NULL, "
                "updated_at INTEGER NOT NULL);"
                "CREATE TABLE sync_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
                "method TEXT NOT NULL, path TEXT NOT NULL, body TEXT, created_at INTEGER NOT NULL, "
                "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, "
                "status TEXT NOT NULL DEFAULT 'PENDING');"
                "INSERT INTO api_cache VALUES ('7::/api/v1/equipment', '{\"name\":\"破碎机\"}', 1234);"
                "INSERT INTO sync_queue (user_id, method, path, body, created_at, status) "
                "VALUES (7, 'POST', '/api/v1/x', '{\"a\":1}', 99, 'FAILED');"
                "PRAGMA user_version = 1;");
        }
        // The text has 14 characters but 20 bytes: 11 ASCII ones and three characters of three
        // bytes each. A size taken with LENGTH on the text column would give 14, which the check
        // below would catch.
        const QByteArray payload = QStringLiteral("{\"name\":\"破碎机\"}").toUtf8();

        // The first operation, so it runs the upgrade. The failed row of user 7 has to come
        // through it.
        QCOMPARE(awaitTask(f.store.failedCount(7)), 1);
        QCOMPARE(f.rawInteger("PRAGMA user_version"), 6);
        // The upgrade copies the time of writing into the new access time. This has to be read
        // before readCache below, which stamps the row with the current time.
        QCOMPARE(f.rawInteger("SELECT last_accessed_at FROM api_cache"), 1234);
        QCOMPARE(f.rawInteger("SELECT payload_bytes FROM api_cache"),
                 payload.size()); // bytes, not characters
        QVERIFY(payload.size() > QString::fromUtf8(payload).size());
        QCOMPARE(f.rawText("SELECT cache_class FROM api_cache"), QStringLiteral("STANDARD"));
        // Indexes that SQLite makes by itself for a key have no SQL text and are left out. An
        // upgraded file thus has no index created by a statement, while a new file has
        // idx_sync_queue_status.
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
                 0);
        QCOMPARE(jtext(awaitTask(f.store.readCache("7::/api/v1/equipment"))->data), jtext(obj({{"name", "破碎机"}})));

        const QList<SyncQueueEntry> rows = awaitTask(f.store.allEntries(7));
        QCOMPARE(rows.size(), 1);
        // Columns added by the upgrade are null in old rows and have to be read as missing, not as
        // 0 or an empty text.
        QVERIFY(!rows[0].lastAttemptAt && !rows[0].permissionVersion && !rows[0].permissionSnapshotHash);
        QCOMPARE(jtext(rows[0].body), jtext(obj({{"a", 1}})));

        awaitTask(f.store.writeMetadata("offline-manifest::7", obj({{"EQUIPMENT", 3}})));
        QCOMPARE(jtext(awaitTask(f.store.readMetadata("offline-manifest::7"))), jtext(obj({{"EQUIPMENT", 3}})));
    }

    // ---- cache ----

    void readCacheStampsAccessOnly()
    {
        Fixture f;
        QVERIFY(!awaitTask(f.store.readCache("1::/missing")));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM api_cache"), 0);

        // Taken before the clock moves. Ninety seconds later the read may change only
        // last_accessed_at: the age of the data must still count from its writing, while the order
        // of removal follows the last use.
        const qint64 written = f.nowMs();
        awaitTask(f.store.cacheJson("1::/a", Json::array({1, "二", 3.0})));
        f.clock->advanceSeconds(90);
        const auto hit = awaitTask(f.store.readCache("1::/a"));
        QVERIFY(hit);
        QCOMPARE(jtext(hit->data), jtext(Json::array({1, "二", 3.0})));
        // The text form keeps 3.0 apart from 3, so the number comes back as a floating-point
        // value.
        QVERIFY(hit->data[2].is_number_float());
        QCOMPARE(f.rawInteger("SELECT updated_at FROM api_cache"), written);
        QCOMPARE(f.rawInteger("SELECT last_accessed_at FROM api_cache"), f.nowMs());
    }

    // A later write sets the class of its row, with one exception: a row that is CORE stays CORE
    // when an ordinary read stores it again, so a preloaded entry does not become removable
    // because somebody opened it.
    void cacheJsonReplacesTheRow_data()
    {
        QTest::addColumn<OfflineCacheClass>("first");
        QTest::addColumn<OfflineCacheClass>("second");
        QTest::addColumn<QString>("stored");
        QTest::newRow("standard then detail")
            << OfflineCacheClass::standard << OfflineCacheClass::detail << "DETAIL";
        QTest::newRow("transient then core")
            << OfflineCacheClass::transient << OfflineCacheClass::core << "CORE";
        QTest::newRow("core kept over standard")
            << OfflineCacheClass::core << OfflineCacheClass::standard << "CORE";
        QTest::newRow("core kept over transient")
            << OfflineCacheClass::core << OfflineCacheClass::transient << "CORE";
    }
    void cacheJsonReplacesTheRow()
    {
        QFETCH(OfflineCacheClass, first);
        QFETCH(OfflineCacheClass, second);
        QFETCH(QString, stored);
        Fixture f;
        awaitTask(f.store.cacheJson("k", obj({{"old", true}}), first));
        f.clock->advanceSeconds(5);
        const Json replacement = obj({{"名称", "球磨机"}});
        awaitTask(f.store.cacheJson("k", replacement, second));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM api_cache"), 1);
        QCOMPARE(f.rawText("SELECT cache_class FROM api_cache"), stored);
        // Both times move to the second write, five seconds after the first, even where the class
        // was kept.
        QCOMPARE(f.rawInteger("SELECT updated_at FROM api_cache"), f.nowMs());
        QCOMPARE(f.rawInteger("SELECT last_accessed_at FROM api_cache"), f.nowMs());
        // The size belongs to the new text and is counted in UTF-8 bytes: 22 here, of which the
        // two names take 6 and 9.
        QCOMPARE(f.rawInteger("SELECT payload_bytes FROM api_cache"), qint64(dumpJson(replacement).size()));
        QCOMPARE(jtext(awaitTask(f.store.readCache("k"))->data), jtext(replacement));
    }

    void cacheJsonBatchWritesDetailRowsInOneGo()
    {
        Fixture f;
        // This CORE row is in the batch as well. Unlike cacheJson, a batch makes its rows DETAIL
        // even where they were CORE, so the count below expects 51: the fifty new rows and this
        // one.
        awaitTask(f.store.cacheJson("1::/b", "old", OfflineCacheClass::core));
        QMap<QString, Json> batch;
        for (int i = 0; i < 50; ++i)
            batch.insert(QStringLiteral("1::/r/%1").arg(i), obj({{"id", i}}));
        batch.insert("1::/b", "新");
        f.clock->advanceSeconds(1);
        awaitTask(f.store.cacheJsonBatch(batch));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM api_cache"), 51);
        QCOMPARE(
            f.rawInteger("SELECT COUNT(*) FROM api_cache WHERE cache_class = 'DETAIL' AND updated_at = " +
                         std::to_string(f.nowMs()) + " AND last_accessed_at = updated_at"),
            51);
        QCOMPARE(f.rawInteger("SELECT payload_bytes FROM api_cache WHERE cache_key = '1::/b'"),
                 5); // "新" quoted
        QCOMPARE(jtext(awaitTask(f.store.readCache("1::/r/42"))->data), jtext(obj({{"id", 42}})));
    }

    // A write is stored in the order its value was taken (its ticket), not the order it reaches
    // the worker: an older reply dumped slowly never replaces what a later write stored.
    void cacheWritesKeepTheOrderOfTheirValues_data()
    {
        QTest::addColumn<QString>("later");
        QTest::newRow("reply") << "reply";
        QTest::newRow("local value") << "json";
        QTest::newRow("built value") << "built";
        QTest::newRow("handed over") << "handed";
        QTest::newRow("batch") << "batch";
    }
    void cacheWritesKeepTheOrderOfTheirValues()
    {
        QFETCH(QString, later);
        Fixture f;
        awaitTask(f.store.cacheJson("1::/w", "first", OfflineCacheClass::standard));
        // Taken before the newer value but used only after that value is stored. The other kinds
        // of write below are given no ticket and count from their own call, so each of them is
        // newer than this one. The comparison is made per key, which is why the same old ticket is
        // still accepted for "1::/other".
        const qint64 older = f.store.cacheWriteTicket();
        const Json newer = obj({{"v", 2}});
        if (later == QLatin1String("reply"))
            awaitTask(f.store.cacheText("1::/w", dumpJson(newer), OfflineCacheClass::standard, f.store.cacheWriteTicket()));
        else if (later == QLatin1String("json"))
            awaitTask(f.store.cacheJson("1::/w", newer));
        else if (later == QLatin1String("built"))
            awaitTask(f.store.cacheJsonFrom("1::/w", [newer] { return newer; }, OfflineCacheClass::standard));
        else if (later == QLatin1String("handed"))
            awaitTask(f.store.cacheJsonHandedOver("1::/w", newer, OfflineCacheClass::standard));
        else
            awaitTask(f.store.cacheJsonBatch(QMap<QString, Json>{{"1::/w", newer}}));

        // The older value arrives last: skipped for its key, stored for another.
        awaitTask(f.store.cacheText("1::/w", dumpJson(obj({{"v", 1}})), OfflineCacheClass::standard, older));
        awaitTask(f.store.cacheText("1::/other", dumpJson(obj({{"v", 1}})), OfflineCacheClass::standard, older));
        QCOMPARE(jtext(awaitTask(f.store.readCache("1::/w"))->data), jtext(newer));
        QCOMPARE(jtext(awaitTask(f.store.readCache("1::/other"))->data), jtext(obj({{"v", 1}})));
    }

    // ---- large cache entries ----

    void largeEntryIsStoredInPiecesAndRoundTrips()
    {
        Fixture f;
        // The filling repeats every 15 bytes with characters of three, two and one bytes. After
        // the 9 bytes in front of it, the first 64 KiB mark lies 7 bytes into a round, inside a
        // three-byte character. Reading the text back whole therefore depends on joining bytes,
        // not decoded strings.
        const Json first = largeValue(3 * pieceBytes + 123, "离线数据é-");
        const std::string firstText = dumpJson(first);
        awaitTask(f.store.cacheJson("1::/w", first, OfflineCacheClass::core));
        // Three full pieces and a short tail. The lengths of the blobs add up to the size of the
        // text, and the row itself keeps an empty payload along with the full size in
        // payload_bytes.
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 4);
        QCOMPARE(f.rawInteger("SELECT SUM(LENGTH(bytes)) FROM cache_pieces"), qint64(firstText.size()));
        QCOMPARE(f.rawInteger("SELECT payload_bytes FROM api_cache"), qint64(firstText.size()));
        QCOMPARE(f.rawInteger("SELECT LENGTH(payload) FROM api_cache"), 0);
        QVERIFY(dumpJson(awaitTask(f.store.readCache("1::/w"))->data) == firstText);

        // Another large text takes its place (CORE kept), then a small one; old pieces go.
        const std::string secondText = dumpJson(largeValue(2 * pieceBytes + 1, "数据"));
        // Just over two pieces, so three are expected. A count of seven would mean the four old
        // ones had stayed beside them. The write asks for STANDARD, but the row remains CORE.
        awaitTask(f.store.cacheText("1::/w", secondText, OfflineCacheClass::standard));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 3);
        QCOMPARE(f.rawText("SELECT cache_class FROM api_cache"), QStringLiteral("CORE"));
        QVERIFY(dumpJson(awaitTask(f.store.readCache("1::/w"))->data) == secondText);
        awaitTask(f.store.cacheJson("1::/w", obj({{"small", true}})));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 0);
        QCOMPARE(jtext(awaitTask(f.store.readCache("1::/w"))->data), jtext(obj({{"small", true}})));
    }

    // Texts at the edges of a piece, ready or made on the worker: a shorter one stays in its row, a
    // longer one is in pieces, none of them empty, and each reads back whole.
    void entriesAtThePieceEdges_data()
    {
        // The one-byte filling makes the sizes exact. 65,535 bytes stay in the row, 65,536 make
        // one piece and 65,537 make two. An exact multiple, 131,072, gives two pieces and no empty
        // third.
        QTest::addColumn<int>("bytes");
        QTest::addColumn<qint64>("pieces");
        QTest::newRow("one short") << int(pieceBytes - 1) << qint64(0);
        QTest::newRow("one piece") << int(pieceBytes) << qint64(1);
        QTest::newRow("one over") << int(pieceBytes + 1) << qint64(2);
        QTest::newRow("two pieces") << int(2 * pieceBytes) << qint64(2);
    }
    void entriesAtThePieceEdges()
    {
        QFETCH(int, bytes);
        QFETCH(qint64, pieces);
        const Json value = largeValue(size_t(bytes), "x");
        const std::string text = dumpJson(value);
        QCOMPARE(text.size(), size_t(bytes));
        // Once with a text that is ready and once with a value whose text is made on the worker;
        // both ways must cut it alike. The counts cover the whole table, so each way gets a new
        // store.
        for (const bool made : {false, true}) {
            Fixture f;
            if (made) awaitTask(f.store.cacheJson("1::/w", value));
            else awaitTask(f.store.cacheText("1::/w", text, OfflineCacheClass::standard));
            QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), pieces);
            QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces WHERE LENGTH(bytes) = 0"), 0);
            QCOMPARE(f.rawInteger("SELECT payload_bytes FROM api_cache"), qint64(bytes));
            QCOMPARE(f.rawInteger("SELECT LENGTH(payload) FROM api_cache"), pieces ? 0 : qint64(bytes));
            QVERIFY(dumpJson(awaitTask(f.store.readCache("1::/w"))->data) == text);
        }
    }

    // An entry whose chain lost a piece reads as a miss, wherever the gap is.
    void entryWithAPieceMissingIsAMiss_data()
    {
        // A lost last piece is the least visible case: the numbers 0 and 1 still follow on without
        // a gap, so numbering alone would not show that the entry is incomplete.
        QTest::addColumn<int>("lost");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 1;
        QTest::newRow("last") << 2;
    }
    void entryWithAPieceMissingIsAMiss()
    {
        QFETCH(int, lost);
        Fixture f;
        awaitTask(f.store.cacheJson("1::/w", largeValue(2 * pieceBytes + 7, "z"), OfflineCacheClass::standard));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 3);
        f.rawExec("DELETE FROM api_cache_piece WHERE piece = " + std::to_string(lost));
        QVERIFY(!awaitTask(f.store.readCache("1::/w")));
    }

    void piecesGoWithTheirRow_data()
    {
        // `kept` tells whether the key can still be read afterwards. The batch stores a small
        // value under the same key, so the row lives on while its pieces go.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("kept");
        QTest::newRow("age limit") << "optimize" << false;
        QTest::newRow("clear") << "clear" << false;
        QTest::newRow("batch replaces") << "batch" << true;
    }
    void piecesGoWithTheirRow()
    {
        QFETCH(QString, action);
        QFETCH(bool, kept);
        Fixture f;
        // DETAIL, because that class is removed by its age limit of 30 days and by clearing alike.
        // One byte over a piece gives two pieces.
        awaitTask(f.store.cacheJson("1::/w", largeValue(pieceBytes + 1, "x"), OfflineCacheClass::detail));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 2);
        // Thirty-one days, one more than the limit. Clearing and the batch do not depend on it.
        f.clock->advanceSeconds(31 * 86'400);
        if (action == "optimize")
            awaitTask(f.store.optimizeCache());
        else if (action == "clear")
            awaitTask(f.store.clearRecoverableCache());
        else
            awaitTask(f.store.cacheJsonBatch({{"1::/w", obj({{"n", 1}})}}));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 0);
        const auto read = awaitTask(f.store.readCache("1::/w"));
        QCOMPARE(bool(read), kept);
        if (kept) QCOMPARE(jtext(read->data), jtext(obj({{"n", 1}})));
    }

    // A queue job posted while a large cache write runs is done before that write ends.
    void queueJobRunsBetweenThePiecesOfACacheWrite()
    {
        Fixture f;
        Fixture::QueuePasses passes; // queue rows, cache rows at each pass
        f.watchQueuePasses(passes, "SELECT COUNT(*) FROM api_cache");
        // Four full pieces and one byte, so five pieces and five passes.
        const std::string text = dumpJson(largeValue(4 * pieceBytes + 1, "y"));
        awaitTask(f.store.cacheText("1::/w", text, OfflineCacheClass::standard));
        const auto &seen = passes.seen;
        QCOMPARE(seen.size(), size_t(5)); // once after each piece
        QCOMPARE(seen[0], std::make_pair(qint64(0), qint64(0)));
        // The cache row is still absent after the last piece. It is written once the pieces are
        // complete, so a reader finds the entry whole or not at all.
        for (size_t i = 1; i < seen.size(); ++i)
            QCOMPARE(seen[i], std::make_pair(qint64(1), qint64(0))); // queued, cache row not yet written
        QVERIFY(passes.queued);
        QCOMPARE(awaitTask(std::move(*passes.queued)), 1);
        QVERIFY(dumpJson(awaitTask(f.store.readCache("1::/w"))->data) == text);
    }

    // A large entry is read a piece at a time, and a queue job posted meanwhile runs between them.
    void queueJobRunsBetweenThePiecesOfACacheRead()
    {
        Fixture f;
        const std::string text = dumpJson(largeValue(4 * pieceBytes + 1, "读"));
        awaitTask(f.store.cacheText("1::/w", text, OfflineCacheClass::standard));
        Fixture::QueuePasses passes; // queue rows, pieces at each pass
        // Set after the write, so only the passes of the read are noted. The piece count stays at
        // 5 throughout, as reading removes nothing.
        f.watchQueuePasses(passes, "SELECT COUNT(*) FROM cache_pieces");
        QVERIFY(dumpJson(awaitTask(f.store.readCache("1::/w"))->data) == text);
        QCOMPARE(passes.seen, (std::vector<std::pair<qint64, qint64>>{{0, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}}));
        QVERIFY(passes.queued);
        QCOMPARE(awaitTask(std::move(*passes.queued)), 1);
    }

    // Every kind of large cache write lets a queue job posted meanwhile run before it ends: an entry
    // after each of its pieces, also while a value's text is still being made on the worker (it is
    // made a piece at a time), a batch between its transactions.
    void queueJobRunsDuringEveryLargeCacheWrite_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("text") << "text";
        QTest::newRow("json") << "json";
        QTest::newRow("built") << "built";
        QTest::newRow("handed over") << "handed";
        QTest::newRow("batch") << "batch";
    }
    void queueJobRunsDuringEveryLargeCacheWrite()
    {
        QFETCH(QString, write);
        Fixture f;
        Fixture::QueuePasses passes; // queue rows, cache rows * 1000 + pieces at each pass
        // Two counts packed into one number: 3 means no row and three pieces, 12000 means twelve
        // rows and no piece. This holds as long as there are fewer than 1,000 pieces.
        f.watchQueuePasses(passes,
                           "SELECT (SELECT COUNT(*) FROM api_cache) * 1000 + (SELECT COUNT(*) FROM cache_pieces)");
        const Json value = largeValue(4 * pieceBytes + 1, "数据");
        QMap<QString, Json> batch;
        // Forty values of 8 KiB stay below a piece each, so a batch is judged by its rows alone.
        // The numbers are padded to two digits, "00" to "39".
        for (int i = 0; i < 40; ++i)
            batch.insert(QStringLiteral("1::/w/%1").arg(i, 2, 10, QLatin1Char('0')), largeValue(pieceBytes / 8, "x"));
        if (write == QLatin1String("text"))
            awaitTask(f.store.cacheText("1::/w", dumpJson(value), OfflineCacheClass::standard));
        else if (write == QLatin1String("json"))
            awaitTask(f.store.cacheJson("1::/w", value));
        else if (write == QLatin1String("built"))
            awaitTask(f.store.cacheJsonFrom("1::/w", [value] { return value; }, OfflineCacheClass::standard));
        else if (write == QLatin1String("handed"))
            QVERIFY(dumpJson(awaitTask(f.store.cacheJsonHandedOver("1::/w", value, OfflineCacheClass::standard)))
                    == dumpJson(value));
        else
            awaitTask(f.store.cacheJsonBatch(batch));
        const qint64 cacheRows = write == QLatin1String("batch") ? batch.size() : 1;

        const auto &seen = passes.seen;
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.front().first, 0);
        QCOMPARE(seen.back().first, 1); // the queued write stored while the cache write went on
        // For a single entry this means that no row exists at the last pass; for the batch, that
        // fewer than forty rows are committed. Either way the queued write was stored before the
        // cache write had finished.
        QVERIFY(seen.back().second / 1000 < cacheRows); // the write went on after it
        if (write != QLatin1String("batch")) {
            // One pass after each of the five pieces: no queued write waits for more than one
            // piece's making and writing.
            QCOMPARE(seen.size(), size_t(5));
            // Exact equality also shows that the cache row is not there yet, because a row would
            // add 1,000 to the number.
            for (size_t i = 0; i < seen.size(); ++i)
                QCOMPARE(seen[i].second, qint64(i + 1));
        }
        QVERIFY(passes.queued);
        QCOMPARE(awaitTask(std::move(*passes.queued)), 1);
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM sync_queue"), 1);
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM api_cache"), cacheRows);
        if (write == QLatin1String("batch")) {
            for (auto it = batch.cbegin(); it != batch.cend(); ++it)
                QCOMPARE(jtext(awaitTask(f.store.readCache(it.key()))->data), jtext(it.value()));
        } else {
            QVERIFY(dumpJson(awaitTask(f.store.readCache("1::/w"))->data) == dumpJson(value));
        }
    }

    // A cache write far longer than the log's copy threshold leaves the log short (the copies run
    // beside it and it waits for them), a queue write made meanwhile is stored, and all of it is in
    // the file once the store is closed.
    void largeCacheWriteKeepsTheLogShort()
    {
        Fixture f;
        OfflineStore &store = f.store;
        QObject mainThread;
        std::optional<QCoro::Task<qint64>> queued;
        store.setQueuePassHook([&] {
            // Later passes return at once, so a single write is queued during the whole cache
            // write.
            if (queued) return;
            std::mutex m;
            std::condition_variable cv;
            bool posted = false;
            QMetaObject::invokeMethod(&mainThread, [&] {
                queued.emplace(store.enqueue(1, "POST", "/api/v1/x", obj({{"v", 1}}), 1, std::nullopt));
                const std::lock_guard lock(m);
                posted = true;
                cv.notify_one();
            }, Qt::QueuedConnection);
            std::unique_lock lock(m);
            cv.wait(lock, [&posted] { return posted; });
        });
        // 192 pieces are 12 MiB. If the log were copied into the database only at the end, it
        // would have to hold at least the whole text, so the limit of half the text below can be
        // met only by copying while the write goes on.
        const std::string text = dumpJson(largeValue(192 * pieceBytes, "长"));
        awaitTask(store.cacheText("1::/w", text, OfflineCacheClass::standard));
        // The hook refers to locals of this function, which are destroyed before the store in `f`,
        // so it is taken off once it has done its part.
        store.setQueuePassHook({});
        QVERIFY(queued);
        QCOMPARE(awaitTask(std::move(*queued)), 1);
        const QString log = store.databaseFilePath() + QStringLiteral("-wal");
        QVERIFY2(QFileInfo(log).size() < qint64(text.size()) / 2, qPrintable(QString::number(QFileInfo(log).size())));

        awaitTask(store.close());
        QVERIFY(!QFileInfo::exists(log)); // every connection closed, the last one copied it all
        QCOMPARE(openRaw(store.databaseFilePath())->queryInteger("SELECT COUNT(*) FROM sync_queue"), 1);
        // Reading opens the closed store again, so the entry comes from the database file and not
        // from anything kept in memory.
        QVERIFY(dumpJson(awaitTask(store.readCache("1::/w"))->data) == text);
    }

    // A piece-wise write cut short leaves the old entry whole; its pieces go at the next opening.
    void interruptedLargeWriteKeepsTheOldEntry()
    {
        Fixture f;
        const std::string oldText = dumpJson(largeValue(pieceBytes + 5, "旧"));
        awaitTask(f.store.cacheText("1::/w", oldText, OfflineCacheClass::core));
        auto passes = std::make_shared<std::atomic<int>>(0);
        // Throws at the second pass, when two new pieces are already committed. The exception
        // leaves the worker through the awaited task. The row still names the old generation, so
        // readers do not see the new pieces stored beside the old ones under the same key.
        f.store.setQueuePassHook([passes] {
            if (++*passes == 2) throw std::runtime_error("cut short");
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(f.store.cacheText("1::/w", dumpJson(largeValue(3 * pieceBytes, "新")),
                                                             OfflineCacheClass::standard)));
        f.store.setQueuePassHook({});
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 4); // 2 old, 2 of the cut write
        QVERIFY(dumpJson(awaitTask(f.store.readCache("1::/w"))->data) == oldText);

        // The next read opens the store again, and that opening sets off the removal of the two
        // stray pieces. It goes on after the read has been answered, so the count is polled
        // instead of checked once.
        awaitTask(f.store.close());
        QVERIFY(dumpJson(awaitTask(f.store.readCache("1::/w"))->data) == oldText);
        QTRY_COMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 2); // removed behind the read
        QCOMPARE(f.rawText("SELECT cache_class FROM api_cache"), QStringLiteral("CORE"));
    }

    // After a crash that left many pieces no row names (a rewrite cut short, a first write cut
    // short, old pieces not yet removed, a clearing of free pages cut short), the opening answers
    // its first read and queued write before any of them is removed, keeps every queued write, and
    // removes them behind, a few at a time.
    void openingAfterACrashAnswersBeforeTheCleanup()
    {
        QTemporaryDir dir;
        const QString oldText = QString::fromStdString(dumpJson(largeValue(pieceBytes + 9, "旧")));
        const std::string keptText = dumpJson(largeValue(2 * pieceBytes + 3, "留"));
        QList<qint64> queued;
        {
            // The block ends this store and its connection before the file is shaped by hand. Its
            // two writes to one key leave generation 2 as the live one, with three pieces.
            OfflineStore before(OfflineStore::defaultDatabaseFactory(), [p = dir.path()] { return p; });
            for (int i = 0; i < 5; ++i)
                queued << awaitTask(before.enqueue(1, "POST", "/api/v1/x", obj({{"n", i}}), 1, std::nullopt));
            awaitTask(before.cacheText("1::/kept", oldText.toStdString(), OfflineCacheClass::standard));
            awaitTask(before.cacheText("1::/kept", keptText, OfflineCacheClass::standard)); // generation 2
        }
        const QString dbPath = QDir(dir.path()).filePath(OfflineStore::folderName() + "/" + OfflineStore::databaseFileName());
        constexpr int perKind = 30;
        {
            auto raw = openRaw(dbPath);
            // Thirty numbers times four kinds make 120 stray pieces of 8 KiB. Generation 3 of
            // "1::/kept" stands for a rewrite cut short, generation 1 for old pieces not yet
            // removed, "1::/gone" for a first write that never got its row, and the empty key for
            // a clearing cut short. With the three live pieces the table holds 123.
            raw->exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29) "
                      "INSERT INTO api_cache_piece SELECT k.key, k.gen, n.i, randomblob(8192) FROM n, "
                      "(SELECT '1::/kept' AS key, 3 AS gen UNION ALL SELECT '1::/kept', 1 UNION ALL "
                      "SELECT '1::/gone', 1 UNION ALL SELECT '', 0) AS k");
            QCOMPARE(raw->queryInteger("SELECT COUNT(*) FROM api_cache_piece"), 4 * perKind + 3);
        }
        // Everything except the live generation. Each call opens its own connection, because it is
        // used both from the hook on the worker's side and from the test's thread.
        const auto strays = [&] {
            return openRaw(dbPath)->queryInteger("SELECT COUNT(*) FROM api_cache_piece WHERE NOT (cache_key = "
                                                 "'1::/kept' AND generation = 2)");
        };

        // The opening waits until both first jobs are posted; the upkeep notes what its first step
        // finds and holds its second until the test has looked.
        auto openGate = std::make_shared<std::atomic<bool>>(false);
        // Shared by the upkeep hook and the test, with `m` guarding its fields. The counts start
        // at -1, so a first step that did not happen cannot pass for one that found nothing.
        struct Upkeep {
            std::mutex m;
            std::condition_variable cv;
            int steps = 0;
            bool released = false;
            bool settled = false;
            qint64 rowsAtFirst = -1;
            qint64 straysAtFirst = -1;
        };
        auto upkeep = std::make_shared<Upkeep>();
        // Holds the opening back until the test has posted both jobs. The loop occupies the
        // worker's thread, so the test's thread stays free to post them.
        OfflineStore store([openGate](const QString &path) {
            while (!openGate->load()) std::this_thread::yield();
            return OfflineStore::defaultDatabaseFactory()(path);
        }, [p = dir.path()] { return p; });
        store.setUpkeepHook([upkeep, &strays, dbPath](bool settled) {
            std::unique_lock lock(upkeep->m);
            if (settled) {
                upkeep->settled = true;
                return;
            }
            if (++upkeep->steps == 1) {
                upkeep->rowsAtFirst = openRaw(dbPath)->queryInteger("SELECT COUNT(*) FROM sync_queue");
                upkeep->straysAtFirst = strays();
            } else if (upkeep->steps == 2) {
                // Waiting gives up the lock, so the test can still take it to read the counts and
                // to set `released`.
                upkeep->cv.wait(lock, [&] { return upkeep->released; });
            }
        });
        QCoro::Task<std::optional<CachedJson>> read = store.readCache("1::/kept");
        QCoro::Task<qint64> enqueued = store.enqueue(1, "POST", "/api/v1/x", obj({{"n", 5}}), 1, std::nullopt);
        // Opened only after both jobs are posted. Earlier, the upkeep could begin before the
        // second of them was in line, and the six rows expected at its first step would not be
        // certain.
        openGate->store(true);
        QVERIFY(dumpJson(awaitTask(std::move(read))->data) == keptText);
        queued << awaitTask(std::move(enqueued));
        {
            std::lock_guard lock(upkeep->m);
            QCOMPARE(upkeep->rowsAtFirst, 6);              // both first jobs were done before it began
            QCOMPARE(upkeep->straysAtFirst, 4 * perKind);
        }
        QCOMPARE(strays(), 4 * perKind); // still under way
        {
            std::lock_guard lock(upkeep->m);
            upkeep->released = true;
        }
        upkeep->cv.notify_all();
        // The lambda takes the lock for a moment at each try. Between tries the macro processes
        // events, so the store's work can go on.
        QTRY_VERIFY([&] {
            std::lock_guard lock(upkeep->m);
            return upkeep->settled;
        }());
        QCOMPARE(openRaw(dbPath)->queryInteger("SELECT COUNT(*) FROM api_cache_piece WHERE cache_key <> ''"), 3);
        QCOMPARE(strays(), 0);
        // 120 strays in more than 30 steps means that fewer than four go per step on average,
        // which leaves room for other jobs between the steps.
        QVERIFY(upkeep->steps > 4 * perKind / 4); // a few pieces per step
        QList<qint64> stored;
        for (const SyncQueueEntry &e : awaitTask(store.allEntries(1)))
            stored << e.id;
        // The five ids from before the crash and the one queued during the opening, in their order
        // of queueing.
        QCOMPARE(stored, queued);
        QVERIFY(dumpJson(awaitTask(store.readCache("1::/kept"))->data) == keptText);
        awaitTask(store.close());
        auto raw = openRaw(dbPath);
        // Counted in the table itself, not only over non-empty keys, so the zeros written while
        // clearing free pages must be gone as well.
        QCOMPARE(raw->queryInteger("SELECT COUNT(*) FROM api_cache_piece"), 3);
        SqliteStatement check = raw->prepare("PRAGMA integrity_check");
        QVERIFY(check.step());
        QCOMPARE(check.text(0), QStringLiteral("ok"));
    }

    // Deleted cache content is not left readable in the file, however it went: the free pages it
    // leaves are cleared behind the other jobs.
    void deletedContentIsCleared_data()
    {
        QTest::addColumn<QString>("removal");
        QTest::newRow("replaced by a new entry") << "replace";
        QTest::newRow("replaced by a small value") << "small";
        QTest::newRow("cache cleared") << "clear";
        QTest::newRow("left by a write cut short") << "crash";
    }
    void deletedContentIsCleared()
    {
        QFETCH(QString, removal);
        Fixture f;
        auto settled = std::make_shared<std::atomic<bool>>(false);
        // The hook gets false while upkeep is at work and true when nothing is left to do, so the
        // flag follows the latest call.
        f.store.setUpkeepHook([settled](bool done) { settled->store(done); });
        const QByteArray mark = "Kx9-secret-Qz7"; // occurs nowhere else in the file
        // Searches the raw bytes, because a query would not show what remains in free pages.
        // Closing first brings the log's content into the database file. The next operation opens
        // the store again.
        const auto fileHolds = [&f](const QByteArray &bytes) {
            awaitTask(f.store.close()); // the log copied and removed
            bool found = false;
            for (const QString &path : {f.store.databaseFilePath(), f.store.databaseFilePath() + "-wal"}) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)) found = found || file.readAll().contains(bytes);
            }
            return found;
        };
        const std::string secret = dumpJson(largeValue(3 * pieceBytes, mark.toStdString()));
        const QString key = QStringLiteral("1::/secret");
        // Imitates a crash by inserting a piece that no row names. The small entry written first
        // creates the file and its tables, and later serves as the read that opens the store
        // again.
        if (removal == "crash") {
            awaitTask(f.store.cacheJson("1::/other", 1));
            f.rawExec("INSERT INTO api_cache_piece VALUES ('1::/secret', 1, 0, CAST('" + secret + "' AS BLOB))");
        } else {
            awaitTask(f.store.cacheText(key, secret, OfflineCacheClass::standard));
        }
        QTRY_VERIFY(settled->load());
        QVERIFY(fileHolds(mark)); // the search finds live content

        // Reset before the removal. Left at true from the earlier upkeep, it would let the next
        // wait pass at once, before the free pages are cleared.
        settled->store(false);
        if (removal == "replace")
            awaitTask(f.store.cacheText(key, dumpJson(largeValue(3 * pieceBytes, "new")), OfflineCacheClass::standard));
        else if (removal == "small")
            awaitTask(f.store.cacheJson(key, 1));
        else if (removal == "clear")
            awaitTask(f.store.clearRecoverableCache());
        else
            awaitTask(f.store.readCache("1::/other")); // opens again
        QTRY_VERIFY(settled->load());
        QVERIFY(!fileHolds(mark));
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM api_cache_piece WHERE cache_key = ''"), 0);
        QCOMPARE(f.rawText("PRAGMA integrity_check"), QStringLiteral("ok"));
    }

    // A row goes only when it is older than its limit, not when it is exactly that old: TRANSIENT
    // stays at 604,800,000 ms and goes at one more, and DETAIL does the same at 30 days. STANDARD
    // and CORE rows stay even at a year.
    void ageLimits()
    {
        Fixture f;
        const qint64 now = f.nowMs();
        const struct {
            const char *key;
            OfflineCacheClass cls;
            qint64 age;
            bool kept;
        } rows[] = {
            {"transient 7d+1ms", OfflineCacheClass::transient, 7 * day + 1, false},
            {"transient 7d", OfflineCacheClass::transient, 7 * day, true},
            {"detail 7d+1ms", OfflineCacheClass::detail, 7 * day + 1, true},
            {"detail 30d+1ms", OfflineCacheClass::detail, 30 * day + 1, false},
            {"detail 30d", OfflineCacheClass::detail, 30 * day, true},
            {"standard 1y", OfflineCacheClass::standard, 365 * day, true},
            {"core 1y", OfflineCacheClass::core, 365 * day, true},
        };
        for (const auto &r : rows) {
            // The clock is set back for each write, so the row gets a real stamp of the wanted
            // age, and is put at `now` again before the maintenance runs.
            f.clock->setMillis(now - r.age);
            awaitTask(f.store.cacheJson(r.key, 1, r.cls));
        }
        f.clock->setMillis(now);
        QCOMPARE(awaitTask(f.store.optimizeCache()), 2);
        for (const auto &r : rows)
            QVERIFY2(f.rawInteger(std::string("SELECT COUNT(*) FROM api_cache WHERE cache_key = '") + r.key +
                                  "'") == (r.kept ? 1 : 0),
                     r.key);
    }

    // The ordinary reads' 24 MiB: preloaded rows are not counted there.
    void sizeCap_data()
    {
        QTest::addColumn<qint64>("bigBytes");
        QTest::addColumn<qint64>("removedExpected");
        QTest::addColumn<QStringList>("left");
        // The CORE row of 60 MiB is not part of this sum. It has a budget of its own and would
        // fill this one more than twice over.
        const qint64 cap = 25'165'824; // 24 MiB, written out: not taken from the code under test
        const qint64 others = 4000; // t-old 1000, t-new 1000, detail 1000, standard 1000
        QTest::newRow("exactly the cap") << cap - others << qint64(0)
                                         << QStringList{"big", "core", "detail", "standard", "t-new", "t-old"};
        QTest::newRow("one byte over") << cap - others + 1 << qint64(1)
                                       << QStringList{"big", "core", "detail", "standard", "t-new"};
        QTest::newRow("one row over: stops on the cap") << cap - others + 1000 << qint64(1)
                                                        << QStringList{"big", "core", "detail", "standard", "t-new"};
        // Starts 2,001 bytes over. Removing "t-old" leaves 1,001 too many, "t-new" leaves 1, and
        // only "detail" brings the sum below the cap, so three rows go: TRANSIENT before DETAIL,
        // and within a class the longest unused first.
        QTest::newRow("three rows over") << cap - others + 2001 << qint64(3) << QStringList{"big", "core", "standard"};
        // A single row larger than the cap is not spared for being the newest. The four others go
        // first, it follows, and only the CORE row remains.
        QTest::newRow("the newest alone over") << cap + 1 << qint64(5) << QStringList{"core"};
    }
    void sizeCap()
    {
        QFETCH(qint64, bigBytes);
        QFETCH(qint64, removedExpected);
        QFETCH(QStringList, left);
        Fixture f;
        const qint64 now = f.nowMs();
        // Written in this order: the oldest access first (the walk is by class, then by access).
        const struct {
            const char *key;
            OfflineCacheClass cls;
        } rows[] = {{"detail", OfflineCacheClass::detail},
                    {"standard", OfflineCacheClass::standard},
                    {"t-old", OfflineCacheClass::transient},
                    {"t-new", OfflineCacheClass::transient},
                    {"core", OfflineCacheClass::core},
                    {"big", OfflineCacheClass::standard}};
        for (const auto &r : rows) {
            // One millisecond between the writes gives each row its own access time, so the order
            // of removal is settled and "t-old" really is older than "t-new".
            f.clock->advanceMillis(1);
            awaitTask(f.store.cacheJson(r.key, 0, r.cls));
        }
        f.clock->setMillis(now + 10);
        // Sizes are what the cap reads; shaping them avoids writing 24 MiB.
        f.rawExec("UPDATE api_cache SET payload_bytes = 1000");
        f.rawExec("UPDATE api_cache SET payload_bytes = " + std::to_string(bigBytes) + " WHERE cache_key = 'big'");
        f.rawExec("UPDATE api_cache SET payload_bytes = 60 * 1048576 WHERE cache_key = 'core'");

        QCOMPARE(awaitTask(f.store.optimizeCache()), removedExpected);
        QCOMPARE(f.cacheKeys(), left);
    }

    // Preloaded rows of a day before yesterday (workspaces, report overviews and dashboards) or of
    // a month before yesterday's go with the maintenance and with clearing; yesterday's stay for
    // the night shift that began then. Their removal does not count as a trim (the preload never
    // fetches a past day again).
    void pastPreloadedRowsAreRemoved_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QTime>("time");
        QTest::newRow("optimize just after midnight") << "optimize" << QTime(0, 30);
        QTest::newRow("optimize late in the evening") << "optimize" << QTime(23, 30);
        QTest::newRow("clear") << "clear" << QTime(10, 0);
    }
    void pastPreloadedRowsAreRemoved()
    {
        QFETCH(QString, action);
        QFETCH(QTime, time);
        Fixture f;
        // Yesterday is 4 March. Dates up to 3 March are past, and so is the month 2026-01, which
        // lies before yesterday's month. Thirty minutes after midnight and late in the evening
        // must give the same answer.
        const QDate today(2026, 3, 5);
        f.clock->setMillis(QDateTime(today, time).toMSecsSinceEpoch());
        // The two flags differ for one row, the STANDARD copy of a past workspace: maintenance
        // leaves it, while clearing removes it with the other recoverable rows. The key with 30
        // February names no real date and stays in both cases, so a date that cannot be read is
        // not taken for a past one.
        const struct {
            QString key;
            OfflineCacheClass cls;
            bool keptByOptimize;
            bool keptByClear;
        } rows[] = {
            {workspaceKey(isoDate(today.addDays(-400))), OfflineCacheClass::core, false, false},
            {workspaceKey(isoDate(today.addDays(-2)), "NIGHT"), OfflineCacheClass::core, false, false},
            {workspaceKey(isoDate(today.addDays(-2)), "DAY", 2), OfflineCacheClass::core, false, false},
            {workspaceKey(isoDate(today.addDays(-1)), "NIGHT"), OfflineCacheClass::core, true, true},
            {workspaceKey(isoDate(today)), OfflineCacheClass::core, true, true},
            {workspaceKey(isoDate(today.addDays(1))), OfflineCacheClass::core, true, true},
            {workspaceKey(QStringLiteral("2026-02-30")), OfflineCacheClass::core, true, true},
            // Read for a past date, not preloaded: within the workspaces' budget it stays.
            {workspaceKey(isoDate(today.addDays(-3))), OfflineCacheClass::standard, true, false},
            {QStringLiteral("1::/api/v1/reports/overview?siteId=1&period=DAY&anchor=%1&domain=ALL")
                 .arg(isoDate(today.addDays(-2))),
             OfflineCacheClass::core, false, false},
            {QStringLiteral("1::/api/v1/reports/production-dashboard?siteId=1&domain=PLANT&anchor=%1&shift=DAY")
                 .arg(isoDate(today.addDays(-1))),
             OfflineCacheClass::core, true, true},
            {QStringLiteral("1::/api/v1/market/lithium-carbonate/monthly?month=2026-01"), OfflineCacheClass::core,
             false, false},
            {QStringLiteral("1::/api/v1/market/lithium-carbonate/monthly?month=2026-03"), OfflineCacheClass::core,
             true, true},
            {QStringLiteral("1::/api/v1/reports/instances"), OfflineCacheClass::core, true, true},
        };
        for (const auto &r : rows) awaitTask(f.store.cacheJson(r.key, obj({{"v", 1}}), r.cls));
        // One of them large, kept in pieces.
        awaitTask(f.store.cacheJson(rows[1].key, largeValue(2 * pieceBytes, "w"), OfflineCacheClass::core));

        const bool clear = action == QLatin1String("clear");
        QStringList left;
        for (const auto &r : rows)
            if (clear ? r.keptByClear : r.keptByOptimize) left << r.key;
        left.sort();
        const qint64 removed = awaitTask(clear ? f.store.clearRecoverableCache() : f.store.optimizeCache());
        // Of the 13 rows, maintenance removes five and clearing six.
        QCOMPARE(removed, qint64(std::size(rows) - left.size()));
        QCOMPARE(f.cacheKeys(), left);
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 0);
        // Clearing counts the STANDARD row it removed, as before; the past dates count nothing.
        QCOMPARE(f.rawText("SELECT value FROM sync_metadata WHERE meta_key = 'offline-cache-trims'"),
                 clear ? QStringLiteral("1") : QString());
    }

    // Three budgets: ordinary reads 24 MiB, preloaded rows 64 MiB, workspaces 256 MiB. One
    // module's preloaded dashboards and workspaces never evict the small entries of the others;
    // past their own budget the module's read workspaces go first, then its largest preloaded rows.
    void cacheBudgets_data()
    {
        QTest::addColumn<qint64>("dashboardBytes"); // each of the two preloaded dashboards
        QTest::addColumn<qint64>("workspaceBytes"); // each of the two preloaded workspaces
        QTest::addColumn<QStringList>("gone");      // names of the rows removed
        const qint64 mib = 1'048'576;
        QTest::newRow("small") << qint64(1000) << qint64(1000) << QStringList();
        QTest::newRow("two 15 MiB dashboards") << 15 * mib << qint64(1000) << QStringList();
        // Two of 40 MiB are 80 MiB. Removing one leaves 40, within the budget, so the second
        // stays. Of two equally large rows the one written first goes.
        QTest::newRow("dashboards over their 64 MiB") << 40 * mib << qint64(1000) << QStringList{"dashboard-1"};
        QTest::newRow("workspaces over 24 MiB together") << qint64(1000) << 20 * mib << QStringList();
        // Twice 128 MiB fills the budget exactly, and the 1,000 bytes of the read copy push it
        // over. Removing that copy is enough, since a sum equal to the budget is allowed.
        QTest::newRow("workspaces filling their 256 MiB") << qint64(1000) << 128 * mib << QStringList{"read-workspace"};
        // 280 MiB and the small read copy. The copy goes first although it frees almost nothing;
        // one preloaded workspace has to follow, which leaves 140 MiB.
        QTest::newRow("preloaded workspaces over 256 MiB")
            << qint64(1000) << 140 * mib << QStringList{"read-workspace", "workspace-day"};
        QTest::newRow("both over at once")
            << 40 * mib << 140 * mib << QStringList{"dashboard-1", "read-workspace", "workspace-day"};
    }
    void cacheBudgets()
    {
        QFETCH(qint64, dashboardBytes);
        QFETCH(qint64, workspaceBytes);
        QFETCH(QStringList, gone);
        Fixture f;
        const QString today = isoDate(f.clock->now().date());
        const QString dashboard = QStringLiteral("1::/api/v1/reports/production-dashboard?siteId=%1&domain=PLANT&anchor=%2&shift=DAY");
        // The read workspace is ten days old but STANDARD, so the rule for past preloaded dates
        // does not touch it. The preloaded rows carry the clock's own date, so whatever goes here
        // goes because of a budget.
        const struct {
            QString name;
            QString key;
            OfflineCacheClass cls;
            qint64 bytes;
        } rows[] = {{"equipment", QStringLiteral("1::/api/v1/equipment/7"), OfflineCacheClass::detail, 1000},
                    {"stock", QStringLiteral("1::/api/v1/warehouse/stock?warehouseId=1&keyword="), OfflineCacheClass::detail, 1000},
                    {"orders", QStringLiteral("1::/api/v1/maintenance-orders/mine"), OfflineCacheClass::standard, 1000},
                    {"search", QStringLiteral("1::/api/v1/equipment?keyword=pump"), OfflineCacheClass::transient, 1000},
                    {"instances", QStringLiteral("1::/api/v1/reports/instances"), OfflineCacheClass::core, 1000},
                    {"read-workspace", workspaceKey(isoDate(f.clock->now().date().addDays(-10))), OfflineCacheClass::standard, 1000},
                    {"dashboard-1", dashboard.arg(1).arg(today), OfflineCacheClass::core, dashboardBytes},
                    {"dashboard-2", dashboard.arg(2).arg(today), OfflineCacheClass::core, dashboardBytes},
                    {"workspace-day", workspaceKey(today, "DAY"), OfflineCacheClass::core, workspaceBytes},
                    {"workspace-night", workspaceKey(today, "NIGHT"), OfflineCacheClass::core, workspaceBytes}};
        for (const auto &r : rows) {
            f.clock->advanceMillis(1);
            awaitTask(f.store.cacheJson(r.key, 0, r.cls));
        }
        // Sizes are what the budgets read; shaping them avoids writing hundreds of MiB.
        for (const auto &r : rows)
            f.rawExec("UPDATE api_cache SET payload_bytes = " + std::to_string(r.bytes) + " WHERE cache_key = '" +
                      r.key.toStdString() + "'");

        QCOMPARE(awaitTask(f.store.optimizeCache()), qint64(gone.size()));
        QStringList left;
        for (const auto &r : rows)
            if (!gone.contains(r.name)) left << r.key;
        left.sort();
        QCOMPARE(f.cacheKeys(), left);
        // Budgets over preloaded rows count no trim: a refill would only bring them back.
        QCOMPARE(f.rawText("SELECT value FROM sync_metadata WHERE meta_key = 'offline-cache-trims'"), QString());
    }

    // The preload budget (64 MiB) is shared by the modules whose preload stored the rows: the module
    // holding the most loses its largest row first, so a module within an equal share keeps every
    // row however much another module's dashboards weigh. Rows of no module count as one module.
    void preloadedModulesKeepTheirShare_data()
    {
        QTest::addColumn<QStringList>("modules"); // "MODULE rows MiB-each"
        QTest::addColumn<QStringList>("left");    // "MODULE rows" kept
        QTest::newRow("within the budget")
            << QStringList{"REPORT 30 1", "WAREHOUSE 10 2"} << QStringList{"REPORT 30", "WAREHOUSE 10"};
        // 70 + 4 + 4 are 78 MiB, 14 over the budget. REPORT holds the most at every step, so it
        // alone gives up fourteen rows of 1 MiB and keeps 56.
        QTest::newRow("70 dashboards of 1 MiB beside two modules of 2 MiB rows")
            << QStringList{"REPORT 70 1", "WAREHOUSE 2 2", "PROCUREMENT 2 2"}
            << QStringList{"PROCUREMENT 2", "REPORT 56", "WAREHOUSE 2"};
        // 60 + 24 are 84 MiB. REPORT loses one row and holds 45, and the sum of 69 is still too
        // high. It holds the most again and loses a second, which leaves 30 + 24.
        QTest::newRow("4 dashboards of 15 MiB beside a module of 24 MiB")
            << QStringList{"REPORT 4 15", "EQUIPMENT 3 8"} << QStringList{"EQUIPMENT 3", "REPORT 2"};
        // 60 + 40 are 100 MiB. REPORT pays twice, down to 30, for a sum of 70. Now WAREHOUSE holds
        // the most with 40 and loses one row of 8, which gives 62 and ends the removal.
        QTest::newRow("both over an equal share: the larger pays first")
            << QStringList{"REPORT 4 15", "WAREHOUSE 5 8"} << QStringList{"REPORT 2", "WAREHOUSE 4"};
        // The leading space makes the module name empty, because split keeps empty parts. 70 + 4
        // are 74 MiB, so REPORT gives up ten rows and the rows without a module stay.
        QTest::newRow("rows stored before modules were noted")
            << QStringList{"REPORT 70 1", " 2 2"} << QStringList{" 2", "REPORT 60"};
    }
    void preloadedModulesKeepTheirShare()
    {
        QFETCH(QStringList, modules);
        QFETCH(QStringList, left);
        Fixture f;
        const qint64 mib = 1'048'576;
        for (const QString &line : std::as_const(modules)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            const QString module = parts[0];
            for (int i = 0; i < parts[1].toInt(); ++i) {
                const QString key = QStringLiteral("1::/api/v1/%1/preloaded/%2").arg(module.isEmpty() ? QStringLiteral("none") : module).arg(i);
                awaitTask(f.store.cacheText(key, "0", OfflineCacheClass::core, std::nullopt, module));
                // Sizes are what the budget reads; shaping them avoids writing the megabytes.
                f.rawExec("UPDATE api_cache SET payload_bytes = " + std::to_string(parts[2].toLongLong() * mib) +
                          " WHERE cache_key = '" + key.toStdString() + "'");
            }
        }
        awaitTask(f.store.optimizeCache());
        QStringList kept;
        {
            auto c = f.raw();
            // Rows without a module hold null, which would read as no group name. COALESCE turns
            // it into an empty text, so they appear as " 2" and sort first, as in the expected
            // list.
            SqliteStatement st = c->prepare("SELECT COALESCE(preload_module, ''), COUNT(*) FROM api_cache "
                                            "GROUP BY 1 ORDER BY 1");
            while (st.step()) kept << st.text(0) + QLatin1Char(' ') + QString::number(st.integer(1));
        }
        QCOMPARE(kept, left);
        QCOMPARE(f.rawText("SELECT value FROM sync_metadata WHERE meta_key = 'offline-cache-trims'"), QString());
    }

    // A preloaded row keeps its module when an ordinary read replaces it; a later preload by
    // another module takes it over.
    void aReadKeepsTheRowsModule()
    {
        Fixture f;
        const QString key = QStringLiteral("1::/api/v1/reports/instances");
        awaitTask(f.store.cacheText(key, "1", OfflineCacheClass::core, std::nullopt, QStringLiteral("REPORT")));
        awaitTask(f.store.cacheText(key, "2", OfflineCacheClass::standard));
        awaitTask(f.store.cacheJson(key, 3));
        // In SQL, joining null to a text gives null, so a lost module would turn the whole answer
        // into an empty text and fail the comparison even with the class intact.
        QCOMPARE(f.rawText("SELECT preload_module || ' ' || cache_class FROM api_cache"), QStringLiteral("REPORT CORE"));
        awaitTask(f.store.cacheText(key, "4", OfflineCacheClass::core, std::nullopt, QStringLiteral("HSE")));
        QCOMPARE(f.rawText("SELECT preload_module FROM api_cache"), QStringLiteral("HSE"));
    }

    // The workspaces' budget (256 MiB) removes read copies first, then preloaded sheets of other
    // business dates, today's last: the business date of the data center's rule, so after midnight
    // the night that began the evening before is today's.
    void workspaceBudgetKeepsTodaysSheet_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QStringList>("sheets"); // "days-from-the-clock's-date SHIFT MiB"
        QTest::addColumn<QStringList>("gone");
        // 280 MiB in all. The sheet of the past date goes although today's DAY sheet is larger,
        // and the remaining 200 MiB fit.
        QTest::newRow("today's 90 MiB over yesterday's 80 MiB")
            << QTime(10, 0) << QStringList{"-1 NIGHT 80", "0 DAY 90", "0 NIGHT 50", "1 DAY 60"}
            << QStringList{"-1 NIGHT 80"};
        // 290 MiB in all. Past dates pay first, the larger sheet before the smaller: without 30
        // the sum is 260, without the next 10 it is 250. The sheets of the later date are not
        // needed.
        QTest::newRow("past before later dates, the largest first")
            << QTime(10, 0) << QStringList{"-2 DAY 10", "-1 NIGHT 30", "0 DAY 120", "1 DAY 70", "1 NIGHT 60"}
            << QStringList{"-1 NIGHT 30", "-2 DAY 10"};
        // 270 MiB at two in the morning. The business date is still the day before, so its night
        // sheet counts as today's, and the sheets under the clock's own date count as later ones.
        // The larger of those, 100 MiB, goes.
        QTest::newRow("after midnight the night of the date before is today's")
            << QTime(2, 0) << QStringList{"-1 NIGHT 90", "0 DAY 100", "0 NIGHT 80"} << QStringList{"0 DAY 100"};
    }
    void workspaceBudgetKeepsTodaysSheet()
    {
        QFETCH(QTime, now);
        QFETCH(QStringList, sheets);
        QFETCH(QStringList, gone);
        Fixture f;
        // A date here: it hides the constant of the same name, which counts milliseconds.
        const QDate day(2026, 3, 5);
        f.clock->setMillis(QDateTime(day, now).toMSecsSinceEpoch());
        const qint64 mib = 1'048'576;
        QStringList left;
        for (const QString &sheet : std::as_const(sheets)) {
            const QStringList parts = sheet.split(QLatin1Char(' '));
            const QString key = workspaceKey(isoDate(day.addDays(parts[0].toInt())), qPrintable(parts[1]));
            awaitTask(f.store.cacheText(key, "0", OfflineCacheClass::core, std::nullopt, QStringLiteral("REPORT")));
            f.rawExec("UPDATE api_cache SET payload_bytes = " + std::to_string(parts[2].toLongLong() * mib) +
                      " WHERE cache_key = '" + key.toStdString() + "'");
            if (!gone.contains(sheet)) left << key;
        }
        left.sort();
        QCOMPARE(awaitTask(f.store.optimizeCache()), qint64(gone.size()));
        QCOMPARE(f.cacheKeys(), left);
    }

    // The pieces of a large row that maintenance removes go a few at a time, and a queue job
    // posted meanwhile runs between them.
    void queueJobRunsBetweenThePiecesOfARemoval()
    {
        Fixture f;
        // Preloaded for a date five days past, so maintenance has to remove it.
        const QString key = workspaceKey(isoDate(f.clock->now().date().addDays(-5)));
        awaitTask(f.store.cacheJson(key, 1, OfflineCacheClass::core));
        // Forty small pieces stand for a 10 MiB entry.
        f.rawExec("UPDATE api_cache SET generation = 1");
        // Adds pieces 0 to 39 under generation 1, the one the row was just made to name, so they
        // count as the row's own and not as strays to be removed on their own.
        f.rawExec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) "
                  "INSERT INTO api_cache_piece SELECT '" + key.toStdString() + "', 1, i, x'00' FROM n");
        Fixture::QueuePasses passes; // queue rows, pieces left at each pass
        f.watchQueuePasses(passes, "SELECT COUNT(*) FROM cache_pieces");
        QCOMPARE(awaitTask(f.store.optimizeCache()), 1);
        // Twenty passes, with 38, 36 and so on down to 0 pieces left. The queued write is posted
        // at the first of them, which therefore still shows an empty queue.
        std::vector<std::pair<qint64, qint64>> expected; // two pieces per transaction
        for (qint64 left = 38; left >= 0; left -= 2)
            expected.emplace_back(left == 38 ? 0 : 1, left);
        QCOMPARE(passes.seen, expected);
        QVERIFY(passes.queued);
        QCOMPARE(awaitTask(std::move(*passes.queued)), 1);
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM cache_pieces"), 0);
        QVERIFY(f.cacheKeys().isEmpty());
    }

    void downloadedFilesByAge()
    {
        Fixture f;
        const QString root = f.store.downloadedAttachmentFolderPath();
        const qint64 now = f.nowMs();
        const QString old = writeFile(root + "/3", "m_old.pdf", "x");
        const QString recent = writeFile(root + "/3", "m_recent.pdf", "x");
        const QString part = writeFile(root + "/4/deep", "m_big.pdf.part", "x");
        // The limit is 30 days, measured by the file's modification time against the store's
        // clock. The files at 31 and 29 days lie on either side of it. The .part file stays even
        // at 400 days.
        setModified(old, now - 31 * day);
        setModified(recent, now - 29 * day);
        setModified(part, now - 400 * day);
        QCOMPARE(awaitTask(f.store.optimizeCache()), 1);
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(QFileInfo::exists(recent));
        QVERIFY(QFileInfo::exists(part));
    }

    void clearRecoverableCache()
    {
        Fixture f;
        // Each row's key is the name of its own class, so the key that is left at the end also
        // tells which class survived.
        for (OfflineCacheClass c : {OfflineCacheClass::transient, OfflineCacheClass::detail,
                                    OfflineCacheClass::standard, OfflineCacheClass::core})
            awaitTask(f.store.cacheJson(databaseValue(c), 1, c));
        awaitTask(f.store.writeMetadata("offline-last-refresh::1", "2026-01-01T00:00:00Z"));
        awaitTask(f.store.enqueue(1, "POST", "/p", std::nullopt, 1, std::nullopt));
        const QString staged = writeFile(f.store.stagedAttachmentFolderPath(), "1_0.jpg", "img");

        QCOMPARE(awaitTask(f.store.clearRecoverableCache()), 3); // no downloaded folder: rows only

        const QString root = f.store.downloadedAttachmentFolderPath();
        writeFile(root + "/1", "a.pdf", "x");
        writeFile(root + "/2/sub", "b.pdf.part", "x");
        awaitTask(f.store.cacheJson("again", 1, OfflineCacheClass::standard));
        // Files and rows are counted together: the row "again" and the two downloads make 3, and
        // this time the unfinished .part file goes too. Staged files belong to queued writes, so
        // they stay.
        QCOMPARE(awaitTask(f.store.clearRecoverableCache()), 3);
        QVERIFY(!QFileInfo::exists(root));
        QCOMPARE(f.rawText("SELECT cache_key FROM api_cache"), QStringLiteral("CORE"));
        // The metadata stay; the removal of the STANDARD rows is counted as a trim.
        QCOMPARE(f.rawInteger("SELECT COUNT(*) FROM sync_metadata WHERE meta_key <> 'offline-cache-trims'"), 1);
        // One for each of the two clearings, not one for each removed row.
        QCOMPARE(f.rawText("SELECT value FROM sync_metadata WHERE meta_key = 'offline-cache-trims'"), QStringLiteral("2"));
        QCOMPARE(awaitTask(f.store.pendingCount(1)), 1);
        QVERIFY(QFileInfo::exists(staged));
    }

    void storageStats()
    {
        Fixture f;
        OfflineStorageStats empty = awaitTask(f.store.storageStats());
        QCOMPARE(
            empty.cacheBytes + empty.cacheItemCount + empty.stagedAttachmentBytes + empty.queuedItemCount, 0);

        awaitTask(f.store.cacheJson("a", "设备", OfflineCacheClass::core)); // 2 + 2*3 bytes
        awaitTask(f.store.cacheJson("b", 12345));
        const qint64 failed = awaitTask(f.store.enqueue(1, "POST", "/p", std::nullopt, 1, std::nullopt));
        awaitTask(f.store.markFailed(failed, "bad"));
        awaitTask(f.store.enqueue(2, "POST", "/p", std::nullopt, 1, std::nullopt));
        // 300 and 20 bytes lie directly in the folder and make the 320 expected. The 5,000 bytes
        // in the nested folder are not counted.
        writeFile(f.store.stagedAttachmentFolderPath(), "1_0.jpg", QByteArray(300, 'x'));
        writeFile(f.store.stagedAttachmentFolderPath(), "1_1", QByteArray(20, 'x'));
        writeFile(f.store.stagedAttachmentFolderPath() + "/nested", "x.bin", QByteArray(5000, 'x'));

        const OfflineStorageStats s = awaitTask(f.store.storageStats());
        QCOMPARE(s.cacheBytes, 8 + 5);
        QCOMPARE(s.cacheItemCount, 2);
        QCOMPARE(s.stagedAttachmentBytes, 320);
        QCOMPARE(s.queuedItemCount, 2); // both users
    }

    // ---- queue ----

    // A queue job goes before the cache writes waiting at the end of the worker's line, and
    // before nothing else.
    void queueJobsPassWaitingCacheWrites()
    {
        using Lane = OfflineWorker::Lane;
        // These jobs use no database, so the factory may return null. Only the order of the line
        // is under test.
        OfflineWorker worker([](const QString &) -> sqlite3 * { return nullptr; }, {});
        std::mutex mutex;
        QStringList order;
        std::atomic<bool> release = false;
        const auto note = [&](const QString &name) {
            std::lock_guard lock(mutex);
            order << name;
        };
        QList<OfflineWorker::Posted<void>> jobs;
        // Keeps the worker busy until the other jobs are in line. Without it, some could run
        // before a later one had the chance to pass them.
        jobs << worker.post([&](OfflineWorker &) {
            while (!release) std::this_thread::yield();
            note(QStringLiteral("running"));
        });
        // queue1 passes cache1. queue2 passes cache3 and cache2 but stops behind "other", an
        // ordinary job. queue3 passes the same two cache writes but not queue2, so queue jobs keep
        // their order among themselves.
        const QList<QPair<QString, Lane>> posted = {{"cache1", Lane::cacheWrite}, {"queue1", Lane::queue},
                                                    {"other", Lane::ordinary},    {"cache2", Lane::cacheWrite},
                                                    {"cache3", Lane::cacheWrite}, {"queue2", Lane::queue},
                                                    {"queue3", Lane::queue}};
        for (const auto &[name, lane] : posted)
            jobs << worker.post([&note, name = name](OfflineWorker &) { note(name); }, lane);
        release = true;
        for (OfflineWorker::Posted<void> &job : jobs) job.waitForFinished();
        const QStringList seen = [&] {
            std::lock_guard lock(mutex);
            return order;
        }();
        QCOMPARE(seen, (QStringList{"running", "queue1", "cache1", "other", "queue2", "queue3", "cache2", "cache3"}));
    }

    // A running job lets the queue jobs at the head of the line pass, and no others.
    void runningJobLetsQueueJobsAtTheHeadPass()
    {
        using Lane = OfflineWorker::Lane;
        OfflineWorker worker([](const QString &) -> sqlite3 * { return nullptr; }, {});
        std::mutex mutex;
        QStringList order;
        std::atomic<bool> started = false, release = false;
        const auto note = [&](const QString &name) {
            std::lock_guard lock(mutex);
            order << name;
        };
        QList<OfflineWorker::Posted<void>> jobs;
        jobs << worker.post([&](OfflineWorker &) {
            started = true;
            while (!release) std::this_thread::yield();
            note(QStringLiteral("write 1"));
            // Runs queue1 and stops at "other". The second call finds "other" still at the head
            // and runs nothing, so queue2 waits until this job and "other" are done.
            OfflineWorker::runWaitingQueueJobs();
            note(QStringLiteral("write 2"));
            OfflineWorker::runWaitingQueueJobs();
            note(QStringLiteral("write 3"));
        }, Lane::cacheWrite);
        while (!started) std::this_thread::yield(); // running, no longer in the line
        const QList<QPair<QString, Lane>> posted = {
            {"queue1", Lane::queue}, {"other", Lane::ordinary}, {"queue2", Lane::queue}};
        for (const auto &[name, lane] : posted)
            jobs << worker.post([&note, name = name](OfflineWorker &) { note(name); }, lane);
        OfflineWorker::runWaitingQueueJobs(); // not the worker's thread: nothing
        release = true;
        for (OfflineWorker::Posted<void> &job : jobs) job.waitForFinished();
        const QStringList seen = [&] {
            std::lock_guard lock(mutex);
            return order;
        }();
        QCOMPARE(seen, (QStringList{"write 1", "queue1", "write 2", "write 3", "other", "queue2"}));
    }

    void enqueueStoresTheRow()
    {
        Fixture f;
        const Json body = obj({{"title", "泵检修"}, {"_localFiles", Json::array({"/s/1_0.jpg"})}});
        const qint64 id = awaitTask(f.store.enqueue(9, "MAINTENANCE_CREATE", "/api/v1/maintenance/orders", body,
                                                17, QStringLiteral("abc")));
        const qint64 bare =
            awaitTask(f.store.enqueue(9, "POST", "/api/v1/x", std::nullopt, std::nullopt, std::nullopt));
        QCOMPARE(bare, id + 1);

        const QList<SyncQueueEntry> rows = awaitTask(f.store.pendingEntries(9));
        QCOMPARE(rows.size(), 2);
        const SyncQueueEntry &e = rows[0];
        QCOMPARE(e.id, id);
        QCOMPARE(e.userId, 9);
        QCOMPARE(e.method, QStringLiteral("MAINTENANCE_CREATE"));
        QCOMPARE(e.path, QStringLiteral("/api/v1/maintenance/orders"));
        QCOMPARE(jtext(e.body), jtext(body));
        // A container that sorts its keys would put "_localFiles" first, since the underscore
        // comes before lower-case letters. "title" in front shows that the order of writing was
        // kept.
        QCOMPARE(e.body->begin().key(), std::string("title")); // key order kept
        QCOMPARE(e.createdAt.toMSecsSinceEpoch(), f.nowMs());
        QCOMPARE(e.attempts, 0);
        QCOMPARE(e.status, QStringLiteral("PENDING"));
        QCOMPARE(e.permissionVersion, std::optional<qint64>(17));
        QCOMPARE(e.permissionSnapshotHash, std::optional<QString>("abc"));
        QVERIFY(!e.lastError && !e.lastAttemptAt);
        // A missing body and a missing permission version come back as missing, not as a JSON null
        // or 0.
        QVERIFY(!rows[1].body && !rows[1].permissionVersion);
    }

    void queueViewsAndCounts()
    {
        Fixture f;
        QList<qint64> ids;
        for (int i = 0; i < 4; ++i)
            ids << awaitTask(f.store.enqueue(1, "POST", "/p", std::nullopt, 1, std::nullopt));
        awaitTask(f.store.enqueue(2, "POST", "/p", std::nullopt, 1, std::nullopt));
        // After these steps the first row is pending, the second failed, the third gone and the
        // fourth pending with a new body. pendingCount gives 3 because it counts what is still
        // unsent, failed rows included, while pendingEntries lists only the two that may be sent.
        awaitTask(f.store.markFailed(ids[1], "拒绝"));
        awaitTask(f.store.remove(ids[2]));
        awaitTask(f.store.updateBody(ids[3], obj({{"step", 2}})));

        auto idsOf = [](const QList<SyncQueueEntry> &rows) {
            QList<qint64> out;
            for (const auto &r : rows)
                out << r.id;
            return out;
        };
        QCOMPARE(idsOf(awaitTask(f.store.pendingEntries(1))), (QList<qint64>{ids[0], ids[3]}));
        QCOMPARE(idsOf(awaitTask(f.store.allEntries(1))), (QList<qint64>{ids[0], ids[1], ids[3]}));
        QCOMPARE(awaitTask(f.store.pendingCount(1)), 3); // FAILED rows count too
        QCOMPARE(awaitTask(f.store.failedCount(1)), 1);
        QCOMPARE(awaitTask(f.store.pendingCount(2)), 1);
        const QList<SyncQueueEntry> pending = awaitTask(f.store.pendingEntries(1));
        QVERIFY(!pending.isEmpty());
        const SyncQueueEntry updated = pending.last();
        QCOMPARE(jtext(updated.body), jtext(obj({{"step", 2}})));
        QCOMPARE(updated.status, QStringLiteral("PENDING"));
    }

    // A write whose base came from an earlier queued write ("_after" names that write's
    // "_chain") is not sent while that write is refused: it fails with it (the hold's text), comes
    // back when it is retried, goes when it is discarded, and stays failed for the user when the
    // refused write left the queue. Other writes, of other cells or not built on it, go on.
    void writesBuiltOnARefusedOneWaitWithIt()
    {
        Fixture f;
        // `_chain` is the name other writes can refer to, and `_after` lists the names this one
        // was built on. With `after` set, a write is built on earlier writes of its own chain.
        const auto body = [](const char *chain, bool after) {
            Json b = obj({{"_chain", chain}});
            if (after) b["_after"] = Json::array({chain});
            return b;
        };
        const auto enqueue = [&](const Json &b) { return awaitTask(f.store.enqueue(1, "POST", "/cells", b, 1, std::nullopt)); };
        const qint64 a = enqueue(body("cell:x", false));
        const qint64 b = enqueue(body("cell:x", true));
        const qint64 c = enqueue(body("cell:x", true));
        // Built on "cell:y", which has no refused write, so it stays pending through all the steps
        // below and shows that a hold does not spread to other chains.
        const qint64 other = enqueue(body("cell:y", true));
        const auto pendingIds = [&] {
            QList<qint64> out;
            for (const SyncQueueEntry &r : awaitTask(f.store.pendingEntries(1))) out << r.id;
            return out;
        };
        // Tells a write refused for itself ("FAILED") from one that only waits for another
        // ("FAILED held") by the text of its error. A row no longer in the queue reads as "gone".
        const auto statusOf = [&](qint64 id) {
            for (const SyncQueueEntry &r : awaitTask(f.store.allEntries(1)))
                if (r.id == id) return r.status + (OfflineStore::isHeldWriteError(r.lastError) ? QStringLiteral(" held") : QString());
            return QStringLiteral("gone");
        };
        QCOMPARE(pendingIds(), (QList<qint64>{a, b, c, other}));

        awaitTask(f.store.markFailed(a, QStringLiteral("版本冲突")));
        QCOMPARE(pendingIds(), (QList<qint64>{other}));
        QCOMPARE(statusOf(a), QStringLiteral("FAILED"));
        QCOMPARE(statusOf(b), QStringLiteral("FAILED held"));
        QCOMPARE(statusOf(c), QStringLiteral("FAILED held"));
        QVERIFY(!awaitTask(f.store.pendingEntry(b)));
        // A later edit that saw the stored value (not built on the refused one) goes on.
        const qint64 fresh = enqueue(body("cell:x", false));
        QCOMPARE(pendingIds(), (QList<qint64>{other, fresh}));
        // Stored behind a refused write, a write waits from the start.
        awaitTask(f.store.remove(fresh));
        const qint64 late = enqueue(body("cell:x", true));
        QCOMPARE(statusOf(late), QStringLiteral("FAILED held"));

        // Retried alone, a held write waits again; the refused one retried takes its chain along.
        awaitTask(f.store.retryFailedRows(1, {c}));
        QCOMPARE(statusOf(c), QStringLiteral("FAILED held"));
        awaitTask(f.store.retryFailedRows(1, {a}));
        QCOMPARE(pendingIds(), (QList<qint64>{a, b, c, other, late}));
        awaitTask(f.store.markFailed(a, QStringLiteral("版本冲突")));
        QCOMPARE(pendingIds(), (QList<qint64>{other}));
        // Retry all and a sign-in's retry of authentication failures keep the chain together.
        awaitTask(f.store.retryFailed(1));
        QCOMPARE(pendingIds(), (QList<qint64>{a, b, c, other, late}));
        // Only the head carries an authentication error. The writes behind it carry the text of
        // the hold, so a retry that picked rows by their own error text alone would leave them
        // failed. They have to return with their head.
        awaitTask(f.store.markFailed(a, QStringLiteral("登录状态已失效")));
        awaitTask(f.store.retryAuthenticationFailures(1));
        QCOMPARE(pendingIds(), (QList<qint64>{a, b, c, other, late}));
        awaitTask(f.store.markFailed(a, QStringLiteral("版本冲突")));

        // Discarding the refused write takes the writes built on it.
        awaitTask(f.store.discardFailedRows(1, {a}));
        QCOMPARE(statusOf(b), QStringLiteral("gone"));
        QCOMPARE(statusOf(c), QStringLiteral("gone"));
        QCOMPARE(statusOf(late), QStringLiteral("gone"));
        QCOMPARE(pendingIds(), (QList<qint64>{other}));

        // A refused write removed from the queue (its refusal reported at once) leaves the writes
        // built on it failed for the user, never sent on a base nobody stored.
        const qint64 head = enqueue(body("cell:z", false));
        const qint64 next = enqueue(body("cell:z", true));
        awaitTask(f.store.markFailed(head, QStringLiteral("版本冲突")));
        awaitTask(f.store.remove(head));
        awaitTask(f.store.retryFailed(1));
        QCOMPARE(statusOf(next), QStringLiteral("FAILED held"));
        QCOMPARE(pendingIds(), (QList<qint64>{other}));
    }

    void failuresRetryAndBackOff()
    {
        Fixture f;
        const qint64 id = awaitTask(f.store.enqueue(1, "POST", "/p", std::nullopt, 1, std::nullopt));
        awaitTask(f.store.recordTemporaryFailure(id, std::nullopt));
        awaitTask(f.store.recordTemporaryFailure(id, QStringLiteral("网络不可用")));
        // value(0) gives an empty entry if the list has no row, so a missing row ends in a failed
        // comparison and not in an access out of range.
        SyncQueueEntry e = awaitTask(f.store.pendingEntries(1)).value(0);
        QCOMPARE(e.attempts, 2);
        QCOMPARE(e.lastError, std::optional<QString>("网络不可用"));
        QVERIFY(e.lastAttemptAt);
        QCOMPARE(e.lastAttemptAt->toMSecsSinceEpoch(), f.nowMs());

        awaitTask(f.store.markFailed(id, QStringLiteral("参数错误")));
        awaitTask(f.store.retryFailed(1));
        e = awaitTask(f.store.allEntries(1)).value(0);
        QCOMPARE(e.status, QStringLiteral("PENDING"));
        // Two temporary failures and one refusal make three. A retry clears the error and the time
        // of the last attempt but keeps this count, which the wait before the next attempt depends
        // on.
        QCOMPARE(e.attempts, 3); // retrying keeps the count
        QVERIFY(!e.lastError && !e.lastAttemptAt);

        awaitTask(f.store.recordTemporaryFailure(id, QStringLiteral("502")));
        e = awaitTask(f.store.pendingEntries(1)).value(0);
        QCOMPARE(e.attempts, 4);
        // After the fourth attempt the wait is 240 seconds and must have passed completely: at
        // exactly 240,000 ms the entry is still held back, one millisecond later it may be sent.
        f.clock->advanceSeconds(240);
        QVERIFY(!e.retryAllowedNow(*f.clock));
        f.clock->advanceMillis(1);
        QVERIFY(e.retryAllowedNow(*f.clock));
    }

    void replacePendingForPath()
    {
        Fixture f;
        const qint64 oldPending =
            awaitTask(f.store.enqueue(1, "POST", "/draft", obj({{"v", 1}}), 1, std::nullopt));
        const qint64 oldFailed =
            awaitTask(f.store.enqueue(1, "POST", "/draft", obj({{"v", 0}}), 1, std::nullopt));
        awaitTask(f.store.markFailed(oldFailed, "x"));
        const qint64 otherUser = awaitTask(f.store.enqueue(2, "POST", "/draft", std::nullopt, 1, std::nullopt));
        const qint64 otherPath = awaitTask(f.store.enqueue(1, "POST", "/draft/2", std::nullopt, 1, std::nullopt));
        const qint64 plain = awaitTask(f.store.enqueue(1, "POST", "/draft", obj({{"v", 2}}), 1, std::nullopt));
        // The last argument asks the new write to replace pending ones of the same user and path.
        // The write just before it did not ask, so it joined the first one, and now both go. The
        // failed row, the other user's row and "/draft/2" stay, so the path must match in full.
        const qint64 fresh =
            awaitTask(f.store.enqueue(1, "POST", "/draft", obj({{"v", 3}}), 1, std::nullopt, true));

        QList<qint64> left;
        for (const auto &r : awaitTask(f.store.allEntries(1)))
            left << r.id;
        QCOMPARE(left, (QList<qint64>{oldFailed, otherPath, fresh}));
        QCOMPARE(awaitTask(f.store.pendingCount(2)), 1);
        Q_UNUSED(oldPending);
        Q_UNUSED(otherUser);
        Q_UNUSED(plain);
    }

    void replaceUnsyncedEntryBody_data()
    {
        QTest::addColumn<bool>("failFirst");
        QTest::addColumn<bool>("removeFirst");
        QTest::addColumn<QString>("method");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("accepted");
        // A row can be edited while it is in the queue, pending or failed, if both method and user
        // match. A row already removed counts as sent and is refused.
        QTest::newRow("pending row") << false << false << "WAREHOUSE_ORDER" << qint64(1) << true;
        QTest::newRow("failed row") << true << false << "WAREHOUSE_ORDER" << qint64(1) << true;
        QTest::newRow("other method") << false << false << "POST" << qint64(1) << false;
        QTest::newRow("other user") << true << false << "WAREHOUSE_ORDER" << qint64(2) << false;
        QTest::newRow("sent row") << false << true << "WAREHOUSE_ORDER" << qint64(1) << false;
    }
    void replaceUnsyncedEntryBody()
    {
        QFETCH(bool, failFirst);
        QFETCH(bool, removeFirst);
        QFETCH(QString, method);
        QFETCH(qint64, userId);
        QFETCH(bool, accepted);
        Fixture f;
        const qint64 id =
            awaitTask(f.store.enqueue(1, "WAREHOUSE_ORDER", "/w", obj({{"qty", 1}}), 1, std::nullopt));
        // Gives the row an attempt, an error and a time first, so that the reset after an accepted
        // edit has something to clear. Unlike a retry, an edit also puts the count back to 0.
        awaitTask(f.store.recordTemporaryFailure(id, QStringLiteral("超时")));
        if (failFirst) awaitTask(f.store.markFailed(id, QStringLiteral("拒绝")));
        if (removeFirst) awaitTask(f.store.remove(id));
        const QList<SyncQueueEntry> before = awaitTask(f.store.allEntries(1));

        try {
            awaitTask(f.store.replaceUnsyncedEntryBody(obj({{"qty", 5}}), id, method, userId));
            QVERIFY(accepted);
            const SyncQueueEntry e = awaitTask(f.store.allEntries(1)).value(0);
            QCOMPARE(jtext(e.body), jtext(obj({{"qty", 5}})));
            QCOMPARE(e.status, QStringLiteral("PENDING"));
            QCOMPARE(e.attempts, 0);
            QVERIFY(!e.lastError && !e.lastAttemptAt);
        } catch (const OfflineStateError &e) {
            QVERIFY(!accepted);
            QCOMPARE(e.message(), QStringLiteral("这条离线数据已同步或不存在，不能继续修改"));
            // A refused edit has to leave the row as it was. For the removed row both lists are
            // empty, and the comparison of their sizes is enough.
            const QList<SyncQueueEntry> after = awaitTask(f.store.allEntries(1));
            QCOMPARE(after.size(), before.size());
            if (!after.isEmpty()) {
                QCOMPARE(after[0].body, before[0].body);
                QCOMPARE(after[0].status, before[0].status);
                QCOMPARE(after[0].attempts, before[0].attempts);
            }
        }
    }

    void retryAuthenticationFailures()
    {
        Fixture f;
        // The first two texts ask for a new sign-in and are retried; the other two are not. The
        // last contains a percent sign, which is a wildcard in SQL patterns, but that must not
        // make it match.
        const QStringList errors{"登录状态已失效", "请重新登录后再试", "服务器拒绝", "100%完成"};
        QList<qint64> ids;
        for (const QString &error : errors) {
            ids << awaitTask(f.store.enqueue(1, "POST", "/p", std::nullopt, 1, std::nullopt));
            awaitTask(f.store.markFailed(ids.last(), error));
        }
        const qint64 otherUser = awaitTask(f.store.enqueue(2, "POST", "/p", std::nullopt, 1, std::nullopt));
        awaitTask(f.store.markFailed(otherUser, "登录状态已失效"));

        awaitTask(f.store.retryAuthenticationFailures(1));
        QList<qint64> pending;
        for (const auto &r : awaitTask(f.store.pendingEntries(1))) {
            pending << r.id;
            QVERIFY(!r.lastError && !r.lastAttemptAt);
            // The attempt counted when the row was marked as failed is kept.
            QCOMPARE(r.attempts, 1);
        }
        QCOMPARE(pending, (QList<qint64>{ids[0], ids[1]}));
        QCOMPARE(awaitTask(f.store.failedCount(2)), 1);
    }

    void discardFailedDeletesRowsAndTheirFiles()
    {
        Fixture f;
        const QString folder = f.store.stagedAttachmentFolderPath();
        const QString a = writeFile(folder, "1_0.jpg", "a");
        const QString b = writeFile(folder, "1_1.jpg", "b");
        const QString kept = writeFile(folder, "2_0.jpg", "c");
        // The third path names no existing file. That must not stop the discarding: the row and
        // the two real files still have to go. The file of the pending row stays, since its write
        // may yet be sent.
        const qint64 failedWithFiles = awaitTask(f.store.enqueue(
            1, "POST", "/p",
            obj({{"_localFiles", Json::array({toStd(a), toStd(b), toStd(folder + "/gone.jpg")})}}), 1,
            std::nullopt));
        const qint64 failedBare = awaitTask(f.store.enqueue(1, "POST", "/p", std::nullopt, 1, std::nullopt));
        const qint64 pending = awaitTask(f.store.enqueue(
            1, "POST", "/p", obj({{"_localFiles", Json::array({toStd(kept)})}}), 1, std::nullopt));
        awaitTask(f.store.markFailed(failedWithFiles, "x"));
        awaitTask(f.store.markFailed(failedBare, "x"));

        awaitTask(f.store.discardFailed(1));
        QList<qint64> left;
        for (const auto &r : awaitTask(f.store.allEntries(1)))
            left << r.id;
        QCOMPARE(left, QList<qint64>{pending});
        QVERIFY(!QFileInfo::exists(a) && !QFileInfo::exists(b));
        QVERIFY(QFileInfo::exists(kept));
    }

    // ---- files ----

    void stageFilesCopiesWithExtension_data()
    {
        // The extension starts at the last dot of the file name, not of the whole path, so
        // "v1.2/notes" has none. A name whose only dot comes first, such as ".profile", counts as
        // extension entirely.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "photo.jpg"
                               << ".jpg";
        QTest::newRow("several dots") << "backup.tar.gz"
                                      << ".gz";
        QTest::newRow("no dot") << "README"
                                << "";
        QTest::newRow("dot in folder only") << "v1.2/notes"
                                            << "";
        QTest::newRow("hidden file") << ".profile"
                                     << ".profile";
    }
    void stageFilesCopiesWithExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        Fixture f;
        const QString source =
            writeFile(f.dir.path() + "/src/" + QFileInfo(name).path(), QFileInfo(name).fileName(), "content");
        const QString other = writeFile(f.dir.path() + "/src", "second.png", "2");
        const QStringList copies = awaitTask(f.store.stageFiles({source, other}));
        QCOMPARE(copies.size(), 2);
        // A copy is named after the clock's microseconds and its position in the list. The fake
        // clock stands still, so staging the same file again below would lead to the same name,
        // and the store has to choose another.
        const QString micros = QString::number(f.clock->nowMicros());
        QCOMPARE(copies[0], f.store.stagedAttachmentFolderPath() + "/" + micros + "_0" + extension);
        QCOMPARE(QFileInfo(copies[1]).fileName(), micros + "_1.png");
        QFile copy(copies[0]);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("content"));
        QVERIFY(QFileInfo::exists(source)); // the source stays

        // The same instant again does not overwrite the earlier copies.
        const QStringList again = awaitTask(f.store.stageFiles({source}));
        QVERIFY(!copies.contains(again[0]));
        QCOMPARE(QDir(f.store.stagedAttachmentFolderPath()).entryList(QDir::Files).size(), 3);
    }

    void stageFilesFailsOnMissingSourceWithoutLeftovers()
    {
        Fixture f;
        const QString first = writeFile(f.dir.path() + "/src", "a.jpg", "a");
        const QString missing = f.dir.path() + "/src/没有.jpg";
        try {
            // The first file is copied before the missing one is met. The call fails as a whole,
            // so that copy has to be removed again; otherwise it would stay in the folder with no
            // queued write naming it.
            awaitTask(f.store.stageFiles({first, missing, first}));
            QFAIL("staging a missing file succeeded");
        } catch (const OfflineFileSystemError &e) {
            QCOMPARE(e.message(), QStringLiteral("附件文件不存在"));
            QCOMPARE(e.path(), missing);
        }
        QCOMPARE(QDir(f.store.stagedAttachmentFolderPath()).entryList(QDir::Files), QStringList());
    }

    void deleteStagedFiles()
    {
        Fixture f;
        const QString a = writeFile(f.dir.path(), "a", "a");
        const QString b = writeFile(f.dir.path(), "b", "b");
        // The missing path stands in the middle, so the removal of `b` shows that a file already
        // gone is passed over without an error.
        awaitTask(f.store.deleteStagedFiles({a, f.dir.path() + "/missing", b}));
        QVERIFY(!QFileInfo::exists(a) && !QFileInfo::exists(b));

        // An entry that cannot be deleted (here a folder) stops the walk with its path.
        const QString folder = f.dir.path() + "/folder";
        writeFile(folder, "inner", "x");
        const QString d = writeFile(f.dir.path(), "d", "d");
        try {
            awaitTask(f.store.deleteStagedFiles({folder, d}));
            QFAIL("no error");
        } catch (const OfflineFileSystemError &e) {
            QCOMPARE(e.path(), folder);
        }
        QVERIFY(QFileInfo::exists(d));
    }

    void downloadedAttachmentFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("manual") << "equipment-manual-12"
                                << "手册 v1.pdf"
                                << "equipment-manual-12_手册_v1.pdf";
        // In the key each character such as a dot, slash or space becomes an underscore: "../a"
        // turns into "___a". In the file name dots are kept, so the extension survives.
        QTest::newRow("key punctuation") << "../a b/c"
                                         << "x.pdf"
                                         << "___a_b_c_x.pdf";
        QTest::newRow("last segment, both separators") << "k"
                                                       << "C:\\docs/sub\\说明.PDF"
                                                       << "k_说明.PDF";
        // Four kana, a full-width number sign and a euro sign give six underscores, and the one
        // joining key and name makes seven. Chinese characters, as in the rows above, stay.
        QTest::newRow("outside the CJK range") << "k"
                                               << "ファイル＃€.txt"
                                               << "k_______.txt";
        QTest::newRow("empty after separator") << "k"
                                               << "folder/"
                                               << "k_attachment";
        // The key in front turns ".." into an ordinary file name, so the path stays inside the
        // user's folder.
        QTest::newRow("traversal") << "k"
                                   << ".."
                                   << "k_..";
    }
    void downloadedAttachmentFile()
    {
        QFETCH(QString, key);
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        Fixture f;
        const QString path = awaitTask(f.store.downloadedAttachmentFile(key, fileName, 42));
        const QString folder = f.store.downloadedAttachmentFolderPath() + "/42";
        QCOMPARE(path, folder + "/" + expected);
        QVERIFY(QFileInfo(folder).isDir());
        // The call prepares the folder and names the place; writing the file is left to the
        // caller.
        QVERIFY(!QFileInfo::exists(path));
    }

    // ---- durability ----

    void survivesAKillMidStream()
    {
#ifdef TAVIK_THREAD_SANITIZER
        QSKIP("clang 14's ThreadSanitizer aborts in a process started from a threaded one");
#endif
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childModeVariable, dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        // The child prints two lines per round, one for a queued write and one for a cache entry,
        // so 60 lines are about 30 rounds. A child that says nothing for 20 seconds fails the test
        // instead of hanging it.
        while (out.count('\n') < 60) {
            QVERIFY2(child.waitForReadyRead(20000), "the child stopped writing");
            out += child.readAllStandardOutput();
        }
        child.kill(); // SIGKILL: no clean shutdown
        QVERIFY(child.waitForFinished(20000));
        // Lines still in the pipe were printed before the kill, so the writes they report must be
        // found as well.
        out += child.readAllStandardOutput();

        QSet<qint64> printedIds;
        QStringList printedKeys;
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("id "))
                printedIds.insert(line.mid(3).toLongLong());
            else if (line.startsWith("key "))
                printedKeys << QString::fromUtf8(line.mid(4));
        }
        // Makes sure that the output was understood. With no ids parsed, the check that the stored
        // ids contain them would pass without proving anything.
        QVERIFY(printedIds.size() >= 20);

        OfflineStore store(OfflineStore::defaultDatabaseFactory(), [p = dir.path()] { return p; });
        QSet<qint64> stored;
        for (const auto &r : awaitTask(store.allEntries(1)))
            stored.insert(r.id);
        // Contains, not equals: the kill may come after a row is stored and before its line is
        // printed, so the file may hold more than was reported, but not less.
        QVERIFY(stored.contains(printedIds));
        for (const QString &key : std::as_const(printedKeys))
            QVERIFY2(awaitTask(store.readCache(key)), qPrintable(key));
        awaitTask(store.close());
        auto raw = openRaw(store.databaseFilePath());
        SqliteStatement st = raw->prepare("PRAGMA integrity_check");
        QVERIFY(st.step());
        QCOMPARE(st.text(0), QStringLiteral("ok"));
    }
};

// Child mode of the durability test: writes until it is killed, printing what was stored.
static int runChild(const QString &folder)
{
    // Returns the folder it was given, so the child writes into the parent's temporary folder, and
    // the parent can open the same file after the kill.
    OfflineStore store(OfflineStore::defaultDatabaseFactory(), [folder] { return folder; });
    for (int i = 0; i < 100000; ++i) {
        const qint64 id = awaitTask(
            store.enqueue(1, "POST", "/api/v1/x", obj({{"n", i}, {"text", "离线写入"}}), 1, std::nullopt));
        // Printed only after the awaited write has ended, so a line is the store's word that the
        // row is on file.
        std::printf("id %lld\n", static_cast<long long>(id));
        // Output to a pipe is collected in a buffer, and a killed process does not flush it.
        // Without this the parent would wait for lines that the child had long produced.
        std::fflush(stdout);
        const QString key = QStringLiteral("1::/api/v1/r/%1").arg(i);
        awaitTask(store.cacheJson(key, obj({{"n", i}, {"pad", std::string(2000, 'x')}})));
        std::printf("key %s\n", qPrintable(key));
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char **argv)
{
    // Needed in both roles before a store is used, since awaiting its tasks depends on an event
    // loop. The durability test also gets the path of this program from it.
    QCoreApplication app(argc, argv);
    // Decided before Qt Test starts, so that the child prints only its own lines to the output the
    // parent reads.
    if (qEnvironmentVariableIsSet(childModeVariable))
        return runChild(qEnvironmentVariable(childModeVariable));
    TestOfflineStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_offline_store.moc"
