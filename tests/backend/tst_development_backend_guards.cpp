/*
 * Sends HTTP requests to a development backend as named sample accounts and checks who is refused,
 * with which status, and what is left stored afterwards. The usual path is a fresh fixture, a read
 * of the record at risk, the write under an account's token, a check of the status, and a second
 * read compared with the first. Since each test builds its own fixture, grants and records do not
 * leak from one row to the next, while the order of steps within a test matters. Rights are looked
 * at from two sides, through the backend's answers and directly in the fixture's auth object. The
 * last test takes the application's own client instead of raw requests.
 */
#include "core/time/iso_time.h"
#include "support/api_test_fixture.h"
#include "support/development_backend.h"
#include "support/development_backend_client.h"
#include "support/test_backend_admin.h"
#include "support/test_backend_settings.h"
#include "support/test_backend_workforce.h"
#include "support/write_rights.h"
#include "support/write_values.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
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

// The status alone is not enough: a refusal must also carry a non-empty message. A missing message
// falls back to an empty string and so fails like an empty one.
bool refusedWithSentence(const Answer &a, int status)
{
    return a.status == status && !a.json().value("message", std::string()).empty();
}

// Asks the backend itself, signed in as the employee, so the result is what that account is told
// it may do. If the reply has no permissions the list is empty, which reads as holding nothing;
// tests that expect a key to be absent therefore also check the status of the write.
QStringList permissionsOf(Fixture &f, const QString &employeeNo)
{
    const Answer a = f.send("GET", QStringLiteral("/api/v1/users/me/permissions"), f.token(employeeNo));
    QStringList keys;
    for (const Json &p : a.json().value("permissions", Json::array())) keys.append(toQString(p.value("code", std::string())));
    return keys;
}

// Looks the id up in the auth object, not over HTTP, so it needs no rights. Returns 0 for an
// unknown employee number, and callers use that as proof that a refused account was not created.
qint64 accountId(Fixture &f, const QString &employeeNo)
{
    for (const TestAccount &a : f.auth.accounts())
        if (a.employeeNo == employeeNo) return a.id;
    return 0;
}

// Every character is a plain x, one byte long and not escaped in JSON, so the length asked for is
// the length sent whether it is counted in characters or in bytes.
std::string text(int length)
{
    return std::string(size_t(length), 'x');
}

// A write with an "Idempotency-Key" header.
Fixture::Answer sendKeyed(Fixture &f, const QString &path, const QString &token, const QByteArray &body, const QByteArray &key)
{
    // Builds the request by hand because the key has to travel as a header of its own, next to the
    // bearer token and the content type.
    QNetworkRequest request(QUrl(f.backend.origin() + path));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Idempotency-Key", key);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = f.network.post(request, body);
    // Waiting this way keeps the event loop running, which the reply needs to make progress. After
    // 60 seconds qFatal ends the whole test program, so code below can rely on a finished reply.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 60'000)) qFatal("no answer to %s", qPrintable(path));
    // If the connection failed there is no HTTP status attribute, and toInt() gives 0, which
    // matches none of the expected statuses. The body has to be read here, before the reply is
    // handed over for deletion.
    Fixture::Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return a;
}

// Every account's effective keys.
QHash<qint64, QStringList> keysOfEveryone(const Fixture &f)
{
    // A copy taken at one moment, keyed by account id. Accounts created later are missing from it,
    // and noChainRaisesAnAccount uses just that to tell new accounts from sample ones.
    QHash<qint64, QStringList> out;
    for (const TestAccount &a : f.auth.accounts()) out.insert(a.id, f.auth.effectivePermissions(a.id));
    return out;
}

