/*
 * Draws one scrolling page that counts warehouse orders, procurement requests, snack allowances
 * and supplier applications by status and opens the page behind each group. load() fetches the
 * four lists together, replaces the stored ones once all four have been read and parsed, and then
 * calls rebuild(). rebuild() throws away the scroll area's content and builds a spinner, an error
 * button or the counted entries from m_loading, m_error and the four lists. The counting methods
 * only read those lists, so the entries and the two totals in summary() come from the same data.
 */
#include "features/warehouse/warehouse_approval_progress_page.h"

#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "widgets/focus_carry.h"
#include "widgets/page_kit.h"
#include "widgets/pickers/mixed_text.h"
#include "features/procurement/procurement_task_hall_page.h"
#include "features/warehouse/snack_allowance_page.h"
#include "features/warehouse/supplier_onboarding_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace tavik {

namespace {

const QString kOrdersPath = QStringLiteral("/api/v1/warehouse/orders");
const QString kAllowancesPath = QStringLiteral("/api/v1/warehouse/snack-allowances");
const QString kSuppliersPath = QStringLiteral("/api/v1/warehouse/supplier-applications");
const QString kProcurementPath = QStringLiteral("/api/v1/procurement/requests");

// Both values are 0xAARRGGBB. metricTile() uses the colour twice: at full strength for the number
// and at 0.14 opacity for the disc behind it.
constexpr QRgb kPendingColour = 0xFFE58A00;
constexpr QRgb kCompletedColour = 0xFF2E9D57;

// Procurement statuses that activeProcurement() counts as under way. PENDING_APPROVAL,
// INBOUND_PENDING and COMPLETED must stay out: pendingTotal() and completedTotal() add those
// through their own counts, so a status listed here as well would have its requests counted twice.
const QStringList kActiveProcurement = {
    QStringLiteral("APPROVED"),           QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("ACCEPTED"),
    QStringLiteral("PURCHASE_INFO_FILLED"), QStringLiteral("PURCHASE_COMPLETED"), QStringLiteral("IN_TRANSIT"),
    QStringLiteral("ARRIVED")};

// Hands back the caller's own reply, not a copy, so the reply must outlive the loop that walks it.
// `what` names the list in the type failure.
const Json &listOf(const Json &reply, std::string_view what)
{
    if (!reply.is_array()) jsonread::failType(what, "list");
    return reply;
}

// Copies the elements because the replies are locals of load(), while allowances and suppliers are
// kept as raw JSON in the page. A single element that is not an object fails the whole list; an
// empty array gives an empty vector.
std::vector<Json> objectsOf(const Json &reply, std::string_view what)
{
    std::vector<Json> out;
    for (const Json &element : listOf(reply, what)) {
        if (!element.is_object()) jsonread::failType(what, "list of objects");
        out.push_back(element);
    }
    return out;
}

// Awaits a started read and keeps the first failure.
QCoro::Task<Json> settle(QCoro::Task<Json> read, std::exception_ptr *failure)
{
    // The failure is stored instead of rethrown so that load() still gets to await the remaining
    // reads. The reads share one exception_ptr, so the failure that happens first in time wins,
    // whichever list it belongs to.
    try {
        co_return co_await std::move(read);
    } catch (...) {
        if (!*failure) *failure = std::current_exception();
    }
    // A null value stands in for the failed reply. load() checks the shared failure before it
    // parses anything, so this null is never taken for a list.
    co_return Json();
}

} // namespace

