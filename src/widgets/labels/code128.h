#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tavik {

// Code 128, always code set B.
//
// A pattern is a text of decimal digits, each the width in modules of one element, alternately
// bar and space, starting with a bar: six digits for a symbol character, seven for the stop.

inline constexpr int kCode128StartB = 104;
inline constexpr int kCode128Stop = 106;

// The symbol values of `text`: Start B, one value per kept character, the check value, Stop.
// Only printable ASCII (code points 32 to 126) is kept; if nothing is left, "Orvanta" is encoded.
QList<int> code128Values(const QString &text);

// The width pattern of one symbol value (0 to 106).
QString code128Pattern(int value);

// The patterns of `code128Values(text)`.
QStringList code128Patterns(const QString &text);

// True when the bars of `code` encode exactly `code`: it is not empty and holds only printable
// ASCII. Any other code would be drawn as the bars of another value.
bool isCode128Encodable(const QString &code);

} // namespace tavik
