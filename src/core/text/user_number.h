#pragma once

#include <QString>

#include <optional>

namespace tavik {

// Numbers typed by people, read in the C locale whatever the display language: surrounding
// white space is ignored, a decimal comma or a group separator is refused ("2,5" is not 2.5
// and not 25), and so are blanks, infinities, NaN and values out of range.
std::optional<double> parseUserNumber(const QString &text);
// As parseUserNumber, except that "," may separate groups of three digits in the whole part
// ("1,200.5", "-12,000"); any other comma makes it no number ("2,5", "12,00", ",5").
std::optional<double> parseGroupedUserNumber(const QString &text);
// A whole number under the same rules; a fraction ("2.5", "2.0") is refused.
std::optional<qint64> parseUserInteger(const QString &text);

} // namespace tavik
