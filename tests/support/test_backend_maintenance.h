#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_assets.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

namespace tavik::testing {

// Maintenance orders as a backend keeps them: the three hall lists and one order over the sample
// orders, changed in place, creation (deduplicated by "clientRequestId"), edits, the state
// machine (claim, accept, start, submit-completion, confirm; a wrong state answers 409),
// withdrawal, progress posts with likes (a toggle per user) and comments, and the automatic
// rules with their switch and immediate run. Every order answer is the whole order as the
// caller sees it. Register it after the assets module.
class TestBackendMaintenance {
public:
    TestBackendMaintenance(TestBackend &backend, const TestBackendAuth &auth, TestBackendAssets &assets);
    TestBackendMaintenance(const TestBackendMaintenance &) = delete;
    TestBackendMaintenance &operator=(const TestBackendMaintenance &) = delete;

    // `nodes` of the location tree followed by a node for each place where a sample equipment
    // stands (not yet among them), so the order form's location picker lists it.
    static Json withEquipmentLocations(Json nodes, const SampleAssets &assets);

    // The stored order (raw, likes as the sample counts), none when unknown.
    std::optional<Json> order(qint64 id) const;
    // Replaces or adds an order (tests shape their own cases).
    void putOrder(const Json &order);
    // Removes every order (tests that count cards start from nothing).
    void clearOrders();
    const Json &rules() const { return m_rules; }
    void clearRules() { m_rules = Json::array(); }

private:
    struct Caller {
        qint64 id = 0;
        QString name;
        std::optional<qint64> scope; // none: every site
        bool superAdmin = false;
        QStringList permissions;
    };
    std::optional<Caller> caller(const TestRequest &request) const;
    Json present(const Json &order, const Caller &who) const;
    Json *find(qint64 id);
    TestResponse read(const TestRequest &request);
    TestResponse create(const TestRequest &request);
    TestResponse write(const TestRequest &request);
    TestResponse transition(Json &order, const QString &action, const Caller &who);
    TestResponse readRules(const TestRequest &request);
    TestResponse createRule(const TestRequest &request);
    TestResponse writeRule(const TestRequest &request);
    Json makeOrder(const Json &payload, const Caller &who, std::optional<qint64> siteId);

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    TestBackendAssets &m_assets;
    Json &m_orders; // the sample data's, so that every module reads the orders as they are now
    Json m_rules = Json::array();
    QHash<qint64, QSet<qint64>> m_likes; // post id -> user ids
    QHash<QString, Json> m_created;      // clientRequestId -> first answer
    qint64 m_nextOrderId = 3100;
    qint64 m_nextPostId = 3700;
    qint64 m_nextCommentId = 38000;
    qint64 m_nextRuleId = 410;
};

} // namespace tavik::testing
