/*
 * Shows weekly menus, meal orders and complaints on three tabs, and runs the dialogs that submit
 * new ones. load() fetches one overview plus the rows waiting in the queue and keeps both in
 * members; rebuild() then makes the whole body anew from those members, so a tab or site choice
 * only changes a member and redraws. The dialogs gather a JSON body, and the page sends it through
 * post(), which reloads once the server has taken it. A complaint handling that was queued instead
 * is remembered in m_queuedHandles, so its card is not offered again. Coroutines can resume after
 * the page is gone, so they test a guard before touching members.
 */
#include "features/safety/support_services_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "l10n/ui/combo_items.h"
#include "widgets/queued_action_notice.h"
#include "widgets/button_elide_filter.h"
#include "widgets/elide_filter.h"
#include "widgets/page_kit.h"
#include "features/safety/safety_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/area_chip_row.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/pill_label.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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
using safety::row;

// Read by load() and named again in the replay check of handle(), which looks for the complaint in
// the same answer.
const QString kOverviewPath = QStringLiteral("/api/v1/field-operations/overview");
// The base of the post paths. load() also matches queue rows against it, so the paths built in
// handle() and the prefix used in load() have to change together.
const QString kSupport = QStringLiteral("/api/v1/field-operations/support");
const QString kMenuKey = QStringLiteral("support.meal.plan.manage");
const QString kComplaintKey = QStringLiteral("support.complaint.manage");

constexpr QRgb Blue = 0xFF2479F2;
constexpr QRgb Orange = 0xFFF57C00;
// The picker's window around today, both ends included: 1 day back, today and 30 days ahead make
// 32 selectable days.
constexpr int MenuDaysBack = 1;
constexpr int MenuDaysAhead = 30;

QWidget *column(int spacing, const QMargins &margins = {})
{
    return pagekit::vbox(spacing, margins);
}

// The day is taken in local time and printed without leading zeros. A timestamp of 17:00 UTC on 4
// March is already 01:00 on 5 March at UTC+8 and gives "3/5" there.
QString monthDay(const QDateTime &at)
{
    const QDate d = at.toLocalTime().date();
    return QStringLiteral("%1/%2").arg(d.month()).arg(d.day());
}

QWidget *pill(const QString &source, QRgb colour, const QString &name)
{
    Text *label = text(source, 12, 700, colour, name);
    label->setWordWrap(false);
    // The border is appended to the style text() has already set; assigning a fresh sheet would
    // drop that styling.
    label->setStyleSheet(label->styleSheet() +
                         QStringLiteral(" border: 1px solid %1; border-radius: 10px; padding: 2px 8px;").arg(hex(colour)));
    return label;
}

// Both limits come from the field's own line spacing plus a fixed 14 pixels. With a spacing of 16,
// 3 to 6 lines give a height between 62 and 110. They are worked out once, so a later font change
// does not move them.
QPlainTextEdit *multiLine(const QString &name, int minLines, int maxLines)
{
    auto *field = new QPlainTextEdit;
    field->setObjectName(name);
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(line * minLines + 14);
    field->setMaximumHeight(line * maxLines + 14);
    return field;
}

// The form sent to the server and shown on the date button, such as "2024-03-05".
QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

} // namespace

// ---- routines ---------------------------------------------------------------------------------

namespace support {

// Only NIGHT has a caption; another code comes back unchanged, so it is still visible on the card.
QString shiftLabel(const QString &shift)
{
    return shift == QLatin1String("NIGHT") ? QStringLiteral("晚班") : shift;
}

// The first plan in list order that matches wins, so the order of the server's list decides
// between two plans for the same day. Without a site each plan of today qualifies; with one, a
// plan that carries no site is passed over, because an empty optional never equals a set one. No
// match gives nullopt, which summary() shows as not yet published.
std::optional<QString> tonightMenu(const QList<MealPlanView> &plans, std::optional<qint64> siteId, const QDate &today)
{
    for (const MealPlanView &p : plans) {
        if (p.date().toLocalTime().date() != today) continue;
        if (siteId && p.siteId() != siteId) continue;
        return p.menu();
    }
    return std::nullopt;
}

// Permission and stage must both hold: a complaint in progress or already handled is not offered,
// even to a user who may handle complaints.
bool complaintHandleable(const ComplaintView &complaint, bool canHandle)
{
    return canHandle && complaint.stage() == ComplaintView::Stage::ToHandle;
}

QString complaintStageLabel(ComplaintView::Stage stage)
{
    switch (stage) {
    case ComplaintView::Stage::ToHandle:
        return QStringLiteral("待处理");
    case ComplaintView::Stage::InProgress:
        return QStringLiteral("处理中");
    // Handled leaves the switch for the last return. There is no default case, so a stage added to
    // the enum without a case here would also be labelled as handled.
    case ComplaintView::Stage::Handled:
        break;
    }
    return QStringLiteral("已处理");
}

QDate firstMenuDate(const QDate &today)
{
    return today.addDays(-MenuDaysBack);
}

QDate lastMenuDate(const QDate &today)
{
    return today.addDays(MenuDaysAhead);
}

// Pulls a date into the picker's window. With today 10 May the window is 9 May to 9 June, so a
// plan of 5 May opens on 9 May and one of 20 May opens on its own day. std::clamp returns a
// reference that may point at one of the temporaries; returning by value copies the date before
// they end.
QDate menuPickerStart(const QDate &date, const QDate &today)
{
    return std::clamp(date, firstMenuDate(today), lastMenuDate(today));
}

// These words are both the captions in the complaint form and the category values it sends, so
// changing one changes the posted data too.
QStringList complaintCategories()
{
    return {QStringLiteral("餐食"), QStringLiteral("宿舍"), QStringLiteral("用水用电"), QStringLiteral("交通"), QStringLiteral("其他")};
}

} // namespace support

