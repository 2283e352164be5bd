#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <QPainterPath>
#include <QPointF>

#include <functional>
#include <initializer_list>

class QPainter;

namespace tavik {

// Draws one line icon in a 24 by 24 box.
using LineIconDrawing = std::function<void(QPainter &)>;

// The drawing rendered at `size` logical pixels, antialiased, at the given device pixel ratio.
QPixmap renderLineIcon(const LineIconDrawing &draw, int size, qreal devicePixelRatio);
// The drawing as an icon with 1x and 2x pixmaps.
QIcon lineIcon(const LineIconDrawing &draw, int size);

// A drawing of one shape of an icon set, drawn by `draw(painter, shape, colour)`.
template <typename Shape>
LineIconDrawing shapeDrawing(void (*draw)(QPainter &, Shape, const QColor &), Shape shape,
                             const QColor &colour)
{
    return [draw, shape, colour](QPainter &p) { draw(p, shape, colour); };
}

// Round-capped, round-joined lines of `width` in `colour`, and no fill.
void setLinePen(QPainter &p, const QColor &colour, qreal width);

// Straight segments through the points; `closed` joins the last back to the first.
QPainterPath linePath(std::initializer_list<QPointF> points, bool closed = false);

// Shapes several icon sets draw, each with its own proportions; all use the painter's pen.
// A plus centred in the box, strokes from 5 to 19.
void drawPlus(QPainter &p);
// A padlock whose body runs from `bodyTop` down to 21 under a shackle starting at `shackleTop`.
void drawPadlock(QPainter &p, qreal shackleTop, qreal bodyTop);
// An eye's outline across the box, `margin` in from its left and right edges.
QPainterPath eyeOutline(qreal margin);
// Three slider rails at y 6, 12 and 18 from `left` to `right`, with knobs filled in `colour`.
void drawSliders(QPainter &p, const QColor &colour, qreal left, qreal right, qreal knobRadius);

} // namespace tavik
