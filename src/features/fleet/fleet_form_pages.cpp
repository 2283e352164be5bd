/*
 * Two form pages that gather a driver task or a vehicle and post it as JSON. Each keeps its
 * selections as ids in members, and the combo boxes are refilled from those members. The chosen
 * vehicle or category determines the site, and the site narrows the dependent lists, so the
 * leading id has to be set before those lists are read. Save checks the input, builds the body and
 * hands it to submitForm along with the saving flag and the button.
 */
#include "features/fleet/fleet_form_pages.h"

#include "core/async/async.h"
#include "features/fleet/fleet_rules.h"
#include "features/fleet/fleet_widgets.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavik::detail {

using namespace fleet;

namespace {

const QString kTasksPath = QStringLiteral("/api/v1/field-operations/driver-tasks");
const QString kVehiclesPath = QStringLiteral("/api/v1/field-operations/vehicles");

} // namespace

// Picks the starting selections first, then builds the widgets, then fills the dependent combos,
// and connects the signals last. fillChoices needs the driver and place combos to exist already.
DriverTaskFormPage::DriverTaskFormPage(ApiClient *api, FieldOperationsOverview overview, QList<Json> contacts,
                                       std::optional<qint64> areaFilter, QWidget *parent)
    : QWidget(parent), m_api(api), m_overview(std::move(overview)), m_contacts(std::move(contacts))
{
    setObjectName(QStringLiteral("driverTaskFormPage"));
    // Only an AVAILABLE vehicle that passes the area filter is preselected. The combo further down
    // also offers ASSIGNED vehicles and does not apply the filter, so the area steers just the
    // starting choice.
    for (const FleetVehicleView &v : m_overview.vehicles()) {
        if (v.status() == QLatin1String("AVAILABLE") && passesArea(areaFilter, v.siteId())) {
            m_vehicleId = v.id();
            break;
        }
    }
    // Read after the vehicle is picked, because locations() goes through m_vehicleId to find the
    // site.
    const QList<OperationLocation> places = locations();
    if (!places.isEmpty()) {
        m_originId = places.first().id();
        // With places A and B the route starts as A to B. With A alone both ends are A, and with
        // none both stay empty, which save() does not accept.
        m_destinationId = places.size() > 1 ? places.at(1).id() : places.first().id();
    }

    m_save = button(QStringLiteral("确认指派任务"), ButtonVariant::Filled, QStringLiteral("taskSaveButton"));
    QVBoxLayout *column = formFrame(this, QStringLiteral("指派司机任务"), QStringLiteral("选择车辆、人员、地点与计价方式"), m_save);

    m_vehicle = combo(QStringLiteral("taskVehicle"));
    for (const FleetVehicleView &v : m_overview.vehicles()) {
        if (v.status() != QLatin1String("AVAILABLE") && v.status() != QLatin1String("ASSIGNED")) continue;
        // "（外租）" is an interface word beside the vehicle's data.
        const QString label = v.ownerType() == QLatin1String("EXTERNAL")
                                  ? TemplateText::fill(QStringLiteral("%1 · %2（外租）"), v.vehicleNo(), v.categoryName())
                                  : v.vehicleNo() + QStringLiteral(" · ") + v.categoryName();
        ComboItems::addRaw(m_vehicle, label, QVariant(qlonglong(v.id())));
    }
    selectId(m_vehicle, m_vehicleId);
    column->addWidget(fieldBlock(QStringLiteral("车辆 *"), m_vehicle));

    // Created empty, as are the two place combos; fillChoices adds their entries once all three
    // exist.
    m_driver = combo(QStringLiteral("taskDriver"));
    column->addWidget(fieldBlock(QStringLiteral("指定司机（可暂不指定）"), m_driver));

    m_origin = combo(QStringLiteral("taskOrigin"));
    m_destination = combo(QStringLiteral("taskDestination"));
    auto *places2 = new QHBoxLayout;
    places2->setSpacing(10);
    places2->addWidget(fieldBlock(QStringLiteral("干活起点 *"), m_origin), 1);
    places2->addWidget(fieldBlock(QStringLiteral("干活终点 *"), m_destination), 1);
    column->addLayout(places2);

    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("taskWorkContent"));
    m_content->setFixedHeight(86);
    column->addWidget(fieldBlock(QStringLiteral("去哪里、干什么活 *"), m_content));

    m_trips = std::make_unique<NumberField>(QStringLiteral("计划趟数"), QStringLiteral("10"), true, QStringLiteral("taskTrips"));
    m_price = std::make_unique<NumberField>(QStringLiteral("每趟收入（GHS）"), QStringLiteral("85"), false, QStringLiteral("taskPrice"));
    auto *numbers = new QHBoxLayout;
    numbers->setSpacing(10);
    numbers->addWidget(m_trips->block(), 1, Qt::AlignTop);
    numbers->addWidget(m_price->block(), 1, Qt::AlignTop);
    column->addLayout(numbers);

    auto *notice = new OpsCard(text(QStringLiteral("请认真核对车辆、司机、作业地点和计价。外租车会明确显示外租方，避免误派。"), 13, 400, Theme::Muted));
    notice->setObjectName(QStringLiteral("taskNotice"));
    column->addWidget(notice);
    column->addStretch(1);

    fillChoices();
    // activated fires only for a choice made by the user. Clearing and refilling the combos in
    // code therefore does not run these handlers and cannot overwrite the stored ids.
    connect(m_vehicle, &QComboBox::activated, this, [this] { chooseVehicle(comboId(m_vehicle)); });
    connect(m_driver, &QComboBox::activated, this, [this] { m_driverId = comboId(m_driver); });
    connect(m_origin, &QComboBox::activated, this, [this] { m_originId = comboId(m_origin); });
    connect(m_destination, &QComboBox::activated, this, [this] { m_destinationId = comboId(m_destination); });
    // The click handler cannot await, so the coroutine is started detached.
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save()); });
}

