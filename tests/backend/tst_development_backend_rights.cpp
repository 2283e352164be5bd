/*
 * Runs writes against the development backend and checks who may send them, which values they may
 * carry and which records they may name. Two tables drive the broad tests: WriteRights::rules()
 * for the keys a write needs, and WriteValues::rules() for the bounds of its members. The helpers
 * at the top turn a table pattern into a real path and a table field into a value at its bound or
 * just past it. Tests that go through the backend build their own fixture, get a token for a
 * sample account, send the request and judge the answer, in some cases comparing a read from
 * before the write with one after it.
 */
#include "support/development_backend.h"
#include "support/development_backend_client.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "support/write_rights.h"
#include "support/write_values.h"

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
    // Only these two placeholders are known, so ".../orders/{id}/approve" becomes
    // ".../orders/1/approve". A new placeholder name in a rule's pattern would stay in the path as
    // written until it is added here.
    QString path = pattern;
    path.replace(QStringLiteral("{id}"), QStringLiteral("1"));
    path.replace(QStringLiteral("{name}"), QStringLiteral("item"));
    return path;
}

using Field = WriteValues::Field;
using Kind = WriteValues::Kind;

// The instant every date member gets in an edge body. pastValues derives two cases from it by
// hand: the same time without its offset, and 07:59:59Z, one second earlier. Change the three
// together.
const char *const kAt = "2026-12-14T08:00:00Z";

// A value of the field at its bound: the longest text, the largest number, the first code.
Json edgeValue(const Field &f)
{
    // A text with maxLength 5 gives "xxxxx". The cast for Whole makes the JSON value an integer,
    // where f.max on its own would be written as a floating-point number. A Code field must list
    // at least one code, as first() needs an element.
    switch (f.kind) {
    case Kind::Text: return std::string(size_t(f.maxLength), 'x');
    case Kind::Code: return toStd(f.codes.first());
    case Kind::Number: return f.max;
    case Kind::Whole: return qint64(f.max);
    case Kind::Date: return kAt;
    case Kind::List: return Json::array();
    }
    return Json();
}

// Values just past the field's bounds (and of the wrong kind), each with what it tries.
QList<QPair<QString, Json>> pastValues(const Field &f)
{
    // The first half of each pair only words the failure message; the second is the value put into
    // the body.
    QList<QPair<QString, Json>> out;
    switch (f.kind) {
    case Kind::Text:
        // With maxLength 20 this is 21 characters, so the length alone is wrong. The number 7 then
        // tries the type.
        out << qMakePair(QStringLiteral("one character too long"), Json(std::string(size_t(f.maxLength) + 1, 'x')))
            << qMakePair(QStringLiteral("a number"), Json(7));
        // Two spaces rather than an empty string: a required text has to hold more than white
        // space. An optional text gets no such case.
        if (f.required) out << qMakePair(QStringLiteral("blank"), Json("  "));
        break;
    case Kind::Code:
        out << qMakePair(QStringLiteral("outside its set"), Json("BANANA")) << qMakePair(QStringLiteral("an object"), Json::object());
        break;
    case Kind::Number:
    case Kind::Whole: {
        const bool whole = f.kind == Kind::Whole;
        // A whole bound of 100 gives 101, a fractional one about 100.000000101. Both small terms
        // are needed: the factor does nothing when the bound is 0, and a bare 1e-9 is lost in
        // rounding when the bound is large, for example at 1e9.
        out << qMakePair(QStringLiteral("just above the largest"), whole ? Json(qint64(f.max) + 1) : Json(f.max * (1 + 1e-9) + 1e-9))
            << qMakePair(QStringLiteral("a text"), Json("1")) << qMakePair(QStringLiteral("an object"), Json::object());
        // aboveMin marks a lower bound that is itself not allowed, so the bound is the first
        // refused value. Otherwise the case steps below it: from a minimum of 1, a whole field
        // tries 0 and a fractional one about 0.999999. The fixed 1e-6 keeps the step real when the
        // minimum is 0.
        out << qMakePair(f.aboveMin ? QStringLiteral("the smallest itself") : QStringLiteral("just below the smallest"),
                         f.aboveMin ? Json(f.min) : whole ? Json(qint64(f.min) - 1) : Json(f.min - 1e-6 - std::abs(f.min) * 1e-9));
        // A bound of 100 gives 99.5, which lies under the largest value, so the range check cannot
        // be what refuses it.
        if (whole) out << qMakePair(QStringLiteral("not whole"), Json(f.max - 0.5));
        // Zero may lie between the two bounds, for example in a range from -5 to 5, so the cases
        // at the ends do not cover it.
        if (f.nonZero) out << qMakePair(QStringLiteral("zero"), Json(0));
        break;
    }
    case Kind::Date:
        out << qMakePair(QStringLiteral("not a date"), Json("abc")) << qMakePair(QStringLiteral("an object"), Json::object())
            << qMakePair(QStringLiteral("no offset"), Json("2026-12-14T08:00:00"));
        // The start member holds kAt in the edge body, so this end comes one second before it. The
        // edge body itself has both at the same instant, which must pass.
        if (!f.notBefore.isEmpty()) out << qMakePair(QStringLiteral("a second before its start"), Json("2026-12-14T07:59:59Z"));
        break;
    case Kind::List:
        // Only the wrong type is tried here. The cases for too many or too few elements need a
        // valid element to repeat, so everyBoundHoldsAtItsEdge adds them from the edge body.
        out << qMakePair(QStringLiteral("not a list"), Json("x"));
        break;
    }
    return out;
}

