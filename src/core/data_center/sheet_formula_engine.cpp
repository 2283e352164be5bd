/*
 * Turns the text of a sheet formula into a flat list of stack instructions and runs that list over
 * doubles. Compiler is a recursive-descent parser that appends an operand's instructions before
 * those of its operator, so evaluate needs one forward pass and no tree. A syntax error does not
 * surface while compiling: it becomes a last Fail instruction, and evaluate throws it once the
 * instructions before it have run. Values reach a program by slot, in the order of identifiers().
 * SheetFormulaEngine::references is a separate scan that uses the same character tests but does
 * not check the grammar.
 */
#include "core/data_center/sheet_formula_engine.h"

#include <QSet>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace tavik {

SheetFormulaException::SheetFormulaException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace sheetformula {

bool isWhiteSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isIdentifierStart(char16_t c)
{
    return c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The dot continues a name but cannot start one, so "a.b1" is one identifier while ".5" is read as
// a number.
bool isIdentifierPart(char16_t c)
{
    return isIdentifierStart(c) || (c >= u'0' && c <= u'9') || c == u'.';
}

// Expects only digits and dots, as both callers cut the token that way; the narrowing to char
// relies on it. A token without a digit, such as ".", gives none.
std::optional<double> numberToken(QStringView text)
{
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    bool digit = false;
    for (QChar c : text) {
        ascii.push_back(char(c.unicode()));
        digit = digit || c != u'.';
    }
    if (!digit) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // from_chars reports a too large and a too small number with the same code, and the digits
    // tell them apart. A 1 followed by 400 digits becomes infinity; "0.", 400 zeros and a 1
    // reaches the dot with no non-zero digit and becomes 0.
    if (ec == std::errc::result_out_of_range) {
        // No exponent: a run of digits is too large when a non-zero digit stands before the dot.
        for (char c : ascii) {
            if (c == '.') break;
            if (c != '0') return std::numeric_limits<double>::infinity();
        }
        return 0.0;
    }
    (void)end;
    return value;
}

} // namespace sheetformula

namespace {

using namespace sheetformula;

enum class Op : quint8 { Const, Load, Neg, Add, Sub, Mul, Div, Abs, Min, Max, Round, Fail };

struct Instruction {
    Op op;
    qint32 slot = 0;     // Load: the identifier's slot
    qint32 position = 0; // 1-based position of a value error
    double value = 0;    // Const
};

QString withPosition(const QString &message, qsizetype position)
{
    return message + QStringLiteral("（位置 ") + QString::number(position) + QStringLiteral("）");
}

// NaN is tested first because comparisons with it are false, and the last line would then return b
// even when a is the NaN.
double minOf(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    if (a == b) return std::signbit(a) ? a : b; // -0 is the smaller zero
    return a < b ? a : b;
}

double maxOf(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    // Equal values differ at most in the sign of zero, so a negative a gives way to b and +0 wins
    // over -0.
    if (a == b) return std::signbit(a) ? b : a;
    return a > b ? a : b;
}

// Digits of ROUND: a whole number from 0 to 6.
bool validDigits(double digits)
{
    // The range matches the seven entries of the table in roundTo, which indexes it without a
    // check of its own. NaN and infinities fail at isfinite.
    return std::isfinite(digits) && digits == std::trunc(digits) && digits >= 0 && digits <= 6;
}

// std::round takes halves away from zero: 1.25 with 1 digit goes 12.5, 13, 1.3, and -2.5 with 0
// digits gives -3.
double roundTo(double value, double digits)
{
    static const double powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const double p = powers[int(digits)];
    return std::round(value * p) / p;
}

// Unwinds the parser from any depth and is caught in SheetFormulaEngine::compile, so callers of
// the engine do not see it.
struct CompileStop {
    QString message;
};

// The parser of the one-pass language, emitting the operations in the order in which the one-pass
// evaluation performs them; a syntax error ends the program with a Fail.
class Compiler {
public:
    explicit Compiler(const QString &text) : m_text(text) {}

    void run()
    {
        expression();
        skipWhiteSpace();
        if (m_pos < m_text.size()) fail(QStringLiteral("公式包含无法识别的内容"));
    }

    std::vector<Instruction> code;
    QStringList identifiers;
    int maxStack = 0;

    // The position is where the parser stands, counted from 1: for "1 2" run() stops at index 2
    // and reports 3.
    [[noreturn]] void fail(const QString &message) { throw CompileStop{withPosition(message, m_pos + 1)}; }

private:
    // A reference, so the text must outlive the compiler.
    const QString &m_text;
    qsizetype m_pos = 0;
    // Open signs, parentheses and calls. The error paths leave it raised, which is harmless
    // because parsing ends there.
    int m_depth = 0;
    int m_stack = 0;

    // The 0 at the end matches no token, so the parsing loops need no bounds test of their own.
    // atEnd() tells the end from a real zero character in the text.
    char16_t peek() const { return m_pos < m_text.size() ? m_text[m_pos].unicode() : 0; }
    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipWhiteSpace()
    {
        while (m_pos < m_text.size() && isWhiteSpace(m_text[m_pos].unicode())) ++m_pos;
    }

    // stackChange mirrors what evaluate does to its stack, and the two must agree, since maxStack
    // sizes that stack. "1+2*3" pushes three constants (depth 3), then Mul brings it to 2 and Add
    // to 1, so maxStack is 3.
    void add(Op op, int stackChange, qint32 slot = 0, qint32 position = 0, double value = 0)
    {
        code.push_back(Instruction{op, slot, position, value});
        m_stack += stackChange;
        if (m_stack > maxStack) maxStack = m_stack;
    }

    // Bounds the recursion of the parser, so a long run of "(" or "-" ends in an error message and
    // not in an exhausted call stack.
    void enter()
    {
        if (++m_depth > kMaxNesting) fail(QStringLiteral("公式嵌套层数过多"));
    }

    // Emitting the operator right after its second operand makes it left-associative: "8-3-2"
    // becomes 8, 3, Sub, 2, Sub and gives 3.
    void expression()
    {
        term();
        for (;;) {
            skipWhiteSpace();
            const char16_t c = peek();
            if (c != u'+' && c != u'-') return;
            ++m_pos;
            term();
            add(c == u'+' ? Op::Add : Op::Sub, -1);
        }
    }

    void term()
    {
        factor();
        for (;;) {
            skipWhiteSpace();
            const char16_t c = peek();
            if (c != u'*' && c != u'/') return;
            ++m_pos;
            factor();
            // The position is taken after the divisor has been read, so "1/0" reports 4.
            if (c == u'*') add(Op::Mul, -1);
            else add(Op::Div, -1, 0, qint32(m_pos + 1));
        }
    }

    void factor()
    {
        skipWhiteSpace();
        const char16_t c = peek();
        // A sign binds tighter than "*" and may repeat, as in "--2". A plus emits nothing but
        // still counts as a level.
        if (c == u'+' || c == u'-') {
            enter();
            ++m_pos;
            factor();
            if (c == u'-') add(Op::Neg, 0);
            --m_depth;
            return;
        }
        if (c == u'(') {
            enter();
            ++m_pos;
            expression();
            skipWhiteSpace();
            if (peek() != u')') fail(QStringLiteral("公式缺少右括号"));
            ++m_pos;
            --m_depth;
            return;
        }
        if (atEnd()) fail(QStringLiteral("公式不完整"));
        if ((c >= u'0' && c <= u'9') || c == u'.') {
            number();
            return;
        }
        if (isIdentifierStart(c)) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && isIdentifierPart(m_text[m_pos].unicode())) ++m_pos;
            const QString name = m_text.mid(start, m_pos - start);
            // Skipped before the test for "(", so "MIN (1,2)" is a call too. For a field, the
            // position stored below therefore lies after the blanks: A in "A + 1" reports 3.
            skipWhiteSpace();
            if (peek() == u'(') {
                enter();
                ++m_pos;
                call(name);
                --m_depth;
                return;
            }
            // A repeated name shares its slot: "A+B*A" loads slots 0, 1, 0. The comparison is
            // case-sensitive, unlike that of function names.
            qsizetype slot = identifiers.indexOf(name);
            if (slot < 0) {
                slot = identifiers.size();
                identifiers.push_back(name);
            }
            add(Op::Load, 1, qint32(slot), qint32(m_pos + 1));
            return;
        }
        fail(QStringLiteral("公式包含无效字符"));
    }

    void number()
    {
        const qsizetype start = m_pos;
        bool dot = false;
        while (m_pos < m_text.size()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c >= u'0' && c <= u'9') {
                ++m_pos;
            } else if (c == u'.' && !dot) {
                // A second dot ends the number, so "1.2.3" reads 1.2 and run() then rejects the
                // rest at position 4.
                dot = true;
                ++m_pos;
            } else {
                break;
            }
        }
        const std::optional<double> value = numberToken(QStringView(m_text).mid(start, m_pos - start));
        if (!value) fail(QStringLiteral("数字格式不正确"));
        add(Op::Const, 1, 0, 0, *value);
    }

    // Entered just past "(" and consumes the matching ")". The functions other than ABS take
    // exactly two arguments, so "MAX(1,2,3)" fails at the second comma for want of a ")".
    void call(const QString &name)
    {
        const QString upper = name.toUpper();
        if (upper == QLatin1String("ABS")) {
            expression();
            skipWhiteSpace();
            if (peek() != u')') fail(QStringLiteral("ABS 函数缺少右括号"));
            ++m_pos;
            add(Op::Abs, 0);
            return;
        }
        // Set on every path that goes on, because fail() does not return.
        Op op;
        if (upper == QLatin1String("MIN")) op = Op::Min;
        else if (upper == QLatin1String("MAX")) op = Op::Max;
        else if (upper == QLatin1String("ROUND")) op = Op::Round;
        else fail(QStringLiteral("只支持 MIN、MAX、ABS 和 ROUND 函数"));
        expression();
        skipWhiteSpace();
        if (peek() != u',') fail(name + QStringLiteral(" 函数需要两个参数"));
        ++m_pos;
        expression();
        skipWhiteSpace();
        if (peek() != u')') fail(name + QStringLiteral(" 函数缺少右括号"));
        ++m_pos;
        add(op, -1, 0, qint32(m_pos + 1));
    }
};

} // namespace

