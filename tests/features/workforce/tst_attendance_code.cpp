// The rotating attendance text, the identifiers made for it, the display's countdown and
// remaining time, the session record and the local checks of a pasted code.
#include "core/ids/client_ids.h"
#include "core/time/clock.h"
#include "features/workforce/attendance_code.h"
#include "l10n/template_text.h"

#include <QTest>

using namespace tavik;
using namespace tavik::attendance;

namespace {

// Hands out the given numbers in order and starts over when they run out, so a test knows
// beforehand which token or id comes out. An empty list yields 0 at each draw.
class FixedRandom final : public RandomSource {
public:
    explicit FixedRandom(QList<quint64> values) : m_values(std::move(values)) {}
    quint64 below(quint64 bound) override
    {
        // With {0xFB, 0xFF} the draws are FB, FF, FB, FF and so on. The index is never reset, so a
        // test that needs the list from its start builds a new object.
        const quint64 v = m_values.isEmpty() ? 0 : m_values.at(m_next++ % m_values.size());
        // The remainder keeps the result below the bound, as a caller of below() expects. A listed
        // value comes through unchanged only while it is smaller than the bound.
        return v % bound;
    }

private:
    QList<quint64> m_values;
    int m_next = 0;
};

// Parsed anew on each call, so a test may erase or overwrite keys without touching the others. The
// two times are not readable as times, which does no harm here because the payload carries
// neither.
Json record()
{
    return parseJson(QByteArrayLiteral(
        R"({"clientSessionId":"attendance-session-1-0000002a","siteId":1,"issuerId":41,"issuerKind":"CHINESE_SITE_WORKER",)"
        R"("teamOrgUnitId":901,"teamName":"采场一班","shiftCode":"DAY","supervisorId":42,"supervisorName":"K",)"
        R"("sessionType":"ROUTINE","punchType":"CLOCK_IN","locationId":101,"locationName":"粗碎站",)"
        R"("qrToken":"tok-123","clientStartedAt":"x","expiresAt":"y","confirmationRequired":false})"));
}

// Lists the keys in iteration order. Comparing the result with a list therefore checks the order
// of the keys as well as their presence.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Counts windows of 30 000 ms, so Bucket * 30'000 is the first millisecond of this window and the
// next one starts at (Bucket + 1) * 30'000.
constexpr qint64 Bucket = 58'000'000; // 1 740 000 000 000 ms since the epoch

} // namespace

