#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;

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
        Cross,      // two 12-unit strokes
        TallShield, // a shield outline without a mark, taller than Shield's
    };

    static QPixmap pixmap(Shape shape, int size, const QColor &colour, qreal devicePixelRatio = 2.0);
    static QIcon icon(Shape shape, int size, const QColor &colour);
    // Draws the shape in a 24 by 24 box with the painter's pen (other icon sets share shapes).
    static void drawLines(QPainter &p, Shape shape, const QColor &colour);
};

} // namespace tavik
