/*
 * Shows warehouse orders as cards and lets the user approve, reject, execute, withdraw or edit
 * them. load reads the orders and the sync queue and fills the model, applyFilter sets the filter,
 * and the model's reset signal makes render draw the cards in batches. Approve, reject, execute
 * and withdraw end in operate, which posts, updates the page and puts the focus back; edit opens a
 * form page instead. m_busy and m_queued hold the ids of orders that accept no further action.
 * After a wait, a coroutine tests that its page or load is still current before it touches
 * members.
 */
#include "features/warehouse/warehouse_order_list_page.h"
#include "l10n/count_text.h"
#include "l10n/template_text.h"

#include "core/api/api_exception.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/queued_record_actions.h"
#include "core/json/json.h"
#include "core/api/record_check.h"
#include "core/api/withdrawal_check.h"
#include "core/async/async.h"
#include "core/text/user_amount.h"
#include "widgets/page_kit.h"
#include "widgets/queued_action_notice.h"
#include "widgets/prompt_dialog.h"
#include "widgets/scroll_keeper.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "features/warehouse/warehouse_order_list_model.h"
#include "widgets/warehouse_order_type_label.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/navigator.h"
#include "widgets/number_field.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/withdraw_order_dialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace tavik {

namespace {

// The list is read from this path, the actions append endings such as "/42/approve" to it, and
// load uses it to pick the rows of orders out of the sync queue.
const QString kOrdersPath = QStringLiteral("/api/v1/warehouse/orders");

// The line of an order whose action waits in the sync queue.
QString queuedActionText(const QString &action)
{
    // The action is the last segment of the posted path, as operate stores it in m_queued. An
    // action with another ending gets the general text at the end until it has a line here.
    if (action == QLatin1String("approve")) return QStringLiteral("审批已保存，等待同步");
    if (action == QLatin1String("reject")) return QStringLiteral("驳回已保存，等待同步");
    if (action == QLatin1String("execute")) return QStringLiteral("执行已保存，等待同步");
    if (action == QLatin1String("withdraw")) return QStringLiteral("撤回已保存，等待同步");
    return QStringLiteral("操作已保存，等待同步");
}
constexpr QRgb CancelledGrey = 0xFFE9ECEF;

// A check of what an action sets on an order, read in the order list.
RecordCheck orderCheck(qint64 orderId)
{
    return RecordCheck::of(kOrdersPath).inList(QString(), orderId);
}

// An order keeps no approver and no rejection reason: whose decision it holds is not shown.
RecordCheck decisionCheck()
{
    return RecordCheck::unshown(kOrdersPath);
}

// One choice of the status menu. The value goes to chooseStatusFilter and is compared in render to
// tick the entry; the text is the source text bound for translation.
struct FilterEntry {
    QString value;
    QString text;
};
const QList<FilterEntry> &filterEntries()
{
    // ALL is the page's own word for no filter: chooseStatusFilter turns it into an empty
    // optional, and render turns an empty optional back into ALL. The order here is the order in
    // the menu.
    static const QList<FilterEntry> entries = {
        {QStringLiteral("ALL"), QStringLiteral("全部工单")},       {QStringLiteral("PENDING_APPROVAL"), QStringLiteral("待审批")},
        {QStringLiteral("AWAITING_EXECUTION"), QStringLiteral("待执行")}, {QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("部分通过")},
        {QStringLiteral("COMPLETED"), QStringLiteral("已完成")},   {QStringLiteral("REJECTED"), QStringLiteral("已驳回")},
        {QStringLiteral("CANCELLED"), QStringLiteral("已撤销")},
    };
    return entries;
}

QColor statusColour(const QString &status)
{
    // A status not named here, CANCELLED among them, gets the neutral grey at the end.
    if (status == QLatin1String("PENDING_APPROVAL")) return QColor(0xF57C00);
    if (status == QLatin1String("APPROVED") || status == QLatin1String("PARTIALLY_APPROVED")) return QColor(0x1976D2);
    if (status == QLatin1String("COMPLETED")) return QColor(0x07865F);
    if (status == QLatin1String("REJECTED")) return QColor(0xD32F2F);
    return QColor(0x757575);
}

QString errorTextOf(const std::exception &e)
{
    // The two API exceptions carry a ready message; for another exception the bytes of what() are
    // read as UTF-8.
    if (auto *api = dynamic_cast<const ApiException *>(&e)) return api->message();
    if (auto *queued = dynamic_cast<const OfflineQueuedException *>(&e)) return queued->message();
    return QString::fromUtf8(e.what());
}

QLabel *iconLabel(AppIcons::Shape shape, int size, QRgb colour)
{
    auto *label = new QLabel;
    label->setPixmap(AppIcons::pixmap(shape, size, QColor(colour)));
    label->setFixedSize(size, size);
    return label;
}

// An approved quantity: from 0 to the line's requested quantity.
AmountRule approvedQuantityRule(const WarehouseOrderItemSummary &item)
{
    return numberfield::approvedQuantityRule(item.requestedQuantity);
}

} // namespace

QString warehouseOrderListPath(const std::optional<QString> &statusFilter)
{
    // The awaiting-execution filter reads the whole list, since the model tests that one itself
    // with isAwaitingExecution. A plain status goes to the server: COMPLETED gives
    // "/api/v1/warehouse/orders?status=COMPLETED".
    if (!statusFilter || *statusFilter == kAwaitingExecutionFilter) return kOrdersPath;
    return kOrdersPath + QStringLiteral("?status=") + QString::fromLatin1(QUrl::toPercentEncoding(*statusFilter));
}

