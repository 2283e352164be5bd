/*
 * Shows the security centre with its alarms, patrol scans and checkpoints, and carries out what
 * the user does there. load() reads the overview, the locations and the queue rows into the page's
 * fields, and rebuild() makes a whole new body from them, so no widget of the body may be kept
 * across a rebuild. A write collects its data in a dialog, sheet or scanner, goes through
 * safety::post or safety::sendAction, and calls load() only when it was sent. The coroutines that
 * go on after a wait check first that the page still exists.
 */
#include "features/safety/security_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/queued_record_actions.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "l10n/ui/combo_items.h"
#include "widgets/page_kit.h"
#include "features/safety/safety_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/field_icons.h"
#include "widgets/kit_icons.h"
#include "widgets/line_icon.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/qr_code_view.h"
#include "widgets/segmented_button.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/switch_button.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

using pagekit::hex;
using pagekit::raw;
using pagekit::text;
using safety::divider;
using safety::row;

QWidget *column(int spacing, const QMargins &margins = {})
{
    return pagekit::vbox(spacing, margins);
}

const QString kOverviewPath = QStringLiteral("/api/v1/security/overview");
// Also the base of the action path, "/{id}/actions", and the prefix by which load() finds queued
// alarm actions; the three uses have to stay in step.
const QString kAlarmsPath = QStringLiteral("/api/v1/security/alarms");
const QString kCheckpointsPath = QStringLiteral("/api/v1/security/patrol-checkpoints");
const QString kScansPath = QStringLiteral("/api/v1/security/patrol-scans");

// Colours are 0xAARRGGBB; the leading FF makes them opaque.
constexpr QRgb Red = 0xFFDE4B55;
constexpr QRgb Amber = 0xFFE99A2E;
constexpr QRgb Blue = 0xFF2479F2;
constexpr QRgb Orange = 0xFFF57C00;
constexpr QRgb SlideRed = 0xFFD7352A;
constexpr int QrSize = 260;

// One table serves alarm statuses, history actions and scan results, since statusLabel looks them
// all up here. A code must therefore mean the same in each of these uses; if one were entered
// twice, the first entry would win.
const std::pair<const char *, const char *> kWords[] = {
    {"NEW", "待接警"},          {"ACCEPTED", "已接警"},         {"BROADCASTED", "区域广播中"},
    {"COMPANY_BROADCASTED", "全公司警报"}, {"RESOLVED", "已解除"}, {"FALSE_REPORT", "误报留档"},
    {"ACCEPT", "确认接警"},     {"AREA_BROADCAST", "区域广播"}, {"COMPANY_BROADCAST", "全公司广播"},
    {"UPDATE", "处置更新"},     {"VALID", "有效到位"},          {"PHOTO_REQUIRED", "待补照片"},
    {"CREATE", "发出报警"},
};

// The last word of an entry is used twice: as the title of the note dialog and in the toast after
// sending. A code that offeredActions returns needs an entry here, or no slide appears for it.
const safety::ActionSpec kActions[] = {
    {"ACCEPT", "确认接警并出发", 0xFF2479F2, "接警确认"},
    {"AREA_BROADCAST", "向当前区域全体广播", 0xFFE99A2E, "区域警报广播"},
    {"COMPANY_BROADCAST", "向全公司广播最高警报", 0xFFDE4B55, "全公司警报广播"},
    {"RESOLVE", "确认现场安全并解除警报", 0xFF0B4CCB, "解除报警"},
};

// The order is that of the drop-down, and its first entry is chosen when the alarm dialog opens.
// The code travels as item data and is sent as alarmType; the word is only shown.
const std::pair<const char *, const char *> kAlarmTypes[] = {
    {"INTRUSION", "人员/车辆闯入"}, {"VIOLENCE", "冲突/暴力事件"}, {"THEFT", "盗窃"}, {"FIRE", "火情"}, {"OTHER", "其他紧急事件"},
};

QLabel *iconLabel(const QPixmap &pixmap)
{
    auto *label = new QLabel;
    label->setPixmap(pixmap);
    return label;
}

} // namespace

// ---- routines ---------------------------------------------------------------------------------

namespace security {

// An unknown code is returned unchanged, so a status the table lacks shows as its code instead of
// an empty word.
QString statusLabel(const QString &code)
{
    for (const auto &[key, word] : kWords)
        if (code == QLatin1String(key)) return QString::fromUtf8(word);
    return code;
}

QRgb severityColour(const QString &severity)
{
    if (severity == QLatin1String("CRITICAL")) return 0xFFD21D27;
    if (severity == QLatin1String("HIGH")) return 0xFFE99A2E;
    if (severity == QLatin1String("MEDIUM")) return 0xFFB78103;
    // Any other severity, an unknown one included, gets the blue.
    return 0xFF2479F2;
}

// The order here is the order of the slides. Apart from finished(), the alarm's status plays no
// part: an alarm that somebody has already accepted still offers ACCEPT to a user with that
// capability.
QStringList offeredActions(const SecurityAlarmModel &alarm, const SecurityCapabilitiesModel &c)
{
    QStringList out;
    if (alarm.finished()) return out;
    if (c.canAcceptAlarm()) out << QStringLiteral("ACCEPT");
    if (c.canBroadcastArea()) out << QStringLiteral("AREA_BROADCAST");
    if (c.canBroadcastCompany()) out << QStringLiteral("COMPANY_BROADCAST");
    if (c.canResolveAlarm()) out << QStringLiteral("RESOLVE");
    return out;
}

// Asked by alarmAction before anything is sent. Any code but ACCEPT needs a note, so an action
// added later asks for one unless it is excepted here.
bool needsNote(const QString &code)
{
    return code != QLatin1String("ACCEPT");
}

QString queuedActionText(const QString &code)
{
    // Matches AREA_BROADCAST and COMPANY_BROADCAST by their common part. These and RESOLVE are
    // meant to reach other people, so the text says plainly that nobody has been told yet; the
    // remaining codes get the milder words about a saved record.
    if (code.contains(QLatin1String("BROADCAST")) || code == QLatin1String("RESOLVE"))
        return QStringLiteral("操作已进入待同步，但现在没有真正推送到其他人的设备。联网后才会生效。");
    return QStringLiteral("现场记录已离线保存，联网后自动同步。");
}

QString emergencyLine(const SecurityAlarmModel &alarm)
{
    if (alarm.needsPolice() && alarm.injuryReported()) return QStringLiteral("需要警察支援 · 现场报告有人受伤");
    if (alarm.needsPolice()) return QStringLiteral("需要警察支援");
    if (alarm.injuryReported()) return QStringLiteral("现场报告有人受伤");
    return {};
}

// The failure fills %1 and the advice to phone security follows on its own line, so the user reads
// what to do whatever the cause was.
QString raiseFailureText(const QString &failure)
{
    return TemplateText::fill(QStringLiteral("%1\n报警未发送，请立即使用电话或现场方式联系安保。"), TemplateText::ui(failure));
}

} // namespace security

