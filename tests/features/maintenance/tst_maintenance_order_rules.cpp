// Who is offered which move on a maintenance order, and how queued progress posts are read.
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "core/time/clock.h"
#include "features/maintenance/maintenance_order_rules.h"
#include "support/await_task.h"
#include "l10n/template_text.h"

#include <QTest>

using namespace tavik;
using namespace tavik::maintenance;

namespace {

// Me is the signed-in user in every table row: loginReply puts it in the user record, and snapshot
// repeats it as the literal userId 7. Change one and the other must follow, or the permissions
// would name a different user than the login.
constexpr qint64 Me = 7;
constexpr qint64 Other = 8;

// Builds the reply that establishFromJson reads in Session. The strings go through toStd because
// Json stores std::string, not QString.
Json loginReply(const QString &role, bool superAdmin)
{
    Json user = Json::object();
    user["id"] = Me;
    user["siteId"] = 1;
    user["employeeNo"] = "E7";
    user["displayName"] = "用户";
    user["role"] = toStd(role);
    user["superAdmin"] = superAdmin;
    Json reply = Json::object();
    reply["user"] = user;
    reply["accessToken"] = "access";
    reply["refreshToken"] = "refresh";
    reply["accessExpiresAt"] = "2030-01-01T00:00:00Z";
    reply["refreshExpiresAt"] = "2030-02-01T00:00:00Z";
    return reply;
}

// A snapshot granting the keys with one data scope.
Json snapshot(const QStringList &keys, const QString &scope)
{
    // The literal leaves "permissions" as an empty array, which the loop below fills. It also
    // keeps superAdmin false, so in a snapshot session the granted keys and their scope make the
    // difference between table rows.
    Json s = parseJson(QByteArray(R"({"userId": 7, "companyName": "塔维克", "permissionVersion": 1,
        "issuedAt": "2023-11-01T00:00:00Z", "expiresAt": "2030-01-01T00:00:00Z", "snapshotHash": "h",
        "superAdmin": false, "roles": [], "modules": [{"code": "MAINTENANCE"}], "permissions": [],
        "dataAreas": []})"));
    // One entry is added per key, all with the same single scope, so a table row can't give two
    // keys different scopes. A key listed twice is added twice, as happens with
    // maintenance.order.edit in kBoth.
    for (const QString &k : keys)
        s["permissions"].push_back(Json{{"code", toStd(k)}, {"dataScopes", Json::array({toStd(scope)})}});
    return s;
}

// Signs a user in and, for the "snapshot" kind, replaces the permissions afterwards. With "none"
// and "super" the keys and the scope are ignored, so table rows of those kinds may pass whatever
// they like there.
struct Session {
    // kind: "snapshot" (keys with the scope), "none" (built-in employee rules) or "super".
    Session(const QString &kind, const QStringList &keys = {}, const QString &scope = QStringLiteral("SELF"))
        : controller(std::make_shared<InMemorySecureStorage>(), std::make_shared<FakeClock>())
    {
        // The three waits run in this order on purpose: the controller is ready, then the user is
        // signed in, then the snapshot is applied to that user.
        test::awaitTask(controller.ready());
        // The role is EMPLOYEE for all three kinds. What a super admin gains in the table
        // therefore comes from the superAdmin flag and not from the role.
        test::awaitTask(controller.establishFromJson(loginReply(QStringLiteral("EMPLOYEE"), kind == "super")));
        if (kind == QLatin1String("snapshot")) test::awaitTask(controller.updatePermissionSnapshot(snapshot(keys, scope)));
    }
    SessionController controller;
};

// Makes an order with what the rules look at: state, publisher and assignee. Equipment is filled
// in so that its absence doesn't decide the materials right; labelsAndTexts clears it to test that
// case. The id 3001 is the one in the queue paths further down.
MaintenanceOrderSummary order(const QString &status, qint64 publisher, std::optional<qint64> assignee)
{
    MaintenanceOrderSummary o;
    o.id = 3001;
    o.status = status;
    o.publisherId = publisher;
    o.assigneeId = assignee;
    o.equipmentId = 1024;
    return o;
}

// No confirm key here, so a worker gets no button once the order waits for confirmation.
const QStringList kWorker{QStringLiteral("maintenance.order.execute"), QStringLiteral("maintenance.social.post"),
                          QStringLiteral("maintenance.order.edit"), QStringLiteral("warehouse.order.request")};
// No execute, post or warehouse key here, which is why the kPublisher rows expect neither posting
// nor materials.
const QStringList kPublisher{QStringLiteral("maintenance.order.confirm"), QStringLiteral("maintenance.order.edit")};
// Built from the two lists above, so it must stay below them: constants of one source file are
// initialised from top to bottom.
const QStringList kBoth = kWorker + kPublisher;
// The edit_all key reaches orders of other people only as far as the data scope allows. The two
// confirmer rows use this same list and differ in the scope alone.
const QStringList kConfirmer{QStringLiteral("maintenance.order.confirm"), QStringLiteral("maintenance.order.edit"),
                             QStringLiteral("maintenance.order.edit_all")};

} // namespace

