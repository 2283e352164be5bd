/*
 * Tests the session controller over in-memory storage and a clock the tests can set: restoring a
 * stored session, signing in, taking permission snapshots, pinning equipment and signing out. A
 * controller starts restoring when it is built, and the tests wait for ready() before they use it.
 * Most tests go through Fixture, whose storage outlives a single controller, so a second
 * controller stands for the next start of the app. The tables at the end hold how permissions,
 * modules and record access are decided from the super admin flag, the snapshot and the role, and
 * when the changed signal is sent.
 */
#include "core/session/session_controller.h"
#include "support/await_task.h"

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tavik;
using tavik::test::awaitTask;

namespace {

const QString kSessionKey = QStringLiteral("tavik.auth.session.v1");

// Secure storage whose writes fail, to see what callers get back.
class FailingWriteStorage final : public SecureStorage {
public:
    // Reads and removals go through to the inner storage, which stays empty because write() throws
    // before reaching it.
    QCoro::Task<std::optional<QString>> read(QString key) override { return inner.read(key); }
    QCoro::Task<> write(QString, QString) override
    {
        throw SecureStorageError("keychain locked");
        // Never reached, but it makes the function a coroutine: the error then travels in the task
        // and is thrown when the task is awaited, not at the call.
        co_return;
    }
    QCoro::Task<> remove(QString key) override { return inner.remove(key); }
    InMemorySecureStorage inner;
};

// Secure storage that cannot be read (a locked keychain); writes and removals work.
class FailingReadStorage final : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw SecureStorageError("keychain locked");
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override { return inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { return inner.remove(key); }
    // Public so that a test can put in and look at stored values directly, past the read() that
    // fails.
    InMemorySecureStorage inner;
};

Json userJson(qint64 id, const QString &role = "EMPLOYEE", bool superAdmin = false)
{
    Json user = Json::object();
    user["id"] = id;
    // The site id follows from the user id: user 7 has site 37, which labelsAreasAndCompany()
    // expects.
    user["siteId"] = 30 + id;
    user["employeeNo"] = "E" + std::to_string(id);
    user["displayName"] = "用户";
    user["role"] = toStd(role);
    user["superAdmin"] = superAdmin;
    return user;
}

Json loginReply(qint64 id, const QString &role = "EMPLOYEE", bool superAdmin = false)
{
    Json reply = Json::object();
    reply["user"] = userJson(id, role, superAdmin);
    // Both tokens carry the user id, so a check on a token also shows whose sign-in it came from.
    reply["accessToken"] = "access-" + std::to_string(id);
    reply["refreshToken"] = "refresh-" + std::to_string(id);
    reply["accessExpiresAt"] = "2030-01-01T00:00:00Z";
    // The fraction is there for the restore test, which checks that the 250 milliseconds survive
    // storage.
    reply["refreshExpiresAt"] = "2030-02-01T00:00:00.250Z";
    return reply;
}

// A snapshot of `userId`; the fake clock stands in November 2023.
Json snapshotJson(qint64 userId, bool expired = false, bool superAdmin = false)
{
    Json s = parseJson(QByteArray(R"({
        "userId": 0, "companyName": "  北矿集团 ", "permissionVersion": 4,
        "issuedAt": "2023-11-01T00:00:00Z", "expiresAt": "2030-01-01T00:00:00Z", "snapshotHash": "hash-1",
        "superAdmin": false, "roles": [{"name": "班组长"}, {"name": "仓管"}], "modules": [{"code": "HOME"}],
        "permissions": [
            {"code": "equipment.archive.edit"},
            {"code": "warehouse.order.edit_all", "dataScopes": ["SELF"]},
            {"code": "procurement.request.edit_all", "dataScopes": ["TEAM"], "dataScopeTargetIds": [9]}
        ],
        "dataAreas": [{"siteId": 5, "siteName": "一矿"}]})"));
    // The 0 in the text is only a filler; the id must match the signed-in user or the controller
    // refuses the snapshot.
    s["userId"] = userId;
    s["superAdmin"] = superAdmin;
    if (expired) s["expiresAt"] = "2023-11-13T00:00:00Z"; // the day before the clock's "now"
    return s;
}

// Holds what lies outside a controller. Each make() gives a new controller on the same storage, so
// what an earlier one stored is what a later one restores.
struct Fixture {
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    std::unique_ptr<SessionController> make()
    {
        auto session = std::make_unique<SessionController>(storage, clock);
        // The returned controller has finished restoring. Tests that need to see the restore
        // itself build the controller by hand.
        awaitTask(session->ready());
        return session;
    }

    // Reads the storage afresh at each call, so it shows what was really written and not what the
    // controller holds in memory.
    Json stored() const { return parseJson(storage->peek(kSessionKey).value_or(QString()).toUtf8()); }
};

// snapshot: "none", "valid", "expired" or "super" (a valid snapshot that marks the user super).
std::unique_ptr<SessionController> signedIn(Fixture &f, const QString &role, bool superAdmin, const QString &snapshot)
{
    // The user is always 7. The superAdmin argument goes into the login reply, while "super" sets
    // the flag inside the snapshot; the two are separate, and the tables below give them different
    // effects.
    auto session = f.make();
    awaitTask(session->establishFromJson(loginReply(7, role, superAdmin)));
    // With "none" the session has no snapshot at all, which leaves the decision to the role.
    if (snapshot != "none")
        awaitTask(session->updatePermissionSnapshot(snapshotJson(7, snapshot == "expired", snapshot == "super")));
    return session;
}

} // namespace

