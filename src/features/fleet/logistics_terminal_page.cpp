/*
 * Draws the logistics orders of the loaded overview as cards under a summary strip, a create tile,
 * area chips and a cargo selector. rebuild() makes the whole widget tree anew from the members, so
 * a change of the cargo filter needs no request. readQueue() notes which orders have a node
 * waiting to be sent, and orderCard() reads that to choose between a waiting notice and a tap that
 * opens the next node. create() and advance() push a form, wait for it to pop and reload the page
 * when it returns true.
 */
#include "features/fleet/logistics_terminal_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/fleet/fleet_rules.h"
#include "features/fleet/fleet_widgets.h"
#include "features/fleet/logistics_form_pages.h"
#include "l10n/template_text.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/elide_filter.h"
#include "widgets/area_chip_row.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/queued_action_notice.h"
#include "widgets/segmented_button.h"
#include "widgets/status_pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavik {

using namespace fleet;

namespace {

constexpr QRgb RouteBlue = 0xFF1976D2;

using pagekit::vbox;

// One stop of a route: its number in a small circle above its name.
QWidget *stop(int number, const QString &name)
{
    QWidget *w = vbox(4);
    auto *circle = new QLabel(QString::number(number));
    circle->setFixedSize(24, 24);
    circle->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed 24 pixel side, which turns the square label into a circle,
    // so the two numbers change together.
    circle->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px; font-weight: 700;").arg(hex(RouteBlue)));
    // The cast is needed because QLayout::addWidget() takes no alignment. It relies on vbox()
    // giving the widget a QVBoxLayout.
    static_cast<QVBoxLayout *>(w->layout())->addWidget(circle, 0, Qt::AlignHCenter);
    RawText *label = raw(name, 12, 600, Theme::Ink);
    // Top alignment keeps a one-line name right under its circle when a neighbouring stop needs
    // two lines.
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ElideFilter::install(label, 2); // at most two lines, then an ellipsis
    w->layout()->addWidget(label);
    return w;
}

} // namespace

LogisticsTerminalPage::LogisticsTerminalPage(ApiClient *api, SessionController *session, QWidget *parent)
    : FleetTerminalPage(api, session, parent)
{
    open(QStringLiteral("logisticsTerminalPage"), QStringLiteral("logisticsRefreshButton"), QStringLiteral("物流终端"),
         QStringLiteral("原矿入库、精矿出库、中转、港口与海运全流程"), QStringLiteral("logisticsScroll"));
}

LogisticsTerminalPage::~LogisticsTerminalPage() = default;

// readQueue() and the notice in orderCard() both take the path from here, so waiting nodes and
// their failures are looked up under the same prefix.
QString LogisticsTerminalPage::queuedActionsPrefix() const
{
    return QStringLiteral("/api/v1/field-operations/logistics-orders");
}

void LogisticsTerminalPage::readQueue(const QList<SyncQueueEntry> &rows)
{
    // A node is saved through the order's one action path; its body names the node.
    const QString prefix = queuedActionsPrefix();
    // Keyed by order id, which is how hasQueuedNode() looks an order up. Both members are filled
    // from the same rows, because orderCard() asks the first whether a notice is due and the
    // second for its failure.
    m_queuedActions = queuedRecordActions(rows, prefix, "status");
    m_queuedRows.follow(rows, prefix);
}

// Keeps the order of the overview. Without an overview the list is empty, just as when the filters
// match nothing.
QList<BulkLogisticsView> LogisticsTerminalPage::visibleOrders() const
{
    QList<BulkLogisticsView> out;
    if (!m_overview) return out;
    for (const BulkLogisticsView &o : m_overview->logisticsOrders()) {
        if (!passesArea(m_areaFilter, o.siteId())) continue;
        // ALL is the selector's value for no cargo filter, not a cargo type, and must match the
        // first segment added in rebuild().
        if (m_cargo != QLatin1String("ALL") && o.cargoType() != m_cargo) continue;
        out.append(o);
    }
    return out;
}

