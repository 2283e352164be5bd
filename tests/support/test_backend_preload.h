#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>

namespace tavik::testing {

// The reads of the offline preload with sample data: the module lists, the offline packages and
// the details the preload expands them into. The list sizes are settable and by default larger
// than the preload's count limits (45 report instances, 35 smart tables with 45 sheets each,
// 85 production scopes of which the first covers all scopes).
class TestBackendPreload {
public:
    struct Sizes {
        int equipment = 25;
        int warehouses = 2;
        int reportInstances = 45;
        int smartTables = 35;
        int sheets = 45;
        int productionScopes = 85;
    };

    TestBackendPreload(TestBackend &backend, const TestBackendAuth &auth);
    TestBackendPreload(const TestBackendPreload &) = delete;
    TestBackendPreload &operator=(const TestBackendPreload &) = delete;

    Sizes &sizes() { return m_sizes; }
    // Replaces the reply of one path (query ignored), e.g. to make it fail or change its data.
    void setReply(const QString &path, const TestResponse &response) { m_overrides.insert(path, response); }
    void clearReplies() { m_overrides.clear(); }

    // The sample lists.
    Json equipmentPackage() const;
    Json procurementRequests() const;

private:
    TestResponse reply(const TestRequest &request) const;
    Json replyFor(const TestRequest &request) const;

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    Sizes m_sizes;
    QHash<QString, TestResponse> m_overrides;
};

} // namespace tavik::testing
