// Temporary delegations: the precondition, the create dialog's rules and body (the end is the
// start plus whole days of 24 hours on the client's clock), the list, revoking, and the account
// signed in never offered as grantee unless a super administrator.
#include "admin_fixture.h"

#include "features/auth/admin/temporary_delegation_admin_page.h"
#include "widgets/pill_label.h"

#include <QComboBox>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Runs the delegation page against the fixture's backend: it fills in the create dialog, reads the
// posted body, and checks what the list offers for each delegation. init registers an ordinary
// administrator, dg40, and a super administrator, dg41, but signs nobody in, so the cases that
// open a page pick their user first. Changes to the backend's users, modules or delegations come
// before openPage, and openDialog must come before any use of combo.
class TestTemporaryDelegationAdminPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;

    // The right to manage is passed to the page directly and not taken from the account, so a case
    // can show the reader's view with any user. Gives nullptr when the delegations do not load in
    // time.
    TemporaryDelegationAdminPage *openPage(bool canManage = true)
    {
        auto *page = f->open(new TemporaryDelegationAdminPage(f->client.get(), canManage));
        return QTest::qWaitFor([page] { return page->delegations().has_value(); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
    }
    // The dialog may appear some time after the click; the grantee box serves as the sign that its
    // fields can be used.
    void openDialog()
    {
        f->click(QStringLiteral("delegationAdd"));
        QVERIFY(QTest::qWaitFor([this] { return f->find<QComboBox>(QStringLiteral("delegationGrantee")) != nullptr; }, ::tavik::testing::kHangGuardMs));
    }
    // Gives nullptr while no dialog is open. Most callers use the result without a check, so
    // openDialog has to run first.
    QComboBox *combo(const char *name) const { return f->find<QComboBox>(QString::fromLatin1(name)); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AdminFixture>();
        f->admin.addSampleData();
        // Delegates only what it holds itself: the maintenance key of the dialog's tests.
        f->account(40, QStringLiteral("dg40"), {QStringLiteral("system.permission.manage"), QStringLiteral("maintenance.order.execute")},
                   false, {QStringLiteral("COMPANY")});
        f->account(41, QStringLiteral("dg41"), {}, true);
    }
    void cleanup() { f.reset(); }

    void precondition_data()
    {
        // Each row breaks one half of the precondition and leaves the other intact; both must end
        // in the same message.
        QTest::addColumn<bool>("oneActiveUser");
        QTest::addColumn<bool>("onlySystemPermissions");
        QTest::newRow("one active user") << true << false;
        QTest::newRow("no permission outside SYSTEM") << false << true;
    }
    void precondition()
    {
        QFETCH(bool, oneActiveUser);
        QFETCH(bool, onlySystemPermissions);
        f->signInAs(QStringLiteral("dg40"));
        if (oneActiveUser) {
            // Leaves the signed-in account as the only active user, so there is nobody to delegate
            // to.
            for (Json &u : f->admin.users) u["active"] = u["id"] == 40;
        }
        if (onlySystemPermissions) {
            for (Json &m : f->admin.modules) {
                // The permissions of SYSTEM stay active on purpose: they exist but do not count as
                // ones that can be delegated.
                if (m["code"] == "SYSTEM") continue;
                for (Json &p : m["permissions"]) p["active"] = false;
            }
        }
        QVERIFY(openPage());
        // The button can still be clicked here; the refusal is a message, and the dialog does not
        // open.
        f->click(QStringLiteral("delegationAdd"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("需要至少两个有效用户和一项可授权的业务权限"));
        QVERIFY(!f->find<QWidget>(QStringLiteral("delegationDialog")));
    }

    void grantablePermissions()
    {
        const QList<Json> grantable = TemporaryDelegationAdminPage::grantablePermissions(admin::maps(f->admin.modules));
        // Without this check an empty result would skip the loop and the case would pass without
        // testing anything.
        QVERIFY(!grantable.isEmpty());
        for (const Json &p : grantable) {
            QVERIFY(!QString::fromStdString(p["code"]).startsWith(QLatin1String("system.")));
            QVERIFY(p["code"] != "procurement.legacy.export"); // inactive
        }
    }

    void createBodyOnTheClientClock()
    {
        f->signInAs(QStringLiteral("dg40"));
        QVERIFY(openPage());
        openDialog();
        QVERIFY(!f->button(QStringLiteral("delegationConfirm"))->isEnabled()); // no reason yet
        // A reason of spaces alone counts as no reason. The next text has spaces around it, which
        // must be gone from the body further down.
        f->find<QPlainTextEdit>(QStringLiteral("delegationReason"))->setPlainText(QStringLiteral("   "));
        QVERIFY(!f->button(QStringLiteral("delegationConfirm"))->isEnabled());
        f->find<QPlainTextEdit>(QStringLiteral("delegationReason"))->setPlainText(QStringLiteral(" 休假代岗 "));
        QVERIFY(f->button(QStringLiteral("delegationConfirm"))->isEnabled());
        // The same person on both sides.
        QVERIFY(SettingsFixture::choose(combo("delegationGrantor"), combo("delegationGrantee")->currentText()));
        QVERIFY(!f->button(QStringLiteral("delegationConfirm"))->isEnabled());
        QVERIFY(SettingsFixture::choose(combo("delegationGrantor"), QStringLiteral("刘芳")));
        QVERIFY(SettingsFixture::choose(combo("delegationGrantee"), QStringLiteral("Kwesi Ofori")));
        QVERIFY(SettingsFixture::choose(combo("delegationScope"), QStringLiteral("自定义范围")));
        // The custom scope without a node blocks confirming, as it blocks saving in the role
        // editor.
        QVERIFY(!f->button(QStringLiteral("delegationConfirm"))->isEnabled());
        // Clicked as 22 and then 14, and the body must keep that order instead of sorting the ids.
        f->clickBox(QStringLiteral("delegationNode_22"));
        f->clickBox(QStringLiteral("delegationNode_14"));
        QVERIFY(f->button(QStringLiteral("delegationConfirm"))->isEnabled());
        QVERIFY(SettingsFixture::choose(combo("delegationPermission"), QStringLiteral("执行维修")));
        QVERIFY(SettingsFixture::choose(combo("delegationDays"), QStringLiteral("30 天")));
        // Moves the client's clock 123 ms away from the system clock, so a start taken from the
        // system clock would not match. It is set just before confirming, and the expected start
        // is read from it at once.
        f->clock->setMillis(QDateTime::currentMSecsSinceEpoch() - 123);
        const QDateTime start = f->clock->nowUtc();
        f->click(QStringLiteral("delegationConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("临时授权已创建，到期后自动失效"));
        const Json body = f->posts(QStringLiteral("/delegations"))[0].json();
        QCOMPARE(body["grantorId"], Json(64));
        QCOMPARE(body["granteeId"], Json(61));
        QCOMPARE(body["permissionCode"], Json("maintenance.order.execute"));
        QCOMPARE(body["dataScopeType"], Json("CUSTOM"));
        QCOMPARE(body["reason"], Json("休假代岗"));
        QCOMPARE(body["targetOrgUnitIds"], Json::parse("[22, 14]"));
        // Parsed with milliseconds, since the comparison with the clock is exact to the
        // millisecond.
        const QDateTime startsAt = QDateTime::fromString(QString::fromStdString(body["startsAt"]), Qt::ISODateWithMs);
        const QDateTime endsAt = QDateTime::fromString(QString::fromStdString(body["endsAt"]), Qt::ISODateWithMs);
        QCOMPARE(startsAt, start);
        // Checked separately because two QDateTime values are equal when they mean the same
        // instant, even in different time zones.
        QCOMPARE(startsAt.timeSpec(), Qt::UTC);
        // 30 days are 2,592,000,000 ms, more than a 32-bit int can hold, so the first factor is a
        // qint64 and the whole product is computed in 64 bits.
        QCOMPARE(startsAt.msecsTo(endsAt), qint64(30) * 24 * 3600 * 1000);
        // The new delegation must show up in the list without the page being opened again.
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("delegation_1001")));
    }

    void leavingTheCustomScopeSendsNoUnits()
    {
        f->signInAs(QStringLiteral("dg40"));
        QVERIFY(openPage());
        openDialog();
        f->find<QPlainTextEdit>(QStringLiteral("delegationReason"))->setPlainText(QStringLiteral("代岗"));
        QVERIFY(SettingsFixture::choose(combo("delegationScope"), QStringLiteral("自定义范围")));
        // Selects a node first, so that there is something to forget when the scope changes.
        f->clickBox(QStringLiteral("delegationNode_22"));
        QVERIFY(SettingsFixture::choose(combo("delegationScope"), QStringLiteral("本班组")));
        // The node section is hidden but still exists, so its visibility is checked relative to
        // the dialog's window.
        QVERIFY(!f->find<QWidget>(QStringLiteral("delegationCustom"))->isVisibleTo(combo("delegationScope")->window()));
        // Grantor, grantee, permission and duration keep their defaults, which must be enough to
        // confirm once there is a reason.
        f->click(QStringLiteral("delegationConfirm"));
        QTRY_COMPARE(f->posts(QStringLiteral("/delegations")).size(), 1);
        const Json body = f->posts(QStringLiteral("/delegations"))[0].json();
        QCOMPARE(body["targetOrgUnitIds"], Json::array());
        QCOMPARE(body["dataScopeType"], Json("TEAM"));
        // No duration was chosen, so this pins the default: 7 days, or 604,800,000 ms.
        QCOMPARE(QDateTime::fromString(QString::fromStdString(body["startsAt"]), Qt::ISODateWithMs)
                     .msecsTo(QDateTime::fromString(QString::fromStdString(body["endsAt"]), Qt::ISODateWithMs)),
                 qint64(7) * 24 * 3600 * 1000);
    }

    void ownAccountNotOfferedAsGrantee_data()
    {
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<QString>("self");
        QTest::addColumn<bool>("offered");
        QTest::newRow("administrator") << "dg40" << "测试 dg40" << false;
        QTest::newRow("super administrator") << "dg41" << "测试 dg41" << true;
    }
    void ownAccountNotOfferedAsGrantee()
    {
        QFETCH(QString, signedIn);
        QFETCH(QString, self);
        QFETCH(bool, offered);
        // The account signed in is the second active user: the default grantee without the rule.
        Json users = Json::array();
        for (const Json &u : f->admin.users) {
            if (u["id"] == 40 || u["id"] == 41) continue;
            users.push_back(u);
            if (users.size() == 1) {
                for (const Json &me : f->admin.users) {
                    if (me["displayName"] == self.toStdString()) users.push_back(me);
                }
            }
        }
        f->admin.users = users;
        f->signInAs(signedIn);
        QVERIFY(openPage());
        openDialog();
        // The rule covers the grantee only; the account must still be available as grantor in both
        // rows.
        QCOMPARE(SettingsFixture::items(combo("delegationGrantee")).contains(self), offered);
        QVERIFY(SettingsFixture::items(combo("delegationGrantor")).contains(self));
        // For the super administrator the second user is the default grantee. For dg40 that place
        // is skipped and the default falls on somebody else.
        QCOMPARE(combo("delegationGrantee")->currentText() == self, offered);
        QVERIFY(combo("delegationGrantor")->currentText() != combo("delegationGrantee")->currentText());
    }

    void listRevokeAndReaders()
    {
        // Has no status and an end that is not a date. The row must still be shown, with "未知" as
        // its status and a dash for the end.
        f->admin.delegations.push_back(Json{{"id", 306}, {"grantorName", "A"}, {"granteeName", "B"}, {"endsAt", "soon"}});
        f->signInAs(QStringLiteral("dg40"));
        QVERIFY(openPage(true));
        QVERIFY(f->button(QStringLiteral("delegationRevoke_301")));
        QCOMPARE(f->find<PillLabel>(QStringLiteral("delegationStatus_303"))->label(), QStringLiteral("未生效"));
        QCOMPARE(f->find<PillLabel>(QStringLiteral("delegationStatus_306"))->label(), QStringLiteral("未知"));
        QCOMPARE(f->labelText("delegationEnd_306"), QStringLiteral("到期：- · "));
        f->click(QStringLiteral("delegationRevoke_301"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("临时授权已撤销"));
        // Revoking sends an empty JSON object; the id travels only in the path.
        QCOMPARE(f->posts(QStringLiteral("/delegations/301/revoke"))[0].json(), Json::object());
        // The revoked delegation now shows a status label. The retry covers the time until the
        // list has been updated.
        QTRY_VERIFY(f->find<PillLabel>(QStringLiteral("delegationStatus_301")));

        // Closes the first page before the second opens, because both use the same object names.
        f->navigator->pop();
        // Still signed in as dg40, which holds the right to manage; the argument alone turns the
        // page into a reader's view.
        QVERIFY(openPage(false));
        QVERIFY(!f->button(QStringLiteral("delegationAdd"))->isEnabled());
        QVERIFY(!f->button(QStringLiteral("delegationRevoke_302")));
        // A reader sees the status of an active delegation where there is no button to revoke it.
        QCOMPARE(f->find<PillLabel>(QStringLiteral("delegationStatus_302"))->label(), QStringLiteral("生效中"));
    }
};

// Provides the application object and runs the private slots; data functions are matched to their
// tests by the _data suffix.
QTEST_MAIN(TestTemporaryDelegationAdminPage)
#include "tst_temporary_delegation_admin_page.moc"