// ---- the page ---------------------------------------------------------------------------------

SecurityPage::SecurityPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    m_refreshButton = safety::pageFrame(this, QStringLiteral("securityPage"), QStringLiteral("securityRefreshButton"),
                                        QStringLiteral("安保中心"), QStringLiteral("公司直属 · 报警、接警、巡检与全程留痕"), {},
                                        [this] { reload(); });
    // pageFrame has just set this layout, with the app bar in it. Banner, scroll area and scan
    // button are added below in that order, and only the scroll area has a stretch.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    m_banner = text(QStringLiteral("当前离线：巡检可以继续记录；报警只能先存本机，不能视为已经通知安保。"), 13, 700, 0xFF7A4B00,
                    QStringLiteral("securityOfflineBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    // Appended to the sheet the label already has, since setStyleSheet alone would replace it.
    m_banner->setStyleSheet(m_banner->styleSheet() + QStringLiteral(" background: #FFF3D6; padding: 10px 16px;"));
    layout->addWidget(m_banner);
    m_area = pagekit::scrollArea(QStringLiteral("securityList"));
    layout->addWidget(m_area, 1);
    m_scanButton = pagekit::button(QStringLiteral("扫码巡检"), ButtonVariant::Filled, QStringLiteral("securityScanButton"));
    m_scanButton->setIcon(FieldIcons::icon(FieldIcons::Shape::QrScanner, 20, Qt::white));
    connect(m_scanButton, &QPushButton::clicked, this, [this] { startDetached(scan()); });
    auto *floating = row(0);
    floating->layout()->setContentsMargins(16, 8, 16, 16);
    static_cast<QHBoxLayout *>(floating->layout())->addStretch(1);
    floating->layout()->addWidget(m_scanButton);
    layout->addWidget(floating);
    // A change of the client only switches the banner; the data is not read again. The inner test
    // is needed because the QPointer turns null when the client is destroyed.
    if (m_api) connect(m_api, &ApiClient::changed, this, [this] {
        if (m_api) m_banner->setVisible(m_api->isOffline());
    });
    // Gives the watch the loading state and the reload call, so that the page can be read again
    // once a followed row has left the queue.
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { reload(); });
    // The banner, scroll area, refresh button and scan button must all exist by now, as rebuild()
    // uses them without a test. load() is started detached because a constructor cannot wait.
    rebuild();
    startDetached(load());
}

// Supplies only the wording and the icon; the text entered comes back to scan() as the result of
// the navigator's push.
SecurityPatrolScannerPage::SecurityPatrolScannerPage(QWidget *parent)
    : PasteScannerPage({QStringLiteral("安保巡检扫码"), QStringLiteral("扫描固定在现场的巡检点二维码"),
                        QStringLiteral("电脑端请输入或粘贴二维码内容"), QString(), QStringLiteral("二维码内容 / 调试输入"),
                        QStringLiteral("确认")},
                       FieldIcons::pixmap(FieldIcons::Shape::QrScanner, 56, Qt::white), parent)
{
    setObjectName(QStringLiteral("securityPatrolScannerPage"));
}

const Clock &SecurityPage::clock() const
{
    return safety::clockOf(m_api);
}

void SecurityPage::reload()
{
    // May be called while a load is still running: the new one takes a newer ticket, and the older
    // one then stops without touching the page.
    startDetached(load());
}

// Changes the view only. The lists come from the overview already held, so no request is made.
void SecurityPage::selectTab(int tab)
{
    m_tab = tab;
    rebuild();
}

// After each wait both the page and the ticket are checked: the page may be gone, or a later load
// may have taken over. Only the latest load may store results, set the error or end the loading
// state.
QCoro::Task<> SecurityPage::load()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    m_loading = true;
    m_error.reset();
    // Shows the loading state before the first wait: the refresh button goes off, and an overview
    // from an earlier load stays visible.
    rebuild();
    try {
        safety::OverviewRead read = co_await safety::readWithLocations(api, kOverviewPath);
        if (!self || !ticket) co_return;
        // Parsed before the queue is read but stored only after it. If parsing or the queue read
        // throws, the fields keep their earlier values together instead of mixing two loads.
        SecurityOverviewModel overview = SecurityOverviewModel::fromJson(read.overview);
        QList<SyncQueueEntry> rows;
        if (api) rows = co_await api->queueEntries();
        if (!self || !ticket) co_return;
        m_overview = std::move(overview);
        m_locations = std::move(read.locations);
        // Built anew from the queue, which replaces the marks alarmAction set in the meantime. A
        // queued path such as ".../alarms/7/actions" marks alarm 7.
        m_waiting = recordsWithQueuedAction(rows, kAlarmsPath, QStringLiteral("actions"));
        // Cleared first, so rows of an earlier load are not followed any longer.
        m_queuedRows.clear();
        m_queuedRows.follow(rows, kAlarmsPath);
    } catch (...) {
        if (self && ticket) m_error = failureText(std::current_exception());
    }
    // Tested again because the catch block falls through to here. An outdated load must leave
    // m_loading alone, since the newer one is still running.
    if (!self || !ticket) co_return;
    m_loading = false;
    rebuild();
}

// The one place where the fields become widgets; call it after changing any field the body shows.
// stateChanged comes last, so listeners find the new body in place.
void SecurityPage::rebuild()
{
    m_refreshButton->setEnabled(!m_loading);
    m_banner->setVisible(m_api && m_api->isOffline());
    // Hidden until the first overview has arrived, because the capability is unknown before that.
    m_scanButton->setVisible(m_overview && m_overview->capabilities().canScanPatrol());
    safety::replaceBody(m_area, body());
    Q_EMIT stateChanged();
}