// Defined here because the header only forward declares NumberField, and destroying the unique_ptr
// members needs the complete type.
DriverTaskFormPage::~DriverTaskFormPage() = default;

// Looked up by id on each call instead of being stored, so the site, places and drivers derived
// from it follow m_vehicleId without a separate update.
std::optional<FleetVehicleView> DriverTaskFormPage::vehicle() const
{
    return findById(m_overview.vehicles(), m_vehicleId);
}

// Empty both when no vehicle is found and when the vehicle has no site; callers cannot tell the
// two apart.
std::optional<qint64> DriverTaskFormPage::siteId() const
{
    const std::optional<FleetVehicleView> v = vehicle();
    return v ? v->siteId() : std::nullopt;
}

QList<OperationLocation> DriverTaskFormPage::locations() const
{
    return onSite(m_overview.locations(), siteId());
}

// Drops only contacts known to belong to another site. For a vehicle of site 3, contacts of site 3
// and contacts without a readable siteId stay, while one of site 5 goes. Without a vehicle site
// every contact is offered.
QList<Json> DriverTaskFormPage::drivers() const
{
    const std::optional<qint64> site = siteId();
    QList<Json> out;
    for (const Json &c : m_contacts) {
        if (site) {
            const std::optional<qint64> contactSite = c.contains("siteId") ? wholeNumber(c["siteId"]) : std::nullopt;
            if (contactSite && contactSite != site) continue;
        }
        out.append(c);
    }
    return out;
}

void DriverTaskFormPage::chooseVehicle(std::optional<qint64> id)
{
    // Must come first: locations() and fillChoices() both derive the site from this id.
    m_vehicleId = id;
    // The driver is cleared even if the new vehicle has the same site, since the earlier choice
    // may not be in the new list.
    m_driverId.reset();
    const QList<OperationLocation> places = locations();
    m_originId = places.isEmpty() ? std::nullopt : std::optional<qint64>(places.first().id());
    // Same rule as in the constructor: the second place if there is one, otherwise the origin,
    // which may itself be empty.
    m_destinationId = places.size() > 1 ? std::optional<qint64>(places.at(1).id()) : m_originId;
    fillChoices();
}

// Rebuilds the three dependent combos from the current vehicle and then reapplies the stored ids.
// It does not change those ids, so callers must set them beforehand.
void DriverTaskFormPage::fillChoices()
{
    m_driver->clear();
    // The entry for no driver carries an invalid QVariant, which sets it apart from entries
    // holding an id.
    m_driver->addItem(QStringLiteral("暂不指定"), QVariant());
    for (const Json &c : drivers()) {
        const std::optional<qint64> id = c.contains("id") ? wholeNumber(c["id"]) : std::nullopt;
        // A contact without a usable id could not be sent as driverId, so it is not offered.
        if (!id) continue;
        const QString name = c.contains("displayName") && c["displayName"].is_string()
                                 ? toQString(c["displayName"].get<std::string>())
                                 : QString();
        ComboItems::addRaw(m_driver, name, QVariant(qlonglong(*id)));
    }
    selectId(m_driver, m_driverId);
    for (QComboBox *c : {m_origin, m_destination}) {
        c->clear();
        // Origin and destination share one list, and nothing here stops the user from choosing the
        // same place for both.
        for (const OperationLocation &l : locations()) ComboItems::addRaw(c, l.name(), QVariant(qlonglong(l.id())));
    }
    selectId(m_origin, m_originId);
    selectId(m_destination, m_destinationId);
}

