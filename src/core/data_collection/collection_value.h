#pragma once

#include "core/json/json.h"

#include <QString>

namespace tavik {

// The value sent for a collection form's number input. The text is trimmed; an empty text stays
// the empty text. A whole number within the signed 64-bit range (optional sign and decimal digits,
// or "0x" and hexadecimal digits) is sent as an integer, else a finite real number (optional sign,
// digits with an optional point and an optional exponent) as a real, else the trimmed text. Commas
// that separate groups of three digits ("1,250.5") are dropped first; any other comma keeps the text.
Json collectionNumberValue(const QString &text);

} // namespace tavik
