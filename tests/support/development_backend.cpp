#include "support/development_backend.h"

#include "support/test_backend_accounts.h"
#include "support/test_backend_admin.h"
#include "support/test_backend_archive_media.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_collection.h"
#include "support/test_backend_data_center.h"
#include "support/test_backend_equipment.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_fleet.h"
#include "support/test_backend_home.h"
#include "support/test_backend_hr_requests.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_localization.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_maintenance.h"
#include "support/test_backend_preload.h"
#include "support/test_backend_procurement.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_reports.h"
#include "support/test_backend_security.h"
#include "support/test_backend_settings.h"
#include "support/test_backend_stock.h"
#include "support/test_backend_support.h"
#include "support/test_backend_warehouse_approval.h"
#include "support/test_backend_warehouse_orders.h"
#include "support/test_backend_work_feed.h"
#include "support/test_backend_workforce.h"
#include "support/write_rights.h"

namespace tavik::testing {

DevelopmentBackend::DevelopmentBackend(TestBackend &backend, TestBackendAuth &auth)
{
    // Whoever is not signed in sends small bodies only.
    backend.setUnsignedBodyLimit(TestBackend::UnsignedBodyLimit);
    m_preload = std::make_unique<TestBackendPreload>(backend, auth);
    // After the preload: its sample replies take over those paths.
    m_assets = std::make_unique<TestBackendAssets>(backend, auth);
    // Applications and archive requests over the sample archive, whose reads stay with the assets.
    m_procurement = std::make_unique<TestBackendProcurement>(backend, auth,
                                                             TestBackendProcurement::Options{.archiveReads = false});
    SampleAssets &data = m_assets->data();
    m_procurement->useArchives(data.materials(std::nullopt), data.equipmentList(std::nullopt));
    m_procurement->useWarehouses(data.warehouses(std::nullopt));
    m_procurement->useRequests(data.procurementRequests(std::nullopt)); // the ones other pages open
    m_procurement->addSampleOrders(1); // admin buys several of them
    m_localization = std::make_unique<TestBackendLocalization>(backend, auth);
    m_locations = std::make_unique<TestBackendLocations>(backend, auth);
    m_locations->addSampleLocations();
    m_queue = std::make_unique<TestBackendQueue>(backend, auth);
    m_settings = std::make_unique<TestBackendSettings>(backend, auth);
    // No mail goes out here: the e-mail code of a registration comes back as its development code.
    m_settings->setReturnDebugCode(true);
    m_fieldOperations = std::make_unique<TestBackendFieldOperations>(backend, auth);
    TestBackendFieldOperations::addSampleAccounts(auth);
    m_fieldOperations->addSampleWorkspaces();
    m_fleet = std::make_unique<TestBackendFleet>(backend, auth, *m_fieldOperations);
    TestBackendFleet::addSampleAccounts(auth);
    TestBackendWorkforce::addSampleAccounts(auth);
    m_workforce = std::make_unique<TestBackendWorkforce>(backend, auth, *m_fieldOperations);
    // After the workforce lists.
    m_hrRequests = std::make_unique<TestBackendHrRequests>(backend, auth, *m_fieldOperations);
    TestBackendAdmin::addSampleAccount(auth);
    m_admin = std::make_unique<TestBackendAdmin>(backend, auth);
    m_admin->addSampleData();
    // Every account, also one created at run time, is administrable there.
    m_admin->setListsEveryAccount(true);
    // After the preload: its report routes give way to these.
    m_reports = std::make_unique<TestBackendReports>(backend, auth);
    m_equipment = std::make_unique<TestBackendEquipment>(backend, auth, *m_assets);
    m_warehouseOrders = std::make_unique<TestBackendWarehouseOrders>(backend, auth, data);
    // Parts asked for a maintenance order carry its number.
    m_warehouseOrders->setMaintenanceOrderNumbers([&data](qint64 id) -> std::optional<std::string> {
        const std::optional<Json> order = data.maintenanceOrder(id, std::nullopt);
        if (!order) return std::nullopt;
        return order->value("orderNo", std::string());
    });
    // Arrived goods go into stock through a purchase inbound order, whose execution completes
    // the procurement request.
    TestBackendWarehouseOrders *warehouse = m_warehouseOrders.get();
    TestBackendProcurement *procurement = m_procurement.get();
    m_procurement->setInboundOrders([warehouse](qint64 warehouseId, const Json &items, qint64 actorId, const QString &remark) {
        return warehouse->addPurchaseInbound(warehouseId, items, actorId, remark);
    });
    m_warehouseOrders->setStatusListener([procurement](const Json &order) { procurement->inboundOrderChanged(order); });
    m_procurement->linkSampleInbounds(
        [warehouse](qint64 orderId) { warehouse->settle(orderId, TestBackendWarehouseApproval::StoreKeeperId); });
    // After the preload's placeholders.
    m_warehouseApproval = std::make_unique<TestBackendWarehouseApproval>(backend, auth);
    m_warehouseApproval->addSampleData();
    m_hse = std::make_unique<TestBackendHse>(backend, auth);
    m_hse->addSampleData(*m_locations);
    // The administrator of the samples may do everything on the HSE page too.
    m_hse->setCapabilities(1, {QStringLiteral("canCreate"), QStringLiteral("canSiteConfirm"), QStringLiteral("canPublish"),
                               QStringLiteral("canLift"), QStringLiteral("canCancel"), QStringLiteral("canAcknowledge")});
    m_security = std::make_unique<TestBackendSecurity>(backend, auth);
    m_security->addSampleData();
    m_security->useLocations(m_locations.get());
    // The administrator of the samples may do everything on the security page too.
    m_security->setCapabilities(1, {QStringLiteral("canRaiseAlarm"), QStringLiteral("canAcceptAlarm"),
                                    QStringLiteral("canBroadcastArea"), QStringLiteral("canBroadcastCompany"),
                                    QStringLiteral("canResolveAlarm"), QStringLiteral("canConfigurePatrol"),
                                    QStringLiteral("canScanPatrol")});
    m_siteServices = std::make_unique<TestBackendSupport>(backend, auth, *m_fieldOperations);
    m_siteServices->addSampleData();
    // After the assets: takes over the order paths.
    m_maintenance = std::make_unique<TestBackendMaintenance>(backend, auth, *m_assets);
    m_locations->setNodes(TestBackendMaintenance::withEquipmentLocations(m_locations->nodes(), data));
    TestBackendWorkFeed::addSampleAccount(auth);
    m_workFeed = std::make_unique<TestBackendWorkFeed>(backend, auth);
    // After the preload: its placeholder scope, workspace and market replies give way to these.
    m_dataCenter = std::make_unique<TestBackendDataCenter>(backend, auth);
    m_accounts = std::make_unique<TestBackendAccounts>(backend, auth);
    m_accounts->feedRegistrationsFrom(m_settings.get());
    TestBackendAccounts *accounts = m_accounts.get();
    m_settings->setRegistrationDecided([accounts](qint64 id) { return accounts->registrationDecided(id); });
    m_accounts->addSampleData();
    // Keys the administration can grant beside its modules' and the roles': those applications
    // offer, those every write asks for and those the areas check themselves.
    for (const Json &p : m_accounts->offeredPermissions)
        m_admin->knownPermissions.append(toQString(p.value("code", std::string())));
    for (const WriteRights::Rule &rule : WriteRights::rules()) m_admin->knownPermissions.append(rule.keys);
    m_admin->knownPermissions.append({QStringLiteral("approval.center.approve"), QStringLiteral("support.complaint.manage"),
                                      QStringLiteral("support.meal.plan.manage"), QStringLiteral("translation.correction.approve"),
                                      QStringLiteral("maintenance.order.edit_all"), QStringLiteral("procurement.request.edit_all"),
                                      QStringLiteral("warehouse.order.edit_all"), QStringLiteral("hr.payroll.approve")});
    m_stock = std::make_unique<TestBackendStock>(backend, auth, data, m_warehouseOrders.get());
    m_home = std::make_unique<TestBackendHome>(backend, auth, true); // the production-worker dashboard
    // After the equipment writes.
    m_archiveMedia = std::make_unique<TestBackendArchiveMedia>(backend, auth, *m_assets, m_queue.get());
    // After the data center: takes over its form creation and keeps it through the data center.
    m_collection = std::make_unique<TestBackendCollection>(backend, auth, *m_fieldOperations, m_dataCenter.get());
    // A data-center form's submission also becomes a raw row of its smart table.
    TestBackendDataCenter *dataCenter = m_dataCenter.get();
    m_collection->setSubmissionListener(
        [dataCenter](qint64 formId, const Json &body) { dataCenter->recordFormSubmission(formId, body); });
    // Every write is checked against the caller's permission keys before its route runs.
    m_rights = std::make_unique<WriteRights>(backend, auth);
    m_rights->setRecords([this, &auth](const QString &record, qint64 id) { return recordExists(auth, m_assets->data(), record, id); });
}

bool DevelopmentBackend::recordExists(const TestBackendAuth &auth, const SampleAssets &data, const QString &record, qint64 id) const
{
    const auto inList = [id](const Json &list, const char *key = "id") {
        for (const Json &e : list)
            if (e.is_object() && e.value(key, Json()) == Json(id)) return true;
        return false;
    };
    if (record == QLatin1String("account")) return auth.account(id) != nullptr;
    // Whom an HR request is about: an account or a member of the workforce lists.
    if (record == QLatin1String("person")) return auth.account(id) != nullptr || TestBackendWorkforce::identityOf(id).is_object();
    if (record == QLatin1String("site")) {
        for (const TestAccount &a : auth.accounts())
            if (a.siteId == id) return true;
        return inList(m_locations->nodes(), "siteId") || inList(data.warehouses(std::nullopt), "siteId");
    }
    if (record == QLatin1String("orgUnit")) {
        const Json options = TestBackendSettings::sampleRegistrationOptions();
        return inList(options.value("organizations", Json::array())) || inList(options.value("sites", Json::array()), "orgUnitId") ||
               inList(m_admin->organizations);
    }
    if (record == QLatin1String("location")) return TestBackendHse::knownPlace(id, m_locations.get());
    if (record == QLatin1String("fieldLocation")) return inList(TestBackendFieldOperations::locations());
    if (record == QLatin1String("equipment")) return inList(data.equipmentList(std::nullopt));
    if (record == QLatin1String("material")) return inList(data.materials(std::nullopt));
    if (record == QLatin1String("warehouse")) return inList(data.warehouses(std::nullopt));
    if (record == QLatin1String("vehicle")) return m_fieldOperations->fleetRecord("vehicles", id) != nullptr;
    if (record == QLatin1String("fleetPartner")) return m_fieldOperations->fleetRecord("fleetPartners", id) != nullptr;
    if (record == QLatin1String("vehicleCategory")) return m_fieldOperations->fleetRecord("vehicleCategories", id) != nullptr;
    if (record == QLatin1String("driverTask")) return m_fieldOperations->fleetRecord("driverTasks", id) != nullptr;
    qWarning("DevelopmentBackend: no records of kind %s", qPrintable(record));
    return false;
}

DevelopmentBackend::~DevelopmentBackend() = default;

} // namespace tavik::testing
