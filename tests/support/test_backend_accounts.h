#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QSet>

namespace tavik::testing {

class TestBackendSettings;

// The account centre's endpoints: the user administration under /api/v1/admin/users, with state
// in memory. Every call needs a signed-in caller; user management needs "system.user.manage".
class TestBackendAccounts {
public:
    TestBackendAccounts(TestBackend &backend, TestBackendAuth &auth);
    TestBackendAccounts(const TestBackendAccounts &) = delete;
    TestBackendAccounts &operator=(const TestBackendAccounts &) = delete;

    // Users of every role and origin, one inactive, one without e-mail and phone, and a super
    // administrator; the accounts of `auth` are listed too.
    void addSampleData();

    // The list as sent, free for tests to set.
    Json users = Json::array();
    // Permission applications: the options' permissions and scopes (each permission's
    // "alreadyGranted" is computed per caller) and every application with its "applicantId".
    Json offeredPermissions = Json::array();
    Json dataScopes = Json::array();
    Json applications = Json::array();

    // A user object as the list sends it.
    static Json user(qint64 id, const QString &employeeNo, const QString &name, const QString &role,
                     const QString &origin, bool active = true, bool superAdmin = false);

    // Pending registrations (with "id"); those sent to the self-registration endpoint of
    // `settings` are listed after them, with the ids it gave them. Decided ones leave the list.
    // A created user and an approved registration can sign in with their password; deactivation
    // and a password reset take effect at the sign-in too; the final approval of an application
    // grants its permissions.
    Json registrations = Json::array();
    void feedRegistrationsFrom(const TestBackendSettings *settings) { m_settings = settings; }
    bool registrationDecided(qint64 id) const { return m_decidedRegistrations.contains(id); }
    QList<Json> registrationDecisions; // the decision bodies received
    // Devices per account id.
    QHash<qint64, Json> devices;

    // Adds an application at a stage for an applicant account.
    Json &addApplication(qint64 applicantId, const QString &status, const QStringList &codes, const QString &reason);
    // Three pending registrations (one asking for legacy modules) and four devices per account.
    void addSampleRegistrationsAndDevices();
    // The four reads of the operation history, answering `history` (keys "maintenance",
    // "warehouse", "procurement", "material"). Not registered by default: the development
    // backend's own modules serve these paths.
    Json history = Json::object();
    void routeHistory();
    // Records of `userId` and of another requester in every list.
    void addSampleHistory(qint64 userId);
    // The sample offer: permissions over four modules, two sensitive; six scopes.
    void addOffer();

private:
    TestResponse handleRegistrations(const TestRequest &request);
    TestResponse handleDevices(const TestRequest &request);
    Json pendingRegistrations() const;
    TestResponse handleApplications(const TestRequest &request);
    TestResponse handleActionable(const TestRequest &request);
    Json permissionByCode(const QString &code) const;
    // Whether applications may ask for the key: one of the offer (any role's key without one).
    bool offersPermission(const QString &code) const;
    TestResponse handleUsers(const TestRequest &request);
    bool canManage(qint64 callerId) const;
    const TestAccount *account(qint64 id) const;
    // A new user id, never one of a listed user, an account or an application.
    qint64 newUserId();
    bool employeeTaken(const QString &employeeNo) const;
    // A pending registration as filed (with the password of a self-registration); empty when unknown.
    Json registrationById(qint64 id) const;
    // A sign-in for a listed user, with exactly the rights of its role and of `moreRoles`.
    void openAccount(const Json &listed, const QString &password, const QStringList &moreRoles = {});

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    qint64 m_nextId = 5000;
    const TestBackendSettings *m_settings = nullptr;
    QSet<qint64> m_decidedRegistrations;
};

} // namespace tavik::testing