// Follows the area filter but not the cargo filter, so the strip keeps its figures when the
// selector changes. The cells overlap: two raw-ore orders, one of them open, and one open
// concentrate order give 2, 1 and 2 under way.
LogisticsTerminalPage::Summary LogisticsTerminalPage::summary() const
{
    Summary s;
    if (!m_overview) return s;
    for (const BulkLogisticsView &o : m_overview->logisticsOrders()) {
        if (!passesArea(m_areaFilter, o.siteId())) continue;
        if (o.cargoType() == QLatin1String("RAW_ORE_INBOUND")) ++s.rawOre;
        if (o.cargoType() == QLatin1String("CONCENTRATE_OUTBOUND")) ++s.concentrate;
        if (isOpenTask(o.status())) ++s.underWay;
    }
    // Counts the locations listed in the overview, whether or not an order uses them.
    for (const OperationLocation &l : m_overview->locations())
        if (passesArea(m_areaFilter, l.siteId())) ++s.locations;
    return s;
}

// The form receives its own copy of the overview, so a reload of this page while the form is open
// does not change the form's choices.
QCoro::Task<> LogisticsTerminalPage::create()
{
    // The create tile is drawn whatever the load state, so a click can come before there is an
    // overview to hand over.
    if (!m_overview) co_return;
    // Taken before the wait because the page may be destroyed while the form is open; it is tested
    // before load() touches any member.
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(new detail::LogisticsOrderFormPage(m_api, *m_overview, m_areaFilter));
    // An invalid QVariant also converts to false, so a form that pops without a result causes no
    // reload.
    if (self && result.toBool()) co_await load();
}

// Takes the order by value so that the coroutine owns it, independent of the tapped card and of
// the overview, then moves it into the form.
QCoro::Task<> LogisticsTerminalPage::advance(BulkLogisticsView order)
{
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(new detail::LogisticsProgressPage(m_api, std::move(order)));
    if (self && result.toBool()) co_await load();
}

QWidget *LogisticsTerminalPage::summaryStrip() const
{
    const Summary s = summary();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const struct {
        QString label;
        int value;
        QString unit;
        const char *name;
    } cells[] = {{QStringLiteral("原矿入库"), s.rawOre, QStringLiteral(" 单"), "summaryRawOre"},
                 {QStringLiteral("精矿出库"), s.concentrate, QStringLiteral(" 单"), "summaryConcentrate"},
                 {QStringLiteral("运输中"), s.underWay, QStringLiteral(" 单"), "summaryUnderWay"},
                 {QStringLiteral("库区/地点"), s.locations, QStringLiteral(" 个"), "summaryLocations"}};
    // The bound is the number of rows in cells and must follow it. A divider goes before each cell
    // but the first, so four cells get three lines.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::VLine);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::Line)));
            layout->addWidget(line);
        }
        QWidget *cell = vbox(4);
        cell->layout()->addWidget(text(cells[i].label, 12, 400, Theme::Muted));
        cell->layout()->addWidget(pieceLine({MixedText::count(cells[i].value, cells[i].unit)}, 18, 800, Theme::Ink,
                                            QString::fromLatin1(cells[i].name)));
        // Equal stretch gives the cells the same share of spare width, while the dividers take
        // none.
        layout->addWidget(cell, 1);
    }
    auto *card = new OpsCard(row);
    card->setObjectName(QStringLiteral("logisticsSummary"));
    return card;
}

