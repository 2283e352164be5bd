// The field-operations sample data is read by the client's own records for every sample account,
// and the driver endpoints keep one event per clientEventId.
#include "core/fleet/driver_workspace.h"
#include "core/field_operations/operations_overview.h"
#include "support/api_test_fixture.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_fleet.h"

#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Both tests follow the same order: build the fixture, attach the field-operations backend to it,
// add the sample accounts and workspaces, wait until it is ready and only then sign in. Signing in
// earlier would look for accounts that are not there yet.
class TestFieldOperationsBackend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sampleDataReadsForEveryAccount_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("dataAreas");
        // The tasks of each one's work: a driver its own, an excavator operator those under way.
        QTest::addColumn<QSet<QString>>("taskStates");
        // The two states of a task under way. The rows build on this set, and the test compares
        // sets exactly, so a missing state fails as much as one the account should not see. An
        // empty set means that no task at all may be listed.
        const QSet<QString> under{"ACCEPTED", "IN_PROGRESS"};
        QTest::newRow("driver") << "driver01" << "dev-password-5" << 2 << (under + QSet<QString>{"ASSIGNED", "COMPLETED"});
        QTest::newRow("loader") << "loader01" << "dev-password-6" << 2 << under;
        QTest::newRow("checker") << "checker01" << "dev-password-7" << 2 << QSet<QString>();
        QTest::newRow("dispatcher") << "dispatch01" << "dev-password-9" << 2
                                    << (under + QSet<QString>{"PENDING_ASSIGNMENT", "ASSIGNED", "COMPLETED", "CANCELLED"});
        QTest::newRow("maintenance worker") << "maint01" << "dev-password-2" << 1 << QSet<QString>();
    }
    void sampleDataReadsForEveryAccount()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, password);
        QFETCH(int, dataAreas);
        QFETCH(QSet<QString>, taskStates);
        ApiTestFixture f([](ApiClientOptions &o) { withoutAutomaticPreload(o); });
        // Declared after the fixture whose backend and auth it is given, so it is destroyed before
        // them.
        TestBackendFieldOperations fieldOps(f.backend, f.auth);
        TestBackendFieldOperations::addSampleAccounts(f.auth);
        TestBackendFleet::addSampleAccounts(f.auth);
        fieldOps.addSampleWorkspaces();
        f.waitReady();
        QVERIFY(f.signIn(employeeNo, password));
        QCOMPARE(f.session->dataAreas().size(), dataAreas);

        const RequestOutcome overview = outcomeOf(f.client->getJson(QStringLiteral("/api/v1/field-operations/overview")));
        QCOMPARE(int(overview.kind), int(RequestOutcome::Kind::Value));
        const FieldOperationsOverview parsed = FieldOperationsOverview::fromJson(overview.value);
        // Sets drop duplicates, so the comparisons ask whether the samples show each kind and
        // state, not how many records there are.
        QSet<QString> types, categoryStates, states, sites;
        for (const OperationLocation &l : parsed.locations()) types.insert(l.type());
        for (const VehicleCategoryView &c : parsed.vehicleCategories()) categoryStates.insert(c.status());
        for (const DriverTaskView &t : parsed.driverTasks()) states.insert(t.status());
        // A vehicle without a site adds an empty name. That is why the sites are only asked
        // whether they contain one name, while the other sets are compared whole.
        for (const FleetVehicleView &v : parsed.vehicles()) sites.insert(v.siteName().value_or(QString()));
        QCOMPARE(types, (QSet<QString>{"WORK_SITE", "STORAGE", "TRANSFER", "PORT"}));
        QCOMPARE(categoryStates, (QSet<QString>{"PENDING", "APPROVED", "REJECTED"}));
        QCOMPARE(states, taskStates);
        // The home page counts what the terminal lists.
        qint64 open = 0;
        // The condition counts as 0 or 1. With one task ACCEPTED, one IN_PROGRESS and one
        // COMPLETED, open is 2, and the pending and active counts of the dashboard must add up to
        // 2.
        for (const DriverTaskView &t : parsed.driverTasks()) open += t.status() != "COMPLETED" && t.status() != "CANCELLED";
        const Json dashboard = overview.value["dashboard"];
        QCOMPARE(dashboard["pendingDriverTasks"].get<qint64>() + dashboard["activeDriverTasks"].get<qint64>(), open);
        QVERIFY(sites.contains(QStringLiteral("北山矿区")));
        QCOMPARE(parsed.fleetPartners().size(), 2);

        const RequestOutcome workspace = outcomeOf(f.client->getJson(QStringLiteral("/api/v1/field-operations/driver-workspace")));
        QCOMPARE(int(workspace.kind), int(RequestOutcome::Kind::Value));
        DriverWorkspaceView::fromJson(workspace.value); // throws on a malformed sample

        const RequestOutcome contacts = outcomeOf(f.client->getJson(QStringLiteral("/api/v1/communication/contacts")));
        QVERIFY(contacts.value.is_array());
        int withoutPhone = 0, withoutSite = 0;
        QSet<std::string> roles;
        for (const Json &c : contacts.value) {
            // Counts contacts whose member is absent; one present as null would not count. The
            // samples must include at least one contact without a phone number and one without a
            // site, so that readers meet both cases.
            withoutPhone += !c.contains("phoneNumber");
            withoutSite += !c.contains("siteId");
            roles.insert(c.value("role", std::string()));
        }
        QVERIFY(withoutPhone > 0 && withoutSite > 0);
        QVERIFY(roles.size() >= 7);
    }

    void eventsAreTakenOncePerClientEventId()
    {
        ApiTestFixture f([](ApiClientOptions &o) { withoutAutomaticPreload(o); });
        TestBackendFieldOperations fieldOps(f.backend, f.auth);
        TestBackendFieldOperations::addSampleAccounts(f.auth);
        fieldOps.addSampleWorkspaces();
        f.waitReady();
        QVERIFY(f.signIn(QStringLiteral("driver01"), QStringLiteral("dev-password-5")));
        const QString hauls = QStringLiteral("/api/v1/field-operations/driver-haul-events");
        // The payload repeats the event id, the task and the excavator of the members beside it.
        // The checker later sends the same text, and it must be recognised as this haul.
        const Json haul{{"taskId", 702}, {"sessionId", 8001}, {"excavatorVehicleId", 611}, {"clientEventId", "haul-21-1-1"},
                        {"qrPayload", "TAVIK1|haul-21-1-1|3|702|611|C-01|601|矿A-1021|21|1765700000000|9"},
                        {"deviceId", "mobile-21"}, {"clientOccurredAt", "2026-12-14T08:00:00.000Z"}};
        const RequestOutcome first = outcomeOf(f.client->postJson(hauls, haul));
        // The very same body again, as a client does when it never saw the first answer. It must
        // get the same reply and leave no second event.
        const RequestOutcome again = outcomeOf(f.client->postJson(hauls, haul));
        QCOMPARE(dumpJsonBytes(again.value), dumpJsonBytes(first.value));
        // Two empty replies would also be equal, so the first must be shown to be a real object.
        QVERIFY(first.value.is_object());
        QCOMPARE(fieldOps.eventsTo(QStringLiteral("/driver-haul-events")).size(), 1);
        QCOMPARE(fieldOps.workspace(21)["haulEvents"].size(), std::size_t(4)); // three samples and this one

        // Known and unknown hauls, as the checker sends them.
        QVERIFY(f.signIn(QStringLiteral("checker01"), QStringLiteral("dev-password-7")));
        const QString verify = hauls + QStringLiteral("/verify");
        const RequestOutcome known = outcomeOf(f.client->postJson(
            verify, Json{{"qrPayload", haul["qrPayload"]}, {"clientEventId", "scan-23-1-1"}, {"deviceId", "mobile-23"},
                         {"clientScannedAt", "2026-12-14T08:05:00.000Z"}}));
        QCOMPARE(known.value.value("status", std::string()), std::string("VERIFIED"));
        QVERIFY(known.value["resultMessage"].is_string());
        // No haul was posted with this payload. The scan is still answered, with REVIEW_REQUIRED,
        // and carries no message, whereas the known haul has one as text.
        const RequestOutcome unknown = outcomeOf(f.client->postJson(
            verify, Json{{"qrPayload", "TAVIK1|x|3|1|2|C-09|3|T|9|1|5"}, {"clientEventId", "scan-23-1-2"}, {"deviceId", "mobile-23"},
                         {"clientScannedAt", "2026-12-14T08:06:00.000Z"}}));
        QCOMPARE(unknown.value.value("status", std::string()), std::string("REVIEW_REQUIRED"));
        const DriverHaulVerificationView parsed = DriverHaulVerificationView::fromJson(unknown.value);
        QCOMPARE(parsed.resultMessage(), std::nullopt);

        // An ending carries the start's id and is taken as an event of its own.
        QVERIFY(f.signIn(QStringLiteral("driver01"), QStringLiteral("dev-password-5")));
        const QString sessions = QStringLiteral("/api/v1/field-operations/driver-work-sessions");
        // The reply is not looked at. The next line reads the driver's workspace from the backend,
        // which shows whether the session really ended.
        outcomeOf(f.client->postJson(sessions + QStringLiteral("/end"),
                                     Json{{"clientEventId", "work-21-sample-8001"}, {"clientEndedAt", "2026-12-14T09:00:00.000Z"}}));
        QCOMPARE(fieldOps.workspace(21)["workSessions"][0].value("status", std::string()), std::string("ENDED"));
    }
};

QTEST_MAIN(TestFieldOperationsBackend)
#include "tst_field_operations_backend.moc"