// ---- the page ---------------------------------------------------------------------------------

SupportServicesPage::SupportServicesPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    m_refreshButton = safety::pageFrame(this, QStringLiteral("supportServicesPage"), QStringLiteral("supportRefreshButton"),
                                        QStringLiteral("后勤"), QStringLiteral("晚班订餐、投诉入口与一周餐食清单"), {},
                                        [this] { reload(); });
    // Relies on pageFrame() having given this widget a QVBoxLayout; the cast is not checked at run
    // time.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    m_area = pagekit::scrollArea(QStringLiteral("supportList"));
    layout->addWidget(m_area, 1);
    // Needs m_refreshButton and m_area, since rebuild() uses both without a null check. It has to
    // stay below their creation.
    rebuild();
    // Hands the watch a way to see whether a load is running and a way to start one. load() and
    // handle() then tell it which queue rows to follow.
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { reload(); });
    startDetached(load());
}

const Clock &SupportServicesPage::clock() const
{
    return safety::clockOf(m_api);
}

// Without a session the answer is no, so the menu button and the tappable menu cards are missing
// instead of failing later.
bool SupportServicesPage::canEditMenu() const
{
    return m_session && m_session->hasPermission(kMenuKey);
}

bool SupportServicesPage::canHandle() const
{
    return m_session && m_session->hasPermission(kComplaintKey);
}

void SupportServicesPage::reload()
{
    startDetached(load());
}

// Redraws from the overview already held; no request is made. The number is the tab's position: 0
// menus, 1 orders, 2 complaints, as list() reads it.
void SupportServicesPage::selectTab(int tab)
{
    m_tab = tab;
    rebuild();
}

// nullopt means all sites. The choice also filters the menu in summary() and becomes the target
// site of a new menu.
void SupportServicesPage::selectSite(std::optional<qint64> siteId)
{
    m_site = siteId;
    rebuild();
}

// With no site chosen all records pass. With one chosen, a record without a site does not, because
// an empty optional differs from a set one.
bool SupportServicesPage::passes(std::optional<qint64> siteId) const
{
    return !m_site || siteId == m_site;
}

// Loads overlap when a refresh follows a send, so each takes a ticket and, after each wait, writes
// its results only while that ticket is still the latest. The first rebuild() puts up the spinner
// and disables the refresh button before the request goes out.
QCoro::Task<> SupportServicesPage::load()
{
    PageGuard self(this, {m_api});
    QPointer<ApiClient> api = m_api;
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // Thrown inside the try on purpose: a missing API client then ends in the same error card
        // as a failed request.
        if (!api) throw ApiException(0, QStringLiteral("未登录"));
        const Json json = co_await api->getJson(kOverviewPath);
        // Checked before m_overview is written, so an answer that arrives late cannot overwrite
        // the data of a newer load.
        if (!self || !ticket) co_return;
        m_overview = FieldOperationsOverview::fromJson(json);
        // The queue has its own try because the overview has already arrived by now. A failure to
        // read the queue must not turn a good answer into the error card.
        try {
            const QList<SyncQueueEntry> rows = co_await api->queueEntries();
            if (!self || !ticket) co_return;
            // Collects the complaints whose path ends in the handle action, the one handle() posts
            // to. This replaces the set, so a complaint whose handling has left the queue is
            // offered again if its stage still allows it.
            m_queuedHandles = recordsWithQueuedAction(rows, kSupport + QStringLiteral("/complaints"), QStringLiteral("handle"));
            m_queuedRows.clear();
            m_queuedRows.follow(rows, kSupport + QStringLiteral("/complaints"));
        } catch (...) {
            // The queue could not be read: the handlings last known stay shown.
        }
    } catch (...) {
        // m_overview is not cleared, so after a failed refresh summary() still shows the last
        // known menu and count while list() shows the error.
        if (self && ticket) m_error = failureText(std::current_exception());
    }
    // A superseded load leaves m_loading set: the newer load is still running and clears the flag
    // itself.
    if (!self || !ticket) co_return;
    m_loading = false;
    rebuild();
}