// Object names end in the order id, which keeps the same parts of different cards apart.
QWidget *LogisticsTerminalPage::orderCard(const BulkLogisticsView &order)
{
    const QString id = QString::number(order.id());
    QWidget *body = vbox(8);
    auto *column = static_cast<QVBoxLayout *>(body->layout());
    auto *header = new QHBoxLayout;
    QList<std::pair<QString, bool>> title;
    // The flag is true for order data and separators and false for the fixed label. The site name
    // brings its own separator, so an order without a site starts straight with the cargo label.
    if (order.siteName()) title.append({*order.siteName() + QStringLiteral(" · "), true});
    title.append({cargoLabel(order.cargoType()), false});
    title.append({QStringLiteral(" · ") + order.orderNo(), true});
    header->addWidget(mixedLine(title, 15, 700, Theme::Ink, QStringLiteral("orderTitle_") + id), 1);
    auto *pill = new StatusPill(logisticsStatusLabel(order.status()), logisticsStatusColour(order.status()));
    pill->setObjectName(QStringLiteral("orderStatus_") + id);
    header->addWidget(pill, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *route = new QWidget;
    route->setObjectName(QStringLiteral("orderRoute_") + id);
    auto *routeRow = new QHBoxLayout(route);
    routeRow->setContentsMargins(0, 4, 0, 4);
    // Stops are numbered by their position in this list, so the destination is 2 on a direct route
    // and 3 when there is a transit point.
    QStringList stops{order.originName()};
    if (order.transitName()) stops.append(*order.transitName());
    stops.append(order.destinationName());
    for (int i = 0; i < stops.size(); ++i) {
        if (i > 0) {
            auto *arrow = new QLabel(QStringLiteral("→"));
            arrow->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(hex(Theme::Muted)));
            routeRow->addWidget(arrow, 0, Qt::AlignTop);
        }
        routeRow->addWidget(stop(i + 1, stops.at(i)), 1);
    }
    column->addWidget(route);

    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("orderProgress_") + id);
    // The range is set first because QProgressBar ignores a value outside its range. Thousandths
    // give finer steps than percent: a progress of 0.256 becomes 256.
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(progress(order.actualQuantity(), order.plannedQuantity()) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    column->addWidget(bar);
    auto *figures = new QHBoxLayout;
    Text *quantity = text(TemplateText::fill(QStringLiteral("已监测 %1 / %2 吨"), oneDecimal(order.actualQuantity()),
                                             oneDecimal(order.plannedQuantity())),
                          12, 400, Theme::Muted, QStringLiteral("orderQuantity_") + id);
    quantity->setWordWrap(false); // one short line: a wrapping label would break it at a fifth of its font's 80 letters
    figures->addWidget(quantity);
    figures->addStretch(1);
    figures->addWidget(text(transportModeLabel(order.transportMode()), 12, 600, Theme::Muted, QStringLiteral("orderMode_") + id));
    column->addLayout(figures);

    // Only the presence of a shipping line counts here; its text is not used. The row is put
    // together from separate pieces, and a missing value shows as two dashes.
    if (const std::optional<QString> shipping = shippingLine(order)) {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::Line)));
        column->addWidget(line);
        QList<std::pair<QString, bool>> parts;
        auto value = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("--"); };
        parts = {{QStringLiteral("船名 "), false}, {value(order.vesselName()), true}, {QStringLiteral(" · "), true},
                 {QStringLiteral("航次 "), false}, {value(order.voyageNo()), true},   {QStringLiteral(" · "), true},
                 {QStringLiteral("提单 "), false}, {value(order.billOfLadingNo()), true}};
        column->addWidget(mixedLine(parts, 12, 400, Theme::Ink, QStringLiteral("orderShipping_") + id));
    }

    // Created before the last row because the tap below is connected to it. column is still the
    // layout of body, so rows added from here on land inside the card.
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("orderCard_") + id);
    // A node waiting in the queue stands until it is sent or discarded: the order takes no other
    // one meanwhile, and a refused one shows its failure with retry and discard.
    if (hasQueuedNode(order.id())) {
        // This case is tested before the execute right, so a waiting node is shown to users
        // without that right too.
        column->addWidget(QueuedActionNotice::create(m_api, QStringLiteral("操作已保存，等待同步"),
                                                     m_queuedRows.failure(order.id(), queuedActionsPrefix()),
                                                     QStringLiteral("orderQueued_") + id, 12));
    } else if (can("logistics.terminal.execute")) {
        if (order.status() == QLatin1String("COMPLETED")) {
            column->addWidget(text(QStringLiteral("已完结，不能修改"), 12, 600, Theme::Muted, QStringLiteral("orderHint_") + id));
        } else {
            column->addWidget(text(QStringLiteral("点击填写下一物流节点 ›"), 12, 600, Theme::BrandBlue, QStringLiteral("orderHint_") + id));
            card->setTappable(true);
            // The lambda copies the order: the reference points into a list local to rebuild(),
            // which is gone by the time of a tap.
            connect(card, &OpsCard::tapped, this, [this, order] { startDetached(advance(order)); });
        }
    }
    return card;
}

