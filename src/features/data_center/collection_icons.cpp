/*
 * Turns a CollectionIcon value into a pixmap of the asked size and colour. collectionIcon hands
 * renderLineIcon a callback, and that callback runs drawIcon, where one pen serves the strokes of
 * whichever shape is chosen.
 */
#include "features/data_center/collection_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>

namespace tavik::detail {

namespace {

void drawIcon(QPainter &p, CollectionIcon icon, const QColor &colour)
{
    setLinePen(p, colour, 1.8);
    switch (icon) {
    case CollectionIcon::list:
        for (const qreal y : {6.5, 12.0, 17.5}) {
            p.drawPoint(QPointF(4.5, y));
            p.drawLine(QPointF(8.5, y), QPointF(20, y));
        }
        break;
    case CollectionIcon::link:
        // Two pills 10 wide and 7 high: the corner radius 3.5 is half the height, and x runs 2.5
        // to 12.5 and 11.5 to 21.5, so they overlap by 1.
        p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
        break;
    case CollectionIcon::checklist:
        p.drawPath(linePath({{3.5, 6.5}, {5.2, 8.2}, {8.5, 4.8}}));
        p.drawPath(linePath({{3.5, 15.5}, {5.2, 17.2}, {8.5, 13.8}}));
        p.drawLine(QPointF(11.5, 6.5), QPointF(20.5, 6.5));
        p.drawLine(QPointF(11.5, 15.5), QPointF(20.5, 15.5));
        break;
    case CollectionIcon::plus: drawPlus(p); break;
    case CollectionIcon::check:
        p.drawPath(linePath({{5, 12.5}, {10, 17.5}, {19.5, 7}}));
        break;
    }
}

} // namespace

QPixmap collectionIcon(CollectionIcon icon, int size, const QColor &colour)
{
    return renderLineIcon([icon, colour](QPainter &p) { drawIcon(p, icon, colour); }, size, 2.0);
}

} // namespace tavik::detail
