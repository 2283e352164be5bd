#include "widgets/queued_action_notice.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/async/async.h"
#include "l10n/ui/text.h"
#include "widgets/page_kit.h"
#include "widgets/prompt_dialog.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

QWidget *QueuedActionNotice::create(ApiClient *api, const QString &waiting, const std::optional<QString> &failure,
                                    const QString &name, double size)
{
    if (!failure) return pagekit::text(waiting, size, 700, Theme::CautionAmber, name);
    return new QueuedActionNotice(api, *failure, name, size);
}

QueuedActionNotice::QueuedActionNotice(ApiClient *api, const QString &error, const QString &name, double size,
                                       QWidget *parent)
    : QWidget(parent), m_api(api)
{
    setObjectName(QStringLiteral("queuedActionFailed"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The row's last error, as the sync centre shows it.
    Text *line = pagekit::text(error.isEmpty() ? QStringLiteral("同步失败") : error, size, 700, Theme::AlarmRed, name);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addWidget(pagekit::text(hintText(), size - 1, 400,
                                    Theme::Muted, QStringLiteral("queuedActionFailedHint")));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_retry = pagekit::button(QStringLiteral("重试"), ButtonVariant::Outlined, QStringLiteral("queuedActionRetry"));
    m_discard = pagekit::button(QStringLiteral("删除失败项"), ButtonVariant::Text, QStringLiteral("queuedActionDiscard"));
    buttons->addWidget(m_retry);
    buttons->addWidget(m_discard);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_retry, &QPushButton::clicked, this, [this] { startDetached(run(Step::Retry)); });
    connect(m_discard, &QPushButton::clicked, this, [this] { startDetached(run(Step::Discard)); });
}

QString QueuedActionNotice::hintText()
{
    return QStringLiteral("操作未能同步，可重试或删除失败项后重新处理");
}

QCoro::Task<> QueuedActionNotice::run(Step step)
{
    if (!m_api) co_return;
    QPointer<QueuedActionNotice> self(this);
    if (step == Step::Discard) {
        QCoro::Task<bool> asked = discardAgreed(this, m_api);
        const bool agreed = co_await std::move(asked);
        if (!self || !agreed) co_return;
    }
    m_retry->setEnabled(false);
    m_discard->setEnabled(false);
    QCoro::Task<> applying = apply(this, m_api, step == Step::Retry);
    co_await std::move(applying);
    if (!self) co_return;
    m_retry->setEnabled(true);
    m_discard->setEnabled(true);
}

QCoro::Task<> QueuedActionNotice::resolve(QWidget *context, ApiClient *api, bool retry)
{
    QPointer<QWidget> self(context);
    QPointer<ApiClient> client(api);
    if (!retry) {
        QCoro::Task<bool> asked = discardAgreed(context, api);
        const bool agreed = co_await std::move(asked);
        if (!self || !agreed) co_return;
    }
    QCoro::Task<> applying = apply(context, client, retry);
    co_await std::move(applying);
}

QCoro::Task<bool> QueuedActionNotice::discardAgreed(QWidget *context, ApiClient *api)
{
    QPointer<QWidget> self(context);
    QPointer<ApiClient> client(api);
    if (!client) co_return false;
    // Discarding drops every failed row, as the sync centre does: with rows of other records
    // among them, the user agrees first.
    if (client->failedCount() <= 1) co_return true;
    auto *dialog = new PromptDialog(QStringLiteral("删除全部失败项？"));
    dialog->setObjectName(QStringLiteral("queuedActionDiscardAll"));
    dialog->addText(QStringLiteral("同步失败的操作将全部删除，包括其他记录上的操作；可先在离线同步中心逐项查看。"));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("queuedActionDiscardCancel"), 0);
    dialog->addButton(QStringLiteral("删除失败项"), ButtonVariant::Filled, QStringLiteral("queuedActionDiscardConfirm"), 1);
    QCoro::Task<int> asked = PromptDialog::present(context, dialog);
    const int answer = co_await std::move(asked);
    co_return self && client && answer == 1;
}

QCoro::Task<> QueuedActionNotice::apply(QWidget *context, ApiClient *api, bool retry)
{
    QPointer<QWidget> self(context);
    QPointer<ApiClient> client(api);
    if (!client) co_return;
    // The page reloads once the row has left or changed status; a row refused again stays.
    std::optional<QString> refused;
    try {
        if (retry) co_await client->retryFailed();
        else co_await client->discardFailed();
    } catch (const ApiException &e) {
        refused = e.message();
    }
    if (self && refused) SnackBar::showMessage(self.data(), *refused);
}

} // namespace tavik
