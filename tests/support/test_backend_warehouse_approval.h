#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QString>

#include <vector>

namespace tavik::testing {

// The warehouse side requests with their two-person review:
// - GET/POST /api/v1/warehouse/snack-allowances and …/supplier-applications: holders of the
//   approve right see every request, everyone else their own; a new one is "PENDING_APPROVAL".
// - POST …/{id}/review with "approved" and "reason": 403 without the right or for one's own
//   request, 409 when already decided, 400 for a rejection without a reason, 404 unknown id.
// Sample requests in every status, most filed by people outside the sample accounts, one by
// store01 (id 3).
class TestBackendWarehouseApproval {
public:
    static constexpr qint64 StoreKeeperId = 3;

    TestBackendWarehouseApproval(TestBackend &backend, const TestBackendAuth &auth);
    TestBackendWarehouseApproval(const TestBackendWarehouseApproval &) = delete;
    TestBackendWarehouseApproval &operator=(const TestBackendWarehouseApproval &) = delete;

    void addSampleData();
    std::vector<Json> &allowances() { return m_allowances; }
    std::vector<Json> &suppliers() { return m_suppliers; }

private:
    struct Kind {
        QString path;
        QString right;
        std::vector<Json> *store;
    };

    const TestAccount *caller(const TestRequest &request) const;
    TestResponse list(const TestRequest &request, const Kind &kind) const;
    TestResponse createAllowance(const TestRequest &request);
    TestResponse createSupplier(const TestRequest &request);
    TestResponse review(const TestRequest &request, const Kind &kind);

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    std::vector<Json> m_allowances;
    std::vector<Json> m_suppliers;
    qint64 m_nextId = 8100;
};

} // namespace tavik::testing
