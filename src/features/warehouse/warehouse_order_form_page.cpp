/*
 * Runs the form for creating a warehouse order, correcting a published one or changing one still
 * waiting in the offline queue. The constructor fills the form state from one of these sources,
 * and loadOptions() then fetches warehouses, materials and equipment and fills in choices still
 * open. rebuild() recreates the widgets from that state, and the widgets write each edit straight
 * back, so a rebuild loses no input. submit() checks the state, asks for confirmation, turns it
 * into JSON with body() and either posts it or updates the queued entry. close() then leaves the
 * page.
 */
#include "features/warehouse/warehouse_order_form_page.h"

#include "core/api/api_exception.h"
#include "core/api/queue_bookkeeping.h"
#include "core/async/async.h"
#include "core/text/user_amount.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/careful_verification_dialog.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/page_kit.h"
#include "widgets/pickers/searchable_equipment_field.h"
#include "widgets/prompt_dialog.h"
#include "widgets/scroll_keeper.h"
#include "widgets/snack_bar.h"
#include "widgets/warehouse_order_type_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavik {

namespace detail {

OrderItemDraft OrderItemDraft::fromJson(const Json &map)
{
    OrderItemDraft line;
    if (!map.is_object()) return line;
    const auto integerAt = [&map](const char *key) -> std::optional<qint64> {
        const auto it = map.find(key);
        if (it == map.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<qint64>();
    };
    const auto textAt = [&map](const char *key) {
        const auto it = map.find(key);
        return it == map.end() || it->is_null() ? QString() : jsonTextForm(*it);
    };
    line.materialId = integerAt("materialId");
    line.equipmentId = integerAt("equipmentId");
    line.quantity = textAt("quantity");
    line.remark = textAt("remark");
    return line;
}

// Fills only the choices that are still empty, so values restored from a queued or published
// order, or picked before a retry, are kept. The site is settled first because the warehouse
// defaults depend on it.
OrderFormChoices defaultOrderFormChoices(const QString &type, OrderFormChoices current,
                                         const std::optional<MaterialSummary> &material,
                                         std::optional<qint64> warehouseId, const QList<WarehouseSummary> &warehouses)
{
    // The site comes from the first source that has one: the current choice, the material, the
    // preset warehouse, then the first warehouse with a site. A preset warehouse without a site
    // leaves it unset, and the search goes on.
    if (!current.siteId && material) current.siteId = material->siteId;
    if (!current.siteId && warehouseId)
        for (const WarehouseSummary &w : warehouses)
            if (w.id == *warehouseId) {
                current.siteId = w.siteId;
                break;
            }
    if (!current.siteId)
        for (const WarehouseSummary &w : warehouses)
            if (w.siteId) {
                current.siteId = w.siteId;
                break;
            }
    // Once a site is set, warehouses without a site are left out as well, since an empty siteId is
    // not equal to a set one. With no site at all, every warehouse qualifies.
    QList<WarehouseSummary> area;
    for (const WarehouseSummary &w : warehouses)
        if (!current.siteId || w.siteId == current.siteId) area.append(w);
    // first() below needs a non-empty list. The site found so far is still returned.
    if (area.isEmpty()) return current;

    // The default is the first warehouse of the area. Diesel orders prefer the one coded MAIN and
    // stay with the first when the area has none.
    std::optional<qint64> fallback = area.first().id;
    if (dieselWarehouseOrderTypes().contains(type))
        for (const WarehouseSummary &w : area)
            if (w.code == QLatin1String("MAIN")) {
                fallback = w.id;
                break;
            }
    // A preset warehouse goes before the fallback and is not checked against the area;
    // warehouseField() can show one from elsewhere.
    if (warehouseOrderTypesNeedingSource().contains(type) && !current.sourceWarehouseId)
        current.sourceWarehouseId = warehouseId ? warehouseId : fallback;
    // A transfer takes the second warehouse of the area as its target. If a transfer with no
    // preset finds 7 and 9 in the area, it goes from 7 to 9; if it finds 7 alone, the target
    // becomes 7 as well, and submit() refuses the order until one side is changed.
    if (warehouseOrderTypesNeedingTarget().contains(type) && !current.targetWarehouseId) {
        if (type == QLatin1String("TRANSFER") && area.size() >= 2)
            current.targetWarehouseId = area.at(1).id;
        else
            current.targetWarehouseId = warehouseId ? warehouseId : fallback;
    }
    return current;
}

} // namespace detail

using detail::OrderItemDraft;

namespace {

const QString kOrdersPath = QStringLiteral("/api/v1/warehouse/orders");
const QString kDieselCategory = QStringLiteral("柴油");
// Room kept between what is brought into view and the viewport's edge.
constexpr int ScrollMargin = 12;

// ApiException and OfflineQueuedException carry their text as a QString in message(). Anything
// else has only what(), which is read as UTF-8.
QString errorTextOf(const std::exception &e)
{
    if (auto *api = dynamic_cast<const ApiException *>(&e)) return api->message();
    if (auto *queued = dynamic_cast<const OfflineQueuedException *>(&e)) return queued->message();
    return QString::fromUtf8(e.what());
}

// The label is made even when there is no message, and then hidden. Its object name has to end in
// "Error": firstErrorPosition() finds the messages by that ending and skips the hidden ones.
QLabel *fieldError(const QString &message, const QString &name)
{
    Text *label = pagekit::text(message, 12, 400, Theme::Error, name);
    // Not placed yet: shown now, it would be a window of its own.
    if (message.isEmpty()) label->hide();
    return label;
}

QComboBox *selector(const QString &name)
{
    auto *combo = new QComboBox;
    combo->setObjectName(name);
    combo->setMinimumHeight(40);
    return combo;
}

} // namespace

// Writes a starting quantity the way a person would type it: 3.0 becomes "3" and 2.5 stays "2.5".
// The limit of 1e15 keeps the cast to qint64 within range and exact. Other values get 15
// significant digits, which hides binary rounding, so 0.1 + 0.2 reads "0.3".
QString warehouseStartQuantityText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

WarehouseOrderFormPage::WarehouseOrderFormPage(ApiClient *api, QString type, std::optional<MaterialSummary> material,
                                               QList<MaterialSummary> items, QHash<qint64, double> quantities,
                                               std::optional<qint64> warehouseId, std::optional<qint64> equipmentId,
                                               std::optional<qint64> maintenanceOrderId,
                                               std::optional<QString> maintenanceOrderNo,
                                               std::optional<SyncQueueEntry> queuedEntry,
                                               std::optional<WarehouseOrderSummary> editOrder, QWidget *parent)
    : QWidget(parent), m_api(api), m_type(std::move(type)), m_material(std::move(material)), m_items(std::move(items)),
      m_quantities(std::move(quantities)), m_warehouseId(warehouseId), m_equipmentId(equipmentId),
      m_maintenanceOrderId(maintenanceOrderId), m_maintenanceOrderNo(std::move(maintenanceOrderNo)),
      m_queuedEntry(std::move(queuedEntry)), m_editOrder(std::move(editOrder))
{
    pagekit::pageBackground(this, QStringLiteral("warehouseOrderFormPage"));

    // A queued entry goes before an order to edit, and either one goes before the starting
    // materials. The form state must be complete before rebuild() at the end of the constructor,
    // which draws from it.
    if (m_queuedEntry) {
        // The hold is taken before the entry's content is read into the form and is kept in a
        // member, so it lasts as long as the page does.
        if (m_api) m_hold = m_api->holdQueueEntry(m_queuedEntry->id);
        // An entry without a body is read as an empty object, which gives one blank line and no
        // choices.
        restoreOfflineBody(m_queuedEntry->body.value_or(Json::object()));
    } else if (m_editOrder) {
        restorePublishedOrder(*m_editOrder);
    } else {
        QList<MaterialSummary> starting;
        if (m_material) starting.append(*m_material);
        starting.append(m_items);
        if (!starting.isEmpty()) {
            // The lines are replaced only when there are materials to start from; otherwise the
            // initial content of m_lines stays. A material without an entry in m_quantities starts
            // at 1.
            m_lines.clear();
            for (const MaterialSummary &m : starting) {
                OrderItemDraft line;
                line.materialId = m.id;
                line.equipmentId = m_equipmentId;
                line.quantity = warehouseStartQuantityText(m_quantities.value(m.id, 1.0));
                m_lines.append(line);
            }
        }
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString label = warehouseOrderTypeLabel(m_type);
    QString title = label;
    QString subtitle = QStringLiteral("填写完整物料明细 · 提交后进入统一审批流程");
    if (editingOffline()) {
        title = TemplateText::fill(QStringLiteral("编辑%1"), TemplateText::ui(label));
        subtitle = QStringLiteral("离线可反复修改 · 保存到原待同步工单");
    } else if (editingPublished()) {
        title = TemplateText::fill(QStringLiteral("修改%1"), TemplateText::ui(label));
        subtitle = QStringLiteral("申请人、仓库人员与管理人员可纠错 · 保存后重新审批");
    }
    auto *appBar = new OpsAppBar(title, subtitle, {}, this);
    appBar->setObjectName(QStringLiteral("warehouseFormAppBar"));
    layout->addWidget(appBar);

    // The slot keeps its place between the app bar and the bottom bar while rebuild() swaps what
    // is inside it, so the submit button is made once and lasts as long as the page.
    auto *slot = new QWidget(this);
    m_bodySlot = new QVBoxLayout(slot);
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slot, 1);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("warehouseFormBottomBar"));
    bar->setStyleSheet(QStringLiteral("QWidget#warehouseFormBottomBar { background: white; border-top: 1px solid %1; }")
                           .arg(pagekit::hex(Theme::Divider)));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 10, 16, 12);
    m_submit = pagekit::button(editingOffline() ? QStringLiteral("保存离线修改") : QStringLiteral("提交审批"),
                              ButtonVariant::Filled, QStringLiteral("warehouseFormSubmit"));
    m_submit->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    barLayout->addWidget(m_submit, 1);
    layout->addWidget(bar);

    // The first rebuild() gives the page a body before any reply has arrived; loadOptions() calls
    // it again when the lists are there or have failed.
    rebuild();
    startDetached(loadOptions());
}

