// Renders the data-center workspace frame (spreadsheet and dashboard views of a loaded workshop,
// and the first load of a workshop without a sheet yet) and saves the pictures when
// TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb). Without it, it
// only checks that every view renders.
#include "core/data_center/data_center_controller.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "features/data_center/desktop_data_center_workspace.h"
#include "features/data_center/excel_workspace.h"
#include "features/data_center/field_dialog.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/data_center_screenshots.h"

#include <QApplication>
#include <QTableView>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// The one test walks the frame through its states in order: first load held, sheet loaded, tree
// opened, helper windows, dashboard. Each picture depends on the state the step before it left
// behind.
class TestDataCenterScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void workspaceFrame()
    {
        // Declared first so that it outlives the controller and every widget below, which take raw
        // pointers to its client and session.
        DataCenterScreenshotSession fixture;
        QVERIFY(fixture.signIn());
        TestBackend &backend = fixture.backend;
        ScreenshotClient &client = fixture.client;

        DataCenterController controller(client.api.get(), client.session.get());
        controller.setMode(DataCenterDisplayMode::excel);
        // Set before the pane exists, because the pane's own opening read must be the one that is
        // held. Otherwise the loading picture could show a finished frame.
        backend.injectFault(QStringLiteral("/api/v1/data-center/workspace"), TestFault::holdHead(), FaultScope::Always);
        {
            DesktopDataCenterWorkspace pane(client.api.get(), client.session.get(), &controller);
            pane.resize(1100, 720);
            pane.show();
            QVERIFY(QTest::qWaitForWindowExposed(&pane));
            QTRY_COMPARE_WITH_TIMEOUT(backend.heldReplies(), 1, ::tavik::testing::kHangGuardMs);
            m_shots.save(&pane, QStringLiteral("data-center-frame-loading.png"));
            // The fault goes before the held reply is released. It applies to every request for
            // this path, so a later read would be held again if it stayed.
            backend.clearFaults();
            backend.releaseHeldReplies();
            QTRY_VERIFY_WITH_TIMEOUT(controller.workspace && !controller.loading, ::tavik::testing::kHangGuardMs);
            m_shots.save(&pane, QStringLiteral("data-center-frame-excel.png"));
            // The tree opened down to the raw rows of the day's first shift.
            for (const char *level : {"SHIFT", "TEAM"}) {
                // The rows are asked for again at each level, so the TEAM pass also sees what the
                // SHIFT drill opened. The loop stops after one drill because expanding a row
                // changes the list it was walking. A level with no closed, expandable row is
                // passed over.
                for (const DataCenterPeriodRow &row : controller.visiblePeriodRows()) {
                    if (row.rowType() == QLatin1String(level) && row.expandable() &&
                        !controller.expandedKeys.contains(row.key())) {
                        test::awaitTask(controller.drillTo(row));
                        break;
                    }
                }
            }
            auto *excel = pane.findChild<detail::ExcelWorkspace *>(QStringLiteral("dataCenterExcelBody"));
            QVERIFY(excel);
            for (int r = 0; r < excel->model()->rowCount(); ++r) {
                // A model row need not have a period row behind it, so the pointer is tested
                // before its type is read.
                const DataCenterPeriodRow *row = excel->model()->periodRow(r);
                if (row && row->rowType() == QLatin1String("DAY")) {
                    excel->grid()->scrollTo(excel->model()->index(r, 0), QAbstractItemView::PositionAtTop);
                    break;
                }
            }
            pane.resize(1280, 800);
            // Lets the pending resize and layout events run, so the picture shows the new size.
            QCoreApplication::processEvents();
            m_shots.save(&pane, QStringLiteral("data-center-excel-tree.png"));
            {
                DesktopDataCenterNavigation navigation(client.api.get(), client.session.get(), &controller);
                navigation.resize(340, 760);
                navigation.show();
                QVERIFY(QTest::qWaitForWindowExposed(&navigation));
                m_shots.save(&navigation, QStringLiteral("data-center-navigation.png"));
            }
            {
                // The dialog takes references into the workspace, so both the workspace and its
                // master sheet must be there before they are dereferenced.
                QVERIFY(controller.workspace && controller.workspace->masterSheet());
                detail::FieldDialog dialog(*controller.workspace, controller.workspace->masterSheet()->fields().first());
                dialog.show();
                QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                m_shots.save(&dialog, QStringLiteral("data-center-field-dialog.png"));
            }
            controller.setMode(DataCenterDisplayMode::visualization);
            m_shots.save(&pane, QStringLiteral("data-center-frame-visualization.png"));
        }
        // The inner block has destroyed the pane by now, so the locale is removed with no pane
        // left showing its texts.
        LocaleScope::install(nullptr);
    }

private:
    ScreenshotDir m_shots;
};

QTEST_MAIN(TestDataCenterScreenshots)
#include "tst_data_center_screenshots.moc"
