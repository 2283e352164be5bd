// Renders the authorization administration pages and their dialogs, signed in as the super
// administrator, and saves the pictures when TAVIK_SCREENSHOT_DIR names a folder
// (scripts/screenshots runs it under Xvfb against the development backend). Without it, it
// only checks that every view renders.
#include "features/auth/admin/authorization_admin_page.h"
#include "features/auth/admin/authorization_audit_page.h"
#include "features/auth/admin/module_admin_page.h"
#include "features/auth/admin/organization_admin_page.h"
#include "features/auth/admin/role_permission_admin_page.h"
#include "features/auth/admin/role_permission_editor_page.h"
#include "features/auth/admin/temporary_delegation_admin_page.h"
#include "features/auth/admin/user_authorization_admin_page.h"
#include "features/auth/admin/user_authorization_detail_page.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_admin.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_system.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/switch_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

// Walks one Navigator window through the administration screens of a signed-in super administrator
// and hands a picture to the screenshot folder at each stop. The helpers look widgets up by object
// name inside m_window, so they work only while that window exists and they see whichever page or
// dialog is in it. Each section starts with a click on a hub entry and pops back to the hub at its
// end; leaving out a pop would strand the sections after it on the wrong page. The pages load over
// the network, so a picture is taken only after a wait for the loaded state.
class TestAdminScreenshots : public QObject {
    Q_OBJECT

private:
    void save(const QString &name)
    {
        m_shots.save(m_window.get(), name);
    }
    template <typename T>
    T *find(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }
    // The click lands in the middle of the widget. A missing widget fails the test with its object
    // name, but QVERIFY2 returns only from this helper, so the caller still goes on to its next
    // line.
    void click(const QString &name)
    {
        QWidget *target = find<QWidget>(name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // True as soon as no widget named adminProgress is left in the window. That alone could also
    // hold for the page just being left, so callers that open a page test the type of
    // currentPage() along with it.
    bool loaded() const { return !find<QWidget>(QStringLiteral("adminProgress")); }
    // Opens a dialog with a button, saves it, and cancels it.
    void dialog(const QString &opener, const QString &dialogName, const QString &cancel, const QString &picture,
                const std::function<void()> &fill = {})
    {
        click(opener);
        QTRY_VERIFY(find<QWidget>(dialogName));
        // Runs after the dialog has been found, because it looks up the dialog's own fields, and
        // before the wait, so that the choices it makes are drawn when the picture is taken. An
        // empty function counts as false and is skipped.
        if (fill) fill();
        QTest::qWait(ModalBarrier::animationMs + 100); // the dialog's opening transition
        save(picture);
        click(cancel);
        // The next opener may only be clicked once this dialog has left the widget tree; otherwise
        // the click could meet a window that is still covered.
        QTRY_VERIFY(!find<QWidget>(dialogName));
    }

    ScreenshotDir m_shots;
    // A member and not a local of the test, because the helpers search it. It would therefore
    // outlive the test's backend and client, which is why administration() resets it by hand.
    std::unique_ptr<Navigator> m_window;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(false);
    }

    void administration()
    {
        // Locals are destroyed in reverse order, so the backend, declared first, outlives the
        // auth, system and admin parts and the client that are given it.
        TestBackend backend;
        TestBackendAuth auth(backend);
        TestBackendSystem system(backend, auth);
        auth.addSampleAccounts();
        TestBackendAdmin::addSampleAccount(auth);
        TestBackendAdmin admin(backend, auth);
        admin.addSampleData();
        ScreenshotClient client(true);
        QVERIFY(client.useBackend(backend));
        TranslationRuntime::reset();
        client.signInWithLocale(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        // Both references lead to objects held by the client, and the pages get them as plain
        // pointers. The client must not be disposed while a page is alive.
        SessionController &session = *client.session;
        ApiClient &api = *client.api;

        m_window = std::make_unique<Navigator>();
        auto *hub = new AuthorizationAdminPage(&api, &session);
        m_window->setFirstPage(hub);
        m_window->resize(1100, 860);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The counters come with an asynchronous reply; without this wait the picture would show
        // the hub still loading.
        QTRY_VERIFY(hub->overview().has_value());
        save(QStringLiteral("admin-hub.png"));

        // Modules, one of them opened.
        click(QStringLiteral("hubEntry_modules"));
        // Two conditions in one wait: the cast tells that the new page has come to the front,
        // loaded() that its progress indicator is gone.
        QTRY_VERIFY(qobject_cast<ModuleAdminPage *>(m_window->currentPage()) && loaded());
        click(QStringLiteral("moduleExpand_WAREHOUSE"));
        save(QStringLiteral("admin-modules.png"));
        m_window->pop();

        // The organisation tree and its three dialogs.
        click(QStringLiteral("hubEntry_organization"));
        QTRY_VERIFY(qobject_cast<OrganizationAdminPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("admin-organization.png"));
        dialog(QStringLiteral("orgAdd"), QStringLiteral("orgCreateDialog"), QStringLiteral("orgCreateCancel"),
               QStringLiteral("admin-organization-create.png"), [this] {
                   auto *type = find<QComboBox>(QStringLiteral("orgType"));
                   // Chosen by the code stored as item data, not by the visible text, so it works
                   // in whichever language the session uses.
                   type->setCurrentIndex(type->findData(QStringLiteral("PIT")));
               });
        dialog(QStringLiteral("orgRename_22"), QStringLiteral("orgRenameDialog"), QStringLiteral("orgRenameCancel"),
               QStringLiteral("admin-organization-rename.png"));
        dialog(QStringLiteral("orgDelete_16"), QStringLiteral("orgDeleteDialog"), QStringLiteral("orgDeleteCancel"),
               QStringLiteral("admin-organization-delete.png"));
        m_window->pop();

        // Roles and the editor of one.
        click(QStringLiteral("hubEntry_roles"));
        QTRY_VERIFY(qobject_cast<RolePermissionAdminPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("admin-roles.png"));
        click(QStringLiteral("role_WAREHOUSE_KEEPER"));
        QTRY_VERIFY(qobject_cast<detail::RolePermissionEditorPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("admin-role-editor.png"));
        m_window->pop();
        // Back on the role list, which may show its progress again; the wait lets that finish
        // before this page is popped too.
        QTRY_VERIFY(loaded());
        m_window->pop();

        // Users, one user's detail and its two dialogs.
        click(QStringLiteral("hubEntry_users"));
        QTRY_VERIFY(qobject_cast<UserAuthorizationAdminPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("admin-users.png"));
        click(QStringLiteral("user_2"));
        QTRY_VERIFY(qobject_cast<detail::UserAuthorizationDetailPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("admin-user-detail.png"));
        dialog(QStringLiteral("roleAdd"), QStringLiteral("assignRoleDialog"), QStringLiteral("assignRoleCancel"),
               QStringLiteral("admin-user-role-dialog.png"));
        dialog(QStringLiteral("overrideAdd"), QStringLiteral("overrideDialog"), QStringLiteral("overrideCancel"),
               QStringLiteral("admin-user-override-dialog.png"), [this] {
                   auto *scope = find<QComboBox>(QStringLiteral("overrideScope"));
                   // The scope comes first: the picture is meant to show a custom scope with node
                   // 22 ticked.
                   scope->setCurrentIndex(scope->findData(QStringLiteral("CUSTOM")));
                   find<QAbstractButton>(QStringLiteral("overrideNode_22"))->click();
               });
        m_window->pop();
        QTRY_VERIFY(loaded());
        m_window->pop();

        // The audit log and the delegations with the create dialog.
        click(QStringLiteral("hubEntry_audit"));
        QTRY_VERIFY(qobject_cast<AuthorizationAuditPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("admin-audit.png"));
        m_window->pop();
        click(QStringLiteral("hubEntry_delegations"));
        QTRY_VERIFY(qobject_cast<TemporaryDelegationAdminPage *>(m_window->currentPage()) && loaded());
        save(QStringLiteral("admin-delegations.png"));
        dialog(QStringLiteral("delegationAdd"), QStringLiteral("delegationDialog"), QStringLiteral("delegationCancel"),
               QStringLiteral("admin-delegation-dialog.png"));
        m_window->pop();
        // Taken down in the opposite order to the setup: first the window with the pages that hold
        // the client's pointers, then the installed locale scope, and the client last.
        m_window.reset();
        LocaleScope::install(nullptr);
        client.dispose();
    }
};

QTEST_MAIN(TestAdminScreenshots)
#include "tst_admin_screenshots.moc"
