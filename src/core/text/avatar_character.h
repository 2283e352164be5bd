#pragma once

#include <QString>

namespace tavik {

// The first user-perceived character (grapheme cluster) of a name, surrounding white space
// ignored, for the round avatar of a person; `fallback` when the name is blank. A surrogate
// pair or a letter with combining marks stays whole.
QString avatarCharacter(const QString &name, const QString &fallback = {});

} // namespace tavik
