#pragma once

#include "core/async/async.h"
#include "core/json/json.h"
#include "features/auth/admin/admin_symbols.h"
#include "widgets/pickers/mixed_text.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QObject;
class QPlainTextEdit;
class QWidget;

namespace tavik {
class OpsCard;
}

namespace tavik {
class ApiClient;
}

namespace tavik::admin {

// Every call of the administration pages goes under this path, online only.
inline QString basePath() { return QStringLiteral("/api/v1/admin/authorization"); }

// A dialog's text fields live this long after it has closed (its closing animation); the
// write it asked for starts afterwards.
inline int dialogReleaseDelayMs = 350;

// The elements of a JSON list that are objects, each copied; anything else gives an empty list.
QList<Json> maps(const Json &value);

// Field readers over a backend object held as JSON.
// The text form of a value; empty when absent or null.
QString text(const Json &object, std::string_view key);
// The text, or `fallback` when absent or null.
QString textOr(const Json &object, std::string_view key, const QString &fallback);
// Only the boolean true counts.
bool isTrue(const Json &object, std::string_view key);
// An integral number (a real with no fraction counts); none otherwise.
std::optional<qint64> integer(const Json &object, std::string_view key);
std::optional<qint64> integerValue(const Json &value);

// Data scopes, in the order of the drop-downs, and their labels (an unknown code as itself).
QStringList dataScopeCodes();
QString dataScopeLabel(const QString &code);

// An ISO-8601 date-time in local time as "yyyy-MM-dd HH:mm"; "-" when absent or unreadable.
QString formatTime(const Json &value);

// The scrollable body of a list page: an error card with a retry button, a progress indicator
// before the first load, "暂无数据" for an empty list, else one item per element.
using ItemBuilder = std::function<QWidget *(const Json &)>;
QWidget *loadingList(const ItemBuilder &itemBuilder, const std::optional<QString> &error,
                     const std::optional<QList<Json>> &items, const std::function<void()> &retry);

// A vertical scrolling list on the page background; its column in `column`.
QWidget *scrollingList(class QVBoxLayout **column);
// The red failure card: an offline symbol, the title, the failure's text and a refresh button.
QWidget *errorCard(const QString &title, const QString &error, const std::function<void()> &retry);
// A centred indefinite progress indicator.
QWidget *progress();
// A centred interface text.
QWidget *centredNote(const QString &source, const QString &objectName);
// The "nothing left to do" state of a queue: a blue check above a muted interface text.
QWidget *allClearNote(const QString &source, const QString &objectName);
// A tappable card that leads to another page: a blue symbol, the title above a muted subtitle and
// a forward arrow.
OpsCard *linkCard(AdminSymbols::Shape symbol, int symbolSize, const QString &title, int titleWeight,
                  const QString &subtitle, const QString &objectName);

// The note field of a decision dialog: two to four lines high; Tab moves on.
QPlainTextEdit *noteField(const QString &objectName);
// The buttons at the foot of an application card, side by side: "退回" and the filled approve button;
// a click runs `onReturn` or `onApprove` while `receiver` lives.
QHBoxLayout *decisionButtons(QObject *receiver, const QString &returnName, const QString &approveName,
                             const QString &approveSource, const std::function<void()> &onReturn,
                             const std::function<void()> &onApprove);

// Hides the snack bar on screen and shows the text.
void showAdminMessage(QWidget *context, const QString &text);

// A list read of the administration pages: the objects, or the failure's text.
struct ListReply {
    std::optional<QList<Json>> items;
    std::optional<QString> error;
    // Puts the reply on a page: a list read replaces `shown` and clears `shownError`; a failure
    // keeps the list on screen and sets `shownError`.
    void applyTo(std::optional<QList<Json>> &shown, std::optional<QString> &shownError) const;
};
// Reads the objects of the list at `path` online; a failure is returned, not thrown.
QCoro::Task<ListReply> readObjects(ApiClient *api, QString path);

// Starts every read at once and returns the replies in the order of `paths`; the first failure
// throws.
QCoro::Task<QList<Json>> getAllOnline(ApiClient *api, QStringList paths);

// Posts `body` to `path`, then awaits `afterWrite` (when given), and shows `success` on `page`, or
// the failure's text. True when the write went through and the page is still there.
// Await it into a local: GCC 12 loses the awaiting coroutine when it stands in an if condition.
QCoro::Task<bool> postAndReport(QWidget *page, ApiClient *api, QString path, Json body, QString success,
                                std::function<QCoro::Task<>(ApiClient *)> afterWrite = {});

// A small label of business data (plain text), and of an interface text, at a size; both wrap.
QLabel *raw(const QString &text, double size, int weight = 400, QRgb colour = 0xFF13263A);
QLabel *label(const QString &source, double size, int weight = 400, QRgb colour = 0xFF13263A);
// Interface texts and business data in one wrapping label, following the display language.
QLabel *mixed(const QList<MixedText::Piece> &pieces, double size, int weight = 400, QRgb colour = 0xFF13263A);

} // namespace tavik::admin
