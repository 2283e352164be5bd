#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavik::testing {

// Registration, release check, bug reports and translation corrections, with state in memory.
class TestBackendSettings {
public:
    TestBackendSettings(TestBackend &backend, const TestBackendAuth &auth);
    TestBackendSettings(const TestBackendSettings &) = delete;
    TestBackendSettings &operator=(const TestBackendSettings &) = delete;

    // Registration (unsigned).
    static Json sampleRegistrationOptions();
    void setRegistrationOptions(const Json &options) { m_registrationOptions = options; }
    // The e-mail code the backend "sends"; also handed back as "debugCode" when set.
    void setRegistrationCode(const QString &code) { m_registrationCode = code; }
    void setReturnDebugCode(bool on) { m_returnDebugCode = on; }
    // The applications, each with the "id" its reply named and only the members an application
    // has. At most MaxPendingRegistrations wait at once (those `decided` names are not waiting);
    // more are refused until some are decided.
    const QList<Json> &registrationApplications() const { return m_applications; }
    static constexpr qsizetype MaxPendingRegistrations = 50;
    void setRegistrationDecided(std::function<bool(qint64)> decided) { m_registrationDecided = std::move(decided); }

    // Release check: the reply of the release endpoint.
    void setReleaseReply(const Json &reply) { m_releaseReply = reply; }

    // Bug reports: every accepted report, in order (replays of a known clientRequestId are not
    // added again).
    struct BugReport {
        qint64 accountId = 0;
        Json body;
    };
    const QList<BugReport> &bugReports() const { return m_bugReports; }
    void addBugReport(qint64 accountId, const Json &body);
    // Refuse new bug reports with this status and message (none: accept).
    void refuseBugReports(std::optional<QPair<int, QString>> refusal) { m_bugRefusal = refusal; }

    // Translation corrections; a proposal of an account starts "PENDING". Approvers are the
    // accounts with "translation.correction.approve" or super administrators.
    struct Correction {
        qint64 id = 0;
        qint64 accountId = 0;
        Json json;
    };
    const QList<Correction> &corrections() const { return m_corrections; }
    qint64 addCorrection(qint64 accountId, const QString &locale, const QString &source, const QString &proposed,
                         const QString &reason = {});
    // Approved translations served by the overrides endpoint, per language code.
    QList<QPair<QString, QString>> approvedOverrides(const QString &locale) const;

private:
    TestResponse registrationOptions(const TestRequest &request) const;
    TestResponse registrationCode(const TestRequest &request);
    TestResponse registrationApply(const TestRequest &request);
    TestResponse release(const TestRequest &request) const;
    TestResponse bugReportsMine(const TestRequest &request) const;
    TestResponse bugReportCreate(const TestRequest &request);
    TestResponse correctionsMine(const TestRequest &request) const;
    TestResponse correctionsActionable(const TestRequest &request) const;
    TestResponse correctionCreate(const TestRequest &request);
    TestResponse correctionDecision(const TestRequest &request);
    TestResponse overrides(const TestRequest &request) const;
    const TestAccount *account(qint64 id) const;
    bool isApprover(qint64 accountId) const;

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    Json m_registrationOptions;
    QString m_registrationCode = QStringLiteral("135790");
    bool m_returnDebugCode = false;
    QList<Json> m_applications;
    Json m_releaseReply;
    QList<BugReport> m_bugReports;
    std::optional<QPair<int, QString>> m_bugRefusal;
    QList<Correction> m_corrections;
    qint64 m_nextId = 500;
    std::function<bool(qint64)> m_registrationDecided;
    qint64 m_nextRegistrationId = 9000; // above the administrators' sample registrations
};

} // namespace tavik::testing
