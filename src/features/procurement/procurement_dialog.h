#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QWidget;

namespace tavik {

// The object names of a procurement dialog's parts (an empty title name leaves the title unnamed).
struct ProcurementDialogNames {
    QString dialog;
    QString title;
    QString cancel;
    QString confirm;
};

// A small dialog with a title, its body and the buttons "取消" (rejects) and `confirmLabel`, which
// is returned in `confirmOut` for the caller to connect.
QDialog *procurementDialog(const QString &title, QWidget *body, const QString &confirmLabel, const ProcurementDialogNames &names,
                           QPushButton **confirmOut);

} // namespace tavik
