// Sent-or-queued writes and the replay of the sync queue against the test backend.
#include "queue_test_fixture.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/api/urgent_write.h"
#include "core/time/iso_time.h"
#include "support/idempotent_writes.h"
#include "l10n/template_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

const QString kNoFailure;

// What one client call came to, flattened so a test can compare it field by field. A task that
// ends without throwing leaves Kind::Value, including a task with no result, whose value then
// stays null. status is filled only from an ApiException; message is filled from an ApiException
// or a NetworkFailure and is empty otherwise.
struct Outcome {
    enum class Kind { Value, Queued, Api, Network } kind = Kind::Value;
    int status = 0;
    QString message;
    Json value;
};

// Runs the task to its end and turns the three exceptions the client uses for a failed or queued
// write into an Outcome. Any other exception passes through to the caller, so a test that expects
// std::invalid_argument has to await the task itself instead of going through here.
template <typename T>
Outcome resultOf(QCoro::Task<T> task)
{
    Outcome o;
    try {
        // The void branch has to be discarded at compile time: there is no result to assign to
        // o.value, so a plain if would not compile for Task<void>.
        if constexpr (std::is_void_v<T>)
            test::awaitTask(std::move(task));
        else
            o.value = test::awaitTask(std::move(task));
    } catch (const OfflineQueuedException &) {
        o.kind = Outcome::Kind::Queued;
    } catch (const ApiException &e) {
        o.kind = Outcome::Kind::Api;
        o.status = e.statusCode();
        o.message = e.message();
    } catch (const NetworkFailure &e) {
        o.kind = Outcome::Kind::Network;
        o.message = e.message();
    }
    return o;
}

// Bodies are compared through their serialised text, so a failing QCOMPARE prints both documents
// in full.
QString textOf(const Json &value)
{
    return QString::fromStdString(dumpJson(value));
}

// Stores a write while the backend is unreachable, then brings the backend back.
void queueOffline(QueueTestFixture &f, const QString &path, const Json &body)
{
    // Restores the state it found: a backend that was already stopped stays stopped, and one that
    // was serving serves again. Nothing tells the client about the return, so its offline flag is
    // still set afterwards; replayOutcome relies on that and asserts it.
    const bool wasListening = f.backend.isListening();
    if (wasListening) f.backend.stop();
    const Outcome o = resultOf(f.client->postJson(path, body));
    // qFatal rather than QVERIFY, because a QVERIFY in a helper returns from the helper alone and
    // the test would go on with a queue that lacks the row.
    if (o.kind != Outcome::Kind::Queued) qFatal("write was not queued: %s", qPrintable(o.message));
    if (wasListening && !f.backend.resume()) qFatal("the test backend did not serve again");
}

// The paths of the writes the backend's handler took, in the order it took them, with repeats. A
// request answered by an injected status fault does not show up here, though backend.count() and
// backend.requests() do see it. Tests use the difference to tell "attempted" from "accepted".
QStringList writePaths(const QueueTestFixture &f)
{
    QStringList paths;
    for (const ReceivedWrite &w : f.queue.writes())
        paths.append(w.path);
    return paths;
}

// Returns the full path. Comparing the written length with the input catches a short write as well
// as a failed one, and the QFile closes when the function returns, so the bytes are on disk before
// the caller hands the path on.
QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(name));
    return file.fileName();
}

// Stages the named files (content: the name) and queues a compound row with them.
qint64 queueCompound(QueueTestFixture &f, const QString &kind, const QString &path, Json body,
                     const QStringList &names, QStringList *staged = nullptr)
{
    // The row is built by hand with stageFiles and enqueue instead of one of the client's post
    // methods, so a test can choose the kind, path and body freely. The sources are written to the
    // fixture's support folder first; what the row refers to are the staged copies, whose paths
    // come back through the optional last argument.
    QStringList sources;
    const QDir dir(f.supportDir.path());
    for (const QString &name : names)
        sources.append(writeFile(dir, name, "content of " + name.toUtf8()));
    const QStringList copies = test::awaitTask(f.client->offlineStore().stageFiles(sources));
    // Starts as an explicit array, so a call without names stores [] and not null.
    // stagedFileProblems queues a manual with no file that way.
    Json files = Json::array();
    for (const QString &c : copies)
        files.push_back(toStd(c));
    body["_localFiles"] = files;
    if (staged) *staged = copies;
    // Needs a signed-in fixture that holds a permission snapshot, because its version and hash are
    // read here without a check and are stored with the row.
    const auto &snapshot = f.session->permissionSnapshot();
    return test::awaitTask(f.client->offlineStore().enqueue(f.userId(), kind, path, body, snapshot->permissionVersion,
                                                            snapshot->snapshotHash));
}

// Looks the row up in a fresh reading of the queue. nullopt means the row has left it, having been
// sent or removed. The result is a copy, so it keeps the values of that moment while the queue
// goes on changing; several tests take it before a replay to compare with the request afterwards.
std::optional<SyncQueueEntry> rowById(QueueTestFixture &f, qint64 id)
{
    for (const SyncQueueEntry &row : f.rows())
        if (row.id == id) return row;
    return std::nullopt;
}

} // namespace

// Most tests follow one course: build a fresh QueueTestFixture, sign in, store rows or inject a
// fault, run a write or syncPending, then compare the rows left in the queue with what the backend
// received. Each fixture has its own backend, clock and queue, so no state passes from one test to
// the next. Time moves by setting the fixture's clock, not by waiting. A slot whose name ends in
// _data supplies the rows for the test of the same name, which QtTest then runs once per row.
class TestApiClientQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writeSentOrQueued_data();
    void writeSentOrQueued();
    void expiredSnapshotRefusesOfflineWrites_data();
    void expiredSnapshotRefusesOfflineWrites();
    void draftSaveKeepsOnlyTheLatestPending();
    void firstSendCarriesTheStoredClientRequestId();
    void storedRowSentAhead_data();
    void storedRowSentAhead();
    void writesKeptAfterSending();
    void bodiesOtherThanObjectsAreRefused_data();
    void bodiesOtherThanObjectsAreRefused();

    void replayOutcome_data();
    void replayOutcome();
    void replaysInInsertionOrderPastFailedRows();
    void backOffStopsUnforcedRunsOnly();
    void editedRowHoldsTheRun();
    void urgentWrites_data();
    void urgentWrites();
    void alarmWritesPassHeldRows();
    void alarmBackOffIsOneStep();
    void idleRunWhileOfflineProbes();
    void replayHeadersAndClientRequestIds();
    void noClientMemberReachesTheWire();

    void contentTypes_data();
    void contentTypes();
    void compoundFinalRequests_data();
    void compoundFinalRequests();
    void interruptedUploadsResume_data();
    void interruptedUploadsResume();
    void uploadRenewsTheTokenOnce();
    void interruptedPhotoPostsResume();
    void stagedFileProblems();
};

// ---- writes -----------------------------------------------------------------------------------

void TestApiClientQueue::writeSentOrQueued_data()
{
    QTest::addColumn<QString>("failure"); // "", "refused", "503", "html502", "403", "422"
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("rows");
    // The kinds travel through the table as int, and the tests convert the actual kind in the same
    // way before comparing.
    const int value = int(Outcome::Kind::Value), queued = int(Outcome::Kind::Queued), api = int(Outcome::Kind::Api);
    QTest::newRow("sent") << "" << value << 0 << false << 0;
    // Two things are decided separately. Whether the write is stored depends on whether it may
    // succeed later: no connection and a 5xx answer both queue it, while 403 and 422 are thrown to
    // the caller. Whether the client counts as offline depends on getting an answer at all, so a
    // 503 queues the row and leaves the client online.
    QTest::newRow("unreachable: queued, offline") << "refused" << queued << 0 << true << 1;
    QTest::newRow("503: queued, online") << "503" << queued << 0 << false << 1;
    QTest::newRow("HTML 502: queued, online") << "html502" << queued << 0 << false << 1;
    QTest::newRow("403: refused, nothing stored") << "403" << api << 403 << false << 0;
    QTest::newRow("422: refused, nothing stored") << "422" << api << 422 << false << 0;
}

// A row stored at once and then sent ahead of the replay: sent once, under the row's key, and
// announced as written; left for the replay behind an older row of its path, or after a network failure, a server error or a
// 401 after renewal (no attempt counted); removed when refused; answered as the replay left it when the replay got to
// it first.
void TestApiClientQueue::storedRowSentAhead_data()
{
    // Names what happens to the queue, the backend or the row before sendQueuedJson is called; an
    // empty text means nothing does.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<int>("writes"); // made by the send ahead
    const int value = int(Outcome::Kind::Value), queued = int(Outcome::Kind::Queued), api = int(Outcome::Kind::Api);
    // Reading the table: "sent" expects a Value, no row left and one write, while "behind an older
    // row of its path" expects Queued, both rows still there and no write. The extra row that the
    // "known offline" case adds on another path is not part of rowsAfter; the test adds it when it
    // compares.
    QTest::newRow("sent") << "" << value << 0 << 1;
    QTest::newRow("behind an older row of its path") << "older" << queued << 2 << 0;
    // The queue changed after the insert: the row and the rows ahead of it are read again.
    QTest::newRow("behind an older row retried meanwhile") << "retried" << queued << 2 << 0;
    // The edit changes the stored body after the insert, and the one write must carry the changed
    // text, so sending from a copy of the body taken at insert time would fail here.
    QTest::newRow("edited meanwhile") << "edited" << value << 0 << 1;
    QTest::newRow("known offline") << "offline" << queued << 1 << 0;
    QTest::newRow("network failure") << "stopped" << queued << 1 << 0;
    QTest::newRow("server error") << "503" << queued << 1 << 0;
    QTest::newRow("401 after renewal") << "401" << queued << 1 << 0;
    QTest::newRow("refused") << "422" << api << 0 << 0;
    // The replay has already emptied or failed the row, so the call makes no request of its own
    // (writes is 0) and still has to report the right result: a Value for a row that was sent, and
    // the refusal for a row that stayed behind as failed.
    QTest::newRow("sent by the replay first") << "replayed" << value << 0 << 0;
    QTest::newRow("refused by the replay first") << "replay refused" << api << 1 << 0;
}

