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

QIcon lineIcon(const LineIconDrawing &draw, int size)
{
    QIcon icon;
    icon.addPixmap(renderLineIcon(draw, size, 1.0));
    icon.addPixmap(renderLineIcon(draw, size, 2.0));
    return icon;
}

} // namespace tavik
