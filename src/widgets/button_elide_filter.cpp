#include "widgets/button_elide_filter.h"

#include <QEvent>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace tavik {

ButtonElideFilter::ButtonElideFilter(QPushButton *button) : QObject(button) {}

void ButtonElideFilter::install(QPushButton *button)
{
    auto *filter = new ButtonElideFilter(button);
    // Shrinkable below the width of its text; the layout's spare room still goes to it first.
    button->setSizePolicy(QSizePolicy::Preferred, button->sizePolicy().verticalPolicy());
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("MM…")));
    button->installEventFilter(filter);
}

int ButtonElideFilter::textRoom(const QPushButton *button)
{
    // The room the style leaves for the text: the button's size hint less its text's width.
    const int chrome = button->sizeHint().width() - button->fontMetrics().horizontalAdvance(button->text());
    return std::max(0, button->width() - std::max(0, chrome));
}

QString ButtonElideFilter::shownText(const QPushButton *button)
{
    if (!button->findChild<ButtonElideFilter *>(QString(), Qt::FindDirectChildrenOnly)) return button->text();
    // The room is measured in whole pixels: a text as wide as its room, rounded, fits it (the
    // eliding measure, in fractions of a pixel, would cut a button at its own size hint).
    const int room = textRoom(button);
    if (button->fontMetrics().horizontalAdvance(button->text()) <= room) return button->text();
    return button->fontMetrics().elidedText(button->text(), Qt::ElideRight, room);
}

bool ButtonElideFilter::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = static_cast<QPushButton *>(watched);
    if (event->type() != QEvent::Paint) return false;
    const QString shown = shownText(button);
    if (shown == button->text()) return false; // drawn as it is
    QStylePainter p(button);
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::None;
    if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
    if (button->menu()) option.features |= QStyleOptionButton::HasMenu;
    if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    if (button->isDown()) option.state |= QStyle::State_Sunken;
    if (button->isChecked()) option.state |= QStyle::State_On;
    if (!button->isFlat() && !button->isDown()) option.state |= QStyle::State_Raised;
    option.text = shown;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    p.drawControl(QStyle::CE_PushButton, option);
    return true;
}

} // namespace tavik
