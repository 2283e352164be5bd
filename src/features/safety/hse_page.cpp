/*
 * Shows blast warnings with their restricted places and leads each one through site confirmation,
 * publishing, lifting or cancelling, along with the user's own receipt. One load reads the
 * overview, the locations and the offline queue, and rebuild() then makes the whole body anew from
 * that state; tapping a card opens a sheet whose buttons post an action or a receipt. A post may
 * go out at once or wait in the queue, so the sets of waiting and acknowledged notices keep the
 * sheet from offering the same step again. The creation dialog collects a draft and hands it back
 * as JSON for the page to post. Since the page can vanish during any wait, its coroutines check a
 * guard after each co_await before they touch members.
 */
#include "features/safety/hse_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/queued_record_actions.h"
#include "core/api/record_check.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "core/time/iso_time.h"
#include "l10n/list_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/locale_scope.h"
#include "widgets/queued_action_notice.h"
#include "widgets/wrapping_check_box.h"
#include "widgets/elide_filter.h"
#include "widgets/page_kit.h"
#include "features/safety/safety_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/theme.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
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

// Both the read path and the base of the post paths; the queued rows of this page are recognised
// by the notices path too, so posting and matching must use the same constant.
const QString kOverviewPath = QStringLiteral("/api/v1/hse/overview");
const QString kNoticesPath = QStringLiteral("/api/v1/hse/blast-notices");

constexpr QRgb Grey = 0xFF9E9E9E;
constexpr QRgb Red = 0xFFDE4B55;

constexpr qint64 BlastAfterSeconds = 7'200;
constexpr qint64 StartAfterSeconds = 5'400;
constexpr qint64 EndAfterSeconds = 10'800;
// Limits of the date picker, one day back and 365 days ahead of now.
constexpr qint64 PickBackSeconds = 86'400;
constexpr qint64 PickAheadSeconds = 31'536'000;
constexpr int LocationBoxHeight = 230;

struct Status {
    const char *code;
    const char *text;
    QRgb colour;
};

// One table for two kinds of codes: the first five are states of a notice, the others are action
// types from its history. statusText() serves both, so a code must not mean different things in
// the two roles.
const Status kStatuses[] = {
    {"DRAFT", "草稿/待现场确认", 0xFFE99A2E},    {"SITE_CONFIRMED", "现场已确认/待终审", 0xFF8B6800},
    {"ACTIVE", "警戒生效中", 0xFFDE4B55},        {"LIFTED", "已解除", 0xFF2479F2},
    {"CANCELLED", "已撤销留档", Grey},           {"SITE_CONFIRM", "属地现场确认", Grey},
    {"PUBLISH", "中方终审发布", Grey},           {"EXTEND", "延长警戒", Grey},
    {"LIFT", "解除警戒", Grey},                  {"CANCEL", "撤销留档", Grey},
    {"CREATE", "创建爆破通知", Grey},
};

// Holds the same four codes that hse::offeredActions() can give out. A code added there needs its
// entry here, because the sheet passes both lists to safety::actionSlides().
const safety::ActionSpec kActions[] = {
    {"SITE_CONFIRM", "现场清场核对完成", 0xFFE99A2E, "属地现场确认"},
    {"PUBLISH", "终审发布并推送禁行警戒", 0xFFDE4B55, "终审发布"},
    {"LIFT", "现场复查完成并解除禁行", 0xFF2479F2, "解除爆破警戒"},
    {"CANCEL", "撤销警戒并永久留档", 0xFF616161, "撤销警戒"},
};


QString locationNames(const BlastNoticeModel &notice)
{
    QStringList names;
    for (const RestrictedLocationModel &l : notice.restrictedLocations()) names.append(l.locationName());
    return ListText::joinActive(names);
}

} // namespace

// ---- routines ---------------------------------------------------------------------------------

namespace hse {

// A code the table does not know comes back unchanged, so a new state from the server shows as its
// bare code and not as an empty label.
QString statusText(const QString &code)
{
    for (const Status &s : kStatuses)
        if (code == QLatin1String(s.code)) return QString::fromUtf8(s.text);
    return code;
}

QRgb statusColour(const QString &code)
{
    for (const Status &s : kStatuses)
        if (code == QLatin1String(s.code)) return s.colour;
    return Grey;
}

// Gives at most two codes: the next step of the current status if the user may take it, then
// CANCEL, which is open in every unfinished status. A DRAFT for a user with the confirm and cancel
// rights yields SITE_CONFIRM, CANCEL; a finished notice yields nothing, whatever the rights.
QStringList offeredActions(const BlastNoticeModel &notice, const HseCapabilitiesModel &c)
{
    QStringList out;
    if (notice.finished()) return out;
    const QString &status = notice.status();
    if (status == QLatin1String("DRAFT") && c.canSiteConfirm()) out << QStringLiteral("SITE_CONFIRM");
    if (status == QLatin1String("SITE_CONFIRMED") && c.canPublish()) out << QStringLiteral("PUBLISH");
    if (status == QLatin1String("ACTIVE") && c.canLift()) out << QStringLiteral("LIFT");
    if (c.canCancel()) out << QStringLiteral("CANCEL");
    return out;
}

// The receipt is separate from the workflow actions: it needs an active warning, the right to
// acknowledge, and no earlier receipt of this user. A receipt still waiting in the queue is not
// known here; noticeSheet() checks that through m_acknowledged.
bool offersReceipt(const BlastNoticeModel &notice, const HseCapabilitiesModel &c)
{
    return notice.status() == QLatin1String("ACTIVE") && c.canAcknowledge() && !notice.acknowledgedByMe();
}

// Both texts say that nothing has taken effect yet. A queued site confirmation has its own
// wording, as even after sending it the notice still waits for publishing.
QString queuedActionText(const QString &code)
{
    if (code == QLatin1String("SITE_CONFIRM"))
        return QStringLiteral("现场确认已离线保存，联网后提交。终审发布前不会向现场生效。");
    return QStringLiteral("操作已进入待同步；当前尚未推送到其他设备，联网后才生效。");
}

// The filter "ACTIVE" means not finished and is wider than the status of that name: a DRAFT passes
// it as well. Any value other than the two tested, such as "ALL", lets everything through.
bool passesFilter(const BlastNoticeModel &notice, const QString &filter)
{
    if (filter == QLatin1String("FINISHED")) return notice.finished();
    if (filter == QLatin1String("ACTIVE")) return !notice.finished();
    return true;
}

} // namespace hse

