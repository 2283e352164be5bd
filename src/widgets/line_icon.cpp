#include "widgets/line_icon.h"

#include <QPainter>

namespace tavik {

QPixmap renderLineIcon(const LineIconDrawing &draw, int size, qreal devicePixelRatio)
{
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(device, device);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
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

QIcon lineIcon(const LineIconDrawing &draw, int size)
{
    QIcon icon;
    icon.addPixmap(renderLineIcon(draw, size, 1.0));
    icon.addPixmap(renderLineIcon(draw, size, 2.0));
    return icon;
}

} // namespace tavik
