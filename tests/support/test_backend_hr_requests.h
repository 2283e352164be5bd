#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"

#include <QList>

namespace tavik::testing {

// The HR approval records of the workforce sample data and their writes:
// - the overview's "hrRequests": requests of all six types in the three statuses (one filed by
//   lead01 for itself, one filed by lead01 for somebody else, four waiting for lead01) and every
//   request recorded since. Each account reads its own requests (filed by it or about it); an
//   approver ("hr.request.approve", "hr.payroll.approve") also those of its data areas. The
//   dashboard's "pendingHrRequests" counts the pending ones the caller may decide;
//   extra attendance (a night shift ending after midnight, a record without times) and payroll
//   (every wage mode, a deduction) beside the workforce lists;
// - POST …/hr/requests, …/hr/attendance/corrections, …/hr/payroll/adjustments and
//   …/hr/salary-plans: each recorded as a pending request of the caller;
// - POST …/hr/requests/{id}/decision: "approved" and "comment"; 409 once decided, 403 for a
//   request the caller filed, is the subject of, or lacks the required approval right for.
// Registered after TestBackendWorkforce, so its lists come first in the overview.
class TestBackendHrRequests {
public:
    TestBackendHrRequests(TestBackend &backend, const TestBackendAuth &auth, TestBackendFieldOperations &fieldOps);
    TestBackendHrRequests(const TestBackendHrRequests &) = delete;
    TestBackendHrRequests &operator=(const TestBackendHrRequests &) = delete;

    QList<Json> &requests() { return m_requests; }
    static Json sampleRequests();
    static Json extraAttendance();
    static Json extraPayroll();

private:
    TestResponse record(const TestRequest &request, const QString &type);
    TestResponse decide(const TestRequest &request);
    bool visibleTo(const Json &request, qint64 accountId) const;
    // Whether the account may read this pay record: its own, or as a leader of its areas.
    // Whether the account may file about `subjectId`: a super administrator may; others hold one
    // of `keys` (none asked when empty) and reach the person's site.
    bool reachesPerson(qint64 accountId, qint64 subjectId, const QStringList &keys) const;
    bool readsPayOf(qint64 accountId, const Json &pay) const;
    // Why the account may not decide the request (empty when it may).
    QString refusal(const Json &request, qint64 accountId) const;

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    QList<Json> m_requests;
    qint64 m_nextId = 7600;
};

} // namespace tavik::testing