QString warehouseOrderQuantityText(double value)
{
    // A whole number loses its decimals: 5.0 reads "5", while 2.5 reads "2.50". The finite test
    // and the bound of 1e15 come before the cast because converting a double outside the qint64
    // range is undefined; larger values take the two-decimal form.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

// The menu, the app bar, the scroll area, the search box and both card areas have to exist before
// render and load are called at the end, because these use them without a null test.
WarehouseOrderListPage::WarehouseOrderListPage(ApiClient *api, SessionController *session,
                                               std::optional<QString> status, std::optional<QString> type,
                                               std::optional<qint64> orderId, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_statusFilter(std::move(status)), m_type(std::move(type)),
      m_orderId(orderId), m_model(new WarehouseOrderListModel(this))
{
    pagekit::pageBackground(this, QStringLiteral("warehouseOrderListPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *filter = new QToolButton;
    filter->setObjectName(QStringLiteral("warehouseOrderFilter"));
    filter->setIcon(AppIcons::icon(AppIcons::Shape::Route, 22, QColor(Theme::Ink)));
    filter->setAutoRaise(true);
    filter->setPopupMode(QToolButton::InstantPopup);
    TranslatedProperty::bind(filter, "toolTip", QStringLiteral("筛选状态"));
    // A button with a menu is read by its own name, not its tooltip.
    TranslatedProperty::bind(filter, "accessibleName", QStringLiteral("筛选状态"));
    m_filterMenu = new QMenu(filter);
    m_filterMenu->setObjectName(QStringLiteral("warehouseOrderFilterMenu"));
    // An action group is exclusive by default, so one status is ticked at a time.
    auto *group = new QActionGroup(m_filterMenu);
    for (const FilterEntry &entry : filterEntries()) {
        QAction *action = m_filterMenu->addAction(entry.text);
        TranslatedProperty::bind(action, "text", entry.text);
        action->setData(entry.value);
        action->setCheckable(true);
        group->addAction(action);
        // triggered is emitted for a user's choice but not when render calls setChecked, so
        // redrawing the ticks does not start another load.
        connect(action, &QAction::triggered, this, [this, value = entry.value] { chooseStatusFilter(value); });
    }
    filter->setMenu(m_filterMenu);
    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("warehouseOrderListRefresh"));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(load()); });
    // The reload started from here is the one that keeps the place, so a row leaving the queue in
    // the background does not throw the reader back to the top.
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { startDetached(reloadInPlace()); });
    m_appBar = new OpsAppBar(QStringLiteral("仓库工单中心"), subtitle(), {filter, refresh}, this);
    m_appBar->setObjectName(QStringLiteral("warehouseOrderListAppBar"));
    layout->addWidget(m_appBar);

    m_scroll = pagekit::scrollArea(QStringLiteral("warehouseOrderListScroll"));
    QWidget *content = pagekit::vbox(10, QMargins(16, 12, 16, 20));
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    m_search = new OpsSearchBox(QStringLiteral("搜索工单号、申请人或物料"));
    m_search->setObjectName(QStringLiteral("warehouseOrderSearch"));
    // Typing filters the orders already read and sends no request; choosing a status reads the
    // list again.
    connect(m_search, &OpsSearchBox::changed, this, [this] { applyFilter(); });
    column->addWidget(m_search);
    m_state = new QWidget;
    m_state->setLayout(new QVBoxLayout);
    m_state->layout()->setContentsMargins(0, 24, 0, 24);
    column->addWidget(m_state);
    // The cards have a widget of their own, apart from m_state: render looks for a card among its
    // direct children, and focusCardAfterAction judges visibility relative to it.
    auto *cards = new QWidget;
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    column->addWidget(cards);
    column->addStretch(1);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);
    // Draws the next batch once the view is within 400 pixels of the end: with a maximum of 2000
    // that begins at 1600. renderMore stops by itself at the last row.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_scroll->verticalScrollBar()->maximum() - 400) renderMore();
    });
    // applyFilter does not call render itself but relies on this connection. Without it a typed
    // search would change the model and leave the old cards standing.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { render(); });

    render();
    startDetached(load());
}

QString WarehouseOrderListPage::subtitle() const
{
    // A fixed type outranks the status here, so choosing a status on such a page leaves the
    // subtitle as it is.
    if (m_type)
        return warehouseOrderTypeLabel(*m_type) + (m_orderId ? QStringLiteral(" · 精确工单") : QString());
    if (!m_statusFilter) return QStringLiteral("全部工单");
    if (*m_statusFilter == kAwaitingExecutionFilter) return QStringLiteral("待执行");
    return warehouseOrderStatusLabel(*m_statusFilter);
}

// The status decides which path is read, so a new choice needs a load and not just applyFilter.
// The subtitle changes at once, before the reply is in.
void WarehouseOrderListPage::chooseStatusFilter(const QString &value)
{
    m_statusFilter = value == QLatin1String("ALL") ? std::nullopt : std::optional<QString>(value);
    m_appBar->setSubtitle(subtitle());
    startDetached(load());
}

