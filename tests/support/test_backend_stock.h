#pragma once

#include "support/sample_assets.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QList>

namespace tavik::testing {

class TestBackendWarehouseOrders;

// Stock reads by warehouse and keyword (codes and names that contain it) and the inventory
// ledger with a movement of every type, also one of delta 0; an executed warehouse order adds
// its own ledger rows when the order backend is given. Registered after the asset reads, it
// takes over the stock path. For the material pages it also answers the relations of an archive
// (with added ones, shown on both sides), new aliases, and purchase prices of which the oldest
// lacks currency, supplier and order number.
class TestBackendStock {
public:
    TestBackendStock(TestBackend &backend, const TestBackendAuth &auth, SampleAssets &data,
                     const TestBackendWarehouseOrders *orders = nullptr);
    TestBackendStock(const TestBackendStock &) = delete;
    TestBackendStock &operator=(const TestBackendStock &) = delete;

    // State for tests: replace or edit the rows.
    Json &stock() { return m_stock; }
    Json &ledger() { return m_ledger; }
    // Prices answered for a material in place of the sample ones.
    QHash<qint64, Json> &prices() { return m_prices; }

private:
    TestResponse readStock(const TestRequest &request) const;
    TestResponse readLedger(const TestRequest &request) const;
    TestResponse readRelations(const TestRequest &request) const;
    TestResponse addRelation(const TestRequest &request);
    TestResponse addAlias(const TestRequest &request);
    TestResponse readPrices(const TestRequest &request) const;
    Json archiveRecord(qint64 materialId) const;

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    SampleAssets &m_data;
    const TestBackendWarehouseOrders *m_orders;
    Json m_stock = Json::array();
    Json m_ledger = Json::array();
    QHash<qint64, QList<qint64>> m_addedRelations;
    QHash<qint64, Json> m_prices;
};

} // namespace tavik::testing
