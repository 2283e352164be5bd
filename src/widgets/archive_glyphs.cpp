/*
 * Draws four archive symbols as line art and delivers them as a pixmap or an icon. The shapes are
 * laid out around the centre (12, 12) and fit a square of 24 units; scaling to the requested size
 * is left to the line icon helpers. Both public functions go through one callable that sets the
 * pen and then picks the shape, so stroke width and colour are the same for every glyph.
 */
#include "widgets/archive_glyphs.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tavik {

namespace {

void drawMachine(QPainter &p)
{
    p.drawRoundedRect(QRectF(3, 9, 14, 9), 1.5, 1.5);
    p.drawRect(QRectF(6, 5, 6, 4));
    p.drawLine(QPointF(17, 12), QPointF(21, 12));
    p.drawLine(QPointF(21, 12), QPointF(21, 18));
    p.drawEllipse(QPointF(7, 20), 1.6, 1.6);
    p.drawEllipse(QPointF(14, 20), 1.6, 1.6);
}

void drawGear(QPainter &p)
{
    const QPointF c(12, 12);
    // Eight teeth stand 45 degrees apart, running from the rim at radius 6.5 out to 9.5; for i = 2
    // that is the line from (12, 18.5) to (12, 21.5).
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * 6.5, c + QPointF(std::cos(a), std::sin(a)) * 9.5);
    }
    p.drawEllipse(c, 6.5, 6.5);
    p.drawEllipse(c, 2.5, 2.5);
}

void drawFlame(QPainter &p)
{
    // The last curve ends at the starting point (12, 3), so the outline closes without
    // closeSubpath().
    QPainterPath flame;
    flame.moveTo(12, 3);
    flame.cubicTo(15, 8, 19, 10, 18, 15);
    flame.cubicTo(17.5, 19, 15, 21, 12, 21);
    flame.cubicTo(9, 21, 6.5, 19, 6, 15.5);
    flame.cubicTo(5.6, 12.5, 7.5, 10.5, 9, 9);
    flame.cubicTo(9, 11, 10, 12.5, 11, 13);
    flame.cubicTo(11, 9, 12.5, 6, 12, 3);
    p.drawPath(flame);
}

void drawBox(QPainter &p)
{
    QPainterPath box;
    box.moveTo(12, 3);
    box.lineTo(20, 7);
    box.lineTo(20, 17);
    box.lineTo(12, 21);
    box.lineTo(4, 17);
    box.lineTo(4, 7);
    box.closeSubpath();
    box.moveTo(4, 7);
    box.lineTo(12, 11);
    box.lineTo(20, 7);
    box.moveTo(12, 11);
    box.lineTo(12, 21);
    p.drawPath(box);
}

LineIconDrawing drawing(ArchiveGlyph glyph, const QColor &colour)
{
    // Glyph and colour are captured by value because the callable is used after this function has
    // returned.
    return [glyph, colour](QPainter &p) {
        QPen pen(colour, 1.7);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (glyph) {
        case ArchiveGlyph::Machine:
            drawMachine(p);
            break;
        case ArchiveGlyph::Gear:
            drawGear(p);
            break;
        case ArchiveGlyph::Flame:
            drawFlame(p);
            break;
        case ArchiveGlyph::Box:
            drawBox(p);
            break;
        }
    };
}

} // namespace

QPixmap archiveGlyphPixmap(ArchiveGlyph glyph, int size, const QColor &colour, qreal devicePixelRatio)
{
    return renderLineIcon(drawing(glyph, colour), size, devicePixelRatio);
}

QIcon archiveGlyphIcon(ArchiveGlyph glyph, int size, const QColor &colour)
{
    return lineIcon(drawing(glyph, colour), size);
}

} // namespace tavik
