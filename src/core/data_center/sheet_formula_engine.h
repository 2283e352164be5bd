#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

namespace tavik {

// The formula engine's only failure. Parser errors end with "（位置 N）", N counting UTF-16 units
// from 1.
class SheetFormulaException : public std::runtime_error {
public:
    explicit SheetFormulaException(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

namespace sheetformula {

// Nesting of parentheses, signs and calls allowed before "公式嵌套层数过多".
inline constexpr int kMaxNesting = 256;

// The value of a number token (digits with at most one "."): a decimal reading, infinite when it
// is too large, zero when too small; none for a lone ".".
std::optional<double> numberToken(QStringView text);

bool isWhiteSpace(char16_t c);
bool isIdentifierStart(char16_t c);
bool isIdentifierPart(char16_t c);

} // namespace sheetformula

// A formula parsed once and evaluated many times, with the result or the error (message and
// position) that evaluating its text in one pass gives, in the same order.
class CompiledSheetFormula {
public:
    CompiledSheetFormula();
    ~CompiledSheetFormula();
    CompiledSheetFormula(const CompiledSheetFormula &);
    CompiledSheetFormula &operator=(const CompiledSheetFormula &);
    CompiledSheetFormula(CompiledSheetFormula &&) noexcept;
    CompiledSheetFormula &operator=(CompiledSheetFormula &&) noexcept;

    // The identifiers read as values, each once, in the order of first reading: the slots.
    const QStringList &identifiers() const;
    // values[i] is the value of identifiers()[i], or none. Raises SheetFormulaException.
    double evaluate(std::span<const std::optional<double>> values) const;

private:
    friend class SheetFormulaEngine;
    struct Program;
    std::shared_ptr<const Program> m_program;
};

// A small, safe arithmetic language: numbers, field codes, + - * /, parentheses, signs, and the
// functions ABS, MIN, MAX and ROUND. No state; never loops on bad input.
class SheetFormulaEngine {
public:
    // Never fails: a formula that cannot be parsed fails when it is evaluated.
    static CompiledSheetFormula compile(const QString &formula);
    // Parses and computes; raises SheetFormulaException.
    static double evaluate(const QString &formula, const QHash<QString, double> &values);
    // The identifiers of the formula other than the function names, each once, in the order of
    // first appearance; checks the characters only. Raises SheetFormulaException.
    static QStringList references(const QString &formula);
};

} // namespace tavik
