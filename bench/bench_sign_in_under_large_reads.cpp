// Sign-ins on the development backend while other clients read its largest replies: some read
// them whole again and again, some read slowly, some send requests and never read. The backend
// runs on a thread of its own (as in its own process), holding the largest data its bounds take:
// the lines of 30 warehouse orders of 200 lines (each order names a material once, so with fewer
// sample materials there are more orders), each with a 500-character remark, and the most pending
// registrations with the longest members. Each sign-in is a new connection, timed from connecting to the last
// byte of the answer; p50, p90 and the worst are reported beside the same on an idle backend.
#include "support/development_backend.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_settings.h"
#include "support/test_backend_system.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace tavik;
using namespace tavik::testing;

namespace {

constexpr int kOrders = 30;
constexpr int kLines = 200;
constexpr int kRemarkLength = 500;
constexpr int kSignIns = 60;                  // at least this many sign-ins,
constexpr int kLargeAnswersMeanwhile = 12;    // and under load, until the readers had this many answers
constexpr int kFastReaders = 3;
constexpr int kSlowReaders = 3;
constexpr int kSilentReaders = 2;
constexpr int kPipelined = 4;                 // requests a silent reader sends at once
constexpr qint64 kSlowChunk = 16 * 1024;      // bytes a slow reader takes per tick
constexpr int kSlowTickMs = 20;               // its pace: about 800 KB/s
constexpr int kAnswerLimitMs = 120'000;       // a setup request that takes longer is a failure

// The development backend on a thread of its own.
class BackendThread : public QThread {
public:
    quint16 port() const { return m_port.load(); }
    void startAndWait()
    {
        start();
        m_ready.acquire();
    }

protected:
    void run() override
    {
        TestBackend backend;
        TestBackendAuth auth(backend);
        auth.addSampleAccounts();
        TestBackendSystem system(backend, auth);
        DevelopmentBackend development(backend, auth);
        if (!backend.start()) qFatal("the development backend did not start");
        m_port.store(backend.port());
        m_ready.release();
        exec();
    }

private:
    std::atomic<quint16> m_port{0};
    QSemaphore m_ready;
};

void spinUntil(const std::function<bool()> &done, int limitMs, const char *what)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) qFatal("gave up waiting for %s", what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

QByteArray requestBytes(const QByteArray &method, const QByteArray &target, const QByteArray &token, const QByteArray &body,
                        bool close)
{
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty()) out += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty()) out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    return out + "\r\n" + body;
}

// Reads answers of a keep-alive connection one after another (bodies of a declared length or
// chunked).
struct AnswerReader {
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, LastChunkEnd };
    QByteArray buffer;
    Stage stage = Stage::Head;
    qint64 left = 0;
    int status = 0;
    QByteArray body;
    bool keepBody = true;

    // Feeds bytes; returns how many whole answers they completed.
    int feed(const QByteArray &bytes)
    {
        buffer += bytes;
        qsizetype pos = 0;
        int done = 0;
        const auto take = [&] {
            const qint64 n = qMin<qint64>(left, buffer.size() - pos);
            if (keepBody) body += QByteArrayView(buffer).sliced(pos, n);
            pos += n;
            left -= n;
            return left == 0;
        };
        while (true) {
            if (stage == Stage::Head) {
                const qsizetype end = buffer.indexOf("\r\n\r\n", pos);
                if (end < 0) break;
                const QByteArray head = buffer.mid(pos, end - pos);
                pos = end + 4;
                status = head.mid(9, 3).toInt();
                left = 0;
                bool chunked = false;
                for (const QByteArray &line : head.split('\n')) {
                    const QByteArray lower = line.trimmed().toLower();
                    if (lower.startsWith("content-length:")) left = lower.mid(15).trimmed().toLongLong();
                    if (lower == "transfer-encoding: chunked") chunked = true;
                }
                body.clear();
                stage = chunked ? Stage::ChunkSize : Stage::Body;
            } else if (stage == Stage::Body) {
                if (!take()) break;
                stage = Stage::Head;
                ++done;
            } else if (stage == Stage::ChunkSize) {
                const qsizetype end = buffer.indexOf("\r\n", pos);
                if (end < 0) break;
                left = buffer.mid(pos, end - pos).trimmed().toLongLong(nullptr, 16);
                pos = end + 2;
                stage = left == 0 ? Stage::LastChunkEnd : Stage::ChunkData;
            } else if (stage == Stage::ChunkData) {
                if (!take()) break;
                stage = Stage::ChunkEnd;
            } else {
                if (buffer.size() - pos < 2) break;
                pos += 2;
                if (stage == Stage::LastChunkEnd) {
                    stage = Stage::Head;
                    ++done;
                } else {
                    stage = Stage::ChunkSize;
                }
            }
        }
        buffer.remove(0, pos);
        return done;
    }
};

// One exchange on a new connection, waited for; the answer and how long it took, in ms.
struct Exchange {
    int status = 0;
    QByteArray body;
    double ms = 0;
};

