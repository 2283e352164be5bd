#pragma once

#include "core/reports/report_records.h"
#include "widgets/pickers/mixed_text.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tavik {

class PromptDialog;

// Building blocks shared by the report center and the report detail page.
namespace reportkit {

enum class Icon { Document, Lock, CloudOff, Warning, Calendar, Chevron, Refresh, Check, Undo, Send, Edit };

QIcon icon(Icon shape, int size, const QColor &colour);
// An icon as a fixed-size label.
QLabel *iconLabel(Icon shape, int size, const QColor &colour);

// A round badge in the status colour at 12 % with a lock for "LOCKED", a document otherwise.
QWidget *statusBadge(const QString &status, int diameter = 40);

// An interface text with a size, weight and colour.
QLabel *text(const QString &source, double size, int weight = 400, QRgb colour = 0xFF13263A);
// Business data, never translated.
QLabel *raw(const QString &data, double size, int weight = 400, QRgb colour = 0xFF13263A);

// A section that opens and closes under a header row with a title and an optional line below
// it; open at first. The header is named `<name>Header`.
QWidget *expandableSection(const QString &name, const QString &title, const QString &subtitle, QWidget *body);

// One raw record: its label, the owner (or "系统记录") with the time, the value at the right.
QWidget *sourceRow(const ReportSource &source);

// The raw records of a sheet in a transparent scroll area; without any, a title named `emptyName`
// and a muted note.
QWidget *sourceList(const QList<ReportSource> &sources, const QString &emptyName, const QString &emptyTitle,
                    const QString &emptyNote);

// The column of a bottom sheet: margins, the column's layout in `column`.
QWidget *sheetContent(const QString &name, QVBoxLayout **column);

// A confirmation dialog with a text and the buttons "返回核对" (0) and `confirm` (1).
PromptDialog *confirmation(const QString &name, const QString &title, const QString &body, const QString &confirm);
// The same with a text of interface texts and business data.
PromptDialog *confirmation(const QString &name, const QString &title, const QList<MixedText::Piece> &body,
                           const QString &confirm);

} // namespace reportkit

} // namespace tavik
