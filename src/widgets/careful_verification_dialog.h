#pragma once

#include "widgets/kit_dialog.h"
#include "widgets/pickers/mixed_text.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace tavik {

// Lists what the user must compare with the form before publishing or changing it. The lines
// are statements to read, not boxes to tick.
class CarefulVerificationDialog : public KitDialog {
    Q_OBJECT
public:
    // One check: interface texts, and what the form holds (a name, a place) shown as entered.
    using Check = QList<MixedText::Piece>;

    CarefulVerificationDialog(const QString &confirmLabel, const QList<Check> &checks, const QString &subject,
                              QWidget *parent = nullptr);
};

// True only when the user pressed the confirm button; going back, tapping outside or Escape
// give false.
QCoro::Task<bool> showCarefulVerificationDialog(QWidget *context, const QString &confirmLabel,
                                                const QStringList &checks, const QString &subject);
// The same with checks that hold business data (names, places), shown as entered.
QCoro::Task<bool> showCarefulVerificationDialogWithNames(QWidget *context, const QString &confirmLabel,
                                                         const QList<CarefulVerificationDialog::Check> &checks,
                                                         const QString &subject);

} // namespace tavik
