#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace tavik::testing {

class TestBackendLocations;

// Blast notices of the HSE centre:
// - GET /api/v1/hse/overview: the notices, the caller's capabilities and the two counters.
// - POST /api/v1/hse/blast-notices (a new DRAFT), …/{id}/actions (SITE_CONFIRM, PUBLISH, LIFT,
//   CANCEL, each by its capability and from its status, a note required) and
//   …/{id}/acknowledge (ACTIVE notices only, once per account).
// - GET /api/v1/hse/active-restrictions: the ACTIVE notices.
// Writes are taken once per "clientRequestId"; a repeat answers like the first.
class TestBackendHse {
public:
    static constexpr qint64 HseManagerId = 71; // hse01: every HSE capability
    static constexpr qint64 SecurityManagerId = 72; // secmgr01
    static constexpr qint64 GuardId = 73;      // guard01
    static constexpr qint64 CookId = 74;       // cook01
    static constexpr qint64 MineSiteId = 3;
    static constexpr qint64 PlantSiteId = 1;

    TestBackendHse(TestBackend &backend, TestBackendAuth &auth);
    TestBackendHse(const TestBackendHse &) = delete;
    TestBackendHse &operator=(const TestBackendHse &) = delete;

    // hse01, secmgr01, guard01 and cook01, each with the two sites as data areas.
    static void addSampleAccounts(TestBackendAuth &auth);
    // Places of the two sites for blast restrictions, assembly points and alarms.
    static void addSampleLocations(TestBackendLocations &locations);
    // The name of a place: the node's of `tree`, else one of those places', else "地点 {id}".
    // Whether a place of that id exists (in `tree` or among the sample places).
    static bool knownPlace(qint64 id, const TestBackendLocations *tree);
    static QString placeName(qint64 id, const TestBackendLocations *tree = nullptr);
    // One notice in every status.
    void addSampleNotices();
    // The accounts, places and notices above, for the development backend; new notices name
    // their places as `locations` does.
    void addSampleData(TestBackendLocations &locations);

    // Capabilities by account: the keys of the overview's "capabilities" that are true.
    void setCapabilities(qint64 accountId, const QStringList &keys) { m_capabilities[accountId] = keys; }
    // The notices as stored (with "acknowledgedBy", a list of account ids, beside the record).
    const QList<Json> &notices() const { return m_notices; }
    void addNotice(const Json &notice) { m_notices.append(notice); }
    Json overview(qint64 accountId) const;
    // Clock of the created notices and actions (milliseconds since the epoch); the real time unless set.
    void setClock(std::function<qint64()> nowMillis) { m_nowMillis = std::move(nowMillis); }
    // Off: a repeated "clientRequestId" is applied again, as by a backend that ignores it.
    void setRepeatsByRequestId(bool on) { m_repeatsById = on; }

private:
    TestResponse create(const TestRequest &request);
    TestResponse act(const TestRequest &request);
    Json *noticeById(qint64 id);
    QString nowIso() const;
    QString nameOf(qint64 accountId) const;

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    QList<Json> m_notices;
    QHash<qint64, QStringList> m_capabilities;
    QHash<QString, Json> m_repliesById;
    bool m_repeatsById = true;
    std::function<qint64()> m_nowMillis;
    const TestBackendLocations *m_locations = nullptr;
    qint64 m_nextId = 8000;
};

} // namespace tavik::testing