// Builds a new widget tree and swaps it into the scroll area, so nothing typed or selected may
// live only in these widgets. Site and tab are therefore kept in m_site and m_tab and written back
// into the new controls.
void SupportServicesPage::rebuild()
{
    m_refreshButton->setEnabled(!m_loading);
    auto *content = column(12, QMargins(16, 14, 16, 24));
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    layout->addWidget(summary());
    layout->addWidget(actions());
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>();
    // With one area or none there is nothing to choose between, so the chips are left out.
    if (areas.size() > 1) {
        auto *chips = new AreaChipRow(areas);
        chips->setObjectName(QStringLiteral("supportAreaChips"));
        chips->setSelectedSiteId(m_site);
        connect(chips, &AreaChipRow::selectionChanged, this, [this](std::optional<qint64> siteId) {
            // Queued, because selectSite() rebuilds the body and so replaces the chip row that is
            // still emitting this signal. The call runs once control is back in the event loop.
            // The tabs below do the same for the same reason.
            QMetaObject::invokeMethod(this, [this, siteId] { selectSite(siteId); }, Qt::QueuedConnection);
        });
        layout->addWidget(pagekit::chipStrip(chips));
    }
    auto *tabs = new SegmentedButton;
    tabs->setObjectName(QStringLiteral("supportTabs"));
    // The segment ids are the tab numbers as text, turned back with toInt() in the handler; they
    // must stay plain integers.
    tabs->addSegment(QStringLiteral("0"), QStringLiteral("一周菜单"));
    tabs->addSegment(QStringLiteral("1"), QStringLiteral("订餐"));
    tabs->addSegment(QStringLiteral("2"), QStringLiteral("投诉"));
    tabs->setSelected(QString::number(m_tab));
    connect(tabs, &SegmentedButton::selectionChanged, this, [this](const QString &value) {
        QMetaObject::invokeMethod(this, [this, value] { selectTab(value.toInt()); }, Qt::QueuedConnection);
    });
    layout->addWidget(tabs, 0, Qt::AlignLeft);
    layout->addWidget(list());
    layout->addStretch(1);
    safety::replaceBody(m_area, content);
    Q_EMIT stateChanged();
}

QWidget *SupportServicesPage::summary()
{
    auto *inner = row(12);
    auto *left = column(4);
    left->layout()->addWidget(text(QStringLiteral("今晚菜单"), 13, 600, Theme::Muted));
    // Before the first overview arrives this gives the same "not published" caption as a day
    // without a menu, and the count beside it reads 0.
    const std::optional<QString> menu = m_overview ? support::tonightMenu(m_overview->mealPlans(), m_site, clock().now().date())
                                                   : std::nullopt;
    // The menu is server data and goes through raw(); the fixed caption goes through text(). Their
    // label types differ, so both are cast to QLabel to give the conditional one type.
    QLabel *menuLabel = menu ? static_cast<QLabel *>(raw(*menu, 15, 700, Theme::Ink, QStringLiteral("supportTonightMenu")))
                             : static_cast<QLabel *>(text(QStringLiteral("尚未发布"), 15, 700, Theme::Muted,
                                                          QStringLiteral("supportTonightMenu")));
    ElideFilter::install(menuLabel, 2);
    left->layout()->addWidget(menuLabel);
    inner->layout()->addWidget(left);
    // The menu column takes the spare width, and the order count keeps just what it needs at the
    // right.
    static_cast<QHBoxLayout *>(inner->layout())->setStretch(0, 1);
    auto *right = column(2);
    static_cast<QVBoxLayout *>(right->layout())->addWidget(text(QStringLiteral("已订餐"), 12, 500, Theme::Muted), 0, Qt::AlignRight);
    const qint64 count = m_overview ? m_overview->dashboard().tonightMealOrders() : 0;
    static_cast<QVBoxLayout *>(right->layout())
        ->addWidget(pagekit::pieceLine({MixedText::count(count, QStringLiteral(" 人"))}, 20, 800, Blue,
                                      QStringLiteral("supportMealCount")),
                    0, Qt::AlignRight);
    inner->layout()->addWidget(right);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("supportSummary"));
    return card;
}