QCoro::Task<> WarehouseOrderListPage::load()
{
    // Taken before the first wait, so that a load still under way finds its own ticket stale when
    // it resumes. The render below then swaps the cards and the search box for the spinner.
    const LatestLoadGuard::Ticket ticket = m_guard.begin();
    m_loading = true;
    m_error.reset();
    render();
    if (!m_api) co_return;
    QPointer<ApiClient> api = m_api;
    std::optional<QList<WarehouseOrderSummary>> loaded;
    std::optional<QString> error;
    try {
        const Json reply = co_await api->getJson(warehouseOrderListPath(m_statusFilter));
        if (!ticket || !api) co_return;
        // A reply that is not an array becomes an exception, so it takes the path of a failed
        // request and does not pass for an empty list.
        if (!reply.is_array()) throw ApiException(0, ApiException::fallbackMessage());
        QList<WarehouseOrderSummary> orders;
        orders.reserve(qsizetype(reply.size()));
        for (const Json &row : reply) orders.append(WarehouseOrderSummary::fromJson(row));
        const QList<SyncQueueEntry> rows = co_await api->queueEntries();
        if (!ticket || !api) co_return;
        // The rows of the queue replace what operate noted in m_queued, so an order whose action
        // is no longer queued is free again. The old watch is cleared before the new rows are
        // followed.
        m_queued = lastQueuedRecordActions(rows, kOrdersPath);
        m_queuedRows.clear();
        m_queuedRows.follow(rows, kOrdersPath);
        // An order whose action failed is shown whatever its status is now: one the status
        // filter's read left out (another keeper decided it) is taken from the whole list.
        QSet<qint64> missing;
        const QHash<qint64, QueuedFailure> failed = m_queuedRows.failures();
        for (auto it = failed.cbegin(); it != failed.cend(); ++it) missing.insert(it.key());
        for (const WarehouseOrderSummary &o : std::as_const(orders)) missing.remove(o.id);
        // The paths are compared rather than the filters, which spares a second read when the
        // first was already the whole list: no filter and awaiting execution both give the bare
        // path. With COMPLETED the paths differ and the whole list is fetched.
        if (!missing.isEmpty() && warehouseOrderListPath(m_statusFilter) != warehouseOrderListPath(std::nullopt)) {
            const Json all = co_await api->getJson(warehouseOrderListPath(std::nullopt));
            if (!ticket || !api) co_return;
            if (all.is_array())
                for (const Json &row : all) {
                    // The id is tested on the raw row, so that just the missing orders are parsed;
                    // a row without a whole-number id is passed over. Orders of the first reply
                    // were taken out of missing above and are therefore not added twice.
                    const Json *id = row.is_object() ? jsonread::member(row, "id") : nullptr;
                    if (id && id->is_number_integer() && missing.contains(id->get<qint64>()))
                        orders.append(WarehouseOrderSummary::fromJson(row));
                }
        }
        loaded = std::move(orders);
    } catch (const std::exception &e) {
        // Held in a local until the ticket has been tested, so that an overtaken load cannot put
        // its error on the page.
        error = errorTextOf(e);
    }
    // A closed page or a newer load drops this result.
    if (!ticket) co_return;
    // The error and the loading flag change before the model does, because setOrders resets the
    // model and so calls render at once. With m_loading still true, that render would draw the
    // spinner again.
    m_error = error;
    m_loading = false;
    ++m_loadCount;
    if (loaded) {
        // The previous orders stay when the load failed.
        m_model->setOrders(std::move(*loaded));
        // setOrders has filtered with the filter set earlier; this sets the current one, with the
        // status chosen since and the failed ids just taken from the queue.
        applyFilter();
    } else {
        // A failed load resets no model, so the error has to be drawn directly.
        render();
    }
    // A row that failed or was sent while the orders were read is not seen by the watch (it
    // waits while loading): the orders are read once more.
    if (api && m_queuedRows.left(*api)) startDetached(reloadInPlace());
}

// Notes what is on screen and then runs load. The notes must be taken first, because the first
// render in load removes the cards and sets m_rendered to 0; the render after the reply uses them
// up.
QCoro::Task<> WarehouseOrderListPage::reloadInPlace()
{
    // The cards shown and the reading position stay; a load already running keeps its own.
    if (!m_loading) {
        m_keepShown = m_rendered;
        m_keepPosition = m_scroll->verticalScrollBar()->value();
        m_keepTopOrder.reset();
        // Finds the topmost card that is at least partly in view. A card 120 high at -150 ends at
        // -30 and is skipped; the next one at -20 ends at 100, so its order id is kept together
        // with the offset -20.
        for (int i = 0; i < m_cards->count() && !m_keepTopOrder; ++i) {
            QWidget *card = m_cards->itemAt(i)->widget();
            if (!card || !card->isVisible()) continue;
            const int top = scrollkeeper::viewTop(m_scroll, card);
            if (top + card->height() <= 0) continue;
            m_keepTopOrder = card->property("orderId").toLongLong();
            m_keepTopOffset = top;
        }
    }
    return load();
}

// Builds the model's filter from the state of the page. A plain status has no place in it, because
// the server has already applied that one; here it just makes awaitingExecution false.
void WarehouseOrderListPage::applyFilter()
{
    WarehouseOrderListModel::Filter filter;
    filter.orderId = m_orderId;
    filter.awaitingExecution = m_statusFilter == kAwaitingExecutionFilter;
    const QHash<qint64, QueuedFailure> failed = m_queuedRows.failures();
    for (auto it = failed.cbegin(); it != failed.cend(); ++it) filter.failed.insert(it.key());
    filter.type = m_type;
    filter.search = m_search->text();
    m_model->setFilter(std::move(filter));
}

