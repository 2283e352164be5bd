/*
 * Supplies the building blocks that safety pages share: page frame, cards, action slides, dialogs,
 * toasts and the path a write takes. A page reads with readWithLocations, shows loadState or its
 * own content, and swaps bodies with replaceBody. A confirmed slide from actionSlides runs the
 * caller's coroutine, which can hand its body to sendAction; that one posts, turns the slides off
 * through markWaiting when the write was queued, and reports by toast. actionSlides and
 * markWaiting meet only through the object name of the waiting note, so both need the same
 * waitingName.
 */
#include "features/safety/safety_kit.h"

#include "widgets/focus_carry.h"

#include "core/api/record_check.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/time/iso_time.h"
#include "widgets/queued_action_notice.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "widgets/bottom_sheet.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/field_checks.h"
#include "widgets/line_icon.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik::safety {

const Clock &clockOf(const ApiClient *api)
{
    // Held in a static so that the reference returned without a client stays valid after the call;
    // a local shared pointer would take its clock with it.
    static const std::shared_ptr<Clock> system = Clock::system();
    return api ? *api->options().clock : *system;
}

// `actions` is a copy, so appending the refresh button leaves the caller's list as it was and puts
// that button last. The page's layout is a QVBoxLayout with the bar as its first item; callers
// fetch it with layout() and add their content below.
QToolButton *pageFrame(QWidget *page, const QString &pageName, const QString &refreshName, const QString &title,
                       const QString &subtitle, QList<QWidget *> actions, const std::function<void()> &reload)
{
    pagekit::pageBackground(page, pageName);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton *refresh = pagekit::refreshButton(refreshName);
    Tooltip::set(refresh, QStringLiteral("刷新"));
    QObject::connect(refresh, &QToolButton::clicked, page, reload);
    actions.append(refresh);
    layout->addWidget(new OpsAppBar(title, subtitle, actions));
    return refresh;
}

void replaceBody(QScrollArea *area, QWidget *body)
{
    // The scroll value and the focus must both be taken before setWidget, because QScrollArea
    // deletes its old widget there. setValue limits the old position to the range the bar has by
    // then, so a shorter body cannot be scrolled past its end.
    const int scroll = area->verticalScrollBar()->value();
    // A segment or chip chosen from the keys keeps the focus in the new body.
    const FocusCarry focus(area->widget());
    area->setWidget(body);
    focus.restore(body);
    area->verticalScrollBar()->setValue(scroll);
}

QWidget *row(int spacing)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(pagekit::hex(Theme::Divider)));
    return line;
}

// A reply that is no object, or has no "nodes" array, gives an empty list instead of a failure,
// and entries that are no objects are skipped. An option must be both active and accessible: an
// active place the user may not reach is left out.
QList<BusinessLocationOption> activeLocations(const Json &tree)
{
    QList<BusinessLocationOption> locations;
    const Json *nodes = tree.is_object() ? jsonread::member(tree, "nodes") : nullptr;
    if (!nodes || !nodes->is_array()) return locations;
    for (const Json &node : *nodes) {
        if (!node.is_object()) continue;
        const BusinessLocationOption option = BusinessLocationOption::fromJson(node);
        if (option.active && option.accessible) locations.append(option);
    }
    return locations;
}

QCoro::Task<OverviewRead> readWithLocations(ApiClient *client, QString overviewPath)
{
    // A coroutine can outlive its caller's pointer, so the client is held in a QPointer. The
    // missing client is thrown as an ApiException, which lets callers treat it like a failed read.
    QPointer<ApiClient> api = client;
    if (!api) throw ApiException(0, QStringLiteral("未登录"));
    // Both requests are started before the first co_await; awaiting the first call directly would
    // make the tree wait for the overview. Either failure fails the whole read, so no overview
    // comes back without its locations.
    auto overviewRead = api->getJson(overviewPath);
    auto treeRead = api->getJson(QStringLiteral("/api/v1/organization/locations/tree"));
    Json overview = co_await std::move(overviewRead);
    const Json tree = co_await std::move(treeRead);
    co_return OverviewRead{std::move(overview), activeLocations(tree)};
}

QWidget *loadState(bool loading, const std::optional<QString> &error, const QString &prefix,
                   const std::function<void()> &retry)
{
    // Loading is tested first, so a retry shows the spinner even if an older failure were still
    // set.
    if (loading) {
        auto *spinner = new CircularProgressIndicator;
        spinner->setObjectName(prefix + QStringLiteral("Loading"));
        return spinner;
    }
    if (!error) return nullptr;
    QPushButton *button = pagekit::button(QString(), ButtonVariant::Text, prefix + QStringLiteral("ErrorButton"));
    button->setText(*error);
    button->setIcon(pagekit::refreshIcon());
    QObject::connect(button, &QPushButton::clicked, button, retry);
    return button;
}

