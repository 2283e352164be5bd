// Renders the account centre for an administrator and a plain user, its dialogs, the permission
// application and approval pages, the registration approval, the login devices and the
// operation history, and saves the pictures when TAVIK_SCREENSHOT_DIR names a folder
// (scripts/screenshots runs it under Xvfb against the development backend). Without it, it only
// checks that every view renders.
#include "features/auth/account_page.h"
#include "features/auth/login_devices_page.h"
#include "features/auth/operation_history_page.h"
#include "features/auth/permission_application_approval_page.h"
#include "features/auth/permission_application_page.h"
#include "features/auth/registration_approval_page.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_accounts.h"
#include "support/test_backend_admin.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_system.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Walks two signed-in accounts through the account pages and saves a picture at each stop. Each
// walk builds its own Setup, which starts a test backend and signs in, then calls showAccount to
// put the account page into a new Navigator window. From there it repeats one cycle: open a page
// or dialog by object name, wait until it is ready, save, then cancel or go back. The helpers all
// work on m_window, so showAccount must run before them. The object names tie this test to the
// pages: renaming a widget there breaks the lookup here.
class TestAccountScreenshots : public QObject {
    Q_OBJECT

private:
    void save(const QString &name) { m_shots.save(m_window.get(), name); }
    template <typename T>
    T *find(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }
    // Buttons are activated through click(), which works wherever they sit in the scrolled page
    // but does nothing when they are disabled. Other widgets, which have no click() to call, get a
    // simulated left press and release at their centre.
    void click(const QString &name)
    {
        QWidget *target = find<QWidget>(name);
        QVERIFY2(target, qPrintable(name));
        if (auto *b = qobject_cast<QAbstractButton *>(target)) b->click();
        else QTest::mouseClick(target, Qt::LeftButton);
    }
    // Holds whenever no progress widget exists in the window, which is also the case before a new
    // page has appeared. Callers therefore test the current page's type first.
    bool loaded() const { return !find<QWidget>(QStringLiteral("adminProgress")); }
    void waitForDialog(const QString &name)
    {
        QTRY_VERIFY(find<QWidget>(name));
        QTest::qWait(ModalBarrier::animationMs + 100); // the dialog's opening transition
    }
    // Waits until the dialog has left the widget tree, not merely until it is hidden, because
    // findChild also returns hidden widgets. A later wait for the same name then cannot pick up
    // the old dialog.
    void closeDialog(const QString &cancel, const QString &name)
    {
        click(cancel);
        QTRY_VERIFY(!find<QWidget>(name));
    }
    // The back action, then waits for `page` on top again.
    void back(QWidget *page)
    {
        QVERIFY(m_window->pop());
        QTRY_COMPARE(m_window->currentPage(), page);
    }

    // Member order matters here: members are destroyed in reverse, so the locale goes before the
    // client whose storage it was given, and the client before the backend it talks to.
    struct Setup {
        TestBackend backend;
        TestBackendAuth auth{backend};
        TestBackendSystem system{backend, auth};
        // Held by pointer so that its construction can wait until the constructor body has added
        // the sample accounts.
        std::unique_ptr<TestBackendAccounts> accounts;
        ScreenshotClient client{true};
        std::unique_ptr<LocaleController> locale;

        Setup()
        {
            auth.addSampleAccounts();
            accounts = std::make_unique<TestBackendAccounts>(backend, auth);
            accounts->routeHistory();
            accounts->addSampleHistory(1);
            accounts->addSampleData();
        }
        // The locale is ready and installed before sign-in, and so before any page is built.
        // Returns false when the backend cannot be used or when the session has no user after
        // sign-in.
        bool start(const QString &employeeNo, const QString &password)
        {
            if (!client.useBackend(backend)) return false;
            TranslationRuntime::reset();
            locale = std::make_unique<LocaleController>(client.options.secureStorage, QStringLiteral("zh-CN"));
            test::awaitTask(locale->ready());
            LocaleScope::install(locale.get());
            client.signIn(employeeNo, password);
            return client.session->user().has_value();
        }
        // The destructor body runs before the members are destroyed, so the scope lets go of the
        // controller while it still exists.
        ~Setup() { LocaleScope::install(nullptr); }
    };

