#pragma once

#include <QString>

namespace tavik {

// Quantities and prices as shown: a whole number without a decimal point (12), any other value
// with two decimals (2.5 as "2.50").
QString procurementNumberText(double value);

// The same text for a field that is sent back as it reads: two decimals only when they hold the
// value exactly, else the shortest text that reads back as the same number (0.125 stays "0.125").
QString procurementFieldText(double value);

} // namespace tavik
