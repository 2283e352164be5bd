#pragma once

#include "support/sample_assets.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace tavik::testing {

// Warehouse orders over the sample data: the dashboard, the order list, new orders (one per
// "clientRequestId"), corrections, approval, rejection, execution and withdrawal. Only the
// execution changes stock and writes ledger rows, once per order; an action in the wrong state
// is answered with 409 and a message. A super administrator sees both sites, everyone else the
// site of the account. Registered after the asset reads, it takes over the order list.
class TestBackendWarehouseOrders {
public:
    TestBackendWarehouseOrders(TestBackend &backend, const TestBackendAuth &auth, const SampleAssets &data);
    TestBackendWarehouseOrders(const TestBackendWarehouseOrders &) = delete;
    TestBackendWarehouseOrders &operator=(const TestBackendWarehouseOrders &) = delete;

    // State for tests.
    Json &orders() { return m_orders; }
    const Json &ledger() const { return m_ledger; }
    std::optional<Json> order(qint64 id) const;
    double stockQuantity(qint64 warehouseId, qint64 materialId) const;
    // Replaces the orders (for lists of a chosen shape).
    void setOrders(Json orders) { m_orders = std::move(orders); }
    // A purchase inbound order of arrived goods into a warehouse ("items": "materialId" and
    // "quantity"), waiting for approval; none when the warehouse or a material is unknown.
    std::optional<Json> addPurchaseInbound(qint64 warehouseId, const Json &items, qint64 requesterId, const QString &remark);
    // Approves an order in full and executes it (sample orders that are done already).
    bool settle(qint64 id, qint64 executorId);
    // The number of a maintenance order by id (none: no such order), for the orders that ask
    // for its parts; without it the number is made from the id.
    void setMaintenanceOrderNumbers(std::function<std::optional<std::string>(qint64)> numberOf)
    {
        m_maintenanceOrderNumbers = std::move(numberOf);
    }
    // Called with an order whenever a write changed its status.
    void setStatusListener(std::function<void(const Json &order)> listener) { m_statusListener = std::move(listener); }

private:
    struct Caller {
        qint64 id = 0;
        QString name;
        std::optional<qint64> scope; // none: every site
    };
    std::optional<Caller> caller(const TestRequest &request) const;
    // An account acting on every site.
    Caller callerOf(qint64 accountId) const;

    TestResponse dashboard(const TestRequest &request) const;
    TestResponse list(const TestRequest &request) const;
    TestResponse create(const TestRequest &request);
    TestResponse action(const TestRequest &request);
    TestResponse act(Json &order, const QString &verb, const Json &body, const Caller &who);
    // Files a new order of the caller; the refusal when the body is not acceptable.
    TestResponse file(const Json &body, const Caller &who);

    // Builds an order from a request body; an error reply when the body is not acceptable or names
    // a warehouse outside `scope` (a site; none: every site).
    std::optional<TestResponse> fillOrder(Json &order, const Json &body, std::optional<qint64> scope) const;
    TestResponse approve(Json &order, const Json &body);
    TestResponse execute(Json &order, const Caller &who);
    Json *findOrder(qint64 id, const Caller &who);
    Json *stockRow(qint64 warehouseId, qint64 materialId);

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    Json m_orders = Json::array();
    Json m_stock = Json::array();
    Json m_materials = Json::array();
    Json m_warehouses = Json::array();
    Json m_equipment = Json::array();
    Json m_ledger = Json::array();
    QHash<QString, qint64> m_byClientRequestId;
    std::function<void(const Json &)> m_statusListener;
    std::function<std::optional<std::string>(qint64)> m_maintenanceOrderNumbers;
    qint64 m_nextOrderId = 4100;
    qint64 m_nextLineId = 4800;
    qint64 m_nextLedgerId = 1000; // above the stock module's sample movements
};

} // namespace tavik::testing
