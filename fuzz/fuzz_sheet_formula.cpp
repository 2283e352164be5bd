// Formula text and values from arbitrary bytes: the compiled engine must give exactly what the
// plain one-pass evaluator gives (the same number, or the same error text), and nothing but
// SheetFormulaException may leave either. Input: the formula (UTF-8) up to the first NUL byte; the
// bytes after it choose each identifier's value.
#include "core/data_center/sheet_formula_engine.h"
#include "../tests/support/data_center/one_pass_formula.h"

#include <QHash>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace tavik;

namespace {

double valueFor(uint8_t byte)
{
    switch (byte % 12) {
    case 1: return 0.0;
    case 2: return -0.0;
    case 3: return std::numeric_limits<double>::quiet_NaN();
    case 4: return std::numeric_limits<double>::infinity();
    case 5: return 1e308;
    case 6: return 5e-324;
    case 7: return -2.5;
    case 8: return 0.5;
    default: return double(byte) - 100.0;
    }
}

struct Outcome {
    bool ok = false;
    double value = 0;
    QString message;
};

template <typename Evaluate>
Outcome run(Evaluate evaluate)
{
    Outcome o;
    try {
        o.value = evaluate();
        o.ok = true;
    } catch (const SheetFormulaException &e) {
        o.message = e.message();
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    const size_t formulaSize = nul ? size_t(nul - data) : size;
    const QString formula = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(formulaSize));
    const uint8_t *choices = nul ? nul + 1 : data + size;
    const size_t choiceCount = size_t(data + size - choices);

    const CompiledSheetFormula compiled = SheetFormulaEngine::compile(formula);
    QHash<QString, double> values;
    for (qsizetype i = 0; i < compiled.identifiers().size(); ++i) {
        const uint8_t byte = choiceCount ? choices[size_t(i) % choiceCount] : uint8_t(i);
        if (byte % 12 == 0) continue; // no value
        values.insert(compiled.identifiers()[i], valueFor(byte));
    }

    const Outcome engine = run([&] { return SheetFormulaEngine::evaluate(formula, values); });
    const Outcome onePass = run([&] { return testsupport::OnePassFormula::evaluate(formula, values); });
    if (engine.ok != onePass.ok || engine.message != onePass.message
        || (engine.ok && std::memcmp(&engine.value, &onePass.value, sizeof(double)) != 0)) {
        std::fprintf(stderr, "engine and one-pass evaluation differ: %s | %s\n", qPrintable(engine.message),
                     qPrintable(onePass.message));
        std::abort();
    }
    if (engine.ok && !std::isfinite(engine.value)) std::abort();
    try {
        (void)SheetFormulaEngine::references(formula);
    } catch (const SheetFormulaException &) {
    }
    return 0;
}