// Counts, alarm button and lists need an overview; the tabs are shown without one too. The spinner
// or the retry button appears only while there is no overview at all, so a reload does not take
// the lists away.
QWidget *SecurityPage::body()
{
    auto *content = column(12, QMargins(16, 14, 16, 24));
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    if (m_overview) {
        auto *summary = row(12);
        auto metric = [](safety::Shape shape, QRgb colour, qint64 value, const QString &caption, const QString &name) {
            auto *box = column(2);
            box->layout()->addWidget(iconLabel(safety::pixmap(shape, 22, QColor(colour))));
            box->layout()->addWidget(raw(QString::number(value), 26, 800, Theme::Ink, name));
            box->layout()->addWidget(text(caption, 12, 500, Theme::Muted));
            return new OpsCard(box);
        };
        summary->layout()->addWidget(metric(safety::Shape::Alert, Red, m_overview->activeAlarmCount(), QStringLiteral("处置中报警"),
                                            QStringLiteral("securityActiveCount")));
        summary->layout()->addWidget(metric(safety::Shape::Person, Blue, m_overview->todayPatrolCount(), QStringLiteral("今日巡检"),
                                            QStringLiteral("securityPatrolCount")));
        layout->addWidget(summary);
        if (m_overview->capabilities().canRaiseAlarm()) {
            QPushButton *sos = pagekit::button(QStringLiteral("一键报警"), ButtonVariant::Danger, QStringLiteral("securityRaiseButton"));
            sos->setIcon(safety::icon(safety::Shape::Sos, 22, Qt::white));
            sos->setMinimumHeight(52);
            sos->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 17px; font-weight: 700; }").arg(hex(Red)));
            connect(sos, &QPushButton::clicked, this, [this] { startDetached(raiseAlarm()); });
            layout->addWidget(sos);
        }
    }
    auto *tabs = new SegmentedButton;
    tabs->setObjectName(QStringLiteral("securityTabs"));
    tabs->addSegment(QStringLiteral("0"), QStringLiteral("报警处置"));
    tabs->addSegment(QStringLiteral("1"), QStringLiteral("巡检记录"));
    tabs->addSegment(QStringLiteral("2"), QStringLiteral("巡检点"));
    // Set before the signal is connected, so restoring the chosen tab cannot start another
    // rebuild.
    tabs->setSelected(QString::number(m_tab));
    connect(tabs, &SegmentedButton::selectionChanged, this, [this](const QString &value) {
        // Queued on purpose: selectTab() replaces the body and so deletes this very button. Called
        // directly, it would do that while the button is still sending its signal.
        QMetaObject::invokeMethod(this, [this, value] { selectTab(value.toInt()); }, Qt::QueuedConnection);
    });
    layout->addWidget(tabs, 0, Qt::AlignLeft);

    if (!m_overview) {
        if (QWidget *state = safety::loadState(m_loading, m_error, QStringLiteral("security"), [this] { reload(); }))
            layout->addWidget(state, 0, Qt::AlignCenter);
        layout->addStretch(1);
        return content;
    }
    // Values other than 0 and 1 show the checkpoints. The three list builders use m_overview
    // without a test, so they may only be called after the check above.
    layout->addWidget(m_tab == 0 ? alarmList() : m_tab == 1 ? scanList() : checkpointList());
    layout->addStretch(1);
    return content;
}

// Keeps the order of the overview. The note for an empty list is inside the column, so the list
// exists under its name in either case.
QWidget *SecurityPage::alarmList()
{
    auto *list = column(10);
    list->setObjectName(QStringLiteral("securityAlarmList"));
    for (const SecurityAlarmModel &a : m_overview->alarms()) list->layout()->addWidget(alarmCard(a));
    if (m_overview->alarms().isEmpty()) {
        auto *empty = text(QStringLiteral("当前授权区域没有报警记录"), 14, 500, Theme::Muted, QStringLiteral("securityNoAlarms"));
        empty->setContentsMargins(0, 24, 0, 0);
        empty->setAlignment(Qt::AlignCenter);
        list->layout()->addWidget(empty);
    }
    return list;
}

QWidget *SecurityPage::alarmCard(const SecurityAlarmModel &alarm)
{
    auto *middle = column(3);
    middle->layout()->addWidget(raw(alarm.title(), 15, 700));
    // The place is put together from separate labels because the site name is data while the words
    // for a missing location are interface text; the stretch keeps them side by side at the left.
    auto *place = row(0);
    place->layout()->addWidget(raw(alarm.siteName() + QStringLiteral(" · "), 12, 400, Theme::Muted));
    if (alarm.locationName())
        place->layout()->addWidget(raw(*alarm.locationName(), 12, 400, Theme::Muted));
    else
        place->layout()->addWidget(text(QStringLiteral("未指定地点"), 12, 400, Theme::Muted));
    static_cast<QHBoxLayout *>(place->layout())->addStretch(1);
    middle->layout()->addWidget(place);
    middle->layout()->addWidget(raw(alarm.raisedByName() + QStringLiteral(" · ") + safety::time(alarm.occurredAt()), 12, 400,
                                    Theme::Muted));
    QWidget *responders = pagekit::mixedLine(
        {{TemplateText::fill(QStringLiteral("%1人接警"), alarm.responders().size()), false}}, 12, 600, Theme::Muted);
    OpsCard *card = safety::recordCard(safety::Shape::Alert, security::severityColour(alarm.severity()), middle,
                                       security::statusLabel(alarm.status()), responders, alarm.finished(),
                                       QStringLiteral("alarmCard_%1").arg(alarm.id()));
    // The alarm is captured by value: a reload replaces m_overview and with it the element this
    // card was made from.
    connect(card, &OpsCard::tapped, this, [this, alarm] { startDetached(showAlarm(alarm)); });
    return card;
}

// The sheet is built once from this copy and is not refreshed by a reload behind it. That is why
// alarmAction closes it after an action was sent.
QCoro::Task<> SecurityPage::showAlarm(SecurityAlarmModel alarm)
{
    BottomSheet::Options options;
    options.maxHeightFactor = 0.88;
    co_await BottomSheet::open(this, alarmSheet(alarm), options);
}

