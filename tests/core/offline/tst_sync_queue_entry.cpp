/*
 * Checks when a queued request may be retried and how a queue entry is built from a database row.
 * The row tests pass SQL literals to queueWith, which fills a fresh in-memory table; readOnly then
 * selects that row and hands the live statement to SyncQueueEntry::fromRow. The database lasts no
 * longer than its connection, so each of these tests holds the connection in a local during the
 * read. The retry test needs no database: it sets the entry's fields by hand and moves a fake
 * clock.
 */
#include "core/offline/offline_database_error.h"
#include "core/offline/offline_store.h"
#include "core/offline/sqlite_connection.h"
#include "core/offline/sync_queue_entry.h"
#include "core/time/clock.h"

#include <QTest>

#include <sqlite3.h>

using namespace tavik;

namespace {

// An in-memory sync_queue holding one row built from `values` (SQL text of the column values).
std::unique_ptr<SqliteConnection> queueWith(const std::string &values)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    auto c = std::make_unique<SqliteConnection>(db);
    // No column has a NOT NULL constraint, so a NULL method or status can be stored and it is left
    // to fromRow to refuse it.
    c->exec("CREATE TABLE sync_queue (id INTEGER, user_id INTEGER, method TEXT, path TEXT, body TEXT, "
            "created_at INTEGER, attempts INTEGER, last_attempt_at INTEGER, last_error TEXT, status TEXT, "
            "permission_version INTEGER, permission_snapshot_hash TEXT)");
    // The text is pasted in as SQL, so it must give all twelve values in table order, with strings
    // in single quotes.
    c->exec(("INSERT INTO sync_queue VALUES (" + values + ")").c_str());
    return c;
}

SyncQueueEntry readOnly(SqliteConnection &c)
{
    // Columns in another order than the table's: they are found by name.
    SqliteStatement st =
        c.prepare("SELECT status, body, id, user_id, method, path, created_at, attempts, "
                  "last_attempt_at, last_error, permission_version, permission_snapshot_hash "
                  "FROM sync_queue");
    // fromRow reads the current row, so the statement has to be stepped onto one first.
    if (!st.step()) throw std::runtime_error("no row");
    return SyncQueueEntry::fromRow(st.handle());
}

} // namespace

class TestSyncQueueEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The wait starts at 30 s and doubles with each attempt: 3 attempts give 30 * 2 * 2 = 120 s.
    // It stops growing at 960 s from the sixth attempt on, which the rows for 7 and 40 pin down.
    void retryAllowedNow_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("hasLastAttempt");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<bool>("allowed");
        // Either missing piece lifts the wait: three attempts without a time of the last one, or a
        // time with a count of zero.
        QTest::newRow("never attempted") << 3 << false << qint64(0) << true;
        QTest::newRow("no attempts counted") << 0 << true << qint64(0) << true;
        const struct {
            int attempts;
            qint64 waitMs;
        } table[] = {{1, 30'000},  {2, 60'000},  {3, 120'000}, {4, 240'000},
                     {5, 480'000}, {6, 960'000}, {7, 960'000}, {40, 960'000}};
        for (const auto &row : table) {
            // The limit is exclusive: after one attempt, 30000 ms is still refused and 30001 ms is
            // allowed.
            QTest::addRow("%d attempts, at the wait", row.attempts)
                << row.attempts << true << row.waitMs << false;
            QTest::addRow("%d attempts, 1 ms after", row.attempts)
                << row.attempts << true << row.waitMs + 1 << true;
        }
    }
    void retryAllowedNow()
    {
        QFETCH(int, attempts);
        QFETCH(bool, hasLastAttempt);
        QFETCH(qint64, elapsedMs);
        QFETCH(bool, allowed);
        FakeClock clock;
        SyncQueueEntry e;
        e.attempts = attempts;
        if (hasLastAttempt) e.lastAttemptAt = clock.now();
        clock.advanceMillis(elapsedMs);
        QCOMPARE(e.retryAllowedNow(clock), allowed);
    }

    void fromRowReadsEveryField()
    {
        auto c = queueWith("5, 9, 'POST', '/api/v1/x', '{\"b\":1,\"a\":[\"文件\"]}', 1000, 2, 2000, '超时', "
                           "'PENDING', 7, 'hash'");
        const SyncQueueEntry e = readOnly(*c);
        QCOMPARE(e.id, 5);
        QCOMPARE(e.userId, 9);
        QCOMPARE(e.method, QStringLiteral("POST"));
        QCOMPARE(e.path, QStringLiteral("/api/v1/x"));
        QVERIFY(e.body);
        // Key "b" stays ahead of "a" and the Chinese text stays unescaped, so the body is written
        // out just as it was stored.
        QCOMPARE(QString::fromStdString(dumpJson(*e.body)), QStringLiteral("{\"b\":1,\"a\":[\"文件\"]}"));
        QCOMPARE(e.createdAt.toMSecsSinceEpoch(), 1000);
        QCOMPARE(e.attempts, 2);
        QCOMPARE(e.lastAttemptAt->toMSecsSinceEpoch(), 2000);
        QCOMPARE(*e.lastError, QStringLiteral("超时"));
        QCOMPARE(e.status, QStringLiteral("PENDING"));
        QCOMPARE(*e.permissionVersion, 7);
        QCOMPARE(*e.permissionSnapshotHash, QStringLiteral("hash"));
    }

    void fromRowRefusesBadRows_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<bool>("parseError");
        QTest::newRow("null method") << "1, 1, NULL, '/p', NULL, 1, 0, NULL, NULL, 'PENDING', NULL, NULL"
                                     << false;
        QTest::newRow("null status") << "1, 1, 'POST', '/p', NULL, 1, 0, NULL, NULL, NULL, NULL, NULL"
                                     << false;
        // Valid JSON is not enough: a body that is a list raises the same error type as one that
        // cannot be parsed.
        QTest::newRow("body a list") << "1, 1, 'POST', '/p', '[1]', 1, 0, NULL, NULL, 'PENDING', NULL, NULL"
                                     << true;
        QTest::newRow("body not JSON")
            << "1, 1, 'POST', '/p', '{', 1, 0, NULL, NULL, 'PENDING', NULL, NULL" << true;
    }
    void fromRowRefusesBadRows()
    {
        QFETCH(QString, values);
        QFETCH(bool, parseError);
        auto c = queueWith(values.toStdString());
        if (parseError)
            QVERIFY_THROWS_EXCEPTION(JsonParseError, readOnly(*c));
        else
            QVERIFY_THROWS_EXCEPTION(OfflineDatabaseError, readOnly(*c));
    }
};

QTEST_GUILESS_MAIN(TestSyncQueueEntry)
#include "tst_sync_queue_entry.moc"
