#include "widgets/labelled_button.h"
#include "l10n/ui/translated_property.h"

#include "l10n/ui/text.h"
#include "l10n/ui/raw_text.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tavik {

LabelledButton::LabelledButton(const QString &label, bool raw, QWidget *parent) : QAbstractButton(parent), m_source(label)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    if (raw)
        m_label = new RawText(label, this);
    else
        m_label = new Text(label, this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_label);
    if (raw)
        setAccessibleName(label);
    else
        TranslatedProperty::bind(this, "accessibleName", label);
}

void LabelledButton::checkStateSet()
{
    QAbstractButton::checkStateSet();
    updateLook();
}

void LabelledButton::nextCheckState()
{
    QAbstractButton::nextCheckState();
    updateLook();
}

void LabelledButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LabelledButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LabelledButton::setLabelColour(const QColor &colour)
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_label->setPalette(pal);
}

} // namespace tavik
