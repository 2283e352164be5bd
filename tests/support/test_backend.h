#pragma once

#include "core/json/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace tavik::testing {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct TestRequest {
    QByteArray method;
    QString target; // path with query, exactly as sent
    QString path;   // target without the query
    QString query;  // after "?", still encoded; empty when none
    HeaderList headers;
    QByteArray body;
    quint16 serverPort = 0;

    QString bodyText() const { return QString::fromUtf8(body); }
    // First header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // The body decoded as JSON (JsonParseError when it is not JSON; null when empty).
    Json json() const;
    // The body decoded as JSON; nullopt when it is not JSON (null when empty).
    std::optional<Json> jsonIfValid() const;
    // The decoded value of a query parameter, empty when absent.
    QString queryValue(const QString &key) const;
    // The bearer token of the Authorization header, empty when none.
    QString bearerToken() const;
};

// One reply of a handler.
struct TestResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // A JSON array written element by element as the client reads it (chunked), instead of the
    // body: a long list is never built whole while others wait. See jsonList().
    std::shared_ptr<const Json> list;

    static TestResponse json(int status, const Json &body);
    static TestResponse jsonText(int status, const QByteArray &text);
    // A JSON array as `list`: the same bytes as json(status, list), written out in pieces.
    static TestResponse jsonList(int status, Json list);
    // The body, with a list written out into it.
    void materialize();
    // A backend error in the usual form: {"message": ..., "code": ...} (code left out when empty).
    static TestResponse error(int status, const QString &message, const QString &code = {});
    static TestResponse html(int status, const QByteArray &html);
    static TestResponse text(int status, const QByteArray &contentType, const QByteArray &body);
    static TestResponse empty(int status = 204);
    static TestResponse redirect(int status, const QString &location);
    TestResponse &withHeader(const QByteArray &name, const QByteArray &value);
};

using TestHandler = std::function<TestResponse(const TestRequest &)>;

// A new record id: the counter moved on past every id that `taken` reports in use, so that a
// record made at run time never takes the id of a sample record.
qint64 nextFreeId(qint64 &counter, const std::function<bool(qint64)> &taken);
// Whether a record of `records` (JSON objects) has this "id".
template <typename Records>
bool hasRecordId(const Records &records, qint64 id)
{
    for (const Json &r : records)
        if (r.is_object() && r.value("id", Json()) == Json(id)) return true;
    return false;
}

// A fault served instead of (or around) the routed reply.
struct TestFault {
    enum class Kind {
        Reply,        // this reply instead of the routed one (any status, HTML, empty, non-JSON)
        DropMidBody,  // the head and half of the body, then the connection is closed
        DelayHead,    // the routed reply, its head held back for `delayMs` (until released when < 0)
        StallBody,    // the head and part of the body, then nothing more
        StallRequest, // the server stops reading the request after its head
    };
    Kind kind = Kind::Reply;
    int delayMs = 0;
    TestResponse reply;

    static TestFault status(int status, const Json &body);
    static TestFault html(int status, const QByteArray &html = "<html><body>Bad Gateway</body></html>");
    static TestFault emptyBody(int status = 200);
    static TestFault nonJsonBody(int status = 200, const QByteArray &text = "<html>ok</html>");
    static TestFault respond(const TestResponse &response);
    static TestFault dropMidBody();
    static TestFault delayHead(int ms);
    // The routed reply, held back until TestBackend::releaseHeldReplies().
    static TestFault holdHead();
    static TestFault stallBody();
    static TestFault stallRequest();
};

enum class FaultScope { Once, Always };

