// Renders the driver terminal (its three tabs), the dispatch and vehicle forms, the logistics
// terminal in the desktop detail pane, the order form and the progress page, and saves the
// pictures when TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb
// against the development backend). Without it, it only checks that every view renders.
#include "features/fleet/driver_terminal_page.h"
#include "features/fleet/fleet_form_pages.h"
#include "features/fleet/logistics_form_pages.h"
#include "features/fleet/logistics_terminal_page.h"
#include "features/shell/app_shell.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_fleet.h"
#include "widgets/labelled_button.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Walks through the fleet screens as one dispatch account and saves a picture at each stop. The
// driver terminal runs in a bare Navigator, where forms are pushed over it and popped again; the
// logistics terminal runs inside the AppShell at desktop width, where its forms open in a pane
// with a Navigator of its own. Each test builds its own Client, so nothing one test does on the
// backend reaches the other. m_shots is shared and is prepared once, before both.
class TestFleetScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }

    // A signed-in client of dispatch01 against the development backend or a local one.
    struct Client : ScreenshotBackend {
        Client()
        {
            // Both sets of accounts have to be in place before signIn below. The base class and
            // the members are already built when this body runs, so auth can be used here.
            TestBackendFieldOperations::addSampleAccounts(auth);
            TestBackendFleet::addSampleAccounts(auth);
            static_cast<void>(client.useBackend(backend)); // a backend that did not start fails the sign-in
            client.signIn(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        }
        FieldOperationsOverview overview()
        {
            return FieldOperationsOverview::fromJson(test::awaitTask(client.api->getJson(QStringLiteral("/api/v1/field-operations/overview"))));
        }

        // Members are built in the order they are declared: fleet takes fieldOps, so fieldOps must
        // stay above it.
        TestBackendFieldOperations fieldOps{backend, auth};
        TestBackendFleet fleet{backend, auth, fieldOps};
        ScreenshotClient client;
    };

    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
    }

    void driverTerminal()
    {
        Client c;
        Navigator window;
        auto *page = new DriverTerminalPage(c.client.api.get(), c.client.session.get());
        QVERIFY(showNavigator(window, page, 560, 1180));
        // A load count above zero shows that the first load has taken place; isLoading() alone
        // could also be false before it began.
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > 0 && !page->isLoading(), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("driver-terminal-tasks.png"));
        auto *tabs = window.findChild<SegmentedButton *>(QStringLiteral("driverTerminalTabs"));
        QVERIFY(tabs);
        tabs->segment(QStringLiteral("1"))->click();
        save(&window, QStringLiteral("driver-terminal-vehicles.png"));
        // The tabs are looked up again after the switch, so this click does not depend on the
        // earlier pointer still being valid.
        window.findChild<SegmentedButton *>(QStringLiteral("driverTerminalTabs"))->segment(QStringLiteral("2"))->click();
        save(&window, QStringLiteral("driver-terminal-partners.png"));

        window.findChild<QAbstractButton *>(QStringLiteral("quickActionDispatch"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<detail::DriverTaskFormPage *>(window.currentPage()), ::tavik::testing::kHangGuardMs);
        window.findChild<QPlainTextEdit *>(QStringLiteral("taskWorkContent"))->setPlainText(QStringLiteral("C-02 装载原矿，运往北山原矿堆场"));
        save(&window, QStringLiteral("driver-task-form.png"));
        // Back to the terminal, whose quick action opens the next form; the wait below looks at
        // the current page, so the task form must not stay on top.
        window.pop();
        window.findChild<QAbstractButton *>(QStringLiteral("quickActionVehicle"))->click();
        QTRY_VERIFY(qobject_cast<detail::VehicleFormPage *>(window.currentPage()));
        window.findChild<SegmentedButton *>(QStringLiteral("vehicleOwner"))->segment(QStringLiteral("EXTERNAL"))->click();
        save(&window, QStringLiteral("vehicle-form.png"));
        window.pop();
    }

    void logisticsTerminal()
    {
        Client c;
        Navigator window;
        auto *shell = new AppShell(c.client.session.get(), c.client.api.get());
        QVERIFY(showNavigator(window, shell, 1440, 960));
        QVERIFY(clickRail(&window, QStringLiteral("LOGISTICS")));
        // The page may appear some time after the rail click, so its pointer is fetched only once
        // the search succeeds.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<LogisticsTerminalPage *>(), ::tavik::testing::kHangGuardMs);
        auto *page = window.findChild<LogisticsTerminalPage *>();
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > 0 && !page->isLoading(), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("desktop-logistics-terminal.png"));

        window.findChild<QAbstractButton *>(QStringLiteral("logisticsCreateButton"))->click();
        QTRY_VERIFY(window.findChild<detail::LogisticsOrderFormPage *>());
        save(&window, QStringLiteral("logistics-order-form.png"));
        // The form sits in the pane's Navigator. Popping that one closes the form alone, while a
        // pop on window would act on the Navigator that holds the shell.
        Navigator *pane = Navigator::of(window.findChild<detail::LogisticsOrderFormPage *>());
        QVERIFY(pane);
        pane->pop();
        QTRY_VERIFY(!window.findChild<detail::LogisticsOrderFormPage *>());
        auto *card = window.findChild<OpsCard *>(QStringLiteral("orderCard_802"));
        QVERIFY(card);
        // Emitting the signal runs the card's handler without a mouse event, so the card need not
        // be scrolled into view.
        Q_EMIT card->tapped();
        QTRY_VERIFY(window.findChild<detail::LogisticsProgressPage *>());
        save(&window, QStringLiteral("logistics-progress.png"));
    }
};

QTEST_MAIN(TestFleetScreenshots)
#include "tst_fleet_screenshots.moc"