// Builds the details from top to bottom: facts, responders, timeline and, for an open alarm, the
// slides. It reads m_waiting and m_queuedRows at this moment, so the slides of an alarm with a
// queued action are off from the start.
QWidget *SecurityPage::alarmSheet(const SecurityAlarmModel &alarm)
{
    auto *sheet = column(10, QMargins(20, 4, 20, 20));
    sheet->setObjectName(QStringLiteral("securityAlarmSheet"));
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->addWidget(raw(alarm.title(), 20, 800, Theme::Ink, QStringLiteral("securitySheetTitle")));
    layout->addWidget(pagekit::mixedLine({{alarm.alarmNo() + QStringLiteral(" · "), true},
                                         {security::statusLabel(alarm.status()), false},
                                         {QStringLiteral(" · ") + alarm.siteName(), true}},
                                        13, 500, Theme::Muted, QStringLiteral("securitySheetSubtitle")));

    auto *facts = column(6);
    if (alarm.description())
        facts->layout()->addWidget(raw(*alarm.description(), 14, 400, Theme::Ink, QStringLiteral("securitySheetDescription")));
    else
        facts->layout()->addWidget(text(QStringLiteral("未填写补充说明"), 14, 400, Theme::Muted, QStringLiteral("securitySheetDescription")));
    facts->layout()->addWidget(alarm.locationName()
                                   ? pagekit::mixedLine({{QStringLiteral("位置："), false}, {*alarm.locationName(), true}}, 13, 400,
                                                       Theme::Ink, QStringLiteral("securitySheetLocation"))
                                   : pagekit::mixedLine({{QStringLiteral("位置："), false},
                                                        {QStringLiteral("仅选择厂区，未指定具体地点"), false}},
                                                       13, 400, Theme::Ink, QStringLiteral("securitySheetLocation")));
    facts->layout()->addWidget(pagekit::mixedLine(
        {{QStringLiteral("报警人："), false}, {alarm.raisedByName() + QLatin1Char(' ') + alarm.raisedByPhone().value_or(QString()), true}},
        13, 400, Theme::Ink, QStringLiteral("securitySheetRaiser")));
    facts->layout()->addWidget(pagekit::mixedLine({{QStringLiteral("时间："), false}, {safety::time(alarm.occurredAt()), true}}, 13,
                                                 400, Theme::Ink, QStringLiteral("securitySheetTime")));
    if (alarm.needsPolice() || alarm.injuryReported()) {
        QList<std::pair<QString, bool>> parts;
        // Both facts may hold at once; they then stand in one line, with the trailing blank of the
        // first part between them.
        if (alarm.needsPolice()) parts.append({QStringLiteral("需要警察支援 "), false});
        if (alarm.injuryReported()) parts.append({QStringLiteral("报告有人受伤"), false});
        facts->layout()->addWidget(pagekit::mixedLine(parts, 13, 700, Red, QStringLiteral("securitySheetEmergency")));
    }
    layout->addWidget(new OpsCard(facts));

    layout->addWidget(pagekit::mixedLine({{QStringLiteral("接警人员（"), false},
                                         {QString::number(alarm.responders().size()), true},
                                         {QStringLiteral("）"), false}},
                                        15, 700, Theme::Ink, QStringLiteral("securitySheetResponders")));
    if (alarm.responders().isEmpty())
        layout->addWidget(text(QStringLiteral("尚无人确认接警"), 13, 500, Orange, QStringLiteral("securityNoResponders")));
    for (const AlarmResponderModel &r : alarm.responders()) {
        auto *entry = column(2);
        entry->setObjectName(QStringLiteral("securityResponder"));
        // The two branches give different widget types, so one is cast to QWidget * to let the
        // conditional expression have a common type. The line for the phone number below needs the
        // same.
        entry->layout()->addWidget(r.roleName() ? raw(r.userName() + QStringLiteral(" · ") + *r.roleName(), 13, 600)
                                                : static_cast<QWidget *>(pagekit::mixedLine(
                                                      {{r.userName() + QStringLiteral(" · "), true}, {QStringLiteral("安保"), false}}, 13,
                                                      600, Theme::Ink)));
        entry->layout()->addWidget(r.phoneNumber()
                                       ? raw(*r.phoneNumber() + QStringLiteral(" · ") + safety::time(r.acceptedAt()), 12, 400, Theme::Muted)
                                       : static_cast<QWidget *>(pagekit::mixedLine(
                                             {{QStringLiteral("未展示手机号"), false},
                                              {QStringLiteral(" · ") + safety::time(r.acceptedAt()), true}},
                                             12, 400, Theme::Muted)));
        layout->addWidget(entry);
    }
    layout->addWidget(divider());
    layout->addWidget(pagekit::mixedLine({{QStringLiteral("处置时间线（"), false},
                                         {QString::number(alarm.actions().size()), true},
                                         {QStringLiteral("）"), false}},
                                        15, 700, Theme::Ink, QStringLiteral("securitySheetTimeline")));
    for (const AlarmActionModel &a : alarm.actions())
        layout->addWidget(safety::historyEntry(security::statusLabel(a.actionType()), a.actorName(), a.note(), a.clientActionAt(),
                                               QStringLiteral("securityActionEntry")));

    // A finished alarm gets no slides and no waiting note. The overview is tested as well, because
    // the capabilities come from it and the sheet does not otherwise depend on it.
    if (!alarm.finished() && m_overview) {
        // The slides keep this pointer in their callback. The sheet can be closed while a request
        // is running, and the pointer is then null instead of dangling.
        QPointer<QWidget> sheetRef(sheet);
        // The failure belongs to the queued row of this alarm; actionSlides regards it only while
        // the alarm is waiting.
        QWidget *actions = safety::actionSlides(
            security::offeredActions(alarm, m_overview->capabilities()), kActions, safety::Shape::Alert,
            QStringLiteral("securityAction_"), QStringLiteral("securityWaitingNote"), m_waiting.contains(alarm.id()),
            [this, alarm, sheetRef](QString code, QString label) { return alarmAction(alarm, code, label, sheetRef); },
            m_api, m_queuedRows.failure(alarm.id()));
        actions->setObjectName(QStringLiteral("securitySheetActions"));
        layout->addWidget(actions);
    }
    return sheet;
}

