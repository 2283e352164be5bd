// What the start of main runs before the application object exists. A worker that decodes an
// image reads the toolkit's plugin paths, which the application object's construction sets up:
// one running meanwhile crashed the client's start now and then.
#include "app/tavik_ops_app.h"
#include "features/shell/desktop_app_shell.h"
#include "widgets/logo_tile.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

using namespace tavik;

class TstStartBeforeApplication : public QObject {
    Q_OBJECT

private slots:
    void logosWaitForTheApplicationObject()
    {
        QVERIFY(!QCoreApplication::instance());
        // As main starts: nothing of the toolkit runs on a worker while the application is made.
        prepareLogoImages({DesktopAppShell::RailLogoPixels});
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);

        int argc = 1;
        char name[] = "tst_start_before_application";
        char *argv[] = {name, nullptr};
        QApplication app(argc, argv);
        TavikOpsApp::prepareWithApplication();
        QThreadPool::globalInstance()->waitForDone();
        // Made ahead: asking again hands back the same image.
        const QImage rail = scaledLogoImage(DesktopAppShell::RailLogoPixels);
        QVERIFY(!rail.isNull());
        QCOMPARE(scaledLogoImage(DesktopAppShell::RailLogoPixels).cacheKey(), rail.cacheKey());
        QVERIFY(!logoTileImage().isNull());
    }
};

QTEST_APPLESS_MAIN(TstStartBeforeApplication)
#include "tst_start_before_application.moc"
