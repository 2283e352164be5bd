/*
 * Shows one stored report as a snapshot and lets the user move it through its workflow. load()
 * fetches the report and the offline queue, fills m_detail and m_queuedAction, and hands over to
 * render(), which rebuilds the whole body from those members. The action bar starts runAction(),
 * which asks for confirmation, posts the step and renders again from the reply, or from the queued
 * state when the device is offline. Since the page may be destroyed while a coroutine is
 * suspended, load() and runAction() test a guard before touching members after a co_await.
 */
#include "features/reports/report_detail_page.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "core/reports/report_wording.h"
#include "core/session/session_controller.h"
#include "features/reports/report_kit.h"
#include "widgets/queued_action_notice.h"
#include "widgets/app_bar_title.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_page_kit.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elide_filter.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/page_kit.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include <cmath>

namespace tavik {

using namespace reportkit;
using namespace reportwording;

namespace {

// Ends in a slash so that an id can be appended directly, as in "/api/v1/reports/instances/12".
// load() chops that slash off where it needs the bare collection path.
const QString kInstances = QStringLiteral("/api/v1/reports/instances/");

// The statuses a report is in once a workflow action took effect (later ones included); empty
// for an action that leaves no state of its own.
Json statusesReachedBy(const QString &action)
{
    // Later statuses count as well, because someone else may have moved the report on before a
    // queued step is replayed: a SUBMIT that finds the report REVIEWED has still been done. RETURN
    // accepts only its own status.
    if (action == QLatin1String("SUBMIT")) return Json::array({"SUBMITTED", "REVIEWED", "LOCKED"});
    if (action == QLatin1String("REVIEW")) return Json::array({"REVIEWED", "LOCKED"});
    if (action == QLatin1String("APPROVE")) return Json::array({"LOCKED"});
    if (action == QLatin1String("RETURN")) return Json::array({"RETURNED"});
    // REFRESH ends here, and the empty array makes runAction() send it without a record check.
    // REOPEN never asks, since it takes the other path there.
    return Json::array();
}
// The member of the report naming who took an action; empty where the report does not say.
QString actorMemberOf(const QString &action)
{
    // These are JSON pointers into the report reply. runAction() compares the member with the
    // current user's display name, so that a status reached through somebody else does not pass
    // for this user's step.
    if (action == QLatin1String("SUBMIT")) return QStringLiteral("/report/submittedByName");
    if (action == QLatin1String("REVIEW")) return QStringLiteral("/report/reviewedByName");
    if (action == QLatin1String("APPROVE")) return QStringLiteral("/report/approvedByName");
    return QString();
}
constexpr QRgb kReturnRed = 0xFFC53939;
constexpr QRgb kActionBlue = 0xFF2479F2;

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    return line;
}

// REVIEW has no branch of its own and takes the check mark at the end, as would a code added to
// offeredActions() without an icon here.
Icon actionIcon(const QString &code)
{
    if (code == QLatin1String("REFRESH")) return Icon::Refresh;
    if (code == QLatin1String("SUBMIT")) return Icon::Send;
    if (code == QLatin1String("RETURN")) return Icon::Undo;
    if (code == QLatin1String("APPROVE")) return Icon::Lock;
    if (code == QLatin1String("REOPEN")) return Icon::Edit;
    return Icon::Check;
}

} // namespace

// Display time in milliseconds of the message shown when an action is queued. It is static and not
// const, so a change affects all pages of this type.
int ReportDetailPage::queuedMessageMs = 4000;