struct CompiledSheetFormula::Program {
    std::vector<Instruction> code;
    QStringList identifiers;
    // Built at compile time, so a failing Load only has to append its position.
    QStringList loadMessages; // "字段没有可计算值：" + identifier, per slot
    QString failure;          // the message of a final Fail
    int maxStack = 0;
};

CompiledSheetFormula::CompiledSheetFormula() = default;
CompiledSheetFormula::~CompiledSheetFormula() = default;
CompiledSheetFormula::CompiledSheetFormula(const CompiledSheetFormula &) = default;
CompiledSheetFormula &CompiledSheetFormula::operator=(const CompiledSheetFormula &) = default;
CompiledSheetFormula::CompiledSheetFormula(CompiledSheetFormula &&) noexcept = default;
CompiledSheetFormula &CompiledSheetFormula::operator=(CompiledSheetFormula &&) noexcept = default;

const QStringList &CompiledSheetFormula::identifiers() const
{
    static const QStringList none;
    return m_program ? m_program->identifiers : none;
}

// Errors come in execution order: "1/0+" reports the division by zero, not the incomplete formula,
// because Div stands before Fail. A slot beyond the span counts as a missing value.
double CompiledSheetFormula::evaluate(std::span<const std::optional<double>> values) const
{
    if (!m_program) throw SheetFormulaException(withPosition(QStringLiteral("公式不完整"), 1));
    const Program &p = *m_program;
    constexpr int kInlineStack = 1024;
    double inlineStack[kInlineStack];
    std::vector<double> heapStack;
    double *stack = inlineStack;
    if (p.maxStack > kInlineStack) {
        heapStack.resize(size_t(p.maxStack));
        stack = heapStack.data();
    }
    // Index of the topmost value. Binary operations lower it first; the right operand is then
    // still readable at top + 1.
    int top = -1;
    for (const Instruction &in : p.code) {
        switch (in.op) {
        case Op::Const: stack[++top] = in.value; break;
        case Op::Load: {
            const size_t slot = size_t(in.slot);
            if (slot >= values.size() || !values[slot])
                throw SheetFormulaException(withPosition(p.loadMessages[in.slot], in.position));
            stack[++top] = *values[slot];
            break;
        }
        case Op::Neg: stack[top] = -stack[top]; break;
        case Op::Add: --top; stack[top] = stack[top] + stack[top + 1]; break;
        case Op::Sub: --top; stack[top] = stack[top] - stack[top + 1]; break;
        case Op::Mul: --top; stack[top] = stack[top] * stack[top + 1]; break;
        case Op::Div:
            // Also true for -0. The test runs before the pop, while the divisor is on top.
            if (stack[top] == 0)
                throw SheetFormulaException(withPosition(QStringLiteral("公式除数不能为零"), in.position));
            --top;
            stack[top] = stack[top] / stack[top + 1];
            break;
        case Op::Abs: stack[top] = std::fabs(stack[top]); break;
        case Op::Min: --top; stack[top] = minOf(stack[top], stack[top + 1]); break;
        case Op::Max: --top; stack[top] = maxOf(stack[top], stack[top + 1]); break;
        case Op::Round:
            if (!validDigits(stack[top]))
                throw SheetFormulaException(
                    withPosition(QStringLiteral("ROUND 的小数位必须是 0 到 6 的整数"), in.position));
            --top;
            stack[top] = roundTo(stack[top], stack[top + 1]);
            break;
        case Op::Fail: throw SheetFormulaException(p.failure);
        }
    }
    // A program without Fail leaves exactly one value, and one with Fail has thrown before this
    // line.
    const double result = stack[top];
    // Only the final result is checked, so an infinity on the way may vanish: 1 divided by an
    // infinite constant gives 0 and passes.
    if (!std::isfinite(result)) throw SheetFormulaException(QStringLiteral("公式结果无效"));
    return result;
}

