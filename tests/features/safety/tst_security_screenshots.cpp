// Renders the security centre's three tabs, an alarm sheet, the raise dialog, a checkpoint QR
// code and the patrol scanner against the sample data, and saves the pictures when
// TAVIK_SCREENSHOT_DIR names a folder. Without it, it only checks that every view renders.
#include "features/safety/security_page.h"
#include "features/safety/safety_screenshot_fixture.h"
#include "support/screenshot_session.h"
#include "support/test_backend_security.h"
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
using namespace tavik::testing::safetytest;

// Drives one window through the security page as a user would, clicking a card, buttons and tabs,
// and saves a picture at each stop. The single test is one long sequence over a shared window, so
// its steps depend on their order: the sheet and the two dialogs are opened, awaited by object
// name, pictured and closed again before the next step. A view that does not appear fails its
// wait, which makes the run useful without pictures too. The picture folder is prepared once,
// before the test saves into it.
class TestSecurityScreenshots : public QObject {
    Q_OBJECT

private:
    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void securityCentre()
    {
        SafetyScreensBackend sample;
        // Built on the backend and accounts held by sample, so it has to be declared after sample
        // and is destroyed before it.
        TestBackendSecurity security(sample.backend, sample.auth);
        security.addSampleData();
        ScreenshotClient client;
        QVERIFY(client.useBackend(sample.backend));
        client.signIn(QStringLiteral("secmgr01"), QStringLiteral("dev-password-72"));

        Navigator window;
        auto *page = new SecurityPage(client.api.get(), client.session.get());
        QVERIFY(showLoaded(window, page));
        m_shots.save(&window, QStringLiteral("security-alarms.png"));

        auto *card = window.findChild<OpsCard *>(QStringLiteral("alarmCard_9001"));
        // A failed check returns from the slot at once, so the click below is not reached with a
        // null card.
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("securityAlarmSheet")));
        m_shots.save(&window, QStringLiteral("security-alarm-sheet.png"));
        // Escape is sent to the sheet itself. The wait after it matters because the next dialog is
        // opened and pictured in the same window.
        QTest::keyClick(window.findChild<QWidget *>(QStringLiteral("securityAlarmSheet")), Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("securityAlarmSheet")));

        clickButton(&window, QStringLiteral("securityRaiseButton"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("raiseAlarmDialog")));
        window.findChild<QLineEdit *>(QStringLiteral("raiseTitleField"))->setText(QStringLiteral("炸药库外围有人闯入"));
        m_shots.save(&window, QStringLiteral("security-raise-dialog.png"));
        clickButton(&window, QStringLiteral("raiseCancelButton"));
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("raiseAlarmDialog")));

        // Segments are looked up by a string key, not a position. Waiting for the tab's own list
        // keeps the picture from showing the tab before it.
        window.findChild<SegmentedButton *>(QStringLiteral("securityTabs"))->segment(QStringLiteral("1"))->click();
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("securityScanList")));
        m_shots.save(&window, QStringLiteral("security-patrol-records.png"));
        window.findChild<SegmentedButton *>(QStringLiteral("securityTabs"))->segment(QStringLiteral("2"))->click();
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("securityCheckpointList")));
        m_shots.save(&window, QStringLiteral("security-checkpoints.png"));
        window.findChild<QToolButton *>(QStringLiteral("checkpointQrButton_BS-CP-01"))->click();
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("checkpointQrDialog")));
        m_shots.save(&window, QStringLiteral("security-checkpoint-qr.png"));
        clickButton(&window, QStringLiteral("checkpointQrClose"));
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("checkpointQrDialog")));

        clickButton(&window, QStringLiteral("securityScanButton"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("securityPatrolScannerPage")));
        m_shots.save(&window, QStringLiteral("security-patrol-scanner.png"));
        client.dispose();
    }
};

QTEST_MAIN(TestSecurityScreenshots)
#include "tst_security_screenshots.moc"
