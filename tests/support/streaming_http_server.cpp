/*
 * Streams one body over loopback connections, piece by piece, and counts what it hands out.
 * onConnection collects a request head, answers without a length and leaves the rest to pump,
 * which writes one chunk per call and closes the connection once the total is reached. pump is
 * driven by the socket draining or, after setPacedBody with a positive interval, by a timer.
 * Progress belongs to the server, not to a connection, so a second request goes on where the first
 * stopped.
 */
#include "support/streaming_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace tavik::testing {

StreamingHttpServer::StreamingHttpServer(qint64 totalBytes, qint64 chunkBytes, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_total(totalBytes), m_chunk(chunkBytes)
{
    connect(m_server, &QTcpServer::newConnection, this, &StreamingHttpServer::onConnection);
}

bool StreamingHttpServer::start()
{
    // Port 0 has the system pick a free one, which origin() reads back; call start() first.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString StreamingHttpServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void StreamingHttpServer::setPacedBody(QByteArray body, int intervalMs)
{
    m_pacedBody = std::move(body);
    m_total = m_pacedBody.size();
    m_intervalMs = intervalMs;
}

void StreamingHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // A head may arrive in parts, and bytes after an answered one must not start a second
            // stream.
            if (end < 0 || socket->property("answered").toBool()) return;
            socket->setProperty("answered", true);
            ++m_requests;
            m_heads.append(buffer->left(end));
            if (m_intervalMs > 0) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                auto *timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, this, [this, socket] { pump(socket); });
                timer->start(m_intervalMs);
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
            // The next chunk goes out once the kernel has taken the last one: the stream moves
            // only as fast as the client reads it.
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
                if (socket->bytesToWrite() == 0) pump(socket);
            });
            pump(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void StreamingHttpServer::pump(QTcpSocket *socket)
{
    if (m_finished || socket->state() != QAbstractSocket::ConnectedState) return;
    const qint64 left = m_total - m_written;
    if (left <= 0) {
        m_finished = true;
        socket->disconnectFromHost();
        return;
    }
    // The last chunk may be shorter: 40,000 bytes in chunks of 16,384 go out as 16,384, 16,384 and
    // 7,232.
    const qint64 size = qMin(left, m_chunk);
    socket->write(m_pacedBody.isEmpty() ? QByteArray(int(size), 'x') : m_pacedBody.mid(m_written, size));
    m_written += size;
}

} // namespace tavik::testing
