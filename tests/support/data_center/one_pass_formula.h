/*
 * Evaluates a formula by recursive descent, computing while it reads. evaluate() starts at
 * expression(), which calls term(), then factor(), which goes back to expression() for brackets
 * and into function() for calls. They share m_pos, which each leaves just behind the text it has
 * consumed, and m_depth, which limits the recursion. Errors leave as SheetFormulaException, so no
 * method returns a failure value.
 */
#pragma once

// A plain one-pass evaluator of the sheet formula language, written straight from its rules:
// each construct is computed as soon as it is parsed and the first error raised wins. Tests,
// benchmarks and fuzzing hold the compiled engine against it.

#include "core/data_center/sheet_formula_engine.h"

#include <QHash>
#include <QString>

#include <cmath>
#include <limits>

namespace tavik::testsupport {

class OnePassFormula {
public:
    static double evaluate(const QString &text, const QHash<QString, double> &values)
    {
        OnePassFormula parser(text, values);
        const double result = parser.expression();
        parser.skipWhiteSpace();
        // Text left after a complete expression is an error, as the second number in "1 2".
        if (parser.m_pos < text.size()) parser.fail(QStringLiteral("公式包含无法识别的内容"));
        // Only the final result is checked, so an infinite value on the way may still end finite:
        // 1 divided by infinity gives 0. This message carries no position.
        if (std::isnan(result) || std::isinf(result)) throw SheetFormulaException(QStringLiteral("公式结果无效"));
        return result;
    }

private:
    OnePassFormula(const QString &text, const QHash<QString, double> &values) : m_text(text), m_values(values) {}

    // References, not copies: both must outlive the parser, which holds because it lives only
    // inside evaluate().
    const QString &m_text;
    const QHash<QString, double> &m_values;
    qsizetype m_pos = 0;
    int m_depth = 0;

    // Reports the position counted from 1, where the parser stands now rather than where the
    // faulty construct began.
    [[noreturn]] void fail(const QString &message) const
    {
        throw SheetFormulaException(message + QStringLiteral("（位置 ") + QString::number(m_pos + 1)
                                    + QStringLiteral("）"));
    }

    // Past the end this gives a null character, which matches no operator or bracket, so callers
    // can test it without a bounds check.
    QChar at() const { return m_pos < m_text.size() ? m_text[m_pos] : QChar(); }

    void skipWhiteSpace()
    {
        while (m_pos < m_text.size() && sheetformula::isWhiteSpace(m_text[m_pos].unicode())) ++m_pos;
    }

    // Signs, brackets and function calls count together, and exactly kMaxNesting open levels are
    // allowed. The depth is lowered only on success, since an error discards the parser.
    void nest()
    {
        ++m_depth;
        if (m_depth > sheetformula::kMaxNesting) fail(QStringLiteral("公式嵌套层数过多"));
    }

    // The loop makes operators of equal rank group from the left: 10-4-3 becomes 6, then 3.
    double expression()
    {
        double value = term();
        while (true) {
            skipWhiteSpace();
            if (at() == u'+') {
                ++m_pos;
                value = value + term();
            } else if (at() == u'-') {
                ++m_pos;
                value = value - term();
            } else {
                return value;
            }
        }
    }

    // Binds tighter than expression(): in 2+3*4 the second term() returns 12 before the addition
    // sees it.
    double term()
    {
        double value = factor();
        while (true) {
            skipWhiteSpace();
            if (at() == u'*') {
                ++m_pos;
                value = value * factor();
            } else if (at() == u'/') {
                ++m_pos;
                const double divisor = factor();
                // Also true for negative zero. The divisor is already consumed, so "1/0" reports
                // position 4.
                if (divisor == 0) fail(QStringLiteral("公式除数不能为零"));
                value = value / divisor;
            } else {
                return value;
            }
        }
    }

