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

    // `subject` is an interface text; the pieces may hold business data (shown as entered).
    explicit WithdrawOrderDialog(const QString &subject, QWidget *parent = nullptr);
    explicit WithdrawOrderDialog(const QList<MixedText::Piece> &subject, QWidget *parent = nullptr);

    // The reason without white space at both ends.
    QString reason() const;
    QPlainTextEdit *reasonField() const { return m_reason; }

    void accept() override; // refuses a blank reason

private:
    // The whole title in pieces.
    WithdrawOrderDialog(const QList<MixedText::Piece> &title, QWidget *parent, bool);
    void limitReason();

    QPlainTextEdit *m_reason;
    QLabel *m_counter;
};

// Completes with the trimmed reason, or nothing when the user cancelled or closed the dialog.
QCoro::Task<std::optional<QString>> showWithdrawOrderDialog(QWidget *context, const QString &subject);
QCoro::Task<std::optional<QString>> showWithdrawOrderDialog(QWidget *context, QList<MixedText::Piece> subject);

} // namespace tavik
