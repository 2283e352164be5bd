#include "widgets/pending_result.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace tavik {

std::shared_ptr<PendingResult> PendingResult::create()
{
    return std::shared_ptr<PendingResult>(new PendingResult);
}

void PendingResult::deliver(const std::shared_ptr<PendingResult> &result, const QVariant &value)
{
    if (!result || result->m_delivered) return;
    result->m_delivered = true;
    result->m_value = value;
    // The lambda keeps the result alive while the resumed openers run.
    QTimer::singleShot(0, QCoreApplication::instance(), [result] {
        result->m_announced = true;
        Q_EMIT result->delivered();
    });
}

QCoro::Task<QVariant> PendingResult::wait(std::shared_ptr<PendingResult> result)
{
    if (!result->m_announced) co_await qCoro(result.get(), &PendingResult::delivered);
    co_return QVariant(result->m_value); // every waiter gets the value
}

} // namespace tavik