WarehouseOrderFormPage::~WarehouseOrderFormPage() = default; // the hold releases the queue row

bool WarehouseOrderFormPage::editingPublished() const
{
    // The second half recognises a correction that was queued while offline: submit() posts
    // corrections to a path such as "/api/v1/warehouse/orders/42/edit", and the queued entry keeps
    // its path. Reopened from the queue, it is still treated as a published order, with the area
    // locked and the renewed approval announced.
    return m_editOrder.has_value() || (m_queuedEntry && m_queuedEntry->path.endsWith(QLatin1String("/edit")));
}

bool WarehouseOrderFormPage::needsSource() const { return warehouseOrderTypesNeedingSource().contains(m_type); }
bool WarehouseOrderFormPage::needsTarget() const { return warehouseOrderTypesNeedingTarget().contains(m_type); }
bool WarehouseOrderFormPage::isDiesel() const { return dieselWarehouseOrderTypes().contains(m_type); }

// With no site chosen nothing is filtered. With one chosen, a warehouse that has no site is left
// out too.
QList<WarehouseSummary> WarehouseOrderFormPage::areaWarehouses() const
{
    QList<WarehouseSummary> out;
    for (const WarehouseSummary &w : m_warehouses)
        if (!m_siteId || w.siteId == m_siteId) out.append(w);
    return out;
}

QList<EquipmentSummary> WarehouseOrderFormPage::areaEquipment() const
{
    QList<EquipmentSummary> out;
    for (const EquipmentSummary &e : m_equipment)
        if (!m_siteId || e.siteId == m_siteId) out.append(e);
    return out;
}

// Diesel orders offer only materials whose category is exactly kDieselCategory, on top of the site
// filter. itemCard() still shows a chosen material that this list leaves out.
QList<MaterialSummary> WarehouseOrderFormPage::eligibleMaterials() const
{
    QList<MaterialSummary> out;
    for (const MaterialSummary &m : m_materials)
        if ((!m_siteId || m.siteId == m_siteId) && (!isDiesel() || m.category == kDieselCategory)) out.append(m);
    return out;
}