QWidget *SupportServicesPage::actions()
{
    auto *bar = row(10);
    // Captures by reference, which holds because it is only called inside this method. The `run`
    // callbacks outlive it and capture only the page.
    auto add = [&](const QString &label, KitIcons::Shape shape, const QString &name, std::function<void()> run) {
        QPushButton *b = pagekit::button(label, ButtonVariant::Outlined, name);
        b->setIcon(KitIcons::icon(shape, 20, QColor(Blue)));
        b->setMinimumHeight(48);
        connect(b, &QPushButton::clicked, this, std::move(run));
        bar->layout()->addWidget(b);
    };
    add(QStringLiteral("晚班订餐"), KitIcons::Shape::CheckCircle, QStringLiteral("supportOrderButton"),
        [this] { startDetached(orderMeal()); });
    add(QStringLiteral("投诉入口"), KitIcons::Shape::Comment, QStringLiteral("supportComplainButton"),
        [this] { startDetached(complain()); });
    // Ordering and complaining are open to all users of the page; only the menu button depends on
    // a permission. nullopt asks editMenu() for a new plan instead of a change to one.
    if (canEditMenu())
        add(QStringLiteral("填写菜单"), KitIcons::Shape::RateReview, QStringLiteral("supportMenuButton"),
            [this] { startDetached(editMenu(std::nullopt)); });
    return bar;
}

QWidget *SupportServicesPage::list()
{
    auto *box = column(10);
    box->setObjectName(QStringLiteral("supportTabList"));
    auto *layout = static_cast<QVBoxLayout *>(box->layout());
    // While loading, the spinner stands in for the rows even if an earlier overview is still held.
    if (m_loading) {
        auto *spinner = new CircularProgressIndicator;
        spinner->setObjectName(QStringLiteral("supportLoading"));
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        return box;
    }
    if (m_error) {
        auto *card = new OpsCard(raw(*m_error, 14, 500, Theme::AlarmRed));
        card->setObjectName(QStringLiteral("supportErrorCard"));
        layout->addWidget(card);
    } else if (m_overview) {
        if (m_tab == 0)
            for (const MealPlanView &p : m_overview->mealPlans())
                if (passes(p.siteId())) layout->addWidget(menuCard(p));
        if (m_tab == 1)
            for (const MealOrderView &o : m_overview->mealOrders())
                if (passes(o.siteId())) layout->addWidget(orderCard(o));
        if (m_tab == 2)
            for (const ComplaintView &c : m_overview->complaints())
                if (passes(c.siteId())) layout->addWidget(complaintCard(c));
    }
    const bool empty = !m_overview || (m_tab == 0 && m_overview->mealPlans().isEmpty()) ||
                       (m_tab == 1 && m_overview->mealOrders().isEmpty()) || (m_tab == 2 && m_overview->complaints().isEmpty());
    if (empty) {
        const QString notice = m_tab == 0   ? QStringLiteral("厨师尚未发布本周菜单。")
                               : m_tab == 1 ? QStringLiteral("暂时没有晚班订餐记录。")
                                            : QStringLiteral("暂时没有本账号可见的投诉记录。");
        auto *card = new OpsCard(text(notice, 14, 500, Theme::Muted));
        card->setObjectName(QStringLiteral("supportNoticeCard"));
        layout->addWidget(card);
    }
    return box;
}

QWidget *SupportServicesPage::menuCard(const MealPlanView &plan)
{
    auto *inner = row(12);
    auto *date = column(2);
    static_cast<QVBoxLayout *>(date->layout())->addWidget(raw(monthDay(plan.date()), 16, 800, Blue), 0, Qt::AlignHCenter);
    // A known shift is a fixed caption for text(); an unknown code is shown as it came, through
    // raw().
    QLabel *shift = plan.shift() == QLatin1String("NIGHT") ? static_cast<QLabel *>(text(support::shiftLabel(plan.shift()), 12, 500, Theme::Muted))
                                                          : static_cast<QLabel *>(raw(plan.shift(), 12, 500, Theme::Muted));
    static_cast<QVBoxLayout *>(date->layout())->addWidget(shift, 0, Qt::AlignHCenter);
    // A fixed width lines the menus up from card to card, whether the date reads "3/5" or "12/31".
    date->setFixedWidth(56);
    inner->layout()->addWidget(date);
    auto *middle = column(4);
    middle->layout()->addWidget(raw(plan.menu(), 14, 600));
    // Each piece carries a flag: true marks data such as names, false a fixed caption.
    QList<std::pair<QString, bool>> parts;
    if (plan.siteName()) parts.append({*plan.siteName() + QStringLiteral(" · "), true});
    parts.append({QStringLiteral("厨师："), false});
    parts.append({plan.publishedByName(), true});
    middle->layout()->addWidget(pagekit::mixedLine(parts, 12, 400, Theme::Muted));
    inner->layout()->addWidget(middle);
    static_cast<QHBoxLayout *>(inner->layout())->setStretch(1, 1);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("menuCard"));
    if (canEditMenu()) {
        auto *edit = new QLabel;
        edit->setPixmap(KitIcons::pixmap(KitIcons::Shape::RateReview, 20, QColor(Theme::Muted)));
        inner->layout()->addWidget(edit);
        card->setTappable(true);
        // The plan is copied into the handler. It belongs to m_overview, which a reload replaces,
        // so a captured reference could dangle.
        connect(card, &OpsCard::tapped, this, [this, plan] { startDetached(editMenu(plan)); });
    }
    return card;
}

