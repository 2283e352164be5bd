/*
 * Shows the maintenance task hall: actions on top, then the user's own orders, the completed ones
 * and those open to claim. load() reads the three lists and the sync queue, then fills m_hall,
 * m_mine and m_completed; rebuildNow() draws the whole content anew from these members. Code
 * therefore changes the state first and calls rebuild() afterwards, never patching widgets on
 * show. Claiming an order, opening it and creating one are coroutines on top of this. When they
 * resume they check that the page still exists before touching it, and load() also checks its
 * ticket, so an outdated read changes nothing.
 */
#include "features/maintenance/task_hall_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "features/maintenance/automatic_tasks_page.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/maintenance/maintenance_order_rules.h"
#include "features/maintenance/maintenance_page_kit.h"
#include "features/maintenance/new_order_page.h"
#include "l10n/template_text.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/order_status_label.h"
#include "widgets/page_kit.h"
#include "widgets/queued_action_notice.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/tap_row.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace tavik {

namespace {

// The first three are the lists the page reads. kOrders is the common stem, used to pick this
// page's rows out of the sync queue and to read a single order by its id.
const QString kHall = QStringLiteral("/api/v1/maintenance-orders/task-hall");
const QString kMine = QStringLiteral("/api/v1/maintenance-orders/mine");
const QString kCompleted = QStringLiteral("/api/v1/maintenance-orders/completed");
const QString kOrders = QStringLiteral("/api/v1/maintenance-orders");

// Turns a list answer into orders, in the order received. An empty array gives an empty list;
// anything but an array throws, which load() turns into the page's error.
QList<MaintenanceOrderSummary> ordersOf(const Json &list)
{
    QList<MaintenanceOrderSummary> out;
    if (!list.is_array()) throw JsonParseError(JsonParseError::Kind::Type, QString(), QStringLiteral("工单列表格式不正确"));
    for (const Json &o : list) out.append(MaintenanceOrderSummary::fromJson(o));
    return out;
}

// The equipment row of a hall card. The equipment's name and code are data and go in as raw text,
// while the wording for an order without equipment goes through pagekit::text like other interface
// text.
QWidget *equipmentLine(const MaintenanceOrderSummary &order, const QString &name)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::pixmap(KitIcons::Shape::Storage, 16, QColor(Theme::Muted)));
    layout->addWidget(icon);
    if (order.equipmentName)
        layout->addWidget(pagekit::raw(*order.equipmentName + QStringLiteral(" · ") + order.equipmentCode.value_or(QString()),
                                      13, 400, Theme::Muted, name),
                          1);
    else layout->addWidget(pagekit::text(QStringLiteral("非固定设备任务"), 13, 400, Theme::Muted, name), 1);
    return row;
}

} // namespace

TaskHallPage::TaskHallPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    pagekit::pageBackground(this, QStringLiteral("taskHallPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The desktop's stand-in for pulling the list down.
    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("hallRefreshButton"));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    layout->addWidget(new OpsAppBar(QStringLiteral("维修工单"),
                                    QStringLiteral("新建工单、自动任务、我的工单与任务大厅"), {refresh}));
    m_area = pagekit::scrollArea(QStringLiteral("taskHallScroll"));
    layout->addWidget(m_area, 1);
    m_claimRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { reload(); });
    // Draws once directly, so the page has content before the first answer. m_area must be set by
    // now, because rebuildNow() uses it unchecked.
    rebuildNow();
    startDetached(load());
}

void TaskHallPage::reload()
{
    startDetached(load());
}