// Draws the whole page state anew from the members. It runs on a model reset and is also called
// directly when the loading, error or busy state changes without one.
void WarehouseOrderListPage::render()
{
    for (QAction *action : m_filterMenu->actions())
        action->setChecked(action->data().toString() == m_statusFilter.value_or(QStringLiteral("ALL")));
    // takeAt hands over the layout item, which must be deleted here; the item does not own its
    // widget, so that is disposed of separately.
    while (QLayoutItem *item = m_state->layout()->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The cards are hidden at once but deleted later, because render can run inside the clicked
    // signal of a button on one of them: approving in full goes from the click through operate to
    // render without a wait. Deleting directly would destroy the sender during its own signal.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // A redraw keeps as many cards as were shown, so the list does not jump back.
    const int shown = m_rendered;
    // renderMore counts on from this value, so it has to be 0 once the cards are gone.
    m_rendered = 0;
    const bool showList = !m_loading && !m_error;
    m_search->setVisible(showList);
    m_state->setVisible(!showList || m_model->rowCount() == 0);
    if (m_loading) {
        auto *spinner = new CircularProgressIndicator(36);
        spinner->setObjectName(QStringLiteral("warehouseOrderListLoading"));
        static_cast<QVBoxLayout *>(m_state->layout())->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (m_error) {
        RawText *text = pagekit::raw(*m_error, 14, 400, Theme::Muted, QStringLiteral("warehouseOrderListError"));
        text->setAlignment(Qt::AlignCenter);
        m_state->layout()->addWidget(text);
    } else if (m_model->rowCount() == 0) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("warehouseOrderListEmpty"));
        auto *l = new QVBoxLayout(empty);
        l->addWidget(iconLabel(AppIcons::Shape::Inventory, 44, Theme::Hint), 0, Qt::AlignHCenter);
        Text *text = pagekit::text(QStringLiteral("当前没有匹配的仓库工单"), 14, 400, Theme::Muted);
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
        m_state->layout()->addWidget(empty);
    } else {
        // During a reload the spinner's draw has already set m_rendered to 0, so the count saved
        // by reloadInPlace takes over. At least one batch is drawn, then whole batches until
        // enough are shown or the rows run out: with batches of 20, 45 wanted cards become 60. The
        // loop ends because renderMore makes progress here, as neither loading nor an error is set
        // in this branch.
        const int wanted = std::max(shown, m_loading ? 0 : m_keepShown);
        do {
            renderMore();
        } while (m_rendered < wanted && m_rendered < m_model->rowCount());
    }
    // The saved place serves the first draw after loading and is then cleared; the spinner's draw
    // leaves it alone. After an error it is cleared without being used.
    if (!m_loading) {
        // The card of the order is looked up at each pass: the list may be drawn anew meanwhile.
        const QPointer<QWidget> host(m_cards->parentWidget());
        // Hidden cards are passed over because the cards taken out above remain children of the
        // host until their deferred deletion, and one of them may carry the same order id. The
        // host is held weakly, since keepAt is given this lookup and the page may go before it is
        // used again.
        const auto cardOf = [host](qint64 id) -> const QWidget * {
            if (!host) return nullptr;
            for (const QWidget *card : host->findChildren<QWidget *>(QStringLiteral("warehouseOrderCard"), Qt::FindDirectChildrenOnly))
                if (!card->isHidden() && card->property("orderId").toLongLong() == id) return card;
            return nullptr;
        };
        // The card at the top is preferred to the scroll value: when orders were added or removed
        // above it, the same number of pixels would show other cards. The value is the fallback
        // when that order is no longer drawn.
        if (!m_error && m_keepTopOrder && cardOf(*m_keepTopOrder))
            scrollkeeper::keepAt(m_scroll, [cardOf, id = *m_keepTopOrder] { return cardOf(id); }, m_keepTopOffset);
        else if (!m_error)
            scrollkeeper::restore(m_scroll, m_keepPosition);
        m_keepShown = 0;
        m_keepPosition = -1;
        m_keepTopOrder.reset();
    }
    // A widget added to a parent that is already on screen does not become visible at once, so it
    // is shown explicitly, as renderMore does with the cards.
    for (int i = 0; i < m_state->layout()->count(); ++i)
        if (QWidget *w = m_state->layout()->itemAt(i)->widget()) w->setVisible(true);
}

// Appends the next CardBatch cards. m_rendered is both the number of cards drawn and the next
// model row, so the card at position i belongs to row i. The scroll bar can signal while a load
// has cleared the cards, hence the first test.
void WarehouseOrderListPage::renderMore()
{
    if (m_loading || m_error) return;
    const int end = std::min(m_model->rowCount(), m_rendered + CardBatch);
    for (; m_rendered < end; ++m_rendered) {
        QWidget *card = orderCard(m_model->orderAt(m_rendered));
        m_cards->addWidget(card);
        card->setVisible(true);
    }
}

QWidget *WarehouseOrderListPage::statusPill(const QString &status)
{
    auto *pill = new StatusPill(warehouseOrderStatusLabel(status), statusColour(status));
    pill->setObjectName(QStringLiteral("warehouseOrderStatus"));
    return pill;
}