// A quantity of 2 with the remark "Gate A" reads "2 份 · Gate A". The site is left out of the
// heading when absent, and so is an empty remark, which the order form does send.
QWidget *SupportServicesPage::orderCard(const MealOrderView &order)
{
    auto *inner = row(12);
    auto *middle = column(4);
    QString head;
    if (order.siteName()) head += *order.siteName() + QStringLiteral(" · ");
    head += order.userName() + QStringLiteral(" · ") + monthDay(order.date());
    middle->layout()->addWidget(raw(head, 14, 600));
    QList<MixedText::Piece> parts{MixedText::count(order.quantity(), QStringLiteral(" 份"))};
    if (order.remark() && !order.remark()->isEmpty()) parts.append(MixedText::raw(QStringLiteral(" · ") + *order.remark()));
    middle->layout()->addWidget(pagekit::pieceLine(parts, 12, 400, Theme::Muted, QStringLiteral("orderLine")));
    inner->layout()->addWidget(middle);
    static_cast<QHBoxLayout *>(inner->layout())->setStretch(0, 1);
    inner->layout()->addWidget(pill(QStringLiteral("已订餐"), Blue, QStringLiteral("orderPill")));
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("orderCard"));
    return card;
}

QWidget *SupportServicesPage::complaintCard(const ComplaintView &complaint)
{
    auto *content = column(6);
    auto *head = row(8);
    QString title;
    if (complaint.siteName()) title += *complaint.siteName() + QStringLiteral(" · ");
    title += complaint.category() + QStringLiteral(" · ") + complaint.complaintNo();
    head->layout()->addWidget(raw(title, 13, 700));
    static_cast<QHBoxLayout *>(head->layout())->setStretch(0, 1);
    head->layout()->addWidget(pill(support::complaintStageLabel(complaint.stage()),
                                   complaint.stage() == ComplaintView::Stage::ToHandle ? Orange : Blue,
                                   QStringLiteral("complaintPill")));
    content->layout()->addWidget(head);
    content->layout()->addWidget(raw(complaint.content(), 14, 400));
    content->layout()->addWidget(raw(complaint.complainantName() + QStringLiteral(" · ") + monthDay(complaint.createdAt()), 12, 400,
                                     Theme::Muted));
    // A queued handling stands until it is sent or discarded: the complaint is not offered again.
    const bool queued = m_queuedHandles.contains(complaint.id());
    const bool handleable = !queued && support::complaintHandleable(complaint, canHandle());
    // At most one of three footers appears: a queued handling first, then the server's response,
    // then the hint to tap. The queued notice wins because the loaded response does not yet know
    // of the waiting one.
    if (queued) {
        content->layout()->addWidget(safety::divider());
        content->layout()->addWidget(QueuedActionNotice::create(m_api, QStringLiteral("处理结果已保存，等待同步"),
                                                                m_queuedRows.failure(complaint.id()),
                                                                QStringLiteral("complaintQueuedHandle"), 12));
    } else if (complaint.response() && !complaint.response()->isEmpty()) {
        content->layout()->addWidget(safety::divider());
        content->layout()->addWidget(pagekit::mixedLine({{QStringLiteral("处理回复："), false}, {*complaint.response(), true}}, 13,
                                                       500, Theme::Ink, QStringLiteral("complaintResponse")));
    } else if (handleable) {
        content->layout()->addWidget(text(QStringLiteral("点击处理 ›"), 12, 600, Blue, QStringLiteral("complaintHint")));
    }
    auto *card = new OpsCard(content);
    // The id keeps the name distinct for each complaint, for example "complaintCard_7".
    card->setObjectName(QStringLiteral("complaintCard_%1").arg(complaint.id()));
    if (handleable) {
        card->setTappable(true);
        connect(card, &OpsCard::tapped, this, [this, complaint] { startDetached(handle(complaint)); });
    }
    return card;
}

// Sends a body and reports the outcome to the user. Path and body are taken by value, since a
// coroutine keeps its own copies while it waits. The result is the queue row when the action was
// queued; handle() uses it to mark the complaint, the other callers ignore it.
QCoro::Task<std::optional<qint64>> SupportServicesPage::post(QString path, Json body)
{
    PageGuard self(this);
    const safety::PostOutcome outcome = co_await safety::post(m_api, path, std::move(body));
    // The page is gone, so no toast and no reload, but the caller still gets its answer.
    if (!self) co_return std::optional<qint64>(outcome.queuedRow);
    if (outcome.queued) safety::toast(this, OfflineQueuedException::text(), false);
    if (outcome.failure) safety::toast(this, *outcome.failure, false);
    // Only a sent action changes what the server would answer; after a queued or failed one a
    // reload would bring nothing new.
    if (outcome.sent) reload();
    co_return std::optional<qint64>(outcome.queuedRow);
}

