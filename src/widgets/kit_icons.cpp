/*
 * Paints the kit's icons from vector strokes. Both public methods wrap draw() in a callback and
 * hand it to the helpers of line_icon.h, one for a pixmap, the other for a QIcon. draw() sets pen
 * and brush first, so a shape does not depend on the painter's earlier ones, and then runs the
 * case of that shape. It does no scaling: its coordinates lie between 0 and 24, and the painter
 * passed in has to map them to the wanted size.
 */
#include "widgets/kit_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace tavik {

namespace {

// Draws a shape in a 24 by 24 box.
void draw(QPainter &p, KitIcons::Shape shape, const QColor &colour)
{
    // The stroke is 2 units wide and its round caps add 1 unit at each end: the back arrow's shaft
    // from 5 to 19 covers 4 to 20. Keep coordinates at least 1 unit inside the box.
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Without this, drawPath would fill even open paths such as the arrow heads.
    p.setBrush(Qt::NoBrush);
    // There is no default case: a shape without a case of its own draws nothing.
    switch (shape) {
    case KitIcons::Shape::BackArrow: {
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        QPainterPath head;
        head.moveTo(11, 6);
        head.lineTo(5, 12);
        head.lineTo(11, 18);
        p.drawPath(head);
        break;
    }
    case KitIcons::Shape::Undo: {
        QPainterPath path;
        path.moveTo(5, 9);
        path.lineTo(14, 9);
        // Two quarter turns make the bend: this one leaves the top line level and reaches x = 20
        // upright, the next mirrors it back to the lower line at y = 19.
        path.cubicTo(17.9, 9, 20, 11.5, 20, 14);
        path.cubicTo(20, 16.5, 17.9, 19, 14, 19);
        path.lineTo(8, 19);
        p.drawPath(path);
        QPainterPath head;
        head.moveTo(9, 5);
        head.lineTo(5, 9);
        head.lineTo(9, 13);
        p.drawPath(head);
        break;
    }
    case KitIcons::Shape::FactCheck: {
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        // The lines end at x = 10.5 and the tick starts at 13; with 1 unit of stroke on either
        // side, half a unit stays free between them.
        p.drawLine(QPointF(6.5, 9), QPointF(10.5, 9));
        p.drawLine(QPointF(6.5, 13), QPointF(10.5, 13));
        p.drawLine(QPointF(6.5, 17), QPointF(10.5, 17));
        QPainterPath check;
        check.moveTo(13, 12);
        check.lineTo(15, 14);
        check.lineTo(18.5, 10);
        p.drawPath(check);
        break;
    }
    case KitIcons::Shape::CheckCircle: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath check;
        check.moveTo(8, 12.2);
        check.lineTo(10.8, 15);
        check.lineTo(16.2, 9.5);
        p.drawPath(check);
        break;
    }
    case KitIcons::Shape::Search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        // The handle starts about 6.4 units from the centre of the lens (4.5 across and 4.5 down),
        // within the stroke of its radius of 6, so the two join without a gap.
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case KitIcons::Shape::ChevronRight: {
        QPainterPath path;
        path.moveTo(9.5, 6);
        path.lineTo(15.5, 12);
        path.lineTo(9.5, 18);
        p.drawPath(path);
        break;
    }
    case KitIcons::Shape::Shield: {
        QPainterPath shield;
        shield.moveTo(12, 3);
        shield.lineTo(19.5, 6);
        shield.lineTo(19.5, 11.5);
        // The sides mirror each other about x = 12 (19.5 and 4.5, 16.5 and 7.5) and meet in the
        // tip at (12, 21).
        shield.cubicTo(19.5, 16, 16.5, 19.5, 12, 21);
        shield.cubicTo(7.5, 19.5, 4.5, 16, 4.5, 11.5);
        shield.lineTo(4.5, 6);
        shield.closeSubpath();
        p.drawPath(shield);
        QPainterPath check;
        check.moveTo(8.8, 12);
        check.lineTo(11.2, 14.4);
        check.lineTo(15.4, 9.8);
        p.drawPath(check);
        break;
    }
    case KitIcons::Shape::Sync:
    case KitIcons::Shape::Refresh: {
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The arcs
        // cover 30 to 180 and 210 to 360 degrees, which leaves two gaps of 30 degrees for the
        // arrow heads.
        p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
        p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
        QPainterPath heads;
        heads.moveTo(15.5, 4.5);
        // The tip sits where the first arc starts: 30 degrees on a radius of 7 around (12, 12) is
        // about (18.1, 8.5). The second head is the first turned by half a circle, so move both
        // together with the arcs.
        heads.lineTo(18.1, 8.5);
        heads.lineTo(13.5, 9);
        heads.moveTo(8.5, 19.5);
        heads.lineTo(5.9, 15.5);
        heads.lineTo(10.5, 15);
        p.drawPath(heads);
        break;
    }
    case KitIcons::Shape::Translate: {
        // A Latin "A" beside a character-like mark.
        QPainterPath a;
        a.moveTo(12.5, 20);
        a.lineTo(16.5, 10);
        a.lineTo(20.5, 20);
        // The crossbar is a second subpath, as long as the letter is wide there: at y = 16.5 the
        // legs stand at about 13.9 and 19.1.
        a.moveTo(14, 16.5);
        a.lineTo(19, 16.5);
        p.drawPath(a);
        p.drawLine(QPointF(3.5, 6), QPointF(12.5, 6));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 6));
        QPainterPath stroke;
        stroke.moveTo(11, 6);
        stroke.cubicTo(10, 10.5, 7.5, 13.5, 4, 15.5);
        stroke.moveTo(6, 8.5);
        stroke.cubicTo(7.5, 11.5, 9.5, 13.5, 12, 14.5);
        p.drawPath(stroke);
        break;
    }
    case KitIcons::Shape::SystemUpdate: {
        p.drawRoundedRect(QRectF(6, 2.5, 12, 19), 2, 2);
        p.drawLine(QPointF(12, 7), QPointF(12, 15));
        QPainterPath head;
        head.moveTo(9, 12);
        head.lineTo(12, 15);
        head.lineTo(15, 12);
        p.drawPath(head);
        break;
    }
    case KitIcons::Shape::Storage:
        for (int i = 0; i < 3; ++i) {
            // The boxes start at y = 4, 9.7 and 15.4; the last ends at 19.8.
            const double y = 4 + i * 5.7;
            p.drawRoundedRect(QRectF(3.5, y, 17, 4.4), 1.2, 1.2);
            // With the round cap a point becomes a dot 2 units across, set at half the box height
            // of 4.4.
            p.drawPoint(QPointF(6.6, y + 2.2));
        }
        break;
    case KitIcons::Shape::Logout: {
        QPainterPath door;
        door.moveTo(11, 4);
        door.lineTo(4.5, 4);
        door.lineTo(4.5, 20);
        door.lineTo(11, 20);
        p.drawPath(door);
        // The arrow leaves through the side of the door that its path keeps open.
        p.drawLine(QPointF(9.5, 12), QPointF(20, 12));
        QPainterPath head;
        head.moveTo(16.5, 8.5);
        head.lineTo(20, 12);
        head.lineTo(16.5, 15.5);
        p.drawPath(head);
        break;
    }
    case KitIcons::Shape::Send: {
        QPainterPath plane;
        plane.moveTo(3.5, 4.5);
        plane.lineTo(21, 12);
        plane.lineTo(3.5, 19.5);
        plane.lineTo(6, 12);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(QPointF(6, 12), QPointF(13, 12));
        break;
    }
    case KitIcons::Shape::Comment: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3.5, 4, 17, 12.5), 2.5, 2.5);
        p.drawPath(bubble);
        QPainterPath tail;
        // The tail starts and ends on the bubble's lower edge (4 + 12.5 = 16.5), which serves as
        // its third side.
        tail.moveTo(7.5, 16.5);
        tail.lineTo(7.5, 20.5);
        tail.lineTo(11.5, 16.5);
        p.drawPath(tail);
        p.drawLine(QPointF(7.5, 8.5), QPointF(16.5, 8.5));
        p.drawLine(QPointF(7.5, 12), QPointF(13.5, 12));
        break;
    }
    case KitIcons::Shape::Policy: {
        QPainterPath shield;
        // The same outline as Shield, point for point; a change to one has to be made in the other
        // for the two to match.
        shield.moveTo(12, 3);
        shield.lineTo(19.5, 6);
        shield.lineTo(19.5, 11.5);
        shield.cubicTo(19.5, 16, 16.5, 19.5, 12, 21);
        shield.cubicTo(7.5, 19.5, 4.5, 16, 4.5, 11.5);
        shield.lineTo(4.5, 6);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawEllipse(QPointF(11.3, 11), 2.6, 2.6);
        p.drawLine(QPointF(13.2, 12.9), QPointF(15.5, 15.2));
        break;
    }
    case KitIcons::Shape::RateReview: {
        QPainterPath bubble;
        // Bubble and tail repeat those of Comment; the marks inside tell the two icons apart.
        bubble.addRoundedRect(QRectF(3.5, 4, 17, 12.5), 2.5, 2.5);
        p.drawPath(bubble);
        QPainterPath tail;
        tail.moveTo(7.5, 16.5);
        tail.lineTo(7.5, 20.5);
        tail.lineTo(11.5, 16.5);
        p.drawPath(tail);
        p.drawLine(QPointF(8, 12.5), QPointF(14.5, 7.5));
        p.drawLine(QPointF(13.5, 12.5), QPointF(16.5, 12.5));
        break;
    }
    case KitIcons::Shape::Image: {
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        QPainterPath hills;
        hills.moveTo(4, 18.5);
        hills.lineTo(9.5, 11.5);
        hills.lineTo(13.5, 15.5);
        hills.lineTo(16, 13);
        hills.lineTo(20, 18);
        p.drawPath(hills);
        p.drawEllipse(QPointF(15.5, 8.5), 1.5, 1.5);
        break;
    }
    case KitIcons::Shape::Printer: {
        p.drawRect(QRectF(7, 3.5, 10, 5));
        p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8.5), 2, 2);
        // The sheet of paper covers the body's lower edge.
        p.save();
        // Clear makes the pixels transparent whatever the fill colour, so the target needs an
        // alpha channel. The restore() must come before the next drawRect, or the paper's outline
        // would be erased instead of drawn.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(QRectF(7, 14, 10, 6.5), Qt::transparent);
        p.restore();
        p.drawRect(QRectF(7, 14, 10, 6.5));
        break;
    }
    case KitIcons::Shape::Barcode: {
        // Bars are filled without a pen: its stroke would add 1 unit on each side and close the
        // gaps, which are 1.3 to 1.5 units wide.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Left edge and width of each bar: the first covers 3 to 5, the last 19 to 21, leaving 3
        // units free on both sides. The first entry names std::pair so that the type of the list
        // can be deduced.
        for (const auto &[x, w] : {std::pair{3.0, 2.0}, {6.5, 1.2}, {9.0, 2.6}, {13.0, 1.2}, {15.5, 2.0}, {19.0, 2.0}})
            p.drawRect(QRectF(x, 5, w, 14));
        break;
    }
    case KitIcons::Shape::PlayCircle: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath play;
        play.moveTo(10, 8.5);
        play.lineTo(15.5, 12);
        play.lineTo(10, 15.5);
        play.closeSubpath();
        p.drawPath(play);
        break;
    }
    case KitIcons::Shape::MagicWand: {
        p.drawLine(QPointF(4, 20), QPointF(15, 9));
        p.drawLine(QPointF(13.5, 10.5), QPointF(16.5, 13.5));
        // Each spark is a plus sign with arms of 1.4 units around its centre.
        for (const QPointF &spark : {QPointF(17, 4), QPointF(20.5, 8.5), QPointF(10.5, 4.5)}) {
            p.drawLine(spark - QPointF(1.4, 0), spark + QPointF(1.4, 0));
            p.drawLine(spark - QPointF(0, 1.4), spark + QPointF(0, 1.4));
        }
        break;
    }
    case KitIcons::Shape::CloudUpload: {
        QPainterPath cloud;
        // Runs clockwise from the base line and back to it at y = 18.5. The path is not closed, so
        // the base stays open between 7 and 18, below the arrow.
        cloud.moveTo(7, 18.5);
        cloud.cubicTo(4, 18.5, 2.5, 16.5, 2.5, 14.3);
        cloud.cubicTo(2.5, 11.8, 4.5, 10, 7, 10.2);
        cloud.cubicTo(7.8, 7, 10, 5, 13, 5);
        cloud.cubicTo(16.5, 5, 19, 7.6, 19.2, 11);
        cloud.cubicTo(21, 11.4, 22, 13, 22, 14.8);
        cloud.cubicTo(22, 16.9, 20.3, 18.5, 18, 18.5);
        p.drawPath(cloud);
        p.drawLine(QPointF(12.3, 16.5), QPointF(12.3, 10));
        QPainterPath head;
        head.moveTo(9.5, 12.5);
        head.lineTo(12.3, 9.8);
        head.lineTo(15.1, 12.5);
        p.drawPath(head);
        break;
    }
    case KitIcons::Shape::Download: {
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        QPainterPath head;
        head.moveTo(7.5, 10.5);
        head.lineTo(12, 15);
        head.lineTo(16.5, 10.5);
        p.drawPath(head);
        p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
        break;
    }
    case KitIcons::Shape::Close:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case KitIcons::Shape::Bug: {
        // The radius of 4.5 is half the width of 9, which turns both ends of the body into half
        // circles.
        p.drawRoundedRect(QRectF(7.5, 8, 9, 12), 4.5, 4.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 20));
        p.drawArc(QRectF(9, 4.5, 6, 6), 0, 180 * 16);
        for (const double y : {10.5, 14.0, 17.5}) {
            p.drawLine(QPointF(7.5, y), QPointF(4, y - 1.5));
            p.drawLine(QPointF(16.5, y), QPointF(20, y - 1.5));
        }
        break;
    }
    case KitIcons::Shape::QrCode: {
        // The three outlined squares need the pen set at the top, so they come before it is
        // switched off for the filled blocks. The lower block ends at 20.5, in line with the
        // squares' edges.
        for (const QPointF corner : {QPointF(3.5, 3.5), QPointF(13.5, 3.5), QPointF(3.5, 13.5)})
            p.drawRect(QRectF(corner, QSizeF(7, 7)));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRect(QRectF(14, 14, 3, 3));
        p.drawRect(QRectF(17.5, 17.5, 3, 3));
        break;
    }
    }
}

} // namespace

QPixmap KitIcons::pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio)
{
    // Shape and colour are captured by value, so the callback holds no reference to the caller's
    // colour.
    return renderLineIcon([shape, colour](QPainter &p) { draw(p, shape, colour); }, size, devicePixelRatio);
}

QIcon KitIcons::icon(Shape shape, int size, const QColor &colour)
{
    return lineIcon([shape, colour](QPainter &p) { draw(p, shape, colour); }, size);
}

} // namespace tavik
