/*
 * Builds the warehouse hub: a search box that leads to the stock list, a panel of dashboard
 * figures, and tiles that open the warehouse and procurement pages. The figures and the tiles sit
 * in slots of their own, each emptied and refilled without touching the rest. loadDashboard() puts
 * its outcome into m_loading, m_error and m_dashboard, and rebuildDashboard() draws from those
 * three alone. The tiles follow the session instead, since the user's permissions decide which of
 * them appear. Pages that should refresh the figures afterwards go through openAndReload(), the
 * others through openWithoutReload().
 */
#include "features/warehouse/warehouse_page.h"

#include "core/api/api_exception.h"
#include "core/async/async.h"
#include "widgets/focus_return.h"
#include "widgets/elide_filter.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_application_page.h"
#include "features/procurement/procurement_task_hall_page.h"
#include "widgets/desktop_detail_scope.h"
#include "features/warehouse/material_scan_page.h"
#include "features/warehouse/purchase_inbound_hub_page.h"
#include "features/warehouse/snack_allowance_page.h"
#include "features/warehouse/stock_list_page.h"
#include "features/warehouse/supplier_onboarding_page.h"
#include "features/warehouse/warehouse_approval_progress_page.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/field_icons.h"
#include "widgets/ops_card.h"
#include "widgets/ops_page_header.h"
#include "widgets/ops_search_box.h"
#include "widgets/ops_section_header.h"
#include "widgets/session_names.h"
#include "widgets/tap_row.h"
#include "widgets/work_refresh.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavik {

namespace {

// Pixels; the fixed height of the band that holds the spinner in place of the figures.
constexpr int LoadingBandHeight = 112;
// A QRgb is written 0xAARRGGBB, so the leading FF is full opacity and the six digits after it are
// the usual web colour.
constexpr QRgb Orange = 0xFFF57C00;
constexpr QRgb Blue = 0xFF1976D2;
constexpr QRgb Red = 0xFFD32F2F;
// Band tints by group number modulo 4: light blue, green, purple, orange.
constexpr QRgb BandTints[4] = {0xFFE8F3FF, 0xFFE8F6EE, 0xFFF1EAFB, 0xFFFFF1E3};
// Read with the same index as BandTints. Both arrays need four entries, because rebuildModules()
// takes the group number modulo 4 for each.
constexpr QRgb IconTints[4] = {0xFF2479F2, 0xFF07865F, 0xFF7B4FD0, 0xFFF57C00};

// The label is made without a parent; the layout the caller adds it to gives it one, and with that
// an owner.
QLabel *iconLabel(AppIcons::Shape shape, int size, QRgb colour)
{
    auto *label = new QLabel;
    label->setPixmap(AppIcons::pixmap(shape, size, QColor(colour)));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

QString warehouseHubNumber(double value)
{
    // Infinity equals its own floor, so without the finite test it would count as a whole number.
    // Otherwise 12 gives "12" and 12.34 gives "12.3", while 12.96 rounds to "13.0" and keeps its
    // decimal, as the test looks at the value before rounding.
    if (std::isfinite(value) && value == std::floor(value)) return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

WarehousePage::WarehousePage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    pagekit::pageBackground(this, QStringLiteral("warehousePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("warehouseRefreshButton"));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    // Not a quiet read: the spinner takes the place of the figures, so the user sees that the
    // click had an effect.
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(loadDashboard()); });
    layout->addWidget(new OpsPageHeader(QStringLiteral("仓库"), QStringLiteral("库存、审批与仓库执行闭环"), {refresh}, this));

    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("warehouseScroll"));
    QWidget *content = pagekit::vbox(12, QMargins(16, 12, 16, 20));
    auto *column = static_cast<QVBoxLayout *>(content->layout());

    auto *search = new OpsSearchBox(QStringLiteral("搜索物料名称、编码或库存流水"));
    search->setObjectName(QStringLiteral("warehouseStockSearch"));
    // The box serves as a button here. Nothing is typed into it; a tap opens the stock list.
    search->setReadOnly(true);
    auto *scanIcon = new QLabel;
    scanIcon->setPixmap(FieldIcons::pixmap(FieldIcons::Shape::QrScanner, 20, QColor(Theme::Hint)));
    search->setSuffix(scanIcon);
    connect(search, &OpsSearchBox::tapped, this, [this] {
        if (m_api && m_session) startDetached(openAndReload(new StockListPage(m_api, m_session, false)));
    });
    column->addWidget(search);

    // A container of its own lets rebuildDashboard() empty the whole layout inside it while the
    // search box above and the tiles below stay as they are.
    m_dashboardArea = new QWidget;
    m_dashboardArea->setObjectName(QStringLiteral("warehouseDashboardArea"));
    m_dashboardSlot = new QVBoxLayout(m_dashboardArea);
    m_dashboardSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_dashboardArea);