void TestApiClientQueue::storedRowSentAhead()
{
    QFETCH(QString, before);
    QFETCH(int, kind);
    QFETCH(int, rowsAfter);
    QFETCH(int, writes);
    QueueTestFixture f;
    f.signInAndSettle();
    const QString path = QStringLiteral("/api/v1/work-feed/posts");
    // Declared after the fixture, so the hold is destroyed before the client it came from.
    QueueEntryEditHold older; // the replay started meanwhile leaves it
    if (before == QLatin1String("older"))
        older = f.client->holdQueueEntry(test::awaitTask(f.client->queueJson(path, Json{{"text", "先"}})));
    // The older row is marked failed before the new one is inserted and is made pending again
    // after it. At insert time nothing pending was ahead of the new row; by the time of the send
    // something is. The expected result is Queued with no write, which an answer remembered from
    // the insert would miss.
    if (before == QLatin1String("retried")) {
        const qint64 failed = test::awaitTask(f.client->queueJson(path, Json{{"text", "先"}}));
        older = f.client->holdQueueEntry(failed);
        test::awaitTask(f.client->offlineStore().markFailed(failed, QStringLiteral("不允许")));
    }
    // queueJson stores the row and returns its id; the sending is left to sendQueuedJson below or
    // to a replay.
    const qint64 id = test::awaitTask(f.client->queueJson(path, Json{{"text", "交接"}}));
    // Taken while the row still exists: the idempotency key in this copy is compared with the
    // request's header after the row has been sent and removed.
    std::optional<SyncQueueEntry> stored = rowById(f, id);
    QVERIFY(stored);
    if (before == QLatin1String("retried")) test::awaitTask(f.client->offlineStore().retryFailed(f.userId()));
    const QString text = before == QLatin1String("edited") ? QStringLiteral("改过") : QStringLiteral("交接");
    if (before == QLatin1String("edited")) {
        (*stored->body)["text"] = toStd(text);
        // The whole stored body is written back, with its bookkeeping members, so the row keeps
        // its idempotency key although its text changes.
        test::awaitTask(f.client->offlineStore().updateBody(id, *stored->body));
    }
    // queueOffline brings the backend back but leaves the client believing it is offline. The
    // expected count of 0 writes therefore shows that the flag alone holds the send back. In the
    // "stopped" case below the client still thinks it is online and finds out by trying.
    if (before == QLatin1String("offline")) queueOffline(f, QStringLiteral("/api/v1/work-feed/other"), Json::object());
    if (before == QLatin1String("stopped")) f.backend.stop();
    // This fault is used up by one request. For "replay refused" that request is the replay's, so
    // the later sendQueuedJson cannot get its 422 from the backend and has to take the refusal
    // from the failed row.
    if (before == QLatin1String("503") || before == QLatin1String("422") || before == QLatin1String("replay refused"))
        f.backend.injectFault(path, TestFault::status(before == QLatin1String("503") ? 503 : 422, Json{{"message", "不允许"}}));
    // Always, because a 401 makes the client renew its token and send again: a fault for one
    // request would let the second attempt through and the case would end as sent.
    if (before == QLatin1String("401"))
        f.backend.injectFault(path, TestFault::status(401, Json{{"message", "登录已过期"}}), FaultScope::Always);
    // Matches "replayed" and "replay refused". The run finishes before the send ahead starts.
    if (before.startsWith(QLatin1String("replay"))) test::awaitTask(f.client->syncPending(true));
    // Counted after the replay, so that the table's writes column covers the send ahead alone.
    const qsizetype writesBefore = f.queue.writesTo(path).size();

    // Created after the replay for the same reason: in the "replayed" case the announcement made
    // by the replay must not count, and the expected number here is 0.
    QSignalSpy written(f.client.get(), &ApiClient::written);
    const Outcome o = resultOf(f.client->sendQueuedJson(id, QStringLiteral("/api/v1/work-feed/")));
    QCOMPARE(int(o.kind), kind);
    // A write the backend took is announced, as one sent at once or by the replay.
    QCOMPARE(written.size(), writes);
    if (o.kind == Outcome::Kind::Api) QCOMPARE(o.message, QStringLiteral("不允许"));
    const QList<SyncQueueEntry> rows = f.rows();
    QCOMPARE(rows.size(), rowsAfter + (before == QLatin1String("offline") ? 1 : 0));
    // A row left behind by a queued outcome must look untouched, with no attempt counted, so that
    // it starts no back-off and the next replay takes it at once. The row of "replay refused" is
    // excluded by its Api outcome, since that one has failed.
    if (const std::optional<SyncQueueEntry> left = rowById(f, id); left && o.kind == Outcome::Kind::Queued) {
        QCOMPARE(left->attempts, 0);
        QCOMPARE(left->status, QStringLiteral("PENDING"));
    }
    const QList<ReceivedWrite> sent = f.queue.writesTo(path);
    QCOMPARE(sent.size() - writesBefore, qsizetype(writes));
    if (writes == 1) {
        QCOMPARE(textOf(sent.last().body), textOf(Json{{"text", toStd(text)}}));
        const QList<TestRequest> requests = f.backend.requests("POST", path);
        QCOMPARE(QString::fromUtf8(requests.last().header("Idempotency-Key")),
                 toQString(stored->body->value("_idempotencyKey", std::string())));
        QVERIFY(!requests.last().hasHeader("X-Offline-Queued")); // a write of the moment, not a replay
    }
    // The total over the whole test, replay included: "replayed" has 1 although the send ahead
    // made 0. A row sent by both would show 2.
    QCOMPARE(sent.size(), qsizetype(before == QLatin1String("replayed") ? 1 : writes)); // each write once
}

// A write that names itself under "_keepAfterSend" is kept once the backend took it (sent at once
// or by the replay), without its own members, a later one of the name replacing it, until its
// time runs out and no workspace cached before it is left; the next preload removes such a
// workspace and the writes.
void TestApiClientQueue::writesKeptAfterSending()
{
    QueueTestFixture f;
    f.signInAndSettle();
    const QString path = QStringLiteral("/api/v1/work-feed/posts");
    // Two workspaces of the same user, one cached before the writes and one after them. The first
    // may lack the writes and so keeps them alive; the second is newer than they are.
    const QString older = QStringLiteral("/api/v1/data-center/workspace?siteId=1&businessDate=a");
    const QString newer = QStringLiteral("/api/v1/data-center/workspace?siteId=1&businessDate=b");
    // The same path under another user's id. It is as old as the first workspace, so it shows that
    // the clean-up goes by user as well as by age.
    const QString otherUsers = ApiClient::cacheKey(f.userId() + 1, older);
    const auto cached = [&f](const QString &key) {
        return test::awaitTask(f.client->offlineStore().readCache(key)).has_value();
    };
    test::awaitTask(f.client->cacheLocalJson(older, Json::object()));
    test::awaitTask(f.client->offlineStore().cacheJson(otherUsers, Json::object()));
    // One millisecond forward, so that the workspace above is clearly older than the writes that
    // follow.
    f.clock->setMicros(f.clock->nowMicros() + 1000);
    // Four writes: "一" named a is sent at once; "二" named b, "三" named a and one without a name
    // are queued. After the replay "三" has taken the place of "一", and the unnamed one is not
    // kept, which leaves "二" and "三" in that order.
    test::awaitTask(f.client->postJson(path, Json{{"text", "一"}, {"_keepAfterSend", "a"}}));
    queueOffline(f, path, Json{{"text", "二"}, {"_keepAfterSend", "b"}});
    queueOffline(f, path, Json{{"text", "三"}, {"_keepAfterSend", "a"}});
    queueOffline(f, path, Json{{"text", "不留"}});
    QCOMPARE(test::awaitTask(f.client->keptSentWrites()).size(), 1); // the queued ones are not sent yet
    test::awaitTask(f.client->syncPending(true));
    QVERIFY(f.rows().isEmpty());
    for (const ReceivedWrite &w : f.queue.writesTo(path)) QVERIFY(!w.body.contains("_keepAfterSend"));

    QList<SyncQueueEntry> kept = test::awaitTask(f.client->keptSentWrites());
    QCOMPARE(kept.size(), 2);
    QStringList texts;
    for (const SyncQueueEntry &w : kept) {
        QCOMPARE(w.path, path);
        QCOMPARE(w.status, QStringLiteral("SENT"));
        // The kept body must be exactly the text member. Its expected value is rebuilt from the
        // body itself, so any further member, such as the name or the idempotency key, makes the
        // two differ.
        QCOMPARE(textOf(*w.body), textOf(Json{{"text", w.body->value("text", std::string())}}));
        texts << toQString(w.body->value("text", std::string()));
    }
    QCOMPARE(texts, (QStringList{"二", "三"}));

    // Kept for their time, also across a restart, and past it while the workspace cached before
    // them is there; a preload removes that workspace (not a later one, nor another user's) and
    // the writes.
    f.clock->setMicros(f.clock->nowMicros() + 1000);
    // Cached a millisecond after the writes were sent, so the preload below must leave this one in
    // place.
    test::awaitTask(f.client->cacheLocalJson(newer, Json::object()));
    f.restart();
    f.waitReady();
    QCOMPARE(test::awaitTask(f.client->keptSentWrites()).size(), 2);
    // The keep time is in milliseconds and the clock in microseconds, hence the factor 1000; the
    // last 1000 takes the clock one millisecond past the limit.
    f.clock->setMicros(f.clock->nowMicros() + f.client->options().sentWriteKeepMillis * 1000 + 1000);
    // Their time is over, yet both are still there, because the older workspace is still cached.
    // Both conditions must hold before a write is dropped.
    QCOMPARE(test::awaitTask(f.client->keptSentWrites()).size(), 2);
    test::awaitTask(f.client->postJson(path, Json{{"text", "丙"}, {"_keepAfterSend", "c"}})); // drops neither
    // Sending a new named write does not tidy up the expired ones: 2 old and 1 new make 3. The
    // preload then removes the 2 old ones together with the older workspace, and "丙" is left.
    QCOMPARE(test::awaitTask(f.client->keptSentWrites()).size(), 3);
    test::awaitTask(f.client->preloadOfflineData(true));
    kept = test::awaitTask(f.client->keptSentWrites());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(textOf(*kept.first().body), textOf(Json{{"text", "丙"}}));
    QVERIFY(!cached(ApiClient::cacheKey(f.userId(), older)));
    QVERIFY(cached(ApiClient::cacheKey(f.userId(), newer)));
    QVERIFY(cached(otherUsers));

    // Clearing the cache keeps a write; once no workspace cached before it is left, it goes with
    // its time.
    test::awaitTask(f.client->postJson(path, Json{{"text", "四"}, {"_keepAfterSend", "a"}}));
    // Two writes are inside their time here, "丙" and "四". Clearing removes the remaining
    // workspace, so from now on time alone keeps them, and moving the clock past the limit empties
    // the list.
    test::awaitTask(f.client->clearDownloadedCache());
    QVERIFY(!cached(ApiClient::cacheKey(f.userId(), newer)));
    QCOMPARE(test::awaitTask(f.client->keptSentWrites()).size(), 2);
    f.clock->setMicros(f.clock->nowMicros() + f.client->options().sentWriteKeepMillis * 1000 + 1000);
    QVERIFY(test::awaitTask(f.client->keptSentWrites()).isEmpty());
}

