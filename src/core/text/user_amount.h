#pragma once

#include <QString>

#include <optional>

namespace tavik {

// Money, quantities and other figures typed by people: the one rule for every number field. The
// bounds keep every accepted value exact in a double (at most 15 significant digits), so it is
// sent as the plain decimal that was typed, never in exponent notation and never silently rounded.
inline constexpr double kUserAmountMax = 100000000000.0;
inline constexpr int kUserAmountDecimals = 4;

enum class AmountRefusal { None, NotNumber, TooLarge, TooManyDecimals, MisplacedComma };

// Plain: no "," at all. Grouped: "," may separate groups of three digits in the whole part
// ("1,200.5"), the first group of 1 to 3 digits without a leading zero, as the data center's
// sheets read their values; any other comma ("0,125", "1,00") is refused.
enum class AmountForm { Plain, Grouped };

struct UserAmount {
    std::optional<double> value; // set when refusal is None
    AmountRefusal refusal = AmountRefusal::NotNumber;
};

// Reads a plain decimal in the C locale, whatever the display language ("12", "-3.5", ".25",
// " 7 "): no exponent, no hexadecimal, no infinity or NaN, at most kUserAmountDecimals decimals
// (trailing zeros do not count) and a magnitude of at most kUserAmountMax. "-0" reads as 0.
// Negative values are read; callers refuse them where they must.
UserAmount readUserAmount(const QString &text, AmountForm form = AmountForm::Plain);
// The message shown for a refusal; empty for None.
QString amountRefusalText(AmountRefusal refusal);

// The sign and range of one number field, with the sentences of its own faults. Every page that
// edits the same value reads it with the same rule.
struct AmountRule {
    AmountForm form = AmountForm::Plain;
    double minimum = -kUserAmountMax; // inclusive
    double maximum = kUserAmountMax;  // inclusive
    bool whole = false;               // decimals refused
    QString notNumber;                // for text that is no number; empty: amountRefusalText
    QString outOfRange;               // for a value below `minimum` or above `maximum` (and a fraction where whole)
    QString empty;                    // for an empty field; empty: an empty field reads as no value, no fault
};

struct AmountReading {
    std::optional<double> value;
    QString problem; // empty when the text reads, or is empty and allowed to be
};

// Reads `text` by `rule`: the sentence of a reader's refusal, of a value out of its range (only
// then the range sentence), or of an empty field.
AmountReading readAmount(const QString &text, const AmountRule &rule);

} // namespace tavik
