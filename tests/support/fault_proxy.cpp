/*
 * Sits between an HTTP client and a server on the loopback address and disturbs their traffic on
 * purpose: it refuses connections, stops reading in the middle of a request body, or passes a
 * write on and loses its answer. Each connection gets a Link with a client and an upstream socket.
 * readClient forwards requests and queues one drop decision for each, readUpstream takes these off
 * in the same order as answers arrive, and close ends both sides. Messages are framed by
 * Content-Length alone, so a body needs that header.
 */
#include "support/fault_proxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavik::testing {

namespace {

constexpr qint64 kReadBuffer = 64 * 1024;

// Header names are compared in lower case, and trimming removes the '\r' that splitting at '\n'
// leaves. A missing or unreadable length counts as 0, meaning no body.
qint64 contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

// A socket bound to 127.0.0.1:`port` that does not listen, or -1: connections to the port are
// refused, and no other socket can bind the port or be given it for a connection of its own.
int bindWithoutListening(quint16 port)
{
    // Close-on-exec keeps a child process from inheriting the socket and holding the port on.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on); // past the port's closed connections
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Shared by m_links and the lambdas connected to its sockets, so it lives until the last of them
// lets go. The QPointers turn null if a socket is deleted elsewhere.
struct FaultProxy::Link {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    // Client side: bytes not yet classified, and how much of the current body is still to come.
    QByteArray clientBuffer;
    // Above 0 the next client bytes belong to a body; at 0 they begin a new request head.
    qint64 bodyLeft = 0;
    qint64 bodyRead = 0;
    bool paused = false;
    // Stays set after the pause ends, so that one body is not paused again at the same point.
    bool pausedThisRequest = false;
    int requests = 0;
    // Upstream side: whether each request's answer is to be dropped, in order.
    QList<bool> dropAnswers;
    QByteArray upstreamBuffer;
};

FaultProxy::FaultProxy(QObject *parent) : QObject(parent)
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &FaultProxy::onConnection);
}

FaultProxy::~FaultProxy()
{
    // Held only while refusing; otherwise the port belongs to m_server.
    if (m_heldPort >= 0) ::close(m_heldPort);
    // A copy: aborting a socket closes its link, which leaves m_links and may free the link.
    const QList<std::shared_ptr<Link>> links = m_links;
    for (const std::shared_ptr<Link> &link : links) {
        if (link->client) link->client->abort();
        if (link->upstream) link->upstream->abort();
    }
}

bool FaultProxy::start()
{
    // Port 0 lets the system choose a free one; it is remembered so that setRefusing can take the
    // same port again.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) return false;
    m_port = m_server->serverPort();
    return true;
}

QString FaultProxy::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool FaultProxy::setRefusing(bool on)
{
    if (!on) {
        if (m_server->isListening()) return true;
        // The held socket itself starts listening: the port is never free in between.
        if (m_heldPort < 0 || ::listen(m_heldPort, SOMAXCONN) != 0 || !m_server->setSocketDescriptor(m_heldPort))
            return false;
        m_heldPort = -1; // the server's now
        return true;
    }
    if (m_heldPort >= 0) return true;
    const QList<std::shared_ptr<Link>> links = m_links;
    for (const auto &link : links) {
        if (link->client) link->client->abort();
        if (link->upstream) link->upstream->abort();
        // Covers a link whose abort raised no disconnected(). A second close finds both pointers
        // null and does nothing.
        close(link);
    }
    // The server lets go of the port first, or the bind to the same port would fail.
    m_server->close();
    m_heldPort = bindWithoutListening(m_port);
    return m_heldPort >= 0;
}

// With afterBytes at 0 or below nothing pauses; a negative pauseMs holds the pause until
// releaseReadPause().
void FaultProxy::setReadPause(qint64 afterBytes, int pauseMs)
{
    m_pauseAfter = afterBytes;
    m_pauseMs = pauseMs;
}

int FaultProxy::pausedReads() const
{
    return int(std::count_if(m_links.begin(), m_links.end(), [](const std::shared_ptr<Link> &l) { return l->paused; }));
}

void FaultProxy::releaseReadPause()
{
    const QList<std::shared_ptr<Link>> links = m_links;
    for (const std::shared_ptr<Link> &link : links)
        if (link->paused) {
            // Cleared first, because readClient returns at once for a paused link.
            link->paused = false;
            readClient(link);
        }
}

void FaultProxy::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        auto link = std::make_shared<Link>();
        link->client = client;
        client->setParent(this);
        // Without an upstream port there is nowhere to forward to, and the client is cut off
        // before its link is registered.
        if (m_upstreamPort == 0) {
            client->abort();
            client->deleteLater();
            continue;
        }
        // Bounded, so that a pause in reading holds the client's sending back.
        client->setReadBufferSize(kReadBuffer);
        auto *upstream = new QTcpSocket(this);
        link->upstream = upstream;
        m_links.append(link);
        // Request bytes that arrive before the upstream is connected wait in the client socket;
        // this call picks them up.
        connect(upstream, &QTcpSocket::connected, this, [this, link] { readClient(link); });
        connect(client, &QTcpSocket::readyRead, this, [this, link] { readClient(link); });
        connect(upstream, &QTcpSocket::readyRead, this, [this, link] { readUpstream(link); });
        connect(client, &QTcpSocket::disconnected, this, [this, link] { close(link); });
        connect(upstream, &QTcpSocket::disconnected, this, [this, link] { close(link); });
        upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
    }
}

