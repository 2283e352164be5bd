/*
 * Shows the attendance page, its dialogs, the page that displays a rotating code and the page
 * where a code is pasted. load() reads the dashboard, the locations and the offline queue into
 * members, and rebuild() draws the whole content anew from those members, so an action changes
 * state and then calls rebuild() or load() instead of editing widgets. issue(), decide() and
 * scan() are coroutines that ask the user first, then post, then reload. A post may end as queued
 * offline, which counts as accepted and not as a failure. Since the page can go away during an
 * await, the coroutines test their guard before they touch members again.
 */
#include "features/workforce/attendance_qr_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "core/time/iso_time.h"
#include "features/workforce/attendance_code.h"
#include "l10n/list_text.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_bar_title.h"
#include "widgets/app_icons.h"
#include "widgets/field_icons.h"
#include "widgets/focus_carry.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/page_kit.h"
#include "widgets/qr_code_view.h"
#include "widgets/queued_action_notice.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSet>

#include <algorithm>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

const QString kTreePath = QStringLiteral("/api/v1/organization/locations/tree");

constexpr QRgb Green = 0xFF2E7D32;
constexpr QRgb Red = 0xFFD32F2F;
constexpr QRgb Amber = 0xFFE99A2E;
constexpr QRgb Orange = 0xFFF57C00;
constexpr QRgb Blue = 0xFF1976D2;
constexpr int QrSize = 285;

using pagekit::button;
using pagekit::hex;
using pagekit::mixedLine;
using pagekit::raw;
using pagekit::text;

// The fixed square keeps the text beside it aligned, whether the pixmap is 24, 28 or 32 pixels
// wide.
QLabel *icon(const QPixmap &pixmap)
{
    auto *label = new QLabel;
    label->setPixmap(pixmap);
    label->setFixedSize(40, 40);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

OpsCard *card(QWidget *content, const QString &name, std::optional<QRgb> background = std::nullopt)
{
    auto *c = new OpsCard(content);
    c->setObjectName(name);
    if (background) c->setBackgroundColour(QColor(*background));
    return c;
}

// Callers add their lines through layout() of the returned widget, which has no margins of its own
// so that the surrounding card decides them.
QWidget *column(int spacing = 4)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

// For display only: a missing or null value becomes an empty string, and a number becomes its JSON
// text. Where null must be told apart from empty text, use at() instead.
QString str(const Json &object, const char *key)
{
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    return it->is_string() ? toQString(it->get<std::string>()) : jsonTextForm(*it);
}

// Returns a copy and not a reference, so the result stays usable when m_dashboard is replaced by a
// later load.
Json at(const Json &object, const char *key)
{
    if (!object.is_object()) return Json();
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The attendance page

AttendanceQrPage::AttendanceQrPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_ids(api ? api->options().clock : Clock::system()),
      m_random(RandomSource::system())
{
    pagekit::pageBackground(this, QStringLiteral("attendanceQrPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("attendanceRefreshButton"));
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(load()); });
    m_appBar = new OpsAppBar(QStringLiteral("现场考勤"), QStringLiteral("同班二维码见证 · 离线记录 · 联网自动核对"), {refresh});
    layout->addWidget(m_appBar);
    m_area = new QScrollArea;
    m_area->setObjectName(QStringLiteral("attendanceList"));
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_area, 1);
    // Hands over a test for a running load and a way to start one, so the tracked queue rows can
    // cause a reload without knowing this page.
    m_waitingRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { startDetached(load()); });
    // rebuild() puts its content into m_area, so it can run only after the scroll area exists. The
    // load that follows draws the page again with its loading state.
    rebuild();
    startDetached(load());
}

// Replaces the sources for ids and random tokens. The clock inside the ids also gives the times in
// issue() and scan() and drives the display page, so one call changes them together.
void AttendanceQrPage::setClientIds(ClientIds ids, std::shared_ptr<RandomSource> random)
{
    m_ids = std::move(ids);
    m_random = std::move(random);
}

// Reduces anything but an object to null, so callers have a single test for "not assigned".
Json AttendanceQrPage::assignment() const
{
    const Json a = at(m_dashboard, "assignment");
    return a.is_object() ? a : Json();
}

// Only a real JSON true counts. A missing key, null or the string "true" gives false, so before
// the first dashboard arrives the issue, scan and confirm parts stay hidden.
bool AttendanceQrPage::flag(const char *key) const
{
    const Json value = at(m_dashboard, key);
    return value.is_boolean() && value.get<bool>();
}

// Entries that are not objects are left out, so callers can read keys from the result straight
// away. A missing list gives an empty one.
QList<Json> AttendanceQrPage::listOf(const char *key) const
{
    QList<Json> out;
    const Json list = at(m_dashboard, key);
    if (!list.is_array()) return out;
    for (const Json &e : list)
        if (e.is_object()) out.append(e);
    return out;
}

void AttendanceQrPage::toast(const QString &message)
{
    // The message on show is dismissed first, so the newest one takes its place.
    if (SnackBar *shown = SnackBar::current(this)) shown->dismiss();
    SnackBar::showMessage(this, message);
}

// Busy only matters through the rebuild: the buttons read m_busy when they are created, so setting
// the member alone would leave the old ones enabled.
void AttendanceQrPage::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

