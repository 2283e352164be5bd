#pragma once

#include "support/test_backend.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_auth.h"

#include <QSet>

#include <optional>

namespace tavik::testing {

// The writes of the equipment archive over the asset sample data: archive categories, other
// names, relations, operating hours and record updates. Registered after TestBackendAssets.
class TestBackendEquipment {
public:
    TestBackendEquipment(TestBackend &backend, const TestBackendAuth &auth, TestBackendAssets &assets);
    TestBackendEquipment(const TestBackendEquipment &) = delete;
    TestBackendEquipment &operator=(const TestBackendEquipment &) = delete;

private:
    std::optional<qint64> siteOf(const TestRequest &request) const;
    TestResponse addCategory(const TestRequest &request);
    TestResponse updateCategory(const TestRequest &request);
    // POST /api/v1/equipment/{id}/{aliases|relations|operating-records|update}
    TestResponse equipmentWrite(const TestRequest &request);
    TestResponse addAlias(Json &record, const Json &body);
    TestResponse addRelation(qint64 equipmentId, const Json &body);
    TestResponse recordHours(Json &record, const Json &body);
    TestResponse update(Json &record, const Json &body);

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    TestBackendAssets &m_assets;
    qint64 m_nextCategoryId = 700;
    qint64 m_nextAliasId = 9000;
    QSet<QString> m_hourEvents; // clientEventId of every operating record taken
};

} // namespace tavik::testing
