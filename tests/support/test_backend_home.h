#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QString>

namespace tavik::testing {

// Sample replies of the home page's overview, its dashboards and the global search:
// - GET /api/v1/maintenance-orders/task-hall, …/mine, …/completed
// - GET /api/v1/warehouse/dashboard, /api/v1/warehouse/orders
// - GET /api/v1/procurement/dashboard, /api/v1/procurement/requests
// - GET /api/v1/field-operations/overview (its dashboard counters)
// - GET /api/v1/hse/active-restrictions (two restrictions sharing a location)
// - GET /api/v1/reports/production-worker-dashboard?siteId=&domain= (by site and domain)
// - GET /api/v1/equipment?keyword=, /api/v1/warehouse/materials?keyword= (matched by name and code)
// With `onlyUnserved`, just the production-worker dashboard, which no other module of the
// development backend answers.
class TestBackendHome {
public:
    static constexpr qint64 WorkerId = 2; // maint01, requester of the sample orders

    TestBackendHome(TestBackend &backend, TestBackendAuth &auth, bool onlyUnserved = false);
    TestBackendHome(const TestBackendHome &) = delete;
    TestBackendHome &operator=(const TestBackendHome &) = delete;

    // Replaces the reply of a path (without query); keyword searches still filter a list.
    void setReply(const QString &path, const Json &reply) { m_replies[path] = reply; }
    const Json &reply(const QString &path) const { return m_replies[path]; }

    // Sample records, also used by other tests.
    static Json maintenanceOrder(qint64 id, const QString &orderNo, const QString &title, const QString &status,
                                 const QString &equipmentName = {});
    static Json warehouseOrder(qint64 id, const QString &orderNo, const QString &status, qint64 requesterId,
                               const QString &requesterName, const QString &remark, const QStringList &materials);
    static Json procurementRequest(qint64 id, const QString &requestNo, const QString &status, qint64 requesterId,
                                   const QString &requesterName, const QString &reason, const QStringList &materials);
    static Json restriction(qint64 id, const QStringList &locations, const std::optional<QString> &warningEndAt);
    static Json productionDashboard(qint64 siteId, const QString &domain);

private:
    TestResponse serve(const TestRequest &request) const;

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    mutable QHash<QString, Json> m_replies;
};

} // namespace tavik::testing