// Reads everything the page shows. The state is set to loading and drawn first, then the answers
// are gathered in locals, and the members change only once all of them have been parsed. A failure
// ends in m_error, with the three lists left as they were.
QCoro::Task<> TaskHallPage::load()
{
    PageGuard self(this);
    // Ties this run to its place among the loads. Reloads can overlap, for instance a press of the
    // refresh button during a read, and only the run whose ticket still holds may write its
    // result.
    LatestLoadGuard::Ticket ticket = m_loads.begin();
    // A copy held by the coroutine, so that it need not go through the page's members to reach the
    // client after a wait.
    QPointer<ApiClient> api = m_api;
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        // All three reads are called before the first one is awaited, so no list has to wait for
        // the answer of the one before it.
        auto hallTask = api->getJson(kHall);
        auto mineTask = api->getJson(kMine);
        auto completedTask = api->getJson(kCompleted);
        const Json hall = co_await std::move(hallTask);
        const Json mine = co_await std::move(mineTask);
        const Json completed = co_await std::move(completedTask);
        if (!self || !ticket) co_return;
        const QList<SyncQueueEntry> rows = co_await api->queueEntries();
        if (!self || !ticket) co_return;
        QList<SyncQueueEntry> claims;
        // Keeps claims of orders only: /api/v1/maintenance-orders/7/claim passes, while a row for
        // the same order with another ending does not. The slash after the stem keeps out paths
        // that merely begin with the same text.
        for (const SyncQueueEntry &row : rows)
            if (row.path.startsWith(kOrders + QLatin1Char('/')) && row.path.endsWith(QLatin1String("/claim"))) claims.append(row);
        // Follows the rows afresh from this read of the queue. This has to come before failure()
        // and failures() are asked below, as both answer from the rows followed here.
        m_claimRows.clear();
        m_claimRows.follow(claims, kOrders);
        const QSet<qint64> waiting = recordsWithQueuedAction(claims, kOrders, QStringLiteral("claim"));
        QList<MaintenanceOrderSummary> hallOrders = ordersOf(hall);
        // Hides orders whose claim is still waiting to be sent, but keeps those whose claim
        // failed. With claims queued for 7 and 9 and a failure on 9, order 7 leaves the hall and 9
        // stays to show its notice. Going backwards keeps the indexes still to visit valid after a
        // removal.
        for (qsizetype i = hallOrders.size() - 1; i >= 0; --i)
            if (waiting.contains(hallOrders[i].id) && !m_claimRows.failure(hallOrders[i].id)) hallOrders.removeAt(i);
        // A failed claim shows on its order whatever the order's status is now: one the hall no
        // longer lists (another worker claimed it) is read by itself.
        const QHash<qint64, QueuedFailure> failedClaims = m_claimRows.failures();
        // Runs over a local copy, because claim() can add to m_claimRows while a read in this loop
        // is awaited.
        for (auto it = failedClaims.cbegin(); it != failedClaims.cend(); ++it) {
            bool listed = false;
            for (const MaintenanceOrderSummary &o : std::as_const(hallOrders)) listed = listed || o.id == it.key();
            if (listed) continue;
            try {
                const Json one = co_await api->getJson(kOrders + QLatin1Char('/') + QString::number(it.key()));
                if (!self || !ticket) co_return;
                // An answer that is not an object is passed over, so one odd record does not fail
                // the whole page.
                if (one.is_object()) hallOrders.append(MaintenanceOrderSummary::fromJson(one));
            } catch (...) {
                if (!self || !ticket) co_return;
                // Gone or out of reach: the sync centre still shows the row.
            }
        }
        // Both remaining lists are parsed before any member is assigned. If either throws, the
        // page keeps the three lists of the last good load instead of a mix of old and new.
        QList<MaintenanceOrderSummary> myOrders = ordersOf(mine);
        QList<MaintenanceOrderSummary> completedOrders = ordersOf(completed);
        m_hall = std::move(hallOrders);
        m_mine = std::move(myOrders);
        m_completed = std::move(completedOrders);
    } catch (...) {
        if (self && ticket) m_error = failureText(std::current_exception());
    }
    // An outdated run leaves here without clearing m_loading, since that flag now belongs to the
    // newer load, which clears it when it ends.
    if (!self || !ticket) co_return;
    m_loading = false;
    rebuild();
}

