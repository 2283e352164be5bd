/*
 * Builds the prompt for the e-mail code and turns its outcome into the result of a coroutine.
 * ask() creates the dialog, hands it to ModalBarrier and waits, while the buttons and Enter merely
 * accept or reject. A callback reads the code when the dialog ends. The caller gets a string after
 * acceptance, which may be empty, and no value otherwise, so it has to handle both.
 */
#include "features/auth/new_device_verification_dialog.h"

#include "l10n/ui/input_decoration.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/modal_barrier.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavik {

NewDeviceVerificationDialog::NewDeviceVerificationDialog(const QString &destinationLine, const QString &prefilledCode,
                                                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("newDeviceVerificationDialog"));
    setMinimumWidth(340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(0);

    auto *title = new Text(QStringLiteral("验证新设备"), this);
    title->setObjectName(QStringLiteral("deviceDialogTitle"));
    Theme::setTextSize(title, Theme::textStyle(TextStyle::HeadlineSmall).size, 700);
    layout->addWidget(title);
    layout->addSpacing(16);

    auto *message = new Text(destinationLine, this);
    message->setObjectName(QStringLiteral("deviceDialogMessage"));
    message->setWordWrap(true);
    Theme::setTextSize(message, 14);
    layout->addWidget(message);
    layout->addSpacing(14);

    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("emailCodeLabel"));
    label->setTextFormat(Qt::PlainText);
    Theme::setTextSize(label, 13, 600);
    layout->addWidget(label);
    layout->addSpacing(6);

    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("emailCodeField"));
    // Asks an on-screen keyboard for digits; it is no validator, and code() does not check for
    // digits either.
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setText(prefilledCode);
    InputDecoration::of(m_code)->setLabelText(QStringLiteral("邮箱验证码"))->bind(InputDecoration::Part::Label, label);
    layout->addWidget(m_code);
    layout->addSpacing(22);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("deviceDialogCancelButton"));
    Theme::setButtonVariant(cancel, ButtonVariant::Text);
    // Buttons in a QDialog are auto-default, so Enter could press one of them, even this one. With
    // that off for both, Enter in the field acts only through the connection to accept().
    cancel->setAutoDefault(false);
    TranslatedProperty::bind(cancel, "text", QStringLiteral("取消"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto *confirm = new QPushButton(this);
    confirm->setObjectName(QStringLiteral("deviceDialogConfirmButton"));
    Theme::setButtonVariant(confirm, ButtonVariant::Filled);
    confirm->setAutoDefault(false);
    TranslatedProperty::bind(confirm, "text", QStringLiteral("确认登录"));
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    connect(m_code, &QLineEdit::returnPressed, this, &QDialog::accept);
}

QString NewDeviceVerificationDialog::code() const
{
    // A code pasted as " 123456 " becomes "123456", and a field of blanks counts as empty.
    return m_code->text().trimmed();
}

void NewDeviceVerificationDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focused once the barrier has placed the dialog.
    QTimer::singleShot(0, m_code, [field = QPointer<QLineEdit>(m_code)] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

// The texts are taken by value because the coroutine frame then owns copies; references could
// dangle after a suspension.
QCoro::Task<std::optional<QString>> NewDeviceVerificationDialog::ask(QWidget *anchor, QString destinationLine,
                                                                     QString prefilledCode)
{
    auto *dialog = new NewDeviceVerificationDialog(destinationLine, prefilledCode);
    const QPointer<NewDeviceVerificationDialog> guard(dialog);
    // The code is read while the dialog reports its end, before it is deleted.
    auto resultOf = [guard](int result) -> QVariant {
        // An invalid QVariant stands for "no code". An accepted empty field still gives a valid
        // one, which is how the test after the wait tells the two apart.
        if (result != QDialog::Accepted || !guard) return {};
        return QVariant(guard->code());
    };
    const QVariant result = co_await ModalBarrier::showDialog(anchor, dialog, resultOf);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

} // namespace tavik
