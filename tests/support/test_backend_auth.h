#pragma once

#include "support/test_backend.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

namespace tavik::testing {

// An account of the test backend.
struct TestAccount {
    qint64 id = 0;
    qint64 siteId = 1;
    QString siteName = QStringLiteral("一号选矿厂");
    QString employeeNo;
    QString password;
    QString displayName;
    QString role = QStringLiteral("EMPLOYEE"); // backend role code
    QString emailAddress;
    QString phoneNumber;
    bool superAdmin = false;
    qint64 permissionVersion = 1;
    QString companyName = QStringLiteral("塔维克矿业");
    QStringList roleNames;
    QStringList modules;
    // The effective permission codes, each with the data scopes below: the keys set for the
    // account itself, the keys of its granted roles and its personal grants, less its denies.
    // Kept by TestBackendAuth; set it before addAccount() for the account's own keys.
    QStringList permissions;
    QStringList dataScopes = {QStringLiteral("SELF")};
    QList<QPair<qint64, QString>> dataAreas; // site id and name; empty: the account's own site
    bool requiresEmailCode = false; // a new device needs an e-mail code
    bool active = true;             // a deactivated account cannot sign in
    QStringList grantedRoles;       // role codes whose keys and modules the account holds
    QStringList allowed;            // personal grants (ALLOW)
    QStringList denied;             // personal denies (DENY), stronger than any grant
    QStringList ownPermissions;     // the keys and modules set for the account itself: what
    QStringList ownModules;         // `permissions` and `modules` hold when it is added
};

// What a role gives its holders.
struct TestRole {
    QString code;
    QString name;
    QStringList permissions;
    QStringList modules;
    QStringList dataScopes;
};

// Sign-in, token renewal, sign-out, password change and the permission snapshot, with state
// in memory. Other endpoint sets use authenticate() to check the bearer token.
class TestBackendAuth {
public:
    // Registers the endpoints on `backend` (which must outlive this object).
    explicit TestBackendAuth(TestBackend &backend);
    ~TestBackendAuth();
    TestBackendAuth(const TestBackendAuth &) = delete;
    TestBackendAuth &operator=(const TestBackendAuth &) = delete;

    void addAccount(const TestAccount &account);
    const QList<TestAccount> &accounts() const { return m_accounts; }
    // The account of an id, or null.
    const TestAccount *account(qint64 id) const { return accountById(id); }
    // Adds the development accounts (see dev_backend_main.cpp for the list printed to users).
    void addSampleAccounts();
    // The one telephone number of a development account (empty: none), shown on every page that
    // shows the person: account, user management, contacts, team personnel, alarms.
    static QString samplePhoneNumber(qint64 accountId);

    // The account id of a valid bearer token, or none.
    std::optional<qint64> authenticate(const TestRequest &request) const;
    // 401 reply for a request without a valid token.
    static TestResponse unauthorized();

    // Tokens handed out by sign-in or renewal. The latest ones of an account:
    QString latestAccessToken(qint64 accountId) const;
    QString latestRefreshToken(qint64 accountId) const;
    // Every access token stops working (requests answer 401 until a renewal).
    void expireAccessTokens();
    // Every refresh token is refused (renewal answers 401).
    void revokeRefreshTokens();
    // How long an access token holds from its sign-in or renewal: the reply's "accessExpiresAt",
    // after which requests with it answer 401.
    static constexpr qint64 DefaultAccessLifetimeSeconds = 15 * 60;
    void setAccessLifetimeSeconds(qint64 seconds) { m_accessLifetime = seconds; }
    // The backend's clock as the tokens see it moves on by this much (tests skew it).
    void advanceClock(qint64 seconds) { m_clockSkew += seconds; }
    // Number of POST /api/v1/auth/refresh calls that reached the handler.
    int refreshCalls() const { return m_refreshCalls; }

    // The e-mail code that the device-code endpoint "sends".
    void setEmailCode(const QString &code) { m_emailCode = code; }
    QString emailCode() const { return m_emailCode; }

    // Expiry of the permission snapshots handed out: a fixed time, or now plus a lifetime.
    void setSnapshotExpiresAt(const QDateTime &time) { m_snapshotExpiresAt = time; }
    void setSnapshotLifetimeSeconds(qint64 seconds) { m_snapshotLifetime = seconds; }
    // A snapshot of another user id is handed out (the client must refuse it).
    void setSnapshotUserOverride(std::optional<qint64> userId) { m_snapshotUserOverride = userId; }
    void setCompanyName(qint64 accountId, const QString &name);
    // The account's grants change: snapshots from now on carry this version and a new hash, while
    // a user record handed out at an earlier sign-in keeps the version it had.
    void setPermissionVersion(qint64 accountId, qint64 version);
    // What an administrator changes of an account: a deactivated account cannot sign in, and
    // deactivation or a new password ends its sessions; granted keys show in the next snapshot
    // under a new permission version.
    void setActive(qint64 accountId, bool active);
    void setPassword(qint64 accountId, const QString &password);
    // Personal grants (ALLOW), as a final approval of an application gives them.
    void grantPermissions(qint64 accountId, const QStringList &keys);

