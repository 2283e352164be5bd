// Cached reads against the test backend: cache keys and classes, the fallbacks after server
// errors and lost connections, and the offline equipment search.
#include "queue_test_fixture.h"

#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Runs the client's reads against a real local backend and checks what comes back once that
// backend fails or goes away. The tables in the _data slots drive the tests. Those that need a
// client build a new fixture for each row, fill the cache through a live read or cacheLocalJson,
// break the backend, then read and compare. That order matters, because a cache filled after the
// break would test nothing. failureOf turns thrown errors into plain values, so one row format can
// describe both success and failure. Json is declared as a metatype so that it can be a table
// column.
Q_DECLARE_METATYPE(tavik::Json)

namespace {

// The offline search finds its data under these exact paths, so the test must store its package
// and materials under the same strings.
const QString kPackagePath = QStringLiteral("/api/v1/equipment/offline-package");
const QString kMaterialsPath = QStringLiteral("/api/v1/procurement/equipment-materials/offline-package");
const QString kNoCache = QStringLiteral("当前无网络，且本机还没有这部分缓存数据");

// A network failure keeps status -1, the same as success, so only `failed` tells the two apart.
struct Failure {
    bool failed = false;
    int status = -1;
    QString message;
};

// Awaits the task and catches the two expected exception types; others escape and fail the test.
// On failure `*value` keeps what the caller put there.
Failure failureOf(QCoro::Task<Json> task, Json *value = nullptr)
{
    Failure f;
    try {
        Json v = test::awaitTask(std::move(task));
        if (value) *value = v;
    } catch (const ApiException &e) {
        f = {true, e.statusCode(), e.message()};
    } catch (const NetworkFailure &e) {
        f = {true, -1, e.message()};
    }
    return f;
}

QString textOf(const Json &value)
{
    return QString::fromStdString(dumpJson(value));
}

// Keeps the order of the list, since the comparison is element by element. An object without an id
// appears as -1 instead of vanishing from the count.
QList<qint64> idsOf(const Json &list)
{
    QList<qint64> ids;
    for (const Json &e : list)
        ids.append(e.value("id", qint64(-1)));
    return ids;
}

} // namespace

class TestApiClientReads : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cacheClassByPath_data();
    void cacheClassByPath();
    void fallbackAfterFailure_data();
    void fallbackAfterFailure();
    void signedOutIsRefused();
    void offlineEquipmentSearch_data();
    void offlineEquipmentSearch();
};

void TestApiClientReads::cacheClassByPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("cacheClass");
    const int transient = int(OfflineCacheClass::transient);
    const int detail = int(OfflineCacheClass::detail);
    const int standard = int(OfflineCacheClass::standard);
    QTest::newRow("keyword search") << "/api/v1/equipment?keyword=pump" << transient;
    QTest::newRow("empty keyword") << "/api/v1/equipment?keyword=" << standard;
    // The keyword is empty here too, yet the class differs from the row above: only a path that
    // ends in "keyword=" counts as the unfiltered list.
    QTest::newRow("keyword before another parameter") << "/api/v1/materials?keyword=&page=1" << transient;
    QTest::newRow("id at end") << "/api/v1/equipment/12" << detail;
    QTest::newRow("id before query") << "/api/v1/maintenance-orders/7?view=full" << detail;
    QTest::newRow("id inside path") << "/api/v1/equipment/12/images" << standard;
    QTest::newRow("digits inside a segment") << "/api/v1/v2x" << standard;
    // Here and in the next two rows no numeric id stands in the path itself ("abc" is not a
    // number), so detail has to come from the kind of resource.
    QTest::newRow("ledger") << "/api/v1/warehouse/ledger?materialId=3" << detail;
    QTest::newRow("stock") << "/api/v1/warehouse/stock?warehouseId=3" << detail;
    QTest::newRow("prices") << "/api/v1/materials/abc/prices" << detail;
    QTest::newRow("plain list") << "/api/v1/warehouse/orders" << standard;
    QTest::newRow("keyword wins over id") << "/api/v1/equipment/12?keyword=a" << transient;
}

void TestApiClientReads::cacheClassByPath()
{
    QFETCH(QString, path);
    QFETCH(int, cacheClass);
    QCOMPARE(int(ApiClient::cacheClassForPath(path)), cacheClass);
    // The path goes into the key verbatim, query included, so the unfiltered list and a filtered
    // one are separate entries.
    QCOMPARE(ApiClient::cacheKey(12, QStringLiteral("/api/v1/equipment?keyword=")),
             QStringLiteral("12::/api/v1/equipment?keyword="));
}