// The inner row holds badge, middle and right column at indexes 0, 1 and 2. Only index 1 gets a
// stretch, so the middle takes the spare width, and the status word does not wrap. The card only
// signals taps; the caller connects them.
OpsCard *recordCard(Shape shape, QRgb colour, QWidget *middle, const QString &status, QWidget *tail, bool finished,
                    const QString &name)
{
    auto *inner = row(12);
    inner->layout()->addWidget(badge(shape, colour));
    inner->layout()->addWidget(middle);
    static_cast<QHBoxLayout *>(inner->layout())->setStretch(1, 1);
    auto *right = pagekit::vbox(3);
    Text *word = pagekit::text(status, 12, 700, colour);
    word->setWordWrap(false);
    static_cast<QVBoxLayout *>(right->layout())->addWidget(word, 0, Qt::AlignRight);
    static_cast<QVBoxLayout *>(right->layout())->addWidget(tail, 0, Qt::AlignRight);
    inner->layout()->addWidget(right);
    auto *card = new OpsCard(inner);
    card->setObjectName(name);
    if (finished) {
        auto *fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0.58);
        card->setGraphicsEffect(fade);
    }
    card->setTappable(true);
    return card;
}

QWidget *historyEntry(const QString &action, const QString &actor, const std::optional<QString> &note,
                      const std::optional<QDateTime> &at, const QString &name)
{
    auto *entry = pagekit::vbox(2);
    entry->setObjectName(name);
    // In the pieces of a mixed line, false goes with fixed interface words and true with data such
    // as names and times. Keep new pieces to that split.
    entry->layout()->addWidget(
        pagekit::mixedLine({{action, false}, {QStringLiteral(" · ") + actor, true}}, 13, 600, Theme::Ink));
    if (note)
        entry->layout()->addWidget(pagekit::raw(*note + QStringLiteral("  ") + time(at), 12, 400, Theme::Muted));
    else
        entry->layout()->addWidget(pagekit::mixedLine(
            {{QStringLiteral("无补充说明"), false}, {QStringLiteral("  ") + time(at), true}}, 12, 400, Theme::Muted));
    return entry;
}

QWidget *actionSlides(const QStringList &codes, std::span<const ActionSpec> specs, Shape shape, const QString &prefix,
                      const QString &waitingName, bool waiting,
                      const std::function<QCoro::Task<>(QString code, QString label)> &run, ApiClient *api,
                      const std::optional<QueuedFailure> &failure)
{
    auto *actions = pagekit::vbox(8);
    for (const QString &code : codes) {
        // Looks the code up in `specs`; a code without an entry gets no slide and is passed over
        // silently, so a new action needs its entry there. If a code stood twice, the last entry
        // would win.
        const ActionSpec *spec = nullptr;
        for (const ActionSpec &s : specs)
            if (code == QLatin1String(s.code)) spec = &s;
        if (!spec) continue;
        const QString label = QString::fromUtf8(spec->label);
        // The callback holds copies of `run`, the code and the label, because the slide is used
        // long after this call and its reference parameters have ended.
        auto *slide = new SlideConfirmAction(
            QString::fromUtf8(spec->slide), [run, code, label]() { return run(code, label); }, QColor(spec->colour),
            icon(shape, 18, Qt::white));
        slide->setObjectName(prefix + code);
        actions->layout()->addWidget(slide);
    }
    QWidget *note = QueuedActionNotice::create(api, QStringLiteral("操作已保存在本机，等待联网发送；刷新前不能再次操作。"),
                                               waiting ? failure : std::nullopt, waitingName);
    // The waiting words show once an action is queued; a refused one shows its failure now.
    if (!waiting || !failure) note->hide();
    // The note has to be in the layout before markWaiting runs, since that looks for it among the
    // children of `actions`. Waiting without a failure thus goes from hidden to shown here.
    actions->layout()->addWidget(note);
    if (waiting) markWaiting(actions, waitingName);
    return actions;
}

// Works on a sheet that is already open as well as on a column still being built. It does nothing
// without a sheet, and there is no way back here: the slides come on again only when the sheet is
// built anew.
void markWaiting(QWidget *sheet, const QString &waitingName)
{
    if (!sheet) return;
    for (SlideConfirmAction *slide : sheet->findChildren<SlideConfirmAction *>()) slide->setEnabled(false);
    if (auto *note = sheet->findChild<QWidget *>(waitingName)) note->show();
}