// Builds the card of one order as a snapshot: a change in m_busy, m_queued or the permissions
// shows on it after the next render, not before. The rights and the queue decide which buttons are
// built at all.
QWidget *WarehouseOrderListPage::orderCard(const WarehouseOrderSummary &order)
{
    const bool busy = m_busy.contains(order.id);
    QWidget *box = pagekit::vbox(8);
    auto *column = static_cast<QVBoxLayout *>(box->layout());

    auto *head = new QHBoxLayout;
    head->addWidget(pagekit::text(warehouseOrderTypeLabel(order.type), 17, 700, Theme::Ink, QStringLiteral("warehouseOrderType")), 1);
    head->addWidget(statusPill(order.status));
    column->addLayout(head);
    column->addWidget(pagekit::raw(order.orderNo + QStringLiteral(" · ") + order.requesterName, 12, 400, Theme::Muted,
                                  QStringLiteral("warehouseOrderNo")));
    if (order.maintenanceOrderNo) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(iconLabel(AppIcons::Shape::Factory, 16, Theme::Muted));
        row->addWidget(pagekit::mixedLine({{QStringLiteral("关联维修工单 "), false}, {*order.maintenanceOrderNo, true}}, 13, 400,
                                         Theme::Muted, QStringLiteral("warehouseOrderMaintenance")), 1);
        column->addLayout(row);
    }
    // Missing and empty names are left out before joining, so the arrow stands between two names
    // and never alone: a source without a target reads "A", both read "A → B".
    QStringList names;
    if (order.sourceWarehouseName && !order.sourceWarehouseName->isEmpty()) names << *order.sourceWarehouseName;
    if (order.targetWarehouseName && !order.targetWarehouseName->isEmpty()) names << *order.targetWarehouseName;
    if (!names.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(iconLabel(AppIcons::Shape::Warehouse, 16, Theme::Muted));
        row->addWidget(pagekit::raw(names.join(QStringLiteral(" → ")), 13, 400, Theme::Muted, QStringLiteral("warehouseOrderWarehouses")), 1);
        column->addLayout(row);
    }
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(pagekit::hex(Theme::Divider)));
    column->addWidget(divider);
    for (const WarehouseOrderItemSummary &item : order.items) {
        auto *row = new QHBoxLayout;
        QWidget *names = pagekit::vbox(2);
        names->layout()->addWidget(pagekit::raw(item.materialName, 14, 700, Theme::Ink, QStringLiteral("warehouseOrderLineName")));
        names->layout()->addWidget(pagekit::raw(item.equipmentName.value_or(item.materialCode), 12, 400, Theme::Muted,
                                               QStringLiteral("warehouseOrderLineDetail")));
        row->addWidget(names, 1);
        // Until a line has an approved quantity just the requested one is shown; afterwards the
        // approved one stands first, so 3 approved of 5 reads "3 / 5" with the unit after the 5.
        // An approved quantity of 0 is shown too, because the test is for a value and not for a
        // number above zero.
        const QString requested = warehouseOrderQuantityText(item.requestedQuantity);
        // The unit reads in the display language ("5 unités" for 5 台).
        const QString quantity = item.approvedQuantity
                                     ? TemplateText::fill(QStringLiteral("%1 / %2"), warehouseOrderQuantityText(*item.approvedQuantity),
                                                          TemplateText::quantity(requested, item.unit))
                                     : TemplateText::fill(QStringLiteral("%1"), TemplateText::quantity(requested, item.unit));
        row->addWidget(pagekit::text(quantity, 14, 700, Theme::Ink, QStringLiteral("warehouseOrderLineQuantity")));
        column->addLayout(row);
    }
    if (order.remark && !order.remark->isEmpty())
        column->addWidget(pagekit::raw(*order.remark, 13, 400, Theme::Muted, QStringLiteral("warehouseOrderRemark")));
    if (order.status == QLatin1String("CANCELLED")) {
        // The flag also tells mixedLine how to treat the text: a reason somebody typed is shown as
        // it is, while the fixed wording for a missing reason can be translated.
        const bool reason = order.withdrawalReason && !order.withdrawalReason->isEmpty();
        column->addWidget(pagekit::mixedLine({{QStringLiteral("已撤销 · "), false},
                                             {reason ? *order.withdrawalReason : QStringLiteral("未填写原因"), reason},
                                             {QStringLiteral(" · 记录已保留"), false}},
                                            13, 700, 0xFF6B7480, QStringLiteral("warehouseOrderWithdrawal")));
    }
    // A queued action stands until it is sent or discarded: nothing that contradicts it is offered.
    const QString queued = m_queued.value(order.id);
    if (!queued.isEmpty()) {
        column->addWidget(QueuedActionNotice::create(m_api, queuedActionText(queued), m_queuedRows.failure(order.id),
                                                     QStringLiteral("warehouseOrderQueuedAction")));
    } else if (canEdit(order)) {
        // Edit and withdraw stay in place but are disabled while an action runs, whereas the
        // approval and execution buttons below give way to a progress bar.
        auto *row = new QHBoxLayout;
        QPushButton *edit = pagekit::button(QStringLiteral("修改"), ButtonVariant::Outlined, QStringLiteral("warehouseOrderEdit"));
        QPushButton *withdraw = pagekit::button(QStringLiteral("撤回"), ButtonVariant::Text, QStringLiteral("warehouseOrderWithdraw"));
        edit->setEnabled(!busy);
        withdraw->setEnabled(!busy);
        // The order is captured by value, because a reference into the model's list would dangle
        // once setOrders replaces that list.
        connect(edit, &QPushButton::clicked, this, [this, order] { startDetached(this->edit(order)); });
        connect(withdraw, &QPushButton::clicked, this, [this, order] { startDetached(this->withdraw(order)); });
        row->addWidget(edit);
        row->addWidget(withdraw);
        row->addStretch(1);
        column->addLayout(row);
    }
    const bool pending = order.status == QLatin1String("PENDING_APPROVAL");
    const bool awaiting = isAwaitingExecution(order.status);
    // A pending order needs the approval permission and an awaiting one the execution permission;
    // holding the other permission does not help.
    if (queued.isEmpty() && ((canApprove() && pending) || (canExecute() && awaiting))) {
        if (busy) {
            auto *bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("warehouseOrderBusy"));
            // With minimum and maximum both 0, Qt draws a moving busy bar without a percentage.
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedHeight(3);
            column->addWidget(bar);
        } else if (pending) {
            auto *row = new QHBoxLayout;
            QPushButton *reject = pagekit::button(QStringLiteral("驳回"), ButtonVariant::Text, QStringLiteral("warehouseOrderReject"));
            QPushButton *partial = pagekit::button(QStringLiteral("部分通过"), ButtonVariant::Outlined, QStringLiteral("warehouseOrderPartial"));
            QPushButton *all = pagekit::button(QStringLiteral("全部通过"), ButtonVariant::Filled, QStringLiteral("warehouseOrderApproveAll"));
            connect(reject, &QPushButton::clicked, this, [this, order] { startDetached(this->reject(order)); });
            connect(partial, &QPushButton::clicked, this, [this, order] { startDetached(approve(order, false)); });
            connect(all, &QPushButton::clicked, this, [this, order] { startDetached(approve(order, true)); });
            row->addWidget(reject);
            row->addStretch(1);
            row->addWidget(partial);
            row->addWidget(all);
            column->addLayout(row);
        } else {
            QPushButton *run = pagekit::button(QStringLiteral("确认执行库存变更"), ButtonVariant::Filled, QStringLiteral("warehouseOrderExecute"));
            connect(run, &QPushButton::clicked, this, [this, order] { startDetached(execute(order)); });
            column->addWidget(run);
        }
    }
    auto *card = new OpsCard(box);
    card->setObjectName(QStringLiteral("warehouseOrderCard"));
    // render, reloadInPlace and focusCardAfterAction recognise the card of an order by this
    // property, and render also by the object name above. Renaming either would break them without
    // a compile error.
    card->setProperty("orderId", order.id);
    if (order.status == QLatin1String("CANCELLED")) card->setBackgroundColour(QColor(CancelledGrey));
    return card;
}

