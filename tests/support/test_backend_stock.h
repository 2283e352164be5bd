#pragma once

#include "support/sample_assets.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"

namespace tavik::testing {

class TestBackendWarehouseOrders;

// Stock reads by warehouse and keyword (codes and names that contain it) and the inventory
// ledger with a movement of every type, also one of delta 0; an executed warehouse order adds
// its own ledger rows when the order backend is given. Registered after the asset reads, it
// takes over the stock path.
class TestBackendStock {
public:
    TestBackendStock(TestBackend &backend, const TestBackendAuth &auth, SampleAssets &data,
                     const TestBackendWarehouseOrders *orders = nullptr);
    TestBackendStock(const TestBackendStock &) = delete;
    TestBackendStock &operator=(const TestBackendStock &) = delete;

    // State for tests: replace or edit the rows.
    Json &stock() { return m_stock; }
    Json &ledger() { return m_ledger; }

private:
    TestResponse readStock(const TestRequest &request) const;
    TestResponse readLedger(const TestRequest &request) const;

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    SampleAssets &m_data;
    const TestBackendWarehouseOrders *m_orders;
    Json m_stock = Json::array();
    Json m_ledger = Json::array();
};

} // namespace tavik::testing