void TestApiClientQueue::writeSentOrQueued()
{
    QFETCH(QString, failure);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(bool, offline);
    QFETCH(int, rows);

    QueueTestFixture f;
    f.signInAndSettle();
    // The grants changed after sign-in: the snapshot's version is no longer the user record's.
    f.auth.setPermissionVersion(f.userId(), 6);
    test::awaitTask(f.client->refreshOrganizationIdentity());
    QVERIFY(f.session->permissionSnapshot() && f.session->user());
    // The two versions now differ, 6 in the snapshot against 1 in the user record, so the check on
    // the stored row below can tell which of them was used. It must be 6.
    QCOMPARE(f.session->permissionSnapshot()->permissionVersion, qint64(6));
    QCOMPARE(f.session->user()->permissionVersion, qint64(1));
    const QString path = QStringLiteral("/api/v1/work-feed/posts");
    // "refused" and "html502" are handled by name because the last branch turns the text into a
    // status number, as "503" becomes 503.
    if (failure == QLatin1String("refused"))
        f.backend.stop();
    else if (failure == QLatin1String("html502"))
        f.backend.injectFault(path, TestFault::html(502));
    else if (!failure.isEmpty())
        f.backend.injectFault(path, TestFault::status(failure.toInt(), Json{{"message", "不允许"}}));

    QSignalSpy written(f.client.get(), &ApiClient::written);
    const Outcome o = resultOf(f.client->postJson(path, Json{{"text", "早班交接"}}));
    QCOMPARE(int(o.kind), kind);
    // Only a write the backend accepted is announced (screens read their counts again).
    QCOMPARE(written.size(), o.kind == Outcome::Kind::Value ? 1 : 0);
    if (!written.isEmpty()) QCOMPARE(written.first().first().toString(), path);
    QCOMPARE(o.status, status);
    if (o.kind == Outcome::Kind::Api) QCOMPARE(o.message, QStringLiteral("不允许"));
    if (o.kind == Outcome::Kind::Value) QCOMPARE(o.value.value("accepted", false), true);
    QCOMPARE(f.client->isOffline(), offline);
    QCOMPARE(f.client->pendingCount(), qint64(rows));
    const QList<SyncQueueEntry> stored = f.rows();
    QCOMPARE(stored.size(), rows);
    if (rows == 1) {
        const SyncQueueEntry &row = stored.first();
        QCOMPARE(row.method, QStringLiteral("POST"));
        QCOMPARE(row.path, path);
        // The stored body holds members of the client's own as well; without them it must be what
        // the caller passed.
        QCOMPARE(textOf(withoutBookkeeping(*row.body)), textOf(Json{{"text", "早班交接"}}));
        // The row keeps the key its first send carried, so every later attempt is that write.
        const QString key = toQString(row.body->value("_idempotencyKey", std::string()));
        QVERIFY(!key.isEmpty());
        // Left out for "refused": no request reached the backend, so the list would be empty and
        // first() has nothing to return.
        if (failure != QLatin1String("refused"))
            QCOMPARE(QString::fromUtf8(f.backend.requests("POST", path).first().header("idempotency-key")), key);
        QCOMPARE(row.status, QStringLiteral("PENDING"));
        // The failed first send does not count as an attempt; attempts are counted by the replay.
        QCOMPARE(row.attempts, 0);
        QCOMPARE(row.permissionVersion, std::optional<qint64>(6));
        QCOMPARE(row.permissionSnapshotHash, std::optional<QString>(f.session->permissionSnapshot().value_or(SessionPermissionSnapshot()).snapshotHash));

        // Sent by the replay, it is announced then.
        if (failure == QLatin1String("refused")) QVERIFY(f.backend.resume());
        f.backend.clearFaults();
        test::awaitTask(f.client->syncPending(true));
        QCOMPARE(f.client->pendingCount(), qint64(0));
        // The spy was still empty when the write was queued, so this one signal comes from the
        // replay.
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.first().first().toString(), path);
    }
}

void TestApiClientQueue::expiredSnapshotRefusesOfflineWrites_data()
{
    QTest::addColumn<QString>("failure"); // "refused" or "503"
    QTest::addColumn<bool>("offline");
    QTest::newRow("unreachable") << "refused" << true;
    QTest::newRow("503") << "503" << false;
}

void TestApiClientQueue::expiredSnapshotRefusesOfflineWrites()
{
    QFETCH(QString, failure);
    QFETCH(bool, offline);
    QueueTestFixture f;
    // Set before signing in, so that the snapshot fetched there already has the short life: 3600
    // s, against the 7200 s the clock moves below.
    f.auth.setSnapshotLifetimeSeconds(3600);
    f.signInAndSettle();
    f.clock->advanceSeconds(2 * 3600); // past the snapshot's expiry
    const QString path = QStringLiteral("/api/v1/work-feed/posts");
    if (failure == QLatin1String("refused"))
        f.backend.stop();
    else
        f.backend.injectFault(path, TestFault::status(503, Json{{"message", "维护中"}}));
    // The 403 is made by the client: the backend was either unreachable or answered 503. Storing a
    // write offline needs a snapshot that is still valid, and without one the write is refused and
    // not queued.
    const Outcome o = resultOf(f.client->postJson(path, Json{{"n", 1}}));
    QCOMPARE(int(o.kind), int(Outcome::Kind::Api));
    QCOMPARE(o.status, 403);
    QCOMPARE(o.message, QStringLiteral("离线权限已超过有效期，请联网确认账号权限后继续操作"));
    // The refusal does not change how the connection is judged: no answer means offline, and a 503
    // means online.
    QCOMPARE(f.client->isOffline(), offline);
    QCOMPARE(f.rows().size(), 0);

    QVERIFY(f.backend.resume());
    // The snapshot is still expired here, but it matters only for storing. A write that reaches
    // the backend goes through, and it is the single one recorded.
    const Outcome online = resultOf(f.client->postJson(QStringLiteral("/api/v1/work-feed/posts"), Json{{"n", 2}}));
    QCOMPARE(int(online.kind), int(Outcome::Kind::Value));
    QCOMPARE(f.queue.writes().size(), 1);
}

void TestApiClientQueue::draftSaveKeepsOnlyTheLatestPending()
{
    QueueTestFixture f;
    f.signInAndSettle();
    const QString draft = QStringLiteral("/api/v1/procurement/draft/save");
    queueOffline(f, draft, Json{{"v", 1}});
    // A 400 is final, so this first save becomes FAILED and stays for the user to handle.
    f.backend.injectFault(draft, TestFault::status(400, Json{{"message", "草稿无效"}}));
    test::awaitTask(f.client->syncPending(true)); // the first save fails for good
    // Version 3 takes the place of version 2, since both are pending saves of the same draft.
    // Version 1 has failed and is not replaced, so two rows remain.
    queueOffline(f, draft, Json{{"v", 2}});
    queueOffline(f, draft, Json{{"v", 3}});

    QStringList seen;
    // Status and body are joined into one text, such as FAILED:{"v":1}, so that a single
    // comparison covers order, status and content.
    for (const SyncQueueEntry &row : f.rows())
        seen.append(row.status + QLatin1Char(':') + textOf(withoutBookkeeping(*row.body)));
    QCOMPARE(seen, (QStringList{QStringLiteral("FAILED:{\"v\":1}"), QStringLiteral("PENDING:{\"v\":3}")}));
}