QCoro::Task<> DriverTaskFormPage::save()
{
    // Ignores a further click while a save is marked as running, so the same task is not posted
    // twice.
    if (m_saving) co_return;
    const QString content = m_content->toPlainText().trimmed();
    // Incomplete input ends the save without a message. The driver is not tested because a task
    // may be assigned without one.
    if (!m_vehicleId || !m_originId || !m_destinationId || content.isEmpty()) co_return;
    // Both fields are read before either result is tested, so the price is read even when the trip
    // count gives nothing.
    const std::optional<double> trips = m_trips->read();
    const std::optional<double> price = m_price->read();
    if (!trips || !price) co_return;
    Json body = Json::object();
    body["vehicleId"] = *m_vehicleId;
    // No driver is sent as an explicit JSON null; the key is present in every request.
    body["driverId"] = m_driverId ? Json(*m_driverId) : Json();
    body["originLocationId"] = *m_originId;
    body["destinationLocationId"] = *m_destinationId;
    body["workContent"] = toStd(content);
    body["unitPrice"] = *price;
    // The field yields a double, and the cast makes the JSON number an integer: 10.0 is sent as
    // 10.
    body["plannedTrips"] = qint64(*trips);

    co_await submitForm(this, m_saving, m_save, QStringLiteral("正在指派"), QStringLiteral("确认指派任务"), m_api,
                        kTasksPath, std::move(body));
}

// Preselects a category, then a partner from that category's site, before the widgets are built.
// As in the task form, the area filter affects only the preselected category; the combo lists
// every approved one.
VehicleFormPage::VehicleFormPage(ApiClient *api, FieldOperationsOverview overview, std::optional<qint64> areaFilter,
                                 QWidget *parent)
    : QWidget(parent), m_api(api), m_overview(std::move(overview))
{
    setObjectName(QStringLiteral("vehicleFormPage"));
    for (const VehicleCategoryView &c : m_overview.vehicleCategories()) {
        if (c.status() == QLatin1String("APPROVED") && passesArea(areaFilter, c.siteId())) {
            m_categoryId = c.id();
            break;
        }
    }
    // Depends on m_categoryId being set above, since partners() takes its site from the category.
    const QList<FleetPartnerView> choice = partners();
    if (!choice.isEmpty()) m_partnerId = choice.first().id();

    m_save = button(QStringLiteral("保存车辆"), ButtonVariant::Filled, QStringLiteral("vehicleSaveButton"));
    QVBoxLayout *column = formFrame(this, QStringLiteral("登记车辆"), QStringLiteral("外租方先登记本方车辆、型号和编号"), m_save);

    m_owner = new SegmentedButton;
    m_owner->setObjectName(QStringLiteral("vehicleOwner"));
    m_owner->addSegment(QStringLiteral("INTERNAL"), QStringLiteral("自有车辆"));
    m_owner->addSegment(QStringLiteral("EXTERNAL"), QStringLiteral("外租车辆"));
    m_owner->setSelected(m_ownerType);
    column->addWidget(m_owner);

    m_partner = combo(QStringLiteral("vehiclePartner"));
    m_partnerBlock = fieldBlock(QStringLiteral("外租方 *"), m_partner);
    // Hidden at the start because m_ownerType begins as INTERNAL; the owner handler below shows it
    // for EXTERNAL.
    m_partnerBlock->setVisible(false);
    column->addWidget(m_partnerBlock);

    m_category = combo(QStringLiteral("vehicleCategory"));
    for (const VehicleCategoryView &c : m_overview.vehicleCategories())
        if (c.status() == QLatin1String("APPROVED")) ComboItems::addRaw(m_category, withSite(c.siteName(), c.name()), QVariant(qlonglong(c.id())));
    selectId(m_category, m_categoryId);
    column->addWidget(fieldBlock(QStringLiteral("车辆类型 *"), m_category));

    m_number = new QLineEdit;
    m_number->setObjectName(QStringLiteral("vehicleNo"));
    QWidget *numberBlock = fieldBlock(QStringLiteral("车辆编号 *"), m_number);
    // save() finds this label by its object name, so the name here and the one in save() must stay
    // the same.
    QLabel *numberError = pagekit::text({}, 12, 400, Theme::Error, QStringLiteral("vehicleNoError"));
    numberError->setWordWrap(true);
    numberError->hide();
    numberBlock->layout()->addWidget(numberError);
    // textEdited is emitted for typing but not for setText, so the message goes away once the user
    // starts correcting the number.
    connect(m_number, &QLineEdit::textEdited, numberError, &QWidget::hide);
    column->addWidget(numberBlock);
    m_model = new QLineEdit;
    m_model->setObjectName(QStringLiteral("vehicleModel"));
    column->addWidget(fieldBlock(QStringLiteral("品牌与型号"), m_model));
    column->addStretch(1);

    fillPartners();
    connect(m_owner, &SegmentedButton::selectionChanged, this, [this](const QString &value) {
        // Switching to INTERNAL hides the partner but keeps m_partnerId, so switching back
        // restores the choice. save() leaves the id out for own vehicles.
        m_ownerType = value;
        m_partnerBlock->setVisible(value == QLatin1String("EXTERNAL"));
    });
    connect(m_category, &QComboBox::activated, this, [this] {
        // The new category may belong to another site, so the partner goes back to the first one
        // of that site before the combo is refilled.
        m_categoryId = comboId(m_category);
        const QList<FleetPartnerView> choice = partners();
        m_partnerId = choice.isEmpty() ? std::nullopt : std::optional<qint64>(choice.first().id());
        fillPartners();
    });
    connect(m_partner, &QComboBox::activated, this, [this] { m_partnerId = comboId(m_partner); });
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save()); });
}

