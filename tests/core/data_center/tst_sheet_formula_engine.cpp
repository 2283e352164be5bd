/*
 * Runs formula texts through SheetFormulaEngine and through OnePassFormula and demands the same
 * outcome from both. outcome() turns a number into "=..." and a SheetFormulaException into "!...",
 * so values, messages and error positions compare as plain strings. The table rows fix each
 * expected outcome by hand, while randomFormula() supplies many more formulas for which only the
 * agreement of the two evaluators is tested. Other tests run one compiled formula with changing
 * value arrays and check which identifiers references() lists. Positions in the expected messages
 * are one-based.
 */
#include "core/data_center/sheet_formula_engine.h"
#include "support/data_center/one_pass_formula.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace tavik;
using tavik::testsupport::OnePassFormula;

namespace {

// "a=1;b=0" into a map.
QHash<QString, double> valuesOf(const QString &text)
{
    QHash<QString, double> out;
    // Skipping empty parts makes "" give an empty map instead of one entry with an empty name.
    for (const QString &pair : text.split(';', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf('=');
        out.insert(pair.left(eq), pair.mid(eq + 1).toDouble());
    }
    return out;
}

// "=value" on success (shortest round-trip form), "!message" on failure.
template <typename Evaluate>
QString outcome(Evaluate evaluate)
{
    try {
        // Shortest round-trip digits keep two different finite doubles from printing alike, so
        // comparing the texts is as strict as comparing the numbers.
        return "=" + QString::number(evaluate(), 'g', QLocale::FloatingPointShortest);
    } catch (const SheetFormulaException &e) {
        // Only the formula exception becomes text; an exception of another type escapes and fails
        // the test.
        return "!" + e.message();
    }
}

// Wraps `inner` in `levels` copies of the opening and closing text: 2, "(", "7", ")" gives
// "((7))".
QString nested(int levels, const QString &open, const QString &inner, const QString &close)
{
    return open.repeated(levels) + inner + close.repeated(levels);
}

// A random formula over a small alphabet of tokens, mostly well-formed, sometimes broken.
QString randomFormula(QRandomGenerator &rng, int depth = 0)
{
    // The list mixes good operands with "." and "1e5", which the table below expects to fail. "z"
    // never gets a value in generatedFormulasAgree(), so it exercises the missing-value error.
    static const char *atoms[] = {"a", "b", "z", "0", "2", "0.5", "3.", ".", "1e5", "max", "TOTAL.X"};
    // "*-" puts a sign right after an operator; "#" breaks a formula, and "," or ")" does so
    // unless it happens to fit an open call.
    static const char *ops[] = {"+", "-", "*", "/", " / ", "*-", ",", ")", "#"};
    static const char *calls[] = {"MIN(", "max(", "ROUND(", "Abs(", "SUM(", "("};
    QString out;
    // bounded(4) yields 0 to 3, so a formula has one to four parts.
    const int parts = 1 + int(rng.bounded(4));
    for (int i = 0; i < parts; ++i) {
        if (i) out += ops[rng.bounded(int(std::size(ops)))];
        // The depth limit ends the recursion: at depth 4 only atoms are added. Above that, about
        // one part in three opens a call or a parenthesis.
        if (depth < 4 && rng.bounded(3) == 0) {
            out += calls[rng.bounded(int(std::size(calls)))];
            out += randomFormula(rng, depth + 1);
            // One time in four the parenthesis stays open. Otherwise it is closed, half the time
            // after a second argument, so calls with too few or too many arguments occur as well.
            if (rng.bounded(4)) out += rng.bounded(2) ? ", " + randomFormula(rng, depth + 1) + ")" : QString(")");
        } else {
            if (rng.bounded(5) == 0) out += "-";
            out += atoms[rng.bounded(int(std::size(atoms)))];
        }
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data first fills the
// rows for the slot it is named after.
class TestSheetFormulaEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void evaluate_data()
    {
        // `values` is written in the form valuesOf() reads and `expected` in the form outcome()
        // produces.
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << "" << "" << "!公式不完整（位置 1）";
        QTest::newRow("blank") << "  " << "" << "!公式不完整（位置 3）";
        QTest::newRow("precedence") << "2 + 3 * 4" << "" << "=14";
        QTest::newRow("parentheses") << "(2 + 3) * 4" << "" << "=20";
        // Grouping from the right would give 10 - (4 - 3) = 9; the next row would likewise give 1
        // instead of 0.25.
        QTest::newRow("left-associative minus") << "10 - 4 - 3" << "" << "=3";
        QTest::newRow("left-associative division") << "2 / 4 / 2" << "" << "=0.25";
        QTest::newRow("double minus") << "--2" << "" << "=2";
        QTest::newRow("sign binds to the factor") << "-2 * 3 + 7" << "" << "=1";
        QTest::newRow("plus sign") << "+ +2" << "" << "=2";
        // Reads as 1 + 2 * 3. U+FEFF is a format character that QChar::isSpace() does not count as
        // white space, so the evaluators must accept it separately.
        QTest::newRow("white space of all kinds")
            << QString::fromUtf8("\u3000 1\t+\u00a02\u2028*\ufeff3 ") << "" << "=7";
        QTest::newRow("field codes") << "OUTPUT / HOURS" << "OUTPUT=100;HOURS=8" << "=12.5";
        // The position is where reading stands after the divisor: the text has 14 characters,
        // hence 15.
        QTest::newRow("division by zero") << "OUTPUT / HOURS" << "OUTPUT=100;HOURS=0" << "!公式除数不能为零（位置 15）";
        QTest::newRow("division by negative zero") << "1/-0 " << "" << "!公式除数不能为零（位置 5）";
        QTest::newRow("missing value") << "OUTPUT / HOURS" << "OUTPUT=100" << "!字段没有可计算值：HOURS（位置 15）";
        // After a code, the blanks that follow are passed before the position is taken, so it
        // names the "+" at 4. After a number they are not: "1/-0 " above reports 5, the blank
        // itself.
        QTest::newRow("missing value, position after white space") << "a  + 1" << "" << "!字段没有可计算值：a（位置 4）";
        // 1.25 is exact in binary, so this is a true half; rounding half to even would give 1.2.
        QTest::newRow("round half away from zero, lower-case name") << "round(1.25, 1)" << "" << "=1.3";
        // Rounding halves upward would give -2, so this row pins the direction for negative
        // numbers.
        QTest::newRow("round negative half") << "ROUND(-2.5, 0)" << "" << "=-3";
        QTest::newRow("round with expression digits") << "ROUND(OUTPUT / HOURS, 1 + 1)" << "OUTPUT=10;HOURS=3" << "=3.33";
        // Position 12 lies behind the closing parenthesis, because the digits are checked only
        // once the call has been read to its end.
        QTest::newRow("round digits too many") << "ROUND(1, 7)" << "" << "!ROUND 的小数位必须是 0 到 6 的整数（位置 12）";
        QTest::newRow("round digits not whole") << "ROUND(1, 1.5)" << "" << "!ROUND 的小数位必须是 0 到 6 的整数（位置 14）";
        QTest::newRow("round digits negative") << "ROUND(1, -1)" << "" << "!ROUND 的小数位必须是 0 到 6 的整数（位置 13）";
        QTest::newRow("min") << "MIN(3, -4)" << "" << "=-4";
        QTest::newRow("max") << "Max(3, -4)" << "" << "=3";
        QTest::newRow("abs") << "ABS(2 - 5)" << "" << "=3";
        QTest::newRow("abs of negative zero") << "ABS(-0)" << "" << "=0";
        QTest::newRow("min with one argument") << "MIN(1)" << "" << "!MIN 函数需要两个参数（位置 6）";
        QTest::newRow("max without closing parenthesis") << "Max(1, 2" << "" << "!Max 函数缺少右括号（位置 9）";
        // The message says ABS although "abs" was typed, while the row above keeps the typed
        // spelling "Max". Both evaluators must preserve this difference.
        QTest::newRow("abs without closing parenthesis") << "abs(1, 2)" << "" << "!ABS 函数缺少右括号（位置 6）";
        QTest::newRow("unknown function") << "SUM(1, 2)" << "" << "!只支持 MIN、MAX、ABS 和 ROUND 函数（位置 5）";
        QTest::newRow("exponent is not a number") << "1e5" << "" << "!公式包含无法识别的内容（位置 2）";
        QTest::newRow("two numbers") << "1 2" << "" << "!公式包含无法识别的内容（位置 3）";
        QTest::newRow("two codes") << "a b" << "a=1;b=2" << "!公式包含无法识别的内容（位置 3）";
        QTest::newRow("extra closing parenthesis") << "(1))" << "" << "!公式包含无法识别的内容（位置 4）";
        QTest::newRow("missing closing parenthesis") << "(1 + 2" << "" << "!公式缺少右括号（位置 7）";
        QTest::newRow("lone dot") << "1 + ." << "" << "!数字格式不正确（位置 6）";
        // "1.2" ends at the second dot, and ".3" then stands where an operator is needed, at
        // position 4.
        QTest::newRow("second dot starts a new number") << "1.2.3" << "" << "!公式包含无法识别的内容（位置 4）";
        QTest::newRow("trailing dot") << "3. * 2" << "" << "=6";
        QTest::newRow("leading dot") << ".5 * 2" << "" << "=1";
        QTest::newRow("invalid character") << "1 + #" << "" << "!公式包含无效字符（位置 5）";
        QTest::newRow("incomplete") << "1 +" << "" << "!公式不完整（位置 4）";
        // Positions count UTF-16 units: the emoji takes two.
        QTest::newRow("position after a surrogate pair") << QString::fromUtf8("(\U0001F600") << "" << "!公式包含无效字符（位置 2）";
        QTest::newRow("position counts both halves") << QString::fromUtf8("\U0001F600") + " 1" << "" << "!公式包含无效字符（位置 1）";
        QTest::newRow("trailing text after a surrogate pair") << QString::fromUtf8("1 + a\u3000\U0001F600") << "a=1" << "!公式包含无法识别的内容（位置 7）";
        // A function name counts as a function only before an opening parenthesis; elsewhere it is
        // looked up like any other code.
        QTest::newRow("code named max is a value") << "max + 1" << "max=1" << "=2";
        QTest::newRow("code named max without value") << "max + 1" << "" << "!字段没有可计算值：max（位置 5）";
        QTest::newRow("dotted code is one identifier") << "TOTAL.OUTPUT * 2" << "TOTAL.OUTPUT=4;TOTAL=1" << "=8";
        QTest::newRow("dotted code without its value") << "TOTAL.OUTPUT * 2" << "TOTAL=1" << "!字段没有可计算值：TOTAL.OUTPUT（位置 14）";
        // A 1 with 400 zeros exceeds the largest double and becomes infinite. Only the final
        // result is checked for this, so the message has no position and the next row may divide
        // by infinity to get 0.
        QTest::newRow("infinite result") << "1" + QString(400, '0') << "" << "!公式结果无效";
        QTest::newRow("overflow in the middle is fine when it ends finite") << "1 / (1" + QString(400, '0') + ")" << "" << "=0";
        // The literal lies far below the smallest positive double, so it is read as 0 and the sum
        // is 1.
        QTest::newRow("tiny literal reads as zero") << "0." + QString(400, '0') + "1 + 1" << "" << "=1";
        // The first error in reading order wins, value errors included.
        QTest::newRow("division error before a syntax error") << "1/0+(" << "" << "!公式除数不能为零（位置 4）";
        QTest::newRow("missing value before a syntax error") << "x * (" << "" << "!字段没有可计算值：x（位置 3）";
        // An operand is due where the ")" stands, so it is reported as an invalid character, not
        // as unrecognised trailing content.
        QTest::newRow("syntax error before a later value error") << "1 + ) / 0" << "" << "!公式包含无效字符（位置 5）";
        QTest::newRow("round digits checked after the closing parenthesis") << "ROUND(1, 9" << "" << "!ROUND 函数缺少右括号（位置 11）";
        QTest::newRow("value error inside a call before its missing comma") << "MIN(1/0 2)" << "" << "!公式除数不能为零（位置 8）";
        QTest::newRow("unknown function before its arguments") << "FOO(1/0)" << "" << "!只支持 MIN、MAX、ABS 和 ROUND 函数（位置 5）";
        // Nesting deeper than 256 levels is an error, not a stack overflow.
        QTest::newRow("256 parentheses") << nested(256, "(", "7", ")") << "" << "=7";
        QTest::newRow("257 parentheses") << nested(257, "(", "7", ")") << "" << "!公式嵌套层数过多（位置 257）";
        QTest::newRow("10,000 parentheses") << nested(10000, "(", "7", ")") << "" << "!公式嵌套层数过多（位置 257）";
        QTest::newRow("10,000 signs") << QString(10000, '-') + "1" << "" << "!公式嵌套层数过多（位置 257）";
        // Each "ABS(" takes four characters, so the parenthesis of the 257th call is at 256 * 4 +
        // 4 = 1028. Signs and parentheses take one, which gives 257 in the rows above.
        QTest::newRow("10,000 calls") << nested(10000, "ABS(", "1", ")") << "" << "!公式嵌套层数过多（位置 1028）";
        QTest::newRow("256 signs") << QString(256, '-') + "1" << "" << "=1";
    }

    // The compiled engine and the plain one-pass evaluator give the same result or error.
    void evaluate()
    {
        QFETCH(QString, formula);
        QFETCH(QString, values);
        QFETCH(QString, expected);
        const auto map = valuesOf(values);
        // Both calls are held to the table, not just to each other, so a mistake shared by the two
        // still fails.
        QCOMPARE(outcome([&] { return SheetFormulaEngine::evaluate(formula, map); }), expected);
        QCOMPARE(outcome([&] { return OnePassFormula::evaluate(formula, map); }), expected);
    }

    // One compiled formula, evaluated with changing values, fails and succeeds as each run should.
    void compiledOnceEvaluatedMany()
    {
        const CompiledSheetFormula f = SheetFormulaEngine::compile("ROUND(OUTPUT / HOURS, d) + OUTPUT");
        // Values are passed by position in this list. OUTPUT occurs twice in the formula but takes
        // one slot, the first.
        QCOMPARE(f.identifiers(), (QStringList{"OUTPUT", "HOURS", "d"}));
        const std::optional<double> ok[] = {10.0, 4.0, 1.0};
        // 10 / 4 = 2.5, unchanged by rounding to one decimal, plus 10 gives 12.5.
        QCOMPARE(f.evaluate(ok), 12.5);
        const std::optional<double> zero[] = {10.0, 0.0, 1.0};
        QVERIFY_THROWS_EXCEPTION(SheetFormulaException, f.evaluate(zero));
        const std::optional<double> missing[] = {10.0, 4.0, std::nullopt};
        try {
            f.evaluate(missing);
            QFAIL("a missing value must fail");
        } catch (const SheetFormulaException &e) {
            QCOMPARE(e.message(), QStringLiteral("字段没有可计算值：d（位置 24）"));
        }
        // The same input after two failed runs must give the same result, so a failure may leave
        // no trace in the compiled formula.
        QCOMPARE(f.evaluate(ok), 12.5);
    }

    void references_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("expected"); // identifiers joined by "|", or "!message"

        QTest::newRow("order of first appearance, functions left out")
            << "ROUND(a + b.c, 2) - a * MIN(x, 1)" << "a|b.c|x";
        QTest::newRow("case-sensitive") << "a + A" << "a|A";
        // Here the function names are left out even without a parenthesis, unlike in evaluation,
        // where "max + 1" reads max as a value.
        QTest::newRow("function names in any case") << "max(Min, abs) + Round" << "";
        QTest::newRow("other function names are listed") << "SUM(OUTPUT)" << "SUM|OUTPUT";
        QTest::newRow("grammar is not checked") << ")(a,,b" << "a|b";
        QTest::newRow("numbers skipped") << "1.5 + .5 + x1" << "x1";
        // The number ends at "1" and "e5" is taken as a name; evaluating the same text is an
        // error.
        QTest::newRow("exponent becomes an identifier") << "1e5" << "e5";
        QTest::newRow("invalid character") << "a # b" << "!公式只允许字段编码、数字和基本运算符（位置 3）";
        QTest::newRow("lone dot") << "a + ." << "!数字格式不正确（位置 6）";
        QTest::newRow("white space") << QString::fromUtf8("\u3000a\u00a0") << "a";
        QTest::newRow("empty") << "" << "";
    }

    void references()
    {
        QFETCH(QString, formula);
        QFETCH(QString, expected);
        try {
            // A row that expects an error also fails when no exception comes, since no joined list
            // of names starts with "!".
            QCOMPARE(SheetFormulaEngine::references(formula).join('|'), expected);
        } catch (const SheetFormulaException &e) {
            QCOMPARE("!" + e.message(), expected);
        }
    }

    // Generated formulas, valid and broken, with values present, missing and zero.
    void generatedFormulasAgree()
    {
        // The fixed seed repeats the same formulas and values on each run, so a failure can be
        // reproduced. An added or removed draw changes everything generated after it.
        QRandomGenerator rng(20261214);
        for (int i = 0; i < 20000; ++i) {
            const QString formula = randomFormula(rng);
            QHash<QString, double> values;
            for (const char *name : {"a", "b", "max", "TOTAL.X"}) {
                const quint32 pick = rng.bounded(4);
                if (pick == 0) continue;
                // With the skip above, each name is missing, 0, -1.5 or 4 with equal chance; the
                // zeros provoke division errors.
                values.insert(name, pick == 1 ? 0.0 : pick == 2 ? -1.5 : 4.0);
            }
            const QString compiled = outcome([&] { return SheetFormulaEngine::evaluate(formula, values); });
            const QString onePass = outcome([&] { return OnePassFormula::evaluate(formula, values); });
            // Two failures agree only if their messages match, position included.
            if (compiled != onePass) QFAIL(qPrintable(formula + " : " + compiled + " vs " + onePass));
        }
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSheetFormulaEngine)
#include "tst_sheet_formula_engine.moc"