// The counterpart of body(): it reads the same keys back into the form. body() writes null for a
// missing id, and integerAt() turns that into an unset choice. The maintenance order id is not
// read here; body() takes it from the queued entry itself.
void WarehouseOrderFormPage::restoreOfflineBody(const Json &body)
{
    const auto integerAt = [&body](const char *key) -> std::optional<qint64> {
        const auto it = body.find(key);
        if (it == body.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<qint64>();
    };
    m_siteId = integerAt("siteId");
    m_sourceId = integerAt("sourceWarehouseId");
    m_targetId = integerAt("targetWarehouseId");
    const auto remark = body.find("remark");
    m_remark = remark == body.end() || remark->is_null() ? QString() : jsonTextForm(*remark);
    m_lines.clear();
    const auto items = body.find("items");
    if (items != body.end() && items->is_array())
        for (const Json &item : *items) m_lines.append(OrderItemDraft::fromJson(item));
    // The form keeps at least one line. removeItem() holds to the same rule, so an order without
    // items is opened with a blank one.
    if (m_lines.isEmpty()) m_lines.append(OrderItemDraft{});
}

void WarehouseOrderFormPage::restorePublishedOrder(const WarehouseOrderSummary &order)
{
    m_siteId = order.siteId;
    m_sourceId = order.sourceWarehouseId;
    m_targetId = order.targetWarehouseId;
    m_remark = order.remark.value_or(QString());
    m_lines.clear();
    for (const WarehouseOrderItemSummary &item : order.items) {
        OrderItemDraft line;
        line.materialId = item.materialId;
        line.equipmentId = item.equipmentId;
        // The amount passes through a JSON double, the type body() writes, so lines from a
        // published order and from a queued one reach their text the same way.
        line.quantity = jsonTextForm(Json(double(item.requestedQuantity)));
        line.remark = item.remark.value_or(QString());
        m_lines.append(line);
    }
    if (m_lines.isEmpty()) m_lines.append(OrderItemDraft{});
}

// Runs once from the constructor and again from the retry button. The three reads are started
// before the first is awaited, so they overlap.
QCoro::Task<> WarehouseOrderFormPage::loadOptions()
{
    QPointer<WarehouseOrderFormPage> self(this);
    if (!m_api) co_return;
    ApiClient *api = m_api;
    try {
        QCoro::Task<Json> warehousesRead = api->getJson(QStringLiteral("/api/v1/warehouse/warehouses"));
        QCoro::Task<Json> materialsRead = api->getJson(QStringLiteral("/api/v1/warehouse/materials"));
        QCoro::Task<Json> equipmentRead = api->getJson(QStringLiteral("/api/v1/equipment"));
        const Json warehouses = co_await std::move(warehousesRead);
        const Json materials = co_await std::move(materialsRead);
        const Json equipment = co_await std::move(equipmentRead);
        // The page may have been closed during the awaits. `self` becomes null when that happens,
        // and no member may be used before this check.
        if (!self) co_return;
        QList<WarehouseSummary> w;
        QList<MaterialSummary> m;
        QList<EquipmentSummary> e;
        // A reply of the wrong shape is raised as an ApiException, so it takes the same way to the
        // error view as a failed request.
        if (!warehouses.is_array() || !materials.is_array() || !equipment.is_array())
            throw ApiException(0, ApiException::fallbackMessage());
        for (const Json &row : warehouses) w.append(WarehouseSummary::fromJson(row));
        for (const Json &row : materials) m.append(MaterialSummary::fromJson(row));
        for (const Json &row : equipment) e.append(EquipmentSummary::fromJson(row));
        // The members are set only after all three lists have been parsed. A bad row in the last
        // one leaves the page without any of them and does not offer choices from a partial load.
        m_warehouses = w;
        m_materials = m;
        m_equipment = e;
        m_error.reset();
        const detail::OrderFormChoices choices = detail::defaultOrderFormChoices(
            m_type, {m_siteId, m_sourceId, m_targetId}, m_material, m_warehouseId, m_warehouses);
        m_siteId = choices.siteId;
        m_sourceId = choices.sourceWarehouseId;
        m_targetId = choices.targetWarehouseId;
        // Suggests a first diesel material, but only on a new order that still has its single
        // blank line. Queued and published orders are left alone, because there a blank material
        // is part of what was saved.
        if (isDiesel() && !m_queuedEntry && !editingPublished() && m_lines.size() == 1 && !m_lines.first().materialId)
            for (const MaterialSummary &material : m_materials)
                if (material.category == kDieselCategory) {
                    m_lines.first().materialId = material.id;
                    m_lines.first().quantity = QStringLiteral("1");
                    break;
                }
    } catch (const std::exception &e) {
        if (!self) co_return;
        // An error recorded here makes rebuild() show the retry view and keeps the submit button
        // off. It is cleared only by a later load that succeeds.
        m_error = errorTextOf(e);
    }
    if (!self) co_return;
    m_loading = false;
    rebuild();
}

namespace {

// Where a widget of a scroll area's content starts, in content coordinates.
int topIn(const QScrollArea *area, const QWidget *w)
{
    return w->mapTo(area->widget(), QPoint(0, 0)).y();
}

// The form scrolled so that the newest line comes into view with the add button below it (the
// button was out of view when the line was added).
int newLinePosition(const QScrollArea *area)
{
    const auto *add = area->widget()->findChild<QPushButton *>(QStringLiteral("warehouseFormAddLine"));
    const QList<QWidget *> lines = area->widget()->findChildren<QWidget *>(QStringLiteral("warehouseFormLine"));
    // Without the button or a line there is nothing to aim at, so the present position is kept.
    if (!add || lines.isEmpty()) return area->verticalScrollBar()->value();
    const int viewport = area->viewport()->height();
    const int button = topIn(area, add);
    // Aims for the button at mid-height, or further up so that the top of the new line shows. With
    // a viewport of 600, the button at 1500 and the line at 1150, this is min(1200, 1138) = 1138.
    const int value = std::min(button - viewport / 2, topIn(area, lines.last()) - ScrollMargin);
    // The button has the last word. With the line at 800 and the button at 1500, 40 high, the
    // value above is 788, but 1500 + 40 + 12 - 600 = 952 wins, and the top of the line is scrolled
    // off.
    return std::max(value, button + add->height() + ScrollMargin - viewport);
}

// The form scrolled as little as needed from `from` to show the first field with an error.
int firstErrorPosition(const QScrollArea *area, int from)
{
    const QWidget *first = nullptr;
    for (const QLabel *label : area->widget()->findChildren<QLabel *>()) {
        // isHidden() tells whether the label itself was hidden by fieldError(). isVisible() would
        // not do, as it also depends on the parents being on screen.
        if (!label->objectName().endsWith(QLatin1String("Error")) || label->isHidden()) continue;
        // Compared by height on the page, because findChildren() gives no order that follows the
        // layout.
        if (!first || topIn(area, label) < topIn(area, first)) first = label;
    }
    if (!first) return from;
    // The field's card above the message, when there is one.
    const QWidget *field = first->parentWidget() && first->parentWidget() != area->widget() ? first->parentWidget() : first;
    const int viewport = area->viewport()->height();
    const int bottom = topIn(area, first) + first->height() + ScrollMargin;
    // Moves down just far enough for the message, then up if the field starts higher. With a
    // viewport of 600, a message ending at 928 including the margin and its field at 820, a start
    // at 0 gives 328, and a start at 1000 gives 808.
    int value = std::max(std::max(from, 0), bottom - viewport);
    return std::min(value, topIn(area, field) - ScrollMargin);
}

} // namespace

// Replaces the whole body from the form state. The scroll position and the place of the add button
// must be read first, since they belong to the old form. A caller that wants something brought
// into view sets m_reveal just before the call.
void WarehouseOrderFormPage::rebuild()
{
    const int position = scrollkeeper::position(this, QStringLiteral("warehouseFormScroll"));
    // The request is used up here, so it holds for one rebuild; the next one keeps the scroll
    // position again unless it is asked otherwise.
    const Reveal reveal = std::exchange(m_reveal, Reveal::Position);
    // A negative value means there is no place to keep. That covers a missing button as well as a
    // negative place reported by viewTop(), and newLinePosition() then decides.
    int buttonAt = -1;
    if (QLayoutItem *old = m_bodySlot->itemAt(0); old && reveal == Reveal::NewLine) {
        auto *area = qobject_cast<QScrollArea *>(old->widget());
        const auto *add = area ? area->findChild<QPushButton *>(QStringLiteral("warehouseFormAddLine")) : nullptr;
        if (add && add->isVisible()) buttonAt = scrollkeeper::viewTop(area, add);
    }
    while (QLayoutItem *item = m_bodySlot->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The call often comes from a signal of a widget inside the old form, such as the add
            // or delete button, so the form cannot be deleted on the spot. Hiding it keeps it off
            // the screen until the event loop removes it.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting the item does not delete its widget.
        delete item;
    }
    // An error outranks loading. During a retry both are set, and no rebuild happens until the
    // load ends, so the error view stays up in the meantime.
    if (m_loading && !m_error) {
        auto *centre = new QWidget;
        centre->setObjectName(QStringLiteral("warehouseFormLoading"));
        auto *l = new QVBoxLayout(centre);
        l->addWidget(new CircularProgressIndicator(36, centre), 0, Qt::AlignCenter);
        m_bodySlot->addWidget(centre);
    } else if (m_error) {
        auto *view = new QWidget;
        view->setObjectName(QStringLiteral("warehouseFormErrorView"));
        auto *l = new QVBoxLayout(view);
        l->addStretch(1);
        auto *icon = new QLabel;
        icon->setPixmap(AppIcons::pixmap(AppIcons::Shape::CloudOff, 48, QColor(Theme::Hint)));
        l->addWidget(icon, 0, Qt::AlignHCenter);
        RawText *text = pagekit::raw(*m_error, 14, 400, Theme::Muted, QStringLiteral("warehouseFormErrorText"));
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
        QPushButton *retry = pagekit::button(QStringLiteral("重试"), ButtonVariant::Outlined, QStringLiteral("warehouseFormRetry"));
        connect(retry, &QPushButton::clicked, this, [this] {
            m_loading = true;
            updateSubmitButton();
            startDetached(loadOptions());
        });
        l->addWidget(retry, 0, Qt::AlignHCenter);
        l->addStretch(1);
        m_bodySlot->addWidget(view);
    } else {
        QWidget *form = buildForm();
        m_bodySlot->addWidget(form);
        auto *area = qobject_cast<QScrollArea *>(form);
        if (reveal == Reveal::NewLine && buttonAt >= 0)
            // The add button stays under the pointer that pressed it; the new line lies above it.
            scrollkeeper::keepAt(area, [area] { return area->widget()->findChild<QPushButton *>(QStringLiteral("warehouseFormAddLine")); },
                                 buttonAt);
        else if (reveal == Reveal::NewLine)
            scrollkeeper::settle(area, [area] { return newLinePosition(area); });
        else if (reveal == Reveal::FirstError)
            scrollkeeper::settle(area, [area, position] { return firstErrorPosition(area, position); });
        else
            scrollkeeper::restore(area, position);
    }
    // Shown now rather than at the next turn of the event loop, so the form is usable at once.
    if (QLayoutItem *item = m_bodySlot->itemAt(0); item && item->widget()) item->widget()->setVisible(true);
    updateSubmitButton();
}

// Creates all input widgets from the current state. Each one gets its value before its signal is
// connected, so filling the form does not run the handlers.
QWidget *WarehouseOrderFormPage::buildForm()
{
    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("warehouseFormScroll"));
    QWidget *content = pagekit::vbox(10, QMargins(16, 12, 16, 20));
    // The cast is unchecked and depends on pagekit::vbox() using a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(content->layout());

    // Area: one choice per site among the warehouses, named after the last warehouse of the site.
    QList<qint64> sites;
    QHash<qint64, std::optional<QString>> siteNames;
    for (const WarehouseSummary &w : m_warehouses) {
        if (!w.siteId) continue;
        if (!sites.contains(*w.siteId)) sites.append(*w.siteId);
        siteNames[*w.siteId] = w.siteName;
    }
    // When no warehouse has a site there is nothing to choose from, and the section is left out.
    // runFieldChecks() uses the same condition and then does not ask for an area.
    if (!sites.isEmpty()) {
        column->addWidget(new OpsSectionHeader(QStringLiteral("所属区域"), QStringLiteral("仓库、物料、设备和库存流水按区域隔离")));
        QWidget *box = pagekit::vbox(4);
        box->layout()->addWidget(pagekit::text(QStringLiteral("选择选厂 / 矿山 / 其他区域"), 12, 400, Theme::Muted));
        QComboBox *area = selector(QStringLiteral("warehouseFormArea"));
        for (qint64 site : sites) {
            // A site's name is data; an unnamed site reads as the interface word and its number.
            if (const std::optional<QString> name = siteNames.value(site)) ComboItems::addRaw(area, *name, site);
            else area->addItem(TemplateText::fill(QStringLiteral("区域 %1"), site), site);
        }
        // A site restored from an order may have no warehouse in the list. It is added as an extra
        // choice, as findData() below would otherwise not find it and the box would look empty.
        if (m_siteId && !sites.contains(*m_siteId))
            area->addItem(TemplateText::fill(QStringLiteral("区域 %1"), *m_siteId), *m_siteId);
        area->setPlaceholderText(QStringLiteral("请选择所属区域"));
        area->setCurrentIndex(m_siteId ? area->findData(*m_siteId) : -1);
        area->setEnabled(!editingPublished());
        // activated is sent only when the user picks an entry, so setCurrentIndex() above does not
        // set off chooseArea(), which would rebuild the form while it is being built. It is also
        // sent when the same entry is picked again, and that clears the dependent choices too.
        connect(area, &QComboBox::activated, this, [this, area](int index) {
            chooseArea(area->itemData(index).toLongLong());
        });
        box->layout()->addWidget(area);
        box->layout()->addWidget(fieldError(m_fieldErrors.value(QStringLiteral("area")), QStringLiteral("warehouseFormAreaError")));
        column->addWidget(new OpsCard(box));
    }

    column->addWidget(new OpsSectionHeader(QStringLiteral("仓库信息")));
    const bool transfer = m_type == QLatin1String("TRANSFER");
    if (needsSource())
        column->addWidget(warehouseField(transfer ? QStringLiteral("源仓库") : QStringLiteral("出库仓库"), true, m_sourceId));
    if (needsTarget())
        column->addWidget(warehouseField(transfer ? QStringLiteral("目标仓库") : QStringLiteral("入库仓库"), false, m_targetId));

    auto *itemsHeader = new OpsSectionHeader(QStringLiteral("物料明细"),
                                             TemplateText::fill(QStringLiteral("%1 项 · 每一项都是完整内容"), m_lines.size()));
    itemsHeader->setObjectName(QStringLiteral("warehouseFormItemsHeader"));
    column->addWidget(itemsHeader);
    // Each card keeps its line number in its handlers. That works because every change to the
    // number of lines rebuilds all the cards.
    for (int i = 0; i < m_lines.size(); ++i) column->addWidget(itemCard(i));
    QPushButton *add = pagekit::button(QStringLiteral("添加完整物料项"), ButtonVariant::Outlined, QStringLiteral("warehouseFormAddLine"));
    connect(add, &QPushButton::clicked, this, [this] { addItem(); });
    column->addWidget(add);

    const bool supplierReturn = m_type == QLatin1String("SUPPLIER_RETURN");
    column->addWidget(new OpsSectionHeader(supplierReturn ? QStringLiteral("退货原因") : QStringLiteral("工单备注")));
    auto *remark = new QPlainTextEdit;
    remark->setObjectName(QStringLiteral("warehouseFormRemark"));
    TranslatedProperty::bind(remark, "placeholderText",
                             supplierReturn ? QStringLiteral("必填：质量问题、多买、规格错误等") : QStringLiteral("填写用途、班组、交接说明等"));
    remark->setPlainText(m_remark);
    const int lineHeight = remark->fontMetrics().lineSpacing();
    // The box is between two and four text lines high; with a line spacing of 20 that is 58 to 98
    // pixels.
    remark->setMinimumHeight(lineHeight * 2 + 18);
    remark->setMaximumHeight(lineHeight * 4 + 18);
    connect(remark, &QPlainTextEdit::textChanged, this, [this, remark] { m_remark = remark->toPlainText(); });
    column->addWidget(remark);
    column->addWidget(fieldError(m_fieldErrors.value(QStringLiteral("remark")), QStringLiteral("warehouseFormRemarkError")));

    QString note;
    if (m_type == QLatin1String("STOCKTAKE"))
        note = QStringLiteral("盘点数量填写现场实盘数；审批并执行后，系统按差额生成库存流水。");
    else if (m_type == QLatin1String("MAINTENANCE_ISSUE"))
        note = TemplateText::fill(QStringLiteral("提交后自动关联维修工单 %1；审批并出库后，领料记录同步保留在维修与仓库流程中。"),
                                  m_maintenanceOrderNo.value_or(QString()));
    else if (supplierReturn)
        note = QStringLiteral("供应商退货会在审批执行后扣减库存，并永久保留退货原因和库存流水。");
    else
        note = QStringLiteral("提交后先进入审批；审批支持全部或部分通过，仓库执行后才改变库存。");
    // The maintenance order number is a value of the template: it stays as it is.
    QLabel *noteLabel = pagekit::text(note, 13, 400, 0xFF1565C0, QStringLiteral("warehouseFormNote"));
    noteLabel->setContentsMargins(12, 10, 12, 10);
    // The background is appended, because setStyleSheet() replaces the whole sheet and the text
    // style already on the label would be lost.
    noteLabel->setStyleSheet(noteLabel->styleSheet() + QStringLiteral(" background: #E8F3FF; border-radius: 12px;"));
    column->addWidget(noteLabel);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Serves both ends of an order. `source` decides which member the choice is written to, which
// error key is used and how the widgets are named.
QWidget *WarehouseOrderFormPage::warehouseField(const QString &label, bool source, std::optional<qint64> value)
{
    QWidget *box = pagekit::vbox(4);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(AppIcons::pixmap(AppIcons::Shape::Warehouse, 18, QColor(Theme::BrandBlue)));
    head->addWidget(icon);
    head->addWidget(pagekit::text(label, 12, 400, Theme::Muted), 1);
    static_cast<QVBoxLayout *>(box->layout())->addLayout(head);
    const QString name = source ? QStringLiteral("warehouseFormSource") : QStringLiteral("warehouseFormTarget");
    QComboBox *combo = selector(name);
    for (const WarehouseSummary &w : areaWarehouses()) ComboItems::addRaw(combo, w.name + QStringLiteral(" · ") + w.code, w.id);
    // The chosen warehouse must be in the box, or setCurrentIndex() would get -1 and the form
    // would show nothing while the old id was still submitted.
    if (value && combo->findData(*value) < 0) {
        // A preset warehouse outside the area stays chosen; it is shown by its name when known.
        std::optional<QString> text;
        for (const WarehouseSummary &w : m_warehouses)
            if (w.id == *value) text = w.name + QStringLiteral(" · ") + w.code;
        if (text) ComboItems::addRaw(combo, *text, *value);
        else combo->addItem(TemplateText::fill(QStringLiteral("仓库 %1"), *value), *value);
    }
    combo->setPlaceholderText(QStringLiteral("请选择仓库"));
    combo->setCurrentIndex(value ? combo->findData(*value) : -1);
    connect(combo, &QComboBox::activated, this, [this, combo, source](int index) {
        const qint64 id = combo->itemData(index).toLongLong();
        (source ? m_sourceId : m_targetId) = id;
        // Removes the stored message only. The label on screen goes with the next rebuild().
        m_fieldErrors.remove(source ? QStringLiteral("source") : QStringLiteral("target"));
    });
    box->layout()->addWidget(combo);
    box->layout()->addWidget(fieldError(m_fieldErrors.value(source ? QStringLiteral("source") : QStringLiteral("target")),
                                        name + QStringLiteral("Error")));
    auto *card = new OpsCard(box);
    card->setObjectName(name + QStringLiteral("Card"));
    return card;
}

// Builds the card for m_lines[index]. The handlers look the line up by index each time and hold no
// reference to it, since adding or removing lines can move the list's contents.
QWidget *WarehouseOrderFormPage::itemCard(int index)
{
    const OrderItemDraft &line = m_lines.at(index);
    QWidget *box = pagekit::vbox(6);
    auto *head = new QHBoxLayout;
    head->addWidget(pagekit::text(TemplateText::fill(QStringLiteral("物料 %1"), index + 1), 15, 700, Theme::Ink,
                                 QStringLiteral("warehouseLineTitle")), 1);
    // No delete button on a single line, in step with removeItem(), which refuses to remove the
    // last one.
    if (m_lines.size() > 1) {
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("warehouseLineDelete"));
        remove->setIcon(KitIcons::icon(KitIcons::Shape::Close, 18, QColor(Theme::Error)));
        remove->setAutoRaise(true);
        TranslatedProperty::bind(remove, "toolTip", QStringLiteral("删除此项"));
        connect(remove, &QToolButton::clicked, this, [this, index] { removeItem(index); });
        head->addWidget(remove);
    }
    static_cast<QVBoxLayout *>(box->layout())->addLayout(head);

    box->layout()->addWidget(pagekit::text(QStringLiteral("物料"), 12, 400, Theme::Muted));
    QComboBox *material = selector(QStringLiteral("warehouseLineMaterial"));
    for (const MaterialSummary &m : eligibleMaterials())
        ComboItems::addRaw(material, m.name + QStringLiteral(" · ") + m.specification.value_or(m.code), m.id);
    // A material can lie outside the offered list, for example when it belongs to another site. It
    // is still shown, by name when it is known and otherwise by its number, so that the card
    // matches what body() will send.
    if (line.materialId && material->findData(*line.materialId) < 0) {
        std::optional<QString> text;
        for (const MaterialSummary &m : m_materials)
            if (m.id == *line.materialId) text = m.name + QStringLiteral(" · ") + m.specification.value_or(m.code);
        if (text) ComboItems::addRaw(material, *text, *line.materialId);
        else material->addItem(TemplateText::fill(QStringLiteral("物料 %1"), *line.materialId), *line.materialId);
    }
    material->setPlaceholderText(QStringLiteral("请选择物料"));
    material->setCurrentIndex(line.materialId ? material->findData(*line.materialId) : -1);
    // The box is sized for 12 characters and not for its longest entry, so a long material name
    // does not widen the form.
    material->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    material->setMinimumContentsLength(12);
    connect(material, &QComboBox::activated, this, [this, index, material](int i) {
        // An old card lives on until the event loop deletes it. If one of three lines was removed,
        // a late signal from the old third card finds index 2 and size 2 and is dropped.
        if (index < m_lines.size()) m_lines[index].materialId = material->itemData(i).toLongLong();
    });
    box->layout()->addWidget(material);
    box->layout()->addWidget(fieldError(m_fieldErrors.value(QStringLiteral("material.%1").arg(index)),
                                        QStringLiteral("warehouseLineMaterialError")));

    auto *equipment = new SearchableEquipmentField(
        areaEquipment(), line.equipmentId, m_siteId, QStringLiteral("关联主设备（可选）"), QStringLiteral("不关联设备"),
        [this, index](const std::optional<EquipmentSummary> &chosen) {
            if (index >= m_lines.size()) return;
            // No choice is stored as an empty id, and body() then leaves equipmentId out of the
            // item.
            m_lines[index].equipmentId = chosen ? std::optional<qint64>(chosen->id) : std::nullopt;
            rebuild();
        });
    equipment->setObjectName(QStringLiteral("warehouseLineEquipment"));
    box->layout()->addWidget(equipment);

    box->layout()->addWidget(pagekit::text(m_type == QLatin1String("STOCKTAKE") ? QStringLiteral("实盘数量") : QStringLiteral("申请数量"),
                                          12, 400, Theme::Muted, QStringLiteral("warehouseLineQuantityLabel")));
    auto *quantity = new QLineEdit(line.quantity);
    quantity->setObjectName(QStringLiteral("warehouseLineQuantity"));
    // This only suggests a keyboard to the input method and rejects nothing. Any text can end up
    // in the line, and runFieldChecks() does the judging.
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    quantity->setMinimumHeight(38);
    connect(quantity, &QLineEdit::textChanged, this, [this, index](const QString &text) {
        if (index < m_lines.size()) m_lines[index].quantity = text;
    });
    box->layout()->addWidget(quantity);
    box->layout()->addWidget(fieldError(m_fieldErrors.value(QStringLiteral("quantity.%1").arg(index)),
                                        QStringLiteral("warehouseLineQuantityError")));

    auto *remark = new QLineEdit(line.remark);
    remark->setObjectName(QStringLiteral("warehouseLineRemark"));
    TranslatedProperty::bind(remark, "placeholderText", QStringLiteral("本项用途或备注"));
    remark->setMinimumHeight(38);
    connect(remark, &QLineEdit::textChanged, this, [this, index](const QString &text) {
        if (index < m_lines.size()) m_lines[index].remark = text;
    });
    box->layout()->addWidget(remark);

    auto *card = new OpsCard(box);
    card->setObjectName(QStringLiteral("warehouseFormLine"));
    return card;
}

