#pragma once

#include "widgets/kit_dialog.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace tavik {

// Lists what the user must compare with the form before publishing or changing it. The lines
// are statements to read, not boxes to tick.
class CarefulVerificationDialog : public KitDialog {
    Q_OBJECT
public:
    CarefulVerificationDialog(const QString &confirmLabel, const QStringList &checks, const QString &subject,
                              QWidget *parent = nullptr);
};

// True only when the user pressed the confirm button; going back, tapping outside or Escape
// give false.
QCoro::Task<bool> showCarefulVerificationDialog(QWidget *context, const QString &confirmLabel,
                                                const QStringList &checks, const QString &subject);

} // namespace tavik
