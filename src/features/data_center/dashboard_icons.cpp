/*
 * Supplies the dashboard's icons as pixmaps or as a QIcon for buttons. dashboardIcon decides where
 * a shape comes from: eight values are passed on to the app, kit and data-center icon sets, and
 * the rest are drawn here by drawIcon through renderLineIcon. A new enum value therefore needs a
 * case in one of the two switches.
 */
#include "features/data_center/dashboard_icons.h"

#include "features/data_center/data_center_messages.h"
#include "widgets/app_icons.h"
#include "widgets/kit_icons.h"
#include "widgets/line_icon.h"

#include <QPainter>

namespace tavik::detail {

namespace {

using I = DashboardIcon;

// Draws the shapes that dashboardIcon does not take from another icon set. The pen is set once
// before the switch, so a case only has to add its geometry.
void drawIcon(QPainter &p, DashboardIcon icon, const QColor &colour)
{
    setLinePen(p, colour, 1.8);
    switch (icon) {
    case I::locationSearch:
        p.drawPath(linePath({{3.5, 20.5}, {3.5, 6}, {8, 3.5}, {12.5, 6}}));
        p.drawEllipse(QRectF(11.5, 10.5, 7, 7));
        // The handle starts on the rim of the lens: the circle has its centre at (15, 14) and
        // radius 3.5, and (17.5, 16.5) lies about 3.54 from that centre.
        p.drawLine(QPointF(17.5, 16.5), QPointF(20.5, 19.5));
        break;
    case I::visibilityOff:
        p.drawPath(eyeOutline(2.5));
        p.drawEllipse(QRectF(9, 9, 6, 6));
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case I::dashboardCustomize:
        p.drawRoundedRect(QRectF(3.5, 3.5, 7, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13.5, 3.5, 7, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3.5, 13.5, 7, 7), 1.5, 1.5);
        // The plus fills the fourth cell of the grid: it is centred on (17, 17) and spans 13.5 to
        // 20.5, the extent a fourth box would have.
        p.drawLine(QPointF(17, 13.5), QPointF(17, 20.5));
        p.drawLine(QPointF(13.5, 17), QPointF(20.5, 17));
        break;
    case I::tune: drawSliders(p, colour, 3.5, 20.5, 2); break;
    case I::analytics:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.drawLine(QPointF(8, 16.5), QPointF(8, 12));
        p.drawLine(QPointF(12, 16.5), QPointF(12, 8));
        p.drawLine(QPointF(16, 16.5), QPointF(16, 13.5));
        break;
    case I::badge:
        p.drawRoundedRect(QRectF(3.5, 6.5, 17, 14), 2, 2);
        p.drawRoundedRect(QRectF(9.5, 3.5, 5, 5), 1, 1);
        p.drawEllipse(QRectF(6.5, 11, 4, 4));
        p.drawLine(QPointF(13, 12), QPointF(17.5, 12));
        p.drawLine(QPointF(13, 15.5), QPointF(16, 15.5));
        break;
    case I::machine:
        p.drawRect(QRectF(3.5, 13.5, 17, 7));
        p.drawPath(linePath({{6, 13.5}, {6, 8}, {12, 8}, {12, 13.5}}));
        p.drawPath(linePath({{12, 10}, {18.5, 4.5}}));
        p.drawPoint(QPointF(8, 17));
        p.drawPoint(QPointF(12, 17));
        p.drawPoint(QPointF(16, 17));
        break;
    case I::wrench: {
        QPainterPath head;
        head.moveTo(14.5, 3.8);
        // The circle has its centre at (17, 7.5) and radius 4. The arc starts at 120 degrees, near
        // (15, 4), and the negative sweep runs clockwise for 270 degrees to about (13.5, 9.5),
        // which leaves a quarter open on the left as the jaw. arcTo also joins the starting point
        // to the arc with a short line.
        head.arcTo(QRectF(13, 3.5, 8, 8), 120, -270);
        p.drawPath(head);
        p.drawPath(linePath({{14.6, 9.4}, {4.5, 19.5}}));
        p.drawPath(linePath({{15.8, 10.6}, {5.7, 20.7}}));
        break;
    }
    case I::checklist:
        p.drawPath(linePath({{3.5, 7}, {5.5, 9}, {9, 5}}));
        p.drawPath(linePath({{3.5, 16}, {5.5, 18}, {9, 14}}));
        p.drawLine(QPointF(12, 7), QPointF(20.5, 7));
        p.drawLine(QPointF(12, 16), QPointF(20.5, 16));
        break;
    case I::showChart:
        p.drawPath(linePath({{3.5, 17}, {9, 11}, {13, 14.5}, {20.5, 6.5}}));
        p.drawPath(linePath({{3.5, 20.5}, {20.5, 20.5}}));
        break;
    case I::dragHandle:
        p.drawLine(QPointF(4.5, 9), QPointF(19.5, 9));
        p.drawLine(QPointF(4.5, 15), QPointF(19.5, 15));
        break;
    // Values served by another icon set have no shape here. Because of this default, a value
    // forgotten in both switches draws nothing, and the compiler's usual warning about unhandled
    // enum values may not appear.
    default:
        break;
    }
}

} // namespace

QPixmap dashboardIcon(DashboardIcon icon, int size, const QColor &colour)
{
    switch (icon) {
    case I::cloudOff:
        return AppIcons::pixmap(AppIcons::Shape::CloudOff, size, colour);
    case I::lorry:
        return AppIcons::pixmap(AppIcons::Shape::Truck, size, colour);
    case I::route:
        return AppIcons::pixmap(AppIcons::Shape::Route, size, colour);
    case I::person:
        return AppIcons::pixmap(AppIcons::Shape::Account, size, colour);
    case I::chevronRight:
        return KitIcons::pixmap(KitIcons::Shape::ChevronRight, size, colour);
    case I::adminPanel:
        return KitIcons::pixmap(KitIcons::Shape::Shield, size, colour);
    case I::tableView:
        return dataCenterIcon(DataCenterIcon::tableView, size, colour);
    case I::warning:
        return dataCenterIcon(DataCenterIcon::warning, size, colour);
    default:
        // The callback captures the icon and colour by value, so it does not depend on this call's
        // parameters.
        return renderLineIcon([icon, colour](QPainter &p) { drawIcon(p, icon, colour); }, size, 2.0);
    }
}

QIcon dashboardButtonIcon(DashboardIcon icon, int size, const QColor &colour)
{
    return QIcon(dashboardIcon(icon, size, colour));
}

} // namespace tavik::detail