CompiledSheetFormula SheetFormulaEngine::compile(const QString &formula)
{
    auto program = std::make_shared<CompiledSheetFormula::Program>();
    Compiler compiler(formula);
    try {
        compiler.run();
    } catch (const CompileStop &stop) {
        // The instructions emitted before the error stay in place, so their value errors are still
        // found first.
        compiler.code.push_back(Instruction{Op::Fail});
        program->failure = stop.message;
    }
    program->code = std::move(compiler.code);
    program->identifiers = std::move(compiler.identifiers);
    program->maxStack = compiler.maxStack + 1;
    for (const QString &id : program->identifiers)
        program->loadMessages.push_back(QStringLiteral("字段没有可计算值：") + id);
    CompiledSheetFormula out;
    out.m_program = std::move(program);
    return out;
}

// Compiles on every call; for many rows, compile once and evaluate the result repeatedly. A name
// absent from the hash leaves its slot empty, which throws only when its Load runs.
double SheetFormulaEngine::evaluate(const QString &formula, const QHash<QString, double> &values)
{
    const CompiledSheetFormula compiled = compile(formula);
    const QStringList &ids = compiled.identifiers();
    std::vector<std::optional<double>> slotValues(size_t(ids.size()));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const auto it = values.constFind(ids[i]);
        if (it != values.constEnd()) slotValues[size_t(i)] = *it;
    }
    return compiled.evaluate(slotValues);
}