// ---- the page ---------------------------------------------------------------------------------

HsePage::HsePage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    m_createButton = new QPushButton;
    m_createButton->setObjectName(QStringLiteral("hseCreateButton"));
    m_createButton->setIcon(safety::icon(safety::Shape::Warning, 20, QColor(Red)));
    m_createButton->setFlat(true);
    Tooltip::set(m_createButton, QStringLiteral("新建爆破警戒"));
    connect(m_createButton, &QPushButton::clicked, this, [this] { startDetached(create()); });
    // pageFrame() gives the page its vertical layout, which the next lines fetch and cast, so it
    // has to run before the list area is added.
    m_refreshButton = safety::pageFrame(this, QStringLiteral("hsePage"), QStringLiteral("hseRefreshButton"), QStringLiteral("安环中心"),
                                        QStringLiteral("公司直属 · 爆破警戒、禁行区域和回执跟踪"), {m_createButton}, [this] { reload(); });
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    m_area = pagekit::scrollArea(QStringLiteral("hseList"));
    layout->addWidget(m_area, 1);
    // Set up before the first load. The first callback tells the watch that a load is already
    // running, the second starts one once a followed row has left the queue.
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { reload(); });
    // rebuild() uses both buttons and the scroll area, so it may run only after all three exist.
    rebuild();
    startDetached(load());
}

const Clock &HsePage::clock() const
{
    return safety::clockOf(m_api);
}

void HsePage::reload()
{
    startDetached(load());
}

// Empty until the first overview has arrived; after that the notices keep the order of the
// overview.
QList<BlastNoticeModel> HsePage::shownNotices() const
{
    QList<BlastNoticeModel> out;
    if (!m_overview) return out;
    for (const BlastNoticeModel &n : m_overview->notices())
        if (hse::passesFilter(n, m_filter)) out.append(n);
    return out;
}

// Reads everything the page shows and replaces the state in one go. The ticket marks this run: if
// it no longer holds after a wait, the run ends without touching the members, so a slow answer
// cannot overwrite a later one.
QCoro::Task<> HsePage::load()
{
    PageGuard self(this);
    // A copy held by the coroutine, so that the pointer can still be tested after a wait without
    // going through the page.
    QPointer<ApiClient> api = m_api;
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        safety::OverviewRead read = co_await safety::readWithLocations(api, kOverviewPath);
        if (!self || !ticket) co_return;
        // Parsed into a local first. Should the parsing or the queue read throw, the members still
        // hold the previous overview.
        HseOverviewModel overview = HseOverviewModel::fromJson(read.overview);
        QList<SyncQueueEntry> rows;
        if (api) rows = co_await api->queueEntries();
        if (!self || !ticket) co_return;
        // There is no wait between these assignments, so the overview, the locations and the queue
        // marks always come from the same run.
        m_overview = std::move(overview);
        m_locations = std::move(read.locations);
        // Queued rows are told apart by the last part of their path: workflow actions mark a
        // notice as waiting, receipts mark it as acknowledged. Both sets are replaced, which drops
        // marks whose rows have left the queue.
        m_waiting = recordsWithQueuedAction(rows, kNoticesPath, QStringLiteral("actions"));
        m_acknowledged = recordsWithQueuedAction(rows, kNoticesPath, QStringLiteral("acknowledge"));
        // The watch is emptied before it follows the rows just read, so rows from an earlier run
        // are not followed any longer.
        m_queuedRows.clear();
        m_queuedRows.follow(rows, kNoticesPath);
    } catch (...) {
        if (self && ticket) m_error = failureText(std::current_exception());
    }
    // Reached after success and after an exception alike, hence the second check. A run whose
    // ticket has lapsed must leave m_loading alone, as it belongs to the run that is still going.
    if (!self || !ticket) co_return;
    m_loading = false;
    rebuild();
}

// Brings the buttons and the list in line with the members. The body is made anew each time, so
// nothing outside may keep plain pointers to its widgets. The signal comes last, when the new body
// is in place.
void HsePage::rebuild()
{
    m_createButton->setVisible(m_overview && m_overview->capabilities().canCreate());
    m_refreshButton->setEnabled(!m_loading);
    safety::replaceBody(m_area, body());
    Q_EMIT stateChanged();
}

