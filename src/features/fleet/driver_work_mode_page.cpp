/*
 * Shows the driver work page in three tabs for one of three roles and sends the work events: start
 * and end of work, loads, hauls and scanned checks. Tasks and vehicles come from the overview
 * handed to the constructor, while load() reads the workspace with sessions, events and wage. An
 * action coroutine checks its state, sets m_busy and posts; an event that is reported as queued
 * leaves a local row in m_activities. The tabs keep no state of their own: rebuild() makes them
 * again from the members, so a change of state shows only after it has run. At the start load()
 * must finish before restorePending(), which builds on the work state found there.
 */
#include "features/fleet/driver_work_mode_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "core/time/iso_time.h"
#include "features/fleet/fleet_rules.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/navigation_destination.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/focus_return.h"
#include "widgets/app_icons.h"
#include "widgets/field_icons.h"
#include "widgets/focus_carry.h"
#include "widgets/kit_dialog.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/page_kit.h"
#include "widgets/paste_scanner_page.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/qr_code_view.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

using driverwork::LocalActivity;

namespace {

// Only this path is read, by load(). The five below are posted to, and a post to them may end in
// OfflineQueuedException, which the callers treat as accepted for later and not as a failure.
const QString kWorkspacePath = QStringLiteral("/api/v1/field-operations/driver-workspace");
const QString kSessionsPath = QStringLiteral("/api/v1/field-operations/driver-work-sessions");
const QString kEndPath = QStringLiteral("/api/v1/field-operations/driver-work-sessions/end");
const QString kLoadsPath = QStringLiteral("/api/v1/field-operations/driver-load-events");
const QString kHaulsPath = QStringLiteral("/api/v1/field-operations/driver-haul-events");
const QString kVerifyPath = QStringLiteral("/api/v1/field-operations/driver-haul-events/verify");

constexpr QRgb ErrorRed = 0xFFB3261E;
constexpr QRgb StatusGreen = 0xFF2E7D32;
constexpr QRgb StatusOrange = 0xFFF57C00;
constexpr QRgb StatusBlue = 0xFF2479F2;
constexpr int QrSize = 285;

using pagekit::button;
using pagekit::hex;
using pagekit::mixedLine;
using pagekit::raw;
using pagekit::text;

// The order of the tests decides for texts that hold several words: "本机有效·待同步" contains both "有效"
// and "待" and turns green because the first test wins, while "离线待同步" has only "待" and turns
// orange. A text with none of the words is blue.
QColor statusColour(const QString &status)
{
    if (status.contains(QStringLiteral("有效")) || status.contains(QStringLiteral("匹配"))) return QColor(StatusGreen);
    if (status.contains(QStringLiteral("待"))) return QColor(StatusOrange);
    return QColor(StatusBlue);
}

// The layout is a QVBoxLayout by construction, and callers cast content->layout() to it with
// static_cast, so another layout type here would break them. Bodies of cards pass {} as margins,
// which means zero on all four sides, so only the outer column of a tab is inset.
QWidget *column(QWidget *parent = nullptr, int spacing = 12, const QMargins &margins = {16, 14, 16, 20})
{
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return w;
}

// The confirmation before ending work with rows still waiting.
class EndWorkDialog : public KitDialog {
public:
    // The pending number only fills the sentence. The answer travels as the dialog's result code,
    // which confirmEndWithPending() turns into a bool.
    explicit EndWorkDialog(qint64 pending)
        : KitDialog(KitIcons::Shape::FactCheck, 40, QColor(Theme::CautionAmber), QStringLiteral("仍有数据待同步"))
    {
        setObjectName(QStringLiteral("endWorkDialog"));
        auto *body = new Text(
            TemplateText::fill(
                QStringLiteral("本机还有 %1 条记录未上传。可以结束工作，记录不会丢失，联网后仍会继续同步。"),
                pending),
            this);
        body->setObjectName(QStringLiteral("endWorkDialogText"));
        body->setWordWrap(true);
        Theme::setTextSize(body, 14);
        contentLayout()->addWidget(body);
        QPushButton *no = addButton(QStringLiteral("先不结束"), ButtonVariant::Text, QStringLiteral("endWorkCancelButton"));
        connect(no, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *yes = addButton(QStringLiteral("确认结束"), ButtonVariant::Filled, QStringLiteral("endWorkConfirmButton"));
        connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    }
};

// The haul QR display, a full-window page: title row with a close icon, the code on white, the
// visible code, one line and the button. Only the icon and the button close it.
class HaulQrDisplay : public QWidget {
public:
    // The offline flag is taken once, when the page is made, and picks the hint: the orange note
    // that the code was made offline, or the request to scan within 10 minutes. A later change of
    // the connection does not alter an open display.
    HaulQrDisplay(const QString &payload, const QString &code, bool offline)
    {
        setObjectName(QStringLiteral("haulQrDisplay"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#haulQrDisplay { background: white; }"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 18, 24, 28);
        layout->setSpacing(16);
        auto *titleRow = new QHBoxLayout;
        titleRow->addWidget(text(QStringLiteral("请核对员扫码"), 20, 800, Theme::Ink, QStringLiteral("haulQrTitle")), 1);
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("haulQrCloseButton"));
        close->setAutoRaise(true);
        close->setIcon(FieldIcons::icon(FieldIcons::Shape::Close, 24, QColor(Theme::Ink)));
        Tooltip::set(close, QStringLiteral("关闭"));
        close->setIconSize(QSize(24, 24));
        connect(close, &QToolButton::clicked, this, &HaulQrDisplay::finish);
        titleRow->addWidget(close);
        layout->addLayout(titleRow);
        layout->addStretch(1);
        auto *qr = new QrCodeView(payload, QrSize);
        qr->setObjectName(QStringLiteral("haulQrCode"));
        layout->addWidget(qr, 0, Qt::AlignHCenter);
        auto *codeLabel = raw(code, 28, 800, Theme::Ink, QStringLiteral("haulQrVisibleCode"));
        codeLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(codeLabel);
        auto *hint = offline ? text(QStringLiteral("离线二维码已生成 · 记录不会丢失"), 14, 600, StatusOrange)
                             : text(QStringLiteral("请在开始运载后 10 分钟内扫码"), 14, 400, Theme::Muted);
        hint->setObjectName(QStringLiteral("haulQrHint"));
        hint->setAlignment(Qt::AlignCenter);
        layout->addWidget(hint);
        layout->addStretch(1);
        auto *done = button(QStringLiteral("扫码完成，继续工作"), ButtonVariant::Filled, QStringLiteral("haulQrDoneButton"));
        done->setMinimumHeight(54);
        connect(done, &QPushButton::clicked, this, &HaulQrDisplay::finish);
        layout->addWidget(done);
    }

protected:
    // The back key and the navigator's back action do not close it.
    void closeEvent(QCloseEvent *event) override
    {
        // Only finish() sets the flag, so a close event from elsewhere is ignored and the code
        // stays visible until the driver dismisses it on purpose.
        if (m_finishing) event->accept();
        else event->ignore();
    }

private:
    // The flag must be set before pop(): a close event that arrives during the pop would otherwise
    // be refused by closeEvent().
    void finish()
    {
        m_finishing = true;
        if (Navigator *navigator = Navigator::of(this)) navigator->pop();
    }

    bool m_finishing = false;
};

// Load mode gets its own text because there the excavator is locked and the truck may change with
// each load; in the other modes vehicle and task are both announced as locked.
QString startedWorkMessage(const QString &mode)
{
    if (mode == QLatin1String(driverwork::LoadRole)) return QStringLiteral("已开始工作：挖机已锁定，每装一车可更换被装车辆");
    return QStringLiteral("已开始工作，车辆和任务已锁定");
}

// Label of an offline start in load mode, where the shift belongs to the machine and not to a
// task. Excavator "C12" gives "C12 挖机班次"; without one the word "挖机" takes the place of the number.
QString excavatorShiftCode(const std::optional<FleetVehicleView> &excavator)
{
    return QStringLiteral("%1 挖机班次").arg(excavator ? excavator->vehicleNo() : QStringLiteral("挖机"));
}

// Builds the page with its texts only. scanAndVerify() pushes it and receives the entered text as
// the result of the push.
PasteScannerPage *makeHaulScannerPage()
{
    PasteScannerTexts texts;
    texts.title = QStringLiteral("输入趟次核对码");
    texts.subtitle = QStringLiteral("电脑端粘贴司机运载二维码内容");
    texts.heading = QStringLiteral("电脑端趟次核对");
    texts.explanation = QStringLiteral("在下方粘贴司机二维码的完整内容后提交核对。");
    texts.hint = QStringLiteral("摄像头不可用时粘贴二维码内容");
    texts.confirm = QStringLiteral("核对");
    auto *page = new PasteScannerPage(texts, FieldIcons::pixmap(FieldIcons::Shape::QrScanner, 72, QColor(0xFF8FB8E8)));
    page->setObjectName(QStringLiteral("haulScannerPage"));
    return page;
}

} // namespace

// The order of the steps matters: m_mode is set first because the title, the switcher and
// selectDefaults() read it, the widgets must exist before rebuild() fills them, and the first read
// starts last. The overview is moved in and not replaced later in this file, so the offered tasks
// and vehicles stay those known when the page was opened. Without an api, event ids and times use
// the system clock.
DriverWorkModePage::DriverWorkModePage(ApiClient *api, SessionController *session, FieldOperationsOverview overview,
                                       std::optional<DriverTaskView> preselectedTask, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_overview(std::move(overview)),
      m_preselected(std::move(preselectedTask)), m_ids(api ? api->options().clock : Clock::system())
{
    pagekit::pageBackground(this, QStringLiteral("driverWorkModePage"));
    // Without a session the lambda answers false for every key, so the role is the one roleFor()
    // picks for a user with no permissions.
    m_mode = driverwork::roleFor([this](const QString &key) { return m_session && m_session->hasPermission(key); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("workModeRefreshButton"));
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(load()); });
    m_appBar = new OpsAppBar(driverwork::pageTitle(m_mode), {}, {refresh});
    layout->addWidget(m_appBar);

    m_connection = new QWidget;
    m_connection->setObjectName(QStringLiteral("workModeConnection"));
    m_connection->setAttribute(Qt::WA_StyledBackground);
    auto *connectionRow = new QHBoxLayout(m_connection);
    connectionRow->setContentsMargins(16, 8, 16, 8);
    connectionRow->setSpacing(8);
    m_connectionIcon = new QLabel;
    connectionRow->addWidget(m_connectionIcon);
    m_connectionText = new Text;
    m_connectionText->setObjectName(QStringLiteral("workModeConnectionText"));
    Theme::setTextSize(m_connectionText, 13, 600);
    connectionRow->addWidget(m_connectionText, 1);
    layout->addWidget(m_connection);

    m_switcherHolder = new QWidget;
    auto *switcherRow = new QHBoxLayout(m_switcherHolder);
    switcherRow->setContentsMargins(16, 10, 16, 0);
    // The switcher is made only for a user who holds at least two roles. Otherwise m_switcher is
    // left alone and its holder is hidden, which is why rebuild() tests the pointer before using
    // it.
    const QStringList held = driverwork::heldRoles([this](const QString &key) { return m_session && m_session->hasPermission(key); });
    if (held.size() > 1) {
        m_switcher = new SegmentedButton;
        m_switcher->setObjectName(QStringLiteral("workModeSwitcher"));
        for (const QString &role : held) m_switcher->addSegment(role, driverwork::segmentLabel(role));
        // Selected before the signal is connected, so the initial choice cannot run switchMode().
        m_switcher->setSelected(m_mode);
        connect(m_switcher, &SegmentedButton::selectionChanged, this, &DriverWorkModePage::switchMode);
        switcherRow->addWidget(m_switcher);
    } else {
        m_switcherHolder->hide();
    }
    layout->addWidget(m_switcherHolder);

    m_tabs = new QStackedWidget;
    m_tabs->setObjectName(QStringLiteral("workModeTabs"));
    // Assigns the three members through their addresses. The order fixes the page indexes 0, 1 and
    // 2 of m_tabs, and the destinations of the bottom bar below must keep the same order because
    // selectTab() uses one number for both.
    for (QScrollArea **area : {&m_workArea, &m_recordsArea, &m_incomeArea}) {
        *area = new QScrollArea;
        (*area)->setFrameShape(QFrame::NoFrame);
        (*area)->setWidgetResizable(true);
        (*area)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        (*area)->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        m_tabs->addWidget(*area);
    }
    m_workArea->setObjectName(QStringLiteral("workModeWorkTab"));
    m_recordsArea->setObjectName(QStringLiteral("workModeRecordsTab"));
    m_incomeArea->setObjectName(QStringLiteral("workModeIncomeTab"));
    layout->addWidget(m_tabs, 1);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("workModeBottomBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#workModeBottomBar { background: white; border-top: 1px solid #D9E5EE; }"
                                      "#workModeBottomBar QToolButton { border: none; background: transparent; color: #536A80; }"
                                      "#workModeBottomBar QToolButton:checked { color: #13263A; font-weight: 700; }"));
    bar->setFixedHeight(Theme::NavigationBarHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    // A QButtonGroup is exclusive by default, so checking one destination unchecks the others.
    auto *group = new QButtonGroup(bar);
    const struct {
        const char *name;
        QString label;
        AppIcons::Shape icon;
    } destinations[] = {{"workModeTab_work", QStringLiteral("作业"), AppIcons::Shape::Truck},
                        {"workModeTab_records", QStringLiteral("记录"), AppIcons::Shape::Route},
                        {"workModeTab_income", QStringLiteral("收入"), AppIcons::Shape::Chart}};
    for (int i = 0; i < 3; ++i) {
        auto *destination = new NavigationDestination(AppIcons::icon(destinations[i].icon, 22, QColor(0xFF536A80)),
                                                      AppIcons::icon(destinations[i].icon, 22, QColor(Theme::BrandBlue)),
                                                      destinations[i].label);
        destination->setObjectName(QString::fromLatin1(destinations[i].name));
        destination->setCheckable(true);
        // Index 0 is checked because a QStackedWidget starts on the first page added to it.
        destination->setChecked(i == 0);
        destination->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        group->addButton(destination, i);
        barRow->addWidget(destination, 1);
        m_tabButtons.append(destination);
        connect(destination, &QToolButton::clicked, this, [this, i] { selectTab(i); });
    }
    layout->addWidget(bar);

    // F5 reads the workspace again, as the refresh button does.
    addRefreshShortcut(this, [this] { startDetached(load()); });

    // Defaults come before the first rebuild(), since the boxes of the work tab are preset from
    // m_task and m_excavator.
    selectDefaults();
    rebuild();
    rebuildConnection();
    // A change of the connection or the queue redraws only the strip. The tabs are left alone, so
    // an open list or a scroll position is not disturbed by syncing.
    if (m_api) connect(m_api, &ApiClient::changed, this, &DriverWorkModePage::rebuildConnection);
    startDetached(initialize());
}

DriverWorkModePage::~DriverWorkModePage() = default;

// A vehicle counts as an excavator when its category name contains "挖" or its number starts with C
// in either case: "c12" becomes "C12" and passes whatever its category is. The overview's order is
// kept, and selectDefaults() and suggestedExcavator() rely on it when they take the first hit.
QList<FleetVehicleView> DriverWorkModePage::excavators() const
{
    QList<FleetVehicleView> out;
    for (const FleetVehicleView &v : m_overview.vehicles())
        if (v.categoryName().contains(QStringLiteral("挖")) || v.vehicleNo().toUpper().startsWith(QLatin1Char('C')))
            out.append(v);
    return out;
}

// Only accepted or running tasks can be worked on. In haul mode the list is narrowed to the user's
// own tasks; in load mode it holds the tasks of all drivers, because the excavator loads other
// people's trucks.
QList<DriverTaskView> DriverWorkModePage::activeTasks() const
{
    const qint64 userId = m_session ? m_session->userId() : 0;
    QList<DriverTaskView> out;
    for (const DriverTaskView &t : m_overview.driverTasks()) {
        if (t.status() != QLatin1String("ACCEPTED") && t.status() != QLatin1String("IN_PROGRESS")) continue;
        if (m_mode == QLatin1String(driverwork::HaulRole) && t.driverId() != userId) continue;
        out.append(t);
    }
    return out;
}

// Returns the first ACTIVE session of the signed-in user. Empty means either that no workspace has
// been read yet or that it lists no such session, so callers cannot take it as proof that no work
// is running.
std::optional<DriverWorkSessionView> DriverWorkModePage::activeServerSession() const
{
    if (!m_workspace) return std::nullopt;
    const qint64 userId = m_session ? m_session->userId() : 0;
    for (const DriverWorkSessionView &s : m_workspace->workSessions())
        if (s.driverId() == userId && s.status() == QLatin1String("ACTIVE")) return s;
    return std::nullopt;
}

// Looks for a vehicle number inside the task's work content, with both sides in upper case, so
// "c12 装车" finds excavator "C12". The first hit in overview order is taken; no task or no hit
// gives an empty result.
std::optional<FleetVehicleView> DriverWorkModePage::suggestedExcavator(const std::optional<DriverTaskView> &task) const
{
    if (!task) return std::nullopt;
    const QString content = task->workContent().toUpper();
    for (const FleetVehicleView &v : excavators())
        if (content.contains(v.vehicleNo().toUpper())) return v;
    return std::nullopt;
}

// Runs at the start and after a change of mode, and throws away an earlier choice of task and
// excavator. The task handed to the constructor wins each time, even when its status would not
// pass the filter used for the others.
void DriverWorkModePage::selectDefaults()
{
    const qint64 userId = m_session ? m_session->userId() : 0;
    // This tests the haul permission and not the current mode. A user who holds it gets one of
    // their own tasks as default in load mode too, although the box then lists the tasks of all
    // drivers.
    const bool driver = m_session && m_session->hasPermission(driverwork::haulPermission());
    m_task = m_preselected;
    if (!m_task) {
        for (const DriverTaskView &t : m_overview.driverTasks()) {
            if (t.status() != QLatin1String("ACCEPTED") && t.status() != QLatin1String("IN_PROGRESS")) continue;
            if (driver && t.driverId() != userId) continue;
            m_task = t;
            break;
        }
    }
    m_excavator.reset();
    const QList<FleetVehicleView> diggers = excavators();
    // In load mode the machine assigned to the user goes first. In the other modes the user is not
    // the one operating it, so the choice starts with the work content.
    if (m_mode == QLatin1String(driverwork::LoadRole)) {
        for (const FleetVehicleView &v : diggers) {
            if (v.currentDriverId() == userId) {
                m_excavator = v;
                break;
            }
        }
    }
    // Fallback order: the excavator named in the task, then the first one of the overview.
    // m_excavator stays empty only when the overview has no excavator at all, and then startWork()
    // in load mode, recordLoad() and startHaul() refuse to run.
    if (!m_excavator) m_excavator = suggestedExcavator(m_task);
    if (!m_excavator && !diggers.isEmpty()) m_excavator = diggers.first();
}

// The code is derived from the excavator and truck selected at the moment of the call plus the
// given time; a missing one is passed on as empty. After a change of selection the same time may
// therefore give another code.
QString DriverWorkModePage::visibleCodeAt(const QDateTime &time) const
{
    return driverwork::visibleCode(m_excavator ? std::optional<QString>(m_excavator->vehicleNo()) : std::nullopt,
                                   m_task ? std::optional<QString>(m_task->vehicleNo()) : std::nullopt, time);
}

// Derived from the user id, so user 42 sends "mobile-42" and a page without a session sends
// "mobile-0".
QString DriverWorkModePage::deviceId() const
{
    return QStringLiteral("mobile-%1").arg(m_session ? m_session->userId() : 0);
}

// One reading of the clock supplies both the number for the event id and the time sent with it, so
// the two cannot drift apart. 1700000000123456 microseconds become 1700000000123 milliseconds; the
// floor division rounds down for negative values as well.
std::pair<qint64, QDateTime> DriverWorkModePage::eventNow() const
{
    const qint64 micros = m_ids.nowMicros();
    return {micros, QDateTime::fromMSecsSinceEpoch(Clock::floorDiv(micros, 1000), Qt::UTC)};
}

void DriverWorkModePage::notice(const QString &message, bool error)
{
    SnackBar *bar = SnackBar::showMessage(this, message);
    if (error) bar->setBackgroundColour(QColor(ErrorRed));
}

// The buttons and boxes read m_busy only while they are being built, so changing the flag has to
// rebuild the tabs. Every path out of an action that has set it must clear it again, or the page
// stays locked.
void DriverWorkModePage::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

// Puts the newest row first and does not redraw. The callers show it through the setBusy(false)
// that follows.
void DriverWorkModePage::addActivity(LocalActivity activity)
{
    m_activities.prepend(std::move(activity));
}

// load() goes first because restorePending() hands the m_working and m_sessionId it leaves behind
// to restoreWork(). The guard is tested after each wait, since the page may have been destroyed
// meanwhile. m_initialized becomes true even if one of the two reads failed, because both handle
// their own errors.
QCoro::Task<> DriverWorkModePage::initialize()
{
    PageGuard self(this);
    co_await load();
    if (!self) co_return;
    co_await restorePending();
    if (!self) co_return;
    m_initialized = true;
    Q_EMIT stateChanged();
}

// Reads the workspace and draws twice: once with the progress bar and once with the result. Errors
// end in a notice and are not thrown on, so callers can await it without a try. After a failure
// the previous workspace stays in place and its figures remain visible.
QCoro::Task<> DriverWorkModePage::load()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    m_loading = true;
    rebuild();
    try {
        // A missing api is reported through the same path as a server error, so m_loading is still
        // cleared below.
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json reply = co_await api->getJson(kWorkspacePath);
        DriverWorkspaceView workspace = DriverWorkspaceView::fromJson(reply);
        if (self) {
            m_workspace = std::move(workspace);
            // An active session on the server switches work on and supplies its id, but its
            // absence switches nothing off: a start that is still waiting in the queue is unknown
            // to the server and must survive this read.
            if (const auto active = activeServerSession()) {
                m_working = true;
                m_sessionId = active->clientEventId();
            }
        }
    } catch (...) {
        if (self) notice(failureText(std::current_exception()), true);
    }
    if (!self) co_return;
    m_loading = false;
    rebuild();
}

// Brings back what is still waiting in the local queue after the page is opened again. An empty or
// unreadable queue changes nothing; otherwise the activities, the working flag and the session id
// are replaced together, so rows of m_activities from before are not merged.
QCoro::Task<> DriverWorkModePage::restorePending()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    QList<Json> rows;
    try {
        rows = co_await api->pendingDriverOperations();
    } catch (...) {
        co_return; // the queue could not be read: the page keeps what it shows
    }
    if (!self || rows.isEmpty()) co_return;
    // Visible codes of restored rows are made from the row's time and the current selection,
    // because the callback gets nothing but the time. The values found by load() go in as the
    // starting point for the working flag and session id.
    const driverwork::RestoredWork restored = driverwork::restoreWork(
        rows, m_working, m_sessionId, [this](const QDateTime &time) { return visibleCodeAt(time); }, m_ids.clock()->now());
    m_activities = restored.activities;
    m_working = restored.working;
    m_sessionId = restored.sessionId;
    rebuild();
}

