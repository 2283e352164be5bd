/*
 * Lets a user create a logistics order and later record its node, its tonnes and its shipping
 * data. On both pages the drop-downs write the user's choice into members, and save() builds the
 * body from these and the input fields before submitForm() posts it and closes the page. On the
 * order page the chosen area decides which locations can be picked, so a change of area resets all
 * three places. The progress page also attaches a check that lets a repeated save be recognised in
 * the overview as already applied.
 */
#include "features/fleet/logistics_form_pages.h"

#include "core/api/api_client.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "core/time/iso_time.h"
#include "features/fleet/fleet_rules.h"
#include "features/fleet/fleet_widgets.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik::detail {

using namespace fleet;

namespace {

// Posting here creates an order; the progress page appends the order's id and "/action" to it.
const QString kOrdersPath = QStringLiteral("/api/v1/field-operations/logistics-orders");

// Only the type is handed over as interface text; the name is the record's own and goes in as it
// stands.
QString locationLabel(const OperationLocation &l)
{
    return TemplateText::fill(QStringLiteral("%1 · %2"), l.name(), TemplateText::ui(locationTypeLabel(l.type())));
}

// The name an order keeps as the one who saved its last node: the signed-in user's.
QString operatorName(const ApiClient *api)
{
    const SessionController *session = api ? api->session() : nullptr;
    // Without a client, a session or a signed-in user the name is empty, so the caller needs no
    // null checks of its own.
    return session && session->user() ? session->user()->displayName : QString();
}

} // namespace

LogisticsOrderFormPage::LogisticsOrderFormPage(ApiClient *api, FieldOperationsOverview overview,
                                               std::optional<qint64> areaFilter, QWidget *parent)
    : QWidget(parent), m_api(api), m_overview(std::move(overview))
{
    setObjectName(QStringLiteral("logisticsOrderFormPage"));
    m_siteId = areaFilter;
    // Without a filter the page starts on the site of the first location. If that location has no
    // site, m_siteId stays empty and locations() returns the places of all sites.
    if (!m_siteId && !m_overview.locations().isEmpty()) m_siteId = m_overview.locations().first().siteId();
    const QList<OperationLocation> places = locations();
    if (!places.isEmpty()) {
        m_originId = places.first().id();
        // The second place is preset as the destination so that the two ends differ. Places 7 and
        // 9 give origin 7 and destination 9; a single place 7 serves as both.
        m_destinationId = places.size() > 1 ? places.at(1).id() : places.first().id();
    }

    m_save = button(QStringLiteral("创建物流任务"), ButtonVariant::Filled, QStringLiteral("orderSaveButton"));
    QVBoxLayout *column = formFrame(this, QStringLiteral("新建物流任务"), QStringLiteral("支持直接入库/发港口，也支持经过中转地点"), m_save);

    const QList<std::pair<qint64, QString>> areas = locationAreas();
    // The area can only be chosen when the locations span more than one; otherwise m_siteId stays
    // as set above.
    if (areas.size() > 1) {
        m_areaBox = combo(QStringLiteral("orderArea"));
        for (const auto &[site, name] : areas) {
            // A site without a name reads as an interface text with its id.
            if (TemplateText::holdsTemplate(name))
                m_areaBox->addItem(name, QVariant(qlonglong(site)));
            else
                ComboItems::addRaw(m_areaBox, name, QVariant(qlonglong(site)));
        }
        selectId(m_areaBox, m_siteId);
        column->addWidget(fieldBlock(QStringLiteral("所属区域 *"), m_areaBox));
        // activated is sent for a choice by the user and not for setCurrentIndex(), so the
        // selectId() call above does not reset the places. The same holds for the other drop-downs
        // of both pages.
        connect(m_areaBox, &QComboBox::activated, this, [this] { chooseArea(comboId(m_areaBox)); });
    }

    m_cargoButton = new SegmentedButton;
    m_cargoButton->setObjectName(QStringLiteral("orderCargo"));
    m_cargoButton->addSegment(QStringLiteral("RAW_ORE_INBOUND"), QStringLiteral("原矿入库"));
    m_cargoButton->addSegment(QStringLiteral("CONCENTRATE_OUTBOUND"), QStringLiteral("精矿出库"));
    m_cargoButton->setSelected(m_cargo);
    connect(m_cargoButton, &SegmentedButton::selectionChanged, this, [this](const QString &v) { m_cargo = v; });
    column->addWidget(m_cargoButton);

    m_origin = combo(QStringLiteral("orderOrigin"));
    column->addWidget(fieldBlock(QStringLiteral("起点 *"), m_origin));
    m_transit = combo(QStringLiteral("orderTransit"));
    column->addWidget(fieldBlock(QStringLiteral("中转地点（可不选）"), m_transit));
    m_destination = combo(QStringLiteral("orderDestination"));
    column->addWidget(fieldBlock(QStringLiteral("最终目的地/库区 *"), m_destination));

    m_modeBox = combo(QStringLiteral("orderMode"));
    m_modeBox->addItem(QStringLiteral("公路运输"), QStringLiteral("ROAD"));
    m_modeBox->addItem(QStringLiteral("公路 + 港口 + 海运"), QStringLiteral("ROAD_AND_SEA"));
    column->addWidget(fieldBlock(QStringLiteral("运输方式"), m_modeBox));
    connect(m_modeBox, &QComboBox::activated, this, [this] {
        const QString mode = m_modeBox->currentData().toString();
        // m_mode always holds a code that can be sent: an entry without data counts as ROAD.
        m_mode = mode.isEmpty() ? QStringLiteral("ROAD") : mode;
    });

    // NumberField is no widget itself, so the page keeps the object alive, while its block is
    // placed in the column like the other fields.
    m_quantity = std::make_unique<NumberField>(QStringLiteral("计划监测数量（吨）"), QStringLiteral("800"), false,
                                               QStringLiteral("orderQuantity"));
    column->addWidget(m_quantity->block());
    column->addStretch(1);

    // Fills all three location boxes at once, so it has to wait until the last of them exists.
    fillLocations();
    connect(m_origin, &QComboBox::activated, this, [this] { m_originId = comboId(m_origin); });
    connect(m_transit, &QComboBox::activated, this, [this] { m_transitId = comboId(m_transit); });
    connect(m_destination, &QComboBox::activated, this, [this] { m_destinationId = comboId(m_destination); });
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save()); });
}

