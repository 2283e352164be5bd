/*
 * Groups one TestBackend, held by value, with an owning pointer for each area class declared here.
 * The members are public, so a test reaches the backend or a single area directly. Their order
 * matters: C++ builds members from the top down and destroys them from the bottom up, so the
 * backend exists before the first area and goes after the last.
 */
#pragma once

// The development backend's routes and sample data, for the standalone program and for tests
// that look at every screen with the same data.
#include "support/test_backend.h"

#include <memory>

namespace tavik::testing {

// Declarations are enough for the pointers below; code that calls into an area includes that
// area's own header.
class TestBackendAuth;
class TestBackendSystem;
class TestBackendPreload;
class TestBackendAssets;
class TestBackendProcurement;
class TestBackendLocalization;
class TestBackendLocations;
class TestBackendQueue;
class TestBackendSettings;
class TestBackendFieldOperations;
class TestBackendFleet;
class TestBackendWorkforce;
class TestBackendHrRequests;
class TestBackendAdmin;
class TestBackendReports;
class TestBackendEquipment;
class TestBackendWarehouseOrders;
class TestBackendWarehouseApproval;
class TestBackendHse;
class TestBackendSecurity;
class TestBackendSupport;
class TestBackendMaintenance;
class TestBackendWorkFeed;
class TestBackendDataCenter;
class TestBackendAccounts;
class TestBackendStock;
class TestBackendHome;
class TestBackendArchiveMedia;
class TestBackendCollection;

class DevBackend {
public:
    DevBackend();
    // Has to be defined where the area classes are complete, because unique_ptr cannot delete an
    // incomplete type.
    ~DevBackend();
    // Copying is ruled out: the areas have one owner each.
    DevBackend(const DevBackend &) = delete;
    DevBackend &operator=(const DevBackend &) = delete;

    // Stays the first member, so that it is destroyed after everything declared below it.
    TestBackend backend;
    std::unique_ptr<TestBackendAuth> auth;
    std::unique_ptr<TestBackendSystem> system;
    std::unique_ptr<TestBackendPreload> preload;
    std::unique_ptr<TestBackendAssets> assets;
    std::unique_ptr<TestBackendProcurement> procurement;
    std::unique_ptr<TestBackendLocalization> localization;
    std::unique_ptr<TestBackendLocations> locations;
    std::unique_ptr<TestBackendQueue> queue;
    std::unique_ptr<TestBackendSettings> settings;
    std::unique_ptr<TestBackendFieldOperations> fieldOperations;
    std::unique_ptr<TestBackendFleet> fleet;
    std::unique_ptr<TestBackendWorkforce> workforce;
    std::unique_ptr<TestBackendHrRequests> hrRequests;
    std::unique_ptr<TestBackendAdmin> admin;
    std::unique_ptr<TestBackendReports> reports;
    std::unique_ptr<TestBackendEquipment> equipment;
    std::unique_ptr<TestBackendWarehouseOrders> warehouseOrders;
    std::unique_ptr<TestBackendWarehouseApproval> warehouseApproval;
    std::unique_ptr<TestBackendHse> hse;
    std::unique_ptr<TestBackendSecurity> security;
    // The one member whose name differs from its class: TestBackendSupport is reached as
    // siteServices.
    std::unique_ptr<TestBackendSupport> siteServices;
    std::unique_ptr<TestBackendMaintenance> maintenance;
    std::unique_ptr<TestBackendWorkFeed> workFeed;
    std::unique_ptr<TestBackendDataCenter> dataCenter;
    std::unique_ptr<TestBackendAccounts> accounts;
    std::unique_ptr<TestBackendStock> stock;
    std::unique_ptr<TestBackendHome> home;
    std::unique_ptr<TestBackendArchiveMedia> archiveMedia;
    std::unique_ptr<TestBackendCollection> collection;
};

} // namespace tavik::testing
