/*
 * Runs a scriptable HTTP server on the loopback address inside the test process. Bytes from a
 * socket collect in its Connection; process cuts complete requests out of them, journals them and
 * applies a matching injected fault, or else has serve get the answer through handle, filtered and
 * routed. Large bodies and lists leave in pieces through writePieces, and the busy flag holds back
 * the connection's next request until the current reply is out. It all runs on Qt signals and
 * timers, so the event loop must turn for anything to be served.
 */
#include "support/test_backend.h"

#include "support/loopback_only.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <utility>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace tavik::testing {

namespace {

// A status not listed still gets a well-formed status line, for example "418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 422: return "Unprocessable Entity";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// The wildcard counts only in the first argument: a route for "*" takes any method, and
// requests("*", path) finds a path's requests whatever their method.
bool methodMatches(const QByteArray &routeMethod, const QByteArray &method)
{
    return routeMethod == "*" || routeMethod == method;
}

// Whether the accept queue of a listening socket is full, so that the kernel drops new SYNs.
bool acceptQueueFull(const QTcpServer &server, const QList<QTcpSocket *> &fillers)
{
#ifdef Q_OS_LINUX
    // For a listening socket the kernel reports the queue's length and its limit here.
    tcp_info info{};
    socklen_t size = sizeof info;
    // Linux calls the queue full only when its length exceeds the limit: with a limit of 50, the
    // 51st waiting connection fills it. Hence > and not >=.
    if (getsockopt(int(server.socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) == 0)
        return info.tcpi_unacked > info.tcpi_sacked;
#endif
    // Without the kernel's figures, the fillers whose handshake has completed stand for the
    // queue's length.
    qsizetype connected = 0;
    for (const QTcpSocket *socket : fillers)
        if (socket->state() == QAbstractSocket::ConnectedState) ++connected;
    return connected > server.listenBacklogSize();
}

} // namespace

// A request head longer than this is refused: no client of ours sends one.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// Steps the counter before testing it, so the stored value is the last id handed out: from 5, with
// 6 taken, it returns 7 and leaves 7 behind.
qint64 nextFreeId(qint64 &counter, const std::function<bool(qint64)> &taken)
{
    do {
        ++counter;
    } while (taken(counter));
    return counter;
}

// ---- TestRequest ----------------------------------------------------------------------------

QByteArray TestRequest::header(const QByteArray &name) const
{
    // Of repeated headers the first one wins.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

// Tells a header sent with an empty value from a missing one; header() returns the same for both.
bool TestRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

Json TestRequest::json() const
{
    if (body.isEmpty()) return Json();
    return parseJson(body);
}

// An empty body counts as valid and gives a null Json inside the optional; std::nullopt means that
// parsing threw JsonParseError.
std::optional<Json> TestRequest::jsonIfValid() const
{
    try {
        return json();
    } catch (const JsonParseError &) {
        return std::nullopt;
    }
}

QString TestRequest::queryValue(const QString &key) const
{
    const QUrlQuery q(query);
    // Percent escapes are decoded, but a literal plus sign stays one: "q=1%202+3" gives "1 2+3".
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

QString TestRequest::bearerToken() const
{
    const QByteArray value = header("authorization");
    if (!value.startsWith("Bearer ")) return {};
    // Skips the seven characters of "Bearer ". The scheme is compared with its case, so "bearer
    // abc" yields an empty token.
    return QString::fromUtf8(value.mid(7));
}

// ---- TestResponse ---------------------------------------------------------------------------

TestResponse TestResponse::json(int status, const Json &body)
{
    return jsonText(status, dumpJsonBytes(body));
}

// Keeps the list unserialized behind a shared pointer, so copying the response does not copy the
// list. The body stays empty until writePieces or materialize() turns the elements into text.
TestResponse TestResponse::jsonList(int status, Json list)
{
    TestResponse r = jsonText(status, {});
    r.list = std::make_shared<const Json>(std::move(list));
    return r;
}

// Needed wherever the body's bytes or size are read before sending: for HEAD, for the reply filter
// and for the faults that cut a body in half. Without a list it changes nothing.
void TestResponse::materialize()
{
    if (!list) return;
    body = dumpJsonBytes(*list);
    list.reset();
}

TestResponse TestResponse::jsonText(int status, const QByteArray &text)
{
    return TestResponse::text(status, "application/json", text);
}

TestResponse TestResponse::error(int status, const QString &message, const QString &code)
{
    Json body = Json::object();
    body["message"] = toStd(message);
    if (!code.isEmpty()) body["code"] = toStd(code);
    return json(status, body);
}

TestResponse TestResponse::html(int status, const QByteArray &html)
{
    return text(status, "text/html; charset=utf-8", html);
}

TestResponse TestResponse::text(int status, const QByteArray &contentType, const QByteArray &body)
{
    TestResponse r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty()) r.headers.append({"Content-Type", contentType});
    return r;
}

TestResponse TestResponse::empty(int status)
{
    TestResponse r;
    r.status = status;
    return r;
}

TestResponse TestResponse::redirect(int status, const QString &location)
{
    TestResponse r;
    r.status = status;
    r.headers.append({"Location", location.toUtf8()});
    return r;
}

// Appends and never replaces: giving a Content-Type to a response that already has one sends both.
TestResponse &TestResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

// ---- TestFault ------------------------------------------------------------------------------

TestFault TestFault::status(int status, const Json &body)
{
    return respond(TestResponse::json(status, body));
}

TestFault TestFault::html(int status, const QByteArray &html)
{
    return respond(TestResponse::html(status, html));
}

TestFault TestFault::emptyBody(int status)
{
    return respond(TestResponse::text(status, "application/json", QByteArray()));
}

TestFault TestFault::nonJsonBody(int status, const QByteArray &text)
{
    return respond(TestResponse::text(status, "text/plain", text));
}

TestFault TestFault::respond(const TestResponse &response)
{
    TestFault f;
    f.kind = Kind::Reply;
    f.reply = response;
    return f;
}

TestFault TestFault::dropMidBody()
{
    TestFault f;
    f.kind = Kind::DropMidBody;
    return f;
}

TestFault TestFault::delayHead(int ms)
{
    TestFault f;
    f.kind = Kind::DelayHead;
    f.delayMs = ms;
    return f;
}

// A negative delay means no timer: the reply waits until releaseHeldReplies() is called.
TestFault TestFault::holdHead()
{
    return delayHead(-1);
}

TestFault TestFault::stallBody()
{
    TestFault f;
    f.kind = Kind::StallBody;
    return f;
}

TestFault TestFault::stallRequest()
{
    TestFault f;
    f.kind = Kind::StallRequest;
    return f;
}

// ---- TestBackend ----------------------------------------------------------------------------

struct TestBackend::Connection {
    // Received bytes not yet consumed; they can hold part of a request or several in a row.
    QByteArray buffer;
    bool busy = false;    // a reply is pending (delayed head)
    bool stalled = false; // nothing more is read or answered
    qint64 discard = 0;   // after a refused body: bytes still read and dropped before closing
    // A chunked body read so far: where the next size line starts in `buffer`, and the data.
    qsizetype chunkPos = -1;
    QByteArray chunkBody;
    // A reply being written in pieces: its body, how much of it is written, and whether the
    // connection closes after it.
    QByteArray reply;
    qsizetype replyWritten = 0;
    std::shared_ptr<const Json> list; // a list still to write out, from element `listNext`
    size_t listNext = 0;
    bool replyCloses = false;
    // Set while writePieces has a reply to go on with. busy is set then too, but busy alone means
    // a delayed head.
    bool writing = false;
};

TestBackend::TestBackend(QObject *parent) : QObject(parent)
{
    LoopbackOnly::install();
}

TestBackend::~TestBackend()
{
    stop();
    if (m_server) m_server->close();
}

// Port 0 lets the system choose. Once listening, the port is fixed: on 40001, start(0) and
// start(40001) succeed and lift a stop(), while start(40002) returns false and changes nothing.
bool TestBackend::start(quint16 port)
{
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &TestBackend::onNewConnection);
    }
    if (m_server->isListening()) {
        if (port != 0 && port != m_port) return false;
    } else if (!m_server->listen(QHostAddress::LocalHost, port)) {
        return false;
    }
    m_port = m_server->serverPort();
    m_refusing = false;
    return true;
}

