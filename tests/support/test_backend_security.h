#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavik::testing {

class TestBackendLocations;

// The security centre: alarms with responders and timelines, patrol checkpoints and scans.
// - GET /api/v1/security/overview: alarms, checkpoints, recent scans, the caller's capabilities
//   and the two counters.
// - POST /api/v1/security/alarms (a NEW alarm), …/alarms/{id}/actions (ACCEPT, AREA_BROADCAST,
//   COMPANY_BROADCAST, RESOLVE by capability; a note for all but ACCEPT),
//   …/patrol-checkpoints and …/patrol-scans (the checkpoint found by its qrToken).
// Writes with a "clientRequestId" are taken once; a repeat answers like the first.
// The accounts are those of TestBackendHse (guard01, secmgr01, hse01, cook01).
class TestBackendSecurity {
public:
    TestBackendSecurity(TestBackend &backend, TestBackendAuth &auth);
    TestBackendSecurity(const TestBackendSecurity &) = delete;
    TestBackendSecurity &operator=(const TestBackendSecurity &) = delete;

    // Alarms of each severity and status, checkpoints and scans (some made offline).
    void addSampleData();

    void setCapabilities(qint64 accountId, const QStringList &keys) { m_capabilities[accountId] = keys; }
    void addAlarm(const Json &alarm) { m_alarms.append(alarm); }
    void addCheckpoint(const Json &checkpoint) { m_checkpoints.append(checkpoint); }
    const QList<Json> &alarms() const { return m_alarms; }
    const QList<Json> &scans() const { return m_scans; }
    Json overview(qint64 accountId) const;
    void setClock(std::function<qint64()> nowMillis) { m_nowMillis = std::move(nowMillis); }
    // Off: a repeated "clientRequestId" is applied again, as by a backend that ignores it.
    void setRepeatsByRequestId(bool on) { m_repeatsById = on; }
    // New alarms and checkpoints name their places as this tree does.
    void useLocations(const TestBackendLocations *locations) { m_locations = locations; }

private:
    TestResponse raise(const TestRequest &request);
    TestResponse act(const TestRequest &request);
    TestResponse createCheckpoint(const TestRequest &request);
    TestResponse scan(const TestRequest &request);
    QString nowIso() const;
    // A new alarm or checkpoint id, never one of a stored record.
    qint64 newId();
    const TestAccount *account(qint64 id) const;

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    QList<Json> m_alarms;
    QList<Json> m_checkpoints; // with "requiresPhoto" and "siteId" beside the record
    QList<Json> m_scans;
    QHash<qint64, QStringList> m_capabilities;
    QHash<QString, Json> m_repliesById;
    bool m_repeatsById = true;
    std::function<qint64()> m_nowMillis;
    const TestBackendLocations *m_locations = nullptr;
    qint64 m_nextId = 9000;
};

} // namespace tavik::testing