// A slot ending in _data fills the rows for the slot of the same name without that ending, which
// then runs once per row.
class TestAttendanceCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Compares the whole text, so a changed key order, an added space or another way of deriving
    // the rotation fails here. The 12 345 ms lie inside the window and drop out of the division,
    // leaving bucket 58000000.
    void payloadFormat()
    {
        const QString text = attendance::payload(record(), Bucket * 30'000 + 12'345);
        QCOMPARE(text, QStringLiteral(
                           R"({"kind":"TAVIK_ATTENDANCE","v":1,"clientSessionId":"attendance-session-1-0000002a","siteId":1,)"
                           R"("issuerId":41,"teamOrgUnitId":901,"shiftCode":"DAY","supervisorId":42,"sessionType":"ROUTINE",)"
                           R"("punchType":"CLOCK_IN","locationId":101,"token":"tok-123","bucket":58000000,)"
                           R"("rotation":"f7e4e01cab9232b1"})"));
    }

    void payloadKeepsTypesAndWritesNullForMissingKeys()
    {
        // A missing key and a key holding null must give the same result, so one of each is
        // prepared.
        Json r = record();
        r.erase("supervisorId");
        r["locationId"] = Json();
        r["siteId"] = "1"; // a text stays a text
        const Json decoded = parseJson(attendance::payload(r, 0).toUtf8());
        // Ten values come from the record, with qrToken written as token, and kind, v, bucket and
        // rotation are added. That makes 14 keys even though supervisorId was erased.
        QCOMPARE(keysOf(decoded).size(), 14);
        QVERIFY(decoded["supervisorId"].is_null());
        QVERIFY(decoded["locationId"].is_null());
        QVERIFY(decoded["siteId"].is_string());
        QVERIFY(decoded["teamOrgUnitId"].is_number_integer());
        QVERIFY(decoded["v"].is_number_integer());
    }

    void payloadRotatesAtMultiplesOfThirtySeconds()
    {
        const qint64 start = Bucket * 30'000;
        const QString first = attendance::payload(record(), start);
        // 29 999 ms is the last millisecond of the window, so the text must be identical down to
        // the last character. One millisecond later the bucket is 58 000 001.
        QCOMPARE(attendance::payload(record(), start + 29'999), first);
        const QString next = attendance::payload(record(), start + 30'000);
        QVERIFY(next != first);
        const Json a = parseJson(first.toUtf8());
        const Json b = parseJson(next.toUtf8());
        QCOMPARE(b["bucket"].get<qint64>(), Bucket + 1);
        QVERIFY(a["rotation"] != b["rotation"]);
        // The rotation depends on the token and the bucket only, so it can be recomputed from
        // these two without the rest of the record.
        QCOMPARE(toQString(b["rotation"].get<std::string>()), attendance::rotation(QStringLiteral("tok-123"), Bucket + 1));
        // Before the epoch the bucket rounds down, not toward zero.
        QCOMPARE(attendance::bucketAt(-1), qint64(-1));
    }

    // A token is 32 random bytes in base64url. 256 bits at 6 bits per character need 43
    // characters, and the usual single padding sign is left off.
    void randomTokenIsUnpaddedBase64url()
    {
        QList<quint64> bytes;
        // The bytes 0 to 31 make the expected text show that the draws are used in order, one byte
        // each: 0, 1, 2 become "AAEC".
        for (int i = 0; i < 32; ++i) bytes.append(quint64(i));
        FixedRandom counting(bytes);
        QCOMPARE(attendance::randomToken(counting), QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"));
        // FB FF begins with the bits 111110 and 111111, the values 62 and 63. These are the two
        // that plain base64 writes as + and /, so the token has to use the other alphabet here.
        FixedRandom high({0xFB, 0xFF});
        const QString token = attendance::randomToken(high);
        QCOMPARE(token.size(), 43);
        QVERIFY(!token.contains(QLatin1Char('+')) && !token.contains(QLatin1Char('/')) && !token.contains(QLatin1Char('=')));
    }

    // The random part is written as eight lower-case hex digits. 0xab needs six leading zeros,
    // while 0xffffffff is the largest value that fits and needs none.
    void clientIdIsZeroFilled_data()
    {
        QTest::addColumn<quint64>("random");
        QTest::addColumn<QString>("id");
        QTest::newRow("small") << quint64(0xab) << QStringLiteral("attendance-scan-1700000000123456-000000ab");
        QTest::newRow("zero") << quint64(0) << QStringLiteral("attendance-scan-1700000000123456-00000000");
        QTest::newRow("largest") << quint64(0xffffffff) << QStringLiteral("attendance-scan-1700000000123456-ffffffff");
    }
    void clientIdIsZeroFilled()
    {
        QFETCH(quint64, random);
        QFETCH(QString, id);
        auto clock = std::make_shared<FakeClock>();
        // The middle part of the id is the clock's microseconds, not milliseconds, so these digits
        // reappear unchanged in the expected text.
        clock->setMicros(1'700'000'000'123'456);
        const ClientIds ids(clock, std::make_shared<FixedRandom>(QList<quint64>{random}));
        QCOMPARE(attendance::clientId(ids, QStringLiteral("attendance-scan")), id);
    }

    // The countdown depends on the time alone, the remaining time also on the expiry. Each row
    // gives one moment and checks both.
    void countdownAndRemainingTime_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("expiresAt");
        QTest::addColumn<int>("countdown");
        QTest::addColumn<QString>("remaining");
        // Must stay qint64: QFETCH needs the stored type to match the column's type exactly, and
        // adding an int to it keeps that type.
        const qint64 t0 = Bucket * 30'000; // a multiple of 30 s: 2025-02-19T21:20:00Z
        QTest::newRow("new bucket") << t0 << "2025-02-19T21:30:00Z" << 30 << "本次出码剩余 10分0秒";
        QTest::newRow("one second later") << t0 + 1'000 << "2025-02-19T21:30:00Z" << 29 << "本次出码剩余 9分59秒";
        // 29 whole seconds have passed, so 30 - 29 = 1 and the countdown never shows 0. The
        // remaining 570 001 ms are rounded down to 570 s, that is 9 min 30 s.
        QTest::newRow("last second") << t0 + 29'999 << "2025-02-19T21:30:00Z" << 1 << "本次出码剩余 9分30秒";
        // The expiry lies 2 400 s ahead, but the result is capped at 600 s.
        QTest::newRow("beyond 600 s") << t0 << "2025-02-19T22:00:00Z" << 30 << "本次出码剩余 10分0秒";
        // The expiry loses its fraction before the subtraction: 5 000 - 500 = 4 500 ms gives 4 s.
        // Subtracting first would leave 5 400 ms and give 5 s.
        QTest::newRow("fraction dropped") << t0 + 500 << "2025-02-19T21:20:05.900Z" << 30 << "本次出码剩余 0分4秒";
        // An expiry that has passed gives 0 instead of a negative time, and so does one that
        // cannot be read.
        QTest::newRow("past") << t0 + 5'000 << "2025-02-19T21:10:00Z" << 25 << "本次出码剩余 0分0秒";
        QTest::newRow("unreadable") << t0 << "soon" << 30 << "本次出码剩余 0分0秒";
    }
    void countdownAndRemainingTime()
    {
        QFETCH(qint64, now);
        QFETCH(QString, expiresAt);
        QFETCH(int, countdown);
        QFETCH(QString, remaining);
        QCOMPARE(attendance::refreshCountdown(now), countdown);
        QCOMPARE(TemplateText::plain(attendance::remainingText(attendance::remainingSeconds(now, expiresAt))),
                 remaining);
    }

    // Confirmation depends on the issuer's kind: only LOCAL_SUPERVISOR asks for it. A random check
    // overrides the chosen punch type, so CLOCK_OUT turns into RANDOM_CHECK.
    void sessionRecordAndBody_data()
    {
        QTest::addColumn<QString>("issuerKind");
        QTest::addColumn<bool>("randomCheck");
        QTest::addColumn<bool>("confirmationRequired");
        QTest::addColumn<QString>("punchType");
        QTest::newRow("site leader") << "CHINESE_SITE_WORKER" << false << false << "CLOCK_OUT";
        QTest::newRow("local supervisor") << "LOCAL_SUPERVISOR" << false << true << "CLOCK_OUT";
        QTest::newRow("random check") << "LOCAL_SUPERVISOR" << true << true << "RANDOM_CHECK";
        QTest::newRow("no kind") << QString() << false << false << "CLOCK_OUT";
    }
    void sessionRecordAndBody()
    {
        QFETCH(QString, issuerKind);
        QFETCH(bool, randomCheck);
        QFETCH(bool, confirmationRequired);
        QFETCH(QString, punchType);
        Json dashboard = parseJson(QByteArrayLiteral(
            R"({"assignment":{"teamOrgUnitId":901,"teamName":"采场一班","shiftCode":"DAY","supervisorId":null,"supervisorName":null,"locationId":101}})"));
        // An empty column means that the dashboard has no such key at all. The record must then
        // hold null and ask for no confirmation.
        if (!issuerKind.isEmpty()) dashboard["issuerKind"] = toStd(issuerKind);
        const QDateTime now(QDate(2025, 2, 19), QTime(21, 20, 0, 250), Qt::UTC);
        const Json r = attendance::sessionRecord(dashboard, 1, 41, randomCheck,
                                          {QStringLiteral("CLOCK_OUT"), Json(101), Json("粗碎站")}, QStringLiteral("sid"),
                                          QStringLiteral("tok"), now);
        // The keys whose value is null, such as supervisorId in this dashboard, must still be
        // present and in their place.
        QCOMPARE(keysOf(r), (QStringList{"clientSessionId", "siteId", "issuerId", "issuerKind", "teamOrgUnitId", "teamName",
                                         "shiftCode", "supervisorId", "supervisorName", "sessionType", "punchType",
                                         "locationId", "locationName", "qrToken", "clientStartedAt", "expiresAt",
                                         "confirmationRequired"}));
        QCOMPARE(r["confirmationRequired"].get<bool>(), confirmationRequired);
        QCOMPARE(toQString(r["punchType"].get<std::string>()), punchType);
        QCOMPARE(r["sessionType"].get<std::string>(), std::string(randomCheck ? "RANDOM_CHECK" : "ROUTINE"));
        QVERIFY(issuerKind.isEmpty() ? r["issuerKind"].is_null() : r["issuerKind"].is_string());
        // The record expires 600 s after its start, at 21:30:00.250. Dropping the fraction leaves
        // 599.75 s from now, which is rounded down to 599.
        QCOMPARE(attendance::remainingSeconds(now.toMSecsSinceEpoch(), toQString(r["expiresAt"].get<std::string>())), qint64(599));
        const Json body = attendance::sessionBody(r);
        // The body sent to the backend is a cut-down copy of the record. Site, issuer, team,
        // shift, supervisor and the confirmation flag stay out of it.
        QCOMPARE(keysOf(body), (QStringList{"clientSessionId", "qrToken", "sessionType", "punchType", "locationId",
                                            "locationName", "clientStartedAt", "expiresAt"}));
        QVERIFY(body["locationId"] == Json(101));
    }

    // A code is compared with the reader's own assignment before it is sent. Supervisor and
    // location count only where a value is present to compare, whereas kind, site, team and shift
    // must match.
    void scanChecks_data()
    {
        QTest::addColumn<QString>("assignment");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message"); // empty: the code may be sent
        const QString own = QStringLiteral(
            R"({"teamOrgUnitId":901,"shiftCode":"DAY","supervisorId":42,"locationId":101})");
        const QString ownNoLocation = QStringLiteral(R"({"teamOrgUnitId":901,"shiftCode":"DAY","supervisorId":42,"locationId":null})");
        // Starts from a code that matches the assignment and overwrites just the given keys, so
        // each row fails for one reason. A null in the changes is stored as null and does not
        // remove the key.
        auto code = [](const QString &changes) {
            Json c = parseJson(QByteArrayLiteral(
                R"({"kind":"TAVIK_ATTENDANCE","v":1,"siteId":1,"teamOrgUnitId":901,"shiftCode":"DAY","supervisorId":42,"locationId":101,"token":"t","bucket":1,"rotation":"r"})"));
            const Json patch = parseJson(changes.toUtf8());
            for (auto it = patch.begin(); it != patch.end(); ++it) c[it.key()] = it.value();
            return toQString(dumpJson(c));
        };
        const QString notTeam = QStringLiteral("非本班人员，打卡无效；请先提交人员调动并审批调入该负责人名下");
        const QString broken = QStringLiteral("二维码内容损坏或不是现场考勤码");
        QTest::newRow("matching") << own << code("{}") << QString();
        QTest::newRow("no supervisor in code") << own << code(R"({"supervisorId":null})") << QString();
        QTest::newRow("no location in code") << own << code(R"({"locationId":null})") << QString();
        // 555 would be refused against an assignment at 101, but here the assignment names no
        // location.
        QTest::newRow("no location in assignment") << ownNoLocation << code(R"({"locationId":555})") << QString();
        QTest::newRow("surrounding space") << own << QStringLiteral("  ") + code("{}") + QStringLiteral("\n") << QString();
        // A JSON object of another kind gets the same message as a wrong team. The message about
        // damaged content is kept for text that is not a JSON object, as in the haul and list
        // rows.
        QTest::newRow("other kind") << own << code(R"({"kind":"TAVIK_HAUL"})") << notTeam;
        QTest::newRow("no kind") << own << code(R"({"kind":null})") << notTeam;
        QTest::newRow("other site") << own << code(R"({"siteId":3})") << notTeam;
        // Types are not converted: the text "1" does not equal the number 1.
        QTest::newRow("site as text") << own << code(R"({"siteId":"1"})") << notTeam;
        QTest::newRow("other team") << own << code(R"({"teamOrgUnitId":902})") << notTeam;
        QTest::newRow("other shift") << own << code(R"({"shiftCode":"NIGHT"})") << notTeam;
        QTest::newRow("other supervisor") << own << code(R"({"supervisorId":7})") << notTeam;
        QTest::newRow("other location") << own << code(R"({"locationId":102})") << notTeam;
        QTest::newRow("haul text") << own << QStringLiteral("TAVIK1|H-1|21|abc") << broken;
        QTest::newRow("JSON list") << own << QStringLiteral("[1,2]") << broken;
        QTest::newRow("no assignment") << QStringLiteral("null") << code("{}")
                                       << QStringLiteral("当前账号尚未排入有效班组和班次，扫码无效");
    }
    void scanChecks()
    {
        QFETCH(QString, assignment);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // The trimming happens here, before the call, which is what lets the row with surrounding
        // space pass.
        const std::optional<QString> refusal = attendance::scanRefusal(code.trimmed(), parseJson(assignment.toUtf8()), 1);
        // No refusal turns into an empty text, which is how the message column writes an accepted
        // code.
        QCOMPARE(refusal.value_or(QString()), message);
    }

    // The scanned code travels as a text inside the body, hence the escaped quotes, and loses its
    // outer blanks. The number 43 ends up in the device id, and the time has milliseconds even
    // when they are zero.
    void scanBodyInKeyOrder()
    {
        const QDateTime now(QDate(2025, 2, 19), QTime(21, 20, 1), Qt::UTC);
        const Json body = attendance::scanBody(QStringLiteral("  {\"kind\":1}\n"), QStringLiteral("attendance-scan-1-0000000a"), 43, now);
        QCOMPARE(toQString(dumpJson(body)),
                 QStringLiteral("{\"scannedPayload\":\"{\\\"kind\\\":1}\",\"clientScanId\":\"attendance-scan-1-0000000a\","
                                "\"deviceId\":\"mobile-43\",\"clientScannedAt\":\"2025-02-19T21:20:01.000Z\"}"));
    }

    void labels()
    {
        QCOMPARE(attendance::punchLabel(QStringLiteral("CLOCK_IN")), QStringLiteral("上班打卡"));
        QCOMPARE(attendance::punchLabel(QStringLiteral("RANDOM_CHECK")), QStringLiteral("随机现场核验"));
        // A value without a label is shown as it came. An empty shift is different and falls back
        // to the day shift.
        QCOMPARE(attendance::punchLabel(QStringLiteral("X")), QStringLiteral("X"));
        QCOMPARE(attendance::statusLabel(QStringLiteral("PENDING_CONFIRMATION")), QStringLiteral("待中方确认"));
        QCOMPARE(attendance::statusLabel(QStringLiteral("WAITING_SESSION")), QStringLiteral("等待同步"));
        QCOMPARE(attendance::shiftLabel(QStringLiteral("NIGHT")), QStringLiteral("夜班"));
        QCOMPARE(attendance::shiftLabel(QString()), QStringLiteral("白班"));
        QCOMPARE(attendance::timeText(Json()), QStringLiteral("--"));
        QCOMPARE(attendance::timeText(Json("not a time")), QStringLiteral("not a time"));
        // Built in local time and passed on in UTC, so the expected 06:05:09 holds in whatever
        // time zone the test runs.
        const QDateTime at(QDate(2025, 2, 19), QTime(6, 5, 9), Qt::LocalTime);
        QCOMPARE(attendance::timeText(Json(toStd(at.toUTC().toString(Qt::ISODateWithMs)))), QStringLiteral("06:05:09"));
    }
};

// Starts without a GUI application, which is enough as long as no test here creates a widget.
QTEST_GUILESS_MAIN(TestAttendanceCode)
#include "tst_attendance_code.moc"
