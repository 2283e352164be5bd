/*
 * Holds the shared logic of two-tab request pages: reading request JSON, deciding who may review,
 * drawing the list tab and sending a review. A ListState owned by the page ties the steps
 * together. loadList() fills it from the backend and the sync queue, addReviewButtons() reads it
 * to choose between buttons and a waiting notice, and review() records in it a decision that was
 * queued offline. The coroutines keep QPointers to the page and the client and test the page after
 * a wait before they touch the state, because the state dies with the page.
 */
#include "features/warehouse/side_request_kit.h"

#include "core/api/api_client.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "widgets/focus_carry.h"
#include "widgets/queued_action_notice.h"
#include "widgets/page_kit.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/tab.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tavik::sidereq {

QString field(const Json &request, std::string_view key)
{
    const Json *value = jsonread::member(request, key);
    return value ? jsonTextForm(*value) : QString();
}

QString statusLabel(const Json &request)
{
    const QString status = field(request, "status");
    if (status == QLatin1String("APPROVED")) return QStringLiteral("已通过");
    if (status == QLatin1String("REJECTED")) return QStringLiteral("已驳回");
    // An unknown or absent status reads as pending here, while canReview() insists on the exact
    // pending value. A card may therefore show this label and still offer no buttons.
    return QStringLiteral("待审批");
}

QRgb statusColour(const Json &request)
{
    const QString status = field(request, "status");
    if (status == QLatin1String("APPROVED")) return Green;
    if (status == QLatin1String("REJECTED")) return Red;
    return Orange;
}

StatusPill *statusPill(const Json &request)
{
    auto *pill = new StatusPill(statusLabel(request), QColor(statusColour(request)));
    pill->setObjectName(QStringLiteral("sideRequestStatus"));
    return pill;
}

