#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace tavik::testing {

// A bare HTTP server that answers every request with status 200 and a body of `totalBytes`
// streamed in chunks without a declared length (the connection's end marks the body's end).
// A chunk is written only when the previous one has left, and writing stops when the client goes
// away, so a test can tell how far the client read the stream.
class StreamingHttpServer : public QObject {
    Q_OBJECT
public:
    explicit StreamingHttpServer(qint64 totalBytes, qint64 chunkBytes = 16 * 1024, QObject *parent = nullptr);
    bool start();
    // Answers with this JSON body instead, one chunk every `intervalMs` (the server sets the
    // pace, whatever the client reads).
    void setPacedBody(QByteArray body, int intervalMs);
    QString origin() const;

    int requestCount() const { return m_requests; }
    qint64 bytesWritten() const { return m_written; }
    bool finishedStreaming() const { return m_finished; }
    // Raw request heads received.
    const QList<QByteArray> &heads() const { return m_heads; }

private:
    void onConnection();
    void pump(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    qint64 m_total;
    qint64 m_chunk;
    qint64 m_written = 0;
    bool m_finished = false;
    int m_requests = 0;
    QList<QByteArray> m_heads;
    QByteArray m_pacedBody;
    int m_intervalMs = 0;
};

} // namespace tavik::testing