// Gives each name once, in order of first appearance. Since only tokens are checked, "A+" yields A
// without an error, and "SUM(A)" yields SUM and A.
QStringList SheetFormulaEngine::references(const QString &formula)
{
    QStringList out;
    QSet<QString> seen;
    qsizetype pos = 0;
    const qsizetype n = formula.size();
    while (pos < n) {
        const char16_t c = formula[pos].unicode();
        if (isWhiteSpace(c)) {
            ++pos;
        } else if (isIdentifierStart(c)) {
            const qsizetype start = pos;
            while (pos < n && isIdentifierPart(formula[pos].unicode())) ++pos;
            const QString name = formula.mid(start, pos - start);
            const QString upper = name.toUpper();
            if (upper != QLatin1String("MIN") && upper != QLatin1String("MAX") && upper != QLatin1String("ABS")
                && upper != QLatin1String("ROUND") && !seen.contains(name)) {
                seen.insert(name);
                out.push_back(name);
            }
        } else if ((c >= u'0' && c <= u'9') || c == u'.') {
            const qsizetype start = pos;
            bool dot = false;
            while (pos < n) {
                const char16_t d = formula[pos].unicode();
                if (d >= u'0' && d <= u'9') ++pos;
                else if (d == u'.' && !dot) { dot = true; ++pos; }
                else break;
            }
            if (!numberToken(QStringView(formula).mid(start, pos - start)))
                throw SheetFormulaException(withPosition(QStringLiteral("数字格式不正确"), pos + 1));
        } else if (c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'(' || c == u')' || c == u',') {
            ++pos;
        } else {
            throw SheetFormulaException(
                withPosition(QStringLiteral("公式只允许字段编码、数字和基本运算符"), pos + 1));
        }
    }
    return out;
}

} // namespace tavik
