#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <functional>

class QPainter;

namespace tavik {

// Draws one line icon in a 24 by 24 box.
using LineIconDrawing = std::function<void(QPainter &)>;

// The drawing rendered at `size` logical pixels, antialiased, at the given device pixel ratio.
QPixmap renderLineIcon(const LineIconDrawing &draw, int size, qreal devicePixelRatio);
// The drawing as an icon with 1x and 2x pixmaps.
QIcon lineIcon(const LineIconDrawing &draw, int size);

} // namespace tavik