// The strict counterpart of isOwnRequest(): 12 is accepted, but 12.0 and "12" give none, and such
// a request can be listed but not reviewed.
std::optional<qint64> reviewId(const Json &request)
{
    const Json *id = jsonread::member(request, "id");
    if (!id || !id->is_number_integer()) return std::nullopt;
    // An unsigned value above 9223372036854775807 would turn negative in the conversion below and
    // name another record, so it is refused first.
    if (id->is_number_unsigned() && id->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return id->get<qint64>();
}

// Matches more forms than reviewId() accepts: for user 7 the values 7, 7.0 and " 7 " all count as
// the applicant. A missed match would offer people the review of their own request.
bool isOwnRequest(const Json &request, qint64 userId)
{
    const Json *applicant = jsonread::member(request, "applicantId");
    if (!applicant) return false;
    if (applicant->is_number_integer()) {
        // A negative user id cast to unsigned becomes a huge number, -1 for instance
        // 18446744073709551615, which an unsigned applicant id could equal; the sign test rules
        // that out.
        if (applicant->is_number_unsigned()) return applicant->get<quint64>() == quint64(userId) && userId >= 0;
        return applicant->get<qint64>() == userId;
    }
    if (applicant->is_number_float()) return applicant->get<double>() == double(userId);
    if (applicant->is_string()) return toQString(applicant->get<std::string>()).trimmed() == QString::number(userId);
    return false;
}

// The user id is tested for presence before the last line dereferences it. A request without a
// usable id is refused because reviewPath() could not address it.
bool canReview(const Json &request, bool hasRight, std::optional<qint64> userId)
{
    if (!hasRight || !userId) return false;
    if (field(request, "status") != QLatin1String("PENDING_APPROVAL")) return false;
    if (!reviewId(request)) return false;
    return !isOwnRequest(request, *userId);
}

QString reviewPath(const QString &listPath, qint64 id)
{
    return listPath + QLatin1Char('/') + QString::number(id) + QStringLiteral("/review");
}

// 3.0 gives "3" and 2.5 gives "2.50". The 1e15 bound keeps the cast to qint64 well inside its
// range; larger values, infinities and NaN take the second path, so 1e15 itself is printed with
// ".00".
QString formNumber(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

ReviewDialog::ReviewDialog(const QString &title, bool approving, QWidget *parent)
    : KitDialog(KitIcons::Shape::RateReview, 40, QColor(approving ? Green : Red), title, parent), m_approving(approving)
{
    setObjectName(QStringLiteral("sideReviewDialog"));
    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("sideReviewReason"));
    InputDecoration::of(m_reason)->setHintText(approving ? QStringLiteral("可填写审核说明")
                                                         : QStringLiteral("请填写驳回原因"));
    // The height follows the font: with a line spacing of 18 the field is at least 2 * 18 + 16 =
    // 52 and at most 4 * 18 + 16 = 88 pixels high.
    const int line = QFontMetrics(m_reason->font()).lineSpacing();
    m_reason->setMinimumHeight(2 * line + 16);
    m_reason->setMaximumHeight(4 * line + 16);
    m_reason->setMinimumWidth(320);
    contentLayout()->addWidget(m_reason);

    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("sideReviewCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *confirm = addButton(approving ? QStringLiteral("确认通过") : QStringLiteral("确认驳回"),
                                     ButtonVariant::Filled, QStringLiteral("sideReviewConfirm"));
    connect(confirm, &QPushButton::clicked, this, &ReviewDialog::accept);
    // The zero timer sets the focus once control is back in the event loop, after the constructor
    // has finished. With the field as context object, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, m_reason, [field = m_reason] { field->setFocus(Qt::OtherFocusReason); });
}

QString ReviewDialog::reason() const
{
    return m_reason->toPlainText().trimmed();
}

void ReviewDialog::accept()
{
    // Returning without the base call is what keeps the dialog open. An approval passes with an
    // empty reason, which then travels on as an empty string.
    if (!m_approving && reason().isEmpty()) return;
    KitDialog::accept();
}

// The parameters are taken by value so that they live in the coroutine while the dialog is open.
QCoro::Task<std::optional<QString>> showReviewDialog(QWidget *context, QString title, bool approving)
{
    auto *dialog = new ReviewDialog(title, approving);
    // The reason is read through this callback while the dialog still exists. An invalid QVariant
    // stands for cancelling; an empty reason is a valid QVariant, so approving without a word is
    // not mistaken for a cancel.
    const std::function<QVariant(int)> resultOf = [dialog](int code) {
        return code == QDialog::Accepted ? QVariant(dialog->reason()) : QVariant();
    };
    const QVariant result = co_await ModalBarrier::showDialog(context, dialog, resultOf);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

// The states are tested in order of precedence: loading hides an earlier error, and an error hides
// cards that may still be known. In the first three states a stretch above and below centres the
// single widget.
QWidget *listState(bool loading, const std::optional<QString> &error, const QString &emptyText,
                   const QList<QWidget *> &cards, QWidget *retryReceiver, const std::function<void()> &onRetry)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 24);
    column->setSpacing(12);
    if (loading) {
        column->addStretch(1);
        auto *spinner = new CircularProgressIndicator(36);
        spinner->setObjectName(QStringLiteral("sideRequestLoading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (error) {
        column->addStretch(1);
        auto *retry = new QPushButton(*error); // the failure's own text, never translated
        retry->setObjectName(QStringLiteral("sideRequestError"));
        Theme::setButtonVariant(retry, ButtonVariant::Outlined);
        retry->setMinimumHeight(Theme::ButtonMinHeight);
        // Passing the receiver as context ends the connection when it is destroyed, so a late
        // click cannot run the callback on a page that is gone.
        QObject::connect(retry, &QPushButton::clicked, retryReceiver, onRetry);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (cards.isEmpty()) {
        column->addStretch(1);
        auto *empty = new Text(emptyText);
        empty->setObjectName(QStringLiteral("sideRequestEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: #65798D;"));
        Theme::setTextSize(empty, 14);
        column->addWidget(empty);
        column->addStretch(1);
    } else {
        for (QWidget *card : cards) column->addWidget(card);
        column->addStretch(1);
    }
    return box;
}

// The edit must have its object name before this call, because the error label derives its own
// from it: "reason" leads to "reasonError".
QWidget *labelledField(const QString &label, QWidget *edit)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new Text(label);
    caption->setObjectName(QStringLiteral("sideFieldLabel"));
    caption->setStyleSheet(QStringLiteral("color: #65798D;"));
    Theme::setTextSize(caption, 12);
    column->addWidget(caption);
    edit->setMinimumHeight(40);
    column->addWidget(edit);
    auto *error = new QLabel;
    error->setObjectName(edit->objectName() + QStringLiteral("Error"));
    // Without a fixed format QLabel guesses, and a message containing markup would be rendered as
    // rich text.
    error->setTextFormat(Qt::PlainText);
    error->setStyleSheet(QStringLiteral("color: #DE4B55;"));
    Theme::setTextSize(error, 12);
    InputDecoration::of(edit)->bind(InputDecoration::Part::Error, error);
    column->addWidget(error);
    return box;
}

void setFieldError(QWidget *edit, const QString &message)
{
    InputDecoration::of(edit)->setErrorText(message);
}

QString fieldError(QWidget *edit)
{
    return InputDecoration::of(edit)->errorText();
}

QWidget *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #D9E5EE; border: none;"));
    return line;
}

// Both out parameters are written unconditionally, so neither may be null. The buttons are handed
// back unconnected; addReviewButtons() attaches the actions.
QWidget *reviewButtons(QPushButton **reject, QPushButton **approve)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("sideReviewButtons"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto *no = new QPushButton;
    no->setObjectName(QStringLiteral("sideRejectButton"));
    TranslatedProperty::bind(no, "text", QStringLiteral("驳回"));
    Theme::setButtonVariant(no, ButtonVariant::Outlined);
    auto *yes = new QPushButton;
    yes->setObjectName(QStringLiteral("sideApproveButton"));
    TranslatedProperty::bind(yes, "text", QStringLiteral("通过"));
    Theme::setButtonVariant(yes, ButtonVariant::Filled);
    // The order of this list is also the order on screen: reject at the left, approve at the
    // right.
    for (QPushButton *b : {no, yes}) {
        b->setMinimumHeight(40);
        b->setMinimumWidth(96);
        layout->addWidget(b);
    }
    *reject = no;
    *approve = yes;
    return row;
}

// Must run once on a page that has no layout yet. The returned list area is still empty;
// showListState() gives it its content, and `tabs` receives the tab widget so that the page can
// switch tabs.
QScrollArea *buildShell(QWidget *page, const ShellNames &names, QWidget *form, QTabWidget **tabs,
                        const std::function<void()> &reload)
{
    pagekit::pageBackground(page, names.page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(names.title, names.subtitle));

    auto *tabWidget = new QTabWidget;
    tabWidget->setObjectName(names.tabs);
    tabWidget->setDocumentMode(true);
    QScrollArea *formArea = pagekit::scrollArea(names.form);
    formArea->setWidget(form);
    Tab::add(tabWidget, formArea, QStringLiteral("新申请"));
    QScrollArea *list = pagekit::scrollArea(names.list);
    Tab::add(tabWidget, list, QStringLiteral("申请记录"));
    layout->addWidget(tabWidget, 1);

    addRefreshShortcut(list, reload);
    *tabs = tabWidget;
    return list;
}

QVBoxLayout *formColumn(QWidget *content)
{
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 24);
    column->setSpacing(10);
    return column;
}

