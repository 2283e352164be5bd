/*
 * Turns a code into patterns once, on construction, and scales them to whatever area each paint
 * call supplies.
 */
#include "widgets/labels/code128_painter.h"

#include "widgets/labels/code128.h"

#include <QPainter>

namespace tavik {

// The patterns are built from m_code, since `code` is already moved from; m_code must stay
// declared before m_patterns.
Code128Painter::Code128Painter(QString code) : m_code(std::move(code)), m_patterns(code128Patterns(m_code))
{
    // For "A": 20 quiet modules, three symbols of 11 and a stop of 13 make 66.
    m_totalModules = 2 * kQuietZoneModules;
    for (const QString &pattern : m_patterns) {
        for (QChar digit : pattern) m_totalModules += digit.digitValue();
    }
}

void Code128Painter::paint(QPainter &painter, const QRectF &area) const
{
    if (area.width() <= 0 || area.height() <= 0) return;
    const qreal module = area.width() / m_totalModules;
    qreal x = area.left() + kQuietZoneModules * module;
    for (const QString &pattern : m_patterns) {
        bool bar = true;
        for (QChar digit : pattern) {
            const qreal width = digit.digitValue() * module;
            if (bar) painter.fillRect(QRectF(x, area.top(), width, area.height()), Qt::black);
            x += width;
            bar = !bar;
        }
    }
}

} // namespace tavik