// Claims an order for the user and then opens it. The order is taken by value because a load
// during the wait can replace the list it came from. There are three outcomes: accepted, put in
// the sync queue while offline, or refused with a message.
QCoro::Task<> TaskHallPage::claim(MaintenanceOrderSummary order)
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    // The buttons are disabled during a claim, but only from the next redraw on. This check also
    // stops a second press that arrives before it.
    if (!api || m_claimingId) co_return;
    m_claimingId = order.id;
    rebuild();
    try {
        const QString path = QStringLiteral("/api/v1/maintenance-orders/%1/claim").arg(order.id);
        // A replay whose earlier attempt lost its answer counts as sent when the order is this
        // user's; one someone else claimed stays refused.
        const qint64 me = m_session ? m_session->userId() : 0;
        const RecordCheck check = RecordCheck::of(QStringLiteral("/api/v1/maintenance-orders/%1").arg(order.id))
                                      .where(QStringLiteral("/assigneeId"), Json(me));
        // The claim has no fields of its own: the body starts out empty and carries just the check
        // and the order number for the queue.
        const Json sent = namedForQueue(check.attachTo(Json()), order.orderNo);
        const Json answer = co_await api->postJson(path, sent);
        if (!self) co_return;
        const MaintenanceOrderSummary claimed = MaintenanceOrderSummary::fromJson(answer);
        SnackBar::showMessage(this, {MixedText::ui(QStringLiteral("已接单：")), MixedText::raw(order.title)});
        // The lists are read again before the detail page opens, so the hall behind it already
        // reflects the claim. The page opens with the order from the answer, not the one passed
        // in, which still has its state from before the claim.
        co_await load();
        if (!self) co_return;
        co_await openDetail(claimed);
    } catch (const OfflineQueuedException &queued) {
        if (self) {
            m_claimRows.add(queued.rowId());
            for (qsizetype i = m_hall.size() - 1; i >= 0; --i)
                if (m_hall[i].id == order.id) m_hall.removeAt(i);
            SnackBar::showMessage(this, mtkit::OfflineText);
        }
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    // Reached after a success only when the detail page has been closed and the hall read again,
    // so the claim buttons stay disabled until then.
    m_claimingId.reset();
    rebuild();
}

// Opens the detail page and waits until it is closed. The hall is then read again whatever
// happened there, as the order may have changed. Without a navigator nothing happens at all.
QCoro::Task<> TaskHallPage::openDetail(MaintenanceOrderSummary order)
{
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    auto *page = new MaintenanceOrderDetailPage(order, m_session, m_api);
    // The card the order was opened from, when it had the focus.
    QWidget *focus = QApplication::focusWidget();
    QWidget *card = focus ? cardOf(focus) : nullptr;
    std::optional<FocusCarry> control;
    // Remembers the focus only if it lies in the card of this very order. When the page is opened
    // by other means, or the focus is elsewhere, there is nothing to bring back.
    if (card && card->property("orderId").toLongLong() == order.id) control.emplace(card);
    co_await navigator->push(page);
    if (!self) co_return;
    if (control) {
        // The hall is drawn anew as it is read: the page holds the focus meanwhile.
        setFocus(Qt::OtherFocusReason);
        // Set before load(), because the redraw that ends the load is the one that uses it.
        m_focusAfterLoad.emplace(order.id, *control);
    }
    co_await load();
}

// Walks up from the widget itself to the nearest one with an orderId property. Returns null when
// the walk reaches the page or runs out of parents, so a widget outside any card has no card.
QWidget *TaskHallPage::cardOf(QWidget *w) const
{
    for (; w && w != this; w = w->parentWidget())
        if (w->property("orderId").isValid()) return w;
    return nullptr;
}

