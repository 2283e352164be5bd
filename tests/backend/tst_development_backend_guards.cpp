#include "core/time/iso_time.h"
#include "support/api_test_fixture.h"
#include "support/development_backend.h"
#include "support/development_backend_client.h"
#include "support/test_backend_admin.h"
#include "support/test_backend_workforce.h"
#include "support/write_rights.h"
#include "support/write_values.h"

#include <QDateTime>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

using Answer = DevelopmentBackendClient::Answer;
using Fixture = DevelopmentBackendClient;

const QString kAdmin = QStringLiteral("/api/v1/admin/authorization");
const QString kFieldOps = QStringLiteral("/api/v1/field-operations");

bool refusedWithSentence(const Answer &a, int status)
{
    return a.status == status && !a.json().value("message", std::string()).empty();
}

QStringList permissionsOf(Fixture &f, const QString &employeeNo)
{
    const Answer a = f.send("GET", QStringLiteral("/api/v1/users/me/permissions"), f.token(employeeNo));
    QStringList keys;
    for (const Json &p : a.json().value("permissions", Json::array())) keys.append(toQString(p.value("code", std::string())));
    return keys;
}

qint64 accountId(Fixture &f, const QString &employeeNo)
{
    for (const TestAccount &a : f.auth.accounts())
        if (a.employeeNo == employeeNo) return a.id;
    return 0;
}

std::string text(int length)
{
    return std::string(size_t(length), 'x');
}

} // namespace