// Starts a session in up to two posts: the START action for a task that is only accepted, then the
// session itself. Task and excavator are copied first, so what is sent does not depend on the
// members during the waits.
QCoro::Task<> DriverWorkModePage::startWork()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    const bool haul = m_mode == QLatin1String(driverwork::HaulRole);
    const std::optional<DriverTaskView> task = m_task;
    const std::optional<FleetVehicleView> excavator = m_excavator;
    std::optional<qint64> vehicleId;
    // The session is bound to the user's own machine: the task's truck in haul mode, the selected
    // excavator otherwise. If a task is chosen but no excavator, load mode ends with the same
    // notice as a missing task.
    if (task) vehicleId = haul ? std::optional<qint64>(task->vehicleId()) : (excavator ? std::optional<qint64>(excavator->id()) : std::nullopt);
    if (!task || !vehicleId || !api) {
        notice(QStringLiteral("请先选择任务和车辆"), true);
        co_return;
    }
    setBusy(true);
    const std::pair<qint64, QDateTime> now = eventNow();
    const qint64 micros = now.first;
    const QDateTime time = now.second;
    const QString eventId = m_ids.eventId(QStringLiteral("work"), m_session ? m_session->userId() : 0, micros);
    const QString startedMessage = startedWorkMessage(m_mode);
    const QString offlineCode = haul ? task->taskNo() : excavatorShiftCode(excavator);
    try {
        // A task already IN_PROGRESS skips this step. The inner handler takes only the queued
        // case, which may continue; any other failure reaches the outer handler, so no session is
        // started for a task that could not be started.
        if (haul && task->status() == QLatin1String("ACCEPTED")) {
            try {
                co_await api->postJson(QStringLiteral("/api/v1/field-operations/driver-tasks/%1/action").arg(task->id()),
                                       fleet::taskActionBody(*task, QStringLiteral("START"),
                                                             api->session() ? api->session()->userId() : 0));
            } catch (const OfflineQueuedException &) {
                // Stored: the work session is queued right behind it.
            }
        }
        if (!api) co_return;
        Json body = Json::object();
        // Null in load mode, because the excavator's session spans many trucks and is not tied to
        // one task.
        body["taskId"] = haul ? Json(task->id()) : Json();
        body["vehicleId"] = *vehicleId;
        body["clientEventId"] = toStd(eventId);
        body["deviceId"] = toStd(deviceId());
        body["clientStartedAt"] = toStd(formatIsoUtc(time));
        try {
            const Json reply = co_await api->postJson(kSessionsPath, body);
            const DriverWorkSessionView session = DriverWorkSessionView::fromJson(reply);
            if (self) {
                m_working = true;
                // The session is known to the page by a client event id both here and in the
                // queued case below. That makes it possible to end a session the server has not
                // yet received.
                m_sessionId = session.clientEventId();
                notice(startedMessage);
                rebuild();
                // Awaited inside the action, so the buttons stay disabled until the fresh
                // workspace is shown.
                co_await load();
            }
        } catch (const OfflineQueuedException &) {
            // The queued start counts as started: the driver can go on recording at once, with the
            // locally made id standing for the session.
            if (self) {
                m_working = true;
                m_sessionId = eventId;
                addActivity({QStringLiteral("开始工作"), offlineCode, time, QStringLiteral("待同步"), std::nullopt});
                notice(QStringLiteral("当前离线：开始工作已保存在本机，联网后自动同步"));
            }
        }
    } catch (...) {
        if (self) notice(failureText(std::current_exception()), true);
    }
    if (self) setBusy(false);
}

