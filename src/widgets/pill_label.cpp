/*
 * Paints a rounded pill behind a centred text, both derived from one colour. The look given at
 * construction fixes padding, text size and the strength of fill and border, while label and
 * colour can change later. The text is a child widget with its own palette, so a colour change
 * must reach both it and the painted background.
 */
#include "widgets/pill_label.h"

#include "l10n/ui/text.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tavik {

PillLabel::PillLabel(const QString &label, const QColor &colour, const Look &look, QWidget *parent)
    : QWidget(parent), m_label(label), m_colour(colour), m_look(look)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    // A border adds its own pixel to the padding: a horizontal padding of 8 becomes a margin of 9.
    const int border = look.borderAlpha > 0 ? 1 : 0;
    layout->setContentsMargins(look.horizontalPadding + border, look.verticalPadding + border,
                               look.horizontalPadding + border, look.verticalPadding + border);
    m_text = new Text(label, this);
    m_text->setObjectName(QStringLiteral("pillText"));
    m_text->setAlignment(Qt::AlignCenter);
    Theme::setTextSize(m_text, look.textSize, look.weight);
    layout->addWidget(m_text);
    setColour(colour);
}

void PillLabel::setLabel(const QString &label)
{
    m_label = label;
    m_text->setText(label);
}

void PillLabel::setColour(const QColor &colour)
{
    m_colour = colour;
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_text->setPalette(pal);
    update();
}

void PillLabel::setOpaqueBase(bool on)
{
    m_opaqueBase = on;
    update();
}

void PillLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect());
    if (m_look.borderAlpha > 0) {
        // Half a pixel inwards puts the 1 wide line on whole pixels at the edge instead of half
        // outside the widget.
        r.adjust(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Theme::withAlpha(m_colour, m_look.borderAlpha), 1.0));
    } else {
        p.setPen(Qt::NoPen);
    }
    // The base goes beneath the translucent tint. It is drawn without a pen, and restore() brings
    // the border pen back for the tint, so the border is drawn once.
    if (m_opaqueBase) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Theme::Surface));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.restore();
    }
    p.setBrush(Theme::withAlpha(m_colour, m_look.fillAlpha));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

} // namespace tavik