// Loads may overlap, for example when refresh is pressed during a reload. Each takes a ticket, and
// after an await a load whose page is gone or whose ticket is outdated stops without writing, so
// an older answer cannot overwrite a newer one.
QCoro::Task<> AttendanceQrPage::load()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        if (!api) throw ApiException(0, QStringLiteral("未登录"));
        // QCoro tasks start when they are created, so both reads are under way before the first is
        // awaited, and the wait is that of the slower one and not the sum.
        auto dashboardRead = api->getJson(QString::fromLatin1(attendance::DashboardPath));
        auto treeRead = api->getJson(kTreePath);
        const Json dashboard = co_await std::move(dashboardRead);
        const Json tree = co_await std::move(treeRead);
        if (!self || !ticket) co_return;
        // The client is tested again because it can disappear during the awaits above; the
        // QPointer then turns null.
        if (!api) throw ApiException(0, QStringLiteral("未登录"));
        const QList<SyncQueueEntry> rows = co_await api->queueEntries();
        if (!self || !ticket) co_return;
        // Checked before any member is written, so a malformed answer leaves the previous
        // dashboard, locations and selection as they were and only sets the error.
        if (!dashboard.is_object()) throw ApiException(0, QStringLiteral("考勤数据格式不正确"));
        const qint64 siteId = m_session && m_session->user() ? m_session->user()->siteId : 0;
        QList<BusinessLocationOption> locations;
        const Json nodes = at(tree, "nodes");
        if (nodes.is_array()) {
            for (const Json &node : nodes) {
                const BusinessLocationOption option = BusinessLocationOption::fromJson(node);
                // A location is offered only when it belongs to the user's site, is active and
                // accessible, and supports attendance. Without a signed-in user the site is taken
                // as 0.
                if (option.siteId == siteId && option.active && option.accessible
                    && option.supports(QStringLiteral("attendance")))
                    locations.append(option);
            }
        }
        // Has to be stored before listOf() is called below, because that reads m_dashboard and
        // would otherwise return the pending scans of the previous load.
        m_dashboard = dashboard;
        m_locations = locations;
        QList<qint64> pending;
        for (const Json &scan : listOf("pendingConfirmations")) {
            const Json id = at(scan, "id");
            if (id.is_number_integer()) pending.append(id.get<qint64>());
        }
        // Both sets are rebuilt from the queue on every successful load, so an entry that has left
        // the queue no longer blocks its scans.
        m_waiting.clear();
        m_waitingRows.clear();
        for (const SyncQueueEntry &row : rows) {
            // The queue holds entries of other features too; only posts to the decision path with
            // an object as body concern this page.
            if (row.path != QLatin1String(attendance::DecisionPath) || !row.body || !row.body->is_object()) continue;
            m_waitingRows.add(row);
            // One queued decision can cover several scans, so the row is filed under each of its
            // scan ids. That lets the card of a single scan find the failure of the decision it
            // belongs to.
            for (const Json &id : at(*row.body, "scanIds")) {
                if (!id.is_number_integer()) continue;
                m_waiting.insert(id.get<qint64>());
                m_waitingRows.add(row, id.get<qint64>());
            }
        }
        // Drops selected ids that can no longer be decided. With 5, 7 and 9 selected, 5 and 7
        // still pending and 7 waiting in the queue, only 5 remains. Without this the next decision
        // would send ids that the page no longer offers.
        m_selected.removeIf([&](qint64 id) { return !pending.contains(id) || m_waiting.contains(id); });
    } catch (...) {
        if (self && ticket) m_error = failureText(std::current_exception());
    }
    // An outdated load must leave before this point: clearing m_loading here would remove the
    // spinner of the newer load that is still running.
    if (!self || !ticket) co_return;
    m_loading = false;
    rebuild();
}

// Asks for a location and, for a routine code, a punch type, registers the session and then shows
// the code. The record is complete before it is sent, token included, so the code can be shown
// even when the post is only queued.
QCoro::Task<> AttendanceQrPage::issue(bool randomCheck)
{
    PageGuard self(this);
    const Json assigned = assignment();
    if (assigned.is_null()) {
        toast(QStringLiteral("当前账号没有有效班组和班次，请先完成人员调动或排班"));
        co_return;
    }
    const Json ownLocation = at(assigned, "locationId");
    std::optional<qint64> locationId;
    if (ownLocation.is_number_integer()) locationId = ownLocation.get<qint64>();
    auto *dialog = new detail::IssueAttendanceDialog(randomCheck, m_locations, locationId);
    // The result function copies the choice into plain values, so nothing after the await needs
    // the dialog. An invalid QVariant stands for a cancelled dialog and ends the coroutine below.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [dialog](int) {
        const auto &choice = dialog->choice();
        if (!choice) return QVariant();
        return QVariant(QVariantList{choice->punchType, choice->locationId, choice->locationName});
    });
    const QVariant result = co_await std::move(shown);
    if (!self || !result.isValid()) co_return;
    const QVariantList chosen = result.toList();
    QPointer<ApiClient> api = m_api;
    if (!api || !m_session) co_return;

    // Start and expiry of the session come from the same clock that is handed to the display page,
    // so its countdown agrees with the record.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_ids.clock()->nowMillis(), Qt::UTC);
    const qint64 siteId = m_session->user() ? m_session->user()->siteId : 0;
    attendance::IssueChoice choice{chosen.at(0).toString(), Json(chosen.at(1).toLongLong()),
                                   Json(toStd(chosen.at(2).toString()))};
    // Team, shift and supervisor are read from m_dashboard at this moment, after the dialog has
    // closed.
    Json record = attendance::sessionRecord(m_dashboard, siteId, m_session->userId(), randomCheck, choice,
                                            attendance::clientId(m_ids, QStringLiteral("attendance-session")),
                                            attendance::randomToken(*m_random), now);
    bool offline = false;
    try {
        const Json answer = co_await api->postJson(QString::fromLatin1(attendance::SessionsPath),
                                                   attendance::sessionBody(record));
        if (answer.is_object())
            for (auto it = answer.begin(); it != answer.end(); ++it) record[it.key()] = it.value();
    } catch (const OfflineQueuedException &) {
        // Queued offline still leads to the display page; only its strip differs. Other failures
        // end here with a message and no code is shown.
        offline = true;
    } catch (...) {
        if (self) toast(failureText(std::current_exception()));
        co_return;
    }
    if (!self) co_return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    // The await lasts until the display page is closed, so the reload picks up what happened while
    // the code was on show.
    co_await navigator->push(new detail::AttendanceQrDisplayPage(record, offline, m_ids.clock()));
    if (self) co_await load();
}

