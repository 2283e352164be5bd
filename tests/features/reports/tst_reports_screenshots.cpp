// Renders the report center (a day with its groups and report list), a raw-record sheet, a
// report detail with its workflow bar and a snapshot sheet, and saves the pictures when
// TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb against the
// development backend). Without it, it only checks that every view renders.
#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "features/reports/report_center_page.h"
#include "features/reports/report_detail_page.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "widgets/kit_test_helpers.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_reports.h"
#include "support/test_backend_system.h"
#include "widgets/bottom_sheet.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

class TestReportsScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name)
    {
        QTest::qWait(150); // let layouts settle
        const QPixmap picture = window->grab();
        QVERIFY(!picture.isNull());
        if (!m_dir.isEmpty()) QVERIFY(picture.save(QDir(m_dir).filePath(name)));
    }
    static void tap(QWidget *widget)
    {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QString m_dir = qEnvironmentVariable("TAVIK_SCREENSHOT_DIR");

private Q_SLOTS:
    void initTestCase()
    {
        Theme::apply(*qApp);
        ModalBarrier::animationMs = 0;
        if (!m_dir.isEmpty()) QDir().mkpath(m_dir);
    }

    void reports()
    {
        TestBackend backend;
        TestBackendAuth auth(backend);
        TestBackendSystem system(backend, auth);
        TestBackendQueue queue(backend, auth);
        TestBackendReports reports(backend, auth);
        auth.addSampleAccounts();
        QTemporaryDir support;
        ApiClientOptions options;
        if (qEnvironmentVariableIsEmpty("TAVIK_BACKEND_ORIGIN")) {
            QVERIFY(backend.start());
            options.backendOrigin = backend.origin();
        }
        options.secureStorage = std::make_shared<InMemorySecureStorage>();
        const QString dir = support.path();
        options.applicationSupportDirectory = [dir] { return dir; };
        options.tickIntervalMs = 3'600'000;
        options.automaticPreload = false;
        SessionController session(options.secureStorage);
        ApiClient api(&session, options);
        test::awaitTask(api.ready());
        LocaleController locale(options.secureStorage, QStringLiteral("zh-CN"));
        test::awaitTask(locale.ready());
        LocaleScope::install(&locale);
        test::awaitTask(api.login(QStringLiteral("admin"), QStringLiteral("dev-password-1"), QStringLiteral("zh-CN")));

        Navigator window;
        auto *home = new QWidget;
        window.setFirstPage(home);
        window.resize(980, 1500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *center = new ReportCenterPage(&api, &session);
        test::start(window.push(center));
        QTRY_VERIFY_WITH_TIMEOUT(!center->isLoading(), 20000);
        QVERIFY(center->overview().has_value());
        save(&window, QStringLiteral("reports-center-day.png"));

        tap(window.findChild<QWidget *>(QStringLiteral("reportMetricORE_PROCESSED")));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("reportSourcesSheet")), 20000);
        save(&window, QStringLiteral("reports-raw-records.png"));
        BottomSheet::of(window.findChild<QWidget *>(QStringLiteral("reportSourcesSheet")))->finish();
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("reportSourcesSheet")));

        // A report awaiting review, with its two workflow buttons.
        qint64 submitted = 0;
        for (const ReportSummary &r : center->reports())
            if (!submitted && r.status() == QLatin1String("SUBMITTED")) submitted = r.id();
        QVERIFY(submitted);
        tap(window.findChild<QWidget *>(QStringLiteral("reportRow") + QString::number(submitted)));
        QTRY_VERIFY(qobject_cast<ReportDetailPage *>(window.currentPage()));
        auto *detail = qobject_cast<ReportDetailPage *>(window.currentPage());
        QTRY_VERIFY_WITH_TIMEOUT(detail->detail().has_value(), 20000);
        window.resize(980, 1000);
        save(&window, QStringLiteral("reports-detail.png"));

        tap(detail->findChild<QWidget *>(QStringLiteral("reportSnapshotRowRECOVERY")));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("reportSnapshotSheet")));
        save(&window, QStringLiteral("reports-snapshot.png"));

        LocaleScope::install(nullptr);
        api.dispose();
    }
};

QTEST_MAIN(TestReportsScreenshots)
#include "tst_reports_screenshots.moc"
