// Faults on the connection itself: answers lost on kept-alive connections, slow uploads,
// limits of one exchange against the client-wide ones, and the HTTP version in use.
#include "queue_test_fixture.h"
#include "support/fault_proxy.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

enum class Ended { Value, Queued, Api, Network, Other };

struct Result {
    Ended ended = Ended::Value;
    int status = 0;
    QString message;
};

template <typename T>
Result resultOf(QCoro::Task<T> task)
{
    Result r;
    try {
        awaitTask(std::move(task));
    } catch (const OfflineQueuedException &) {
        r.ended = Ended::Queued;
    } catch (const ApiException &e) {
        r.ended = Ended::Api;
        r.status = e.statusCode();
        r.message = e.message();
    } catch (const NetworkFailure &e) {
        r.ended = Ended::Network;
        r.message = e.message();
    } catch (const std::exception &e) {
        r.ended = Ended::Other;
        r.message = QString::fromUtf8(e.what());
    }
    return r;
}

QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(name));
    return file.fileName();
}

// The running time limit of that name of an exchange in flight, if any.
QTimer *runningLimit(ApiClient *client, const char *name)
{
    for (QNetworkReply *reply : client->findChildren<QNetworkReply *>())
        if (auto *timer = reply->findChild<QTimer *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
            timer && timer->isActive())
            return timer;
    return nullptr;
}

// Ends, as if `ms` had passed without progress, every running limit of the exchange that is no
// longer than that.
void runOutLimits(QObject *exchange, int ms)
{
    for (QTimer *timer : exchange->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->objectName().endsWith(QLatin1String("Limit")) && timer->isActive() && timer->interval() <= ms)
            timer->start(0);
}

// The queue fixture reached through a proxy that can break its connections.
struct ProxiedFixture {
    explicit ProxiedFixture(QueueTestFixture::Adjust adjust = {})
        : proxyStarted(proxy.start()), f([this, adjust](ApiClientOptions &o) {
              o.backendOrigin = proxy.origin();
              o.automaticPreload = false;
              if (adjust) adjust(o);
          })
    {
        proxy.setUpstreamPort(f.backend.port());
    }

    FaultProxy proxy;
    bool proxyStarted;
    QueueTestFixture f;
};

} // namespace

class TestApiExchangeFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Lets Qt offer HTTP/2 on plain connections, as it does on TLS ones by default.
        qputenv("QT_NETWORK_H2C_ALLOWED", "1");
    }

    // The backend read the write and closed the kept-alive connection without answering: the
    // write reached it once, and the caller sees a lost answer (queued, or a network failure).
    void lostAnswerIsNotSentAgain_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("ended");
        QTest::newRow("queued write") << "postJson" << "/api/v1/localization/corrections" << int(Ended::Queued);
        QTest::newRow("unsigned write") << "postPublicJson" << "/api/v1/registration/applications"
                                        << int(Ended::Network);
        QTest::newRow("online-only write") << "postOnlineJson" << "/api/v1/admin/users" << int(Ended::Network);
        QTest::newRow("attachment upload") << "postBugReport" << "/api/v1/attachments" << int(Ended::Value);
    }
    void lostAnswerIsNotSentAgain()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(int, ended);

        ProxiedFixture p;
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        f.signInAndSettle();
        QVERIFY(f.session->isSignedIn());
        // The connection has carried requests; from now on a write on it loses its answer.
        awaitTask(f.client->getOnlineJson(QStringLiteral("/api/v1/users/me/permissions")));
        p.proxy.setCloseReusedWrites(true);
        f.backend.clearJournal();

        const Json body{{"text", "一次"}};
        Result r;
        if (call == QLatin1String("postJson")) {
            r = resultOf(f.client->postJson(path, body));
        } else if (call == QLatin1String("postPublicJson")) {
            f.backend.route("POST", path, [](const TestRequest &) { return TestResponse::json(200, Json::object()); });
            r = resultOf(f.client->postPublicJson(path, body));
        } else if (call == QLatin1String("postOnlineJson")) {
            r = resultOf(f.client->postOnlineJson(path, body));
        } else {
            const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("shot.png"), "png bytes");
            r = resultOf(f.client->postBugReport(Json{{"title", "崩溃"}}, {file}));
        }
        QCOMPARE(int(r.ended), ended);
        QCOMPARE(p.proxy.closedWrites(), 1);
        QCOMPARE(f.backend.count("POST", path), 1);
        if (call == QLatin1String("postJson") || call == QLatin1String("postBugReport")) {
            // Kept for the replay, which is the client's own next attempt.
            QCOMPARE(f.rows().size(), 1);
            QCOMPARE(f.rows().first().status, QStringLiteral("PENDING"));
        }
    }

    // The reply-head limit of an upload starts once the file has gone out; while it goes out,
    // only a stall without any progress ends it. The proxy holds the client's sending, and the
    // test runs out every limit that time would have ended meanwhile, so nothing hangs on the
    // machine's speed.
    void slowUploadLimits_data()
    {
        QTest::addColumn<int>("headMs");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("sent");
        QTest::newRow("sending longer than the head limit") << 30'000 << 120'000 << true;
        QTest::newRow("sending stalls beyond its limit") << 120'000 << 30'000 << false;
    }
    void slowUploadLimits()
    {
        QFETCH(int, headMs);
        QFETCH(int, stallMs);
        QFETCH(bool, sent);

        ProxiedFixture p([headMs, stallMs](ApiClientOptions &o) {
            o.uploadOpenTimeoutMs = 60'000;
            o.uploadHeadTimeoutMs = headMs;
            o.uploadBodyTimeoutMs = 60'000;
            o.uploadStallTimeoutMs = stallMs;
            o.transferTimeoutMs = 60'000;
        });
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        f.signInAndSettle();
        // More than the socket buffers hold, so the client is still sending while reading is held.
        const QByteArray bytes(24 * 1024 * 1024, 'p');
        const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("scan.pdf"), bytes);
        p.proxy.setReadPause(256 * 1024, -1);

        QCoro::Task<> upload = f.client->postBugReport(Json{{"title", "扫描件"}}, {file});
        QTRY_COMPARE(p.proxy.pausedReads(), 1);
        QTRY_VERIFY(runningLimit(f.client.get(), "sendingLimit"));
        // The shorter of the two limits has passed without a byte going out.
        runOutLimits(runningLimit(f.client.get(), "sendingLimit")->parent(), std::min(headMs, stallMs) + 1);
        p.proxy.releaseReadPause();

        const Result r = resultOf(std::move(upload));
        QCOMPARE(int(r.ended), int(Ended::Value));
        if (sent) {
            QCOMPARE(f.rows().size(), 0);
            QCOMPARE(f.queue.uploads().size(), 1);
            QCOMPARE(f.queue.uploads().first().bytes.size(), bytes.size());
        } else {
            QCOMPARE(f.rows().size(), 1);
            QCOMPARE(f.rows().first().lastError, std::optional<QString>(QStringLiteral("附件上传超时")));
        }
    }

    // A manual download waits for its own head limit, not the client-wide transfer time-out.
    void manualHeadLimitIsItsOwn()
    {
        QueueTestFixture f([](ApiClientOptions &o) {
            o.transferTimeoutMs = 300;
            o.manualHeadTimeoutMs = 30'000;
        });
        f.signIn();
        const QString path = QStringLiteral("/files/slow.pdf");
        f.backend.route("GET", path, [](const TestRequest &) {
            return TestResponse::text(200, "application/pdf", QByteArray("%PDF-slow"));
        });
        f.backend.injectFault(path, TestFault::delayHead(1'500));
        const QString local = awaitTask(f.client->downloadEquipmentManual(8, path, QStringLiteral("slow.pdf")));
        QFile file(local);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF-slow"));
    }

    // Requests stay on HTTP/1.1, whose signals time the limits: none offers HTTP/2.
    void requestsStayOnHttp11()
    {
        QueueTestFixture f;
        f.signInAndSettle();
        f.backend.route("GET", QStringLiteral("/files/m.pdf"), [](const TestRequest &) {
            return TestResponse::text(200, "application/pdf", QByteArray("%PDF"));
        });
        awaitTask(f.client->getJson(QStringLiteral("/api/v1/users/me/permissions")));
        awaitTask(f.client->postJson(QStringLiteral("/api/v1/work-feed/posts"), Json{{"text", "早"}}));
        const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("a.png"), "png");
        awaitTask(f.client->postBugReport(Json{{"title", "t"}}, {file}));
        awaitTask(f.client->downloadEquipmentManual(2, QStringLiteral("/files/m.pdf"), QStringLiteral("m.pdf")));

        QVERIFY(f.backend.count("POST", QStringLiteral("/api/v1/attachments")) == 1);
        QVERIFY(f.backend.count("GET", QStringLiteral("/files/m.pdf")) == 1);
        for (const TestRequest &request : f.backend.journal()) {
            QVERIFY2(!request.hasHeader("upgrade") && !request.hasHeader("http2-settings"),
                     qPrintable(request.target));
        }
    }
};

QTEST_GUILESS_MAIN(TestApiExchangeFaults)
#include "tst_api_exchange_faults.moc"