// Widgets hold no state that has to outlive a rebuild; the cargo choice lives in m_cargo and is
// put back into the new selector.
void LogisticsTerminalPage::rebuild()
{
    QWidget *content = vbox(12, QMargins(16, 14, 16, 24));
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    column->addWidget(summaryStrip());
    if (can("logistics.terminal.create")) {
        auto *tile = new QToolButton;
        tile->setObjectName(QStringLiteral("logisticsCreateButton"));
        tile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tile->setIcon(AppIcons::icon(AppIcons::Shape::Boat, 22, QColor(Theme::BrandBlue)));
        tile->setIconSize(QSize(22, 22));
        TranslatedProperty::bind(tile, "text", QStringLiteral("新建物流任务"));
        tile->setMinimumHeight(52);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid %1; border-radius: 14px; color: %2; font-weight: 700; }")
                                .arg(hex(Theme::Line), hex(Theme::Ink)));
        connect(tile, &QToolButton::clicked, this, [this] { startDetached(create()); });
        column->addWidget(tile);
    }
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>{};
    // With one area or none there is nothing to choose, so the chips are left out; a null session
    // counts as none.
    if (areas.size() > 1) column->addWidget(areaChips(areas, QStringLiteral("logisticsAreas")));
    auto *cargo = new SegmentedButton;
    cargo->setObjectName(QStringLiteral("logisticsCargo"));
    cargo->addSegment(QStringLiteral("ALL"), QStringLiteral("全部"));
    // The segment values are compared directly with cargoType() in visibleOrders(), so they must
    // stay equal to the codes the orders carry.
    cargo->addSegment(QStringLiteral("RAW_ORE_INBOUND"), QStringLiteral("原矿入库"));
    cargo->addSegment(QStringLiteral("CONCENTRATE_OUTBOUND"), QStringLiteral("精矿出库"));
    // Restored before the signal is connected, so that putting the old choice back cannot start
    // another rebuild().
    cargo->setSelected(m_cargo);
    connect(cargo, &SegmentedButton::selectionChanged, this, [this](const QString &value) {
        m_cargo = value;
        rebuild();
    });
    column->addWidget(cargo);

    // Loading takes precedence over an error, and either one replaces the cards. The summary strip
    // above still counts whatever overview is held.
    if (m_loading) {
        column->addWidget(pagekit::loadingBar(QStringLiteral("logisticsLoading")));
    } else if (m_error) {
        auto *card = new OpsCard(raw(*m_error, 14, 400, Theme::AlarmRed));
        card->setObjectName(QStringLiteral("logisticsError"));
        column->addWidget(card);
    } else {
        const QList<BulkLogisticsView> orders = visibleOrders();
        for (const BulkLogisticsView &o : orders) column->addWidget(orderCard(o));
        if (orders.isEmpty()) {
            auto *card = new OpsCard(text(QStringLiteral("当前没有本权限范围内的物流任务。"), 14, 400, Theme::Muted));
            card->setObjectName(QStringLiteral("logisticsEmpty"));
            column->addWidget(card);
        }
    }
    column->addStretch(1);
    // The new tree is swapped in once it is complete, and the signal follows, so a listener finds
    // the new widgets in place.
    replaceContent(m_area, content);
    Q_EMIT stateChanged();
}

} // namespace tavik
