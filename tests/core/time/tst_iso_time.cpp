/*
 * Checks reading and writing of ISO times, the step from a wall-clock time to an instant, and the
 * clocks that supply the current time. Instants are counted in microseconds since the epoch, and
 * text without a zone is taken as local time. The results therefore depend on the TZ variable of
 * the process, which is set to UTC+8 before the first test. The test of wall-clock times changes
 * it for each row and must put it back, or the local expectations of other tests would fail.
 */
#include "core/time/clock.h"
#include "core/time/iso_time.h"

#include <QScopeGuard>
#include <QTest>

using namespace tavik;

class TestIsoTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before the other slots. tzset() makes the C library take up the new TZ;
    // without both calls the local rows would depend on the machine's zone.
    void initTestCase() { qputenv("TZ", "Asia/Shanghai"); tzset(); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("micros"); // since the epoch; local time is UTC+8 here
        QTest::addColumn<bool>("zone");
        // The LL suffix makes the multiplication 64-bit; the product is far beyond the range of
        // int.
        const qint64 base = 1714552200LL * 1000000; // 2024-05-01T08:30:00Z
        QTest::newRow("utc") << "2024-05-01T08:30:00Z" << true << base << true;
        QTest::newRow("utc micros") << "2024-05-01T08:30:00.123456Z" << true << base + 123456 << true;
        // The fraction is read by place, not as a count: .5 is half a second, so 500000
        // microseconds.
        QTest::newRow("utc millis") << "2024-05-01T08:30:00.5Z" << true << base + 500000 << true;
        // Digits after the sixth are dropped, not rounded: .123456789 gives 123456, where rounding
        // would give 123457.
        QTest::newRow("nanos cut") << "2024-05-01T08:30:00.123456789Z" << true << base + 123456 << true;
        QTest::newRow("offset") << "2024-05-01T16:30:00+08:00" << true << base << true;
        QTest::newRow("offset no colon") << "2024-05-01T16:30:00+0800" << true << base << true;
        QTest::newRow("offset hours") << "2024-05-01T16:30:00+08" << true << base << true;
        // The offset is subtracted to reach UTC, so a negative one adds: 03:30 at -05:00 is
        // 08:30Z.
        QTest::newRow("negative offset") << "2024-05-01T03:30:00-05:00" << true << base << true;
        // Without a zone the text is local, so 16:30 at UTC+8 is the same instant as the rows
        // above; only the zone flag differs.
        QTest::newRow("local") << "2024-05-01T16:30:00" << true << base << false;
        QTest::newRow("space") << "2024-05-01 16:30:00" << true << base << false;
        QTest::newRow("no seconds") << "2024-05-01T16:30" << true << base << false;
        // A date alone means local midnight. From 08:30Z, 8 h 30 min lead back to 00:00Z, and 8 h
        // more to midnight at UTC+8, which is 2024-04-30T16:00Z.
        QTest::newRow("date only") << "2024-05-01" << true << base - (8 * 3600 + 8 * 3600 + 30 * 60) * 1000000LL << false;
        QTest::newRow("basic format") << "20240501T083000Z" << true << base << true;
        QTest::newRow("empty") << "" << false << 0LL << false;
        QTest::newRow("garbage") << "yesterday" << false << 0LL << false;
        QTest::newRow("bad month") << "2024-13-01" << false << 0LL << false;
        // A day that the month lacks is refused and not carried over into March.
        QTest::newRow("bad day") << "2024-02-30" << false << 0LL << false;
        QTest::newRow("bad hour") << "2024-05-01T25:00:00Z" << false << 0LL << false;
        QTest::newRow("trailing") << "2024-05-01T08:30:00Zx" << false << 0LL << false;
        QTest::newRow("empty fraction") << "2024-05-01T08:30:00.Z" << false << 0LL << false;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, micros);
        QFETCH(bool, zone);
        const auto parsed = parseIsoInstant(text);
        QCOMPARE(parsed.has_value(), valid);
        // A refused text leaves the optional empty, so the test must stop before it is
        // dereferenced.
        if (!valid) return;
        QCOMPARE(parsed->micros, micros);
        QCOMPARE(parsed->hasZone, zone);
        // Text with an offset such as +08:00 also becomes a UTC date-time: the instant is kept,
        // the offset it was written with is not.
        QCOMPARE(parsed->toDateTime().timeSpec(), zone ? Qt::UTC : Qt::LocalTime);
    }

    void formatRoundTrips()
    {
        const qint64 micros = 1714552200123456LL;
        QCOMPARE(formatIsoMicros(micros), QStringLiteral("2024-05-01T08:30:00.123456Z"));
        // Six fraction digits shrink to three when the microseconds are whole milliseconds: 123000
        // is written as .123.
        QCOMPARE(formatIsoMicros(1714552200123000LL), QStringLiteral("2024-05-01T08:30:00.123Z"));
        // With false the time is written in local time without a suffix. It reads back to the same
        // instant only while the zone is unchanged.
        QCOMPARE(formatIsoMicros(micros, false), QStringLiteral("2024-05-01T16:30:00.123456"));
        QCOMPARE(parseIsoInstant(formatIsoMicros(micros))->micros, micros);
        QCOMPARE(parseIsoInstant(formatIsoMicros(micros, false))->micros, micros);
        // Before the epoch the fraction still counts forward.
        QCOMPARE(formatIsoMicros(-1), QStringLiteral("1969-12-31T23:59:59.999999Z"));
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1714552200000LL, Qt::UTC);
        QCOMPARE(formatIso(utc), QStringLiteral("2024-05-01T08:30:00.000Z"));
        // formatIso follows the date-time's own time spec, with Z for UTC and no suffix for local
        // time; formatIsoUtc converts to UTC first.
        QCOMPARE(formatIso(utc.toLocalTime()), QStringLiteral("2024-05-01T16:30:00.000"));
        QCOMPARE(formatIsoUtc(utc.toLocalTime()), QStringLiteral("2024-05-01T08:30:00.000Z"));
        QCOMPARE(formatDate(QDate(2024, 5, 1)), QStringLiteral("2024-05-01"));
    }

    // A wall-clock time on a day of the computer's zone: none in the hour skipped when daylight
    // saving starts, the earlier instant in the hour that repeats when it ends.
    void localWallTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("utc"); // empty: no such time
        QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << QDate(2024, 5, 1) << QTime(16, 30) << "2024-05-01T08:30:00.000Z";
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2026, 3, 8) << QTime(2, 30) << "2026-03-08T02:30:00.000Z";
        QTest::newRow("UTC+14") << QByteArray("Pacific/Kiritimati") << QDate(2026, 3, 8) << QTime(0, 30) << "2026-03-07T10:30:00.000Z";
        // One minute before the jump, still at UTC-5. The next valid minute, 03:00 at UTC-4, is
        // 07:00Z, so the two instants are just a minute apart.
        QTest::newRow("New York, before the gap") << QByteArray("America/New_York") << QDate(2026, 3, 8) << QTime(1, 59) << "2026-03-08T06:59:00.000Z";
        QTest::newRow("New York, in the gap") << QByteArray("America/New_York") << QDate(2026, 3, 8) << QTime(2, 30) << "";
        QTest::newRow("New York, after the gap") << QByteArray("America/New_York") << QDate(2026, 3, 8) << QTime(3, 0) << "2026-03-08T07:00:00.000Z";
        // 01:30 happens twice, at 05:30Z (UTC-4) and at 06:30Z (UTC-5); the first is expected.
        QTest::newRow("New York, repeated hour") << QByteArray("America/New_York") << QDate(2026, 11, 1) << QTime(1, 30) << "2026-11-01T05:30:00.000Z";
        QTest::newRow("New York, after the repeat") << QByteArray("America/New_York") << QDate(2026, 11, 1) << QTime(2, 0) << "2026-11-01T07:00:00.000Z";
        // The clock jumps from midnight to 01:00, so this day has no 00:00 and code can't assume
        // that a day starts there.
        QTest::newRow("Santiago, midnight skipped") << QByteArray("America/Santiago") << QDate(2026, 9, 6) << QTime(0, 0) << "";
        QTest::newRow("Santiago, first hour of the day") << QByteArray("America/Santiago") << QDate(2026, 9, 6) << QTime(1, 0) << "2026-09-06T04:00:00.000Z";
        QTest::newRow("Lord Howe, half-hour gap") << QByteArray("Australia/Lord_Howe") << QDate(2026, 10, 4) << QTime(2, 15) << "";
        // The clock goes back by half an hour only: 01:45 is 14:45Z at UTC+11 and again 15:15Z at
        // UTC+10:30. Code that assumes a shift of a full hour would fail here.
        QTest::newRow("Lord Howe, half-hour repeat") << QByteArray("Australia/Lord_Howe") << QDate(2026, 4, 5) << QTime(1, 45) << "2026-04-04T14:45:00.000Z";
    }
    void localWallTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(QString, utc);
        // The guard is set up before TZ changes and runs on every return, including the early one
        // of a failing QCOMPARE.
        const auto restore = qScopeGuard([] {
            qputenv("TZ", "Asia/Shanghai");
            tzset();
        });
        qputenv("TZ", zone);
        tzset();
        const std::optional<QDateTime> at = localWallTime(day, time);
        QCOMPARE(at ? formatIsoUtc(*at) : QString(), utc);
        // Converting back must give the time asked for, which catches a time silently moved out of
        // a gap. It relies on the row's zone still being set.
        if (at) QCOMPARE(at->toLocalTime().time(), time);
    }

    void fakeClockMoves()
    {
        FakeClock clock(1'000'000);
        QCOMPARE(clock.nowMillis(), 1000);
        clock.advanceSeconds(2);
        QCOMPARE(clock.nowMicros(), 3'000'000);
        clock.setMicros(-1);
        QCOMPARE(clock.nowMillis(), -1); // floors, never rounds toward zero
        // The threshold lies in 2020 when counted in microseconds; a system clock giving
        // milliseconds or seconds would be far below it.
        QVERIFY(Clock::system()->nowMicros() > 1'600'000'000'000'000);
    }
};

QTEST_GUILESS_MAIN(TestIsoTime)
#include "tst_iso_time.moc"
