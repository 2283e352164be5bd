#pragma once

#include "core/time/clock.h"
#include "widgets/kit_dialog.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QPlainTextEdit;

namespace tavik {

// Routines shared by the HSE and security pages.
namespace safety {

// "{prefix}-{micros}-windows".
QString clientId(const Clock &clock, const QString &prefix);
// The time of sending in UTC, ISO-8601.
QString isoNow(const Clock &clock);
// "yyyy-MM-dd HH:mm" in local time; an unknown time is "—".
QString time(const std::optional<QDateTime> &at);

enum class Shape { Warning, NoEntry, Event, Sos, Alert, Person };
QIcon icon(Shape shape, int size, const QColor &colour);
QPixmap pixmap(Shape shape, int size, const QColor &colour);
// A round badge with the icon in the colour on a 14 % tint of it.
QWidget *badge(Shape shape, QRgb colour);

// A snack bar on the window of `anchor`; a warning has the amber background.
void toast(QWidget *anchor, const QString &text, bool warning);

// Asks for a required note; none when cancelled. "确定" with a blank note keeps the dialog open.
QCoro::Task<std::optional<QString>> askNote(QWidget *anchor, QString title);

namespace detail {

class NoteDialog : public KitDialog {
    Q_OBJECT
public:
    explicit NoteDialog(const QString &title, QWidget *parent = nullptr);
    QString note() const;

private:
    QPlainTextEdit *m_note;
};

} // namespace detail
} // namespace safety
} // namespace tavik
