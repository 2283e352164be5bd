#include "support/test_backend.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Sends raw bytes and reads until the server closes the connection or the wait ends.
QByteArray exchange(quint16 port, const QByteArray &raw, int waitMs = 2000)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(waitMs)) return {};
    socket.write(raw);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < waitMs) {
        QTest::qWait(10);
        reply += socket.readAll();
    }
    reply += socket.readAll();
    return reply;
}

} // namespace

// The test backend is what every integration test stands on; these cases cover the parts of its
// HTTP handling that the client's requests do not reach yet.
class TestTestBackend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chunkedBodyAndConnectionClose()
    {
        TestBackend backend;
        QVERIFY(backend.start());
        backend.route("POST", QStringLiteral("/upload"),
                      [](const TestRequest &r) { return TestResponse::json(201, Json{{"size", r.body.size()}}); });
        const QByteArray reply = exchange(backend.port(),
                                          "POST /upload?x=1 HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n"
                                          "Connection: close\r\n\r\n5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\n\r\n");
        QVERIFY(reply.startsWith("HTTP/1.1 201 Created\r\n"));
        QVERIFY(reply.contains("Connection: close"));
        QVERIFY(reply.endsWith(R"({"size":12})"));
        const TestRequest r = backend.journal().value(0);
        QCOMPARE(r.body, QByteArray("hello, world"));
        QCOMPARE(r.path, QStringLiteral("/upload"));
        QCOMPARE(r.target, QStringLiteral("/upload?x=1"));
        QCOMPARE(r.queryValue(QStringLiteral("x")), QStringLiteral("1"));
    }

    void routesAndFaults()
    {
        TestBackend backend;
        QVERIFY(backend.start());
        auto named = [](const char *name) {
            return [name](const TestRequest &) { return TestResponse::json(200, Json{{"route", name}}); };
        };
        backend.routePrefix("GET", QStringLiteral("/api/"), named("short prefix"));
        backend.routePrefix("GET", QStringLiteral("/api/v1/items"), named("long prefix"));
        backend.route("GET", QStringLiteral("/api/v1/items"), named("exact"));
        backend.route("*", QStringLiteral("/any"), named("any method"));

        const auto get = [&](const QByteArray &target, const QByteArray &method = "GET") {
            return exchange(backend.port(), method + " " + target + " HTTP/1.1\r\nConnection: close\r\n\r\n");
        };
        QVERIFY(get("/api/v1/items?page=2").endsWith(R"({"route":"exact"})"));
        QVERIFY(get("/api/v1/items/7").endsWith(R"({"route":"long prefix"})"));
        QVERIFY(get("/api/v2").endsWith(R"({"route":"short prefix"})"));
        QVERIFY(get("/any", "DELETE").endsWith(R"({"route":"any method"})"));
        QVERIFY(get("/nothing").startsWith("HTTP/1.1 404"));

        // A fault for an exact path serves once, then the route answers again.
        backend.injectFault(QStringLiteral("/api/v1/items"), TestFault::html(502));
        QVERIFY(get("/api/v1/items").startsWith("HTTP/1.1 502"));
        QVERIFY(get("/api/v1/items").endsWith(R"({"route":"exact"})"));
        // A prefix fault that stays.
        backend.injectFaultPrefix(QStringLiteral("/api/v1/"), TestFault::emptyBody(200), FaultScope::Always);
        QVERIFY(get("/api/v1/items/1").endsWith("Content-Length: 0\r\nConnection: close\r\n\r\n"));
        QVERIFY(get("/api/v1/items/2").endsWith("Content-Length: 0\r\nConnection: close\r\n\r\n"));
        backend.clearFaults();
        QCOMPARE(backend.count("GET", QStringLiteral("/api/v1/items")), 3);
    }
};

QTEST_GUILESS_MAIN(TestTestBackend)
#include "tst_test_backend.moc"
