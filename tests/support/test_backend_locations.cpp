/*
 * Serves the location tree from a JSON array that tests and other test backends fill, and builds
 * nodes in the shape the client reads. The route reads the array at request time, so nodes set
 * after construction are served too.
 */
#include "support/test_backend_locations.h"

namespace tavik::testing {

TestBackendLocations::TestBackendLocations(TestBackend &backend, const TestBackendAuth &auth)
    : m_backend(backend), m_auth(auth)
{
    m_backend.route("GET", treePath(), [this](const TestRequest &request) {
        if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
        return TestResponse::json(200, Json{{"nodes", m_nodes}});
    });
}

QString TestBackendLocations::nameOf(qint64 id) const
{
    // The first node with the id and a text name wins; one whose name is not text is passed over.
    for (const Json &n : m_nodes)
        if (n.value("id", Json()) == Json(id) && n.value("name", Json()).is_string()) return toQString(n["name"].get<std::string>());
    return {};
}

Json TestBackendLocations::node(qint64 id, qint64 siteId, const QString &name, const QString &displayPath,
                                const QStringList &capabilities, bool accessible, bool active)
{
    Json caps = Json::object();
    // Only granted purposes are written, as true; a purpose not listed is absent, not false.
    for (const QString &capability : capabilities) caps[toStd(capability)] = true;
    Json n = Json::object();
    n["id"] = id;
    n["siteId"] = siteId;
    n["name"] = toStd(name);
    n["displayPath"] = toStd(displayPath);
    n["type"] = "AREA";
    n["accessible"] = accessible;
    n["active"] = active;
    n["capabilities"] = caps;
    return n;
}

void TestBackendLocations::addSampleLocations()
{
    // The two lists differ in one purpose: fixed equipment can be placed at the first kind of
    // place, mobile machinery at the second.
    const QStringList fixed{QStringLiteral("equipment"), QStringLiteral("attendance")};
    const QStringList mobile{QStringLiteral("mobileMachinery"), QStringLiteral("attendance")};
    m_nodes.push_back(node(101, 1, QStringLiteral("粗碎站"), QStringLiteral("一号选矿厂 / 破碎车间 / 粗碎站"), fixed));
    m_nodes.push_back(node(102, 1, QStringLiteral("球磨区"), QStringLiteral("一号选矿厂 / 磨浮车间 / 球磨区"), fixed));
    m_nodes.push_back(node(103, 1, QStringLiteral("采场平台"), QStringLiteral("一号选矿厂 / 采场 / 平台"), mobile));
    m_nodes.push_back(node(201, 2, QStringLiteral("成品仓"), QStringLiteral("二号选矿厂 / 成品仓"), fixed));
}

} // namespace tavik::testing
