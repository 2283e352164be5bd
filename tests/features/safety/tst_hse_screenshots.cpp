// Renders the HSE centre, a notice sheet and the creation dialog against the sample notices, and
// saves the pictures when TAVIK_SCREENSHOT_DIR names a folder. Without it, it only checks that
// every view renders.
#include "features/safety/hse_page.h"
#include "features/safety/safety_screenshot_fixture.h"
#include "support/screenshot_session.h"
#include "widgets/labelled_button.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::safetytest;

class TestHseScreenshots : public QObject {
    Q_OBJECT

private:
    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void hseCentre()
    {
        SafetyScreensBackend sample;
        ScreenshotClient client;
        QVERIFY(client.useBackend(sample.backend));
        client.signIn(QStringLiteral("hse01"), QStringLiteral("dev-password-71"));

        Navigator window;
        auto *page = new HsePage(client.api.get(), client.session.get());
        QVERIFY(showLoaded(window, page));
        m_shots.save(&window, QStringLiteral("hse-centre.png"));
        window.findChild<SegmentedButton *>(QStringLiteral("hseFilter"))->segment(QStringLiteral("ALL"))->click();
        m_shots.save(&window, QStringLiteral("hse-centre-all.png"));

        auto *card = window.findChild<OpsCard *>(QStringLiteral("blastCard_8003"));
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("hseNoticeSheet")));
        m_shots.save(&window, QStringLiteral("hse-notice-sheet.png"));
        QTest::keyClick(window.findChild<QWidget *>(QStringLiteral("hseNoticeSheet")), Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("hseNoticeSheet")));

        clickButton(&window, QStringLiteral("hseCreateButton"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("createBlastDialog")));
        auto *site = window.findChild<QComboBox *>(QStringLiteral("blastSiteCombo"));
        site->setCurrentIndex(0);
        emit site->activated(0);
        window.findChild<QLineEdit *>(QStringLiteral("blastTitleField"))->setText(QStringLiteral("北山3号台阶爆破"));
        window.findChild<QCheckBox *>(QStringLiteral("blastLocation_312"))->setChecked(true);
        m_shots.save(&window, QStringLiteral("hse-create-dialog.png"));
        client.dispose();
    }
};

QTEST_MAIN(TestHseScreenshots)
#include "tst_hse_screenshots.moc"