std::optional<VehicleCategoryView> VehicleFormPage::category() const
{
    return findById(m_overview.vehicleCategories(), m_categoryId);
}

// The vehicle takes its site from the category; the form has no site field of its own.
std::optional<qint64> VehicleFormPage::siteId() const
{
    const std::optional<VehicleCategoryView> c = category();
    return c ? c->siteId() : std::nullopt;
}

QList<FleetPartnerView> VehicleFormPage::partners() const
{
    return onSite(m_overview.fleetPartners(), siteId());
}

// Refills from the current category's site and reselects m_partnerId, which the caller must
// already have updated.
void VehicleFormPage::fillPartners()
{
    m_partner->clear();
    for (const FleetPartnerView &p : partners()) ComboItems::addRaw(m_partner, withSite(p.siteName(), p.name()), QVariant(qlonglong(p.id())));
    selectId(m_partner, m_partnerId);
}

// Follows the same path as the task form: guard, checks, body, submitForm. A vehicle number
// containing "|" is the one refusal here that shows a message.
QCoro::Task<> VehicleFormPage::save()
{
    if (m_saving) co_return;
    // Trimmed once here, so the empty test, the separator test and the request all use the same
    // text.
    const QString number = m_number->text().trimmed();
    if (!m_categoryId || number.isEmpty()) co_return;
    // "|" separates the pieces of the haul QR code: such a vehicle could never haul.
    if (number.contains(QLatin1Char('|'))) {
        // The label was added to the number block's layout, which makes it a descendant of this
        // page and so reachable by findChild.
        if (auto *error = findChild<Text *>(QStringLiteral("vehicleNoError"))) {
            error->setText(TemplateText::fill(
                QStringLiteral("车辆编号“%1”含有“|”，无法生成运载二维码，请联系调度修改车辆编号"), number));
            error->show();
        }
        co_return;
    }
    const bool external = m_ownerType == QLatin1String("EXTERNAL");
    const std::optional<qint64> site = siteId();
    Json body = Json::object();
    body["siteId"] = site ? Json(*site) : Json();
    body["ownerType"] = toStd(m_ownerType);
    // The owner type decides, not the stored id: an own vehicle sends null even if a partner was
    // chosen earlier.
    body["partnerId"] = external && m_partnerId ? Json(*m_partnerId) : Json();
    body["categoryId"] = *m_categoryId;
    body["vehicleNo"] = toStd(number);
    // The model is optional, and a blank field is sent as an empty string instead of null.
    body["modelName"] = toStd(m_model->text().trimmed());

    co_await submitForm(this, m_saving, m_save, QStringLiteral("正在保存"), QStringLiteral("保存车辆"), m_api,
                        kVehiclesPath, std::move(body));
}

} // namespace tavik::detail