    // Without a session the header starts with no role pieces; the handler connected further down
    // fills them in again at each session change.
    m_section = new OpsSectionHeader(QStringLiteral("仓库业务"),
                                     m_session ? sessionnames::currentRole(*m_session) : QList<MixedText::Piece>{});
    column->addWidget(m_section);

    m_modulesArea = new QWidget;
    m_modulesArea->setObjectName(QStringLiteral("warehouseModules"));
    m_modulesSlot = new QVBoxLayout(m_modulesArea);
    m_modulesSlot->setContentsMargins(0, 0, 0, 0);
    m_modulesSlot->setSpacing(12);
    column->addWidget(m_modulesArea);

    auto *note = new OpsCard(pagekit::text(QStringLiteral("入库、出库、移库、盘点与退料统一生成工单；审批后由对应仓库人员执行，全部记录可追溯。"),
                                          13, 400, Theme::Muted, QStringLiteral("warehouseNoteText")));
    note->setObjectName(QStringLiteral("warehouseNote"));
    column->addWidget(note);
    // Takes up the spare height of a tall window, so the cards stay together at the top instead of
    // spreading out.
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    if (m_session)
        connect(m_session, &SessionController::changed, this, [this] {
            // A changed session can bring other permissions, so the set of tiles is worked out
            // anew and not merely redrawn. The figures are not read again here.
            rebuildModules();
            if (m_section && m_session) m_section->setSubtitlePieces(sessionnames::currentRole(*m_session));
        });
    // Both slots must exist by now, since the two rebuilds clear and refill them. loadDashboard()
    // comes after them and draws its spinner before it first waits for the server.
    rebuildDashboard();
    rebuildModules();
    startDetached(loadDashboard());
    // Decisions and executions made beside the hub (the detail pane, a queue replayed) change
    // its counts: they are read again.
    refreshAfterWrites(this, m_api, {QStringLiteral("/api/v1/warehouse/"), QStringLiteral("/api/v1/procurement/")},
                       [this] { startDetached(loadDashboard(true)); });
}

