/*
 * Names the line symbols and offers one static call that renders a symbol as a pixmap in a given
 * size and colour.
 */
#pragma once

#include <QColor>
#include <QPixmap>

namespace tavik {

// The line symbols of the administration pages, drawn at any size.
class AdminSymbols {
public:
    // Some names share one drawing, such as Machine and Repair or Pin and Place. A new value also
    // needs a case in draw().
    enum class Shape {
        Building,
        Factory,
        Apartment,
        Machine,
        Group,
        CityBlock,
        Terrain,
        Repair,
        Bolt,
        Landscape,
        Warehouse,
        Grid,
        Columns,
        Box,
        Pin,
        ArrowUp,
        ArrowDown,
        Layers,
        Route,
        QrScanner,
        Fuel,
        Boat,
        Place,
        Tree,
        Badge,
        Admin,
        Shield,
        Block,
        ClockSend,
        Check,
        Cross,
        Module,
        Offline,
        Cloud,
        Plus,
        Edit,
        Delete,
        Forward,
        Info,
        People,
        History,
    };
    static QPixmap pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio = 2.0);
};

} // namespace tavik
