#pragma once

#include "l10n/template_text.h"
#include "support/test_waits.h"
#include "features/settings/settings_fixture.h"
#include "features/auth/admin/admin_lists.h"
#include "l10n/ui/text.h"
#include "support/test_backend_admin.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace tavik::testing {

// The settings fixture with the administration backend (a small tree, no other sample data),
// no wait after dialogs, and accounts with chosen rights.
struct AdminFixture : SettingsFixture {
    AdminFixture()
    {
        admin::dialogReleaseDelayMs = 0;
        SnackBar::defaultDurationMs = 60'000;
        admin.addTree();
    }

    // An account "name" (password "pw") with these permissions, in the administration's users.
    void account(qint64 id, const QString &employeeNo, const QStringList &permissions, bool superAdmin = false,
                 const QStringList &dataScopes = {QStringLiteral("SELF")})
    {
        TestAccount a;
        a.id = id;
        a.employeeNo = employeeNo;
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("测试 ") + employeeNo;
        a.roleNames = {QStringLiteral("管理员")};
        a.modules = {QStringLiteral("HOME"), QStringLiteral("SYSTEM")};
        a.permissions = permissions;
        a.dataScopes = dataScopes;
        a.superAdmin = superAdmin;
        auth.addAccount(a);
        admin.addUser(id, a.displayName, employeeNo, true, superAdmin);
    }
    void signInAs(const QString &employeeNo)
    {
        if (!signIn(employeeNo, QStringLiteral("pw"))) qFatal("signing in as %s failed", qPrintable(employeeNo));
    }

    // The number of requests for a method and path so far.
    int sent(const QByteArray &method, const QString &path) const { return backend.count(method, TestBackendAdmin::base() + path); }
    QList<TestRequest> posts(const QString &path) const { return backend.requests("POST", TestBackendAdmin::base() + path); }

    // Text of a Text or plain label by object name (empty when missing).
    QString labelText(const QString &name) const
    {
        auto *l = find<QLabel>(name);
        if (!l) return QStringLiteral("<missing %1>").arg(name);
        if (auto *t = qobject_cast<Text *>(l)) return TemplateText::plain(t->source());
        return l->text();
    }
    template <typename T>
    T *within(QWidget *root, const QString &name) const
    {
        return root ? root->findChild<T *>(name) : nullptr;
    }
    void click(const QString &name)
    {
        QAbstractButton *b = button(name);
        if (!b) qFatal("no button %s", qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Checks a check box as the user would (a click).
    void clickBox(const QString &name) { click(name); }

    TestBackendAdmin admin{backend, auth};
};

} // namespace tavik::testing