void TestApiClientQueue::firstSendCarriesTheStoredClientRequestId()
{
    QueueTestFixture f;
    f.signInAndSettle();
    // A backend that knows no "Idempotency-Key" recognises the order by its id in the body.
    f.backend.setHonoursIdempotencyKeys(false);
    const QString path = QStringLiteral("/api/v1/warehouse/orders");
    // The backend takes the order but the reply is lost: the client queues the same order.
    f.backend.injectFault(path, TestFault::dropMidBody());
    // dropMidBody lets the handler take the order and then cuts the answer. The client cannot tell
    // this from a write that never arrived, so it has to queue it.
    const Outcome o = resultOf(f.client->postJson(path, Json{{"orderType", "ISSUE"}}));
    QCOMPARE(int(o.kind), int(Outcome::Kind::Queued));
    const QList<SyncQueueEntry> rows = f.rows();
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().body);
    // The id is in the stored row because the first send already carried it. Were it made anew for
    // the replay, the backend would book the same order a second time.
    const QString stored = toQString(rows.first().body->value("clientRequestId", std::string()));
    QVERIFY(stored.startsWith(QStringLiteral("mobile-%1-").arg(f.userId())));

    test::awaitTask(f.client->syncPending(true));
    QCOMPARE(f.rows().size(), 0);
    const QList<ReceivedWrite> writes = f.queue.writesTo(path);
    // Two arrivals of one order: the handler saw both, as keys are switched off, and marked the
    // second as a duplicate by its id.
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0].clientRequestId, stored);
    QCOMPARE(writes[1].clientRequestId, stored);
    QVERIFY(!writes[0].duplicate);
    QVERIFY(writes[1].duplicate);
    const QList<TestRequest> attempts = f.backend.requests("POST", path);
    QCOMPARE(attempts.size(), 2);
    QVERIFY(!attempts[0].header("idempotency-key").isEmpty());
    // The header is sent with the same value both times even though this backend ignores it, so a
    // backend that does honour keys would recognise the repeat too.
    QCOMPARE(attempts[1].header("idempotency-key"), attempts[0].header("idempotency-key"));
}

// ---- replay -----------------------------------------------------------------------------------

// A queued body is read back as an object: anything else is refused before it is sent or stored.
void TestApiClientQueue::bodiesOtherThanObjectsAreRefused_data()
{
    // Given as bytes and parsed in the test, so a table row can hold an array, a string or a
    // number.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("offline");
    QTest::newRow("array, online") << QByteArray("[1,2]") << false;
    QTest::newRow("array, offline") << QByteArray("[1,2]") << true;
    QTest::newRow("text, offline") << QByteArray("\"x\"") << true;
    QTest::newRow("number, offline") << QByteArray("5") << true;
}

void TestApiClientQueue::bodiesOtherThanObjectsAreRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, offline);
    QueueTestFixture f;
    f.signInAndSettle();
    const QString path = QStringLiteral("/api/v1/work-feed/posts");
    if (offline) f.backend.stop();
    // Awaited directly, because resultOf does not catch std::invalid_argument. The online case
    // matters as much as the offline ones: the body is refused before any request is made, which
    // the count of 0 below confirms.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, test::awaitTask(f.client->postJson(path, parseJson(body))));
    QCOMPARE(f.rows().size(), 0);
    QCOMPARE(f.backend.count("POST", path), 0);
    // The queue still reads.
    test::awaitTask(f.client->syncPending(true));
    QCOMPARE(f.client->pendingCount(), qint64(0));
}

void TestApiClientQueue::replayOutcome_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("status"); // "" when the row is gone
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("lastError"); // "*": any text
    QTest::addColumn<bool>("offline");     // the write was queued offline, so the flag starts set
    QTest::addColumn<int>("received");     // requests of the row that reached the backend
    QTest::addColumn<int>("accepted");     // writes the backend's handler took

    // With a row that is sent, the offline flag that queueOffline left set is cleared by the
    // answer.
    QTest::newRow("sent") << "" << "" << 0 << "" << false << 1 << 1;
    QTest::newRow("unreachable") << "refused" << "PENDING" << 1 << "*" << true << 0 << 0;
    // The handler took the write (accepted is 1) but the answer was lost, so the row stays for
    // another attempt. The backend has to recognise the repeat.
    QTest::newRow("dropped connection") << "dropped" << "PENDING" << 1 << "*" << true << 1 << 1;
    QTest::newRow("time-out") << "stalled" << "PENDING" << 1 << "网络连接超时" << true << 1 << 0;
    // Two requests: the first gets 401, the client renews its token and tries once more, and gets
    // 401 again. The row counts this as one attempt and stays pending, because signing in again
    // can still let it through.
    QTest::newRow("401 after renewal") << "401" << "PENDING" << 1 << "登录已过期" << false << 2 << 0;
    QTest::newRow("500") << "500" << "PENDING" << 1 << "服务器繁忙" << false << 1 << 0;
    QTest::newRow("HTML 502") << "html502" << "PENDING" << 1 << "请求失败，请稍后重试" << false << 1 << 0;
    // A refusal is final for the row. It also leaves the offline flag as it was, set, in contrast
    // to the 5xx answers above, which clear it.
    QTest::newRow("400") << "400" << "FAILED" << 1 << "服务器繁忙" << true << 1 << 0;
    QTest::newRow("non-JSON 422") << "text422" << "FAILED" << 1 << "请求失败，请稍后重试" << true << 1 << 0;
    // A captive portal or gateway answering 200 with a page: kept like after a server error.
    QTest::newRow("undecodable 200: kept") << "text200" << "PENDING" << 1 << "服务器返回的数据无法识别" << false << 1 << 0;
    // The injected answer takes the place of the handler, so accepted is 0; for the client a 2xx
    // without a body is still a success and the row goes.
    QTest::newRow("empty 200: sent") << "empty200" << "" << 0 << "" << false << 1 << 0;
}

void TestApiClientQueue::replayOutcome()
{
    QFETCH(QString, failure);
    QFETCH(QString, status);
    QFETCH(int, attempts);
    QFETCH(QString, lastError);
    QFETCH(bool, offline);
    QFETCH(int, received);
    QFETCH(int, accepted);

    // Only the stalled request waits for its head limit; the others keep the generous one.
    QueueTestFixture f([&](ApiClientOptions &o) {
        // Ten seconds are enough here, since the stalled request gets no answer and the test has
        // to wait for the limit to run out.
        if (failure == QLatin1String("stalled")) o.headTimeoutMs = 10'000;
    });
    f.signInAndSettle();
    const QString path = QStringLiteral("/api/v1/hse/patrols");
    queueOffline(f, path, Json{{"point", 7}});
    QVERIFY(f.client->isOffline());

    // Failures whose names are not plain numbers are picked out first; whatever is left, such as
    // "500", is converted to a status code in the last branch.
    if (failure == QLatin1String("refused"))
        f.backend.stop();
    else if (failure == QLatin1String("dropped"))
        f.backend.injectFault(path, TestFault::dropMidBody());
    else if (failure == QLatin1String("stalled"))
        f.backend.injectFault(path, TestFault::stallRequest());
    else if (failure == QLatin1String("401"))
        f.backend.injectFault(path, TestFault::status(401, Json{{"message", "登录已过期"}}), FaultScope::Always);
    else if (failure == QLatin1String("html502"))
        f.backend.injectFault(path, TestFault::html(502));
    else if (failure == QLatin1String("text422"))
        f.backend.injectFault(path, TestFault::nonJsonBody(422, "Unprocessable"));
    else if (failure == QLatin1String("text200"))
        f.backend.injectFault(path, TestFault::nonJsonBody(200, "<html>ok</html>"));
    else if (failure == QLatin1String("empty200"))
        f.backend.injectFault(path, TestFault::emptyBody(200));
    else if (!failure.isEmpty())
        f.backend.injectFault(path, TestFault::status(failure.toInt(), Json{{"message", "服务器繁忙"}}));

    // Forced, so the run does not depend on any back-off.
    test::awaitTask(f.client->syncPending(true));

    const QList<SyncQueueEntry> rows = f.rows();
    if (status.isEmpty()) {
        QCOMPARE(rows.size(), 0);
    } else {
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, status);
        QCOMPARE(rows.first().attempts, attempts);
        QVERIFY(rows.first().lastAttemptAt.has_value());
        // For the failures marked "*" the wording is left open, and the check is merely that some
        // error text was stored.
        if (lastError == QLatin1String("*"))
            QVERIFY(!rows.first().lastError.value_or(QString()).isEmpty());
        else
            QCOMPARE(rows.first().lastError, std::optional<QString>(lastError));
    }
    QCOMPARE(f.client->isOffline(), offline);
    QCOMPARE(f.client->isSyncing(), false);
    // pendingCount covers the failed rows as well: after a 400 there is one row, and both
    // pendingCount and failedCount are 1.
    QCOMPARE(f.client->pendingCount(), qint64(rows.size()));
    QCOMPARE(f.client->failedCount(), qint64(status == QLatin1String("FAILED") ? 1 : 0));
    QCOMPARE(f.backend.count("POST", path), received);
    QCOMPARE(f.queue.writesTo(path).size(), accepted);
}

void TestApiClientQueue::replaysInInsertionOrderPastFailedRows()
{
    QueueTestFixture f;
    f.signInAndSettle();
    QStringList paths;
    for (int i = 1; i <= 5; ++i) {
        paths.append(QStringLiteral("/api/v1/t/%1").arg(i));
        queueOffline(f, paths.last(), Json{{"i", i}});
    }
    // The first of five rows is refused. The run that meets the refusal ends there, so rows 2 to 5
    // are not sent in it; the next run passes over the failed row and sends them in their order.
    f.backend.injectFault(paths[0], TestFault::status(400, Json{{"message", "无效"}}));
    test::awaitTask(f.client->syncPending(false));
    QCOMPARE(f.backend.count("POST", paths[0]), 1);
    QCOMPARE(f.queue.writes().size(), 0); // the run stopped at the refused row
    QCOMPARE(f.rows().value(0).status, QStringLiteral("FAILED"));

    // Listeners see the run start and, at its last notification, end.
    QList<bool> syncing;
    QObject::connect(f.client.get(), &ApiClient::changed, f.client.get(),
                     [&] { syncing.append(f.client->isSyncing()); });
    test::awaitTask(f.client->syncPending(false));
    QVERIFY(syncing.contains(true));
    QCOMPARE(syncing.last(), false);
    QCOMPARE(writePaths(f), paths.mid(1));
    QCOMPARE(f.rows().size(), 1);
    // The one remaining row is the failed one, counted under both numbers.
    QCOMPARE(f.client->pendingCount(), qint64(1));
    QCOMPARE(f.client->failedCount(), qint64(1));
}

