// The plain logic of the driver work mode: haul QR text (drawn and read back by an independent
// reader), checker's reading of a pasted text, queue restore, codes and roles.
#include "features/fleet/driver_work_routines.h"
#include "widgets/labels/barcode_reader.h"
#include "widgets/qr_code_view.h"

#include <QSet>
#include <QTest>

using namespace tavik;
using namespace tavik::driverwork;

// QFETCH and addColumn carry values as meta types, so a column type that Qt does not register
// itself has to be declared. The macro has to stand at global scope, hence its place outside the
// anonymous namespace.
Q_DECLARE_METATYPE(tavik::driverwork::HaulQrPieces)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// End extends Sessions and Verify extends Hauls. Matching a queued row by path prefix alone would
// therefore take an end for a start, or a verification for a haul.
const QString Sessions = QStringLiteral("/api/v1/field-operations/driver-work-sessions");
const QString End = QStringLiteral("/api/v1/field-operations/driver-work-sessions/end");
const QString Loads = QStringLiteral("/api/v1/field-operations/driver-load-events");
const QString Hauls = QStringLiteral("/api/v1/field-operations/driver-haul-events");
const QString Verify = QStringLiteral("/api/v1/field-operations/driver-haul-events/verify");

// Builds one queued request as restoreWork receives it. The queueId is 1 for each row, so the
// expected order comes from list position alone. The default createdAt has no zone and is read as
// local time.
Json row(const QString &path, Json body, const char *status = "PENDING", const char *createdAt = "2026-12-14T08:00:00.000")
{
    return Json{{"queueId", 1}, {"path", toStd(path)}, {"body", std::move(body)}, {"createdAt", createdAt}, {"status", status}};
}

// Derives the four ids from one number so that two swapped pieces show up in the text: ids 7 gives
// task 7, excavator 8, truck 9, driver 10. The largest row ends at 9223372036854775003, still
// below the qint64 maximum.
HaulQrPieces pieces(qint64 siteId, const QString &excavatorNo, const QString &truckNo, qint64 ids, quint32 nonce)
{
    HaulQrPieces p;
    p.eventId = QStringLiteral("haul-%1-1765700000123456-42").arg(ids);
    p.siteId = siteId;
    p.taskId = ids;
    p.excavatorId = ids + 1;
    p.excavatorNo = excavatorNo;
    p.truckId = ids + 2;
    p.truckNo = truckNo;
    p.driverId = ids + 3;
    p.startMillis = 1765700000123;
    p.nonce = nonce;
    return p;
}