void showListState(QScrollArea *list, bool loading, const std::optional<QString> &error, const QString &emptyText,
                   const QList<QWidget *> &cards, QWidget *retryReceiver, const std::function<void()> &onRetry)
{
    // The new content is built in full before the old is taken out, so the swap itself is short.
    QWidget *content = listState(loading, error, emptyText, cards, retryReceiver, onRetry);
    // The old content may hold the button being clicked: it goes once the event is over.
    const FocusCarry focus(list->widget());
    // setWidget() would delete the previous content at once. takeWidget() passes its ownership
    // here first, which makes the delayed deletion possible. The focus is noted before this step
    // and restored after the new content is in place.
    if (QWidget *old = list->takeWidget()) old->deleteLater();
    list->setWidget(content);
    focus.restore(content);
}

QVBoxLayout *cardColumn(QWidget *body, QWidget *title, const Json &request)
{
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->addWidget(title, 1);
    // The title takes the spare width, and the pill stays level with its top when the title needs
    // several lines.
    head->addWidget(statusPill(request), 0, Qt::AlignTop);
    column->addLayout(head);
    return column;
}

void addReviewButtons(QVBoxLayout *column, const Json &request, bool hasRight, const SessionController *session,
                      ApiClient *api, const ListState &state, QObject *receiver, const std::function<void(bool)> &onReview)
{
    const std::optional<qint64> userId =
        session && session->user() ? std::optional<qint64>(session->user()->id) : std::nullopt;
    // This test comes before canReview() because a queued request is still pending for the backend
    // and would otherwise get its buttons back.
    if (const std::optional<qint64> id = reviewId(request); id && state.queuedReviews.contains(*id)) {
        // A queued review stands until it is sent or discarded: nothing else is offered.
        column->addWidget(QueuedActionNotice::create(api, QStringLiteral("审核已保存，等待同步"),
                                                     state.queuedRows.failure(*id), QStringLiteral("sideReviewQueued")));
        return;
    }
    if (!canReview(request, hasRight, userId)) return;
    QPushButton *reject = nullptr;
    QPushButton *approve = nullptr;
    column->addWidget(reviewButtons(&reject, &approve));
    // The lambdas copy the callback, since the buttons outlive this call and the reference would
    // dangle.
    QObject::connect(reject, &QPushButton::clicked, receiver, [onReview] { onReview(false); });
    QObject::connect(approve, &QPushButton::clicked, receiver, [onReview] { onReview(true); });
}

QCoro::Task<std::vector<Json>> fetchList(ApiClient *api, QString path, const char *what)
{
    if (!api) throw std::runtime_error("no backend client");
    const Json reply = co_await api->getJson(path);
    if (!reply.is_array()) jsonread::failType(what, "list");
    std::vector<Json> elements;
    for (const Json &element : reply) {
        // One element that is not an object fails the whole list, so callers can look up keys in
        // each element without testing its type.
        if (!element.is_object()) jsonread::failType(what, "list of objects");
        elements.push_back(element);
    }
    co_return elements;
}

