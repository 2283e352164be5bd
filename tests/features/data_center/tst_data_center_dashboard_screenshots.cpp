// Renders the data-center dashboard (market card, metric cards, linked-business panels and
// warnings), its layout dialog and the list and detail dialogs of a panel, and saves the pictures
// when TAVIK_SCREENSHOT_DIR names a folder. Without it, it only checks that every view renders.
#include "core/data_center/data_center_controller.h"
#include "features/data_center/desktop_data_center_workspace.h"
#include "features/data_center/layout_dialog.h"
#include "features/data_center/visualization_workspace.h"
#include "support/data_center_screenshots.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// One run walks a single pane through its views in a fixed order, because later pictures reuse the
// window and size left by the earlier steps. A failed check returns from the slot at once, so the
// pictures after it are not taken.
class TestDataCenterDashboardScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void dashboard()
    {
        // Declared first so that it is destroyed last: the controller and the pane below keep raw
        // pointers to its client and session.
        DataCenterScreenshotSession fixture;
        QVERIFY(fixture.signIn());
        ScreenshotClient &client = fixture.client;

        DataCenterController controller(client.api.get(), client.session.get());
        {
            // The inner block destroys the pane, and the dialogs it owns, before the locale is
            // reset and before the controller goes.
            DesktopDataCenterWorkspace pane(client.api.get(), client.session.get(), &controller);
            pane.resize(1280, 1560);
            pane.show();
            QVERIFY(QTest::qWaitForWindowExposed(&pane));
            // Both the workspace and the market series must have arrived; a picture taken earlier
            // could show a half-filled dashboard.
            QTRY_VERIFY_WITH_TIMEOUT(controller.workspace && controller.marketSeries && !controller.loading, ::tavik::testing::kHangGuardMs);
            QTRY_VERIFY(pane.findChild<detail::FieldCardGrid *>());
            m_shots.save(&pane, QStringLiteral("data-center-dashboard.png"));

            // Two columns of panels in a narrower pane.
            pane.resize(1000, 900);
            m_shots.save(&pane, QStringLiteral("data-center-dashboard-narrow.png"));
            pane.resize(1280, 900);

            clickButton(&pane, QStringLiteral("visualizationMyLayout"));
            QTRY_VERIFY(pane.findChild<detail::LayoutDialog *>());
            m_shots.save(&pane, QStringLiteral("data-center-layout-dialog.png"));
            clickButton(pane.findChild<detail::LayoutDialog *>(), QStringLiteral("layoutDialogCancel"));
            // The next step searches for the same dialog type, so the cancelled one has to be gone
            // first or it would be found in place of the administrator one.
            QTRY_VERIFY(!pane.findChild<detail::LayoutDialog *>());

            clickButton(&pane, QStringLiteral("visualizationAdministratorLayout"));
            QTRY_VERIFY(pane.findChild<detail::LayoutDialog *>());
            m_shots.save(&pane, QStringLiteral("data-center-layout-dialog-administrator.png"));
            clickButton(pane.findChild<detail::LayoutDialog *>(), QStringLiteral("layoutDialogCancel"));
            QTRY_VERIFY(!pane.findChild<detail::LayoutDialog *>());

            clickButton(&pane, QStringLiteral("businessPanelAll"));
            QTRY_VERIFY(pane.findChild<QDialog *>(QStringLiteral("businessListDialog")));
            m_shots.save(&pane, QStringLiteral("data-center-business-list.png"));
            // The list dialog stays open here, since its first row is what opens the detail
            // dialog.
            auto *list = pane.findChild<QListWidget *>(QStringLiteral("businessListView"));
            QVERIFY(list && list->count() > 0);
            // List items are painted, not widgets, so the click goes to the viewport at the centre
            // of the item's rectangle.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            QTRY_VERIFY(pane.findChild<QDialog *>(QStringLiteral("businessDetailDialog")));
            m_shots.save(&pane, QStringLiteral("data-center-business-detail.png"));
        }
        LocaleScope::install(nullptr);
    }

private:
    ScreenshotDir m_shots;
};

QTEST_MAIN(TestDataCenterDashboardScreenshots)
#include "tst_data_center_dashboard_screenshots.moc"
