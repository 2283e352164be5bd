/*
 * Feeds typed texts to collectionNumberValue() and checks either the refusal or the JSON value to
 * be sent. An accepted value is compared as dumped JSON text, then by its JSON number type, and
 * last with what parseGroupedDecimal() reads from the same trimmed text, so input and recompute
 * cannot drift apart.
 */
#include "core/data_collection/collection_value.h"
#include "core/data_center/data_center_reading.h"

#include <QTest>

using namespace tavik;

class TestCollectionValue : public QObject {
    Q_OBJECT
private slots:
    // What a number input sends, or why it refuses: never a text that the sheet's recompute would
    // read as another number.
    void encodesTypedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty when refused
        QTest::addColumn<int>("refusal");
        // The enum travels as int, so the test table needs no metatype for it.
        const int ok = int(AmountRefusal::None);
        QTest::newRow("integer") << "12" << "12" << ok;
        QTest::newRow("signed integer, spaces") << "  -7 " << "-7" << ok;
        QTest::newRow("negative zero") << "-0" << "0" << ok;
        QTest::newRow("trailing zeros are real") << "12.50" << "12.5" << ok;
        // The typed decimal point decides the JSON type: "3.0" stays a real and "12" an integer.
        QTest::newRow("whole real") << "3.0" << "3.0" << ok;
        QTest::newRow("thousands separator") << " 1,250.5" << "1250.5" << ok;
        QTest::newRow("grouped integer") << "-12,000" << "-12000" << ok;
        // The bound itself is accepted; the next row is one above it.
        QTest::newRow("the bound") << "100000000000" << "100000000000" << ok;
        QTest::newRow("above the bound") << "100000000001" << "" << int(AmountRefusal::TooLarge);
        // This is 2^63, one more than a signed 64-bit integer holds. It must be refused as too
        // large and not as "not a number".
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << "" << int(AmountRefusal::TooLarge);
        QTest::newRow("too many decimals") << "0.00001" << "" << int(AmountRefusal::TooManyDecimals);
        QTest::newRow("exponent") << "1e3" << "" << int(AmountRefusal::NotNumber);
        QTest::newRow("hexadecimal") << "0x1F" << "" << int(AmountRefusal::NotNumber);
        QTest::newRow("unit typed along") << "12吨" << "" << int(AmountRefusal::NotNumber);
        // A comma is accepted only as a group separator before three digits, so this is neither
        // 2.5 nor 25.
        QTest::newRow("decimal comma") << "2,5" << "" << int(AmountRefusal::MisplacedComma);
        QTest::newRow("misplaced group") << "12,00" << "" << int(AmountRefusal::MisplacedComma);
        QTest::newRow("infinity") << "inf" << "" << int(AmountRefusal::NotNumber);
        // Blank input is no refusal: it is sent as an empty JSON string.
        QTest::newRow("empty") << "" << "\"\"" << ok;
        QTest::newRow("blank") << "   " << "\"\"" << ok;
    }
    void encodesTypedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(int, refusal);
        const CollectionNumber number = collectionNumberValue(typed);
        QCOMPARE(int(number.refusal), refusal);
        // A refused row has no value to compare.
        if (refusal != int(AmountRefusal::None)) return;
        QCOMPARE(QString::fromStdString(dumpJson(number.value)), sent);
        // The blank case is excluded because its value is a string, not a number.
        if (!sent.contains(QLatin1Char('.')) && sent != QLatin1String("\"\"")) QVERIFY(number.value.is_number_integer());
        if (sent.contains(QLatin1Char('.'))) QVERIFY(number.value.is_number_float());
        // A number sent is the number the sheet's recompute reads from the typed text.
        if (number.value.is_number())
            QCOMPARE(number.value.get<double>(), datacenterread::parseGroupedDecimal(typed.trimmed()).value_or(-1));
    }
};

QTEST_GUILESS_MAIN(TestCollectionValue)
#include "tst_collection_value.moc"