void TestApiClientReads::fallbackAfterFailure_data()
{
    QTest::addColumn<bool>("cachedBefore");
    QTest::addColumn<Json>("reply");     // what the backend answered when it worked
    QTest::addColumn<QString>("failure"); // "503", "html502", "dropped", "refused", "404"
    QTest::addColumn<int>("status");      // expected failure status; -1: the cached copy is returned
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("offline");

    const Json item{{"id", 12}, {"name", "渣浆泵"}};
    // A server error is still an answer: the cached copy is used, but the client stays online.
    // Only the dropped and refused connections below make it offline.
    QTest::newRow("503, cached") << true << item << "503" << -1 << QString() << false;
    QTest::newRow("HTML 502, cached") << true << item << "html502" << -1 << QString() << false;
    QTest::newRow("dropped, cached") << true << item << "dropped" << -1 << QString() << true;
    QTest::newRow("refused, cached") << true << item << "refused" << -1 << QString() << true;
    // A cached null is a valid copy and must not be mistaken for having no copy.
    QTest::newRow("refused, cached none") << true << Json() << "refused" << -1 << QString() << true;
    // A 404 says something about the record, so it reaches the caller even though a cached copy
    // exists.
    QTest::newRow("404, cached") << true << item << "404" << 404 << "设备不存在" << false;
    // Status 0 replaces the 503: the caller gets an ApiException about the absent cache, not the
    // server's own message.
    QTest::newRow("503, not cached") << false << item << "503" << 0 << kNoCache << false;
    QTest::newRow("dropped, not cached") << false << item << "dropped" << 0 << kNoCache << true;
}

void TestApiClientReads::fallbackAfterFailure()
{
    QFETCH(bool, cachedBefore);
    QFETCH(Json, reply);
    QFETCH(QString, failure);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, offline);

    QueueTestFixture f;
    f.signInAndSettle();
    const QString path = QStringLiteral("/api/v1/equipment/12");
    f.backend.route("GET", path, [reply](const TestRequest &) {
        return reply.is_null() ? TestResponse::empty(200) : TestResponse::json(200, reply);
    });
    // The priming read fills the cache and also checks the live answer.
    if (cachedBefore) QCOMPARE(textOf(test::awaitTask(f.client->getJson(path))), textOf(reply));

    // The fault is set after priming because it sits on the same path and would otherwise hit the
    // priming read. "refused" has no branch of its own; it falls to the last else, which stops the
    // backend.
    if (failure == QLatin1String("503"))
        f.backend.injectFault(path, TestFault::status(503, Json{{"message", "维护中"}}));
    else if (failure == QLatin1String("html502"))
        f.backend.injectFault(path, TestFault::html(502));
    else if (failure == QLatin1String("dropped"))
        f.backend.injectFault(path, TestFault::dropMidBody());
    else if (failure == QLatin1String("404"))
        f.backend.injectFault(path, TestFault::status(404, Json{{"message", "设备不存在"}}));
    else
        f.backend.stop();

    Json value;
    const Failure outcome = failureOf(f.client->getJson(path), &value);
    if (status < 0) {
        // Must come before the comparison: after a failure `value` is still null, which would pass
        // in the row whose cached reply is null.
        QVERIFY2(!outcome.failed, qPrintable(outcome.message));
        QCOMPARE(textOf(value), textOf(reply));
    } else {
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.message, message);
    }
    QCOMPARE(f.client->isOffline(), offline);
}

void TestApiClientReads::signedOutIsRefused()
{
    QueueTestFixture f;
    // Nobody is signed in, so the read and the write must both be refused alike. A call that
    // wrongly succeeded would show status -1 here.
    for (const Failure &outcome : {failureOf(f.client->getJson(QStringLiteral("/api/v1/equipment"))),
                                   failureOf(f.client->postJson(QStringLiteral("/api/v1/work-feed/posts"), Json{{"a", 1}}))}) {
        QCOMPARE(outcome.status, 401);
        QCOMPARE(outcome.message, QStringLiteral("请先登录"));
    }
    try {
        test::awaitTask(f.client->cacheLocalJson(QStringLiteral("/api/v1/x"), Json()));
        QFAIL("cacheLocalJson without a user");
    } catch (const ApiException &e) {
        QCOMPARE(e.statusCode(), 401);
    }
    // An empty journal shows that the refusals came from the client and not from a 401 of the
    // backend.
    QCOMPARE(f.backend.journal().size(), 0);
}

