#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace tavik::ui {

// The kit's road to the translating display components: interface texts are Chinese source
// texts shown in the active language; every label is plain text.
QLabel *makeText(const QString &source, QWidget *parent = nullptr);
// Changes the source text of a label made by makeText.
void setSourceText(QLabel *label, const QString &source);
// A label that is never translated (names, codes, numbers entered by people).
QLabel *makeRawText(const QString &text, QWidget *parent = nullptr);
// Translated button text, tool tip and hint (placeholder).
void setButtonText(QAbstractButton *button, const QString &source);
void setToolTipText(QWidget *widget, const QString &source);
void setHintText(QLineEdit *edit, const QString &source);
void setHintText(QPlainTextEdit *edit, const QString &source);

} // namespace tavik::ui
