/*
 * Passes each string it is given straight to the matching Qt setter and fixes new labels to plain
 * text.
 */
#include "widgets/kit_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tavik::ui {

QLabel *makeText(const QString &source, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel guesses the format by default, so a text such as "<b>1</b>" would lose its tags and
    // appear bold; plain text shows it as written, also after a later setSourceText.
    label->setTextFormat(Qt::PlainText);
    label->setText(source);
    return label;
}

void setSourceText(QLabel *label, const QString &source)
{
    label->setText(source);
}

QLabel *makeRawText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void setButtonText(QAbstractButton *button, const QString &source)
{
    button->setText(source);
}

void setToolTipText(QWidget *widget, const QString &source)
{
    widget->setToolTip(source);
}

void setHintText(QLineEdit *edit, const QString &source)
{
    edit->setPlaceholderText(source);
}

void setHintText(QPlainTextEdit *edit, const QString &source)
{
    edit->setPlaceholderText(source);
}

} // namespace tavik::ui
