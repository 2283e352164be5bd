#pragma once

#include <QString>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tavik::eqkit {

// Parts the equipment pages and dialogs share.

// The column of the equipment dialogs: object name, minimum width, margins and spacing.
QVBoxLayout *column(QDialog *dialog, const QString &objectName, int minimumWidth);

// The letters a to z appear in capitals as they are typed; every other character stays as typed
// and the cursor stays where it was.
void capitalsAsTyped(QLineEdit *edit);
// `text` with a to z in capitals, every other character unchanged.
QString asciiCapitals(const QString &text);

// The row at the bottom: "取消" (rejects the dialog) and a filled confirm button, which is returned.
QPushButton *addButtonRow(QDialog *dialog, QVBoxLayout *layout, const QString &cancelName, const QString &confirmSource,
                          const QString &confirmName);

// A page's loading view: a progress circle a third of the way down.
QWidget *loadingView(const QString &objectName = {});

// The large "no connection" cloud that heads a page's error view.
QLabel *cloudIcon();

} // namespace tavik::eqkit