// Records one loaded truck for the selected task and excavator. Work goes on afterwards, so
// m_working and the selection are kept and the next truck can be picked directly.
QCoro::Task<> DriverWorkModePage::recordLoad()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    if (!m_working || !m_task || !m_excavator || !api) {
        notice(QStringLiteral("请先开始工作并确认挖机编号"), true);
        co_return;
    }
    setBusy(true);
    const std::pair<qint64, QDateTime> now = eventNow();
    const qint64 micros = now.first;
    const QDateTime time = now.second;
    // Made from the same instant that is sent below, and before the wait, so the notice or the
    // local row refers to the load just recorded.
    const QString code = visibleCodeAt(time);
    Json body = Json::object();
    body["taskId"] = m_task->id();
    body["excavatorVehicleId"] = m_excavator->id();
    body["clientEventId"] = toStd(m_ids.eventId(QStringLiteral("load"), m_session ? m_session->userId() : 0, micros));
    body["deviceId"] = toStd(deviceId());
    body["clientOccurredAt"] = toStd(formatIsoUtc(time));
    try {
        co_await api->postJson(kLoadsPath, body);
        if (self) {
            notice(TemplateText::fill(QStringLiteral("装车完成：%1"), code));
            co_await load();
        }
    } catch (const OfflineQueuedException &) {
        if (self) {
            addActivity({QStringLiteral("完成装车"), code, time, QStringLiteral("离线待同步"), std::nullopt});
            notice(QStringLiteral("装车完成：已保存在本机，联网后自动匹配"));
        }
    } catch (...) {
        if (self) notice(failureText(std::current_exception()), true);
    }
    if (self) setBusy(false);
}