// Finds the site for a new menu with as few questions as possible: the site chosen in the chips,
// else the user's only area, else a dialog. Cancelling gives nullopt. Nothing of the page is
// touched after the wait, so the guard is left to the caller.
QCoro::Task<std::optional<qint64>> SupportServicesPage::targetSiteId()
{
    if (m_site) co_return std::optional<qint64>(m_site);
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>();
    if (areas.size() == 1) co_return areas.first().siteId;
    class SiteDialog : public KitDialog {
    public:
        explicit SiteDialog(const QList<SessionDataArea> &areas)
            : KitDialog(KitIcons::Shape::Storage, 28, QColor(Blue), QStringLiteral("选择所属区域"))
        {
            setObjectName(QStringLiteral("supportSiteDialog"));
            for (const SessionDataArea &a : areas) {
                auto *b = new QPushButton(a.siteName);
                b->setObjectName(QStringLiteral("siteChoice_%1").arg(a.siteId));
                Theme::setButtonVariant(b, ButtonVariant::Text);
                ButtonElideFilter::install(b);
                // The handler runs long after this loop, so it captures the id by value and not
                // the loop's reference.
                const qint64 id = a.siteId;
                connect(b, &QPushButton::clicked, this, [this, id] {
                    chosen = id;
                    accept();
                });
                contentLayout()->addWidget(b);
            }
        }
        std::optional<qint64> chosen;
    };
    auto *dialog = new SiteDialog(areas);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [dialog](int code) {
        // An invalid QVariant stands for a cancelled dialog, so no number has to be set aside to
        // mean "none".
        return code == QDialog::Accepted && dialog->chosen ? QVariant(*dialog->chosen) : QVariant();
    });
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toLongLong();
}

// An existing plan keeps its own site; a new plan, or one without a site, asks targetSiteId(). The
// dialog fills in date, shift and menu, and the site is added afterwards because the dialog does
// not know it. No plan id is sent for a change, so site, date and shift are what tells the server
// which plan is meant.
QCoro::Task<> SupportServicesPage::editMenu(std::optional<MealPlanView> plan)
{
    PageGuard self(this);
    std::optional<qint64> siteId = plan ? plan->siteId() : std::nullopt;
    if (!siteId) {
        const std::optional<qint64> chosen = co_await targetSiteId();
        if (!self) co_return;
        siteId = chosen;
    }
    // m_api is tested after the wait, not before: the client can disappear while the site dialog
    // is open, and the next line dereferences it.
    if (!siteId || !m_api) co_return;
    auto *dialog = new detail::MealPlanDialog(plan, m_api->options().clock);
    const std::optional<Json> answer = co_await safety::askBody(this, dialog);
    if (!self || !answer) co_return;
    Json body = *answer;
    body["siteId"] = *siteId;
    co_await post(kSupport + QStringLiteral("/meal-plans"), body);
}

QCoro::Task<> SupportServicesPage::orderMeal()
{
    PageGuard self(this);
    // The dialog takes its clock from the client, so it cannot be opened without one.
    if (!m_api) co_return;
    auto *dialog = new detail::MealOrderDialog(m_api->options().clock);
    const std::optional<Json> answer = co_await safety::askBody(this, dialog);
    if (!self || !answer) co_return;
    co_await post(kSupport + QStringLiteral("/meal-orders"), *answer);
}

QCoro::Task<> SupportServicesPage::complain()
{
    PageGuard self(this);
    auto *dialog = new detail::ComplaintDialog;
    const std::optional<Json> answer = co_await safety::askBody(this, dialog);
    if (!self || !answer) co_return;
    co_await post(kSupport + QStringLiteral("/complaints"), *answer);
}