// The development backend guards who may act and what is stored.
class TestDevelopmentBackendGuards : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Nobody grants, assigns or widens beyond what it holds; the super administrator's role is a
    // super administrator's to give. A refusal leaves the account's grants and rights as they were.
    void administrationWritesCheckTheActor_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("target"); // an employee number
        QTest::addColumn<QString>("path");   // "{user}" for the target's id
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("gained"); // a key the target holds after a 200, not after a 403
        QTest::addColumn<int>("status");

        const QByteArray allowAudit = R"({"permissionCode":"system.audit.view","effect":"ALLOW","dataScopeType":"SELF","reason":"x"})";
        const QByteArray approve = R"({"permissionCode":"procurement.order.approve","effect":"ALLOW","dataScopeType":"SELF","reason":"x"})";
        const QByteArray widen = R"({"permissions":[{"permissionCode":"system.audit.view","dataScopeType":"COMPANY"},)"
                                 R"({"permissionCode":"procurement.order.approve","dataScopeType":"COMPANY"}]})";
        const QString roles = QStringLiteral("/users/{user}/roles");
        const QString overrides = QStringLiteral("/users/{user}/overrides");
        for (const QString &actor : {QStringLiteral("useradmin01"), QStringLiteral("admin")}) {
            const bool super = actor == QLatin1String("admin");
            const int refused = super ? 200 : 403;
            const QByteArray tag = actor.toLatin1() + ": ";
            QTest::newRow(tag + "own account, a role") << actor << actor << roles << QByteArray(R"({"roleCode":"AUDITOR"})")
                                                       << "system.audit.view" << refused;
            QTest::newRow(tag + "own account, an ALLOW") << actor << actor << overrides << allowAudit << "system.audit.view" << refused;
            QTest::newRow(tag + "a role it holds") << actor << "worker01" << roles << QByteArray(R"({"roleCode":"ADMIN"})")
                                                   << "system.user.manage" << 200;
            QTest::newRow(tag + "a key it holds") << actor << "worker01" << overrides
                                                  << QByteArray(R"({"permissionCode":"system.user.manage","effect":"ALLOW","reason":"x"})")
                                                  << "system.user.manage" << 200;
            QTest::newRow(tag + "a role it does not hold") << actor << "worker01" << roles << QByteArray(R"({"roleCode":"AUDITOR"})")
                                                           << "system.audit.view" << refused;
            QTest::newRow(tag + "a key it does not hold") << actor << "worker01" << overrides << approve
                                                          << "procurement.order.approve" << refused;
            QTest::newRow(tag + "SUPER_ADMIN") << actor << "worker01" << roles << QByteArray(R"({"roleCode":"SUPER_ADMIN"})")
                                               << "system.module.manage" << refused;
            QTest::newRow(tag + "widening a role with a key it does not hold")
                << actor << "worker01" << QStringLiteral("/roles/7/permissions") << widen << "" << refused;
        }
    }
    void administrationWritesCheckTheActor()
    {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, gained);
        QFETCH(int, status);
        Fixture f;
        const qint64 targetId = accountId(f, target);
        QVERIFY(targetId > 0);
        path.replace(QStringLiteral("{user}"), QString::number(targetId));
        const Json detailBefore = f.read(kAdmin + QStringLiteral("/users/%1").arg(targetId), {});
        const Json roleBefore = f.read(kAdmin + QStringLiteral("/roles/7"), {});
        if (!gained.isEmpty() && !WriteRights::superAdministrator(f.auth, targetId)) QVERIFY(!permissionsOf(f, target).contains(gained));

        const Answer answer = f.send("POST", kAdmin + path, f.token(actor), body);
        QVERIFY2(answer.status == status, answer.body.constData());
        if (status == 403) {
            QVERIFY(refusedWithSentence(answer, 403));
            QCOMPARE(dumpJsonBytes(f.read(kAdmin + QStringLiteral("/users/%1").arg(targetId), {})), dumpJsonBytes(detailBefore));
            QCOMPARE(dumpJsonBytes(f.read(kAdmin + QStringLiteral("/roles/7"), {})), dumpJsonBytes(roleBefore));
        }
        if (!gained.isEmpty() && !WriteRights::superAdministrator(f.auth, targetId))
            QCOMPARE(permissionsOf(f, target).contains(gained), status == 200);
    }

    // The escalation of the report: after every refused step the user administrator still may not
    // approve a procurement order.
    void aUserAdministratorCannotRaiseItself()
    {
        Fixture f;
        const QString me = f.token(QStringLiteral("useradmin01"));
        const qint64 id = TestBackendAdmin::UserAdminId;
        const QList<QPair<QString, QByteArray>> steps{
            {QStringLiteral("/users/%1/overrides").arg(id),
             R"({"permissionCode":"procurement.order.approve","effect":"ALLOW","dataScopeType":"COMPANY","reason":"x"})"},
            {QStringLiteral("/users/%1/roles").arg(id), R"({"roleCode":"SUPER_ADMIN"})"},
            {QStringLiteral("/roles/7/permissions"), R"({"permissions":[{"permissionCode":"procurement.order.approve"}]})"},
            {QStringLiteral("/users/%1/roles").arg(id), R"({"roleCode":"AUDITOR"})"},
        };
        for (const auto &[path, body] : steps) QCOMPARE(f.send("POST", kAdmin + path, me, body).status, 403);
        QVERIFY(!permissionsOf(f, QStringLiteral("useradmin01")).contains(QStringLiteral("procurement.order.approve")));
        QVERIFY(!WriteRights::holds(f.auth, id, QStringLiteral("procurement.order.approve")));
    }

    // Effects, keys, scopes and organisations outside their sets are refused with a sentence.
    void administrationValuesOutsideTheirSets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("effect MAYBE") << "/users/4/overrides"
                                      << QByteArray(R"({"permissionCode":"system.user.manage","effect":"MAYBE","reason":"x"})");
        QTest::newRow("unknown key") << "/users/4/overrides"
                                     << QByteArray(R"({"permissionCode":"rocket.launch","effect":"ALLOW","reason":"x"})");
        QTest::newRow("unknown scope") << "/users/4/overrides"
                                       << QByteArray(R"({"permissionCode":"system.user.manage","effect":"ALLOW","dataScopeType":"GALAXY","reason":"x"})");
        QTest::newRow("unknown organisation of a grant")
            << "/users/4/overrides"
            << QByteArray(R"({"permissionCode":"system.user.manage","effect":"ALLOW","dataScopeType":"CUSTOM","targetOrgUnitIds":[99999],"reason":"x"})");
        QTest::newRow("unknown organisation of a role") << "/users/4/roles" << QByteArray(R"({"roleCode":"ADMIN","orgUnitId":99999})");
        QTest::newRow("unknown role") << "/users/4/roles" << QByteArray(R"({"roleCode":"EMPEROR"})");
        QTest::newRow("unknown key of a role") << "/roles/7/permissions" << QByteArray(R"({"permissions":[{"permissionCode":"rocket.launch"}]})");
        QTest::newRow("unknown scope of a role")
            << "/roles/7/permissions" << QByteArray(R"({"permissions":[{"permissionCode":"system.audit.view","dataScopeType":"GALAXY"}]})");
        QTest::newRow("unknown organisation of a role's key")
            << "/roles/7/permissions"
            << QByteArray(R"({"permissions":[{"permissionCode":"system.audit.view","dataScopeType":"CUSTOM","targetOrgUnitIds":[99999]}]})");
        QTest::newRow("unknown delegation key")
            << "/delegations" << QByteArray(R"({"grantorId":1,"granteeId":4,"permissionCode":"rocket.launch","reason":"x"})");
        QTest::newRow("unknown delegation grantee")
            << "/delegations" << QByteArray(R"({"grantorId":1,"granteeId":99999,"permissionCode":"system.audit.view","reason":"x"})");
    }
    void administrationValuesOutsideTheirSets()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        Fixture f;
        const QStringList reads{kAdmin + QStringLiteral("/users/4"), kAdmin + QStringLiteral("/roles/7"), kAdmin + QStringLiteral("/delegations")};
        QList<QByteArray> before;
        for (const QString &read : reads) before.append(dumpJsonBytes(f.read(read, {})));
        QVERIFY(refusedWithSentence(f.send("POST", kAdmin + path, f.token(QStringLiteral("admin")), body), 400));
        for (int i = 0; i < reads.size(); ++i) QCOMPARE(dumpJsonBytes(f.read(reads[i], {})), before[i]);
    }

    // Every account, a sample one or one created at run time, is listed in the authorization
    // administration and can be given a role there.
    void everyAccountIsAdministrable()
    {
        Fixture f;
        const QString userAdmin = f.token(QStringLiteral("useradmin01"));
        const Answer created = f.send("POST", QStringLiteral("/api/v1/admin/users"), userAdmin,
                                      R"({"employeeNo":"N-7001","displayName":"新员工 Kofi","role":"EMPLOYEE",)"
                                      R"("workforceOrigin":"LOCAL","password":"new-pass-7001"})");
        QCOMPARE(created.status, 200);
        const qint64 createdId = created.json().value("id", qint64(0));
        QSet<qint64> listed;
        for (const Json &u : f.read(kAdmin + QStringLiteral("/users"), {})) listed.insert(u.value("id", qint64(0)));
        for (const TestAccount &a : f.auth.accounts()) QVERIFY2(listed.contains(a.id), qPrintable(a.employeeNo));
        QVERIFY(listed.contains(createdId));
        for (const QString &no : {QStringLiteral("lead01"), QStringLiteral("worker01"), QStringLiteral("cook01"), QStringLiteral("N-7001")}) {
            const qint64 id = accountId(f, no);
            const Answer granted = f.send("POST", kAdmin + QStringLiteral("/users/%1/roles").arg(id), userAdmin, R"({"roleCode":"ADMIN"})");
            QVERIFY2(granted.status == 200, granted.body.constData());
        }
        f.tokens.remove(QStringLiteral("N-7001"));
        QVERIFY(permissionsOf(f, QStringLiteral("N-7001")).contains(QStringLiteral("system.user.manage")));
    }

    // Pay: nobody files it for itself, every field is checked, and nothing refused is kept.
    void payWritesOutsideTheirSets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QString adjust = QStringLiteral("/hr/payroll/adjustments");
        const QString plan = QStringLiteral("/hr/salary-plans");
        const auto wage = [](const char *userId, const char *type, const char *amount, const char *reason) {
            return QByteArray(R"({"userId":)") + userId + R"(,"type":)" + type + R"(,"amount":)" + amount + R"(,"reason":)" + reason +
                   R"(,"effectiveDate":"2026-12-18"})";
        };
        const auto salary = [](const char *mode, const char *fixed, const char *trip) {
            return QByteArray(R"({"userId":45,"wageMode":)") + mode + R"(,"fixedAmount":)" + fixed + R"(,"tripRate":)" + trip +
                   R"(,"loadRate":0,"effectiveFrom":"2026-12-18"})";
        };
        QTest::newRow("a bonus for oneself") << adjust << wage("41", R"("BONUS")", "500", R"("x")") << 403;
        QTest::newRow("a plan for oneself") << plan << QByteArray(R"({"userId":41,"wageMode":"FIXED","fixedAmount":9000,"tripRate":0,"loadRate":0})")
                                            << 403;
        QTest::newRow("type BANANA") << adjust << wage("45", R"("BANANA")", "100", R"("x")") << 400;
        QTest::newRow("unknown person") << adjust << wage("99999", R"("BONUS")", "100", R"("x")") << 400;
        QTest::newRow("amount not a number") << adjust << wage("45", R"("BONUS")", R"("abc")", R"("x")") << 400;
        QTest::newRow("amount 1e308") << adjust << wage("45", R"("BONUS")", "1e308", R"("x")") << 400;
        QTest::newRow("amount 0") << adjust << wage("45", R"("BONUS")", "0", R"("x")") << 400;
        QTest::newRow("empty reason") << adjust << wage("45", R"("BONUS")", "100", R"("  ")") << 400;
        QTest::newRow("over-long reason") << adjust << wage("45", R"("BONUS")", "100", ("\"" + text(2001) + "\"").c_str()) << 400;
        QTest::newRow("wage mode BANANA") << plan << salary(R"("BANANA")", "0", "0") << 400;
        QTest::newRow("negative fixed amount") << plan << salary(R"("FIXED")", "-1000", "0") << 400;
        QTest::newRow("negative trip rate") << plan << salary(R"("PER_TRIP")", "0", "-5") << 400;
        QTest::newRow("a pay change filed as a plain request")
            << QStringLiteral("/hr/requests") << QByteArray(R"({"type":"WAGE_ADJUSTMENT","userId":45,"amount":100,"reason":"x"})") << 400;
    }
    void payWritesOutsideTheirSets()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        Fixture f;
        const Json before = f.read(kFieldOps + QStringLiteral("/overview"), QStringLiteral("/hrRequests"));
        QVERIFY(refusedWithSentence(f.send("POST", kFieldOps + path, f.token(QStringLiteral("lead01")), body), status));
        QCOMPARE(dumpJsonBytes(f.read(kFieldOps + QStringLiteral("/overview"), QStringLiteral("/hrRequests"))), dumpJsonBytes(before));
    }

    // The type gives the sign: a deduction lowers pay whatever sign its amount arrives with, a
    // bonus raises it.
    void theTypeGivesTheSign_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("change");
        QTest::newRow("deduction sent negative") << "DEDUCTION" << -100.0 << -100.0;
        QTest::newRow("deduction sent positive") << "DEDUCTION" << 100.0 << -100.0;
        QTest::newRow("bonus") << "BONUS" << 80.0 << 80.0;
        QTest::newRow("bonus sent negative") << "BONUS" << -80.0 << 80.0;
    }
    void theTypeGivesTheSign()
    {
        QFETCH(QString, type);
        QFETCH(double, amount);
        QFETCH(double, change);
        Fixture f;
        const auto pay = [&f] {
            for (const Json &p : f.read(kFieldOps + QStringLiteral("/overview"), QStringLiteral("/payroll")))
                if (p.value("userId", qint64(0)) == 45) return p;
            return Json();
        };
        const Json before = pay();
        const Json body{{"userId", 45}, {"type", toStd(type)}, {"amount", amount}, {"reason", "x"}, {"effectiveDate", "2026-12-18"}};
        const Answer filed = f.send("POST", kFieldOps + QStringLiteral("/hr/payroll/adjustments"), f.token(QStringLiteral("lead01")),
                                    dumpJsonBytes(body));
        QCOMPARE(filed.status, 200);
        const Answer decided = f.send("POST", kFieldOps + QStringLiteral("/hr/requests/%1/decision").arg(filed.json().value("id", qint64(0))),
                                      f.token(QStringLiteral("admin")), R"({"approved":true,"comment":""})");
        QCOMPARE(decided.status, 200);
        const Json after = pay();
        QCOMPARE(after.value("adjustmentAmount", 0.0), before.value("adjustmentAmount", 0.0) + change);
        QCOMPARE(after.value("estimatedAmount", 0.0), before.value("estimatedAmount", 0.0) + change);
    }

    // A worker reads its own pay; a leader its team's.
    void payIsReadByItsOwnerAndItsLeaders()
    {
        Fixture f;
        const auto payOf = [&f](const QString &employeeNo) {
            QSet<qint64> ids;
            const Answer a = f.send("GET", kFieldOps + QStringLiteral("/overview"), f.token(employeeNo));
            for (const Json &p : a.json().value("payroll", Json::array())) ids.insert(p.value("userId", qint64(0)));
            return ids;
        };
        QCOMPARE(payOf(QStringLiteral("worker01")), QSet<qint64>{TestBackendWorkforce::WorkerId});
        QCOMPARE(payOf(QStringLiteral("super01")), QSet<qint64>{TestBackendWorkforce::SupervisorId});
        const QSet<qint64> lead = payOf(QStringLiteral("lead01"));
        for (const qint64 member : {qint64(TestBackendWorkforce::WorkerId), qint64(42), qint64(45), qint64(49)}) QVERIFY(lead.contains(member));
    }

    // Every write path refuses a value outside its set (a code, an id, a sign, a length) with a
    // sentence, and keeps the record as it was.
    void writesOutsideTheirSetsAreRefused_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("readPath");
        QTest::addColumn<QString>("pointer");
        const QString overview = kFieldOps + QStringLiteral("/overview");
        const QString hall = QStringLiteral("/api/v1/maintenance-orders/task-hall");
        const QString security = QStringLiteral("/api/v1/security/overview");
        const QString hse = QStringLiteral("/api/v1/hse/overview");
        const QString draft = QStringLiteral("/api/v1/procurement/draft");
        const QString organizations = kAdmin + QStringLiteral("/organizations");
        const auto order = [](const std::string &priority, const std::string &description) {
            return dumpJsonBytes(Json{{"siteId", 1}, {"locationId", 301}, {"title", "破碎机异响"}, {"description", description},
                                      {"priority", priority}, {"assignmentMode", "TASK_HALL"}});
        };
        const auto logistics = [](const std::string &cargo, qint64 origin, double quantity) {
            return dumpJsonBytes(Json{{"cargoType", cargo}, {"originLocationId", origin}, {"transitLocationId", nullptr},
                                      {"destinationLocationId", 302}, {"transportMode", "ROAD"}, {"destinationType", "WAREHOUSE"},
                                      {"plannedQuantity", quantity}});
        };
        const auto task = [](qint64 driver, double price, qint64 trips, const std::string &content) {
            return dumpJsonBytes(Json{{"vehicleId", 602}, {"driverId", driver}, {"originLocationId", 301}, {"destinationLocationId", 302},
                                      {"workContent", content}, {"unitPrice", price}, {"plannedTrips", trips}});
        };
        const auto alarm = [](const std::string &type, const std::string &severity, const std::string &title) {
            return dumpJsonBytes(Json{{"siteId", 3}, {"locationId", nullptr}, {"alarmType", type}, {"severity", severity}, {"title", title},
                                      {"description", ""}, {"needsPolice", false}, {"injuryReported", false},
                                      {"clientRequestId", "alarm-guard-test"}});
        };
        const auto notice = [](const std::string &severity, const std::string &title) {
            const std::string now = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc()));
            const std::string blast = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc().addSecs(1800)));
            const std::string end = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc().addSecs(3600)));
            return dumpJsonBytes(Json{{"siteId", 3}, {"title", title}, {"severity", severity}, {"restrictedLocationIds", Json::array({311})},
                                      {"warningStartAt", now}, {"plannedBlastAt", blast}, {"warningEndAt", end},
                                      {"clientRequestId", "blast-guard-test"}});
        };
        const auto hrRequest = [](const std::string &type, const std::string &reason) {
            return dumpJsonBytes(Json{{"type", type}, {"reason", reason}});
        };
        QTest::newRow("maintenance priority") << "maint01" << "/api/v1/maintenance-orders" << order("BANANA", "x") << hall << "";
        QTest::newRow("maintenance description") << "maint01" << "/api/v1/maintenance-orders" << order("HIGH", text(2001)) << hall << "";
        QTest::newRow("HR request type") << "worker01" << kFieldOps + "/hr/requests" << hrRequest("BANANA", "x") << overview << "/hrRequests";
        QTest::newRow("HR request reason") << "worker01" << kFieldOps + "/hr/requests" << hrRequest("RESIGNATION", text(2001)) << overview
                                           << "/hrRequests";
        QTest::newRow("logistics cargo type") << "dispatch01" << kFieldOps + "/logistics-orders" << logistics("BANANA", 301, 800) << overview
                                              << "/logisticsOrders";
        QTest::newRow("logistics unknown place") << "dispatch01" << kFieldOps + "/logistics-orders" << logistics("RAW_ORE_INBOUND", 99999, 800)
                                                 << overview << "/logisticsOrders";
        QTest::newRow("logistics negative quantity") << "dispatch01" << kFieldOps + "/logistics-orders"
                                                     << logistics("RAW_ORE_INBOUND", 301, -5) << overview << "/logisticsOrders";
        QTest::newRow("driver task unknown driver") << "dispatch01" << kFieldOps + "/driver-tasks" << task(99999, 85, 10, "x") << overview
                                                    << "/driverTasks";
        QTest::newRow("driver task negative price") << "dispatch01" << kFieldOps + "/driver-tasks" << task(21, -85, 10, "x") << overview
                                                    << "/driverTasks";
        QTest::newRow("driver task no trips") << "dispatch01" << kFieldOps + "/driver-tasks" << task(21, 85, 0, "x") << overview
                                              << "/driverTasks";
        QTest::newRow("driver task content") << "dispatch01" << kFieldOps + "/driver-tasks" << task(21, 85, 10, text(501)) << overview
                                             << "/driverTasks";
        QTest::newRow("alarm type") << "guard01" << "/api/v1/security/alarms" << alarm("BANANA", "HIGH", "北门") << security << "/alarms";
        QTest::newRow("alarm severity") << "guard01" << "/api/v1/security/alarms" << alarm("FIRE", "BANANA", "北门") << security << "/alarms";
        QTest::newRow("alarm title") << "guard01" << "/api/v1/security/alarms" << alarm("FIRE", "HIGH", text(181)) << security << "/alarms";
        QTest::newRow("blast notice severity") << "hse01" << "/api/v1/hse/blast-notices" << notice("BANANA", "北山爆破") << hse << "/notices";
        QTest::newRow("blast notice title") << "hse01" << "/api/v1/hse/blast-notices" << notice("HIGH", text(181)) << hse << "/notices";
        QTest::newRow("draft item negative quantity") << "admin" << "/api/v1/procurement/draft/items"
                                                      << QByteArray(R"({"materialId":1,"quantity":-3})") << draft << "";
        QTest::newRow("draft item unknown equipment") << "admin" << "/api/v1/procurement/draft/items"
                                                      << QByteArray(R"({"materialId":1,"equipmentId":99999,"quantity":1})") << draft << "";
        QTest::newRow("draft urgency") << "admin" << "/api/v1/procurement/draft/save"
                                       << QByteArray(R"({"siteId":1,"urgency":"BANANA","reason":"x","items":[]})") << draft << "";
        QTest::newRow("comment of 1001 characters")
            << "feed01" << "/api/v1/work-feed/{post}/comments" << dumpJsonBytes(Json{{"content", text(1001)}}) << "/api/v1/work-feed" << "";
        QTest::newRow("organisation name of 161 characters")
            << "admin" << kAdmin + "/organizations"
            << dumpJsonBytes(Json{{"parentId", 10}, {"unitType", "DEPARTMENT"}, {"unitCode", "NEW-DEPT"}, {"unitName", text(161)}})
            << organizations << "";
        QTest::newRow("organisation type") << "admin" << kAdmin + "/organizations"
                                           << dumpJsonBytes(Json{{"parentId", 10}, {"unitType", "BANANA"}, {"unitCode", "NEW-DEPT"},
                                                                 {"unitName", "新部门"}})
                                           << organizations << "";
        QTest::newRow("organisation renamed to 161 characters")
            << "admin" << kAdmin + "/organizations/11/rename" << dumpJsonBytes(Json{{"unitName", text(161)}}) << organizations << "";
        QTest::newRow("meal order of 0 portions") << "worker01" << kFieldOps + "/support/meal-orders"
                                                  << QByteArray(R"({"date":"2026-12-18","quantity":0,"remark":""})") << overview
                                                  << "/mealOrders";
        QTest::newRow("complaint category") << "worker01" << kFieldOps + "/support/complaints"
                                            << dumpJsonBytes(Json{{"category", "BANANA"}, {"content", "夜宵偏咸"}}) << overview << "/complaints";
        QTest::newRow("warehouse order negative quantity")
            << "maint01" << "/api/v1/warehouse/orders"
            << dumpJsonBytes(Json{{"type", "MAINTENANCE_ISSUE"}, {"sourceWarehouseId", 2}, {"maintenanceOrderId", 3003},
                                  {"items", Json::array({Json{{"materialId", 502}, {"quantity", -1}, {"equipmentId", 1009}}})}})
            << "/api/v1/warehouse/orders" << "";
        QTest::newRow("a text beyond every bound") << "worker01" << kFieldOps + "/support/complaints"
                                                   << dumpJsonBytes(Json{{"category", "餐食"}, {"content", text(20001)}}) << overview
                                                   << "/complaints";
    }
    void writesOutsideTheirSetsAreRefused()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, readPath);
        QFETCH(QString, pointer);
        Fixture f;
        if (path.contains(QLatin1String("{post}"))) {
            const Json post = f.read(QStringLiteral("/api/v1/work-feed"), {}).at(0);
            path.replace(QStringLiteral("{post}"), toQString(post.value("sourceType", std::string())) + QLatin1Char('/') +
                                                       QString::number(post.value("sourceId", qint64(0))));
        }
        const QByteArray before = dumpJsonBytes(f.read(readPath, pointer));
        const Answer answer = f.send("POST", path, f.token(account), body);
        QVERIFY2(refusedWithSentence(answer, 400), qPrintable(QString::number(answer.status) + QLatin1Char(' ') + QString::fromUtf8(answer.body)));
        QCOMPARE(dumpJsonBytes(f.read(readPath, pointer)), before);
    }

    // Stored fields are bounded, and a read that another account does not take in holds nobody
    // else: sign-in completes while large reads are pending.
    void largeReadsDoNotHoldOthers()
    {
        Fixture f;
        const QString guard = f.token(QStringLiteral("guard01"));
        const Answer tooLong = f.send("POST", QStringLiteral("/api/v1/security/alarms"), guard,
                                      dumpJsonBytes(Json{{"siteId", 3}, {"alarmType", "OTHER"}, {"severity", "HIGH"},
                                                         {"title", text((1 << 20) - 200)}}));
        QVERIFY(refusedWithSentence(tooLong, 400));
        for (int i = 0; i < 30; ++i) {
            const Json body{{"siteId", 3}, {"alarmType", "OTHER"}, {"severity", "HIGH"}, {"title", text(WriteValues::TitleLength)},
                            {"description", text(WriteValues::NoteLength)}, {"clientRequestId", "large-" + std::to_string(i)}};
            QCOMPARE(f.send("POST", QStringLiteral("/api/v1/security/alarms"), guard, dumpJsonBytes(body)).status, 200);
        }
        // Readers that send their request and never take the answer in.
        const QByteArray read = "GET /api/v1/security/overview HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                f.token(QStringLiteral("admin")).toUtf8() + "\r\n\r\n";
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int i = 0; i < 8; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), f.backend.port());
            QVERIFY(socket->waitForConnected(60'000));
            socket->write(read);
            readers.push_back(std::move(socket));
        }
        const int served = f.backend.count("GET", QStringLiteral("/api/v1/security/overview"));
        f.tokens.remove(QStringLiteral("worker01"));
        QVERIFY(!f.token(QStringLiteral("worker01")).isEmpty()); // the sign-in completes
        QTRY_VERIFY_WITH_TIMEOUT(f.backend.count("GET", QStringLiteral("/api/v1/security/overview")) - served == 8, 60'000);
        const Answer overview = f.send("GET", QStringLiteral("/api/v1/security/overview"), f.token(QStringLiteral("admin")));
        QCOMPARE(overview.status, 200);
        QVERIFY(overview.body.size() < 30 * 4 * (WriteValues::TitleLength + WriteValues::NoteLength) + (1 << 20));
    }

    // Every role registration offers becomes that role's rights on approval, through the client's
    // own calls; the development backend returns the e-mail code as its development code.
    void everyOfferedRoleRegistersWithItsRights()
    {
        ApiTestFixture f(withoutAutomaticPreload);
        DevelopmentBackend development(f.backend, f.auth);
        f.waitReady();
        const RequestOutcome options = outcomeOf(f.client->getPublicJson(QStringLiteral("/api/v1/registration/options")));
        QCOMPARE(int(options.kind), int(RequestOutcome::Kind::Value));
        QStringList roles;
        for (const Json &r : options.value.value("roles", Json::array()))
            if (!roles.contains(toQString(r.value("code", std::string())))) roles.append(toQString(r.value("code", std::string())));
        QVERIFY(roles.size() >= 4);

        QHash<QString, qint64> applications;
        for (const QString &role : std::as_const(roles)) {
            const std::string email = "reg-" + toStd(role).substr(0, 8) + "@dev.invalid";
            const RequestOutcome sent =
                outcomeOf(f.client->postPublicJson(QStringLiteral("/api/v1/registration/email-code"), Json{{"emailAddress", email}}));
            QCOMPARE(int(sent.kind), int(RequestOutcome::Kind::Value));
            QVERIFY(sent.value.value("debugCode", Json()).is_string());
            const Json body{{"displayName", "新人 " + toStd(role)}, {"employeeNo", "R-" + toStd(role)}, {"emailAddress", email},
                            {"phoneNumber", "0244000000"}, {"verificationCode", sent.value["debugCode"]}, {"password", "register-pass-1"},
                            {"companyId", 1}, {"orgUnitId", 11}, {"jobLevelCode", "STAFF"}, {"workforceOrigin", "LOCAL"},
                            {"requestedRoleCodes", Json::array({toStd(role)})}, {"requestedModuleCodes", Json::array()}, {"reason", "入职"}};
            const RequestOutcome applied = outcomeOf(f.client->postPublicJson(QStringLiteral("/api/v1/registration/applications"), body));
            QVERIFY2(applied.kind == RequestOutcome::Kind::Value, qPrintable(role + QLatin1Char(' ') + applied.message));
            applications.insert(role, applied.value.value("id", qint64(0)));
        }
        QVERIFY(f.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
        for (const QString &role : std::as_const(roles)) {
            const Json decision{{"applicationId", applications.value(role)}, {"approved", true},
                                {"approvedRoleCodes", Json::array({toStd(role)})}, {"approvedModuleCodes", Json::array()},
                                {"decisionReason", "核对无误"}};
            const RequestOutcome decided =
                outcomeOf(f.client->postOnlineJson(QStringLiteral("/api/v1/admin/registration-applications/decision"), decision));
            QVERIFY2(decided.kind == RequestOutcome::Kind::Value, qPrintable(role + QLatin1Char(' ') + decided.message));
        }
        for (const QString &role : std::as_const(roles)) {
            outcomeOf(f.client->logout());
            QVERIFY2(f.signIn(QStringLiteral("R-") + role, QStringLiteral("register-pass-1")), qPrintable(role));
            const TestRole *given = f.auth.role(role);
            QVERIFY2(given && !given->permissions.isEmpty(), qPrintable(role));
            QStringList held = f.session->permissionSnapshot()->permissions;
            QStringList expected = given->permissions;
            held.sort();
            expected.sort();
            QCOMPARE(held, expected);
        }
    }
};

QTEST_MAIN(TestDevelopmentBackendGuards)
#include "tst_development_backend_guards.moc"