// The edit permission comes first, even for one's own order. Then one of three grounds is enough:
// being requester or executor, being super admin, or holding the wider permission for the
// requester's record. Completed and cancelled orders are closed to all users, while a rejected one
// can still be changed.
bool WarehouseOrderListPage::canEdit(const WarehouseOrderSummary &order) const
{
    if (order.status == QLatin1String("COMPLETED") || order.status == QLatin1String("CANCELLED")) return false;
    if (!m_session || !m_session->hasPermission(QStringLiteral("warehouse.order.edit"))) return false;
    const qint64 me = m_session->userId();
    // A user id of 0 means no user, as in execute and withdraw, which use 0 when there is no
    // session. Without this test it would match an order that holds 0 in one of these fields.
    if (me != 0 && (order.requesterId == me || order.executorId == me)) return true;
    if (m_session->user() && m_session->user()->superAdmin) return true;
    return m_session->canAccessOwnedRecord(QStringLiteral("warehouse.order.edit_all"), order.requesterId);
}

bool WarehouseOrderListPage::canApprove() const
{
    return m_session && m_session->hasPermission(QStringLiteral("warehouse.order.approve"));
}

bool WarehouseOrderListPage::canExecute() const
{
    return m_session && m_session->hasPermission(QStringLiteral("warehouse.order.execute"));
}

// Posts one action for one order and brings the page up to date. Success shows successText and
// reloads the list; a queued action is noted locally without a reload; another failure shows its
// text, and the redraw gives the buttons back for a new try.
QCoro::Task<> WarehouseOrderListPage::operate(qint64 orderId, QString path, QString successText, std::optional<Json> body,
                                              RecordCheck check)
{
    QPointer<WarehouseOrderListPage> self(this);
    // Tested here and not just when the card is drawn, because the order may have become busy or
    // queued while a dialog was open. The action is then dropped without a message.
    if (!m_api || m_busy.contains(orderId) || m_queued.contains(orderId)) co_return;
    // Set before render, so the new card shows the action as running. Nothing is awaited between
    // the test and this line, so a second call for the order cannot slip in.
    m_busy.insert(orderId);
    render();
    ApiClient *api = m_api;
    std::optional<QString> failure;
    bool queued = false;
    QString orderNo;
    // Searching orders() rather than the visible rows finds the order even when the search text
    // hides it. If it is not in the list, orderNo stays empty.
    for (const WarehouseOrderSummary &order : m_model->orders())
        if (order.id == orderId) orderNo = order.orderNo;
    std::optional<qint64> queuedRow;
    try {
        // An action without a body starts from a null Json. The check and the order number are
        // attached before the post, because the post may end with the request waiting in the
        // queue, where they can no longer be added from here.
        const Json sent = namedForQueue(check.attachTo(body.value_or(Json())), orderNo);
        co_await api->postJson(path, sent);
    } catch (const OfflineQueuedException &e) {
        failure = errorTextOf(e);
        queued = true;
        queuedRow = e.rowId();
    } catch (const std::exception &e) {
        failure = errorTextOf(e);
    }
    // The page may have been closed during the post. Members are used from here on, so this test
    // comes first, and the outcome above is held in locals.
    if (!self) co_return;
    if (queued) {
        SnackBar::showMessage(this, *failure);
        // Section -1 is the last part of the path: "/api/v1/warehouse/orders/42/approve" gives
        // "approve", the word queuedActionText compares with. The entry blocks further actions on
        // the order until a load replaces m_queued.
        m_queued.insert(orderId, path.section(QLatin1Char('/'), -1));
        m_queuedRows.add(queuedRow);
    } else if (failure) {
        SnackBar::showMessage(this, *failure);
    } else {
        SnackBar::showMessage(this, successText);
        // The order stays in m_busy during the reload, so cards drawn from the new list do not
        // offer its buttons before this action has ended. The page may close during this wait as
        // well, hence the second test.
        co_await reloadInPlace();
        if (!self) co_return;
    }
    // Removed before the redraw, or the card would keep its progress bar. The focus comes last,
    // because render replaces the cards and a control focused earlier would be gone.
    m_busy.remove(orderId);
    render();
    focusCardAfterAction(orderId);
}

