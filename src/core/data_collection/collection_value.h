#pragma once

#include "core/json/json.h"
#include "core/text/user_amount.h"

#include <QString>

namespace tavik {

// The value of a collection form's number input, or why what was typed is refused.
struct CollectionNumber {
    Json value; // meaningful when refusal is None
    AmountRefusal refusal = AmountRefusal::None;
};

// The text is trimmed; an empty text stays the empty text. Otherwise it must be a number under the
// shared rule of typed numbers, commas separating groups of three digits ("1,250.5"): written
// without a point it is sent as an integer, else as a real. Anything else is refused, so that a
// number field never sends text that the sheets would read as another number ("2,5" as 25).
CollectionNumber collectionNumberValue(const QString &text);

} // namespace tavik