void TestApiClientReads::offlineEquipmentSearch_data()
{
    QTest::addColumn<bool>("withPackage");
    QTest::addColumn<bool>("withUnfilteredList");
    QTest::addColumn<QString>("keyword"); // as written into the path
    QTest::addColumn<QList<qint64>>("ids"); // empty with status 0: the no-cache failure
    QTest::addColumn<bool>("noCache");

    using Ids = QList<qint64>;
    QTest::newRow("name, upper case") << true << false << "PUMP" << Ids{1} << false;
    QTest::newRow("encoded spaces around") << true << false << "%20pump%20" << Ids{1} << false;
    // "a+b" becomes "a b", which is found in "casa b-7", the name and code of id 3 joined by a
    // space.
    QTest::newRow("plus is a space") << true << false << "a+b" << Ids{3} << false;
    QTest::newRow("across two values") << true << false << "casa%20b" << Ids{3} << false;
    // The cached list is present as well, but the package takes precedence: ids 90 and 91 must not
    // appear, and the element that is not an object is dropped.
    QTest::newRow("empty keyword: whole package") << true << true << "" << Ids{1, 2, 3, 4} << false;
    QTest::newRow("alias name") << true << false << "%E5%A4%A7%E6%B3%B5" << Ids{2} << false; // 大泵
    QTest::newRow("material code, numeric id") << true << false << "m-778" << Ids{2} << false;
    QTest::newRow("material specification") << true << false << "dn150" << Ids{2} << false;
    // Equipment 2 has two materials elements; the second replaces the first, so "oldbearing" is no
    // longer found.
    QTest::newRow("later materials element wins") << true << false << "oldbearing" << Ids{} << false;
    QTest::newRow("workshop") << true << false << "%E4%BA%8C%E8%BD%A6%E9%97%B4" << Ids{4} << false; // 二车间
    // "zzz" does occur in the materials, but under a null equipmentId, so it belongs to no
    // equipment.
    QTest::newRow("no match") << true << false << "zzz" << Ids{} << false;
    // Without a package the cached unfiltered list is searched the same way: an unknown code
    // finds nothing rather than the whole list.
    QTest::newRow("no package: list searched") << false << true << "pump" << Ids{90} << false;
    QTest::newRow("no package: unknown code") << false << true << "ZXB-999" << Ids{} << false;
    QTest::newRow("no package, empty keyword: whole list") << false << true << "" << Ids{90, 91} << false;
    // The noCache column is needed because an empty id list alone would mean a search that found
    // nothing.
    QTest::newRow("no package, no list") << false << false << "pump" << Ids{} << true;
}

void TestApiClientReads::offlineEquipmentSearch()
{
    QFETCH(bool, withPackage);
    QFETCH(bool, withUnfilteredList);
    QFETCH(QString, keyword);
    QFETCH(QList<qint64>, ids);
    QFETCH(bool, noCache);

    QueueTestFixture f;
    f.signInAndSettle();
    if (withPackage) {
        // Null fields, a stray string among the aliases and an element that is no object are there
        // on purpose: the search has to pass over them and still find the rest.
        const Json package = Json::parse(R"([
            {"id": 1, "name": "Slurry Pump", "code": "P-01", "equipmentType": null},
            {"id": 2, "name": "泵组", "aliases": [{"name": "大泵"}, "x", {"name": null}]},
            {"id": 3, "name": "Casa", "code": "B-7"},
            "not an object",
            {"id": 4, "name": "球磨机", "workshop": "二车间", "usageLocation": null}
        ])");
        const Json materials = Json::parse(R"([
            {"equipmentId": 2, "materials": [{"materialName": "oldbearing"}]},
            {"equipmentId": 2, "materials": [{"materialName": "轴承", "materialCode": "M-778", "specification": "DN150"},
                                             {"materialName": null}]},
            {"equipmentId": null, "materials": [{"materialName": "zzz"}]}
        ])");
        test::awaitTask(f.client->cacheLocalJson(kPackagePath, package));
        test::awaitTask(f.client->cacheLocalJson(kMaterialsPath, materials));
    }
    // With an empty keyword the request equals this stored path. With "pump" the paths differ, so
    // a hit can only come from searching the list.
    if (withUnfilteredList)
        test::awaitTask(f.client->cacheLocalJson(QStringLiteral("/api/v1/equipment?keyword="),
                                                 Json::parse(R"([{"id": 90, "name": "Pump A"}, {"id": 91, "code": "C-9"}])")));
    f.backend.stop();

    Json value;
    // The keyword is appended as written, so decoding the escapes is left to the client.
    const Failure outcome = failureOf(f.client->getJson(QStringLiteral("/api/v1/equipment?keyword=") + keyword), &value);
    // Holds for successful searches too: an answer from the cache does not hide that the backend
    // is gone.
    QVERIFY(f.client->isOffline());
    if (noCache) {
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.message, kNoCache);
        return;
    }
    QVERIFY2(!outcome.failed, qPrintable(outcome.message));
    QCOMPARE(idsOf(value), ids);
}

QTEST_GUILESS_MAIN(TestApiClientReads)
#include "tst_api_client_reads.moc"
