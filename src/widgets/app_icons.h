#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tavik {

// The line icons of the shells and the sync strip, drawn at any size.
class AppIcons {
public:
    enum class Shape {
        Home,
        HomeFilled,
        Factory,
        FactoryFilled,
        Warehouse,
        WarehouseFilled,
        ShoppingBag,
        ShoppingBagFilled,
        Chart,
        Truck,
        CloudOff,
        CloudDone,
        CloudUpload,
        Error,
        ScheduleSend,
        Edit,
        Tap,
        Route,
        Inventory,
        Boat,
        Sync,
        Logout,
        Account,
    };

    static QPixmap pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio = 2.0);
    static QIcon icon(Shape shape, int size, const QColor &colour);
};

} // namespace tavik