// The order matters. A QCoro task runs at once up to its first suspension, and without an API
// client load() fails before suspending and renders inside this constructor, so the layout and app
// bar must exist by then. The first render() has neither detail nor error and therefore shows the
// progress indicator.
ReportDetailPage::ReportDetailPage(ApiClient *api, SessionController *session, qint64 reportId, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_reportId(reportId)
{
    setObjectName(QStringLiteral("reportDetailPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(Theme::PageBackground));
    setPalette(p);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_appBar = new OpsAppBar(QStringLiteral("正式报表"), QStringLiteral("正在读取报表快照"));
    m_layout->addWidget(m_appBar);
    render();
    // The callback loads the report again, which also works out m_queuedAction anew from the rows
    // still in the queue.
    m_queuedRows.reloadWhenLeft(this, m_api, {}, [this] { startDetached(load()); });
    startDetached(load());
}

// Chooses the steps by status first and then drops those the user has no permission for, keeping
// the order. For example, SUBMITTED gives REVIEW and RETURN, and a user holding only
// "report.center.return" is left with RETURN. The permission test is passed in, so the function
// needs neither a page nor a session.
QList<ReportDetailPage::Action> ReportDetailPage::offeredActions(const QString &status,
                                                                 const std::function<bool(const QString &)> &has)
{
    // Each entry holds the code sent to the server, the button label and the permission key. The
    // code also selects the icon, the colours and the dialog, so a renamed code must be changed in
    // those comparisons too.
    static const Action refresh{QStringLiteral("REFRESH"), QStringLiteral("重新汇总"), QStringLiteral("report.center.generate")};
    static const Action submit{QStringLiteral("SUBMIT"), QStringLiteral("提交审核"), QStringLiteral("report.center.submit")};
    static const Action review{QStringLiteral("REVIEW"), QStringLiteral("复核通过"), QStringLiteral("report.center.review")};
    static const Action approve{QStringLiteral("APPROVE"), QStringLiteral("审批锁定"), QStringLiteral("report.center.approve")};
    static const Action giveBack{QStringLiteral("RETURN"), QStringLiteral("退回"), QStringLiteral("report.center.return")};
    static const Action reopen{QStringLiteral("REOPEN"), QStringLiteral("发起更正"), QStringLiteral("report.center.reopen")};
    QList<Action> all;
    // A status not named here leaves the list empty, and actions() then shows no bar.
    if (status == QLatin1String("DRAFT") || status == QLatin1String("RETURNED")) all = {refresh, submit};
    else if (status == QLatin1String("SUBMITTED")) all = {review, giveBack};
    else if (status == QLatin1String("REVIEWED")) all = {approve, giveBack};
    else if (status == QLatin1String("LOCKED")) all = {reopen};
    QList<Action> offered;
    for (const Action &a : std::as_const(all))
        if (has(a.permission)) offered.append(a);
    return offered;
}

// Both requests are awaited before a member is changed, so a failure in either keeps the previous
// detail and queued action. render() and loadFinished() follow on success and on failure alike,
// but not when the page is gone.
QCoro::Task<> ReportDetailPage::load()
{
    QPointer<ReportDetailPage> self(this);
    try {
        // Throwing here sends a vanished client through the same error path as a failed request.
        if (!m_api) throw ApiException(0, ApiException::fallbackMessage());
        const Json reply = co_await m_api->getJson(kInstances + QString::number(m_reportId));
        if (!self || !m_api) co_return;
        const QList<SyncQueueEntry> rows = co_await m_api->queueEntries();
        if (!self || !m_api) co_return;
        m_detail = ReportDetail::fromJson(reply);
        m_error.reset();
        // Cleared before the scan, so an action that has left the queue no longer blocks the
        // buttons.
        m_queuedAction.clear();
        const QString base = kInstances + QString::number(m_reportId);
        for (const SyncQueueEntry &row : rows) {
            // The path is compared whole, so for report 12 only ".../12/reopen" and
            // ".../12/action" match and rows of other reports are passed over. An action row is
            // told apart by its body, with REFRESH assumed where the body has no "action" member.
            // If several rows match, the last one decides.
            if (row.path == base + QStringLiteral("/reopen")) m_queuedAction = QStringLiteral("REOPEN");
            else if (row.path == base + QStringLiteral("/action") && row.body && row.body->is_object())
                m_queuedAction = QString::fromStdString(row.body->value("action", std::string("REFRESH")));
        }
        // The followed rows are replaced as a set. Without the clear, rows from an earlier load
        // would stay beside the new ones.
        m_queuedRows.clear();
        m_queuedRows.follow(rows, kInstances.chopped(1), m_reportId);
    } catch (...) {
        if (!self) co_return;
        // The text must be taken inside the handler, because std::current_exception() is null once
        // the handler has been left.
        m_error = failureText(std::current_exception());
    }
    render();
    Q_EMIT loadFinished();
}

// Builds a complete new body from the members and then swaps it for the old one, so a state change
// needs only the members set and a call here. Widgets inside the body must not be kept across
// calls.
void ReportDetailPage::render()
{
    if (m_detail) {
        const ReportSummary &r = m_detail->report();
        setRawAppBarTitle(m_appBar, r.templateName());
        m_appBar->setSubtitle(r.businessDate() + QStringLiteral(" · v") + QString::number(r.version()) + QStringLiteral(" · ")
                              + statusName(r.status()));
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a detail the page shows the error if there is one, otherwise the progress indicator.
    // Once a detail has been loaded it stays on screen, and a later failed load does not replace
    // it with the error text.
    if (!m_detail) {
        column->addStretch(1);
        if (m_error) {
            auto *error = text(*m_error, 14, 400, Theme::Muted);
            error->setObjectName(QStringLiteral("reportDetailError"));
            error->setAlignment(Qt::AlignCenter);
            column->addWidget(error);
        } else {
            auto *progress = new CircularProgressIndicator(36);
            progress->setObjectName(QStringLiteral("reportDetailLoading"));
            column->addWidget(progress, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
    } else {
        QVBoxLayout *list = nullptr;
        column->addWidget(settingskit::scrollingBody(&list), 1);
        list->addWidget(reportHeader(*m_detail));
        // The box depends on the comment being there and not on the status RETURNED.
        if (m_detail->returnComment() && !m_detail->returnComment()->isEmpty()) {
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("reportReturnBox"));
            box->setStyleSheet(QStringLiteral("#reportReturnBox { background: #FDECEC; border-radius: 12px; }"));
            auto *row = new QVBoxLayout(box);
            row->setContentsMargins(14, 10, 14, 10);
            // In the parts of a mixed line, false marks the page's own wording and true marks text
            // taken from the record, here the reason somebody typed.
            QWidget *reason = pagekit::mixedLine({{QStringLiteral("退回原因："), false}, {*m_detail->returnComment(), true}},
                                                 13, 600, 0xFFB3261E, QStringLiteral("reportReturnText"));
            row->addWidget(reason);
            list->addWidget(box);
        }
        for (const ReportGroup &g : m_detail->groups()) list->addWidget(group(g));
        list->addStretch(1);
        // The bar is added below the scrolling area and not inside it, so it stays in view while
        // the metric groups scroll.
        if (QWidget *bar = actions()) column->addWidget(bar);
    }
    // The first call has no old body to remove. Later the old one is hidden at once but deleted
    // from the event loop, so code still running in one of its widgets can finish.
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_layout->addWidget(body, 1);
    // Shown at once rather than on the layout's next pass, so the page never shows neither body.
    if (isVisible()) body->show();
}

QWidget *ReportDetailPage::reportHeader(const ReportDetail &detail)
{
    const ReportSummary &r = detail.report();
    QVBoxLayout *column = nullptr;
    OpsCard *c = settingskit::cardWithColumn(&column, 8);
    c->setObjectName(QStringLiteral("reportHeader"));
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(statusBadge(r.status(), 44));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = raw(r.siteName() + QStringLiteral(" · ") + r.templateName(), 16, 800);
    title->setObjectName(QStringLiteral("reportHeaderTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    // llround() has no defined result for NaN or infinity, so such a value is shown as 0. Others
    // go to the nearest whole number: 87.4 becomes 87 and 99.5 becomes 100.
    const QString percent =
        QString::number(std::llround(std::isfinite(r.completenessPercent()) ? r.completenessPercent() : 0.0));
    QWidget *line = pagekit::mixedLine({{QStringLiteral("生成人："), false},
                                        {r.generatedByName(), true},
                                        {TemplateText::fill(QStringLiteral(" · %1 · 完整度 %2%"), TemplateText::ui(domainName(r.domain())), percent),
                                         false}},
                                       12, 400, Theme::Muted, QStringLiteral("reportHeaderLine"));
    texts->addWidget(line);
    head->addLayout(texts, 1);
    auto *status = text(statusName(r.status()), 14, 800, statusColor(r.status()));
    status->setObjectName(QStringLiteral("reportHeaderStatus"));
    status->setWordWrap(false);
    head->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(divider());
    QWidget *people = pagekit::mixedLine(workflowPeople(r), 12, 400, Theme::Ink, QStringLiteral("reportPeople"));
    column->addWidget(people);
    // Set only on a correction version, where it holds the id of the report being corrected.
    if (r.correctsReportId()) {
        auto *corrects = text(TemplateText::fill(QStringLiteral("本版本用于更正原报表 #%1，原报表仍保留。"), *r.correctsReportId()),
                              12, 600, Theme::BrandBlue);
        corrects->setObjectName(QStringLiteral("reportCorrects"));
        column->addWidget(corrects);
    }
    column->addWidget(divider());
    column->addWidget(text(QStringLiteral("本页是生成当时的报表快照。后续补录不会覆盖已锁定版本；需要更正时生成新版本，旧版本继续留存。"),
                           12, 400, Theme::Muted));
    return c;
}

// Returns label and name pairs for a mixed line. The generator is listed in any case, the other
// people only when their name is present and not empty. With A as generator, B as submitter and
// nobody further, the line reads "生成：A  ·  提交：B". The separator belongs to the following label, so
// a skipped person leaves no stray dot.
QList<std::pair<QString, bool>> ReportDetailPage::workflowPeople(const ReportSummary &report) const
{
    QList<std::pair<QString, bool>> parts{{QStringLiteral("生成："), false}, {report.generatedByName(), true}};
    const auto add = [&parts](const QString &label, const std::optional<QString> &name) {
        if (!name || name->isEmpty()) return;
        parts.append(std::make_pair(QStringLiteral("  ·  ") + label, false));
        parts.append(std::make_pair(*name, true));
    };
    add(QStringLiteral("提交："), report.submittedByName());
    add(QStringLiteral("复核："), report.reviewedByName());
    add(QStringLiteral("审批："), report.approvedByName());
    return parts;
}

QWidget *ReportDetailPage::group(const ReportGroup &group)
{
    auto *rows = new QWidget;
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(2);
    for (const ReportMetric &metric : group.metrics()) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(raw(metric.name(), 14, 700));
        QWidget *note = pagekit::mixedLine({{TemplateText::fill(QStringLiteral("%1 条快照来源 · "), metric.sourceCount()), false},
                                            {metric.note(), true}},
                                           12, 400, Theme::Muted, QStringLiteral("reportSnapshotNote"));
        // The mixed line consists of several labels, so the filter goes on each of them, and a
        // long note is cut short instead of widening the row.
        for (QLabel *part : note->findChildren<QLabel *>()) ElideFilter::install(part);
        texts->addWidget(note);
        row->addLayout(texts, 1);
        auto *value = raw(metric.formattedValue() + QLatin1Char(' ') + metric.unit(), 15, 800);
        value->setObjectName(QStringLiteral("reportSnapshotValue"));
        row->addWidget(value);
        row->addWidget(iconLabel(Icon::Chevron, 16, QColor::fromRgba(Theme::Muted)));
        auto *tappable = new OpsCard(inner);
        tappable->setObjectName(QStringLiteral("reportSnapshotRow") + metric.code());
        tappable->setPadding(QMargins(8, 8, 8, 8));
        tappable->setBorderColour(Qt::transparent);
        tappable->setTappable(true);
        // The metric is captured by value, because the loop's reference points into m_detail,
        // which a later load or action replaces.
        connect(tappable, &OpsCard::tapped, this, [this, metric] { startDetached(showSnapshotMetric(metric)); });
        rowsColumn->addWidget(tappable);
    }
    QVBoxLayout *column = nullptr;
    OpsCard *c = settingskit::cardWithColumn(&column, 4);
    c->setObjectName(QStringLiteral("reportSnapshotGroup"));
    column->addWidget(expandableSection(QStringLiteral("reportSnapshotSection"), group.name(), QString(), rows));
    return c;
}

// Returns the bar for the current status, the waiting notice, or nullptr when nothing is offered.
// The offered steps are worked out first, so a user without a permitted step gets no notice
// either. It reads m_detail unchecked, so render() calls it only when a detail is present.
QWidget *ReportDetailPage::actions()
{
    const QPointer<SessionController> session = m_session;
    // If the session has gone, each permission counts as missing and no step is offered.
    const QList<Action> offered = offeredActions(m_detail->report().status(), [session](const QString &key) {
        return session && session->hasPermission(key);
    });
    if (offered.isEmpty()) return nullptr;
    if (!m_queuedAction.isEmpty()) {
        // A queued action stands: nothing is offered until it is sent or discarded.
        QWidget *waiting = QueuedActionNotice::create(m_api, QStringLiteral("操作已保存，等待同步"),
                                                      m_queuedRows.failure(m_reportId), QStringLiteral("reportQueuedAction"), 14);
        waiting->setContentsMargins(16, 12, 16, 12);
        return waiting;
    }
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("reportActions"));
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, Qt::white);
    bar->setPalette(p);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 12);
    row->setSpacing(10);
    for (const Action &a : offered) {
        const QColor colour = QColor::fromRgba(a.code == QLatin1String("RETURN") ? kReturnRed : kActionBlue);
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("reportAction") + a.code);
        Theme::setButtonVariant(button, a.code == QLatin1String("RETURN") ? ButtonVariant::Outlined : ButtonVariant::Filled);
        TranslatedProperty::bind(button, "text", a.label);
        button->setIcon(icon(actionIcon(a.code), 18, a.code == QLatin1String("RETURN") ? colour : QColor(Qt::white)));
        button->setProperty("actionColour", colour);
        // Both uses of %1 are filled by the one arg() call, giving text and border the same red.
        // The other buttons keep the look of their variant.
        if (a.code == QLatin1String("RETURN"))
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(colour.name()));
        // Buttons are made anew on each render, so runAction() has to call render() after changing
        // m_busy for this to take effect.
        button->setEnabled(!m_busy);
        // Copied because a refers to the local list, which is gone by the time the button is
        // clicked.
        const QString code = a.code;
        connect(button, &QPushButton::clicked, this, [this, code] { startDetached(runAction(code)); });
        row->addWidget(button, 1);
    }
    return bar;
}

// Asks first, then posts, then shows the outcome. The action is taken by value, since a reference
// could dangle once the coroutine suspends. A cancelled dialog or an empty reason ends it with
// nothing sent, no render and no actionFinished().
QCoro::Task<> ReportDetailPage::runAction(QString action)
{
    if (m_busy || !m_detail || !m_queuedAction.isEmpty()) co_return;
    PageGuard self(this, {m_api, m_session});
    // Stays JSON null for actions other than RETURN, and the "comment" member is then sent as
    // null.
    Json comment;
    if (action == QLatin1String("RETURN")) {
        auto *dialog = new PromptDialog(QStringLiteral("退回报表"));
        dialog->setObjectName(QStringLiteral("reportReturnDialog"));
        dialog->contentLayout()->addWidget(text(QStringLiteral("退回原因（必填）"), 12, 700, Theme::Muted));
        QPlainTextEdit *edit = settingskit::multiLineEdit(1, 3);
        edit->setObjectName(QStringLiteral("reportReturnReason"));
        dialog->contentLayout()->addWidget(edit);
        dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("reportReturnCancel"), 0);
        dialog->addButton(QStringLiteral("确认退回"), ButtonVariant::Danger, QStringLiteral("reportReturnOk"), 1);
        // The text is kept as it is typed: the dialog may be gone when the answer arrives.
        auto reason = std::make_shared<QString>();
        connect(edit, &QPlainTextEdit::textChanged, dialog, [edit, reason] { *reason = edit->toPlainText(); });
        const int answer = co_await PromptDialog::present(this, dialog);
        // Only the confirming button answers 1. Any other answer leaves the report as it is.
        if (!self || answer != 1) co_return;
        const QString trimmed = reason->trimmed();
        // The reason is mandatory, and one made up only of spaces or line breaks counts as
        // missing.
        if (trimmed.isEmpty()) co_return;
        comment = toStd(trimmed);
    } else {
        QString title = QStringLiteral("确认执行？");
        QString body = QStringLiteral("系统会记录操作账号、时间和报表版本。");
        if (action == QLatin1String("APPROVE")) {
            title = QStringLiteral("审批并锁定报表？");
            body = QStringLiteral("锁定后报表不能直接修改，只能发起更正并生成新版本。请认真核对。");
        } else if (action == QLatin1String("REFRESH")) {
            title = QStringLiteral("按当前数据重新汇总？");
            body = QStringLiteral("草稿中的旧快照会替换为当前业务数据；已锁定报表不会受影响。");
        }
        const int answer = co_await PromptDialog::present(
            this, confirmation(QStringLiteral("reportActionConfirm"), title, body, QStringLiteral("确认")));
        if (!self || answer != 1) co_return;
    }
    // Checked a second time because m_busy is not yet set while a dialog is open. Of two runs
    // waiting for an answer, the second must not post while the first is under way.
    if (m_busy) co_return;

    // From here on, paths that keep the page must reach the reset at the end, or the buttons stay
    // disabled. That is why the failures below are caught and not passed on.
    m_busy = true;
    render();
    try {
        if (!m_api) throw ApiException(0, ApiException::fallbackMessage());
        const bool reopen = action == QLatin1String("REOPEN");
        const QString path = kInstances + QString::number(m_reportId) + (reopen ? QStringLiteral("/reopen") : QStringLiteral("/action"));
        // How the sync centre names the report.
        const QString recordName = m_detail->report().templateName() + QLatin1Char(' ') + m_detail->report().businessDate();
        Json body;
        if (!reopen) {
            body["action"] = toStd(action);
            body["comment"] = comment;
            // A replay refused because the report is already where the action leads counts as sent
            // when the report names this user for it; a return does not say who returned it, so a
            // refused one is left to the user.
            if (const Json reached = statusesReachedBy(action); !reached.empty()) {
                // The check looks at the report itself. For a SUBMIT it asks for "/report/status"
                // to be SUBMITTED, REVIEWED or LOCKED and for "/report/submittedByName" to be the
                // current user. RETURN has no actor member and takes the unshown form.
                const QString record = kInstances + QString::number(m_reportId);
                const QString actor = actorMemberOf(action);
                const QString me = m_session && m_session->user() ? m_session->user()->displayName : QString();
                const RecordCheck check =
                    actor.isEmpty() ? RecordCheck::unshown(record)
                                    : RecordCheck::state(record, QStringLiteral("/report/status"), reached)
                                          .where(actor, Json(toStd(me)));
                body = check.attachTo(body);
            }
            body = namedForQueue(body, recordName);
        }
        Json reply;
        if (reopen) body = namedForQueue(Json(), recordName); // no body is sent
        reply = co_await m_api->postJson(path, body);
        if (!self) co_return;
        ReportDetail detail = ReportDetail::fromJson(reply);
        // Reopening yields a new report with its own id: if this page shows 12 and the reply
        // carries 15, a page for 15 replaces it. Other actions answer with the same report, whose
        // new state is taken straight from the reply without another load.
        if (reopen && detail.report().id() != m_reportId) {
            Navigator *navigator = Navigator::of(this);
            if (navigator && navigator->indexOf(this) >= 0) {
                // The correction version takes this page's place; this page ends here.
                navigator->replace(this, new ReportDetailPage(m_api, m_session, detail.report().id()));
                co_return;
            }
        }
        m_detail = std::move(detail);
    } catch (const OfflineQueuedException &queued) {
        if (self) {
            // Setting the action makes the render() below show the waiting notice in place of the
            // buttons, and makes runAction() refuse further steps. The row id is followed as
            // load() does for rows it finds in the queue.
            m_queuedAction = action;
            m_queuedRows.add(queued.rowId());
            SnackBar::showMessage(this, QStringLiteral("当前无网，操作已保存，联网后自动同步。"), queuedMessageMs);
        }
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    // The handlers can also end with the page gone, so the guard is tested once more before
    // members are written.
    if (!self) co_return;
    m_busy = false;
    render();
    Q_EMIT actionFinished();
}

// Builds the sheet from the loaded detail without a further request. Nothing of the page is used
// after the co_await, so no guard is needed. The metric is a copy that does not depend on the row
// that opened it.
QCoro::Task<> ReportDetailPage::showSnapshotMetric(ReportMetric metric)
{
    if (!m_detail) co_return;
    // A code without an entry gives a default detail: no formula box appears and the list falls
    // back to its empty text. The number of records shown is that of the sources held here, not
    // the metric's own sourceCount().
    const ReportMetricDetail entry = m_detail->metricDetails().value(metric.code());
    QVBoxLayout *column = nullptr;
    QWidget *content = sheetContent(QStringLiteral("reportSnapshotSheet"), &column);
    // Keeps a sheet with few records from collapsing: a window 1000 high gives 720 - 40 = 680. The
    // upper limit is set separately by maxHeightFactor below.
    content->setMinimumHeight(int(window()->height() * 0.72) - 40);
    auto *name = raw(metric.name(), 18, 800);
    name->setObjectName(QStringLiteral("reportSnapshotTitle"));
    column->addWidget(name);
    QWidget *line = pagekit::mixedLine({{QStringLiteral("报表快照值："), false},
                                        {metric.formattedValue() + QLatin1Char(' ') + metric.unit(), true},
                                        {TemplateText::fill(QStringLiteral(" · %1 条原始记录"), entry.sources().size()), false}},
                                       13, 400, Theme::Muted, QStringLiteral("reportSnapshotLine"));
    column->addWidget(line);
    // The formula comes from the snapshot too, so its version and expression are those stored with
    // this report.
    if (entry.formula()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("reportSnapshotFormula"));
        box->setStyleSheet(QStringLiteral("#reportSnapshotFormula { background: #EEF5FF; border-radius: 12px; }"));
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(12, 10, 12, 10);
        boxColumn->addWidget(text(TemplateText::fill(QStringLiteral("生成时公式 · v%1"), entry.formula()->version()), 13, 800,
                                  Theme::BrandBlue));
        auto *expression = raw(entry.formula()->expression(), 14, 600);
        expression->setObjectName(QStringLiteral("reportSnapshotExpression"));
        expression->setWordWrap(true);
        expression->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        boxColumn->addWidget(expression);
        if (!entry.formula()->description().isEmpty()) {
            auto *description = raw(entry.formula()->description(), 12, 400, Theme::Muted);
            description->setWordWrap(true);
            boxColumn->addWidget(description);
        }
        boxColumn->addWidget(text(QStringLiteral("这里显示的是生成报表时使用的公式版本，后续调整公式不会改动本报表。"), 11, 400,
                                  Theme::Muted));
        column->addWidget(box);
    }
    column->addWidget(sourceList(entry.sources(), QStringLiteral("reportSnapshotEmpty"), QStringLiteral("没有可展开的逐条记录"),
                                 QStringLiteral("该值可能来自计算公式，或生成报表时本周期没有原始记录。")),
                      1);
    BottomSheet::Options options;
    options.maxHeightFactor = 0.92;
    co_await BottomSheet::open(this, content, options);
}

} // namespace tavik