LogisticsOrderFormPage::~LogisticsOrderFormPage() = default;

QList<OperationLocation> LogisticsOrderFormPage::locations() const
{
    return onSite(m_overview.locations(), m_siteId);
}

// Collects each site once, in the order of its first location; locations without a site are left
// out. Locations of sites 3, 5 and 3 give two entries, 3 and then 5.
QList<std::pair<qint64, QString>> LogisticsOrderFormPage::locationAreas() const
{
    QList<std::pair<qint64, QString>> out;
    for (const OperationLocation &l : m_overview.locations()) {
        if (!l.siteId()) continue;
        // A location without a site name lends the area a text made from its id, such as "区域 3".
        const QString name =
            l.siteName().value_or(TemplateText::fill(QStringLiteral("区域 %1"), *l.siteId()));
        bool found = false;
        for (auto &entry : out) {
            if (entry.first == *l.siteId()) {
                entry.second = name; // a later location of the same site names it
                found = true;
            }
        }
        if (!found) out.append({*l.siteId(), name});
    }
    return out;
}

// Starts the places afresh for the new area, by the same rule as the constructor: the first place
// is the origin, the second the destination, or the first again if it is the only one. An area
// without places leaves both empty, and save() then sends nothing.
void LogisticsOrderFormPage::chooseArea(std::optional<qint64> siteId)
{
    m_siteId = siteId;
    const QList<OperationLocation> places = locations();
    m_originId = places.isEmpty() ? std::nullopt : std::optional<qint64>(places.first().id());
    m_destinationId = places.size() > 1 ? std::optional<qint64>(places.at(1).id()) : m_originId;
    // The transit place belonged to the old area and is optional, so it goes back to none.
    m_transitId.reset();
    fillLocations();
}

// Rebuilds the boxes from the members and never the other way round, so m_originId, m_transitId
// and m_destinationId must be set before the call.
void LogisticsOrderFormPage::fillLocations()
{
    const QList<OperationLocation> places = locations();
    for (QComboBox *c : {m_origin, m_transit, m_destination}) {
        c->clear();
        // The invalid QVariant is what comboId() reads as no id and what selectId() looks for when
        // no transit is chosen.
        if (c == m_transit) c->addItem(QStringLiteral("不经过中转点"), QVariant());
        for (const OperationLocation &l : places) ComboItems::addRaw(c, locationLabel(l), QVariant(qlonglong(l.id())));
    }
    // clear() dropped the selections, so they are put back from the members; an id missing from
    // the new list leaves its box without a selection.
    selectId(m_origin, m_originId);
    selectId(m_transit, m_transitId);
    selectId(m_destination, m_destinationId);
}

