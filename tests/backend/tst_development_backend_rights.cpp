#include "support/development_backend.h"
#include "support/development_backend_client.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_system.h"
#include "support/write_rights.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

using Answer = DevelopmentBackendClient::Answer;
using Fixture = DevelopmentBackendClient;

// A path of the table with its placeholders filled.
QString concrete(const QString &pattern)
{
    QString path = pattern;
    path.replace(QStringLiteral("{id}"), QStringLiteral("1"));
    path.replace(QStringLiteral("{name}"), QStringLiteral("item"));
    return path;
}

bool isForbidden(const Answer &a)
{
    if (a.status != 403) return false;
    const Json body = a.json();
    return body.value("code", std::string()) == "FORBIDDEN" && !body.value("message", std::string()).empty();
}

} // namespace

// Writes on the development backend hold to the rights the client is given: an account that
// lacks a write's key is refused and the record stays as it was.
class TestDevelopmentBackendRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesWithoutTheirKeyLeaveTheRecord_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("readPath");
        QTest::addColumn<QString>("pointer");

        const QString overview = QStringLiteral("/api/v1/field-operations/overview");
        const QString orders = QStringLiteral("/api/v1/warehouse/orders");
        QTest::newRow("worker completes a logistics order")
            << "worker01" << "/api/v1/field-operations/logistics-orders/801/action"
            << QByteArray(R"({"status":"COMPLETED","actualQuantity":1})") << overview << "/logisticsOrders";
        QTest::newRow("worker creates a driver task")
            << "worker01" << "/api/v1/field-operations/driver-tasks"
            << QByteArray(R"({"vehicleId":601,"driverId":null,"originLocationId":1,"destinationLocationId":2,)"
                          R"("workContent":"x","unitPrice":1.5,"plannedTrips":2})")
            << overview << "/driverTasks";
        QTest::newRow("worker claims an open driver task")
            << "worker01" << "/api/v1/field-operations/driver-tasks/704/action" << QByteArray(R"({"action":"ACCEPT"})")
            << overview << "/driverTasks";
        QTest::newRow("cook registers a vehicle")
            << "cook01" << "/api/v1/field-operations/vehicles"
            << QByteArray(R"({"siteId":1,"ownerType":"INTERNAL","partnerId":null,"categoryId":null,"vehicleNo":"X-1"})")
            << overview << "/vehicles";
        QTest::newRow("cook sets a logistics status")
            << "cook01" << "/api/v1/field-operations/logistics-orders/801/action"
            << QByteArray(R"({"status":"BANANA","actualQuantity":1})") << overview << "/logisticsOrders";
        QTest::newRow("cook approves a procurement request")
            << "cook01" << "/api/v1/procurement/requests/{procurementPending}/approve"
            << QByteArray(R"({"approveAll":true,"lines":[]})") << "/api/v1/procurement/requests" << "";
        QTest::newRow("worker approves a warehouse order")
            << "worker01" << "/api/v1/warehouse/orders/{warehousePending}/approve"
            << QByteArray(R"({"approveAll":true,"lines":[]})") << orders << "";
        QTest::newRow("maintenance worker approves its own parts order")
            << "maint01" << "/api/v1/warehouse/orders/{ownPartsOrder}/approve"
            << QByteArray(R"({"approveAll":true,"lines":[]})") << orders << "";
        QTest::newRow("maintenance worker executes its own parts order")
            << "maint01" << "/api/v1/warehouse/orders/{ownPartsOrder}/execute" << QByteArray() << orders << "";
        QTest::newRow("driver claims an open task without the key")
            << "driver01" << "/api/v1/field-operations/driver-tasks/704/action" << QByteArray(R"({"action":"ACCEPT"})")
            << overview << "/driverTasks";
        QTest::newRow("driver completes another driver's task")
            << "driver01" << "/api/v1/field-operations/driver-tasks/{otherDriversTask}/action"
            << QByteArray(R"({"action":"COMPLETE"})") << overview << "/driverTasks";
        QTest::newRow("store keeper withdraws another's order without edit_all")
            << "store01" << "/api/v1/warehouse/orders/{ownPartsOrder}/withdraw" << QByteArray(R"({"reason":"x"})")
            << orders << "";
    }
    void writesWithoutTheirKeyLeaveTheRecord()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, readPath);
        QFETCH(QString, pointer);

        Fixture f;
        const auto pending = [](const Json &e) { return e.value("status", std::string()) == "PENDING_APPROVAL"; };
        const QHash<QString, qint64> ids{
            {QStringLiteral("{procurementPending}"), f.firstId(QStringLiteral("/api/v1/procurement/requests"), pending)},
            {QStringLiteral("{warehousePending}"), f.firstId(QStringLiteral("/api/v1/warehouse/orders"), pending)},
            {QStringLiteral("{ownPartsOrder}"),
             f.firstId(QStringLiteral("/api/v1/warehouse/orders"),
                       [&](const Json &e) { return pending(e) && e.value("requesterId", qint64(0)) == 2; })},
            {QStringLiteral("{otherDriversTask}"), 0},
        };
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
            if (!path.contains(it.key())) continue;
            qint64 id = it.value();
            // A task under way that another driver works.
            if (it.key() == QLatin1String("{otherDriversTask}"))
                for (const Json &t : f.read(QStringLiteral("/api/v1/field-operations/overview"), QStringLiteral("/driverTasks")))
                    if (t.value("driverId", Json()) == Json(qint64(TestBackendFieldOperations::SecondDriverId)) &&
                        (t.value("status", std::string()) == "ACCEPTED" || t.value("status", std::string()) == "IN_PROGRESS"))
                        id = t.value("id", qint64(0));
            QVERIFY2(id > 0, qPrintable(it.key()));
            path.replace(it.key(), QString::number(id));
        }

        const Json before = f.read(readPath, pointer);
        const Answer answer = f.send("POST", path, f.token(account), body);
        QVERIFY2(isForbidden(answer), answer.body.constData());
        QCOMPARE(dumpJsonBytes(f.read(readPath, pointer)), dumpJsonBytes(before));
    }

    // Every listed write, sent by a sample account that holds none of its keys.
    void everyListedWriteNeedsItsKey()
    {
        Fixture f;
        int checked = 0;
        for (const WriteRights::Rule &rule : WriteRights::rules()) {
            if (rule.keys.isEmpty()) continue;
            const TestAccount *without = nullptr;
            for (const TestAccount &a : f.auth.accounts()) {
                if (a.superAdmin || a.requiresEmailCode || !a.active) continue;
                bool holdsOne = false;
                for (const QString &key : rule.keys) holdsOne = holdsOne || WriteRights::holds(f.auth, a.id, key);
                if (!holdsOne) {
                    without = &a;
                    break;
                }
            }
            QVERIFY2(without, qPrintable(rule.pattern));
            const Answer answer = f.send(rule.method, concrete(rule.pattern), f.token(without->employeeNo), "{}");
            QVERIFY2(isForbidden(answer), qPrintable(rule.pattern + QLatin1Char(' ') + without->employeeNo + QLatin1Char(' ') +
                                                     QString::number(answer.status)));
            ++checked;
        }
        QVERIFY(checked > 40);
    }

    // A body that is not JSON is answered 400 with a sentence in every area, listed or not.
    void unreadableBodiesAreRefusedEverywhere()
    {
        Fixture f;
        QStringList paths;
        for (const WriteRights::Rule &rule : WriteRights::rules()) paths.append(concrete(rule.pattern));
        paths << QStringLiteral("/api/v1/field-operations/hr/requests") << QStringLiteral("/api/v1/hse/blast-notices")
              << QStringLiteral("/api/v1/hse/blast-notices/1/actions") << QStringLiteral("/api/v1/security/alarms")
              << QStringLiteral("/api/v1/security/alarms/1/actions") << QStringLiteral("/api/v1/security/patrol-scans")
              << QStringLiteral("/api/v1/field-operations/support/meal-orders")
              << QStringLiteral("/api/v1/field-operations/support/complaints")
              << QStringLiteral("/api/v1/field-operations/forms") << QStringLiteral("/api/v1/data-center/workspaces/1/cells")
              << QStringLiteral("/api/v1/field-operations/hr/attendance/qr-scans")
              << QStringLiteral("/api/v1/warehouse/snack-allowances") << QStringLiteral("/api/v1/admin/users");
        const QString admin = f.token(QStringLiteral("admin"));
        for (const QString &path : std::as_const(paths)) {
            const Answer answer = f.send("POST", path, admin, "{\"title\": ");
            QVERIFY2(answer.status == 400, qPrintable(path + QLatin1Char(' ') + QString::number(answer.status)));
            QVERIFY2(!answer.json().value("message", std::string()).empty(), qPrintable(path));
        }
    }

    // A status or action outside the set a write offers is refused, and the record kept.
    void valuesOutsideTheirSetAreRefused_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("logistics status") << "dispatch01" << "/api/v1/field-operations/logistics-orders/801/action"
                                          << QByteArray(R"({"status":"BANANA","actualQuantity":1})");
        QTest::newRow("logistics status not a text") << "dispatch01" << "/api/v1/field-operations/logistics-orders/801/action"
                                                     << QByteArray(R"({"status":["COMPLETED"],"actualQuantity":1})");
        QTest::newRow("driver task action") << "dispatch01" << "/api/v1/field-operations/driver-tasks/701/action"
                                            << QByteArray(R"({"action":"TELEPORT"})");
        QTest::newRow("report action") << "admin" << "/api/v1/reports/instances/1/action" << QByteArray(R"({"action":"DANCE"})");
    }
    void valuesOutsideTheirSetAreRefused()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        Fixture f;
        const Json before = f.read(QStringLiteral("/api/v1/field-operations/overview"), QStringLiteral("/logisticsOrders"));
        const Answer answer = f.send("POST", path, f.token(account), body);
        QCOMPARE(answer.status, 400);
        QVERIFY(!answer.json().value("message", std::string()).empty());
        QCOMPARE(dumpJsonBytes(f.read(QStringLiteral("/api/v1/field-operations/overview"), QStringLiteral("/logisticsOrders"))),
                 dumpJsonBytes(before));
    }

    // The sample accounts' own work still goes through.
    void keyHoldersStillWrite()
    {
        Fixture f;
        const Answer progress = f.send("POST", QStringLiteral("/api/v1/field-operations/logistics-orders/801/action"),
                                       f.token(QStringLiteral("dispatch01")), R"({"status":"LOADING","actualQuantity":10})");
        QCOMPARE(progress.status, 200);
        QCOMPARE(progress.json().value("status", std::string()), std::string("LOADING"));
        const Answer accept = f.send("POST", QStringLiteral("/api/v1/field-operations/driver-tasks/705/action"),
                                     f.token(QStringLiteral("driver01")), R"({"action":"ACCEPT"})");
        QCOMPARE(accept.status, 200);
        const qint64 pending = f.firstId(QStringLiteral("/api/v1/warehouse/orders"), [](const Json &e) {
            return e.value("status", std::string()) == "PENDING_APPROVAL";
        });
        const Answer approve = f.send("POST", QStringLiteral("/api/v1/warehouse/orders/%1/approve").arg(pending),
                                      f.token(QStringLiteral("store01")), R"({"approveAll":true,"lines":[]})");
        QCOMPARE(approve.status, 200);
    }
};

QTEST_MAIN(TestDevelopmentBackendRights)
#include "tst_development_backend_rights.moc"
