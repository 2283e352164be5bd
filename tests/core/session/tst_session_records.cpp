/*
 * Checks how the role codes, the user record and the permission snapshot of a session are read
 * from JSON and written back. Most tests parse a literal, pass it to fromJson and compare the
 * fields, then write the record with toJson and read that output again to prove the form is
 * stable. Rejection tests run one table row at a time and expect a JsonParseError. The tests share
 * only the constant builders at the top, so they do not depend on each other's order.
 */
#include "core/session/app_role.h"
#include "core/session/session_permission_snapshot.h"
#include "core/session/session_user.h"

#include <QTest>

using namespace tavik;

namespace {

// The keys stand in the order toJson writes them and the date carries milliseconds, because the
// round trip test compares this object as text. Reordering or reformatting a value here breaks
// that test.
Json fullUser()
{
    return parseJson(QByteArray(R"({
        "id": 7, "siteId": 3, "employeeNo": "E007", "displayName": "张三", "role": "MANAGER",
        "phoneNumber": "13800000000", "emailAddress": "z@example.com",
        "emailVerifiedAt": "2024-05-01T08:30:15.123Z", "jobLevelCode": "L3", "primaryOrgUnitId": 42,
        "workforceOrigin": "LOCAL", "superAdmin": true, "permissionVersion": 9, "preferredLocale": "fr-FR"})"));
}

// Base for the defaults test and for the rejection rows, which each spoil or remove one key. It
// has to stay readable as it is, or those rows would fail for the wrong reason.
Json minimalUser()
{
    return parseJson(QByteArray(R"({"id": 7, "siteId": 3, "employeeNo": "E007", "displayName": "张三", "role": "EMPLOYEE"})"));
}

// Returns the keys in iteration order. The expected lists are not alphabetical, so Json has to
// keep insertion order for these comparisons to hold.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(toQString(it.key()));
    return keys;
}

