// Start-up of the client from a restored session to the home page's to-dos, with the time of
// each step. Driven by bench/startup_vs_bare_window.py --home, which runs it beside the bare
// window in the same run:
//   bench_startup_home prepare DIR ORIGIN EMPLOYEE_NO PASSWORD   signs in and fills the cache
//   bench_startup_home start DIR ORIGIN                          one measured start
// The keychain is a file in DIR, so that the second process finds the session the first stored.
// A start prints one line "startup-home: key=value ..." with monotonic nanoseconds of each step
// (session: the keychain read of the session; restored: after the window has reacted to it),
// the longest event handled by the UI thread between the window shown and the to-dos painted
// (and the thread's processor time in it), the same from the frame drawn on, and the peak memory;
// then it quits. Under callgrind (valgrind --tool=callgrind), the work done up to each step is
// dumped as a profile of its own, named after the step.
#include "app/tavik_ops_app.h"
#include "core/async/async.h"
#include "core/offline/offline_store.h"
#include "core/session/permission_snapshot_wait.h"
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "features/home/home_page.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEvent>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include <sys/resource.h>
#include <time.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TAVIK_CALLGRIND_DUMP(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define TAVIK_CALLGRIND_DUMP(name)
#endif

using namespace tavik;

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Called when the stored session has been read from the keychain.
std::function<void()> sessionRead;

// A keychain kept in one file (benchmark only: the secrets are throw-away ones of the
// development backend).
class FileKeychain final : public KeychainBackend {
public:
    explicit FileKeychain(QString path) : m_path(std::move(path))
    {
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly)) m_entries = QJsonDocument::fromJson(f.readAll()).object();
    }
    QCoro::Task<ReadResult> read(QString key) override
    {
        if (key == SessionController::sessionStorageKey() && sessionRead) sessionRead();
        if (!m_entries.contains(key)) co_return ReadResult{Outcome::NotFound, {}};
        co_return ReadResult{Outcome::Ok, m_entries.value(key).toString()};
    }
    QCoro::Task<Outcome> write(QString key, QString value) override
    {
        m_entries.insert(key, value);
        co_return save();
    }
    QCoro::Task<Outcome> remove(QString key) override
    {
        m_entries.remove(key);
        co_return save();
    }

private:
    Outcome save()
    {
        QFile f(m_path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Outcome::Failed;
        f.write(QJsonDocument(m_entries).toJson(QJsonDocument::Compact));
        return Outcome::Ok;
    }
    QString m_path;
    QJsonObject m_entries;
};

std::shared_ptr<SecureStorage> storageIn(const QString &dir)
{
    return std::make_shared<KeychainSecureStorage>(std::make_unique<FileKeychain>(dir + QStringLiteral("/keychain.json")),
                                                   dir + QStringLiteral("/pending-removals.json"));
}

ApiClientOptions clientOptions(const QString &dir, const QString &origin)
{
    ApiClientOptions o;
    o.backendOrigin = origin;
    const QString support = dir + QStringLiteral("/support");
    QDir().mkpath(support);
    o.applicationSupportDirectory = [support] { return support; };
    o.databaseFactory = OfflineStore::defaultDatabaseFactory();
    return o;
}

// Processor time of the calling thread so far, in nanoseconds.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Page faults of the calling thread so far.
long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// With TAVIK_STARTUP_STEPS set, lists a step reached with the UI thread's processor time and page
// faults so far.
void listStep(const char *step)
{
    if (qEnvironmentVariableIsSet("TAVIK_STARTUP_STEPS"))
        std::fprintf(stderr, "step %s (UI thread so far: processor %.1f ms, %ld page faults)\n", step,
                     double(threadCpuNs()) / 1e6, threadFaults());
}