// Only the Accepted result code gives true. The cancel button gives false, and so does an invalid
// QVariant, because toBool() on it is false.
QCoro::Task<bool> DriverWorkModePage::confirmEndWithPending(qint64 pending)
{
    const QVariant result = co_await ModalBarrier::showDialog(this, new EndWorkDialog(pending),
                                                              [](int code) { return QVariant(code == QDialog::Accepted); });
    co_return result.toBool();
}

// Ends the session named by m_sessionId. Work counts as ended once the request was answered or
// queued; after any other failure the page stays in the working state, so the button can be used
// again.
QCoro::Task<> DriverWorkModePage::endWork()
{
    PageGuard self(this, {m_api});
    QPointer<ApiClient> api = m_api;
    if (!m_sessionId || !api) co_return;
    // Asked only when something is waiting. The count covers the whole queue of the api, not just
    // events of this page.
    if (api->pendingCount() > 0) {
        const bool yes = co_await confirmEndWithPending(api->pendingCount());
        if (!self || !yes) co_return;
    }
    // Tested a second time because the dialog was a wait, and switchMode() or another action may
    // have cleared the id in between; reading an empty optional would be undefined.
    if (!m_sessionId) co_return;
    const QString sessionId = *m_sessionId;
    setBusy(true);
    const std::pair<qint64, QDateTime> now = eventNow();
    const qint64 micros = now.first;
    const QDateTime time = now.second;
    Q_UNUSED(micros);
    Json body = Json::object();
    // This is the id of the start event, which identifies the session, and not a new id for the
    // end.
    body["clientEventId"] = toStd(sessionId);
    body["clientEndedAt"] = toStd(formatIsoUtc(time));
    try {
        co_await api->postJson(kEndPath, body);
        if (self) notice(QStringLiteral("本次工作已结束"));
    } catch (const OfflineQueuedException &) {
        if (self) {
            addActivity({QStringLiteral("结束工作"), sessionId, time, QStringLiteral("待同步"), std::nullopt});
            notice(QStringLiteral("结束工作已保存在本机，联网后自动同步"));
        }
    } catch (...) {
        if (self) {
            notice(failureText(std::current_exception()), true);
            setBusy(false);
        }
        // Leaves before the reset below, which would otherwise drop a session that has not been
        // ended.
        co_return;
    }
    if (!self) co_return;
    // Both values are cleared before setBusy(false), because its rebuild decides between the start
    // button and the working controls.
    m_working = false;
    m_sessionId.reset();
    setBusy(false);
}