// Approves an order in full or line by line. The order is taken by value, here and in the other
// actions, because the button's lambda that holds it is destroyed when render replaces the card
// while the coroutine is still waiting.
QCoro::Task<> WarehouseOrderListPage::approve(WarehouseOrderSummary order, bool approveAll)
{
    QPointer<WarehouseOrderListPage> self(this);
    const QString path = kOrdersPath + QStringLiteral("/%1/approve").arg(order.id);
    if (approveAll) {
        const QString done = QStringLiteral("已全部通过");
        // A full approval asks nothing and names no quantities; the lines array is sent empty.
        const Json body{{"approveAll", true}, {"lines", Json::array()}};
        RecordCheck check = decisionCheck();
        co_await operate(order.id, path, done, body, std::move(check));
        co_return;
    }
    auto *dialog = new PromptDialog(QStringLiteral("逐项审批数量"));
    dialog->setObjectName(QStringLiteral("warehousePartialDialog"));
    QList<QLineEdit *> edits;
    QList<Text *> problems;
    // edits and problems get one entry per item, in the order of the items. The confirm handler
    // reads the three lists by a common index, so no item may be skipped here.
    for (int i = 0; i < order.items.size(); ++i) {
        const WarehouseOrderItemSummary &item = order.items.at(i);
        const QString requested = warehouseOrderQuantityText(item.requestedQuantity);
        dialog->contentLayout()->addWidget(
            pagekit::mixedLine({{item.materialName, true},
                                {TemplateText::fill(QStringLiteral("（申请 %1）"),
                                                    TemplateText::quantity(requested, item.unit)),
                                 false}},
                               13, 400, Theme::Muted));
        // The field starts with the requested quantity, so the user has to touch just the lines
        // that are to be cut.
        auto *edit = new QLineEdit(requested);
        edit->setObjectName(QStringLiteral("warehousePartialQuantity"));
        TranslatedProperty::bind(edit, "accessibleName", TemplateText::fill(QStringLiteral("批准数量：%1"), item.materialName));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        edits.append(edit);
        dialog->contentLayout()->addWidget(edit);
        problems.append(numberfield::problemLine(edit, QStringLiteral("warehousePartialError")));
        dialog->contentLayout()->addWidget(problems.last());
    }
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("warehousePartialCancel"), 0);
    QPushButton *confirm =
        dialog->addButton(QStringLiteral("确认部分通过"), ButtonVariant::Filled, QStringLiteral("warehousePartialConfirm"), 1);
    // Filled by the confirm handler and read by this coroutine after the dialog has closed; shared
    // ownership keeps it alive for whichever ends last.
    auto lines = std::make_shared<Json>(Json::array());
    // A refused quantity keeps the dialog open with every quantity typed, and says why under it.
    disconnect(confirm, &QPushButton::clicked, dialog, nullptr);
    // This must follow the disconnect above, which removes the clicked connections whose receiver
    // is the dialog and would take this one with it. The items are copied into the handler, so it
    // does not depend on the model's list.
    connect(confirm, &QPushButton::clicked, dialog, [dialog, edits, problems, lines, items = order.items] {
        Json checked = Json::array();
        bool refused = false;
        for (int i = 0; i < items.size(); ++i) {
            // A refused field is noted and the loop goes on, so one press shows the message under
            // each wrong field. With 5 requested, 3 passes and 6 is refused. The shared lines are
            // set after the loop, when nothing was refused, and so never hold part of an approval.
            const AmountReading q = numberfield::read(edits.at(i), problems.at(i), approvedQuantityRule(items.at(i)));
            if (!q.value) {
                refused = true;
                continue;
            }
            checked.push_back(Json{{"itemId", items.at(i).id}, {"approvedQuantity", *q.value}});
        }
        if (refused) return;
        *lines = checked;
        // 1 is the result given to the confirm button in addButton and the one tested after
        // present; cancel gives 0.
        dialog->done(1);
    });
    const int chosen = co_await PromptDialog::present(this, dialog);
    if (!self || chosen != 1) co_return;
    const QString done = QStringLiteral("已按物料部分通过");
    const Json body{{"approveAll", false}, {"lines", *lines}};
    RecordCheck check = decisionCheck();
    co_await operate(order.id, path, done, body, std::move(check));
}

QCoro::Task<> WarehouseOrderListPage::reject(WarehouseOrderSummary order)
{
    QPointer<WarehouseOrderListPage> self(this);
    auto *dialog = new PromptDialog(QStringLiteral("驳回仓库工单"));
    dialog->setObjectName(QStringLiteral("warehouseRejectDialog"));
    // The text is copied out at each change, because it is needed after the dialog and its field
    // have closed. It is kept trimmed, so a reason made of spaces counts as empty.
    auto reason = std::make_shared<QString>();
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(QStringLiteral("warehouseRejectReason"));
    TranslatedProperty::bind(edit, "placeholderText", QStringLiteral("填写驳回原因"));
    // The height follows the font, from two to four lines: with a line spacing of 20 the field may
    // be 58 to 98 pixels high.
    const int lineHeight = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(lineHeight * 2 + 18);
    edit->setMaximumHeight(lineHeight * 4 + 18);
    connect(edit, &QPlainTextEdit::textChanged, dialog, [reason, edit] { *reason = edit->toPlainText().trimmed(); });
    dialog->contentLayout()->addWidget(edit);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("warehouseRejectCancel"), 0);
    QPushButton *confirm = dialog->addButton(QStringLiteral("确认驳回"), ButtonVariant::Filled, QStringLiteral("warehouseRejectConfirm"), 1);
    // Without a reason the button does nothing and the dialog stays.
    disconnect(confirm, &QPushButton::clicked, dialog, nullptr);
    connect(confirm, &QPushButton::clicked, dialog, [dialog, reason] {
        if (!reason->isEmpty()) dialog->done(1);
    });
    const int chosen = co_await PromptDialog::present(this, dialog);
    // The test for an empty reason repeats the one in the handler, so a rejection without a reason
    // is not posted whatever closed the dialog.
    if (!self || chosen != 1 || reason->isEmpty()) co_return;
    const QString path = kOrdersPath + QStringLiteral("/%1/reject").arg(order.id);
    const QString done = QStringLiteral("工单已驳回");
    const Json body{{"reason", toStd(*reason)}};
    const RecordCheck check = decisionCheck();
    co_await operate(order.id, path, done, body, check);
}