void TestApiClientQueue::backOffStopsUnforcedRunsOnly()
{
    QueueTestFixture f;
    f.signInAndSettle();
    const QString a = QStringLiteral("/api/v1/t/a"), b = QStringLiteral("/api/v1/t/b");
    queueOffline(f, a, Json{{"i", 1}});
    queueOffline(f, b, Json{{"i", 2}});
    f.backend.injectFault(a, TestFault::status(503, Json{{"message", "忙"}}));
    test::awaitTask(f.client->syncPending(false));
    // One attempt for the first row and no write at all: the second row, though it has not failed,
    // waits behind the first so that the order is kept.
    QCOMPARE(f.rows().value(0).attempts, 1);
    QCOMPARE(f.queue.writes().size(), 0);

    // Within the 30 s back-off an unforced run sends nothing.
    f.clock->advanceSeconds(10);
    test::awaitTask(f.client->syncPending(false));
    // Still the single request of the first run: 10 s is less than the 30 s wait, and the run does
    // not step over the waiting row to the second one.
    QCOMPARE(f.backend.count("POST", a), 1);
    QCOMPARE(f.queue.writes().size(), 0);

    // A forced call that meets a running unforced run gets a forced run after it.
    QCoro::Task<> unforced = f.client->syncPending(false);
    // A QCoro task starts running when it is called, so the unforced run is already under way at
    // this point. That run alone would send nothing because of the back-off; both rows arriving
    // shows that the forced call was not just merged into it.
    QCoro::Task<> joined = f.client->syncPending(true);
    test::awaitTask(std::move(unforced));
    test::awaitTask(std::move(joined));
    QCOMPARE(writePaths(f), (QStringList{a, b}));

    // After the back-off an unforced run goes on.
    queueOffline(f, a, Json{{"i", 3}});
    // A fresh row fails once, so its wait is the first step of 30 s. Moving the clock by 31 s is
    // just enough for the unforced run to send it.
    f.backend.injectFault(a, TestFault::status(500, Json{{"message", "忙"}}));
    test::awaitTask(f.client->syncPending(false));
    f.clock->advanceSeconds(31);
    test::awaitTask(f.client->syncPending(false));
    QCOMPARE(f.rows().size(), 0);
}

void TestApiClientQueue::editedRowHoldsTheRun()
{
    QueueTestFixture f;
    f.signInAndSettle();
    queueOffline(f, QStringLiteral("/api/v1/t/1"), Json{{"i", 1}});
    queueOffline(f, QStringLiteral("/api/v1/t/2"), Json{{"i", 2}});
    // value(0) gives a default row when the queue is empty, hence the check on the id before it is
    // used.
    const qint64 first = f.rows().value(0).id;
    QVERIFY(first > 0);
    f.backend.injectFault(QStringLiteral("/api/v1/t/1"), TestFault::status(503, Json{{"message", "忙"}}));
    test::awaitTask(f.client->syncPending(true)); // the first row now waits for its back-off
    f.client->beginQueueEntryEdit(first);
    // Even a forced run stops at a row that is being edited: the first row keeps its single
    // earlier request, and the second is not sent ahead of it.
    test::awaitTask(f.client->syncPending(true));
    QCOMPARE(f.backend.count("POST", QStringLiteral("/api/v1/t/1")), 1);
    QCOMPARE(f.queue.writes().size(), 0);
    // Ending the edit online starts a forced replay, which this unforced call joins.
    f.client->endQueueEntryEdit(first);
    // The clock has not moved, so the first row is still in its back-off and an unforced run alone
    // would send nothing. Both writes arriving shows that the forced replay started by
    // endQueueEntryEdit did the work.
    test::awaitTask(f.client->syncPending(false));
    QCOMPARE(f.queue.writes().size(), 2);
}

// Urgent means a POST to the alarms path itself or to something below it. "alarmsx" shows that a
// bare prefix match would not do, and the compound kind shows that the method is looked at as well
// as the path.
void TestApiClientQueue::urgentWrites_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("urgent");
    QTest::newRow("raise") << "POST" << "/api/v1/security/alarms" << true;
    QTest::newRow("action") << "POST" << "/api/v1/security/alarms/17/actions" << true;
    QTest::newRow("similar name") << "POST" << "/api/v1/security/alarmsx" << false;
    QTest::newRow("patrol scan") << "POST" << "/api/v1/security/patrol-scans" << false;
    QTest::newRow("blast notice") << "POST" << "/api/v1/hse/blast-notices" << false;
    QTest::newRow("compound kind") << "MAINTENANCE_CREATE" << "/api/v1/security/alarms" << false;
}

void TestApiClientQueue::urgentWrites()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(bool, urgent);
    QCOMPARE(isUrgentWrite(method, path), urgent);
}

// An alarm raised offline behind a row in full back-off and a row the backend keeps answering
// with 500 goes out at the next unforced run; the other rows keep their order.
void TestApiClientQueue::alarmWritesPassHeldRows()
{
    QueueTestFixture f;
    f.signInAndSettle();
    const QString failing = QStringLiteral("/api/v1/t/failing"), waiting = QStringLiteral("/api/v1/t/waiting"),
                  later = QStringLiteral("/api/v1/t/later"), raise = QStringLiteral("/api/v1/security/alarms"),
                  accept = QStringLiteral("/api/v1/security/alarms/5/actions");
    queueOffline(f, failing, Json{{"i", 1}});
    queueOffline(f, waiting, Json{{"i", 2}});
    // The second row in insertion order, the one queued for the waiting path.
    const qint64 waitingId = f.rows().value(1).id;
    QVERIFY(waitingId > 0);
    // Failures are recorded straight in the store, so no requests are needed. A wait of 30 s after
    // the first failure, doubled five times, gives 960 s, which is the 16 minutes.
    for (int i = 0; i < 6; ++i) // 16 minutes of back-off
        test::awaitTask(f.client->offlineStore().recordTemporaryFailure(waitingId, QStringLiteral("忙")));
    queueOffline(f, raise, Json{{"title", "闯入"}});
    queueOffline(f, later, Json{{"i", 3}});
    queueOffline(f, accept, Json{{"action", "ACCEPT"}});
    queueOffline(f, accept, Json{{"action", "RESOLVE"}});
    // Always, so that the failing row is still stuck at the end of the run.
    f.backend.injectFault(failing, TestFault::status(500, Json{{"message", "忙"}}), FaultScope::Always);

    test::awaitTask(f.client->syncPending(false));
    // Six rows were queued, and the three alarm rows pass the two that are held up. "later" is an
    // ordinary row and stays behind them. Among themselves the alarm rows keep their order, so
    // ACCEPT still comes before RESOLVE.
    QCOMPARE(writePaths(f), (QStringList{raise, accept, accept}));
    QCOMPARE(f.queue.writes().value(1).body.value("action", ""), std::string("ACCEPT"));
    QCOMPARE(f.queue.writes().value(2).body.value("action", ""), std::string("RESOLVE"));
    // The failing row was tried in this run, and its 500 did not keep the alarms from going out.
    QCOMPARE(f.backend.count("POST", failing), 1);
    QCOMPARE(f.rows().size(), 3);

    // Once the backend answers and the back-off has run out, the rest follows in its order.
    f.backend.clearFaults();
    // 17 minutes is past the 16 of the waiting row. The list below is cumulative: the three alarms
    // sent before, then the remaining rows in the order they were queued.
    f.clock->advanceSeconds(17 * 60);
    test::awaitTask(f.client->syncPending(false));
    QCOMPARE(writePaths(f), (QStringList{raise, accept, accept, failing, waiting, later}));
    QCOMPARE(f.rows().size(), 0);
}

// A failed alarm row waits one step of back-off at most; while it waits, the run stops there.
void TestApiClientQueue::alarmBackOffIsOneStep()
{
    QueueTestFixture f;
    f.signInAndSettle();
    const QString raise = QStringLiteral("/api/v1/security/alarms"), other = QStringLiteral("/api/v1/t/other");
    queueOffline(f, other, Json{{"i", 1}});
    queueOffline(f, raise, Json{{"title", "火情"}});
    f.backend.injectFault(raise, TestFault::status(503, Json{{"message", "忙"}}), FaultScope::Always);
    // The clock moves 16 s before each run, and each run makes an attempt, so the wait of an alarm
    // row stays under 16 s however often it has failed. An ordinary row would already wait 30 s
    // after its first failure.
    for (int i = 0; i < 4; ++i) {
        f.clock->advanceSeconds(16);
        test::awaitTask(f.client->syncPending(false));
    }
    QCOMPARE(f.backend.count("POST", raise), 4);
    // The ordinary row is older and has never failed, but it is not sent while the alarm is
    // waiting.
    QCOMPARE(f.queue.writes().size(), 0);
    QCOMPARE(f.rows().value(1).attempts, 4);

    f.backend.clearFaults();
    // 10 s after the fourth failure the alarm is still waiting and nothing goes out. The 6 s added
    // below make 16 s, and then the alarm goes first and the older ordinary row after it.
    f.clock->advanceSeconds(10);
    test::awaitTask(f.client->syncPending(false));
    QCOMPARE(f.queue.writes().size(), 0);
    f.clock->advanceSeconds(6);
    test::awaitTask(f.client->syncPending(false));
    QCOMPARE(writePaths(f), (QStringList{raise, other}));
}

void TestApiClientQueue::idleRunWhileOfflineProbes()
{
    QueueTestFixture f;
    f.signInAndSettle();
    // The health check will answer 503. The test expects the client to count as online all the
    // same, since any answer proves that the backend can be reached.
    f.system.setHealthStatus(503);
    f.backend.stop();
    // Puts the client offline by a failed read, which leaves the queue empty. The result is of no
    // interest; resultOf keeps the exception from ending the test.
    resultOf(f.client->getJson(QStringLiteral("/api/v1/never-read")));
    QVERIFY(f.client->isOffline());
    QVERIFY(f.backend.resume());
    test::awaitTask(f.client->syncPending(false));
    // With no row to send, the run itself would never learn that the backend is back, so while
    // offline it asks the health address once.
    QCOMPARE(f.backend.count("GET", QStringLiteral("/actuator/health")), 1);
    QVERIFY(!f.client->isOffline());
}

