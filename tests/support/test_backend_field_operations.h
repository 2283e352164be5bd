#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace tavik::testing {

// The field-operations sample data and the driver work mode's endpoints:
// - GET /api/v1/field-operations/overview: a dashboard and fifteen lists, filled by parts (each
//   feature area adds its own part in a file of its own); the fleet part is added here.
// - GET /api/v1/communication/contacts: people of every role and site.
// - GET /api/v1/field-operations/driver-workspace: the caller's sessions, events and wage.
// - POST driver-work-sessions, driver-work-sessions/end, driver-load-events, driver-haul-events,
//   driver-haul-events/verify and driver-tasks/{id}/action; events are taken once per
//   clientEventId (a repeat answers like the first). A verified haul counts a trip of its task
//   and of its driver's wage.
// The fleet records (vehicle categories, fleet partners, vehicles, driver tasks) are stored here
// once, the samples and what the terminals add (TestBackendFleet), so that every account reads
// and acts on the same record. Each account reads the tasks of its work: a dispatcher all, a
// driver its own and (with "driver.task.accept") the open ones, an excavator operator those under
// way; the dashboard counts what the caller reads.
class TestBackendFieldOperations {
public:
    // Fills the lists of the overview for the calling account.
    using OverviewPart = std::function<void(Json &overview, qint64 accountId)>;

    TestBackendFieldOperations(TestBackend &backend, TestBackendAuth &auth);
    TestBackendFieldOperations(const TestBackendFieldOperations &) = delete;
    TestBackendFieldOperations &operator=(const TestBackendFieldOperations &) = delete;

    // Ids of the sample accounts and records.
    static constexpr qint64 DriverId = 21;
    static constexpr qint64 SecondDriverId = 24;
    static constexpr qint64 LoaderId = 22;
    static constexpr qint64 CheckerId = 23;
    static constexpr qint64 MineSiteId = 3;

    // driver01, loader01 and checker01 with one role key each (and driver02 without a sign-in
    // password listed to users, a second driver for tasks of another driver).
    static void addSampleAccounts(TestBackendAuth &auth);

    void addOverviewPart(const QString &name, OverviewPart part);
    Json overview(qint64 accountId) const;

    // The fleet lists of the sample data.
    static Json locations();
    static Json vehicleCategories();
    static Json fleetPartners();
    static Json vehicles();
    static Json driverTasks();
    static Json contacts();

    // The stored fleet records of one list ("vehicleCategories", "fleetPartners", "vehicles",
    // "driverTasks"), and one of them by id (null when there is none).
    Json &fleetList(const char *list) { return m_fleet[list]; }
    const Json &fleetList(const char *list) const { return m_fleet.at(list); }
    Json *fleetRecord(const char *list, qint64 id);
    const Json *fleetRecord(const char *list, qint64 id) const;
    // A new id for a fleet record (or a logistics order), never one of a stored record.
    qint64 newFleetId();

    // The workspace state of an account (sessions, loads, hauls, verifications, wage, counts).
    Json workspace(qint64 accountId) const;
    // A workspace reply that replaces the computed one for every account (null: computed again).
    void setWorkspaceOverride(const Json &workspace) { m_workspaceOverride = workspace; }
    // Starts every account with the sample workspace: the loader at work (an ACTIVE session), the
    // driver's morning session on task 702 ended, hauls, loads and verifications of today.
    void addSampleWorkspaces();
    // The stored status of a task (empty when there is no such task).
    QString taskStatus(qint64 taskId) const;

    // Writes taken (duplicates of a clientEventId are not counted again).
    struct Event {
        qint64 accountId = 0;
        QString path;
        Json body;
    };
    const QList<Event> &events() const { return m_events; }
    QList<Event> eventsTo(const QString &pathSuffix) const;

private:
    struct Workspace {
        Json sessions = Json::array();
        Json loads = Json::array();
        Json hauls = Json::array();
        Json verifications = Json::array();
        Json wage;
    };

    TestResponse handleWorkspace(const TestRequest &request) const;
    TestResponse handleEvent(const TestRequest &request);
    TestResponse handleTaskAction(const TestRequest &request);
    Json startSession(qint64 accountId, const Json &body);
    Json endSession(qint64 accountId, const Json &body);
    Json recordLoad(qint64 accountId, const Json &body);
    Json recordHaul(qint64 accountId, const Json &body);
    Json verify(qint64 accountId, const Json &body);
    const Json *findHaul(const QString &payload) const;
    void countVerifiedTrip(const Json &haul);
    bool taskVisibleTo(const Json &task, qint64 accountId) const;
    Workspace &workspaceOf(qint64 accountId) { return m_workspaces[accountId]; }

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    QList<std::pair<QString, OverviewPart>> m_parts;
    QHash<qint64, Workspace> m_workspaces;
    QHash<QString, Json> m_repliesByEventId;
    Json m_fleet = Json::object();
    qint64 m_lastFleetId = 9000;
    QList<Event> m_events;
    Json m_workspaceOverride;
    qint64 m_nextId = 10000; // sessions and events, above the sample ids
};

} // namespace tavik::testing