QCoro::Task<> TaskHallPage::openNewOrder()
{
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    auto *page = new NewOrderPage(m_api);
    const QVariant saved = co_await navigator->push(page);
    // Unlike after the detail page, the lists are read again only when the form reports a save;
    // leaving it without one changes nothing here.
    if (self && saved.toBool()) co_await load();
}

// Nothing of this page is used after the wait, so no guard is needed and no load follows.
QCoro::Task<> TaskHallPage::openAutomation()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    auto *page = new AutomaticTasksPage(m_session, m_api);
    co_await navigator->push(page);
}

QWidget *TaskHallPage::topActions()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QPushButton *create = pagekit::button(QStringLiteral("新建工单"), ButtonVariant::Filled, QStringLiteral("newOrderButton"));
    connect(create, &QPushButton::clicked, this, [this] { startDetached(openNewOrder()); });
    layout->addWidget(create, 1);
    // Without a session the button is left out, just as for a user who may not see the automation.
    if (m_session && m_session->canViewMaintenanceAutomation()) {
        QPushButton *automation =
            pagekit::button(QStringLiteral("自动工单"), ButtonVariant::Outlined, QStringLiteral("automationButton"));
        connect(automation, &QPushButton::clicked, this, [this] { startDetached(openAutomation()); });
        layout->addWidget(automation, 1);
    }
    return row;
}

// A card of the hall. Its foot has exactly one of three forms: the notice of a failed claim, the
// claim button for a maintenance worker, or the button to the details for everybody else. The
// failure comes first, so a worker retries through the notice and not with a second claim.
QWidget *TaskHallPage::orderCard(const MaintenanceOrderSummary &order)
{
    auto *content = pagekit::vbox(8);
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());
    auto *head = new QHBoxLayout;
    auto *priority = new StatusPill(maintenance::priorityLabel(order.priority), maintenance::priorityColour(order.priority));
    priority->setObjectName(QStringLiteral("hallPriorityPill"));
    head->addWidget(priority);
    head->addWidget(pagekit::raw(order.orderNo, 12, 400, Theme::Muted, QStringLiteral("hallOrderNo")));
    head->addStretch(1);
    auto *status = new StatusPill(orderStatusLabel(order.status), QColor(0x19, 0x76, 0xD2));
    status->setObjectName(QStringLiteral("hallStatusPill"));
    head->addWidget(status);
    layout->addLayout(head);
    layout->addWidget(pagekit::raw(order.title, 15, 700, Theme::Ink, QStringLiteral("hallOrderTitle")));
    RawText *description = pagekit::raw(order.description, 13, 400, Theme::Muted, QStringLiteral("hallOrderDescription"));
    ElideFilter::install(description, 2);
    layout->addWidget(description);
    layout->addWidget(equipmentLine(order, QStringLiteral("hallOrderEquipment")));
    layout->addWidget(mtkit::divider());
    if (const std::optional<QueuedFailure> failure = m_claimRows.failure(order.id)) {
        // A claim refused on sending: the failure and the sync centre's retry and discard.
        layout->addWidget(QueuedActionNotice::create(m_api, QString(), failure, QStringLiteral("hallClaimFailed")));
    } else if (m_session && m_session->isMaintenanceWorker()) {
        const bool mine = m_claimingId == order.id;
        QPushButton *claimButton = pagekit::button(mine ? QString() : QStringLiteral("接单"), ButtonVariant::Filled,
                                                  QStringLiteral("claimButton"));
        // One claim runs at a time, so the buttons of all cards are disabled meanwhile. Only the
        // card being claimed loses its label and shows the ring in its place.
        claimButton->setEnabled(!m_claimingId);
        if (mine) {
            auto *ring = new CircularProgressIndicator(18, claimButton);
            ring->setObjectName(QStringLiteral("claimSpinner"));
            auto *centre = new QHBoxLayout(claimButton);
            centre->addWidget(ring, 0, Qt::AlignCenter);
        }
        // The order is captured by value: the card can outlive the list entry it was drawn from,
        // since the lists are replaced before the redraw.
        connect(claimButton, &QPushButton::clicked, this, [this, order] { startDetached(claim(order)); });
        layout->addWidget(claimButton);
    } else {
        QPushButton *view =
            pagekit::button(QStringLiteral("查看详情"), ButtonVariant::Outlined, QStringLiteral("viewOrderButton"));
        connect(view, &QPushButton::clicked, this, [this, order] { startDetached(openDetail(order)); });
        layout->addWidget(view);
    }
    auto *card = new OpsCard(content);
    card->setObjectName(QStringLiteral("hallOrderCard"));
    // cardOf() and the focus step in rebuildNow() find a card by this property. The other two
    // kinds of card set it as well; without it the focus could not return to the card.
    card->setProperty("orderId", order.id);
    return card;
}