// The names of members that begin with "_", anywhere in a JSON value.
QStringList clientMembersIn(const Json &value)
{
    // Goes down through objects and arrays and also searches below a member it has already
    // reported, so nested names are found too. Values that are neither object nor array contribute
    // nothing.
    QStringList found;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // The empty check has to come first, since front() on an empty string is undefined.
            if (!it.key().empty() && it.key().front() == '_') found.append(QString::fromStdString(it.key()));
            found += clientMembersIn(it.value());
        }
    } else if (value.is_array()) {
        for (const Json &element : value) found += clientMembersIn(element);
    }
    return found;
}

// Every queued write family keeps members of its own ("_idempotencyKey", "_recordCheck",
// "_mayHaveReached", "_record", "_action", "_noBody", withdrawal marks, staged files and upload
// progress); none of them reaches the backend.
void TestApiClientQueue::noClientMemberReachesTheWire()
{
    QueueTestFixture f;
    f.signInAndSettle();
    const QDir dir(f.supportDir.path());
    const QString photo = writeFile(dir, QStringLiteral("pump.png"), "png bytes");
    const QString manual = writeFile(dir, QStringLiteral("manual.pdf"), "%PDF");
    // Stopped before anything is posted, so every write below goes into the queue with its
    // bookkeeping.
    f.backend.stop();

    const Json approval{{"approveAll", true}, {"lines", Json::array()}};
    const QString orders = QStringLiteral("/api/v1/warehouse/orders");
    // The macro returns from the lambda alone when no exception comes, so the row count checked
    // after these calls is what vouches for all of them.
    const auto queue = [&f](const QString &path, const Json &body) {
        QVERIFY_THROWS_EXCEPTION(OfflineQueuedException, test::awaitTask(f.client->postJson(path, body)));
    };
    queue(orders + QStringLiteral("/9/approve"),
          namedForQueue(RecordCheck::of(orders).inList(QString(), 9).approvedAs(approval).attachTo(approval),
                        QStringLiteral("WH-9"), QStringLiteral("全部通过")));
    queue(QStringLiteral("/api/v1/maintenance-orders/5/start"),
          namedForQueue(RecordCheck::state(QStringLiteral("/api/v1/maintenance-orders/5"), QStringLiteral("/status"),
                                           Json("IN_PROGRESS"))
                            .attachTo(Json()),
                        QStringLiteral("WO-5")));
    queue(orders + QStringLiteral("/9/edit"), namedForQueue(Json{{"remark", "改"}}, QStringLiteral("WH-9")));
    queue(orders, Json{{"type", "OUTBOUND"}, {"items", Json::array()}});
    // queueJson returns the id of the stored row and does not throw OfflineQueuedException, so it
    // is awaited without the lambda.
    test::awaitTask(f.client->queueJson(QStringLiteral("/api/v1/smart-tables/1/sheets/2/cells"),
                                  namedForQueue(Json{{"value", "12"}}, QStringLiteral("浮选日报 · 精矿品位"))));
    const QList<SyncQueueEntry> plain = f.rows();
    // In insertion order: approval, start, edit, creation, cell value. The indexes 2 and 3 used
    // next are thus the edit and the creation.
    QCOMPARE(plain.size(), 5);
    // A queued change withdrawn adds its withdrawal request; a queued creation carries its own.
    test::awaitTask(f.client->withdrawPendingOrder(plain.at(2).id, QStringLiteral("改错了")));
    test::awaitTask(f.client->withdrawPendingOrder(plain.at(3).id, QStringLiteral("重复提交")));
    test::awaitTask(f.client->postMaintenanceOrder(Json{{"title", "泵漏水"}}, {photo}));
    test::awaitTask(f.client->postMaintenanceUpdate(QStringLiteral("换了轴承"), {photo}, 5, QStringLiteral("WO-5")));
    test::awaitTask(f.client->postBugReport(Json{{"title", "崩溃"}}, {photo}));
    test::awaitTask(f.client->postEquipmentManual(3, QStringLiteral("manual.pdf"), manual, 4, QStringLiteral("1#泵")));
    test::awaitTask(f.client->postEquipmentImages(3, QStringLiteral("GENERAL"), {photo}, QStringLiteral("1#泵")));
    // 5 rows from before, 1 withdrawal request for the edit, and 5 compound rows with files.
    // Withdrawing the creation adds no row of its own.
    QCOMPARE(f.rows().size(), 11);

    QVERIFY(f.backend.resume());
    // Drops the requests made up to here, so the loop below looks at the replay alone.
    f.backend.clearJournal();
    test::awaitTask(f.client->syncPending(true));
    QCOMPARE(f.rows().size(), 0);
    int bodies = 0;
    for (const TestRequest &request : f.backend.journal()) {
        const std::optional<Json> body = request.jsonIfValid();
        if (request.method != "POST" || !body) continue; // uploads are multipart
        ++bodies;
        QVERIFY2(clientMembersIn(*body).isEmpty(),
                 qPrintable(request.target + QStringLiteral(": ") + clientMembersIn(*body).join(QLatin1Char(','))));
    }
    // The ten rows above and the withdrawal request sent after the withdrawn creation.
    QCOMPARE(bodies, 12);
}

void TestApiClientQueue::replayHeadersAndClientRequestIds()
{
    QueueTestFixture f;
    f.signInAndSettle();
    // Rows go straight into the store, so that the test decides which body, permission version and
    // hash each of them has. Posting through the client would fill these in itself.
    OfflineStore &store = f.client->offlineStore();
    QVERIFY(f.session->permissionSnapshot());
    const auto &snapshot = *f.session->permissionSnapshot();
    const qint64 uid = f.userId();
    const QString orders = QStringLiteral("/api/v1/warehouse/orders");
    const QString maintenance = QStringLiteral("/api/v1/maintenance-orders");
    const QString edit = QStringLiteral("/api/v1/maintenance-orders/44/edit");

    // A body without an id: the replay has to derive one. The next row brings "own-id", which must
    // be sent unchanged.
    const qint64 order = test::awaitTask(store.enqueue(uid, QStringLiteral("POST"), orders, Json{{"n", 1}},
                                                       snapshot.permissionVersion, snapshot.snapshotHash));
    test::awaitTask(store.enqueue(uid, QStringLiteral("POST"), orders, Json{{"n", 2}, {"clientRequestId", "own-id"}},
                                  snapshot.permissionVersion, snapshot.snapshotHash));
    const qint64 create = test::awaitTask(store.enqueue(
        uid, QStringLiteral("MAINTENANCE_CREATE"), maintenance, Json{{"_payload", {{"title", "异响"}}}},
        snapshot.permissionVersion, snapshot.snapshotHash));
    // An edit of an existing order. It has the same kind as the creation above, but its path is
    // different, and it must get no clientRequestId.
    test::awaitTask(store.enqueue(uid, QStringLiteral("MAINTENANCE_CREATE"), edit,
                                  Json{{"_payload", {{"title", "改"}}}}, snapshot.permissionVersion,
                                  snapshot.snapshotHash));
    // Without the hash of a snapshot a row carries no replay headers.
    test::awaitTask(store.enqueue(uid, QStringLiteral("POST"), QStringLiteral("/api/v1/t/plain"), Json{{"n", 3}},
                                  qint64(5), std::nullopt));

    // Three runs are planned. The first stops at the first order with the 500. The second sends
    // both orders and stops at the creation with the 503. The third sends the creation, the edit
    // and the plain row.
    f.backend.injectFault(orders, TestFault::status(500, Json{{"message", "忙"}}));
    test::awaitTask(f.client->syncPending(true));
    const std::optional<SyncQueueEntry> orderRowFound = rowById(f, order);
    QVERIFY(orderRowFound && orderRowFound->body);
    const SyncQueueEntry orderRow = *orderRowFound;
    QVERIFY(!orderRow.body->contains("clientRequestId")); // the id is never written back
    f.backend.injectFault(maintenance, TestFault::status(503, Json{{"message", "忙"}}));
    test::awaitTask(f.client->syncPending(true));
    const std::optional<SyncQueueEntry> createRowFound = rowById(f, create);
    QVERIFY(createRowFound && createRowFound->body);
    const SyncQueueEntry createRow = *createRowFound;
    test::awaitTask(f.client->syncPending(true));
    QCOMPARE(f.rows().size(), 0);

    // The id is built from the user, the creation time and the row id, none of which change
    // between attempts. The time is in microseconds: user 7, a row created at 1772676000000 ms and
    // row id 3 give mobile-7-1772676000000000-3.
    const QString orderId = QStringLiteral("mobile-%1-%2-%3").arg(uid).arg(orderRow.createdAt.toMSecsSinceEpoch() * 1000).arg(order);
    const QString createId = QStringLiteral("mobile-%1-%2-%3").arg(uid).arg(createRow.createdAt.toMSecsSinceEpoch() * 1000).arg(create);
    QCOMPARE(ApiClient::replayClientRequestId(orderRow), orderId);
    QStringList ids;
    for (const TestRequest &r : f.backend.requests("POST", orders))
        ids.append(toQString(r.json().value("clientRequestId", std::string())));
    // requests() also lists the one answered with 500, so the derived id appears twice, the same
    // on both attempts. That is what lets a backend recognise the repeat.
    QCOMPARE(ids, (QStringList{orderId, orderId, QStringLiteral("own-id")}));
    ids.clear();
    for (const TestRequest &r : f.backend.requests("POST", maintenance))
        ids.append(toQString(r.json().value("clientRequestId", std::string())));
    QCOMPARE(ids, (QStringList{createId, createId}));
    QCOMPARE(f.backend.count("POST", edit), 1);
    QVERIFY(!f.backend.requests("POST", edit).first().json().contains("clientRequestId"));

    // The very first attempt, the one that got the 500: the replay headers are there from the
    // start and not added on a retry.
    const TestRequest replayed = f.backend.requests("POST", orders).value(0);
    QCOMPARE(replayed.header("X-Offline-Queued"), QByteArray("true"));
    QCOMPARE(replayed.header("X-Offline-Created-At"), formatIsoUtc(orderRow.createdAt).toUtf8());
    QVERIFY(replayed.header("X-Offline-Created-At").endsWith("Z"));
    QCOMPARE(replayed.header("X-Permission-Version"), QByteArray::number(snapshot.permissionVersion));
    QCOMPARE(replayed.header("X-Permission-Snapshot"), snapshot.snapshotHash.toUtf8());
    QCOMPARE(f.backend.count("POST", QStringLiteral("/api/v1/t/plain")), 1);
    const TestRequest plain = f.backend.requests("POST", QStringLiteral("/api/v1/t/plain")).first();
    // This row was stored with a permission version but no hash, and the missing hash is enough to
    // leave out all four headers.
    for (const char *name : {"X-Offline-Queued", "X-Offline-Created-At", "X-Permission-Version", "X-Permission-Snapshot"})
        QVERIFY2(!plain.hasHeader(name), name);
}