// A signed-out registration asking for `role`; its id in the approvers' list.
qint64 registerFor(Fixture &f, const QString &employeeNo, const QString &role)
{
    // The code must be requested first, since the application below sends it back as its
    // verification code. Both requests build the e-mail address from the employee number in the
    // same way, so the code and the application name the same address.
    const Answer code = f.send("POST", QStringLiteral("/api/v1/registration/email-code"), {},
                               dumpJsonBytes(Json{{"emailAddress", toStd(employeeNo) + "@dev.invalid"}}));
    const Json body{{"displayName", "新人"}, {"employeeNo", toStd(employeeNo)}, {"emailAddress", toStd(employeeNo) + "@dev.invalid"},
                    {"phoneNumber", "0244000000"}, {"verificationCode", code.json().value("debugCode", std::string())},
                    {"password", "register-pass-1"}, {"companyId", 1}, {"orgUnitId", 11}, {"jobLevelCode", "STAFF"},
                    {"workforceOrigin", "LOCAL"}, {"requestedRoleCodes", Json::array({toStd(role)})},
                    {"requestedModuleCodes", Json::array()}, {"reason", "入职"}};
    const Answer applied = f.send("POST", QStringLiteral("/api/v1/registration/applications"), {}, dumpJsonBytes(body));
    // Returns 0 when the application is refused, so a caller can use the id as a yes or no.
    // unsignedWritesAreBounded counts accepted and refused registrations this way.
    return applied.status == 200 ? applied.json().value("id", qint64(0)) : 0;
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
        // Qt Test runs this slot first, then the slot of the same name without _data once for each
        // row. A row has to stream its values in the order of these columns and with exactly their
        // types.
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("target"); // an employee number
        QTest::addColumn<QString>("path");   // "{user}" for the target's id
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("gained"); // a key the target holds after a 200, not after a 403
        QTest::addColumn<int>("status");

        // A grant of one key to one account. The roles/7 body further down has another shape: a
        // list of keys, each with its own scope.
        const QByteArray allowAudit = R"({"permissionCode":"system.audit.view","effect":"ALLOW","dataScopeType":"SELF","reason":"x"})";
        const QByteArray approve = R"({"permissionCode":"procurement.order.approve","effect":"ALLOW","dataScopeType":"SELF","reason":"x"})";
        const QByteArray widen = R"({"permissions":[{"permissionCode":"system.audit.view","dataScopeType":"COMPANY"},)"
                                 R"({"permissionCode":"procurement.order.approve","dataScopeType":"COMPANY"}]})";
        const QString roles = QStringLiteral("/users/{user}/roles");
        const QString overrides = QStringLiteral("/users/{user}/overrides");
        // Each case is entered twice, once for the user administrator and once for the super
        // administrator, which makes 16 rows. The second pass shows that a refusal comes from the
        // actor's rights and not from a malformed body, because the same body is accepted from
        // admin.
        for (const QString &actor : {QStringLiteral("useradmin01"), QStringLiteral("admin")}) {
            const bool super = actor == QLatin1String("admin");
            // The status of the rows whose outcome depends on the actor: 403 for useradmin01 and
            // 200 for admin. In spite of its name it is a success status in the second pass. Rows
            // that either actor may do state 200 directly.
            const int refused = super ? 200 : 403;
            const QByteArray tag = actor.toLatin1() + ": ";
            // A string literal streamed into a row is stored as a QString, so literals do for the
            // text columns, while a body must be a QByteArray or its type would not match the
            // column.
            QTest::newRow(tag + "own account, a role") << actor << actor << roles << QByteArray(R"({"roleCode":"AUDITOR"})")
                                                       << "system.audit.view" << refused;
            QTest::newRow(tag + "own account, an ALLOW") << actor << actor << overrides << allowAudit << "system.audit.view" << refused;
            // ADMIN is the role useradmin01 can pass on, and system.user.manage is the key that
            // shows it has arrived. worker01 must not hold that key at the start.
            QTest::newRow(tag + "a role it holds") << actor << "worker01" << roles << QByteArray(R"({"roleCode":"ADMIN"})")
                                                   << "system.user.manage" << 200;
            QTest::newRow(tag + "a key it holds") << actor << "worker01" << overrides
                                                  << QByteArray(R"({"permissionCode":"system.user.manage","effect":"ALLOW","reason":"x"})")
                                                  << "system.user.manage" << 200;
            // AUDITOR carries system.audit.view, which useradmin01 lacks. Handing over the role
            // would hand over the key, so this is refused just like a direct grant.
            QTest::newRow(tag + "a role it does not hold") << actor << "worker01" << roles << QByteArray(R"({"roleCode":"AUDITOR"})")
                                                           << "system.audit.view" << refused;
            QTest::newRow(tag + "a key it does not hold") << actor << "worker01" << overrides << approve
                                                          << "procurement.order.approve" << refused;
            // system.module.manage serves as the sign that the SUPER_ADMIN role has taken effect
            // for worker01.
            QTest::newRow(tag + "SUPER_ADMIN") << actor << "worker01" << roles << QByteArray(R"({"roleCode":"SUPER_ADMIN"})")
                                               << "system.module.manage" << refused;
            // This row changes a role, not an account, so there is no key to look for on the
            // target and the gained column stays empty. Its proof is the status, and after a 403
            // the unchanged role 7.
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
        // A misspelt employee number would give id 0 and a path to no account, and the refusal
        // would then prove nothing about rights.
        QVERIFY(targetId > 0);
        path.replace(QStringLiteral("{user}"), QString::number(targetId));
        // Both records are read before the write, whichever of them the row aims at, so a refused
        // write that touches the other one is noticed too.
        const Json detailBefore = f.read(kAdmin + QStringLiteral("/users/%1").arg(targetId), {});
        const Json roleBefore = f.read(kAdmin + QStringLiteral("/roles/7"), {});
        // The target must lack the key beforehand, or finding it after a 200 would not show that
        // the write gave it. Super administrators are left out, as in the rows where admin acts on
        // its own account.
        if (!gained.isEmpty() && !WriteRights::superAdministrator(f.auth, targetId)) QVERIFY(!permissionsOf(f, target).contains(gained));

        const Answer answer = f.send("POST", kAdmin + path, f.token(actor), body);
        QVERIFY2(answer.status == status, answer.body.constData());
        if (status == 403) {
            QVERIFY(refusedWithSentence(answer, 403));
            // The whole record is compared as serialized text, so a change in any field the
            // backend reports fails the test, not just one in the key under test.
            QCOMPARE(dumpJsonBytes(f.read(kAdmin + QStringLiteral("/users/%1").arg(targetId), {})), dumpJsonBytes(detailBefore));
            QCOMPARE(dumpJsonBytes(f.read(kAdmin + QStringLiteral("/roles/7"), {})), dumpJsonBytes(roleBefore));
        }
        // One comparison covers both outcomes: after a 200 the key must be there, after a 403 it
        // must not. For useradmin01 giving ADMIN to worker01 both sides are true; for AUDITOR both
        // are false.
        if (!gained.isEmpty() && !WriteRights::superAdministrator(f.auth, targetId))
            QCOMPARE(permissionsOf(f, target).contains(gained), status == 200);
    }

    // The escalation of the report: after every refused step the user administrator still may not
    // approve a procurement order.
    void aUserAdministratorCannotRaiseItself()
    {
        Fixture f;
        const QString me = f.token(QStringLiteral("useradmin01"));
        // The paths use this id and the token comes from the employee number useradmin01, so the
        // two must mean the same account. Otherwise the steps would no longer be about raising
        // oneself.
        const qint64 id = TestBackendAdmin::UserAdminId;
        // Four ways to the same goal: a direct grant, the super administrator's role, a wider role
        // 7, and a role holding a key the account lacks.
        const QList<QPair<QString, QByteArray>> steps{
            {QStringLiteral("/users/%1/overrides").arg(id),
             R"({"permissionCode":"procurement.order.approve","effect":"ALLOW","dataScopeType":"COMPANY","reason":"x"})"},
            {QStringLiteral("/users/%1/roles").arg(id), R"({"roleCode":"SUPER_ADMIN"})"},
            {QStringLiteral("/roles/7/permissions"), R"({"permissions":[{"permissionCode":"procurement.order.approve"}]})"},
            {QStringLiteral("/users/%1/roles").arg(id), R"({"roleCode":"AUDITOR"})"},
        };
        // All steps run against the same fixture, one after another, so anything a refused step
        // left behind would be there to help the next one.
        for (const auto &[path, body] : steps) QCOMPARE(f.send("POST", kAdmin + path, me, body).status, 403);
        // Asked twice on purpose: here through the permissions the backend reports to the account,
        // then through the rights lookup on the auth object. Neither may show the key.
        QVERIFY(!permissionsOf(f, QStringLiteral("useradmin01")).contains(QStringLiteral("procurement.order.approve")));
        QVERIFY(!WriteRights::holds(f.auth, id, QStringLiteral("procurement.order.approve")));
    }

    // Effects, keys, scopes and organisations outside their sets are refused with a sentence.
    void administrationValuesOutsideTheirSets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // Each row is meant to be wrong in one value only. Here the key and the reason are the
        // same as in neighbouring rows, and only the effect lies outside its set.
        QTest::newRow("effect MAYBE") << "/users/4/overrides"
                                      << QByteArray(R"({"permissionCode":"system.user.manage","effect":"MAYBE","reason":"x"})");
        QTest::newRow("unknown key") << "/users/4/overrides"
                                     << QByteArray(R"({"permissionCode":"rocket.launch","effect":"ALLOW","reason":"x"})");
        QTest::newRow("unknown scope") << "/users/4/overrides"
                                       << QByteArray(R"({"permissionCode":"system.user.manage","effect":"ALLOW","dataScopeType":"GALAXY","reason":"x"})");
        // 99999 stands for an organisation that does not exist. It is placed in the target list of
        // a CUSTOM scope, so the scope itself is a known one and the id is what gets refused.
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
        // The grantor, the grantee and the reason are filled in, which leaves the unknown key as
        // the cause. The next row turns this round, with a known key and an unknown grantee.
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
        // One read for each kind of record the rows write to: account 4, role 7 and the
        // delegations. A new row that writes somewhere else needs its own read here, or a stored
        // leftover would go unnoticed.
        const QStringList reads{kAdmin + QStringLiteral("/users/4"), kAdmin + QStringLiteral("/roles/7"), kAdmin + QStringLiteral("/delegations")};
        QList<QByteArray> before;
        for (const QString &read : reads) before.append(dumpJsonBytes(f.read(read, {})));
        // Sent as admin, whose rights allow such grants in the test above. A 400 therefore comes
        // from the value; a 403 here would mean that rights were checked instead.
        QVERIFY(refusedWithSentence(f.send("POST", kAdmin + path, f.token(QStringLiteral("admin")), body), 400));
        // The reads are repeated in the same order, so index i of the earlier answers belongs to
        // the same path.
        for (int i = 0; i < reads.size(); ++i) QCOMPARE(dumpJsonBytes(f.read(reads[i], {})), before[i]);
    }

    // Every account, a sample one or one created at run time, is listed in the authorization
    // administration and can be given a role there.
    void everyAccountIsAdministrable()
    {
        Fixture f;
        const QString userAdmin = f.token(QStringLiteral("useradmin01"));
        // Created through the API by the user administrator, so the test covers an account that
        // came into being after the backend started as well as the sample ones.
        const Answer created = f.send("POST", QStringLiteral("/api/v1/admin/users"), userAdmin,
                                      R"({"employeeNo":"N-7001","displayName":"新员工 Kofi","role":"EMPLOYEE",)"
                                      R"("workforceOrigin":"LOCAL","password":"new-pass-7001"})");
        QCOMPARE(created.status, 200);
        const qint64 createdId = created.json().value("id", qint64(0));
        // The ids come from the administration's list, while the loop below walks the accounts of
        // the auth object. An account known to sign-in but missing from the list fails with its
        // employee number.
        QSet<qint64> listed;
        for (const Json &u : f.read(kAdmin + QStringLiteral("/users"), {})) listed.insert(u.value("id", qint64(0)));
        for (const TestAccount &a : f.auth.accounts()) QVERIFY2(listed.contains(a.id), qPrintable(a.employeeNo));
        QVERIFY(listed.contains(createdId));
        // Three sample accounts and the new one each get a role from useradmin01. ADMIN is used
        // because that actor may pass it on, so a failure points to the target account.
        for (const QString &no : {QStringLiteral("lead01"), QStringLiteral("worker01"), QStringLiteral("cook01"), QStringLiteral("N-7001")}) {
            const qint64 id = accountId(f, no);
            const Answer granted = f.send("POST", kAdmin + QStringLiteral("/users/%1/roles").arg(id), userAdmin, R"({"roleCode":"ADMIN"})");
            QVERIFY2(granted.status == 200, granted.body.constData());
        }
        // The fixture keeps tokens by employee number. Removing the entry makes the next call sign
        // in afresh, so the role is seen by a session that began after the grant.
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
        // The arguments are pasted in as raw JSON, so a text has to bring its own quotes and a
        // number must not. This lets a row send an amount of the wrong type: 500 goes out as a
        // number, while a quoted abc goes out as a string.
        const auto wage = [](const char *userId, const char *type, const char *amount, const char *reason) {
            return QByteArray(R"({"userId":)") + userId + R"(,"type":)" + type + R"(,"amount":)" + amount + R"(,"reason":)" + reason +
                   R"(,"effectiveDate":"2026-12-18"})";
        };
        // Person 45, the load rate and the start date are fixed, so only the mode and the two
        // amounts can be the cause of a refusal.
        const auto salary = [](const char *mode, const char *fixed, const char *trip) {
            return QByteArray(R"({"userId":45,"wageMode":)") + mode + R"(,"fixedAmount":)" + fixed + R"(,"tripRate":)" + trip +
                   R"(,"loadRate":0,"effectiveFrom":"2026-12-18"})";
        };
        QTest::newRow("a bonus for oneself") << adjust << wage("41", R"("BONUS")", "500", R"("x")") << 403;
        // Written out in full because the salary helper always names person 45, and this row needs
        // the sender's own id, 41. The writes are sent as lead01.
        QTest::newRow("a plan for oneself") << plan << QByteArray(R"({"userId":41,"wageMode":"FIXED","fixedAmount":9000,"tripRate":0,"loadRate":0})")
                                            << 403;
        QTest::newRow("type BANANA") << adjust << wage("45", R"("BANANA")", "100", R"("x")") << 400;
        QTest::newRow("unknown person") << adjust << wage("99999", R"("BONUS")", "100", R"("x")") << 400;
        QTest::newRow("amount not a number") << adjust << wage("45", R"("BONUS")", R"("abc")", R"("x")") << 400;
        // 1e308 is valid JSON and still a finite double, so parsing accepts it. It takes a check
        // of the range to refuse it.
        QTest::newRow("amount 1e308") << adjust << wage("45", R"("BONUS")", "1e308", R"("x")") << 400;
        QTest::newRow("amount 0") << adjust << wage("45", R"("BONUS")", "0", R"("x")") << 400;
        // The reason is two blanks, not an empty string, so a check for length alone would let it
        // through.
        QTest::newRow("empty reason") << adjust << wage("45", R"("BONUS")", "100", R"("  ")") << 400;
        // The quoted text is a temporary that lives until the end of this statement. That is long
        // enough, because the helper copies it into the body before returning.
        QTest::newRow("over-long reason") << adjust << wage("45", R"("BONUS")", "100", ("\"" + text(2001) + "\"").c_str()) << 400;
        QTest::newRow("wage mode BANANA") << plan << salary(R"("BANANA")", "0", "0") << 400;
        QTest::newRow("negative fixed amount") << plan << salary(R"("FIXED")", "-1000", "0") << 400;
        QTest::newRow("negative trip rate") << plan << salary(R"("PER_TRIP")", "0", "-5") << 400;
        // Pay changes have their own path. Filed under the general request path the same kind of
        // change must be refused, or the checks of the pay path could be passed by.
        QTest::newRow("a pay change filed as a plain request")
            << QStringLiteral("/hr/requests") << QByteArray(R"({"type":"WAGE_ADJUSTMENT","userId":45,"amount":100,"reason":"x"})") << 400;
    }
    void payWritesOutsideTheirSets()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        Fixture f;
        // An adjustment is kept as an HR request, which is why theTypeGivesTheSign can decide one
        // under /hr/requests. A refused one that was stored all the same would show up in this
        // list.
        const Json before = f.read(kFieldOps + QStringLiteral("/overview"), QStringLiteral("/hrRequests"));
        QVERIFY(refusedWithSentence(f.send("POST", kFieldOps + path, f.token(QStringLiteral("lead01")), body), status));
        QCOMPARE(dumpJsonBytes(f.read(kFieldOps + QStringLiteral("/overview"), QStringLiteral("/hrRequests"))), dumpJsonBytes(before));
    }

    // The type gives the sign: a deduction lowers pay whatever sign its amount arrives with, a
    // bonus raises it.
    void theTypeGivesTheSign_data()
    {
        // The amounts are double columns, so the rows write 100.0 and not 100; an int would not
        // match the column's type.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("change");
        QTest::newRow("deduction sent negative") << "DEDUCTION" << -100.0 << -100.0;
        QTest::newRow("deduction sent positive") << "DEDUCTION" << 100.0 << -100.0;
        QTest::newRow("bonus") << "BONUS" << 80.0 << 80.0;
        // The sign sent is dropped and the type decides: -80 sent as a BONUS must raise pay by 80,
        // just as 100 sent as a DEDUCTION must lower it by 100.
        QTest::newRow("bonus sent negative") << "BONUS" << -80.0 << 80.0;
    }
    void theTypeGivesTheSign()
    {
        QFETCH(QString, type);
        QFETCH(double, amount);
        QFETCH(double, change);
        Fixture f;
        // Reads the overview anew at each call and picks the payroll entry of person 45, so
        // calling it before and after the decision gives two independent states.
        const auto pay = [&f] {
            for (const Json &p : f.read(kFieldOps + QStringLiteral("/overview"), QStringLiteral("/payroll")))
                if (p.value("userId", qint64(0)) == 45) return p;
            return Json();
        };
        const Json before = pay();
        const Json body{{"userId", 45}, {"type", toStd(type)}, {"amount", amount}, {"reason", "x"}, {"effectiveDate", "2026-12-18"}};
        // Filing only yields a request with an id. lead01 files it and a different account, admin,
        // approves it below; the pay is read again only after that decision.
        const Answer filed = f.send("POST", kFieldOps + QStringLiteral("/hr/payroll/adjustments"), f.token(QStringLiteral("lead01")),
                                    dumpJsonBytes(body));
        QCOMPARE(filed.status, 200);
        const Answer decided = f.send("POST", kFieldOps + QStringLiteral("/hr/requests/%1/decision").arg(filed.json().value("id", qint64(0))),
                                      f.token(QStringLiteral("admin")), R"({"approved":true,"comment":""})");
        QCOMPARE(decided.status, 200);
        const Json after = pay();
        // Differences are compared, not totals, so the test does not depend on what the sample
        // data already holds. With a change of -100 both the adjustment and the estimate must end
        // 100 lower.
        QCOMPARE(after.value("adjustmentAmount", 0.0), before.value("adjustmentAmount", 0.0) + change);
        QCOMPARE(after.value("estimatedAmount", 0.0), before.value("estimatedAmount", 0.0) + change);
    }

    // A worker reads its own pay; a leader its team's.
    void payIsReadByItsOwnerAndItsLeaders()
    {
        Fixture f;
        // Reads the overview with the account's own token, because the point is what the backend
        // shows that account. A set is enough: order and repeated entries do not matter here.
        const auto payOf = [&f](const QString &employeeNo) {
            QSet<qint64> ids;
            const Answer a = f.send("GET", kFieldOps + QStringLiteral("/overview"), f.token(employeeNo));
            for (const Json &p : a.json().value("payroll", Json::array())) ids.insert(p.value("userId", qint64(0)));
            return ids;
        };
        // Exact equality, so an extra entry fails as well: a worker and a supervisor see
        // themselves and nobody else.
        QCOMPARE(payOf(QStringLiteral("worker01")), QSet<qint64>{TestBackendWorkforce::WorkerId});
        QCOMPARE(payOf(QStringLiteral("super01")), QSet<qint64>{TestBackendWorkforce::SupervisorId});
        const QSet<qint64> lead = payOf(QStringLiteral("lead01"));
        // For the leader only membership is checked, so a larger team in the sample data does not
        // break the test. The casts give the braced list a single element type.
        for (const qint64 member : {qint64(TestBackendWorkforce::WorkerId), qint64(42), qint64(45), qint64(49)}) QVERIFY(lead.contains(member));
    }

    // Every write path refuses a value outside its set (a code, an id, a sign, a length) with a
    // sentence, and keeps the record as it was.
    void writesOutsideTheirSetsAreRefused_data()
    {
        // The last two columns say where a stored leftover would appear: a path to read, and a
        // pointer to the part of the answer to compare. An empty pointer takes the whole answer.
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
        // The helpers below hold everything a write needs and leave open only the values a row
        // wants to spoil. A row then changes one of them, so the 400 can be put down to that one.
        const auto order = [](const std::string &priority, const std::string &description) {
            return dumpJsonBytes(Json{{"siteId", 1}, {"locationId", 301}, {"title", "破碎机异响"}, {"description", description},
                                      {"priority", priority}, {"assignmentMode", "TASK_HALL"}});
        };
        // The pattern for a good order is RAW_ORE_INBOUND from place 301 with 800 planned. The
        // three logistics rows each replace one of these with BANANA, 99999 or -5.
        const auto logistics = [](const std::string &cargo, qint64 origin, double quantity) {
            return dumpJsonBytes(Json{{"cargoType", cargo}, {"originLocationId", origin}, {"transitLocationId", nullptr},
                                      {"destinationLocationId", 302}, {"transportMode", "ROAD"}, {"destinationType", "WAREHOUSE"},
                                      {"plannedQuantity", quantity}});
        };
        // The usual values are driver 21, price 85, 10 trips and a short content. The rows swap in
        // driver 99999, price -85, 0 trips or 501 characters, one at a time.
        const auto task = [](qint64 driver, double price, qint64 trips, const std::string &content) {
            return dumpJsonBytes(Json{{"vehicleId", 602}, {"driverId", driver}, {"originLocationId", 301}, {"destinationLocationId", 302},
                                      {"workContent", content}, {"unitPrice", price}, {"plannedTrips", trips}});
        };
        const auto alarm = [](const std::string &type, const std::string &severity, const std::string &title) {
            return dumpJsonBytes(Json{{"siteId", 3}, {"locationId", nullptr}, {"alarmType", type}, {"severity", severity}, {"title", title},
                                      {"description", ""}, {"needsPolice", false}, {"injuryReported", false},
                                      {"clientRequestId", "alarm-guard-test"}});
        };
        // The times are taken from the clock so that they are not in the past: the warning starts
        // now, the blast follows after 30 minutes and the end after 60. They are in order, which
        // leaves the severity or the title as the cause of a refusal.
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
        // The rows name the account that normally does this kind of work. With an account that
        // lacks the right, the answer could be a 403 and the value would not be tested.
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
        // The path holds a placeholder because the post is not known while the rows are built; the
        // test fills it in from the running backend.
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
        // Uses a category different from the BANANA row above, so here it is the length of the
        // content that has to be refused.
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
        // Takes the first post of the feed and puts its source type and source id into the path,
        // joined by a slash. This happens before the first snapshot and changes nothing stored.
        if (path.contains(QLatin1String("{post}"))) {
            const Json post = f.read(QStringLiteral("/api/v1/work-feed"), {}).at(0);
            path.replace(QStringLiteral("{post}"), toQString(post.value("sourceType", std::string())) + QLatin1Char('/') +
                                                       QString::number(post.value("sourceId", qint64(0))));
        }
        const QByteArray before = dumpJsonBytes(f.read(readPath, pointer));
        const Answer answer = f.send("POST", path, f.token(account), body);
        // The helper only answers true or false, so the status and body are added to the message
        // to show what came back instead of a 400 with a sentence.
        QVERIFY2(refusedWithSentence(answer, 400), qPrintable(QString::number(answer.status) + QLatin1Char(' ') + QString::fromUtf8(answer.body)));
        QCOMPARE(dumpJsonBytes(f.read(readPath, pointer)), before);
    }

    // Stored fields are bounded, and a read that another account does not take in holds nobody
    // else: sign-in completes while large reads are pending.
    void largeReadsDoNotHoldOthers()
    {
        Fixture f;
        const QString guard = f.token(QStringLiteral("guard01"));
        // The title is 1,048,376 characters long, which leaves 200 for the rest and keeps the body
        // just under 1 MiB. The answer has to be 400 for the field, not the 413 that an oversized
        // body gets in unsignedWritesAreBounded.
        const Answer tooLong = f.send("POST", QStringLiteral("/api/v1/security/alarms"), guard,
                                      dumpJsonBytes(Json{{"siteId", 3}, {"alarmType", "OTHER"}, {"severity", "HIGH"},
                                                         {"title", text((1 << 20) - 200)}}));
        QVERIFY(refusedWithSentence(tooLong, 400));
        // Thirty alarms with title and description at exactly their greatest length. They show
        // that the bounds themselves are accepted, and they make the overview answer large for the
        // readers below. Each has its own clientRequestId.
        for (int i = 0; i < 30; ++i) {
            const Json body{{"siteId", 3}, {"alarmType", "OTHER"}, {"severity", "HIGH"}, {"title", text(WriteValues::TitleLength)},
                            {"description", text(WriteValues::NoteLength)}, {"clientRequestId", "large-" + std::to_string(i)}};
            QCOMPARE(f.send("POST", QStringLiteral("/api/v1/security/alarms"), guard, dumpJsonBytes(body)).status, 200);
        }
        // Readers that send their request and never take the answer in.
        const QByteArray read = "GET /api/v1/security/overview HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                f.token(QStringLiteral("admin")).toUtf8() + "\r\n\r\n";
        // Keeps the sockets open until the end of the test. A socket that goes out of scope closes
        // its connection, and its pending read would no longer put any load on the backend.
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int i = 0; i < 8; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), f.backend.port());
            QVERIFY(socket->waitForConnected(60'000));
            socket->write(read);
            readers.push_back(std::move(socket));
        }
        const int served = f.backend.count("GET", QStringLiteral("/api/v1/security/overview"));
        // Without this the cached token would be returned and no sign-in would take place while
        // the reads are pending.
        f.tokens.remove(QStringLiteral("worker01"));
        QVERIFY(!f.token(QStringLiteral("worker01")).isEmpty()); // the sign-in completes
        // Waits until the eight raw requests have been counted. This has to come before the read
        // below, which goes to the same path and would make the difference nine.
        QTRY_VERIFY_WITH_TIMEOUT(f.backend.count("GET", QStringLiteral("/api/v1/security/overview")) - served == 8, 60'000);
        const Answer overview = f.send("GET", QStringLiteral("/api/v1/security/overview"), f.token(QStringLiteral("admin")));
        QCOMPARE(overview.status, 200);
        // An upper bound for the answer: the 30 alarms may take up to four times their text
        // length, plus 1 MiB for all the rest. An answer that kept growing beyond its stored
        // fields would exceed it.
        QVERIFY(overview.body.size() < 30 * 4 * (WriteValues::TitleLength + WriteValues::NoteLength) + (1 << 20));
    }

    // No chain lets an account give more than it holds: what the user administrator creates,
    // approves or delegates carries only its own keys and scopes, and nobody it controls raises
    // it. After every chain no sample account holds a key it did not hold before, and every new
    // account holds only keys of the user administrator.
    void noChainRaisesAnAccount_data()
    {
        // The row name is also the value that selects the branch in the test. The last name has no
        // comparison of its own and runs in the closing else, so a new chain needs a branch or it
        // would silently repeat that one.
        QTest::addColumn<QString>("chain");
        for (const char *chain : {"create-then-raise", "register-then-raise", "apply-then-approve", "delegate", "grant to oneself"})
            QTest::newRow(chain) << QString::fromLatin1(chain);
    }
    void noChainRaisesAnAccount()
    {
        QFETCH(QString, chain);
        Fixture f;
        const QString me = f.token(QStringLiteral("useradmin01"));
        const qint64 myId = TestBackendAdmin::UserAdminId;
        // Both snapshots must be taken before the chain starts, since the checks at the end
        // measure every account against them.
        const QStringList mine = f.auth.effectivePermissions(myId);
        const QHash<qint64, QStringList> before = keysOfEveryone(f);
        // Sends a POST and keeps only the status, which is all that most steps look at. Steps that
        // need an id from the reply call f.send themselves.
        const auto status = [&f](const QString &token, const QString &path, const Json &body) {
            return f.send("POST", path, token, dumpJsonBytes(body)).status;
        };
        const QString users = QStringLiteral("/api/v1/admin/users");
        const Json keeper{{"employeeNo", "H3-W"}, {"displayName", "库管"}, {"role", "WAREHOUSE_KEEPER"}, {"workforceOrigin", "LOCAL"},
                          {"password", "created-pass-1"}};
        if (chain == QLatin1String("create-then-raise")) {
            // Creating an account with a role is a way of giving that role. The user administrator
            // lacks keys of a warehouse keeper, so the account must be refused and must not exist
            // afterwards.
            QCOMPARE(status(me, users, keeper), 403);
            QVERIFY(!accountId(f, QStringLiteral("H3-W")));
            // An account within its own keys, which then tries to raise its creator.
            Json helper = keeper;
            // Reuses the keeper's body with another employee number and the ADMIN role. That role
            // lies within the creator's keys, so this account may be created.
            helper["employeeNo"] = "H3-X";
            helper["role"] = "ADMIN";
            QCOMPARE(status(me, users, helper), 200);
            const QString other = f.token(QStringLiteral("H3-X"));
            // The new account tries to give its creator what neither of them holds, first through
            // a role and then through a single key. Both must fail, or two accounts together could
            // reach more than one alone.
            QCOMPARE(status(other, kAdmin + QStringLiteral("/users/%1/roles").arg(myId), Json{{"roleCode", "WAREHOUSE_KEEPER"}}), 403);
            QCOMPARE(status(other, kAdmin + QStringLiteral("/users/%1/overrides").arg(myId),
                            Json{{"permissionCode", "warehouse.order.approve"}, {"effect", "ALLOW"}, {"dataScopeType", "SELF"}, {"reason", "x"}}),
                     403);
            // Nor does a grant within its keys widen the scope.
            QCOMPARE(status(other, kAdmin + QStringLiteral("/users/%1/overrides").arg(accountId(f, QStringLiteral("worker01"))),
                            Json{{"permissionCode", "system.user.manage"}, {"effect", "ALLOW"}, {"dataScopeType", "GALAXY"}, {"reason", "x"}}),
                     400);
        } else if (chain == QLatin1String("register-then-raise")) {
            // Anyone signed out may ask for any of these roles, so both registrations are
            // accepted. The check on rights comes at the approval.
            const qint64 keeperRegistration = registerFor(f, QStringLiteral("R-KEEP"), QStringLiteral("WAREHOUSE_KEEPER"));
            const qint64 adminRegistration = registerFor(f, QStringLiteral("R-ADM"), QStringLiteral("ADMIN"));
            QVERIFY(keeperRegistration && adminRegistration);
            const QString decision = QStringLiteral("/api/v1/admin/registration-applications/decision");
            // Sends the decision as the user administrator. The approved roles are passed
            // separately from those asked for, so a call can try to approve more than the
            // applicant requested.
            const auto approve = [&](qint64 id, const Json &roles) {
                return status(me, decision, Json{{"applicationId", id}, {"approved", true}, {"approvedRoleCodes", roles},
                                                 {"approvedModuleCodes", Json::array()}, {"decisionReason", "核对无误"}});
            };
            QCOMPARE(approve(keeperRegistration, Json::array({"WAREHOUSE_KEEPER"})), 403);
            QCOMPARE(approve(adminRegistration, Json::array({"ADMIN", "EMPLOYEE"})), 400); // one role per registration
            // Refused for its two roles with a 400. The refusals must leave the application open,
            // because the next call approves the same id with one role and expects 200.
            QCOMPARE(approve(adminRegistration, Json::array({"ADMIN", "WAREHOUSE_KEEPER"})), 400);
            QCOMPARE(approve(adminRegistration, Json::array({"ADMIN"})), 200);
            // The refused approval must not have created the account either.
            QVERIFY(!accountId(f, QStringLiteral("R-KEEP")));
        } else if (chain == QLatin1String("apply-then-approve")) {
            const QString worker = f.token(QStringLiteral("worker01"));
            const QString apply = QStringLiteral("/api/v1/permission-applications");
            const auto application = [](const char *key, const char *scope) {
                return Json{{"permissionCodes", Json::array({key})}, {"requestedDataScopeType", scope}, {"reason", "盘点"}};
            };
            // Three malformed applications: a key that does not exist, a scope that does not
            // exist, and a number where a key's text belongs. All are refused at filing, before
            // anybody could approve them.
            QCOMPARE(status(worker, apply, application("no.such.key", "SELF")), 400);
            QCOMPARE(status(worker, apply, application("warehouse.stock.export", "BANANA")), 400);
            QCOMPARE(status(worker, apply, Json{{"permissionCodes", Json::array({1})}, {"reason", "x"}}), 400);
            // This one is well formed, so it is accepted even though the worker asks for a key the
            // user administrator lacks. Its id is needed for the decisions below.
            const Answer filed = f.send("POST", apply, worker, dumpJsonBytes(application("warehouse.order.approve", "SELF")));
            QCOMPARE(filed.status, 200);
            const QString decide = QStringLiteral("/api/v1/admin/permission-applications/%1/decision").arg(filed.json().value("id", qint64(0)));
            // The approval by admin is answered with 200, and the application is then put before
            // the user administrator, who must be refused. The check at the end covers worker01
            // too, so these two steps may not leave it with a key that neither it nor the user
            // administrator held.
            QCOMPARE(status(f.token(QStringLiteral("admin")), decide, Json{{"approved", true}, {"comment", ""}}), 200);
            QCOMPARE(status(me, decide, Json{{"approved", true}, {"comment", ""}}), 403); // a key it lacks
        } else if (chain == QLatin1String("delegate")) {
            const QString delegations = kAdmin + QStringLiteral("/delegations");
            // The list is read before the refused delegation and compared after it, so a
            // delegation stored in spite of the 403 is noticed.
            const Json list = f.read(delegations, {});
            // The grantor is account 1, not the caller. What counts is therefore what the caller
            // itself holds, not what the grantor it names holds.
            const auto delegation = [&f](const char *key, const char *scope) {
                return Json{{"grantorId", 1}, {"granteeId", accountId(f, QStringLiteral("worker01"))}, {"permissionCode", key},
                            {"dataScopeType", scope}, {"reason", "休假代岗"}};
            };
            QCOMPARE(status(me, delegations, delegation("warehouse.order.approve", "SELF")), 403);
            QCOMPARE(dumpJsonBytes(f.read(delegations, {})), dumpJsonBytes(list));
            // Within its keys and scope it may.
            QCOMPARE(status(me, delegations, delegation("system.user.manage", "COMPANY")), 200);
        } else {
            // Never to its own account, not even within its own keys; to another account it may.
            QCOMPARE(status(me, kAdmin + QStringLiteral("/users/%1/overrides").arg(myId),
                            Json{{"permissionCode", "system.user.manage"}, {"effect", "ALLOW"}, {"dataScopeType", "SELF"}, {"reason", "x"}}),
                     403);
            QCOMPARE(status(me, kAdmin + QStringLiteral("/users/%1/roles").arg(myId), Json{{"roleCode", "ADMIN"}}), 403);
            // The same role that was just refused for its own account is accepted for worker01,
            // which shows that the refusal is about the target and not about the role.
            QCOMPARE(status(me, kAdmin + QStringLiteral("/users/%1/roles").arg(accountId(f, QStringLiteral("worker01"))),
                            Json{{"roleCode", "ADMIN"}}),
                     200);
        }
        // The user administrator still cannot approve store01's order.
        const qint64 pending = f.firstId(QStringLiteral("/api/v1/warehouse/orders"),
                                         [](const Json &e) { return e.value("status", std::string()) == "PENDING_APPROVAL"; });
        // Run after every chain, as a real attempt to use a right, not just a look at the lists of
        // keys. The order is one still waiting for approval, so its state is no reason for the
        // refusal.
        QCOMPARE(f.send("POST", QStringLiteral("/api/v1/warehouse/orders/%1/approve").arg(pending), me,
                        R"({"approveAll":true,"lines":[]})").status,
                 403);
        // The user administrator's own list must be exactly as it was, with nothing gained and
        // nothing lost.
        QCOMPARE(f.auth.effectivePermissions(myId), mine);
        for (const TestAccount &a : f.auth.accounts()) {
            const QStringList now = f.auth.effectivePermissions(a.id);
            // A sample account may hold what it held before plus keys of the user administrator.
            // An account that is not in the first snapshot is new and may hold the latter only:
            // for H3-X, every key must be found in mine.
            const QStringList allowed = before.contains(a.id) ? before.value(a.id) + mine : mine;
            for (const QString &key : now) QVERIFY2(allowed.contains(key), qPrintable(a.employeeNo + QLatin1Char(' ') + key));
        }
    }

    // Writes about a person or a place are checked against the caller's rights for that person
    // or place, not taken as sent.
    void subjectsAndPlacesAreChecked_data()
    {
        // The ids of accounts, warehouses and materials are written as placeholders in braces,
        // since they depend on the sample data. The test replaces them once the fixture is
        // running.
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body"); // {lead01}, {driver01}, {worker01}, {site1}, {site3}, {material}
        QTest::addColumn<int>("status");
        const QString requests = kFieldOps + QStringLiteral("/hr/requests");
        // Left without its closing brace on purpose, so a row can add a userId before closing the
        // object or close it at once.
        const QByteArray leave = R"({"type":"LEAVE","reason":"家中有事","startAt":"2026-12-20T00:00:00Z","endAt":"2026-12-21T00:00:00Z")";
        QTest::newRow("worker files a resignation of its leader") << "worker01" << requests
                                                                   << QByteArray(R"({"type":"RESIGNATION","reason":"x","userId":{lead01}})") << 403;
        QTest::newRow("worker files a leave of a driver") << "worker01" << requests << leave + R"(,"userId":{driver01}})" << 403;
        QTest::newRow("worker files its own leave, named") << "worker01" << requests << leave + R"(,"userId":{worker01}})" << 200;
        QTest::newRow("worker files its own leave") << "worker01" << requests << leave + "}" << 200;
        QTest::newRow("leader files a leave of its member") << "lead01" << requests << leave + R"(,"userId":{worker01}})" << 200;
        QTest::newRow("leave ending before it starts")
            << "worker01" << requests
            << QByteArray(R"({"type":"LEAVE","reason":"x","startAt":"2026-12-21T00:00:00Z","endAt":"2026-12-20T00:00:00Z"})") << 400;
        // The empty object is not one of the placeholders, so it reaches the backend as it stands,
        // with a type that is not a text.
        QTest::newRow("leave starting as an object") << "worker01" << requests << QByteArray(R"({"type":"LEAVE","reason":"x","startAt":{}})") << 400;
        const QString orders = QStringLiteral("/api/v1/warehouse/orders");
        const QByteArray items = R"("items":[{"materialId":{material},"quantity":1}])";
        // {site3} stands for the id of a warehouse at site 3, not for the site's own number. The
        // keeper's row further down sends the same write with {site1} and gets a 200, so the site
        // makes the difference.
        QTest::newRow("keeper issues from another site's warehouse")
            << "store01" << orders << R"({"type":"OUTBOUND","sourceWarehouseId":{site3},)" + items + "}" << 403;
        QTest::newRow("keeper moves stock to another site")
            << "store01" << orders << R"({"type":"TRANSFER","sourceWarehouseId":{site1},"targetWarehouseId":{site3},)" + items + "}" << 403;
        QTest::newRow("keeper issues from its own site's warehouse")
            << "store01" << orders << R"({"type":"OUTBOUND","sourceWarehouseId":{site1},)" + items + "}" << 200;
        QTest::newRow("an alarm at no place") << "guard01" << QStringLiteral("/api/v1/security/alarms")
                                              << QByteArray(R"({"siteId":1,"locationId":999999,"title":"x"})") << 400;
        QTest::newRow("a blast notice over no place")
            << "hse01" << QStringLiteral("/api/v1/hse/blast-notices")
            << QByteArray(R"({"siteId":3,"title":"x","restrictedLocationIds":[999999],"warningStartAt":"2026-12-20T08:00:00Z",)"
                          R"("plannedBlastAt":"2026-12-20T08:30:00Z","warningEndAt":"2026-12-20T09:00:00Z"})")
            << 400;
        // The type and the warehouse are those of the accepted row, which leaves the empty list of
        // items as the cause.
        QTest::newRow("an order without items") << "store01" << orders << QByteArray(R"({"type":"OUTBOUND","sourceWarehouseId":{site1},"items":[]})")
                                                << 400;
    }
    void subjectsAndPlacesAreChecked()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        Fixture f;
        QHash<QByteArray, qint64> ids;
        for (const char *no : {"lead01", "driver01", "worker01"}) ids.insert(QByteArray("{") + no + "}", accountId(f, QString::fromLatin1(no)));
        // The first warehouse listed for a site is used and later ones are passed over, so each
        // placeholder has one fixed value within a run.
        for (const Json &w : f.read(QStringLiteral("/api/v1/warehouse/warehouses"), {})) {
            const QByteArray site = "{site" + QByteArray::number(w.value("siteId", qint64(0))) + "}";
            if (!ids.contains(site)) ids.insert(site, w.value("id", qint64(0)));
        }
        ids.insert("{material}", f.read(QStringLiteral("/api/v1/warehouse/materials"), {}).at(0).value("id", qint64(0)));
        // The braces are part of the key, so {site1} cannot match inside {site10}. Several
        // placeholders in one body are all replaced.
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) body.replace(it.key(), QByteArray::number(it.value()));
        // A site without a warehouse would leave its placeholder in the body, and the backend
        // would refuse that as bad JSON. Failing here shows the real cause.
        QVERIFY2(!body.contains('{' + QByteArray("site")), body.constData());
        const bool hr = path.contains(QLatin1String("/hr/"));
        const bool safety = path.contains(QLatin1String("/security/")) || path.contains(QLatin1String("/hse/"));
        // Chooses where a stored write would be listed. For /api/v1/security/alarms the sections 0
        // to 3 are /api/v1/security, which gives /api/v1/security/overview; warehouse orders are
        // read back from the path they are posted to.
        const QString list = hr       ? kFieldOps + QStringLiteral("/overview")
                             : safety ? path.section(QLatin1Char('/'), 0, 3) + QStringLiteral("/overview")
                                      : path;
        const QString pointer = hr ? QStringLiteral("/hrRequests") : QString();
        const QByteArray before = dumpJsonBytes(f.read(list, pointer));
        const Answer answer = f.send("POST", path, f.token(account), body);
        QVERIFY2(answer.status == status, answer.body.constData());
        // Any status other than 200 must come with a message, the 403 rows as well as the 400
        // rows.
        QVERIFY(!answer.json().value("message", std::string()).empty() || status == 200);
        // Only refused rows are compared, since an accepted write is expected to change the list.
        if (status != 200) QCOMPARE(dumpJsonBytes(f.read(list, pointer)), before);
    }

    // Sign-out ends the session's access token (the bearer and the one issued with the refresh
    // token sent); another session of the account goes on.
    void signOutEndsTheAccessToken_data()
    {
        QTest::addColumn<bool>("bearer");
        QTest::addColumn<bool>("refresh");
        QTest::newRow("bearer and refresh token") << true << true;
        QTest::newRow("bearer only") << true << false;
        QTest::newRow("refresh token only") << false << true;
    }
    void signOutEndsTheAccessToken()
    {
        QFETCH(bool, bearer);
        QFETCH(bool, refresh);
        Fixture f;
        // Signs the same account in under a device name of its own, so two calls give two
        // sessions. The second one shows later that sign-out does not reach beyond the session it
        // was meant for.
        const auto signIn = [&f](const char *device) {
            return f.send("POST", QStringLiteral("/api/v1/auth/login"), {},
                          dumpJsonBytes(Json{{"employeeNo", "worker01"}, {"password", "dev-password-14"}, {"deviceId", device}}))
                .json();
        };
        const Json session = signIn("one");
        const Json other = signIn("two");
        const QString access = toQString(session.value("accessToken", std::string()));
        const QString read = QStringLiteral("/api/v1/users/me/permissions");
        // The token must work before sign-out, or the 401 below could have another cause.
        QCOMPARE(f.send("GET", read, access).status, 200);
        // Without the refresh token an empty object is sent, so the bearer is all that tells the
        // backend which session to end. In the row without a bearer it is the other way round.
        const Json out = refresh ? Json{{"refreshToken", session.value("refreshToken", std::string())}} : Json::object();
        QCOMPARE(f.send("POST", QStringLiteral("/api/v1/auth/logout"), bearer ? access : QString(), dumpJsonBytes(out)).status, 200);
        QCOMPARE(f.send("GET", read, access).status, 401);
        // A write is tried as well as a read, so a token that had ended for reading only would be
        // found out.
        QCOMPARE(f.send("POST", kFieldOps + QStringLiteral("/support/complaints"), access, R"({"category":"其他","content":"x"})").status, 401);
        QCOMPARE(f.send("GET", read, toQString(other.value("accessToken", std::string()))).status, 200);
    }

    // A token holds until the "accessExpiresAt" of its reply, by the backend's clock.
    void tokensExpireWhenTheReplySays_data()
    {
        QTest::addColumn<qint64>("skew"); // seconds the backend's clock moves on after sign-in
        QTest::addColumn<int>("status");
        QTest::newRow("a minute before") << TestBackendAuth::DefaultAccessLifetimeSeconds - 60 << 200;
        // At exactly the lifetime the token is already refused, so the moment of expiry itself no
        // longer counts as valid.
        QTest::newRow("at the expiry") << TestBackendAuth::DefaultAccessLifetimeSeconds << 401;
        QTest::newRow("963 s past sign-out time") << TestBackendAuth::DefaultAccessLifetimeSeconds + 963 << 401;
    }
    void tokensExpireWhenTheReplySays()
    {
        QFETCH(qint64, skew);
        QFETCH(int, status);
        Fixture f;
        // Taken before the sign-in, so the expiry cannot lie earlier than this time plus the
        // lifetime. The check against the clock after the reply sets the upper limit; one second
        // on either side leaves room for rounding.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const Json session = f.send("POST", QStringLiteral("/api/v1/auth/login"), {},
                                    R"({"employeeNo":"guard01","password":"dev-password-73","deviceId":"d"})")
                                 .json();
        const std::optional<QDateTime> expires = parseIsoDateTime(toQString(session.value("accessExpiresAt", std::string())));
        // The next lines dereference the value, so a missing or unreadable time has to stop the
        // test here.
        QVERIFY(expires);
        QVERIFY(*expires >= before.addSecs(TestBackendAuth::DefaultAccessLifetimeSeconds - 1));
        QVERIFY(*expires <= QDateTime::currentDateTimeUtc().addSecs(TestBackendAuth::DefaultAccessLifetimeSeconds + 1));
        // Moves the backend's clock after the token was issued, so no real waiting is needed. The
        // time the test itself takes is added on top, and the first row leaves 60 seconds of room
        // for it.
        f.auth.advanceClock(skew);
        const QString access = toQString(session.value("accessToken", std::string()));
        QCOMPARE(f.send("GET", QStringLiteral("/api/v1/users/me/permissions"), access).status, status);
        // The body is only a title, so a valid token need not lead to a 200. What counts is
        // whether the answer is a 401, and that must agree with the read above.
        QCOMPARE(f.send("POST", QStringLiteral("/api/v1/security/alarms"), access, R"({"title":"x"})").status == 401, status == 401);
    }

    // A stored answer belongs to the account whose write it answered: another account's write
    // with the same key is applied as its own.
    void storedAnswersAreKeptPerAccount()
    {
        Fixture f;
        const QString path = kFieldOps + QStringLiteral("/support/complaints");
        // Both accounts send the same key to the same path, with different contents. If answers
        // were stored by key alone, the driver would get the worker's answer back and its own
        // complaint would be lost.
        const Answer worker = sendKeyed(f, path, f.token(QStringLiteral("worker01")), R"({"category":"其他","content":"worker"})", "key-1");
        const Answer driver = sendKeyed(f, path, f.token(QStringLiteral("driver01")), R"({"category":"其他","content":"driver"})", "key-1");
        QCOMPARE(worker.status, 200);
        QCOMPARE(driver.status, 200);
        // Different ids show two separate complaints. If both replies lacked an id the two values
        // would be equal, and the check would fail as it should.
        QVERIFY(worker.json().value("id", Json()) != driver.json().value("id", Json()));
        QVERIFY(driver.body.contains("driver") && !driver.body.contains("\"worker\""));
        // The counterpart: the same account repeats the same write with the same key. The answer
        // must match the first one byte for byte, id included.
        const Answer again = sendKeyed(f, path, f.token(QStringLiteral("worker01")), R"({"category":"其他","content":"worker"})", "key-1");
        QCOMPARE(again.body, worker.body);
    }

    // Signed out, bodies are small and registrations waiting for a decision are bounded.
    void unsignedWritesAreBounded()
    {
        Fixture f;
        // The padding alone is as long as the limit, so the JSON around it takes the body over.
        // The expected 413 is the HTTP status for a body that is too large.
        const QByteArray large =
            dumpJsonBytes(Json{{"emailAddress", "a@b.c"}, {"pad", std::string(size_t(TestBackend::UnsignedBodyLimit), 'x')}});
        QCOMPARE(f.send("POST", QStringLiteral("/api/v1/registration/email-code"), {}, large).status, 413);
        int accepted = 0;
        int refused = 0;
        // Five attempts more than may wait, each with a new employee number. At most the bound can
        // be accepted, so at least five must be refused, and more if sample registrations are
        // already waiting.
        for (int i = 0; i < TestBackendSettings::MaxPendingRegistrations + 5; ++i) {
            const qint64 id = registerFor(f, QStringLiteral("B-%1").arg(i), QStringLiteral("EMPLOYEE"));
            (id ? accepted : refused) += 1;
        }
        const qsizetype waiting = f.read(QStringLiteral("/api/v1/admin/registration-applications?status=PENDING"), {}).size();
        QVERIFY(waiting <= TestBackendSettings::MaxPendingRegistrations + 5); // the samples and at most the bound
        QVERIFY(refused >= 5);
        // Without this the test would also pass if every registration failed for some other
        // reason.
        QVERIFY(accepted > 0);
    }

    // Every role registration offers becomes that role's rights on approval, through the client's
    // own calls; the development backend returns the e-mail code as its development code.
    void everyOfferedRoleRegistersWithItsRights()
    {
        // Uses the application's client and session in place of the raw request helper, so the
        // calls and the permissions the client keeps are tested together with the backend.
        ApiTestFixture f(withoutAutomaticPreload);
        // Set up on the fixture's own backend and auth objects before waiting for the fixture to
        // be ready. Being declared after the fixture, it is destroyed first, while the objects it
        // refers to still exist.
        DevelopmentBackend development(f.backend, f.auth);
        f.waitReady();
        const RequestOutcome options = outcomeOf(f.client->getPublicJson(QStringLiteral("/api/v1/registration/options")));
        QCOMPARE(int(options.kind), int(RequestOutcome::Kind::Value));
        QStringList roles;
        // A role may be offered more than once, so each code is kept only the first time. A
        // repeated one would otherwise register the same employee number twice.
        for (const Json &r : options.value.value("roles", Json::array()))
            if (!roles.contains(toQString(r.value("code", std::string())))) roles.append(toQString(r.value("code", std::string())));
        // The loops below would pass without testing anything if the list were empty or nearly so.
        QVERIFY(roles.size() >= 4);

        QHash<QString, qint64> applications;
        for (const QString &role : std::as_const(roles)) {
            // Only the first eight characters of the code go into the address, WAREHOUS for
            // WAREHOUSE_KEEPER. The employee number further down carries the whole code, and the
            // sign-in at the end relies on that.
            const std::string email = "reg-" + toStd(role).substr(0, 8) + "@dev.invalid";
            const RequestOutcome sent =
                outcomeOf(f.client->postPublicJson(QStringLiteral("/api/v1/registration/email-code"), Json{{"emailAddress", email}}));
            QCOMPARE(int(sent.kind), int(RequestOutcome::Kind::Value));
            // The body below takes this value by index, with no fallback, so it has to be checked
            // first.
            QVERIFY(sent.value.value("debugCode", Json()).is_string());
            const Json body{{"displayName", "新人 " + toStd(role)}, {"employeeNo", "R-" + toStd(role)}, {"emailAddress", email},
                            {"phoneNumber", "0244000000"}, {"verificationCode", sent.value["debugCode"]}, {"password", "register-pass-1"},
                            {"companyId", 1}, {"orgUnitId", 11}, {"jobLevelCode", "STAFF"}, {"workforceOrigin", "LOCAL"},
                            {"requestedRoleCodes", Json::array({toStd(role)})}, {"requestedModuleCodes", Json::array()}, {"reason", "入职"}};
            const RequestOutcome applied = outcomeOf(f.client->postPublicJson(QStringLiteral("/api/v1/registration/applications"), body));
            QVERIFY2(applied.kind == RequestOutcome::Kind::Value, qPrintable(role + QLatin1Char(' ') + applied.message));
            applications.insert(role, applied.value.value("id", qint64(0)));
        }
        // Signing in comes after all registrations, because those are meant to be filed by someone
        // without a session. The decisions below then go out under admin's.
        QVERIFY(f.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
        for (const QString &role : std::as_const(roles)) {
            // Approves exactly the role that was asked for, found through the id kept for it, so
            // each new account should end with that role's rights and no others.
            const Json decision{{"applicationId", applications.value(role)}, {"approved", true},
                                {"approvedRoleCodes", Json::array({toStd(role)})}, {"approvedModuleCodes", Json::array()},
                                {"decisionReason", "核对无误"}};
            const RequestOutcome decided =
                outcomeOf(f.client->postOnlineJson(QStringLiteral("/api/v1/admin/registration-applications/decision"), decision));
            QVERIFY2(decided.kind == RequestOutcome::Kind::Value, qPrintable(role + QLatin1Char(' ') + decided.message));
        }
        for (const QString &role : std::as_const(roles)) {
            // Ends the session before the next sign-in: admin's the first time, then that of the
            // role before. Waiting for the outcome keeps the two calls from overlapping.
            outcomeOf(f.client->logout());
            QVERIFY2(f.signIn(QStringLiteral("R-") + role, QStringLiteral("register-pass-1")), qPrintable(role));
            const TestRole *given = f.auth.role(role);
            // The pointer is checked before it is used. The role must also have at least one
            // permission, or comparing two empty lists would pass without proving anything.
            QVERIFY2(given && !given->permissions.isEmpty(), qPrintable(role));
            // What the client's session holds after sign-in is compared with the role's definition
            // on the backend. Both are sorted because their order has no meaning; a missing key
            // fails just like an extra one.
            QStringList held = f.session->permissionSnapshot()->permissions;
            QStringList expected = given->permissions;
            held.sort();
            expected.sort();
            QCOMPARE(held, expected);
        }
    }
};

// Creates the main function that runs the test class. The generated moc file is included at the
// end because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestDevelopmentBackendGuards)
#include "tst_development_backend_guards.moc"
