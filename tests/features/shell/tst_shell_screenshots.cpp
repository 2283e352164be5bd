// Renders both shells signed in, with queued work, and saves the pictures when
// TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb against the
// development backend). Without it, it only checks that every view renders.
#include "features/shell/app_shell.h"
#include "features/shell/desktop_app_shell.h"
#include "support/await_task.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "widgets/navigator.h"
#include "features/sync/sync_centre.h"
#include "widgets/sync_status_bar.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

class TestShellScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name)
    {
        QTest::qWait(150); // let layouts and animations settle
        const QPixmap picture = window->grab();
        QVERIFY(!picture.isNull());
        if (!m_dir.isEmpty()) QVERIFY(picture.save(QDir(m_dir).filePath(name)));
    }

    QString m_dir = qEnvironmentVariable("TAVIK_SCREENSHOT_DIR");

private Q_SLOTS:
    void initTestCase()
    {
        Theme::apply(*qApp);
        if (!m_dir.isEmpty()) QDir().mkpath(m_dir);
    }

    void shells()
    {
        TestBackend backend;
        TestBackendAuth auth(backend);
        TestBackendSystem system(backend, auth);
        TestBackendQueue queue(backend, auth);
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
        SessionController session(options.secureStorage);
        ApiClient api(&session, options);
        test::awaitTask(api.ready());
        test::awaitTask(api.login(QStringLiteral("admin"), QStringLiteral("dev-password-1"), QStringLiteral("zh-CN")));
        test::awaitTask(api.syncPending(false));

        // Queued work: a report whose photo went missing (it fails), then two orders.
        const qint64 user = session.userId();
        const Json report{{"_payload", Json{{"title", "扫码闪退"}}},
                          {"_localFiles", Json::array({toStd(support.filePath(QStringLiteral("gone.jpg")))})},
                          {"_uploadedUrls", Json::array()}};
        test::awaitTask(api.offlineStore().enqueue(user, QStringLiteral("BUG_REPORT_CREATE"),
                                                   QStringLiteral("/api/v1/support/bug-reports"), report, std::nullopt,
                                                   std::nullopt));
        test::awaitTask(api.syncPending(true));
        test::awaitTask(api.offlineStore().enqueue(
            user, QStringLiteral("POST"), QStringLiteral("/api/v1/warehouse/orders"),
            Json{{"type", "OUTBOUND"}, {"items", Json::array({Json::object(), Json::object(), Json::object()})}},
            std::nullopt, std::nullopt));
        test::awaitTask(api.offlineStore().enqueue(
            user, QStringLiteral("MAINTENANCE_CREATE"), QStringLiteral("/api/v1/maintenance-orders"),
            Json{{"_payload", Json{{"title", "2号破碎机皮带跑偏"}, {"priority", "HIGH"}, {"assignmentMode", "DIRECT"}}}},
            std::nullopt, std::nullopt));
        session.setProcurementCartCount(5);

        Navigator window;
        auto *shell = new AppShell(&session, &api);
        window.setFirstPage(shell);
        window.resize(1440, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(shell->isDesktopLayout());
        save(&window, QStringLiteral("desktop-home.png"));

        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("railButton_WAREHOUSE")), Qt::LeftButton);
        save(&window, QStringLiteral("desktop-warehouse.png"));
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("railButton_LOGISTICS")), Qt::LeftButton);
        save(&window, QStringLiteral("desktop-logistics.png"));

        window.resize(1600, 900);
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("railButton_HOME")), Qt::LeftButton);
        save(&window, QStringLiteral("desktop-wide.png"));

        window.resize(420, 860);
        QTest::qWait(50);
        window.resize(420, 860); // again, now that the narrow layout allows it
        QTest::qWait(50);
        QVERIFY(!shell->isDesktopLayout());
        save(&window, QStringLiteral("compact-home.png"));

        auto *bar = window.findChild<SyncStatusBar *>();
        QVERIFY(bar && !bar->isHidden());
        QTest::mouseClick(bar, Qt::LeftButton);
        QTRY_VERIFY(window.findChild<SyncCentre *>());
        QTest::qWait(400); // the sheet slides up
        save(&window, QStringLiteral("compact-sync-centre.png"));
        api.dispose();
    }
};

QTEST_MAIN(TestShellScreenshots)
#include "tst_shell_screenshots.moc"
