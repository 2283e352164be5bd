// Numbers typed by people: the one rule of every number field, its bounds, its refusals, the
// grouped form of the data center and the JSON the accepted values make.
#include "core/json/json.h"
#include "core/text/user_amount.h"

#include <QLocale>
#include <QTest>

using namespace tavik;

// Each test slot with a matching _data slot runs once per row of its table, so a new spelling is
// covered by adding a row rather than a function.
class TestUserAmount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void amounts_data()
    {
        // The refusals travel as int, a type the table takes without a metatype declaration;
        // amounts() casts the result the same way before comparing.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("plain");   // AmountRefusal in the plain form
        QTest::addColumn<int>("grouped"); // AmountRefusal in the grouped form
        QTest::addColumn<QString>("json"); // the value as sent, when read
        const int ok = int(AmountRefusal::None);
        const int nan = int(AmountRefusal::NotNumber);
        const int large = int(AmountRefusal::TooLarge);
        const int precise = int(AmountRefusal::TooManyDecimals);
        const int comma = int(AmountRefusal::MisplacedComma);
        // Blanks around the number are dropped. The value is a double, so a whole number is
        // written to JSON with one decimal: " 800 " becomes 800.0.
        QTest::newRow("whole") << " 800 " << ok << ok << "800.0";
        QTest::newRow("leading point") << ".25" << ok << ok << "0.25";
        QTest::newRow("trailing point") << "7." << ok << ok << "7.0";
        QTest::newRow("negative") << "-12.5" << ok << ok << "-12.5";
        QTest::newRow("explicit plus") << "+3" << ok << ok << "3.0";
        // A double keeps the sign of zero and would be written as -0.0, so the reader has to turn
        // it into plain zero. The next row does the same with decimals typed.
        QTest::newRow("negative zero") << "-0" << ok << ok << "0.0";
        QTest::newRow("negative zero with decimals") << "-0.000" << ok << ok << "0.0";
        // The limit of four decimals applies after trailing zeros are dropped: 1.500000 has six
        // typed but one that counts, while 0.00001 needs five and is refused.
        QTest::newRow("trailing zeros do not count") << "1.500000" << ok << ok << "1.5";
        QTest::newRow("smallest step") << "0.0001" << ok << ok << "0.0001";
        QTest::newRow("one step too fine") << "0.00001" << precise << precise << "";
        // The bound of 10^11 is itself accepted, with either sign. Zeros in front or behind don't
        // push a number over it, as the next row shows.
        QTest::newRow("the bound") << "100000000000" << ok << ok << "100000000000.0";
        QTest::newRow("the bound with zeros") << "0100000000000.0000" << ok << ok << "100000000000.0";
        // The fraction takes part in the range check: the whole part equals the bound, and the
        // extra 0.0001 makes it too large.
        QTest::newRow("just above the bound") << "100000000000.0001" << large << large << "";
        // This has 15 significant digits, which a double carries exactly enough to print back
        // unchanged. A higher bound or a finer step would lose that guarantee.
        QTest::newRow("largest with decimals") << "99999999999.9999" << ok << ok << "99999999999.9999";
        QTest::newRow("negative bound") << "-100000000000" << ok << ok << "-100000000000.0";
        QTest::newRow("below the negative bound") << "-100000000001" << large << large << "";
        QTest::newRow("twenty digits") << "99999999999999999999.99" << large << large << "";
        // This is 2^63, one more than a signed 64-bit integer holds. It must be refused as too
        // large, not wrap round to a negative number that passes the lower bound.
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << large << large << "";
        QTest::newRow("exponent") << "1e5" << nan << nan << "";
        QTest::newRow("exponent with sign") << "2.5E-3" << nan << nan << "";
        QTest::newRow("hexadecimal") << "0x1F" << nan << nan << "";
        // The two forms part here. Plain refuses a comma as not a number, while grouped knows
        // commas and reports this one as misplaced because two digits can't be completed to a
        // group of three.
        QTest::newRow("decimal comma") << "2,5" << nan << comma << "";
        QTest::newRow("thousands") << "1,000" << nan << ok << "1000.0";
        QTest::newRow("thousands with fraction") << " 1,200.5 " << nan << ok << "1200.5";
        QTest::newRow("millions, signed") << "-12,345,678" << nan << ok << "-12345678.0";
        QTest::newRow("grouped bound") << "100,000,000,000" << nan << ok << "100000000000.0";
        // The range is checked on the number without its commas, so correct grouping doesn't hide
        // that it is one above the bound.
        QTest::newRow("grouped above the bound") << "100,000,000,001" << nan << large << "";
        QTest::newRow("group of two") << "12,00" << nan << comma << "";
        QTest::newRow("group of four") << "1,0000" << nan << comma << "";
        QTest::newRow("leading group of four") << "1000,000" << nan << comma << "";
        QTest::newRow("leading comma") << ",500" << nan << comma << "";
        // Merely deleting commas would turn "0,125", which may be meant as a decimal, into 125. A
        // first group starting with zero is therefore refused, though zeros in front are fine in a
        // number without commas.
        QTest::newRow("first group zero") << "0,125" << nan << comma << "";
        QTest::newRow("first group zero, signed") << "-0,500" << nan << comma << "";
        QTest::newRow("first group double zero") << "00,001" << nan << comma << "";
        QTest::newRow("first group leading zero") << "012,000" << nan << comma << "";
        QTest::newRow("last group short") << "1,00" << nan << comma << "";
        QTest::newRow("trailing comma") << "1," << nan << comma << "";
        // Commas belong to the whole part only. Here the point comes first, so the text is not
        // taken for 1200.5.
        QTest::newRow("comma in the fraction") << "1.200,5" << nan << comma << "";
        QTest::newRow("infinity") << "inf" << nan << nan << "";
        QTest::newRow("nan") << "NaN" << nan << nan << "";
        // A blank text is refused and not read as 0; the same goes for a sign or a point without
        // digits.
        QTest::newRow("empty") << "  " << nan << nan << "";
        QTest::newRow("sign only") << "-" << nan << nan << "";
        QTest::newRow("point only") << "." << nan << nan << "";
        QTest::newRow("two points") << "1.2.3" << nan << nan << "";
        QTest::newRow("unit typed along") << "12吨" << nan << nan << "";
        QTest::newRow("inner blank") << "1 000" << nan << nan << "";
        // These are digits to Unicode, so a test such as QChar::isDigit would let them through.
        // The rule takes ASCII digits only.
        QTest::newRow("full-width digits") << "１２" << nan << nan << "";
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(int, plain);
        QFETCH(int, grouped);
        QFETCH(QString, json);
        // Each row is read in both forms, against the refusal expected for that form. The JSON
        // text is shared, since a number accepted by both must give the same value.
        for (const auto &[form, refusal] : {std::pair{AmountForm::Plain, plain}, std::pair{AmountForm::Grouped, grouped}}) {
            const UserAmount amount = readUserAmount(text, form);
            QCOMPARE(int(amount.refusal), refusal);
            // A value is present exactly when nothing was refused, so callers may test either one.
            QCOMPARE(amount.value.has_value(), refusal == int(AmountRefusal::None));
            QCOMPARE(amountRefusalText(amount.refusal).isEmpty(), refusal == int(AmountRefusal::None)); // every refusal says why
            // Sent as the plain decimal that was typed: no exponent, no rounding, never -0.
            if (amount.value) QCOMPARE(QString::fromStdString(dumpJson(Json(*amount.value))), json);
        }
    }

    // A French or German display language changes nothing: "2,5" is never 2.5 nor 25.
    void displayLocaleChangesNothing()
    {
        // A default-constructed QLocale copies the current default, which is kept here to be put
        // back.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        const UserAmount comma = readUserAmount(QStringLiteral("2,5"), AmountForm::Grouped);
        const UserAmount point = readUserAmount(QStringLiteral("2.5"));
        const UserAmount spaced = readUserAmount(QStringLiteral("1 200,5"));
        // The default locale belongs to the whole process. It is restored before the comparisons
        // because a failing QCOMPARE returns at once and would leave French set for later tests.
        QLocale::setDefault(previous);
        QCOMPARE(comma.refusal, AmountRefusal::MisplacedComma);
        QCOMPARE(point.value, std::optional<double>(2.5));
        QCOMPARE(spaced.refusal, AmountRefusal::NotNumber);
    }
};

QTEST_GUILESS_MAIN(TestUserAmount)
#include "tst_user_amount.moc"
