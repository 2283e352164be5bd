/*
 * Asks the user for one comment and hands the trimmed text back to the waiting coroutine. ask()
 * shows the dialog through ModalBarrier and waits; the field's textChanged signal drives
 * updateCounter(), which also enforces the length limit, and the send button accepts only when
 * trimmedText() has content. The result is read through a callback as the dialog ends, so ask()
 * does not touch the dialog after the wait.
 */
#include "features/work_feed/work_feed_comment_dialog.h"

#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/modal_barrier.h"

#include <QHBoxLayout>
#include <functional>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavik::detail {

WorkFeedCommentDialog::WorkFeedCommentDialog(const QString &referenceNo, QWidget *parent)
    : QDialog(parent), m_field(new QPlainTextEdit), m_counter(new RawText)
{
    setObjectName(QStringLiteral("workFeedCommentDialog"));
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(10);
    layout->addWidget(pagekit::mixedLine({{QStringLiteral("评论"), false}, {QStringLiteral(" · ") + referenceNo, true}}, 17, 700,
                                        Theme::Ink, QStringLiteral("commentDialogTitle")));
    m_field->setObjectName(QStringLiteral("commentField"));
    TranslatedProperty::bind(m_field, "placeholderText", QStringLiteral("说点什么，像聊天一样输入评论"));
    const int line = m_field->fontMetrics().lineSpacing();
    // Between two and five text lines: with a line spacing of 20 the field is 56 to 116 pixels
    // high.
    m_field->setMinimumHeight(line * 2 + 16);
    m_field->setMaximumHeight(line * 5 + 16);
    connect(m_field, &QPlainTextEdit::textChanged, this, &WorkFeedCommentDialog::updateCounter);
    layout->addWidget(m_field);
    m_counter->setObjectName(QStringLiteral("commentCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    m_counter->setStyleSheet(QStringLiteral("color: #65798D;"));
    layout->addWidget(m_counter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = pagekit::button(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("commentCancel"));
    QPushButton *send = pagekit::button(QStringLiteral("发送"), ButtonVariant::Filled, QStringLiteral("commentSend"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(send, &QPushButton::clicked, this, [this] {
        if (!trimmedText().isEmpty()) accept();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    layout->addLayout(buttons);
    // No textChanged has fired yet, so this call puts the first "0/1000" on the counter.
    updateCounter();
    // Focus waits for the next turn of the event loop, since the dialog is not yet on screen
    // inside its constructor.
    QTimer::singleShot(0, m_field, [field = QPointer<QPlainTextEdit>(m_field)] {
        if (field) field->setFocus();
    });
}

QString WorkFeedCommentDialog::trimmedText() const
{
    return m_field->toPlainText().trimmed();
}

void WorkFeedCommentDialog::updateCounter()
{
    QString text = m_field->toPlainText();
    if (text.size() > MaxLength) {
        // Typing or pasting beyond the limit keeps the first 1000 characters.
        const QSignalBlocker block(m_field);
        text.truncate(MaxLength);
        // setPlainText() would emit textChanged and enter this method again, hence the blocker; it
        // also puts the cursor at the start, hence the move to the end.
        m_field->setPlainText(text);
        m_field->moveCursor(QTextCursor::End);
    }
    // Counts the untrimmed text: three spaces show 3/1000, yet the send button does nothing.
    m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(MaxLength));
}

QCoro::Task<std::optional<QString>> WorkFeedCommentDialog::ask(QWidget *anchor, QString referenceNo)
{
    auto *dialog = new WorkFeedCommentDialog(referenceNo);
    QPointer<WorkFeedCommentDialog> guard(dialog);
    // The text is read when the dialog ends, before the barrier releases it.
    const std::function<QVariant(int)> resultOf = [guard](int code) -> QVariant {
        // An invalid QVariant stands for a cancelled dialog, and ask() turns it into nullopt.
        if (code != QDialog::Accepted || !guard) return {};
        return guard->trimmedText();
    };
    const QVariant result = co_await ModalBarrier::showDialog(anchor, dialog, resultOf);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

} // namespace tavik::detail
