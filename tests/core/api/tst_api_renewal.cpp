/*
 * Checks how the API client renews an expired access token and how it keeps the permission
 * snapshot up to date, using a test backend that runs in the same process. A typical test builds
 * its own fixture, signs in, spoils the tokens or injects a fault, and sends one request. It then
 * compares the outcome the caller gets with the backend's request journal and with what the
 * session still holds. Automatic preload is off in every fixture here, so the request counts are
 * not disturbed by it.
 */
#include "core/api/api_client.h"
#include "support/api_test_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using Kind = RequestOutcome::Kind;

namespace {

const QString kEcho = QStringLiteral("/api/v1/test/echo");
const QString kRefresh = QStringLiteral("/api/v1/auth/refresh");
const QString kPermissions = QStringLiteral("/api/v1/users/me/permissions");

// A signed endpoint that answers with the token it was called with.
void addEcho(ApiTestFixture &f)
{
    // Returning the token lets a test see whether a repeated request was signed with the renewed
    // token. The handler holds a reference to the fixture, so the fixture must outlive the route.
    f.backend.route("GET", kEcho, [&f](const TestRequest &r) {
        if (!f.auth.authenticate(r)) return TestBackendAuth::unauthorized();
        return TestResponse::json(200, Json{{"token", toStd(r.bearerToken())}});
    });
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot named before the suffix, which then runs once per row.
class TestApiRenewal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void concurrentUnauthorizedRepliesShareOneRenewal()
    {
        ApiTestFixture f(withoutAutomaticPreload);
        addEcho(f);
        QVERIFY(f.signIn());
        // Read before the renewal replaces it: the test needs the old value twice, to prove the
        // rotation and to check what the renewal sent.
        const QString oldRefresh = f.session->refreshToken().value_or(QString());
        // The client does not learn of this in advance. Its requests still carry the old token,
        // and the 401 replies are what start the renewal.
        f.auth.expireAccessTokens();
        // The renewal answers once both 401 replies have arrived.
        f.backend.injectFault(kRefresh, TestFault::holdHead());
        f.backend.clearJournal();

        // A QCoro task starts running when it is created, so both requests are under way before
        // either result is awaited.
        QCoro::Task<Json> first = f.client->getOnlineJson(kEcho);
        QCoro::Task<Json> second = f.client->getOnlineJson(kEcho);
        // QTRY_COMPARE spins the event loop until both requests have reached the backend. One held
        // reply then shows that the renewal was sent, and it stays unanswered until the release,
        // so neither request can be repeated early.
        QTRY_COMPARE(f.backend.count("GET", kEcho), 2);
        QTRY_COMPARE(f.backend.heldReplies(), 1);
        f.backend.releaseHeldReplies();
        const RequestOutcome a = outcomeOf(std::move(first));
        const RequestOutcome b = outcomeOf(std::move(second));

        QCOMPARE(f.backend.count("POST", kRefresh), 1);
        const QString newToken = f.auth.latestAccessToken(f.signedInUserId());
        QCOMPARE(int(a.kind), int(Kind::Value));
        QCOMPARE(int(b.kind), int(Kind::Value));
        QCOMPARE(toQString(a.value["token"].get<std::string>()), newToken);
        QCOMPARE(toQString(b.value["token"].get<std::string>()), newToken);
        QCOMPARE(f.backend.count("GET", kEcho), 4); // each sent once more after the renewal
        QCOMPARE(f.session->accessToken().value_or(QString()), newToken);
        QVERIFY(f.session->refreshToken().value_or(QString()) != oldRefresh); // rotated

        // The renewal carried the refresh token and the device identifier.
        const Json body = f.backend.requests("POST", kRefresh).value(0).json();
        QCOMPARE(toQString(body["refreshToken"].get<std::string>()), oldRefresh);
        QCOMPARE(toQString(body["deviceId"].get<std::string>()), f.client->deviceId().value_or(QString()));
    }

    // A renewal the backend refuses ends the session: the caller gets a 401, the stored session is
    // removed, and the pending count falls back to 0.
    void refusedRenewalSignsOut()
    {
        ApiTestFixture f(withoutAutomaticPreload);
        addEcho(f);
        f.waitReady();
        // The row belongs to user 2, the id maint01 signs in with. That makes the pending count 1
        // after sign-in, so the later 0 shows that the count follows the sign-out.
        outcomeOf(f.client->offlineStore().enqueue(2, QStringLiteral("POST"), QStringLiteral("/api/v1/test/w"),
                                                   Json::object(), 1, std::nullopt));
        QVERIFY(f.signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2")));
        QCOMPARE(f.client->pendingCount(), 1);
        f.auth.expireAccessTokens();
        f.auth.revokeRefreshTokens();
        QSignalSpy changed(f.client.get(), &ApiClient::changed);

        const RequestOutcome o = outcomeOf(f.client->getOnlineJson(kEcho));
        QCOMPARE(int(o.kind), int(Kind::Api));
        QCOMPARE(o.status, 401);
        QCOMPARE(o.message, QStringLiteral("登录状态已失效，请重新登录"));
        QVERIFY(!f.session->isSignedIn());
        QVERIFY(!f.storage->contains(SessionController::sessionStorageKey()));
        QCOMPARE(f.client->pendingCount(), 0);
        QVERIFY(changed.size() >= 1);
        QCOMPARE(f.backend.count("POST", kRefresh), 1);
    }

    // These faults say nothing about whether the refresh token is valid, so each must leave the
    // session in place. The kind column is the outcome of the renewal passed on to the caller: a
    // dropped renewal gives Network, although the echo request itself was answered with 401.
    void failedRenewalKeepsTheSession_data()
    {
        QTest::addColumn<TestFault>("fault");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("tokenConsumed"); // the backend rotated the token, the reply was lost
        QTest::newRow("connection dropped") << TestFault::dropMidBody() << int(Kind::Network) << true;
        QTest::newRow("server error") << TestFault::status(500, Json{{"message", "服务异常"}}) << int(Kind::Api)
                                      << false;
        QTest::newRow("proxy page") << TestFault::html(502) << int(Kind::Api) << false;
        QTest::newRow("reply not a session") << TestFault::respond(TestResponse::jsonText(200, "[1]"))
                                             << int(Kind::Other) << false;
    }
    void failedRenewalKeepsTheSession()
    {
        QFETCH(TestFault, fault);
        QFETCH(int, kind);
        QFETCH(bool, tokenConsumed);
        ApiTestFixture f(withoutAutomaticPreload);
        addEcho(f);
        QVERIFY(f.signIn());
        const QString refreshToken = f.session->refreshToken().value_or(QString());
        f.auth.expireAccessTokens();
        // The fault must spoil only the first renewal, since the request at the end of the test
        // relies on the next one succeeding.
        f.backend.injectFault(kRefresh, fault);

        const RequestOutcome o = outcomeOf(f.client->getOnlineJson(kEcho));
        QCOMPARE(int(o.kind), kind);
        QVERIFY(f.session->isSignedIn());
        QCOMPARE(f.session->refreshToken().value_or(QString()), refreshToken);
        QVERIFY(f.storage->contains(SessionController::sessionStorageKey()));

        // The next request renews with the kept refresh token.
        if (tokenConsumed) return;
        // Reached only by the rows where the backend did not rotate the token. After a dropped
        // reply the kept refresh token is already replaced on the backend, so success is not
        // expected there.
        const RequestOutcome again = outcomeOf(f.client->getOnlineJson(kEcho));
        QCOMPARE(int(again.kind), int(Kind::Value));
    }

    // The route answers 401 whatever the token. The first 401 leads to a renewal that succeeds,
    // the request is repeated once, and the second 401 goes to the caller with its own message.
    // Two GETs and one POST rule out a renewal loop, and the session survives because the renewal
    // itself worked.
    void secondUnauthorizedReplyReachesTheCaller()
    {
        ApiTestFixture f(withoutAutomaticPreload);
        QVERIFY(f.signIn());
        f.backend.route("GET", QStringLiteral("/api/v1/test/forbidden"), [](const TestRequest &) {
            return TestResponse::error(401, QStringLiteral("无权访问"), QStringLiteral("DENIED"));
        });
        const RequestOutcome o = outcomeOf(f.client->getOnlineJson(QStringLiteral("/api/v1/test/forbidden")));
        QCOMPARE(int(o.kind), int(Kind::Api));
        QCOMPARE(o.status, 401);
        QCOMPARE(o.message, QStringLiteral("无权访问"));
        QCOMPARE(f.backend.count("GET", QStringLiteral("/api/v1/test/forbidden")), 2);
        QCOMPARE(f.backend.count("POST", kRefresh), 1);
        QVERIFY(f.session->isSignedIn());
    }

    // The snapshot request inside a renewal does not renew on 401 (it would wait for itself).
    void snapshotRefusedInsideRenewal()
    {
        ApiTestFixture f(withoutAutomaticPreload);
        addEcho(f);
        QVERIFY(f.signIn());
        const std::optional<SessionPermissionSnapshot> before = f.session->permissionSnapshot();
        QVERIFY(before.has_value());
        f.auth.expireAccessTokens();
        // Injected after sign-in, so the session already holds a good snapshot. The scope keeps
        // every later snapshot request failing; the renewal must still succeed and leave the
        // earlier snapshot, compared by its hash, in place.
        f.backend.injectFault(kPermissions, TestFault::status(401, Json{{"message", "x"}}), FaultScope::Always);

        const RequestOutcome o = outcomeOf(f.client->getOnlineJson(kEcho));
        QCOMPARE(int(o.kind), int(Kind::Value));
        QCOMPARE(f.backend.count("POST", kRefresh), 1);
        QCOMPARE(f.session->permissionSnapshot().value_or(SessionPermissionSnapshot()).snapshotHash, before->snapshotHash);
    }

    void snapshotOfAnotherUserIsIgnored()
    {
        ApiTestFixture f(withoutAutomaticPreload);
        QVERIFY(f.signIn());
        const qint64 userId = f.signedInUserId();
        QCOMPARE(f.session->permissionSnapshot().value_or(SessionPermissionSnapshot()).userId, userId);
        f.auth.setSnapshotUserOverride(99);
        const int before = f.backend.count("GET", kPermissions);
        QCOMPARE(int(outcomeOf(f.client->refreshOrganizationIdentity()).kind), int(Kind::Value));
        // Proves that a snapshot was fetched, so the unchanged user id below comes from ignoring
        // the reply for user 99 and not from skipping the request.
        QCOMPARE(f.backend.count("GET", kPermissions), before + 1);
        QCOMPARE(f.session->permissionSnapshot().value_or(SessionPermissionSnapshot()).userId, userId);
    }

    // The timer renews the snapshot once 60 seconds have passed since the last renewal.
    void snapshotRenewalFollowsTheClock()
    {
        ApiTestFixture f([](ApiClientOptions &o) {
            withoutAutomaticPreload(o);
            o.tickIntervalMs = 10;
        });
        QVERIFY(f.signIn()); // renews the snapshot at the clock's current time
        const qint64 start = f.clock->nowMicros();
        QCOMPARE(f.backend.count("GET", kPermissions), 1);
        const QDateTime expiry = QDateTime::fromString(QStringLiteral("2031-01-02T03:04:05.000Z"), Qt::ISODateWithMs);
        // A recognisable expiry, set after the first snapshot was fetched, shows later that the
        // second snapshot was stored and not just requested.
        f.auth.setSnapshotExpiresAt(expiry);

        // About fifteen ticks of 10 ms pass in real time while the test clock stands still, so
        // none of them may renew.
        QTest::qWait(150);
        QCOMPARE(f.backend.count("GET", kPermissions), 1);
        // One microsecond short of the 60 seconds, which pins the limit exactly.
        f.clock->setMicros(start + 59'999'999);
        QTest::qWait(150);
        QCOMPARE(f.backend.count("GET", kPermissions), 1);

        f.clock->setMicros(start + 60'000'000);
        QTRY_COMPARE(f.backend.count("GET", kPermissions), 2);
        // The backend counts the request before the client has handled the reply, so the stored
        // snapshot needs a wait of its own.
        QTRY_COMPARE(f.session->permissionSnapshot().value_or(SessionPermissionSnapshot()).expiresAt, expiry);
        QTest::qWait(150);
        QCOMPARE(f.backend.count("GET", kPermissions), 2); // the next one waits another 60 seconds
    }

    void ticksWhileSignedOutSendNothing()
    {
        ApiTestFixture f([](ApiClientOptions &o) {
            withoutAutomaticPreload(o);
            o.tickIntervalMs = 10;
        });
        f.waitReady();
        // An hour is far beyond the 60-second interval, so a renewal would be due if a user were
        // signed in. The whole journal is checked, which covers start-up requests as well.
        f.clock->advanceSeconds(3600);
        QTest::qWait(150);
        QVERIFY(f.backend.journal().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestApiRenewal)
#include "tst_api_renewal.moc"