// Warehouses, materials and equipment belong to a site, so changing the area drops all of these
// choices. Quantities and remarks do not depend on it and stay.
void WarehouseOrderFormPage::chooseArea(std::optional<qint64> siteId)
{
    m_siteId = siteId;
    m_sourceId.reset();
    m_targetId.reset();
    for (OrderItemDraft &line : m_lines) {
        line.materialId.reset();
        line.equipmentId.reset();
    }
    m_fieldErrors.remove(QStringLiteral("area"));
    rebuild();
}

// The existing error messages can stay, because appending does not change the number of any
// earlier line.
void WarehouseOrderFormPage::addItem()
{
    m_lines.append(OrderItemDraft{});
    m_reveal = Reveal::NewLine;
    rebuild();
}

void WarehouseOrderFormPage::removeItem(int index)
{
    if (m_lines.size() <= 1 || index < 0 || index >= m_lines.size()) return;
    m_lines.removeAt(index);
    // Keys such as "material.2" carry the line number. After a removal the later lines move up by
    // one, and a kept message would appear on the wrong line, so all of them are dropped until the
    // next check.
    m_fieldErrors.clear();
    rebuild();
}

// Derives the button from m_loading, m_submitting and m_error, so it must be called after a change
// to any of them; rebuild() does so at its end.
void WarehouseOrderFormPage::updateSubmitButton()
{
    if (!m_submit) return;
    m_submit->setEnabled(!m_loading && !m_submitting && !m_error);
    TranslatedProperty::bind(m_submit, "text",
                             m_submitting ? QStringLiteral("正在保存")
                                          : (editingOffline() ? QStringLiteral("保存离线修改") : QStringLiteral("提交审批")));
    m_submit->setIcon(m_submitting ? QIcon() : KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
}

// Replaces all field messages with the result of a fresh check and returns true when there are
// none. It draws nothing itself: submit() calls rebuild() to show the result.
bool WarehouseOrderFormPage::runFieldChecks()
{
    m_fieldErrors.clear();
    const bool hasSites = std::any_of(m_warehouses.begin(), m_warehouses.end(),
                                      [](const WarehouseSummary &w) { return w.siteId.has_value(); });
    if (hasSites && !m_siteId) m_fieldErrors.insert(QStringLiteral("area"), QStringLiteral("请选择所属区域"));
    if (needsSource() && !m_sourceId) m_fieldErrors.insert(QStringLiteral("source"), QStringLiteral("请选择仓库"));
    if (needsTarget() && !m_targetId) m_fieldErrors.insert(QStringLiteral("target"), QStringLiteral("请选择仓库"));
    // A stocktake records what was counted, so 0 (an item counted as gone) is a valid count.
    const bool stocktake = m_type == QLatin1String("STOCKTAKE");
    for (int i = 0; i < m_lines.size(); ++i) {
        if (!m_lines[i].materialId) m_fieldErrors.insert(QStringLiteral("material.%1").arg(i), QStringLiteral("请选择物料"));
        const UserAmount amount = readUserAmount(m_lines[i].quantity);
        const std::optional<double> q = amount.value;
        // A refusal with a reason of its own keeps that text. Text that is no number shares the
        // message for a wrong range. A value of 0 passes in a stocktake and fails in other types,
        // and a negative value fails in both.
        if (!q && amount.refusal != AmountRefusal::NotNumber)
            m_fieldErrors.insert(QStringLiteral("quantity.%1").arg(i), amountRefusalText(amount.refusal));
        else if (!q || *q < 0 || (*q == 0 && !stocktake))
            m_fieldErrors.insert(QStringLiteral("quantity.%1").arg(i),
                                 stocktake ? QStringLiteral("请输入不小于 0 的数量") : QStringLiteral("请输入大于 0 的数量"));
    }
    if (m_type == QLatin1String("SUPPLIER_RETURN") && m_remark.trimmed().isEmpty())
        m_fieldErrors.insert(QStringLiteral("remark"), QStringLiteral("请填写退货原因"));
    return m_fieldErrors.isEmpty();
}

// Builds the request from the form state. Ids that are required but unset become null, while
// optional ones without a value are left out altogether. Source and target appear only for the
// types that need them.
Json WarehouseOrderFormPage::body() const
{
    Json out = Json::object();
    out["siteId"] = m_siteId ? Json(*m_siteId) : Json(nullptr);
    out["type"] = toStd(m_type);
    // The link to a maintenance order has no field in the form, so it is carried over here: first
    // from the constructor argument, then from the order being edited, then from the queued body.
    // Without this, saving an edit would drop the link.
    std::optional<qint64> maintenanceOrderId = m_maintenanceOrderId;
    if (!maintenanceOrderId && m_editOrder) maintenanceOrderId = m_editOrder->maintenanceOrderId;
    if (!maintenanceOrderId && m_queuedEntry && m_queuedEntry->body) {
        const auto it = m_queuedEntry->body->find("maintenanceOrderId");
        if (it != m_queuedEntry->body->end() && it->is_number_integer()) maintenanceOrderId = it->get<qint64>();
    }
    if (maintenanceOrderId) out["maintenanceOrderId"] = *maintenanceOrderId;
    if (needsSource()) out["sourceWarehouseId"] = m_sourceId ? Json(*m_sourceId) : Json(nullptr);
    if (needsTarget()) out["targetWarehouseId"] = m_targetId ? Json(*m_targetId) : Json(nullptr);
    out["remark"] = toStd(m_remark.trimmed());
    Json items = Json::array();
    for (const OrderItemDraft &line : m_lines) {
        Json item = Json::object();
        item["materialId"] = line.materialId ? Json(*line.materialId) : Json(nullptr);
        if (line.equipmentId) item["equipmentId"] = *line.equipmentId;
        // Uses the same reader as runFieldChecks(), so the number sent is the number that was
        // checked.
        const std::optional<double> q = readUserAmount(line.quantity).value;
        item["quantity"] = q ? Json(*q) : Json(nullptr);
        item["remark"] = toStd(line.remark.trimmed());
        items.push_back(item);
    }
    out["items"] = items;
    return out;
}

QCoro::Task<> WarehouseOrderFormPage::submit()
{
    PageGuard self(this, {m_api});
    // These are the conditions that turn the button off, checked again here because each click
    // starts a separate coroutine. m_submitting stops a second one while the first waits for the
    // dialog or the server.
    if (m_loading || m_submitting || m_error || !m_api) co_return;
    if (!runFieldChecks()) {
        // The rebuild scrolls to the first message, which may be far above the button that was
        // pressed.
        m_reveal = Reveal::FirstError;
        rebuild();
        co_return;
    }
    // Clears the messages of an earlier failed attempt from the screen.
    rebuild();
    if (m_type == QLatin1String("SUPPLIER_RETURN") && m_remark.trimmed().isEmpty()) {
        SnackBar::showMessage(this, QStringLiteral("供应商退货必须填写退货原因"));
        co_return;
    }
    // This check and the next concern the order as a whole, not one field, so they are reported in
    // a snack bar and not beside an input.
    if (m_type == QLatin1String("TRANSFER") && m_sourceId == m_targetId) {
        SnackBar::showMessage(this, QStringLiteral("源仓库和目标仓库不能相同"));
        co_return;
    }
    // Lines with the materials 5, 8 and 5 stop at the third one. Two amounts for the same material
    // have to be entered as one line.
    QSet<qint64> seen;
    for (const OrderItemDraft &line : m_lines) {
        if (line.materialId && seen.contains(*line.materialId)) {
            SnackBar::showMessage(this, QStringLiteral("同一张工单中不能重复添加相同物料"));
            co_return;
        }
        if (line.materialId) seen.insert(*line.materialId);
    }
    QStringList checks{
        TemplateText::fill(QStringLiteral("工单类型：%1"), TemplateText::ui(warehouseOrderTypeLabel(m_type))),
        QStringLiteral("源仓库、目标仓库和关联设备选择正确"),
        TemplateText::fill(QStringLiteral("共 %1 项物料，名称和数量均已逐项核对"), m_lines.size())};
    if (editingPublished()) checks.append(QStringLiteral("修改后会重新进入审批，原审批结果不再沿用"));
    m_submitting = true; // the button stays off from the confirmation on
    updateSubmitButton();
    const bool confirmed = co_await showCarefulVerificationDialog(
        this, editingPublished() ? QStringLiteral("确认并重新提交审批") : QStringLiteral("确认无误并提交"), checks,
        QStringLiteral("仓库工单"));
    if (!self) co_return;
    if (!confirmed) {
        // From here on m_submitting must be reset on every way out that leaves the page alive:
        // here on cancel, below on failure, and in close() otherwise.
        m_submitting = false;
        updateSubmitButton();
        co_return;
    }
    // Taken once, after the confirmation, so the request does not depend on the form state during
    // the await.
    const Json payload = body();
    QPointer<ApiClient> api = m_api;
    std::optional<QString> failure;
    bool queued = false;
    std::optional<WarehouseOrderSummary> saved;
    try {
        if (m_queuedEntry) {
            // Rewrites the waiting entry under its own id and path and does not post a new order.
            // There is no reply to parse, so `saved` stays empty and the dialog below uses a
            // different text.
            co_await api->updatePendingJsonEntry(payload, m_queuedEntry->id, m_queuedEntry->path);
        } else {
            // Order 42 is posted to "/api/v1/warehouse/orders/42/edit", a new one to the plain
            // list path. editingPublished() depends on the "/edit" ending.
            const QString path = m_editOrder ? kOrdersPath + QStringLiteral("/%1/edit").arg(m_editOrder->id) : kOrdersPath;
            const Json sent = m_editOrder ? namedForQueue(payload, m_editOrder->orderNo) : payload;
            const Json reply = co_await api->postJson(path, sent);
            if (!self) co_return;
            saved = WarehouseOrderSummary::fromJson(reply);
        }
    } catch (const OfflineQueuedException &) {
        // Being queued is an outcome and not a failure, so it is caught ahead of the general
        // handler, which would report it as an error. The result is only noted here and acted on
        // after the page has been checked again.
        queued = true;
    } catch (const std::exception &e) {
        failure = errorTextOf(e);
    }
    if (!self) co_return;
    if (failure) {
        // The page stays open with everything entered, so the user can try again.
        m_submitting = false;
        updateSubmitButton();
        SnackBar::showMessage(this, *failure);
        co_return;
    }
    if (queued) {
        SnackBar::showMessage(this, OfflineQueuedException::text());
        // Closes with the same result as an order that was sent.
        close(true);
        co_return;
    }
    // Reached only when the request or the queue update succeeded. The page stays underneath until
    // the dialog is finished and is closed after that.
    auto *dialog = new PromptDialog(m_queuedEntry ? QStringLiteral("离线仓库工单已更新")
                                    : m_editOrder ? QStringLiteral("仓库工单已修改")
                                                  : QStringLiteral("仓库工单已提交"));
    dialog->setObjectName(QStringLiteral("warehouseFormDoneDialog"));
    if (m_queuedEntry) {
        auto *icon = new QLabel;
        icon->setPixmap(AppIcons::pixmap(AppIcons::Shape::CloudDone, 42, QColor(0xFF07865F)));
        icon->setAlignment(Qt::AlignCenter);
        dialog->contentLayout()->addWidget(icon);
        dialog->addText(QStringLiteral("修改已保存到原工单，联网后将按原顺序同步最新版本。"));
    } else {
        dialog->setIcon(KitIcons::Shape::CheckCircle, QColor(0xFF07865F));
        dialog->contentLayout()->addWidget(pagekit::raw(saved ? saved->orderNo : QString(), 14, 600, Theme::Ink,
                                                       QStringLiteral("warehouseFormDoneOrderNo")));
        dialog->addText(
            TemplateText::fill(QStringLiteral("共 %1 项物料，等待审批"), saved ? saved->items.size() : 0));
    }
    dialog->addButton(QStringLiteral("完成"), ButtonVariant::Filled, QStringLiteral("warehouseFormDoneButton"), 1);
    co_await PromptDialog::present(this, dialog, false);
    if (!self) co_return;
    close(true);
}

// Leaves the page and hands the result to whoever opened it: true when something was sent or
// queued, otherwise an invalid QVariant.
void WarehouseOrderFormPage::close(bool sent)
{
    m_submitting = false;
    updateSubmitButton();
    Navigator *navigator = Navigator::of(this);
    // pop() acts on the navigator and not on this page, so it is called only while this page is
    // the current one; otherwise it could take away another page.
    if (navigator && navigator->currentPage() == this) navigator->pop(sent ? QVariant(true) : QVariant());
}

} // namespace tavik