WarehouseApprovalProgressPage::WarehouseApprovalProgressPage(ApiClient *api, SessionController *session,
                                                             QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    pagekit::pageBackground(this, QStringLiteral("warehouseApprovalProgressPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("approvalProgressRefresh"));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    connect(refresh, &QToolButton::clicked, this, &WarehouseApprovalProgressPage::reload);
    layout->addWidget(new OpsAppBar(QStringLiteral("审批进度"),
                                    QStringLiteral("仓库、采购、零食补助与供应商申请统一追踪"), {refresh}));
    // The scroll area has to exist before rebuild() is called, because rebuild() puts its content
    // there. m_loading starts out true, so the first content is the spinner.
    m_area = pagekit::scrollArea(QStringLiteral("approvalProgressList"));
    layout->addWidget(m_area, 1);
    addRefreshShortcut(this, [this] { reload(); });
    rebuild();
    startDetached(load());
}

void WarehouseApprovalProgressPage::reload()
{
    startDetached(load());
}

QCoro::Task<> WarehouseApprovalProgressPage::load()
{
    PageGuard self(this);
    // Each load takes its own ticket, since the refresh button, the shortcut and the retry button
    // can start a load while an earlier one is still waiting for replies.
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    m_loading = true;
    m_error.reset();
    rebuild();
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;

    // The four reads run at the same time; each is awaited, so none is left running unheard.
    std::exception_ptr failure;
    // QCoro tasks start running when they are created, so all four requests are on their way
    // before the first co_await, and the wait is about that of the slowest read instead of the
    // sum. `failure` lives in this coroutine's frame and the tasks hold a pointer to it, which is
    // one more reason to await all four before leaving.
    QCoro::Task<Json> orders = settle(api->getJson(kOrdersPath), &failure);
    QCoro::Task<Json> allowances = settle(api->getJson(kAllowancesPath), &failure);
    QCoro::Task<Json> suppliers = settle(api->getJson(kSuppliersPath), &failure);
    QCoro::Task<Json> procurement = settle(api->getJson(kProcurementPath), &failure);
    const Json ordersReply = co_await std::move(orders);
    const Json allowancesReply = co_await std::move(allowances);
    const Json suppliersReply = co_await std::move(suppliers);
    const Json procurementReply = co_await std::move(procurement);
    // Nothing of the page may be touched before this check: the page can be destroyed during the
    // awaits, or the ticket can have lapsed. Leaving here also leaves m_loading and m_error as
    // they are.
    if (!self || !ticket) co_return;

    std::optional<QString> error;
    if (failure) {
        error = failureText(failure);
    } else {
        // The replies are parsed into locals and moved into the members only after the last one
        // succeeded. If the procurement list turns out malformed, the orders parsed just before it
        // are dropped too, and the counts never mix lists from two different loads.
        try {
            QList<WarehouseOrderSummary> orderList;
            for (const Json &o : listOf(ordersReply, "orders")) orderList.append(WarehouseOrderSummary::fromJson(o));
            std::vector<Json> allowanceList = objectsOf(allowancesReply, "snack-allowances");
            std::vector<Json> supplierList = objectsOf(suppliersReply, "supplier-applications");
            QList<ProcurementRequestSummary> procurementList;
            for (const Json &r : listOf(procurementReply, "requests"))
                procurementList.append(ProcurementRequestSummary::fromJson(r));
            m_orders = std::move(orderList);
            m_allowances = std::move(allowanceList);
            m_suppliers = std::move(supplierList);
            m_procurement = std::move(procurementList);
        } catch (...) {
            error = failureText(std::current_exception());
        }
    }
    m_error = error;
    m_loading = false;
    rebuild();
}

int WarehouseApprovalProgressPage::countWarehouse(const QString &status) const
{
    return int(std::count_if(m_orders.begin(), m_orders.end(),
                             [&](const WarehouseOrderSummary &o) { return o.status == status; }));
}

// An approved order still has to be carried out by the warehouse, so full and partial approval
// both count as open work here.
int WarehouseApprovalProgressPage::pendingExecution() const
{
    return countWarehouse(QStringLiteral("APPROVED")) + countWarehouse(QStringLiteral("PARTIALLY_APPROVED"));
}

int WarehouseApprovalProgressPage::countProcurement(const QString &status) const
{
    return int(std::count_if(m_procurement.begin(), m_procurement.end(),
                             [&](const ProcurementRequestSummary &r) { return r.status == status; }));
}

int WarehouseApprovalProgressPage::activeProcurement() const
{
    return int(std::count_if(m_procurement.begin(), m_procurement.end(),
                             [](const ProcurementRequestSummary &r) { return kActiveProcurement.contains(r.status); }));
}

int WarehouseApprovalProgressPage::countMap(const std::vector<Json> &list, const QString &status)
{
    // These entries are unparsed JSON, so a missing status or one that is not a string is
    // possible. Such an entry matches no status and is left out of the counts; it raises no error.
    return int(std::count_if(list.begin(), list.end(), [&](const Json &o) {
        const Json *value = jsonread::member(o, "status");
        return value && value->is_string() && toQString(value->get<std::string>()) == status;
    }));
}

// Adds up everything that still needs someone to act. APPROVED counts as pending for orders and
// procurement but not for allowances and suppliers, where it is the end state. With two
// PENDING_APPROVAL orders, one APPROVED order, one IN_TRANSIT request, one INBOUND_PENDING request
// and one APPROVED allowance the total is 2 + 1 + 1 + 1 = 5.
int WarehouseApprovalProgressPage::pendingTotal() const
{
    const QString pending = QStringLiteral("PENDING_APPROVAL");
    return countWarehouse(pending) + pendingExecution() + countProcurement(pending) + activeProcurement() +
           countProcurement(QStringLiteral("INBOUND_PENDING")) + countMap(m_allowances, pending) +
           countMap(m_suppliers, pending);
}

// Orders and procurement end with COMPLETED, allowances and supplier applications with APPROVED.
// REJECTED entries are in neither total, so pending plus completed can be less than the number of
// entries loaded.
int WarehouseApprovalProgressPage::completedTotal() const
{
    const QString approved = QStringLiteral("APPROVED");
    return countWarehouse(QStringLiteral("COMPLETED")) + countProcurement(QStringLiteral("COMPLETED")) +
           countMap(m_allowances, approved) + countMap(m_suppliers, approved);
}

// Builds the new content completely before the old one is taken out. Loading is tested before the
// error, and the counts are drawn only when neither applies, so figures from an earlier load are
// not shown beside a failure.
void WarehouseApprovalProgressPage::rebuild()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 24);
    column->setSpacing(10);
    if (m_loading) {
        column->addStretch(1);
        auto *spinner = new CircularProgressIndicator(36);
        spinner->setObjectName(QStringLiteral("approvalProgressLoading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (m_error) {
        column->addStretch(1);
        auto *retry = new QPushButton(*m_error); // the failure's own text
        retry->setObjectName(QStringLiteral("approvalProgressError"));
        Theme::setButtonVariant(retry, ButtonVariant::Outlined);
        retry->setMinimumHeight(Theme::ButtonMinHeight);
        connect(retry, &QPushButton::clicked, this, &WarehouseApprovalProgressPage::reload);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        const QString pending = QStringLiteral("PENDING_APPROVAL");
        const QString approved = QStringLiteral("APPROVED");
        column->addWidget(summary());
        column->addWidget(new OpsSectionHeader(QStringLiteral("仓库工单")));
        // The lambda runs when the entry is tapped, not now. m_api and m_session are read from
        // their QPointers at that moment, so an object destroyed in the meantime is passed on as
        // null and not as a dangling pointer.
        column->addWidget(entry(
            QStringLiteral("warehouse"),
            [this] { return new WarehouseOrderListPage(m_api, m_session); },
            {{QStringLiteral("待审批 "), countWarehouse(pending)},
             {QStringLiteral(" · 待执行 "), pendingExecution()},
             {QStringLiteral(" · 已完成 "), countWarehouse(QStringLiteral("COMPLETED"))}},
            QStringLiteral("全部仓库工单"), QStringLiteral("approvalEntryWarehouse")));
        column->addWidget(new OpsSectionHeader(QStringLiteral("采购申请")));
        column->addWidget(entry(
            QStringLiteral("procurement"),
            [this] { return new ProcurementTaskHallPage(m_api, m_session, QStringLiteral("ALL")); },
            {{QStringLiteral("待审批 "), countProcurement(pending)},
             {QStringLiteral(" · 采购中 "), activeProcurement()},
             {QStringLiteral(" · 待入库 "), countProcurement(QStringLiteral("INBOUND_PENDING"))},
             {QStringLiteral(" · 已完成 "), countProcurement(QStringLiteral("COMPLETED"))}},
            QStringLiteral("采购全流程进度"), QStringLiteral("approvalEntryProcurement")));
        column->addWidget(new OpsSectionHeader(QStringLiteral("其他仓库申请")));
        column->addWidget(entry(
            QStringLiteral("snack"), [this] { return new SnackAllowancePage(m_api, m_session); },
            {{QStringLiteral("待审批 "), countMap(m_allowances, pending)},
             {QStringLiteral(" · 已通过 "), countMap(m_allowances, approved)},
             {QStringLiteral(" · 已驳回 "), countMap(m_allowances, QStringLiteral("REJECTED"))}},
            QStringLiteral("零食补助申请"), QStringLiteral("approvalEntrySnack")));
        column->addWidget(entry(
            QStringLiteral("supplier"), [this] { return new SupplierOnboardingPage(m_api, m_session); },
            {{QStringLiteral("待审批 "), countMap(m_suppliers, pending)},
             {QStringLiteral(" · 已通过 "), countMap(m_suppliers, approved)},
             {QStringLiteral(" · 已驳回 "), countMap(m_suppliers, QStringLiteral("REJECTED"))}},
            QStringLiteral("供应商入驻申请"), QStringLiteral("approvalEntrySupplier")));
        column->addStretch(1);
    }
    // The old content may hold the button being clicked: it goes once the event is over.
    const FocusCarry focus(m_area->widget());
    // takeWidget() gives up ownership, so the old content has to be deleted by hand; calling
    // setWidget() directly would delete it at once.
    if (QWidget *old = m_area->takeWidget()) old->deleteLater();
    m_area->setWidget(content);
    focus.restore(content);
}

QWidget *WarehouseApprovalProgressPage::summary()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("approvalSummary"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(metricTile(QStringLiteral("待处理"), pendingTotal(), kPendingColour, QStringLiteral("approvalPendingTotal")), 1);
    layout->addWidget(
        metricTile(QStringLiteral("已通过/完成"), completedTotal(), kCompletedColour, QStringLiteral("approvalCompletedTotal")), 1);
    return row;
}

// Shows the count in a disc: a fixed 48 by 48 label with a corner radius of 24, half its side.
// `name` goes to the number's label, and the card around it gets the same name with "Card" added.
QWidget *WarehouseApprovalProgressPage::metricTile(const QString &label, int count, QRgb colour, const QString &name)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *circle = new RawText(QString::number(count));
    circle->setObjectName(name);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(48, 48);
    const QColor tint = Theme::withAlpha(QColor(colour), 0.14);
    circle->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); color: %5; border-radius: 24px;")
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue())
                              .arg(tint.alphaF())
                              .arg(pagekit::hex(colour)));
    Theme::setTextSize(circle, 18, 800);
    row->addWidget(circle);
    row->addWidget(pagekit::text(label, 14, 700, Theme::Ink), 1);
    auto *card = new OpsCard(body);
    card->setObjectName(name + QStringLiteral("Card"));
    return card;
}