// Runs when a slide was confirmed: asks for a note if needed, builds the body, sends it, then
// reloads and closes the sheet. Cancelling the note ends it with nothing sent and the sheet still
// open.
QCoro::Task<> SecurityPage::alarmAction(SecurityAlarmModel alarm, QString code, QString label, QPointer<QWidget> sheet)
{
    PageGuard self(this);
    std::optional<QString> note;
    if (security::needsNote(code)) {
        note = co_await safety::askNote(this, label);
        if (!self || !note) co_return;
    }
    // Taken again after the dialog, since the client may have gone while the user was writing.
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    Json body = Json::object();
    body["action"] = toStd(code);
    // ACCEPT sends null here rather than an empty text, and the history check compares with that
    // same null.
    body["note"] = note ? Json(toStd(*note)) : Json();
    // Read after the note was entered, so it is the moment of sending the action and not of
    // opening the dialog. The history check uses it to recognise this action.
    body["clientActionAt"] = toStd(safety::isoNow(clock()));
    // The code is part of the prefix, which gives ids such as "alarm-ACCEPT-5000000-windows" and
    // keeps different actions apart.
    body["clientRequestId"] = toStd(safety::clientId(clock(), QStringLiteral("alarm-") + code));
    const qint64 id = alarm.id();
    // Made outside the co_await expression: GCC 12 destroys lambda captures written inside one twice.
    std::function<void(std::optional<qint64>)> markWaiting = [this, id](std::optional<qint64> row) {
        // Marks the alarm at once, so a sheet opened before the next load already has its slides
        // off. Using `this` is allowed because sendAction runs the function only while its anchor,
        // this page, exists.
        m_waiting.insert(id);
        m_queuedRows.add(row);
    };
    // Must follow the lines that fill action, note and clientActionAt, because the check copies
    // them from the body. Alarm number, title and label name the entry for the queue.
    body = namedForQueue(safety::withHistoryCheck(std::move(body), kOverviewPath, QStringLiteral("/alarms"), id),
                         alarm.alarmNo() + QStringLiteral(" · ") + alarm.title(), label);
    const bool sent = co_await safety::sendAction(this, api, kAlarmsPath + QStringLiteral("/%1/actions").arg(id), body, label,
                                                  security::queuedActionText(code), sheet,
                                                  QStringLiteral("securityWaitingNote"), std::move(markWaiting));
    // A queued or refused action ends here and leaves the sheet open, with the waiting note or the
    // toast telling why.
    if (!self || !sent) co_return;
    // Reloads before closing, so the list behind the sheet is already up to date when it appears.
    // The user may have closed the sheet meanwhile, which closeSheet accepts.
    co_await load();
    if (self) safety::closeSheet(sheet);
}

QCoro::Task<> SecurityPage::raiseAlarm()
{
    PageGuard self(this);
    // Needed before the dialog is made, because its clock is taken from the client's options.
    if (!m_api) co_return;
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>();
    auto *dialog = new detail::RaiseAlarmDialog(areas, m_locations, m_api->options().clock);
    // askBody gives the finished body, or nothing when the dialog was cancelled. Its time and
    // request id were set when the slide was confirmed, so the wait for the request does not shift
    // them.
    const std::optional<Json> answer = co_await safety::askBody(this, dialog);
    if (!self || !answer) co_return;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    const safety::PostOutcome outcome = co_await safety::post(api, kAlarmsPath, *answer);
    if (!self) co_return;
    // A queued alarm has reached nobody, so the text sends the user to the phone. It must not
    // sound like the success message below.
    if (outcome.queued)
        safety::toast(this, QStringLiteral("报警仅保存在本机待同步，尚未送达任何人。请立即使用电话或现场方式联系安保，联网后会自动补传。"),
                      true);
    if (outcome.failure) safety::toast(this, security::raiseFailureText(*outcome.failure), true);
    // Only a sent alarm leads to a reload. A queued one is not in the server's list yet, and the
    // page does not add it by itself.
    if (!outcome.sent) co_return;
    safety::toast(this, QStringLiteral("报警已发送给中方安保经理和中方安保"), false);
    co_await load();
}

QWidget *SecurityPage::scanList()
{
    auto *list = column(10);
    list->setObjectName(QStringLiteral("securityScanList"));
    list->layout()->addWidget(new OpsSectionHeader(QStringLiteral("到位记录"), QStringLiteral("离线扫码保留手机原始时间，联网后按客户端编号去重")));
    if (m_overview->recentScans().isEmpty()) {
        auto *empty = new OpsCard(text(QStringLiteral("暂无巡检记录"), 14, 500, Theme::Muted));
        empty->setObjectName(QStringLiteral("securityNoScans"));
        list->layout()->addWidget(empty);
    }
    for (const PatrolScanModel &s : m_overview->recentScans()) {
        // Any result other than VALID, such as PHOTO_REQUIRED, gets the warning icon and the amber
        // word.
        const bool valid = s.resultStatus() == QLatin1String("VALID");
        auto *inner = row(12);
        auto *mark = new QLabel;
        mark->setObjectName(valid ? QStringLiteral("scanValidIcon") : QStringLiteral("scanWarningIcon"));
        mark->setPixmap(valid ? KitIcons::pixmap(KitIcons::Shape::CheckCircle, 24, QColor(Blue))
                              : safety::pixmap(safety::Shape::Warning, 24, QColor(Amber)));
        inner->layout()->addWidget(mark);
        auto *middle = column(3);
        middle->layout()->addWidget(raw(s.checkpointName(), 14, 700));
        QList<std::pair<QString, bool>> parts{{s.userName() + QStringLiteral(" · ") + safety::time(s.clientScannedAt()), true}};
        // Added as a part of its own, since it is interface text while the name and the time
        // before it are data.
        if (s.offlineSource()) parts.append({QStringLiteral(" · 离线补传"), false});
        middle->layout()->addWidget(pagekit::mixedLine(parts, 12, 400, Theme::Muted, QStringLiteral("scanLine")));
        inner->layout()->addWidget(middle);
        static_cast<QHBoxLayout *>(inner->layout())->setStretch(1, 1);
        Text *result = text(security::statusLabel(s.resultStatus()), 12, 700, valid ? Blue : Amber);
        result->setWordWrap(false);
        inner->layout()->addWidget(result);
        auto *card = new OpsCard(inner);
        card->setObjectName(QStringLiteral("scanCard"));
        list->layout()->addWidget(card);
    }
    return list;
}