// Asks for a reply, posts it and, if it was queued, marks the complaint at once. The complaint is
// passed by value, so it stays valid when a reload replaces the overview while the dialog is open.
QCoro::Task<> SupportServicesPage::handle(ComplaintView complaint)
{
    PageGuard self(this);
    if (m_queuedHandles.contains(complaint.id())) co_return;
    class HandleDialog : public KitDialog {
    public:
        explicit HandleDialog(const ComplaintView &c)
            : KitDialog(KitIcons::Shape::FactCheck, 28, QColor(Blue), QStringLiteral("处理投诉"))
        {
            setObjectName(QStringLiteral("handleComplaintDialog"));
            contentLayout()->addWidget(raw(c.content(), 14, 400));
            contentLayout()->addWidget(text(QStringLiteral("处理结果/回复 *"), 13, 600));
            field = multiLine(QStringLiteral("complaintResponseField"), 2, 5);
            field->setMinimumWidth(320);
            contentLayout()->addWidget(field);
            QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("handleCancelButton"));
            connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
            QPushButton *done = addButton(QStringLiteral("完成处理"), ButtonVariant::Filled, QStringLiteral("handleDoneButton"));
            connect(done, &QPushButton::clicked, this, &QDialog::accept);
        }
        QPlainTextEdit *field;
    };
    auto *dialog = new HandleDialog(complaint);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [dialog](int code) {
        return code == QDialog::Accepted ? QVariant(dialog->field->toPlainText().trimmed()) : QVariant();
    });
    const QVariant result = co_await std::move(shown);
    // The queue is tested a second time because a load may have found a waiting handling while the
    // dialog was open. A reply of blanks is trimmed to nothing and ends here without a post.
    if (!self || !result.isValid() || result.toString().isEmpty() || m_queuedHandles.contains(complaint.id())) co_return;
    Json body = Json::object();
    body["response"] = toStd(result.toString());
    // A replay whose earlier attempt lost its answer counts as sent when the complaint is resolved
    // with this response by this user.
    const QString handler = m_session && m_session->user() ? m_session->user()->displayName : QString();
    // Compares with body["response"], the trimmed text actually sent; the untrimmed field text
    // could differ from what the server stores. The response therefore has to be in the body
    // before this point.
    const RecordCheck check = RecordCheck::state(kOverviewPath, QStringLiteral("/status"), Json("RESOLVED"))
                                  .inList(QStringLiteral("/complaints"), complaint.id())
                                  .where(QStringLiteral("/handlerName"), Json(toStd(handler)))
                                  .where(QStringLiteral("/response"), body["response"]);
    const qint64 id = complaint.id();
    Json sent = namedForQueue(check.attachTo(body), complaint.complaintNo());
    // For complaint 7 this ends in "/complaints/7/handle", the form load() looks for in the queue.
    // If the two drifted apart, the card would be offered again after the next load.
    const std::optional<qint64> queued = co_await post(kSupport + QStringLiteral("/complaints/%1/handle").arg(id), std::move(sent));
    // No row means the action was sent or failed, and post() has already reloaded or shown the
    // failure.
    if (!self || !queued) co_return;
    // post() does not reload for a queued action, so the mark is set here and the card redrawn at
    // once. The next load that reads the queue replaces the set with what it finds there.
    m_queuedHandles.insert(id);
    m_queuedRows.add(queued);
    rebuild();
}

// ---- dialogs ----------------------------------------------------------------------------------

namespace detail {

MealPlanDialog::MealPlanDialog(const std::optional<MealPlanView> &plan, std::shared_ptr<Clock> clock, QWidget *parent)
    : KitDialog(KitIcons::Shape::RateReview, 28, QColor(Blue), QStringLiteral("填写晚班餐食清单"), parent), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("mealPlanDialog"));
    // A change starts on the plan's own day, a new plan on today.
    m_date = plan ? plan->date().toLocalTime().date() : m_clock->now().date();
    auto *dateRow = row(8);
    dateRow->layout()->addWidget(text(QStringLiteral("日期"), 13, 600));
    m_dateButton = new QPushButton;
    m_dateButton->setObjectName(QStringLiteral("mealPlanDateButton"));
    Theme::setButtonVariant(m_dateButton, ButtonVariant::Outlined);
    connect(m_dateButton, &QPushButton::clicked, this, [this] { startDetached(pickDate()); });
    dateRow->layout()->addWidget(m_dateButton);
    static_cast<QHBoxLayout *>(dateRow->layout())->addStretch(1);
    contentLayout()->addWidget(dateRow);
    contentLayout()->addWidget(text(QStringLiteral("餐食清单 *"), 13, 600));
    m_menu = multiLine(QStringLiteral("mealPlanMenuField"), 3, 6);
    m_menu->setMinimumWidth(320);
    TranslatedProperty::bind(m_menu, "placeholderText", QStringLiteral("米饭、炖牛肉、炒时蔬、汤"));
    if (plan) m_menu->setPlainText(plan->menu());
    contentLayout()->addWidget(m_menu);
    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("mealPlanCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *publish = addButton(QStringLiteral("发布菜单"), ButtonVariant::Filled, QStringLiteral("mealPlanPublishButton"));
    connect(publish, &QPushButton::clicked, this, [this] {
        const QString menu = m_menu->toPlainText().trimmed();
        // A blank menu leaves the dialog open with the text still in place.
        if (menu.isEmpty()) return;
        Json b = Json::object();
        b["date"] = toStd(isoDate(m_date));
        b["shift"] = "NIGHT";
        b["menu"] = toStd(menu);
        // Set before accept(), so the body is ready when the dialog closes. Cancelling never sets
        // it.
        m_result = b;
        accept();
    });
    showDate();
}