// An HTTP/1.1 server on 127.0.0.1 for integration tests and the development backend. It runs
// on the thread that creates it, so a test awaits the client while the server answers. Every
// request is journaled; endpoints are registered as routes; faults are injected per path.
class TestBackend : public QObject {
    Q_OBJECT
public:
    explicit TestBackend(QObject *parent = nullptr);
    ~TestBackend() override;

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool start(quint16 port = 0);
    // Drops every open connection and closes each new one at once, before reading anything:
    // requests fail as on a lost network. The port stays taken, so no other server can answer
    // on it meanwhile.
    void stop();
    // Serves requests again after stop(); false when the server was never started.
    bool resume();
    // Started and serving (not stopped).
    bool isListening() const;
    // New connections hang before they are established: the server stops accepting and fills
    // the kernel's accept queue with idle connections of its own, and returns once that queue
    // is full. releaseConnections() undoes it.
    void holdNewConnections();
    void releaseConnections();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString origin() const;

    // Routes. `method` "*" matches any method. Exact paths (query ignored) win over prefixes;
    // among prefixes the longest wins. A later registration of the same key replaces the earlier.
    void route(const QByteArray &method, const QString &path, TestHandler handler);
    void routePrefix(const QByteArray &method, const QString &prefix, TestHandler handler);
    // Every route registered, as matched (a later registration of the same key replaced the
    // earlier).
    struct ServedRoute {
        QByteArray method;
        QString path;
        bool prefix = false;
    };
    QList<ServedRoute> servedRoutes() const;

    // Faults: for an exact path (query ignored) or a prefix of the target; once or always.
    void injectFault(const QString &path, const TestFault &fault, FaultScope scope = FaultScope::Once);
    // Answers a request before its route when it gives a reply (empty: none).
    void setRequestGate(std::function<std::optional<TestResponse>(const TestRequest &)> gate)
    {
        m_requestGate = std::move(gate);
    }
    // Rewrites the JSON body of every routed 2xx reply before it is sent (empty: none).
    void setJsonReplyFilter(std::function<void(Json &)> filter) { m_jsonReplyFilter = std::move(filter); }
    // Answers a write (any method but GET and HEAD) before its route when it gives a reply: the
    // rights check of the development backend. Runs after the request gate.
    void setWriteGuard(std::function<std::optional<TestResponse>(const TestRequest &)> guard)
    {
        m_writeGuard = std::move(guard);
    }
    // The largest body taken: multipart bodies (attachments) and all others. A longer one is
    // answered 413 from its declared length, or as soon as a chunked body passes the limit.
    static constexpr qint64 DefaultBodyLimit = qint64(1) << 20;            // 1 MiB
    static constexpr qint64 DefaultAttachmentBodyLimit = qint64(16) << 20; // a 15 MiB manual and its form
    void setBodyLimits(qint64 body, qint64 attachmentBody)
    {
        m_bodyLimit = body;
        m_attachmentBodyLimit = attachmentBody;
    }
    // A request without an Authorization header takes at most this much when set (the development
    // backend's unsigned routes: sign-in, registration); none by default.
    static constexpr qint64 UnsignedBodyLimit = qint64(64) << 10; // 64 KiB
    void setUnsignedBodyLimit(std::optional<qint64> limit) { m_unsignedBodyLimit = limit; }
    qint64 bodyLimitFor(const TestRequest &request) const;
    // The journal keeps the latest entries only, each body cut at this many bytes.
    static constexpr qsizetype JournalEntries = 4096;
    // The most bytes of a reply waiting in a connection's socket at once.
    static constexpr qsizetype ReplyPieceBytes = qsizetype(64) << 10;
    static constexpr qsizetype JournalBodyBytes = qsizetype(1) << 20;
    static constexpr qint64 JournalTotalBytes = qint64(64) << 20;
    // A write is applied once per "Idempotency-Key" and a repeat answered with the first answer
    // (the default). Off, the header is ignored, as by a backend without that support.
    void setHonoursIdempotencyKeys(bool on) { m_honoursIdempotencyKeys = on; }
    // Who sent a request (empty: nobody known). A stored answer is kept per sender, so that one
    // account's key never answers another's write. The sign-in endpoints set it.
    void setSenderOf(std::function<QString(const TestRequest &)> senderOf) { m_senderOf = std::move(senderOf); }
    bool honoursIdempotencyKeys() const { return m_honoursIdempotencyKeys; }
    void injectFaultPrefix(const QString &prefix, const TestFault &fault,
                           FaultScope scope = FaultScope::Once);
    void clearFaults();
    // Serves the replies that holdHead() keeps back; returns how many there were.
    int releaseHeldReplies();
    int heldReplies() const { return int(m_held.size()); }