namespace {

// The note asked for before a decision; closes with the trimmed text.
class DecisionDialog : public KitDialog {
public:
    explicit DecisionDialog(bool approved)
        : KitDialog(KitIcons::Shape::FactCheck, 40, QColor(approved ? Theme::BrandBlue : Red),
                    approved ? QStringLiteral("确认现场打卡") : QStringLiteral("驳回现场打卡"))
    {
        setObjectName(QStringLiteral("attendanceDecisionDialog"));
        contentLayout()->addWidget(
            text(approved ? QStringLiteral("确认备注（选填）") : QStringLiteral("驳回原因（建议填写）"), 13, 600));
        m_note = new QPlainTextEdit;
        m_note->setObjectName(QStringLiteral("attendanceDecisionNote"));
        // The field's height follows the font: at least two lines and at most four, with 16 pixels
        // added for the frame and the inner margins.
        const int line = m_note->fontMetrics().lineSpacing();
        m_note->setMinimumHeight(line * 2 + 16);
        m_note->setMaximumHeight(line * 4 + 16);
        contentLayout()->addWidget(m_note);
        contentLayout()->addWidget(text(QStringLiteral("请认真核对人员、班组和现场情况"), 12, 400, Theme::Muted));
        QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("attendanceDecisionCancel"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *submit = addButton(QStringLiteral("提交"), ButtonVariant::Filled, QStringLiteral("attendanceDecisionSubmit"));
        connect(submit, &QPushButton::clicked, this, &QDialog::accept);
    }
    // Trimmed, so a note of spaces counts as empty. The note is optional, and an empty one is
    // still an accepted dialog.
    QString note() const { return m_note->toPlainText().trimmed(); }

private:
    QPlainTextEdit *m_note;
};

} // namespace

// Approves or rejects the selected scans in one post. The selection is cleared here only when the
// post succeeds: after a queued post the closing load() drops the ids as waiting, and after a
// failure the ids that are still pending stay ticked for another try.
QCoro::Task<> AttendanceQrPage::decide(bool approved)
{
    PageGuard self(this);
    if (m_selected.isEmpty()) {
        toast(QStringLiteral("请先选择需要确认的属地员工"));
        co_return;
    }
    auto *dialog = new DecisionDialog(approved);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [dialog](int code) {
        // Acceptance is carried by the validity of the QVariant and not by the text: an empty note
        // is still valid and goes ahead, while cancelling gives an invalid one.
        return code == QDialog::Accepted ? QVariant(dialog->note()) : QVariant();
    });
    const QVariant result = co_await std::move(shown);
    if (!self || !result.isValid()) co_return;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    // Redraws the page with its action buttons disabled, so a second decision cannot be started
    // while this one is being sent.
    setBusy(true);
    Json ids = Json::array();
    for (qint64 id : m_selected) ids.push_back(id);
    Json body = Json::object();
    body["scanIds"] = ids;
    body["approved"] = approved;
    body["note"] = toStd(result.toString());
    // A queued decision names the people it decides on. No read shows which decision a scan got
    // or who made it (decided scans only leave the pending list), so a refused replay after an
    // attempt that may have been applied is left to the user.
    QStringList names;
    // The names are looked up in the pending list now, while m_dashboard still holds these scans;
    // the body itself carries only ids.
    for (const Json &scan : listOf("pendingConfirmations"))
        if (const Json id = at(scan, "id"); id.is_number_integer() && m_selected.contains(id.get<qint64>()))
            names.append(str(scan, "employeeName"));
    body = namedForQueue(RecordCheck::unshown(QString::fromLatin1(attendance::DashboardPath)).attachTo(std::move(body)),
                         ListText::joinActive(names));
    try {
        co_await api->postJson(QString::fromLatin1(attendance::DecisionPath), body);
        if (self) {
            toast(approved ? QStringLiteral("所选打卡已确认生效") : QStringLiteral("所选打卡已驳回"));
            m_selected.clear();
        }
    } catch (const OfflineQueuedException &) {
        if (self) toast(QStringLiteral("确认结果已离线保存，联网后自动同步"));
    } catch (...) {
        if (self) toast(failureText(std::current_exception()));
    }
    if (!self) co_return;
    // Comes before the reload, so the page that load() draws at its end has its buttons enabled
    // again.
    setBusy(false);
    co_await load();
}

// Takes a pasted code, tests it against the user's own assignment and posts it. A code that fails
// the local test is not sent and not queued, and the user sees the reason at once, even offline.
QCoro::Task<> AttendanceQrPage::scan()
{
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant entered = co_await navigator->push(new detail::AttendanceScannerPage);
    if (!self) co_return;
    const QString text = entered.toString();
    // Leaving the page without submitting gives no text, which ends the scan without a message.
    if (text.isEmpty()) co_return;
    const qint64 siteId = m_session && m_session->user() ? m_session->user()->siteId : 0;
    if (const std::optional<QString> refusal = attendance::scanRefusal(text, assignment(), siteId)) {
        toast(*refusal);
        co_return;
    }
    QPointer<ApiClient> api = m_api;
    if (!api || !m_session) co_return;
    setBusy(true);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_ids.clock()->nowMillis(), Qt::UTC);
    const Json body = attendance::scanBody(text, attendance::clientId(m_ids, QStringLiteral("attendance-scan")),
                                           m_session->userId(), now);
    try {
        const Json answer = co_await api->postJson(QString::fromLatin1(attendance::ScansPath), body);
        // Thrown inside the try so that a malformed answer reaches the same handler as a failed
        // post and is shown as a message.
        if (!answer.is_object()) throw ApiException(0, QStringLiteral("服务器返回的数据格式不正确"));
        if (self)
            toast(str(answer, "status") == QLatin1String("PENDING_CONFIRMATION")
                      ? QStringLiteral("扫码成功，已推送给中方现场负责人确认")
                      : QStringLiteral("扫码成功，本次打卡已生效"));
    } catch (const OfflineQueuedException &) {
        // The record is already in the queue at this point, so the user is told it will be
        // synchronised and need not scan again.
        if (self) toast(QStringLiteral("当前无网，扫码记录已保存在本机；联网后会自动核对并同步"));
    } catch (...) {
        if (self) toast(failureText(std::current_exception()));
    }
    if (!self) co_return;
    setBusy(false);
    co_await load();
}