QWidget *HsePage::body()
{
    auto *content = column(12, QMargins(16, 14, 16, 24));
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    // Loading and error states appear only while no overview is there. When a later load fails,
    // the earlier overview stays on show.
    if (!m_overview) {
        if (QWidget *state = safety::loadState(m_loading, m_error, QStringLiteral("hse"), [this] { reload(); })) {
            layout->addStretch(1);
            layout->addWidget(state, 0, Qt::AlignCenter);
        }
        // One part of the free height above the state and two parts below place it in the upper
        // part of the page, not in the middle.
        layout->addStretch(2);
        return content;
    }

    // Summary.
    auto *summary = row(12);
    auto metric = [](const QString &caption, qint64 value, const QString &name) {
        auto *box = column(4);
        box->layout()->addWidget(text(caption, 13, 500, Theme::Muted));
        box->layout()->addWidget(raw(QString::number(value), 28, 800, Theme::Ink, name));
        auto *card = new OpsCard(box);
        return card;
    };
    summary->layout()->addWidget(metric(QStringLiteral("生效中禁行警戒"), m_overview->activeRestrictionCount(),
                                        QStringLiteral("hseActiveCount")));
    summary->layout()->addWidget(metric(QStringLiteral("待现场确认"), m_overview->pendingConfirmationCount(),
                                        QStringLiteral("hsePendingCount")));
    layout->addWidget(summary);

    if (m_overview->activeRestrictionCount() > 0) {
        auto *box = row(10);
        box->setObjectName(QStringLiteral("hseRestrictionBox"));
        // Lets a plain widget paint the background and border of its style sheet. The rule selects
        // by object name so that the labels inside do not get a border too.
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#hseRestrictionBox { border: 1px solid %1; border-radius: 10px; background: #FFF5F6; }")
                               .arg(hex(Red)));
        box->layout()->setContentsMargins(12, 10, 12, 10);
        auto *icon = new QLabel;
        icon->setPixmap(safety::pixmap(safety::Shape::NoEntry, 22, QColor(Red)));
        box->layout()->addWidget(icon);
        box->layout()->addWidget(text(QStringLiteral("当前存在生效中的禁行区域。司机、物流、设备调度和人员作业必须以这里的地点限制为准。"),
                                      13, 700, Theme::Ink));
        // Index 0 is the icon and index 1 the text, so the text takes the remaining width and can
        // wrap.
        static_cast<QHBoxLayout *>(box->layout())->setStretch(1, 1);
        layout->addWidget(box);
    }

    auto *filter = new SegmentedButton;
    filter->setObjectName(QStringLiteral("hseFilter"));
    filter->addSegment(QStringLiteral("ACTIVE"), QStringLiteral("进行中"));
    filter->addSegment(QStringLiteral("FINISHED"), QStringLiteral("已结束"));
    filter->addSegment(QStringLiteral("ALL"), QStringLiteral("全部"));
    filter->setSelected(m_filter);
    connect(filter, &SegmentedButton::selectionChanged, this, [this](const QString &value) {
        m_filter = value;
        // Rebuilding replaces the body that contains this very filter. Queuing it lets the signal
        // handler return first, so the button is not deleted while it is still emitting.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    layout->addWidget(filter, 0, Qt::AlignLeft);

    const QList<BlastNoticeModel> notices = shownNotices();
    for (const BlastNoticeModel &n : notices) layout->addWidget(noticeCard(n));
    if (notices.isEmpty()) {
        auto *empty = new OpsCard(text(QStringLiteral("当前没有符合条件的爆破警戒"), 14, 500, Theme::Muted));
        empty->setObjectName(QStringLiteral("hseEmptyCard"));
        layout->addWidget(empty);
    }
    layout->addStretch(1);
    return content;
}

QWidget *HsePage::noticeCard(const BlastNoticeModel &notice)
{
    auto *middle = column(3);
    middle->layout()->addWidget(raw(notice.title(), 15, 700));
    QList<MixedText::Piece> lines = MixedText::range(safety::time(notice.warningStartAt()),
                                                     safety::time(notice.warningEndAt()));
    // The site and the places are put in front of the first piece of the time range, with a line
    // break between, so that one label holds both and can be elided as a whole.
    lines.first().text.prepend(notice.siteName() + QStringLiteral(" · ") + locationNames(notice) + QLatin1Char('\n'));
    MixedText *detail = pagekit::mixed(lines, 12, 400, Theme::Muted);
    ElideFilter::install(detail, 4); // site and places may take two lines, the time range two more
    middle->layout()->addWidget(detail);
    RawText *counts = raw(QStringLiteral("%1/%2").arg(notice.acknowledgedCount()).arg(notice.recipientCount()), 12, 600,
                          Theme::Muted);
    counts->setWordWrap(false);
    OpsCard *card = safety::recordCard(safety::Shape::Warning, hse::statusColour(notice.status()), middle,
                                       hse::statusText(notice.status()), counts, notice.finished(),
                                       QStringLiteral("blastCard_%1").arg(notice.id()));
    // The notice is captured by value: the card may be replaced by a reload while the sheet opened
    // from it is still showing.
    connect(card, &OpsCard::tapped, this, [this, notice] { startDetached(showNotice(notice)); });
    return card;
}

// The sheet is built once from the notice given here and does not follow later loads. The notice
// is passed by value because the coroutine goes on after the caller's copy may be gone.
QCoro::Task<> HsePage::showNotice(BlastNoticeModel notice)
{
    PageGuard self(this);
    QWidget *sheet = noticeSheet(notice);
    BottomSheet::Options options;
    options.maxHeightFactor = 0.88;
    co_await BottomSheet::open(this, sheet, options);
    if (!self) co_return;
}

// Builds the whole sheet: head, facts, restricted places, receipt, history and, for an unfinished
// notice, the actions. Which buttons appear depends on the notice, on the rights in the overview
// and on what already waits in the queue.
QWidget *HsePage::noticeSheet(const BlastNoticeModel &notice)
{
    auto *sheet = column(10, QMargins(20, 4, 20, 20));
    sheet->setObjectName(QStringLiteral("hseNoticeSheet"));
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    const QRgb colour = hse::statusColour(notice.status());

    auto *head = row(10);
    auto *icon = new QLabel;
    icon->setPixmap(safety::pixmap(safety::Shape::Warning, 28, QColor(colour)));
    head->layout()->addWidget(icon);
    auto *titles = column(2);
    titles->layout()->addWidget(raw(notice.title(), 20, 800, Theme::Ink, QStringLiteral("hseSheetTitle")));
    titles->layout()->addWidget(pagekit::mixedLine({{notice.noticeNo() + QStringLiteral(" · "), true},
                                                   {hse::statusText(notice.status()), false}},
                                                  13, 500, Theme::Muted, QStringLiteral("hseSheetSubtitle")));
    head->layout()->addWidget(titles);
    static_cast<QHBoxLayout *>(head->layout())->setStretch(1, 1);
    layout->addWidget(head);

    auto *facts = column(6);
    if (notice.description())
        facts->layout()->addWidget(raw(*notice.description(), 14, 400, Theme::Ink, QStringLiteral("hseSheetDescription")));
    else
        facts->layout()->addWidget(text(QStringLiteral("未填写补充说明"), 14, 400, Theme::Muted, QStringLiteral("hseSheetDescription")));
    facts->layout()->addWidget(divider());
    // The flag marks the value as data or as interface wording. Names and times are data, while
    // the fallbacks for a missing publisher or confirmer are wording.
    auto fact = [&](const QString &caption, const QString &value, bool valueIsData, const QString &name) {
        facts->layout()->addWidget(pagekit::mixedLine({{caption, false}, {value, valueIsData}}, 13, 400, Theme::Ink, name));
    };
    fact(QStringLiteral("计划爆破："), safety::time(notice.plannedBlastAt()), true, QStringLiteral("hseSheetBlast"));
    facts->layout()->addWidget(pagekit::pieceLine(
        QList<MixedText::Piece>{MixedText::ui(QStringLiteral("警戒时段："))} +
            MixedText::range(safety::time(notice.warningStartAt()), safety::time(notice.warningEndAt())),
        13, 400, Theme::Ink, QStringLiteral("hseSheetPeriod")));
    if (notice.publishedByName())
        fact(QStringLiteral("发布人："), *notice.publishedByName(), true, QStringLiteral("hseSheetPublisher"));
    else
        fact(QStringLiteral("发布人："), QStringLiteral("尚未发布"), false, QStringLiteral("hseSheetPublisher"));
    if (notice.localConfirmedByName())
        fact(QStringLiteral("现场确认："), *notice.localConfirmedByName(), true, QStringLiteral("hseSheetConfirmer"));
    else
        fact(QStringLiteral("现场确认："), QStringLiteral("等待属地安环经理确认"), false, QStringLiteral("hseSheetConfirmer"));
    layout->addWidget(new OpsCard(facts));

    layout->addWidget(text(QStringLiteral("禁行地点"), 15, 700));
    for (const RestrictedLocationModel &l : notice.restrictedLocations()) {
        auto *box = row(8);
        box->setObjectName(QStringLiteral("hseRestrictedLocation"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#hseRestrictedLocation { background: #FDECEE; border-radius: 8px; }"));
        box->layout()->setContentsMargins(10, 8, 10, 8);
        auto *mark = new QLabel;
        mark->setPixmap(safety::pixmap(safety::Shape::NoEntry, 18, QColor(Red)));
        box->layout()->addWidget(mark);
        QList<std::pair<QString, bool>> parts{{l.locationName(), true}};
        if (l.includeDescendants()) parts.append({QStringLiteral("（含全部下级地点）"), false});
        box->layout()->addWidget(pagekit::mixedLine(parts, 13, 700, Theme::Ink));
        static_cast<QHBoxLayout *>(box->layout())->setStretch(1, 1);
        layout->addWidget(box);
    }

    layout->addWidget(pagekit::mixedLine({{QStringLiteral("回执："), false},
                                         {QStringLiteral("%1/%2").arg(notice.acknowledgedCount()).arg(notice.recipientCount()), true},
                                         {QStringLiteral(" 人已确认"), false}},
                                        14, 700, Theme::Ink, QStringLiteral("hseSheetReceipts")));

    const HseCapabilitiesModel caps = m_overview ? m_overview->capabilities() : HseCapabilitiesModel();
    // The sheet can be closed while a post is under way. Handlers that outlast it hold this
    // guarded pointer, which turns null when the sheet is deleted.
    QPointer<QWidget> sheetRef(sheet);
    // Hidden also while a receipt of this notice waits in the queue, since the overview cannot
    // know of that one yet.
    if (hse::offersReceipt(notice, caps) && !m_acknowledged.contains(notice.id())) {
        QPushButton *receipt = pagekit::button(QStringLiteral("我已知悉禁行区域"), ButtonVariant::Filled,
                                              QStringLiteral("hseAcknowledgeButton"));
        connect(receipt, &QPushButton::clicked, this, [this, notice, sheetRef, receipt] {
            // Turned off before the post starts, so a second tap cannot send a second receipt.
            // acknowledge() enables it again when the post was neither sent nor queued.
            receipt->setEnabled(false);
            startDetached(acknowledge(notice, sheetRef));
        });
        layout->addWidget(receipt);
    } else if (const std::optional<QueuedFailure> failure = m_queuedRows.failure(notice.id());
               failure && m_acknowledged.contains(notice.id()) && !m_waiting.contains(notice.id())) {
        // A failure is looked up by notice and does not tell which kind of request failed. It is
        // shown as a failed receipt only if a receipt is queued and no action is; the slides below
        // are given the same failure as well.
        layout->addWidget(QueuedActionNotice::create(m_api, QString(), failure, QStringLiteral("hseReceiptFailed")));
    }

    if (!notice.actions().isEmpty()) {
        layout->addWidget(divider());
        layout->addWidget(text(QStringLiteral("审批与发布记录"), 15, 700));
        // The action types of the history go through statusText(), whose table covers them next to
        // the statuses.
        for (const NoticeActionModel &a : notice.actions())
            layout->addWidget(safety::historyEntry(hse::statusText(a.actionType()), a.actorName(), a.note(), a.clientActionAt(),
                                                   QStringLiteral("hseActionEntry")));
    }

    if (!notice.finished()) {
        // Made even if no action is offered, since a waiting action or a failure of a queued one
        // is handed over as well. The callback returns the task of action(), so the slide can
        // follow it to its end.
        QWidget *actions = safety::actionSlides(
            hse::offeredActions(notice, caps), kActions, safety::Shape::Warning, QStringLiteral("hseAction_"),
            QStringLiteral("hseWaitingNote"), m_waiting.contains(notice.id()),
            [this, notice, sheetRef](QString code, QString label) { return action(notice, code, label, sheetRef); }, m_api,
            m_queuedRows.failure(notice.id()));
        actions->setObjectName(QStringLiteral("hseSheetActions"));
        layout->addWidget(actions);
    }
    return sheet;
}

// Runs one workflow step: asks for a note, posts the action and, if it was sent, reloads and
// closes the sheet. If the note is cancelled, nothing is sent.
QCoro::Task<> HsePage::action(BlastNoticeModel notice, QString code, QString label, QPointer<QWidget> sheet)
{
    PageGuard self(this);
    const std::optional<QString> note = co_await safety::askNote(this, label);
    if (!self || !note) co_return;
    // Taken only after the note dialog, because the client may have gone while the dialog was
    // open.
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    Json body = Json::object();
    body["action"] = toStd(code);
    body["note"] = toStd(*note);
    body["warningEndAt"] = nullptr;
    body["clientActionAt"] = toStd(safety::isoNow(clock()));
    // The request id is put into the body once, before sending, with the action in its prefix, for
    // example "blast-SITE_CONFIRM". It identifies this attempt, so the body must not be built a
    // second time for the same one.
    body["clientRequestId"] = toStd(safety::clientId(clock(), QStringLiteral("blast-") + code));
    const qint64 id = notice.id();
    // Made outside the co_await expression: GCC 12 destroys lambda captures written inside one twice.
    std::function<void(std::optional<qint64>)> markWaiting = [this, id](std::optional<qint64> row) {
        // Marks the notice as waiting without a reload, so that a sheet opened again shows the
        // waiting state, and has the new queue row followed.
        m_waiting.insert(id);
        m_queuedRows.add(row);
    };
    // Adds what a queued request needs later: a check against the history of this notice in the
    // overview, and a readable name made of number, title and action label.
    body = namedForQueue(safety::withHistoryCheck(std::move(body), kOverviewPath, QStringLiteral("/notices"), id),
                         notice.noticeNo() + QStringLiteral(" · ") + notice.title(), label);
    const bool sent = co_await safety::sendAction(this, api, kNoticesPath + QStringLiteral("/%1/actions").arg(id), body, label,
                                                  hse::queuedActionText(code), sheet, QStringLiteral("hseWaitingNote"),
                                                  std::move(markWaiting));
    // An action that was queued or failed ends here. The sheet stays open and the list is not
    // reloaded, as the server has nothing new to show.
    if (!self || !sent) co_return;
    // Reloading before closing means that the list under the sheet is already up to date when it
    // comes into view.
    co_await load();
    if (self) safety::closeSheet(sheet);
}

// Posts the receipt of this user. The outcome may be sent, queued or failed, and the button in the
// sheet is set to match if the sheet is still open.
QCoro::Task<> HsePage::acknowledge(BlastNoticeModel notice, QPointer<QWidget> sheet)
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    Json body = Json::object();
    body["clientRequestId"] = toStd(safety::clientId(clock(), QStringLiteral("blast-ack")));
    body["clientActionAt"] = toStd(safety::isoNow(clock()));
    // After an attempt that may have been applied, the receipt counts as taken when the notice
    // says this user has acknowledged it.
    const RecordCheck check = RecordCheck::of(kOverviewPath)
                                  .inList(QStringLiteral("/notices"), notice.id())
                                  .where(QStringLiteral("/acknowledgedByMe"), Json(true));
    Json named = namedForQueue(check.attachTo(body), notice.noticeNo() + QStringLiteral(" · ") + notice.title());
    const safety::PostOutcome outcome =
        co_await safety::post(api, kNoticesPath + QStringLiteral("/%1/acknowledge").arg(notice.id()), std::move(named));
    if (!self) co_return;
    if (outcome.queued) {
        // A queued receipt gets its row followed, so the page can reload once that row has left
        // the queue.
        m_queuedRows.add(outcome.queuedRow);
        safety::toast(this, QStringLiteral("回执已离线保存，联网后自动同步。"), true);
    }
    if (outcome.failure) safety::toast(this, *outcome.failure, true);
    // Found again by name and not passed in, because the sheet and the button with it may have
    // been closed during the post.
    QPushButton *button = sheet ? sheet->findChild<QPushButton *>(QStringLiteral("hseAcknowledgeButton")) : nullptr;
    // Sent and queued both count as acknowledged, so the button goes away. Otherwise it is enabled
    // again for another try.
    if (outcome.sent || outcome.queued) {
        m_acknowledged.insert(notice.id());
        if (button) button->hide();
    } else if (button) {
        button->setEnabled(true);
    }
    if (!outcome.sent) co_return;
    safety::toast(this, QStringLiteral("已确认知悉警戒区域"), false);
    // The load replaces m_acknowledged with the receipts found in the queue, and one that was sent
    // directly is not among them. That is why the id is inserted again afterwards.
    co_await load();
    // The receipt stays hidden until the reload has shown it was taken.
    if (self) m_acknowledged.insert(notice.id());
}

// Lets the user fill in a draft and posts it. The areas come from the session and the places from
// the last load, so the dialog offers no places before a load has succeeded.
QCoro::Task<> HsePage::create()
{
    PageGuard self(this);
    if (!m_api) co_return;
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>();
    auto *dialog = new detail::CreateBlastDialog(areas, m_locations, m_api->options().clock);
    const std::optional<Json> answer = co_await safety::askBody(this, dialog);
    if (!self || !answer) co_return;
    QPointer<ApiClient> api = m_api;
    // Checked a second time, since the client may have gone while the dialog was open.
    if (!api) co_return;
    const safety::PostOutcome outcome = co_await safety::post(api, kNoticesPath, *answer);
    if (!self) co_return;
    if (outcome.queued) safety::toast(this, QStringLiteral("草稿已离线保存，联网后自动提交；当前还没有发布警戒。"), true);
    if (outcome.failure) safety::toast(this, *outcome.failure, true);
    // A draft that was only queued is not on the server yet, so there is nothing to reload; the
    // message above has told the user.
    if (!outcome.sent) co_return;
    safety::toast(this, QStringLiteral("爆破警戒草稿已创建，下一步由属地安环经理现场确认"), false);
    co_await load();
}

// ---- the creation dialog ----------------------------------------------------------------------

namespace detail {

CreateBlastDialog::CreateBlastDialog(const QList<SessionDataArea> &areas, const QList<BusinessLocationOption> &locations,
                                     std::shared_ptr<Clock> clock, QWidget *parent)
    : KitDialog(KitIcons::Shape::Shield, 32, QColor(Red), QStringLiteral("新建爆破警戒草稿"), parent),
      m_areas(areas), m_allLocations(locations), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("createBlastDialog"));
    // The clock is read once, so the three proposed times keep their exact distances from each
    // other.
    const QDateTime now = m_clock->now();
    m_blast = now.addSecs(BlastAfterSeconds);
    m_start = now.addSecs(StartAfterSeconds);
    m_end = now.addSecs(EndAfterSeconds);

    auto *form = column(8);
    auto *layout = static_cast<QVBoxLayout *>(form->layout());
    layout->addWidget(text(QStringLiteral("厂区 *"), 13, 600));
    m_site = new QComboBox;
    m_site->setObjectName(QStringLiteral("blastSiteCombo"));
    for (const SessionDataArea &a : m_areas) ComboItems::addRaw(m_site, a.siteName, a.siteId);
    // A combo box selects its first item as soon as one is added. Resetting it brings up the
    // placeholder and makes the user choose a site, which canSave() demands.
    m_site->setCurrentIndex(-1);
    TranslatedProperty::bind(m_site, "placeholderText", QStringLiteral("请选择厂区"));
    // activated() comes only from the user's choice, so changes made by code do not clear the site
    // fields.
    connect(m_site, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) chooseSite(m_site->itemData(index).toLongLong());
    });
    layout->addWidget(m_site);

    layout->addWidget(text(QStringLiteral("警戒标题 *"), 13, 600));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("blastTitleField"));
    connect(m_title, &QLineEdit::textChanged, this, [this] { refresh(); });
    layout->addWidget(m_title);

    layout->addWidget(text(QStringLiteral("现场说明"), 13, 600));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("blastDescriptionField"));
    const int line = m_description->fontMetrics().lineSpacing();
    m_description->setMinimumHeight(line * 2 + 14);
    m_description->setMaximumHeight(line * 5 + 14);
    m_description->setFixedHeight(line * 3 + 14);
    layout->addWidget(m_description);

    layout->addWidget(text(QStringLiteral("风险等级"), 13, 600));
    m_severity = new QComboBox;
    m_severity->setObjectName(QStringLiteral("blastSeverityCombo"));
    m_severity->addItem(QStringLiteral("最高"), QStringLiteral("CRITICAL"));
    m_severity->addItem(QStringLiteral("高"), QStringLiteral("HIGH"));
    m_severity->addItem(QStringLiteral("中"), QStringLiteral("MEDIUM"));
    // Index 1 is HIGH, the proposed level; the combo always has a selection, so body() finds a
    // value.
    m_severity->setCurrentIndex(1);
    layout->addWidget(m_severity);

    layout->addWidget(text(QStringLiteral("安全集合点（可选）"), 13, 600));
    // The assembly combo is deleted and made again with each change of site. This holder keeps its
    // place in the form.
    auto *holder = column(0);
    m_assemblyHolder = static_cast<QVBoxLayout *>(holder->layout());
    layout->addWidget(holder);

    auto *times = row(8);
    // The buttons are appended to m_timeButtons in this order, which is also their tab order:
    // start, blast, end.
    times->layout()->addWidget(timeButton(QStringLiteral("START"), QStringLiteral("警戒开始")));
    times->layout()->addWidget(timeButton(QStringLiteral("BLAST"), QStringLiteral("计划爆破")));
    times->layout()->addWidget(timeButton(QStringLiteral("END"), QStringLiteral("警戒结束")));
    layout->addWidget(times);

    layout->addWidget(text(QStringLiteral("禁行地点（至少选择一个）"), 13, 700));
    m_locationArea = pagekit::scrollArea(QStringLiteral("blastLocationArea"));
    m_locationArea->setMaximumHeight(LocationBoxHeight);
    m_locationArea->setStyleSheet(QStringLiteral("#blastLocationArea { border: 1px solid %1; border-radius: 8px; }")
                                      .arg(hex(Theme::Divider)));
    layout->addWidget(m_locationArea);
    layout->addWidget(text(QStringLiteral("此处只创建草稿。属地安环经理现场确认后，中方安环经理终审发布，才会形成正式禁行警戒。"),
                           12, 400, Theme::Muted));

    auto *scroll = pagekit::scrollArea(QStringLiteral("blastFormArea"));
    scroll->setWidget(form);
    scroll->setMinimumHeight(520);
    scroll->setMinimumWidth(380);
    contentLayout()->addWidget(scroll);

    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("blastCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = addButton(QStringLiteral("保存草稿"), ButtonVariant::Filled, QStringLiteral("blastSaveButton"));
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Saving depends on the same rule that enables the button. The result is stored before
        // accept(), so it is ready for whoever reads it when the dialog ends.
        if (!canSave()) return;
        m_result = body();
        accept();
    });
    // Has to stay at the end: rebuildSiteFields() needs the severity combo, the time buttons, the
    // holder and the location area, and refresh() needs the save button.
    rebuildSiteFields();
    refresh();
}

