#pragma once

#include "support/test_backend.h"

#include <memory>

namespace tavik::testing {

class TestBackendAuth;
class TestBackendAccounts;
class TestBackendAdmin;
class TestBackendArchiveMedia;
class TestBackendAssets;
class TestBackendCollection;
class TestBackendDataCenter;
class TestBackendEquipment;
class TestBackendFieldOperations;
class TestBackendFleet;
class TestBackendHome;
class TestBackendHrRequests;
class TestBackendHse;
class TestBackendLocalization;
class TestBackendLocations;
class TestBackendMaintenance;
class TestBackendPreload;
class TestBackendProcurement;
class TestBackendQueue;
class TestBackendReports;
class TestBackendSecurity;
class TestBackendSettings;
class TestBackendStock;
class TestBackendSupport;
class TestBackendWarehouseApproval;
class TestBackendWarehouseOrders;
class TestBackendWorkFeed;
class TestBackendWorkforce;
class WriteRights;
class SampleAssets;

// Every area's endpoints, sample accounts and sample data on one backend: what ./scripts/run
// serves. `auth` holds the basic sample accounts already and a TestBackendSystem is registered;
// both outlive this object.
class DevelopmentBackend {
public:
    DevelopmentBackend(TestBackend &backend, TestBackendAuth &auth);
    ~DevelopmentBackend();
    DevelopmentBackend(const DevelopmentBackend &) = delete;
    DevelopmentBackend &operator=(const DevelopmentBackend &) = delete;

    TestBackendFieldOperations &fieldOperations() { return *m_fieldOperations; }
    TestBackendWarehouseOrders &warehouseOrders() { return *m_warehouseOrders; }
    TestBackendWorkforce &workforce() { return *m_workforce; }
    TestBackendHrRequests &hrRequests() { return *m_hrRequests; }
    TestBackendSecurity &security() { return *m_security; }
    TestBackendSupport &siteServices() { return *m_siteServices; }
    TestBackendFleet &fleet() { return *m_fleet; }
    TestBackendMaintenance &maintenance() { return *m_maintenance; }
    TestBackendProcurement &procurement() { return *m_procurement; }
    TestBackendAdmin &admin() { return *m_admin; }
    // The catch-all of writes no area serves (a signed-in write there is refused before it).
    TestBackendQueue &queue() { return *m_queue; }

private:
    // Whether a record of that kind has this id, for the id members of writes.
    bool recordExists(const TestBackendAuth &auth, const SampleAssets &data, const QString &record, qint64 id) const;

    // In the order of construction: later ones take over paths of earlier ones.
    std::unique_ptr<TestBackendPreload> m_preload;
    std::unique_ptr<TestBackendAssets> m_assets;
    std::unique_ptr<TestBackendProcurement> m_procurement;
    std::unique_ptr<TestBackendLocalization> m_localization;
    std::unique_ptr<TestBackendLocations> m_locations;
    std::unique_ptr<TestBackendQueue> m_queue;
    std::unique_ptr<TestBackendSettings> m_settings;
    std::unique_ptr<TestBackendFieldOperations> m_fieldOperations;
    std::unique_ptr<TestBackendFleet> m_fleet;
    std::unique_ptr<TestBackendWorkforce> m_workforce;
    std::unique_ptr<TestBackendHrRequests> m_hrRequests;
    std::unique_ptr<TestBackendAdmin> m_admin;
    std::unique_ptr<TestBackendReports> m_reports;
    std::unique_ptr<TestBackendEquipment> m_equipment;
    std::unique_ptr<TestBackendWarehouseOrders> m_warehouseOrders;
    std::unique_ptr<TestBackendWarehouseApproval> m_warehouseApproval;
    std::unique_ptr<TestBackendHse> m_hse;
    std::unique_ptr<TestBackendSecurity> m_security;
    std::unique_ptr<TestBackendSupport> m_siteServices;
    std::unique_ptr<TestBackendMaintenance> m_maintenance;
    std::unique_ptr<TestBackendWorkFeed> m_workFeed;
    std::unique_ptr<TestBackendDataCenter> m_dataCenter;
    std::unique_ptr<TestBackendAccounts> m_accounts;
    std::unique_ptr<TestBackendStock> m_stock;
    std::unique_ptr<TestBackendHome> m_home;
    std::unique_ptr<TestBackendArchiveMedia> m_archiveMedia;
    std::unique_ptr<TestBackendCollection> m_collection;
    std::unique_ptr<WriteRights> m_rights;
};

} // namespace tavik::testing
