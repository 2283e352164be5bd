/*
 * Draws the icons as vector strokes and fills at fixed coordinates that do not depend on the
 * requested size. Both public functions wrap draw() in a lambda holding the shape and colour by
 * value, and pass it with the size to the line icon helpers. A new shape needs an enum value and a
 * case in draw().
 */
#include "widgets/field_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace tavik {

namespace {

// x and y are the top left corner of the outline. The brush is off, so the centre takes its colour
// from the pen, which draw() must have set first.
void finder(QPainter &p, qreal x, qreal y)
{
    p.drawRect(QRectF(x, y, 6, 6));
    p.fillRect(QRectF(x + 2, y + 2, 2, 2), p.pen().color());
}

void draw(QPainter &p, FieldIcons::Shape shape, const QColor &colour)
{
    p.setPen(QPen(colour, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    using S = FieldIcons::Shape;
    switch (shape) {
    case S::QrCode:
        finder(p, 3.5, 3.5);
        finder(p, 14.5, 3.5);
        finder(p, 3.5, 14.5);
        p.fillRect(QRectF(14, 14, 2.5, 2.5), colour);
        p.fillRect(QRectF(18, 18, 2.5, 2.5), colour);
        p.fillRect(QRectF(18, 14, 2.5, 2.5), colour);
        p.fillRect(QRectF(14, 18.5, 2.5, 2.5), colour);
        break;
    case S::QrScanner:
        // Each tuple is a corner and the directions of its two arms: 21, 3 with -1, 1 draws to 16,
        // 3 and to 21, 8.
        for (const auto &[x, y, dx, dy] : {std::tuple{3.0, 3.0, 1, 1}, std::tuple{21.0, 3.0, -1, 1},
                                           std::tuple{3.0, 21.0, 1, -1}, std::tuple{21.0, 21.0, -1, -1}}) {
            p.drawLine(QPointF(x, y), QPointF(x + 5 * dx, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + 5 * dy));
        }
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case S::Shield: {
        QPainterPath path;
        path.moveTo(12, 2.5);
        path.lineTo(20, 5.5);
        path.lineTo(20, 11);
        // The next curve mirrors this one about x = 12 (16.5 becomes 7.5), so change both
        // together.
        path.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
        path.cubicTo(7.5, 19.5, 4, 16, 4, 11);
        path.lineTo(4, 5.5);
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    }
    case S::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
}

} // namespace

QPixmap FieldIcons::pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio)
{
    return renderLineIcon([shape, colour](QPainter &p) { draw(p, shape, colour); }, size, devicePixelRatio);
}

QIcon FieldIcons::icon(Shape shape, int size, const QColor &colour)
{
    return lineIcon([shape, colour](QPainter &p) { draw(p, shape, colour); }, size);
}

} // namespace tavik
