/*
 * Turns a symbol name and a colour into a pixmap. pixmap() binds both to draw(), and
 * renderLineIcon() runs that drawing at the requested size and pixel ratio. The coordinates
 * written out here lie between 2 and 23 on both axes, around a centre at (12, 12), whatever the
 * output size. No state is kept between calls.
 */
#include "features/auth/admin/admin_symbols.h"

#include "widgets/kit_icons.h"
#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace tavik {

namespace {

using S = AdminSymbols::Shape;

// Sets the pen once for every shape, then strokes the one asked for. The switch has no default: a
// Shape value added without a case here would give an empty picture, not an error. Names that
// share a case label share their drawing, apart from small differences tested inside the case.
void draw(QPainter &p, S shape, const QColor &c)
{
    setLinePen(p, c, 1.8);
    switch (shape) {
    case S::Building:
        p.drawRect(QRectF(5, 3, 14, 18));
        // Three rows of two windows, mirrored about the centre line x = 12: 8.5 to 10.5 on the
        // left, 13.5 to 15.5 on the right.
        for (int y : {7, 11, 15}) {
            p.drawLine(QPointF(8.5, y), QPointF(10.5, y));
            p.drawLine(QPointF(13.5, y), QPointF(15.5, y));
        }
        break;
    case S::Factory:
        p.drawPath(
            linePath({{3, 21}, {3, 10}, {9, 13}, {9, 10}, {15, 13}, {15, 4}, {20, 4}, {20, 21}}, true));
        break;
    case S::Apartment:
        // The low and the tall block share the wall at x = 11 and both stand on y = 21 (8 + 13 and
        // 3 + 18).
        p.drawRect(QRectF(3, 8, 8, 13));
        p.drawRect(QRectF(11, 3, 10, 18));
        p.drawLine(QPointF(14, 8), QPointF(18, 8));
        p.drawLine(QPointF(14, 12), QPointF(18, 12));
        break;
    case S::Machine:
    case S::Repair:
        p.drawEllipse(QPointF(12, 12), 4, 4);
        // Eight teeth, 45 degrees apart, each running from radius 6 to 9 around the hub of radius
        // 4. save() and restore() belong inside the loop, as translate() and rotate() accumulate
        // on the painter. For i = 2 the turn is 90 degrees clockwise, so the tooth runs from (18,
        // 12) to (21, 12).
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(12, 12);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -6), QPointF(0, -9));
            p.restore();
        }
        break;
    case S::Group:
    case S::People:
        p.drawEllipse(QPointF(9, 8), 3, 3);
        p.drawEllipse(QPointF(16, 9), 2.5, 2.5);
        // QPainter counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of
        // the ellipse. Both shoulders end at y = 18, half-way down their rectangles (13 + 5 and 14
        // + 4).
        p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
        p.drawArc(QRectF(12, 14, 9, 8), 0, 180 * 16);
        break;
    case S::CityBlock:
    case S::Grid:
        p.drawRect(QRectF(4, 4, 7, 7));
        p.drawRect(QRectF(13, 4, 7, 7));
        p.drawRect(QRectF(4, 13, 7, 7));
        p.drawRect(QRectF(13, 13, 7, 7));
        break;
    case S::Terrain:
    case S::Landscape:
        p.drawPath(linePath({{2, 19}, {9, 8}, {13, 14}, {16, 10}, {22, 19}}, true));
        break;
    case S::Bolt:
        p.drawPath(linePath({{13, 2}, {5, 13}, {11, 13}, {10, 22}, {19, 10}, {13, 10}}, true));
        break;
    case S::Warehouse:
        p.drawPolyline(QPolygonF({QPointF(3, 21), QPointF(3, 9), QPointF(12, 4), QPointF(21, 9), QPointF(21, 21)}));
        p.drawRect(QRectF(7, 13, 10, 8));
        break;
    case S::Columns:
        for (int x : {5, 12, 19}) p.drawLine(QPointF(x, 4), QPointF(x, 20));
        break;
    case S::Box:
        p.drawRect(QRectF(4, 7, 16, 13));
        p.drawLine(QPointF(4, 7), QPointF(7, 3));
        p.drawLine(QPointF(20, 7), QPointF(17, 3));
        p.drawLine(QPointF(7, 3), QPointF(17, 3));
        break;
    case S::Pin:
    case S::Place: {
        QPainterPath path;
        path.moveTo(12, 22);
        // Up the left side to the top and down the right, with control points mirrored about x =
        // 12 (4 and 20, 5 and 19). The second curve ends at the starting tip, so the outline meets
        // without closeSubpath().
        path.cubicTo(4, 13, 5, 3, 12, 3);
        path.cubicTo(19, 3, 20, 13, 12, 22);
        p.drawPath(path);
        p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    }
    case S::ArrowUp:
        p.drawLine(QPointF(12, 20), QPointF(12, 4));
        p.drawPolyline(QPolygonF({QPointF(6, 10), QPointF(12, 4), QPointF(18, 10)}));
        break;
    case S::ArrowDown:
        // The up arrow mirrored about y = 12: each y becomes 24 - y, so the head's 10 turns into
        // 14.
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(12, 20), QPointF(18, 14)}));
        break;
    case S::Layers:
        // Only the top sheet is a full outline. The two below show just their front edges, each 4
        // units lower than the one above, as if the rest were covered.
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(21, 8), QPointF(12, 13), QPointF(3, 8)}));
        p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(12, 17), QPointF(21, 12)}));
        p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(12, 21), QPointF(21, 16)}));
        break;
    case S::Route:
        p.drawEllipse(QPointF(6, 18), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 6), 2.5, 2.5);
        // The line starts and ends on the rims of the circles, not at their centres: 6 + 2.5 = 8.5
        // and 18 - 2.5 = 15.5. Changing a radius means moving these ends too.
        p.drawPolyline(QPolygonF({QPointF(8.5, 18), QPointF(15, 18), QPointF(15, 6), QPointF(15.5, 6)}));
        break;
    case S::QrScanner:
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(3, 3), QPointF(8, 3)}));
        p.drawPolyline(QPolygonF({QPointF(16, 3), QPointF(21, 3), QPointF(21, 8)}));
        p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(3, 21), QPointF(8, 21)}));
        p.drawPolyline(QPolygonF({QPointF(16, 21), QPointF(21, 21), QPointF(21, 16)}));
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    case S::Fuel:
        p.drawRect(QRectF(4, 4, 10, 17));
        p.drawLine(QPointF(6, 9), QPointF(12, 9));
        p.drawPolyline(QPolygonF({QPointF(14, 8), QPointF(19, 11), QPointF(19, 18), QPointF(17, 18)}));
        break;
    case S::Boat:
        p.drawPolygon(QPolygonF({QPointF(3, 15), QPointF(21, 15), QPointF(17, 20), QPointF(7, 20)}));
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(12, 13), QPointF(5, 13)}));
        break;
    case S::Tree:
        p.drawRect(QRectF(9, 3, 6, 5));
        p.drawRect(QRectF(3, 16, 6, 5));
        p.drawRect(QRectF(15, 16, 6, 5));
        // This line carries the trunk from the upper box to y = 12 and on to the left child; the
        // next one starts at that junction, so the trunk is stroked once.
        p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(6, 12), QPointF(6, 16)}));
        p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(18, 12), QPointF(18, 16)}));
        break;
    case S::Badge:
        p.drawRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
        p.drawEllipse(QPointF(12, 11), 2.5, 2.5);
        p.drawLine(QPointF(8, 16.5), QPointF(16, 16.5));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
        break;
    case S::Admin:
    case S::Shield:
        KitIcons::drawLines(p, KitIcons::Shape::TallShield, c);
        // Both names share the shield outline; Admin gets a circle inside, Shield a tick.
        if (shape == S::Admin) p.drawEllipse(QPointF(12, 10.5), 2.5, 2.5);
        else p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    case S::Block:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The bar ends on the circle: 6.4 units from the centre on each axis is about 9.05 along
        // the diagonal, against a radius of 9.
        p.drawLine(QPointF(5.6, 18.4), QPointF(18.4, 5.6));
        break;
    case S::ClockSend:
    case S::History:
        // The clock face sits one unit left of the centre and ends at x = 19, which leaves room
        // for the chevron ClockSend adds at the lower right.
        p.drawEllipse(QPointF(11, 12), 8, 8);
        p.drawPolyline(QPolygonF({QPointF(11, 7), QPointF(11, 12), QPointF(14.5, 14)}));
        if (shape == S::ClockSend) p.drawPolyline(QPolygonF({QPointF(18, 17), QPointF(22, 20), QPointF(18, 23)}));
        break;
    case S::Check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
        break;
    case S::Cross:
        KitIcons::drawLines(p, KitIcons::Shape::Cross, c);
        break;
    case S::Module:
        p.drawRoundedRect(QRectF(3, 3, 8, 8), 2, 2);
        p.drawRoundedRect(QRectF(13, 3, 8, 8), 2, 2);
        p.drawRoundedRect(QRectF(3, 13, 8, 8), 2, 2);
        // The circle fills the fourth cell of the grid, spanning 13 to 21 like the squares beside
        // it.
        p.drawEllipse(QPointF(17, 17), 4, 4);
        break;
    case S::Offline:
        p.drawRoundedRect(QRectF(6, 3, 12, 18), 2, 2);
        p.drawLine(QPointF(10, 18), QPointF(14, 18));
        p.drawPolyline(QPolygonF({QPointF(9, 10), QPointF(11, 12.5), QPointF(15, 8)}));
        break;
    case S::Cloud: {
        QPainterPath path;
        path.moveTo(7, 19);
        path.cubicTo(2, 19, 2, 12, 7, 12);
        path.cubicTo(7, 5, 17, 5, 17, 11);
        path.cubicTo(22, 11, 22, 19, 17, 19);
        // Draws the flat base, from (17, 19) back to (7, 19).
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    // Only the painter is passed on, so the colour reaches this shape through the pen set before
    // the switch.
    case S::Plus: drawPlus(p); break;
    case S::Edit:
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15), QPointF(16, 4), QPointF(20, 8), QPointF(9, 19)}));
        break;
    case S::Delete:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6)}));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3), QPointF(15, 3), QPointF(15, 6)}));
        break;
    case S::Forward:
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case S::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        // A point has no extent of its own; the dot's size comes from the pen width.
        p.drawPoint(QPointF(12, 7.5));
        break;
    }
}

} // namespace

// Size and pixel ratio go to the renderer alone, so draw() needs no scaling of its own. Each call
// renders anew; a caller that repaints often should keep the result.
QPixmap AdminSymbols::pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio)
{
    return renderLineIcon(shapeDrawing(draw, shape, colour), size, devicePixelRatio);
}

} // namespace tavik
