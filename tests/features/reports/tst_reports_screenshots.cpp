// Renders the report center (a day with its groups and report list), a raw-record sheet, a
// report detail with its workflow bar and a snapshot sheet, and saves the pictures when
// TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb against the
// development backend). Without it, it only checks that every view renders.
#include "features/reports/report_center_page.h"
#include "features/reports/report_detail_page.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "widgets/kit_test_helpers.h"
#include "support/test_backend_reports.h"
#include "widgets/bottom_sheet.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"

#include <QApplication>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Walks one signed-in session through the report center and saves a picture at each stop. The
// single test opens the center, taps a metric to raise its raw-record sheet, closes that sheet,
// then opens a submitted report and its snapshot sheet. Each step waits for a widget or a loaded
// state before taking its picture, because pages and sheets appear asynchronously. The steps build
// on one another in one window, so their order matters.
class TestReportsScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }
    static void tap(QWidget *widget)
    {
        // A null widget is recorded as a failure and the click is skipped, but this check returns
        // only from the helper, so the caller runs on to its next wait.
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
    }

    void reports()
    {
        ScreenshotBackend core;
        TestBackendReports reports(core.backend, core.auth);
        ScreenshotClient client;
        QVERIFY(client.useBackend(core.backend));
        client.signInWithLocale(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        SessionController &session = *client.session;
        ApiClient &api = *client.api;

        Navigator window;
        auto *home = new QWidget;
        QVERIFY(showNavigator(window, home, 980, 1500));
        auto *center = new ReportCenterPage(&api, &session);
        test::start(window.push(center));
        QTRY_VERIFY_WITH_TIMEOUT(!center->isLoading(), ::tavik::testing::kHangGuardMs);
        QVERIFY(center->overview().has_value());
        save(&window, QStringLiteral("reports-center-day.png"));

        tap(window.findChild<QWidget *>(QStringLiteral("reportMetricORE_PROCESSED")));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("reportSourcesSheet")), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("reports-raw-records.png"));
        // The sheet has to be gone before a report row is tapped, since the row belongs to the
        // page underneath it.
        BottomSheet::of(window.findChild<QWidget *>(QStringLiteral("reportSourcesSheet")))->finish();
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("reportSourcesSheet")));

        // A report awaiting review, with its two workflow buttons.
        qint64 submitted = 0;
        // Keeps the first report whose status is SUBMITTED; zero stands for none found, which the
        // check after the loop turns into a failure.
        for (const ReportSummary &r : center->reports())
            if (!submitted && r.status() == QLatin1String("SUBMITTED")) submitted = r.id();
        QVERIFY(submitted);
        tap(window.findChild<QWidget *>(QStringLiteral("reportRow") + QString::number(submitted)));
        QTRY_VERIFY(qobject_cast<ReportDetailPage *>(window.currentPage()));
        auto *detail = qobject_cast<ReportDetailPage *>(window.currentPage());
        QTRY_VERIFY_WITH_TIMEOUT(detail->detail().has_value(), ::tavik::testing::kHangGuardMs);
        // The detail gets a lower window than the center, 1000 instead of 1500 pixels high.
        window.resize(980, 1000);
        save(&window, QStringLiteral("reports-detail.png"));

        tap(detail->findChild<QWidget *>(QStringLiteral("reportSnapshotRowRECOVERY")));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("reportSnapshotSheet")));
        save(&window, QStringLiteral("reports-snapshot.png"));

        // The installed locale scope is cleared while the client still exists, ahead of its
        // disposal.
        LocaleScope::install(nullptr);
        client.dispose();
    }
};

QTEST_MAIN(TestReportsScreenshots)
#include "tst_reports_screenshots.moc"