    // The journal of the requests received, the latest JournalEntries of them (stalled requests
    // with the body read so far; bodies beyond JournalBodyBytes cut there, oldest entries dropped
    // beyond JournalTotalBytes).
    const QList<TestRequest> &journal() const { return m_journal; }
    void clearJournal()
    {
        m_journal.clear();
        m_journalBytes = 0;
    }
    QList<TestRequest> requests(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    // Connections accepted since start (keep-alive reuses them).
    int acceptedConnections() const { return m_accepted; }
    // Connections open now; a request sent on one is journaled before it closes.
    int openConnections() const { return int(m_connections.size()); }

Q_SIGNALS:
    void requestReceived(const tavik::testing::TestRequest &request);

private:
    struct Connection;
    struct Route {
        QByteArray method;
        QString path;
        bool prefix = false;
        TestHandler handler;
    };
    struct FaultEntry {
        QString path;
        bool prefix = false;
        TestFault fault;
        FaultScope scope = FaultScope::Once;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void process(QTcpSocket *socket);
    // Writes a reply. A long body goes out in pieces as the client reads it, at most
    // ReplyPieceBytes waiting in the socket at once, and the connection's next request is answered
    // only after it: a client that reads slowly or not at all holds no more than its own reply, and
    // others are answered between the pieces.
    void send(QTcpSocket *socket, const QByteArray &head, const QByteArray &body, bool keepAlive);
    // Writes the next pieces of the connection's reply while its socket has room.
    void writePieces(QTcpSocket *socket);
    void sendList(QTcpSocket *socket, const QByteArray &head, std::shared_ptr<const Json> list, bool keepAlive);
    void serve(QTcpSocket *socket, const TestRequest &request, bool keepAlive);
    TestResponse handle(const TestRequest &request);
    TestResponse routed(const TestRequest &request) const;
    // The routed reply through the JSON reply filter, when one is set.
    TestResponse filtered(const TestRequest &request) const;
    // The first fault that matches; with `onlyKind`, only when that first one is of this kind.
    std::optional<TestFault> takeFault(const TestRequest &request,
                                       std::optional<TestFault::Kind> onlyKind = std::nullopt);
    // With a negative length, the body is chunked.
    static QByteArray headBytes(const TestResponse &response, bool keepAlive, qint64 contentLength);
    void record(const TestRequest &request);
    // Answers 413 and reads on without keeping what is still sent, until `discard` bytes are gone.
    void refuseBody(QTcpSocket *socket, Connection &conn, const TestRequest &request, qint64 discard);

    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    bool m_refusing = false;
    QList<Route> m_routes;
    QList<FaultEntry> m_faults;
    QList<TestRequest> m_journal;
    qint64 m_journalBytes = 0;
    qint64 m_bodyLimit = DefaultBodyLimit;
    qint64 m_attachmentBodyLimit = DefaultAttachmentBodyLimit;
    std::optional<qint64> m_unsignedBodyLimit;
    std::function<std::optional<TestResponse>(const TestRequest &)> m_writeGuard;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
    int m_accepted = 0;
    QList<QTcpSocket *> m_fillers;
    QList<std::function<void()>> m_held;
    std::function<void(Json &)> m_jsonReplyFilter;
    std::function<std::optional<TestResponse>(const TestRequest &)> m_requestGate;
    bool m_honoursIdempotencyKeys = true;
    std::function<QString(const TestRequest &)> m_senderOf;
    // The first 2xx answer per keyed write: "method target key sender".
    QHash<QString, TestResponse> m_keyedAnswers;
};

} // namespace tavik::testing

Q_DECLARE_METATYPE(tavik::testing::TestResponse)
Q_DECLARE_METATYPE(tavik::testing::TestFault)
