// A queue filled by one process survives that process, and a replay killed half-way loses no
// write. The test executable runs itself as the client process ("--queue-child"); the backend
// runs in the test process.
#include "file_secure_storage.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "support/child_process.h"
#include "support/await_task.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace tavik;
using namespace tavik::testing;

namespace {

constexpr int kWrites = 200;
const QString kOrdersPath = QStringLiteral("/api/v1/warehouse/orders"); // carries a client request id
const QString kPostsPath = QStringLiteral("/api/v1/work-feed/posts");  // carries none

QString pathOf(int seq)
{
    return seq % 2 == 0 ? kOrdersPath : kPostsPath;
}

ApiClientOptions clientOptions(const QString &supportDir, const QString &origin)
{
    ApiClientOptions o;
    o.backendOrigin = origin;
    o.secureStorage = std::make_shared<FileSecureStorage>(supportDir + QStringLiteral("/secrets.json"));
    o.applicationSupportDirectory = [supportDir] { return supportDir; };
    o.tickIntervalMs = 3'600'000;
    return o;
}

// Child: "enqueue" stores every write while the backend is unreachable; "replay" sends the
// queue until it is empty.
int runChild(const QStringList &args)
{
    const QString mode = args.value(2), supportDir = args.value(3), origin = args.value(4);
    auto storage = clientOptions(supportDir, origin).secureStorage;
    SessionController session(storage);
    ApiClient client(&session, clientOptions(supportDir, origin));
    try {
        test::awaitTask(client.ready());
        if (!session.isSignedIn()) return 2;
        if (mode == QLatin1String("enqueue")) {
            for (int seq = 0; seq < kWrites; ++seq) {
                try {
                    test::awaitTask(client.postJson(pathOf(seq), Json{{"seq", seq}}));
                    return 3; // the backend is supposed to be down
                } catch (const OfflineQueuedException &) {
                }
            }
        } else {
            for (int round = 0; round < 50 && client.pendingCount() > 0; ++round)
                test::awaitTask(client.syncPending(true));
            if (client.pendingCount() > 0) return 4;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "child failed: %s\n", e.what());
        return 5;
    }
    client.dispose();
    return 0;
}

} // namespace

class TestQueueCrashSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replayKilledMidwayLosesNothing();

private:
    // Runs the child and waits for it; `onRequest` may kill it.
    QProcess::ExitStatus runChildProcess(QProcess &process, const QStringList &args, int *exitCode);
};

QProcess::ExitStatus TestQueueCrashSafety::runChildProcess(QProcess &process, const QStringList &args, int *exitCode)
{
    return tavik::testing::runChildProcess(process, QStringList{QStringLiteral("--queue-child")} + args, QProcess::ForwardedErrorChannel, exitCode);
}

void TestQueueCrashSafety::replayKilledMidwayLosesNothing()
{
    QTemporaryDir supportDir;
    TestBackend backend;
    TestBackendAuth auth(backend);
    auth.addSampleAccounts();
    TestBackendSystem system(backend, auth);
    TestBackendQueue queue(backend, auth);
    QVERIFY(backend.start());

    {
        // Sign in once; the children restore this session.
        SessionController session(clientOptions(supportDir.path(), backend.origin()).secureStorage);
        ApiClient client(&session, clientOptions(supportDir.path(), backend.origin()));
        test::awaitTask(client.login(QStringLiteral("maint01"), QStringLiteral("dev-password-2"), QStringLiteral("zh-CN")));
        test::awaitTask(client.syncPending(false));
        client.dispose();
    }

    int exitCode = -1;
    backend.stop();
    {
        QProcess child;
        QCOMPARE(runChildProcess(child, {QStringLiteral("enqueue"), supportDir.path(), backend.origin()}, &exitCode),
                 QProcess::NormalExit);
        QCOMPARE(exitCode, 0);
    }
    QVERIFY(backend.resume());

    // Two replays are killed while the backend holds a write whose answer never reaches them:
    // first an order (seq 60), then a plain post (seq 131).
    for (const int killAt : {60, 131}) {
        QProcess child;
        const QMetaObject::Connection hook =
            connect(&backend, &TestBackend::requestReceived, this, [&](const TestRequest &request) {
                if (request.method != "POST" || (request.path != kOrdersPath && request.path != kPostsPath)) return;
                if (request.json().value("seq", -1) != killAt) return;
                // The backend takes the write; its answer stops half-way and the client dies.
                backend.injectFault(request.path, TestFault::stallBody());
                child.kill();
            });
        const QProcess::ExitStatus status =
            runChildProcess(child, {QStringLiteral("replay"), supportDir.path(), backend.origin()}, &exitCode);
        disconnect(hook);
        QCOMPARE(status, QProcess::CrashExit);
        backend.clearFaults();
    }
    {
        QProcess child;
        QCOMPARE(runChildProcess(child, {QStringLiteral("replay"), supportDir.path(), backend.origin()}, &exitCode),
                 QProcess::NormalExit);
        QCOMPARE(exitCode, 0);
    }

    // Every write arrived in insertion order. Orders are taken exactly once: the repeat of the
    // one in flight carries its first client request id and is recognised. A plain post has no
    // such id, so the one in flight at the kill is taken twice.
    QList<int> firstSeen;
    QHash<int, int> accepted, duplicates;
    QHash<int, QString> idOfSeq;
    for (const ReceivedWrite &w : queue.writes()) {
        QCOMPARE(w.accountId, qint64(2));
        QCOMPARE(w.offlineQueued, QByteArray("true"));
        const int seq = w.body.value("seq", -1);
        QCOMPARE(w.path, pathOf(seq));
        if (!accepted.contains(seq) && !duplicates.contains(seq)) firstSeen.append(seq);
        (w.duplicate ? duplicates : accepted)[seq] += 1;
        if (seq % 2 == 0) {
            QVERIFY(!w.clientRequestId.isEmpty());
            if (idOfSeq.contains(seq)) QCOMPARE(w.clientRequestId, idOfSeq.value(seq));
            idOfSeq.insert(seq, w.clientRequestId);
        }
    }
    QList<int> expectedOrder;
    for (int seq = 0; seq < kWrites; ++seq)
        expectedOrder.append(seq);
    QCOMPARE(firstSeen, expectedOrder);
    for (int seq = 0; seq < kWrites; ++seq) {
        QCOMPARE(accepted.value(seq), seq == 131 ? 2 : 1);
        QCOMPARE(duplicates.value(seq), seq == 60 ? 1 : 0);
    }
    QCOMPARE(QSet<QString>(idOfSeq.begin(), idOfSeq.end()).size(), kWrites / 2);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && QByteArray(argv[1]) == "--queue-child") return runChild(app.arguments());
    TestQueueCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_queue_crash_safety.moc"