QString textOf(const Json &json)
{
    return toQString(dumpJson(json));
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the same name plus _data first
// to fill its table, so both names must change together.
class TestSessionRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roleCodesMatchExactly_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<AppRole>("role");
        QTest::newRow("employee") << "EMPLOYEE" << AppRole::employee;
        QTest::newRow("maintenance") << "MAINTENANCE_WORKER" << AppRole::maintenanceWorker;
        QTest::newRow("warehouse") << "WAREHOUSE_KEEPER" << AppRole::warehouseKeeper;
        QTest::newRow("purchaser") << "PURCHASER" << AppRole::purchaser;
        QTest::newRow("logistics") << "LOGISTICS_WORKER" << AppRole::logisticsWorker;
        QTest::newRow("data clerk") << "DATA_CLERK" << AppRole::dataClerk;
        QTest::newRow("manager") << "MANAGER" << AppRole::manager;
        QTest::newRow("admin") << "ADMIN" << AppRole::admin;
        // From here on the codes are not exact matches. There is no case folding or trimming, and
        // the result is employee rather than an error.
        QTest::newRow("lower case") << "admin" << AppRole::employee;
        QTest::newRow("padded") << " ADMIN" << AppRole::employee;
        QTest::newRow("unknown") << "CEO" << AppRole::employee;
        QTest::newRow("empty") << "" << AppRole::employee;
    }
    void roleCodesMatchExactly()
    {
        QFETCH(QString, code);
        QFETCH(AppRole, role);
        QCOMPARE(roleFromApi(code), role);
        // Several texts read as employee, so the way back is not unique: "CEO" becomes employee,
        // which has no means of returning "CEO". The other roles must give back the code they came
        // from.
        if (role != AppRole::employee) QCOMPARE(appRoleCode(role), code);
    }

    void roleLabels()
    {
        QCOMPARE(appRoleLabel(AppRole::employee), QStringLiteral("普通员工"));
        QCOMPARE(appRoleLabel(AppRole::warehouseKeeper), QStringLiteral("仓库人员"));
        QCOMPARE(appRoleLabel(AppRole::admin), QStringLiteral("管理员"));
    }

    void userReadsEveryFieldAndWritesThemBackInOrder()
    {
        const SessionUser user = SessionUser::fromJson(fullUser());
        QCOMPARE(user.id, qint64(7));
        QCOMPARE(user.role, AppRole::manager);
        QCOMPARE(user.emailVerifiedAt->toMSecsSinceEpoch(), QDateTime::fromString("2024-05-01T08:30:15.123Z", Qt::ISODateWithMs).toMSecsSinceEpoch());
        QCOMPARE(user.primaryOrgUnitId, std::optional<qint64>(42));
        QVERIFY(user.superAdmin);
        QCOMPARE(user.preferredLocale, QStringLiteral("fr-FR"));

        const Json written = user.toJson();
        QCOMPARE(keysOf(written), keysOf(fullUser()));
        // The text comparison also covers the fields not checked one by one above, such as
        // jobLevelCode.
        QCOMPARE(textOf(written), textOf(fullUser()));
        const SessionUser again = SessionUser::fromJson(written);
        QCOMPARE(textOf(again.toJson()), textOf(written));
    }

    void userDefaults()
    {
        const SessionUser user = SessionUser::fromJson(minimalUser());
        QVERIFY(!user.phoneNumber && !user.emailVerifiedAt && !user.primaryOrgUnitId);
        QCOMPARE(user.workforceOrigin, QStringLiteral("UNSPECIFIED"));
        QVERIFY(!user.superAdmin);
        QCOMPARE(user.permissionVersion, qint64(1));
        QCOMPARE(user.preferredLocale, QStringLiteral("zh-CN"));
        const Json written = user.toJson();
        // Five keys went in and 14 come out: absent values are written as null or as their default
        // instead of being left out. Reading must therefore treat null like a missing key, which
        // the last comparison relies on.
        QCOMPARE(keysOf(written).size(), 14);
        QVERIFY(written["emailVerifiedAt"].is_null());
        QCOMPARE(textOf(SessionUser::fromJson(written).toJson()), textOf(written));
    }

    void userRejectsMissingOrMistypedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text, or empty to remove the key
        QTest::newRow("id as text") << "id" << R"("7")";
        QTest::newRow("id as real") << "id" << "7.5";
        QTest::newRow("employeeNo as number") << "employeeNo" << "7";
        QTest::newRow("displayName missing") << "displayName" << "";
        QTest::newRow("role missing") << "role" << "";
        QTest::newRow("role as number") << "role" << "1";
        QTest::newRow("superAdmin as text") << "superAdmin" << R"("true")";
        // Right type but not a date: an optional field may be absent, yet a value that is present
        // must be readable.
        QTest::newRow("bad date") << "emailVerifiedAt" << R"("yesterday")";
        QTest::newRow("phone as number") << "phoneNumber" << "138";
    }
    void userRejectsMissingOrMistypedValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Json json = minimalUser();
        if (value.isEmpty()) json.erase(toStd(key));
        else json[toStd(key)] = parseJson(value.toUtf8());
        // The JSON is built before this line, so only fromJson can raise the expected exception.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, SessionUser::fromJson(json));
    }

    void snapshotReadingRules()
    {
        const Json json = parseJson(QByteArray(R"({
            "userId": 7, "companyName": 12, "issuedAt": "2024-05-01T00:00:00Z", "expiresAt": "2024-05-02T00:00:00Z",
            "snapshotHash": "h1",
            "roles": [{"name": "班组长"}, {"name": ""}, {"other": 1}, "x", {"name": null}, {"name": "班组长"}, {"name": 5}],
            "modules": [{"code": "HOME"}, {"code": ""}, 3, {"name": "X"}],
            "permissions": [
                {"code": "a.b.c", "dataScopes": ["SELF"], "dataScopeTargetIds": [1]},
                {"code": ""}, {"nocode": true}, "d.e.f",
                {"code": "x.y.z", "dataScopes": ["TEAM", 4, "TEAM"], "dataScopeTargetIds": [5.9, "6", -2.5, true, 7]},
                {"code": "a.b.c", "dataScopes": ["SITE"]}
            ],
            "dataAreas": [{"siteId": 3.7, "siteName": "一矿"}, {"siteId": 4}, "skip"]})"));
        const SessionPermissionSnapshot s = SessionPermissionSnapshot::fromJson(json);
        QCOMPARE(s.companyName, std::optional<QString>(QStringLiteral("12")));
        QCOMPARE(s.permissionVersion, qint64(1));
        QVERIFY(!s.superAdmin);
        // Empty and null names, objects without a name and bare strings are dropped, the repeated
        // name is kept once, and the number 5 becomes text.
        QCOMPARE(s.roles, QStringList({"班组长", "5"}));
        // Unlike role names and permission codes, an empty module code is kept.
        QCOMPARE(s.modules, QStringList({"HOME", ""}));
        QCOMPARE(s.permissions, QStringList({"a.b.c", "x.y.z"}));
        // The later element of a repeated code replaces the scopes and ids.
        QCOMPARE(s.dataScopes.value("a.b.c"), QStringList({"SITE"}));
        // The later a.b.c element has no ids, so the earlier id 1 must not survive.
        QCOMPARE(s.dataScopeTargetIds.value("a.b.c"), QList<qint64>());
        QCOMPARE(s.dataScopes.value("x.y.z"), QStringList({"TEAM", "4"}));
        // Fractions are cut toward zero, 5.9 to 5 and -2.5 to -2, while the text "6" and true are
        // skipped.
        QCOMPARE(s.dataScopeTargetIds.value("x.y.z"), QList<qint64>({5, -2, 7}));
        // Site 3.7 is read as 3, although a user id of 7.5 is rejected.
        QCOMPARE(s.dataAreas, QList<SessionDataArea>({{3, "一矿"}, {4, "未知区域"}}));
        // A site sent without a name gets the client's stand-in, an interface text.
        QVERIFY(s.dataAreas[0].isNamed() && !s.dataAreas[1].isNamed());

        // The written form reads back unchanged.
        const Json written = s.toJson();
        QCOMPARE(keysOf(written), QStringList({"userId", "companyName", "permissionVersion", "issuedAt",
                                                            "expiresAt", "snapshotHash", "superAdmin", "roles",
                                                            "modules", "permissions", "dataAreas"}));
        // Compared with the first writing, not with the input, since reading has already
        // normalised the values.
        QCOMPARE(textOf(SessionPermissionSnapshot::fromJson(written).toJson()), textOf(written));
        QCOMPARE(SessionPermissionSnapshot::fromJson(written).expiresAt, s.expiresAt);
    }

    void snapshotRejectsMissingOrMistypedValues_data()
    {
        QTest::addColumn<QString>("json");
        // Holds the required fields except userId, without outer commas. Rows that drop or spoil
        // one of these fields spell out the whole object instead.
        const QString base = R"("issuedAt": "2024-05-01T00:00:00Z", "expiresAt": "2024-05-02T00:00:00Z", "snapshotHash": "h")";
        QTest::newRow("no userId") << "{" + base + "}";
        QTest::newRow("userId as text") << R"({"userId": "7", )" + base + "}";
        QTest::newRow("no hash") << R"({"userId": 7, "issuedAt": "2024-05-01T00:00:00Z", "expiresAt": "2024-05-02T00:00:00Z"})";
        QTest::newRow("no expiry") << R"({"userId": 7, "issuedAt": "2024-05-01T00:00:00Z", "snapshotHash": "h"})";
        QTest::newRow("bad expiry") << R"({"userId": 7, "issuedAt": "2024-05-01T00:00:00Z", "expiresAt": "soon", "snapshotHash": "h"})";
        QTest::newRow("area without site") << R"({"userId": 7, )" + base + R"(, "dataAreas": [{"siteName": "x"}]})";
        QTest::newRow("area site as text") << R"({"userId": 7, )" + base + R"(, "dataAreas": [{"siteId": "3"}]})";
        QTest::newRow("not an object") << "[]";
    }
    void snapshotRejectsMissingOrMistypedValues()
    {
        QFETCH(QString, json);
        // Parsing happens inside the checked expression, so rows should be well-formed JSON to
        // keep the test about fromJson.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, SessionPermissionSnapshot::fromJson(parseJson(json.toUtf8())));
    }

    void snapshotChecks()
    {
        SessionPermissionSnapshot s = SessionPermissionSnapshot::fromJson(parseJson(QByteArray(R"({
            "userId": 7, "companyName": null, "issuedAt": "2024-05-01T00:00:00Z", "expiresAt": "2024-05-02T00:00:00Z",
            "snapshotHash": "h", "modules": [{"code": "HOME"}], "permissions": [{"code": "a.b"}]})")));
        QVERIFY(!s.companyName);
        const QDateTime expiry = s.expiresAt;
        // The expiry instant itself is excluded: one millisecond earlier is valid, the exact time
        // is not.
        QVERIFY(s.isValid(expiry.addMSecs(-1)));
        QVERIFY(!s.isValid(expiry));
        QVERIFY(s.allows("a.b") && !s.allows("a.c"));
        QVERIFY(s.hasModule("HOME") && !s.hasModule("SYSTEM"));
        // Set only after the refusals above, because the flag makes unlisted permissions and
        // modules pass too.
        s.superAdmin = true;
        QVERIFY(s.allows("a.c") && s.hasModule("SYSTEM"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include must follow because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSessionRecords)
#include "tst_session_records.moc"