    // Returns null if the window is not exposed in time, which callers check before using the
    // page.
    AccountPage *showAccount(Setup &setup)
    {
        m_window = std::make_unique<Navigator>();
        auto *page = new AccountPage(setup.client.session.get(), setup.client.api.get());
        m_window->setFirstPage(page);
        m_window->resize(1000, 900);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get()) ? page : nullptr;
    }

    ScreenshotDir m_shots;
    std::unique_ptr<Navigator> m_window;

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(false); }

    void administrator()
    {
        Setup setup;
        QVERIFY(setup.start(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
        AccountPage *account = showAccount(setup);
        QVERIFY(account);
        // The user list arrives asynchronously, and its value is dereferenced further down.
        QTRY_VERIFY(account->managedUsers().has_value());
        save(QStringLiteral("account-centre-admin.png"));
        auto *area = find<QWidget>(QStringLiteral("userSection"));
        QVERIFY(area);
        // Scrolls the user section to 12 pixels below the top edge: a section at y 640 in the
        // scrolled content gives 628. The scroll bar clamps the value, so a section at y 8 gives
        // 0, not -4.
        if (auto *scroll = find<QScrollArea>(QStringLiteral("adminList")))
            scroll->verticalScrollBar()->setValue(area->mapTo(scroll->widget(), QPoint(0, 0)).y() - 12);
        save(QStringLiteral("account-centre-users.png"));

        click(QStringLiteral("userCreate"));
        waitForDialog(QStringLiteral("createUserDialog"));
        find<QLineEdit>(QStringLiteral("createUserEmployeeNo"))->setText(QStringLiteral("G9021"));
        find<QLineEdit>(QStringLiteral("createUserName"))->setText(QStringLiteral("Yaa Boakye"));
        find<QLineEdit>(QStringLiteral("createUserEmail"))->setText(QStringLiteral("yaa.boakye@tavik.invalid"));
        find<QLineEdit>(QStringLiteral("createUserPhone"))->setText(QStringLiteral("+233 24-555-9021"));
        save(QStringLiteral("account-create-user.png"));
        closeDialog(QStringLiteral("createUserCancel"), QStringLiteral("createUserDialog"));

        // Takes the sixth user, or the last one in a shorter list: 20 users give index 5, 3 users
        // give index 2. The list must not be empty, since that would give -1.
        const ManagedUser &target = account->managedUsers()->at(std::min<qsizetype>(account->managedUsers()->size() - 1, 5));
        // The row commands are QAction objects, not widgets, so click() cannot reach them. They
        // are looked up by user id and triggered without opening a menu.
        auto *reset = m_window->findChild<QAction *>(QStringLiteral("userReset_%1").arg(target.id));
        QVERIFY(reset);
        reset->trigger();
        waitForDialog(QStringLiteral("resetPasswordDialog"));
        save(QStringLiteral("account-reset-password.png"));
        closeDialog(QStringLiteral("resetPasswordCancel"), QStringLiteral("resetPasswordDialog"));
        auto *toggle = m_window->findChild<QAction *>(QStringLiteral("userToggle_%1").arg(target.id));
        QVERIFY(toggle);
        toggle->trigger();
        waitForDialog(QStringLiteral("userToggleDialog"));
        save(QStringLiteral("account-toggle-user.png"));
        closeDialog(QStringLiteral("userToggleCancel"), QStringLiteral("userToggleDialog"));

        click(QStringLiteral("accountTile_password"));
        waitForDialog(QStringLiteral("changePasswordDialog"));
        save(QStringLiteral("account-change-password.png"));
        closeDialog(QStringLiteral("changePasswordCancel"), QStringLiteral("changePasswordDialog"));

        click(QStringLiteral("accountTile_approvals"));
        QTRY_VERIFY(qobject_cast<PermissionApplicationApprovalPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("permission-approval.png"));
        auto *approval = qobject_cast<PermissionApplicationApprovalPage *>(m_window->currentPage());
        // value_or yields a separate list, so the loop does not depend on the page's own list
        // while dialogs run the event loop. If nothing has loaded, the loop body is skipped.
        for (const Json &a : approval->applications().value_or(QList<Json>())) {
            // dump() writes the id as JSON text: a numeric 42 gives approvalApprove_42, while a
            // string id would keep its quotes.
            const QString button = QStringLiteral("approvalApprove_") + QString::fromStdString(a["id"].dump());
            // Applications without an approve button are passed over; the first one that has it
            // supplies the picture and ends the loop.
            if (!find<QWidget>(button)) continue;
            click(button);
            waitForDialog(QStringLiteral("decisionDialog"));
            save(QStringLiteral("permission-decision-dialog.png"));
            closeDialog(QStringLiteral("decisionCancel"), QStringLiteral("decisionDialog"));
            break;
        }
        back(account);

        click(QStringLiteral("accountTile_registrations"));
        QTRY_VERIFY(qobject_cast<RegistrationApprovalPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("registration-approval.png"));
        // The dialog picture is optional: without this row the walk carries on.
        if (find<QWidget>(QStringLiteral("registrationApprove_7002"))) {
            click(QStringLiteral("registrationApprove_7002"));
            waitForDialog(QStringLiteral("registrationDialog"));
            save(QStringLiteral("registration-approve-dialog.png"));
            closeDialog(QStringLiteral("registrationCancel"), QStringLiteral("registrationDialog"));
        }
        back(account);

        click(QStringLiteral("accountTile_devices"));
        QTRY_VERIFY(qobject_cast<LoginDevicesPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("login-devices.png"));
        back(account);

        click(QStringLiteral("accountTile_history"));
        // This page reports loading through isLoading() instead of the progress widget. The first
        // cast guards the second against null while the account page is still on top.
        QTRY_VERIFY(qobject_cast<OperationHistoryPage *>(m_window->currentPage()) &&
                    !qobject_cast<OperationHistoryPage *>(m_window->currentPage())->isLoading());
        save(QStringLiteral("operation-history.png"));
        back(account);
        // The window is a class member and would outlive the local Setup, yet its page holds raw
        // pointers to that Setup's session and api, so it must go first.
        m_window.reset();
    }

    void plainUser()
    {
        Setup setup;
        QVERIFY(setup.start(QStringLiteral("maint01"), QStringLiteral("dev-password-2")));
        AccountPage *account = showAccount(setup);
        QVERIFY(account);
        save(QStringLiteral("account-centre-plain.png"));

        click(QStringLiteral("accountTile_apply"));
        QTRY_VERIFY(qobject_cast<PermissionApplicationPage *>(m_window->currentPage()));
        auto *apply = qobject_cast<PermissionApplicationPage *>(m_window->currentPage());
        QTRY_VERIFY(apply->applications().has_value());
        // A code without a box is skipped. click() toggles, so this relies on the boxes starting
        // unticked.
        for (const QString &code : {QStringLiteral("warehouse.order.approve"), QStringLiteral("report.data.final")}) {
            if (auto *box = find<QCheckBox>(QStringLiteral("permissionBox_") + code)) box->click();
        }
        // The form is filled in for the picture only; the walk goes back without submitting it.
        if (auto *reason = find<QPlainTextEdit>(QStringLiteral("applicationReason")))
            reason->setPlainText(QStringLiteral("主管休假期间代为审核出库单，并完成月底报表终审"));
        save(QStringLiteral("permission-application.png"));
        back(account);
        m_window.reset();
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestAccountScreenshots)
#include "tst_account_screenshots.moc"
