/*
 * Checks how the operations, workforce and driver records are built from JSON: which members are
 * required, which have defaults, and which key an error names. fixtures() holds one smallest valid
 * object per record, patched() applies a single change to a copy, and parse() finds the record's
 * fromJson by name. The failure rows depend on the unchanged fixtures being valid, which
 * everyFixtureParses() proves. The remaining tests cover defaults, list order, the lenient wage
 * member and the fallback for event times. FieldOperationsOverview and DriverWorkspaceView are
 * also tested as containers of the smaller records.
 */
#include "core/json/json.h"
#include "core/fleet/driver_workspace.h"
#include "core/field_operations/operations_overview.h"

#include <QTest>

#include <functional>
#include <map>

using namespace tavik;

namespace {

Json j(const char *text) { return parseJson(std::string_view(text)); }

// The quotes belong to the value, so replacing $T in a fixture inserts a complete JSON string.
const char *const kUpdated = R"("2024-05-01T08:00:00Z")";

// The smallest valid object of each record.
const std::map<QString, Json> &fixtures()
{
    // Built once, on the first call, and shared by the tests as const. A test that needs a change
    // must work on a copy.
    static const std::map<QString, Json> all = [] {
        std::map<QString, Json> m;
        const QString updated = QString::fromLatin1(kUpdated);
        auto add = [&m, &updated](const char *name, QString text) {
            // emplace() keeps the first entry when a name is repeated; the count in
            // everyFixtureParses() would then come out too low.
            m.emplace(QString::fromLatin1(name), parseJson(text.replace("$T", updated).toUtf8()));
        };
        add("form", R"({"name":"Ore","domain":"PLANT","updatedAt":$T})");
        add("field", R"({"key":"k","label":"L","type":"NUMBER"})");
        add("submission", R"({"formName":"Ore","domain":"PLANT","collectedAt":$T,"status":"SUBMITTED"})");
        // An empty object means that no member of the record is required.
        add("page", R"({})");
        add("location", R"({"type":"MINE","name":"Pit 1","code":"P1"})");
        add("category", R"({"name":"Truck","status":"APPROVED"})");
        add("partner", R"({"name":"Haulers"})");
        add("vehicle", R"({"ownerType":"OWN","categoryName":"Truck","vehicleNo":"T-1","status":"IDLE"})");
        add("task", R"({"taskNo":"DT-1","vehicleNo":"T-1","categoryName":"Truck","ownerType":"OWN",
                        "originName":"Pit","destinationName":"Plant","workContent":"ore","status":"PENDING",
                        "updatedAt":$T})");
        add("logistics", R"({"orderNo":"L-1","cargoType":"ORE","originName":"Pit","destinationName":"Port",
                             "transportMode":"ROAD","status":"OPEN","destinationType":"PORT","updatedAt":$T})");
        add("person", R"({})");
        // "person" must be present, but the object itself may be empty, since
        // PersonnelIdentityView has defaults for its members.
        add("attendance", R"({"person":{},"date":"2024-05-01","userName":"Ana","status":"PRESENT"})");
        add("hrRequest", R"({"requestNo":"HR-1","type":"LEAVE","subject":{},"applicantName":"Ana",
                             "reason":"rest","status":"PENDING","createdAt":$T})");
        add("payroll", R"({"userName":"Ana","person":{}})");
        add("team", R"({})");
        add("member", R"({})");
        add("history", R"({})");
        add("personnel", R"({})");
        add("mealPlan", R"({"date":"2024-05-01","shift":"NIGHT","menu":"rice","publishedByName":"Cook",
                            "updatedAt":$T})");
        add("mealOrder", R"({"userName":"Ana","date":"2024-05-01","status":"ORDERED","createdAt":$T})");
        add("complaint", R"({"complaintNo":"C-1","complainantName":"Ana","category":"FOOD","content":"cold",
                             "status":"OPEN","createdAt":$T})");
        add("dashboard", R"({})");
        // The dashboard is the one member the overview needs; its lists may be absent.
        add("overview", R"({"dashboard":{}})");
        add("workspace", R"({})");
        add("session", R"({"clientEventId":"e1","status":"OPEN","vehicleNo":"T-1"})");
        add("load", R"({"visibleCode":"L1","status":"OPEN","excavatorVehicleNo":"E-1","truckVehicleNo":"T-1",
                        "clientEventId":"e2"})");
        add("haul", R"({"visibleCode":"H1","qrPayload":"q","status":"OPEN","excavatorVehicleNo":"E-1",
                        "truckVehicleNo":"T-1","clientEventId":"e3"})");
        add("verification", R"({"visibleCode":"V1","status":"OK","haulClientEventId":"e3","clientEventId":"e4"})");
        return m;
    }();
    return all;
}

