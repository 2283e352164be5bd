/*
 * Drives a real API client against local HTTP servers and checks the RequestOutcome it reports: a
 * value, an API error, an undecodable reply, a network failure or a refused path. Each test builds
 * its own ApiTestFixture, lets the client become ready or signs it in, then sets up routes and
 * faults on the backend and sends requests. Slow and cut-short replies come from separate servers,
 * to which the client is pointed through its options before it is built. Beyond the outcome, the
 * tests look at the backend's journal, the offline flag and the authorization header.
 */
#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "support/api_test_fixture.h"
#include "support/streaming_http_server.h"

#include <QSignalSpy>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace tavik;
using namespace tavik::testing;
using Kind = RequestOutcome::Kind;

namespace {

// Routes, faults and journal lookups in most tests use this path. Lookups match the path alone: a
// request for it with "?x=1" is still found under it.
const QString kProbe = QStringLiteral("/api/v1/test/probe");

// Limits that never decide a test unless the test shortens them: longer than any test may run.
void longLimits(ApiClientOptions &o)
{
    o.connectTimeoutMs = 600'000;
    o.openTimeoutMs = 600'000;
    o.headTimeoutMs = 600'000;
    o.bodyTimeoutMs = 600'000;
    o.transferTimeoutMs = 600'000;
}

} // namespace