// Turns the three endings of a request into data, so callers need no try block. At most one of
// sent, queued and failure is set. Path and body are taken by value because the coroutine keeps
// using them after the caller's expression has ended.
QCoro::Task<PostOutcome> post(ApiClient *client, QString path, Json body)
{
    QPointer<ApiClient> api = client;
    PostOutcome outcome;
    if (!api) co_return outcome;
    try {
        co_await api->postJson(path, body);
        outcome.sent = true;
    } catch (const OfflineQueuedException &queued) {
        outcome.queued = true;
        outcome.queuedRow = queued.rowId();
    } catch (...) {
        outcome.failure = failureText(std::current_exception());
    }
    co_return outcome;
}

QCoro::Task<bool> sendAction(QWidget *anchor, ApiClient *api, QString path, Json body, QString label, QString queuedText,
                             QPointer<QWidget> sheet, QString waitingName,
                             std::function<void(std::optional<qint64> row)> onQueued)
{
    QPointer<QWidget> self = anchor;
    const PostOutcome outcome = co_await post(api, path, std::move(body));
    // Checked before anything else, because onQueued usually captures the page that `anchor`
    // points to. The sheet has its own pointer: it may have been closed while the page lives, and
    // markWaiting accepts that.
    if (!self) co_return false;
    if (outcome.queued) {
        onQueued(outcome.queuedRow);
        markWaiting(sheet, waitingName);
        toast(self, queuedText, true);
    } else if (outcome.failure) {
        toast(self, *outcome.failure, true);
    }
    // Reached with nothing set when there was no client: no toast, and false.
    if (!outcome.sent) co_return false;
    toast(self, TemplateText::fill(QStringLiteral("%1已记录"), TemplateText::ui(label)), false);
    co_return true;
}

Json withHistoryCheck(Json body, const QString &overviewPath, const QString &list, qint64 id)
{
    // The left names are those of a history line, the right ones those of the request, so "action"
    // is compared as "/actionType". The body must already hold action, note and clientActionAt; a
    // missing one enters the check as null. The line is built before the body is moved on.
    const Json line{{"/actionType", body.value("action", Json())},
                    {"/note", body.value("note", Json())},
                    {"/clientActionAt", body.value("clientActionAt", Json())}};
    return RecordCheck::of(overviewPath).inList(list, id).withEntry(QStringLiteral("/actions"), line).attachTo(std::move(body));
}

void closeSheet(QWidget *sheet)
{
    if (!sheet) return;
    if (BottomSheet *open = BottomSheet::of(sheet)) open->finish();
}

namespace {

// Gives a ready-made picker its frame and buttons. The check is registered only if the caller
// passed one, and "确定" closes the dialog only after the checks pass, so an accepted dialog holds a
// permitted choice.
class PickerDialog : public KitDialog {
public:
    PickerDialog(const QString &title, QWidget *picker, const QString &prefix, std::function<QString()> problemOf)
        : KitDialog(KitIcons::Shape::FactCheck, 28, QColor(Theme::BrandBlue), title)
    {
        setObjectName(prefix + QStringLiteral("Dialog"));
        contentLayout()->addWidget(picker);
        if (problemOf) m_checks.add(contentLayout(), picker, std::move(problemOf));
        QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, prefix + QStringLiteral("Cancel"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *ok = addButton(QStringLiteral("确定"), ButtonVariant::Filled, prefix + QStringLiteral("Ok"));
        connect(ok, &QPushButton::clicked, this, [this] {
            if (m_checks.pass()) accept();
        });
    }

private:
    FieldChecks m_checks;
};

} // namespace

QCoro::Task<bool> askPicker(QWidget *anchor, QString title, QWidget *picker, QString prefix, std::function<QString()> problemOf)
{
    auto *dialog = new PickerDialog(title, picker, prefix, std::move(problemOf));
    const QVariant answer =
        co_await ModalBarrier::showDialog(anchor, dialog, [](int code) { return QVariant(code == QDialog::Accepted); });
    // Cancelling gives false. The choice itself is not returned; the caller has to take it from
    // its picker.
    co_return answer.toBool();
}

QString clientId(const Clock &clock, const QString &prefix)
{
    // With prefix "patrol" and the clock at 5000000 microseconds the id is
    // "patrol-5000000-windows". Each call reads the clock again, so make the id once per request
    // and keep it in the body.
    return QStringLiteral("%1-%2-windows").arg(prefix).arg(clock.nowMicros());
}

QString isoNow(const Clock &clock)
{
    return formatIsoUtc(clock.nowUtc());
}

QString time(const std::optional<QDateTime> &at)
{
    if (!at || !at->isValid()) return QStringLiteral("—");
    // Converts before formatting: 16:30 UTC is shown at UTC+8 as 00:30 of the next day.
    return at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

namespace {

// Shapes are laid out on a grid of about 24 units, whatever the final pixel size. Qt counts arc
// angles in sixteenths of a degree, counter-clockwise from the right, so 0 with 180 * 16 draws the
// upper half of an ellipse.
void draw(QPainter &p, Shape shape, const QColor &colour)
{
    setLinePen(p, colour, 2.0);
    switch (shape) {
    case Shape::Warning:
        p.drawPath(linePath({{12, 3}, {22, 20}, {2, 20}}, true));
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    case Shape::NoEntry:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
        break;
    case Shape::Event:
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        p.drawRect(QRectF(13, 14, 3, 3));
        break;
    case Shape::Sos: {
        p.drawEllipse(QPointF(12, 12), 10, 10);
        QFont font = p.font();
        font.setPixelSize(7);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("SOS"));
        break;
    }
    case Shape::Alert:
        p.drawPath(linePath({{6, 17}, {6, 11}}));
        // The half circle has its centre at (12, 11) and radius 6, so it ends at (6, 11) and (18,
        // 11), where the two side lines begin.
        p.drawArc(QRectF(6, 5, 12, 12), 0, 180 * 16);
        p.drawLine(QPointF(18, 11), QPointF(18, 17));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        p.drawLine(QPointF(10, 20), QPointF(14, 20));
        p.drawLine(QPointF(12, 2), QPointF(12, 3));
        break;
    case Shape::Person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // Only the upper half of the rectangle is drawn, from y 14 to 20, so the shoulders stay on
        // the grid although the rectangle reaches 26.
        p.drawArc(QRectF(4, 14, 16, 12), 0, 180 * 16);
        break;
    }
}

} // namespace

QIcon icon(Shape shape, int size, const QColor &colour)
{
    return lineIcon([shape, colour](QPainter &p) { draw(p, shape, colour); }, size);
}

QPixmap pixmap(Shape shape, int size, const QColor &colour)
{
    return renderLineIcon([shape, colour](QPainter &p) { draw(p, shape, colour); }, size, 2.0);
}

QWidget *badge(Shape shape, QRgb colour)
{
    auto *label = new QLabel;
    label->setFixedSize(42, 42);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(pixmap(shape, 22, QColor(colour)));
    QColor tint(colour);
    tint.setAlphaF(0.14);
    // Radius 21 is half of the fixed 42 and makes the label a circle; change both together. The
    // alpha of 36 out of 255 is about 0.14.
    label->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, 36); border-radius: 21px;")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue()));
    return label;
}