void parse(const QString &record, const Json &json)
{
    // The parsed records are thrown away: callers only care whether fromJson throws. The names
    // must match those in fixtures().
    static const std::map<QString, std::function<void(const Json &)>> parsers = {
        {"form", [](const Json &v) { CollectionFormView::fromJson(v); }},
        {"field", [](const Json &v) { CollectionFieldView::fromJson(v); }},
        {"submission", [](const Json &v) { CollectionSubmissionView::fromJson(v); }},
        {"page", [](const Json &v) { CollectionSubmissionPageView::fromJson(v); }},
        {"location", [](const Json &v) { OperationLocation::fromJson(v); }},
        {"category", [](const Json &v) { VehicleCategoryView::fromJson(v); }},
        {"partner", [](const Json &v) { FleetPartnerView::fromJson(v); }},
        {"vehicle", [](const Json &v) { FleetVehicleView::fromJson(v); }},
        {"task", [](const Json &v) { DriverTaskView::fromJson(v); }},
        {"logistics", [](const Json &v) { BulkLogisticsView::fromJson(v); }},
        {"person", [](const Json &v) { PersonnelIdentityView::fromJson(v); }},
        {"attendance", [](const Json &v) { AttendanceView::fromJson(v); }},
        {"hrRequest", [](const Json &v) { HrRequestView::fromJson(v); }},
        {"payroll", [](const Json &v) { PayrollView::fromJson(v); }},
        {"team", [](const Json &v) { ManagedTeamView::fromJson(v); }},
        {"member", [](const Json &v) { TeamMemberView::fromJson(v); }},
        {"history", [](const Json &v) { PersonnelHistoryView::fromJson(v); }},
        {"personnel", [](const Json &v) { TeamPersonnelView::fromJson(v); }},
        {"mealPlan", [](const Json &v) { MealPlanView::fromJson(v); }},
        {"mealOrder", [](const Json &v) { MealOrderView::fromJson(v); }},
        {"complaint", [](const Json &v) { ComplaintView::fromJson(v); }},
        {"dashboard", [](const Json &v) { OperationsDashboard::fromJson(v); }},
        {"overview", [](const Json &v) { FieldOperationsOverview::fromJson(v); }},
        {"workspace", [](const Json &v) { DriverWorkspaceView::fromJson(v); }},
        {"session", [](const Json &v) { DriverWorkSessionView::fromJson(v); }},
        {"load", [](const Json &v) { DriverLoadEventView::fromJson(v); }},
        {"haul", [](const Json &v) { DriverHaulEventView::fromJson(v); }},
        {"verification", [](const Json &v) { DriverHaulVerificationView::fromJson(v); }},
    };
    // at() throws std::out_of_range for an unknown name. The tests catch only JsonParseError, so a
    // misspelled record cannot pass as a parse failure.
    parsers.at(record)(json);
}

// The fixture with `patch` merged in (a null in the patch removes the key).
Json patched(const QString &record, const char *patch)
{
    // This copy keeps the shared fixture intact for later rows.
    Json value = fixtures().at(record);
    // A merge patch goes into nested objects but replaces lists as a whole. Patching attendance
    // with {"person":{"siteId":"3"}} adds siteId to the existing person, while {"fields":[null]}
    // sets the complete list.
    value.merge_patch(j(patch));
    return value;
}

} // namespace