QWidget *SecurityPage::checkpointList()
{
    auto *list = column(10);
    list->setObjectName(QStringLiteral("securityCheckpointList"));
    // Stays null without the capability, and the section header then gets no button.
    QToolButton *add = nullptr;
    if (m_overview->capabilities().canConfigurePatrol()) {
        add = new QToolButton;
        add->setObjectName(QStringLiteral("securityAddCheckpointButton"));
        add->setText(QStringLiteral("+"));
        add->setAutoRaise(true);
        Theme::setTextSize(add, 22, 600);
        Tooltip::set(add, QStringLiteral("新增安保巡检点"));
        connect(add, &QToolButton::clicked, this, [this] { startDetached(createCheckpoint()); });
    }
    list->layout()->addWidget(new OpsSectionHeader(QStringLiteral("巡检点二维码"), QStringLiteral("二维码绑定系统正式地点，扫码后才能计为到位"), add));
    for (const PatrolCheckpointModel &c : m_overview->checkpoints()) {
        auto *inner = row(12);
        auto *pin = new QLabel;
        // Drawn on the 24-unit grid: from the tip at (12, 22) up the left side, clockwise over the
        // top and down the right side. The negative sweep makes the arc go over the top; its
        // centre (12, 9) is also that of the small circle.
        pin->setPixmap(renderLineIcon(
            [](QPainter &p) {
                setLinePen(p, QColor(Blue), 2.0);
                QPainterPath path;
                path.moveTo(12, 22);
                path.cubicTo(4, 14, 4, 10, 5, 8);
                path.arcTo(QRectF(5, 2, 14, 14), 180, -180);
                path.cubicTo(20, 10, 20, 14, 12, 22);
                p.drawPath(path);
                p.drawEllipse(QPointF(12, 9), 2.5, 2.5);
            },
            24, 2.0));
        inner->layout()->addWidget(pin);
        auto *middle = column(3);
        middle->layout()->addWidget(raw(c.checkpointName(), 14, 700));
        middle->layout()->addWidget(raw(c.siteName() + QStringLiteral(" · ") + c.locationName(), 12, 400, Theme::Muted));
        // A missing scan time means the checkpoint was not scanned yet. Otherwise the line shows
        // the last scanner, left empty when unknown, and the time.
        if (!c.lastScannedAt())
            middle->layout()->addWidget(text(QStringLiteral("尚未巡检"), 12, 400, Theme::Muted, QStringLiteral("checkpointLastScan")));
        else
            middle->layout()->addWidget(pagekit::mixedLine(
                {{QStringLiteral("最近："), false},
                 {c.lastScannerName().value_or(QString()) + QLatin1Char(' ') + safety::time(c.lastScannedAt()), true}},
                12, 400, Theme::Muted, QStringLiteral("checkpointLastScan")));
        inner->layout()->addWidget(middle);
        static_cast<QHBoxLayout *>(inner->layout())->setStretch(1, 1);
        auto *qr = new QToolButton;
        qr->setObjectName(QStringLiteral("checkpointQrButton_") + c.checkpointCode());
        qr->setIcon(FieldIcons::icon(FieldIcons::Shape::QrCode, 22, QColor(Theme::Ink)));
        qr->setAutoRaise(true);
        Tooltip::set(qr, QStringLiteral("显示二维码"));
        // Captured by value, as the loop variable refers to an element of m_overview that a reload
        // replaces.
        connect(qr, &QToolButton::clicked, this, [this, c] { startDetached(showCheckpointQr(c)); });
        inner->layout()->addWidget(qr);
        auto *card = new OpsCard(inner);
        card->setObjectName(QStringLiteral("checkpointCard"));
        list->layout()->addWidget(card);
    }
    return list;
}

// The code encodes qrToken, the text that submitScan sends back under the same name. The
// checkpoint code below it is only for people to read.
QCoro::Task<> SecurityPage::showCheckpointQr(PatrolCheckpointModel checkpoint)
{
    class QrDialog : public KitDialog {
    public:
        explicit QrDialog(const PatrolCheckpointModel &c)
            : KitDialog(KitIcons::Shape::QrCode, 28, QColor(Theme::BrandBlue), c.checkpointName())
        {
            setObjectName(QStringLiteral("checkpointQrDialog"));
            // The title is a checkpoint name, thus data. Plain text keeps a name with angle
            // brackets from being read as markup.
            titleLabel()->setTextFormat(Qt::PlainText);
            auto *qr = new QrCodeView(c.qrToken(), QrSize);
            qr->setObjectName(QStringLiteral("checkpointQrCode"));
            contentLayout()->addWidget(qr, 0, Qt::AlignHCenter);
            auto *place = raw(c.siteName() + QStringLiteral(" · ") + c.locationName(), 13, 500, Theme::Ink);
            place->setAlignment(Qt::AlignCenter);
            contentLayout()->addWidget(place);
            auto *code = raw(c.checkpointCode(), 13, 700, Theme::Muted, QStringLiteral("checkpointQrCodeText"));
            code->setAlignment(Qt::AlignCenter);
            contentLayout()->addWidget(code);
            QPushButton *close = addButton(QStringLiteral("关闭"), ButtonVariant::Filled, QStringLiteral("checkpointQrClose"));
            connect(close, &QPushButton::clicked, this, &QDialog::accept);
        }
    };
    auto *dialog = new QrDialog(checkpoint);
    // The dialog only shows something, so its result is an empty value that nobody reads.
    co_await ModalBarrier::showDialog(this, dialog, [](int) { return QVariant(); });
}

// Takes the same path as raiseAlarm. The dialog gets the locations of the last load; those are
// there because the button that leads here is built only with an overview.
QCoro::Task<> SecurityPage::createCheckpoint()
{
    PageGuard self(this);
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>();
    auto *dialog = new detail::CreateCheckpointDialog(areas, m_locations);
    const std::optional<Json> answer = co_await safety::askBody(this, dialog);
    if (!self || !answer) co_return;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    const safety::PostOutcome outcome = co_await safety::post(api, kCheckpointsPath, *answer);
    if (!self) co_return;
    // A queued checkpoint is not shown in the list: the page reloads only after a sent one, and
    // the QR token comes with the overview.
    if (outcome.queued) safety::toast(this, OfflineQueuedException::text(), true);
    if (outcome.failure) safety::toast(this, *outcome.failure, true);
    if (!outcome.sent) co_return;
    safety::toast(this, QStringLiteral("巡检点已创建"), false);
    co_await load();
}

QCoro::Task<> SecurityPage::scan()
{
    PageGuard self(this);
    // Without a navigator above the page there is nowhere to open the scanner, and the call ends
    // quietly.
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant entered = co_await navigator->push(new SecurityPatrolScannerPage);
    if (!self) co_return;
    // Leaving the scanner without an entry gives an empty text here, as does an entry of blanks;
    // neither sends anything.
    const QString token = entered.toString().trimmed();
    if (token.isEmpty()) co_return;
    co_await submitScan(token);
}

// Separate from scan() and takes the bare token, so it does not depend on the scanner page. The
// token is expected trimmed and not empty, as scan() passes it.
QCoro::Task<> SecurityPage::submitScan(QString token)
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    Json body = Json::object();
    body["qrToken"] = toStd(token);
    body["clientRequestId"] = toStd(safety::clientId(clock(), QStringLiteral("patrol")));
    // Set before posting. If the request is queued, the body still tells when the scan was made
    // and not when it was sent.
    body["clientScannedAt"] = toStd(safety::isoNow(clock()));
    body["deviceId"] = "windows";
    // The client's state while the body is built; it is not changed by how the post ends.
    body["offlineSource"] = api->isOffline();
    const safety::PostOutcome outcome = co_await safety::post(api, kScansPath, body);
    if (!self) co_return;
    if (outcome.queued) safety::toast(this, QStringLiteral("巡检已保存在本机；原始扫码时间会保留，联网后自动核验。"), true);
    if (outcome.failure) safety::toast(this, *outcome.failure, true);
    if (!outcome.sent) co_return;
    safety::toast(this, QStringLiteral("巡检到位记录已提交"), false);
    co_await load();
}