QCoro::Task<> LogisticsOrderFormPage::save()
{
    // submitForm() sets m_saving before it posts, so a second click during the request ends here.
    // Both ends of the route are required; the transit is not.
    if (m_saving || !m_originId || !m_destinationId) co_return;
    const std::optional<double> quantity = m_quantity->read();
    // read() has already shown the reason under the field, so nothing more is reported here.
    if (!quantity) co_return;
    Json body = Json::object();
    body["cargoType"] = toStd(m_cargo);
    body["originLocationId"] = *m_originId;
    // The key is always present: an order without a transit sends null.
    body["transitLocationId"] = m_transitId ? Json(*m_transitId) : Json();
    body["destinationLocationId"] = *m_destinationId;
    body["transportMode"] = toStd(m_mode);
    // The destination type follows from the transport mode alone; the type of the chosen location
    // is not consulted.
    body["destinationType"] = m_mode == QLatin1String("ROAD_AND_SEA") ? "PORT" : "WAREHOUSE";
    body["plannedQuantity"] = *quantity;

    co_await submitForm(this, m_saving, m_save, QStringLiteral("正在创建"), QStringLiteral("创建物流任务"), m_api,
                        kOrdersPath, std::move(body));
}

// The status is read from m_order, not from the parameter, which has been moved from by then. This
// relies on m_order being declared before m_status, as members are initialised in the order of
// their declaration.
LogisticsProgressPage::LogisticsProgressPage(ApiClient *api, BulkLogisticsView order, QWidget *parent)
    : QWidget(parent), m_api(api), m_order(std::move(order)), m_status(m_order.status())
{
    setObjectName(QStringLiteral("logisticsProgressPage"));
    m_save = button(QStringLiteral("保存物流节点"), ButtonVariant::Filled, QStringLiteral("progressSaveButton"));
    QVBoxLayout *column = formFrame(this, m_order.orderNo(), QStringLiteral("填写数量与当前物流节点"), m_save);

    // The transit stands between the two ends if there is one: "A → B → C", otherwise "A → C".
    QString route = m_order.originName();
    if (m_order.transitName()) route += QStringLiteral(" → ") + *m_order.transitName();
    route += QStringLiteral(" → ") + m_order.destinationName();
    auto *routeCard = new OpsCard(raw(route, 14, 600, Theme::Ink, QStringLiteral("progressRoute")));
    column->addWidget(routeCard);

    m_statusBox = combo(QStringLiteral("progressStatus"));
    for (const QString &code : logisticsStatuses()) m_statusBox->addItem(logisticsStatusLabel(code), code);
    // A status outside the eight nodes is not found, and the index -1 leaves the box empty.
    // m_status still holds the order's code, so a save without a new choice sends that code back.
    m_statusBox->setCurrentIndex(m_statusBox->findData(m_status));
    connect(m_statusBox, &QComboBox::activated, this, [this] {
        const QString code = m_statusBox->currentData().toString();
        if (!code.isEmpty()) m_status = code;
    });
    column->addWidget(fieldBlock(QStringLiteral("当前物流节点"), m_statusBox));

    m_quantity = std::make_unique<NumberField>(QStringLiteral("累计已运输/入库数量（吨）"), oneDecimal(m_order.actualQuantity()),
                                               false, QStringLiteral("progressQuantity"));
    column->addWidget(m_quantity->block());

    // Only road-and-sea orders send shipping data, so only they show the section.
    if (m_order.transportMode() == QLatin1String("ROAD_AND_SEA")) {
        auto *section = new QWidget;
        section->setObjectName(QStringLiteral("progressShipping"));
        auto *layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 6, 0, 0);
        layout->setSpacing(12);
        auto *header = new QHBoxLayout;
        header->addWidget(text(QStringLiteral("海运信息"), 15, 800));
        header->addStretch(1);
        header->addWidget(text(QStringLiteral("发港口或海运时填写"), 12, 400, Theme::Muted));
        layout->addLayout(header);
        // The edits are created without a parent and get one when fieldBlock() puts them into its
        // layout. An absent value starts as an empty field.
        auto edit = [](const std::optional<QString> &value, const QString &name) {
            auto *e = new QLineEdit(value.value_or(QString()));
            e->setObjectName(name);
            return e;
        };
        m_bill = edit(m_order.billOfLadingNo(), QStringLiteral("progressBill"));
        m_vessel = edit(m_order.vesselName(), QStringLiteral("progressVessel"));
        m_voyage = edit(m_order.voyageNo(), QStringLiteral("progressVoyage"));
        m_container = edit(m_order.containerNo(), QStringLiteral("progressContainer"));
        layout->addWidget(fieldBlock(QStringLiteral("提单编号"), m_bill));
        layout->addWidget(fieldBlock(QStringLiteral("船名"), m_vessel));
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(fieldBlock(QStringLiteral("航次"), m_voyage), 1);
        row->addWidget(fieldBlock(QStringLiteral("箱号/舱号"), m_container), 1);
        layout->addLayout(row);
        column->addWidget(section);
    }
    column->addStretch(1);
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save()); });
}