// Reads the figures and redraws the panel. Reads may overlap, for instance when the refresh button
// is pressed during a quiet read; each takes a ticket at its start, and only the one whose ticket
// still holds at the end may write the members.
QCoro::Task<> WarehousePage::loadDashboard(bool quiet)
{
    const LatestLoadGuard::Ticket ticket = m_guard.begin();
    // Figures already shown stay while a quiet read runs: the tiles below do not move.
    if (!quiet || !m_dashboard || m_error) {
        // A quiet read gets here too when there are no figures yet or an error card is showing,
        // because there is nothing worth keeping on screen. Clearing the old error makes room for
        // the outcome of this read.
        m_loading = true;
        m_error.reset();
        rebuildDashboard();
    }
    // The outcome stays in locals until the ticket has been checked, so a read that was overtaken
    // leaves the members alone whether it succeeded or failed.
    std::optional<WarehouseDashboard> result;
    std::optional<QString> error;
    try {
        // A missing client is thrown like a failed request, so it ends on the same error card with
        // the general message.
        if (!m_api) throw ApiException(0, ApiException::fallbackMessage());
        const Json reply = co_await m_api->getJson(QStringLiteral("/api/v1/warehouse/dashboard"));
        // Stops before the reply is parsed for nothing. A request that throws skips this line,
        // which is why the ticket is tested once more after the handlers.
        if (!ticket) co_return;
        result = WarehouseDashboard::fromJson(reply);
    } catch (const ApiException &e) {
        error = e.message();
    } catch (const OfflineQueuedException &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // A closed page or a newer read drops this result.
    if (!ticket) co_return;
    // A failed read leaves the earlier figures in m_dashboard, but they are not drawn while
    // m_error is set. A later success replaces them and, as `error` is then empty, clears the
    // error as well.
    if (result) m_dashboard = result;
    m_error = error;
    // The newest read clears this flag whichever read set it. If a quiet read overtakes one that
    // put up the spinner, the older one returns early and the quiet one takes the spinner away.
    m_loading = false;
    rebuildDashboard();
}

void WarehousePage::rebuildDashboard()
{
    // takeAt() hands over the layout item only, so the widget in it has to be removed separately.
    while (QLayoutItem *item = m_dashboardSlot->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() waits for the event loop, so the old widget is hidden first or it
            // would show together with the new one. Deleting it on the spot would be wrong: the
            // retry button of the error card leads here from its own click and must outlive that
            // signal.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The order of the tests matters: loading hides an error, and an error hides figures left from
    // an earlier read. With none of the three the slot stays empty.
    if (m_loading) {
        auto *band = new QWidget;
        band->setObjectName(QStringLiteral("warehouseDashboardLoading"));
        band->setFixedHeight(LoadingBandHeight);
        auto *l = new QHBoxLayout(band);
        l->addWidget(new CircularProgressIndicator(36, band), 0, Qt::AlignCenter);
        m_dashboardSlot->addWidget(band);
    } else if (m_error) {
        m_dashboardSlot->addWidget(errorCard());
    } else if (m_dashboard) {
        m_dashboardSlot->addWidget(dashboardPanel(*m_dashboard));
    }
    // The figures made anew take their place between the search and the modules.
    focusreturn::tabInWidgetOrder(this);
}

// Lays out two tappable counts above a card of four plain values. It works on the figures passed
// in and keeps no reference to them, so each new read needs a new panel.
QWidget *WarehousePage::dashboardPanel(const WarehouseDashboard &d)
{
    QWidget *panel = pagekit::vbox(10);
    panel->setObjectName(QStringLiteral("warehouseDashboardPanel"));
    auto *metrics = new QHBoxLayout;
    metrics->setSpacing(10);
    metrics->addWidget(metricCard(QStringLiteral("待审批"), d.pendingApprovalCount, AppIcons::Shape::ScheduleSend, Orange,
                                  QStringLiteral("warehousePendingApprovalCard"),
                                  [this] { openOrderCenter(QStringLiteral("PENDING_APPROVAL"), std::nullopt); }));
    // AWAITING_EXECUTION is a filter of the client and not an order status sent to the server: the
    // order list reads every order for it and narrows them down itself.
    metrics->addWidget(metricCard(QStringLiteral("待执行"), d.pendingExecutionCount, AppIcons::Shape::Inventory, Blue,
                                  QStringLiteral("warehousePendingExecutionCard"),
                                  [this] { openOrderCenter(QStringLiteral("AWAITING_EXECUTION"), std::nullopt); }));
    static_cast<QVBoxLayout *>(panel->layout())->addLayout(metrics);

    auto *row = new QWidget;
    auto *values = new QHBoxLayout(row);
    values->setContentsMargins(0, 0, 0, 0);
    values->setSpacing(0);
    const auto divider = [] {
        auto *line = new QFrame;
        line->setFixedWidth(1);
        line->setMinimumHeight(34);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(pagekit::hex(Theme::Divider)));
        return line;
    };
    // Each value has stretch 1 and the dividers have none, so the four values share the width
    // evenly however long their texts are.
    values->addWidget(summaryValue(QStringLiteral("仓库"), {MixedText::count(d.warehouseCount, QStringLiteral(" 个"))}, false,
                                   QStringLiteral("warehouseCountValue")), 1);
    values->addWidget(divider());
    values->addWidget(summaryValue(QStringLiteral("库存品类"), {MixedText::count(d.stockSkuCount, QStringLiteral(" 项"))},
                                   false, QStringLiteral("warehouseSkuValue")), 1);
    values->addWidget(divider());
    // The warning starts at the first item: 0 is drawn in the normal ink colour, 1 or more in red.
    values->addWidget(summaryValue(QStringLiteral("低库存"), {MixedText::count(d.lowStockCount, QStringLiteral(" 项"))},
                                   d.lowStockCount > 0, QStringLiteral("warehouseLowStockValue")), 1);
    values->addWidget(divider());
    values->addWidget(summaryValue(QStringLiteral("柴油"), {MixedText::raw(warehouseHubNumber(d.dieselQuantity) + QStringLiteral(" L"))},
                                   false, QStringLiteral("warehouseDieselValue")), 1);
    auto *summary = new OpsCard(row);
    summary->setObjectName(QStringLiteral("warehouseSummaryCard"));
    panel->layout()->addWidget(summary);
    return panel;
}

// `name` becomes the object name of the card, and with "Value" added that of the count, as in
// warehousePendingApprovalCardValue. It therefore has to differ from card to card.
QWidget *WarehousePage::metricCard(const QString &label, qint64 value, AppIcons::Shape icon, QRgb colour,
                                   const QString &name, std::function<void()> onTap)
{
    QWidget *body = pagekit::vbox(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(iconLabel(icon, 22, colour));
    Text *title = pagekit::text(label, 14, 600, colour, QStringLiteral("warehouseMetricTitle"));
    // The title is the card's whole message: longer languages wrap it to a second line.
    ElideFilter::install(title, 2);
    top->addWidget(title, 1);
    static_cast<QVBoxLayout *>(body->layout())->addLayout(top);
    QLabel *count = pagekit::raw(QString::number(value), 28, 700, Theme::Ink, name + QStringLiteral("Value"));
    // The count keeps its line whatever the title above it takes.
    count->setWordWrap(false);
    count->setMinimumHeight(count->sizeHint().height());
    body->layout()->addWidget(count);
    auto *card = new OpsCard(body);
    card->setObjectName(name);
    card->setTappable(true);
    // The colour at 8 % over white.
    const QColor c(colour);
    // Works on one channel at a time, where 255 stays 255 and 0 becomes 235. Orange (245, 124, 0)
    // comes out as (254, 245, 235).
    const auto mix = [](int channel) { return int(std::lround(channel * 0.08 + 255 * 0.92)); };
    card->setBackgroundColour(QColor(mix(c.red()), mix(c.green()), mix(c.blue())));
    // The page is the context object of the connection, so the callback, which captures the page,
    // cannot run once the page is gone.
    connect(card, &OpsCard::tapped, this, std::move(onTap));
    return card;
}

QWidget *WarehousePage::summaryValue(const QString &label, const QList<MixedText::Piece> &value, bool warning,
                                     const QString &name)
{
    QWidget *box = pagekit::vbox(3);
    box->layout()->addWidget(pagekit::text(label, 12, 400, Theme::Muted));
    auto *v = new MixedText(value);
    v->setWordWrap(true);
    v->setObjectName(name);
    Theme::setTextSize(v, 16, 700);
    v->setStyleSheet(QStringLiteral("color: %1;").arg(pagekit::hex(warning ? Red : Theme::Ink)));
    v->setProperty("warning", warning);
    box->layout()->addWidget(v);
    // Comes last because the layout makes a widget a child of the box only when it is added; a
    // label added after this loop would keep its own alignment.
    for (QLabel *l : box->findChildren<QLabel *>()) l->setAlignment(Qt::AlignCenter);
    return box;
}

// Called only while m_error is set. The card is replaced as soon as its retry button is pressed,
// since that starts a read that is not quiet.
QWidget *WarehousePage::errorCard()
{
    QWidget *body = pagekit::vbox(8);
    auto *top = new QHBoxLayout;
    top->addWidget(iconLabel(AppIcons::Shape::CloudOff, 26, Red));
    top->addWidget(pagekit::text(QStringLiteral("仓库数据暂时无法加载"), 15, 700, Theme::Ink, QStringLiteral("warehouseErrorTitle")), 1);
    QToolButton *retry = pagekit::refreshButton(QStringLiteral("warehouseErrorRefresh"));
    TranslatedProperty::bind(retry, "toolTip", QStringLiteral("刷新"));
    connect(retry, &QToolButton::clicked, this, [this] { startDetached(loadDashboard()); });
    top->addWidget(retry);
    static_cast<QVBoxLayout *>(body->layout())->addLayout(top);
    body->layout()->addWidget(pagekit::raw(m_error.value_or(QString()), 13, 400, Theme::Muted, QStringLiteral("warehouseErrorText")));
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("warehouseErrorCard"));
    return card;
}

// Decides whether the managers' tiles appear. Any one of the three order permissions is enough, a
// super administrator needs none of them, and with nobody signed in the answer is no.
bool WarehousePage::canManageWarehouse() const
{
    if (!m_session || !m_session->user()) return false;
    if (m_session->user()->superAdmin) return true;
    return m_session->hasPermission(QStringLiteral("warehouse.order.create")) ||
           m_session->hasPermission(QStringLiteral("warehouse.order.approve")) ||
           m_session->hasPermission(QStringLiteral("warehouse.order.execute"));
}

// Gives the tiles in the order they appear on screen. rebuildModules() cuts the result into threes
// after the filtering, so moving, adding or hiding one entry shifts all later tiles and may change
// the colour of their band.
QList<WarehousePage::Module> WarehousePage::modules()
{
    using S = AppIcons::Shape;
    // Makes the action for a tile that opens an order form. The type code is copied into the
    // returned lambda, which runs long after this call has ended.
    const auto form = [this](const char *type) {
        return [this, t = QString::fromLatin1(type)] { openOrderForm(t); };
    };
    WarehousePage *self = this;
    // The flag that closes each entry is managersOnly. Six of the fifteen have it set, so a
    // manager sees five full bands and anyone else nine tiles in three bands.
    const QList<Module> all = {
        {S::Tap, QStringLiteral("快捷出库"), QStringLiteral("扫码或搜索物料，支持多项领用与关联维修工单"),
         [self] { if (self->m_api) self->openWithoutReload(new MaterialScanPage(self->m_api)); }, false},
        {S::Truck, QStringLiteral("柴油领用"), QStringLiteral("提交柴油领用数量与关联设备"), form("DIESEL_ISSUE"), false},
        {S::Error, QStringLiteral("预警中心"), QStringLiteral("低于安全库存物料可直接加入采购申请"),
         [self] { if (self->m_api && self->m_session) self->openWithoutReload(new StockListPage(self->m_api, self->m_session, true)); }, false},
        {S::Warehouse, QStringLiteral("入库"), QStringLiteral("新物料、盘外物料等手工登记入库"), form("MANUAL_INBOUND"), true},
        {S::CloudDone, QStringLiteral("柴油入库"), QStringLiteral("登记柴油到货数量并进入审批"), form("DIESEL_INBOUND"), true},
        {S::ShoppingBag, QStringLiteral("采购转入库"), QStringLiteral("已到货采购单生成入库，仓库审批执行"),
         [self] { if (self->m_api && self->m_session) startDetached(self->openAndReload(new PurchaseInboundHubPage(self->m_api, self->m_session))); }, true},
        {S::Inventory, QStringLiteral("盘点"), QStringLiteral("填报现场实盘数并按差额生成库存流水"), form("STOCKTAKE"), true},
        {S::Route, QStringLiteral("移库"), QStringLiteral("在主仓库与机修备件库之间转移物料"), form("TRANSFER"), true},
        {S::Factory, QStringLiteral("维修购物车"), QStringLiteral("查看维修工单提交的待领物料与仓库出库进度"),
         [self] { self->openOrderCenter(std::nullopt, QStringLiteral("MAINTENANCE_ISSUE")); }, false},
        {S::Edit, QStringLiteral("采购申请单"), QStringLiteral("汇总设备、预警和手工加入的多项采购内容"),
         [self] { if (self->m_api && self->m_session) startDetached(self->openAndReload(new ProcurementApplicationPage(self->m_api, self->m_session))); }, false},
        {S::Chart, QStringLiteral("采购订单管理"), QStringLiteral("查看申请、审批、接单、运输和入库全流程"),
         [self] { if (self->m_api && self->m_session) startDetached(self->openAndReload(new ProcurementTaskHallPage(self->m_api, self->m_session, QStringLiteral("ALL")))); }, false},
        {S::Sync, QStringLiteral("退货"), QStringLiteral("不合格或多余物料退回供应商并扣减库存"), form("SUPPLIER_RETURN"), true},
        {S::ShoppingBagFilled, QStringLiteral("零食补助"), QStringLiteral("按个人月度额度选购并提交统一采购审批"),
         [self] { if (self->m_api && self->m_session) startDetached(self->openAndReload(new SnackAllowancePage(self->m_api, self->m_session))); }, false},
        {S::ScheduleSend, QStringLiteral("审批进度"), QStringLiteral("统一追踪本人仓库、补助与供应商申请"),
         [self] { if (self->m_api && self->m_session) startDetached(self->openAndReload(new WarehouseApprovalProgressPage(self->m_api, self->m_session))); }, false},
        {S::Account, QStringLiteral("供应商入驻"), QStringLiteral("提交供应商资料并跟踪审核结果"),
         [self] { if (self->m_api && self->m_session) startDetached(self->openAndReload(new SupplierOnboardingPage(self->m_api, self->m_session))); }, false},
    };
    const bool manager = canManageWarehouse();
    QList<Module> visible;
    for (const Module &m : all)
        if (!m.managersOnly || manager) visible.append(m);
    return visible;
}

void WarehousePage::rebuildModules()
{
    // Clears the slot the way rebuildDashboard() does: hidden now, deleted once control is back in
    // the event loop.
    while (QLayoutItem *item = m_modulesSlot->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<Module> tiles = modules();
    // `start` is the index of the band's first tile and `group` the number of the band. The fifth
    // band is group 4 and takes the first tint again.
    for (int start = 0, group = 0; start < tiles.size(); start += 3, ++group) {
        auto *band = new QFrame;
        band->setObjectName(QStringLiteral("warehouseModuleBand"));
        band->setProperty("tint", QColor(BandTints[group % 4]).name());
        // The selector names the band, so the background and the rounded corners do not pass on to
        // the tiles and labels inside it.
        band->setStyleSheet(QStringLiteral("QFrame#warehouseModuleBand { background: %1; border-radius: 16px; }")
                                .arg(pagekit::hex(BandTints[group % 4])));
        auto *grid = new QGridLayout(band);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setSpacing(6);
        for (int column = 0; column < 3; ++column) {
            // Set even for a column that stays empty. Were there ten tiles, the last band would
            // hold one, and it would still be a third of the width instead of filling the row.
            grid->setColumnStretch(column, 1);
            if (start + column < tiles.size()) {
                QWidget *tile = moduleButton(tiles[start + column]);
                tile->setProperty("iconTint", QColor(IconTints[group % 4]).name());
                grid->addWidget(tile, 0, column);
            }
        }
        m_modulesSlot->addWidget(band);
    }
    // Qt puts new widgets at the end of the focus chain, so the tab order is set again after every
    // rebuild.
    focusreturn::tabInWidgetOrder(this);
}

QWidget *WarehousePage::moduleButton(const Module &module)
{
    // A tile takes the focus and opens with Enter or Space as with a tap.
    auto *tile = new TapRow(QStringLiteral("warehouseModuleTile"));
    connect(tile, &TapRow::clicked, this, module.action);
    tile->setProperty("title", module.title);
    // A minimum and not a fixed height, so that a title that wraps can make the tile taller.
    tile->setMinimumHeight(84);
    auto *l = new QVBoxLayout(tile);
    l->setContentsMargins(6, 8, 6, 8);
    l->setSpacing(4);
    l->addWidget(iconLabel(module.icon, 26, Theme::BrandBlue), 0, Qt::AlignHCenter);
    Text *title = pagekit::text(module.title, 14, 700, Theme::Ink, QStringLiteral("warehouseModuleTitle"));
    title->setAlignment(Qt::AlignCenter);
    // The tile's whole message: up to three lines in the longer languages (a narrow tile), never an ellipsis.
    ElideFilter::install(title, 3);
    l->addWidget(title);
    Text *subtitle = pagekit::text(module.subtitle, 11, 400, Theme::Muted, QStringLiteral("warehouseModuleSubtitle"));
    subtitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Unlike the title, the subtitle may lose its end: it is cut after two lines to keep the tiles
    // low.
    ElideFilter::install(subtitle, 2);
    l->addWidget(subtitle);
    // When a neighbour in the band is taller, the spare height goes below the text, so the icons
    // of a row stay on one line.
    l->addStretch(1);
    return tile;
}

QCoro::Task<> WarehousePage::openAndReload(QWidget *page)
{
    // The page may be destroyed while the coroutine waits for the push to finish. The QPointer
    // turns null in that case, and the return keeps loadDashboard() from running on a dead object.
    QPointer<WarehousePage> self(this);
    co_await DesktopDetailScope::push(this, page);
    if (!self) co_return;
    // Runs whatever happened on the opened page, even if nothing was changed there, and shows the
    // spinner while it reads.
    co_await loadDashboard();
}

// For the scan page and the low stock list. Nothing waits for the page here, so the figures stay
// as they are until the refresh button or a write under the watched paths has them read again.
void WarehousePage::openWithoutReload(QWidget *page)
{
    startDetached(DesktopDetailScope::push(this, page));
}

void WarehousePage::openOrderForm(const QString &type)
{
    // Tested before the form is created, so no page is built that has no owner and is never shown.
    if (!m_api) return;
    startDetached(openAndReload(new WarehouseOrderFormPage(m_api, type, std::nullopt, {}, {})));
}

// Either filter may be left out: the count cards pass a status and no type, the maintenance tile a
// type and no status. No order id is given, so the list is not limited to a single order.
void WarehousePage::openOrderCenter(std::optional<QString> status, std::optional<QString> type)
{
    if (!m_api || !m_session) return;
    startDetached(openAndReload(new WarehouseOrderListPage(m_api, m_session, std::move(status), std::move(type))));
}

} // namespace tavik