// Draws one of three states: the spinner while loading, the error card, or the full content. The
// new tree is finished before it replaces the old one, and the widgets are not reused, so nothing
// may keep a pointer to a widget inside the content across a rebuild.
void AttendanceQrPage::rebuild()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("attendanceContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 14, 16, 24);
    layout->setSpacing(12);
    if (m_loading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("attendanceLoading"));
        // A range from 0 to 0 makes the bar run without a percentage, since the progress of a load
        // is not known.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(160);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (m_error) {
        layout->addWidget(card(raw(*m_error, 14, 400, Red, QStringLiteral("attendanceError")), QStringLiteral("attendanceErrorCard")));
    } else {
        layout->addWidget(identityCard());
        layout->addWidget(assignmentCard());
        if (at(m_dashboard, "randomChallenge").is_object()) layout->addWidget(challengeCard());
        // primaryActions() returns null when the user may neither issue nor scan, and then no
        // empty row is added.
        if (QWidget *actions = primaryActions()) layout->addWidget(actions);
        if (flag("canConfirm")) layout->addWidget(confirmationSection());
        layout->addWidget(scanHistory());
    }
    layout->addStretch(1);
    // Has to look at the old content before it is taken out, because the focus is lost with it.
    // restore() then works on the new tree once that is in place.
    const FocusCarry focus(m_area->widget());
    // rebuild() can be called from a signal of a checkbox or button inside the old content.
    // setWidget() would delete that content at once, with its handler still running, so it is
    // taken out first and deleted later from the event loop. On the first call there is no old
    // widget.
    QWidget *old = m_area->takeWidget();
    m_area->setWidget(content);
    if (old) old->deleteLater();
    focus.restore(content);
    Q_EMIT stateChanged();
}

QWidget *AttendanceQrPage::identityCard()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Only LOCAL is tested, so a missing or different origin gets the other icon and label.
    const bool local = str(m_dashboard, "workforceOrigin") == QLatin1String("LOCAL");
    layout->addWidget(icon(local ? AppIcons::pixmap(AppIcons::Shape::Account, 32, QColor(Orange))
                                 : FieldIcons::pixmap(FieldIcons::Shape::Shield, 32, QColor(Theme::BrandBlue))));
    auto *lines = column();
    const QString name = m_session && m_session->user() ? m_session->user()->displayName : QString();
    // Record values and the separator carry true in these pairs, and wording from the interface
    // carries false. The other mixed lines on this page follow the same pattern.
    lines->layout()->addWidget(mixedLine({{name, true}, {QStringLiteral(" · "), true},
                                          {local ? QStringLiteral("属地人员") : QStringLiteral("中方人员"), false}},
                                         16, 700, Theme::Ink, QStringLiteral("attendanceIdentityName")));
    const QString kind = str(m_dashboard, "issuerKind");
    // The general text applies to users without a known issuer kind; the two kinds that can show
    // codes replace it.
    QString role = QStringLiteral("按本人班组和班次扫码考勤");
    if (kind == QLatin1String("CHINESE_SITE_WORKER"))
        role = QStringLiteral("承担现场负责人职责：可出示二维码并确认属地主管提交的考勤");
    else if (kind == QLatin1String("LOCAL_SUPERVISOR"))
        role = QStringLiteral("属地作业负责人可出示二维码；扫码结果需中方现场负责人确认");
    lines->layout()->addWidget(text(role, 13, 400, Theme::Muted, QStringLiteral("attendanceIdentityRole")));
    layout->addWidget(lines, 1);
    return card(row, QStringLiteral("attendanceIdentityCard"));
}

QWidget *AttendanceQrPage::assignmentCard()
{
    const Json a = assignment();
    // Both outcomes carry the same card name, so the card can be found by that name whether or not
    // there is an assignment.
    if (a.is_null())
        return card(text(QStringLiteral("尚未排入班组和班次。非本班扫码一律无效，请先在人事中提交人员调动。"), 14, 600, Red,
                         QStringLiteral("attendanceNoAssignment")),
                    QStringLiteral("attendanceAssignmentCard"));
    auto *lines = column();
    lines->layout()->addWidget(text(QStringLiteral("当前排班"), 13, 400, Theme::Muted));
    lines->layout()->addWidget(mixedLine({{str(a, "teamName"), true}, {QStringLiteral(" · "), true},
                                          {attendance::shiftLabel(str(a, "shiftCode")), false}},
                                         16, 700, Theme::Ink, QStringLiteral("attendanceAssignmentTeam")));
    // Tested as JSON and not through str(), because str() turns null into empty text and the
    // placeholder for a missing supervisor could not be chosen.
    const Json supervisor = at(a, "supervisorName");
    lines->layout()->addWidget(mixedLine({{QStringLiteral("负责人："), false},
                                          supervisor.is_null() ? std::pair{QStringLiteral("暂未指定"), false}
                                                               : std::pair{str(a, "supervisorName"), true}},
                                         13, 400, Theme::Muted, QStringLiteral("attendanceAssignmentSupervisor")));
    return card(lines, QStringLiteral("attendanceAssignmentCard"));
}

