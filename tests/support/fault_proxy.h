#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace tavik::testing {

// An HTTP/1.1 proxy on 127.0.0.1 in front of a test backend, for faults that live in the
// connection rather than in one reply. Requests and replies are passed on unchanged (replies
// must declare their Content-Length, as the test backend's do). Point the client at origin().
class FaultProxy : public QObject {
    Q_OBJECT
public:
    explicit FaultProxy(QObject *parent = nullptr);
    ~FaultProxy() override;

    bool start();
    QString origin() const;
    // On: nothing listens on the proxy's port and its open connections are dropped, as when the
    // backend's host cannot be reached: a request never leaves the client. The port stays bound
    // meanwhile, so that no other socket of the machine takes it. Off: listens on the same port
    // again. False when either fails.
    bool setRefusing(bool on);
    // The backend's port on 127.0.0.1; connections made before it is set are refused.
    void setUpstreamPort(quint16 port) { m_upstreamPort = port; }

    // A write (any method but GET and HEAD) that arrives on a connection that already carried a
    // request goes on to the backend, which handles it; its answer is dropped and the client's
    // connection closed: the answer of a kept-alive connection is lost.
    void setCloseReusedWrites(bool on) { m_closeReusedWrites = on; }
    int closedWrites() const { return m_closedWrites; }
    // The next `count` writes whose target starts with `prefix` go on to the backend and lose
    // their answers the same way, on any connection.
    void dropWriteAnswers(const QString &prefix, int count = 1)
    {
        m_dropPrefix = prefix;
        m_dropLeft = count;
    }

    // Once `afterBytes` bytes of a request body have been read from a client connection, reading
    // it stops for `pauseMs` (the client's sending stalls), then goes on at full speed. Once per
    // request. `afterBytes` 0 turns it off. A negative `pauseMs` holds the reading until
    // releaseReadPause().
    void setReadPause(qint64 afterBytes, int pauseMs);
    // Client connections whose reading is paused now.
    int pausedReads() const;
    // Ends every held pause.
    void releaseReadPause();

private:
    struct Link;
    void onConnection();
    void readClient(const std::shared_ptr<Link> &link);
    void readUpstream(const std::shared_ptr<Link> &link);
    void close(const std::shared_ptr<Link> &link);

    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    int m_heldPort = -1; // while refusing: a socket bound to the port that does not listen
    quint16 m_upstreamPort = 0;
    bool m_closeReusedWrites = false;
    int m_closedWrites = 0;
    QString m_dropPrefix;
    int m_dropLeft = 0;
    qint64 m_pauseAfter = 0;
    int m_pauseMs = 0;
    QList<std::shared_ptr<Link>> m_links;
};

} // namespace tavik::testing
