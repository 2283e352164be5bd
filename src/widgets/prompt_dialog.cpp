/*
 * Builds a dialog from stacked parts (icon, title, content, buttons) and turns the pressed button
 * into an integer result. Both constructors only create the title label and leave the rest to
 * build(), so the other methods can rely on its layouts. Callers add texts, checks and buttons,
 * then await present(). A button with a non-zero code ends the dialog only if the registered
 * checks pass; code 0 skips them.
 */
#include "widgets/prompt_dialog.h"

#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/modal_barrier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavik {

PromptDialog::PromptDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    build(new Text(title, this));
}

PromptDialog::PromptDialog(const QList<MixedText::Piece> &title, QWidget *parent) : QDialog(parent)
{
    build(new MixedText(title, this));
}

void PromptDialog::build(QLabel *titleLabel)
{
    setObjectName(QStringLiteral("promptDialog"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(24, 24, 24, 20);
    m_outer->setSpacing(0);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("promptIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    // A hidden widget takes no room in the layout, so a dialog without an icon starts with its
    // title.
    m_icon->hide();
    m_outer->addWidget(m_icon);

    titleLabel->setObjectName(QStringLiteral("promptTitle"));
    titleLabel->setWordWrap(true);
    Theme::setTextSize(titleLabel, Theme::textStyle(TextStyle::HeadlineSmall).size, 700);
    m_outer->addWidget(titleLabel);
    m_outer->addSpacing(14);

    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(8);
    m_outer->addLayout(m_content, 1);
    m_outer->addSpacing(20);

    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(8);
    // The stretch comes first and pushes the buttons to the right; they then stand in the order
    // they are added.
    m_buttons->addStretch(1);
    m_outer->addLayout(m_buttons);
}

QSize PromptDialog::sizeHint() const
{
    // Wide enough for a short text on one or two lines; a narrow window may take less.
    QSize hint = QDialog::sizeHint();
    // Only raises the width: a hint of 300 becomes 360, one of 420 stays.
    hint.setWidth(std::max(hint.width(), PreferredWidth));
    return hint;
}

void PromptDialog::setIcon(KitIcons::Shape shape, const QColor &colour)
{
    m_icon->setPixmap(KitIcons::pixmap(shape, 42, colour));
    m_icon->show();
    // Index 1 lies between the icon, item 0, and the title. The gap is added here so that it
    // exists only with an icon.
    m_outer->insertSpacing(1, 14);
}

void PromptDialog::addText(const QString &source)
{
    auto *text = new Text(source, this);
    text->setObjectName(QStringLiteral("promptText"));
    text->setWordWrap(true);
    Theme::setTextSize(text, 14);
    m_content->addWidget(text);
}

void PromptDialog::addText(const QList<MixedText::Piece> &pieces)
{
    auto *text = new MixedText(pieces, this);
    text->setObjectName(QStringLiteral("promptText"));
    text->setWordWrap(true);
    Theme::setTextSize(text, 14);
    m_content->addWidget(text);
}

QPushButton *PromptDialog::addButton(const QString &source, ButtonVariant variant, const QString &objectName, int code)
{
    auto *button = new QPushButton(this);
    button->setObjectName(objectName);
    Theme::setButtonVariant(button, variant);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // that was not meant to answer it, such as the cancelling button.
    button->setAutoDefault(false);
    // The filled action answers Enter.
    if (code != 0 && (variant == ButtonVariant::Filled || variant == ButtonVariant::Danger)) button->setDefault(true);
    button->setCursor(Qt::PointingHandCursor);
    TranslatedProperty::bind(button, "text", source);
    connect(button, &QPushButton::clicked, this, [this, code] {
        // A failed check returns before done(), so the dialog stays open with its input. Code 0
        // bypasses the checks, since cancelling must work with invalid fields.
        if (code != 0 && !m_checks.pass()) return;
        done(code);
    });
    m_buttons->addWidget(button);
    return button;
}

void PromptDialog::checkField(QWidget *field, std::function<QString()> problemOf)
{
    m_checks.add(m_content, field, std::move(problemOf));
}

QCoro::Task<int> PromptDialog::present(QWidget *anchor, PromptDialog *dialog, bool dismissible)
{
    // The task starts running when called, before it is awaited. The barrier is therefore looked
    // up after this call, and its dismissible setting is applied before the wait begins.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(anchor, dialog, [](int code) { return QVariant(code); });
    if (ModalBarrier *barrier = ModalBarrier::of(dialog)) barrier->setDismissible(dismissible);
    const QVariant result = co_await std::move(shown);
    // An invalid value means the dialog ended without a button's code, which counts as cancelled.
    co_return result.isValid() ? result.toInt() : 0;
}

} // namespace tavik