// Records the start of a trip and then shows its QR code. The code is built entirely on the
// device, so it can be shown after a queued post as well; when the post fails in another way, no
// code appears.
QCoro::Task<> DriverWorkModePage::startHaul()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    if (!m_working || !m_task || !m_excavator || !api || !m_session) {
        notice(QStringLiteral("请先开始工作并确认挖机编号"), true);
        co_return;
    }
    const std::pair<qint64, QDateTime> now = eventNow();
    const qint64 micros = now.first;
    const QDateTime time = now.second;
    const qint64 userId = m_session->userId();
    // The pieces feed both the QR text and the request body, so the event, task and excavator
    // named in the code are those sent to the server.
    driverwork::HaulQrPieces pieces;
    pieces.eventId = m_ids.eventId(QStringLiteral("haul"), userId, micros);
    // The task's own site comes first, then the site of the signed-in user, then 0.
    pieces.siteId = m_task->siteId().value_or(m_session->user() ? m_session->user()->siteId : 0);
    pieces.taskId = m_task->id();
    pieces.excavatorId = m_excavator->id();
    pieces.excavatorNo = m_excavator->vehicleNo();
    pieces.truckId = m_task->vehicleId();
    pieces.truckNo = m_task->vehicleNo();
    pieces.driverId = userId;
    // The same instant as clientOccurredAt below and as the time behind the visible code.
    pieces.startMillis = time.toMSecsSinceEpoch();
    pieces.nonce = m_ids.nonce32();
    QString refused;
    // The separator "|" inside a vehicle number makes the text impossible to build. The number
    // concerned comes back in refused: for "A|7" the notice quotes exactly that. This happens
    // before setBusy(true), so the early return has no flag to clear.
    const std::optional<QString> qrText = driverwork::haulQrText(pieces, &refused);
    if (!qrText) {
        notice(
            TemplateText::fill(
                QStringLiteral("车辆编号“%1”含有“|”，无法生成运载二维码，请联系调度修改车辆编号"), refused),
            true);
        co_return;
    }
    setBusy(true);
    const QString code = visibleCodeAt(time);
    // Null while the session exists only in the queue, because the server's id is not known then;
    // m_sessionId is a client event id and cannot stand in for it.
    const std::optional<DriverWorkSessionView> serverSession = activeServerSession();
    Json body = Json::object();
    body["taskId"] = pieces.taskId;
    body["sessionId"] = serverSession ? Json(serverSession->id()) : Json();
    body["excavatorVehicleId"] = pieces.excavatorId;
    body["clientEventId"] = toStd(pieces.eventId);
    body["qrPayload"] = toStd(*qrText);
    body["deviceId"] = toStd(deviceId());
    body["clientOccurredAt"] = toStd(formatIsoUtc(time));
    try {
        co_await api->postJson(kHaulsPath, body);
    } catch (const OfflineQueuedException &) {
        // Here the QR text is stored with the row, unlike in the other queued events. It makes the
        // record card tappable, so the code can be opened again later.
        if (self) addActivity({QStringLiteral("开始运载"), code, time, QStringLiteral("离线待同步"), *qrText});
    } catch (...) {
        if (self) {
            notice(failureText(std::current_exception()), true);
            setBusy(false);
        }
        co_return;
    }
    if (!self) co_return;
    // Cleared before the display opens, since showQr() returns only after the display was popped
    // and the page should not stay locked for that long.
    setBusy(false);
    co_await showQr(*qrText, code);
    // The workspace is read again only when online; offline the local row added above already
    // shows the trip.
    if (!self || !api || api->isOffline()) co_return;
    co_await load();
}

// Payload and code are taken by value: the coroutine goes on after its caller returned, and a
// record card that started it may be replaced in the meantime. The root navigator is used so the
// code covers the full window.
QCoro::Task<> DriverWorkModePage::showQr(QString payload, QString code)
{
    Navigator *navigator = Navigator::rootOf(this);
    if (!navigator) co_return;
    co_await navigator->push(new HaulQrDisplay(payload, code, m_api && m_api->isOffline()));
}

// Asks for the text of a driver's QR code and posts it unchanged for the check. It needs neither a
// running session nor a selected task, because the text itself identifies the trip.
QCoro::Task<> DriverWorkModePage::scanAndVerify()
{
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant entered = co_await navigator->push(makeHaulScannerPage());
    if (!self) co_return;
    // Leaving the scanner page without a result gives an empty string here, which ends the action
    // silently.
    const QString scanned = entered.toString();
    if (scanned.isEmpty()) co_return;
    QPointer<ApiClient> api = m_api;
    // This only tests that the text can be read as a haul code. Whether the trip counts is decided
    // by the reply, or provisionally by the queued case below.
    if (!driverwork::readHaulQrText(scanned) || !api) {
        notice(QStringLiteral("这不是运载核对二维码"), true);
        co_return;
    }
    setBusy(true);
    const std::pair<qint64, QDateTime> now = eventNow();
    const qint64 micros = now.first;
    const QDateTime time = now.second;
    Json body = Json::object();
    body["qrPayload"] = toStd(scanned);
    body["clientEventId"] = toStd(m_ids.eventId(QStringLiteral("scan"), m_session ? m_session->userId() : 0, micros));
    body["deviceId"] = toStd(deviceId());
    body["clientScannedAt"] = toStd(formatIsoUtc(time));
    try {
        const Json reply = co_await api->postJson(kVerifyPath, body);
        const DriverHaulVerificationView verification = DriverHaulVerificationView::fromJson(reply);
        if (self) {
            // The server's own message goes first; the fixed success text is used only when the
            // reply carries none.
            notice(verification.resultMessage().value_or(QStringLiteral("扫码成功，已计为有效一趟")));
            co_await load();
        }
    } catch (const OfflineQueuedException &) {
        if (self) {
            // The code comes from the scanned text, not from visibleCodeAt(), because the
            // selection on this page has nothing to do with the driver's trip. The status contains
            // "有效", so statusColour() paints it green although it also says "待".
            addActivity({QStringLiteral("核对扫码"), driverwork::offlineScanCode(scanned, time), time,
                         QStringLiteral("本机有效·待同步"), std::nullopt});
            notice(QStringLiteral("已在本机计为有效一趟；联网后自动完成三方核对"));
        }
    } catch (...) {
        if (self) notice(failureText(std::current_exception()), true);
    }
    if (self) setBusy(false);
}

// Clears the work state before the new tabs are drawn; load() then sets it again if the workspace
// lists an active session of this user. Rows of m_activities are kept. The early return also
// absorbs a selection signal for the mode already shown, such as one caused by setSelected() in
// rebuild().
void DriverWorkModePage::switchMode(const QString &mode)
{
    if (mode == m_mode) return;
    m_mode = mode;
    m_working = false;
    m_sessionId.reset();
    selectDefaults();
    rebuild();
    startDetached(load());
}

