#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tavik {

// The kit's line icons, drawn at any size so they stay sharp on every screen.
class KitIcons {
public:
    enum class Shape {
        BackArrow,
        Undo,
        FactCheck,
        CheckCircle,
        Search,
        ChevronRight,
        Shield,
        Sync,
        Translate,
        SystemUpdate,
        Storage,
        Logout,
        Send,
        Comment,
        Refresh,
        Policy,
        RateReview,
        Image,
        Printer,
        Barcode,
        QrCode,
        PlayCircle,
        MagicWand,
        CloudUpload,
        Download,
        Close,
        Bug,
    };

    static QPixmap pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio = 2.0);
    static QIcon icon(Shape shape, int size, const QColor &colour);
};

} // namespace tavik
