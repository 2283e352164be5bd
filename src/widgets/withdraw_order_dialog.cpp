/*
 * Builds the modal prompt that collects a mandatory withdrawal reason and returns it to a
 * coroutine. The public constructors turn a subject into title pieces and delegate to one private
 * constructor that lays out the note, field, counter and buttons. The show functions create the
 * dialog and pass it to a shared coroutine, which has the barrier display it and waits for the
 * exit code. On acceptance the trimmed text becomes the result; any other code becomes an empty
 * optional.
 */
#include "widgets/withdraw_order_dialog.h"

#include "l10n/ui/text.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/input_decoration.h"
#include "widgets/modal_barrier.h"
#include "widgets/text_limit.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavik {

namespace {
QCoro::Task<std::optional<QString>> presentWithdrawOrderDialog(QWidget *context, WithdrawOrderDialog *dialog);
}

// The subject fills the template as one interface text, so 工单 gives the title 撤回工单？.
WithdrawOrderDialog::WithdrawOrderDialog(const QString &subject, QWidget *parent)
    : WithdrawOrderDialog(QList<MixedText::Piece>{MixedText::ui(TemplateText::fill(QStringLiteral("撤回%1？"), TemplateText::ui(subject)))},
                          parent, true)
{
}

// The verb and question mark are put round the pieces as separate interface pieces, so each
// subject piece keeps its own kind instead of being merged into one string.
WithdrawOrderDialog::WithdrawOrderDialog(const QList<MixedText::Piece> &subject, QWidget *parent)
    : WithdrawOrderDialog(QList<MixedText::Piece>{MixedText::ui(QStringLiteral("撤回"))} + subject
                              + QList<MixedText::Piece>{MixedText::ui(QStringLiteral("？"))},
                          parent, true)
{
}

// The unnamed bool carries no value; it only sets this signature apart from the public one that
// takes the same list as a bare subject.
WithdrawOrderDialog::WithdrawOrderDialog(const QList<MixedText::Piece> &title, QWidget *parent, bool)
    : KitDialog(KitIcons::Shape::Undo, 40, QColor(Theme::AlarmRed), title, parent)
{
    setObjectName(QStringLiteral("withdrawOrderDialog"));

    auto *note = new Text(QStringLiteral("撤回不会删除记录。该记录会变成灰色“已撤销”并永久留档。"), this);
    note->setObjectName(QStringLiteral("withdrawNote"));
    note->setWordWrap(true);
    Theme::setTextSize(note, 14);
    contentLayout()->addWidget(note);
    contentLayout()->addSpacing(12);

    auto *fieldLabel = new Text(QStringLiteral("撤回原因（必填）"), this);
    fieldLabel->setObjectName(QStringLiteral("withdrawReasonLabel"));
    Theme::setTextSize(fieldLabel, 12);
    contentLayout()->addWidget(fieldLabel);
    contentLayout()->addSpacing(4);

    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("withdrawReasonField"));
    InputDecoration::of(m_reason)->setHintText(QStringLiteral("例如：设备选错、数量填写错误、重复发布"));
    const int line = QFontMetrics(m_reason->font()).lineSpacing();
    // The height runs from two to four text lines plus 16 pixels: with a line spacing of 20 that
    // is 56 to 96.
    m_reason->setMinimumHeight(2 * line + 16);
    m_reason->setMaximumHeight(4 * line + 16);
    contentLayout()->addWidget(m_reason);

    m_counter = new RawText(QStringLiteral("0/%1").arg(MaxReasonLength), this);
    m_counter->setObjectName(QStringLiteral("withdrawReasonCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    Theme::setTextSize(m_counter, 12);
    contentLayout()->addWidget(m_counter);
    limitPlainText(m_reason, MaxReasonLength);
    connect(m_reason, &QPlainTextEdit::textChanged, this, &WithdrawOrderDialog::limitReason);

    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("withdrawCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *confirm =
        addButton(QStringLiteral("确认撤回并留档"), ButtonVariant::Danger, QStringLiteral("withdrawConfirmButton"));
    // Goes through the override, so a blank reason leaves the dialog open.
    connect(confirm, &QPushButton::clicked, this, &WithdrawOrderDialog::accept);

    // The reason field takes the focus when the dialog opens.
    QTimer::singleShot(0, m_reason, [field = m_reason] { field->setFocus(Qt::OtherFocusReason); });
}

QString WithdrawOrderDialog::reason() const
{
    // Trimming also removes line breaks at the ends, so a text of blanks and newlines alone counts
    // as empty in accept().
    return m_reason->toPlainText().trimmed();
}

void WithdrawOrderDialog::accept()
{
    if (reason().isEmpty()) return; // stays open; the field label says a reason is required
    KitDialog::accept();
}

void WithdrawOrderDialog::limitReason()
{
    // The counter shows the raw text, not the trimmed reason: two blanks, "ab" and one blank show
    // 5/1000 while reason() returns two characters. QString::size() counts UTF-16 units, so an
    // emoji outside the basic plane adds two.
    const QString text = m_reason->toPlainText();
    m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(MaxReasonLength));
}

QCoro::Task<std::optional<QString>> showWithdrawOrderDialog(QWidget *context, const QString &subject)
{
    // This is a plain function, not a coroutine: the subject reference is used up before the task
    // is returned and need not outlive the call.
    auto *dialog = new WithdrawOrderDialog(subject);
    return presentWithdrawOrderDialog(context, dialog);
}

QCoro::Task<std::optional<QString>> showWithdrawOrderDialog(QWidget *context, QList<MixedText::Piece> subject)
{
    auto *dialog = new WithdrawOrderDialog(subject);
    return presentWithdrawOrderDialog(context, dialog);
}

namespace {
QCoro::Task<std::optional<QString>> presentWithdrawOrderDialog(QWidget *context, WithdrawOrderDialog *dialog)
{
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(context, dialog, [dialog](int code) {
        // The reason is read from the dialog here and carried in the variant, so nothing after the
        // await touches the dialog pointer. An invalid variant stands for every code but Accepted.
        return code == QDialog::Accepted ? QVariant(dialog->reason()) : QVariant();
    });
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}
} // namespace

} // namespace tavik
