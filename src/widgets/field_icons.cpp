#include "widgets/field_icons.h"

#include "widgets/kit_icons.h"
#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace tavik {

namespace {

void finder(QPainter &p, qreal x, qreal y)
{
    p.drawRect(QRectF(x, y, 6, 6));
    p.fillRect(QRectF(x + 2, y + 2, 2, 2), p.pen().color());
}

void draw(QPainter &p, FieldIcons::Shape shape, const QColor &colour)
{
    setLinePen(p, colour, 1.9);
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
        for (const auto &[x, y, dx, dy] : {std::tuple{3.0, 3.0, 1, 1}, std::tuple{21.0, 3.0, -1, 1},
                                           std::tuple{3.0, 21.0, 1, -1}, std::tuple{21.0, 21.0, -1, -1}}) {
            p.drawLine(QPointF(x, y), QPointF(x + 5 * dx, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + 5 * dy));
        }
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case S::Shield:
        KitIcons::drawLines(p, KitIcons::Shape::TallShield, colour);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    case S::Close:
        KitIcons::drawLines(p, KitIcons::Shape::Cross, colour);
        break;
    }
}

} // namespace

QPixmap FieldIcons::pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio)
{
    return renderLineIcon(shapeDrawing(draw, shape, colour), size, devicePixelRatio);
}

QIcon FieldIcons::icon(Shape shape, int size, const QColor &colour)
{
    return lineIcon(shapeDrawing(draw, shape, colour), size);
}

} // namespace tavik
