#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

namespace tavik {

// Line icons of the pickers and archive sections that the kit does not draw.
class PickerIcons {
public:
    enum class Shape {
        Machine,   // a machine on its base
        LinkOff,   // a broken link
        Hierarchy, // a small tree of boxes
        Warehouse, // a store house
        Close,     // a cross
    };

    static QPixmap pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio = 2.0);
    static QIcon icon(Shape shape, int size, const QColor &colour);
    // Draws the shape into a square box (delegates paint it straight onto their row).
    static void paint(QPainter &painter, Shape shape, const QRectF &box, const QColor &colour);
};

} // namespace tavik
