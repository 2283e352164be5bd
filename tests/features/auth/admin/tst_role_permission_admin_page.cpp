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

class TestRolePermissionAdminPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;

    Editor *openEditor(const char *roleCode)
    {
        auto *list = f->open(new RolePermissionAdminPage(f->client.get(), f->session.get()));
        if (!QTest::qWaitFor([list] { return list->roles().has_value(); })) return nullptr;
        auto *card = f->find<OpsCard>(QStringLiteral("role_") + QString::fromLatin1(roleCode));
        if (!card) return nullptr;
        QTest::mouseClick(card, Qt::LeftButton);
        Editor *editor = nullptr;
        QTest::qWaitFor([&] {
            editor = qobject_cast<Editor *>(f->navigator->currentPage());
            return editor && editor->selection().has_value();
        });
        return editor;
    }
    void tick(const QString &code) { f->clickBox(QStringLiteral("perm_") + code); }
    bool scope(const QString &code, const QString &label)
    {
        auto *box = f->find<QComboBox>(QStringLiteral("scope_") + code);
        return box && SettingsFixture::choose(box, label);
    }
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
        f->account(40, QStringLiteral("role40"), {QStringLiteral("system.role.manage"), QStringLiteral("system.permission.manage")});
        f->signInAs(QStringLiteral("role40"));
        f->admin.roleDetails[4] = Json{{"permissions", Json::parse(R"([
            {"permissionCode": "warehouse.order.view", "dataScopeType": "SITE"},
            {"permissionCode": "warehouse.order.create"},
            {"permissionCode": "warehouse.order.execute", "dataScopeType": "CUSTOM", "targetOrgUnitIds": [14, "19", 19.0, true, 10]},
            {"permissionCode": "warehouse.stock.view", "dataScopeType": "SITE", "targetOrgUnitIds": [10]}
        ])")}};
    }
    void cleanup() { f.reset(); }

    void listRows()
    {
        auto *list = f->open(new RolePermissionAdminPage(f->client.get(), f->session.get()));
        QTRY_VERIFY(list->roles().has_value());
        QCOMPARE(list->roles()->size(), 7);
        QCOMPARE(f->labelText("roleLine_AUDITOR"), QStringLiteral("角色 · 1 项权限 · 0 人"));
        QCOMPARE(f->labelText("roleLine_MAINTENANCE_WORKER"), QStringLiteral("岗位角色 · 4 项权限 · 5 人"));
        QCOMPARE(RolePermissionAdminPage::roleTypeLabel(QStringLiteral("TEMPORARY")), QStringLiteral("TEMPORARY"));
    }

    void loadsScopesAndMixedNodeIds()
    {
        Editor *editor = openEditor("WAREHOUSE_KEEPER");
        QVERIFY(editor);
        QCOMPARE(editor->selection()->size(), 4);
        QCOMPARE(editor->selection()->at(1), std::make_pair(QStringLiteral("warehouse.order.create"), QStringLiteral("SELF")));
        QCOMPARE(editor->customNodes(QStringLiteral("warehouse.order.execute")), (QList<qint64>{14, 19, 10}));
        QVERIFY(f->find<QAbstractButton>(QStringLiteral("node_warehouse.order.execute_14"))->isChecked());
        QVERIFY(!f->find<QAbstractButton>(QStringLiteral("node_warehouse.order.execute_11"))->isChecked());
        QCOMPARE(f->labelText("moduleSelected_WAREHOUSE"), QStringLiteral("4 / 5 项已选"));
        QCOMPARE(f->labelText("moduleSelected_LABS"), QStringLiteral("0 / 0 项已选"));
        QVERIFY(f->find<QWidget>(QStringLiteral("moduleCard_WAREHOUSE"))->property("expanded").toBool());
        QVERIFY(!f->find<QWidget>(QStringLiteral("moduleCard_EQUIPMENT"))->property("expanded").toBool());

        // Saved unchanged: the ids go back as integers, the stale scope nodes do not.
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->posts(QStringLiteral("/roles/4/permissions")).size(), 1);
        const Json sent = f->posts(QStringLiteral("/roles/4/permissions"))[0].json()["permissions"];
        QCOMPARE(sent[2]["targetOrgUnitIds"], Json::parse("[14, 19, 10]"));
        QVERIFY(sent[2]["targetOrgUnitIds"][1].is_number_integer());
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
        QTRY_COMPARE(f->snackText(), QStringLiteral("角色权限已更新，相关账号的旧离线权限已失效"));
        const Json sent = f->posts(QStringLiteral("/roles/4/permissions"))[0].json()["permissions"];
        QCOMPARE(order(sent), (QStringList{"warehouse.order.create:SELF", "warehouse.order.execute:CUSTOM",
                                           "warehouse.stock.view:SITE", "warehouse.order.approve:COMPANY",
                                           "warehouse.order.view:SELF"}));
        // The editor closes and the list shows the new count.
        QTRY_VERIFY(qobject_cast<RolePermissionAdminPage *>(f->navigator->currentPage()));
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
        QVERIFY(!f->find<QAbstractButton>(QStringLiteral("node_warehouse.order.execute_14"))->isChecked());
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("自定义范围至少选择一个组织节点"));
        QCOMPARE(f->posts(QStringLiteral("/roles/4/permissions")).size(), 0);
        QVERIFY(!f->find<QWidget>(QStringLiteral("node_warehouse.order.execute_16"))); // inactive node: no chip
        f->clickBox(QStringLiteral("node_warehouse.order.execute_20"));
        f->clickBox(QStringLiteral("node_warehouse.order.execute_11"));
        QCOMPARE(editor->customNodes(QStringLiteral("warehouse.order.execute")), (QList<qint64>{20, 11}));
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->posts(QStringLiteral("/roles/4/permissions")).size(), 1);
        QCOMPARE(f->posts(QStringLiteral("/roles/4/permissions"))[0].json()["permissions"][2]["targetOrgUnitIds"],
                 Json::parse("[20, 11]"));
    }

    void emptySelectionAndAFailedSave()
    {
        Editor *editor = openEditor("WAREHOUSE_KEEPER");
        QVERIFY(editor);
        for (const char *code : {"warehouse.order.view", "warehouse.order.create", "warehouse.order.execute", "warehouse.stock.view"})
            tick(QString::fromLatin1(code));
        QCOMPARE(f->labelText("roleSelectedNotice"), QStringLiteral("当前已选 0 项。高层“可查看全公司”不代表可修改或删除原始记录。"));
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("每个角色至少保留一项权限"));
        QCOMPARE(f->posts(QStringLiteral("/roles/4/permissions")).size(), 0);

        tick(QStringLiteral("warehouse.stock.view"));
        f->backend.injectFault(TestBackendAdmin::base() + QStringLiteral("/roles/4/permissions"),
                               TestFault::status(409, Json{{"message", "角色正在被其他管理员修改"}}));
        f->click(QStringLiteral("roleSave"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("角色正在被其他管理员修改"));
        QCOMPARE(f->navigator->currentPage(), editor);
        QTRY_VERIFY(f->button(QStringLiteral("roleSave"))->isEnabled());
        QCOMPARE(editor->selection()->size(), 1);
    }

    void readerCannotChangeAnything()
    {
        f->account(41, QStringLiteral("role41"), {QStringLiteral("system.role.manage")});
        f->signInAs(QStringLiteral("role41"));
        QVERIFY(openEditor("WAREHOUSE_KEEPER"));
        QVERIFY(!f->button(QStringLiteral("roleSave"))->isEnabled());
        QVERIFY(!f->find<QCheckBox>(QStringLiteral("perm_warehouse.order.view"))->isEnabled());
        QVERIFY(!f->find<QComboBox>(QStringLiteral("scope_warehouse.order.view"))->isEnabled());
        QVERIFY(!f->find<QAbstractButton>(QStringLiteral("node_warehouse.order.execute_14"))->isEnabled());
    }
};

QTEST_MAIN(TestRolePermissionAdminPage)
#include "tst_role_permission_admin_page.moc"
