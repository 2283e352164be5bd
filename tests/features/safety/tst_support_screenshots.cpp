// Renders the site-services page's three tabs and its menu dialog against the sample data, and
// saves the pictures when TAVIK_SCREENSHOT_DIR names a folder. Without it, it only checks that
// every view renders.
#include "features/safety/safety_screenshot_fixture.h"
#include "features/safety/support_services_page.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_support.h"
#include "support/test_backend_system.h"
#include "widgets/labelled_button.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"

#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::safetytest;

// Walks the site-services page through its three tabs, then opens the meal order and complaint
// handling dialogs, and saves a picture of each view. The backend is put together by hand from
// parts that build on one another, the client signs in against it, and one window then serves the
// whole sequence. Tab changes are confirmed through the page's own tab number before a picture is
// saved, and dialogs by waiting for their object names.
class TestSupportScreenshots : public QObject {
    Q_OBJECT

private:
    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void siteServices()
    {
        TestBackend backend;
        // The declaration order here is fixed by the constructors: the later parts take the
        // backend and auth, and support also takes fieldOps. Locals are destroyed in reverse, so
        // each part goes before what it was built on.
        TestBackendAuth auth(backend);
        TestBackendSystem system(backend, auth);
        TestBackendQueue queue(backend, auth);
        TestBackendFieldOperations fieldOps(backend, auth);
        TestBackendHse::addSampleAccounts(auth);
        TestBackendSupport support(backend, auth, fieldOps);
        support.addSampleData();
        ScreenshotClient client;
        QVERIFY(client.useBackend(backend));
        client.signIn(QStringLiteral("cook01"), QStringLiteral("dev-password-74"));

        Navigator window;
        auto *page = new SupportServicesPage(client.api.get(), client.session.get());
        QVERIFY(showLoaded(window, page));
        m_shots.save(&window, QStringLiteral("support-menus.png"));
        auto *tabs = window.findChild<SegmentedButton *>(QStringLiteral("supportTabs"));
        tabs->segment(QStringLiteral("1"))->click();
        QTRY_COMPARE(page->tab(), 1);
        m_shots.save(&window, QStringLiteral("support-orders.png"));
        // The switch is looked up again, so this step works whether or not the first tab change
        // rebuilt it.
        window.findChild<SegmentedButton *>(QStringLiteral("supportTabs"))->segment(QStringLiteral("2"))->click();
        QTRY_COMPARE(page->tab(), 2);
        m_shots.save(&window, QStringLiteral("support-complaints.png"));

        clickButton(&window, QStringLiteral("supportOrderButton"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("mealOrderDialog")));
        m_shots.save(&window, QStringLiteral("support-order-dialog.png"));
        clickButton(&window, QStringLiteral("mealOrderCancelButton"));
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("mealOrderDialog")));
        // The complaints tab is still selected under the order dialog, so its cards can be found
        // once that dialog has closed.
        auto *card = window.findChild<OpsCard *>(QStringLiteral("complaintCard_9701"));
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("handleComplaintDialog")));
        m_shots.save(&window, QStringLiteral("support-handle-dialog.png"));
        client.dispose();
    }
};

QTEST_MAIN(TestSupportScreenshots)
#include "tst_support_screenshots.moc"