// A body that every field of the rule takes, each at its bound; list elements as their fields ask.
Json edgeBody(const WriteValues::Rule &rule)
{
    Json body = Json::object();
    // Sizes are gathered in a pass of their own because an element field may stand before its list
    // field in the rule. Each size is at least 1, so the tests have a first element to change even
    // where an empty list would be allowed.
    QHash<QString, int> listSizes;
    for (const Field &f : rule.fields)
        if (f.kind == Kind::List) listSizes.insert(f.key, qMax(1, f.minItems));
    for (const Field &f : rule.fields) {
        // Keys come in three shapes: "a" is a plain member, "a[]" is each element of a list, and
        // "a[].b" is a member of each element. For "a[].b" the index is 1, so left(1) gives "a"
        // and mid(1 + 3) skips "[]." and gives "b".
        const qsizetype each = f.key.indexOf(QStringLiteral("[]"));
        if (each < 0) {
            // A list field writes nothing itself. Its elements come from the fields that describe
            // them, or from the last loop when there are none.
            if (f.kind != Kind::List) body[toStd(f.key)] = edgeValue(f);
            continue;
        }
        const QString list = f.key.left(each);
        const std::string name = toStd(list);
        // A list known only through its element fields has no recorded size and gets one element.
        const int n = listSizes.value(list, 1);
        if (!body.contains(name)) body[name] = Json::array();
        Json &elements = body[name];
        // Elements that are bare values start as null and are overwritten just below. Elements
        // with members start as empty objects, which the later fields of the same list go on
        // filling.
        const bool itself = f.key.endsWith(QStringLiteral("[]"));
        while (int(elements.size()) < n) elements.push_back(itself ? Json() : Json::object());
        // Each element is given the value, not just the first, because a list with a minimum of
        // two needs two valid elements to pass.
        for (Json &e : elements) {
            if (itself) e = edgeValue(f);
            else e[toStd(f.key.mid(each + 3))] = edgeValue(f);
        }
    }
    // Lists that no element field has filled are still missing here. They get one empty object, so
    // that the list member is present and not empty.
    for (auto it = listSizes.cbegin(); it != listSizes.cend(); ++it)
        if (!body.contains(toStd(it.key()))) body[toStd(it.key())] = Json::array({Json::object()});
    return body;
}

// Takes a 403 only if its sentence is the one WriteRights::unlisted() answers with. A refusal for
// a missing key has the same status, so the status alone would not show which check refused the
// write.
bool isUnlisted(const Answer &a)
{
    const Json expected = parseJson(WriteRights::unlisted().body);
    return a.status == 403 && a.json().value("message", std::string()) == expected.value("message", std::string());
}

