/*
 * Draws a toggle whose colours follow its checked, hovered, pressed, focused and enabled states.
 * The label's colour is set in updateLook(), while the fill and border are worked out afresh at
 * each paint.
 */
#include "widgets/chip.h"

#include "widgets/elide_filter.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QPainter>

namespace tavik {

Chip::Chip(const QString &label, QWidget *parent, bool rawLabel) : LabelledButton(label, rawLabel, parent)
{
    setObjectName(QStringLiteral("chip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Theme::setTextSize(this->label(), 13, 600);
    // A virtual call made while the base class is being constructed cannot reach this override, so
    // the first look is set here.
    updateLook();
}

void Chip::elideWhenShort()
{
    ElideFilter::installOnTag(label());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void Chip::updateLook()
{
    setLabelColour(QColor(isChecked() ? Theme::Primary : Theme::Ink));
    update();
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, a 1-pixel border covers whole pixels at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    QColor fill = on ? QColor(Theme::Indicator) : QColor(Theme::Surface);
    if (isHovered() || isDown()) fill = fill.darker(isDown() ? 106 : 102);
    // Comes last so that a disabled chip loses its checked or hover fill.
    if (!isEnabled()) fill = QColor(Theme::PageBackground);
    p.setPen(QPen(QColor(on ? Theme::Primary : Theme::Line), hasFocus() ? 1.5 : 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(r, 8, 8);
}

} // namespace tavik