void MealPlanDialog::showDate()
{
    m_dateButton->setText(isoDate(m_date));
}

// Opens a calendar limited to the menu window. The choice reaches m_date only after confirmation,
// so cancelling keeps the date shown before.
QCoro::Task<> MealPlanDialog::pickDate()
{
    QPointer<MealPlanDialog> self(this);
    const QDate today = m_clock->now().date();
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("mealPlanDatePicker"));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(support::firstMenuDate(today), support::lastMenuDate(today));
    calendar->setSelectedDate(support::menuPickerStart(m_date, today));
    // Shared with the handler below, so the choice can be read after the wait without touching the
    // calendar, which may be gone by then. It starts with the preselected day, because confirming
    // without a click emits no selectionChanged.
    auto picked = std::make_shared<QDate>(calendar->selectedDate());
    connect(calendar, &QCalendarWidget::selectionChanged, calendar, [calendar, picked] { *picked = calendar->selectedDate(); });
    const bool answer = co_await safety::askPicker(this, QStringLiteral("选择日期"), calendar, QStringLiteral("mealPlanDate"));
    if (!self || !answer || !picked->isValid()) co_return;
    m_date = *picked;
    showDate();
}

MealOrderDialog::MealOrderDialog(std::shared_ptr<Clock> clock, QWidget *parent)
    : KitDialog(KitIcons::Shape::CheckCircle, 28, QColor(Blue), QStringLiteral("晚班订餐"), parent), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("mealOrderDialog"));
    contentLayout()->addWidget(text(QStringLiteral("数量"), 13, 600));
    m_quantity = new QComboBox;
    m_quantity->setObjectName(QStringLiteral("mealOrderQuantity"));
    // Each item stores its number as data, so the order is read from there and not from the
    // caption with its unit.
    for (int n = 1; n <= 5; ++n) ComboItems::addCount(m_quantity, n, QStringLiteral(" 份"), n);
    contentLayout()->addWidget(m_quantity);
    contentLayout()->addWidget(text(QStringLiteral("送餐地点/备注"), 13, 600));
    m_remark = new QLineEdit;
    m_remark->setObjectName(QStringLiteral("mealOrderRemark"));
    m_remark->setMinimumWidth(320);
    contentLayout()->addWidget(m_remark);
    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("mealOrderCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *confirm = addButton(QStringLiteral("确认订餐"), ButtonVariant::Filled, QStringLiteral("mealOrderConfirmButton"));
    connect(confirm, &QPushButton::clicked, this, [this] {
        Json b = Json::object();
        // Today is read on confirmation, not when the dialog opens: a form opened at 23:59 and
        // confirmed at 00:01 orders for the new day.
        b["date"] = toStd(isoDate(m_clock->now().date()));
        // With nothing selected, currentData() would convert to 0, so the order falls back to 1.
        b["quantity"] = m_quantity->currentIndex() < 0 ? 1 : m_quantity->currentData().toInt();
        b["remark"] = toStd(m_remark->text().trimmed());
        m_result = b;
        accept();
    });
}

ComplaintDialog::ComplaintDialog(QWidget *parent)
    : KitDialog(KitIcons::Shape::Comment, 28, QColor(Blue), QStringLiteral("提交后勤投诉"), parent)
{
    setObjectName(QStringLiteral("complaintDialog"));
    contentLayout()->addWidget(text(QStringLiteral("投诉类别"), 13, 600));
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("complaintCategory"));
    // The same word serves as caption and data. The combo box selects its first item when that is
    // added, so a category is set even if the user never opens the list.
    for (const QString &c : support::complaintCategories()) m_category->addItem(c, c);
    contentLayout()->addWidget(m_category);
    contentLayout()->addWidget(text(QStringLiteral("问题描述 *"), 13, 600));
    m_content = multiLine(QStringLiteral("complaintContent"), 3, 6);
    m_content->setMinimumWidth(320);
    contentLayout()->addWidget(m_content);
    QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("complaintCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *submit = addButton(QStringLiteral("提交投诉"), ButtonVariant::Filled, QStringLiteral("complaintSubmitButton"));
    connect(submit, &QPushButton::clicked, this, [this] {
        const QString content = m_content->toPlainText().trimmed();
        // A blank description keeps the form open; only trimmed, non-empty text is sent.
        if (content.isEmpty()) return;
        Json b = Json::object();
        b["category"] = toStd(m_category->currentData().toString());
        b["content"] = toStd(content);
        m_result = b;
        accept();
    });
}

} // namespace detail
} // namespace tavik
