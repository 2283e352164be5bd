/*
 * Paints small icons from vector paths and hands them out as pixmaps or icons. The shapes lie on
 * one grid, with coordinates between 2.5 and 21.5 on both axes. A request passes the shape and
 * colour through shapeDrawing() to draw(), which sets a common pen and then paints the parts of
 * that shape. Pixmaps are kept in the application-wide QPixmapCache, so they must be requested on
 * the GUI thread.
 */
#include "widgets/app_icons.h"

#include "widgets/kit_icons.h"
#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace tavik {

namespace {

// Uniting the three circles and the base gives one outer contour; drawn one by one, their inner
// arcs would show as lines. The base joins the outer circles' centres and ends at y 18.5, level
// with both of their bottoms (14 + 4.5 and 14.5 + 4).
QPainterPath cloud()
{
    QPainterPath a;
    a.addEllipse(QPointF(8.5, 14), 4.5, 4.5);
    QPainterPath b;
    b.addEllipse(QPointF(13.5, 11), 5.5, 5.5);
    QPainterPath c;
    c.addEllipse(QPointF(17.5, 14.5), 4, 4);
    QPainterPath base;
    base.addRect(QRectF(8.5, 13, 9, 5.5));
    return a.united(b).united(c).united(base).simplified();
}

// The path is closed, so it serves both as an outline and as a filled body from which the door is
// cut.
QPainterPath house()
{
    return linePath({{3, 11}, {12, 3.5}, {21, 11}, {19, 11}, {19, 20.5}, {5, 20.5}, {5, 11}}, true);
}

QPainterPath factory()
{
    return linePath(
        {{3, 20.5}, {3, 9}, {8, 12}, {8, 9}, {13, 12}, {13, 9}, {17, 11.5}, {17, 3.5}, {21, 3.5}, {21, 20.5}},
        true);
}

QPainterPath warehouse()
{
    return linePath({{3, 20.5}, {3, 8.5}, {12, 3.5}, {21, 8.5}, {21, 20.5}}, true);
}

void draw(QPainter &p, AppIcons::Shape shape, const QColor &colour)
{
    setLinePen(p, colour, 1.9);
    using S = AppIcons::Shape;
    switch (shape) {
    case S::Home:
        p.drawPath(house());
        p.drawLine(QPointF(10, 20.5), QPointF(10, 15));
        p.drawLine(QPointF(10, 15), QPointF(14, 15));
        p.drawLine(QPointF(14, 15), QPointF(14, 20.5));
        break;
    case S::HomeFilled: {
        // The door is cut out of the body, so the background shows through it. It reaches y 21.5,
        // one unit below the floor at 20.5, which keeps its rounded lower corners out of the
        // opening.
        QPainterPath door;
        door.addRoundedRect(QRectF(10, 14.5, 4, 7), 1, 1);
        p.setBrush(colour);
        p.drawPath(house().subtracted(door));
        break;
    }
    case S::Factory:
        p.drawPath(factory());
        p.drawLine(QPointF(7, 16.5), QPointF(9, 16.5));
        p.drawLine(QPointF(12, 16.5), QPointF(14, 16.5));
        break;
    case S::FactoryFilled:
        p.setBrush(colour);
        p.drawPath(factory());
        break;
    case S::Warehouse:
        p.drawPath(warehouse());
        p.drawRect(QRectF(7.5, 12, 9, 8.5));
        p.drawLine(QPointF(7.5, 16), QPointF(16.5, 16));
        break;
    case S::WarehouseFilled: {
        QPainterPath shelves;
        shelves.addRect(QRectF(8, 12.5, 8, 2.8));
        shelves.addRect(QRectF(8, 16.8, 8, 2.8));
        p.setBrush(colour);
        p.drawPath(warehouse().subtracted(shelves));
        break;
    }
    case S::ShoppingBag:
    case S::ShoppingBagFilled: {
        if (shape == S::ShoppingBagFilled) p.setBrush(colour);
        p.drawRoundedRect(QRectF(4, 8, 16, 13), 2, 2);
        // An open path is filled as if it were closed, so the bag's brush must be off before the
        // handle is drawn, or the handle would become a solid lump.
        p.setBrush(Qt::NoBrush);
        QPainterPath handle;
        handle.moveTo(8.5, 10.5);
        handle.lineTo(8.5, 7);
        // Angles run counter-clockwise from three o'clock, so 180 with a sweep of -180 goes from
        // the left over the top to the right. The arc starts at (8.5, 7), where the line before it
        // ended.
        handle.arcTo(QRectF(8.5, 3.5, 7, 7), 180, -180);
        handle.lineTo(15.5, 10.5);
        if (shape == S::ShoppingBagFilled) {
            QPen white = p.pen();
            white.setColor(colour);
            p.setPen(white);
        }
        p.drawPath(handle);
        break;
    }
    case S::Chart:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.drawLine(QPointF(8, 16.5), QPointF(8, 12));
        p.drawLine(QPointF(12, 16.5), QPointF(12, 7.5));
        p.drawLine(QPointF(16, 16.5), QPointF(16, 10));
        break;
    case S::Truck:
        p.drawRect(QRectF(2.5, 6, 11.5, 10));
        p.drawPath(linePath({{14, 9}, {18, 9}, {21, 12.5}, {21, 16}, {14, 16}}, true));
        // The brush is set after the body is drawn, so the wheels are solid and the body stays an
        // outline.
        p.setBrush(colour);
        p.drawEllipse(QPointF(7, 18), 1.9, 1.9);
        p.drawEllipse(QPointF(17, 18), 1.9, 1.9);
        break;
    case S::CloudOff:
        p.drawPath(cloud());
        p.drawLine(QPointF(3.5, 4), QPointF(20.5, 21));
        break;
    case S::CloudDone:
        p.drawPath(cloud());
        p.drawPath(linePath({{9.5, 14}, {11.5, 16}, {15, 12.5}}));
        break;
    case S::CloudUpload: {
        p.drawPath(cloud());
        p.drawLine(QPointF(12.5, 16.5), QPointF(12.5, 11));
        p.drawPath(linePath({{10, 13.2}, {12.5, 10.7}, {15, 13.2}}));
        break;
    }
    case S::Error: {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath mark;
        mark.addRoundedRect(QRectF(11, 6.5, 2, 7.5), 1, 1);
        mark.addEllipse(QPointF(12, 16.6), 1.2, 1.2);
        // With the pen on, its stroke would run along the edge of the cut-out mark and narrow the
        // bar, which is 2 units wide.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(disc.subtracted(mark));
        break;
    }
    case S::ScheduleSend:
        p.drawPath(linePath({{3, 4.5}, {20, 12}, {3, 19.5}, {5.5, 12}}, true));
        p.drawLine(QPointF(5.5, 12), QPointF(12, 12));
        break;
    case S::Edit:
        p.drawPath(linePath({{4, 20}, {5, 15.5}, {15.5, 5}, {19, 8.5}, {8.5, 19}}, true));
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
        break;
    case S::Tap: {
        // drawArc() counts in sixteenths of a degree: this arc runs from 20 to 160 degrees, over
        // the fingertip.
        p.drawArc(QRectF(6, 2.5, 10, 10), 20 * 16, 140 * 16);
        p.drawRoundedRect(QRectF(9.5, 6, 3, 9), 1.5, 1.5);
        p.drawPath(linePath({{9.5, 12}, {7.5, 13.5}, {10, 21}, {17.5, 21}, {18.5, 14}, {12.5, 12.5}}));
        break;
    }
    case S::Route: {
        p.drawEllipse(QPointF(6, 5.5), 2.3, 2.3);
        p.drawEllipse(QPointF(18, 18.5), 2.3, 2.3);
        QPainterPath road;
        // The road starts at y 8 and ends at y 16, just clear of the two circles, whose near edges
        // are at 7.8 and 16.2.
        road.moveTo(6, 8);
        road.cubicTo(6, 14, 18, 10, 18, 16);
        p.drawPath(road);
        break;
    }
    case S::Inventory:
        p.drawRect(QRectF(2.5, 3.5, 19, 4.5));
        p.drawRect(QRectF(4, 8, 16, 12.5));
        p.drawLine(QPointF(10, 12), QPointF(14, 12));
        break;
    case S::Boat:
        p.drawPath(linePath({{2.5, 14}, {21.5, 14}, {18.5, 20}, {5.5, 20}}, true));
        p.drawRect(QRectF(7.5, 8.5, 8, 5.5));
        p.drawLine(QPointF(11.5, 3.5), QPointF(11.5, 8.5));
        break;
    case S::Sync:
        KitIcons::drawLines(p, KitIcons::Shape::Sync, colour);
        break;
    case S::Logout:
        KitIcons::drawLines(p, KitIcons::Shape::Logout, colour);
        break;
    case S::Account: {
        p.drawEllipse(QPointF(12, 8), 4, 4);
        QPainterPath body;
        body.moveTo(4.5, 20.5);
        body.cubicTo(4.5, 15, 19.5, 15, 19.5, 20.5);
        p.drawPath(body);
        break;
    }
    }
}

} // namespace

// The key must hold each value that changes the look, or one caller would get another's picture.
// Shape 0 at size 24 in opaque black with ratio 2 gives "tavik.appIcon:0:24:4278190080:2". The
// colour counts with its alpha.
QPixmap AppIcons::pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio)
{
    // Tiles draw their icon on every paint: each look is drawn once.
    const QString key = QStringLiteral("tavik.appIcon:%1:%2:%3:%4")
                            .arg(int(shape))
                            .arg(size)
                            .arg(colour.rgba())
                            .arg(devicePixelRatio);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    pm = renderLineIcon(shapeDrawing(draw, shape, colour), size, devicePixelRatio);
    QPixmapCache::insert(key, pm);
    return pm;
}

// Skips the pixmap cache above and asks for a new icon on each call, so code that paints often is
// better served by pixmap().
QIcon AppIcons::icon(Shape shape, int size, const QColor &colour)
{
    return lineIcon(shapeDrawing(draw, shape, colour), size);
}

} // namespace tavik
