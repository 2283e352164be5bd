// Renders the HR page's request, attendance and payroll tabs, the leave and transfer forms with
// the organisation picker, the correction dialog, the payroll sheet and both payroll dialogs for
// the site leader, and saves the pictures when TAVIK_SCREENSHOT_DIR names a folder
// (scripts/screenshots runs it under Xvfb against the development backend). Without it, it only
// checks that every view renders.
#include "features/workforce/human_resources_page.h"
#include "l10n/translation_runtime.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_hr_requests.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_settings.h"
#include "support/test_backend_system.h"
#include "support/test_backend_workforce.h"
#include "widgets/labelled_button.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Every slot builds its own Client, a fresh fake backend with lead01 signed in, and then a Shown
// window over it, so no state but the screenshot folder passes from one slot to the next. From
// there the slot drives the real widgets by object name: wait for the load, click, wait until the
// expected view is in the tree, then save the picture. The waits double as the checks, which is
// why the test is useful without a folder.
class TestHrScreenshots : public QObject {
    Q_OBJECT

private:
    struct Client {
        Client()
        {
            // The accounts have to be in the backend before signIn below asks for lead01.
            auth.addSampleAccounts();
            TestBackendFieldOperations::addSampleAccounts(auth);
            TestBackendWorkforce::addSampleAccounts(auth);
            static_cast<void>(client.useBackend(backend)); // a backend that did not start fails the sign-in
            client.signIn(QStringLiteral("lead01"), QStringLiteral("dev-password-12"));
        }

        // Declaration order is construction order: the fakes take references to the backend and to
        // auth, and workforce and hrRequests also to fieldOps, so those come first. The client
        // comes last and is therefore destroyed first, while the backend it talks to still exists.
        TestBackend backend;
        TestBackendAuth auth{backend};
        TestBackendSystem system{backend, auth};
        TestBackendQueue queue{backend, auth};
        TestBackendFieldOperations fieldOps{backend, auth};
        TestBackendWorkforce workforce{backend, auth, fieldOps};
        TestBackendHrRequests hrRequests{backend, auth, fieldOps};
        TestBackendSettings settings{backend, auth};
        ScreenshotClient client;
    };

    struct Shown {
        // The Client must outlive this object, since the page works with raw pointers to its API
        // client and session. The empty first page gives the navigator a bottom, so the HR page is
        // pushed as it would be in use.
        Shown(Client &c)
        {
            window.setFirstPage(new QWidget);
            page = new HumanResourcesPage(c.client.api.get(), c.client.session.get());
            window.push(page);
            window.resize(620, 1500);
            window.show();
        }
        // Takes the segment's value as text: "1" is the requests tab, "2" attendance and "3"
        // payroll.
        void tab(const QString &value) { window.findChild<SegmentedButton *>(QStringLiteral("hrTabs"))->segment(value)->click(); }
        // Hidden cards are skipped, so only a card on the open tab can be returned and clicked.
        // Without a match the result is null, which callers check before they click.
        OpsCard *card(const QString &name, const char *property, qint64 id)
        {
            for (OpsCard *c : window.findChildren<OpsCard *>(name))
                if (c->isVisible() && c->property(property).toLongLong() == id) return c;
            return nullptr;
        }
        Navigator window;
        QPointer<HumanResourcesPage> page;
    };

