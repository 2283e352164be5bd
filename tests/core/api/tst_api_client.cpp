/*
 * Tests the API client as a whole against a test backend: its device identifier, its start with a
 * stored session, its shutdown and its choice of backend origin. The fixture holds the storage,
 * the backend and the client; state is prepared first, then restart brings up a client that has to
 * find it, and waitReady lets the start-up finish before anything is checked. Request results are
 * read through outcomeOf, which turns a coroutine into a RequestOutcome, so failures are compared
 * by kind.
 */
#include "core/api/api_client.h"
#include "core/time/iso_time.h"
#include "support/api_test_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using Kind = RequestOutcome::Kind;

class TestApiClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deviceIdentifier_data()
    {
        QTest::addColumn<QString>("stored"); // "-" for none
        QTest::addColumn<bool>("kept");
        QTest::newRow("none") << "-" << false;
        QTest::newRow("31 characters") << QString(31, QLatin1Char('a')) << false;
        // The shortest identifier that is kept; at 31 characters the stored value is replaced by a
        // new one.
        QTest::newRow("32 characters") << QString(32, QLatin1Char('b')) << true;
        QTest::newRow("longer") << QString(50, QLatin1Char('c')) << true;
    }
    void deviceIdentifier()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        ApiTestFixture f(withoutAutomaticPreload);
        if (stored != QLatin1String("-")) f.storage->put(ApiClient::deviceIdStorageKey(), stored);
        // The value must be in storage before the restart, because the client takes up its
        // identifier while starting.
        f.restart();
        f.waitReady();
        const QString id = f.client->deviceId().value_or(QString());
        if (kept) {
            QCOMPARE(id, stored);
        } else {
            QCOMPARE(id.size(), 43);
            QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(id).hasMatch());
            // A new identifier must also be written back, or the device would appear under another
            // one at the next start.
            QCOMPARE(f.storage->peek(ApiClient::deviceIdStorageKey()).value_or(QString()), id);
        }
        QVERIFY(ApiClient::makeDeviceId() != ApiClient::makeDeviceId());
    }

    // Starting with a signed-in user: failed rows about the sign-in state wait again, the time of
    // the last offline refresh is loaded, and the permission snapshot is renewed.
    void initialisationWithStoredSession()
    {
        ApiTestFixture f(withoutAutomaticPreload);
        QVERIFY(f.signIn());
        const qint64 userId = f.signedInUserId();
        // The store and the user id are passed as parameters because a coroutine keeps those in
        // its own frame, while captures would live in the lambda object, a temporary here.
        QCOMPARE(int(outcomeOf([](OfflineStore &s, qint64 user) -> QCoro::Task<> {
                     const qint64 a = co_await s.enqueue(user, QStringLiteral("POST"), QStringLiteral("/a"),
                                                         Json::object(), 1, std::nullopt);
                     co_await s.markFailed(a, QStringLiteral("登录状态已失效，请重新登录"));
                     const qint64 b = co_await s.enqueue(user, QStringLiteral("POST"), QStringLiteral("/b"),
                                                         Json::object(), 1, std::nullopt);
                     co_await s.markFailed(b, QStringLiteral("库存不足"));
                     co_await s.writeMetadata(QStringLiteral("offline-last-refresh::%1").arg(user),
                                              Json("2026-03-05T01:02:03.000Z"));
                 }(f.client->offlineStore(), userId)).kind),
                 int(Kind::Value));
        const int snapshotsBefore = f.backend.count("GET", QStringLiteral("/api/v1/users/me/permissions"));

        f.restart();
        f.waitReady();
        // The pending count includes failed rows. Both were marked failed, /a waits again because
        // its message is about the sign-in state, and /b stays failed over stock, which gives 2
        // pending and 1 failed.
        QCOMPARE(f.client->pendingCount(), 2);
        QCOMPARE(f.client->failedCount(), 1);
        QVERIFY(f.client->lastOfflineRefresh().has_value());
        QCOMPARE(f.client->lastOfflineRefresh().value_or(QDateTime()).toUTC(), *parseIsoDateTime(u"2026-03-05T01:02:03.000Z"));
        QCOMPARE(f.client->lastOfflineRefresh().value_or(QDateTime()).timeSpec(), Qt::LocalTime);
        // The renewal may still be on its way when the client is ready, so this polls instead of
        // comparing once.
        QTRY_COMPARE(f.backend.count("GET", QStringLiteral("/api/v1/users/me/permissions")), snapshotsBefore + 1);
    }

    void disposeSilencesTheClient()
    {
        ApiTestFixture f(withoutAutomaticPreload);
        f.waitReady();
        f.backend.route("GET", QStringLiteral("/api/v1/test/slow"),
                        [](const TestRequest &) { return TestResponse::json(200, Json::object()); });
        // The delay keeps the request open long enough for dispose to hit it in flight.
        f.backend.injectFault(QStringLiteral("/api/v1/test/slow"), TestFault::delayHead(5'000));
        QSignalSpy changed(f.client.get(), &ApiClient::changed);

        // A QCoro task starts running when called, so the request goes out although nothing awaits
        // it yet; the next line waits until the backend has seen it.
        QCoro::Task<Json> pending = f.client->getPublicJson(QStringLiteral("/api/v1/test/slow"));
        QTRY_COMPARE(f.backend.count("GET", QStringLiteral("/api/v1/test/slow")), 1);
        f.client->dispose();
        const RequestOutcome o = outcomeOf(std::move(pending));
        QCOMPARE(int(o.kind), int(Kind::Network)); // aborted in flight
        QVERIFY(f.client->isOffline());
        QCOMPARE(changed.size(), 0);                // the flag changed, nobody was told

        // Requests after closing fail without reaching the backend.
        QCOMPARE(int(outcomeOf(f.client->getPublicJson(QStringLiteral("/actuator/health"))).kind), int(Kind::Network));
        // The network kind alone would also fit a request that was sent and lost, so the backend's
        // count has to confirm that none arrived.
        QCOMPARE(f.backend.count("GET", QStringLiteral("/actuator/health")), 0);
        QCOMPARE(changed.size(), 0);
    }

    void backendOriginFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("origin");
        QTest::newRow("unset") << QString() << ApiClientOptions::builtInOrigin();
        QTest::newRow("http with port") << "http://127.0.0.1:8787" << "http://127.0.0.1:8787";
        // Surrounding spaces and the final slash go, and scheme and host become lower case. A real
        // path, as in the next row, is not cut off: the whole value is rejected in favour of the
        // built-in origin.
        QTest::newRow("trailing slash, upper case") << " HTTPS://Ops.Example.com/ " << "https://ops.example.com";
        QTest::newRow("with a path") << "https://ops.example.com/api" << ApiClientOptions::builtInOrigin();
        QTest::newRow("other scheme") << "ftp://ops.example.com" << ApiClientOptions::builtInOrigin();
    }
    void backendOriginFromTheEnvironment()
    {
        QFETCH(QString, value);
        QFETCH(QString, origin);
        // A null array stands for a variable that was not set, which lets the end of the test
        // unset it again instead of leaving it empty.
        const QByteArray saved = qgetenv("TAVIK_BACKEND_ORIGIN");
        if (value.isNull()) qunsetenv("TAVIK_BACKEND_ORIGIN");
        else qputenv("TAVIK_BACKEND_ORIGIN", value.toUtf8());
        QCOMPARE(ApiClientOptions::defaultOrigin(), origin);
        if (saved.isNull()) qunsetenv("TAVIK_BACKEND_ORIGIN");
        else qputenv("TAVIK_BACKEND_ORIGIN", saved);
        QVERIFY(ApiClientOptions::builtInOrigin().startsWith(QLatin1String("https://")));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