// Cuts every connection but leaves the listening socket open, so the port stays ours and origin()
// is still right after resume().
void TestBackend::stop()
{
    // A hold has to end first: with accepting paused, new clients would hang instead of being cut
    // off.
    releaseConnections();
    m_refusing = true;
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        // abort() emits disconnected at once. With the handlers cut beforehand, no signal from
        // these sockets reaches this object again.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

// Makes new connections hang rather than fail: accepting is paused and sockets of our own fill the
// kernel's queue. Connections accepted earlier go on being served. Does nothing unless the server
// listens.
void TestBackend::holdNewConnections()
{
    if (!m_server || !m_server->isListening()) return;
    m_server->pauseAccepting();
    // More than any listen backlog Qt asks for; the surplus hangs in the handshake as well.
    for (int i = 0; i < 160; ++i) {
        auto *socket = new QTcpSocket(this);
        socket->connectToHost(QHostAddress::LocalHost, m_port);
        m_fillers.append(socket);
    }
    // Turns the event loop while the fillers connect. Returning before the queue is full would let
    // the next client complete its handshake.
    if (!QTest::qWaitFor([this] { return acceptQueueFull(*m_server, m_fillers); }, 60'000))
        qFatal("TestBackend: the accept queue did not fill up");
}

void TestBackend::releaseConnections()
{
    // Accepting is paused only together with creating fillers, so without any there is nothing to
    // undo.
    if (m_fillers.isEmpty()) return;
    for (QTcpSocket *socket : std::as_const(m_fillers)) {
        socket->abort();
        socket->deleteLater();
    }
    m_fillers.clear();
    if (m_server && m_server->isListening()) m_server->resumeAccepting();
}

// Only lifts the refusal and never binds a port, so it fails when start() has not succeeded
// before.
bool TestBackend::resume()
{
    if (!m_server || !m_server->isListening()) return false;
    m_refusing = false;
    return true;
}

// False after stop(), although the socket underneath still listens.
bool TestBackend::isListening() const
{
    return m_server && m_server->isListening() && !m_refusing;
}

QString TestBackend::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Registering the same method and path again replaces the handler, so a test can override a
// default. "*" and "GET" on one path are separate entries and do not replace each other.
void TestBackend::route(const QByteArray &method, const QString &path, TestHandler handler)
{
    m_routes.removeIf([&](const Route &r) { return !r.prefix && r.method == method && r.path == path; });
    m_routes.append(Route{method, path, false, std::move(handler)});
}

// Replaces only another prefix route; an exact route with the same text stays beside it.
void TestBackend::routePrefix(const QByteArray &method, const QString &prefix, TestHandler handler)
{
    m_routes.removeIf([&](const Route &r) { return r.prefix && r.method == method && r.path == prefix; });
    m_routes.append(Route{method, prefix, true, std::move(handler)});
}

QList<TestBackend::ServedRoute> TestBackend::servedRoutes() const
{
    QList<ServedRoute> out;
    for (const Route &r : m_routes) out.append(ServedRoute{r.method, r.path, r.prefix});
    return out;
}

void TestBackend::injectFault(const QString &path, const TestFault &fault, FaultScope scope)
{
    m_faults.append(FaultEntry{path, false, fault, scope});
}

void TestBackend::injectFaultPrefix(const QString &prefix, const TestFault &fault, FaultScope scope)
{
    m_faults.append(FaultEntry{prefix, true, fault, scope});
}

void TestBackend::clearFaults()
{
    m_faults.clear();
}

int TestBackend::releaseHeldReplies()
{
    // The list is emptied before anything is served, because serving goes on to the connection's
    // next request, which may be held in turn; that one waits for the next release. The count
    // returned includes replies whose connection has gone meanwhile.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &serveHeld : held) serveHeld();
    return int(held.size());
}

QList<TestRequest> TestBackend::requests(const QByteArray &method, const QString &path) const
{
    QList<TestRequest> out;
    for (const TestRequest &r : m_journal)
        if (methodMatches(method, r.method) && r.path == path) out.append(r);
    return out;
}

// Counts what the journal still holds; entries that record() has trimmed are not included.
int TestBackend::count(const QByteArray &method, const QString &path) const
{
    return int(requests(method, path).size());
}

void TestBackend::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // While stopped, the kernel still completes handshakes, so refusing means aborting at
        // once. Such a connection is neither counted as accepted nor given a Connection.
        if (m_refusing) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_accepted;
        m_connections.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Room in the socket's write buffer is what moves a piecewise reply on; with none in
        // progress the call returns at once.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { writePieces(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestBackend::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    // A missing entry is normal: DropMidBody takes its socket out of the map while the signals
    // stay connected.
    if (it == m_connections.end()) return;
    if ((*it)->stalled) return;
    if ((*it)->discard > 0) {
        (*it)->discard -= socket->skip(socket->bytesAvailable());
        // All that was to be dropped has arrived, so closing now no longer cuts off a client that
        // is still sending.
        if ((*it)->discard <= 0) socket->disconnectFromHost();
        return;
    }
    (*it)->buffer.append(socket->readAll());
    process(socket);
}

// Parses every complete request in the connection's buffer and answers it in order.
void TestBackend::process(QTcpSocket *socket)
{
    while (true) {
        auto it = m_connections.find(socket);
        if (it == m_connections.end()) return;
        // Looked up again on every round, since answering can close the socket and remove its
        // entry. The shared pointer keeps the Connection alive for this round even then.
        std::shared_ptr<Connection> conn = *it;
        // Later requests stay in the buffer until the pending reply is out, which keeps answers in
        // request order.
        if (conn->busy || conn->stalled) return;
        QByteArray &buf = conn->buffer;
        // Searches no further than the longest head allowed plus its four-byte end, 65,540 bytes,
        // so a large body behind the head is not scanned.
        const qsizetype headEnd = QByteArrayView(buf).first(qMin(buf.size(), kMaxHeadBytes + 4)).indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buf.size() > kMaxHeadBytes) {
                buf.clear();
                const TestResponse r = TestResponse::error(431, QStringLiteral("请求头过长，服务器无法受理。"),
                                                           QStringLiteral("HEADER_TOO_LARGE"));
                socket->write(headBytes(r, false, r.body.size()) + r.body);
                // disconnectFromHost() sends what is still queued before it closes, so the client
                // gets the answer; abort() would discard it.
                socket->disconnectFromHost();
            }
            return;
        }

        const QList<QByteArray> lines = buf.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // A request line needs a method, a target and a version. Anything shorter is cut off
        // without an answer or a journal entry.
        if (requestLine.size() < 3) {
            socket->abort();
            return;
        }
        TestRequest request;
        request.serverPort = m_port;
        request.method = requestLine[0];
        request.target = QString::fromUtf8(requestLine[1]);
        // "/api/items?page=2" splits into the path "/api/items" and the query "page=2". Both stay
        // percent-encoded, as sent.
        const qsizetype q = request.target.indexOf(QLatin1Char('?'));
        request.path = q < 0 ? request.target : request.target.left(q);
        request.query = q < 0 ? QString() : request.target.mid(q + 1);
        const bool http10 = requestLine[2].trimmed() == "HTTP/1.0";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const QByteArray connectionHeader = request.header("connection").toLower();
        // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 closes it unless told
        // "keep-alive".
        const bool keepAlive = http10 ? connectionHeader == "keep-alive" : connectionHeader != "close";

        // A stalled request is journaled as it is and never answered.
        const std::optional<TestFault> early = takeFault(request, TestFault::Kind::StallRequest);
        if (early) {
            conn->stalled = true;
            request.body = buf.mid(headEnd + 4);
            buf.clear();
            // With room for one byte, Qt stops draining the socket; the kernel's window then fills
            // up and a long upload stalls at the client too.
            socket->setReadBufferSize(1);
            record(request);
            return;
        }

        // A body whose length cannot be read is refused with a sentence, and the connection
        // closed: where the next request on it would start is unknown.
        const auto refuseLength = [&] {
            buf.clear();
            const TestResponse r = TestResponse::error(400, QStringLiteral("请求长度无法识别，请检查后重试。"),
                                                       QStringLiteral("BAD_REQUEST"));
            socket->write(headBytes(r, false, r.body.size()) + r.body);
            socket->disconnectFromHost();
        };
        qsizetype consumed = headEnd + 4;
        const qint64 limit = bodyLimitFor(request);
        if (request.header("transfer-encoding").toLower().contains("chunked")) {
            // Chunked body: size lines, data, and a final zero-size chunk. What was taken stays
            // taken, so each arrival is read once.
            if (conn->chunkPos < 0) {
                // First arrival of this body. Later calls find the position set and go on from
                // there.
                conn->chunkPos = consumed;
                conn->chunkBody.clear();
            }
            QByteArray &body = conn->chunkBody;
            qsizetype pos = conn->chunkPos;
            bool complete = false;
            // Traced on "4\r\ndata\r\n0\r\n\r\n": the first round takes "data" and moves pos by 9,
            // the second reads size 0 and ends 5 bytes further, so 14 bytes are consumed for a
            // body of 4.
            while (true) {
                const qsizetype lineEnd = buf.indexOf("\r\n", pos);
                if (lineEnd < 0) break;
                bool ok = false;
                // The size is hexadecimal and anything after a semicolon is ignored: "1a;x=y"
                // means 26 bytes.
                const qint64 size = buf.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    conn->chunkPos = -1;
                    refuseLength();
                    return;
                }
                // Checked on the announced size, before the data arrives. Subtracting from the
                // limit cannot overflow, whereas adding a huge size to the body's length could.
                if (size > limit - body.size()) {
                    conn->chunkPos = -1;
                    body.clear();
                    // How much is still to come is unknown for a chunked body; refuseBody caps the
                    // figure at one limit.
                    refuseBody(socket, *conn, request, 2 * limit);
                    return;
                }
                if (size == 0) {
                    const qsizetype trailerEnd = buf.indexOf("\r\n\r\n", lineEnd);
                    // The blank line follows the zero-size line directly or comes after trailer
                    // fields, which are skipped and not added to the headers. With neither there
                    // yet, pos stays on the zero line for the next arrival.
                    const qsizetype end = buf.mid(lineEnd, 4) == "\r\n\r\n" ? lineEnd + 4
                                          : trailerEnd >= 0              ? trailerEnd + 4
                                                                         : -1;
                    if (end < 0) break;
                    pos = end;
                    complete = true;
                    break;
                }
                // A chunk is taken only whole, with the line break behind it; until then pos stays
                // on its size line.
                if (buf.size() < lineEnd + 2 + size + 2) break;
                body.append(buf.mid(lineEnd + 2, size));
                pos = lineEnd + 2 + size + 2;
            }
            // An offset into the buffer, valid between calls because nothing is removed from the
            // buffer until the request is complete.
            conn->chunkPos = pos;
            if (!complete) return;
            request.body = std::exchange(body, {});
            conn->chunkPos = -1;
            consumed = pos;
        } else {
            const QByteArray declared = request.header("content-length");
            bool ok = true;
            // No Content-Length means no body.
            const qint64 length = declared.isEmpty() ? 0 : declared.toLongLong(&ok);
            if (!ok || length < 0) {
                refuseLength();
                return;
            }
            // Refused from the declared length, before the body is read.
            if (length > limit) {
                // The remainder is the declared length less the body bytes already buffered:
                // 1,500,000 declared with 100,000 here leaves 1,400,000.
                refuseBody(socket, *conn, request, length - (buf.size() - consumed));
                return;
            }
            if (buf.size() < consumed + length) return; // the rest of the body comes later
            request.body = buf.mid(consumed, length);
            consumed += length;
        }
        // What remains is the start of the next request, read on the next round.
        buf.remove(0, consumed);

        // Comes before the fault lookup and the answer, so a slot connected directly to
        // requestReceived can still inject a fault for this very request.
        record(request);

        const std::optional<TestFault> fault = takeFault(request);
        if (!fault) {
            serve(socket, request, keepAlive);
            continue;
        }
        switch (fault->kind) {
        case TestFault::Kind::Reply: {
            const TestResponse r = fault->reply;
            // The route's handler never runs, so a write answered this way is not applied.
            socket->write(headBytes(r, keepAlive, r.body.size()) + r.body);
            if (!keepAlive) socket->disconnectFromHost();
            continue;
        }
        case TestFault::Kind::DropMidBody: {
            // The handler does run: a write takes effect although the client never sees its whole
            // answer.
            TestResponse r = handle(request);
            r.materialize();
            // Leaves something to cut off even when the body is tiny or empty: "{}" grows to 66
            // bytes, of which 33 are sent against an announced length of 66.
            if (r.body.size() < 16) r.body = QByteArray(64, ' ').prepend(r.body);
            socket->write(headBytes(r, true, r.body.size()) + r.body.left(r.body.size() / 2));
            socket->flush();
            m_connections.remove(socket);
            socket->disconnectFromHost();
            return;
        }
        case TestFault::Kind::StallBody: {
            TestResponse r = handle(request);
            r.materialize();
            if (r.body.size() < 16) r.body = QByteArray(64, ' ').prepend(r.body);
            socket->write(headBytes(r, true, r.body.size()) + r.body.left(r.body.size() / 2));
            // The connection stays open with half the body sent, until the client gives up or
            // stop() cuts it.
            conn->stalled = true;
            return;
        }
        case TestFault::Kind::DelayHead: {
            conn->busy = true;
            QPointer<QTcpSocket> guard(socket);
            auto serveLate = [this, guard, request, keepAlive] {
                // During the delay the socket may have been deleted, or dropped from the map by
                // stop(). The handler runs only past this check, so a write whose client left
                // early is never applied.
                if (!guard || !m_connections.contains(guard.data())) return;
                m_connections.value(guard.data())->busy = false;
                serve(guard.data(), request, keepAlive);
                // Takes up the requests that came in while busy held them back.
                process(guard.data());
            };
            if (fault->delayMs < 0)
                m_held.append(serveLate);
            else
                QTimer::singleShot(fault->delayMs, this, serveLate);
            return;
        }
        case TestFault::Kind::StallRequest:
            return; // handled above
        }
    }
}