// ---- dialogs ----------------------------------------------------------------------------------

namespace detail {

// Adds a site box and a location box that depends on it to the given layout. The handlers capture
// `this` and are tied to `context`, so the object must live as long as that widget; both dialogs
// hold it in m_place and pass themselves.
SiteLocationFields::SiteLocationFields(QVBoxLayout *layout, const QList<SessionDataArea> &areas,
                                       const QList<BusinessLocationOption> &locations, const QString &siteName,
                                       const QString &locationCaption, const QString &locationName, QWidget *context,
                                       std::function<void()> changed)
    : m_allLocations(locations), m_locationName(locationName), m_context(context), m_changed(std::move(changed))
{
    // The first area is chosen in advance, in the field and in the box alike. Without areas there
    // is no site, the box shows index -1 and the location list stays empty.
    if (!areas.isEmpty()) m_siteId = areas.first().siteId;
    layout->addWidget(text(QStringLiteral("厂区 *"), 13, 600));
    auto *site = new QComboBox;
    site->setObjectName(siteName);
    for (const SessionDataArea &a : areas) ComboItems::addRaw(site, a.siteName, a.siteId);
    site->setCurrentIndex(areas.isEmpty() ? -1 : 0);
    // `activated` is sent for a choice by the user and not for setCurrentIndex, so filling the box
    // does not call chooseSite.
    QObject::connect(site, &QComboBox::activated, context, [this, site](int index) {
        if (index >= 0) chooseSite(site->itemData(index).toLongLong());
    });
    layout->addWidget(site);
    layout->addWidget(text(locationCaption, 13, 600));
    // Keeps the place for the location box in the form, so each replacement appears where the old
    // one was.
    auto *holder = column(0);
    m_locationHolder = static_cast<QVBoxLayout *>(holder->layout());
    layout->addWidget(holder);
    // Called directly and not through chooseSite, so `changed` does not run during construction.
    // CreateCheckpointDialog relies on this: its refresh() uses fields made only after this
    // object.
    rebuildLocations();
}

// The chosen location belongs to the old site, so it is dropped before the new list is made.
// `changed` runs last, when both values are final. Choosing the same site again clears the
// location too.
void SiteLocationFields::chooseSite(std::optional<qint64> siteId)
{
    m_siteId = siteId;
    m_locationId.reset();
    rebuildLocations();
    if (m_changed) m_changed();
}

// Replaces the whole box instead of emptying it. The old one can be deleted directly because the
// calls come from the constructor and the site box, not from a signal of the box itself.
void SiteLocationFields::rebuildLocations()
{
    // A drop-down of the site's locations (display path, cut with an ellipsis), nothing chosen.
    delete m_location;
    m_location = new QComboBox;
    m_location->setObjectName(m_locationName);
    m_location->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_location->setMinimumContentsLength(20);
    for (const BusinessLocationOption &l : m_allLocations)
        if (m_siteId && l.siteId == *m_siteId) ComboItems::addRaw(m_location, l.displayPath, l.id);
    // QComboBox selects the first entry added to it. Without this line a location would appear
    // chosen while m_locationId is still empty.
    m_location->setCurrentIndex(-1);
    QObject::connect(m_location, &QComboBox::activated, m_context, [this](int index) {
        if (index >= 0) m_locationId = m_location->itemData(index).toLongLong();
        if (m_changed) m_changed();
    });
    m_locationHolder->addWidget(m_location);
}

RaiseAlarmDialog::RaiseAlarmDialog(const QList<SessionDataArea> &areas, const QList<BusinessLocationOption> &locations,
                                   std::shared_ptr<Clock> clock, QWidget *parent)
    : KitDialog(KitIcons::Shape::Shield, 32, QColor(Red), QStringLiteral("一键报警"), parent),
      m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("raiseAlarmDialog"));
    auto *form = column(8);
    auto *layout = static_cast<QVBoxLayout *>(form->layout());
    // No `changed` function is passed: this form has no button to switch on, and the site is
    // tested only in confirm().
    m_place = std::make_unique<SiteLocationFields>(layout, areas, locations, QStringLiteral("raiseSiteCombo"),
                                                   QStringLiteral("具体地点（建议选择）"), QStringLiteral("raiseLocationCombo"), this);

    auto *pair = row(10);
    auto *typeBox = column(4);
    typeBox->layout()->addWidget(text(QStringLiteral("事件类型"), 13, 600));
    m_type = new QComboBox;
    m_type->setObjectName(QStringLiteral("raiseTypeCombo"));
    // The longer languages' type names do not widen the dialog: the closed box shows what fits
    // and the list shows them whole.
    m_type->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_type->setMinimumContentsLength(10);
    // The shown word is for the user; body() sends the code from the item data.
    for (const auto &[code, word] : kAlarmTypes) m_type->addItem(QString::fromUtf8(word), QString::fromLatin1(code));
    typeBox->layout()->addWidget(m_type);
    auto *severityBox = column(4);
    severityBox->layout()->addWidget(text(QStringLiteral("紧急程度"), 13, 600));
    m_severity = new QComboBox;
    m_severity->setObjectName(QStringLiteral("raiseSeverityCombo"));
    // First in the list and therefore chosen at the start: an alarm is sent as CRITICAL unless the
    // user picks a lower level.
    m_severity->addItem(QStringLiteral("最高"), QStringLiteral("CRITICAL"));
    m_severity->addItem(QStringLiteral("高"), QStringLiteral("HIGH"));
    m_severity->addItem(QStringLiteral("中"), QStringLiteral("MEDIUM"));
    severityBox->layout()->addWidget(m_severity);
    static_cast<QBoxLayout *>(pair->layout())->addWidget(typeBox, 2);
    static_cast<QBoxLayout *>(pair->layout())->addWidget(severityBox, 1);
    layout->addWidget(pair);

    layout->addWidget(text(QStringLiteral("现场情况标题 *"), 13, 600));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("raiseTitleField"));
    layout->addWidget(m_title);
    m_titleError = text(QStringLiteral("请填写现场情况"), 12, 500, Red, QStringLiteral("raiseTitleError"));
    // Hidden until confirm() finds the title empty, so the form does not open with an error.
    m_titleError->hide();
    layout->addWidget(m_titleError);
    layout->addWidget(text(QStringLiteral("补充说明"), 13, 600));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("raiseDescriptionField"));
    const int line = m_description->fontMetrics().lineSpacing();
    // Three lines plus 14 pixels: 62 with a line spacing of 16. A longer text scrolls inside the
    // field.
    m_description->setFixedHeight(line * 3 + 14);
    layout->addWidget(m_description);
    m_police = new QCheckBox;
    m_police->setObjectName(QStringLiteral("raisePoliceCheck"));
    // Bound to the property instead of set once, as a check box has no text widget of its own to
    // do the translating.
    TranslatedProperty::bind(m_police, "text", QStringLiteral("需要属地警察支援"));
    layout->addWidget(m_police);
    m_injury = new QCheckBox;
    m_injury->setObjectName(QStringLiteral("raiseInjuryCheck"));
    TranslatedProperty::bind(m_injury, "text", QStringLiteral("现场报告有人受伤"));
    layout->addWidget(m_injury);
    layout->addWidget(text(QStringLiteral("必须滑动到底才会发送。离线时只保存本机，界面不会假装已经通知他人。"), 12, 600, Red));
    // The slide is the only way to accept this dialog; there is no confirm button, and cancel
    // rejects.
    m_slide = new SlideConfirmAction(QStringLiteral("确认信息并发起报警"), [this]() { return confirm(); }, QColor(SlideRed),
                                     safety::icon(safety::Shape::Sos, 18, Qt::white));
    m_slide->setObjectName(QStringLiteral("raiseSlide"));
    layout->addWidget(m_slide);

    // The dialog frame scrolls when the window is lower than the form.
    form->setObjectName(QStringLiteral("raiseFormArea"));
    form->setMinimumWidth(380);
    contentLayout()->addWidget(form);
    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("raiseCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the clock for the time and for the request id, so two calls give two different requests.
// confirm() therefore calls it once and keeps the outcome in m_result.
Json RaiseAlarmDialog::body() const
{
    Json b = Json::object();
    b["siteId"] = m_place->siteId() ? Json(*m_place->siteId()) : Json();
    // The location is optional and sent as null when none was chosen. The description is
    // different: left blank, it is sent as an empty text.
    b["locationId"] = m_place->locationId() ? Json(*m_place->locationId()) : Json();
    b["alarmType"] = toStd(m_type->currentData().toString());
    b["severity"] = toStd(m_severity->currentData().toString());
    b["title"] = toStd(m_title->text().trimmed());
    b["description"] = toStd(m_description->toPlainText().trimmed());
    b["needsPolice"] = m_police->isChecked();
    b["injuryReported"] = m_injury->isChecked();
    b["clientOccurredAt"] = toStd(safety::isoNow(*m_clock));
    b["clientRequestId"] = toStd(safety::clientId(*m_clock, QStringLiteral("alarm")));
    return b;
}

// Runs when the slide reaches its end. The error is set on each attempt, so it disappears again
// once a title is given. Without a title or a site the dialog stays open and m_result stays unset.
QCoro::Task<> RaiseAlarmDialog::confirm()
{
    const bool titled = !m_title->text().trimmed().isEmpty();
    m_titleError->setVisible(!titled);
    if (!titled || !m_place->siteId()) co_return;
    // Stored before accept(), because askBody reads the result when the dialog closes.
    m_result = body();
    accept();
}

CreateCheckpointDialog::CreateCheckpointDialog(const QList<SessionDataArea> &areas, const QList<BusinessLocationOption> &locations,
                                               QWidget *parent)
    : KitDialog(KitIcons::Shape::QrCode, 32, QColor(Theme::BrandBlue), QStringLiteral("新增安保巡检点"), parent)
{
    setObjectName(QStringLiteral("createCheckpointDialog"));
    auto *layout = contentLayout();
    // Here each change of site or location runs refresh(). A new site clears the location, so the
    // create button goes off until a location is picked again.
    m_place = std::make_unique<SiteLocationFields>(layout, areas, locations, QStringLiteral("checkpointSiteCombo"),
                                                   QStringLiteral("绑定正式地点 *"), QStringLiteral("checkpointLocationCombo"),
                                                   this, [this] { refresh(); });
    layout->addWidget(text(QStringLiteral("巡检点编号 *"), 13, 600));
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("checkpointCodeField"));
    connect(m_code, &QLineEdit::textChanged, this, [this] { refresh(); });
    layout->addWidget(m_code);
    layout->addWidget(text(QStringLiteral("巡检点名称 *"), 13, 600));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("checkpointNameField"));
    connect(m_name, &QLineEdit::textChanged, this, [this] { refresh(); });
    layout->addWidget(m_name);
    auto *photoRow = row(8);
    photoRow->layout()->addWidget(text(QStringLiteral("扫码后还必须上传现场照片"), 13, 500));
    m_photo = new SwitchButton;
    m_photo->setObjectName(QStringLiteral("checkpointPhotoSwitch"));
    photoRow->layout()->addWidget(m_photo);
    layout->addWidget(photoRow);
    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("checkpointCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_create = addButton(QStringLiteral("创建并生成二维码"), ButtonVariant::Filled, QStringLiteral("checkpointCreateButton"));
    connect(m_create, &QPushButton::clicked, this, [this] {
        // Tested again at the click, so the stored body has a site, a location, a code and a name
        // whatever the state of the button.
        if (!canCreate()) return;
        m_result = body();
        accept();
    });
    // Sets the first state of the button. It starts disabled, since no location is chosen and both
    // text fields are empty.
    refresh();
}

// The texts are trimmed as in body(), so a code of blanks does not count and cannot be sent as an
// empty one.
bool CreateCheckpointDialog::canCreate() const
{
    return m_place->siteId() && m_place->locationId() && !m_code->text().trimmed().isEmpty() && !m_name->text().trimmed().isEmpty();
}

void CreateCheckpointDialog::refresh()
{
    m_create->setEnabled(canCreate());
}

// Allows null for site and location, but the create button calls it only after canCreate(), so
// both are set there. Unlike an alarm, this body carries no request id and no time.
Json CreateCheckpointDialog::body() const
{
    Json b = Json::object();
    b["siteId"] = m_place->siteId() ? Json(*m_place->siteId()) : Json();
    b["locationId"] = m_place->locationId() ? Json(*m_place->locationId()) : Json();
    b["code"] = toStd(m_code->text().trimmed());
    b["name"] = toStd(m_name->text().trimmed());
    b["requiresPhoto"] = m_photo->isChecked();
    return b;
}

} // namespace detail
} // namespace tavik
