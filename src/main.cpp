#include "app/tavik_ops_app.h"
#include "core/offline/offline_store.h"
#include "l10n/locale_controller.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTextStream>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <utility>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

constexpr int kStartupPageDelayMs = 300;

// Milliseconds since the process was started, where the system tells it; -1 otherwise.
qint64 millisSinceProcessStart()
{
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) return -1;
    const QByteArray statText = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = statText.mid(statText.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    const double startTicks = fields.at(19).toDouble(); // field 22: start time in clock ticks
    const double upSeconds = uptime.readAll().split(' ').value(0).toDouble();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return -1;
    return qint64((upSeconds - startTicks / double(ticksPerSecond)) * 1000.0);
#else
    return -1;
#endif
}

// Peak resident memory of the process in kB, where the system tells it; -1 otherwise.
qint64 peakMemoryKb()
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
#endif
    return -1;
}

// Reports once, after the first paint of the widget with this object name has ended.
class FirstPaintReporter : public QObject {
public:
    FirstPaintReporter(QString objectName, QObject *parent, std::function<void()> report)
        : QObject(parent), m_name(std::move(objectName)), m_report(std::move(report))
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_report && event->type() == QEvent::Paint && watched->objectName() == m_name) {
            QTimer::singleShot(0, this, std::exchange(m_report, {}));
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }

private:
    QString m_name;
    std::function<void()> m_report;
};

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    // The logo and other assets live in the root application's static library.
    Q_INIT_RESOURCE(tavik_ops_app);
    // Development aid: TAVIK_STARTUP_WITHOUT=<steps> (comma-separated: families, first-page)
    // leaves those steps out of the start, so that the start-up benchmark measures what each one
    // costs or gains.
    const QStringList without =
        qEnvironmentVariable("TAVIK_STARTUP_WITHOUT").split(QLatin1Char(','), Qt::SkipEmptyParts);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationDisplayName(tavik::TavikOpsApp::kTitle);
    // Narrows the theme's font families to the installed ones before the first font is made.
    if (!without.contains(QStringLiteral("families"))) tavik::Theme::prepareFamilies();

    tavik::TavikOpsAppOptions options;
    options.api.databaseFactory = tavik::OfflineStore::defaultDatabaseFactory();

    tavik::Theme::apply(app);
    tavik::TavikOpsApp window(std::move(options));
    // The window fits the available area of the screen it opens on.
    window.setMinimumSize(tavik::TavikOpsApp::kMinimumSize);
    // (The application's own screen() names the page it shows.)
    if (const QScreen *screen = static_cast<QWidget &>(window).screen())
        window.setGeometry(tavik::TavikOpsApp::openingGeometry(screen->availableGeometry()));
    else
        window.resize(tavik::TavikOpsApp::kPreferredSize);

    // Development aids: TAVIK_STARTUP_TIMING=1 prints when the login page is first painted
    // ("exit": and quits then); TAVIK_SCREENSHOT=<file.png> saves the window once the login page
    // shows, then quits.
    const QString timingMode = qEnvironmentVariable("TAVIK_STARTUP_TIMING");
    const bool timing = timingMode == QStringLiteral("1") || timingMode == QStringLiteral("exit");
    const QString screenshot = qEnvironmentVariable("TAVIK_SCREENSHOT");
    bool loginSeen = false;
    QPointer<tavik::TavikOpsApp> windowGuard(&window);
    if (timing) {
        auto *painted = new FirstPaintReporter(QStringLiteral("loginPage"), &app, [&sinceMain, timingMode] {
            QTextStream(stdout) << "startup: login page shown " << sinceMain.elapsed() << " ms after main, "
                                << millisSinceProcessStart() << " ms after process start, peak memory "
                                << peakMemoryKb() << " kB" << Qt::endl;
            if (timingMode == QStringLiteral("exit")) QApplication::quit();
        });
        app.installEventFilter(painted);
    }
    window.setScreenObserver([&](tavik::TavikOpsApp::Screen screen) {
        if (screen != tavik::TavikOpsApp::Screen::Login || loginSeen) return;
        loginSeen = true;
        if (!screenshot.isEmpty()) {
            QTimer::singleShot(1200, &window, [windowGuard, screenshot] {
                if (!windowGuard) return;
                const bool saved = windowGuard->grab().save(screenshot);
                QTextStream(saved ? stdout : stderr)
                    << (saved ? "screenshot saved: " : "screenshot not saved: ") << screenshot << "\n";
                QApplication::quit();
            });
        }
    });

    if (without.contains(QStringLiteral("first-page"))) window.show();
    else window.showWithFirstPage(kStartupPageDelayMs);
    return app.exec();
}