LogisticsProgressPage::~LogisticsProgressPage() = default;

QCoro::Task<> LogisticsProgressPage::save()
{
    // Set by submitForm() for the length of the request, so a second click does not post the same
    // progress twice.
    if (m_saving) co_return;
    // A mistyped quantity would overwrite the tonnes recorded so far: refused, nothing sent.
    const std::optional<double> quantity = m_quantity->read();
    if (!quantity) co_return;
    Json body = Json::object();
    body["status"] = toStd(m_status);
    body["actualQuantity"] = *quantity;
    // Must be the same condition as in the constructor, since the four shipping fields exist only
    // for these orders. The page never changes the transport mode of m_order, so the two agree.
    if (m_order.transportMode() == QLatin1String("ROAD_AND_SEA")) {
        // A field the user has cleared is still sent, as an empty text and not left out.
        body["billOfLadingNo"] = toStd(m_bill->text().trimmed());
        body["vesselName"] = toStd(m_vessel->text().trimmed());
        body["voyageNo"] = toStd(m_voyage->text().trimmed());
        body["containerNo"] = toStd(m_container->text().trimmed());
        // Only the sea transport node carries a loading date, the moment of saving. The check
        // below does not compare it.
        if (m_status == QLatin1String("SEA_TRANSPORT")) {
            // The client's clock is used when there is a client, otherwise the system's.
            const std::shared_ptr<Clock> clock = m_api ? m_api->options().clock : Clock::system();
            body["loadingDate"] = toStd(formatIsoMicros(clock->nowMicros(), true));
        }
    }

    // After an attempt that may have been applied, a refused save counts as done when the order
    // shows the node, quantity and shipping data it set, saved by this user.
    RecordCheck check = RecordCheck::of(QStringLiteral("/api/v1/field-operations/overview"))
                            .inList(QStringLiteral("/logisticsOrders"), m_order.id())
                            .where(QStringLiteral("/operatorName"), Json(toStd(operatorName(m_api))))
                            .where(QStringLiteral("/status"), body["status"])
                            .where(QStringLiteral("/actualQuantity"), body["actualQuantity"]);
    // An empty shipping field may be kept empty, as none or not at all.
    for (const char *key : {"billOfLadingNo", "vesselName", "voyageNo", "containerNo"}) {
        // A road order has none of these keys. Without this line body[key] would add each of them
        // with null, and they would be sent.
        if (!body.contains(key)) continue;
        const bool empty = body[key].is_string() && body[key].get<std::string>().empty();
        if (empty) check.where(QLatin1Char('/') + QString::fromLatin1(key), Json::array({"", nullptr}), true);
        else check.where(QLatin1Char('/') + QString::fromLatin1(key), body[key]);
    }
    // The body is moved only now, after the check has read its values from it. For order 42 the
    // path ends in "/42/action", and the queue entry is named by the order number.
    co_await submitForm(this, m_saving, m_save, QStringLiteral("正在保存"), QStringLiteral("保存物流节点"), m_api,
                        kOrdersPath + QStringLiteral("/%1/action").arg(m_order.id()),
                        namedForQueue(check.attachTo(std::move(body)), m_order.orderNo()));
}

} // namespace tavik::detail