QPushButton *CreateBlastDialog::timeButton(const QString &code, const QString &caption)
{
    // An event icon over two centred lines: the caption (translated) and the time.
    auto *button = new QPushButton;
    button->setObjectName(QStringLiteral("blastTime_") + code);
    button->setMinimumHeight(64);
    button->setMinimumWidth(0);
    // With the width hint ignored, the three buttons share the row evenly, however long a
    // translated caption is. The minimum height is set by hand because a push button does not size
    // itself by a layout placed inside it.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Theme::setButtonVariant(button, ButtonVariant::Outlined);
    auto *lines = new QVBoxLayout(button);
    lines->setContentsMargins(4, 4, 4, 4);
    lines->setSpacing(1);
    auto *icon = new QLabel;
    icon->setPixmap(safety::pixmap(safety::Shape::Event, 16, QColor(Theme::BrandBlue)));
    // Without this the icon, like the labels below, would take the clicks meant for the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(icon, 0, Qt::AlignHCenter);
    // The second label starts empty and is filled by refresh(), which finds it by the name made
    // from the code.
    for (QLabel *label : {static_cast<QLabel *>(text(caption, 11, 600, Theme::BrandBlue)),
                          static_cast<QLabel *>(raw(QString(), 11, 600, Theme::Ink, QStringLiteral("blastTimeValue_") + code))}) {
        label->setWordWrap(false);
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(label);
    }
    connect(button, &QPushButton::clicked, this, [this, code] { startDetached(pickTime(code)); });
    m_timeButtons.append(button);
    return button;
}

