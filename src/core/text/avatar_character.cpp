/*
 * Cuts the trimmed name at its first grapheme boundary, or after one code unit if the finder
 * reports no boundary.
 */
#include "core/text/avatar_character.h"

#include <QTextBoundaryFinder>

namespace tavik {

QString avatarCharacter(const QString &name, const QString &fallback)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return fallback;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1);
}

} // namespace tavik