void toast(QWidget *anchor, const QString &text, bool warning)
{
    if (!anchor) return;
    // The bar on show is dismissed first, so the newest message replaces it.
    if (SnackBar *shown = SnackBar::current(anchor)) shown->dismiss();
    SnackBar *bar = SnackBar::showMessage(anchor, text);
    if (bar && warning) bar->setBackgroundColour(QColor(Theme::CautionAmber));
}

namespace detail {

NoteDialog::NoteDialog(const QString &title, QWidget *parent)
    : KitDialog(KitIcons::Shape::RateReview, 32, QColor(Theme::BrandBlue), title, parent)
{
    setObjectName(QStringLiteral("safetyNoteDialog"));
    contentLayout()->addWidget(pagekit::text(QStringLiteral("说明（必填）"), 13, 600));
    m_note = new QPlainTextEdit;
    m_note->setObjectName(QStringLiteral("safetyNoteField"));
    const int line = m_note->fontMetrics().lineSpacing();
    // Room for two to five lines plus 16 pixels: with a line spacing of 16 the field is between 48
    // and 96 pixels high.
    m_note->setMinimumHeight(line * 2 + 16);
    m_note->setMaximumHeight(line * 5 + 16);
    m_note->setMinimumWidth(320);
    contentLayout()->addWidget(m_note);
    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("safetyNoteCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *ok = addButton(QStringLiteral("确定"), ButtonVariant::Filled, QStringLiteral("safetyNoteOk"));
    connect(ok, &QPushButton::clicked, this, [this] {
        if (!note().isEmpty()) accept();
    });
    m_note->setFocus();
}

QString NoteDialog::note() const
{
    // Trimmed here, so the check on "确定" and the returned note agree: a note of blanks counts as
    // empty.
    return m_note->toPlainText().trimmed();
}

} // namespace detail

QCoro::Task<std::optional<QString>> askNote(QWidget *anchor, QString title)
{
    auto *dialog = new detail::NoteDialog(title);
    // The note is read in the callback, while the dialog is closing, not after the wait. An
    // invalid QVariant stands for cancelled, which keeps it apart from a text. The capturing
    // lambda is made outside the co_await expression, which GCC 12 needs to destroy its captures
    // once.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(anchor, dialog, [dialog](int code) {
        return code == QDialog::Accepted ? QVariant(dialog->note()) : QVariant();
    });
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

} // namespace tavik::safety