// Any code other than START and BLAST means the end of the warning; setTime() follows the same
// rule, so the two must change together.
QDateTime CreateBlastDialog::time(const QString &code) const
{
    if (code == QLatin1String("START")) return m_start;
    if (code == QLatin1String("BLAST")) return m_blast;
    return m_end;
}

void CreateBlastDialog::setTime(const QString &code, const QDateTime &value)
{
    if (code == QLatin1String("START"))
        m_start = value;
    else if (code == QLatin1String("BLAST"))
        m_blast = value;
    else
        m_end = value;
    refresh();
}

// Places belong to a site, so the chosen assembly point and the ticked places are dropped. This
// also happens when the user picks the same site again.
void CreateBlastDialog::chooseSite(std::optional<qint64> siteId)
{
    m_siteId = siteId;
    m_assembly.reset();
    m_ticked.clear();
    rebuildSiteFields();
    refresh();
}

// Makes the assembly combo and the list of places anew for the current site. Without a site both
// stay empty.
void CreateBlastDialog::rebuildSiteFields()
{
    // Deleting the old combo also takes it out of the holder's layout, so the new one takes its
    // place.
    delete m_assemblyCombo;
    m_assemblyCombo = new QComboBox;
    m_assemblyCombo->setObjectName(QStringLiteral("blastAssemblyCombo"));
    m_assemblyCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_assemblyCombo->setMinimumContentsLength(24);
    auto *box = column(2, QMargins(8, 6, 8, 6));
    box->setObjectName(QStringLiteral("blastLocationList"));
    for (const BusinessLocationOption &l : m_allLocations) {
        if (!m_siteId || l.siteId != *m_siteId) continue;
        ComboItems::addRaw(m_assemblyCombo, l.displayPath, l.id);
        auto *check = new WrappingCheckBox(l.displayPath);
        check->setObjectName(QStringLiteral("blastLocation_%1").arg(l.id));
        const qint64 id = l.id;
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
            // Removing before adding keeps each id in the list once at most. The ids stand in the
            // order of ticking, and body() sends them that way.
            m_ticked.removeAll(id);
            if (on) m_ticked.append(id);
            refresh();
        });
        box->layout()->addWidget(check);
        auto *hint = text(QStringLiteral("默认包含全部下级地点"), 11, 400, Theme::Muted);
        hint->setContentsMargins(24, 0, 0, 4);
        box->layout()->addWidget(hint);
    }
    // Undoes the selection made by adding the first item. The assembly point is optional, and
    // m_assembly must match what the combo shows.
    m_assemblyCombo->setCurrentIndex(-1);
    connect(m_assemblyCombo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) m_assembly = m_assemblyCombo->itemData(index).toLongLong();
    });
    m_assemblyHolder->addWidget(m_assemblyCombo);
    // The scroll area takes over the new list and deletes the former one together with its check
    // boxes.
    m_locationArea->setWidget(box);
    // Fields made anew join the end of the focus chain: Tab takes them where they stand.
    QList<QWidget *> order{m_severity, m_assemblyCombo};
    for (QPushButton *b : m_timeButtons) order << b;
    for (WrappingCheckBox *check : box->findChildren<WrappingCheckBox *>()) order << check;
    // Each field is linked to the one before it. setTabOrder() needs both widgets in the same
    // window, so this runs only after the combo and the list have been put into the dialog.
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// The times must be strictly in order: a blast at the very start or end of the warning is refused.
// A title of blanks alone counts as empty.
bool CreateBlastDialog::canSave() const
{
    return m_siteId && !m_title->text().trimmed().isEmpty() && !m_ticked.isEmpty() && m_start < m_blast && m_blast < m_end;
}