class TestSessionController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restoreWithoutStoredSessionNotifiesOnce()
    {
        Fixture f;
        // make() would already wait for the restore; here the spy must be connected before the
        // restore ends, or its signal would be missed.
        SessionController session(f.storage, f.clock);
        QSignalSpy spy(&session, &SessionController::changed);
        QVERIFY(session.isRestoring());
        // Several callers wait for the same restore.
        QCoro::Task<> first = session.ready();
        QCoro::Task<> second = session.ready();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        // Waiting again after the restore has ended must return and not start another restore.
        awaitTask(session.ready());
        QVERIFY(!session.isRestoring());
        QVERIFY(!session.isSignedIn());
        QVERIFY(!session.user());
        // Three waits, one restore, one signal; it is sent even though nothing was found, because
        // isRestoring() changed.
        QCOMPARE(spy.count(), 1);
    }

    void controllerGoneBeforeRestoreEnds()
    {
        Fixture f;
        // Anything stored will do to give the restore something to read; a session without a user
        // would be deleted if the restore went through.
        f.storage->put(kSessionKey, "{}");
        { SessionController session(f.storage, f.clock); }
        QTest::qWait(5); // the pending restore step must not touch the freed controller
        // The value is still there, so the abandoned restore did not go on to delete it.
        QCOMPARE(f.storage->peek(kSessionKey), std::optional<QString>("{}"));
    }

    void storedSessionRestoresIntoANewController()
    {
        Fixture f;
        {
            // The inner scope destroys the first controller, so all that the second one knows must
            // come from storage.
            auto session = f.make();
            awaitTask(session->establishFromJson(loginReply(7, "MANAGER")));
            awaitTask(session->updatePermissionSnapshot(snapshotJson(7)));
            awaitTask(session->togglePinnedEquipment(12));
            awaitTask(session->togglePinnedEquipment(4));
        }
        // Collects the stored keys in the order they were written; the lambda is called at once so
        // that the list can be const.
        const QStringList keys = [&] {
            QStringList out;
            const Json stored = f.stored();
            for (auto it = stored.begin(); it != stored.end(); ++it) out << toQString(it.key());
            return out;
        }();
        // The order is part of the check, and it is not alphabetical, so the JSON object has to
        // keep the order of insertion.
        QCOMPARE(keys, QStringList({"user", "accessToken", "refreshToken", "accessExpiresAt", "refreshExpiresAt",
                                    "permissionSnapshot"}));
        // Pins lie under a key of their own that ends in the user id, apart from the session. They
        // are written sorted: 12 was pinned before 4.
        QCOMPARE(f.storage->peek("tavik.equipment.pinned.v1.user.7"), std::optional<QString>("[4,12]"));

        auto restored = f.make();
        QVERIFY(restored->isSignedIn());
        // value_or gives an empty user if there is none, so a failed restore shows as a failed
        // comparison and not as an exception.
        QCOMPARE(restored->user().value_or(SessionUser()).employeeNo, QStringLiteral("E7"));
        QCOMPARE(restored->role(), AppRole::manager);
        QCOMPARE(restored->accessToken(), std::optional<QString>("access-7"));
        QCOMPARE(restored->refreshToken(), std::optional<QString>("refresh-7"));
        QCOMPARE(restored->accessExpiresAt()->toMSecsSinceEpoch(),
                 QDateTime::fromString("2030-01-01T00:00:00Z", Qt::ISODate).toMSecsSinceEpoch());
        // The remainder of dividing by 1000 leaves the milliseconds, 250 as in loginReply().
        QCOMPARE(restored->refreshExpiresAt()->toMSecsSinceEpoch() % 1000, 250);
        QVERIFY(restored->hasValidPermissionSnapshot());
        QCOMPARE(restored->permissionSnapshot().value_or(SessionPermissionSnapshot()).snapshotHash, QStringLiteral("hash-1"));
        // Target ids are kept per permission code; only this one was sent with any.
        QCOMPARE(restored->permissionSnapshot().value_or(SessionPermissionSnapshot()).dataScopeTargetIds.value("procurement.request.edit_all"),
                 QList<qint64>({9}));
        QCOMPARE(restored->pinnedEquipmentIds(), QSet<qint64>({4, 12}));
    }

    void storedSnapshotOfAnotherUserIsIgnored()
    {
        Fixture f;
        Json stored = Json::object();
        stored["user"] = userJson(7);
        stored["accessToken"] = "a";
        stored["refreshToken"] = "r";
        // A null expiry is allowed and reads as unknown.
        stored["accessExpiresAt"] = nullptr;
        stored["refreshExpiresAt"] = nullptr;
        // User 7 with a snapshot of user 8: only the snapshot is dropped, and the sign-in itself
        // stays.
        stored["permissionSnapshot"] = snapshotJson(8);
        const QString text = toQString(dumpJson(stored));
        f.storage->put(kSessionKey, text);

        auto session = f.make();
        QVERIFY(session->isSignedIn());
        QCOMPARE(session->userId(), qint64(7));
        QVERIFY(!session->permissionSnapshot());
        QVERIFY(!session->accessExpiresAt());
        // Not written back until the next write of the session.
        QCOMPARE(f.storage->peek(kSessionKey), std::optional<QString>(text));
    }

    void unreadableStoredSessionIsDeleted_data()
    {
        QTest::addColumn<QString>("stored");
        // The rows run from text that does not parse to a snapshot with nothing but a user id. The
        // outcome is the same for each: signed out, and the key removed.
        QTest::newRow("not JSON") << "{oops";
        QTest::newRow("not an object") << "[1]";
        QTest::newRow("no user") << R"({"accessToken": "a", "refreshToken": "r"})";
        QTest::newRow("user id as text") << R"({"user": {"id": "7", "siteId": 1, "employeeNo": "E", "displayName": "D", "role": "ADMIN"}, "refreshToken": "r"})";
        QTest::newRow("token as number") << R"({"user": {"id": 7, "siteId": 1, "employeeNo": "E", "displayName": "D", "role": "ADMIN"}, "refreshToken": 5})";
        QTest::newRow("bad date") << R"({"user": {"id": 7, "siteId": 1, "employeeNo": "E", "displayName": "D", "role": "ADMIN"}, "refreshToken": "r", "accessExpiresAt": "tomorrow"})";
        QTest::newRow("malformed snapshot") << R"({"user": {"id": 7, "siteId": 1, "employeeNo": "E", "displayName": "D", "role": "ADMIN"}, "refreshToken": "r", "permissionSnapshot": {"userId": 7}})";
    }
    void unreadableStoredSessionIsDeleted()
    {
        QFETCH(QString, stored);
        Fixture f;
        f.storage->put(kSessionKey, stored);
        SessionController session(f.storage, f.clock);
        // Connected before ready() is awaited, as the one signal is sent while the restore runs.
        QSignalSpy spy(&session, &SessionController::changed);
        awaitTask(session.ready());
        QCOMPARE(spy.count(), 1);
        QVERIFY(!session.isRestoring());
        QVERIFY(!session.user());
        QVERIFY(!session.refreshToken());
        // Here the storage answered and its content was bad, so it is removed. When the storage
        // itself fails, the next test wants the content kept.
        QVERIFY(!f.storage->contains(kSessionKey));
    }

    void unreadableStorageKeepsTheStoredSession()
    {
        auto storage = std::make_shared<FailingReadStorage>();
        // Put straight into the inner storage, and complete enough to be a plausible session, so
        // the check below is about the failed read alone.
        const QString stored = QString::fromUtf8(dumpJsonBytes(
            Json{{"user", userJson(7)}, {"accessToken", "a"}, {"refreshToken", "r"}}));
        storage->inner.put(kSessionKey, stored);
        SessionController session(storage, std::make_shared<FakeClock>());
        // The wait ends normally: a keychain that cannot be read means signed out and is not
        // thrown at those who wait for ready().
        awaitTask(session.ready());
        QVERIFY(!session.isRestoring());
        QVERIFY(!session.isSignedIn());
        // The keychain may answer at the next start: what it holds is still there.
        QCOMPARE(storage->inner.peek(kSessionKey), std::optional<QString>(stored));
    }

    void pinnedEquipmentRestore_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<bool>("keyKept");
        // 0 and -2 are not valid ids, "8" is text and null is nothing, so they are left out; 5.9
        // is cut to 5, and the second 3 merges with the first.
        QTest::newRow("numbers") << "[3, 0, -2, 5.9, \"8\", null, 3]" << QList<qint64>({3, 5}) << true;
        QTest::newRow("empty list") << "[]" << QList<qint64>() << true;
        // Content that is not a list is deleted with its key, while a list with some bad entries
        // keeps the key.
        QTest::newRow("not a list") << R"({"3": true})" << QList<qint64>() << false;
        QTest::newRow("not JSON") << "[3," << QList<qint64>() << false;
    }
    void pinnedEquipmentRestore()
    {
        QFETCH(QString, stored);
        QFETCH(QList<qint64>, expected);
        QFETCH(bool, keyKept);
        Fixture f;
        f.storage->put("tavik.equipment.pinned.v1.user.7", stored);
        auto session = f.make();
        // Pins belong to a user, so they are loaded at sign-in; nobody is signed in after make()
        // here.
        awaitTask(session->establishFromJson(loginReply(7)));
        // Compared as sets, because the order of pins has no meaning in memory.
        QCOMPARE(session->pinnedEquipmentIds(), QSet<qint64>(expected.begin(), expected.end()));
        QCOMPARE(f.storage->contains("tavik.equipment.pinned.v1.user.7"), keyKept);
        for (qint64 id : expected) QVERIFY(session->isEquipmentPinned(id));
    }

    void establishKeepsTheSnapshotOnlyForTheSameUser()
    {
        Fixture f;
        auto session = f.make();
        QSignalSpy spy(session.get(), &SessionController::changed);
        awaitTask(session->establishFromJson(loginReply(7)));
        awaitTask(session->updatePermissionSnapshot(snapshotJson(7)));
        // One signal for the sign-in and one for the first snapshot.
        QCOMPARE(spy.count(), 2);

        // Token renewal of the same user.
        Json renewal = loginReply(7);
        renewal["accessToken"] = "access-7b";
        awaitTask(session->establishFromJson(renewal));
        QCOMPARE(spy.count(), 3);
        // Same user id, so the snapshot outlives the new tokens and need not be fetched again.
        QVERIFY(session->permissionSnapshot());
        QCOMPARE(session->accessToken(), std::optional<QString>("access-7b"));
        QVERIFY(f.stored()["permissionSnapshot"].is_object());

        // Another user signs in without a sign-out between: rights of user 7 must not pass to user
        // 8.
        awaitTask(session->establishFromJson(loginReply(8)));
        QVERIFY(!session->permissionSnapshot());
        QCOMPARE(session->userId(), qint64(8));
        // The dropped snapshot is stored as null, so a later restore cannot bring the old one
        // back.
        QVERIFY(f.stored()["permissionSnapshot"].is_null());
        QCOMPARE(f.stored()["user"]["id"].get<qint64>(), qint64(8));
    }

    void malformedReplyChangesNothing_data()
    {
        QTest::addColumn<QString>("missing");
        // Each row names the one member that is taken out of an otherwise good reply.
        QTest::newRow("user") << "user";
        QTest::newRow("access token") << "accessToken";
        QTest::newRow("refresh token") << "refreshToken";
        QTest::newRow("access expiry") << "accessExpiresAt";
        QTest::newRow("refresh expiry") << "refreshExpiresAt";
    }
    void malformedReplyChangesNothing()
    {
        QFETCH(QString, missing);
        Fixture f;
        auto session = f.make();
        awaitTask(session->establishFromJson(loginReply(7)));
        awaitTask(session->updatePermissionSnapshot(snapshotJson(7)));
        // The exact stored text, so that even a rewrite with other content would show.
        const QString before = f.storage->peek(kSessionKey).value();
        QSignalSpy spy(session.get(), &SessionController::changed);

        // The reply is for user 8 while 7 is signed in, so a reply applied halfway would show in
        // the user id.
        Json reply = loginReply(8);
        reply.erase(toStd(missing));
        // The whole reply has to be parsed before anything is changed; otherwise the checks below
        // would find a mix of two sign-ins.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, awaitTask(session->establishFromJson(reply)));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(session->userId(), qint64(7));
        QVERIFY(session->permissionSnapshot());
        QCOMPARE(f.storage->peek(kSessionKey), std::optional<QString>(before));
    }

    void snapshotOfAnotherUserIsRefused()
    {
        Fixture f;
        auto session = f.make();
        QSignalSpy spy(session.get(), &SessionController::changed);
        // try and catch in place of the macro used elsewhere, because the message has to be
        // compared too. QFAIL leaves the test if nothing is thrown.
        try {
            // With nobody signed in there is no user to match, and the error is the same as for a
            // wrong user.
            awaitTask(session->updatePermissionSnapshot(snapshotJson(7)));
            QFAIL("accepted without a user");
        } catch (const SessionStateError &e) {
            QCOMPARE(e.message(), QStringLiteral("权限快照与当前工号不一致"));
        }
        awaitTask(session->establishFromJson(loginReply(7)));
        awaitTask(session->updatePermissionSnapshot(snapshotJson(7)));
        // Drops the signals of the sign-in and the accepted snapshot, so the count below is for
        // the refused one alone.
        spy.clear();
        try {
            awaitTask(session->updatePermissionSnapshot(snapshotJson(8)));
            QFAIL("accepted another user's snapshot");
        } catch (const SessionStateError &e) {
            QCOMPARE(e.message(), QStringLiteral("权限快照与当前工号不一致"));
        }
        QCOMPARE(session->permissionSnapshot().value_or(SessionPermissionSnapshot()).userId, qint64(7));
        QCOMPARE(spy.count(), 0);
        // The user id matches, but the other members are missing, so this is a parse error and not
        // a state error.
        QVERIFY_THROWS_EXCEPTION(JsonParseError,
                                 awaitTask(session->updatePermissionSnapshot(Json::parse(R"({"userId": 7})"))));
    }

    // A refresh that brings the same rights with newer times is kept and stored but announces
    // nothing; anything the session answers differently is announced.
    void snapshotRefreshAnnouncesRealChangesOnly_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("announced");
        QTest::newRow("same rights, newer times and hash") << "valid" << "" << false;
        // From no snapshot to one: rights now come from the snapshot and no longer from the role.
        QTest::newRow("first snapshot after sign-in") << "none" << "" << true;
        // The listed rights are the same, but the session goes from an expired snapshot to a valid
        // one, which changes what it answers.
        QTest::newRow("an expired one renewed") << "expired" << "" << true;
        QTest::newRow("a key more") << "valid" << "key" << true;
        QTest::newRow("another data scope") << "valid" << "scope" << true;
        QTest::newRow("another data area") << "valid" << "area" << true;
        QTest::newRow("another company name") << "valid" << "company" << true;
        QTest::newRow("a role name less") << "valid" << "role" << true;
    }
    void snapshotRefreshAnnouncesRealChangesOnly()
    {
        QFETCH(QString, before);
        QFETCH(QString, change);
        QFETCH(bool, announced);
        Fixture f;
        // "before" is passed on as the snapshot kind, so "none" starts without one and "expired"
        // with one that has run out.
        auto session = signedIn(f, "EMPLOYEE", false, before);
        Json next = snapshotJson(7);
        // Times and hash differ in each row, so they alone cannot be the cause of a signal.
        next["issuedAt"] = "2023-11-14T08:00:00Z";
        next["expiresAt"] = "2030-06-01T00:00:00Z";
        next["snapshotHash"] = "hash-2";
        if (change == "key") next["permissions"].push_back(Json{{"code", "hse.view"}});
        // Index 1 is warehouse.order.edit_all, whose scope goes from SELF to SITE.
        if (change == "scope") next["permissions"][1]["dataScopes"] = Json::array({"SITE"});
        if (change == "area") next["dataAreas"][0]["siteName"] = "二矿";
        if (change == "company") next["companyName"] = "南矿集团";
        // Leaves one of the two role names, which changes the role label.
        if (change == "role") next["roles"] = Json::array({Json{{"name", "班组长"}}});
        // Connected after signedIn(), so the signals of the sign-in and of the first snapshot are
        // not counted.
        QSignalSpy spy(session.get(), &SessionController::changed);
        awaitTask(session->updatePermissionSnapshot(next));
        QCOMPARE(spy.count(), announced ? 1 : 0);
        // Either way the newer snapshot is held and stored.
        QCOMPARE(session->permissionSnapshot()->snapshotHash, QStringLiteral("hash-2"));
        // Checked in storage as well: a silent refresh that was not written would bring back the
        // older snapshot at the next start.
        QVERIFY(f.stored()["permissionSnapshot"]["snapshotHash"] == "hash-2");
        QCOMPARE(session->permissionSnapshot()->expiresAt, QDateTime(QDate(2030, 6, 1), QTime(0, 0), Qt::UTC));
    }

    void clearKeepsPinsForTheNextSignIn()
    {
        Fixture f;
        auto session = f.make();
        awaitTask(session->togglePinnedEquipment(5)); // nobody signed in: nothing happens
        // Without a user there is no key to store pins under, so nothing may be written.
        QCOMPARE(f.storage->size(), 0);

        awaitTask(session->establishFromJson(loginReply(7)));
        awaitTask(session->togglePinnedEquipment(5));
        awaitTask(session->togglePinnedEquipment(2));
        // The second toggle of 5 takes it out again, which leaves only 2.
        awaitTask(session->togglePinnedEquipment(5));
        QCOMPARE(session->pinnedEquipmentIds(), QSet<qint64>({2}));
        // Gives clear() a count to reset, seen below as draftItemCount() being 0.
        session->setProcurementCartCount(3);

        QSignalSpy spy(session.get(), &SessionController::changed);
        awaitTask(session->clear());
        // Many values are reset, but listeners hear of it once.
        QCOMPARE(spy.count(), 1);
        QVERIFY(!session->isSignedIn());
        QVERIFY(!session->user() && !session->accessToken() && !session->accessExpiresAt());
        QVERIFY(!session->permissionSnapshot());
        QVERIFY(session->pinnedEquipmentIds().isEmpty());
        QCOMPARE(session->draftItemCount(), 0);
        QVERIFY(!f.storage->contains(kSessionKey));
        // Only the copy in memory is emptied. The stored list stays, which is how the pin on 2
        // comes back at the next sign-in.
        QCOMPARE(f.storage->peek("tavik.equipment.pinned.v1.user.7"), std::optional<QString>("[2]"));

        awaitTask(session->establishFromJson(loginReply(7)));
        QVERIFY(session->isEquipmentPinned(2));
    }

    void procurementCounterNotifiesOnChangeOnly()
    {
        Fixture f;
        auto session = f.make();
        QSignalSpy spy(session.get(), &SessionController::changed);
        // The count starts at 0, so this sets the same value and must stay silent.
        session->setProcurementCartCount(0);
        QCOMPARE(spy.count(), 0);
        session->setProcurementCartCount(2);
        session->setProcurementCartCount(2);
        QCOMPARE(spy.count(), 1);
        // Adds one to the count set before: 2 becomes 3, with one more signal.
        session->addProcurementItem();
        QCOMPARE(session->draftItemCount(), 3);
        QCOMPARE(spy.count(), 2);
    }

    void storageFailureReachesTheCallerAfterTheChange()
    {
        // Only writes fail; the restore reads an empty storage and ends as usual, signed out.
        auto storage = std::make_shared<FailingWriteStorage>();
        SessionController session(storage, std::make_shared<FakeClock>());
        awaitTask(session.ready());
        QSignalSpy spy(&session, &SessionController::changed);
        // The session changes in memory and announces it before the write is tried. A caller that
        // catches this error must not take the sign-in as undone.
        QVERIFY_THROWS_EXCEPTION(SecureStorageError, awaitTask(session.establishFromJson(loginReply(7))));
        QVERIFY(session.isSignedIn());
        QCOMPARE(spy.count(), 1);
        // Pinning keeps the same order: the pin is set and announced, and then the failed write
        // reaches the caller.
        QVERIFY_THROWS_EXCEPTION(SecureStorageError, awaitTask(session.togglePinnedEquipment(3)));
        QVERIFY(session.isEquipmentPinned(3));
        QCOMPARE(spy.count(), 2);
    }

    void hasPermission_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("expected");
        // Fixes the column order in one place and turns the literals into the QString columns
        // declared above.
        const auto row = [](const char *name, const char *role, bool super, const char *snap, const char *code, bool ok) {
            QTest::newRow(name) << QString(role) << super << QString(snap) << QString(code) << ok;
        };
        // The flag from the login reply is enough by itself; the next row shows that a snapshot
        // without the code does not take it away.
        row("super admin without snapshot", "EMPLOYEE", true, "none", "system.user.manage", true);
        row("super admin beats snapshot", "EMPLOYEE", true, "valid", "system.user.manage", true);
        row("valid snapshot grants", "EMPLOYEE", false, "valid", "equipment.archive.edit", true);
        row("valid snapshot withholds a role grant", "EMPLOYEE", false, "valid", "equipment.alias.add", false);
        // Once a snapshot is held, a code it does not list is refused, even for ADMIN; the role is
        // not asked as a second source.
        row("valid snapshot outranks admin role", "ADMIN", false, "valid", "system.user.manage", false);
        // Expiry does not hand the decision back to the role: the old snapshot goes on granting
        // and withholding.
        row("expired snapshot still answers", "EMPLOYEE", false, "expired", "equipment.archive.edit", true);
        row("expired snapshot still withholds", "EMPLOYEE", false, "expired", "equipment.alias.add", false);
        // The login flag is false here; the flag inside the snapshot grants a code its own list
        // lacks.
        row("snapshot super flag", "EMPLOYEE", false, "super", "system.user.manage", true);
        // From here on there is no snapshot, so the rows check the rights built in for each role.
        row("admin", "ADMIN", false, "none", "warehouse.order.execute", true);
        // Roles do not simply add up: DATA_CLERK is refused the archive edit that EMPLOYEE is
        // granted further down.
        row("data clerk lacks archive edit", "DATA_CLERK", false, "none", "equipment.archive.edit", false);
        row("data clerk own list", "DATA_CLERK", false, "none", "hr.payroll.view_self", true);
        row("data clerk no claim", "DATA_CLERK", false, "none", "maintenance.order.claim", false);
        row("maintenance worker claims", "MAINTENANCE_WORKER", false, "none", "maintenance.order.claim", true);
        // Claiming is for the worker, not for those above: MANAGER is refused what
        // MAINTENANCE_WORKER may do.
        row("manager cannot claim", "MANAGER", false, "none", "maintenance.order.claim", false);
        row("keeper executes", "WAREHOUSE_KEEPER", false, "none", "warehouse.order.execute", true);
        // Executing and approving warehouse orders are kept apart: the keeper may do the first
        // only and the manager the second only.
        row("manager cannot execute", "MANAGER", false, "none", "warehouse.order.execute", false);
        row("manager approves", "MANAGER", false, "none", "warehouse.order.approve", true);
        row("keeper cannot approve", "WAREHOUSE_KEEPER", false, "none", "warehouse.order.approve", false);
        row("purchaser sees prices", "PURCHASER", false, "none", "procurement.price.view", true);
        row("employee no prices", "EMPLOYEE", false, "none", "procurement.price.view", false);
        row("logistics task", "LOGISTICS_WORKER", false, "none", "logistics.task.view", true);
        row("manager no logistics task", "MANAGER", false, "none", "logistics.task.view", false);
        row("manager manages", "MANAGER", false, "none", "maintenance.automation.manage", true);
        row("employee view_all", "EMPLOYEE", false, "none", "home.dashboard.view_all", false);
        row("manager deletes images", "MANAGER", false, "none", "equipment.image.delete", true);
        row("employee cannot delete manuals", "EMPLOYEE", false, "none", "equipment.manual.delete", false);
        row("employee edits archive", "EMPLOYEE", false, "none", "equipment.archive.edit", true);
        // Role names are compared with case. "manager" is not recognised and gets the rights of an
        // employee, so it is refused the approval that MANAGER has.
        row("lower-case role is employee", "manager", false, "none", "warehouse.order.approve", false);
    }
    void hasPermission()
    {
        QFETCH(QString, role);
        QFETCH(bool, superAdmin);
        QFETCH(QString, snapshot);
        QFETCH(QString, code);
        QFETCH(bool, expected);
        Fixture f;
        // The four arguments of signedIn() cover the sources a permission can come from; the code
        // is then asked once.
        auto session = signedIn(f, role, superAdmin, snapshot);
        QCOMPARE(session->hasPermission(code), expected);
    }

    void singlePermissionGetters()
    {
        Fixture f;
        auto manager = signedIn(f, "MANAGER", false, "none");
        // Without a snapshot the getters answer from the role, so this also checks which
        // permissions a MANAGER has built in.
        QVERIFY(manager->canManageEquipment() && manager->canManageEquipmentMasterData());
        QVERIFY(manager->canDeleteEquipmentImages() && manager->canDeleteEquipmentManuals());
        QVERIFY(manager->canViewAllDashboards() && manager->canManageAutomation());
        QVERIFY(manager->canAddEquipmentAliases() && manager->canAddEquipmentImages() && manager->canAddEquipmentManuals());
        QVERIFY(manager->canRequestArchive() && manager->canViewMaintenanceAutomation());
        QVERIFY(!manager->isMaintenanceWorker());
        // A second fixture, because a controller made on the first one's storage would begin by
        // restoring the manager's session.
        Fixture g;
        auto worker = signedIn(g, "MAINTENANCE_WORKER", false, "none");
        QVERIFY(worker->isMaintenanceWorker());
        QVERIFY(!worker->canManageEquipmentMasterData() && !worker->canDeleteEquipmentImages());
    }

    void hasModule_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("expected");
        const auto row = [](const char *name, const char *role, bool super, const char *snap, const char *code, bool ok) {
            QTest::newRow(name) << QString(role) << super << QString(snap) << QString(code) << ok;
        };
        // The snapshot lists only HOME, yet the login flag opens SYSTEM.
        row("super admin", "EMPLOYEE", true, "valid", "SYSTEM", true);
        row("snapshot has", "EMPLOYEE", false, "valid", "HOME", true);
        // An expired snapshot still decides on modules too, so ADMIN is refused EQUIPMENT, which
        // the snapshot does not list.
        row("snapshot lacks", "ADMIN", false, "expired", "EQUIPMENT", false);
        // ADMIN does not include every module: plant and mine data are refused, while DATA_CLERK
        // below has plant data.
        row("admin lacks plant data", "ADMIN", false, "none", "PLANT_DATA", false);
        row("admin lacks mine data", "ADMIN", false, "none", "MINE_DATA", false);
        row("admin system", "ADMIN", false, "none", "SYSTEM", true);
        row("clerk plant data", "DATA_CLERK", false, "none", "PLANT_DATA", true);
        row("clerk no system", "DATA_CLERK", false, "none", "SYSTEM", false);
        row("manager report", "MANAGER", false, "none", "REPORT", true);
        row("employee no approval", "EMPLOYEE", false, "none", "APPROVAL", false);
        row("employee home", "EMPLOYEE", false, "none", "WORKFEED", true);
        // A code that no role knows is refused, even for ADMIN.
        row("unknown module", "ADMIN", false, "none", "FLEET", false);
    }
    void hasModule()
    {
        QFETCH(QString, role);
        QFETCH(bool, superAdmin);
        QFETCH(QString, snapshot);
        QFETCH(QString, code);
        QFETCH(bool, expected);
        Fixture f;
        auto session = signedIn(f, role, superAdmin, snapshot);
        QCOMPARE(session->hasModule(code), expected);
    }

    void canAccessOwnedRecord_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("expected");
        const auto row = [](const char *name, const char *role, bool super, const char *snap, const char *code,
                            bool own, bool ok) {
            QTest::newRow(name) << QString(role) << super << QString(snap) << QString(code) << own << ok;
        };
        // The login flag comes first here as well, ahead of scope and owner.
        row("super admin, other's record", "EMPLOYEE", true, "valid", "warehouse.order.edit_all", false, true);
        row("SELF scope, own", "EMPLOYEE", false, "valid", "warehouse.order.edit_all", true, true);
        // The permission is granted, but SELF limits it to the user's own records.
        row("SELF scope, other's", "EMPLOYEE", false, "valid", "warehouse.order.edit_all", false, false);
        // Owner 99 is let through although the only target id sent with the scope is 9, so the
        // target ids do not decide here.
        row("TEAM scope, other's", "EMPLOYEE", false, "valid", "procurement.request.edit_all", false, true);
        // A valid snapshot needs a scope as well as the code: a permission sent without scopes
        // opens no record, not even the user's own.
        row("no scopes, own", "EMPLOYEE", false, "valid", "equipment.archive.edit", true, false);
        row("code not granted, own", "EMPLOYEE", false, "valid", "maintenance.order.edit_all", true, false);
        // Differs from hasPermission(), where the flag inside the snapshot grants any code tried
        // above.
        row("snapshot super flag not consulted", "EMPLOYEE", false, "super", "maintenance.order.edit_all", true, false);
        // After expiry the scopes no longer count; what remains is the permission together with
        // being the owner.
        row("expired: permission and own", "EMPLOYEE", false, "expired", "warehouse.order.edit_all", true, true);
        // The same code and owner were accepted while the snapshot was valid. Once it has expired,
        // a record of someone else is refused.
        row("expired: TEAM scope ignored", "EMPLOYEE", false, "expired", "procurement.request.edit_all", false, false);
        row("expired: not granted", "EMPLOYEE", false, "expired", "maintenance.order.edit_all", true, false);
        row("roles: own", "EMPLOYEE", false, "none", "warehouse.order.edit_all", true, true);
        // By role alone nobody but a super admin gets past ownership in these rows, not even
        // ADMIN.
        row("roles: other's", "ADMIN", false, "none", "warehouse.order.edit_all", false, false);
        // Owning the record does not help when the role lacks the permission.
        row("roles: not permitted", "DATA_CLERK", false, "none", "warehouse.order.edit_all", true, false);
    }
    void canAccessOwnedRecord()
    {
        QFETCH(QString, role);
        QFETCH(bool, superAdmin);
        QFETCH(QString, snapshot);
        QFETCH(QString, code);
        QFETCH(bool, own);
        QFETCH(bool, expected);
        Fixture f;
        auto session = signedIn(f, role, superAdmin, snapshot);
        // The signed-in user is 7, so 7 means an own record and 99 that of someone else.
        QCOMPARE(session->canAccessOwnedRecord(code, own ? 7 : 99), expected);
    }

    void labelsAreasAndCompany()
    {
        Fixture f;
        auto session = f.make();
        // Nobody is signed in yet: no areas, no permissions, and the client's own word in place of
        // a company name.
        QVERIFY(session->dataAreas().isEmpty());
        QVERIFY(!session->hasPermission("equipment.archive.edit"));
        QCOMPARE(session->companyName(), QStringLiteral("企业"));
        QVERIFY(!session->companyNameIsName());

        // The client's own words are interface texts; the backend's names are shown as sent.
        awaitTask(session->establishFromJson(loginReply(7, "WAREHOUSE_KEEPER")));
        QCOMPARE(session->effectiveRoleLabel(), QStringLiteral("仓库人员"));
        QVERIFY(!session->effectiveRoleLabelIsName());
        // Without a snapshot the only area is the user's own site, 37, under a general label;
        // isNamed() tells that label from a real site name.
        QCOMPARE(session->dataAreas(), QList<SessionDataArea>({{37, "当前区域"}}));
        QVERIFY(!session->dataAreas().first().isNamed());
        QVERIFY(!session->hasValidPermissionSnapshot());

        awaitTask(session->updatePermissionSnapshot(snapshotJson(7)));
        // The role names of the snapshot replace the label of the role, joined in the order they
        // were sent.
        QCOMPARE(session->effectiveRoleLabel(), QStringLiteral("班组长 / 仓管"));
        QVERIFY(session->effectiveRoleLabelIsName());
        // The snapshot sends this name with spaces around it, which are trimmed.
        QCOMPARE(session->companyName(), QStringLiteral("北矿集团"));
        QVERIFY(session->companyNameIsName());
        QCOMPARE(session->dataAreas(), QList<SessionDataArea>({{5, "一矿"}}));
        QVERIFY(session->dataAreas().first().isNamed());
        QVERIFY(session->hasValidPermissionSnapshot());
        // Set to the very instant of expiresAt: the snapshot is valid only before that time, so it
        // has already run out here.
        f.clock->setMillis(QDateTime::fromString("2030-01-01T00:00:00Z", Qt::ISODate).toMSecsSinceEpoch());
        QVERIFY(!session->hasValidPermissionSnapshot());

        // The clock still stands at the expiry time, so this snapshot is accepted and held
        // although it is no longer valid.
        Json bare = snapshotJson(7);
        // Spaces and a tab count as no name, so the general word is shown again and
        // companyNameIsName() turns false.
        bare["companyName"] = " \t ";
        bare["roles"] = Json::array();
        bare["dataAreas"] = Json::array();
        awaitTask(session->updatePermissionSnapshot(bare));
        QCOMPARE(session->companyName(), QStringLiteral("企业"));
        QVERIFY(!session->companyNameIsName());
        // With no role names to show, the label comes from the role of the login reply again.
        QCOMPARE(session->effectiveRoleLabel(), QStringLiteral("仓库人员"));
        QVERIFY(!session->effectiveRoleLabelIsName());
        QCOMPARE(session->dataAreas(), QList<SessionDataArea>({{37, "当前区域"}}));

        // Same user and role, now with the super admin flag, which takes the place of the role
        // label.
        awaitTask(session->establishFromJson(loginReply(7, "WAREHOUSE_KEEPER", true)));
        QCOMPARE(session->effectiveRoleLabel(), QStringLiteral("超级管理员"));
        QVERIFY(!session->effectiveRoleLabelIsName());
    }
};

// Runs on a QCoreApplication without a GUI, whose event loop the awaited tasks and qWait() need.
// The .moc include has to follow because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSessionController)
#include "tst_session_controller.moc"
