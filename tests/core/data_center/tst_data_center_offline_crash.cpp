// Cell edits survive a client killed right after them, offline, and online while an earlier edit's
// send hangs: the test executable runs itself as the client ("--edit-child"), the backend runs in
// the test process.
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
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>

#include <unistd.h>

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

QString shownValue(const DataCenterController &c, const QString &key, qint64 fieldId)
{
    const DataCenterRow *row = c.workspace ? rowByKey(c, key) : nullptr;
    const DataCenterCell *cell = row ? row->cellFor(fieldId) : nullptr;
    return cell ? cell->value() : QString();
}

// Runs the event loop until `done` holds, checked at each emission of `signal`; false when a
// minute passes first.
template <typename Sender, typename Signal>
bool runUntil(Sender *sender, Signal signal, const std::function<bool()> &done)
{
    if (done()) return true;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    limit.start(60'000);
    return loop.exec() == 0;
}

// Child: "edit <dir> <origin> <step> <rowKey> <fieldId> <value>" saves one cell offline and is
// killed at once; "hang <dir> <origin> <rowKey>" saves the note "一" online, waits for a line on
// its input (the parent writes one once the backend holds that send), saves "二" and is killed as
// soon as the sheet shows it; "show <dir> <origin> <rowKey>" prints the row's cells as the sheet
// shows them.
int runClient(const QStringList &args)
{
    const QString mode = args.value(2), supportDir = args.value(3), origin = args.value(4);
    const qint64 step = mode == QLatin1String("edit") ? args.value(5).toLongLong() : 99;
    const ApiClientOptions options = clientOptions(supportDir, origin, step);
    const auto clock = std::static_pointer_cast<FakeClock>(options.clock);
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
    if (mode == QLatin1String("hang")) {
        const QString key = args.value(5);
        const DataCenterRow *row = rowByKey(controller, key);
        std::optional<DataCenterField> note;
        for (const DataCenterField &f : controller.workspace->masterSheet()->fields())
            if (f.id() == TestBackendDataCenter::note) note = f;
        if (!row || !note) return 4;
        QCoro::Task<bool> first = controller.saveCell(*row, *note, QStringLiteral("一"));
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        bool go = false;
        QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
            char line[8];
            go = ::read(STDIN_FILENO, line, sizeof line) > 0;
        });
        if (!runUntil(&input, &QSocketNotifier::activated, [&] { return go; })) return 7;
        clock->setMicros(clock->nowMicros() + 1); // a request id of its own
        QCoro::Task<bool> second = controller.saveCell(*rowByKey(controller, key), *note, QStringLiteral("二"));
        if (!runUntil(&controller, &DataCenterController::changed,
                      [&] { return shownValue(controller, key, TestBackendDataCenter::note) == QStringLiteral("二"); }))
            return 8;
        std::raise(SIGKILL); // the first edit's send still hangs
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

// The backend in the test process, and what the first client, signed in and reading the
// workspace online once (so that it is cached), saw of the first row.
struct Backend {
    Backend()
    {
        TestAccount a;
        a.id = 77;
        a.employeeNo = QStringLiteral("dc01");
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("数据员");
        a.modules = {QStringLiteral("HOME"), QStringLiteral("REPORT")};
        a.permissions = {QStringLiteral("plant.data.view")};
        a.dataAreas = {{1, QStringLiteral("一号选厂")}};
        auth.addAccount(a);
        if (!backend.start()) qFatal("the test backend did not start");
        const ApiClientOptions options = clientOptions(supportDir.path(), backend.origin());
        SessionController session(options.secureStorage);
        ApiClient client(&session, options);
        awaitTask(client.login(QStringLiteral("dc01"), QStringLiteral("pw"), QStringLiteral("zh-CN")));
        DataCenterController controller(&client, &session);
        awaitTask(controller.initialize());
        if (!controller.workspace || !controller.workspace->masterSheet()) qFatal("no workspace");
        const DataCenterRow row = controller.workspace->masterSheet()->rows().first();
        rowKey = row.key();
        const DataCenterCell *note = row.cellFor(TestBackendDataCenter::note);
        noteBefore = note ? note->version() : 0;
        cellsPath = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/cells")
                        .arg(controller.workspace->table()->id())
                        .arg(controller.workspace->masterSheet()->id());
        client.dispose();
    }

    // The queue of a client started on the folder once the backend serves again, as it was before
    // that client replayed it; `sentAll` tells whether the replay sent every row.
    QList<SyncQueueEntry> replayQueue(bool *sentAll)
    {
        if (!backend.resume()) qFatal("the test backend did not serve again");
        const ApiClientOptions options = clientOptions(supportDir.path(), backend.origin(), 1000);
        SessionController session(options.secureStorage);
        ApiClient client(&session, options);
        awaitTask(client.ready());
        const QList<SyncQueueEntry> queued = awaitTask(client.queueEntries());
        awaitTask(client.syncPending(true));
        *sentAll = client.pendingCount() == 0 && client.failedCount() == 0;
        client.dispose();
        return queued;
    }

    // The note as the backend holds it.
    Json storedNote() const
    {
        const Json row = dataCenter.rowByKey(TestBackendDataCenter::crushingScope, rowKey);
        for (const Json &cell : row["cells"])
            if (cell["fieldId"] == Json(TestBackendDataCenter::note)) return cell["value"];
        return Json();
    }

    QTemporaryDir supportDir;
    TestBackend backend;
    TestBackendAuth auth{backend};
    TestBackendSystem system{backend, auth};
    TestBackendQueue queue{backend, auth};
    TestBackendDataCenter dataCenter{backend, auth, QDate::currentDate()};
    QString rowKey;
    qint64 noteBefore = 0;
    QString cellsPath;
};

} // namespace

class TestDataCenterOfflineCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyEditSurvivesAKill();
    void anEditBehindAHangingSendSurvivesAKill();

private:
    QProcess::ExitStatus runChild(QProcess &process, const QStringList &args, int *exitCode);
    // The row's cells as a client restarted on the folder shows them, or none when it failed.
    std::optional<Json> shownCells(const Backend &b);
};

QProcess::ExitStatus TestDataCenterOfflineCrash::runChild(QProcess &process, const QStringList &args, int *exitCode)
{
    return runChildProcess(process, QStringList{QStringLiteral("--edit-child")} + args, QProcess::SeparateChannels,
                           exitCode);
}

std::optional<Json> TestDataCenterOfflineCrash::shownCells(const Backend &b)
{
    QProcess child;
    int exitCode = -1;
    if (runChild(child, {QStringLiteral("show"), b.supportDir.path(), b.backend.origin(), b.rowKey}, &exitCode)
            != QProcess::NormalExit
        || exitCode != 0)
        return std::nullopt;
    return parseJson(child.readAllStandardOutput().trimmed());
}

void TestDataCenterOfflineCrash::everyEditSurvivesAKill()
{
    Backend b;
    b.backend.stop();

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
                          {QStringLiteral("edit"), b.supportDir.path(), b.backend.origin(), QString::number(i + 1),
                           b.rowKey, QString::number(edits[i].first), edits[i].second},
                          &exitCode),
                 QProcess::CrashExit);
    }

    // After a restart the sheet shows every edit.
    const std::optional<Json> cells = shownCells(b);
    QVERIFY(cells);
    QVERIFY2((*cells)["7"]["value"] == Json("三"), dumpJson(*cells).c_str());
    QVERIFY2((*cells)["7"]["version"] == Json(b.noteBefore + 2), dumpJson(*cells).c_str());
    QVERIFY2((*cells)["2"]["value"] == Json("7.5"), dumpJson(*cells).c_str());

    // Each edit is queued once, and the replay applies all three.
    bool sentAll = false;
    const QList<SyncQueueEntry> queued = b.replayQueue(&sentAll);
    QCOMPARE(queued.size(), 3);
    for (qsizetype i = 0; i < queued.size(); ++i) {
        QVERIFY(queued[i].path.endsWith(QLatin1String("/cells")));
        QVERIFY(queued[i].body.value_or(Json::object()).value("value", Json()) == Json(toStd(edits[i].second)));
    }
    QVERIFY(sentAll);
    QVERIFY(b.storedNote() == Json("三"));
}

void TestDataCenterOfflineCrash::anEditBehindAHangingSendSurvivesAKill()
{
    Backend b;
    // The first edit's send hangs; the second edit is made meanwhile, and the client is killed
    // as soon as the sheet shows it.
    b.backend.injectFault(b.cellsPath, TestFault::holdHead());
    int exitCode = -1;
    {
        QProcess child;
        QObject::connect(&b.backend, &TestBackend::requestReceived, &child, [&](const TestRequest &request) {
            if (request.method == "POST" && request.path == b.cellsPath) child.write("go\n");
        });
        QCOMPARE(runChild(child, {QStringLiteral("hang"), b.supportDir.path(), b.backend.origin(), b.rowKey}, &exitCode),
                 QProcess::CrashExit);
    }
    QCOMPARE(b.backend.count("POST", b.cellsPath), 1);
    b.backend.clearFaults();
    b.backend.releaseHeldReplies(); // to a client that is gone: nothing is applied
    QCOMPARE(b.dataCenter.appliedWrites(), 0);

    // Restarted offline: the sheet shows the second edit.
    b.backend.stop();
    const std::optional<Json> cells = shownCells(b);
    QVERIFY(cells);
    const Json note = cells->value("7", Json::object());
    QVERIFY2(note.value("value", Json()) == Json("二"), dumpJson(*cells).c_str());
    QVERIFY2(note.value("version", Json()) == Json(b.noteBefore + 2), dumpJson(*cells).c_str());

    // Each edit is queued once, in order; the replay applies both.
    bool sentAll = false;
    const QList<SyncQueueEntry> queued = b.replayQueue(&sentAll);
    QCOMPARE(queued.size(), 2);
    for (qsizetype i = 0; i < queued.size(); ++i) {
        const Json body = queued[i].body.value_or(Json::object());
        QVERIFY(body.value("value", Json()) == Json(i == 0 ? "一" : "二"));
        QVERIFY(body.value("baseVersion", Json()) == Json(b.noteBefore + i));
    }
    QVERIFY(sentAll);
    QCOMPARE(b.dataCenter.appliedWrites(), 2);
    QVERIFY(b.storedNote() == Json("二"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && QByteArray(argv[1]) == "--edit-child") return runClient(app.arguments());
    TestDataCenterOfflineCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_data_center_offline_crash.moc"
