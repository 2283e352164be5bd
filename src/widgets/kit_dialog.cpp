/*
 * Builds the frame of a dialog as one column of icon, title, content and button row. The
 * constructor leaves the content empty and the button row with nothing but a stretch; subclasses
 * then fill them through contentLayout() and addButton().
 */
#include "widgets/kit_dialog.h"

#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

KitDialog::KitDialog(KitIcons::Shape icon, int iconSize, const QColor &iconColour, const QString &title,
                     QWidget *parent)
    : QDialog(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(0);

    auto *iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("dialogIcon"));
    iconLabel->setPixmap(KitIcons::pixmap(icon, iconSize, iconColour));
    iconLabel->setAlignment(Qt::AlignCenter);
    outer->addWidget(iconLabel);
    outer->addSpacing(16);

    m_title = new Text(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    Theme::setTextSize(m_title, Theme::textStyle(TextStyle::HeadlineSmall).size, 700);
    outer->addWidget(m_title);
    outer->addSpacing(16);

    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    // The one item with a stretch factor, so spare height goes to the content and not between
    // icon, title and buttons.
    outer->addLayout(m_content, 1);
    outer->addSpacing(24);

    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(8);
    // Added before the first button, so the stretch pushes the buttons to the end of the row, in
    // the order of the addButton() calls.
    m_buttons->addStretch(1);
    outer->addLayout(m_buttons);
}

QPushButton *KitDialog::addButton(const QString &source, ButtonVariant variant, const QString &objectName)
{
    auto *button = new QPushButton(this);
    button->setObjectName(objectName);
    Theme::setButtonVariant(button, variant);
    // Push buttons in a dialog are auto-default, so the focused one would become the default
    // button. Turned off, the variant alone decides below.
    button->setAutoDefault(false);
    // The filled action answers Enter.
    if (variant == ButtonVariant::Filled || variant == ButtonVariant::Danger) button->setDefault(true);
    button->setCursor(Qt::PointingHandCursor);
    TranslatedProperty::bind(button, "text", source);
    m_buttons->addWidget(button);
    return button;
}

} // namespace tavik
