#pragma once

#include "support/test_backend.h"
#include "support/write_values.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace tavik::testing {

class TestBackendAuth;

// Who may write what on the development backend: each write path with the permission keys that
// allow it (any one of them). A signed-in caller without one is answered 403 before the route
// runs, so the record stays as it was; a write the table does not list is refused the same way;
// an unreadable JSON body is answered 400. Rights come from
// the account's permission snapshot, the one the client is given. Then the body's values are
// checked (WriteValues): a value outside its set is answered 400.
class WriteRights {
public:
    struct Rule {
        QByteArray method;
        QString pattern; // a path, "{id}" for a number, "{name}" for one segment
        QStringList keys; // any one of them; empty: every signed-in account
        QRegularExpression expression;
    };

    // Installs the check as the write guard of `backend` (both must outlive this object).
    WriteRights(TestBackend &backend, const TestBackendAuth &auth);
    WriteRights(const WriteRights &) = delete;
    WriteRights &operator=(const WriteRights &) = delete;

    // Whether the account's permission snapshot names it a super administrator.
    static bool superAdministrator(const TestBackendAuth &auth, qint64 accountId);
    // Whether the account's permission snapshot grants the key (a super administrator holds all).
    static bool holds(const TestBackendAuth &auth, qint64 accountId, const QString &key);
    // Whether the account may act on a record of `ownerId` under `key`: a super administrator
    // may; otherwise the key must be granted, and its data scopes must reach the owner (its own
    // records with "SELF", anyone's with a wider scope).
    static bool reachesOwner(const TestBackendAuth &auth, qint64 accountId, const QString &key, qint64 ownerId);
    // The refusal of a write the account may not make.
    static TestResponse forbidden();
    // The refusal of a write the table does not list (refused by default).
    static TestResponse unlisted();
    // 403 in the backend's error form, unless the account holds one of `keys`.
    static std::optional<TestResponse> require(const TestBackendAuth &auth, qint64 accountId, const QStringList &keys);

    // Every write path of the development backend with its keys.
    static const QList<Rule> &rules();
    // The rule of a request, or null when the path is not a listed write.
    static const Rule *ruleFor(const TestRequest &request);

    std::optional<TestResponse> check(const TestRequest &request) const;
    // Which records exist, for the id members of writes (none set: ids are only bounded).
    void setRecords(WriteValues::RecordLookup records) { m_records = std::move(records); }

private:
    std::optional<TestResponse> rightsCheck(const TestRequest &request, qint64 user, const std::optional<Json> &body) const;

    const TestBackendAuth &m_auth;
    WriteValues::RecordLookup m_records;
};

} // namespace tavik::testing
