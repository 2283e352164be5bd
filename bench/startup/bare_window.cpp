// The reference of the start-up measurement: a bare Qt Widgets window showing one Chinese
// label. Prints, like the client under TAVIK_STARTUP_TIMING=exit, when the label has first been
// drawn (the event loop's next turn after its first paint event), the peak memory at that moment,
// the monotonic clock then and when the paint event arrived, then quits.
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

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QElapsedTimer *sinceMain) : m_sinceMain(sinceMain) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint) {
            m_done = true;
            const qint64 arrivedNs = nowNs();
            // The next turn of the event loop comes once the label is drawn and flushed.
            QTimer::singleShot(0, [this, arrivedNs] {
                const qint64 drawnNs = nowNs();
                const qint64 afterMainMs = m_sinceMain->elapsed();
                QTextStream(stdout) << "startup: label shown " << afterMainMs << " ms after main, peak memory "
                                    << peakMemoryKb() << " kB, monotonic " << drawnNs << " ns, paint event "
                                    << arrivedNs << " ns" << Qt::endl;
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