void TestBackend::serve(QTcpSocket *socket, const TestRequest &request, bool keepAlive)
{
    TestResponse r = handle(request);
    // A list goes out chunked, since its length is not known until it is written. HEAD needs that
    // length, so there the list is serialized whole.
    if (r.list && request.method != "HEAD") {
        sendList(socket, headBytes(r, keepAlive, -1), r.list, keepAlive);
        return;
    }
    r.materialize();
    send(socket, headBytes(r, keepAlive, r.body.size()), request.method == "HEAD" ? QByteArray() : r.body, keepAlive);
}

// Starts with an empty reply and a list, the state in which writePieces builds the first chunk
// itself.
void TestBackend::sendList(QTcpSocket *socket, const QByteArray &head, std::shared_ptr<const Json> list, bool keepAlive)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    Connection &conn = **it;
    conn.busy = true;
    conn.writing = true;
    conn.reply.clear();
    conn.replyWritten = 0;
    conn.list = std::move(list);
    conn.listNext = 0;
    conn.replyCloses = !keepAlive;
    socket->write(head);
    writePieces(socket);
}

void TestBackend::send(QTcpSocket *socket, const QByteArray &head, const QByteArray &body, bool keepAlive)
{
    const auto it = m_connections.find(socket);
    // A short reply goes out in one write and never sets busy, so process can turn to the next
    // request at once.
    if (body.size() <= ReplyPieceBytes || it == m_connections.end()) {
        socket->write(head + body);
        if (!keepAlive) socket->disconnectFromHost();
        return;
    }
    Connection &conn = **it;
    conn.busy = true;
    conn.writing = true;
    conn.reply = body;
    conn.replyWritten = 0;
    conn.replyCloses = !keepAlive;
    socket->write(head);
    writePieces(socket);
}

