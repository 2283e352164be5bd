#pragma once

#include <QString>

#include <optional>

namespace tavik {

// Money and quantities typed by people. The bounds keep every accepted value exact in a double
// (at most 15 significant digits), so it is sent as the plain decimal that was typed, never in
// exponent notation and never silently rounded.
inline constexpr double kUserAmountMax = 100000000000.0;
inline constexpr int kUserAmountDecimals = 4;

enum class AmountRefusal { None, NotNumber, TooLarge, TooManyDecimals };

struct UserAmount {
    std::optional<double> value; // set when refusal is None
    AmountRefusal refusal = AmountRefusal::NotNumber;
};

// Reads a plain decimal in the C locale ("12", "-3.5", ".25", " 7 "): no group separators, no
// exponent, at most kUserAmountDecimals decimals (trailing zeros do not count) and a magnitude of
// at most kUserAmountMax. Negative values are read; callers refuse them where they must.
UserAmount readUserAmount(const QString &text);
// The message shown under a field for a refusal; empty for None.
QString amountRefusalText(AmountRefusal refusal);

} // namespace tavik