void DriverWorkModePage::selectTab(int tab)
{
    m_tab = tab;
    m_tabs->setCurrentIndex(tab);
    // The buttons are connected through clicked, which setChecked() does not emit, so this cannot
    // call selectTab() again.
    if (tab >= 0 && tab < m_tabButtons.size()) m_tabButtons.at(tab)->setChecked(true);
    Q_EMIT stateChanged();
}

void DriverWorkModePage::replaceContent(QScrollArea *area, QWidget *content)
{
    // The old content may be the sender of the signal that led here: delete it later.
    const FocusCarry focus(area->widget());
    // takeWidget() gives the old content back to the caller. Without it setWidget() would delete
    // that content at once, while one of its own buttons or boxes may still be emitting the signal
    // that led here. Focus is noted before the swap because the old widget is gone from the area
    // afterwards.
    if (QWidget *old = area->takeWidget()) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    area->setWidget(content);
    focus.restore(content);
}

// Draws the title, the switcher and all three tabs from the members, including the tabs that are
// not visible. Because the content is replaced as a whole, values that must survive have to live
// in members and not in widgets. The connection strip is not part of it.
void DriverWorkModePage::rebuild()
{
    m_appBar->setTitle(driverwork::pageTitle(m_mode));
    m_appBar->setSubtitle(m_working ? QStringLiteral("工作中 · 操作已尽量简化") : QStringLiteral("先确认车辆和任务，再开始工作"));
    if (m_switcher) m_switcher->setSelected(m_mode);
    replaceContent(m_workArea, m_mode == QLatin1String(driverwork::VerifyRole) ? buildVerifyTab() : buildWorkTab());
    replaceContent(m_recordsArea, buildRecordsTab());
    replaceContent(m_incomeArea, buildIncomeTab());
    // The tabs' content made anew comes before the bottom bar, as it is drawn.
    focusreturn::tabInWidgetOrder(this);
    Q_EMIT stateChanged();
}

// Being offline is tested first and wins over the count. With 3 waiting rows the strip reads "离线可用
// · 3 条待同步" when offline and reports syncing 3 records when online; online with 0 it turns green.
// Without an api the strip is left as the constructor made it.
void DriverWorkModePage::rebuildConnection()
{
    if (!m_api) return;
    const qint64 pending = m_api->pendingCount();
    QRgb background;
    QRgb foreground;
    AppIcons::Shape icon;
    QString message;
    if (m_api->isOffline()) {
        background = 0xFFFFF3DC;
        foreground = 0xFF8A5300;
        icon = AppIcons::Shape::CloudOff;
        message = TemplateText::fill(QStringLiteral("离线可用 · %1 条待同步"), pending);
    } else if (pending < 1) {
        background = 0xFFE6F4EA;
        foreground = StatusGreen;
        icon = AppIcons::Shape::CloudDone;
        message = QStringLiteral("在线 · 数据已同步");
    } else {
        background = 0xFFE8F3FF;
        foreground = StatusBlue;
        icon = AppIcons::Shape::CloudUpload;
        message = TemplateText::fill(QStringLiteral("网络已恢复 · 正在同步 %1 条记录"), pending);
    }
    m_connection->setStyleSheet(QStringLiteral("#workModeConnection { background: %1; }").arg(hex(background)));
    m_connectionIcon->setPixmap(AppIcons::pixmap(icon, 18, QColor(foreground)));
    m_connectionText->setStyleSheet(QStringLiteral("color: %1;").arg(hex(foreground)));
    m_connectionText->setText(message);
}

// Haul and load mode share this tab as mirror images. While working, the haul driver keeps truck
// and task and may change the excavator for each trip; the excavator operator keeps the machine
// and may change the truck for each load.
QWidget *DriverWorkModePage::buildWorkTab()
{
    const bool haul = m_mode == QLatin1String(driverwork::HaulRole);
    QWidget *content = column();
    auto *layout = static_cast<QVBoxLayout *>(content->layout());

    QWidget *cardBody = column(nullptr, 10, {});
    auto *cardLayout = static_cast<QVBoxLayout *>(cardBody->layout());
    cardLayout->addWidget(text(QStringLiteral("今日任务"), 16, 800));

    const QList<DriverTaskView> tasks = activeTasks();
    cardLayout->addWidget(text(haul ? QStringLiteral("运输任务 / 本车") : QStringLiteral("本次被装车辆 / 运输任务"), 13, 600, Theme::Muted));
    auto *taskBox = new QComboBox;
    taskBox->setObjectName(QStringLiteral("taskDropdown"));
    for (const DriverTaskView &t : tasks)
        ComboItems::addRaw(taskBox, QStringLiteral("%1 · %2 → %3").arg(t.vehicleNo(), t.originName(), t.destinationName()), t.id());
    // findData() gives -1 when the selected task is not in the list, for example a preselected one
    // that is not yet accepted. The box then shows no choice although m_task stays set.
    taskBox->setCurrentIndex(m_task ? taskBox->findData(m_task->id()) : -1);
    // Locked during an action, and while working in haul mode only. For a working excavator
    // operator the expression stays true, so the next truck can be chosen.
    taskBox->setEnabled(!m_busy && !(haul && m_working));
    // activated fires only for a choice made by the user, so presetting the index above does not
    // come back here. The id is looked up again in activeTasks() to get the full task. The rebuild
    // at the end replaces this very box, which replaceContent() allows by deleting it later.
    connect(taskBox, &QComboBox::activated, this, [this, taskBox](int index) {
        const qint64 id = taskBox->itemData(index).toLongLong();
        for (const DriverTaskView &t : activeTasks()) {
            if (t.id() != id) continue;
            m_task = t;
            // Before work begins a new task may bring its named excavator along. During work the
            // excavator must not follow the task: in load mode it is locked, and in haul mode it
            // is the driver's own choice for the trip.
            if (!m_working) {
                if (auto suggested = suggestedExcavator(m_task)) m_excavator = suggested;
            }
            break;
        }
        rebuild();
    });
    cardLayout->addWidget(taskBox);
    if (m_working) {
        auto *help = text(haul ? QStringLiteral("工作中锁定本车和运输任务") : QStringLiteral("每装一车都可以切换被装车辆，挖机保持不变"),
                          12, 400, Theme::Muted, QStringLiteral("taskDropdownHelp"));
        cardLayout->addWidget(help);
    }

    const QList<FleetVehicleView> diggers = excavators();
    cardLayout->addWidget(text(haul ? QStringLiteral("本趟装车挖机") : QStringLiteral("挖机编号"), 13, 600, Theme::Muted));
    auto *excavatorBox = new QComboBox;
    excavatorBox->setObjectName(QStringLiteral("excavatorDropdown"));
    for (const FleetVehicleView &v : diggers)
        ComboItems::addRaw(excavatorBox, QStringLiteral("%1 · %2").arg(v.vehicleNo(), v.modelName().value_or(v.categoryName())), v.id());
    excavatorBox->setCurrentIndex(m_excavator ? excavatorBox->findData(m_excavator->id()) : -1);
    // The reverse of the task box: locked while working in load mode, open in haul mode, and
    // disabled in both during an action.
    excavatorBox->setEnabled(!m_busy && !(!haul && m_working));
    connect(excavatorBox, &QComboBox::activated, this, [this, excavatorBox](int index) {
        const qint64 id = excavatorBox->itemData(index).toLongLong();
        for (const FleetVehicleView &v : excavators()) {
            if (v.id() == id) {
                m_excavator = v;
                break;
            }
        }
        rebuild();
    });
    cardLayout->addWidget(excavatorBox);
    if (m_working) {
        cardLayout->addWidget(text(haul ? QStringLiteral("每一趟都可以切换装车挖机，本车保持不变") : QStringLiteral("工作中锁定当前挖机"),
                                   12, 400, Theme::Muted, QStringLiteral("excavatorDropdownHelp")));
    }
    if (m_task) {
        cardLayout->addWidget(raw(driverwork::currentWorkContent(
                                      m_task->workContent(), m_excavator ? std::optional<QString>(m_excavator->vehicleNo()) : std::nullopt),
                                  14, 600, Theme::Ink, QStringLiteral("workContent")));
        cardLayout->addWidget(raw(QStringLiteral("%1 → %2").arg(m_task->originName(), m_task->destinationName()), 13, 400,
                                  Theme::Muted, QStringLiteral("taskRoute")));
    }
    auto *card = new OpsCard(cardBody);
    card->setObjectName(QStringLiteral("todayTaskCard"));
    layout->addWidget(card);

    const QString excavatorNo = m_excavator ? m_excavator->vehicleNo() : QString();
    const QString truckNo = m_task ? m_task->vehicleNo() : QString();
    if (!m_working) {
        auto *start = button(QStringLiteral("开始工作"), ButtonVariant::Filled, QStringLiteral("startWorkButton"));
        start->setMinimumHeight(58);
        // A non-empty list does not guarantee that a task and an excavator are selected, so
        // startWork() checks both again.
        start->setEnabled(!m_busy && !tasks.isEmpty());
        connect(start, &QPushButton::clicked, this, [this] { startDetached(startWork()); });
        layout->addWidget(start);
    } else {
        // The flag is true for the vehicle numbers, which are data, and false for the fixed
        // wording around them. The user's own machine comes first in either mode.
        const QList<std::pair<QString, bool>> parts =
            haul ? QList<std::pair<QString, bool>>{{QStringLiteral("工作中 · 本车 "), false}, {truckNo, true},
                                                    {QStringLiteral(" · 装车挖机 "), false}, {excavatorNo, true}}
                 : QList<std::pair<QString, bool>>{{QStringLiteral("工作中 · 挖机 "), false}, {excavatorNo, true},
                                                    {QStringLiteral(" · 本车 "), false}, {truckNo, true}};
        QWidget *strip = mixedLine(parts, 14, 700, StatusGreen, QStringLiteral("workingStrip"));
        strip->setAttribute(Qt::WA_StyledBackground);
        strip->setStyleSheet(QStringLiteral("#workingStrip { background: #E6F4EA; border-radius: 10px; }"));
        strip->layout()->setContentsMargins(14, 11, 14, 11);
        layout->addWidget(strip);
        QPushButton *main;
        if (haul) {
            main = button(QStringLiteral("开始运载"), ButtonVariant::Filled, QStringLiteral("startHaulButton"));
            main->setIcon(FieldIcons::icon(FieldIcons::Shape::QrCode, 22, Qt::white));
            main->setIconSize(QSize(22, 22));
            connect(main, &QPushButton::clicked, this, [this] { startDetached(startHaul()); });
        } else {
            // The button names the truck of the selected task, so a change in the box above is
            // confirmed by its label before the load is recorded.
            main = button(TemplateText::fill(QStringLiteral("完成 %1 装车"), truckNo), ButtonVariant::Filled,
                          QStringLiteral("recordLoadButton"));
            connect(main, &QPushButton::clicked, this, [this] { startDetached(recordLoad()); });
        }
        main->setMinimumHeight(58);
        main->setEnabled(!m_busy);
        layout->addWidget(main);
        layout->addWidget(text(haul ? QStringLiteral("每趟只需点一次；司机会生成二维码，挖机会留下装车编号。")
                                    : QStringLiteral("每装一车先确认被装车辆；完成后可直接切换下一辆，挖机保持不变。"),
                               13, 400, Theme::Muted, QStringLiteral("workHint")));
        auto *end = button(QStringLiteral("结束本次工作"), ButtonVariant::Outlined, QStringLiteral("endWorkButton"));
        end->setEnabled(!m_busy);
        connect(end, &QPushButton::clicked, this, [this] { startDetached(endWork()); });
        layout->addWidget(end);
    }
    layout->addStretch(1);
    return content;
}

