#pragma once

#include "widgets/archive_labels.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tavik {

// The line drawings of the archive kinds: a machine, a gear, a flame and a box.
QPixmap archiveGlyphPixmap(ArchiveGlyph glyph, int size, const QColor &colour, qreal devicePixelRatio = 2.0);
QIcon archiveGlyphIcon(ArchiveGlyph glyph, int size, const QColor &colour);

} // namespace tavik