// Writes the times onto the buttons and enables saving as the rules allow. Every change that
// canSave() looks at has to end in this call, or the button keeps its old state.
void CreateBlastDialog::refresh()
{
    for (QPushButton *b : m_timeButtons) {
        // The code is what follows the prefix of the object name: "blastTime_START" gives START.
        // Renaming the buttons would break this lookup.
        const QString code = b->objectName().mid(QStringLiteral("blastTime_").size());
        if (auto *value = b->findChild<QLabel *>(QStringLiteral("blastTimeValue_") + code)) value->setText(safety::time(time(code)));
    }
    m_save->setEnabled(canSave());
}

// Builds the request for the draft. It carries a request id, so it is meant to be called once for
// each save.
Json CreateBlastDialog::body() const
{
    Json ids = Json::array();
    for (qint64 id : m_ticked) ids.push_back(id);
    Json b = Json::object();
    b["siteId"] = m_siteId ? Json(*m_siteId) : Json();
    b["title"] = toStd(m_title->text().trimmed());
    b["description"] = toStd(m_description->toPlainText().trimmed());
    b["severity"] = toStd(m_severity->currentData().toString());
    // Times are chosen in local time and sent in UTC: at UTC+8, a blast at 10:00 goes out as 02:00
    // of the same day.
    b["plannedBlastAt"] = toStd(formatIsoUtc(m_blast.toUTC()));
    b["warningStartAt"] = toStd(formatIsoUtc(m_start.toUTC()));
    b["warningEndAt"] = toStd(formatIsoUtc(m_end.toUTC()));
    // Sent as null if no assembly point was chosen.
    b["assemblyLocationId"] = m_assembly ? Json(*m_assembly) : Json();
    b["restrictedLocationIds"] = ids;
    b["clientRequestId"] = toStd(safety::clientId(*m_clock, QStringLiteral("blast")));
    return b;
}