// Takes the place of the work tab for the verifying role. It has no start or end of work: the scan
// button depends on m_busy alone.
QWidget *DriverWorkModePage::buildVerifyTab()
{
    QWidget *content = column();
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    QWidget *body = column(nullptr, 10, {});
    auto *bodyLayout = static_cast<QVBoxLayout *>(body->layout());
    auto *icon = new QLabel;
    icon->setPixmap(FieldIcons::pixmap(FieldIcons::Shape::Shield, 44, QColor(Theme::BrandBlue)));
    icon->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(icon);
    auto *lead = text(QStringLiteral("核对员扫码后，即计为一趟有效运输"), 17, 800);
    lead->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(lead);
    auto *detail = text(QStringLiteral("系统会在联网后自动核对挖机、运输车辆和时间。重复二维码不会重复计数。"), 13, 400, Theme::Muted);
    detail->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(detail);
    auto *scan = button(QStringLiteral("扫码核对"), ButtonVariant::Filled, QStringLiteral("scanVerifyButton"));
    scan->setIcon(FieldIcons::icon(FieldIcons::Shape::QrScanner, 22, Qt::white));
    scan->setIconSize(QSize(22, 22));
    scan->setMinimumHeight(58);
    scan->setEnabled(!m_busy);
    connect(scan, &QPushButton::clicked, this, [this] { startDetached(scanAndVerify()); });
    bodyLayout->addWidget(scan);
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("verifyCard"));
    layout->addWidget(card);
    layout->addWidget(buildSummaryCards());
    layout->addStretch(1);
    return content;
}

// Makes new cards on each call, because the verify tab and the records tab each need their own.
// The figures come from the workspace alone: they are 0 until it has been read, and rows that
// exist only in m_activities do not raise them.
QWidget *DriverWorkModePage::buildSummaryCards()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const qint64 trips = m_workspace ? m_workspace->todayValidTrips() : 0;
    const qint64 loads = m_workspace ? m_workspace->todayLoads() : 0;
    const qint64 pending = m_workspace ? m_workspace->pendingSyncMatches() : 0;
    const struct {
        QString name;
        QString title;
        qint64 count;
        QString unit;
    } cards[] = {{QStringLiteral("summaryValidTrips"), QStringLiteral("今日有效趟次"), trips, QStringLiteral(" 趟")},
                 {QStringLiteral("summaryLoads"), QStringLiteral("今日装车"), loads, QStringLiteral(" 车")},
                 {QStringLiteral("summaryPendingMatches"), QStringLiteral("待自动匹配"), pending, QStringLiteral(" 条")}};
    for (const auto &c : cards) {
        QWidget *body = column(nullptr, 4, {});
        body->layout()->addWidget(text(c.title, 12, 600, Theme::Muted));
        auto *value = new MixedText({MixedText::count(c.count, c.unit)});
        value->setObjectName(c.name + QStringLiteral("Value"));
        value->setStyleSheet(QStringLiteral("color: %1;").arg(pagekit::hex(Theme::Ink)));
        Theme::setTextSize(value, 20, 800);
        body->layout()->addWidget(value);
        auto *card = new OpsCard(body);
        card->setObjectName(c.name);
        layout->addWidget(card, 1);
    }
    return row;
}