QWidget *AttendanceQrPage::challengeCard()
{
    const Json challenge = at(m_dashboard, "randomChallenge");
    const Json passed = at(challenge, "passedByCurrentUser");
    const bool active = str(challenge, "status") == QLatin1String("ACTIVE");
    QRgb colour = Amber;
    QString title = QStringLiteral("今日会随机要求一次现场打卡");
    QPixmap pixmap = AppIcons::pixmap(AppIcons::Shape::ScheduleSend, 28, QColor(Amber));
    // Having passed takes precedence over an active challenge for the colour, the title and the
    // icon, so a user who is done no longer sees the red warning while the challenge is still
    // running.
    if (passed.is_boolean() && passed.get<bool>()) {
        colour = Green;
        title = QStringLiteral("今日随机核验已完成");
        pixmap = AppIcons::pixmap(AppIcons::Shape::CloudDone, 28, QColor(Green));
    } else if (active) {
        colour = Red;
        title = QStringLiteral("今日随机核验已触发");
        pixmap = AppIcons::pixmap(AppIcons::Shape::Error, 28, QColor(Red));
    }
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(icon(pixmap));
    auto *lines = column();
    lines->layout()->addWidget(text(title, 15, 700, colour, QStringLiteral("attendanceChallengeTitle")));
    lines->layout()->addWidget(text(active ? QStringLiteral("请在 10 分钟有效期内完成同班扫码")
                                           : QStringLiteral("触发时间保密，系统只在开始后提醒"),
                                    13, 400, Theme::Muted, QStringLiteral("attendanceChallengeHint")));
    layout->addWidget(lines, 1);
    // Depends on the active state and the right to issue, not on the user's own pass, so an issuer
    // who has already passed can still show the code to the team.
    if (active && flag("canIssue")) {
        auto *issueCheck = button(QStringLiteral("出示核验码"), ButtonVariant::Filled, QStringLiteral("attendanceChallengeIssueButton"));
        issueCheck->setEnabled(!m_busy);
        connect(issueCheck, &QPushButton::clicked, this, [this] { startDetached(issue(true)); });
        layout->addWidget(issueCheck);
    }
    // The background is a brighter shade of the title colour, so the card and its title change
    // together with the state.
    return card(row, QStringLiteral("attendanceChallengeCard"), QColor(colour).lighter(190).rgba());
}

QWidget *AttendanceQrPage::primaryActions()
{
    const bool canIssue = flag("canIssue");
    const bool canScan = flag("canScan");
    // Null tells rebuild() to leave the row out; with only one of the two rights, the single
    // button takes the full width.
    if (!canIssue && !canScan) return nullptr;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("attendancePrimaryActions"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (canIssue) {
        auto *b = button(QStringLiteral("出示打卡码"), ButtonVariant::Filled, QStringLiteral("attendanceIssueButton"));
        b->setIcon(FieldIcons::icon(FieldIcons::Shape::QrCode, 22, Qt::white));
        b->setMinimumHeight(64);
        b->setEnabled(!m_busy);
        connect(b, &QPushButton::clicked, this, [this] { startDetached(issue(false)); });
        layout->addWidget(b, 1);
    }
    if (canScan) {
        auto *b = button(QStringLiteral("扫一扫打卡"), ButtonVariant::Outlined, QStringLiteral("attendanceScanButton"));
        b->setIcon(FieldIcons::icon(FieldIcons::Shape::QrScanner, 22, QColor(Theme::BrandBlue)));
        b->setMinimumHeight(64);
        b->setEnabled(!m_busy);
        connect(b, &QPushButton::clicked, this, [this] { startDetached(scan()); });
        layout->addWidget(b, 1);
    }
    return row;
}

// Lists the scans that wait for this user's decision, with a select-all button, and above them the
// queued decisions that failed for scans no longer listed. Its handlers change m_selected and call
// rebuild(), so labels and ticks are worked out again from that one list.
QWidget *AttendanceQrPage::confirmationSection()
{
    auto *section = column(10);
    section->setObjectName(QStringLiteral("attendanceConfirmationSection"));
    const QList<Json> pending = listOf("pendingConfirmations");
    // Scans whose decision waits in the queue are not offered again.
    QList<qint64> selectable;
    for (const Json &scan : pending) {
        const Json id = at(scan, "id");
        if (id.is_number_integer() && !m_waiting.contains(id.get<qint64>())) selectable.append(id.get<qint64>());
    }
    auto *head = new QWidget;
    auto *headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(0, 6, 0, 0);
    headLayout->addWidget(text(QStringLiteral("待我确认"), 17, 700), 1);
    if (!selectable.isEmpty()) {
        // Comparing the sizes is enough only as long as m_selected holds nothing but selectable
        // ids. load() keeps to that by dropping those that left the list or are waiting.
        const bool all = m_selected.size() == selectable.size();
        auto *toggle = button(all ? QStringLiteral("取消全选") : QStringLiteral("全选"), ButtonVariant::Text,
                              QStringLiteral("attendanceSelectAllButton"));
        // The list is captured by value because the local variable is gone when the button is
        // clicked. The next rebuild creates a new button with a fresh copy.
        connect(toggle, &QPushButton::clicked, this, [this, all, selectable] {
            if (all) {
                m_selected.clear();
            } else {
                for (qint64 id : selectable)
                    if (!m_selected.contains(id)) m_selected.append(id);
            }
            rebuild();
        });
        headLayout->addWidget(toggle);
    }
    section->layout()->addWidget(head);
    // A failed decision on scans that another supervisor decided meanwhile (they left the
    // pending list) still shows, with its retry and discard.
    QSet<qint64> listed;
    for (const Json &scan : pending)
        if (const Json id = at(scan, "id"); id.is_number_integer()) listed.insert(id.get<qint64>());
    QList<QList<qint64>> shownRows;
    QList<qint64> waitingIds(m_waiting.cbegin(), m_waiting.cend());
    // Sorting gives the cards a fixed order from one rebuild to the next, which the set itself
    // does not promise, and places a shared failure under its lowest id.
    std::sort(waitingIds.begin(), waitingIds.end());
    for (const qint64 id : std::as_const(waitingIds)) {
        const std::optional<QueuedFailure> failure = m_waitingRows.failure(id);
        // Three cases are skipped: a scan still in the list shows its failure on its own card, a
        // waiting decision that has not failed needs no notice, and a failure already shown is not
        // repeated. If one failed decision covers scans 4 and 6, both give the same rowIds, so
        // only 4 gets a card.
        if (listed.contains(id) || !failure || shownRows.contains(failure->rowIds)) continue;
        shownRows.append(failure->rowIds);
        section->layout()->addWidget(card(QueuedActionNotice::create(m_api, QString(), failure,
                                                                     QStringLiteral("attendanceDecidedFailed_%1").arg(id)),
                                          QStringLiteral("attendanceDecidedFailedCard_%1").arg(id)));
    }
    // Returns after the failure cards and before the two decision buttons, so failed decisions
    // stay visible even when there is nothing left to decide.
    if (pending.isEmpty()) {
        section->layout()->addWidget(card(text(QStringLiteral("暂无属地主管出码后等待确认的打卡"), 14, 400, Theme::Muted),
                                          QStringLiteral("attendanceNoPending")));
        return section;
    }
    for (const Json &scan : pending) {
        const Json idValue = at(scan, "id");
        const qint64 id = idValue.is_number_integer() ? idValue.get<qint64>() : 0;
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *check = new QCheckBox;
        check->setObjectName(QStringLiteral("attendancePendingCheck_%1").arg(id));
        // The tick is set before the signal is connected. The other way round, drawing a ticked
        // box would fire the handler, which calls rebuild() in the middle of a rebuild.
        check->setChecked(m_selected.contains(id));
        // A waiting scan stays visible but cannot be ticked, since a decision on it is already in
        // the queue.
        check->setEnabled(!m_waiting.contains(id));
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on && !m_selected.contains(id)) m_selected.append(id);
            if (!on) m_selected.removeAll(id);
            // Needed so that the select-all button gets its new wording. It replaces the checkbox
            // whose signal is being handled, which works because rebuild() defers the deletion.
            rebuild();
        });
        layout->addWidget(check, 0, Qt::AlignTop);
        auto *lines = column(2);
        lines->layout()->addWidget(mixedLine({{str(scan, "employeeName"), true}, {QStringLiteral(" · "), true},
                                              {attendance::punchLabel(str(scan, "punchType")), false}},
                                             15, 700, Theme::Ink));
        lines->layout()->addWidget(mixedLine({{str(scan, "teamName"), true}, {QStringLiteral(" · "), true},
                                              {attendance::shiftLabel(str(scan, "shiftCode")), false}},
                                             13, 400, Theme::Muted));
        lines->layout()->addWidget(raw(attendance::timeText(at(scan, "clientScannedAt")), 13, 400, Theme::Muted));
        // The same notice covers both cases: while the decision only waits, the failure is empty
        // and the saved text is given; after a refusal the failure comes along too.
        if (m_waiting.contains(id))
            lines->layout()->addWidget(QueuedActionNotice::create(m_api, QStringLiteral("处理结果已保存，等待同步"),
                                                                  m_waitingRows.failure(id),
                                                                  QStringLiteral("attendancePendingWaiting_%1").arg(id)));
        layout->addWidget(lines, 1);
        section->layout()->addWidget(card(row, QStringLiteral("attendancePendingCard_%1").arg(id)));
    }
    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    auto *reject = button(QStringLiteral("驳回所选"), ButtonVariant::Outlined, QStringLiteral("attendanceRejectButton"));
    auto *confirm = button(QStringLiteral("确认所选"), ButtonVariant::Filled, QStringLiteral("attendanceConfirmButton"));
    // The buttons stay enabled without a selection; decide() answers that case with a message
    // asking the user to select someone.
    reject->setEnabled(!m_busy);
    confirm->setEnabled(!m_busy);
    connect(reject, &QPushButton::clicked, this, [this] { startDetached(decide(false)); });
    connect(confirm, &QPushButton::clicked, this, [this] { startDetached(decide(true)); });
    buttonRow->addWidget(reject, 1);
    buttonRow->addWidget(confirm, 1);
    section->layout()->addWidget(buttons);
    return section;
}

