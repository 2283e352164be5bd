/*
 * Draws the pickers' own line icons as strokes in a 24 by 24 coordinate box. One routine holds the
 * geometry of each shape. Direct painting maps that box onto the target rectangle, while pixmaps
 * and icons pass the same routine to the shared line icon renderer, so a changed shape changes in
 * all three.
 */
#include "widgets/pickers/picker_icons.h"

#include "widgets/kit_icons.h"
#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace tavik {

namespace {

// Draws a shape in a 24 by 24 box.
void draw(QPainter &p, PickerIcons::Shape shape, const QColor &colour)
{
    setLinePen(p, colour, 2.0);
    switch (shape) {
    case PickerIcons::Shape::Machine: {
        p.drawRoundedRect(QRectF(3, 17, 18, 4), 1, 1);
        p.drawPath(linePath({{8, 17}, {8, 11}, {15, 6}, {19, 9}}));
        p.drawEllipse(QPointF(8, 11), 1.6, 1.6);
        p.drawEllipse(QPointF(15, 6), 1.6, 1.6);
        p.drawLine(QPointF(19, 9), QPointF(19, 12.5));
        break;
    }
    case PickerIcons::Shape::LinkOff: {
        // Arc angles count in sixteenths of a degree, counter-clockwise from three o'clock:
        // starting at 90 and sweeping 180 gives the left half of the ellipse. The second arc
        // starts at -90 and gives the right half.
        p.drawArc(QRectF(2, 8, 9, 8), 90 * 16, 180 * 16);
        p.drawLine(QPointF(6.5, 8), QPointF(9, 8));
        p.drawLine(QPointF(6.5, 16), QPointF(9, 16));
        p.drawArc(QRectF(13, 8, 9, 8), -90 * 16, 180 * 16);
        p.drawLine(QPointF(15, 8), QPointF(17.5, 8));
        p.drawLine(QPointF(15, 16), QPointF(17.5, 16));
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case PickerIcons::Shape::Hierarchy:
        p.drawRect(QRectF(9, 3, 6, 5));
        p.drawRect(QRectF(3, 16, 6, 5));
        p.drawRect(QRectF(15, 16, 6, 5));
        // The trunk starts at the parent's lower edge (3 + 5 = 8) and the bar spans the centres of
        // the child boxes, x = 6 and x = 18.
        p.drawLine(QPointF(12, 8), QPointF(12, 12));
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        p.drawLine(QPointF(6, 12), QPointF(6, 16));
        p.drawLine(QPointF(18, 12), QPointF(18, 16));
        break;
    case PickerIcons::Shape::Warehouse: {
        p.drawPath(linePath({{3, 20}, {3, 9}, {12, 4}, {21, 9}, {21, 20}}));
        p.drawRect(QRectF(7, 12, 10, 8));
        p.drawLine(QPointF(7, 16), QPointF(17, 16));
        break;
    }
    case PickerIcons::Shape::Close:
        KitIcons::drawLines(p, KitIcons::Shape::Cross, colour);
        break;
    }
}

} // namespace

void PickerIcons::paint(QPainter &painter, Shape shape, const QRectF &box, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving before scaling keeps the box's corner in the caller's coordinates. In a box 48 wide
    // the factor is 2, so x = 12 lands 24 to the right of that corner.
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    draw(painter, shape, colour);
    painter.restore();
}

QPixmap PickerIcons::pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio)
{
    return renderLineIcon(shapeDrawing(draw, shape, colour), size, devicePixelRatio);
}

QIcon PickerIcons::icon(Shape shape, int size, const QColor &colour)
{
    return lineIcon(shapeDrawing(draw, shape, colour), size);
}

} // namespace tavik