// Times every event the UI thread handles at the top level, which is where it can be busy.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0) return QApplication::notify(receiver, event);
        // The receiver may be gone afterwards: its class is taken before.
        const char *className = receiver->metaObject()->className();
        const int type = int(event->type());
        const bool afterFrame = m_afterFrame;
        QPointer<QObject> alive(receiver);
        ++m_depth;
        const bool timed = measuring;
        long faultsBefore = listEvents ? threadFaults() : 0;
        qint64 cpuBefore = timed ? threadCpuNs() : 0;
        qint64 start = nowNs();
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (!timed && !measuring) return result;
        if (!timed) {
            // The measurement started inside this event: only the rest of it counts.
            start = m_startNs;
            cpuBefore = m_startCpuNs;
            faultsBefore = m_startFaults;
        }
        const qint64 took = nowNs() - start;
        const qint64 cpu = threadCpuNs() - cpuBefore;
        if (listEvents && took > 2'000'000)
            std::fprintf(stderr, "event %d to %s %s: %.1f ms (processor %.1f ms), %ld page faults\n", type,
                         className, alive ? alive->objectName().toUtf8().constData() : "", double(took) / 1e6,
                         double(cpu) / 1e6, threadFaults() - faultsBefore);
        if (afterFrame && took > longestAfterFrameNs) {
            longestAfterFrameNs = took;
            longestAfterFrameCpuNs = cpu;
        }
        if (took > longestNs) {
            longestNs = took;
            longestCpuNs = cpu;
            longestWhat = "event " + QByteArray::number(type) + " to " + className + " " +
                          (alive ? alive->objectName().toUtf8() : QByteArray());
        }
        return result;
    }

    // From here on, every event the UI thread handles is timed.
    void startMeasuring()
    {
        m_startNs = nowNs();
        m_startCpuNs = threadCpuNs();
        m_startFaults = threadFaults();
        measuring = true;
    }

    // From here on, events are also timed as after the frame: those that start once the home
    // frame is drawn.
    void startAfterFrame() { m_afterFrame = measuring; }

    bool measuring = false;
    // TAVIK_STARTUP_STEPS also lists every event over 2 ms while measuring, with the page faults
    // of the UI thread during it.
    const bool listEvents = qEnvironmentVariableIsSet("TAVIK_STARTUP_STEPS");
    qint64 longestNs = 0;
    // The UI thread's processor time in the longest event; the rest it waited (for the display
    // server's reply, a lock) or was not given a processor.
    qint64 longestCpuNs = 0;
    QByteArray longestWhat;
    qint64 longestAfterFrameNs = 0;
    qint64 longestAfterFrameCpuNs = 0;

private:
    bool m_afterFrame = false;
    int m_depth = 0;
    qint64 m_startNs = 0;
    qint64 m_startCpuNs = 0;
    long m_startFaults = 0;
};

// Notes each step once, and quits after the to-dos have been painted with their data.
class StepWatcher : public QObject {
public:
    StepWatcher(TimedApplication *app, TavikOpsApp *window) : m_app(app), m_window(window)
    {
        SessionController *session = window->session();
        sessionRead = [this] { mark("session"); };
        // After the window's own reaction to the restore, which builds the first screen.
        connect(session, &SessionController::changed, this, [this, session] {
            if (session->isRestoring()) return;
            mark("restored");
            if (session->user() && !isAwaitingPermissionSnapshot(*session)) mark("snapshot");
        });
        app->installEventFilter(this);
    }

