// Roles and their editor: the saved order of the selection, the scope rules, the custom nodes
// loaded from mixed values, the save's refusals, and a reader without the edit right.
#include "admin_fixture.h"

#include "features/auth/admin/role_permission_admin_page.h"
#include "features/auth/admin/role_permission_editor_page.h"
#include "widgets/ops_card.h"

#include <QComboBox>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using Editor = tavik::detail::RolePermissionEditorPage;

// Drives the role list and the permission editor behind it through simulated clicks, then checks
// the labels on screen and the JSON that reaches the fixture's backend. Each case starts from the
// fixture that init builds, signed in as an account that may edit, and a case that needs another
// user signs in again before it opens a page. openEditor walks from the list to a loaded editor;
// tick and scope then change the selection by object name, and order flattens a posted body for
// comparison. Most cases work on WAREHOUSE_KEEPER, which has id 4 and whose stored permissions
// init replaces.
class TestRolePermissionAdminPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;

    // Waits twice, because the cards are looked up only once the roles have loaded and the
    // selection stays empty until the editor has read the role. A list that does not load in time
    // or a missing card gives nullptr, so callers wrap the call in QVERIFY before they touch any
    // widget.
    Editor *openEditor(const char *roleCode)
    {
        auto *list = f->open(new RolePermissionAdminPage(f->client.get(), f->session.get()));
        if (!QTest::qWaitFor([list] { return list->roles().has_value(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
        auto *card = f->find<OpsCard>(QStringLiteral("role_") + QString::fromLatin1(roleCode));
        if (!card) return nullptr;
        QTest::mouseClick(card, Qt::LeftButton);
        // Read again on each poll: while the list is still the current page, qobject_cast gives
        // nullptr and the wait goes on.
        Editor *editor = nullptr;
        (void)QTest::qWaitFor([&] {
            editor = qobject_cast<Editor *>(f->navigator->currentPage());
            return editor && editor->selection().has_value();
        }, ::tavik::testing::kHangGuardMs);
        return editor;
    }
    // A click toggles, so the same call selects a permission or removes it, depending on its state
    // before.
    void tick(const QString &code) { f->clickBox(QStringLiteral("perm_") + code); }
    // Takes the text shown in the combo box, not the code that is sent: "全公司" arrives in the body
    // as COMPANY. The result is false when the permission has no scope box, so it belongs inside
    // QVERIFY.
    bool scope(const QString &code, const QString &label)
    {
        auto *box = f->find<QComboBox>(QStringLiteral("scope_") + code);
        return box && SettingsFixture::choose(box, label);
    }
    // Joins code and scope into one string, such as "warehouse.order.create:SELF", so that a
    // single list comparison checks the sequence and the scopes together. Each entry must hold
    // both keys as strings; a scope left out of the body is not tolerated.
    static QStringList order(const Json &permissions)
    {
        QStringList out;
        for (const Json &p : permissions) out.append(QString::fromStdString(p["permissionCode"].get<std::string>() + ":" +
                                                                            p["dataScopeType"].get<std::string>()));
        return out;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AdminFixture>();
        f->admin.addSampleData();
        // The second permission is the one that unlocks editing. With system.role.manage alone the
        // editor opens but stays disabled, as readerCannotChangeAnything shows.
        f->account(40, QStringLiteral("role40"), {QStringLiteral("system.role.manage"), QStringLiteral("system.permission.manage")});
        f->signInAs(QStringLiteral("role40"));
        // Four entries for four loading rules: a plain scope, a missing scope, custom nodes of
        // mixed JSON types, and nodes left over on a scope that is not custom. Their order matters
        // too, since later cases address the posted entries by index. It is set after the sample
        // data so that these are the details the editor loads.
        f->admin.roleDetails[4] = Json{{"permissions", Json::parse(R"([
            {"permissionCode": "warehouse.order.view", "dataScopeType": "SITE"},
            {"permissionCode": "warehouse.order.create"},
            {"permissionCode": "warehouse.order.execute", "dataScopeType": "CUSTOM", "targetOrgUnitIds": [14, "19", 19.0, true, 10]},
            {"permissionCode": "warehouse.stock.view", "dataScopeType": "SITE", "targetOrgUnitIds": [10]}
        ])")}};
    }
    // QtTest calls this after each data row and also after a failed one, so accounts, faults and
    // recorded posts do not leak into the next run.
    void cleanup() { f.reset(); }

    void listRows()
    {
        auto *list = f->open(new RolePermissionAdminPage(f->client.get(), f->session.get()));
        QTRY_VERIFY(list->roles().has_value());
        QCOMPARE(list->roles()->size(), 7);
        // The line is built from the type label, the permission count and the number of holders;
        // the next one shows the same pattern with another type.
        QCOMPARE(f->labelText("roleLine_AUDITOR"), QStringLiteral("角色 · 1 项权限 · 0 人"));
        QCOMPARE(f->labelText("roleLine_MAINTENANCE_WORKER"), QStringLiteral("岗位角色 · 9 项权限 · 5 人"));
        // A type code without a label of its own comes back unchanged, so the list still shows
        // something for it.
        QCOMPARE(RolePermissionAdminPage::roleTypeLabel(QStringLiteral("TEMPORARY")), QStringLiteral("TEMPORARY"));
    }

    void loadsScopesAndMixedNodeIds()
    {
        Editor *editor = openEditor("WAREHOUSE_KEEPER");
        QVERIFY(editor);
        QCOMPARE(editor->selection()->size(), 4);
        // The stored entry has no dataScopeType, and the editor fills in SELF.
        QCOMPARE(editor->selection()->at(1), std::make_pair(QStringLiteral("warehouse.order.create"), QStringLiteral("SELF")));
        // From [14, "19", 19.0, true, 10] the string and the double both become 19 and are kept
        // once, the boolean is dropped, and the first-seen order stays: 14, 19, 10.
        QCOMPARE(editor->customNodes(QStringLiteral("warehouse.order.execute")), (QList<qint64>{14, 19, 10}));
        QVERIFY(f->find<QAbstractButton>(QStringLiteral("node_warehouse.order.execute_14"))->isChecked());
        QVERIFY(!f->find<QAbstractButton>(QStringLiteral("node_warehouse.order.execute_11"))->isChecked());
        QCOMPARE(f->labelText("moduleSelected_WAREHOUSE"), QStringLiteral("4 / 5 项已选"));
        // A module without permissions still gets its card and a count of zero.
        QCOMPARE(f->labelText("moduleSelected_LABS"), QStringLiteral("0 / 0 项已选"));
        // The module that holds the four selected permissions starts open, while one with none of
        // them selected starts closed.
        QVERIFY(f->find<QWidget>(QStringLiteral("moduleCard_WAREHOUSE"))->property("expanded").toBool());
        QVERIFY(!f->find<QWidget>(QStringLiteral("moduleCard_EQUIPMENT"))->property("expanded").toBool());

        // Saved unchanged: the ids go back as integers, the stale scope nodes do not.
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->posts(QStringLiteral("/roles/4/permissions")).size(), 1);
        const Json sent = f->posts(QStringLiteral("/roles/4/permissions"))[0].json()["permissions"];
        QCOMPARE(sent[2]["targetOrgUnitIds"], Json::parse("[14, 19, 10]"));
        // Needed beside the comparison above, because the JSON library treats 19 and 19.0 as
        // equal; only the type check proves that an integer was sent.
        QVERIFY(sent[2]["targetOrgUnitIds"][1].is_number_integer());
        // The fourth entry was stored with SITE and node 10. The key is still sent, but as an
        // empty array.
        QCOMPARE(sent[3]["targetOrgUnitIds"], Json::array());
    }

    void savedOrderAndReticking()
    {
        QVERIFY(openEditor("WAREHOUSE_KEEPER"));
        tick(QStringLiteral("warehouse.order.view"));        // untick
        tick(QStringLiteral("warehouse.order.approve"));     // new
        tick(QStringLiteral("warehouse.order.view"));        // ticked again: last, back to SELF
        QVERIFY(scope(QStringLiteral("warehouse.order.approve"), QStringLiteral("全公司")));
        f->click(QStringLiteral("roleSave"));
        // Waiting for the success message first guarantees that the post has been recorded before
        // index 0 is read.
        QTRY_COMPARE(f->snackText(), QStringLiteral("角色权限已更新，相关账号的旧离线权限已失效"));
        const Json sent = f->posts(QStringLiteral("/roles/4/permissions"))[0].json()["permissions"];
        // Traced from the loaded order view, create, execute, stock: unticking view leaves three,
        // approve is appended, then view is appended after it. View had SITE when loaded and
        // returns with SELF, so the old scope is not remembered.
        QCOMPARE(order(sent), (QStringList{"warehouse.order.create:SELF", "warehouse.order.execute:CUSTOM",
                                           "warehouse.stock.view:SITE", "warehouse.order.approve:COMPANY",
                                           "warehouse.order.view:SELF"}));
        // The editor closes and the list shows the new count.
        QTRY_VERIFY(qobject_cast<RolePermissionAdminPage *>(f->navigator->currentPage()));
        // Four loaded, one removed, two added: five. The retry gives the list time to load the new
        // count after the editor has closed.
        QTRY_COMPARE(f->labelText("roleLine_WAREHOUSE_KEEPER"), QStringLiteral("岗位角色 · 5 项权限 · 3 人"));
    }

    void customScopeNeedsANode()
    {
        Editor *editor = openEditor("WAREHOUSE_KEEPER");
        QVERIFY(editor);
        // Leaving the custom scope forgets its nodes.
        QVERIFY(scope(QStringLiteral("warehouse.order.execute"), QStringLiteral("本厂区")));
        QVERIFY(!f->find<QWidget>(QStringLiteral("node_warehouse.order.execute_14")));
        QVERIFY(scope(QStringLiteral("warehouse.order.execute"), QStringLiteral("自定义范围")));
        // Node 14 was checked when the role loaded. Its chip is back with the custom scope, but
        // unchecked.
        QVERIFY(!f->find<QAbstractButton>(QStringLiteral("node_warehouse.order.execute_14"))->isChecked());
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("自定义范围至少选择一个组织节点"));
        // The refusal comes from the editor itself; no request goes out.
        QCOMPARE(f->posts(QStringLiteral("/roles/4/permissions")).size(), 0);
        QVERIFY(!f->find<QWidget>(QStringLiteral("node_warehouse.order.execute_16"))); // inactive node: no chip
        f->clickBox(QStringLiteral("node_warehouse.order.execute_20"));
        f->clickBox(QStringLiteral("node_warehouse.order.execute_11"));
        // Nodes keep the order of the clicks, 20 before 11, and are not sorted by id. The body
        // below must show the same order.
        QCOMPARE(editor->customNodes(QStringLiteral("warehouse.order.execute")), (QList<qint64>{20, 11}));
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->posts(QStringLiteral("/roles/4/permissions")).size(), 1);
        // Index 2 still finds the execute permission, because changing a scope leaves the entry at
        // its place, unlike unticking and ticking again.
        QCOMPARE(f->posts(QStringLiteral("/roles/4/permissions"))[0].json()["permissions"][2]["targetOrgUnitIds"],
                 Json::parse("[20, 11]"));
    }

    void emptySelectionAndAFailedSave()
    {
        Editor *editor = openEditor("WAREHOUSE_KEEPER");
        QVERIFY(editor);
        // These are all the permissions the role was loaded with, so one toggle each empties the
        // selection.
        for (const char *code : {"warehouse.order.view", "warehouse.order.create", "warehouse.order.execute", "warehouse.stock.view"})
            tick(QString::fromLatin1(code));
        QCOMPARE(f->labelText("roleSelectedNotice"), QStringLiteral("当前已选 0 项。高层“可查看全公司”不代表可修改或删除原始记录。"));
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("每个角色至少保留一项权限"));
        QCOMPARE(f->posts(QStringLiteral("/roles/4/permissions")).size(), 0);

        // One permission makes the selection valid again, so the next refusal can come only from
        // the backend.
        tick(QStringLiteral("warehouse.stock.view"));
        // The snack must show the message of this response, not a general error text.
        f->backend.injectFault(TestBackendAdmin::base() + QStringLiteral("/roles/4/permissions"),
                               TestFault::status(409, Json{{"message", "角色正在被其他管理员修改"}}));
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("角色正在被其他管理员修改"));
        QCOMPARE(f->navigator->currentPage(), editor);
        // Retried, since the button may be enabled only after the message has appeared.
        QTRY_VERIFY(f->button(QStringLiteral("roleSave"))->isEnabled());
        // The failed save keeps what the user had selected, so it can be sent again.
        QCOMPARE(editor->selection()->size(), 1);
    }

    // Only a super administrator changes the super administrator's role or a role held by the
    // user (by name in the snapshot, as the built-in role or through an active assignment of its
    // own that the snapshot does not name); the backend refuses the same. Assignments that cannot
    // be read lock the role.
    void rolesTheUserMayNotChange_data()
    {
        QTest::addColumn<QString>("held"); // "", "name" (snapshot role), "builtin" (the account's role code),
                                           // "assigned" / "revoked" (an assignment), "unreadable" (no grants)
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<QString>("roleCode");
        QTest::addColumn<bool>("editable");
        // Each row links the account to the role in at most one way, so a locked editor points to
        // that one source. The super administrator rows repeat the same links and expect the lock
        // to be gone.
        QTest::newRow("ordinary role") << "" << false << "SHIFT_LEAD" << true;
        QTest::newRow("ordinary role, held") << "name" << false << "SHIFT_LEAD" << false;
        QTest::newRow("ordinary role, held as built-in role") << "builtin" << false << "ADMIN" << false;
        QTest::newRow("ordinary role, held through an assignment") << "assigned" << false << "SHIFT_LEAD" << false;
        QTest::newRow("ordinary role, assignment revoked") << "revoked" << false << "SHIFT_LEAD" << true;
        QTest::newRow("ordinary role, assignments unreadable") << "unreadable" << false << "SHIFT_LEAD" << false;
        QTest::newRow("super administrator: ordinary role, assigned") << "assigned" << true << "SHIFT_LEAD" << true;
        QTest::newRow("super administrator role") << "" << false << "SUPER_ADMIN" << false;
        QTest::newRow("super administrator role, held") << "name" << false << "SUPER_ADMIN" << false;
        QTest::newRow("super administrator: ordinary role") << "" << true << "SHIFT_LEAD" << true;
        QTest::newRow("super administrator: ordinary role, held") << "name" << true << "SHIFT_LEAD" << true;
        QTest::newRow("super administrator: its role") << "" << true << "SUPER_ADMIN" << true;
        QTest::newRow("super administrator: its role, held") << "name" << true << "SUPER_ADMIN" << true;
    }
    void rolesTheUserMayNotChange()
    {
        QFETCH(QString, held);
        QFETCH(bool, superAdmin);
        QFETCH(QString, roleCode);
        QFETCH(bool, editable);
        Json role;
        // A role code absent from the sample data leaves role null, and reading its id as a number
        // then throws.
        for (const Json &r : f->admin.roles) {
            if (r["code"] == toStd(roleCode)) role = r;
        }
        const qint64 roleId = role["id"];
        TestAccount a;
        a.id = 45;
        a.employeeNo = QStringLiteral("lock45");
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("测试 lock45");
        // Unless the row asks for it, the role code and the role name belong to other roles, so
        // they cannot cause the lock by accident.
        a.role = held == QLatin1String("builtin") ? roleCode : QStringLiteral("EMPLOYEE");
        a.roleNames = {held == QLatin1String("name") ? QString::fromStdString(role["name"].get<std::string>()) : QStringLiteral("权限专员")};
        a.modules = {QStringLiteral("HOME"), QStringLiteral("SYSTEM")};
        // With this right the account could edit, so a disabled save button in a locked row comes
        // from the role rule and not from a missing permission.
        a.permissions = {QStringLiteral("system.permission.manage")};
        a.superAdmin = superAdmin;
        f->auth.addAccount(a);
        // Without a user record the account can sign in, but its assignments cannot be read.
        if (held != QLatin1String("unreadable")) f->admin.addUser(a.id, a.displayName, a.employeeNo, true, superAdmin);
        if (held == QLatin1String("assigned") || held == QLatin1String("revoked")) {
            Json &roles = f->admin.userDetails[a.id]["roles"];
            // An active assignment to another role, present in both rows, which must not lock the
            // role under test. Only the second assignment names that role, and only "assigned"
            // makes it active.
            roles.push_back(Json{{"assignmentId", 901}, {"roleName", "仓库人员"}, {"sourceType", "ADMIN_GRANT"}, {"active", true}});
            roles.push_back(Json{{"assignmentId", 902}, {"roleName", role["name"]}, {"orgUnitName", "破碎一班"},
                                 {"sourceType", "ADMIN_GRANT"}, {"active", held == QLatin1String("assigned")}});
        }
        f->signInAs(QStringLiteral("lock45"));

        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid throughout openEditor.
        QVERIFY(openEditor(roleCode.toLatin1().constData()));
        const QString first = QString::fromStdString(f->admin.roleDetails[roleId]["permissions"][0]["permissionCode"].get<std::string>());
        // Save button, checkbox and notice must agree: an editable role has no notice, and a
        // locked one has it with both controls disabled.
        QCOMPARE(f->button(QStringLiteral("roleSave"))->isEnabled(), editable);
        QCOMPARE(f->find<QCheckBox>(QStringLiteral("perm_") + first)->isEnabled(), editable);
        QCOMPARE(f->find<QWidget>(QStringLiteral("roleLockedNotice")) != nullptr, !editable);
        if (held == QLatin1String("assigned") && !editable)
            QCOMPARE(f->labelText(QStringLiteral("roleLockedNotice")), QStringLiteral("这是你本人持有的角色，只有超级管理员可以修改它的权限"));
        if (held == QLatin1String("unreadable"))
            QCOMPARE(f->labelText(QStringLiteral("roleLockedNotice")), QStringLiteral("暂时无法确认你本人持有的角色，请稍后再试"));
        if (editable) {
            // Removes one permission, which needs a role with at least two; with one, the save
            // would be refused as empty.
            tick(first);
            f->click(QStringLiteral("roleSave"));
            QTRY_COMPARE(f->snackText(), QStringLiteral("角色权限已更新，相关账号的旧离线权限已失效"));
            return;
        }
        if (held == QLatin1String("unreadable")) return; // the backend knows nothing of this account's grants
        // A copy of the stored permissions plus one more. It is posted directly through the
        // client, past the disabled editor, to show that the backend refuses the change as well.
        Json permissions = f->admin.roleDetails[roleId]["permissions"];
        permissions.push_back(Json{{"permissionCode", "system.module.manage"}, {"dataScopeType", "COMPANY"}, {"targetOrgUnitIds", Json::array()}});
        // Stays 0 when the post is accepted, so a missing refusal fails the comparison with 403.
        int status = 0;
        try {
            test::awaitTask(f->client->postOnlineJson(TestBackendAdmin::base() + QStringLiteral("/roles/%1/permissions").arg(roleId),
                                                      Json{{"permissions", permissions}}));
        } catch (const ApiException &e) {
            status = e.statusCode();
        }
        QCOMPARE(status, 403);
        // The stored list is still one shorter than the list sent, so the refused post changed
        // nothing.
        QCOMPARE(f->admin.roleDetails[roleId]["permissions"].size(), permissions.size() - 1);
    }

    void readerCannotChangeAnything()
    {
        // Has the role right without system.permission.manage; signing in replaces the account
        // from init.
        f->account(41, QStringLiteral("role41"), {QStringLiteral("system.role.manage")});
        f->signInAs(QStringLiteral("role41"));
        QVERIFY(openEditor("WAREHOUSE_KEEPER"));
        QVERIFY(!f->button(QStringLiteral("roleSave"))->isEnabled());
        QVERIFY(!f->find<QCheckBox>(QStringLiteral("perm_warehouse.order.view"))->isEnabled());
        QVERIFY(!f->find<QComboBox>(QStringLiteral("scope_warehouse.order.view"))->isEnabled());
        // The node chips are still shown to a reader, but they are disabled like the other
        // controls.
        QVERIFY(!f->find<QAbstractButton>(QStringLiteral("node_warehouse.order.execute_14"))->isEnabled());
    }
};

// Supplies main with an application object, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestRolePermissionAdminPage)
#include "tst_role_permission_admin_page.moc"