void TestBackend::writePieces(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    const std::shared_ptr<Connection> conn = *it;
    if (!conn->writing) return;
    // Keeps less than one piece waiting before each write, so a slow reader holds up the writing
    // instead of letting the whole reply pile up in the socket.
    while (socket->bytesToWrite() < ReplyPieceBytes) {
        if (conn->replyWritten >= conn->reply.size()) {
            if (!conn->list) break;
            // The next chunk of the list: elements up to about a piece, the brackets around all.
            const Json &list = *conn->list;
            // A short list fits one chunk: [1,2] goes out as "5\r\n[1,2]\r\n0\r\n\r\n", and an
            // empty list as "2\r\n[]\r\n0\r\n\r\n".
            QByteArray data = conn->listNext == 0 ? QByteArray("[") : QByteArray();
            // The size is tested before each element, so a large element is taken whole and can
            // push the chunk past a piece; the write below cuts it up again.
            while (conn->listNext < list.size() && data.size() < ReplyPieceBytes) {
                if (conn->listNext > 0) data += ',';
                data += dumpJsonBytes(list[conn->listNext++]);
            }
            const bool last = conn->listNext >= list.size();
            if (last) data += ']';
            conn->reply = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n" + (last ? QByteArray("0\r\n\r\n") : QByteArray());
            conn->replyWritten = 0;
            if (last) conn->list.reset();
        }
        const qsizetype n = qMin(ReplyPieceBytes, conn->reply.size() - conn->replyWritten);
        socket->write(conn->reply.constData() + conn->replyWritten, n);
        conn->replyWritten += n;
    }
    if (conn->replyWritten < conn->reply.size() || conn->list) return; // more when the socket has room again
    conn->writing = false;
    conn->busy = false;
    conn->reply.clear();
    if (conn->replyCloses) {
        socket->disconnectFromHost();
        return;
    }
    // Requests that arrived meanwhile, after this call returns.
    QPointer<QTcpSocket> guard(socket);
    // A direct call could nest process inside itself, because serve reaches this point from within
    // its loop.
    QTimer::singleShot(0, this, [this, guard] {
        if (guard) process(guard.data());
    });
}