// Shows today's own scans in the order of the dashboard's list. A scan that still waits for
// confirmation keeps the default orange icon, and so does a status this code does not know, whose
// code then appears as its label.
QWidget *AttendanceQrPage::scanHistory()
{
    auto *section = column(10);
    section->setObjectName(QStringLiteral("attendanceHistory"));
    section->layout()->addWidget(text(QStringLiteral("我的今日记录"), 17, 700));
    const QList<Json> scans = listOf("myTodayScans");
    if (scans.isEmpty()) {
        section->layout()->addWidget(card(text(QStringLiteral("今天还没有扫码记录"), 14, 400, Theme::Muted),
                                          QStringLiteral("attendanceNoHistory")));
        return section;
    }
    for (const Json &scan : scans) {
        const QString status = str(scan, "status");
        QPixmap pixmap = AppIcons::pixmap(AppIcons::Shape::ScheduleSend, 24, QColor(Orange));
        if (status == QLatin1String("CONFIRMED")) pixmap = AppIcons::pixmap(AppIcons::Shape::CloudDone, 24, QColor(Green));
        else if (status == QLatin1String("REJECTED") || status == QLatin1String("INVALID"))
            pixmap = FieldIcons::pixmap(FieldIcons::Shape::Close, 24, QColor(Red));
        else if (status == QLatin1String("WAITING_SESSION"))
            pixmap = AppIcons::pixmap(AppIcons::Shape::CloudOff, 24, QColor(Theme::Muted));
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(icon(pixmap));
        auto *lines = column(2);
        lines->layout()->addWidget(mixedLine({{attendance::punchLabel(str(scan, "punchType")), false},
                                              {QStringLiteral(" · "), true},
                                              {attendance::statusLabel(status), false}},
                                             15, 700, Theme::Ink, QStringLiteral("attendanceHistoryTitle")));
        lines->layout()->addWidget(raw(str(scan, "resultMessage"), 13, 400, Theme::Muted));
        lines->layout()->addWidget(raw(attendance::timeText(at(scan, "clientScannedAt")), 13, 400, Theme::Muted));
        layout->addWidget(lines, 1);
        section->layout()->addWidget(card(row, QStringLiteral("attendanceHistoryRow")));
    }
    return section;
}

// ---------------------------------------------------------------------------------------------
// The issue dialog, the display and the scanner