// Builds one tappable card. `icon` is a key matched against fixed strings, `counts` holds label
// and number pairs in display order, and `page` is a factory called again for each tap, so every
// visit gets a new page.
QWidget *WarehouseApprovalProgressPage::entry(const QString &icon, const std::function<QWidget *()> &page,
                                              const QList<QPair<QString, int>> &counts, const QString &title,
                                              const QString &name)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *badge = new QLabel;
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: #E8F3FF; border-radius: 20px;"));
    // The fallback for a key that is not matched below; the "warehouse" entry relies on it.
    KitIcons::Shape shape = KitIcons::Shape::FactCheck;
    if (icon == QLatin1String("procurement")) shape = KitIcons::Shape::Sync;
    else if (icon == QLatin1String("snack")) shape = KitIcons::Shape::RateReview;
    else if (icon == QLatin1String("supplier")) shape = KitIcons::Shape::Policy;
    badge->setPixmap(KitIcons::pixmap(shape, 22, QColor(Theme::BrandBlue)));
    row->addWidget(badge);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(pagekit::text(title, 15, 700, Theme::Ink));
    QList<std::pair<QString, bool>> parts;
    // Label and number go in as separate parts, with the flag set on the number only. The pair
    // "待审批 " and 3 becomes {"待审批 ", false}, {"3", true}.
    for (const auto &[label, count] : counts) {
        parts.append({label, false});
        parts.append({QString::number(count), true});
    }
    QWidget *line = pagekit::mixedLine(parts, 12, 400, Theme::Muted, name + QStringLiteral("Counts"));
    // Named as shown, in the display language.
    if (auto *shown = line->findChild<MixedText *>()) shown->nameWidget(line);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 20, QColor(Theme::Muted)));
    row->addWidget(chevron);

    auto *card = new OpsCard(body);
    card->setObjectName(name);
    card->setTappable(true);
    // `page` is captured by value because the parameter is a reference to a temporary that is gone
    // once entry() returns. The navigator is looked up on each tap, and before the factory runs,
    // so without a navigator no page is created that nobody would own.
    connect(card, &OpsCard::tapped, this, [this, page] {
        Navigator *navigator = Navigator::of(this);
        if (!navigator) return;
        // Nothing is reloaded when the opened page closes.
        startDetached(navigator->push(page()));
    });
    return card;
}

} // namespace tavik
