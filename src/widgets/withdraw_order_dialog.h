#pragma once

#include "widgets/kit_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPlainTextEdit;

namespace tavik {

// Asks for the reason of a withdrawal. The record stays and is shown as withdrawn; the caller
// performs the withdrawal.
class WithdrawOrderDialog : public KitDialog {
    Q_OBJECT
public:
    static constexpr int MaxReasonLength = 1000;

    explicit WithdrawOrderDialog(const QString &subject, QWidget *parent = nullptr);

    // The reason without white space at both ends.
    QString reason() const;
    QPlainTextEdit *reasonField() const { return m_reason; }

    void accept() override; // refuses a blank reason

private:
    void limitReason();

    QPlainTextEdit *m_reason;
    QLabel *m_counter;
};

// Completes with the trimmed reason, or nothing when the user cancelled or closed the dialog.
QCoro::Task<std::optional<QString>> showWithdrawOrderDialog(QWidget *context, const QString &subject);

} // namespace tavik