// Asks for the day first and the time of day second; cancelling either one leaves the stored time
// as it was.
QCoro::Task<> CreateBlastDialog::pickTime(QString code)
{
    QPointer<CreateBlastDialog> self(this);
    const QDateTime current = time(code);
    const QDateTime now = m_clock->now();
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("blastDatePicker"));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(now.addSecs(-PickBackSeconds).date(), now.addSecs(PickAheadSeconds).date());
    calendar->setSelectedDate(current.date());
    // The chosen date is kept apart from the calendar, so it can still be read after the picker
    // and its widgets are gone. The time below is kept the same way.
    auto picked = std::make_shared<QDate>(calendar->selectedDate());
    connect(calendar, &QCalendarWidget::selectionChanged, calendar, [calendar, picked] { *picked = calendar->selectedDate(); });
    const bool datePicked = co_await safety::askPicker(this, QStringLiteral("选择日期"), calendar, QStringLiteral("blastDate"));
    if (!self || !datePicked || !picked->isValid()) co_return;

    // Starts at the stored hour and minute without the seconds. A proposed time of 09:30:42
    // therefore becomes 09:30:00 once the user confirms it.
    auto *edit = new QTimeEdit(QTime(current.time().hour(), current.time().minute()));
    edit->setObjectName(QStringLiteral("blastTimePicker"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    auto pickedTime = std::make_shared<QTime>(edit->time());
    connect(edit, &QTimeEdit::timeChanged, edit, [pickedTime](const QTime &t) { *pickedTime = t; });
    const QDate day = *picked;
    // Joins the day and the time of day, and gives no value for a local time that does not exist,
    // such as 02:30 in a night when clocks jump from 02:00 to 03:00.
    const auto wallTime = [day, pickedTime] { return localWallTime(day, QTime(pickedTime->hour(), pickedTime->minute(), 0)); };
    // A time that the day skips (daylight saving) is refused in the dialog, so the day stays chosen.
    QCoro::Task<bool> asking = safety::askPicker(this, QStringLiteral("选择时间"), edit, QStringLiteral("blastClock"),
                                                 [wallTime] { return wallTime() ? QString() : noSuchLocalTimeText(); });
    // The task and its lambda were made before this co_await, which avoids the GCC 12 trouble
    // described at markWaiting in HsePage::action().
    const bool timePicked = co_await std::move(asking);
    if (!self || !timePicked) co_return;
    const std::optional<QDateTime> at = wallTime();
    if (!at) co_return; // refused in the dialog
    // The order of the three times is not checked here. A start after the blast is stored and
    // shown, but canSave() then keeps the save button off until another time is changed.
    setTime(code, *at);
}

} // namespace detail
} // namespace tavik