    void mark(const char *step)
    {
        if (m_steps.count(step)) return;
        m_steps[step] = nowNs();
        // Under callgrind, each step's work lands in a profile of its own, named after the step.
        TAVIK_CALLGRIND_DUMP(step);
        listStep(step);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && watched == m_window) {
            mark("shown");
            m_app->startMeasuring();
        } else if (type == QEvent::Polish && !m_home) {
            if (auto *home = qobject_cast<HomePage *>(watched)) {
                m_home = home;
                connect(home, &HomePage::overviewLoaded, this, [this] { mark("homeData"); });
            }
        } else if (type == QEvent::Paint) {
            if (qEnvironmentVariableIsSet("TAVIK_STARTUP_PAINTS") && !m_steps.count("todosPainted")) {
                const QRegion region = static_cast<QPaintEvent *>(event)->region();
                const QRect r = region.boundingRect();
                if (watched == m_window)
                    for (const QRect &part : region)
                        std::fprintf(stderr, "  part %d,%d %dx%d\n", part.x(), part.y(), part.width(), part.height());
                auto *w = qobject_cast<QWidget *>(watched);
                std::fprintf(stderr, "paint %s %s %dx%d fill=%d styled=%d font %.2fpt/%d\n",
                             watched->metaObject()->className(), watched->objectName().toUtf8().constData(), r.width(),
                             r.height(), w && w->autoFillBackground(), w && w->testAttribute(Qt::WA_StyledBackground),
                             w ? w->font().pointSizeF() : 0.0, w ? w->font().weight() : 0);
            }
            const QString name = watched->objectName();
            if (name == QLatin1String("homePage") && !m_steps.count("framePainted")) {
                mark("framePainted");
                // The next turn of the event loop comes once the frame is drawn and flushed.
                QTimer::singleShot(0, this, [this] {
                    mark("frameDrawn");
                    m_app->startAfterFrame();
                });
            }
            if (m_steps.count("homeData") && !m_steps.count("todosPainted") && name.startsWith(QLatin1String("homeTodo"))) {
                mark("todosPainted");
                m_app->measuring = false;
                QTimer::singleShot(0, this, [this] { report(); });
            }
        }
        return false;
    }

    void report()
    {
        mark("todosDrawn"); // the event loop's next turn after the to-dos' first paint event
        QByteArray line = "startup-home:";
        for (const auto &[step, ns] : m_steps) line += " " + QByteArray(step.c_str()) + "=" + QByteArray::number(ns);
        line += " longestStretchNs=" + QByteArray::number(m_app->longestNs);
        line += " longestStretchCpuNs=" + QByteArray::number(m_app->longestCpuNs);
        line += " longestAfterFrameNs=" + QByteArray::number(m_app->longestAfterFrameNs);
        line += " longestAfterFrameCpuNs=" + QByteArray::number(m_app->longestAfterFrameCpuNs);
        line += " peakMemoryKb=" + QByteArray::number(peakMemoryKb());
        line += " longest=\"" + m_app->longestWhat + "\"";
        std::fprintf(stdout, "%s\n", line.constData());
        std::fflush(stdout);
        QApplication::quit();
    }

    std::map<std::string, qint64> m_steps;

private:
    TimedApplication *m_app;
    TavikOpsApp *m_window;
    QPointer<HomePage> m_home;
};

QCoro::Task<> prepare(QString dir, QString origin, QString employeeNo, QString password, int *status)
{
    auto storage = storageIn(dir);
    ApiClientOptions options = clientOptions(dir, origin);
    options.secureStorage = storage;
    SessionController session(storage, options.clock);
    ApiClient client(&session, std::move(options));
    try {
        co_await client.ready();
        co_await client.login(employeeNo, password, QStringLiteral("zh-CN"));
        co_await client.preloadOfflineData(true);
        *status = session.isSignedIn() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "prepare failed: %s\n", e.what());
        *status = 1;
    }
    client.dispose();
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 mainNs = nowNs();
    listStep("main");
    Q_INIT_RESOURCE(tavik_ops_app);
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i) a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    if (args.size() >= 5 && args[0] == QLatin1String("prepare")) {
        QCoreApplication app(argc, argv);
        int status = 2;
        startDetached([](QString d, QString o, QString e, QString p, int *s) -> QCoro::Task<> {
            co_await prepare(d, o, e, p, s);
            QCoreApplication::quit();
        }(args[1], args[2], args[3], args[4], &status));
        app.exec();
        return status;
    }
    if (args.size() < 3 || args[0] != QLatin1String("start")) {
        std::fprintf(stderr, "usage: bench_startup_home prepare DIR ORIGIN EMPLOYEE_NO PASSWORD | start DIR ORIGIN\n");
        return 2;
    }

    // The steps of main.cpp, with the file keychain and the given folders.
    TimedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationDisplayName(TavikOpsApp::kTitle);
    Theme::prepareFamilies();
    TavikOpsAppOptions options;
    options.secureStorage = storageIn(args[1]);
    options.api = clientOptions(args[1], args[2]);
    Theme::apply(app);
    const qint64 beforeWindowNs = nowNs();
    TAVIK_CALLGRIND_DUMP("appReady");
    listStep("appReady");
    TavikOpsApp window(std::move(options));
    window.resize(1200, 780);
    window.setMinimumSize(360, 560);
    StepWatcher watcher(&app, &window);
    watcher.m_steps["main"] = mainNs;
    watcher.m_steps["windowMade"] = nowNs();
    listStep("windowMade");
    TAVIK_CALLGRIND_DUMP("windowMade");
    watcher.m_steps["appReady"] = beforeWindowNs;
    window.showWithFirstPage(300);
    return app.exec();
}