// Each slot parses its own JSON and shares nothing with the others but the constant fixtures, so
// the order of the tests does not matter.
class TestOperationsRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFixtureParses()
    {
        // The count catches a fixture that was added or dropped without thought. A new record
        // needs an entry in fixtures(), one in parse() and a new number here.
        QCOMPARE(int(fixtures().size()), 28);
        for (const auto &[record, json] : fixtures()) {
            try {
                parse(record, json);
            } catch (const JsonParseError &e) {
                // Names the record in the failure, because the loop runs over them all within one
                // test.
                QFAIL(qPrintable(record + ": " + e.message()));
            }
        }
    }

    // One change to a valid fixture that must fail the record, with the key the error names.
    void failures_data()
    {
        // `key` is the innermost member at fault: a bad siteId inside an attendance's person is
        // reported as "siteId", not "person".
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("patch");
        QTest::addColumn<QString>("key");

        QTest::newRow("task site id as text") << "task" << R"({"siteId":"5"})" << "siteId";
        QTest::newRow("task held-out date malformed") << "task" << R"({"updatedAt":"yesterday"})" << "updatedAt";
        QTest::newRow("task held-out price as text") << "task" << R"({"unitPrice":"9"})" << "unitPrice";
        // The null removes updatedAt from the fixture, so this row tests a missing key, not a JSON
        // null.
        QTest::newRow("task held-out date missing") << "task" << R"({"updatedAt":null})" << "updatedAt";
        QTest::newRow("form without domain") << "form" << R"({"domain":null})" << "domain";
        // The element is no record at all, so the error names the list. In the next row the
        // element is an object with one bad member, and the error names that member.
        QTest::newRow("form fields holding null") << "form" << R"({"fields":[null]})" << "fields";
        QTest::newRow("form field flag as text") << "form" << R"({"fields":[{"key":"k","label":"L","type":"T",
            "keyMetric":"yes"}]})" << "keyMetric";
        QTest::newRow("submission values as list") << "submission" << R"({"values":[1]})" << "values";
        QTest::newRow("submission shift as number") << "submission" << R"({"shift":1})" << "shift";
        QTest::newRow("page limit as text") << "page" << R"({"limit":"50"})" << "limit";
        QTest::newRow("location without code") << "location" << R"({"code":null})" << "code";
        QTest::newRow("category approver as number") << "category" << R"({"approvedByName":1})" << "approvedByName";
        QTest::newRow("vehicle category id as text") << "vehicle" << R"({"categoryId":"1"})" << "categoryId";
        QTest::newRow("logistics without destination type") << "logistics" << R"({"destinationType":null})"
                                                             << "destinationType";
        QTest::newRow("attendance without person") << "attendance" << R"({"person":null})" << "person";
        // A person of the wrong type is reported under its own key; the next row has a valid
        // person object with a bad member inside.
        QTest::newRow("attendance person as list") << "attendance" << R"({"person":[]})" << "person";
        QTest::newRow("attendance person's site id text") << "attendance" << R"({"person":{"siteId":"3"}})"
                                                          << "siteId";
        QTest::newRow("attendance without status") << "attendance" << R"({"status":null})" << "status";
        QTest::newRow("hr request without created time") << "hrRequest" << R"({"createdAt":null})" << "createdAt";
        QTest::newRow("payroll without person") << "payroll" << R"({"person":null})" << "person";
        QTest::newRow("member attendance today as list") << "member" << R"({"todayAttendance":[]})"
                                                         << "todayAttendance";
        // The member may lack todayAttendance altogether, but once it is an object it must be a
        // complete attendance record, person included.
        QTest::newRow("member attendance without person") << "member" << R"({"todayAttendance":{"date":"2024-05-01",
            "userName":"A","status":"P"}})" << "person";
        QTest::newRow("personnel member bad") << "personnel" << R"({"members":[{"roleNames":"x"}]})" << "roleNames";
        QTest::newRow("meal order without status") << "mealOrder" << R"({"status":null})" << "status";
        // The text has the shape of a date, but month 13 does not exist, so it must be refused
        // like any other malformed date.
        QTest::newRow("meal plan update malformed") << "mealPlan" << R"({"updatedAt":"2024-13-01"})" << "updatedAt";
        QTest::newRow("complaint handled malformed") << "complaint" << R"({"handledAt":"later"})" << "handledAt";
        QTest::newRow("overview without dashboard") << "overview" << R"({"dashboard":null})" << "dashboard";
        QTest::newRow("overview dashboard as list") << "overview" << R"({"dashboard":[]})" << "dashboard";
        QTest::newRow("overview vehicles as object") << "overview" << R"({"vehicles":{}})" << "vehicles";
        QTest::newRow("dashboard held-out counter text") << "dashboard" << R"({"todaySubmissions":"1"})"
                                                         << "todaySubmissions";
        // An object under "wage" is parsed strictly and must be a valid payroll. Only values that
        // are no object are let through as absent, as workspaceWage() shows.
        QTest::newRow("workspace wage without person") << "workspace" << R"({"wage":{"userName":"A"}})" << "person";
        QTest::newRow("workspace sessions as object") << "workspace" << R"({"workSessions":{}})" << "workSessions";
        QTest::newRow("session without vehicle number") << "session" << R"({"vehicleNo":null})" << "vehicleNo";
        QTest::newRow("haul time malformed") << "haul" << R"({"clientOccurredAt":"noon"})" << "clientOccurredAt";
        QTest::newRow("haul verified time as number") << "haul" << R"({"verifiedAt":5})" << "verifiedAt";
        QTest::newRow("load without truck number") << "load" << R"({"truckVehicleNo":null})" << "truckVehicleNo";
        QTest::newRow("verification without haul id") << "verification" << R"({"haulClientEventId":null})"
                                                      << "haulClientEventId";
    }
    void failures()
    {
        QFETCH(QString, record);
        QFETCH(QString, patch);
        QFETCH(QString, key);
        try {
            // The temporary QByteArray lives until the end of the full expression, so the pointer
            // stays valid while patched() reads it.
            parse(record, patched(record, patch.toUtf8().constData()));
            // Reached only if the record was accepted in spite of the patch.
            QFAIL("parsed");
        } catch (const JsonParseError &e) {
            // Comparing the key proves that the record failed because of the patched member and
            // not for some other reason.
            QCOMPARE(e.key(), key);
        }
    }

    void collectionDefaults()
    {
        // The options mix a number and a text, and both must come out as texts: 1 becomes "1".
        const auto form = CollectionFormView::fromJson(patched("form", R"({"fields":[
            {"key":"k","label":"L","type":"SELECT","options":[1,"A"]}]})"));
        QCOMPARE(form.siteName(), QStringLiteral("当前厂区"));
        // An absent id stays empty instead of becoming 0, which would look like a real id.
        QVERIFY(!form.defaultProductionScopeId());
        QCOMPARE(form.fields().size(), 1);
        QCOMPARE(form.fields()[0].options(), QStringList({"1", "A"}));
        QCOMPARE(form.fields()[0].required(), false);

        // The patch removes "values", which must then read as empty. The malformed businessDate
        // must not fail the record, unlike a malformed updatedAt.
        const auto submission = CollectionSubmissionView::fromJson(patched("submission", R"({"values":null,
            "businessDate":"not a date"})"));
        QCOMPARE(submission.submittedByName(), QStringLiteral("未知人员"));
        QCOMPARE(submission.siteName(), QStringLiteral("当前厂区"));
        QVERIFY(submission.values().isEmpty());

        const auto withValues = CollectionSubmissionView::fromJson(patched("submission", R"({"values":
            {"tons":12.5,"note":"ok"}})"));
        QCOMPARE(withValues.values().size(), 2);
        // The stored order, not the keys' sort order.
        QCOMPARE(withValues.values().at(0).first, QStringLiteral("tons"));
        // "note" sorts before "tons", so a container ordered by key would swap these two entries.
        QCOMPARE(withValues.values().at(1).first, QStringLiteral("note"));
        QVERIFY(withValues.value(QStringLiteral("tons")));
        // The value is kept as JSON and turned into text only here, so 12.5 is still a number when
        // stored.
        QCOMPARE(jsonTextForm(*withValues.value(QStringLiteral("tons"))), QStringLiteral("12.5"));

        // An empty page must report that nothing follows; otherwise a caller could go on asking
        // for more.
        QCOMPARE(CollectionSubmissionPageView::fromJson(j("{}")).hasMore(), false);
    }

    void numbersTruncateAndSiteIdsStayOptional()
    {
        // Whole-number members drop the fraction: 5.9 gives 5 and 3.99 gives 3, not 4. The integer
        // 12 is accepted for a member of type double.
        const auto task = DriverTaskView::fromJson(patched("task", R"({"siteId":5.9,"plannedTrips":3.99,
            "totalQuantity":12})"));
        QCOMPARE(task.siteId(), std::optional<qint64>(5));
        QCOMPARE(task.plannedTrips(), 3);
        QCOMPARE(task.totalQuantity(), 12.0);
        QVERIFY(!task.driverId());
        // The plain fixture has no siteId, so the result must be empty and not 0.
        QVERIFY(!DriverTaskView::fromJson(fixtures().at("task")).siteId());
    }

    void workforceDefaults()
    {
        // An empty object parses, and each text checked below comes from a default in the record
        // itself.
        const auto person = PersonnelIdentityView::fromJson(j("{}"));
        QCOMPARE(person.employeeNo(), QStringLiteral("未配置工号"));
        QCOMPARE(person.displayName(), QStringLiteral("未命名人员"));
        QCOMPARE(person.workforceOrigin(), QStringLiteral("UNSPECIFIED"));
        QCOMPARE(person.accountStatus(), QStringLiteral("ACTIVE"));
        QCOMPARE(person.siteName(), QStringLiteral("未知区域"));
        // A numeric employee number is accepted and turned into text, whereas a text in place of a
        // numeric id is an error in failures_data().
        QCOMPARE(PersonnelIdentityView::fromJson(j(R"({"employeeNo":1024})")).employeeNo(), QStringLiteral("1024"));

        QCOMPARE(AttendanceView::fromJson(fixtures().at("attendance")).randomCheckStatus(),
                 QStringLiteral("NOT_REQUIRED"));

        // The fixture names no permission, so the record supplies one. The applicant's employee
        // number has no such default and stays empty.
        const auto request = HrRequestView::fromJson(fixtures().at("hrRequest"));
        QCOMPARE(request.requiredApprovalPermission(), QStringLiteral("hr.request.approve"));
        QCOMPARE(request.applicantEmployeeNo(), QString());

        // The null removes wageMode, which then falls back to FIXED, while tripRate is read from
        // an integer. The estimated amount is absent and reads as 0.
        const auto payroll = PayrollView::fromJson(patched("payroll", R"({"wageMode":null,"tripRate":2})"));
        QCOMPARE(payroll.wageMode(), QStringLiteral("FIXED"));
        QCOMPARE(payroll.tripRate(), 2.0);
        QCOMPARE(payroll.estimatedAmount(), 0.0);

        const auto team = ManagedTeamView::fromJson(j("{}"));
        QCOMPARE(team.shiftCode(), QStringLiteral("DAY"));
        QCOMPARE(team.teamName(), QStringLiteral("未命名班组"));

        QCOMPARE(TeamPersonnelView::fromJson(j("{}")).scopeLabel(), QStringLiteral("账号授权范围内的人员"));

        // Parsed directly, without a patch, so the nulls really reach the parser and must count as
        // absent.
        const auto member = TeamMemberView::fromJson(j(R"({"todayAttendance":null,"employeeNo":null,
            "workHistory":[{}]})"));
        QVERIFY(!member.todayAttendance());
        QVERIFY(!member.payroll());
        // A member's missing employee number stays empty, while PersonnelIdentityView fills in a
        // placeholder text for it.
        QVERIFY(!member.employeeNo());
        QCOMPARE(member.workHistory().size(), 1);
        // Even an empty history entry becomes a record with a default type and title; it is not
        // dropped from the list.
        QCOMPARE(member.workHistory()[0].type(), QStringLiteral("ORGANIZATION"));
        QCOMPARE(member.workHistory()[0].title(), QStringLiteral("未命名记录"));

        Json withAttendance = j("{}");
        // The attendance fixture is complete, so this covers the other side of the null case
        // above.
        withAttendance["todayAttendance"] = fixtures().at("attendance");
        QVERIFY(TeamMemberView::fromJson(withAttendance).todayAttendance());
    }

    void emptyOverview()
    {
        const auto overview = FieldOperationsOverview::fromJson(j(R"({"dashboard":{}})"));
        const auto &d = overview.dashboard();
        // Missing counters read as 0 instead of failing the dashboard.
        QCOMPARE(QList<qint64>({d.pendingDriverTasks(), d.activeDriverTasks(), d.activeLogisticsOrders(),
                                d.pendingHrRequests(), d.tonightMealOrders(), d.pendingComplaints()}),
                 QList<qint64>(6, 0));
        // These are the same fifteen lists that the next test breaks one by one; a list added to
        // the overview belongs in both places.
        const QList<qsizetype> sizes = {
            overview.plantForms().size(), overview.mineForms().size(), overview.recentSubmissions().size(),
            overview.locations().size(), overview.vehicleCategories().size(), overview.fleetPartners().size(),
            overview.vehicles().size(), overview.driverTasks().size(), overview.logisticsOrders().size(),
            overview.hrRequests().size(), overview.attendance().size(), overview.payroll().size(),
            overview.mealPlans().size(), overview.mealOrders().size(), overview.complaints().size()};
        QCOMPARE(sizes, QList<qsizetype>(15, 0));
    }

    // Each list of the overview, with one good element and then one bad one.
    void oneBadElementFailsTheOverview_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("record");
        // Pairs the overview's key for a list with the fixture name of its elements; both kinds of
        // form list share the "form" fixture.
        const std::pair<const char *, const char *> lists[] = {
            {"plantForms", "form"}, {"mineForms", "form"}, {"recentSubmissions", "submission"},
            {"locations", "location"}, {"vehicleCategories", "category"}, {"fleetPartners", "partner"},
            {"vehicles", "vehicle"}, {"driverTasks", "task"}, {"logisticsOrders", "logistics"},
            {"hrRequests", "hrRequest"}, {"attendance", "attendance"}, {"payroll", "payroll"},
            {"mealPlans", "mealPlan"}, {"mealOrders", "mealOrder"}, {"complaints", "complaint"}};
        for (const auto &[list, record] : lists) QTest::newRow(list) << list << record;
    }
    void oneBadElementFailsTheOverview()
    {
        QFETCH(QString, list);
        QFETCH(QString, record);
        const std::string key = list.toStdString();
        // The counter lets the first half of the test show that the dashboard is read along with
        // the list.
        Json reply = j(R"({"dashboard":{"pendingComplaints":2}})");
        reply[key] = Json::array({fixtures().at(record)});
        const auto good = FieldOperationsOverview::fromJson(reply);
        // Parsing the good element alone first rules out that the later failure comes from the
        // fixture.
        QCOMPARE(good.dashboard().pendingComplaints(), 2);
        // An empty object lacks at least one required member in each of these records. It stands
        // behind a good element, so the parser must look past the first one.
        reply[key].push_back(Json::object());
        // The whole overview fails; the bad element is not dropped to save the rest.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, FieldOperationsOverview::fromJson(reply));
    }

    void overviewKeepsListOrder()
    {
        Json reply = j(R"({"dashboard":{}})");
        // Two copies of one fixture, which differ only in the number set below.
        Json first = fixtures().at("task"), second = fixtures().at("task");
        first["taskNo"] = "A";
        second["taskNo"] = "B";
        reply["driverTasks"] = Json::array({first, second});
        // The list is held by value, so it outlives the temporary overview it comes from.
        const auto tasks = FieldOperationsOverview::fromJson(reply).driverTasks();
        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks[0].taskNo(), QStringLiteral("A"));
        QCOMPARE(tasks[1].taskNo(), QStringLiteral("B"));
    }

    // "wage" is the workspace's one lenient member.
    void workspaceWage_data()
    {
        // "-" stands for an absent key, and the other texts are parsed as JSON.
        QTest::addColumn<QString>("wage");
        QTest::addColumn<bool>("present");
        QTest::newRow("absent") << "-" << false;
        QTest::newRow("null") << "null" << false;
        // A wage that is no object, be it a list, text or number, counts as absent and raises no
        // error.
        QTest::newRow("empty list") << "[]" << false;
        QTest::newRow("text") << "\"none\"" << false;
        QTest::newRow("number") << "12" << false;
        QTest::newRow("payroll") << R"({"userName":"Ana","person":{},"estimatedAmount":321.5})" << true;
    }
    void workspaceWage()
    {
        QFETCH(QString, wage);
        QFETCH(bool, present);
        // The load counter shows that the rest of the workspace is still read when the wage is
        // ignored.
        Json reply = j(R"({"todayLoads":4})");
        if (wage != "-") reply["wage"] = parseJson(wage.toUtf8());
        const auto workspace = DriverWorkspaceView::fromJson(reply);
        QCOMPARE(workspace.todayLoads(), 4);
        QCOMPARE(workspace.wage().has_value(), present);
        // The wage is opened only when the row promises one; reading an empty optional would be
        // undefined.
        if (present) QCOMPARE(workspace.wage()->estimatedAmount(), 321.5);
    }

    void eventTimesFallBackToTheEpoch()
    {
        // Without a time zone argument the result is in local time, which is what the fallback is
        // expected to use as well.
        const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);
        const auto load = DriverLoadEventView::fromJson(fixtures().at("load"));
        // The haul fixture has no clientOccurredAt to begin with, so the null in the patch leaves
        // it absent.
        const auto haul = DriverHaulEventView::fromJson(patched("haul", R"({"clientOccurredAt":null})"));
        const auto check = DriverHaulVerificationView::fromJson(fixtures().at("verification"));
        for (const QDateTime &t : {load.clientOccurredAt(), haul.clientOccurredAt(), check.clientScannedAt()}) {
            QCOMPARE(t, epoch);
            // Equality of QDateTime compares the instant, so a UTC epoch would pass the line
            // above; the time spec needs its own check.
            QCOMPARE(t.timeSpec(), Qt::LocalTime);
        }
        const auto sent = DriverHaulEventView::fromJson(patched("haul", R"({"clientOccurredAt":"2024-05-01T08:00:00Z"})"));
        // A time that was sent must come through unchanged instead of being replaced by the
        // fallback.
        QCOMPARE(sent.clientOccurredAt(), QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));

        Json reply = j("{}");
        // Both lists are put into an otherwise empty workspace, which shows that its other members
        // may be missing.
        reply["haulEvents"] = Json::array({fixtures().at("haul")});
        reply["verifications"] = Json::array({patched("verification", R"({"resultMessage":"matched"})")});
        const auto workspace = DriverWorkspaceView::fromJson(reply);
        QCOMPARE(workspace.haulEvents().size(), 1);
        QCOMPARE(workspace.haulEvents()[0].qrPayload(), QStringLiteral("q"));
        // The fixture has no resultMessage, so the value can only come from the patch and must
        // survive the nesting.
        QCOMPARE(workspace.verifications()[0].resultMessage(), std::optional<QString>("matched"));
    }
};

// Runs without a GUI application, as only JSON and date handling are under test.
QTEST_GUILESS_MAIN(TestOperationsRecords)
#include "tst_operations_records.moc"