// Checks the order rules as plain functions over an order, a session and a list of queue entries,
// without a backend or a window. rights() runs once for each row of rights_data() and signs in
// anew each time; the other two tests cover texts and the reading of queued posts.
class TestMaintenanceOrderRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The action button and the three rights by state and user.
    void rights_data()
    {
        // The columns are matched by position and type with the values streamed into each row, and
        // by name with the QFETCH calls in rights(). A new column needs all three places changed.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<qint64>("publisher");
        QTest::addColumn<qint64>("assignee");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("action"); // empty: no button
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("post");
        QTest::addColumn<bool>("materials");
        const QString self = QStringLiteral("SELF");
        const QString site = QStringLiteral("SITE");
        // First of the assignee's rows, which walk through the states: accept, then start, then
        // submit-completion. Posting progress opens with ACCEPTED, while editing and materials are
        // already granted at ASSIGNED.
        QTest::newRow("assignee ASSIGNED") << "snapshot" << kWorker << self << Other << Me << "ASSIGNED" << "accept" << true << false << true;
        QTest::newRow("assignee ACCEPTED") << "snapshot" << kWorker << self << Other << Me << "ACCEPTED" << "start" << true << true << true;
        QTest::newRow("assignee IN_PROGRESS") << "snapshot" << kWorker << self << Other << Me << "IN_PROGRESS" << "submit-completion" << true << true << true;
        // The work is handed in, so no move is left for the assignee, yet editing, posting and
        // materials stay open until the order is COMPLETED.
        QTest::newRow("assignee WAITING") << "snapshot" << kWorker << self << Other << Me << "WAITING_CONFIRMATION" << "" << true << true << true;
        QTest::newRow("assignee OPEN") << "snapshot" << kWorker << self << Other << Me << "OPEN" << "" << true << false << true;
        QTest::newRow("assignee COMPLETED") << "snapshot" << kWorker << self << Other << Me << "COMPLETED" << "" << false << false << false;
        // The order belongs to two other roles' holders here: neither publisher nor assignee is
        // the user. Editing and posting go away, but requesting materials depends on the warehouse
        // key and not on being assigned.
        QTest::newRow("other worker IN_PROGRESS") << "snapshot" << kWorker << self << Other << Other << "IN_PROGRESS" << "" << false << false << true;
        QTest::newRow("publisher WAITING") << "snapshot" << kPublisher << self << Me << Other << "WAITING_CONFIRMATION" << "confirm" << true << false << false;
        QTest::newRow("publisher IN_PROGRESS") << "snapshot" << kPublisher << self << Me << Other << "IN_PROGRESS" << "" << true << false << false;
        // The user is publisher and assignee at once. The button follows the state: the assignee's
        // moves while the work runs, the publisher's confirm when it waits.
        QTest::newRow("both ASSIGNED") << "snapshot" << kBoth << self << Me << Me << "ASSIGNED" << "accept" << true << false << true;
        QTest::newRow("both IN_PROGRESS") << "snapshot" << kBoth << self << Me << Me << "IN_PROGRESS" << "submit-completion" << true << true << true;
        QTest::newRow("both WAITING") << "snapshot" << kBoth << self << Me << Me << "WAITING_CONFIRMATION" << "confirm" << true << true << true;
        // With SELF the confirm and edit_all keys don't reach an order published by someone else;
        // the next row changes nothing but the scope to SITE, and both the button and the edit
        // right appear.
        QTest::newRow("confirmer SELF, not own") << "snapshot" << kConfirmer << self << Other << Other << "WAITING_CONFIRMATION" << "" << false << false << false;
        QTest::newRow("confirmer SITE, not own") << "snapshot" << kConfirmer << site << Other << Other << "WAITING_CONFIRMATION" << "confirm" << true << false << false;
        // Without a snapshot the built-in rules still let a publisher confirm and edit the own
        // order. The next row has another publisher and loses both, but keeps the materials right.
        QTest::newRow("no snapshot, own") << "none" << QStringList() << self << Me << Other << "WAITING_CONFIRMATION" << "confirm" << true << false << true;
        QTest::newRow("no snapshot, other's") << "none" << QStringList() << self << Other << Other << "WAITING_CONFIRMATION" << "" << false << false << true;
        // A super admin may confirm and edit an order of others, but can't post progress on it,
        // since the assignee is someone else.
        QTest::newRow("super admin WAITING") << "super" << QStringList() << self << Other << Other << "WAITING_CONFIRMATION" << "confirm" << true << false << true;
        QTest::newRow("super admin OPEN") << "super" << QStringList() << self << Other << Other << "OPEN" << "" << true << false << true;
        // Me is the assignee here, so the refusals come from the CANCELLED state: it outranks both
        // the assignment and the super admin flag.
        QTest::newRow("super admin CANCELLED") << "super" << QStringList() << self << Other << Me << "CANCELLED" << "" << false << false << false;
        QTest::newRow("both CANCELLED") << "snapshot" << kBoth << self << Me << Me << "CANCELLED" << "" << false << false << false;
    }
    void rights()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, keys);
        QFETCH(QString, scope);
        QFETCH(qint64, publisher);
        QFETCH(qint64, assignee);
        QFETCH(QString, status);
        QFETCH(QString, action);
        QFETCH(bool, edit);
        QFETCH(bool, post);
        QFETCH(bool, materials);
        // A new session per table row keeps the permissions of one row from reaching the next.
        Session s(kind, keys, scope);
        const MaintenanceOrderSummary o = order(status, publisher, assignee);
        const std::optional<OrderAction> a = orderAction(o, s.controller);
        // No action becomes a null QString, which Qt compares as equal to the empty string in the
        // "action" column.
        QCOMPARE(a ? a->action : QString(), action);
        QCOMPARE(canEditOrder(o, s.controller), edit);
        QCOMPARE(canPostUpdate(o, s.controller), post);
        QCOMPARE(canRequestMaterials(o, s.controller), materials);
    }

    void labelsAndTexts()
    {
        Session s(QStringLiteral("snapshot"), kBoth);
        const std::optional<OrderAction> submit = orderAction(order(QStringLiteral("IN_PROGRESS"), Me, Me), s.controller);
        // QVERIFY leaves the test when there is no action, so the dereferences below can rely on
        // one.
        QVERIFY(submit);
        QCOMPARE(submit->label, QStringLiteral("提交完工"));
        QCOMPARE(submit->successText, QStringLiteral("已提交完工，等待发布人验收"));
        MaintenanceOrderSummary loose = order(QStringLiteral("ACCEPTED"), Me, Me);
        // Everything else allows materials: kBoth holds the warehouse key and the order is in
        // work. The missing equipment alone must refuse the request.
        loose.equipmentId.reset();
        QVERIFY(!canRequestMaterials(loose, s.controller));
        QCOMPARE(priorityLabel(QStringLiteral("HIGH")), QStringLiteral("较急"));
        // A priority the client doesn't know is shown as its raw code and takes the colour of LOW,
        // rather than an empty label.
        QCOMPARE(priorityLabel(QStringLiteral("ODD")), QStringLiteral("ODD"));
        QCOMPARE(priorityColour(QStringLiteral("ODD")), priorityColour(QStringLiteral("LOW")));
        // The month has no leading zero, while day, hour and minute are padded to two digits.
        QCOMPARE(postTime(QDateTime(QDate(2026, 3, 5), QTime(9, 7))), QStringLiteral("3-05 09:07"));
    }

    // Only this order's progress rows; failed rows say why.
    void pendingPostsFromQueueRows()
    {
        // Shortens the queue entries below. A body of std::nullopt means that the entry has no
        // body at all, which differs from a body without content.
        const auto row = [](qint64 id, const QString &method, const QString &path, std::optional<Json> body,
                            const QString &status, std::optional<QString> error = std::nullopt) {
            SyncQueueEntry e;
            e.id = id;
            e.method = method;
            e.path = path;
            e.body = std::move(body);
            e.status = status;
            e.lastError = std::move(error);
            return e;
        };
        const QString mine = QStringLiteral("/api/v1/maintenance-orders/3001/updates");
        // Rows 1, 4 and 5 belong to order 3001. Row 2 has the right path but the wrong method, and
        // row 3 has the path of order 30011, which a comparison by the prefix "3001" would wrongly
        // accept.
        const QList<SyncQueueEntry> rows{
            row(1, QStringLiteral("MAINTENANCE_UPDATE"), mine,
                Json{{"content", "已到现场"}, {"_localFiles", Json::array({"/a.jpg", "/b.jpg"})}}, QStringLiteral("PENDING")),
            row(2, QStringLiteral("POST"), mine, Json{{"content", "直接写入"}}, QStringLiteral("PENDING")),
            row(3, QStringLiteral("MAINTENANCE_UPDATE"), QStringLiteral("/api/v1/maintenance-orders/30011/updates"),
                Json{{"content", "别的工单"}}, QStringLiteral("PENDING")),
            row(4, QStringLiteral("MAINTENANCE_UPDATE"), mine, Json{{"content", 12}}, QStringLiteral("FAILED"),
                QStringLiteral("工单已撤销")),
            row(5, QStringLiteral("MAINTENANCE_UPDATE"), mine, std::nullopt, QStringLiteral("PENDING")),
        };
        // The result keeps the queue order, so pending[0], [1] and [2] are rows 1, 4 and 5.
        const QList<PendingUpdate> pending = pendingUpdatesFor(3001, rows);
        QCOMPARE(pending.size(), 3);
        QCOMPARE(pending[0].content, QStringLiteral("已到现场"));
        QCOMPARE(pending[0].localFiles, (QStringList{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")}));
        QCOMPARE(pending[0].stateText(), QStringLiteral("等待联网同步"));
        // Row 4 stores its content as the number 12. It must come out as text instead of failing
        // the whole list.
        QCOMPARE(pending[1].content, QStringLiteral("12"));
        QCOMPARE(TemplateText::plain(pending[1].stateText()), QStringLiteral("同步失败 · 工单已撤销"));
        // Row 5 has no body. It is still listed, with empty text and no photos, so a waiting entry
        // doesn't vanish from the order.
        QCOMPARE(pending[2].content, QString());
        QVERIFY(pending[2].localFiles.isEmpty());

        // A post whose photos were uploaded and whose answer was lost shows once, as the order's;
        // one still uploading, or another post of the same text, still waits.
        const QList<SyncQueueEntry> uploaded{
            row(6, QStringLiteral("MAINTENANCE_UPDATE"), mine,
                Json{{"content", "换了轴承"}, {"_localFiles", Json::array({"/c.jpg"})}, {"_uploadedUrls", Json::array({"/f/c.jpg"})}},
                QStringLiteral("PENDING")),
            row(7, QStringLiteral("MAINTENANCE_UPDATE"), mine,
                Json{{"content", "换了轴承"}, {"_localFiles", Json::array({"/d.jpg", "/e.jpg"})},
                     {"_uploadedUrls", Json::array({"/f/d.jpg"})}},
                QStringLiteral("PENDING")),
        };
        // The text equals that of both rows, so the pictures must decide. Row 6 has one local file
        // and one uploaded URL, which is the posted one, so it counts as delivered. Row 7 has two
        // files and one URL, so its upload isn't finished.
        MaintenanceUpdateSummary posted;
        posted.content = QStringLiteral("换了轴承");
        posted.imageUrls = {QStringLiteral("/f/c.jpg")};
        const QList<PendingUpdate> left = pendingUpdatesFor(3001, uploaded, {posted});
        QCOMPARE(left.size(), 1);
        // Two local files identify the remaining entry as row 7; the content couldn't tell the
        // rows apart.
        QCOMPARE(left.first().localFiles.size(), 2);
    }
};

// The rules need no widgets, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestMaintenanceOrderRules)
#include "tst_maintenance_order_rules.moc"
