// Account centre: tiles by right, the managed-user list and its strict reading, the create,
// reset and switch dialogs with their checks and bodies, and the change of one's own password.
#include "features/auth/admin/admin_fixture.h"

#include "features/auth/account_page.h"
#include "features/auth/admin/authorization_admin_page.h"
#include "features/auth/login_devices_page.h"
#include "features/auth/operation_history_page.h"
#include "features/auth/permission_application_approval_page.h"
#include "features/auth/permission_application_page.h"
#include "features/auth/registration_approval_page.h"
#include "features/communication/contacts_page.h"
#include "support/test_backend_accounts.h"
#include "support/typing.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Opens the account centre for viewers with different rights and checks the widgets shown, the
// requests that reach the test backend, and the session and navigator afterwards. AdminFixture
// supplies the window, session and backend, while TestBackendAccounts holds the user list the
// backend answers with, so a test edits that list before the page opens or before a retry. A page
// test signs in, calls openPage(), opens a dialog, waits for it, fills it and confirms. The number
// of list reads is noted before an action and compared after it, which tells whether the page
// reloaded.
class TestAccountPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;
    std::unique_ptr<TestBackendAccounts> accounts;

    // Waits until the list has arrived or its loading has failed, and gives null if neither
    // happens within the guard time. Viewers who may not manage users never load the list, so
    // their tests pass false; waiting would run into the time limit.
    AccountPage *openPage(bool waitForUsers = true)
    {
        auto *page = f->open(new AccountPage(f->session.get(), f->client.get()));
        if (!waitForUsers) return page;
        return QTest::qWaitFor([page] { return page->managedUsers().has_value() || page->loadError().has_value(); }, ::tavik::testing::kHangGuardMs) ? page
                                                                                                                 : nullptr;
    }
    // Counts since the fixture was built, including the read made when the page opens. Tests
    // therefore compare with an earlier count and not with a fixed number.
    int userReads() const { return f->backend.count("GET", QStringLiteral("/api/v1/admin/users")); }
    // The rest is appended as it is, so it needs its own leading slash, as in
    // "/4102/reset-password". Left empty, it selects the requests that create a user.
    QList<TestRequest> userPosts(const QString &rest = {}) const
    {
        return f->backend.requests("POST", QStringLiteral("/api/v1/admin/users") + rest);
    }
    // Resetting and switching an account are QActions, so tests can read their state and trigger
    // them without opening a menu.
    QAction *action(const QString &name) const { return f->window->findChild<QAction *>(name); }
    // Fills the open dialog's fields by object name and presses its button.
    void fill(const QList<QPair<QString, QString>> &fields)
    {
        for (const auto &[name, value] : fields) {
            auto *edit = f->find<QLineEdit>(name);
            QVERIFY2(edit, qPrintable(name));
            // Replaces the content at once, without key events; refusalStaysInTheDialog() types
            // key by key where that matters. Pressing the confirming button is left to the caller.
            edit->setText(value);
        }
    }
    // Sends a real mouse click to a widget that need not be a button, such as a tile of the page.
    void tap(const QString &name)
    {
        QWidget *tile = f->find<QWidget>(name);
        QVERIFY2(tile, qPrintable(name));
        QTest::mouseClick(tile, Qt::LeftButton);
    }
    void waitFor(const QString &name) { QVERIFY(QTest::qWaitFor([&] { return f->find<QWidget>(name) != nullptr; }, ::tavik::testing::kHangGuardMs)); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AdminFixture>();
        accounts = std::make_unique<TestBackendAccounts>(f->backend, f->auth);
        // The three viewers: um70 manages users, plain71 has no permission, and super72 is a super
        // administrator who manages users too. resetAndSwitchRules_data() refers to the ids 70 and
        // 72 as the viewers' own cards.
        f->account(70, QStringLiteral("um70"), {QStringLiteral("system.user.manage")});
        f->account(71, QStringLiteral("plain71"), {});
        f->account(72, QStringLiteral("super72"), {QStringLiteral("system.user.manage")}, true);
        accounts->addSampleData();
    }
    void cleanup()
    {
        // The backend goes down with the fixture first, while the account data it answers from
        // still exists.
        f.reset();
        accounts.reset();
    }

    // The expected tiles are compared as lists, so their order on the page is part of the
    // expectation. Four tiles need no permission; the rows show what each permission adds to them.
    // Some tiles have several keys: "approvals" comes with the approval centre or with managing
    // permissions, and "authorization" with managing permissions, managing users or viewing the
    // audit.
    void tilesByRight_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("tiles");
        const QStringList base{QStringLiteral("apply"), QStringLiteral("history"), QStringLiteral("devices"), QStringLiteral("password")};
        QTest::newRow("plain user") << QStringList() << base;
        QTest::newRow("contacts") << QStringList{QStringLiteral("communication.contact.view")}
                                  << QStringList{QStringLiteral("contacts")} + base;
        QTest::newRow("approval centre")
            << QStringList{QStringLiteral("approval.center.approve")}
            << QStringList{QStringLiteral("registrations"), QStringLiteral("apply"), QStringLiteral("approvals"),
                           QStringLiteral("history"), QStringLiteral("devices"), QStringLiteral("password")};
        QTest::newRow("permission manager")
            << QStringList{QStringLiteral("system.permission.manage")}
            << QStringList{QStringLiteral("apply"), QStringLiteral("approvals"), QStringLiteral("authorization"),
                           QStringLiteral("history"), QStringLiteral("devices"), QStringLiteral("password")};
        QTest::newRow("user manager") << QStringList{QStringLiteral("system.user.manage")}
                                      << QStringList{QStringLiteral("registrations"), QStringLiteral("apply"),
                                                     QStringLiteral("authorization"), QStringLiteral("history"),
                                                     QStringLiteral("devices"), QStringLiteral("password")};
        QTest::newRow("audit viewer") << QStringList{QStringLiteral("system.audit.view")}
                                      << QStringList{QStringLiteral("apply"), QStringLiteral("authorization"),
                                                     QStringLiteral("history"), QStringLiteral("devices"),
                                                     QStringLiteral("password")};
    }
    void tilesByRight()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, tiles);
        // Created for the row itself, so the account has exactly the permissions under test.
        f->account(80, QStringLiteral("t80"), permissions);
        f->signInAs(QStringLiteral("t80"));
        AccountPage *page = openPage(false);
        QCOMPARE(page->visibleTileKeys(), tiles);
        // Goes through all the known tiles and not just the expected ones, so a widget shown
        // without its right is noticed, as is a missing one.
        for (const AccountPage::Tile &tile : AccountPage::tiles())
            QCOMPARE(f->find<QWidget>(QStringLiteral("accountTile_") + tile.key) != nullptr, tiles.contains(tile.key));
        const bool manager = permissions.contains(QStringLiteral("system.user.manage"));
        QCOMPARE(f->find<QWidget>(QStringLiteral("userSection")) != nullptr, manager);
        // The first read has to be finished before the count is taken below. Otherwise it could
        // arrive after the key press and pass for the refresh.
        if (manager) QTRY_VERIFY(page->managedUsers().has_value());
        // Pull-to-refresh reads the list only for user managers.
        const int before = userReads();
        QTest::keyClick(page, Qt::Key_F5);
        if (manager) QTRY_COMPARE(userReads(), before + 1);
        else {
            // Compared with 0 and not with the earlier count: opening the page may not read the
            // list either, as this viewer has no right to it.
            QCOMPARE(userReads(), 0);
            QVERIFY(f->labelText(QStringLiteral("accountPhone")) == QStringLiteral("手机号待补充"));
        }
    }

    void tilesOpenTheirPages()
    {
        // These four permissions together bring up the full set of tiles, which the comparison of
        // sizes confirms before the tiles are tapped.
        f->account(81, QStringLiteral("all81"),
                   {QStringLiteral("communication.contact.view"), QStringLiteral("system.user.manage"),
                    QStringLiteral("approval.center.approve"), QStringLiteral("system.permission.manage")});
        f->signInAs(QStringLiteral("all81"));
        AccountPage *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->visibleTileKeys().size(), AccountPage::tiles().size());
        // Pairs a tile with a check on the class of the page it opens. The password tile is
        // missing because it opens a dialog on the account page; changeOwnPassword() covers it.
        const QList<QPair<QString, std::function<bool(QWidget *)>>> targets{
            {QStringLiteral("contacts"), [](QWidget *w) { return qobject_cast<ContactsPage *>(w) != nullptr; }},
            {QStringLiteral("registrations"), [](QWidget *w) { return qobject_cast<RegistrationApprovalPage *>(w) != nullptr; }},
            {QStringLiteral("apply"), [](QWidget *w) { return qobject_cast<PermissionApplicationPage *>(w) != nullptr; }},
            {QStringLiteral("approvals"), [](QWidget *w) { return qobject_cast<PermissionApplicationApprovalPage *>(w) != nullptr; }},
            {QStringLiteral("authorization"), [](QWidget *w) { return qobject_cast<AuthorizationAdminPage *>(w) != nullptr; }},
            {QStringLiteral("history"), [](QWidget *w) { return qobject_cast<OperationHistoryPage *>(w) != nullptr; }},
            {QStringLiteral("devices"), [](QWidget *w) { return qobject_cast<LoginDevicesPage *>(w) != nullptr; }},
        };
        for (const auto &[key, isTarget] : targets) {
            tap(QStringLiteral("accountTile_") + key);
            QTRY_VERIFY2(isTarget(f->navigator->currentPage()), qPrintable(key));
            // The index counts from 0, so depth() - 2 is the page right under the top one. It has
            // to be the same account page: the target was pushed over it and did not replace it.
            QCOMPARE(f->navigator->pageAt(f->navigator->depth() - 2), page);
            QVERIFY(f->navigator->pop());
            // The next tile can be tapped only once the account page is the current one again.
            QTRY_COMPARE(f->navigator->currentPage(), page);
        }
    }

    // Each failing row breaks a single member. Id, name, role and the active flag must be present
    // with the right type, and text in place of a number or boolean is not converted. Mail, phone
    // and origin may be absent, but a phone number sent as a number is refused, so optional does
    // not mean unchecked.
    void managedUserReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::newRow("complete") << QByteArray(R"({"id":1,"employeeNo":"A","emailAddress":"a@x","displayName":"甲","phoneNumber":"1","role":"ADMIN","workforceOrigin":"LOCAL","active":true})") << false;
        QTest::newRow("optional absent") << QByteArray(R"({"id":1,"employeeNo":"A","displayName":"甲","role":"X","active":false})") << false;
        QTest::newRow("id missing") << QByteArray(R"({"employeeNo":"A","displayName":"甲","role":"X","active":true})") << true;
        QTest::newRow("id as text") << QByteArray(R"({"id":"1","employeeNo":"A","displayName":"甲","role":"X","active":true})") << true;
        QTest::newRow("active as text") << QByteArray(R"({"id":1,"employeeNo":"A","displayName":"甲","role":"X","active":"true"})") << true;
        QTest::newRow("role missing") << QByteArray(R"({"id":1,"employeeNo":"A","displayName":"甲","active":true})") << true;
        QTest::newRow("name null") << QByteArray(R"({"id":1,"employeeNo":"A","displayName":null,"role":"X","active":true})") << true;
        QTest::newRow("phone mistyped") << QByteArray(R"({"id":1,"employeeNo":"A","displayName":"甲","role":"X","active":true,"phoneNumber":5})") << true;
    }
    void managedUserReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        const Json user = Json::parse(json.toStdString());
        // The list is the viewer's own valid entry followed by the entry under test, which is
        // therefore at index 1.
        accounts->users = Json::array({TestBackendAccounts::user(70, QStringLiteral("um70"), QStringLiteral("测试"),
                                                                 QStringLiteral("ADMIN"), QStringLiteral("CHINESE")),
                                       user});
        f->signInAs(QStringLiteral("um70"));
        AccountPage *page = openPage();
        QVERIFY(page);
        if (fails) {
            QVERIFY(page->loadError().has_value());
            QCOMPARE(f->labelText(QStringLiteral("adminErrorTitle")), QStringLiteral("账号管理必须联网"));
            // The valid entry is not shown either: one unreadable user makes the whole list fail,
            // so no shortened list can be taken for a complete one.
            QVERIFY(!f->find<QWidget>(QStringLiteral("user_70")));
            // The card's refresh button tries again.
            accounts->users.erase(1);
            f->click(QStringLiteral("adminRetry"));
            QTRY_VERIFY(f->find<QWidget>(QStringLiteral("user_70")));
            QVERIFY(!page->loadError().has_value());
            return;
        }
        QVERIFY(page->managedUsers().has_value());
        QCOMPARE(page->managedUsers()->size(), 2);
        // The complete row ends here. What follows concerns the entry without its optional
        // members, whose id 1 gives the label names their ending.
        if (user.contains("emailAddress")) return;
        QCOMPARE(f->labelText(QStringLiteral("userEmail_1")), QStringLiteral("邮箱：未填写"));
        QCOMPARE(f->labelText(QStringLiteral("userPhone_1")), QStringLiteral("手机号：未填写"));
        // Employee number, origin and role in one line. The absent origin appears as "系统", and the
        // role code X, which has no name of its own, is shown as it came.
        QCOMPARE(f->labelText(QStringLiteral("userLine_1")), QStringLiteral("A · 系统 · X"));
    }

    void offlineLoadShowsTheCard()
    {
        f->signInAs(QStringLiteral("um70"));
        // Goes offline after signing in, because the sign-in itself needs the backend. openPage()
        // then returns on the load error, not on the list.
        f->goOffline();
        AccountPage *page = openPage();
        QVERIFY(page && page->loadError().has_value());
        QCOMPARE(f->labelText(QStringLiteral("adminErrorTitle")), QStringLiteral("账号管理必须联网"));
        f->goOnline();
        // The refresh key works while the error card is showing, and a successful read clears the
        // error.
        QTest::keyClick(page, Qt::Key_F5);
        QTRY_VERIFY(!page->loadError().has_value());
        QVERIFY(f->find<QWidget>(QStringLiteral("user_4101")));
    }

    void phoneCheck_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("valid");
        // Blanks and hyphens are allowed between the digits and not counted: 2 digits of country
        // code and 11 of the number make 13.
        QTest::newRow("plus, country code, groups") << QStringLiteral("+86 138-0013-8000") << true;
        QTest::newRow("8 digits") << QStringLiteral("12345678") << true;
        // The longest number accepted; the row with 21 digits shows that one more is refused.
        QTest::newRow("20 digits") << QString(20, QLatin1Char('1')) << true;
        QTest::newRow("5 digits") << QStringLiteral("12345") << false;
        QTest::newRow("21 digits") << QString(21, QLatin1Char('1')) << false;
        QTest::newRow("letters") << QStringLiteral("1380013800a") << false;
        // A plus sign is accepted in front of the number and nowhere else.
        QTest::newRow("plus inside") << QStringLiteral("138+00138000") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void phoneCheck()
    {
        QFETCH(QString, phone);
        QFETCH(bool, valid);
        QCOMPARE(AccountPage::isValidPhone(phone), valid);
    }

    void createUser_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Eight digits and two blanks make ten, the shortest password accepted. The blanks count
        // towards the length and must also arrive at the backend.
        QTest::newRow("10 units with a space") << QStringLiteral("+233 24-555-0101") << QStringLiteral(" 12345678 ") << QStringLiteral("账号已创建");
        QTest::newRow("10 units") << QStringLiteral("+233 24-555-0101") << QStringLiteral("abcdefghij") << QStringLiteral("账号已创建");
    }
    void createUser()
    {
        QFETCH(QString, phone);
        QFETCH(QString, password);
        QFETCH(QString, message);
        // A data clerk's rights are beyond a user manager's own: a super administrator creates it.
        f->signInAs(QStringLiteral("super72"));
        QVERIFY(openPage());
        // Taken after the page has loaded, so the one further read expected at the end can only
        // come from the creation.
        const int reads = userReads();
        f->click(QStringLiteral("userCreate"));
        waitFor(QStringLiteral("createUserDialog"));
        fill({{QStringLiteral("createUserEmployeeNo"), QStringLiteral(" N900 ")},
              {QStringLiteral("createUserName"), QStringLiteral("新员工")},
              {QStringLiteral("createUserEmail"), QStringLiteral("n900@tavik.invalid")},
              {QStringLiteral("createUserPhone"), phone},
              {QStringLiteral("createUserPassword"), password}});
        auto *role = f->find<QComboBox>(QStringLiteral("createUserRole"));
        auto *origin = f->find<QComboBox>(QStringLiteral("createUserOrigin"));
        QVERIFY(role && origin);
        QCOMPARE(f->items(role).size(), 8);
        // The defaults are checked before they are changed: the dialog starts with an employee of
        // Chinese origin.
        QCOMPARE(role->currentData().toString(), QStringLiteral("EMPLOYEE"));
        QCOMPARE(origin->currentData().toString(), QStringLiteral("CHINESE"));
        // Chosen by the visible label, while the body must carry the code behind it: "数据员" is sent
        // as DATA_CLERK, and the origin picked next as LOCAL.
        QVERIFY(f->choose(role, QStringLiteral("数据员")));
        QVERIFY(f->choose(origin, QStringLiteral("属地（主要作业人员）")));
        f->click(QStringLiteral("createUserConfirm"));
        QTRY_COMPARE(f->snackText(), message);
        const QList<TestRequest> posts = userPosts();
        QCOMPARE(posts.size(), 1);
        const Json body = posts[0].json();
        // The employee number keeps its blanks, " N900 ", and the phone number its plus, blank and
        // hyphens: the dialog sends the fields as they were typed.
        const Json expected{{"employeeNo", " N900 "},
                            {"displayName", "新员工"},
                            {"emailAddress", "n900@tavik.invalid"},
                            {"phoneNumber", "+233 24-555-0101"},
                            {"role", "DATA_CLERK"},
                            {"workforceOrigin", "LOCAL"},
                            {"password", toStd(password)}};
        // The dumped texts are compared, so an additional member or another order of members fails
        // too.
        QCOMPARE(QString::fromStdString(body.dump()), QString::fromStdString(expected.dump()));
        QTRY_COMPARE(userReads(), reads + 1);
    }

    // The phone number and the ten-digit password pass the dialog's own checks, so the request
    // really goes out and the refusal comes from the backend, which already has an account T4101.
    void refusedCreateShowsTheBackendsMessage()
    {
        f->signInAs(QStringLiteral("um70"));
        QVERIFY(openPage());
        const int reads = userReads();
        f->click(QStringLiteral("userCreate"));
        waitFor(QStringLiteral("createUserDialog"));
        fill({{QStringLiteral("createUserEmployeeNo"), QStringLiteral("T4101")},
              {QStringLiteral("createUserName"), QStringLiteral("重复")},
              {QStringLiteral("createUserPhone"), QStringLiteral("0244123456")},
              {QStringLiteral("createUserPassword"), QStringLiteral("0123456789")}});
        f->click(QStringLiteral("createUserConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("工号已存在"));
        // Nothing was created, so the list is not read again.
        QCOMPARE(userReads(), reads);
    }

    // In each row both actions are allowed or refused together. They are off on the viewer's own
    // card, even for a super administrator, and off on a super administrator's card unless the
    // viewer is one too. An inactive account follows the same rules as an active one.
    void resetAndSwitchRules_data()
    {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("toggle");
        QTest::newRow("own card") << QStringLiteral("um70") << qint64(70) << false << false;
        QTest::newRow("ordinary account") << QStringLiteral("um70") << qint64(4101) << true << true;
        QTest::newRow("inactive account") << QStringLiteral("um70") << qint64(4108) << true << true;
        QTest::newRow("super administrator, viewer not") << QStringLiteral("um70") << qint64(4109) << false << false;
        QTest::newRow("super administrator, viewer too") << QStringLiteral("super72") << qint64(4109) << true << true;
        QTest::newRow("super administrator's own card") << QStringLiteral("super72") << qint64(72) << false << false;
        // A list without the "superAdmin" member: the listed role tells.
        QTest::newRow("listed SUPER_ADMIN, viewer not") << QStringLiteral("um70") << qint64(4111) << false << false;
        QTest::newRow("listed SUPER_ADMIN, viewer too") << QStringLiteral("super72") << qint64(4111) << true << true;
        QTest::newRow("no flag sent, ordinary account") << QStringLiteral("um70") << qint64(4101) << true << true;
    }
    void resetAndSwitchRules()
    {
        QFETCH(QString, viewer);
        QFETCH(qint64, target);
        QFETCH(bool, reset);
        QFETCH(bool, toggle);
        // The name of the data row selects the backend data: rows beginning with "listed" or "no
        // flag" run against a list without the "superAdmin" member. Renaming such a row changes
        // what it tests.
        if (QByteArray(QTest::currentDataTag()).startsWith("listed") || QByteArray(QTest::currentDataTag()).startsWith("no flag")) {
            for (Json &u : accounts->users) u.erase("superAdmin");
            accounts->users.push_back(TestBackendAccounts::user(4111, QStringLiteral("T4111"), QStringLiteral("钱坤"),
                                                                QStringLiteral("SUPER_ADMIN"), QStringLiteral("CHINESE")));
            // Added after the loop had removed the member from the others, so it has to be removed
            // here once more.
            accounts->users.back().erase("superAdmin");
        }
        f->signInAs(viewer);
        QVERIFY(openPage());
        QAction *r = action(QStringLiteral("userReset_%1").arg(target));
        QAction *t = action(QStringLiteral("userToggle_%1").arg(target));
        // Both actions must exist even where they are refused: the card disables them and does not
        // leave them out.
        QVERIFY(r && t);
        QCOMPARE(r->isEnabled(), reset);
        QCOMPARE(t->isEnabled(), toggle);
        // The backend refuses what the card does not offer.
        if (!reset && target != f->session->userId()) {
            const QString path = QStringLiteral("/api/v1/admin/users/%1/reset-password").arg(target);
            bool refused = false;
            try {
                test::awaitTask(f->client->postOnlineJson(path, Json{{"newPassword", "0123456789"}}));
            } catch (const ApiException &e) {
                // Another error status leaves the flag false, just like an accepted request, so
                // the check below passes on a 403 alone.
                refused = e.statusCode() == 403;
            }
            QVERIFY(refused);
        }
    }

    // Account 4101 is active and 4108 is not, so the first two rows switch in opposite directions.
    void toggleUser_data()
    {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("deactivate") << qint64(4101) << true;
        QTest::newRow("activate") << qint64(4108) << true;
        QTest::newRow("cancel") << qint64(4101) << false;
    }
    void toggleUser()
    {
        QFETCH(qint64, target);
        QFETCH(bool, confirm);
        f->signInAs(QStringLiteral("um70"));
        AccountPage *page = openPage();
        QVERIFY(page);
        bool wasActive = false;
        // The state is taken from the list the page has loaded. The expected action text, message
        // and body all follow from it, so one test body serves both directions.
        for (const ManagedUser &u : *page->managedUsers()) {
            if (u.id == target) wasActive = u.active;
        }
        const int reads = userReads();
        QAction *t = action(QStringLiteral("userToggle_%1").arg(target));
        QVERIFY(t);
        // The text names what the action will do, not the present state: an active account offers
        // "停用账号".
        QCOMPARE(t->text(), wasActive ? QStringLiteral("停用账号") : QStringLiteral("启用账号"));
        t->trigger();
        waitFor(QStringLiteral("userToggleDialog"));
        f->click(confirm ? QStringLiteral("userToggleConfirm") : QStringLiteral("userToggleCancel"));
        const QString path = QStringLiteral("/%1/active").arg(target);
        // Waits for the dialog to close before counting, so a request sent on cancelling would be
        // found.
        if (!confirm) {
            QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("userToggleDialog")));
            QCOMPARE(userPosts(path).size(), 0);
            return;
        }
        QTRY_COMPARE(f->snackText(), wasActive ? QStringLiteral("账号已停用") : QStringLiteral("账号已启用"));
        const QList<TestRequest> posts = userPosts(path);
        QCOMPARE(posts.size(), 1);
        // The body states the wanted state and does not ask for a flip: switching off 4101 sends
        // active as false.
        QCOMPARE(posts[0].json().dump(), (Json{{"active", !wasActive}}).dump());
        // A switched account changes its card, so the list is read once more.
        QTRY_COMPARE(userReads(), reads + 1);
    }

    void resetPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Eight letters between two blanks come to ten, so the password passes only if the blanks
        // are counted, and it must be sent with them.
        QTest::newRow("10 units, spaces kept") << QStringLiteral(" abcdefgh ") << QStringLiteral("密码已重置，该账号需要重新登录");
    }
    void resetPassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        f->signInAs(QStringLiteral("um70"));
        QVERIFY(openPage());
        const int reads = userReads();
        QAction *r = action(QStringLiteral("userReset_4102"));
        QVERIFY(r);
        r->trigger();
        waitFor(QStringLiteral("resetPasswordDialog"));
        fill({{QStringLiteral("resetPasswordField"), password}});
        f->click(QStringLiteral("resetPasswordConfirm"));
        QTRY_COMPARE(f->snackText(), message);
        const QList<TestRequest> posts = userPosts(QStringLiteral("/4102/reset-password"));
        QCOMPARE(posts.size(), 1);
        // Checks the whole body: the new password with its blanks and no further member. The
        // account is named by the path.
        QCOMPARE(posts[0].json().dump(), (Json{{"newPassword", toStd(password)}}).dump());
        QCOMPARE(userReads(), reads); // no reload after a reset
    }

    void changeOwnPassword_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("wrong current") << QStringLiteral("nope") << QStringLiteral("1234567890") << QStringLiteral("1234567890")
                                       << QStringLiteral("当前密码不正确") << false;
        // The message is empty because a successful change is recognised by the end of the session
        // and not by a text.
        QTest::newRow("right current") << QStringLiteral("pw") << QStringLiteral("1234567890") << QStringLiteral("1234567890")
                                       << QString() << true;
    }
    void changeOwnPassword()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, again);
        QFETCH(QString, message);
        QFETCH(bool, signedOut);
        f->signInAs(QStringLiteral("plain71"));
        openPage(false);
        tap(QStringLiteral("accountTile_password"));
        waitFor(QStringLiteral("changePasswordDialog"));
        fill({{QStringLiteral("changePasswordCurrent"), current},
              {QStringLiteral("changePasswordNew"), next},
              {QStringLiteral("changePasswordAgain"), again}});
        f->click(QStringLiteral("changePasswordConfirm"));
        const QString path = QStringLiteral("/api/v1/users/change-password");
        // A changed password signs the user out, so the missing user is the sign of success. The
        // body has the old and the new password; the repetition is checked in the dialog and not
        // sent.
        if (signedOut) {
            QTRY_VERIFY(!f->session->user());
            const QList<TestRequest> posts = f->backend.requests("POST", path);
            QCOMPARE(posts.size(), 1);
            QCOMPARE(posts[0].json().dump(), (Json{{"currentPassword", "pw"}, {"newPassword", "1234567890"}}).dump());
            return;
        }
        QTRY_COMPARE(f->snackText(), message);
        QVERIFY(f->session->user());
        // The request was sent: the dialog cannot know whether the current password is right, so
        // this refusal comes from the backend, and the session goes on.
        QCOMPARE(f->backend.count("POST", path), 1);
    }

    // A refused field keeps its dialog open with what was typed, says why under the field and
    // takes the focus; nothing is sent. Once retyped, the typed value reaches the backend.
    void refusalStaysInTheDialog_data()
    {
        // The lists are flat pairs, a name followed by its text, which lets one row describe any
        // of the three dialogs.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("typed");   // field, text, ...: typed key by key in this order
        QTest::addColumn<bool>("enter");          // confirm with Enter in the last field, else the button
        QTest::addColumn<QStringList>("refused"); // field, sentence, ...: the first takes the focus
        QTest::addColumn<QStringList>("retyped"); // field, text, ...
        QTest::addColumn<QStringList>("sent");    // body member, text, ...
        const QString phone = QStringLiteral("请填写正确的手机号，可包含国际区号");
        const QString initial = QStringLiteral("初始密码至少需要 10 位");
        const QString rule = QStringLiteral("新密码至少 10 位，且两次输入必须一致");
        // Fills all five fields in their order in the dialog. The password comes last, so the rows
        // that confirm with Enter press it there.
        const auto create = [](const QString &phoneText, const QString &password) {
            return QStringList{QStringLiteral("createUserEmployeeNo"), QStringLiteral("N900"), QStringLiteral("createUserName"),
                               QStringLiteral("新员工"), QStringLiteral("createUserEmail"), QStringLiteral("n900@tavik.invalid"),
                               QStringLiteral("createUserPhone"), phoneText, QStringLiteral("createUserPassword"), password};
        };
        const auto change = [](const QString &next, const QString &again) {
            return QStringList{QStringLiteral("changePasswordCurrent"), QStringLiteral("pw"), QStringLiteral("changePasswordNew"), next,
                               QStringLiteral("changePasswordAgain"), again};
        };
        QTest::newRow("create: short phone") << QStringLiteral("create") << create(QStringLiteral("12345"), QStringLiteral("abcdefghij")) << false
                                             << QStringList{QStringLiteral("createUserPhone"), phone}
                                             << QStringList{QStringLiteral("createUserPhone"), QStringLiteral("+233 24-555-0101")}
                                             << QStringList{QStringLiteral("phoneNumber"), QStringLiteral("+233 24-555-0101")};
        // The plus inside the phone number and the five letters of the password are both refused.
        // Both sentences must appear at once, and the phone number, named first, takes the focus.
        QTest::newRow("create: phone and password, both said") << QStringLiteral("create") << create(QStringLiteral("138+0013"), QStringLiteral("short")) << true
                                                               << QStringList{QStringLiteral("createUserPhone"), phone, QStringLiteral("createUserPassword"), initial}
                                                               << QStringList{QStringLiteral("createUserPhone"), QStringLiteral("0244123456"),
                                                                              QStringLiteral("createUserPassword"), QStringLiteral("0123456789")}
                                                               << QStringList{QStringLiteral("phoneNumber"), QStringLiteral("0244123456"),
                                                                              QStringLiteral("password"), QStringLiteral("0123456789")};
        QTest::newRow("create: 9 units") << QStringLiteral("create") << create(QStringLiteral("+233 24-555-0101"), QStringLiteral("123456789")) << true
                                         << QStringList{QStringLiteral("createUserPassword"), initial}
                                         << QStringList{QStringLiteral("createUserPassword"), QStringLiteral(" 12345678 ")}
                                         << QStringList{QStringLiteral("password"), QStringLiteral(" 12345678 ")};
        // Seven digits and two blanks make nine. Were the blanks counted wrongly or left out, the
        // result would still be too short, so the accepted counterpart is the ten units retyped in
        // the row above.
        QTest::newRow("create: 9 units with spaces untrimmed") << QStringLiteral("create") << create(QStringLiteral("+233 24-555-0101"), QStringLiteral(" 1234567 ")) << false
                                                               << QStringList{QStringLiteral("createUserPassword"), initial}
                                                               << QStringList{QStringLiteral("createUserPassword"), QStringLiteral("abcdefghij")}
                                                               << QStringList{QStringLiteral("password"), QStringLiteral("abcdefghij")};
        QTest::newRow("reset: 9 units") << QStringLiteral("reset") << QStringList{QStringLiteral("resetPasswordField"), QStringLiteral("abcdefghi")} << true
                                        << QStringList{QStringLiteral("resetPasswordField"), QStringLiteral("新密码至少需要 10 位")}
                                        << QStringList{QStringLiteral("resetPasswordField"), QStringLiteral(" abcdefgh ")}
                                        << QStringList{QStringLiteral("newPassword"), QStringLiteral(" abcdefgh ")};
        // Both entries are equal but nine long, so the sentence belongs to the new password and
        // not to its repetition. Both fields are retyped, since correcting one alone would make
        // them differ.
        QTest::newRow("change: too short") << QStringLiteral("change") << change(QStringLiteral("123456789"), QStringLiteral("123456789")) << true
                                           << QStringList{QStringLiteral("changePasswordNew"), rule}
                                           << QStringList{QStringLiteral("changePasswordNew"), QStringLiteral("1234567890"),
                                                          QStringLiteral("changePasswordAgain"), QStringLiteral("1234567890")}
                                           << QStringList{QStringLiteral("newPassword"), QStringLiteral("1234567890")};
        // Long enough, but the last digit differs: the same sentence now stands under the
        // repetition, and retyping that field is sufficient.
        QTest::newRow("change: repetition differs") << QStringLiteral("change") << change(QStringLiteral("1234567890"), QStringLiteral("1234567899")) << false
                                                    << QStringList{QStringLiteral("changePasswordAgain"), rule}
                                                    << QStringList{QStringLiteral("changePasswordAgain"), QStringLiteral("1234567890")}
                                                    << QStringList{QStringLiteral("newPassword"), QStringLiteral("1234567890")};
    }
    void refusalStaysInTheDialog()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, typed);
        QFETCH(bool, enter);
        QFETCH(QStringList, refused);
        QFETCH(QStringList, retyped);
        QFETCH(QStringList, sent);
        QString path;
        // The branches open the dialog for the row and note the path it would post to. The
        // password change needs no user list, so it runs as the plain user; the other two need a
        // user manager and a loaded list.
        if (dialog == QLatin1String("change")) {
            f->signInAs(QStringLiteral("plain71"));
            openPage(false);
            tap(QStringLiteral("accountTile_password"));
            path = QStringLiteral("/api/v1/users/change-password");
        } else {
            f->signInAs(QStringLiteral("um70"));
            QVERIFY(openPage());
            if (dialog == QLatin1String("create")) {
                f->click(QStringLiteral("userCreate"));
                path = QStringLiteral("/api/v1/admin/users");
            } else {
                QAction *reset = action(QStringLiteral("userReset_4102"));
                QVERIFY(reset);
                reset->trigger();
                path = QStringLiteral("/api/v1/admin/users/4102/reset-password");
            }
        }
        const QString dialogName = dialog == QLatin1String("create")  ? QStringLiteral("createUserDialog")
                                   : dialog == QLatin1String("reset") ? QStringLiteral("resetPasswordDialog")
                                                                      : QStringLiteral("changePasswordDialog");
        waitFor(dialogName);
        const QString confirm = dialog == QLatin1String("create")  ? QStringLiteral("createUserConfirm")
                                : dialog == QLatin1String("reset") ? QStringLiteral("resetPasswordConfirm")
                                                                   : QStringLiteral("changePasswordConfirm");
        // Keeps the last field typed into, which is where the Enter key goes in the rows that
        // confirm by keyboard.
        QLineEdit *last = nullptr;
        // Walks the pairs two at a time; the bound i + 1 keeps a name without its text from being
        // read past the end.
        for (int i = 0; i + 1 < typed.size(); i += 2) {
            last = f->find<QLineEdit>(typed[i]);
            QVERIFY2(last, qPrintable(typed[i]));
            typeKeys(last, typed[i + 1]);
        }
        if (enter) QTest::keyClick(last, Qt::Key_Return);
        else f->click(confirm);

        // The error label may not exist before the first refusal, so the wait checks for its
        // presence first and then for its visibility.
        QTRY_VERIFY(f->find<QLabel>(refused[0] + QStringLiteral("Error")) &&
                    f->find<QLabel>(refused[0] + QStringLiteral("Error"))->isVisible());
        QVERIFY(f->find<QWidget>(dialogName) && f->find<QWidget>(dialogName)->isVisible());
        // Compares all typed fields, the accepted ones included: a refusal may not clear or trim
        // anything.
        for (int i = 0; i + 1 < typed.size(); i += 2) QCOMPARE(f->find<QLineEdit>(typed[i])->text(), typed[i + 1]);
        // Checks the remaining refused fields too, so a dialog that stopped at the first mistake
        // would fail the row with two.
        for (int i = 0; i + 1 < refused.size(); i += 2) {
            auto *line = f->find<QLabel>(refused[i] + QStringLiteral("Error"));
            QVERIFY2(line && line->isVisible(), qPrintable(refused[i]));
            QCOMPARE(line->text(), refused[i + 1]);
        }
        QCOMPARE(QApplication::focusWidget(), f->find<QLineEdit>(refused[0]));
        QVERIFY(f->snackText().isEmpty());
        // The refusal comes from the dialog itself, so neither a message nor a request may have
        // left it.
        QCOMPARE(f->backend.count("POST", path), 0);

        // Retyped: the sentence goes with the edit.
        for (int i = 0; i + 1 < retyped.size(); i += 2) {
            auto *edit = f->find<QLineEdit>(retyped[i]);
            // Emptied by key presses, so the field sees the same edits as from a user and the
            // sentence has its chance to go.
            clearByKeys(edit);
            typeKeys(edit, retyped[i + 1]);
            // Confirms that the field took every key, blanks and plus sign included, before the
            // text is expected in the body.
            QCOMPARE(edit->text(), retyped[i + 1]);
            auto *line = f->find<QLabel>(retyped[i] + QStringLiteral("Error"));
            // The label may be hidden or gone altogether; both count as cleared. Checked before
            // confirming, so it is the edit and not a new check that removes it.
            QVERIFY(!line || !line->isVisible());
        }
        // Confirmed with the button in all rows, also in those where Enter brought the refusal.
        f->click(confirm);
        QTRY_COMPARE(f->backend.count("POST", path), 1);
        const Json body = f->backend.requests("POST", path).first().json();
        // A missing member reads as an empty text and so fails against the expected one. Just the
        // members named in the row are compared here; createUser() and resetPassword() check whole
        // bodies.
        for (int i = 0; i + 1 < sent.size(); i += 2) QCOMPARE(QString::fromStdString(body.value(toStd(sent[i]), std::string())), sent[i + 1]);
        // After the accepted request the dialog closes, where the refusal had kept it open.
        QTRY_VERIFY(!f->find<QWidget>(dialogName));
    }
};

QTEST_MAIN(TestAccountPage)
#include "tst_account_page.moc"
