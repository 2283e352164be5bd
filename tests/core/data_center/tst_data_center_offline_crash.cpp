// Offline cell edits survive a client killed right after each of them: the test executable runs
// itself as the client ("--edit-child"), the backend runs in the test process.
#include "core/api/file_secure_storage.h"

#include "core/api/api_client.h"
#include "core/data_center/data_center_controller.h"
#include "core/session/session_controller.h"
#include "support/await_task.h"
#include "support/child_process.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_data_center.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

// 10:00 today, so that the controller opens the day shift of today's sample data.
std::shared_ptr<FakeClock> clockAtTen(qint64 extraMicros = 0)
{
    auto clock = std::make_shared<FakeClock>();
    clock->setMicros(QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch() * 1000 + extraMicros);
    return clock;
}

ApiClientOptions clientOptions(const QString &supportDir, const QString &origin, qint64 extraMicros = 0)
{
    ApiClientOptions o;
    o.backendOrigin = origin;
    o.secureStorage = std::make_shared<FileSecureStorage>(supportDir + QStringLiteral("/secrets.json"));
    o.applicationSupportDirectory = [supportDir] { return supportDir; };
    o.clock = clockAtTen(extraMicros);
    o.tickIntervalMs = 3'600'000;
    o.automaticPreload = false;
    return o;
}

const DataCenterRow *rowByKey(const DataCenterController &c, const QString &key)
{
    for (const DataCenterRow &r : c.workspace->masterSheet()->rows())
        if (r.key() == key) return &r;
    return nullptr;
}

// Child: "edit <dir> <origin> <step> <rowKey> <fieldId> <value>" saves one cell offline and is
// killed at once; "show <dir> <origin> <rowKey>" prints the row's cells as the sheet shows them.
int runClient(const QStringList &args)
{
    const QString mode = args.value(2), supportDir = args.value(3), origin = args.value(4);
    const qint64 step = mode == QLatin1String("edit") ? args.value(5).toLongLong() : 99;
    const ApiClientOptions options = clientOptions(supportDir, origin, step);
    SessionController session(options.secureStorage);
    ApiClient client(&session, options);
    awaitTask(client.ready());
    if (!session.isSignedIn()) return 2;
    DataCenterController controller(&client, &session);
    awaitTask(controller.initialize());
    if (!controller.workspace || !controller.workspace->masterSheet()) return 3;
    if (mode == QLatin1String("edit")) {
        const QString key = args.value(6);
        const DataCenterRow *row = rowByKey(controller, key);
        std::optional<DataCenterField> field;
        for (const DataCenterField &f : controller.workspace->masterSheet()->fields())
            if (f.id() == args.value(7).toLongLong()) field = f;
        if (!row || !field) return 4;
        if (!awaitTask(controller.saveCell(*row, *field, args.value(8)))) return 5;
        std::raise(SIGKILL); // no orderly shutdown of the store
        return 6;
    }
    const DataCenterRow *row = rowByKey(controller, args.value(5));
    if (!row) return 4;
    Json cells = Json::object();
    for (const DataCenterCell &cell : row->cells())
        cells[std::to_string(cell.fieldId())] = Json{{"value", toStd(cell.value())}, {"version", cell.version()}};
    std::printf("%s\n", dumpJson(cells).c_str());
    client.dispose();
    return 0;
}

} // namespace

class TestDataCenterOfflineCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyEditSurvivesAKill();

private:
    QProcess::ExitStatus runChild(QProcess &process, const QStringList &args, int *exitCode);
};

QProcess::ExitStatus TestDataCenterOfflineCrash::runChild(QProcess &process, const QStringList &args, int *exitCode)
{
    return runChildProcess(process, QStringList{QStringLiteral("--edit-child")} + args, QProcess::SeparateChannels,
                           exitCode);
}

