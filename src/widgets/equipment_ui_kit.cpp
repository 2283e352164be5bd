/*
 * Builds shared pieces for dialogs: the outer column, the button row, an input rule for capitals,
 * and loading and offline views. A dialog normally takes its layout from column() and passes it to
 * addButtonRow(), which adds the row at the end, so fields belong in between. The loading view and
 * the cloud icon are returned without a parent, so the caller must place them in a layout or
 * otherwise own them.
 */
#include "widgets/equipment_ui_kit.h"

#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik::eqkit {

namespace {

QPushButton *button(const QString &source, ButtonVariant variant, const QString &name)
{
    auto *b = new QPushButton;
    b->setObjectName(name);
    TranslatedProperty::bind(b, "text", source);
    Theme::setButtonVariant(b, variant);
    // In a dialog, push buttons are auto-default unless told otherwise, and a focused Cancel would
    // then take Enter from the confirm button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

QVBoxLayout *column(QDialog *dialog, const QString &objectName, int minimumWidth)
{
    dialog->setObjectName(objectName);
    dialog->setMinimumWidth(minimumWidth);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(6);
    return layout;
}

QString asciiCapitals(const QString &text)
{
    // Only a to z: a full upper-casing turns "ß" into "SS" or "ı" into "I", another code than the
    // one typed.
    QString upper = text;
    // Replaces one character by one, so the length never changes: "ab-ß1" becomes "AB-ß1".
    for (QChar &c : upper)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
    return upper;
}

void capitalsAsTyped(QLineEdit *edit)
{
    // textEdited is emitted for the user's edits but not for setText(), so the correction below
    // does not trigger this handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = asciiCapitals(text);
        if (upper == text) return;
        // setText() moves the cursor to the end; the saved position still fits because the length
        // is the same.
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

QPushButton *addButtonRow(QDialog *dialog, QVBoxLayout *layout, const QString &cancelName, const QString &confirmSource,
                          const QString &confirmName)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = button(QStringLiteral("取消"), ButtonVariant::Text, cancelName);
    QPushButton *confirm = button(confirmSource, ButtonVariant::Filled, confirmName);
    confirm->setDefault(true); // Enter in a field confirms
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    // Only Cancel is connected here. The caller connects the returned confirm button and decides
    // when the dialog may be accepted.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return confirm;
}

QWidget *loadingView(const QString &objectName)
{
    auto *view = new QWidget;
    if (!objectName.isEmpty()) view->setObjectName(objectName);
    auto *layout = new QVBoxLayout(view);
    // The stretches of 1 and 2 divide the spare height: of 300 pixels, 100 go above the indicator
    // and 200 below, which places it above the middle.
    layout->addStretch(1);
    layout->addWidget(new CircularProgressIndicator(36), 0, Qt::AlignHCenter);
    layout->addStretch(2);
    return view;
}

QLabel *cloudIcon()
{
    auto *cloud = new QLabel;
    cloud->setPixmap(AppIcons::pixmap(AppIcons::Shape::CloudOff, 42, QColor(Theme::Muted)));
    cloud->setAlignment(Qt::AlignCenter);
    return cloud;
}

} // namespace tavik::eqkit
