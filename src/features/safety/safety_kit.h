#pragma once

#include "core/api/queued_record_actions.h"
#include "core/api/records/option_records.h"
#include "core/json/json.h"
#include "core/time/clock.h"
#include "widgets/kit_dialog.h"
#include "widgets/modal_barrier.h"

#include <QColor>
#include <QList>
#include <QVariant>
#include <QDateTime>
#include <QIcon>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <span>

class QFrame;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QWidget;

namespace tavik {

class ApiClient;
class OpsAppBar;
class OpsCard;

// Routines shared by the HSE, security and support services pages.
namespace safety {

enum class Shape { Warning, NoEntry, Event, Sos, Alert, Person };

// The clock of `api`, or the system clock without one.
const Clock &clockOf(const ApiClient *api);

// Names and paints `page` and gives it a vertical layout without margins, holding an app bar whose
// refresh button (named `refreshName`, returned) calls `reload`; `actions` stand before that button.
QToolButton *pageFrame(QWidget *page, const QString &pageName, const QString &refreshName, const QString &title,
                       const QString &subtitle, QList<QWidget *> actions, const std::function<void()> &reload);
// Puts a new `body` in `area`, keeping the scroll position.
void replaceBody(QScrollArea *area, QWidget *body);

// An empty widget with a horizontal layout and no margins.
QWidget *row(int spacing);
// A thin horizontal line in the divider colour.
QFrame *divider();
// The active locations the user may reach, from a location tree reply ("nodes").
QList<BusinessLocationOption> activeLocations(const Json &tree);

// An overview reply and the active locations of the location tree, read at the same time.
struct OverviewRead {
    Json overview;
    QList<BusinessLocationOption> locations;
};
// Throws what the reads throw; without a client, the "未登录" failure.
QCoro::Task<OverviewRead> readWithLocations(ApiClient *api, QString overviewPath);

// While the first read runs, a spinner named `prefix + "Loading"`; after a failed read, a retry
// button named `prefix + "ErrorButton"` showing the failure. Null when neither applies.
QWidget *loadState(bool loading, const std::optional<QString> &error, const QString &prefix,
                   const std::function<void()> &retry);

// A record card: the badge, the caller's middle column, and on the right the status word in the
// colour over `tail`. A finished record is faded. The card is tappable and named `name`.
OpsCard *recordCard(Shape shape, QRgb colour, QWidget *middle, const QString &status, QWidget *tail, bool finished,
                    const QString &name);

// One entry of an action history: the action word and the actor, then the note (or "无补充说明")
// and the time of the action.
QWidget *historyEntry(const QString &action, const QString &actor, const std::optional<QString> &note,
                      const std::optional<QDateTime> &at, const QString &name);

struct ActionSpec {
    const char *code;
    const char *slide;
    QRgb colour;
    const char *label;
};

// The slide actions offered for a record, one per code known in `specs`, named `prefix + code`,
// followed by the waiting note named `waitingName`. `run` gets the code and its label. While
// `waiting`, the slides are off and the note is shown; once the waiting row failed (`failure`),
// the failure with retry and discard instead.
QWidget *actionSlides(const QStringList &codes, std::span<const ActionSpec> specs, Shape shape, const QString &prefix,
                      const QString &waitingName, bool waiting,
                      const std::function<QCoro::Task<>(QString code, QString label)> &run,
                      ApiClient *api = nullptr, const std::optional<QueuedFailure> &failure = std::nullopt);
// Turns the slides of `sheet` off and shows its waiting note.
void markWaiting(QWidget *sheet, const QString &waitingName);

// How a write ended: sent, kept in the offline queue, or refused with `failure` shown to the user.
struct PostOutcome {
    bool sent = false;
    bool queued = false;
    std::optional<qint64> queuedRow; // the queue row of a queued write
    std::optional<QString> failure;
};
// Posts `body`; without a client, nothing is sent and nothing failed.
QCoro::Task<PostOutcome> post(ApiClient *api, QString path, Json body);

// Sends the action of a record's sheet. Queued: `onQueued` runs with the queue row, the sheet's
// slides are turned off (its note named `waitingName` shown) and `queuedText` warns; refused: the
// failure warns; sent: "{label}已记录". True when it was sent; false as well when `anchor` went away.
QCoro::Task<bool> sendAction(QWidget *anchor, ApiClient *api, QString path, Json body, QString label, QString queuedText,
                             QPointer<QWidget> sheet, QString waitingName,
                             std::function<void(std::optional<qint64> row)> onQueued);
// The body of an action on the record `id` of the list `list` in the overview at `overviewPath`
// with its record check: after an attempt that may have been applied, the action counts as done
// when the record's history ("actions") holds a line with its code, note and time.
Json withHistoryCheck(Json body, const QString &overviewPath, const QString &list, qint64 id);
// Closes the bottom sheet that holds `sheet`, if it is still open.
void closeSheet(QWidget *sheet);

// Shows a form dialog and gives its body when it was accepted with one.
template <typename Dialog>
QCoro::Task<std::optional<Json>> askBody(QWidget *anchor, Dialog *dialog)
{
    const std::function<QVariant(int)> resultOf = [dialog](int code) {
        if (code != QDialog::Accepted || !dialog->result()) return QVariant();
        return QVariant(QString::fromStdString(dumpJson(*dialog->result())));
    };
    const QVariant result = co_await ModalBarrier::showDialog(anchor, dialog, resultOf);
    if (!result.isValid()) co_return std::nullopt;
    co_return parseJson(result.toString().toStdString());
}

// Shows `picker` in a small dialog titled `title` with "取消" and "确定" (named `prefix` + "Dialog",
// "Cancel" and "Ok"); true when it was confirmed. `problemOf`, when given, checks the choice on
// "确定" and refuses it under the picker (see FieldChecks).
QCoro::Task<bool> askPicker(QWidget *anchor, QString title, QWidget *picker, QString prefix,
                            std::function<QString()> problemOf = {});

// "{prefix}-{micros}-windows".
QString clientId(const Clock &clock, const QString &prefix);
// The time of sending in UTC, ISO-8601.
QString isoNow(const Clock &clock);
// "yyyy-MM-dd HH:mm" in local time; an unknown time is "—".
QString time(const std::optional<QDateTime> &at);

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
