// Money and quantities typed by people: the bounds, the refusals and the JSON they make.
#include "core/json/json.h"
#include "core/text/user_amount.h"

#include <QTest>

using namespace tavik;

class TestUserAmount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("refusal"); // AmountRefusal
        QTest::addColumn<QString>("json"); // the value as sent, when read
        const int ok = int(AmountRefusal::None);
        const int nan = int(AmountRefusal::NotNumber);
        const int large = int(AmountRefusal::TooLarge);
        const int precise = int(AmountRefusal::TooManyDecimals);
        QTest::newRow("whole") << " 800 " << ok << "800.0";
        QTest::newRow("leading point") << ".25" << ok << "0.25";
        QTest::newRow("trailing point") << "7." << ok << "7.0";
        QTest::newRow("negative") << "-12.5" << ok << "-12.5";
        QTest::newRow("negative zero") << "-0" << ok << "0.0";
        QTest::newRow("trailing zeros do not count") << "1.500000" << ok << "1.5";
        QTest::newRow("smallest step") << "0.0001" << ok << "0.0001";
        QTest::newRow("one step too fine") << "0.00001" << precise << "";
        QTest::newRow("the bound") << "100000000000" << ok << "100000000000.0";
        QTest::newRow("the bound with zeros") << "0100000000000.0000" << ok << "100000000000.0";
        QTest::newRow("just above the bound") << "100000000000.0001" << large << "";
        QTest::newRow("largest with decimals") << "99999999999.9999" << ok << "99999999999.9999";
        QTest::newRow("negative bound") << "-100000000000" << ok << "-100000000000.0";
        QTest::newRow("below the negative bound") << "-100000000001" << large << "";
        QTest::newRow("twenty digits") << "99999999999999999999.99" << large << "";
        QTest::newRow("exponent") << "1e3" << nan << "";
        QTest::newRow("decimal comma") << "12,5" << nan << "";
        QTest::newRow("group separator") << "1,000" << nan << "";
        QTest::newRow("infinity") << "inf" << nan << "";
        QTest::newRow("nan") << "NaN" << nan << "";
        QTest::newRow("empty") << "  " << nan << "";
        QTest::newRow("sign only") << "-" << nan << "";
        QTest::newRow("point only") << "." << nan << "";
        QTest::newRow("two points") << "1.2.3" << nan << "";
        QTest::newRow("full-width digits") << "１２" << nan << "";
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(int, refusal);
        QFETCH(QString, json);
        const UserAmount amount = readUserAmount(text);
        QCOMPARE(int(amount.refusal), refusal);
        QCOMPARE(amount.value.has_value(), refusal == int(AmountRefusal::None));
        QCOMPARE(amountRefusalText(amount.refusal).isEmpty(), refusal == int(AmountRefusal::None));
        // Sent as the plain decimal that was typed: no exponent, no rounding.
        if (amount.value) QCOMPARE(QString::fromStdString(dumpJson(Json(*amount.value))), json);
    }
};

QTEST_GUILESS_MAIN(TestUserAmount)
#include "tst_user_amount.moc"