QWidget *TaskHallPage::mineCard(const MaintenanceOrderSummary &order)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: #E8F3FF; border-radius: 10px;"));
    icon->setPixmap(KitIcons::pixmap(KitIcons::Shape::Storage, 22, QColor(Theme::BrandBlue)));
    row->addWidget(icon);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    RawText *title = pagekit::raw(order.title, 15, 700, Theme::Ink, QStringLiteral("mineOrderTitle"));
    ElideFilter::install(title);
    column->addWidget(title);
    // In each pair true goes with text shown as it stands, such as the order number, and false
    // with wording of the interface, such as the status.
    column->addWidget(pagekit::mixedLine({{order.orderNo + QStringLiteral(" · "), true}, {orderStatusLabel(order.status), false}},
                                        12, 400, Theme::Muted, QStringLiteral("mineOrderLine")));
    row->addLayout(column, 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 18, QColor(Theme::Muted)));
    row->addWidget(chevron);
    auto *card = new OpsCard(content);
    card->setObjectName(QStringLiteral("mineOrderCard"));
    card->setProperty("orderId", order.id);
    card->setTappable(true);
    connect(card, &OpsCard::tapped, this, [this, order] { startDetached(openDetail(order)); });
    return card;
}

// A completed order as a row. It shows the text of the first update only, while the counts below
// cover every update of the order.
QWidget *TaskHallPage::completedCard(const MaintenanceOrderSummary &order)
{
    auto *row = new TapRow(QStringLiteral("completedOrderRow"));
    row->setProperty("orderId", order.id);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->addWidget(pagekit::raw(order.title, 14, 700, Theme::Ink, QStringLiteral("completedTitle")), 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 16, QColor(Theme::Muted)));
    head->addWidget(chevron);
    layout->addLayout(head);
    QList<std::pair<QString, bool>> who;
    who.append(order.equipmentName ? std::pair<QString, bool>{*order.equipmentName, true}
                                   : std::pair<QString, bool>{QStringLiteral("非固定设备"), false});
    who.append({QStringLiteral(" · "), true});
    who.append(order.assigneeName ? std::pair<QString, bool>{*order.assigneeName, true}
                                  : std::pair<QString, bool>{QStringLiteral("维修工"), false});
    layout->addWidget(pagekit::mixedLine(who, 12, 400, Theme::Muted, QStringLiteral("completedWho")));
    if (!order.updates.isEmpty()) {
        RawText *first = pagekit::raw(order.updates.first().content, 13, 400, Theme::Ink, QStringLiteral("completedPost"));
        ElideFilter::install(first, 2);
        layout->addWidget(first);
    }
    qint64 likes = 0;
    qint64 comments = 0;
    // Sums over all updates: two of them with 2 and 3 likes and with 1 and 3 comments show 5 and
    // 4. An order without updates shows 0 for both.
    for (const MaintenanceUpdateSummary &u : order.updates) {
        likes += u.likeCount;
        comments += u.comments.size();
    }
    auto *counts = new QHBoxLayout;
    auto *thumb = new QLabel;
    thumb->setPixmap(KitIcons::pixmap(KitIcons::Shape::RateReview, 14, QColor(Theme::Muted)));
    counts->addWidget(thumb);
    counts->addWidget(pagekit::raw(QString::number(likes), 12, 400, Theme::Muted, QStringLiteral("completedLikes")));
    auto *chat = new QLabel;
    chat->setPixmap(KitIcons::pixmap(KitIcons::Shape::Comment, 14, QColor(Theme::Muted)));
    counts->addWidget(chat);
    counts->addWidget(pagekit::raw(QString::number(comments), 12, 400, Theme::Muted, QStringLiteral("completedComments")));
    counts->addStretch(1);
    counts->addWidget(pagekit::raw(order.orderNo, 12, 400, Theme::Muted));
    layout->addLayout(counts);
    layout->addWidget(mtkit::divider());
    connect(row, &TapRow::clicked, this, [this, order] { startDetached(openDetail(order)); });
    return row;
}