void TestDataCenterOfflineCrash::everyEditSurvivesAKill()
{
    QTemporaryDir supportDir;
    TestBackend backend;
    TestBackendAuth auth(backend);
    TestAccount a;
    a.id = 77;
    a.employeeNo = QStringLiteral("dc01");
    a.password = QStringLiteral("pw");
    a.displayName = QStringLiteral("数据员");
    a.modules = {QStringLiteral("HOME"), QStringLiteral("REPORT")};
    a.permissions = {QStringLiteral("plant.data.view")};
    a.dataAreas = {{1, QStringLiteral("一号选厂")}};
    auth.addAccount(a);
    TestBackendSystem system(backend, auth);
    TestBackendQueue queue(backend, auth);
    TestBackendDataCenter dataCenter(backend, auth, QDate::currentDate());
    QVERIFY(backend.start());

    QString rowKey;
    qint64 noteBefore = 0;
    {
        // Signed in and the workspace read once online, so that it is cached.
        const ApiClientOptions options = clientOptions(supportDir.path(), backend.origin());
        SessionController session(options.secureStorage);
        ApiClient client(&session, options);
        awaitTask(client.login(QStringLiteral("dc01"), QStringLiteral("pw"), QStringLiteral("zh-CN")));
        DataCenterController controller(&client, &session);
        awaitTask(controller.initialize());
        QVERIFY(controller.workspace && controller.workspace->masterSheet());
        const DataCenterRow row = controller.workspace->masterSheet()->rows().first();
        rowKey = row.key();
        const DataCenterCell *note = row.cellFor(TestBackendDataCenter::note);
        noteBefore = note ? note->version() : 0;
        client.dispose();
    }
    backend.stop();

    // Three edits, each by a client killed right after it: the note twice, the hours once.
    const QList<QPair<qint64, QString>> edits = {
        {TestBackendDataCenter::note, QStringLiteral("一")},
        {TestBackendDataCenter::hours, QStringLiteral("7.5")},
        {TestBackendDataCenter::note, QStringLiteral("三")},
    };
    int exitCode = -1;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        QProcess child;
        QCOMPARE(runChild(child,
                          {QStringLiteral("edit"), supportDir.path(), backend.origin(), QString::number(i + 1), rowKey,
                           QString::number(edits[i].first), edits[i].second},
                          &exitCode),
                 QProcess::CrashExit);
    }

    // After a restart the sheet shows every edit.
    {
        QProcess child;
        QCOMPARE(runChild(child, {QStringLiteral("show"), supportDir.path(), backend.origin(), rowKey}, &exitCode),
                 QProcess::NormalExit);
        QCOMPARE(exitCode, 0);
        const Json cells = parseJson(child.readAllStandardOutput().trimmed());
        QVERIFY2(cells["7"]["value"] == Json("三"), dumpJson(cells).c_str());
        QVERIFY2(cells["7"]["version"] == Json(noteBefore + 2), dumpJson(cells).c_str());
        QVERIFY2(cells["2"]["value"] == Json("7.5"), dumpJson(cells).c_str());
    }

    // Each edit is queued once, and the replay applies all three.
    QVERIFY(backend.resume());
    {
        const ApiClientOptions options = clientOptions(supportDir.path(), backend.origin(), 1000);
        SessionController session(options.secureStorage);
        ApiClient client(&session, options);
        awaitTask(client.ready());
        const QList<SyncQueueEntry> queued = awaitTask(client.queueEntries());
        QCOMPARE(queued.size(), 3);
        for (qsizetype i = 0; i < queued.size(); ++i) {
            QVERIFY(queued[i].path.endsWith(QLatin1String("/cells")));
            QVERIFY(queued[i].body.value_or(Json::object()).value("value", Json()) == Json(toStd(edits[i].second)));
        }
        awaitTask(client.syncPending(true));
        QCOMPARE(client.pendingCount(), qint64(0));
        QCOMPARE(client.failedCount(), qint64(0));
        client.dispose();
    }
    const Json stored = dataCenter.rowByKey(TestBackendDataCenter::crushingScope, rowKey);
    bool found = false;
    for (const Json &cell : stored["cells"]) {
        if (cell["fieldId"] != Json(TestBackendDataCenter::note)) continue;
        found = true;
        QVERIFY(cell["value"] == Json("三"));
    }
    QVERIFY(found);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && QByteArray(argv[1]) == "--edit-child") return runClient(app.arguments());
    TestDataCenterOfflineCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_data_center_offline_crash.moc"
