#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tavik {

// The line icons of the field screens (driver work mode, scanners), drawn at any size.
class FieldIcons {
public:
    enum class Shape {
        QrCode,
        QrScanner,
        Shield,
        Close,
    };

    static QPixmap pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio = 2.0);
    static QIcon icon(Shape shape, int size, const QColor &colour);
};

} // namespace tavik