// Passes request bytes on as they come, noting where each request begins.
void FaultProxy::readClient(const std::shared_ptr<Link> &link)
{
    if (!link->client || !link->upstream || link->paused) return;
    if (link->upstream->state() != QAbstractSocket::ConnectedState) return;
    while (link->client->bytesAvailable() > 0 || !link->clientBuffer.isEmpty()) {
        if (link->bodyLeft > 0) {
            // With m_pauseAfter 1000 and a body of 5000, the first 1000 bytes go on and the next
            // pass stops here with 4000 left. Body bytes that came in together with the head are
            // forwarded first, so the pause can fall later than 1000. A body of 1000 or less is
            // finished before this check and never pauses.
            if (m_pauseAfter > 0 && !link->pausedThisRequest && link->bodyRead >= m_pauseAfter) {
                link->pausedThisRequest = true;
                link->paused = true;
                if (m_pauseMs >= 0)
                    QTimer::singleShot(m_pauseMs, this, [this, link] {
                        link->paused = false;
                        readClient(link);
                    });
                return;
            }
            if (link->clientBuffer.isEmpty()) {
                qint64 want = link->bodyLeft;
                if (m_pauseAfter > 0 && !link->pausedThisRequest) want = std::min(want, m_pauseAfter - link->bodyRead);
                link->clientBuffer = link->client->read(std::max<qint64>(want, 1));
                if (link->clientBuffer.isEmpty()) return;
            }
            // The buffer can reach into the next request: with 100 body bytes left and 150
            // buffered, 100 are sent and 50 stay to be read as a head.
            const qint64 n = std::min<qint64>(link->bodyLeft, link->clientBuffer.size());
            link->upstream->write(link->clientBuffer.left(n));
            link->clientBuffer.remove(0, n);
            link->bodyLeft -= n;
            link->bodyRead += n;
            continue;
        }
        link->clientBuffer += link->client->readAll();
        const qsizetype headEnd = link->clientBuffer.indexOf("\r\n\r\n");
        // An incomplete head stays in clientBuffer until more bytes arrive.
        if (headEnd < 0) return;
        const QByteArray head = link->clientBuffer.left(headEnd + 4);
        link->clientBuffer.remove(0, headEnd + 4);
        const QByteArray method = head.left(head.indexOf(' '));
        ++link->requests;
        const bool write = method != "GET" && method != "HEAD";
        // A second or later request on the same connection means the client reused it. Every
        // method but GET and HEAD counts as a write.
        bool drop = m_closeReusedWrites && link->requests > 1 && write;
        if (write && m_dropLeft > 0) {
            // The target lies between the first two spaces: "POST /api/x HTTP/1.1" gives "/api/x".
            const qsizetype from = head.indexOf(' ') + 1;
            const QByteArray target = head.mid(from, head.indexOf(' ', from) - from);
            if (target.startsWith(m_dropPrefix.toUtf8())) {
                --m_dropLeft;
                drop = true;
            }
        }
        // One entry for each request, dropped or not, keeps the list in step with the answers. The
        // request itself is still forwarded, so the server acts on it and only the answer is lost.
        link->dropAnswers.append(drop);
        link->bodyLeft = contentLength(head);
        link->bodyRead = 0;
        link->pausedThisRequest = false;
        link->upstream->write(head);
    }
}

// Passes whole answers back, or drops one and closes the client's connection.
void FaultProxy::readUpstream(const std::shared_ptr<Link> &link)
{
    if (!link->upstream) return;
    link->upstreamBuffer += link->upstream->readAll();
    while (true) {
        const qsizetype headEnd = link->upstreamBuffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        // A head of 100 bytes before its blank line and a length of 20 make 124 bytes; nothing is
        // passed on until all are there.
        const qint64 total = headEnd + 4 + contentLength(link->upstreamBuffer.left(headEnd));
        if (link->upstreamBuffer.size() < total) return;
        const QByteArray answer = link->upstreamBuffer.left(total);
        link->upstreamBuffer.remove(0, total);
        const bool drop = !link->dropAnswers.isEmpty() && link->dropAnswers.takeFirst();
        if (drop) {
            ++m_closedWrites;
            // The client sees its connection end without a byte of this answer. Later answers on
            // the link are lost with it.
            close(link);
            return;
        }
        if (link->client) link->client->write(answer);
    }
}

void FaultProxy::close(const std::shared_ptr<Link> &link)
{
    m_links.removeAll(link);
    if (QTcpSocket *client = link->client) {
        link->client = nullptr;
        // Removes the connections to this proxy, so the disconnect below does not lead back here,
        // and frees the link copies their lambdas hold.
        client->disconnect(this);
        client->disconnectFromHost();
        // Deferred, since close can run inside a signal of this very socket.
        client->deleteLater();
    }
    if (QTcpSocket *upstream = link->upstream) {
        link->upstream = nullptr;
        upstream->disconnect(this);
        upstream->disconnectFromHost();
        upstream->deleteLater();
    }
}

} // namespace tavik::testing