    // Rights. An account's effective keys are its own keys, the keys of its granted roles and
    // its personal grants, less its denies; effectivePermissions() is the one place that says
    // so, and the snapshot, the sign-in and every permission check read it.
    QStringList effectivePermissions(qint64 accountId) const;
    static QStringList effectivePermissions(const TestAccount &account, const QHash<QString, TestRole> &roles);
    bool accountHas(qint64 accountId, const QString &key) const; // a super administrator has every key
    // What of `keys` and `scopes` the actor does not hold itself (the first such key or data
    // scope; empty when it holds them all). Nobody but a super administrator gives more than it
    // holds, directly or through an account, registration, application or delegation.
    QString beyondActor(qint64 actorId, const QStringList &keys, const QStringList &scopes = {}) const;
    // Whether a data scope is one the backend knows, and whether `held` reaches as far as `scope`.
    static bool knownDataScope(const QString &scope);
    static bool scopeReaches(const QStringList &held, const QString &scope);

    // The roles the backend gives, by code: the eight of the client's user administration and
    // those of the authorization administration. A changed role changes its holders' rights.
    static QHash<QString, TestRole> sampleRoles();
    const TestRole *role(const QString &code) const;
    void setRolePermissions(const QString &code, const QStringList &keys);
    // A new account with exactly the rights of `roleCode` (EMPLOYEE when unknown).
    TestAccount accountForRole(const QString &roleCode) const;
    // Changes of the authorization administration; each takes effect under a new permission
    // version.
    void grantRole(qint64 accountId, const QString &roleCode);
    void revokeRole(qint64 accountId, const QString &roleCode);
    void allowPermission(qint64 accountId, const QString &key);
    void denyPermission(qint64 accountId, const QString &key);
    void revokeOverride(qint64 accountId, const QString &key, bool deny);

    Json userJson(const TestAccount &account) const;
    Json snapshotJson(const TestAccount &account) const;

private:
    struct RefreshGrant {
        qint64 accountId = 0;
        QString deviceId;
        QString accessToken; // issued with it: a sign-out ends both
    };
    struct AccessGrant {
        qint64 accountId = 0;
        QDateTime expiresAt;
    };
    QDateTime tokenNow() const;

    TestResponse login(const TestRequest &request);
    TestResponse deviceCode(const TestRequest &request);
    TestResponse refresh(const TestRequest &request);
    TestResponse logout(const TestRequest &request);
    TestResponse changePassword(const TestRequest &request);
    TestResponse permissions(const TestRequest &request) const;

    TestAccount *accountByNo(const QString &employeeNo);
    TestAccount *accountById(qint64 id);
    const TestAccount *accountById(qint64 id) const;
    Json issueSession(const TestAccount &account, const QString &deviceId);
    void endSessions(qint64 accountId);
    // Recomputes the account's effective keys, modules and role names; with `bump` under a new
    // permission version.
    void refreshRights(TestAccount &account, bool bump = true);

    TestBackend &m_backend;
    QPointer<TestBackend> m_backendAlive{&m_backend};
    QList<TestAccount> m_accounts;
    QHash<QString, AccessGrant> m_accessTokens;
    qint64 m_accessLifetime = DefaultAccessLifetimeSeconds;
    qint64 m_clockSkew = 0;
    QHash<QString, RefreshGrant> m_refreshTokens;
    QHash<qint64, QString> m_latestAccess;
    QHash<qint64, QString> m_latestRefresh;
    QSet<QString> m_trustedDevices; // "<accountId>/<deviceId>"
    QString m_tokenTag; // random: a token of this backend is never valid on another one
    int m_tokenSerial = 0;
    int m_refreshCalls = 0;
    QString m_emailCode = QStringLiteral("246810");
    std::optional<QDateTime> m_snapshotExpiresAt;
    // A day, from the real time: tests that set the client's clock to a fixed hour of today
    // (10:00, 10:30) must find the snapshot valid whatever time of day they run at.
    qint64 m_snapshotLifetime = 24 * 3600;
    std::optional<qint64> m_snapshotUserOverride;
    QHash<QString, TestRole> m_roles = sampleRoles();
};

} // namespace tavik::testing