// The refusal for an account without the key: status 403, the code FORBIDDEN and a sentence to
// show. The status is tested first, so the body of any other answer is not parsed.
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
    // Each row is one account and one write it may not make. Names in braces stand for ids that
    // are looked up in the running backend by the test, and readPath with pointer says where the
    // record the write would change can be read.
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
        // The status is not a valid one either, yet the answer must be 403. dispatch01 gets 400
        // for this same body in valuesOutsideTheirSetAreRefused, so the two tests together fix the
        // order: rights first, values second.
        QTest::newRow("cook sets a logistics status")
            << "cook01" << "/api/v1/field-operations/logistics-orders/801/action"
            << QByteArray(R"({"status":"BANANA","actualQuantity":1})") << overview << "/logisticsOrders";
        QTest::newRow("cook approves a procurement request")
            << "cook01" << "/api/v1/procurement/requests/{procurementPending}/approve"
            << QByteArray(R"({"approveAll":true,"lines":[]})") << "/api/v1/procurement/requests" << "";
        QTest::newRow("worker approves a warehouse order")
            << "worker01" << "/api/v1/warehouse/orders/{warehousePending}/approve"
            << QByteArray(R"({"approveAll":true,"lines":[]})") << orders << "";
        // Having raised an order gives no right to approve it. The same order is used in the next
        // row for executing and in the last one for a withdrawal by somebody else.
        QTest::newRow("maintenance worker approves its own parts order")
            << "maint01" << "/api/v1/warehouse/orders/{ownPartsOrder}/approve"
            << QByteArray(R"({"approveAll":true,"lines":[]})") << orders << "";
        QTest::newRow("maintenance worker executes its own parts order")
            << "maint01" << "/api/v1/warehouse/orders/{ownPartsOrder}/execute" << QByteArray() << orders << "";
        // driver01 does accept task 705 in keyHoldersStillWrite, so the refusal here hangs on this
        // task and not on the endpoint as a whole.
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

        // Built anew for each row, so a row that did change a record could not alter what the next
        // one finds.
        Fixture f;
        const auto pending = [](const Json &e) { return e.value("status", std::string()) == "PENDING_APPROVAL"; };
        // All the lookups run for every row, also when its path has no placeholder. The driver
        // task starts at 0 because its search needs two conditions on the overview and is done in
        // the loop below.
        const QHash<QString, qint64> ids{
            {QStringLiteral("{procurementPending}"), f.firstId(QStringLiteral("/api/v1/procurement/requests"), pending)},
            {QStringLiteral("{warehousePending}"), f.firstId(QStringLiteral("/api/v1/warehouse/orders"), pending)},
            {QStringLiteral("{ownPartsOrder}"),
             f.firstId(QStringLiteral("/api/v1/warehouse/orders"),
                       [&](const Json &e) { return pending(e) && e.value("requesterId", qint64(0)) == 2; })},
            {QStringLiteral("{otherDriversTask}"), 0},
        };
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
            // A path without this placeholder skips the check of its id, so a row does not fail
            // over a record it does not use.
            if (!path.contains(it.key())) continue;
            qint64 id = it.value();
            // A task under way that another driver works.
            if (it.key() == QLatin1String("{otherDriversTask}"))
                for (const Json &t : f.read(QStringLiteral("/api/v1/field-operations/overview"), QStringLiteral("/driverTasks")))
                    if (t.value("driverId", Json()) == Json(qint64(TestBackendFieldOperations::SecondDriverId)) &&
                        (t.value("status", std::string()) == "ACCEPTED" || t.value("status", std::string()) == "IN_PROGRESS"))
                        id = t.value("id", qint64(0));
            // Without this, a sample record that has gone would leave the test writing to id 0,
            // and a refusal would say nothing about the rights.
            QVERIFY2(id > 0, qPrintable(it.key()));
            path.replace(it.key(), QString::number(id));
        }

        // Read after the placeholders are filled and right before the write, so the only step
        // between the two reads is the request under test.
        const Json before = f.read(readPath, pointer);
        const Answer answer = f.send("POST", path, f.token(account), body);
        QVERIFY2(isForbidden(answer), answer.body.constData());
        // The whole reply is compared as text, so a change to any member or to the order of the
        // list shows, not just a changed status.
        QCOMPARE(dumpJsonBytes(f.read(readPath, pointer)), dumpJsonBytes(before));
    }

    // Every listed write, sent by a sample account that holds none of its keys.
    void everyListedWriteNeedsItsKey()
    {
        Fixture f;
        int checked = 0;
        for (const WriteRights::Rule &rule : WriteRights::rules()) {
            // A rule without keys has nothing an account could lack, so there is no refusal to
            // expect from it.
            if (rule.keys.isEmpty()) continue;
            const TestAccount *without = nullptr;
            for (const TestAccount &a : f.auth.accounts()) {
                // A super administrator is no use for showing a missing key, and the other two
                // kinds are passed over so that the account can be used directly.
                if (a.superAdmin || a.requiresEmailCode || !a.active) continue;
                bool holdsOne = false;
                // The keys of a rule are alternatives: with A and B listed, an account holding
                // only B is passed over too. The account looked for holds none of them.
                for (const QString &key : rule.keys) holdsOne = holdsOne || WriteRights::holds(f.auth, a.id, key);
                if (!holdsOne) {
                    without = &a;
                    break;
                }
            }
            // When every usable account holds one of the keys, the test fails and names the
            // pattern instead of leaving the rule unchecked. Such a rule needs a sample account
            // without its keys.
            QVERIFY2(without, qPrintable(rule.pattern));
            // The empty object lacks whatever members the write asks for, and record 1 need not
            // exist. The answer must still be 403, so the rights have to be decided before the
            // body or the record is looked at.
            const Answer answer = f.send(rule.method, concrete(rule.pattern), f.token(without->employeeNo), "{}");
            QVERIFY2(isForbidden(answer), qPrintable(rule.pattern + QLatin1Char(' ') + without->employeeNo + QLatin1Char(' ') +
                                                     QString::number(answer.status)));
            ++checked;
        }
        // Guards against a loop that passes because the table is empty or has lost its keys. The
        // count must be at least 41.
        QVERIFY(checked > 40);
    }

    // Every write route the backend serves, exact or a prefix, has a rule in the table; a path
    // under it that the table does not list is refused with a sentence, also for the super
    // administrator, and the catch-all keeps nothing.
    void everyServedWriteHasARule()
    {
        Fixture f;
        const QString admin = f.token(QStringLiteral("admin"));
        int routes = 0;
        for (const TestBackend::ServedRoute &route : f.backend.servedRoutes()) {
            // Reads need no rule in the write table. A route for "*" stays in, as it answers the
            // writing methods as well.
            if (route.method == "GET" || route.method == "HEAD") continue;
            ++routes;
            bool covered = false;
            for (const WriteRights::Rule &rule : WriteRights::rules()) {
                // A route for every method is covered by a rule of whichever method; any other
                // route needs a rule with exactly its own.
                if (route.method != "*" && rule.method != route.method) continue;
                // A prefix is covered by a rule that some path under it matches.
                const QRegularExpressionMatch m = rule.expression.match(
                    route.path, 0, route.prefix ? QRegularExpression::PartialPreferCompleteMatch : QRegularExpression::NormalMatch);
                // A partial match means the path ended while the rule's expression could still go
                // on, as when a prefix ends before the id. Exact routes use a normal match, which
                // never reports a partial one, so they need a full match.
                covered = covered || m.hasMatch() || m.hasPartialMatch();
            }
            QVERIFY2(covered, qPrintable(QString::fromLatin1(route.method) + QLatin1Char(' ') + route.path));
            // Prefixes may or may not end in a slash. Both "/a/b" and "/a/b/" become
            // "/a/b/unlisted/write", so no double slash slips in and changes which route is met.
            const QString unlisted = route.path + (route.path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                                     QStringLiteral("unlisted/write");
            // "*" cannot be sent as a method, so such a route is tried with each of the four
            // writing methods.
            const QList<QByteArray> methods = route.method == "*" ? QList<QByteArray>{"POST", "PUT", "PATCH", "DELETE"}
                                                                  : QList<QByteArray>{route.method};
            for (const QByteArray &method : methods) {
                const Answer answer = f.send(method, unlisted, admin, "{}");
                QVERIFY2(isUnlisted(answer), qPrintable(QString::fromLatin1(method) + QLatin1Char(' ') + unlisted + QLatin1Char(' ') +
                                                        QString::number(answer.status)));
            }
        }
        // At least 61 write routes must have been seen, so an empty or shortened route list does
        // not count as success.
        QVERIFY(routes > 60);
        // Unsigned, the catch-all answers 401 and keeps nothing either.
        QCOMPARE(f.send("POST", QStringLiteral("/api/v1/unlisted/write"), {}, "{\"x\":1}").status, 401);
        // Comes last on purpose: the queue must still be empty after all the requests sent through
        // this fixture, signed and unsigned.
        QVERIFY(f.development->queue().writes().isEmpty());
    }

    // Every member of every rule of the value table holds at its bound and is refused just past
    // it, with a sentence that names it; so is a text with a control character anywhere.
    void everyBoundHoldsAtItsEdge()
    {
        int tried = 0;
        for (const WriteValues::Rule &rule : WriteValues::rules()) {
            // Built once for each rule and copied for each case, so the changes of one case never
            // reach the next.
            const Json edge = edgeBody(rule);
            const QString where = QString::fromLatin1(rule.method) + QLatin1Char(' ') + rule.pattern;
            // The check is called directly, without a backend or an account, and no response means
            // the body is accepted. This has to hold first: if the edge body were refused, the
            // refusals below would prove nothing about the changed member.
            const std::optional<TestResponse> atEdge = WriteValues::check(rule.method, concrete(rule.pattern), edge);
            QVERIFY2(!atEdge, qPrintable(where + QLatin1Char(' ') + QString::fromUtf8(atEdge ? atEdge->body : QByteArray()) +
                                         QLatin1Char(' ') + QString::fromStdString(edge.dump())));
            for (const Field &f : rule.fields) {
                QList<QPair<QString, Json>> past = pastValues(f);
                const qsizetype each = f.key.indexOf(QStringLiteral("[]"));
                if (f.kind == Kind::List) {
                    // Indexing a const JSON object by a missing key is not allowed, so the list is
                    // first fetched with a default. Only when it has an element is the first one
                    // taken; otherwise an empty object stands in.
                    const Json element = edge.value(toStd(f.key), Json::array()).empty() ? Json::object() : edge[toStd(f.key)][0];
                    past << qMakePair(QStringLiteral("one element too many"), Json(Json::array()));
                    past.last().second = Json::array();
                    // The loop includes maxItems, so a limit of 3 gives 4 elements, each a copy of
                    // a valid one. Only their number is wrong.
                    for (int i = 0; i <= f.maxItems; ++i) past.last().second.push_back(element);
                    // An empty list breaks the rule only when a minimum is set. Otherwise it is a
                    // valid value and must not be tried as a refusal.
                    if (f.minItems > 0) past << qMakePair(QStringLiteral("empty"), Json(Json::array()));
                }
                for (const auto &[what, value] : std::as_const(past)) {
                    // One member is changed and the others keep values that just passed, so a
                    // refusal can only come from this one.
                    Json body = edge;
                    if (each < 0) {
                        body[toStd(f.key)] = value;
                    } else {
                        const bool itself = f.key.endsWith(QStringLiteral("[]"));
                        // Changing the first element is enough, and it is always there because
                        // edgeBody gives each list at least one.
                        Json &e = body[toStd(f.key.left(each))][0];
                        if (itself) e = value;
                        else e[toStd(f.key.mid(each + 3))] = value;
                    }
                    const std::optional<TestResponse> refused = WriteValues::check(rule.method, concrete(rule.pattern), body);
                    const QString row = where + QLatin1Char(' ') + f.key + QStringLiteral(": ") + what;
                    QVERIFY2(refused && refused->status == 400, qPrintable(row));
                    const QString sentence = toQString(parseJson(refused->body).value("message", std::string()));
                    // The label is looked for because a 400 alone could be about another member.
                    // The sentence must tell the user which one to correct.
                    QVERIFY2(sentence.contains(f.label), qPrintable(row + QStringLiteral(" → ") + sentence));
                    ++tried;
                }
            }
        }
        // Counts the cases over all rules, so a table that lost its fields fails here instead of
        // passing with nothing tried.
        QVERIFY(tried > 300);
        // Control characters anywhere, also in a member no rule names and in a key; line breaks
        // and tabs are text.
        for (const char16_t c : {u'\u0000', u'\u001b', u'\u007f', u'\u0085', u'\u202e', u'\u2066'}) {
            // Joined as a QString so that the null character stays inside the text. A plain C
            // string would end at it, leaving just "a" and nothing to refuse.
            const std::string text = QString(QStringLiteral("a") + QChar(c) + QStringLiteral("b")).toStdString();
            for (const Json &body : {Json{{"content", text}}, Json{{"extra", Json::array({Json{{"note", text}}})}}, Json{{text, 1}}})
                QVERIFY2(WriteValues::check("POST", QStringLiteral("/api/v1/communication/messages"), body),
                         qPrintable(QString::number(int(c), 16)));
        }
        QVERIFY(!WriteValues::check("POST", QStringLiteral("/api/v1/communication/messages"), Json{{"content", "a\tb\r\nc"}}));
        // Lists anywhere are bounded too.
        QVERIFY(!WriteValues::check("POST", QStringLiteral("/api/v1/x"), Json{{"ids", Json(std::vector<int>(WriteValues::LongestList, 1))}}));
        // LongestList is itself allowed: that many elements pass in the line above, and one more
        // is refused.
        QVERIFY(WriteValues::check("POST", QStringLiteral("/api/v1/x"), Json{{"ids", Json(std::vector<int>(WriteValues::LongestList + 1, 1))}}));
    }

    // Every id member of the value table names a record of its kind: through the development
    // backend, a body naming existing records passes the check and one naming a missing record
    // is refused 400 with a sentence that names the member, before the route runs.
    void everyIdNamesARecord()
    {
        Fixture f;
        // Some replies are the list itself and others an object holding lists; in an object the
        // last member that is a non-empty list is used. Gives 0 when there is no list or no id,
        // which the check after the map turns into a failure.
        const auto firstId = [](const Json &reply) {
            const Json *list = &reply;
            if (reply.is_object())
                for (const Json &member : reply)
                    if (member.is_array() && !member.empty()) list = &member;
            return list->is_array() && !list->empty() ? list->at(0).value("id", qint64(0)) : qint64(0);
        };
        TestBackendFieldOperations &fleet = f.development->fieldOperations();
        // One existing id for each kind of record a field can name. The keys must match the record
        // names in the value table, and a kind added there needs an entry here.
        const QHash<QString, qint64> existing{
            {QStringLiteral("account"), f.auth.accounts().first().id},
            {QStringLiteral("person"), 45}, // a member of the workforce lists without an account
            {QStringLiteral("site"), 1},
            {QStringLiteral("orgUnit"), 11},
            {QStringLiteral("location"), 311},
            {QStringLiteral("fieldLocation"), firstId(TestBackendFieldOperations::locations())},
            {QStringLiteral("equipment"), firstId(f.read(QStringLiteral("/api/v1/equipment"), {}))},
            {QStringLiteral("material"), firstId(f.read(QStringLiteral("/api/v1/warehouse/materials"), {}))},
            {QStringLiteral("warehouse"), firstId(f.read(QStringLiteral("/api/v1/warehouse/warehouses"), {}))},
            {QStringLiteral("vehicle"), firstId(fleet.fleetList("vehicles"))},
            {QStringLiteral("fleetPartner"), firstId(fleet.fleetList("fleetPartners"))},
            {QStringLiteral("vehicleCategory"), firstId(fleet.fleetList("vehicleCategories"))},
            {QStringLiteral("driverTask"), firstId(fleet.fleetList("driverTasks"))},
        };
        for (auto it = existing.cbegin(); it != existing.cend(); ++it) QVERIFY2(it.value() > 0, qPrintable(it.key()));
        // Below 2^53, about 9.007e15, so the number keeps its exact value even where it is handled
        // as a double.
        const qint64 missing = qint64(8e15); // within the bound of ids, named by no record
        const QString admin = f.token(QStringLiteral("admin"));
        // Sets the member (each element of a list) to `id`.
        const auto withId = [](Json body, const Field &field, qint64 id) {
            // The body comes in by value, so the caller's copy stays as it was. That lets the test
            // put the missing id into one member while the known body goes on serving the other
            // fields.
            const qsizetype each = field.key.indexOf(QStringLiteral("[]"));
            if (each < 0) {
                body[toStd(field.key)] = id;
                return body;
            }
            for (Json &e : body[toStd(field.key.left(each))]) {
                if (field.key.endsWith(QStringLiteral("[]"))) e = id;
                else e[toStd(field.key.mid(each + 3))] = id;
            }
            return body;
        };
        int tried = 0;
        for (const WriteValues::Rule &rule : WriteValues::rules()) {
            // At first the id members hold their largest allowed number, which need not name a
            // record. All of them are replaced before the first request, or a refusal could be
            // about another member than the one under test.
            Json known = edgeBody(rule);
            for (const Field &field : rule.fields) {
                if (field.record.isEmpty()) continue;
                // Fails with the name of the kind when the map above has no id for it, instead of
                // sending 0.
                QVERIFY2(existing.contains(field.record), qPrintable(field.record));
                known = withId(known, field, existing.value(field.record));
            }
            for (const Field &field : rule.fields) {
                if (field.record.isEmpty()) continue;
                const QString row = QString::fromLatin1(rule.method) + QLatin1Char(' ') + rule.pattern + QLatin1Char(' ') + field.key;
                const Answer passed = f.send(rule.method, concrete(rule.pattern), admin, dumpJsonBytes(known));
                const QString passedSentence = toQString(passed.json().value("message", std::string()));
                // 不存在 means "does not exist". The write may still be refused for other reasons, so
                // only a 400 with these words counts as a failure here.
                QVERIFY2(!(passed.status == 400 && passedSentence.contains(QStringLiteral("不存在"))),
                         qPrintable(row + QStringLiteral(" → ") + passedSentence));
                const Answer refused = f.send(rule.method, concrete(rule.pattern), admin, dumpJsonBytes(withId(known, field, missing)));
                const QString sentence = toQString(refused.json().value("message", std::string()));
                // Three things together show that the id was the cause: the status, the member's
                // label and the words for a missing record.
                QVERIFY2(refused.status == 400 && sentence.contains(field.label) && sentence.contains(QStringLiteral("不存在")),
                         qPrintable(row + QStringLiteral(" → ") + QString::number(refused.status) + QLatin1Char(' ') + sentence));
                ++tried;
            }
        }
        QVERIFY(tried >= 30);
    }

    // A registration names a company and a site the options offer, the site of that company.
    void registrationsNameOfferedPlaces_data()
    {
        // Company 1 with site 11 is the pair that is accepted. The other rows change one of the
        // two ids at a time, and site 21 tests the link between the two.
        QTest::addColumn<qint64>("companyId");
        QTest::addColumn<qint64>("orgUnitId");
        QTest::addColumn<int>("status");
        QTest::newRow("offered company and site") << qint64(1) << qint64(11) << 200;
        QTest::newRow("missing company") << qint64(99) << qint64(11) << 400;
        QTest::newRow("missing site") << qint64(1) << qint64(99) << 400;
        QTest::newRow("site of another company") << qint64(1) << qint64(21) << 400;
    }
    void registrationsNameOfferedPlaces()
    {
        QFETCH(qint64, companyId);
        QFETCH(qint64, orgUnitId);
        QFETCH(int, status);
        Fixture f;
        const std::string email = "place@dev.invalid";
        // The code has to be asked for first, with the same address as the application. The
        // development reply carries it as debugCode, so no mail has to be read.
        const Answer code = f.send("POST", QStringLiteral("/api/v1/registration/email-code"), {}, dumpJsonBytes(Json{{"emailAddress", email}}));
        const Json body{{"displayName", "新人"}, {"employeeNo", "P-1"}, {"emailAddress", email}, {"phoneNumber", "0244000000"},
                        {"verificationCode", code.json().value("debugCode", std::string())}, {"password", "register-pass-1"},
                        {"companyId", companyId}, {"orgUnitId", orgUnitId}, {"jobLevelCode", "STAFF"}, {"workforceOrigin", "LOCAL"},
                        {"requestedRoleCodes", Json::array()}, {"requestedModuleCodes", Json::array()}, {"reason", "入职"}};
        const Answer answer = f.send("POST", QStringLiteral("/api/v1/registration/applications"), {}, dumpJsonBytes(body));
        QVERIFY2(answer.status == status, answer.body.constData());
        // A refusal must also say that the place does not exist. The body has many other members,
        // and a 400 about one of them would otherwise pass.
        if (status != 200) QVERIFY(QString::fromUtf8(answer.body).contains(QStringLiteral("不存在")));
    }

    // A body that is not JSON is answered 400 with a sentence in every area, listed or not.
    void unreadableBodiesAreRefusedEverywhere()
    {
        Fixture f;
        QStringList paths;
        // Each path is later sent as a POST, whatever method its rule has, since the body must be
        // refused before the route matters.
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
            // The text stops after the colon, so it cannot be parsed. The administrator sends it
            // so that a missing key is not what gets it refused.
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
        // dispatch01 may write to this order, as keyHoldersStillWrite shows with LOADING, so here
        // it is the value that is refused and 400 is expected, not 403.
        QTest::newRow("logistics status") << "dispatch01" << "/api/v1/field-operations/logistics-orders/801/action"
                                          << QByteArray(R"({"status":"BANANA","actualQuantity":1})");
        // The list holds a valid status, so a check that only looked for the word would let it
        // through. The type has to be tested as well.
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
        // The counterpart to the refusals: this is the order worker01 may not complete. Without
        // such a test, a backend that refused every write would pass the rows above.
        const Answer progress = f.send("POST", QStringLiteral("/api/v1/field-operations/logistics-orders/801/action"),
                                       f.token(QStringLiteral("dispatch01")), R"({"status":"LOADING","actualQuantity":10})");
        QCOMPARE(progress.status, 200);
        QCOMPARE(progress.json().value("status", std::string()), std::string("LOADING"));
        const Answer accept = f.send("POST", QStringLiteral("/api/v1/field-operations/driver-tasks/705/action"),
                                     f.token(QStringLiteral("driver01")), R"({"action":"ACCEPT"})");
        QCOMPARE(accept.status, 200);
        // The id is looked up instead of fixed, so the test follows the sample orders as long as
        // one of them is pending.
        const qint64 pending = f.firstId(QStringLiteral("/api/v1/warehouse/orders"), [](const Json &e) {
            return e.value("status", std::string()) == "PENDING_APPROVAL";
        });
        const Answer approve = f.send("POST", QStringLiteral("/api/v1/warehouse/orders/%1/approve").arg(pending),
                                      f.token(QStringLiteral("store01")), R"({"approveAll":true,"lines":[]})");
        QCOMPARE(approve.status, 200);
    }
};

// Supplies main() and runs each private slot as a test, once for each row of its _data slot if it
// has one. The .moc file must be included after it because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_MAIN(TestDevelopmentBackendRights)
#include "tst_development_backend_rights.moc"
