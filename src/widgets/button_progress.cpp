/*
 * Animates a ring on a button by giving it a newly drawn icon at each timer tick. show() hangs a
 * ButtonProgress on the button as a direct child; isShown() and hide() look for it there, so a
 * second show() does nothing. Deleting the child in hide() ends its timer too.
 */
#include "widgets/button_progress.h"

#include <QAbstractButton>
#include <QPainter>

namespace tavik {

ButtonProgress::ButtonProgress(QAbstractButton *button, int side, qreal stroke, const QColor &colour)
    : QObject(button), m_button(button), m_side(side), m_stroke(stroke), m_colour(colour)
{
    setObjectName(QStringLiteral("buttonProgress"));
    m_timer.setInterval(StepMs);
    connect(&m_timer, &QTimer::timeout, this, &ButtonProgress::advance);
    m_timer.start();
    // The first frame is set at once; the timer alone would leave the old icon for 80 ms.
    advance();
}

QIcon ButtonProgress::ring(int side, qreal stroke, const QColor &colour, int angle)
{
    constexpr qreal scale = 2;
    QPixmap pixmap(int(side * scale), int(side * scale));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = stroke / 2;
    // drawArc counts sixteenths of a degree counterclockwise, so the negated start turns the ring
    // clockwise: angle 30 starts at -480 and spans 4320.
    p.drawArc(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), -angle * 16, 270 * 16);
    return QIcon(pixmap);
}

void ButtonProgress::show(QAbstractButton *button, int side, qreal stroke, const QColor &colour)
{
    if (!button || isShown(button)) return;
    button->setIconSize(QSize(side, side));
    new ButtonProgress(button, side, stroke, colour);
}

void ButtonProgress::hide(QAbstractButton *button, const QIcon &icon)
{
    if (!button) return;
    delete button->findChild<ButtonProgress *>(QString(), Qt::FindDirectChildrenOnly);
    button->setIcon(icon);
}

bool ButtonProgress::isShown(const QAbstractButton *button)
{
    return button && button->findChild<ButtonProgress *>(QString(), Qt::FindDirectChildrenOnly);
}

void ButtonProgress::advance()
{
    m_button->setIcon(ring(m_side, m_stroke, m_colour, m_angle));
    m_angle = (m_angle + 30) % 360;
}

} // namespace tavik
