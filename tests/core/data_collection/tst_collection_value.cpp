#include "core/data_collection/collection_value.h"
#include "core/data_center/data_center_reading.h"

#include <QTest>

using namespace tavik;

class TestCollectionValue : public QObject {
    Q_OBJECT
private slots:
    void encodesTypedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("integer") << "12" << "12";
        QTest::newRow("signed integer, spaces") << "  -7 " << "-7";
        QTest::newRow("trailing zeros are real") << "12.50" << "12.5";
        QTest::newRow("exponent") << "1e3" << "1000.0";
        QTest::newRow("hexadecimal") << "0x1F" << "31";
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << "9.223372036854776e+18";
        QTest::newRow("largest integer") << "9223372036854775807" << "9223372036854775807";
        QTest::newRow("unit typed along") << "12吨" << "\"12吨\"";
        QTest::newRow("decimal comma") << "2,5" << "\"2,5\"";
        QTest::newRow("thousands separator") << " 1,250.5" << "1250.5";
        QTest::newRow("grouped integer") << "-12,000" << "-12000";
        QTest::newRow("misplaced group") << "12,00" << "\"12,00\"";
        QTest::newRow("infinity") << "inf" << "\"inf\"";
        QTest::newRow("huge exponent") << "1e999" << "\"1e999\"";
        QTest::newRow("empty") << "" << "\"\"";
        QTest::newRow("blank") << "   " << "\"\"";
    }
    void encodesTypedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        const Json value = collectionNumberValue(typed);
        QCOMPARE(QString::fromStdString(dumpJson(value)), sent);
        if (sent == QLatin1String("12") || sent == QLatin1String("31")) QVERIFY(value.is_number_integer());
        if (sent.contains(QLatin1Char('.'))) QVERIFY(value.is_number_float());
        // A number sent is the number the sheet's recompute reads from the typed text.
        if (value.is_number() && typed.contains(QLatin1Char(',')))
            QCOMPARE(value.get<double>(), datacenterread::parseGroupedDecimal(typed.trimmed()).value_or(-1));
    }
};

QTEST_GUILESS_MAIN(TestCollectionValue)
#include "tst_collection_value.moc"
