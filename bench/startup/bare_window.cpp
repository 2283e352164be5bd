// The reference of the start-up measurement: a bare Qt Widgets window showing one Chinese
// label. Prints, like the client under TAVIK_STARTUP_TIMING=exit, when the label has first been
// painted, the peak memory at that moment and the monotonic clock at the paint, then quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTextStream>
#include <QTimer>

#include <chrono>

namespace {

qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QElapsedTimer *sinceMain) : m_sinceMain(sinceMain) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint) {
            m_done = true;
            const qint64 paintedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count();
            QTimer::singleShot(0, [this, paintedNs] {
                QTextStream(stdout) << "startup: label shown " << m_sinceMain->elapsed() << " ms after main, peak memory "
                                    << peakMemoryKb() << " kB, monotonic " << paintedNs << " ns" << Qt::endl;
                QApplication::quit();
            });
        }
        return false;
    }

private:
    QElapsedTimer *m_sinceMain;
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("设备巡检"));
    label.resize(1200, 780);
    FirstPaint firstPaint(&sinceMain);
    label.installEventFilter(&firstPaint);
    label.show();
    return app.exec();
}
