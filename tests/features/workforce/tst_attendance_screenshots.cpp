// Renders the attendance page for the site leader, the local supervisor and a member, the
// issue dialog, the code display online and offline, the scanner, the HR page's personnel tab
// and a member detail, and saves the pictures when TAVIK_SCREENSHOT_DIR names a folder
// (scripts/screenshots runs it under Xvfb against the development backend). Without it, it
// only checks that every view renders.
#include "features/workforce/attendance_qr_page.h"
#include "features/workforce/human_resources_page.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "support/test_backend_workforce.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Drives real pages through a Navigator window against an in-process backend. Each slot builds its
// own Client, pushes the page over a blank first page, shows the window and waits until the page
// stops loading before a picture is taken, so no picture catches a half-filled view. Follow-up
// views are reached by clicking named buttons or cards, and a wait on a named child widget proves
// that the next view opened. The object names in the pages are therefore part of what this code
// relies on.
class TestAttendanceScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }
    void click(QWidget *window, const QString &name) { clickButton(window, name); }

    // A signed-in client against the development backend or one of its own.
    struct Client {
        // Accounts and locations go in before signIn, which needs the account to exist already.
        // The field operations and workforce helpers add their own accounts to the same auth
        // object, so every role used below can sign in through one backend.
        explicit Client(const QString &employeeNo, const QString &password)
        {
            auth.addSampleAccounts();
            TestBackendFieldOperations::addSampleAccounts(auth);
            TestBackendWorkforce::addSampleAccounts(auth);
            locations.addSampleLocations();
            static_cast<void>(client.useBackend(backend)); // a backend that did not start fails the sign-in
            client.signIn(employeeNo, password);
        }

        // Declaration order is construction order: backend comes first because the others are
        // built from it, and workforce also needs auth and fieldOps. The client stands last, so it
        // is destroyed first, while the backend it talks to still exists.
        TestBackend backend;
        TestBackendAuth auth{backend};
        TestBackendSystem system{backend, auth};
        TestBackendQueue queue{backend, auth};
        TestBackendFieldOperations fieldOps{backend, auth};
        TestBackendWorkforce workforce{backend, auth, fieldOps};
        TestBackendLocations locations{backend, auth};
        ScreenshotClient client;
    };

    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
    }

    void attendance_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("prefix");
        // The employee number also selects the role's extra steps in attendance(), which compares
        // it with the same literals. Changing one here without the matching branch would leave
        // only the first picture for that row.
        QTest::newRow("leader") << "lead01" << "dev-password-12" << "attendance-leader";
        QTest::newRow("supervisor") << "super01" << "dev-password-13" << "attendance-supervisor";
        QTest::newRow("member") << "worker01" << "dev-password-14" << "attendance-member";
    }
    void attendance()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, password);
        QFETCH(QString, prefix);
        // Declared before the window so that it outlives it: the page keeps working with the raw
        // api and session pointers taken from this client.
        Client c(employeeNo, password);
        Navigator window;
        window.setFirstPage(new QWidget);
        auto *page = new AttendanceQrPage(c.client.api.get(), c.client.session.get());
        window.push(page);
        window.resize(520, 1100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), ::tavik::testing::kHangGuardMs);
        save(&window, prefix + QStringLiteral(".png"));

        // The steps build on each other: the dialog must be open before a location can be picked,
        // and the display page appears only after the submit, so its End button can't be clicked
        // earlier.
        if (employeeNo == QLatin1String("lead01")) {
            click(&window, QStringLiteral("attendanceIssueButton"));
            QComboBox *location = nullptr;
            // The assignment inside the condition is deliberate: the macro repeats it until the
            // combo box exists, and the last lookup leaves the pointer ready for use. The extra
            // parentheses mark it as intended.
            QTRY_VERIFY((location = window.findChild<QComboBox *>(QStringLiteral("issueLocationCombo"))));
            // Picks the first location explicitly, so the submit doesn't depend on the index the
            // dialog opens with.
            location->setCurrentIndex(0);
            save(&window, QStringLiteral("attendance-issue-dialog.png"));
            click(&window, QStringLiteral("issueSubmitButton"));
            QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("attendanceQrDisplayPage")), ::tavik::testing::kHangGuardMs);
            save(&window, QStringLiteral("attendance-display-online.png"));
            click(&window, QStringLiteral("attendanceQrEndButton"));
            QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), ::tavik::testing::kHangGuardMs);
        }
        if (employeeNo == QLatin1String("super01")) {
            // A supervisor's code stored for later sending.
            Json record = parseJson(QByteArrayLiteral(
                R"({"clientSessionId":"attendance-session-1765700000123456-0a1b2c3d","siteId":1,"issuerId":42,"issuerKind":"LOCAL_SUPERVISOR","teamOrgUnitId":901,"teamName":"采场一班","shiftCode":"DAY","supervisorId":42,"supervisorName":"Kwame Mensah","sessionType":"ROUTINE","punchType":"CLOCK_IN","locationId":101,"locationName":"粗碎站","qrToken":"q8Rk2f0nV3xYb7LmPz4sWc1uHd9tEa6gJi5oKyNrT2M","confirmationRequired":true})"));
            // The expiry is set from the current time, 412 seconds (6 min 52 s) ahead, because a
            // fixed date in the record would sooner or later lie in the past and change what the
            // page shows. It is in UTC, so the text carries its zone.
            record["expiresAt"] = toStd(QDateTime::currentDateTimeUtc().addSecs(412).toString(Qt::ISODateWithMs));
            // Pushed directly instead of through the issue dialog, since this record is made here
            // and was never issued by the backend. The pop afterwards brings the attendance page
            // back on top.
            window.push(new detail::AttendanceQrDisplayPage(record, true, Clock::system()));
            save(&window, QStringLiteral("attendance-display-offline.png"));
            window.pop();
        }
        if (employeeNo == QLatin1String("worker01")) {
            click(&window, QStringLiteral("attendanceScanButton"));
            QPlainTextEdit *field = nullptr;
            QTRY_VERIFY((field = window.findChild<QPlainTextEdit *>(QStringLiteral("attendanceScannerField"))));
            // Fills the scanner field with a whole code as text, standing in for a camera. Nothing
            // is submitted afterwards; the picture shows the scanner with the text entered.
            field->setPlainText(QStringLiteral(
                R"({"kind":"TAVIK_ATTENDANCE","v":1,"clientSessionId":"attendance-session-1765700000123456-0a1b2c3d","siteId":1,"issuerId":41,"teamOrgUnitId":901,"shiftCode":"DAY","supervisorId":42,"sessionType":"ROUTINE","punchType":"CLOCK_IN","locationId":101,"token":"q8Rk2f0nV3xYb7LmPz4sWc1uHd9tEa6gJi5oKyNrT2M","bucket":58823333,"rotation":"3f9a0c1d2e4b5a69"})"));
            save(&window, QStringLiteral("attendance-scanner.png"));
        }
    }

    void humanResources()
    {
        Client c(QStringLiteral("lead01"), QStringLiteral("dev-password-12"));
        Navigator window;
        window.setFirstPage(new QWidget);
        auto *page = new HumanResourcesPage(c.client.api.get(), c.client.session.get());
        window.push(page);
        window.resize(620, 1500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("hr-personnel.png"));
        OpsCard *member = nullptr;
        // Takes the first visible card. The visibility test matters because findChildren also
        // returns cards that are hidden at the moment, and a hidden card could not be clicked.
        for (OpsCard *card : window.findChildren<OpsCard *>(QStringLiteral("hrMemberCard")))
            if (card->isVisible() && !member) member = card;
        QVERIFY(member);
        // Kofi Owusu: a local member with payroll.
        const QList<OpsCard *> cards = window.findChildren<OpsCard *>(QStringLiteral("hrMemberCard"));
        // Replaces the first card with the one bearing the wanted name; when no visible card has
        // it, the first one stays selected. The lookup of the name widget comes before the text
        // comparison so that a card without that child is skipped instead of dereferencing null.
        for (OpsCard *card : cards)
            if (card->isVisible() && card->findChild<QWidget *>(QStringLiteral("hrMemberName"))
                && card->findChild<QLabel *>(QStringLiteral("hrMemberName"))->text() == QLatin1String("Kofi Owusu"))
                member = card;
        QTest::mouseClick(member, Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("teamMemberDetailPage")));
        // The detail view gets a narrower and lower window than the list, so the resize has to
        // come before its picture.
        window.resize(520, 1300);
        save(&window, QStringLiteral("hr-member-detail.png"));
    }
};

// Supplies main() for this one class. The moc include after it is needed because a Q_OBJECT class
// defined in a source file has no header for moc to process.
QTEST_MAIN(TestAttendanceScreenshots)
#include "tst_attendance_screenshots.moc"
