#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

namespace tavik::testing {

// The organisation's location tree: GET /api/v1/organization/locations/tree answers
// {"nodes": [...]} with the nodes as set, for a signed-in caller.
class TestBackendLocations {
public:
    static QString treePath() { return QStringLiteral("/api/v1/organization/locations/tree"); }

    TestBackendLocations(TestBackend &backend, const TestBackendAuth &auth);
    TestBackendLocations(const TestBackendLocations &) = delete;
    TestBackendLocations &operator=(const TestBackendLocations &) = delete;

    void setNodes(const Json &nodes) { m_nodes = nodes; }
    const Json &nodes() const { return m_nodes; }
    // The name of a node; empty when there is none of that id.
    QString nameOf(qint64 id) const;
    // A node as the backend writes it; capabilities name the purposes that hold true.
    static Json node(qint64 id, qint64 siteId, const QString &name, const QString &displayPath,
                     const QStringList &capabilities, bool accessible = true, bool active = true);
    // A few sites with places for fixed equipment, mobile machinery and attendance.
    void addSampleLocations();

private:
    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    Json m_nodes = Json::array();
};

} // namespace tavik::testing
