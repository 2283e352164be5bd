#include "widgets/labels/dialog_result.h"

#include <qcoro/qcorosignal.h>

namespace tavik {

QCoro::Task<int> dialogResult(QDialog *dialog)
{
    // Awaiting the dialog's own signal is not enough: the awaiter resumes through a queued call
    // that is dropped once the dialog is deleted, which a dialog closing itself always is.
    detail::DialogResultRelay relay;
    QObject::connect(dialog, &QDialog::finished, &relay, &detail::DialogResultRelay::report);
    QObject::connect(dialog, &QObject::destroyed, &relay, [&relay] { relay.report(QDialog::Rejected); });
    const int result = co_await qCoro(&relay, &detail::DialogResultRelay::ended);
    co_return result;
}

} // namespace tavik
