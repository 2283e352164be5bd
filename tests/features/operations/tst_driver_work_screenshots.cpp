// Renders the driver work mode in its three roles (each tab), the haul QR display and the haul
// scanner, and saves the pictures when TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots
// runs it under Xvfb against the development backend). Without it, it only checks that every
// view renders.
#include "core/operations/operations_overview.h"
#include "features/operations/driver_work_mode_page.h"
#include "support/await_task.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Signs in as one of three accounts per data row, walks the work mode page through its tabs and
// grabs the window at each stop. The row supplies the account and the file prefix, while the mode
// the page itself reports decides whether the haul QR or the scanner part runs as well. Every row
// builds its own backend, session and client, so rows share only the output folder and the
// settings made in initTestCase. Backend data has to be in place before the login and the overview
// request that use it.
class TestDriverWorkScreenshots : public QObject {
    Q_OBJECT

private:
    // A failed QVERIFY returns from this helper only; the test is marked as failed, but the caller
    // goes on to its next step.
    void save(QWidget *window, const QString &name)
    {
        QTest::qWait(150); // let layouts settle
        const QPixmap picture = window->grab();
        QVERIFY(!picture.isNull());
        // QPixmap::save picks the image format from the suffix, so each name passed in has to end
        // in one such as .png.
        if (!m_dir.isEmpty()) QVERIFY(picture.save(QDir(m_dir).filePath(name)));
    }

    void click(QWidget *window, const QString &name)
    {
        // findChild searches all descendants, hidden ones included, so buttons on tabs and
        // overlays are reached from the window.
        auto *button = window->findChild<QAbstractButton *>(name);
        QVERIFY2(button, qPrintable(name));
        button->click();
    }

    // Read once when the test object is built; an unset variable gives an empty string, which
    // switches saving off.
    QString m_dir = qEnvironmentVariable("TAVIK_SCREENSHOT_DIR");

private Q_SLOTS:
    void initTestCase()
    {
        Theme::apply(*qApp);
        ModalBarrier::animationMs = 0;
        // mkpath also creates missing parents and accepts a folder that already exists.
        if (!m_dir.isEmpty()) QDir().mkpath(m_dir);
    }

    void roles_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("driver") << "driver01" << "dev-password-5" << "work-mode-driver";
        QTest::newRow("excavator") << "loader01" << "dev-password-6" << "work-mode-excavator";
        QTest::newRow("checker") << "checker01" << "dev-password-7" << "work-mode-checker";
    }
    void roles()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, password);
        QFETCH(QString, prefix);
        // The helpers below are built on this backend; locals are destroyed in reverse order, so
        // it outlives them.
        TestBackend backend;
        TestBackendAuth auth(backend);
        TestBackendSystem system(backend, auth);
        TestBackendQueue queue(backend, auth);
        TestBackendFieldOperations fieldOps(backend, auth);
        auth.addSampleAccounts();
        TestBackendFieldOperations::addSampleAccounts(auth);
        fieldOps.addSampleWorkspaces();
        QTemporaryDir support;
        ApiClientOptions options;
        // With TAVIK_BACKEND_ORIGIN set, the local backend is never started and the options keep
        // the origin they were constructed with.
        if (qEnvironmentVariableIsEmpty("TAVIK_BACKEND_ORIGIN")) {
            QVERIFY(backend.start());
            options.backendOrigin = backend.origin();
        }
        // The session and the client options share this one storage object, and being in memory it
        // starts empty for every row.
        options.secureStorage = std::make_shared<InMemorySecureStorage>();
        const QString dir = support.path();
        // The path is captured by value, and the temporary folder is declared before the client,
        // so it is removed only after the client is gone.
        options.applicationSupportDirectory = [dir] { return dir; };
        // 3,600,000 ms is one hour, far longer than a row takes, so no tick falls between two
        // pictures.
        options.tickIntervalMs = 3'600'000;
        options.automaticPreload = false;
        SessionController session(options.secureStorage);
        ApiClient api(&session, options);
        test::awaitTask(api.ready());
        test::awaitTask(api.login(employeeNo, password, QStringLiteral("zh-CN")));
        const FieldOperationsOverview overview =
            FieldOperationsOverview::fromJson(test::awaitTask(api.getJson(QStringLiteral("/api/v1/field-operations/overview"))));

        Navigator window;
        window.setFirstPage(new QWidget);
        auto *page = new DriverWorkModePage(&api, &session, overview);
        window.push(page);
        window.resize(520, 960);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Loading gets up to 20 s here instead of the 5 s QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(page->isInitialized() && !page->isLoading(), 20000);
        save(&window, prefix + QStringLiteral("-work.png"));
        click(&window, QStringLiteral("workModeTab_records"));
        save(&window, prefix + QStringLiteral("-records.png"));
        click(&window, QStringLiteral("workModeTab_income"));
        save(&window, prefix + QStringLiteral("-income.png"));

        // A page in neither HAUL nor VERIFY mode is finished after its three tab pictures.
        if (page->mode() == QLatin1String("HAUL")) {
            // A haul of the records opens its QR display again.
            click(&window, QStringLiteral("workModeTab_records"));
            // The loop does not stop at a match, so the last visible, tappable card is the one
            // opened.
            OpsCard *haul = nullptr;
            for (OpsCard *card : window.findChildren<OpsCard *>(QStringLiteral("recordCard")))
                if (card->isVisible() && card->isTappable()) haul = card;
            QVERIFY(haul);
            QTest::mouseClick(haul, Qt::LeftButton);
            QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("haulQrDisplay")));
            save(&window, QStringLiteral("work-mode-haul-qr.png"));
            click(&window, QStringLiteral("haulQrDoneButton"));
        }
        if (page->mode() == QLatin1String("VERIFY")) {
            // The tab pictures ended on the income tab, so the work tab is brought back before its
            // scan button is pressed.
            click(&window, QStringLiteral("workModeTab_work"));
            click(&window, QStringLiteral("scanVerifyButton"));
            QTRY_VERIFY(window.findChild<QLineEdit *>(QStringLiteral("pasteScannerField")));
            save(&window, QStringLiteral("work-mode-haul-scanner.png"));
            // The code is only put in the field and nothing is confirmed, so the next picture
            // shows the scanner right after a paste.
            window.findChild<QLineEdit *>(QStringLiteral("pasteScannerField"))
                ->setText(QStringLiteral("TAVIK1|haul-21-1765700000123456-42|3|702|611|C-01|601|矿A-1021|21|1765700000123|0"));
            save(&window, QStringLiteral("work-mode-haul-scanner-pasted.png"));
        }
        // Called while everything still exists; on return the window goes first, then the client
        // and the session its page points to.
        api.dispose();
    }
};

QTEST_MAIN(TestDriverWorkScreenshots)
#include "tst_driver_work_screenshots.moc"
