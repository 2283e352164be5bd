#pragma once

#include "widgets/pickers/mixed_text.h"

#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tavik {

class OpsAppBar;
class OpsCard;

// Building blocks shared by the settings and account screens.
namespace settingskit {

// Lays out `page` as the app bar above a vertically scrolling body on the page background and
// returns the body's layout.
QVBoxLayout *scrollingPage(QWidget *page, OpsAppBar *appBar);

// A vertically scrolling body on the page background; its column's layout in `column`.
QWidget *scrollingBody(QVBoxLayout **column);

// A white card around a column; returns the card, the column's layout in `column`.
OpsCard *cardWithColumn(QVBoxLayout **column, int spacing = 10);

// A field with its label shown above it as written (labels are not translated).
QWidget *labelledField(const QString &label, QWidget *field, QLabel **labelOut = nullptr);

// An interface text in grey at a size.
QLabel *note(const QString &source, double size = 12);
// note() for a line of interface texts and business data (shown as entered).
QLabel *note(const QList<MixedText::Piece> &pieces, double size = 12);

// A plain-text field that grows from `minLines` to `maxLines` lines.
QPlainTextEdit *multiLineEdit(int minLines, int maxLines);

} // namespace settingskit

} // namespace tavik