// ---- compound rows ----------------------------------------------------------------------------

void TestApiClientQueue::contentTypes_data()
{
    // The type goes by the ending of the name, whatever its case. "docx" next to "doc" guards
    // against matching the start of an ending, and a name without any ending falls back to
    // image/jpeg.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("png") << "a.png" << "image/png";
    QTest::newRow("upper-case pdf") << "REPORT.PDF" << "application/pdf";
    QTest::newRow("docx is not doc") << "plan.docx" << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    QTest::newRow("doc") << "plan.doc" << "application/msword";
    QTest::newRow("xlsx") << "t.xlsx" << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    QTest::newRow("pptx") << "t.pptx" << "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    QTest::newRow("heic") << "IMG.HEIC" << "image/heic";
    QTest::newRow("txt") << "notes.txt" << "text/plain";
    QTest::newRow("no ending") << "photo" << "image/jpeg";
    QTest::newRow("jpeg") << "x.jpeg" << "image/jpeg";
}

// A static function of the client, so no fixture or backend is needed.
void TestApiClientQueue::contentTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(ApiClient::contentTypeFor(name), type);
}

void TestApiClientQueue::compoundFinalRequests_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stored"); // body without "_localFiles"
    QTest::addColumn<QString>("sent");   // URL placeholder: "U" (the uploaded URL); "ID": the replay id

    // The list inside the payload is replaced, not extended: "stale" disappears, and the result is
    // the existing URLs followed by the uploaded ones. The members beginning with "_" are used up
    // in building the request, and a creation also gets the replay id.
    QTest::newRow("maintenance create")
        << "MAINTENANCE_CREATE" << "/api/v1/maintenance-orders"
        << R"({"_payload":{"title":"异响","issueImageUrls":["stale"]},"_existingUrls":["http://old/1.jpg"]})"
        << R"({"title":"异响","issueImageUrls":["http://old/1.jpg","U"],"clientRequestId":"ID"})";
    // The same kind with an edit path: the uploaded URL is added, but no clientRequestId.
    QTest::newRow("maintenance edit")
        << "MAINTENANCE_CREATE" << "/api/v1/maintenance-orders/9/edit" << R"({"_payload":{"title":"改"}})"
        << R"({"title":"改","issueImageUrls":["U"]})";
    QTest::newRow("bug report")
        << "BUG_REPORT_CREATE" << "/api/v1/support/bug-reports" << R"({"_payload":{"summary":"闪退"}})"
        << R"({"summary":"闪退","attachmentUrls":["U"]})";
    // The request is put together from known members, so "extra" is dropped although it was
    // stored.
    QTest::newRow("maintenance update")
        << "MAINTENANCE_UPDATE" << "/api/v1/maintenance-orders/9/updates" << R"({"content":"已更换轴承","extra":1})"
        << R"({"content":"已更换轴承","imageUrls":["U"]})";
    QTest::newRow("manual")
        << "EQUIPMENT_MANUAL_ADD" << "/api/v1/equipment/5/manuals"
        << R"({"fileName":"手册.pdf","fileSizeBytes":17,"contentType":"application/pdf","description":"d","clientRequestId":"m-1"})"
        << R"({"fileUrl":"U","fileName":"手册.pdf","fileSizeBytes":17,"contentType":"application/pdf","description":"d","clientRequestId":"m-1"})";
    QTest::newRow("equipment photo")
        << "EQUIPMENT_IMAGE_ADD" << "/api/v1/equipment/5/images" << R"({"imageKind":"NAMEPLATE"})"
        << R"({"imageUrl":"U","imageKind":"NAMEPLATE"})";
    // Without a stored imageKind the request says GENERAL; the row above shows that a stored one
    // is kept.
    QTest::newRow("archive photo, default kind")
        << "ARCHIVE_IMAGE_ADD" << "/api/v1/materials/5/images" << R"({})"
        << R"({"imageUrl":"U","imageKind":"GENERAL"})";
}

void TestApiClientQueue::compoundFinalRequests()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QString, stored);
    QFETCH(QString, sent);

    QueueTestFixture f;
    f.signInAndSettle();
    QStringList staged;
    // The upper-case ending is deliberate: the upload below must still be typed application/pdf.
    const qint64 id = queueCompound(f, kind, path, parseJson(stored.toUtf8()), {QStringLiteral("manual.PDF")}, &staged);
    // Read before the replay removes the row, because the replay id in the expected body is worked
    // out from this copy.
    const std::optional<SyncQueueEntry> rowFound = rowById(f, id);
    QVERIFY(rowFound && rowFound->body);
    const SyncQueueEntry row = *rowFound;
    test::awaitTask(f.client->syncPending(true));

    QCOMPARE(f.rows().size(), 0);
    QCOMPARE(staged.size(), 1);
    // The staged copy belongs to the row and is deleted once the row has been sent.
    QVERIFY(!QFileInfo::exists(staged.first()));
    QCOMPARE(f.queue.uploads().size(), 1);
    const UploadedFile &upload = f.queue.uploads().first();
    // The upload goes under the name of the staged copy, which need not be the name of the source
    // file.
    QCOMPARE(upload.fileName, QFileInfo(staged.first()).fileName());
    QCOMPARE(upload.contentType, QByteArray("application/pdf"));
    QCOMPARE(upload.bytes, QByteArray("content of manual.PDF"));
    const TestRequest uploadRequest = f.backend.requests("POST", QStringLiteral("/api/v1/attachments")).value(0);
    QCOMPARE(std::optional<QString>(uploadRequest.bearerToken()), f.session->accessToken());
    QVERIFY(uploadRequest.header("content-type").startsWith("multipart/form-data; boundary=----tavik"));
    // A multipart body has to end with the closing boundary, which is marked by two dashes after
    // it.
    QVERIFY(uploadRequest.body.endsWith("--\r\n"));

    const QList<ReceivedWrite> writes = f.queue.writesTo(path);
    QCOMPARE(writes.size(), 1);
    QString expected = sent;
    // The quotes are part of the search text, so a letter U inside a title is left alone and just
    // the whole string "U" is replaced by the address the backend gave out.
    expected.replace(QLatin1String("\"U\""), QLatin1Char('"') + upload.url + QLatin1Char('"'));
    expected.replace(QLatin1String("\"ID\""), QLatin1Char('"') + ApiClient::replayClientRequestId(row) + QLatin1Char('"'));
    QCOMPARE(textOf(writes.first().body), textOf(parseJson(expected.toUtf8())));
    QCOMPARE(writes.first().offlineQueued, QByteArray("true"));
}

void TestApiClientQueue::interruptedUploadsResume_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("lastError"); // "*": any text
    // When the backend sends a message in JSON, that message is stored; when it answers with
    // something else, a fixed text takes its place. The client counts as offline for the two
    // failures that bring no complete answer and stays online for the others.
    QTest::newRow("503") << "503" << false << "存储繁忙";
    QTest::newRow("HTML 502") << "html502" << false << "附件上传失败";
    QTest::newRow("dropped connection") << "dropped" << true << "*";
    QTest::newRow("2xx without JSON") << "text200" << false << "附件上传返回的数据无法识别";
    QTest::newRow("time-out") << "stalled" << true << "附件上传超时";
}