qint64 TestBackend::bodyLimitFor(const TestRequest &request) const
{
    const qint64 limit = request.header("content-type").toLower().startsWith("multipart/") ? m_attachmentBodyLimit : m_bodyLimit;
    // An Authorization header with any value lifts this cap, which can only lower the limit chosen
    // above.
    if (m_unsignedBodyLimit && !request.hasHeader("authorization")) return qMin(limit, *m_unsignedBodyLimit);
    return limit;
}

void TestBackend::record(const TestRequest &request)
{
    TestRequest kept = request;
    // Only the journal's copy is shortened; the signal below carries the full body.
    if (kept.body.size() > JournalBodyBytes) kept.body.truncate(JournalBodyBytes);
    m_journalBytes += kept.body.size();
    m_journal.append(kept);
    // Drops the oldest entries until both caps hold. The byte cap spares the last entry, however
    // large its body.
    while (m_journal.size() > JournalEntries || (m_journalBytes > JournalTotalBytes && m_journal.size() > 1)) {
        m_journalBytes -= m_journal.first().body.size();
        m_journal.removeFirst();
    }
    Q_EMIT requestReceived(request);
}

// Answers 413 before the body is complete. With a limit of 1,048,576 and 1,400,000 bytes still to
// come, 1,048,576 are read and dropped before the connection closes; with nothing to come it
// closes at once.
void TestBackend::refuseBody(QTcpSocket *socket, Connection &conn, const TestRequest &request, qint64 discard)
{
    const qint64 limit = bodyLimitFor(request);
    // The unit follows the limit: 2,097,152 reads as 2 MB, 524,288 as 512 KB.
    const QString sentence = limit >= (qint64(1) << 20)
                                 ? QStringLiteral("请求内容过大：超过 %1 MB 的上限，请精简内容或压缩附件后重试。").arg(limit >> 20)
                                 : QStringLiteral("请求内容过大：超过 %1 KB 的上限，请精简内容后重试。").arg(limit >> 10);
    const TestResponse r = TestResponse::error(413, sentence, QStringLiteral("PAYLOAD_TOO_LARGE"));
    // The journal entry has an empty body, but a test can still see that the request was made.
    record(request);
    conn.buffer.clear();
    socket->write(headBytes(r, false, r.body.size()) + r.body);
    // The answer ends the server's side; what is still on its way (up to the limit again) is read
    // and dropped, so that the client gets to read the answer instead of a reset.
    conn.discard = qMin(discard, limit);
    if (conn.discard <= 0) {
        socket->disconnectFromHost();
        return;
    }
#ifdef Q_OS_LINUX
    const auto endWriting = [socket] {
        // shutdown() acts on the descriptor, beneath Qt's own write buffer, so it has to wait
        // until that buffer is empty or the answer would be cut short.
        if (socket->bytesToWrite() == 0) ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    socket->flush();
    if (socket->bytesToWrite() == 0) endWriting();
    else connect(socket, &QTcpSocket::bytesWritten, socket, endWriting);
#endif
}

TestResponse TestBackend::handle(const TestRequest &request)
{
    // The gate sees requests of any method, the guard only writes. An answer from either ends here
    // and is not remembered under the key.
    if (m_requestGate)
        if (std::optional<TestResponse> answer = m_requestGate(request)) return *answer;
    if (m_writeGuard && request.method != "GET" && request.method != "HEAD")
        if (std::optional<TestResponse> answer = m_writeGuard(request)) return *answer;
    // A write is applied once per "Idempotency-Key": a repeat gets the first answer again.
    const QByteArray key = request.header("idempotency-key");
    if (!m_honoursIdempotencyKeys || key.isEmpty() || request.method == "GET" || request.method == "HEAD")
        return filtered(request);
    // The sender is part of the stored id, so two senders using the same key do not get each
    // other's answers. The body is not: a repeat with other content still gets the first answer.
    const QString sender = m_senderOf ? m_senderOf(request) : QString();
    const QString id = QString::fromUtf8(request.method) + QLatin1Char(' ') + request.target + QLatin1Char(' ') +
                       QString::fromUtf8(key) + QLatin1Char(' ') + sender;
    if (const auto it = m_keyedAnswers.constFind(id); it != m_keyedAnswers.cend()) return *it;
    TestResponse r = filtered(request);
    // Only success is remembered, so a write that failed can be tried again under the same key.
    if (r.status >= 200 && r.status <= 299) m_keyedAnswers.insert(id, r);
    return r;
}

TestResponse TestBackend::filtered(const TestRequest &request) const
{
    TestResponse response = routed(request);
    // The filter works on the parsed body, so a list has to be turned into text before the checks
    // below look at it.
    if (m_jsonReplyFilter) response.materialize();
    if (!m_jsonReplyFilter || response.status < 200 || response.status >= 300 || response.body.isEmpty())
        return response;
    bool json = false;
    for (const auto &header : response.headers)
        if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0 && header.second.contains("json")) json = true;
    if (!json) return response;
    Json body;
    try {
        body = Json::parse(response.body.constData(), response.body.constData() + response.body.size());
    } catch (const std::exception &) {
        // A body that claims to be JSON but does not parse goes out unchanged.
        return response;
    }
    m_jsonReplyFilter(body);
    response.body = dumpJsonBytes(body);
    return response;
}

