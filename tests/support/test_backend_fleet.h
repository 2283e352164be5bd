#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"

namespace tavik::testing {

// The writes of the driver and logistics terminals, applied to the records that the overview
// shows (the fleet records of TestBackendFieldOperations), and the sample logistics orders:
// - POST driver-tasks, vehicles, fleet-partners, vehicle-categories,
//   vehicle-categories/{id}/decision, logistics-orders and logistics-orders/{id}/action under
//   "/api/v1/field-operations".
// - The dispatcher account dispatch01 with the dispatch, vehicle, category and logistics keys.
class TestBackendFleet {
public:
    static constexpr qint64 DispatcherId = 25;

    TestBackendFleet(TestBackend &backend, TestBackendAuth &auth, TestBackendFieldOperations &fieldOps);
    TestBackendFleet(const TestBackendFleet &) = delete;
    TestBackendFleet &operator=(const TestBackendFleet &) = delete;

    static void addSampleAccounts(TestBackendAuth &auth);
    static Json logisticsOrders();

    // Replaces the logistics orders of the overview.
    void setLogisticsOrders(const Json &orders) { m_orders = orders; }

private:
    TestResponse handleCreate(const TestRequest &request);
    TestResponse handleDecision(const TestRequest &request);
    TestResponse handleLogisticsAction(const TestRequest &request);

    TestBackendAuth &m_auth;
    TestBackendFieldOperations &m_fieldOps; // holds the vehicles, partners, categories and tasks
    Json m_orders;
};

} // namespace tavik::testing