// Flattens the activities into one string, so a single comparison covers order, wording and
// whether a QR payload is present. The time field is left out here; restoredTimes checks it.
QString showActivities(const QList<LocalActivity> &list)
{
    QStringList out;
    for (const LocalActivity &a : list)
        out.append(QStringLiteral("%1|%2|%3%4").arg(a.title, a.code, a.status, a.qrPayload ? QStringLiteral("|qr") : QString()));
    return out.join(QStringLiteral("; "));
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus "_data", and QFETCH finds
// values by column name. No members are shared, so the slots do not depend on their order.
class TestDriverWorkRoutines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void haulText_data()
    {
        QTest::addColumn<HaulQrPieces>("input");
        QTest::addColumn<QString>("expected");
        // A task without a site carries the user's site; the caller passes whichever applies.
        QTest::newRow("user's site, short numbers")
            << pieces(1, QStringLiteral("C-01"), QStringLiteral("T-9"), 7, 0)
            << "TAVIK1|haul-7-1765700000123456-42|1|7|8|C-01|9|T-9|10|1765700000123|0";
        QTest::newRow("chinese vehicle numbers")
            << pieces(3, QStringLiteral("挖机三号"), QStringLiteral("矿A-1021"), 701, 123456789)
            << "TAVIK1|haul-701-1765700000123456-42|3|701|702|挖机三号|703|矿A-1021|704|1765700000123|123456789";
        // The site id is 2^53 + 1, which a double cannot hold, so a detour through floating point
        // would change its last digit. The nonce is the quint32 maximum and would turn negative as
        // a signed 32-bit value.
        QTest::newRow("large ids, largest nonce")
            << pieces(9007199254740993, QStringLiteral("C-99"), QStringLiteral("GT-8866-21"), 9223372036854775000, 4294967295u)
            << "TAVIK1|haul-9223372036854775000-1765700000123456-42|9007199254740993|9223372036854775000|"
               "9223372036854775001|C-99|9223372036854775002|GT-8866-21|9223372036854775003|1765700000123|4294967295";
    }
    void haulText()
    {
        QFETCH(HaulQrPieces, input);
        QFETCH(QString, expected);
        const std::optional<QString> text = haulQrText(input);
        QVERIFY(text);
        QCOMPARE(*text, expected);
        // Eleven pieces means that none of the values brought in a separator of its own. The
        // reader must then return the same pieces in the same order, the prefix included.
        const QStringList split = text->split(QLatin1Char('|'));
        QCOMPARE(split.size(), 11);
        QCOMPARE(readHaulQrText(*text), std::optional<QStringList>(split));

        // Drawn at the display's size and read back by an independent decoder.
        QrCodeView view(*text, 285);
        QVERIFY(view.hasCode());
        QCOMPARE(view.size(), QSize(285, 285));
        // grab() renders the widget into a pixmap without showing it, so the decoder sees what the
        // widget paints rather than the text it was given.
        const QImage picture = view.grab().toImage();
        const std::optional<QByteArray> decoded = test::readSymbol(picture, test::Symbology::Qr);
        QVERIFY2(decoded, "the QR code could not be read");
        // The symbol's bytes are taken as UTF-8; the row with Chinese vehicle numbers would fail
        // if the widget encoded them in another way.
        QCOMPARE(QString::fromUtf8(*decoded), expected);
    }

    // A separator inside a vehicle number would shift the pieces after it: truck "A|12" would make
    // twelve pieces of eleven, which readHaulQrText refuses. The writer has to stop such a number
    // before a code is drawn.
    void haulTextRefusesTheSeparator_data()
    {
        QTest::addColumn<QString>("excavatorNo");
        QTest::addColumn<QString>("truckNo");
        QTest::addColumn<QString>("refused");
        QTest::newRow("truck") << "C-01" << "A|12" << "A|12";
        QTest::newRow("excavator") << "C|01" << "A-12" << "C|01";
        QTest::newRow("only a separator") << "C-01" << "|" << "|";
    }
    void haulTextRefusesTheSeparator()
    {
        QFETCH(QString, excavatorNo);
        QFETCH(QString, truckNo);
        QFETCH(QString, refused);
        QString named;
        // A refusal has two results: no text, and the offending number written through the second
        // argument, exactly as it was given.
        QCOMPARE(haulQrText(pieces(1, excavatorNo, truckNo, 5, 1), &named), std::nullopt);
        QCOMPARE(named, refused);
    }

    void checkerReadsOnlyHaulTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        const QString good = QStringLiteral("TAVIK1|haul-7-1-2|1|7|8|C-01|9|矿A|10|1765700000123|0");
        QTest::newRow("haul text") << good << true;
        // The event id and both vehicle numbers are free text, even a blank or an empty one. The
        // text still has eleven pieces, since empty pieces between two separators count.
        QTest::newRow("text pieces may hold anything") << QStringLiteral("TAVIK1|x|1|7|8| |9||10|1|0") << true;
        QTest::newRow("other prefix") << QString(good).replace(QStringLiteral("TAVIK1"), QStringLiteral("TAVIK2")) << false;
        QTest::newRow("prefix without separator") << QStringLiteral("TAVIK1") << false;
        QTest::newRow("seven pieces") << QStringLiteral("TAVIK1|h|1|7|8|C-01|9") << false;
        QTest::newRow("ten pieces") << QStringLiteral("TAVIK1|h|1|7|8|C-01|9|矿A|10|1765700000123") << false;
        QTest::newRow("twelve pieces (number with separator)")
            << QStringLiteral("TAVIK1|h|1|7|8|C-01|9|矿A|12|10|1765700000123|0") << false;
        QTest::newRow("site not a number") << QStringLiteral("TAVIK1|h|x|7|8|C-01|9|矿A|10|1|0") << false;
        QTest::newRow("task empty") << QStringLiteral("TAVIK1|h|1||8|C-01|9|矿A|10|1|0") << false;
        // QString::toLongLong would accept "-8" and also " 1" with its space, so a successful
        // conversion is not enough. This row and the one with spaces require pure digits.
        QTest::newRow("excavator id signed") << QStringLiteral("TAVIK1|h|1|7|-8|C-01|9|矿A|10|1|0") << false;
        QTest::newRow("truck id a fraction") << QStringLiteral("TAVIK1|h|1|7|8|C-01|9.5|矿A|10|1|0") << false;
        QTest::newRow("driver not a number") << QStringLiteral("TAVIK1|h|1|7|8|C-01|9|矿A|ten|1|0") << false;
        QTest::newRow("time with spaces") << QStringLiteral("TAVIK1|h|1|7|8|C-01|9|矿A|10| 1|0") << false;
        QTest::newRow("nonce hex") << QStringLiteral("TAVIK1|h|1|7|8|C-01|9|矿A|10|1|ff") << false;
    }
    void checkerReadsOnlyHaulTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(readHaulQrText(text).has_value(), accepted);
    }

    // Rows go in oldest first, while the expected activities are newest first. The state before
    // the queue is an input too, because restoreWork applies the queued starts and ends on top of
    // it.
    void restore_data()
    {
        QTest::addColumn<QList<Json>>("rows");
        QTest::addColumn<bool>("workingBefore");
        QTest::addColumn<std::optional<QString>>("sessionBefore");
        QTest::addColumn<QString>("activities"); // newest first
        QTest::addColumn<bool>("working");
        QTest::addColumn<std::optional<QString>>("session");
        const std::optional<QString> none;
        // The start's clientEventId becomes the session id, and the end below carries the same id.
        const Json start{{"taskId", 701}, {"vehicleId", 601}, {"clientEventId", "work-21-1-5"}, {"deviceId", "mobile-21"},
                         {"clientStartedAt", "2026-12-14T06:05:00.000Z"}};
        const Json load{{"taskId", 701}, {"excavatorVehicleId", 611}, {"clientEventId", "load-22-2-1"},
                        {"clientOccurredAt", "2026-12-14T07:10:00.000Z"}};
        const Json haul{{"taskId", 701}, {"clientEventId", "haul-21-3-1"}, {"qrPayload", "TAVIK1|h|3|701|611|C-01|601|矿A|21|1|0"},
                        {"clientOccurredAt", "2026-12-14T07:12:00.000Z"}};
        const Json end{{"clientEventId", "work-21-1-5"}, {"clientEndedAt", "2026-12-14T16:00:00.000Z"}};
        const Json scan11{{"qrPayload", "TAVIK1|h|3|701|611|C-01|601|矿A-1021|21|1|0"}, {"clientScannedAt", "2026-12-14T09:30:00.000Z"}};
        const Json scan7{{"qrPayload", "TAVIK1|h|3|701|611|C-01|601"}, {"clientScannedAt", "2026-12-14T09:31:00.000Z"}};

        QTest::newRow("nothing queued keeps the state") << QList<Json>{} << true << std::optional<QString>("work-a") << ""
                                                       << true << std::optional<QString>("work-a");
        // The load at 07:10 and the haul at 07:12 give the suffixes 0710 and 0712. Their vehicle
        // part comes from the code callback in restore(), not from the payload, and only the haul
        // keeps a QR payload.
        QTest::newRow("start, load, haul")
            << QList<Json>{row(Sessions, start), row(Loads, load), row(Hauls, haul)} << false << none
            << "开始运载|C-01-矿A-0712|离线待同步|qr; 完成装车|C-01-矿A-0710|离线待同步; 开始工作|work-21-1-5|离线待同步" << true
            << std::optional<QString>("work-21-1-5");
        QTest::newRow("start then end")
            << QList<Json>{row(Sessions, start), row(End, end)} << false << none
            << "结束工作|work-21-1-5|离线待同步; 开始工作|work-21-1-5|离线待同步" << false << none;
        // The session was opened before anything in this queue, so the end has no matching start
        // row; it must still clear both the working flag and the session id.
        QTest::newRow("end of a server session") << QList<Json>{row(End, end)} << true << std::optional<QString>("work-21-1-5")
                                                << "结束工作|work-21-1-5|离线待同步" << false << none;
        // Without a clientEventId the driver still counts as working, but the session stays empty
        // and the activity shows a fixed label instead of an id.
        QTest::newRow("start without id") << QList<Json>{row(Sessions, Json{{"vehicleId", 601}})} << false << none
                                          << "开始工作|本地班次|离线待同步" << true << none;
        // Here the code is built from the scanned text itself, so it reads 矿A-1021 and not the
        // callback's 矿A. The seven-piece text cannot be read and gets the generic label, yet the
        // scan stays in the list.
        QTest::newRow("verifications of 11 and 7 pieces")
            << QList<Json>{row(Verify, scan11), row(Verify, scan7)} << false << none
            << "核对扫码|离线扫码|本机有效·待同步; 核对扫码|C-01-矿A-1021-0930|本机有效·待同步" << false << none;
        // A FAILED row remains visible with its own status but is skipped when the working flag
        // and session are worked out.
        QTest::newRow("refused start changes nothing")
            << QList<Json>{row(Sessions, start, "FAILED")} << false << none << "开始工作|work-21-1-5|同步失败" << false << none;
        QTest::newRow("refused end keeps the session")
            << QList<Json>{row(End, end, "FAILED")} << true << std::optional<QString>("work-21-1-5")
            << "结束工作|work-21-1-5|同步失败" << true << std::optional<QString>("work-21-1-5");
        QTest::newRow("refused verification")
            << QList<Json>{row(Verify, scan11, "FAILED")} << false << none << "核对扫码|C-01-矿A-1021-0930|同步失败" << false << none;
        // The refused start must not block the later one: both are listed, and the session id
        // comes from the pending row alone.
        QTest::newRow("second start after a refused one")
            << QList<Json>{row(Sessions, start, "FAILED"), row(Sessions, Json{{"clientEventId", "work-21-9-1"}})} << false << none
            << "开始工作|work-21-9-1|离线待同步; 开始工作|work-21-1-5|同步失败" << true << std::optional<QString>("work-21-9-1");
        QTest::newRow("other paths are left out")
            << QList<Json>{row(QStringLiteral("/api/v1/field-operations/driver-tasks/1/action"), Json{{"action", "START"}})}
            << false << none << "" << false << none;
    }
    void restore()
    {
        QFETCH(QList<Json>, rows);
        QFETCH(bool, workingBefore);
        QFETCH(std::optional<QString>, sessionBefore);
        QFETCH(QString, activities);
        QFETCH(bool, working);
        QFETCH(std::optional<QString>, session);
        const auto code = [](const QDateTime &t) { return visibleCode(QStringLiteral("C-01"), QStringLiteral("矿A"), t); };
        // The current time cannot affect the outcome: each row has at least a readable createdAt,
        // and the compared text does not show the activity time.
        const RestoredWork out = restoreWork(rows, workingBefore, sessionBefore, code, QDateTime::currentDateTime());
        QCOMPARE(showActivities(out.activities), activities);
        QCOMPARE(out.working, working);
        QCOMPARE(out.sessionId, session);
    }

    void restoredTimes()
    {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1765700000000);
        const auto code = [](const QDateTime &t) { return hhmm(t); };
        // Covers the order of time sources: clientOccurredAt wins over clientStartedAt, an empty
        // body falls back to createdAt, and when neither can be read the passed-in now is used.
        // Results are newest first, so the first row ends up at index 2.
        const RestoredWork out = restoreWork(
            {row(Loads, Json{{"clientOccurredAt", "2026-12-14T07:10:00.000Z"}, {"clientStartedAt", "2026-12-14T01:00:00Z"}}),
             row(Loads, Json::object(), "PENDING", "2026-12-14T08:45:00.000"),
             row(Loads, Json{{"clientOccurredAt", "yesterday"}}, "PENDING", "also not a time")},
            false, std::nullopt, code, now);
        QCOMPARE(out.activities.size(), 3);
        QCOMPARE(out.activities.at(2).time, QDateTime(QDate(2026, 12, 14), QTime(7, 10), Qt::UTC));
        QCOMPARE(out.activities.at(2).code, QStringLiteral("0710")); // the event's own zone
        QCOMPARE(out.activities.at(1).time, QDateTime(QDate(2026, 12, 14), QTime(8, 45))); // queue time, local
        QCOMPARE(out.activities.at(0).time, now);
    }

    void codes_data()
    {
        QTest::addColumn<std::optional<QString>>("excavator");
        QTest::addColumn<std::optional<QString>>("truck");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("code");
        // The 59 seconds show that the code cuts off to the minute: 09:30:59 gives 0930, not 0931.
        const QDateTime morning(QDate(2026, 12, 14), QTime(9, 30, 59), Qt::UTC);
        QTest::newRow("both") << std::optional<QString>("C-01") << std::optional<QString>("矿A-1021") << morning
                              << "C-01-矿A-1021-0930";
        QTest::newRow("no excavator") << std::optional<QString>() << std::optional<QString>("矿A-1021") << morning
                                      << "挖机-矿A-1021-0930";
        QTest::newRow("no task") << std::optional<QString>("C-01") << std::optional<QString>() << morning << "C-01-车辆-0930";
        QTest::newRow("midnight") << std::optional<QString>("C-01") << std::optional<QString>("T")
                                  << QDateTime(QDate(2026, 12, 14), QTime(0, 5), Qt::UTC) << "C-01-T-0005";
        // 23:59 at eight hours east is 15:59 UTC, so a conversion to UTC would end in 1559. The
        // code must print the clock time the value itself carries.
        QTest::newRow("own zone, not local") << std::optional<QString>("C") << std::optional<QString>("T")
                                             << QDateTime(QDate(2026, 12, 14), QTime(23, 59), Qt::OffsetFromUTC, 8 * 3600)
                                             << "C-T-2359";
    }
    void codes()
    {
        QFETCH(std::optional<QString>, excavator);
        QFETCH(std::optional<QString>, truck);
        QFETCH(QDateTime, time);
        QFETCH(QString, code);
        QCOMPARE(visibleCode(excavator, truck, time), code);
        // Each expected code ends in four clock digits, so the same column also checks hhmm.
        QCOMPARE(hhmm(time), code.right(4));
    }

    void offlineScanCode()
    {
        const QDateTime scan(QDate(2026, 12, 14), QTime(9, 31), Qt::UTC);
        // The namespace has to be spelled out: inside the class the plain name finds this slot
        // first and hides the free function.
        QCOMPARE(driverwork::offlineScanCode(QStringLiteral("TAVIK1|h|1|7|8|C-01|9|矿A|10|1|0"), scan), QStringLiteral("C-01-矿A-0931"));
        QCOMPARE(driverwork::offlineScanCode(QStringLiteral("TAVIK1|h|1|7|8|C-01|9"), scan), QStringLiteral("离线扫码"));
    }

    void workContent_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<std::optional<QString>>("excavator");
        QTest::addColumn<QString>("shown");
        const std::optional<QString> c2 = QStringLiteral("C-02");
        // The first word is replaced only when 装载 follows it, with or without a space between; the
        // spacing and the rest of the sentence stay as they were.
        QTest::newRow("another excavator's number") << "C-01 装载原矿，运往堆场" << c2 << "C-02 装载原矿，运往堆场";
        QTest::newRow("directly before 装载") << "C-01装载原矿" << c2 << "C-02装载原矿";
        QTest::newRow("no excavator selected") << "C-01 装载原矿" << std::optional<QString>() << "C-01 装载原矿";
        QTest::newRow("without 装载") << "原矿转运至选厂" << c2 << "原矿转运至选厂";
        QTest::newRow("装载 not after the first word") << "运往堆场 后 装载" << c2 << "运往堆场 后 装载";
        QTest::newRow("only the first match") << "C-01 装载 C-03 装载" << c2 << "C-02 装载 C-03 装载";
        // The match is tied to the very start of the text, so a leading space leaves the content
        // unchanged.
        QTest::newRow("leading space") << " C-01 装载" << c2 << " C-01 装载";
    }
    void workContent()
    {
        QFETCH(QString, content);
        QFETCH(std::optional<QString>, excavator);
        QFETCH(QString, shown);
        QCOMPARE(currentWorkContent(content, excavator), shown);
    }

    void roles_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("held");
        // The keys are given in reverse on purpose: the result follows the fixed order HAUL, LOAD,
        // VERIFY, and the role is the first one held.
        QTest::newRow("all three") << QStringList{"driver.haul.verify", "driver.load.record", "driver.haul.start"} << "HAUL"
                                   << QStringList{"HAUL", "LOAD", "VERIFY"};
        QTest::newRow("load and verify") << QStringList{"driver.haul.verify", "driver.load.record"} << "LOAD"
                                         << QStringList{"LOAD", "VERIFY"};
        QTest::newRow("verify only") << QStringList{"driver.haul.verify"} << "VERIFY" << QStringList{"VERIFY"};
        // VERIFY is also the fallback role for a user who holds none of the keys. Only the empty
        // list from heldRoles tells that user apart from a real verifier.
        QTest::newRow("none of them") << QStringList{"home.dashboard.view"} << "VERIFY" << QStringList{};
    }
    void roles()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, role);
        QFETCH(QStringList, held);
        const auto has = [&keys](const QString &key) { return keys.contains(key); };
        QCOMPARE(roleFor(has), role);
        QCOMPARE(heldRoles(has), held);
    }

    void wordings()
    {
        QCOMPARE(statusText(QStringLiteral("EFFECTIVE")), QStringLiteral("三方匹配·有效"));
        QCOMPARE(statusText(QStringLiteral("VERIFIED_LOAD_PENDING")), QStringLiteral("有效·待挖机同步"));
        QCOMPARE(statusText(QStringLiteral("LOAD_MATCHED")), QStringLiteral("待核对员扫码"));
        // An unknown status passes through unchanged, so a new server value still appears on
        // screen instead of a blank.
        QCOMPARE(statusText(QStringLiteral("SOMETHING_NEW")), QStringLiteral("SOMETHING_NEW"));
        QCOMPARE(wageModeLabel(QStringLiteral("MIXED")), QStringLiteral("固定 + 计件"));
        QCOMPARE(wageModeLabel(QStringLiteral("FIXED")), QStringLiteral("固定工资"));
        QCOMPARE(wageModeLabel(std::nullopt), QStringLiteral("固定工资"));
        QCOMPARE(money(1234567.5), QStringLiteral("GHS 1234567.50")); // no grouping
        QCOMPARE(money(2.675), QStringLiteral("GHS 2.67"));           // the double just below 2.675
        QCOMPARE(money(-25.5), QStringLiteral("GHS -25.50"));
        QCOMPARE(money(0), QStringLiteral("GHS 0.00"));
    }
};

// With the widgets module in use this main creates a QApplication, which QrCodeView needs before
// it can be constructed. The .moc include follows because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TestDriverWorkRoutines)
#include "tst_driver_work_routines.moc"
