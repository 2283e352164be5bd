#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

namespace tavik::testing {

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

    // A user object as the list sends it.
    static Json user(qint64 id, const QString &employeeNo, const QString &name, const QString &role,
                     const QString &origin, bool active = true, bool superAdmin = false);

private:
    TestResponse handleUsers(const TestRequest &request);
    bool canManage(qint64 callerId) const;
    const TestAccount *account(qint64 id) const;

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    qint64 m_nextId = 5000;
};

} // namespace tavik::testing