TestResponse TestBackend::routed(const TestRequest &request) const
{
    // An exact route beats any prefix. Among exact matches the one registered first wins, among
    // prefixes the longest: "/api/files/7" goes to "/api/files/" before "/api/". Prefixes are
    // compared with the target including its query, exact routes with the path alone.
    const Route *best = nullptr;
    for (const Route &r : m_routes)
        if (!best && !r.prefix && methodMatches(r.method, request.method) && r.path == request.path) best = &r;
    if (!best)
        for (const Route &r : m_routes)
            if (r.prefix && methodMatches(r.method, request.method) && request.target.startsWith(r.path))
                if (!best || r.path.size() > best->path.size()) best = &r;
    if (!best) return TestResponse::error(404, QStringLiteral("接口不存在"), QStringLiteral("NOT_FOUND"));
    // A handler that cannot read a request answers for it; the server goes on serving.
    QString detail;
    try {
        return best->handler(request);
    } catch (const std::exception &e) {
        // The exception's text goes out as "detail"; something thrown that is not a std::exception
        // gives the same 400 without it.
        detail = QString::fromUtf8(e.what());
    } catch (...) {
    }
    Json body = Json::object();
    body["message"] = "请求内容无法识别，请检查填写的内容后重试。";
    body["code"] = "BAD_REQUEST";
    if (!detail.isEmpty()) body["detail"] = toStd(detail);
    return TestResponse::json(400, body);
}

std::optional<TestFault> TestBackend::takeFault(const TestRequest &request,
                                               std::optional<TestFault::Kind> onlyKind)
{
    // The first match in order of injection wins, so a fault that is not limited to one use hides
    // later ones for the same requests.
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        const FaultEntry &f = m_faults[i];
        const bool matches = f.prefix ? request.target.startsWith(f.path) : request.path == f.path;
        if (!matches) continue;
        // When the first match is of another kind the search stops, so that fault is not used up
        // and stays first in line for the lookup after the body is read.
        if (onlyKind && f.fault.kind != *onlyKind) return std::nullopt;
        // Copied before the removal, which would leave the reference f dangling.
        TestFault fault = f.fault;
        if (f.scope == FaultScope::Once) m_faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

QByteArray TestBackend::headBytes(const TestResponse &response, bool keepAlive, qint64 contentLength)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) +
                      "\r\n";
    for (const auto &h : response.headers) head += h.first + ": " + h.second + "\r\n";
    // A negative length is the sign for a body of unknown size, as serve passes for lists.
    head += contentLength < 0 ? QByteArray("Transfer-Encoding: chunked\r\n")
                              : "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    return head;
}

} // namespace tavik::testing