// Serves local and server rows alike, since buildRecordsTab() brings both into the form of
// LocalActivity. A title with "核对" gets the scanner icon; "开始工作", "完成装车" and the others get the
// truck.
QWidget *DriverWorkModePage::recordCard(const LocalActivity &row)
{
    auto *body = new QWidget;
    auto *layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(row.title.contains(QStringLiteral("核对"))
                        ? FieldIcons::pixmap(FieldIcons::Shape::QrScanner, 26, QColor(Theme::BrandBlue))
                        : AppIcons::pixmap(AppIcons::Shape::Truck, 26, QColor(Theme::BrandBlue)));
    layout->addWidget(icon);
    QWidget *lines = column(nullptr, 3, {});
    lines->layout()->addWidget(mixedLine({{row.title, false}, {QStringLiteral(" · ") + row.code, true}}, 14, 700, Theme::Ink,
                                         QStringLiteral("recordLine")));
    lines->layout()->addWidget(raw(driverwork::clockText(row.time), 12, 400, Theme::Muted, QStringLiteral("recordTime")));
    layout->addWidget(lines, 1);
    auto *pill = new StatusPill(row.status, statusColour(row.status));
    pill->setObjectName(QStringLiteral("recordStatus"));
    layout->addWidget(pill, 0, Qt::AlignVCenter);
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("recordCard"));
    card->setProperty("recordTitle", row.title);
    card->setProperty("recordCode", row.code);
    card->setProperty("recordStatus", row.status);
    // Only rows with a stored QR text can be tapped to open the code again. The texts are copied
    // into the lambda because the row belongs to a list that ends with buildRecordsTab().
    if (row.qrPayload) {
        card->setTappable(true);
        card->setProperty("recordQrPayload", *row.qrPayload);
        const QString payload = *row.qrPayload;
        const QString code = row.code;
        connect(card, &OpsCard::tapped, this, [this, payload, code] { startDetached(showQr(payload, code)); });
    }
    return card;
}

// Lists the local rows first and then the workspace's events for the current mode. Local rows are
// not filtered by mode, so a start of work or a scan made in another mode remains visible.
QWidget *DriverWorkModePage::buildRecordsTab()
{
    QWidget *content = column();
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    layout->addWidget(buildSummaryCards());
    layout->addWidget(new OpsSectionHeader(QStringLiteral("作业记录"), QStringLiteral("本机记录优先显示，联网后自动合并")));
    if (m_loading) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("recordsProgress"));
        // A range of 0 to 0 makes the bar a moving busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setFixedHeight(3);
        progress->setTextVisible(false);
        layout->addWidget(progress);
    }
    QList<LocalActivity> rows = m_activities;
    if (m_workspace) {
        if (m_mode == QLatin1String(driverwork::HaulRole)) {
            for (const DriverHaulEventView &e : m_workspace->haulEvents()) {
                // A haul recorded offline carries the same QR text as its server event once it has
                // been synced. The local row is kept and the server's copy is left out, so the
                // trip appears once.
                const bool local = std::any_of(m_activities.cbegin(), m_activities.cend(),
                                               [&](const LocalActivity &a) { return a.qrPayload == e.qrPayload(); });
                if (local) continue;
                rows.append({QStringLiteral("开始运载"), e.visibleCode(), e.clientOccurredAt(), driverwork::statusText(e.status()),
                             e.qrPayload()});
            }
        } else if (m_mode == QLatin1String(driverwork::LoadRole)) {
            for (const DriverLoadEventView &e : m_workspace->loadEvents())
                rows.append({QStringLiteral("完成装车"), e.visibleCode(), e.clientOccurredAt(), driverwork::statusText(e.status()),
                             std::nullopt});
        } else {
            for (const DriverHaulVerificationView &e : m_workspace->verifications())
                rows.append({QStringLiteral("核对扫码"), e.visibleCode(), e.clientScannedAt(), driverwork::statusText(e.status()),
                             std::nullopt});
        }
    }
    // Also shown during the first read, below the progress bar, as long as there is no local row.
    if (rows.isEmpty()) {
        auto *empty = new OpsCard(text(QStringLiteral("还没有作业记录"), 14, 400, Theme::Muted));
        empty->setObjectName(QStringLiteral("emptyRecords"));
        layout->addWidget(empty);
    }
    for (const LocalActivity &row : rows) layout->addWidget(recordCard(row));
    layout->addStretch(1);
    return content;
}

// Shows the wage figures as reported by the workspace; nothing is added up or multiplied here, so
// the lines and the total are independent values.
QWidget *DriverWorkModePage::buildIncomeTab()
{
    QWidget *content = column();
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    const std::optional<PayrollView> wage = m_workspace ? m_workspace->wage() : std::nullopt;
    // Takes a getter of PayrollView as an argument and calls it on the wage, or gives 0.0 when
    // there is none. amount(&PayrollView::baseAmount) thus reads the fixed wage, and the rows
    // below need no test of their own. It refers to the local wage and must not outlive this
    // function.
    auto amount = [&](double (PayrollView::*field)() const) { return wage ? ((*wage).*field)() : 0.0; };

    auto *banner = new QWidget;
    banner->setObjectName(QStringLiteral("wageBanner"));
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet(QStringLiteral("#wageBanner { background: %1; border-radius: 16px; }").arg(hex(Theme::BrandBlue)));
    auto *bannerLayout = new QVBoxLayout(banner);
    bannerLayout->setContentsMargins(18, 16, 18, 16);
    bannerLayout->setSpacing(6);
    bannerLayout->addWidget(text(QStringLiteral("本月实时预估工资"), 14, 600, 0xFFE8F3FF));
    bannerLayout->addWidget(raw(driverwork::money(amount(&PayrollView::estimatedAmount)), 30, 800, 0xFFFFFFFF,
                                QStringLiteral("estimatedAmount")));
    // Without a wage the mode is passed as empty, and wageModeLabel() supplies the wording for
    // that case.
    bannerLayout->addWidget(
        text(TemplateText::fill(QStringLiteral("工资模式：%1 · 最终以工资专员核算为准"),
                                TemplateText::ui(driverwork::wageModeLabel(
                                    wage ? std::optional<QString>(wage->wageMode()) : std::nullopt))),
             13, 400, 0xFFE8F3FF, QStringLiteral("wageModeLine")));
    layout->addWidget(banner);

    QWidget *rows = column(nullptr, 10, {});
    // The counts appear only in the labels. With 12 trips the label reads "有效趟次收入（12 趟）", while
    // the amount beside it comes from tripIncome() and not from the count.
    const qint64 trips = wage ? wage->completedTrips() : 0;
    const qint64 loads = wage ? wage->completedLoads() : 0;
    const struct {
        QString name;
        QString label;
        double value;
    } lines[] = {
        {QStringLiteral("moneyRow_base"), QStringLiteral("固定工资"), amount(&PayrollView::baseAmount)},
        {QStringLiteral("moneyRow_trips"), TemplateText::fill(QStringLiteral("有效趟次收入（%1 趟）"), trips),
         amount(&PayrollView::tripIncome)},
        {QStringLiteral("moneyRow_loads"), TemplateText::fill(QStringLiteral("挖机装车收入（%1 车）"), loads),
         amount(&PayrollView::loadIncome)},
        {QStringLiteral("moneyRow_adjustment"), QStringLiteral("奖扣调整"),
         amount(&PayrollView::adjustmentAmount)}};
    for (const auto &line : lines) {
        auto *row = new QWidget;
        row->setObjectName(line.name);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(text(line.label, 14, 400, Theme::Ink), 1);
        rowLayout->addWidget(raw(driverwork::money(line.value), 14, 700, Theme::Ink, line.name + QStringLiteral("Amount")));
        rows->layout()->addWidget(row);
    }
    auto *card = new OpsCard(rows);
    card->setObjectName(QStringLiteral("moneyRows"));
    layout->addWidget(card);
    layout->addWidget(text(QStringLiteral("每一笔计件收入都来自不可重复的原始作业记录；作废会保留灰色记录，不会直接删除。"), 12, 400,
                           Theme::Muted, QStringLiteral("incomeNote")));
    layout->addStretch(1);
    return content;
}

} // namespace tavik