QCoro::Task<> loadList(QWidget *page, ApiClient *api, QString path, const char *what, ListState &state,
                       std::function<void()> rebuild)
{
    QPointer<QWidget> self(page);
    QPointer<ApiClient> client(api);
    // Beginning a load makes earlier tickets stale. If load A is still waiting when B begins, A
    // finds its ticket false on return and leaves the state to B, whichever reply comes first.
    const LatestLoadGuard::Ticket ticket = state.loads.begin();
    state.loading = true;
    state.error.reset();
    rebuild();
    std::vector<Json> items;
    std::optional<QString> error;
    try {
        items = co_await fetchList(client, path, what);
    } catch (...) {
        error = failureText(std::current_exception());
    }
    std::optional<QList<SyncQueueEntry>> rows;
    // After a failed list the queue is not asked, and `rows` stays empty, which leaves the known
    // queued reviews untouched below.
    if (!error && client) {
        try {
            rows = co_await client->queueEntries();
        } catch (...) {
            // The queue could not be read: the reviews last known stay shown as waiting.
        }
    }
    // Nothing may use `state` or `rebuild` above this test once the waiting has begun: both belong
    // to a page that may be gone.
    if (!self || !ticket) co_return;
    // On a failure the earlier items are kept, although the list shows the error in their place.
    if (error) state.error = error;
    else state.items = std::move(items);
    if (rows) {
        state.queuedReviews = recordsWithQueuedAction(*rows, path, QStringLiteral("review"));
        // The watched rows are cleared before the new snapshot is followed, so rows that have
        // already left the queue are not kept from the last load.
        state.queuedRows.clear();
        state.queuedRows.follow(*rows, path);
    }
    state.loading = false;
    rebuild();
}

void reloadWhenReviewsLeave(QWidget *page, ApiClient *api, ListState &state, std::function<void()> reload)
{
    // The loading flag is passed as a function so that its current value is read at each call. It
    // refers to `state`, which must therefore outlive the watch.
    state.queuedRows.reloadWhenLeft(page, api, [&state] { return state.loading; }, std::move(reload));
}

QCoro::Task<bool> review(QWidget *page, ApiClient *api, QString listPath, Json request, bool approved, ReviewTexts texts,
                         ListState &state, QString recordName)
{
    QPointer<QWidget> self(page);
    QPointer<ApiClient> client(api);
    const std::optional<qint64> id = reviewId(request);
    // Tested before the dialog opens, so nobody types a reason for a request that cannot be sent
    // or already waits in the queue.
    if (!id || state.queuedReviews.contains(*id)) co_return false;
    const QString title = approved ? texts.approveTitle : texts.rejectTitle;
    const std::optional<QString> reason = co_await showReviewDialog(page, title, approved);
    // A review queued meanwhile (from a second dialog) stands: this one sends nothing.
    if (!reason || !self || state.queuedReviews.contains(*id)) co_return false;
    try {
        // The client may have been destroyed while the dialog was open. Throwing here sends that
        // case through the general failure message below.
        if (!client) throw std::runtime_error("no backend client");
        Json body{{"approved", approved}, {"reason", toStd(*reason)}};
        // A request names no reviewer (and a snack request keeps no reason): a refused replay
        // after an attempt that may have been applied is left to the user.
        const RecordCheck check = RecordCheck::unshown(listPath);
        const QString path = reviewPath(listPath, *id);
        Json sent = namedForQueue(check.attachTo(std::move(body)), recordName);
        co_await client->postJson(path, std::move(sent));
        // The review has been accepted at this point, but with the page gone there is nothing left
        // to redraw, so the result is false as well.
        if (!self) co_return false;
        SnackBar::showMessage(self, approved ? texts.approved : texts.rejected);
        co_return true;
    } catch (const OfflineQueuedException &queued) {
        // This handler has to precede the general one, which would report the queued review as a
        // failure. Noting the id blocks a second review, and noting the row lets
        // reloadWhenReviewsLeave() react once it is gone. The result is still false, so false
        // alone does not mean that the review was lost.
        if (!self) co_return false;
        state.queuedReviews.insert(*id);
        state.queuedRows.add(queued.rowId());
        SnackBar::showMessage(self, queued.message());
    } catch (...) {
        if (self) SnackBar::showMessage(self, failureText(std::current_exception()));
    }
    co_return false;
}

// Each call with `busy` true needs a later one with false, also after a failure, or the button
// stays disabled. The idle text is passed in because the pages word it themselves.
void showSubmitting(QPushButton *submit, bool busy, const QString &idleText)
{
    submit->setEnabled(!busy);
    TranslatedProperty::bind(submit, "text", busy ? QStringLiteral("正在提交") : idleText);
}

} // namespace tavik::sidereq