    // A sign applies to the next factor alone, so -2*3 is (-2)*3, and "--2" takes two nesting
    // levels to give 2.
    double factor()
    {
        skipWhiteSpace();
        if (at() == u'+') {
            nest();
            ++m_pos;
            const double v = factor();
            --m_depth;
            return v;
        }
        if (at() == u'-') {
            nest();
            ++m_pos;
            const double v = -factor();
            --m_depth;
            return v;
        }
        if (at() == u'(') {
            nest();
            ++m_pos;
            const double v = expression();
            skipWhiteSpace();
            if (at() != u')') fail(QStringLiteral("公式缺少右括号"));
            ++m_pos;
            --m_depth;
            return v;
        }
        // Reached when an operand is due but the text has ended, as for an empty formula or "1+".
        if (m_pos >= m_text.size()) fail(QStringLiteral("公式不完整"));
        const char16_t c = at().unicode();
        if ((c >= u'0' && c <= u'9') || c == u'.') {
            const qsizetype start = m_pos;
            bool dot = false;
            while (m_pos < m_text.size()) {
                const char16_t d = m_text[m_pos].unicode();
                // A second dot ends the number: "1.2.3" yields 1.2 here, and evaluate() then
                // rejects the ".3" left over.
                if (d == u'.' && !dot) dot = true;
                else if (d < u'0' || d > u'9') break;
                ++m_pos;
            }
            const auto v = sheetformula::numberToken(QStringView(m_text).mid(start, m_pos - start));
            if (!v) fail(QStringLiteral("数字格式不正确"));
            return *v;
        }
        if (sheetformula::isIdentifierStart(c)) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && sheetformula::isIdentifierPart(m_text[m_pos].unicode())) ++m_pos;
            const QString name = m_text.mid(start, m_pos - start);
            skipWhiteSpace();
            // A bracket makes the name a function even when a field has the same name. Spaces may
            // stand between them.
            if (at() == u'(') {
                nest();
                ++m_pos;
                const double v = function(name);
                --m_depth;
                return v;
            }
            // Field names are matched with their case, unlike function names.
            if (!m_values.contains(name)) fail(QStringLiteral("字段没有可计算值：") + name);
            return m_values.value(name);
        }
        fail(QStringLiteral("公式包含无效字符"));
    }

    // Entered just behind the opening bracket and consumes the closing one. An unknown name fails
    // before its arguments are read, so its error wins over errors inside them.
    double function(const QString &name)
    {
        const QString upper = name.toUpper();
        if (upper == "ABS") {
            const double v = expression();
            skipWhiteSpace();
            if (at() != u')') fail(QStringLiteral("ABS 函数缺少右括号"));
            ++m_pos;
            return std::fabs(v);
        }
        if (upper != "MIN" && upper != "MAX" && upper != "ROUND")
            fail(QStringLiteral("只支持 MIN、MAX、ABS 和 ROUND 函数"));
        const double first = expression();
        skipWhiteSpace();
        if (at() != u',') fail(name + QStringLiteral(" 函数需要两个参数"));
        ++m_pos;
        const double second = expression();
        skipWhiteSpace();
        // A third argument ends up here too, because a comma stands where the bracket is due.
        if (at() != u')') fail(name + QStringLiteral(" 函数缺少右括号"));
        ++m_pos;
        if (upper == "MIN") return smaller(first, second);
        // Negating both ways reuses the NaN and zero rules of smaller(): MAX(2,5) takes the
        // smaller of -2 and -5 and returns 5.
        if (upper == "MAX") return -smaller(-first, -second);
        if (!std::isfinite(second) || second != std::floor(second) || second < 0 || second > 6)
            fail(QStringLiteral("ROUND 的小数位必须是 0 到 6 的整数"));
        const double factor = std::pow(10.0, second);
        // Halves go away from zero: ROUND(2.5,0) is 3 and ROUND(-2.5,0) is -3.
        return std::round(first * factor) / factor;
    }

    // NaN wins; of two zeros the negative one is smaller.
    static double smaller(double a, double b)
    {
        // Comparisons with NaN are false, so without this test the sign check below would pick one
        // of the two.
        if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
        if (a < b) return a;
        if (b < a) return b;
        return std::signbit(a) ? a : b;
    }
};

} // namespace tavik::testsupport