Exchange exchange(quint16 port, const QByteArray &request)
{
    QElapsedTimer t;
    t.start();
    QTcpSocket socket;
    AnswerReader reader;
    bool finished = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
        if (reader.feed(socket.readAll()) > 0) finished = true;
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] { finished = true; });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    socket.write(request);
    spinUntil([&] { return finished; }, kAnswerLimitMs, "an answer");
    return {reader.status, reader.body, double(t.nsecsElapsed()) / 1e6};
}

QByteArray signInBody(const char *employeeNo, const char *password, const char *device)
{
    return dumpJsonBytes(Json{{"employeeNo", employeeNo}, {"password", password}, {"deviceId", device}});
}

QByteArray tokenOf(quint16 port, const char *employeeNo, const char *password)
{
    const Exchange e = exchange(port, requestBytes("POST", "/api/v1/auth/login", {}, signInBody(employeeNo, password, "bench"), true));
    if (e.status != 200) qFatal("sign-in of %s answered %d", employeeNo, e.status);
    return QByteArray::fromStdString(parseJson(e.body).value("accessToken", std::string()));
}

// n characters of Chinese text.
std::string chineseText(int n)
{
    const QString unit = QStringLiteral("矿区仓库物料备注说明");
    QString out;
    while (out.size() < n) out += unit;
    return toStd(out.left(n));
}

qsizetype largestReply = 0;

// Fills the backend through its own routes, as clients would.
void fillToItsBounds(quint16 port)
{
    const QByteArray keeper = tokenOf(port, "store01", "dev-password-3");
    const QByteArray admin = tokenOf(port, "admin", "dev-password-1");
    const Exchange warehouses = exchange(port, requestBytes("GET", "/api/v1/warehouse/warehouses", keeper, {}, true));
    const Exchange materials = exchange(port, requestBytes("GET", "/api/v1/warehouse/materials", keeper, {}, true));
    const Json warehouseList = parseJson(warehouses.body);
    const Json materialList = parseJson(materials.body);
    if (warehouseList.empty() || materialList.empty()) qFatal("no warehouse or material to fill orders with");
    const qint64 warehouse = warehouseList.at(0).value("id", qint64(0));
    const std::string remark = chineseText(kRemarkLength);
    // An order names each material once: as many lines as there are materials, up to the bound,
    // and as many orders as make the lines of 30 full orders.
    const int lines = std::min(kLines, int(materialList.size()));
    const int orderCount = (kOrders * kLines + lines - 1) / lines;
    for (int o = 0; o < orderCount; ++o) {
        Json items = Json::array();
        for (int l = 0; l < lines; ++l)
            items.push_back(Json{{"materialId", materialList.at(size_t(l) % materialList.size()).value("id", qint64(0))},
                                 {"quantity", 1 + l},
                                 {"remark", remark}});
        const Json body{{"type", "OUTBOUND"}, {"sourceWarehouseId", warehouse}, {"items", items}, {"remark", remark}};
        const Exchange e = exchange(port, requestBytes("POST", "/api/v1/warehouse/orders", keeper, dumpJsonBytes(body), true));
        if (e.status != 200) qFatal("order %d answered %d: %s", o, e.status, e.body.constData());
    }
    Json modules = Json::array();
    for (int m = 0; m < 30; ++m) modules.push_back(std::string(38, 'M') + std::to_string(10 + m));
    // As many roles as a registration may ask for, each one the options offer.
    const Json options = parseJson(exchange(port, requestBytes("GET", "/api/v1/registration/options", {}, {}, true)).body);
    const Json offered = options.value("roles", Json::array());
    if (offered.empty()) qFatal("no roles offered");
    Json roles = Json::array();
    for (size_t r = 0; r < 10; ++r) roles.push_back(offered.at(r % offered.size()).value("code", std::string()));
    for (int i = 0; i < TestBackendSettings::MaxPendingRegistrations; ++i) {
        const std::string no = "BENCH-" + std::to_string(i);
        const std::string email = no + "@dev.invalid";
        const Exchange code =
            exchange(port, requestBytes("POST", "/api/v1/registration/email-code", {}, dumpJsonBytes(Json{{"emailAddress", email}}), true));
        const Json body{{"displayName", chineseText(80)},
                        {"employeeNo", no},
                        {"emailAddress", email},
                        {"phoneNumber", "0244000000"},
                        {"verificationCode", parseJson(code.body).value("debugCode", std::string())},
                        {"password", "register-pass-1"},
                        {"companyId", 1},
                        {"orgUnitId", 11},
                        {"jobLevelCode", "STAFF"},
                        {"workforceOrigin", "LOCAL"},
                        {"requestedRoleCodes", roles},
                        {"requestedModuleCodes", modules},
                        {"reason", chineseText(1000)}};
        const Exchange e = exchange(port, requestBytes("POST", "/api/v1/registration/applications", {}, dumpJsonBytes(body), true));
        if (e.status != 200 && e.status != 429) qFatal("registration %d answered %d: %s", i, e.status, e.body.constData());
    }
    const Exchange orders = exchange(port, requestBytes("GET", "/api/v1/warehouse/orders", admin, {}, true));
    if (orders.status != 200 || orders.body.size() < qsizetype(orderCount) * lines * kRemarkLength) qFatal("the orders list is not full");
    largestReply = orders.body.size();
}

