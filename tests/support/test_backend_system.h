#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

namespace tavik::testing {

// The health probe and the offline manifest.
class TestBackendSystem {
public:
    TestBackendSystem(TestBackend &backend, const TestBackendAuth &auth);
    TestBackendSystem(const TestBackendSystem &) = delete;
    TestBackendSystem &operator=(const TestBackendSystem &) = delete;

    // The module versions of the manifest ("versions": module code to version).
    void setModuleVersion(const QString &module, const Json &version) { m_versions[toStd(module)] = version; }
    void setVersions(const Json &versions) { m_versions = versions; }
    const Json &versions() const { return m_versions; }
    // The health probe's answer.
    void setHealthStatus(int status) { m_healthStatus = status; }

private:
    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    Json m_versions = Json::object();
    int m_healthStatus = 200;
};

} // namespace tavik::testing
