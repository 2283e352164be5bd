#include "widgets/kit_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace tavik {

namespace {

// Draws a shape in a 24 by 24 box.
void draw(QPainter &p, KitIcons::Shape shape, const QColor &colour)
{
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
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
    }
}

} // namespace

QPixmap KitIcons::pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio)
{
    return renderLineIcon([shape, colour](QPainter &p) { draw(p, shape, colour); }, size, devicePixelRatio);
}

QIcon KitIcons::icon(Shape shape, int size, const QColor &colour)
{
    return lineIcon([shape, colour](QPainter &p) { draw(p, shape, colour); }, size);
}

} // namespace tavik