// The clients that read the large replies, on a thread of their own so that reading them takes
// nothing from the timed sign-ins.
class Readers {
public:
    Readers(quint16 port, QByteArray token) : m_port(port), m_token(std::move(token))
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~Readers()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                for (QTcpSocket *s : m_sockets) s->abort();
                qDeleteAll(m_sockets);
                m_context.moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    void start()
    {
        QMetaObject::invokeMethod(&m_context, [this] { open(); });
        // Under way once every reading client has had a first part of an answer.
        spinUntil([this] { return m_started.load() >= kFastReaders + kSlowReaders; }, kAnswerLimitMs, "the readers");
    }
    qint64 answersRead() const { return m_answers.load(); }
    qint64 bytesRead() const { return m_bytes.load(); }

private:
    void open()
    {
        for (int i = 0; i < kFastReaders; ++i) startReader(false);
        for (int i = 0; i < kSlowReaders; ++i) startReader(true);
        for (int i = 0; i < kSilentReaders; ++i) {
            QTcpSocket *s = connectOne();
            s->setReadBufferSize(4096); // takes almost nothing off the connection, and never reads it
            QByteArray pipelined;
            for (int r = 0; r < kPipelined; ++r) pipelined += request(r);
            s->write(pipelined);
        }
    }
    QByteArray request(int n) const
    {
        return requestBytes("GET", n % 2 == 0 ? "/api/v1/warehouse/orders" : "/api/v1/admin/registration-applications?status=PENDING",
                            m_token, {}, false);
    }
    QTcpSocket *connectOne()
    {
        auto *s = new QTcpSocket;
        m_sockets.push_back(s);
        s->connectToHost(QStringLiteral("127.0.0.1"), m_port);
        return s;
    }
    void startReader(bool slow)
    {
        QTcpSocket *s = connectOne();
        auto reader = std::make_shared<AnswerReader>();
        reader->keepBody = false;
        auto sent = std::make_shared<int>(0);
        auto first = std::make_shared<bool>(true);
        const auto take = [this, s, reader, sent, first](qint64 most) {
            const QByteArray bytes = s->read(most);
            if (bytes.isEmpty()) return;
            if (*first) {
                *first = false;
                ++m_started;
            }
            m_bytes += bytes.size();
            const int done = reader->feed(bytes);
            m_answers += done;
            for (int i = 0; i < done; ++i) s->write(request(++*sent));
        };
        if (slow) {
            s->setReadBufferSize(kSlowChunk);
            auto *tick = new QTimer(s);
            QObject::connect(tick, &QTimer::timeout, s, [take] { take(kSlowChunk); });
            tick->start(kSlowTickMs);
        } else {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, take] { take(s->bytesAvailable()); });
        }
        s->write(request(0));
    }

    quint16 m_port;
    QByteArray m_token;
    QThread m_thread;
    QObject m_context;
    std::vector<QTcpSocket *> m_sockets; // on m_thread
    std::atomic<int> m_started{0};
    std::atomic<qint64> m_answers{0};
    std::atomic<qint64> m_bytes{0};
};

BackendThread &backend()
{
    static BackendThread *thread = [] {
        auto *t = new BackendThread;
        t->startAndWait();
        fillToItsBounds(t->port());
        return t;
    }();
    return *thread;
}

void signIns(benchmark::State &state, bool loaded)
{
    const quint16 port = backend().port();
    std::unique_ptr<Readers> readers;
    if (loaded) {
        readers = std::make_unique<Readers>(port, tokenOf(port, "admin", "dev-password-1"));
        readers->start();
    }
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        const qint64 answersBefore = readers ? readers->answersRead() : 0;
        const auto loadLasts = [&readers, answersBefore] {
            return readers && readers->answersRead() - answersBefore < kLargeAnswersMeanwhile;
        };
        for (int i = 0; i < kSignIns || loadLasts(); ++i) {
            const Exchange e =
                exchange(port, requestBytes("POST", "/api/v1/auth/login", {}, signInBody("worker01", "dev-password-14", "bench"), true));
            if (e.status != 200) state.SkipWithError("a sign-in failed");
            times.push_back(e.ms);
        }
    }
    std::sort(times.begin(), times.end());
    const auto at = [&times](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["worst_ms"] = times.back();
    state.counters["sign_ins"] = double(times.size());
    state.counters["orders_reply_MB"] = double(largestReply) / 1e6;
    if (readers) {
        state.counters["large_answers_read"] = double(readers->answersRead());
        state.counters["MB_read"] = double(readers->bytesRead()) / 1e6;
    }
}

void signInOnIdleBackend(benchmark::State &state) { signIns(state, false); }
void signInUnderLargeReads(benchmark::State &state) { signIns(state, true); }

} // namespace

BENCHMARK(signInOnIdleBackend)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(signInUnderLargeReads)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