// Asks for a redraw instead of drawing at once, with m_rebuildPending as the mark of one already
// asked for. Signal handlers must use this one, as rebuildNow() deletes the widgets on show,
// possibly the very one whose signal is running.
void TaskHallPage::rebuild()
{
    mtkit::queueOnce(this, m_rebuildPending, [this] { rebuildNow(); });
}

void TaskHallPage::rebuildNow()
{
    // Read before the content is replaced, to be put back at the end. On the first draw there is
    // no content yet, so the position is 0.
    const int scroll = m_area->widget() ? m_area->verticalScrollBar()->value() : 0;
    auto *content = pagekit::vbox(12, QMargins(13, 12, 13, 40));
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());
    layout->addWidget(topActions());

    const bool worker = m_session && m_session->isMaintenanceWorker();
    auto *notice = new QFrame;
    notice->setObjectName(QStringLiteral("hallNotice"));
    notice->setStyleSheet(worker ? QStringLiteral("QFrame#hallNotice { background: #E8F3FF; border-radius: 12px; }")
                                 : QStringLiteral("QFrame#hallNotice { background: #FFF4DE; border-radius: 12px; }"));
    auto *noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(12, 10, 12, 10);
    auto *noticeIcon = new QLabel;
    noticeIcon->setPixmap(KitIcons::pixmap(worker ? KitIcons::Shape::Shield : KitIcons::Shape::Search, 20,
                                           worker ? QColor(Theme::BrandBlue) : QColor(0xB2, 0x6A, 0x00)));
    noticeRow->addWidget(noticeIcon, 0, Qt::AlignTop);
    Text *noticeText = pagekit::text(worker ? QStringLiteral("当前账号拥有维修接单权限，可自由接取任务大厅工单。")
                                           : QStringLiteral("所有角色都可查看任务大厅，只有维修工可以接单。"),
                                    13, 400, Theme::Ink, QStringLiteral("hallNoticeText"));
    noticeText->setWordWrap(true);
    noticeRow->addWidget(noticeText, 1);
    layout->addWidget(notice);

    // While loading or after an error the user's own and the completed orders are left out. The
    // hall section stays and shows that state for the whole page.
    const bool settled = !m_loading && !m_error;
    if (settled && !m_mine.isEmpty()) {
        auto *header = new OpsSectionHeader(QStringLiteral("我的工单"),
                                            TemplateText::fill(QStringLiteral("%1 个进行中"), m_mine.size()));
        header->setObjectName(QStringLiteral("mineHeader"));
        layout->addWidget(header);
        // The header counts all of the user's orders, but cards stop at MineCardLimit: with two
        // orders more than the limit, the last two are counted and not drawn.
        for (qsizetype i = 0; i < m_mine.size() && i < MineCardLimit; ++i) layout->addWidget(mineCard(m_mine[i]));
    }
    if (settled && !m_completed.isEmpty()) {
        auto *inner = pagekit::vbox(4);
        auto *toggle = new QToolButton;
        toggle->setObjectName(QStringLiteral("completedToggle"));
        toggle->setCheckable(true);
        toggle->setChecked(m_completedOpen);
        toggle->setAutoRaise(true);
        toggle->setArrowType(m_completedOpen ? Qt::DownArrow : Qt::RightArrow);
        Tooltip::set(toggle, QStringLiteral("展开或收起"));
        auto *head = new QHBoxLayout;
        auto *titles = new QVBoxLayout;
        titles->addWidget(pagekit::text(QStringLiteral("维修动态"), 15, 700));
        titles->addWidget(pagekit::text(
            TemplateText::fill(QStringLiteral("%1 条已完成记录，可点赞和评论"), m_completed.size()), 12, 400,
            Theme::Muted, QStringLiteral("completedSubtitle")));
        head->addLayout(titles, 1);
        head->addWidget(toggle);
        qobject_cast<QVBoxLayout *>(inner->layout())->addLayout(head);
        if (m_completedOpen)
            for (const MaintenanceOrderSummary &o : m_completed) inner->layout()->addWidget(completedCard(o));
        // Connected after setChecked(), so that restoring the open state does not itself ask for a
        // redraw, which would repeat without end. The state is kept in m_completedOpen because the
        // toggle is a new widget on each draw.
        connect(toggle, &QToolButton::toggled, this, [this](bool open) {
            m_completedOpen = open;
            rebuild();
        });
        auto *card = new OpsCard(inner);
        card->setObjectName(QStringLiteral("completedCard"));
        layout->addWidget(card);
    }

    auto *hallHeader = new OpsSectionHeader(
        QStringLiteral("任务大厅"), TemplateText::fill(QStringLiteral("%1 个待接工单"), m_hall.size()));
    hallHeader->setObjectName(QStringLiteral("hallHeader"));
    layout->addWidget(hallHeader);
    // Is given the loading, error and empty states together with the retry, and the cards are
    // added only when it answers true.
    if (mtkit::addListState(layout, QStringLiteral("hall"), m_loading, m_error, m_hall.isEmpty(),
                            QStringLiteral("任务大厅暂无待接工单"), this, [this] { reload(); }))
        for (const MaintenanceOrderSummary &o : m_hall) layout->addWidget(orderCard(o));
    layout->addStretch(1);
    // The scroll area takes ownership of the new content and deletes the old one, so pointers to
    // earlier cards are invalid from here on.
    m_area->setWidget(content);
    m_area->verticalScrollBar()->setValue(scroll);
    // Waits for the draw after the load. A redraw while still loading leaves the remembered focus
    // in place, as its cards are about to be replaced again.
    if (m_focusAfterLoad && !m_loading) {
        // Copied out before the reset, which destroys the original. The reset comes first so that
        // the focus is restored at most once, even if the order is no longer listed.
        const auto [id, control] = *m_focusAfterLoad;
        m_focusAfterLoad.reset();
        QWidget *card = nullptr;
        for (QWidget *w : content->findChildren<QWidget *>())
            if (w->property("orderId").isValid() && w->property("orderId").toLongLong() == id) {
                card = w;
                break;
            }
        // The focus is moved only if the page itself still holds it, as openDetail() left it. If
        // the user has gone to another widget meanwhile, it stays there.
        if (card && QApplication::focusWidget() == this) {
            control.restore(card);
            // When the control that had the focus could not take it back, for instance because it
            // is gone or disabled now, the card takes it, provided it can be reached with Tab.
            if (!card->isAncestorOf(QApplication::focusWidget()) && (card->focusPolicy() & Qt::TabFocus))
                card->setFocus(Qt::OtherFocusReason);
        }
    }
    // Comes last, so listeners find the new content already in place.
    Q_EMIT stateChanged();
}

} // namespace tavik
