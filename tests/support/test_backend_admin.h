#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>

namespace tavik::testing {

// The authorization administration under /api/v1/admin/authorization: overview, modules,
// organisation tree, roles, users with their grants, audit log and delegations, with state in
// memory. Every call needs a signed-in caller; writes change the state and add an audit entry.
class TestBackendAdmin {
public:
    static QString base() { return QStringLiteral("/api/v1/admin/authorization"); }

    TestBackendAdmin(TestBackend &backend, TestBackendAuth &auth);
    TestBackendAdmin(const TestBackendAdmin &) = delete;
    TestBackendAdmin &operator=(const TestBackendAdmin &) = delete;

    // A company with two sites (one a mine), departments, workshops, teams and locations; modules
    // with sensitive and offline-capable permissions; roles with the built-in "SUPER_ADMIN";
    // about 15 users; about 60 audit entries; delegations in four statuses.
    void addSampleData();
    // The development account "useradmin01": user, role and permission rights, no super
    // administrator flag.
    static void addSampleAccount(TestBackendAuth &auth);
    static constexpr qint64 UserAdminId = 60;

    // The state, free for tests to set. `overview` replaces the computed counters when set.
    std::optional<Json> overview;
    Json organizations = Json::array();
    Json modules = Json::array();
    Json roles = Json::array();
    QHash<qint64, Json> roleDetails;  // role id -> {"permissions": [...]}
    Json users = Json::array();
    QHash<qint64, Json> userDetails;  // user id -> {"user", "roles", "overrides"}
    Json auditLogs = Json::array();
    Json delegations = Json::array();

    // A small organisation tree: company 1, a plant site 10 and a mine site 20 with a few nodes.
    void addTree();
    // A user and an empty detail of it.
    Json &addUser(qint64 id, const QString &name, const QString &employeeNo, bool active = true, bool superAdmin = false);
    // Every account of `auth`, also one made at run time (a created user, an approved
    // registration), is listed with the roles it holds, so the administration reaches it. Off by
    // default: tests set the list they need.
    void setListsEveryAccount(bool on) { m_listsEveryAccount = on; }
    // Permission keys known beside the modules' and the roles' (the applications' offer).
    QStringList knownPermissions;

private:
    TestResponse handle(const TestRequest &request);
    TestResponse organizationWrite(const QStringList &parts, const Json &body);
    TestResponse userWrite(const QStringList &parts, const Json &body, qint64 actorId);
    Json computedOverview() const;
    Json *findById(Json &list, qint64 id, const char *key = "id");
    void audit(qint64 actorId, const QString &action, const QString &objectType, const QString &objectId,
               bool success = true, const QString &failure = {});
    qint64 nextId();
    void listAccounts();
    static QStringList dataScopeCodes();
    bool knownPermission(const QString &key) const;
    bool knownOrganization(qint64 id) const;
    bool superAdministrator(qint64 userId) const;
    // Why the actor may not change the grants of `userId` this way (empty: it may). A widening
    // change gives the account `keys`: never on one's own account, and only keys the actor holds;
    // a super administrator's grants are changed by a super administrator only.
    QString grantRefusal(qint64 actorId, qint64 userId, const QStringList &keys, bool widening) const;
    // 400 for organisation ids at `key` (one id or a list) that name no node.
    std::optional<TestResponse> unknownOrganizations(const Json &body, const char *key) const;

    // The role code of an assignment and the permission code and effect of an override, so that
    // a revocation reaches the account's rights.
    QHash<qint64, QString> m_assignedRoles;
    QHash<qint64, QPair<QString, bool>> m_overrides; // override id -> (permission code, deny)

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    qint64 m_nextId = 1000;
    bool m_listsEveryAccount = false;
};

} // namespace tavik::testing
