// User grants: the search, the detail with its sections, the role and override dialogs, the
// revocations, and the rule that only a super administrator changes the rights of the account
// signed in, or hands out the super administrator's role.
#include "admin_fixture.h"

#include "features/auth/admin/user_authorization_admin_page.h"
#include "features/auth/admin/user_authorization_detail_page.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"

#include <QComboBox>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using Detail = tavik::detail::UserAuthorizationDetailPage;

// Drives the user list and the detail page of one user through their widgets, then compares what
// the window shows with the requests that reached the backend. init() builds a new AdminFixture
// before each test function and data row, so a revocation or a changed organization in one test
// does not reach the next. A page test signs in first, since the pages are constructed with the
// session, then opens its page and finds widgets by object name. search() needs neither: it hands
// literal JSON to the static matcher.
class TestUserAuthorizationAdminPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;

    // Gives null when the detail has not arrived within the guard time. Callers wrap the call in
    // QVERIFY, so a page without its data ends the test before any widget is looked up.
    Detail *openDetail(qint64 userId)
    {
        auto *page = f->open(new Detail(f->client.get(), userId, f->session.get()));
        return QTest::qWaitFor([page] { return page->detail().has_value(); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
    }
    // Reads the ids out of the card names: "user_60" less its first five characters is "60". The
    // ids are sorted as text, so an expected list must be in text order too, where "100" would
    // stand before "60".
    QStringList visibleUsers() const
    {
        QStringList out;
        for (OpsCard *card : f->window->findChildren<OpsCard *>()) {
            if (card->objectName().startsWith(QLatin1String("user_"))) out.append(card->objectName().mid(5));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AdminFixture>();
        f->admin.addSampleData();
        // The signed-in roles of the tests: ua40 may manage roles and permissions, ua41 is a super
        // administrator without a single listed permission, and ua42 has a right that opens
        // neither dialog.
        f->account(40, QStringLiteral("ua40"), {QStringLiteral("system.role.manage"), QStringLiteral("system.permission.manage")});
        f->account(41, QStringLiteral("ua41"), {}, true);
        f->account(42, QStringLiteral("ua42"), {QStringLiteral("system.user.manage")});
        for (qint64 id : {40, 41}) {
            // The ids follow from the user id: user 40 gets assignment 940 and override 990, user
            // 41 gets 941 and 991. selfEscalation() computes the button names with the same sums,
            // so both places must change together.
            f->admin.userDetails[id]["roles"].push_back(Json{{"assignmentId", 900 + id}, {"roleName", "系统管理员"}, {"active", true}});
            f->admin.userDetails[id]["overrides"].push_back(Json{{"overrideId", 950 + id}, {"permissionName", "查看库存"},
                                                                 {"effect", "ALLOW"}, {"dataScopeType", "SITE"},
                                                                 {"reason", "盘点"}, {"active", true}});
        }
    }
    void cleanup() { f.reset(); }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("match");
        QTest::newRow("digits in the phone") << "138" << true;
        QTest::newRow("capitals") << "KWAME" << true;
        QTest::newRow("small letters") << "kwame" << true;
        // The name ends in "Mensah" and the employee number begins with "GH00", so this matches
        // only if the fields are joined with one blank, the name directly before the number.
        QTest::newRow("across two fields") << "mensah gh00" << true;
        QTest::newRow("mail") << "@tavik" << true;
        QTest::newRow("empty") << "" << true;
        // The blank typed in front is kept, and nothing precedes the name in the searched text, so
        // " kwame" is not found although "kwame" is.
        QTest::newRow("untrimmed blank in front") << " kwame" << false;
        QTest::newRow("no match") << "zz" << false;
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(bool, match);
        const Json user{{"displayName", "Kwame Mensah"}, {"employeeNo", "GH0061"}, {"emailAddress", "k.m@tavik.invalid"},
                        {"phoneNumber", "0244138061"}};
        QCOMPARE(UserAuthorizationAdminPage::matches(user, search), match);
        // A user with nothing but a name must be searchable as well: absent members may not make
        // the matcher fail.
        QVERIFY(UserAuthorizationAdminPage::matches(Json{{"displayName", "周磊"}}, QStringLiteral("周")));
    }

    void listFiltersAsTyped()
    {
        f->signInAs(QStringLiteral("ua40"));
        auto *page = f->open(new UserAuthorizationAdminPage(f->client.get(), f->session.get()));
        QTRY_VERIFY(page->users().has_value());
        auto *box = f->find<OpsSearchBox>(QStringLiteral("userSearch"));
        QVERIFY(box);
        QTest::keyClicks(box->lineEdit(), QStringLiteral("138"));
        // Compared without waiting, so the list has to be filtered by the time the last key is
        // handled. The single GET below shows that three keystrokes worked on the list already
        // loaded.
        QCOMPARE(visibleUsers(), (QStringList{"60", "61", "65"}));
        QCOMPARE(f->sent("GET", QStringLiteral("/users")), 1);
        // The keys are added to what is in the box, so the search is now "138zz".
        QTest::keyClicks(box->lineEdit(), QStringLiteral("zz"));
        QVERIFY(visibleUsers().isEmpty());
        QVERIFY(f->find<QWidget>(QStringLiteral("usersNoMatch")));
    }

    void detailSectionsAndDefaults()
    {
        f->signInAs(QStringLiteral("ua40"));
        QVERIFY(openDetail(66));
        QCOMPARE(f->labelText("profilePhone"), QStringLiteral("未填"));
        QCOMPARE(f->labelText("profileOrg"), QStringLiteral("未归属"));
        QVERIFY(f->find<QWidget>(QStringLiteral("noOverrides")));
        f->navigator->pop();
        QVERIFY(openDetail(2));
        QVERIFY(f->button(QStringLiteral("revoke_role_102")));
        QVERIFY(!f->button(QStringLiteral("revoke_role_103"))); // revoked already
        QVERIFY(!f->button(QStringLiteral("revoke_override_203")));
        f->click(QStringLiteral("revoke_override_201"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("个人权限已撤销"));
        // The revocation carries an empty JSON object as its body.
        QCOMPARE(f->posts(QStringLiteral("/users/2/overrides/201/revoke"))[0].json(), Json::object());
        QTRY_VERIFY(!f->button(QStringLiteral("revoke_override_201")));
    }

    // One dialog is taken through its states in order, and the confirming button is checked after
    // each: blank reason, real reason, custom scope without a node, custom scope with one. Every
    // step builds on the values left by the step before, so the steps cannot be moved freely.
    void overrideDialog()
    {
        f->signInAs(QStringLiteral("ua40"));
        QVERIFY(openDetail(2));
        f->click(QStringLiteral("overrideAdd"));
        QTRY_VERIFY(f->find<QPlainTextEdit>(QStringLiteral("overrideReason")));
        auto *reason = f->find<QPlainTextEdit>(QStringLiteral("overrideReason"));
        auto *confirm = f->button(QStringLiteral("overrideConfirm"));
        QVERIFY(!confirm->isEnabled());
        QTest::keyClicks(reason, QStringLiteral("   "));
        QVERIFY(!confirm->isEnabled());
        // The blanks around the reason are there to be trimmed: the body checked at the end has
        // the bare text.
        reason->setPlainText(QStringLiteral("  夜班支援  "));
        QVERIFY(confirm->isEnabled());
        QVERIFY(SettingsFixture::choose(f->find<QComboBox>(QStringLiteral("overrideScope")), QStringLiteral("自定义范围")));
        QVERIFY(!confirm->isEnabled());
        f->clickBox(QStringLiteral("overrideNode_13"));
        QVERIFY(confirm->isEnabled());
        // Leaving the custom scope keeps the chips but sends none.
        QVERIFY(SettingsFixture::choose(f->find<QComboBox>(QStringLiteral("overrideScope")), QStringLiteral("本车间")));
        QVERIFY(SettingsFixture::choose(f->find<QComboBox>(QStringLiteral("overrideEffect")), QStringLiteral("明确禁止")));
        QVERIFY(SettingsFixture::choose(f->find<QComboBox>(QStringLiteral("overridePermission")), QStringLiteral("审批出入库")));
        f->click(QStringLiteral("overrideConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("个人权限已更新"));
        // Compared as text, so the order of the members counts as well as their values. Node 13
        // was ticked, yet the list of targets is empty because the scope sent is WORKSHOP.
        QCOMPARE(QString::fromStdString(f->posts(QStringLiteral("/users/2/overrides"))[0].json().dump()),
                 QStringLiteral(R"({"permissionCode":"warehouse.order.approve","effect":"DENY","dataScopeType":"WORKSHOP",)"
                                R"("reason":"夜班支援","targetOrgUnitIds":[]})"));
    }

    void roleDialogWithoutActiveNodesSendsNull()
    {
        // Changed by reference and before the page opens, so the dialog finds no active
        // organization and has a single entry left to offer.
        for (Json &n : f->admin.organizations) n["active"] = false;
        // A super administrator: ua40 holds none of the role's keys, so it may not give the role.
        f->signInAs(QStringLiteral("ua41"));
        QVERIFY(openDetail(3));
        f->click(QStringLiteral("roleAdd"));
        QTRY_VERIFY(f->find<QComboBox>(QStringLiteral("roleOrganization")));
        QCOMPARE(SettingsFixture::items(f->find<QComboBox>(QStringLiteral("roleOrganization"))), QStringList{QStringLiteral("不限定组织")});
        // No role is chosen for the user: confirming needs a choice.
        QVERIFY(!f->button(QStringLiteral("assignRoleConfirm"))->isEnabled());
        QVERIFY(SettingsFixture::choose(f->find<QComboBox>(QStringLiteral("roleTemplate")), QStringLiteral("维修工")));
        f->click(QStringLiteral("assignRoleConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("角色已增加"));
        const Json body = f->posts(QStringLiteral("/users/3/roles"))[0].json();
        QCOMPARE(body["roleCode"], Json("MAINTENANCE_WORKER"));
        // A missing member would also be wrong, and reading a missing key of a const Json is not
        // allowed, so contains() has to stand first.
        QVERIFY(body.contains("orgUnitId") && body["orgUnitId"].is_null());
    }

    void selfEscalation_data()
    {
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("canChange");
        QTest::addColumn<bool>("superRoleOffered");
        QTest::newRow("administrator, own account") << "ua40" << qint64(40) << false << false;
        QTest::newRow("administrator, another account") << "ua40" << qint64(41) << true << false;
        QTest::newRow("super administrator, own account") << "ua41" << qint64(41) << true << true;
        QTest::newRow("super administrator, another account") << "ua41" << qint64(40) << true << true;
        // Looks at somebody else's account, so what hides the buttons here is the missing right
        // and not the rule about one's own account.
        QTest::newRow("without either right") << "ua42" << qint64(40) << false << false;
    }
    // Each button is compared as present or absent with the expected flag, so a button too many
    // fails just like one too few. For user 41 the names come to revoke_role_941 and
    // revoke_override_991.
    void selfEscalation()
    {
        QFETCH(QString, signedIn);
        QFETCH(qint64, userId);
        QFETCH(bool, canChange);
        QFETCH(bool, superRoleOffered);
        f->signInAs(signedIn);
        QVERIFY(openDetail(userId));
        QCOMPARE(f->button(QStringLiteral("roleAdd")) != nullptr, canChange);
        QCOMPARE(f->button(QStringLiteral("overrideAdd")) != nullptr, canChange);
        QCOMPARE(f->button(QStringLiteral("revoke_role_%1").arg(900 + userId)) != nullptr, canChange);
        QCOMPARE(f->button(QStringLiteral("revoke_override_%1").arg(950 + userId)) != nullptr, canChange);
        // Without the right there is no button to open the role dialog, so the remaining checks do
        // not apply.
        if (!canChange) return;
        f->click(QStringLiteral("roleAdd"));
        QTRY_VERIFY(f->find<QComboBox>(QStringLiteral("roleTemplate")));
        const QStringList roles = SettingsFixture::items(f->find<QComboBox>(QStringLiteral("roleTemplate")));
        QCOMPARE(roles.contains(QStringLiteral("超级管理员")), superRoleOffered);
        // The count shows that the super administrator's role is the one entry missing: six roles
        // remain of seven.
        QCOMPARE(roles.size(), superRoleOffered ? 7 : 6);
        // Nothing preselected, not even the super administrator's role that comes first.
        QCOMPARE(f->find<QComboBox>(QStringLiteral("roleTemplate"))->currentIndex(), -1);
        QVERIFY(!f->button(QStringLiteral("assignRoleConfirm"))->isEnabled());
        f->click(QStringLiteral("assignRoleCancel"));
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("assignRoleDialog")));
        // Counted after the dialog has gone, so that a request sent by cancelling would show up
        // here.
        QCOMPARE(f->posts(QStringLiteral("/users/%1/roles").arg(userId)).size(), 0);
    }
};

QTEST_MAIN(TestUserAuthorizationAdminPage)
#include "tst_user_authorization_admin_page.moc"
