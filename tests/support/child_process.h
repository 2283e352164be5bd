#pragma once

// Runs this test program again as a child process (a crash-safety test kills it on purpose) and
// waits for it to end, at most two minutes.
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace tavik::testing {

inline QProcess::ExitStatus runChildProcess(QProcess &process, const QStringList &args, QProcess::ProcessChannelMode channels,
                                            int *exitCode)
{
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(args);
    process.setProcessChannelMode(channels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(120'000);
    process.start();
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        qFatal("child process did not finish");
    }
    *exitCode = process.exitCode();
    return process.exitStatus();
}

} // namespace tavik::testing
