#include "support/fault_proxy.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Sends raw bytes and reads until the server closes the connection (every request here asks it to).
QByteArray exchange(quint16 port, const QByteArray &raw)
{
    QTcpSocket socket;
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { reply += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(raw); // goes out once connected
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 60'000))
        qWarning("exchange: the server kept the connection open");
    reply += socket.readAll();
    return reply;
}

// The access token of a sign-in at that backend.
QString signInToken(quint16 port)
{
    const QByteArray body = R"({"employeeNo":"maint01","password":"dev-password-2","deviceId":"test-device"})";
    const QByteArray reply = exchange(port, "POST /api/v1/auth/login HTTP/1.1\r\nConnection: close\r\n"
                                            "Content-Type: application/json\r\nContent-Length: " +
                                                QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const qsizetype start = reply.indexOf("\r\n\r\n");
    if (start < 0) return {};
    try {
        return toQString(parseJson(reply.mid(start + 4)).value("accessToken", std::string()));
    } catch (const JsonParseError &) {
        return {};
    }
}

// Whether a socket could bind 127.0.0.1:`port` as the machine's own port picks do (without
// asking to share it).
bool portIsFree(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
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

    // A handler that throws is answered with a 400 and a sentence, and the server serves on.
    void throwingHandlerIsAnsweredAndTheServerGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("json type error") << 0;
        QTest::newRow("body that is not JSON") << 1;
        QTest::newRow("standard exception") << 2;
        QTest::newRow("anything else") << 3;
    }
    void throwingHandlerIsAnsweredAndTheServerGoesOn()
    {
        QFETCH(int, kind);
        TestBackend backend;
        QVERIFY(backend.start());
        backend.route("POST", QStringLiteral("/write"), [kind](const TestRequest &r) -> TestResponse {
            switch (kind) {
            case 0: return TestResponse::json(200, Json{{"v", Json().value("x", 1)}});
            case 1: return TestResponse::json(200, r.json());
            case 2: throw std::out_of_range("index");
            default: throw 7;
            }
        });
        backend.route("GET", QStringLiteral("/ping"), [](const TestRequest &) { return TestResponse::json(200, Json{{"ok", true}}); });
        const QByteArray body = "{not json";
        const QByteArray reply = exchange(backend.port(), "POST /write HTTP/1.1\r\nConnection: close\r\nContent-Length: " +
                                                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY2(reply.startsWith("HTTP/1.1 400 "), reply.constData());
        const Json answer = parseJson(reply.mid(reply.indexOf("\r\n\r\n") + 4));
        QVERIFY(answer.value("message", std::string()).size() > 10);
        QVERIFY(exchange(backend.port(), "GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n").endsWith(R"({"ok":true})"));
    }

    // A body whose length cannot be read is refused with a 400 and a sentence, one longer than any
    // body taken with a 413; the server goes on.
    void unreadableLengthIsAnsweredAndTheServerGoesOn_data()
    {
        QTest::addColumn<QByteArray>("framing");
        QTest::addColumn<int>("status");
        QTest::newRow("negative length") << QByteArray("Content-Length: -100000\r\n\r\n{}") << 400;
        QTest::newRow("length past any body") << QByteArray("Content-Length: 9223372036854775807\r\n\r\n{}") << 413;
        QTest::newRow("length that is no number") << QByteArray("Content-Length: 12a\r\n\r\n{}") << 400;
        QTest::newRow("chunk past any body") << QByteArray("Transfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\n{}\r\n")
                                             << 413;
        QTest::newRow("chunk size that is no number") << QByteArray("Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n") << 400;
    }
    void unreadableLengthIsAnsweredAndTheServerGoesOn()
    {
        QFETCH(QByteArray, framing);
        QFETCH(int, status);
        TestBackend backend;
        QVERIFY(backend.start());
        backend.route("GET", QStringLiteral("/ping"), [](const TestRequest &) { return TestResponse::json(200, Json{{"ok", true}}); });
        const QByteArray reply = exchange(backend.port(), "POST /write HTTP/1.1\r\nHost: a\r\n" + framing);
        QVERIFY2(reply.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), reply.constData());
        QVERIFY(parseJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).value("message", std::string()).size() > 10);
        QVERIFY(exchange(backend.port(), "GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n").endsWith(R"({"ok":true})"));
    }

    // A stopped backend closes every connection before reading from it, and keeps its port, so
    // that no other server answers in its place; resumed, it serves on the same port.
    void stopRefusesAndKeepsThePort()
    {
        TestBackend backend;
        QVERIFY(backend.start());
        const quint16 port = backend.port();
        backend.route("GET", QStringLiteral("/ping"), [](const TestRequest &) { return TestResponse::json(200, Json{{"ok", true}}); });
        const QByteArray ping = "GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n";

        backend.stop();
        QVERIFY(!backend.isListening());
        QTcpServer other;
        QVERIFY(!other.listen(QHostAddress::LocalHost, port));
        QCOMPARE(exchange(port, ping), QByteArray());
        QVERIFY(backend.journal().isEmpty());

        QVERIFY(backend.resume());
        QVERIFY(backend.isListening());
        QCOMPARE(backend.port(), port);
        QVERIFY(exchange(port, ping).endsWith(R"({"ok":true})"));
        QCOMPARE(backend.count("GET", QStringLiteral("/ping")), 1);
    }

    // The fault proxy's refusal is a refused connection, as when the host cannot be reached, and
    // its port stays bound meanwhile: the machine gives it to no other socket (a connection's own
    // port or a server's chosen one), so resuming never fails. Twice, as a test may.
    void refusingProxyKeepsItsPort()
    {
        TestBackend backend;
        QVERIFY(backend.start());
        backend.route("GET", QStringLiteral("/ping"), [](const TestRequest &) { return TestResponse::json(200, Json{{"ok", true}}); });
        FaultProxy proxy;
        QVERIFY(proxy.start());
        proxy.setUpstreamPort(backend.port());
        const quint16 port = quint16(QUrl(proxy.origin()).port());
        const QByteArray ping = "GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n";

        for (int round = 1; round <= 2; ++round) {
            QVERIFY(proxy.setRefusing(true));
            QVERIFY(!portIsFree(port));
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 60'000));
            QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);

            QVERIFY(proxy.setRefusing(false));
            QCOMPARE(proxy.origin(), QStringLiteral("http://127.0.0.1:%1").arg(port));
            QVERIFY(exchange(port, ping).endsWith(R"({"ok":true})"));
        }
        QCOMPARE(backend.count("GET", QStringLiteral("/ping")), 2);
    }

    // Two backends with the same accounts never accept each other's tokens.
    // A body over its limit is answered 413 with a sentence, from its declared length or as soon as
    // a chunked body passes the limit, while sign-ins of other accounts go on being answered; a
    // slow request holds no one else either.
    void largeAndSlowBodiesHoldNoOne_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("sent"); // body bytes the client sends at first
        QTest::addColumn<int>("status");
        QTest::newRow("declared 20 MiB") << QByteArray("Content-Type: application/json\r\nContent-Length: 20971520\r\n")
                                         << qint64(256 * 1024) << 413;
        QTest::newRow("chunked past the limit") << QByteArray("Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n")
                                                << qint64(4) * 1024 * 1024 << 413;
        QTest::newRow("attachment over its own limit")
            << QByteArray("Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 17825792\r\n") << qint64(64 * 1024)
            << 413;
        QTest::newRow("slow but small") << QByteArray("Content-Type: application/json\r\nContent-Length: 100\r\n")
                                        << qint64(10) << 200;
    }
    void largeAndSlowBodiesHoldNoOne()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, sent);
        QFETCH(int, status);

        TestBackend backend;
        TestBackendAuth auth(backend);
        auth.addSampleAccounts();
        QVERIFY(backend.start());
        int routed = 0;
        backend.route("POST", QStringLiteral("/api/v1/upload"), [&routed](const TestRequest &r) {
            ++routed;
            return TestResponse::json(200, Json{{"size", r.body.size()}});
        });

        const bool chunked = head.contains("chunked");
        QTcpSocket big;
        QByteArray answer;
        QObject::connect(&big, &QTcpSocket::readyRead, &big, [&] { answer += big.readAll(); });
        big.connectToHost(QHostAddress::LocalHost, backend.port());
        big.write("POST /api/v1/upload HTTP/1.1\r\nHost: a\r\n" + head + "\r\n");
        qint64 written = 0;
        const auto sendMore = [&] {
            // A chunked body goes on while nothing is answered; a declared one stops where it is.
            while (written < sent && answer.isEmpty() && big.bytesToWrite() < 256 * 1024) {
                const qint64 size = qMin<qint64>(64 * 1024, sent - written);
                const QByteArray data(int(size), 'x');
                big.write(chunked ? QByteArray::number(size, 16) + "\r\n" + data + "\r\n" : data);
                written += size;
            }
        };
        QObject::connect(&big, &QTcpSocket::bytesWritten, &big, sendMore);
        sendMore();

        // Sign-ins of other accounts, each on a connection of its own.
        QNetworkAccessManager network;
        QList<QNetworkReply *> signIns;
        const QList<QPair<QByteArray, QByteArray>> accounts{{"admin", "dev-password-1"}, {"store01", "dev-password-3"}};
        for (int round = 0; round < 10; ++round)
            for (const auto &account : accounts) {
                const QByteArray &no = account.first;
                const QByteArray &password = account.second;
                QNetworkRequest request(QUrl(backend.origin() + QStringLiteral("/api/v1/auth/login")));
                request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
                request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
                const Json body{{"employeeNo", no.toStdString()},
                                {"password", password.toStdString()},
                                {"deviceId", "device-" + std::to_string(round)}};
                signIns.append(network.post(request, dumpJsonBytes(body)));
            }
        QVERIFY(QTest::qWaitFor([&] {
            for (QNetworkReply *r : signIns)
                if (!r->isFinished()) return false;
            return true;
        }, 60'000));
        for (QNetworkReply *r : std::as_const(signIns))
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        qDeleteAll(signIns);

        if (status == 200) {
            QVERIFY(answer.isEmpty()); // still waiting for the rest of its body
            big.write(QByteArray(100 - int(sent), 'x'));
        }
        QVERIFY(QTest::qWaitFor([&] { return answer.contains("\r\n\r\n") && answer.endsWith('}'); }, 60'000));
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.constData());
        const Json body = parseJson(answer.mid(answer.indexOf("\r\n\r\n") + 4));
        if (status == 413) {
            QCOMPARE(routed, 0);
            QCOMPARE(body.value("code", std::string()), std::string("PAYLOAD_TOO_LARGE"));
            QVERIFY(!body.value("message", std::string()).empty());
            QVERIFY(answer.contains("Connection: close"));
        } else {
            QCOMPARE(body.value("size", 0), 100);
        }
    }

    // A long reply goes out as its client reads it: a client that reads nothing holds one reply
    // and has its next requests wait, while others sign in and read the same list whole.
    void longRepliesHoldNoOne_data()
    {
        QTest::addColumn<bool>("list"); // written element by element, or one long body
        QTest::newRow("list") << true;
        QTest::newRow("long body") << false;
    }
    void longRepliesHoldNoOne()
    {
        QFETCH(bool, list);
        TestBackend backend;
        TestBackendAuth auth(backend);
        auth.addSampleAccounts();
        QVERIFY(backend.start());
        Json elements = Json::array();
        for (int i = 0; i < 2000; ++i) elements.push_back(Json{{"id", i}, {"remark", std::string(4000, char('a' + i % 26))}});
        int routed = 0;
        backend.route("GET", QStringLiteral("/api/v1/long"), [&](const TestRequest &) {
            ++routed;
            return list ? TestResponse::jsonList(200, elements) : TestResponse::json(200, elements);
        });

        // Takes at most 64 KiB off the connection and never reads them.
        QTcpSocket silent;
        silent.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        silent.setReadBufferSize(4096);
        silent.connectToHost(QHostAddress::LocalHost, backend.port());
        QByteArray pipelined;
        for (int i = 0; i < 3; ++i) pipelined += "GET /api/v1/long HTTP/1.1\r\nHost: a\r\n\r\n";
        silent.write(pipelined);
        QVERIFY(QTest::qWaitFor([&] { return routed == 1; }, 60'000));

        QNetworkAccessManager network;
        QNetworkRequest read(QUrl(backend.origin() + QStringLiteral("/api/v1/long")));
        QNetworkReply *whole = network.get(read);
        QList<QNetworkReply *> signIns;
        for (int i = 0; i < 5; ++i) {
            QNetworkRequest request(QUrl(backend.origin() + QStringLiteral("/api/v1/auth/login")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            signIns.append(network.post(request, R"({"employeeNo":"maint01","password":"dev-password-2","deviceId":"d"})"));
        }
        QVERIFY(QTest::qWaitFor([&] {
            for (QNetworkReply *r : signIns)
                if (!r->isFinished()) return false;
            return whole->isFinished();
        }, 60'000));
        for (QNetworkReply *r : std::as_const(signIns)) QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        qDeleteAll(signIns);
        QCOMPARE(whole->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(whole->readAll(), dumpJsonBytes(elements));
        delete whole;
        // The silent client's next requests wait behind the reply it does not read.
        QCOMPARE(routed, 2);

        // Once it reads, all three come whole.
        silent.setReadBufferSize(0);
        QByteArray received;
        QVERIFY(QTest::qWaitFor([&] {
            received += silent.readAll(); // reading makes room, and the socket reads on
            return routed == 4 && received.count(list ? "\r\n0\r\n\r\n" : "}]") == 3;
        }, 60'000));
        QCOMPARE(received.count("HTTP/1.1 200 "), 3);
    }

    // The journal keeps the latest entries, and a long body only up to its cut.
    void journalIsBounded()
    {
        TestBackend backend;
        QVERIFY(backend.start());
        backend.route("POST", QStringLiteral("/n"), [](const TestRequest &) { return TestResponse::empty(); });
        QByteArray raw;
        const int total = int(TestBackend::JournalEntries) + 5;
        for (int i = 0; i < total; ++i)
            raw += "POST /n?i=" + QByteArray::number(i) + " HTTP/1.1\r\nContent-Length: 0\r\n" +
                   (i + 1 == total ? "Connection: close\r\n" : "") + "\r\n";
        exchange(backend.port(), raw);
        QCOMPARE(backend.journal().size(), TestBackend::JournalEntries);
        QCOMPARE(backend.journal().first().queryValue(QStringLiteral("i")), QStringLiteral("5"));

        const QByteArray body(int(TestBackend::JournalBodyBytes) * 3, 'a');
        const QByteArray reply = exchange(backend.port(), "POST /n HTTP/1.1\r\nConnection: close\r\n"
                                                          "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY(reply.startsWith("HTTP/1.1 204"));
        QCOMPARE(backend.journal().last().body.size(), TestBackend::JournalBodyBytes);
    }

    void tokensBelongToOneBackend()
    {
        TestBackend first, second;
        TestBackendAuth firstAuth(first), secondAuth(second);
        firstAuth.addSampleAccounts();
        secondAuth.addSampleAccounts();
        QVERIFY(first.start() && second.start());
        const QString token = signInToken(first.port());
        QVERIFY(!token.isEmpty());
        QVERIFY(token != signInToken(second.port()));

        TestRequest request;
        request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        QCOMPARE(firstAuth.authenticate(request), std::optional<qint64>(2));
        QVERIFY(!secondAuth.authenticate(request));
    }
};

QTEST_GUILESS_MAIN(TestTestBackend)
#include "tst_test_backend.moc"
