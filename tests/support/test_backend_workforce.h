#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace tavik::testing {

// The workforce sample data and the attendance endpoints:
// - GET …/hr/team-personnel/offline-package: a day and a night team with their members,
//   today's and past attendance, work history and some payroll (only with "hr.team.view").
// - GET …/hr/attendance/qr-dashboard: the caller's flags, assignment, random check, pending
//   confirmations (site leader) and today's scans.
// - POST …/hr/attendance/qr-sessions, …/qr-scans and …/qr-scans/decision. A scan is judged by
//   this backend's clock against the stored session: its token, the rotation of the current or
//   previous 30-second bucket, the session's expiry, and the scanner's team and shift.
// - The overview's attendance and payroll lists (with the caller's own records).
class TestBackendWorkforce {
public:
    static constexpr qint64 SiteId = 1;
    static constexpr qint64 OtherSiteId = 3;
    static constexpr qint64 LeadId = 41;       // lead01, Chinese site leader
    static constexpr qint64 SupervisorId = 42; // super01, local supervisor
    static constexpr qint64 WorkerId = 43;     // worker01, local member
    static constexpr qint64 DayTeamId = 901;
    static constexpr qint64 NightTeamId = 902;
    static constexpr qint64 LocationId = 101; // a place with the attendance capability

    TestBackendWorkforce(TestBackend &backend, TestBackendAuth &auth, TestBackendFieldOperations &fieldOps);
    TestBackendWorkforce(const TestBackendWorkforce &) = delete;
    TestBackendWorkforce &operator=(const TestBackendWorkforce &) = delete;

    // lead01, super01 and worker01.
    static void addSampleAccounts(TestBackendAuth &auth);

    // The backend's clock in milliseconds since the epoch (the system clock by default).
    void setClock(std::function<qint64()> nowMillis) { m_now = std::move(nowMillis); }

    Json dashboard(qint64 accountId) const;
    // Replaces the dashboard of an account (null: computed again).
    void setDashboard(qint64 accountId, const Json &dashboard);
    static Json teamPackage();
    // The identity block of a sample person (null for an unknown id).
    static Json identityOf(qint64 userId);
    static Json attendance();
    static Json payroll();

    // Pending scans waiting for the site leader (ids in order).
    QList<qint64> pendingScanIds() const;
    const QHash<QString, Json> &sessions() const { return m_sessions; }
    // Every scan taken, with "status".
    const QList<Json> &scans() const { return m_scans; }

private:
    TestResponse createSession(const TestRequest &request);
    TestResponse takeScan(const TestRequest &request);
    TestResponse decide(const TestRequest &request);
    qint64 nowMillis() const { return m_now(); }

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    std::function<qint64()> m_now;
    QHash<qint64, Json> m_dashboardOverrides;
    QHash<QString, Json> m_sessions; // by clientSessionId, with "issuerId" and "receivedAtMillis"
    QList<Json> m_scans;             // with "id", "accountId", "issuerId", "status"
    qint64 m_nextId = 7000;
};

} // namespace tavik::testing