void TestApiClientQueue::interruptedUploadsResume()
{
    QFETCH(QString, failure);
    QFETCH(bool, offline);
    QFETCH(QString, lastError);

    QueueTestFixture f([&](ApiClientOptions &o) {
        // Uploads have a limit of their own for the first answer, separate from headTimeoutMs. It
        // is shortened only where the test has to wait for it.
        if (failure == QLatin1String("stalled")) o.uploadHeadTimeoutMs = 10'000;
    });
    f.signInAndSettle();
    TestFault fault = failure == QLatin1String("html502")   ? TestFault::html(502)
                      : failure == QLatin1String("dropped") ? TestFault::dropMidBody()
                      : failure == QLatin1String("text200") ? TestFault::nonJsonBody(200, "stored")
                      : failure == QLatin1String("stalled") ? TestFault::stallRequest()
                                                            : TestFault::status(503, Json{{"message", "存储繁忙"}});
    // Hits the third upload. The first run therefore stores files 1 and 2 and breaks off at 3, and
    // the second run starts again at 3.
    f.queue.failUpload(3, fault);
    const QStringList names{QStringLiteral("1.jpg"), QStringLiteral("2.png"), QStringLiteral("3.jpg"),
                            QStringLiteral("4.webp"), QStringLiteral("5")};
    QStringList staged;
    const QString path = QStringLiteral("/api/v1/maintenance-orders");
    const qint64 id = queueCompound(f, QStringLiteral("MAINTENANCE_CREATE"), path,
                                    Json{{"_payload", {{"title", "振动"}}}}, names, &staged);

    test::awaitTask(f.client->syncPending(true));
    const std::optional<SyncQueueEntry> interruptedFound = rowById(f, id);
    QVERIFY(interruptedFound && interruptedFound->body);
    const SyncQueueEntry interrupted = *interruptedFound;
    QCOMPARE(interrupted.status, QStringLiteral("PENDING"));
    QCOMPARE(interrupted.attempts, 1);
    if (lastError == QLatin1String("*"))
        QVERIFY(!interrupted.lastError.value_or(QString()).isEmpty());
    else
        QCOMPARE(interrupted.lastError, std::optional<QString>(lastError));
    QCOMPARE(f.client->isOffline(), offline);
    // The progress is written into the row: two addresses for the two finished files. The next run
    // skips that many, so finished files are not uploaded again.
    QCOMPARE(interrupted.body->at("_uploadedUrls").size(), std::size_t(2));
    // The order itself must wait until every file has its address, and the staged files must stay,
    // as the next run needs them.
    QCOMPARE(f.queue.writes().size(), 0);
    for (const QString &file : staged)
        QVERIFY(QFileInfo::exists(file));

    test::awaitTask(f.client->syncPending(true));
    QCOMPARE(f.rows().size(), 0);
    QCOMPARE(f.queue.uploadRequests(), 6); // five files, the third twice
    QStringList uploadedNames, urls;
    for (const UploadedFile &u : f.queue.uploads()) {
        uploadedNames.append(u.fileName);
        urls.append(u.url);
    }
    QStringList stagedNames;
    for (const QString &file : staged)
        stagedNames.append(QFileInfo(file).fileName());
    if (failure == QLatin1String("dropped")) {
        // The backend took the third file but its answer was lost: it arrives twice, the
        // order names only the second copy.
        QCOMPARE(uploadedNames.size(), 6);
        // The third entry is the copy whose answer was lost. It is taken out of both lists at the
        // same index, so names and addresses still belong together.
        uploadedNames.removeAt(2);
        urls.removeAt(2);
    }
    QCOMPARE(uploadedNames, stagedNames);
    const QList<ReceivedWrite> writes = f.queue.writesTo(path);
    QCOMPARE(writes.size(), 1);
    Json expectedUrls = Json::array();
    for (const QString &u : urls)
        expectedUrls.push_back(toStd(u));
    // The addresses stand in the order the files were given, across the interruption.
    QCOMPARE(textOf(writes.first().body.at("issueImageUrls")), textOf(expectedUrls));
    for (const QString &file : staged)
        QVERIFY(!QFileInfo::exists(file));
}

void TestApiClientQueue::uploadRenewsTheTokenOnce()
{
    QueueTestFixture f;
    f.signInAndSettle();
    const QString path = QStringLiteral("/api/v1/maintenance-orders/3/updates");
    queueCompound(f, QStringLiteral("MAINTENANCE_UPDATE"), path, Json{{"content", "完成"}}, {QStringLiteral("p.jpg")});
    // Kept to show afterwards that the session really holds a different token.
    const QString before = f.session->accessToken().value_or(QString());
    QVERIFY(!before.isEmpty());
    f.auth.expireAccessTokens();
    test::awaitTask(f.client->syncPending(true));
    QCOMPARE(f.rows().size(), 0);
    // One renewal for the whole run. The first upload gets 401 and the second, with the new token,
    // is stored, which makes 2 requests and 1 upload; the final write then uses the new token as
    // well.
    QCOMPARE(f.auth.refreshCalls(), 1);
    QCOMPARE(f.queue.uploadRequests(), 2);
    QCOMPARE(f.queue.uploads().size(), 1);
    // value_or(before) makes a missing token fail the check, as it would then compare equal to the
    // old one.
    QVERIFY(f.session->accessToken().value_or(before) != before);
    QCOMPARE(f.queue.writesTo(path).size(), 1);
}

void TestApiClientQueue::interruptedPhotoPostsResume()
{
    QueueTestFixture f;
    f.signInAndSettle();
    const QString path = QStringLiteral("/api/v1/equipment/5/images");
    int photoPosts = 0;
    // The signal comes before the request is answered, so a fault injected here applies to the
    // very request that raised it. The count passes 2 once, so the photo posts of the second run
    // go through.
    QObject::connect(&f.backend, &TestBackend::requestReceived, &f.backend, [&](const TestRequest &r) {
        if (r.path == path && ++photoPosts == 2)
            f.backend.injectFault(path, TestFault::status(502, Json{{"message", "网关错误"}}));
    });
    const qint64 id = queueCompound(f, QStringLiteral("ARCHIVE_IMAGE_ADD"), path, Json::object(),
                                    {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    test::awaitTask(f.client->syncPending(true));
    const std::optional<SyncQueueEntry> rowFound = rowById(f, id);
    QVERIFY(rowFound && rowFound->body);
    const SyncQueueEntry row = *rowFound;
    // The first run uploads all three files and then posts each photo in a request of its own: a
    // is taken, b gets the 502. Stored progress is thus 1 committed post and 3 uploaded addresses.
    QVERIFY(row.body->at("_committedCount") == 1);
    QCOMPARE(row.body->at("_uploadedUrls").size(), std::size_t(3));

    test::awaitTask(f.client->syncPending(true));
    QCOMPARE(f.rows().size(), 0);
    // Still three: the second run uploads nothing and goes on with the posts of b and c.
    QCOMPARE(f.queue.uploads().size(), 3);
    QStringList posted;
    for (const ReceivedWrite &w : f.queue.writesTo(path))
        posted.append(toQString(w.body.at("imageUrl").get<std::string>()));
    QStringList uploaded;
    for (const UploadedFile &u : f.queue.uploads())
        uploaded.append(u.url);
    // Each address was posted once and in order. Starting again at a would show its address twice.
    QCOMPARE(posted, uploaded);
}

void TestApiClientQueue::stagedFileProblems()
{
    QueueTestFixture f;
    f.signInAndSettle();
    // A staged file removed from disk fails its row for the user to handle.
    QStringList staged;
    const qint64 manual = queueCompound(f, QStringLiteral("EQUIPMENT_MANUAL_ADD"), QStringLiteral("/api/v1/equipment/5/manuals"),
                                        Json{{"fileName", "m.pdf"}}, {QStringLiteral("m.pdf")}, &staged);
    QCOMPARE(staged.size(), 1);
    // Removes the staged copy that the row refers to; the source file is still in the support
    // folder and does not help.
    QVERIFY(QFile::remove(staged.first()));
    test::awaitTask(f.client->syncPending(true));
    const std::optional<SyncQueueEntry> rowFound = rowById(f, manual);
    QVERIFY(rowFound && rowFound->body);
    SyncQueueEntry row = *rowFound;
    // No later attempt could bring the file back, so the row fails at once and does not wait for
    // another try.
    QCOMPARE(row.status, QStringLiteral("FAILED"));
    QCOMPARE(row.attempts, 1);
    // The stored error is turned into plain text before it is compared; the message names the path
    // that is gone.
    QCOMPARE(TemplateText::plain(row.lastError.value_or(QString())), QStringLiteral("本地附件丢失：") + staged.first());
    // Clears the failed row, so the next part starts with an empty queue.
    test::awaitTask(f.client->offlineStore().discardFailed(f.userId()));

    // A manual row without any file cannot be completed.
    const qint64 empty = queueCompound(f, QStringLiteral("EQUIPMENT_MANUAL_ADD"), QStringLiteral("/api/v1/equipment/5/manuals"),
                                       Json::object(), {});
    test::awaitTask(f.client->syncPending(true));
    const std::optional<SyncQueueEntry> emptyRow = rowById(f, empty);
    QVERIFY(emptyRow);
    row = *emptyRow;
    QCOMPARE(row.status, QStringLiteral("FAILED"));
    // A manual entry is nothing without its file, so the row fails with this text and is not sent
    // with an empty address.
    QCOMPARE(row.lastError, std::optional<QString>(QStringLiteral("维修手册附件尚未上传")));
    test::awaitTask(f.client->offlineStore().discardFailed(f.userId()));

    // A sent row whose staged file cannot be deleted is gone all the same; the file stays.
    const QDir dir(f.supportDir.path());
    // A folder that is not empty stands in for a file that cannot be deleted, as removing it like
    // a file fails on every platform.
    QVERIFY(dir.mkpath(QStringLiteral("undeletable/inner")));
    const QString stray = dir.filePath(QStringLiteral("undeletable"));
    QVERIFY(f.session->permissionSnapshot());
    const auto &snapshot = *f.session->permissionSnapshot();
    // One address is already recorded for the one local file, so the run skips the upload, never
    // reads the folder and goes straight to the post and the deletion.
    test::awaitTask(f.client->offlineStore().enqueue(
        f.userId(), QStringLiteral("ARCHIVE_IMAGE_ADD"), QStringLiteral("/api/v1/materials/3/images"),
        Json{{"_localFiles", {toStd(stray)}}, {"_uploadedUrls", {"http://files/1.jpg"}}}, snapshot.permissionVersion,
        snapshot.snapshotHash));
    test::awaitTask(f.client->syncPending(true));
    // The row has to go even though the deletion failed: the backend has the photo, and a row left
    // in the queue would post it again.
    QCOMPARE(f.rows().size(), 0);
    QCOMPARE(f.queue.writesTo(QStringLiteral("/api/v1/materials/3/images")).size(), 1);
    QVERIFY(QFileInfo::exists(stray));
}

// A main with an event loop but no GUI, which the client's asynchronous calls need. The .moc file
// is included because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestApiClientQueue)
#include "tst_api_client_queue.moc"
