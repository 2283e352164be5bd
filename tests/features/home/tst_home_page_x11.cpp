// The home page on an X display of the test's own (an Xvfb it starts): under the pointer it
// still builds every section with its data. Without Xvfb, it skips.
#include "features/home/home_page.h"
#include "support/signed_in_client.h"
#include "support/test_backend_home.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace tavik;
using namespace tavik::testing;

namespace {

QProcess *displayServer = nullptr;

// Starts Xvfb and points the platform at it; false where there is none.
bool startDisplay()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) return false;
    displayServer = new QProcess;
    // The server writes the number of the display it took once it accepts clients.
    displayServer->start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp")});
    QByteArray number;
    while (!number.contains('\n') && displayServer->waitForReadyRead(30'000)) number += displayServer->readAllStandardOutput();
    if (!number.contains('\n')) return false;
    qputenv("DISPLAY", ":" + number.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

struct X11HomeFixture {
    X11HomeFixture()
    {
        c.addAccount(TestBackendHome::WorkerId + 1000, QStringLiteral("home01"), {QStringLiteral("HOME")},
                     {QStringLiteral("maintenance.order.view"), QStringLiteral("maintenance.order.claim"),
                      QStringLiteral("report.center.view"), QStringLiteral("hse.view")});
        c.signIn(QStringLiteral("home01"));
    }
    SignedInClient c;
    TestBackendHome backendHome{c.backend, c.auth};
    Navigator navigator;
};

} // namespace

class TestHomePageX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("no X display (Xvfb is not installed)");
    }

    // With the pointer over the window, each section shown asks the server where the pointer
    // is; the page still builds every section after its frame, the to-dos with their figures.
    void homePageUnderThePointerBuildsEverySection()
    {
        X11HomeFixture f;
        auto *home = new HomePage(f.c.session.get(), f.c.client.get(), {}, {}, false);
        f.navigator.setFirstPage(home);
        f.navigator.setGeometry(0, 0, 900, 1000);
        f.navigator.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.navigator));
        QCursor::setPos(f.navigator.mapToGlobal(QPoint(450, 500)));
        QTRY_VERIFY(home->completedLoads() > 0 && !home->hasPendingSections());
        // A section added to the shown page is shown one pass of the event loop later.
        const auto shown = [&f](const char *name) {
            const QList<QWidget *> all = f.navigator.findChildren<QWidget *>(QLatin1String(name));
            return std::any_of(all.begin(), all.end(), [](const QWidget *w) { return !w->isHidden(); });
        };
        for (const char *name : {"homeDashboardsCard", "homeTodoHeader", "homeTodo_taskHall", "homeOperation_hse.view"})
            QTRY_VERIFY2(shown(name), name);
    }
};

int main(int argc, char **argv)
{
    const bool display = startDisplay();
    int result = 0;
    {
        QApplication app(argc, argv);
        if (!display) qWarning("Xvfb could not be started: the X display cases are skipped");
        TestHomePageX11 test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (displayServer) {
        displayServer->kill();
        displayServer->waitForFinished();
        delete displayServer;
    }
    return result;
}

#include "tst_home_page_x11.moc"
