// Client-made identifiers and the avatar character.
#include "core/ids/client_ids.h"
#include "core/text/avatar_character.h"

#include <QRegularExpression>
#include <QTest>

#include <deque>

using namespace tavik;

namespace {

// Hands out the given values in turn (reduced below the bound, as a real source would be).
class FixedRandom final : public RandomSource {
public:
    explicit FixedRandom(std::deque<quint64> values) : m_values(std::move(values)) {}
    // Returns the next value modulo the bound, or 0 once the queue is empty. The bound must not be
    // zero.
    quint64 below(quint64 bound) override
    {
        lastBound = bound;
        const quint64 v = m_values.empty() ? 0 : m_values.front();
        if (!m_values.empty()) m_values.pop_front();
        return v % bound;
    }
    // Holds the bound of the latest call only, so a test has to look at it before making the next
    // identifier.
    quint64 lastBound = 0;

private:
    std::deque<quint64> m_values;
};

} // namespace

// Identifiers are checked twice: exactly, with a fixed clock and chosen random values, and by
// pattern, with the defaults.
class TestUserInputRoutines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clientIds_data()
    {
        // One random value feeds all three identifiers, and each reduces it by its own bound, so a
        // row shows the same number in decimal, in hex and as a nonce.
        QTest::addColumn<quint64>("random");
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<QString>("hexId");
        QTest::addColumn<quint32>("nonce");
        QTest::newRow("zero") << quint64(0) << "haul-21-1765700000123456-0" << "attendance-scan-1765700000123456-00000000"
                              << quint32(0);
        // 0xAB is 171. The decimal part is written without padding, the hex part is filled to
        // eight digits.
        QTest::newRow("small value is zero-filled in hex") << quint64(0xAB) << "haul-21-1765700000123456-171"
                                                           << "attendance-scan-1765700000123456-000000ab" << quint32(0xAB);
        // The bound of 999999 is exclusive, so 999998 (hex f423e) is the largest decimal part
        // possible.
        QTest::newRow("largest below the bounds") << quint64(999998) << "haul-21-1765700000123456-999998"
                                                  << "attendance-scan-1765700000123456-000f423e" << quint32(999998);
        // 4294967295 fits below 2^32 and stays whole in hex and nonce, but the event id gets it
        // modulo 999999, which is 971589.
        QTest::newRow("largest nonce") << quint64(0xFFFFFFFFu) << "haul-21-1765700000123456-" + QString::number(0xFFFFFFFFu % 999999)
                                       << "attendance-scan-1765700000123456-ffffffff" << quint32(0xFFFFFFFFu);
    }
    void clientIds()
    {
        QFETCH(quint64, random);
        QFETCH(QString, eventId);
        QFETCH(QString, hexId);
        QFETCH(quint32, nonce);
        auto clock = std::make_shared<FakeClock>(1765700000123456);
        // One copy for each of the three calls below; with fewer, the source would run dry and
        // hand out 0.
        auto source = std::make_shared<FixedRandom>(std::deque<quint64>{random, random, random});
        const ClientIds ids(clock, source);
        QCOMPARE(ids.eventId(QStringLiteral("haul"), 21), eventId);
        QCOMPARE(source->lastBound, quint64(999999));
        QCOMPARE(ids.hexId(QStringLiteral("attendance-scan")), hexId);
        QCOMPARE(source->lastBound, quint64(1) << 32);
        QCOMPARE(ids.nonce32(), nonce);
    }

    void systemIdsHaveTheirForm()
    {
        const ClientIds ids;
        // The time needs at least 16 digits, which microseconds since the epoch have and
        // milliseconds don't. The random part has up to six digits and no leading zero.
        static const QRegularExpression event(QStringLiteral("^work-7-[1-9][0-9]{15,}-(0|[1-9][0-9]{0,5})$"));
        static const QRegularExpression hex(QStringLiteral("^p-[1-9][0-9]{15,}-[0-9a-f]{8}$"));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString id = ids.eventId(QStringLiteral("work"), 7);
            QVERIFY2(event.match(id).hasMatch(), qPrintable(id));
            // Split at the dashes, "work-7-time-random" has the random part at index 3. The time
            // is left out because it changes by itself and would hide a fixed random part.
            seen.insert(id.section(QLatin1Char('-'), 3));
            QVERIFY(hex.match(ids.hexId(QStringLiteral("p"))).hasMatch());
        }
        // Repeats among 50 draws are allowed, so the test asks for just two different values.
        QVERIFY(seen.size() > 1); // random, not fixed
    }

    void avatarCharacter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chinese") << QStringLiteral("张伟") << "" << QStringLiteral("张");
        QTest::newRow("leading spaces") << QStringLiteral("  Ama Owusu") << "" << "A";
        // This character takes two UTF-16 units; taking the first QChar alone would cut it in
        // half.
        QTest::newRow("surrogate pair") << QStringLiteral("𠀋先生") << "" << QStringLiteral("𠀋");
        QTest::newRow("combining mark") << QStringLiteral("e\u0301mile") << "" << QStringLiteral("e\u0301");
        // What counts is the character as seen: thumb and skin tone are two code points in four
        // UTF-16 units and stay together, as does the e with its accent above.
        QTest::newRow("emoji with modifier") << QStringLiteral("👍🏽 ok") << "" << QStringLiteral("👍🏽");
        QTest::newRow("blank, no fallback") << "  " << "" << "";
        QTest::newRow("blank with fallback") << "" << "?" << "?";
    }
    void avatarCharacter()
    {
        QFETCH(QString, name);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        // The qualified name is needed, since the slot of the same name hides the function inside
        // this class.
        QCOMPARE(tavik::avatarCharacter(name, fallback), expected);
    }
};

QTEST_GUILESS_MAIN(TestUserInputRoutines)
#include "tst_user_input_routines.moc"
