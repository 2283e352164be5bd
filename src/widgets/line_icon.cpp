/*
 * Turns drawings made in a 24-unit box into pixmaps and icons of a requested size, and supplies
 * pen, path and shape helpers for such drawings. The painter is scaled before the drawing runs, so
 * drawings keep to box coordinates at every size.
 */
#include "widgets/line_icon.h"

#include <QPainter>

namespace tavik {

QPixmap renderLineIcon(const LineIconDrawing &draw, int size, qreal devicePixelRatio)
{
    // Size 20 at ratio 1.5 gives 30 device pixels; the minimum of 1 avoids a null pixmap, which
    // cannot be painted on.
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(device, device);
    // A new pixmap's contents are uninitialised until filled.
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the logical size because the pixmap's ratio already scales the painter: 48 at 2x draws
    // at factor 2 here, on 96 device pixels.
    p.scale(size / 24.0, size / 24.0);
    draw(p);
    return pm;
}

void setLinePen(QPainter &p, const QColor &colour, qreal width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

QPainterPath linePath(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &point : points) {
        if (first) path.moveTo(point);
        else path.lineTo(point);
        first = false;
    }
    if (closed) path.closeSubpath();
    return path;
}

void drawPlus(QPainter &p)
{
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
}

void drawPadlock(QPainter &p, qreal shackleTop, qreal bodyTop)
{
    p.drawRoundedRect(QRectF(5, bodyTop, 14, 21 - bodyTop), 2, 2);
    // Angles are in sixteenths of a degree, so this is the upper half of the ellipse, ending at
    // shackleTop + 6 where the legs begin.
    p.drawArc(QRectF(8, shackleTop, 8, 12), 0, 180 * 16);
    p.drawLine(QPointF(8, shackleTop + 6), QPointF(8, bodyTop));
    p.drawLine(QPointF(16, shackleTop + 6), QPointF(16, bodyTop));
}

QPainterPath eyeOutline(qreal margin)
{
    QPainterPath eye;
    eye.moveTo(margin, 12);
    // The control point is not on the curve: with margin 2 the lid peaks at y 7, halfway between 2
    // and 12.
    eye.quadTo(12, margin, 24 - margin, 12);
    eye.quadTo(12, 24 - margin, margin, 12);
    return eye;
}

void drawSliders(QPainter &p, const QColor &colour, qreal left, qreal right, qreal knobRadius)
{
    for (const qreal y : {6.0, 12.0, 18.0}) p.drawLine(QPointF(left, y), QPointF(right, y));
    // Set after the rails so the knobs cover them; the brush stays on the painter afterwards.
    p.setBrush(colour);
    p.drawEllipse(QPointF(15, 6), knobRadius, knobRadius);
    p.drawEllipse(QPointF(8, 12), knobRadius, knobRadius);
    p.drawEllipse(QPointF(13, 18), knobRadius, knobRadius);
}

QIcon lineIcon(const LineIconDrawing &draw, int size)
{
    QIcon icon;
    icon.addPixmap(renderLineIcon(draw, size, 1.0));
    icon.addPixmap(renderLineIcon(draw, size, 2.0));
    return icon;
}

} // namespace tavik