    // Closes one barrier and then waits for none to be left, so it suits a single open dialog. A
    // timeout here marks the test as failed but returns only from this helper.
    void back(Navigator &window)
    {
        if (ModalBarrier *barrier = window.findChild<ModalBarrier *>()) barrier->closeBarrier();
        QTRY_VERIFY(!window.findChild<ModalBarrier *>());
    }

    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
        // Field hints follow the active language, which the application sets at start.
        TranslationRuntime::setActiveLocale(QLocale(QLocale::Chinese, QLocale::China));
    }

    void requests()
    {
        Client c;
        Shown s(c);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        // The cards clicked below come from the loaded data, so nothing is touched before the read
        // has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), ::tavik::testing::kHangGuardMs);
        s.tab(QStringLiteral("1"));
        m_shots.save(&s.window, QStringLiteral("hr-requests.png"));
        s.tab(QStringLiteral("2"));
        m_shots.save(&s.window, QStringLiteral("hr-attendance.png"));
        OpsCard *worker = s.card(QStringLiteral("hrAttendanceCard"), "userId", TestBackendWorkforce::WorkerId);
        QVERIFY(worker);
        QTest::mouseClick(worker, Qt::LeftButton);
        QTRY_VERIFY(s.window.findChild<QWidget *>(QStringLiteral("attendanceCorrectionDialog")));
        m_shots.save(&s.window, QStringLiteral("hr-correction-dialog.png"));
        back(s.window);

        s.tab(QStringLiteral("3"));
        m_shots.save(&s.window, QStringLiteral("hr-payroll.png"));
        // Two payroll cards are needed: the sheet of user 45 is followed to the wage dialog, the
        // one of user 49 to the salary plan dialog.
        OpsCard *pay = s.card(QStringLiteral("hrPayrollCard"), "userId", 45);
        QVERIFY(pay);
        QTest::mouseClick(pay, Qt::LeftButton);
        QTRY_VERIFY(s.window.findChild<QWidget *>(QStringLiteral("hrPayrollSheet")));
        m_shots.save(&s.window, QStringLiteral("hr-payroll-sheet.png"));
        auto *adjustRow = s.window.findChild<OpsCard *>(QStringLiteral("hrPayrollAdjustRow"));
        QVERIFY(adjustRow);
        QTest::mouseClick(adjustRow, Qt::LeftButton);
        QTRY_VERIFY(s.window.findChild<QWidget *>(QStringLiteral("wageDialog")));
        m_shots.save(&s.window, QStringLiteral("hr-wage-dialog.png"));
        back(s.window);
        pay = s.card(QStringLiteral("hrPayrollCard"), "userId", 49);
        QVERIFY(pay);
        QTest::mouseClick(pay, Qt::LeftButton);
        OpsCard *planRow = nullptr;
        // The assignment inside the macro keeps the row found by the last try, so the click below
        // uses the same widget that ended the wait.
        QTRY_VERIFY((planRow = s.window.findChild<OpsCard *>(QStringLiteral("hrPayrollPlanRow"))));
        QTest::mouseClick(planRow, Qt::LeftButton);
        QTRY_VERIFY(s.window.findChild<QWidget *>(QStringLiteral("salaryPlanDialog")));
        m_shots.save(&s.window, QStringLiteral("hr-salary-plan-dialog.png"));
    }

    void forms()
    {
        Client c;
        Shown s(c);
        s.window.resize(560, 1000);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), ::tavik::testing::kHangGuardMs);
        clickButton(&s.window, QStringLiteral("hrLeaveTile"));
        QTRY_VERIFY(s.window.findChild<QWidget *>(QStringLiteral("hrRequestFormPage")));
        s.window.findChild<QPlainTextEdit *>(QStringLiteral("hrRequestReason"))->setPlainText(QStringLiteral("回国探亲，已安排李明代班"));
        m_shots.save(&s.window, QStringLiteral("hr-leave-form.png"));
        // Both forms carry the name hrRequestFormPage. Without waiting for the leave form to go,
        // the next wait could be met by it and the transfer picture would show the wrong form.
        s.window.pop();
        QTRY_VERIFY(!s.window.findChild<QWidget *>(QStringLiteral("hrRequestFormPage")));

        clickButton(&s.window, QStringLiteral("hrTransferTile"));
        QTRY_VERIFY(s.window.findChild<QWidget *>(QStringLiteral("hrRequestFormPage")));
        m_shots.save(&s.window, QStringLiteral("hr-transfer-form.png"));
        clickButton(&s.window, QStringLiteral("hrTransferTarget"));
        QTRY_VERIFY(s.window.findChild<QWidget *>(QStringLiteral("transferOrganizationPicker")));
        m_shots.save(&s.window, QStringLiteral("hr-transfer-picker.png"));
    }
};

QTEST_MAIN(TestHrScreenshots)
#include "tst_hr_screenshots.moc"
