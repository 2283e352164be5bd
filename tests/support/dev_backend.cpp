#include "support/dev_backend.h"

#include "support/test_backend.h"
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
#include "support/test_backend_hr_requests.h"
#include "support/test_backend_home.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_preload.h"
#include "support/test_backend_procurement.h"
#include "support/test_backend_localization.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_maintenance.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_reports.h"
#include "support/test_backend_security.h"
#include "support/test_backend_settings.h"
#include "support/test_backend_stock.h"
#include "support/test_backend_support.h"
#include "support/test_backend_system.h"
#include "support/test_backend_warehouse_orders.h"
#include "support/test_backend_warehouse_approval.h"
#include "support/test_backend_workforce.h"
#include "support/test_backend_work_feed.h"

namespace tavik::testing {

DevBackend::DevBackend()
{
    auth = std::make_unique<TestBackendAuth>(backend);
    auth->addSampleAccounts();
    system = std::make_unique<TestBackendSystem>(backend, *auth);
    preload = std::make_unique<TestBackendPreload>(backend, *auth);
    assets = std::make_unique<TestBackendAssets>(backend, *auth); // after the preload: its sample replies take over those paths
    // Applications and archive requests over the sample archive, whose reads stay with the assets.
    procurement = std::make_unique<TestBackendProcurement>(backend, *auth, TestBackendProcurement::Options{.archiveReads = false});
    procurement->useArchives(assets->data().materials(std::nullopt), assets->data().equipmentList(std::nullopt));
    procurement->useWarehouses(assets->data().warehouses(std::nullopt));
    procurement->useRequests(assets->data().procurementRequests(std::nullopt)); // the ones other pages open
    procurement->addSampleOrders(1); // admin buys several of them
    localization = std::make_unique<TestBackendLocalization>(backend, *auth);
    locations = std::make_unique<TestBackendLocations>(backend, *auth);
    locations->addSampleLocations();
    queue = std::make_unique<TestBackendQueue>(backend, *auth);
    settings = std::make_unique<TestBackendSettings>(backend, *auth);
    fieldOperations = std::make_unique<TestBackendFieldOperations>(backend, *auth);
    TestBackendFieldOperations::addSampleAccounts(*auth);
    fieldOperations->addSampleWorkspaces();
    fleet = std::make_unique<TestBackendFleet>(backend, *auth, *fieldOperations);
    TestBackendFleet::addSampleAccounts(*auth);
    TestBackendWorkforce::addSampleAccounts(*auth);
    workforce = std::make_unique<TestBackendWorkforce>(backend, *auth, *fieldOperations);
    hrRequests = std::make_unique<TestBackendHrRequests>(backend, *auth, *fieldOperations); // after the workforce lists
    TestBackendAdmin::addSampleAccount(*auth);
    admin = std::make_unique<TestBackendAdmin>(backend, *auth);
    admin->addSampleData();
    // After the preload: its report routes give way to these.
    reports = std::make_unique<TestBackendReports>(backend, *auth);
    equipment = std::make_unique<TestBackendEquipment>(backend, *auth, *assets);
    warehouseOrders = std::make_unique<TestBackendWarehouseOrders>(backend, *auth, assets->data());
    warehouseApproval = std::make_unique<TestBackendWarehouseApproval>(backend, *auth); // after the preload's placeholders
    warehouseApproval->addSampleData();
    hse = std::make_unique<TestBackendHse>(backend, *auth);
    hse->addSampleData(*locations);
    security = std::make_unique<TestBackendSecurity>(backend, *auth);
    security->addSampleData();
    siteServices = std::make_unique<TestBackendSupport>(backend, *auth, *fieldOperations);
    siteServices->addSampleData();
    maintenance = std::make_unique<TestBackendMaintenance>(backend, *auth, *assets); // after the assets: takes over the order paths
    locations->setNodes(TestBackendMaintenance::withEquipmentLocations(locations->nodes(), assets->data()));
    TestBackendWorkFeed::addSampleAccount(*auth);
    workFeed = std::make_unique<TestBackendWorkFeed>(backend, *auth);
    // After the preload: its placeholder scope, workspace and market replies give way to these.
    dataCenter = std::make_unique<TestBackendDataCenter>(backend, *auth);
    accounts = std::make_unique<TestBackendAccounts>(backend, *auth);
    accounts->feedRegistrationsFrom(settings.get());
    accounts->addSampleData();
    stock = std::make_unique<TestBackendStock>(backend, *auth, assets->data(), warehouseOrders.get());
    home = std::make_unique<TestBackendHome>(backend, *auth, true); // the procurement and production-worker dashboards
    archiveMedia = std::make_unique<TestBackendArchiveMedia>(backend, *auth, *assets, queue.get()); // after the equipment writes
    // After the data center: takes over its form creation and keeps it through the data center.
    collection = std::make_unique<TestBackendCollection>(backend, *auth, *fieldOperations, dataCenter.get());
    // A data-center form's submission also becomes a raw row of its smart table.
    collection->setSubmissionListener(
        [dc = dataCenter.get()](qint64 formId, const tavik::Json &body) { dc->recordFormSubmission(formId, body); });
}

DevBackend::~DevBackend() = default;

} // namespace tavik::testing