namespace detail {

IssueAttendanceDialog::IssueAttendanceDialog(bool randomCheck, const QList<BusinessLocationOption> &locations,
                                             std::optional<qint64> locationId, QWidget *parent)
    : KitDialog(KitIcons::Shape::QrCode, 40, QColor(Theme::BrandBlue),
                randomCheck ? QStringLiteral("出示随机核验码") : QStringLiteral("出示现场打卡码"), parent),
      m_locations(locations)
{
    setObjectName(QStringLiteral("issueAttendanceDialog"));
    setMinimumWidth(420);
    // A random check has no punch type to choose, so the combo is not created and submit() has to
    // test m_punch before using it.
    if (!randomCheck) {
        contentLayout()->addWidget(text(QStringLiteral("打卡类型"), 13, 600));
        m_punch = new QComboBox;
        m_punch->setObjectName(QStringLiteral("issuePunchTypeCombo"));
        m_punch->addItem(attendance::punchLabel(QStringLiteral("CLOCK_IN")), QStringLiteral("CLOCK_IN"));
        m_punch->addItem(attendance::punchLabel(QStringLiteral("CLOCK_OUT")), QStringLiteral("CLOCK_OUT"));
        contentLayout()->addWidget(m_punch);
    }
    contentLayout()->addWidget(text(QStringLiteral("现场正式地点 *"), 13, 600));
    m_location = new QComboBox;
    m_location->setObjectName(QStringLiteral("issueLocationCombo"));
    m_location->setMinimumWidth(360);
    const QFontMetrics metrics(m_location->font());
    int preselect = -1;
    // One combo item is added per location in the same order, so the index of an item is also the
    // index into m_locations. submit() relies on this; sorting or filtering the combo alone would
    // pick the wrong place.
    for (int i = 0; i < locations.size(); ++i) {
        const BusinessLocationOption &option = locations.at(i);
        // Long paths are cut to 340 pixels to fit the combo's minimum width of 360, so the full
        // path goes into the tooltip.
        ComboItems::addRaw(m_location, metrics.elidedText(option.displayPath, Qt::ElideRight, 340), option.id);
        m_location->setItemData(i, option.displayPath, Qt::ToolTipRole);
        if (locationId && option.id == *locationId) preselect = i;
    }
    // The user's own location comes first. If it is not in the list, a single entry is chosen
    // because there is no alternative, and with several nothing is chosen.
    if (preselect < 0 && locations.size() == 1) preselect = 0;
    // Has to be set even when it is -1: a QComboBox selects its first item by itself when that is
    // added to an empty box, which would look like a deliberate choice of place.
    m_location->setCurrentIndex(preselect);
    contentLayout()->addWidget(m_location);
    contentLayout()->addWidget(
        text(QStringLiteral("二维码每 30 秒自动变化，有效期 10 分钟。只允许同班次、同负责人名下人员扫码。"), 12, 400, Theme::Muted,
             QStringLiteral("issueAttendanceNote")));
    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("issueCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *submit = addButton(QStringLiteral("生成二维码"), ButtonVariant::Filled, QStringLiteral("issueSubmitButton"));
    connect(submit, &QPushButton::clicked, this, &IssueAttendanceDialog::submit);
}

// Stores the choice and only then accepts, since the caller reads choice() when the dialog closes
// and takes an empty one as cancelled.
void IssueAttendanceDialog::submit()
{
    const int index = m_location->currentIndex();
    // Without a chosen location the dialog stays open and nothing is stored, so a code cannot be
    // issued without a place.
    if (index < 0 || index >= m_locations.size()) return;
    const BusinessLocationOption &location = m_locations.at(index);
    // Also the value for a random check, where it has no effect because sessionRecord() writes
    // RANDOM_CHECK instead.
    QString punch = QStringLiteral("CLOCK_IN");
    if (m_punch && m_punch->currentIndex() >= 0) punch = m_punch->currentData().toString();
    m_choice = Choice{punch, location.id, location.name};
    accept();
}

// Milliseconds between two ticks, shared by the class and read when a page is constructed; a
// change does not reach a page that is already open.
int AttendanceQrDisplayPage::tickMs = 1000;

// Builds the page once from the record; after that only the code, the countdown and the remaining
// time change. The record may hold values from the backend's answer, so the texts are read from it
// and not from the dashboard.
AttendanceQrDisplayPage::AttendanceQrDisplayPage(Json record, bool offline, std::shared_ptr<Clock> clock, QWidget *parent)
    : QWidget(parent), m_record(std::move(record)), m_clock(std::move(clock)), m_timer(new QTimer(this))
{
    pagekit::pageBackground(this, QStringLiteral("attendanceQrDisplayPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new OpsAppBar(attendance::punchLabel(str(m_record, "punchType")));
    setMixedAppBarSubtitle(bar, {MixedText::raw(str(m_record, "teamName")), MixedText::ui(QStringLiteral(" · ")),
                                 MixedText::ui(attendance::shiftLabel(str(m_record, "shiftCode")))});
    layout->addWidget(bar);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 16, 24, 24);
    bodyLayout->setSpacing(14);
    auto *strip = text(offline ? QStringLiteral("离线出码 · 联网后自动同步") : QStringLiteral("在线 · 出码记录已保存"), 14, 700,
                       offline ? 0xFF8A5300 : Green, QStringLiteral("attendanceQrStrip"));
    strip->setAlignment(Qt::AlignCenter);
    strip->setContentsMargins(12, 8, 12, 8);
    strip->setAutoFillBackground(true);
    strip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px;")
                             .arg(hex(offline ? 0xFF8A5300 : Green), offline ? QStringLiteral("#FFF3DC") : QStringLiteral("#E3F4E5")));
    bodyLayout->addWidget(strip);
    m_qr = new QrCodeView({}, QrSize);
    m_qr->setObjectName(QStringLiteral("attendanceQrCode"));
    bodyLayout->addWidget(m_qr, 0, Qt::AlignHCenter);
    m_countdown = text({}, 16, 700, Theme::Ink, QStringLiteral("attendanceQrCountdown"));
    m_countdown->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(m_countdown);
    m_remaining = text({}, 14, 400, Theme::Muted, QStringLiteral("attendanceQrRemaining"));
    m_remaining->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(m_remaining);
    // Read as JSON so that null can be told apart from text and gets the "not set" wording.
    const Json locationName = at(m_record, "locationName");
    QWidget *location = mixedLine({{QStringLiteral("地点："), false},
                                   locationName.is_null() ? std::pair{QStringLiteral("未设置"), false}
                                                          : std::pair{str(m_record, "locationName"), true}},
                                  14, 400, Theme::Ink, QStringLiteral("attendanceQrLocation"));
    bodyLayout->addWidget(location, 0, Qt::AlignHCenter);
    const Json required = at(m_record, "confirmationRequired");
    // A missing field or one that is not a boolean counts as no confirmation, and the text then
    // says that scans take effect directly.
    const bool confirm = required.is_boolean() && required.get<bool>();
    auto *rule = text(confirm ? QStringLiteral("属地主管出码：扫码后必须由中方现场负责人确认才生效")
                              : QStringLiteral("中方现场见证：同班属地人员扫码后直接生效"),
                      14, 600, confirm ? Orange : Blue, QStringLiteral("attendanceQrRule"));
    rule->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(rule);
    bodyLayout->addStretch(1);
    auto *end = button(QStringLiteral("结束出示"), ButtonVariant::Filled, QStringLiteral("attendanceQrEndButton"));
    end->setMinimumHeight(52);
    connect(end, &QPushButton::clicked, this, [this] {
        // Ends the await in issue(), which then reloads the attendance page.
        if (Navigator *navigator = Navigator::of(this)) navigator->pop();
    });
    bodyLayout->addWidget(end);
    layout->addWidget(body, 1);

    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, &AttendanceQrDisplayPage::tick);
    m_timer->start();
    // Fills the code and both texts at once instead of leaving them empty until the first timeout.
    // It writes to the three widgets, so it must come after they have been created.
    tick();
}

// Uses the time stored by the last tick and not a new reading, so the code belongs to the same
// instant as the countdown beside it.
QString AttendanceQrDisplayPage::payloadText() const
{
    return attendance::payload(m_record, m_nowMillis);
}

void AttendanceQrDisplayPage::tick()
{
    // The clock is read once per tick. With separate readings the code could still belong to one
    // bucket while the countdown already counts the next.
    m_nowMillis = m_clock->nowMillis();
    const QString text = payloadText();
    // The text changes only when the 30-second bucket does, so with a tick of one second the code
    // is redrawn about once in 30 ticks.
    if (text != m_qr->payload()) m_qr->setPayload(text);
    m_countdown->setText(
        TemplateText::fill(QStringLiteral("二维码 %1 秒后刷新"), attendance::refreshCountdown(m_nowMillis)));
    // A record without an expiry gives an empty string here, which does not parse and shows as no
    // time left.
    m_remaining->setText(attendance::remainingText(attendance::remainingSeconds(m_nowMillis, str(m_record, "expiresAt"))));
}

// The pasted text is the result of this page: it goes back through pop() to scan(), which checks
// and posts it. Nothing is validated here beyond being non-empty.
AttendanceScannerPage::AttendanceScannerPage(QWidget *parent) : QWidget(parent)
{
    pagekit::pageBackground(this, QStringLiteral("attendanceScannerPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("输入打卡码"), QStringLiteral("电脑端粘贴现场动态二维码内容")));
    auto *inner = column(12);
    inner->layout()->setContentsMargins(4, 4, 4, 4);
    auto *qr = new QLabel;
    qr->setPixmap(FieldIcons::pixmap(FieldIcons::Shape::QrScanner, 56, QColor(Theme::BrandBlue)));
    qr->setAlignment(Qt::AlignCenter);
    inner->layout()->addWidget(qr);
    auto *heading = text(QStringLiteral("电脑端考勤核验"), 18, 700);
    heading->setAlignment(Qt::AlignCenter);
    inner->layout()->addWidget(heading);
    auto *explanation = text(QStringLiteral("手机端负责现场扫码；电脑端可粘贴完整二维码内容，用于值班室或异常补录核验。"), 13, 400, Theme::Muted);
    explanation->setAlignment(Qt::AlignCenter);
    inner->layout()->addWidget(explanation);
    auto *labelRow = new QWidget;
    auto *labelLayout = new QHBoxLayout(labelRow);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    auto *paste = new QLabel;
    paste->setPixmap(KitIcons::pixmap(KitIcons::Shape::FactCheck, 18, QColor(Theme::Muted)));
    labelLayout->addWidget(paste);
    labelLayout->addWidget(text(QStringLiteral("现场动态二维码内容"), 13, 600), 1);
    inner->layout()->addWidget(labelRow);
    m_field = new QPlainTextEdit;
    m_field->setObjectName(QStringLiteral("attendanceScannerField"));
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setMinimumHeight(line * 2 + 16);
    m_field->setMaximumHeight(line * 4 + 16);
    inner->layout()->addWidget(m_field);
    auto *submit = button(QStringLiteral("提交核验"), ButtonVariant::Filled, QStringLiteral("attendanceScannerSubmit"));
    connect(submit, &QPushButton::clicked, this, [this] {
        const QString entered = m_field->toPlainText().trimmed();
        // An empty field leaves the page open, so a non-empty result reaches scan() only when
        // something was entered.
        if (entered.isEmpty()) return;
        if (Navigator *navigator = Navigator::of(this)) navigator->pop(entered);
    });
    inner->layout()->addWidget(submit);
    auto *box = card(inner, QStringLiteral("attendanceScannerCard"));
    box->setMaximumWidth(560);
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(16, 24, 16, 24);
    auto *centred = new QHBoxLayout;
    // The card takes the width first, up to its maximum of 560 pixels, and what is left over goes
    // to the stretches on both sides, which keeps it centred in a wide window.
    centred->addStretch(0);
    centred->addWidget(box, 1);
    centred->addStretch(0);
    holderLayout->addLayout(centred);
    holderLayout->addStretch(1);
    layout->addWidget(holder, 1);
}

} // namespace detail

} // namespace tavik
