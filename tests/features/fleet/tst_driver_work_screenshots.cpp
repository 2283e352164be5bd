// Renders the driver work mode in its three roles (each tab), the haul QR display and the haul
// scanner, and saves the pictures when TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots
// runs it under Xvfb against the development backend). Without it, it only checks that every
// view renders.
#include "core/field_operations/operations_overview.h"
#include "features/fleet/driver_work_mode_page.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Each data row signs in one account on its own test backend, opens the work mode page over a
// blank first page and walks through the tabs, saving a picture after each step. The page's
// mode(), not the row, decides what follows: HAUL goes on to the QR display, VERIFY to the
// scanner, and a page in neither mode ends after its three tab pictures. The pictures go through
// the shared m_shots, which initTestCase prepares before the first row.
class TestDriverWorkScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }
    void click(QWidget *window, const QString &name) { clickButton(window, name); }

    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
    }

    void roles_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("prefix");
        // The prefix starts the names of three pictures per role, such as
        // work-mode-driver-income.png, so two rows must not share one.
        QTest::newRow("driver") << "driver01" << "dev-password-5" << "work-mode-driver";
        QTest::newRow("excavator") << "loader01" << "dev-password-6" << "work-mode-excavator";
        QTest::newRow("checker") << "checker01" << "dev-password-7" << "work-mode-checker";
    }
    void roles()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, password);
        QFETCH(QString, prefix);
        // The helpers hold on to the backend and auth they are given, so the backend is declared
        // first and, as locals die in reverse order, destroyed last.
        TestBackend backend;
        TestBackendAuth auth(backend);
        TestBackendSystem system(backend, auth);
        TestBackendQueue queue(backend, auth);
        TestBackendFieldOperations fieldOps(backend, auth);
        auth.addSampleAccounts();
        TestBackendFieldOperations::addSampleAccounts(auth);
        fieldOps.addSampleWorkspaces();
        ScreenshotClient client;
        QVERIFY(client.useBackend(backend));
        client.signIn(employeeNo, password);
        SessionController &session = *client.session;
        ApiClient &api = *client.api;
        const FieldOperationsOverview overview =
            FieldOperationsOverview::fromJson(test::awaitTask(api.getJson(QStringLiteral("/api/v1/field-operations/overview"))));

        Navigator window;
        window.setFirstPage(new QWidget);
        auto *page = new DriverWorkModePage(&api, &session, overview);
        window.push(page);
        window.resize(520, 960);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both conditions matter: a page that is initialized but still loading would be saved half
        // filled.
        QTRY_VERIFY_WITH_TIMEOUT(page->isInitialized() && !page->isLoading(), ::tavik::testing::kHangGuardMs);
        save(&window, prefix + QStringLiteral("-work.png"));
        click(&window, QStringLiteral("workModeTab_records"));
        save(&window, prefix + QStringLiteral("-records.png"));
        click(&window, QStringLiteral("workModeTab_income"));
        save(&window, prefix + QStringLiteral("-income.png"));

        if (page->mode() == QLatin1String("HAUL")) {
            // A haul of the records opens its QR display again.
            click(&window, QStringLiteral("workModeTab_records"));
            OpsCard *haul = nullptr;
            // The loop keeps the last match. Cards that are hidden or not tappable are passed
            // over, and if none is left haul stays null and the check below stops the test before
            // the click.
            for (OpsCard *card : window.findChildren<OpsCard *>(QStringLiteral("recordCard")))
                if (card->isVisible() && card->isTappable()) haul = card;
            QVERIFY(haul);
            QTest::mouseClick(haul, Qt::LeftButton);
            QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("haulQrDisplay")));
            save(&window, QStringLiteral("work-mode-haul-qr.png"));
            click(&window, QStringLiteral("haulQrDoneButton"));
        }
        if (page->mode() == QLatin1String("VERIFY")) {
            // The income tab is still selected from the steps above, so the work tab with its scan
            // button has to come back first.
            click(&window, QStringLiteral("workModeTab_work"));
            click(&window, QStringLiteral("scanVerifyButton"));
            QTRY_VERIFY(window.findChild<QLineEdit *>(QStringLiteral("pasteScannerField")));
            save(&window, QStringLiteral("work-mode-haul-scanner.png"));
            // Setting the text is the whole step; no key or button follows before the second
            // picture.
            window.findChild<QLineEdit *>(QStringLiteral("pasteScannerField"))
                ->setText(QStringLiteral("TAVIK1|haul-21-1765700000123456-42|3|702|611|C-01|601|矿A-1021|21|1765700000123|0"));
            save(&window, QStringLiteral("work-mode-haul-scanner-pasted.png"));
        }
        // The client is closed while the window and the backend still exist; both go at the end of
        // the scope.
        client.dispose();
    }
};

QTEST_MAIN(TestDriverWorkScreenshots)
#include "tst_driver_work_screenshots.moc"
