// Renders the annual target screens: the plan section of the data-center navigation pane, its plan
// dialog with the period tree opened down to the days, the adjust dialog, and the annual target
// tasks page with a plan sheet. Saves the pictures when TAVIK_SCREENSHOT_DIR names a folder.
#include "core/async/async.h"
#include "core/data_center/data_center_controller.h"
#include "features/data_center/annual_target_tasks_page.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "l10n/ui/locale_scope.h"
#include "support/data_center_screenshots.h"
#include "widgets/ops_card.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Looks the widget up by object name anywhere below root and clicks its centre. QVERIFY2 by
// default returns from tap alone: a missing widget marks the test as failed, but the caller goes
// on to its next step.
void tap(QWidget *root, const QString &name)
{
    auto *w = root->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

// One slot takes all five pictures, because the later screens build on the session and ids set up
// for the earlier ones.
class TestAnnualTargetsScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void annualTargets()
    {
        DataCenterScreenshotSession fixture;
        QVERIFY(fixture.signIn());
        ScreenshotClient &client = fixture.client;

        // Object names end in these ids, so they must match the ones the test data yields: 9001
        // gives 900101 for january and 90015011 for firstWeek.
        const qint64 plan = 9001, january = plan * 100 + 1, firstWeek = plan * 10'000 + 5'011;
        DataCenterController controller(client.api.get(), client.session.get());
        {
            // The window and its child widgets end with this block, before the controller, whose
            // address the navigation holds, and before the client.
            QWidget window;
            window.resize(1180, 860);
            auto *row = new QHBoxLayout(&window);
            row->setContentsMargins(0, 0, 0, 0);
            // Built without a parent; addWidget below hands it to the window, which then owns and
            // deletes it.
            auto *navigation = new DesktopDataCenterNavigation(client.api.get(), client.session.get(), &controller);
            navigation->setFixedWidth(360);
            row->addWidget(navigation);
            row->addStretch(1);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Nobody awaits this task, so the wait below runs the event loop until the targets are
            // there and loading has ended.
            startDetached(controller.initialize());
            QTRY_VERIFY_WITH_TIMEOUT(controller.annualTargets && !controller.loading, ::tavik::testing::kHangGuardMs);
            // The section lies below the scope card.
            if (auto *scroll = navigation->findChild<QScrollArea *>()) {
                // Pending layout events have to run first, or the scroll area would work with
                // stale positions.
                QCoreApplication::processEvents();
                scroll->ensureWidgetVisible(navigation->findChild<QWidget *>(QStringLiteral("annualTargetSection")));
            }
            m_shots.save(&window, QStringLiteral("annual-targets-navigation.png"));

            tap(&window, QStringLiteral("targetPlanCard_%1").arg(plan));
            QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QDialog *>(QStringLiteral("targetPlanDialog")), ::tavik::testing::kHangGuardMs);
            tap(&window, QStringLiteral("targetPeriodExpand_%1").arg(january));
            tap(&window, QStringLiteral("targetPeriodExpand_%1").arg(firstWeek));
            m_shots.save(&window, QStringLiteral("annual-targets-plan-dialog.png"));

            // Same numbering as january: 9001 * 100 + 3 is 900103, a different period from the
            // ones expanded above.
            tap(&window, QStringLiteral("targetPeriodAdjust_%1").arg(plan * 100 + 3));
            QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QDialog *>(QStringLiteral("adjustTargetDialog")), ::tavik::testing::kHangGuardMs);
            m_shots.save(&window, QStringLiteral("annual-targets-adjust-dialog.png"));
        }
        {
            // A top-level widget of its own, so the searches below start at page. The window from
            // the first block is already gone.
            AnnualTargetTasksPage page(client.api.get(), client.session.get(), 1);
            page.resize(960, 900);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), ::tavik::testing::kHangGuardMs);
            m_shots.save(&page, QStringLiteral("annual-targets-page.png"));
            tap(&page, QStringLiteral("annualPlanCard_%1").arg(plan));
            QTRY_VERIFY_WITH_TIMEOUT(page.findChild<QWidget *>(QStringLiteral("annualPlanSheet")), ::tavik::testing::kHangGuardMs);
            tap(&page, QStringLiteral("targetPeriodExpand_%1").arg(january));
            m_shots.save(&page, QStringLiteral("annual-targets-page-sheet.png"));
        }
        LocaleScope::install(nullptr);
    }

private:
    // Prepared in initTestCase, which Qt Test runs before the first test slot.
    ScreenshotDir m_shots;
};

QTEST_MAIN(TestAnnualTargetsScreenshots)
#include "tst_annual_targets_screenshots.moc"