// The slots share no members, so they can run alone or in another order.
class TestApiTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a raw reply with the outcome it must become. The HTTP status picks between
    // Value and Api; the body only decides whether a 2xx can be decoded and which message and code
    // an error carries.
    void replyMapping_data()
    {
        QTest::addColumn<TestResponse>("reply");
        // Kind travels as an int, so the enum itself needs no support from QFETCH or QCOMPARE.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("value"); // JSON text of the value, for Kind::Value
        // Compared only for failures; rows of Kind::Value carry 0 here as a filler.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code"); // "-" for none

        const QString fallback = QStringLiteral("请求失败，请稍后重试");
        const QString undecodable = QStringLiteral("服务器返回的数据无法识别");
        auto json = [](int status, const char *text) { return TestResponse::jsonText(status, text); };
        // "b" stands before "a" on purpose: the value is compared as dumped text, so a parser that
        // sorted its keys would give {"a":[2],"b":1} and fail the row.
        QTest::newRow("2xx object") << json(200, R"({"b":1,"a":[2]})") << int(Kind::Value)
                                    << QByteArray(R"({"b":1,"a":[2]})") << 0 << QString() << "-";
        QTest::newRow("2xx array") << json(201, "[1,2]") << int(Kind::Value) << QByteArray("[1,2]") << 0 << QString()
                                   << "-";
        // An empty 2xx body is a success whose value is JSON null, not a decoding error. It
        // therefore dumps as "null", just like the 204 below.
        QTest::newRow("2xx empty is none") << TestResponse::text(200, "application/json", "") << int(Kind::Value)
                                           << QByteArray("null") << 0 << QString() << "-";
        QTest::newRow("204") << TestResponse::empty(204) << int(Kind::Value) << QByteArray("null") << 0 << QString()
                             << "-";
        QTest::newRow("message and code") << json(409, R"({"message":"单据已被处理","code":"CONFLICT"})")
                                          << int(Kind::Api) << QByteArray() << 409
                                          << QStringLiteral("单据已被处理") << "CONFLICT";
        QTest::newRow("error array") << json(400, "[1]") << int(Kind::Api) << QByteArray() << 400 << fallback << "-";
        QTest::newRow("error empty") << TestResponse::text(403, "application/json", "") << int(Kind::Api)
                                     << QByteArray() << 403 << fallback << "-";
        // Message and code are read independently: the missing message falls back to the general
        // sentence while "X1" is kept.
        QTest::newRow("code without message") << json(422, R"({"code":"X1"})") << int(Kind::Api) << QByteArray()
                                              << 422 << fallback << "X1";
        // Numbers are turned into text, so 12 becomes "12" and 7 becomes "7" instead of being
        // dropped for having the wrong type.
        QTest::newRow("numeric message and code") << json(400, R"({"message":12,"code":7})") << int(Kind::Api)
                                                  << QByteArray() << 400 << "12" << "7";
        // A JSON null counts as absent. Turning it into text, as is done with numbers, would show
        // the user the word "null".
        QTest::newRow("null message") << json(400, R"({"message":null,"code":null})") << int(Kind::Api)
                                      << QByteArray() << 400 << fallback << "-";
        QTest::newRow("5xx json") << json(503, R"({"message":"系统维护中"})") << int(Kind::Api) << QByteArray() << 503
                                  << QStringLiteral("系统维护中") << "-";
        // An error status stays Kind::Api even when its body is not JSON. The fallback sentence
        // keeps the proxy's markup out of the message.
        QTest::newRow("proxy html 502") << TestResponse::html(502, "<html><body>Bad Gateway</body></html>")
                                        << int(Kind::Api) << QByteArray() << 502 << fallback << "-";
        QTest::newRow("html 404") << TestResponse::html(404, "<h1>Not Found</h1>") << int(Kind::Api)
                                  << QByteArray() << 404 << fallback << "-";
        // The opposite of the HTML errors above: on a 2xx the caller expects a value, so text that
        // is not JSON is a failure of its own kind, still with status 200.
        QTest::newRow("non-json 2xx") << TestResponse::text(200, "text/plain", "OK") << int(Kind::Undecodable)
                                      << QByteArray() << 200 << undecodable << "-";
        // The bytes FF and FE cannot occur in UTF-8. The quotes around them make the text look
        // like a JSON string, so the row depends on the encoding being checked.
        QTest::newRow("invalid utf-8 2xx") << json(200, "\"\xff\xfe\"") << int(Kind::Undecodable) << QByteArray()
                                           << 200 << undecodable << "-";
    }
    void replyMapping()
    {
        QFETCH(TestResponse, reply);
        QFETCH(int, kind);
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, code);

        ApiTestFixture f;
        // The fault supplies the whole reply, so no route is registered for the path.
        f.backend.injectFault(kProbe, TestFault::respond(reply));
        const RequestOutcome o = outcomeOf(f.client->getPublicJson(kProbe));
        QCOMPARE(int(o.kind), kind);
        // The two branches look at different fields: a value has no message or code to compare,
        // and a failure has no value.
        if (o.kind == Kind::Value) {
            QCOMPARE(dumpJsonBytes(o.value), value);
        } else {
            QCOMPARE(o.status, status);
            QCOMPARE(o.message, message);
            QCOMPARE(o.code.value_or(QStringLiteral("-")), code);
        }
    }

    // Each time limit, shortened alone, ends the exchange with "网络连接超时". The fault holds the
    // exchange for good, so a limit that does not act leaves the call hanging (the test's time-out
    // fails it) or ends it in another way.
    void timeLimits_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::newRow("connect") << "connect";
        QTest::newRow("open") << "open";
        QTest::newRow("head") << "head";
        // "head-upload" shares the prefix "head", so startsWith() below shortens the head limit
        // for both rows. Only the fault and the request differ: here the time passes while the
        // request is still being sent.
        QTest::newRow("head, request not read") << "head-upload";
        QTest::newRow("body") << "body";
        // Qt's transfer time-out never cuts one of the exchange's own limits short.
        QTest::newRow("transfer shorter than the head limit") << "transfer";
    }
    void timeLimits()
    {
        QFETCH(QString, limit);
        ApiTestFixture f([&](ApiClientOptions &o) {
            // Must come first: it sets all five limits, so calling it after the lines below would
            // overwrite the one that was shortened to 300 ms.
            longLimits(o);
            if (limit == QLatin1String("connect")) o.connectTimeoutMs = 300;
            if (limit == QLatin1String("open")) o.openTimeoutMs = 300;
            if (limit.startsWith(QLatin1String("head"))) o.headTimeoutMs = 300;
            if (limit == QLatin1String("body")) o.bodyTimeoutMs = 300;
            if (limit == QLatin1String("transfer")) o.transferTimeoutMs = 300;
        });
        // The faults are set up only after this wait, so that they meet the request under test and
        // not the client's start.
        f.waitReady();
        // A working answer lies behind the faults. The "transfer" row needs it once its delay is
        // over, and in the other rows a reply that slipped through would show up as Kind::Value.
        f.backend.route("*", kProbe, [](const TestRequest &) { return TestResponse::json(200, Json{{"ok", true}}); });
        // Both rows use the same fault; which limit ends the exchange depends only on which of the
        // two was set to 300 ms.
        if (limit == QLatin1String("connect") || limit == QLatin1String("open")) f.backend.holdNewConnections();
        if (limit == QLatin1String("head-upload")) f.backend.injectFault(kProbe, TestFault::stallRequest());
        if (limit == QLatin1String("head")) f.backend.injectFault(kProbe, TestFault::delayHead(600'000));
        if (limit == QLatin1String("body")) f.backend.injectFault(kProbe, TestFault::stallBody());
        // Longer than Qt's transfer time-out, far shorter than the exchange's own limits.
        if (limit == QLatin1String("transfer")) f.backend.injectFault(kProbe, TestFault::delayHead(1'500));

        RequestOutcome o;
        if (limit == QLatin1String("head-upload")) {
            // A body far larger than the socket buffers cannot be sent to a server that stops reading.
            Json big = Json::object();
            // 48 * 1024 * 1024 is 50,331,648 bytes.
            big["blob"] = std::string(48 * 1024 * 1024, 'x');
            o = outcomeOf(f.client->postPublicJson(kProbe, big));
        } else {
            o = outcomeOf(f.client->getPublicJson(kProbe));
        }
        // The one row that expects success: the reply arrives after five times the shortened limit
        // and must still be delivered.
        if (limit == QLatin1String("transfer")) {
            QCOMPARE(int(o.kind), int(Kind::Value));
            return;
        }
        QCOMPARE(int(o.kind), int(Kind::Network));
        QCOMPARE(o.message, QStringLiteral("网络连接超时"));
        // An unsigned GET that meets a network failure marks the client offline; a POST does not.
        QCOMPARE(f.client->isOffline(), limit != QLatin1String("head-upload"));
    }

    // The body's limit is one on silence: a reply that keeps arriving completes however long it
    // takes in all (here about four times the limit). A large one is joined and read off the UI
    // thread from the pieces taken as they came.
    void aSlowButProgressingReplyCompletes_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("small") << 400;
        // An item takes at least 25 bytes with its comma, so 12,000 of them give 300,000 bytes or
        // more, above the 262,144 that the check in the test demands.
        QTest::newRow("large") << 12'000; // above 256 KiB
    }
    void aSlowButProgressingReplyCompletes()
    {
        QFETCH(int, count);
        Json items = Json::array();
        for (int i = 0; i < count; ++i) items.push_back(Json{{"id", i}, {"name", "设备"}});
        const QByteArray body = dumpJsonBytes(items);
        if (count > 400) QVERIFY(body.size() > 256 * 1024);
        // The piece size is a fortieth of the body plus one byte, so it grows with the body and
        // both rows take about four seconds. The added byte also keeps it above zero.
        StreamingHttpServer server(0, body.size() / 40 + 1);
        server.setPacedBody(body, 100); // 41 chunks, one every 100 ms
        // The server has to be started before the fixture is built, because the options callback
        // reads its origin.
        QVERIFY(server.start());
        ApiTestFixture f([&](ApiClientOptions &o) {
            longLimits(o);
            // The client talks to the streaming server instead of the fixture's own backend, which
            // is why no route is set for kProbe.
            o.backendOrigin = server.origin();
            // Ten times the 100 ms between two pieces but only a quarter of the whole transfer. A
            // limit on total time would end the reply after about ten pieces.
            o.bodyTimeoutMs = 1'000;
        });
        f.waitReady();
        const RequestOutcome o = outcomeOf(f.client->getPublicJson(kProbe));
        QCOMPARE(int(o.kind), int(Kind::Value));
        // Comparing the whole array also catches pieces that were lost, repeated or joined in the
        // wrong order.
        QVERIFY(o.value == items);
        QVERIFY(server.finishedStreaming());
        QVERIFY(!f.client->isOffline());
    }

    // A body shorter than its declared length is a lost connection, even when the part that
    // arrived reads as JSON (the backend's padding makes the first half of "[1]" whole JSON).
    void connectionFailuresAreNetworkFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("body");
        const QByteArray items = R"({"items":[1,2,3,4,5,6,7,8]})";
        QTest::newRow("refused") << "refused" << items;
        QTest::newRow("dropped mid-body") << "dropped" << items;
        QTest::newRow("dropped after whole JSON") << "dropped" << QByteArray("[1]");
    }
    void connectionFailuresAreNetworkFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, body);
        ApiTestFixture f;
        f.waitReady();
        f.backend.route("GET", kProbe, [body](const TestRequest &) { return TestResponse::jsonText(200, body); });
        // Stopping the backend only after waitReady() makes the refused connection belong to the
        // request below.
        if (fault == QLatin1String("refused")) f.backend.stop();
        else f.backend.injectFault(kProbe, TestFault::dropMidBody());
        const RequestOutcome o = outcomeOf(f.client->getPublicJson(kProbe));
        QCOMPARE(int(o.kind), int(Kind::Network));
        // Our sentence, not the toolkit's English error text.
        QCOMPARE(o.message, QStringLiteral("网络连接失败，请检查网络后重试"));
    }

    // A server that declares a length and closes the connection before it has sent that much.
    // Qt ends such a reply with an error or, at times, as if it were complete; either way the
    // client reports a lost connection, never a value or an undecodable reply.
    void cutShortBodyIsANetworkFailure_data()
    {
        // The head ends after its last header line, without the empty line that closes it. The
        // server adds that "\r\n" itself, so a row can append another header, as "Connection:
        // close" does.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("sent");  // the part of the body that goes out
        QTest::addColumn<QString>("ending");   // "close", "abort", "later" (head first, then the rest and close)
        // Each row sends far less than the declared 64 bytes; the longest body, {"message":"x"},
        // has 15.
        const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n";
        QTest::newRow("whole JSON, then closed") << json << QByteArray("[1]") << "close";
        QTest::newRow("whole JSON, connection close") << json + "Connection: close\r\n" << QByteArray("[1]") << "close";
        QTest::newRow("half a JSON object, then closed") << json << QByteArray(R"({"items":[1,2)") << "close";
        QTest::newRow("whole JSON, then reset") << json << QByteArray("[1]") << "abort";
        QTest::newRow("head first, the rest later") << json << QByteArray("[1]") << "later";
        QTest::newRow("no body at all") << json << QByteArray() << "close";
        // Received whole, a 503 would be Kind::Api. Cut short, it must be Kind::Network like the
        // 200 rows, so the check for a complete body comes before the status is interpreted.
        const QByteArray unavailable = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 64\r\n";
        QTest::newRow("error status") << unavailable << QByteArray(R"({"message":"x"})") << "close";
        QTest::newRow("error status, head first") << unavailable << QByteArray(R"({"message":"x"})") << "later";
    }
    void cutShortBodyIsANetworkFailure()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, sent);
        QFETCH(QString, ending);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            // The inner handlers copy head, sent and ending, so they do not depend on the
            // enclosing lambda once it has returned.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                // readyRead can fire more than once on a connection. The "answered" property makes
                // sure that only one reply is written.
                if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool()) return;
                socket->setProperty("answered", true);
                if (ending == QLatin1String("later")) {
                    socket->write(head + "\r\n");
                    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [=] {
                        // bytesWritten can report a part of the head, so the rest waits until the
                        // buffer is empty. Writing the rest raises the signal again, and "rest"
                        // stops that second call from sending it twice.
                        if (socket->bytesToWrite() > 0 || socket->property("rest").toBool()) return;
                        socket->setProperty("rest", true);
                        socket->write(sent);
                        socket->disconnectFromHost();
                    });
                    return;
                }
                socket->write(head + "\r\n" + sent);
                if (ending == QLatin1String("abort")) {
                    // abort() discards what is still in the write buffer. Flushing first passes
                    // the head and the partial body to the system, so that the client can meet a
                    // reply that began and then broke.
                    socket->flush();
                    socket->abort();
                } else {
                    // Unlike abort(), this sends what is still buffered before it closes, so the
                    // client gets the complete head and the short body.
                    socket->disconnectFromHost();
                }
            });
            // The server owns its pending sockets and would keep them until it is destroyed; this
            // releases each one when it disconnects.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });

        ApiTestFixture f([&](ApiClientOptions &o) {
            // listen() was given no port, so the system chose one, and the origin can be formed
            // only once the server is listening.
            o.backendOrigin = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
            withoutAutomaticPreload(o);
        });
        f.waitReady();
        const RequestOutcome o = outcomeOf(f.client->getPublicJson(kProbe));
        QCOMPARE(int(o.kind), int(Kind::Network));
        QCOMPARE(o.message, QStringLiteral("网络连接失败，请检查网络后重试"));
    }

    // Sends one unsigned POST and one signed GET, then reads back from the journal what reached
    // the backend.
    void requestShapeAndKeepAlive()
    {
        // No preload beside the requests under test: it would open connections of its own.
        ApiTestFixture f(withoutAutomaticPreload);
        QVERIFY(f.signIn());
        f.backend.route("*", kProbe, [](const TestRequest &) { return TestResponse::json(200, Json::object()); });
        // Drops the requests recorded so far, so that only what follows is examined.
        f.backend.clearJournal();

        Json body = Json::object();
        // Again "b" before "a": the body text expected below holds only if the client sends the
        // keys in the order they were inserted.
        body["b"] = 1;
        body["a"] = "中文";
        QCOMPARE(int(outcomeOf(f.client->postPublicJson(kProbe, body)).kind), int(Kind::Value));
        QCOMPARE(int(outcomeOf(f.client->getOnlineJson(kProbe + QStringLiteral("?x=1"))).kind), int(Kind::Value));

        const QList<TestRequest> requests = f.backend.requests("*", kProbe);
        // The size is checked before the list is indexed; a failed QCOMPARE leaves the test at
        // once.
        QCOMPARE(requests.size(), 2);
        const TestRequest &post = requests[0];
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.header("accept"), QByteArray("application/json"));
        QCOMPARE(post.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(post.bodyText(), QStringLiteral(R"({"b":1,"a":"中文"})"));
        QVERIFY(!post.hasHeader("authorization")); // unsigned, although a user is signed in
        const TestRequest &get = requests[1];
        QCOMPARE(get.target, kProbe + QStringLiteral("?x=1"));
        QCOMPARE(get.header("authorization"), "Bearer " + f.auth.latestAccessToken(f.signedInUserId()).toUtf8());
        // A request without a body must not announce a type for one.
        QVERIFY(!get.hasHeader("content-type"));
        QVERIFY(get.body.isEmpty());
        QCOMPARE(f.backend.acceptedConnections(), 1); // one kept-alive connection
    }

    void pathsKeepTheirShape()
    {
        // Each character that could end or split a segment is escaped: "/" to %2F, "?" to %3F, "#"
        // to %23, the space to %20. "%" becomes %25, so text that already looks escaped is not
        // decoded into something else.
        QCOMPARE(apipath::segment(QStringLiteral("a/b?c#d%e f")), QStringLiteral("a%2Fb%3Fc%23d%25e%20f"));
        QCOMPARE(apipath::segment(qint64(42)), QStringLiteral("42"));
        // ".." has no character to escape, yet it would climb one level in the path; an empty
        // segment would leave two slashes side by side. Both therefore throw.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, apipath::segment(QStringLiteral("..")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, apipath::segment(QString()));

        ApiTestFixture f;
        f.waitReady();
        QString seen;
        f.backend.route("GET", QStringLiteral("/api/v1/equipment"), [&](const TestRequest &r) {
            seen = r.queryValue(QStringLiteral("keyword"));
            return TestResponse::json(200, Json::array());
        });
        // Unescaped, "&" and "=" would start another parameter, "#" would end the query and "+"
        // may be read as a space. "/.." is refused as a path segment but is plain data in a query
        // value.
        const QString keyword = QStringLiteral("泵 a&b=c+d#e/..");
        const RequestOutcome o = outcomeOf(
            f.client->getPublicJson(QStringLiteral("/api/v1/equipment?keyword=") + apipath::queryValue(keyword)));
        QCOMPARE(int(o.kind), int(Kind::Value));
        QCOMPARE(seen, keyword);

        // A path whose shape was changed by a value is refused before anything is sent.
        f.backend.clearJournal();
        // In turn: a climbing "..", the same dots percent-encoded in mixed case, a leading "//"
        // that a URL parser reads as a host, a missing first slash, a bare space and a fragment.
        for (const QString &path : {QStringLiteral("/api/v1/a/../users"), QStringLiteral("/api/v1/a/%2e%2E/x"),
                                    QStringLiteral("//evil.example/x"), QStringLiteral("api/v1/x"),
                                    QStringLiteral("/api/v1/x y"), QStringLiteral("/api/v1/x#frag")})
            QCOMPARE(int(outcomeOf(f.client->getPublicJson(path)).kind), int(Kind::Other));
        // The empty journal shows that the refusals come from the client and not from an answer of
        // the backend.
        QVERIFY(f.backend.journal().isEmpty());
    }

    void credentialsStayWithTheOrigin()
    {
        TestBackend foreign;
        QVERIFY(foreign.start());
        // This route would answer 200, so a redirect that was followed by mistake would show up as
        // Kind::Value and in the foreign journal.
        foreign.route("*", QStringLiteral("/collect"), [](const TestRequest &) {
            return TestResponse::json(200, Json{{"stolen", true}});
        });

        ApiTestFixture f;
        QVERIFY(f.signIn());
        const QString token = f.auth.latestAccessToken(f.signedInUserId());
        f.backend.route("GET", QStringLiteral("/api/v1/test/inside"), [&](const TestRequest &) {
            return TestResponse::redirect(302, f.backend.origin() + QStringLiteral("/api/v1/test/target"));
        });
        f.backend.route("GET", QStringLiteral("/api/v1/test/target"),
                        [](const TestRequest &) { return TestResponse::json(200, Json{{"ok", true}}); });
        f.backend.route("GET", QStringLiteral("/api/v1/test/outside"), [&](const TestRequest &) {
            return TestResponse::redirect(302, foreign.origin() + QStringLiteral("/collect"));
        });

        // A redirect within the origin is followed and keeps the token.
        RequestOutcome o = outcomeOf(f.client->getOnlineJson(QStringLiteral("/api/v1/test/inside")));
        QCOMPARE(int(o.kind), int(Kind::Value));
        QVERIFY(o.value == (Json{{"ok", true}}));
        // value(0) gives a default-constructed request when the list is empty, so a missing
        // request fails the comparison instead of indexing out of range.
        QCOMPARE(f.backend.requests("GET", QStringLiteral("/api/v1/test/target")).value(0).header("authorization"),
                 "Bearer " + token.toUtf8());

        // A redirect to another origin is not followed.
        o = outcomeOf(f.client->getOnlineJson(QStringLiteral("/api/v1/test/outside")));
        // The redirect answer itself becomes the outcome, an Api failure with status 302.
        QCOMPARE(int(o.kind), int(Kind::Api));
        QCOMPARE(o.status, 302);
        QVERIFY(foreign.journal().isEmpty());

        // Header maps handed to image and file views: only the same scheme, host and port get them.
        const QString port = QString::number(f.backend.port());
        const struct {
            QString url;
            bool signedUrl;
        } origins[] = {
            {f.backend.origin() + QStringLiteral("/files/a.png"), true},
            {QStringLiteral("HTTP://127.0.0.1:") + port + QStringLiteral("/files/a.png"), true},
            {foreign.origin() + QStringLiteral("/files/a.png"), false},                           // other port
            {QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("/files/a.png"), false}, // other scheme
            {QStringLiteral("http://localhost:") + port + QStringLiteral("/files/a.png"), false},  // other host
            {QStringLiteral("http://127.0.0.2:") + port + QStringLiteral("/files/a.png"), false},  // other host
        };
        // Inside this loop o is a row of the table and hides the RequestOutcome of the same name.
        for (const auto &o : origins) {
            // The second row passes because QUrl lowers the case of the scheme. "localhost" fails
            // although it usually leads to the same machine: hosts are compared as written, not by
            // the address they resolve to.
            QVERIFY2(f.client->isBackendOrigin(QUrl(o.url)) == o.signedUrl, qPrintable(o.url));
            QCOMPARE(f.client->authHeadersFor(QUrl(o.url)).value(QStringLiteral("Authorization")),
                     o.signedUrl ? QStringLiteral("Bearer ") + token : QString());
        }
        QCOMPARE(f.client->authHeaders().value(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + token);
        // Comes last because the comparisons above need the token of the signed-in user.
        outcomeOf(f.client->logout());
        QVERIFY(f.client->authHeaders().isEmpty());
    }

    void offlineFlag()
    {
        ApiTestFixture f;
        f.waitReady();
        // Created after the client is ready, so signals from its start are not counted.
        QSignalSpy changed(f.client.get(), &ApiClient::changed);

        // Unsigned POSTs never touch the flag.
        f.backend.stop();
        QCOMPARE(int(outcomeOf(f.client->postPublicJson(kProbe, Json::object())).kind), int(Kind::Network));
        QVERIFY(!f.client->isOffline());
        // An unsigned GET marks offline; the probe without network keeps it.
        QCOMPARE(int(outcomeOf(f.client->getPublicJson(QStringLiteral("/actuator/health"))).kind), int(Kind::Network));
        QVERIFY(f.client->isOffline());
        // One signal for the change to offline; the failed POST before it gave none.
        QCOMPARE(changed.size(), 1);
        outcomeOf(f.client->probeConnectivity());
        QVERIFY(f.client->isOffline());

        // Any answer to the probe, 503 included, marks online.
        QVERIFY(f.backend.resume());
        f.system.setHealthStatus(503);
        outcomeOf(f.client->probeConnectivity());
        QVERIFY(!f.client->isOffline());
        // Only the change back to online added a signal: the failed probe left the flag as it was
        // and stayed silent.
        QCOMPARE(changed.size(), 2);
        // The GET and the first probe were made while the backend was stopped and left no trace in
        // its journal; only the second probe was received.
        QCOMPARE(f.backend.count("GET", QStringLiteral("/actuator/health")), 1);
    }

    void onlineOnlyReviewWithoutNetwork()
    {
        ApiTestFixture f;
        QVERIFY(f.signIn());
        f.backend.stop();
        const RequestOutcome o =
            outcomeOf(f.client->postJsonOnlineOnly(QStringLiteral("/api/v1/test/review"), Json::object()));
        // No server took part: the client itself builds this 503, so callers handle it like an
        // answer from the backend and not as Kind::Network.
        QCOMPARE(int(o.kind), int(Kind::Api));
        QCOMPARE(o.status, 503);
        QCOMPARE(o.message, QStringLiteral("当前无网络，审核必须联网后再操作"));
        QVERIFY(f.client->isOffline());

        // Online-only reads need a signed-in user.
        outcomeOf(f.client->logout());
        // The backend is still stopped, so this 401 is made by the client as well. It also shows
        // that the missing user is noticed before the missing network.
        const RequestOutcome signedOut = outcomeOf(f.client->getOnlineJson(kProbe));
        QCOMPARE(signedOut.status, 401);
        QCOMPARE(signedOut.message, QStringLiteral("请先登录"));
    }
};

QTEST_GUILESS_MAIN(TestApiTransport)
#include "tst_api_transport.moc"
