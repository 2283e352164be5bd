// Renders the security centre's three tabs, an alarm sheet, the raise dialog, a checkpoint QR
// code and the patrol scanner against the sample data, and saves the pictures when
// TAVIK_SCREENSHOT_DIR names a folder. Without it, it only checks that every view renders.
#include "features/operations/security_page.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_security.h"
#include "support/test_backend_system.h"
#include "widgets/labelled_button.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

// One signed-in session visits the security page's views in a fixed order and grabs the window at
// each. The alarm sheet and the dialogs are each closed and awaited gone before the next step, so
// none covers a later picture. The patrol scanner comes last because it is left open. The sample
// data must be loaded before the sign-in, since the page reads it from the backend.
class TestSecurityScreenshots : public QObject {
    Q_OBJECT

private:
    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void securityCentre()
    {
        TestBackend backend;
        TestBackendAuth auth(backend);
        TestBackendSystem system(backend, auth);
        TestBackendQueue queue(backend, auth);
        TestBackendLocations locations(backend, auth);
        TestBackendHse hse(backend, auth);
        // The HSE samples are built with the locations helper, which therefore has to be
        // constructed first.
        hse.addSampleData(locations);
        TestBackendSecurity security(backend, auth);
        security.addSampleData();
        ScreenshotClient client;
        // The client needs its backend before signIn can reach an account; a false result ends the
        // test here.
        QVERIFY(client.useBackend(backend));
        client.signIn(QStringLiteral("secmgr01"), QStringLiteral("dev-password-72"));

        Navigator window;
        window.setFirstPage(new QWidget);
        auto *page = new SecurityPage(client.api.get(), client.session.get());
        window.push(page);
        window.resize(520, 960);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A page that stopped loading without data would pass on isLoading alone, so the overview
        // has to be present too.
        QTRY_VERIFY_WITH_TIMEOUT(page->overview() && !page->isLoading(), 20000);
        m_shots.save(&window, QStringLiteral("security-alarms.png"));

        // Object names carry record keys, here alarm 9001 and further down checkpoint BS-CP-01, so
        // the loaded data must hold both.
        auto *card = window.findChild<OpsCard *>(QStringLiteral("alarmCard_9001"));
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("securityAlarmSheet")));
        m_shots.save(&window, QStringLiteral("security-alarm-sheet.png"));
        // The key goes straight to the sheet, so closing it does not depend on which widget has
        // the focus.
        QTest::keyClick(window.findChild<QWidget *>(QStringLiteral("securityAlarmSheet")), Qt::Key_Escape);
        // findChild also finds hidden widgets, so this waits until the sheet has left the object
        // tree, not just the screen.
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("securityAlarmSheet")));

        clickButton(&window, QStringLiteral("securityRaiseButton"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("raiseAlarmDialog")));
        // The title only fills the picture; the dialog is left through its cancel button and not
        // submitted.
        window.findChild<QLineEdit *>(QStringLiteral("raiseTitleField"))->setText(QStringLiteral("炸药库外围有人闯入"));
        m_shots.save(&window, QStringLiteral("security-raise-dialog.png"));
        clickButton(&window, QStringLiteral("raiseCancelButton"));
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("raiseAlarmDialog")));

        // Segments are addressed by string keys: "1" brings up the scan list and "2" the
        // checkpoint list. The alarm picture came from the tab the page opens on.
        window.findChild<SegmentedButton *>(QStringLiteral("securityTabs"))->segment(QStringLiteral("1"))->click();
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("securityScanList")));
        m_shots.save(&window, QStringLiteral("security-patrol-records.png"));
        window.findChild<SegmentedButton *>(QStringLiteral("securityTabs"))->segment(QStringLiteral("2"))->click();
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("securityCheckpointList")));
        m_shots.save(&window, QStringLiteral("security-checkpoints.png"));
        // The button name ends in the checkpoint's code, which picks one row's QR button out of
        // the list.
        window.findChild<QToolButton *>(QStringLiteral("checkpointQrButton_BS-CP-01"))->click();
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("checkpointQrDialog")));
        m_shots.save(&window, QStringLiteral("security-checkpoint-qr.png"));
        clickButton(&window, QStringLiteral("checkpointQrClose"));
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("checkpointQrDialog")));

        clickButton(&window, QStringLiteral("securityScanButton"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("securityPatrolScannerPage")));
        m_shots.save(&window, QStringLiteral("security-patrol-scanner.png"));
        // The client is declared before the window, so the page is destroyed before the client and
        // session whose raw pointers it was given.
        client.dispose();
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestSecurityScreenshots)
#include "tst_security_screenshots.moc"
