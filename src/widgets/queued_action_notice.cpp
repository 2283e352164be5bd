#include "widgets/queued_action_notice.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "l10n/ui/text.h"
#include "widgets/page_kit.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

QWidget *QueuedActionNotice::create(ApiClient *api, const QString &waiting, const std::optional<QueuedFailure> &failure,
                                    const QString &name, double size)
{
    if (!failure) return pagekit::text(waiting, size, 700, Theme::CautionAmber, name);
    return new QueuedActionNotice(api, *failure, name, size);
}

QueuedActionNotice::QueuedActionNotice(ApiClient *api, QueuedFailure failure, const QString &name, double size,
                                       QWidget *parent)
    : QWidget(parent), m_api(api), m_rows(std::move(failure.rowIds))
{
    const QString &error = failure.error;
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
    // Where no one could tell whether the write took effect, the user who sees the record hold
    // the decision ends the row; nothing is sent again.
    if (RecordCheck::isUnconfirmedError(error)) {
        m_done = pagekit::button(doneText(), ButtonVariant::Text, QStringLiteral("queuedActionDone"));
        buttons->addWidget(m_done);
        connect(m_done, &QPushButton::clicked, this, [this] { startDetached(run(Step::Done)); });
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_retry, &QPushButton::clicked, this, [this] { startDetached(run(Step::Retry)); });
    connect(m_discard, &QPushButton::clicked, this, [this] { startDetached(run(Step::Discard)); });
}

QString QueuedActionNotice::doneText()
{
    return QStringLiteral("已生效，结束");
}

QString QueuedActionNotice::hintText()
{
    return QStringLiteral("操作未能同步，可重试或删除失败项后重新处理");
}

QCoro::Task<> QueuedActionNotice::run(Step step)
{
    if (!m_api) co_return;
    QPointer<QueuedActionNotice> self(this);
    m_retry->setEnabled(false);
    m_discard->setEnabled(false);
    if (m_done) m_done->setEnabled(false);
    // Ending as done removes the row as a discard does: the record already holds the decision.
    QCoro::Task<> applying = resolve(this, m_api, m_rows, step == Step::Retry);
    co_await std::move(applying);
    if (!self) co_return;
    m_retry->setEnabled(true);
    m_discard->setEnabled(true);
    if (m_done) m_done->setEnabled(true);
}

QCoro::Task<> QueuedActionNotice::resolve(QWidget *context, ApiClient *api, QList<qint64> rows, bool retry)
{
    QPointer<QWidget> self(context);
    QPointer<ApiClient> client(api);
    if (!client) co_return;
    // Only the record's own rows: a retry elsewhere never sends another record's refused write.
    // The page reloads once a row has left or changed status; a row refused again stays.
    std::optional<QString> refused;
    try {
        if (retry) co_await client->retryFailedRows(std::move(rows));
        else co_await client->discardFailedRows(std::move(rows));
    } catch (const ApiException &e) {
        refused = e.message();
    }
    if (self && refused) SnackBar::showMessage(self.data(), *refused);
}

} // namespace tavik
