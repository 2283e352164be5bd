/*
 * Covers a session from sign-in to its end: the login body, the emailed code for a new device,
 * restoring after a restart, sign-out and password change. Each test drives the client against the
 * test backend, then looks at the outcome, at the JSON bodies recorded in the journal, and at the
 * session and its stored copy. Restarting the fixture stands for a new run of the program over the
 * same storage, so what survives it must have been stored. The keychain test replaces that storage
 * with fake keychains that misbehave in different ways.
 */
#include "core/api/api_client.h"
#include "support/api_test_fixture.h"
#include "support/fake_keychain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using Kind = RequestOutcome::Kind;
using Service = FakeKeychain::Service;

// Lets the enum be used as a column type in the test table and with QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(tavik::testing::FakeKeychain::Service)

namespace {

const QString kLogin = QStringLiteral("/api/v1/auth/login");
const QString kLogout = QStringLiteral("/api/v1/auth/logout");
const QString kDeviceCode = QStringLiteral("/api/v1/auth/device-code");
const QString kRefresh = QStringLiteral("/api/v1/auth/refresh");
const QString kPermissions = QStringLiteral("/api/v1/users/me/permissions");

// Keeps the order in which the object iterates. The lists it is compared with are not
// alphabetical, so these checks also fix the order in which the client writes its fields.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys << toQString(it.key());
    return keys;
}

// Throws when the key is absent or the value is not a string, so a missing field cannot pass as
// empty text.
QString textOf(const Json &object, const char *key)
{
    return toQString(object.at(key).get<std::string>());
}

} // namespace

class TestApiSignIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInBody_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("emailCode"); // "-" for none
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("sentNo");
        QTest::addColumn<QString>("sentLocale");
        QTest::addColumn<QString>("sentCode");

        // These five fields are sent in every row. The locale and then the email code follow only
        // if something is left after trimming: " en " is sent as "en", while three spaces leave
        // the field out. The password is never trimmed, as spaces may be part of it.
        const QStringList base{"employeeNo", "password", "deviceId", "deviceName", "platform"};
        QTest::newRow("trimmed number, password as typed")
            << " maint01 " << " pass word " << "zh-CN" << "-" << (base + QStringList{"locale"}) << "maint01"
            << "zh-CN" << QString();
        QTest::newRow("blank locale left out") << "maint01" << "p" << "   " << "-" << base << "maint01" << QString()
                                               << QString();
        QTest::newRow("locale trimmed, code trimmed")
            << "maint01" << "p" << " en " << " 123456 " << (base + QStringList{"locale", "emailCode"}) << "maint01"
            << "en" << "123456";
        QTest::newRow("blank code left out") << "maint01" << "p" << "fr" << "   " << (base + QStringList{"locale"})
                                             << "maint01" << "fr" << QString();
    }
    void signInBody()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, password);
        QFETCH(QString, locale);
        QFETCH(QString, emailCode);
        QFETCH(QStringList, keys);
        QFETCH(QString, sentNo);
        QFETCH(QString, sentLocale);
        QFETCH(QString, sentCode);

        ApiTestFixture f([](ApiClientOptions &o) { o.hostName = [] { return QStringLiteral("  plant-pc-7 "); }; });
        // Keeps two cases apart: "-" passes no code at all, while three spaces pass a code that is
        // blank. Both must lead to a body without emailCode.
        const std::optional<QString> code =
            emailCode == QLatin1String("-") ? std::nullopt : std::optional<QString>(emailCode);
        // The outcome is ignored because only the body that was sent matters here; passwords such
        // as "p" need not be accepted.
        outcomeOf(f.client->login(employeeNo, password, locale, code));

        const QList<TestRequest> sent = f.backend.requests("POST", kLogin);
        QCOMPARE(sent.size(), 1);
        const Json body = sent[0].json();
        QCOMPARE(keysOf(body), keys);
        QCOMPARE(textOf(body, "employeeNo"), sentNo);
        QCOMPARE(textOf(body, "password"), password);
        QCOMPARE(textOf(body, "deviceId"), f.client->deviceId().value_or(QString()));
        QCOMPARE(textOf(body, "deviceName"), QStringLiteral("plant-pc-7"));
        QCOMPARE(textOf(body, "platform"), QStringLiteral("windows"));
        // An empty expected value means the field is absent. The key list above has already
        // checked that, and reading the field here would throw.
        if (!sentLocale.isEmpty()) QCOMPARE(textOf(body, "locale"), sentLocale);
        if (!sentCode.isEmpty()) QCOMPARE(textOf(body, "emailCode"), sentCode);
        // Sign-in goes out unsigned, as there is no access token yet.
        QVERIFY(!sent[0].hasHeader("authorization"));
    }

    void deviceNameFallsBack()
    {
        // A host name made only of spaces is empty after trimming, so it counts as missing and the
        // name built from the platform is used.
        ApiTestFixture f([](ApiClientOptions &o) { o.hostName = [] { return QStringLiteral("  "); }; });
        QCOMPARE(f.client->deviceName(), QStringLiteral("windows 设备"));
    }

    void signInEndToEndAndRestore()
    {
        ApiTestFixture f;
        f.waitReady();
        // A failed row of this user waits for the next sign-in.
        OfflineStore &store = f.client->offlineStore();
        qint64 rowId = 0;
        // The lambda is a coroutine, so it takes the store and the id as parameters instead of
        // capturing them. Captures live in the temporary lambda object and could be gone when the
        // coroutine resumes, while references to these locals stay valid.
        QCOMPARE(int(outcomeOf([](OfflineStore &s, qint64 &id) -> QCoro::Task<> {
                     id = co_await s.enqueue(2, QStringLiteral("POST"), QStringLiteral("/api/v1/test/w"),
                                             Json::object(), 1, std::nullopt);
                     co_await s.markFailed(id, QStringLiteral("库存不足"));
                 }(store, rowId)).kind),
                 int(Kind::Value));
        // Created after the row is prepared, so signals from the setup are not counted.
        QSignalSpy changed(f.client.get(), &ApiClient::changed);

        // Straight through the client: the checks below run before the replay that sign-in
        // starts has had a turn of the event loop.
        QCOMPARE(int(outcomeOf(f.client->login(QStringLiteral("maint01"), QStringLiteral("dev-password-2"),
                                               QStringLiteral("zh-CN")))
                         .kind),
                 int(Kind::Value));
        QCOMPARE(f.session->user().value_or(SessionUser()).employeeNo, QStringLiteral("maint01"));
        QCOMPARE(f.session->accessToken().value_or(QString()), f.auth.latestAccessToken(2));
        QVERIFY(f.session->permissionSnapshot().has_value());
        QVERIFY(f.session->hasPermission(QStringLiteral("maintenance.order.claim")));
        QCOMPARE(f.backend.count("GET", kPermissions), 1);
        QVERIFY(!f.client->isOffline());
        // Sign-in has turned the failed row back into a pending one. The stored row read below
        // agrees: its error is cleared, but its attempt count is still 1.
        QCOMPARE(f.client->pendingCount(), 1);
        QCOMPARE(f.client->failedCount(), 0);
        QVERIFY(changed.size() >= 1);
        QList<SyncQueueEntry> rows;
        outcomeOf([](OfflineStore &s, QList<SyncQueueEntry> &out) -> QCoro::Task<> {
            out = co_await s.allEntries(2);
        }(store, rows));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status, QStringLiteral("PENDING"));
        QCOMPARE(rows[0].attempts, 1); // attempts are kept
        QVERIFY(!rows[0].lastError.has_value());

        // A new session over the same storage restores the user; the client signs its requests.
        const QString refreshToken = f.session->refreshToken().value_or(QString());
        f.restart();
        f.waitReady();
        QVERIFY(f.session->isSignedIn());
        QCOMPARE(f.session->refreshToken().value_or(QString()), refreshToken);
        QCOMPARE(f.client->pendingCount(), 1);
        const RequestOutcome o = outcomeOf(f.client->getOnlineJson(kPermissions));
        QCOMPARE(int(o.kind), int(Kind::Value));
        QCOMPARE(o.value["userId"].get<qint64>(), 2);
        // The stored access token is still accepted, so the restored session can sign a request
        // without renewing first.
        QCOMPARE(f.backend.count("POST", kRefresh), 0);
    }

    // Goes through the three steps on one client, and so with one device identifier: a login
    // refused for lack of a code, a request for the code, and a login with it. Neither of the
    // first two may leave a user in the session.
    void newDeviceNeedsTheEmailCode()
    {
        ApiTestFixture f;
        RequestOutcome o = outcomeOf(f.client->login(QStringLiteral("verify01"), QStringLiteral("dev-password-4"),
                                                     QStringLiteral("zh-CN")));
        QCOMPARE(int(o.kind), int(Kind::Api));
        QCOMPARE(o.code.value_or(QString()), QStringLiteral("EMAIL_VERIFICATION_REQUIRED"));
        QCOMPARE(o.message, QStringLiteral("新设备登录需要邮箱验证码"));
        QVERIFY(!f.session->user().has_value());
        QVERIFY(!f.storage->contains(SessionController::sessionStorageKey()));

        o = outcomeOf(f.client->requestLoginDeviceCode(QStringLiteral("verify01"), QStringLiteral("dev-password-4"),
                                                       QStringLiteral("zh-CN")));
        QCOMPARE(int(o.kind), int(Kind::Value));
        QCOMPARE(o.value["destination"].get<std::string>(), std::string("v***@dev.invalid"));
        const Json codeBody = f.backend.requests("POST", kDeviceCode).value(0).json();
        QVERIFY(!codeBody.contains("emailCode"));
        QCOMPARE(textOf(codeBody, "deviceId"), f.client->deviceId().value_or(QString()));
        QVERIFY(!f.session->user().has_value());

        // The spaces around the code show that it is trimmed before it is sent, since the backend
        // accepts it.
        o = outcomeOf(f.client->login(QStringLiteral("verify01"), QStringLiteral("dev-password-4"),
                                      QStringLiteral("zh-CN"), QStringLiteral(" %1 ").arg(f.auth.emailCode())));
        QCOMPARE(int(o.kind), int(Kind::Value));
        QVERIFY(f.session->isSignedIn());
        QCOMPARE(f.session->user().value_or(SessionUser()).employeeNo, QStringLiteral("verify01"));
    }

    void refusedOrUnreachableSignIn()
    {
        ApiTestFixture f;
        // This 401 means wrong credentials, not an expired token, and a signed-out client has no
        // refresh token to renew with.
        RequestOutcome o = outcomeOf(
            f.client->login(QStringLiteral("maint01"), QStringLiteral("wrong"), QStringLiteral("zh-CN")));
        QCOMPARE(int(o.kind), int(Kind::Api));
        QCOMPARE(o.status, 401);
        QCOMPARE(o.message, QStringLiteral("工号或密码错误"));
        QCOMPARE(f.backend.count("POST", kRefresh), 0); // an unsigned exchange is not renewed
        QVERIFY(!f.session->user().has_value());

        // With the backend stopped there is no reply at all, so the same call now ends in Network
        // instead of Api.
        f.backend.stop();
        o = outcomeOf(f.client->login(QStringLiteral("maint01"), QStringLiteral("dev-password-2"),
                                      QStringLiteral("zh-CN")));
        QCOMPARE(int(o.kind), int(Kind::Network));
        QVERIFY(!f.client->isOffline()); // sign-in leaves the flag alone when it fails
        QVERIFY(!f.session->user().has_value());
    }

    void signOut_data()
    {
        QTest::addColumn<bool>("backendUp");
        QTest::newRow("online") << true;
        QTest::newRow("backend unreachable") << false;
    }
    // Signing out must succeed locally even if the backend cannot be told: the call returns a
    // value, and the session, its stored copy and the pending count are cleared in both rows.
    void signOut()
    {
        QFETCH(bool, backendUp);
        // A preload started by the sign-in could still be failing against the stopped backend.
        ApiTestFixture f(withoutAutomaticPreload);
        QVERIFY(f.signIn());
        // Has to be read first, because signing out clears it and the logout body is compared with
        // it later.
        const QString refreshToken = f.session->refreshToken().value_or(QString());
        if (!backendUp) f.backend.stop();
        QCOMPARE(int(outcomeOf(f.client->logout()).kind), int(Kind::Value));
        QVERIFY(!f.session->user().has_value());
        QVERIFY(!f.storage->contains(SessionController::sessionStorageKey()));
        QVERIFY(!f.client->isOffline());
        QCOMPARE(f.client->pendingCount(), 0);
        if (backendUp) {
            const Json body = f.backend.requests("POST", kLogout).value(0).json();
            QCOMPARE(keysOf(body), (QStringList{"refreshToken", "deviceId"}));
            QCOMPARE(textOf(body, "refreshToken"), refreshToken);
            QCOMPARE(textOf(body, "deviceId"), f.client->deviceId().value_or(QString()));
        }

        // Nothing is restored afterwards, and signing out again sends nothing.
        if (!backendUp) QVERIFY(f.backend.resume());
        f.restart();
        f.waitReady();
        QVERIFY(!f.session->isSignedIn());
        // Drops the first logout from the journal, so the count of 0 below speaks only of the
        // second one.
        f.backend.clearJournal();
        QCOMPARE(int(outcomeOf(f.client->logout()).kind), int(Kind::Value));
        QCOMPARE(f.backend.count("POST", kLogout), 0);
    }

    // Sign-in, sign-out and restarts over each kind of keychain: the session is stored and
    // restored in a few keychain calls however a missing entry is answered, and nothing comes
    // back after signing out. A keychain that never answers is given up within the time limit:
    // the session then lives in memory for this run only.
    void signInOverEveryKeychain_data()
    {
        QTest::addColumn<Service>("service");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("keepsNothing");
        QTest::newRow("secret service") << Service::SecretService << false << false;
        QTest::newRow("KDE wallet, another error") << Service::KdeWalletError << false << false;
        QTest::newRow("KDE wallet, empty value") << Service::KdeWalletEmpty << false << false;
        QTest::newRow("never answering") << Service::SecretService << true << false;
        // The hardest case to notice: each write claims success, so the storage must find out for
        // itself that nothing was kept and fall back to memory.
        QTest::newRow("writes reported done, nothing kept") << Service::KdeWalletError << false << true;
    }
    void signInOverEveryKeychain()
    {
        QFETCH(Service, service);
        QFETCH(bool, silent);
        QFETCH(bool, keepsNothing);
        // In both cases nothing reaches the keychain entries, so the session is expected to work
        // now and be gone after a restart.
        const bool inMemory = silent || keepsNothing;
        ApiTestFixture f(withoutAutomaticPreload);
        QTemporaryDir dir;
        // Shared by every FakeKeychain built below, so the entries outlive each storage object as
        // they would outlive a process.
        const auto entries = std::make_shared<QHash<QString, QString>>();
        FakeKeychain *keychain = nullptr;
        std::shared_ptr<KeychainSecureStorage> secrets;
        // A new process: a new storage over the same keychain entries.
        const auto restart = [&] {
            // The raw pointer is taken before ownership moves into the storage, and is valid only
            // while that storage lives; each restart replaces both. The call counter starts afresh
            // with the new object, so the limits below apply to a single run. The 100 ms limit
            // keeps the silent keychain from stalling the test.
            auto backend = std::make_unique<FakeKeychain>(service, entries);
            backend->silent = silent;
            backend->keepsNothing = keepsNothing;
            keychain = backend.get();
            secrets = std::make_shared<KeychainSecureStorage>(std::move(backend), dir.filePath(QStringLiteral("removals.json")),
                                                              std::chrono::milliseconds(100));
            f.restart(secrets, withoutAutomaticPreload);
            f.waitReady();
        };
        restart();
        // The session made by the fixture's constructor has been replaced by now, so everything
        // from here on uses the fake keychain.
        QVERIFY(!f.session->isSignedIn());
        QVERIFY(f.signIn());
        QCOMPARE(secrets->fellBackToMemory(), inMemory);
        QVERIFY2(keychain->calls < 60, qPrintable(QString::number(keychain->calls)));

        restart();
        QCOMPARE(f.session->isSignedIn(), !inMemory);
        // Without a kept session the restart has signed the user out, so these rows sign in again
        // to give the logout something to end.
        if (inMemory) QVERIFY(f.signIn());
        QCOMPARE(int(outcomeOf(f.client->logout()).kind), int(Kind::Value));
        QVERIFY(!f.session->isSignedIn());

        restart();
        QVERIFY(!f.session->isSignedIn());
        QVERIFY2(keychain->calls < 60, qPrintable(QString::number(keychain->calls)));
        // Matches by prefix, so an entry whose key merely extends the session key also counts as
        // left over.
        for (auto it = entries->cbegin(); it != entries->cend(); ++it)
            QVERIFY2(!it.key().startsWith(SessionController::sessionStorageKey()), qPrintable(it.key()));
    }

    // A wrong current password gives a 400 and leaves the session alone. A successful change ends
    // the session and removes its stored copy, so the user has to sign in again with the new
    // password.
    void changePassword()
    {
        ApiTestFixture f;
        QVERIFY(f.signIn());
        RequestOutcome o = outcomeOf(f.client->changePassword(QStringLiteral("nope"), QStringLiteral("new-password-9")));
        QCOMPARE(int(o.kind), int(Kind::Api));
        QCOMPARE(o.status, 400);
        QCOMPARE(o.message, QStringLiteral("当前密码不正确"));
        QVERIFY(f.session->isSignedIn());

        o = outcomeOf(f.client->changePassword(QStringLiteral("dev-password-2"), QStringLiteral("new-password-9")));
        QCOMPARE(int(o.kind), int(Kind::Value));
        QCOMPARE(f.backend.count("POST", QStringLiteral("/api/v1/users/change-password")), 2);
        // Both attempts were sent, so the last entry is the successful one.
        const Json body = f.backend.requests("POST", QStringLiteral("/api/v1/users/change-password")).last().json();
        QCOMPARE(keysOf(body), (QStringList{"currentPassword", "newPassword"}));
        QVERIFY(!f.session->isSignedIn());
        QVERIFY(!f.storage->contains(SessionController::sessionStorageKey()));

        // The old password must fail before the new one is tried, which shows that the change took
        // effect on the backend and not only in the client.
        QVERIFY(!f.signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2")));
        QVERIFY(f.signIn(QStringLiteral("maint01"), QStringLiteral("new-password-9")));
    }
};

QTEST_GUILESS_MAIN(TestApiSignIn)
#include "tst_api_sign_in.moc"
