/*
 * Answers two GET routes, the health probe without a login and the offline manifest for
 * authenticated requests, from values that setters can change between requests.
 */
#include "support/test_backend_system.h"

#include "core/time/iso_time.h"

namespace tavik::testing {

TestBackendSystem::TestBackendSystem(TestBackend &backend, const TestBackendAuth &auth)
    : m_backend(backend), m_auth(auth)
{
    m_versions = Json{{"LOCATION", "1"}, {"EQUIPMENT", "1"}, {"MAINTENANCE", "1"}, {"WAREHOUSE", "1"},
                      {"PROCUREMENT", "1"}, {"WORKFEED", "1"}, {"COMMUNICATION", "1"}, {"REPORT", "1"}};
    m_backend.route("GET", QStringLiteral("/actuator/health"), [this](const TestRequest &) {
        // A status below 300 reads "UP" and any other "DOWN", so 200 gives "UP" and 503 gives
        // "DOWN".
        return TestResponse::json(m_healthStatus, Json{{"status", m_healthStatus < 300 ? "UP" : "DOWN"}});
    });
    m_backend.route("GET", QStringLiteral("/api/v1/offline/manifest"), [this](const TestRequest &request) {
        if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
        Json reply = Json::object();
        reply["generatedAt"] = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc()));
        reply["versions"] = m_versions;
        return TestResponse::json(200, reply);
    });
}

} // namespace tavik::testing