QCoro::Task<> WarehouseOrderListPage::execute(WarehouseOrderSummary order)
{
    QPointer<WarehouseOrderListPage> self(this);
    auto *dialog = new PromptDialog(QStringLiteral("确认执行库存变更？"));
    dialog->setObjectName(QStringLiteral("warehouseExecuteDialog"));
    dialog->addText(QStringLiteral("执行后将生成不可重复的库存流水，并立即更新库存余额。"));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("warehouseExecuteCancel"), 0);
    dialog->addButton(QStringLiteral("确认执行"), ButtonVariant::Filled, QStringLiteral("warehouseExecuteConfirm"), 1);
    const int chosen = co_await PromptDialog::present(this, dialog);
    if (!self || chosen != 1) co_return;
    const QString path = kOrdersPath + QStringLiteral("/%1/execute").arg(order.id);
    const QString done = QStringLiteral("库存已更新并生成流水");
    // Executed by this user: the order names its executor.
    const qint64 me = m_session ? m_session->userId() : 0;
    // The check asks for both the status and the executor, because COMPLETED alone would also fit
    // an execution by somebody else.
    RecordCheck check =
        orderCheck(order.id).where(QStringLiteral("/status"), Json("COMPLETED")).where(QStringLiteral("/executorId"), Json(me));
    co_await operate(order.id, path, done, std::nullopt, std::move(check));
}

QCoro::Task<> WarehouseOrderListPage::withdraw(WarehouseOrderSummary order)
{
    QPointer<WarehouseOrderListPage> self(this);
    const QString subject = warehouseOrderTypeLabel(order.type) + QLatin1Char(' ') + order.orderNo;
    const std::optional<QString> reason = co_await showWithdrawOrderDialog(this, subject);
    // No value ends the action, whereas an empty reason would still be posted; orderCard has a
    // wording for that case. m_api is tested here because isOffline is called on it before operate
    // makes its own test.
    if (!self || !reason || !m_api) co_return;
    const QString text = m_api->isOffline() ? QStringLiteral("撤回已保存，联网后自动留档") : QStringLiteral("工单已撤回并留档");
    const QString path = kOrdersPath + QStringLiteral("/%1/withdraw").arg(order.id);
    const Json body{{"reason", toStd(*reason)}};
    const qint64 userId = m_session ? m_session->userId() : 0;
    // This check is tied to the path of the single order, not to the list, and gets the very
    // reason that is posted, together with the user id or 0 without a session.
    RecordCheck check = withdrawalCheck(kOrdersPath + QStringLiteral("/%1").arg(order.id), body["reason"], userId);
    co_await operate(order.id, path, text, body, std::move(check));
}

// Opens the order form and waits until it is left. This does not go through operate, so the order
// is neither marked busy nor posted from here. The list is read again when the form returns true;
// the focus goes back to the card in either case.
QCoro::Task<> WarehouseOrderListPage::edit(WarehouseOrderSummary order)
{
    QPointer<WarehouseOrderListPage> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_api) co_return;
    auto *form = new WarehouseOrderFormPage(m_api, order.type, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, std::nullopt, order);
    const QVariant result = co_await navigator->push(form);
    if (!self) co_return;
    if (result.toBool()) co_await reloadInPlace();
    if (!self) co_return;
    focusCardAfterAction(order.id, true);
}

// Puts the keyboard focus on the first usable control of the order's card, else of the next card
// that has one, else of the nearest card before it. This is needed because the redraw removed the
// button that was pressed. If the order is no longer among the drawn cards, the focus stays where
// it is.
void WarehouseOrderListPage::focusCardAfterAction(qint64 orderId, bool fromPage)
{
    // The focus of this page's window, whether or not a dialog just closed took the activation.
    QWidget *focus = window()->focusWidget();
    // A focus elsewhere in the window, outside this page, is not taken away.
    if (focus && focus != this && !isAncestorOf(focus)) return;
    // After an action, a control the user has moved to in the meantime keeps the focus; the page
    // itself and the scroll area do not count as such a choice. On the return from the form this
    // test is skipped and the focus goes to the card.
    if (!fromPage && focus && focus != this && focus != m_scroll && (focus->focusPolicy() & Qt::TabFocus)) return;
    QWidget *host = m_cards->parentWidget();
    // isVisibleTo asks whether the control would show when the host does, so the answer holds even
    // while the page itself is not on screen.
    const auto firstControl = [host](QWidget *card) -> QWidget * {
        for (QWidget *w : card->findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(host)) return w;
        return nullptr;
    };
    // No card after it has a control: the nearest card before it that has one.
    QWidget *before = nullptr;
    // Turns true at the order's card and stays true for those after it. With cards A, B and C, the
    // order being B and just A having a control, the loop ends with A's control in before, which
    // then gets the focus; if C has one too, C's is taken.
    bool after = false;
    for (int i = 0; i < m_cards->count(); ++i) {
        QWidget *card = m_cards->itemAt(i)->widget();
        if (!card || card->isHidden()) continue;
        after = after || card->property("orderId").toLongLong() == orderId;
        if (QWidget *control = firstControl(card)) {
            if (after) {
                control->setFocus(Qt::TabFocusReason);
                return;
            }
            before = control;
        }
    }
    if (after && before) before->setFocus(Qt::TabFocusReason);
}

} // namespace tavik
