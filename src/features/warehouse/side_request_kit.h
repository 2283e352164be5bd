#pragma once

#include "core/api/queued_record_actions.h"
#include "core/json/json.h"
#include "widgets/kit_dialog.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QPlainTextEdit;
class QScrollArea;
class QTabWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tavik {

class ApiClient;
class SessionController;
class StatusPill;

// What the snack allowance and supplier onboarding pages share: the status wording, the
// review rule (a second person with the right, never the applicant), the review dialog and
// the list tab.
namespace sidereq {

inline constexpr QRgb Orange = 0xFFE58A00;
inline constexpr QRgb Green = 0xFF2E9D57;
inline constexpr QRgb Red = 0xFFD32F2F;

// A key's value in its text form as received; "" when absent or null.
QString field(const Json &request, std::string_view key);

// "已通过" green, "已驳回" red, anything else (also absent) "待审批" orange.
QString statusLabel(const Json &request);
QRgb statusColour(const Json &request);
StatusPill *statusPill(const Json &request);

// The id a review path may carry: only a JSON integer (anything else could change the path).
std::optional<qint64> reviewId(const Json &request);
// True when "applicantId" names this user (an integer, a whole real or its decimal text).
bool isOwnRequest(const Json &request, qint64 userId);
// Review buttons: the right, "PENDING_APPROVAL", an integer id, and another person's request.
bool canReview(const Json &request, bool hasRight, std::optional<qint64> userId);
// listPath + "/" + id + "/review".
QString reviewPath(const QString &listPath, qint64 id);

// The form's own numbers: no decimals when whole, else exactly two.
QString formNumber(double value);

// The review dialog: one reason field of two to four lines; rejecting needs a reason.
class ReviewDialog : public KitDialog {
    Q_OBJECT
public:
    ReviewDialog(const QString &title, bool approving, QWidget *parent = nullptr);

    QString reason() const; // trimmed
    QPlainTextEdit *reasonField() const { return m_reason; }
    void accept() override; // a rejection without a reason stays open

private:
    QPlainTextEdit *m_reason;
    bool m_approving;
};

// The trimmed reason, or nothing when cancelled.
QCoro::Task<std::optional<QString>> showReviewDialog(QWidget *context, QString title, bool approving);

// The list tab's content for a state: a progress indicator while loading, a retry button with
// the error text, the empty text, or the cards. `onRetry` runs on the error button.
QWidget *listState(bool loading, const std::optional<QString> &error, const QString &emptyText,
                   const QList<QWidget *> &cards, QWidget *retryReceiver, const std::function<void()> &onRetry);

// A field with its label above and its error text below (bound to the field's decoration).
QWidget *labelledField(const QString &label, QWidget *edit);
// Sets or clears the error text shown under a field.
void setFieldError(QWidget *edit, const QString &message);
QString fieldError(QWidget *edit);

// A thin horizontal rule.
QWidget *divider();

// The two review buttons of a card, "驳回" outlined and "通过" filled.
QWidget *reviewButtons(QPushButton **reject, QPushButton **approve);

// The object names and texts of a side request page's frame.
struct ShellNames {
    QString page;
    QString title;
    QString subtitle;
    QString tabs;
    QString form;
    QString list;
};

// The page's frame: the app bar, a "新申请" tab holding the form and a "申请记录" tab holding
// the list, where F5 stands for pulling it down. Returns the list's scroll area.
QScrollArea *buildShell(QWidget *page, const ShellNames &names, QWidget *form, QTabWidget **tabs,
                        const std::function<void()> &reload);

// The form tab's column, with the form's margins and spacing.
QVBoxLayout *formColumn(QWidget *content);

// Replaces the list tab's content by listState(...).
void showListState(QScrollArea *list, bool loading, const std::optional<QString> &error, const QString &emptyText,
                   const QList<QWidget *> &cards, QWidget *retryReceiver, const std::function<void()> &onRetry);

// A request card's column with its head: the title at the left, the status pill at the right.
QVBoxLayout *cardColumn(QWidget *body, QWidget *title, const Json &request);

struct ListState;

// Adds the review buttons to a card when the signed-in user may review the request, or the
// waiting line when the user's review of it waits in the queue; `onReview` receives true for
// "通过" and false for "驳回".
void addReviewButtons(QVBoxLayout *column, const Json &request, bool hasRight, const SessionController *session, ApiClient *api,
                      const ListState &state, QObject *receiver, const std::function<void(bool)> &onReview);

// The list's requests: a JSON list of objects at `path`; throws on a failure or another shape.
QCoro::Task<std::vector<Json>> fetchList(ApiClient *api, QString path, const char *what);

// The list tab's data: the requests, whether a load runs and the last load's failure.
struct ListState {
    std::vector<Json> items;
    bool loading = true;
    std::optional<QString> error;
    LatestLoadGuard loads;
    QSet<qint64> queuedReviews; // requests whose review waits in the sync queue
    QueueRowsWatch queuedRows;  // the rows of those reviews, until one of them leaves the queue
};

// Runs `reload` once a review the list shows as waiting leaves the queue (sent or discarded).
void reloadWhenReviewsLeave(QWidget *page, ApiClient *api, ListState &state, std::function<void()> reload);

// Loads `state` (a member of `page`) from fetchList; `rebuild` redraws the list as the load
// starts and as it lands. Only the latest load lands, and nothing once the page is gone.
QCoro::Task<> loadList(QWidget *page, ApiClient *api, QString path, const char *what, ListState &state,
                       std::function<void()> rebuild);

struct ReviewTexts {
    QString approveTitle;
    QString rejectTitle;
    QString approved;
    QString rejected;
};

// Asks for the reason and posts the review to listPath/id/review, telling the outcome in a
// snack bar; `recordName` names the request in the sync centre. True when the backend took it
// and the page is still shown. A queued review is noted in `state` (a member of `page`, which
// redraws its list to show it waiting), and a request whose review waits there is not
// reviewed again.
QCoro::Task<bool> review(QWidget *page, ApiClient *api, QString listPath, Json request, bool approved, ReviewTexts texts,
                         ListState &state, QString recordName);

// The submit button while a request is sent ("正在提交", disabled) and after (`idleText`).
void showSubmitting(QPushButton *submit, bool busy, const QString &idleText);

} // namespace sidereq
} // namespace tavik
