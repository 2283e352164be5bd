// Registration approval: the card lines, roles sent once in request order, module ticks in tick
// order, approval blocked without roles, a return needing its reason, and a self-registration
// reaching the list.
#include "features/auth/admin/admin_fixture.h"

#include "features/auth/registration_approval_page.h"
#include "support/test_backend_accounts.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Checks the approval page for account registrations: what the cards show, when a decision may be
// confirmed, and the exact decision the backend stores. init() seeds sample registrations and
// signs in one approver, so a test adds its own records and then calls openPage(), which triggers
// the read. openDialog() opens either kind of decision, and the stored decisions in accounts are
// compared as JSON text. reads() counts list requests, to tell whether a decision made the page
// load again.
class TestRegistrationApprovalPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;
    std::unique_ptr<TestBackendAccounts> accounts;

    // Returns the page on a list as well as on an error, and null only when neither came within
    // the guard time.
    RegistrationApprovalPage *openPage()
    {
        auto *page = f->open(new RegistrationApprovalPage(f->client.get()));
        return QTest::qWaitFor([page] { return page->applications().has_value() || page->loadError().has_value(); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
    }
    // Approving and returning use the same dialog name. An earlier dialog must be gone before the
    // next call, or the wait would be satisfied by the old one.
    void openDialog(const QString &button)
    {
        f->click(button);
        QVERIFY(QTest::qWaitFor([this] { return f->find<QWidget>(QStringLiteral("registrationDialog")) != nullptr; }, ::tavik::testing::kHangGuardMs));
    }
    int reads() const { return f->backend.count("GET", QStringLiteral("/api/v1/admin/registration-applications")); }

private Q_SLOTS:
    // Seeding comes before any page exists, because the page reads the list when it opens. All
    // tests use the same approver, so the sign-in is done here too.
    void init()
    {
        f = std::make_unique<AdminFixture>();
        accounts = std::make_unique<TestBackendAccounts>(f->backend, f->auth);
        accounts->feedRegistrationsFrom(&f->settings);
        accounts->addSampleRegistrationsAndDevices();
        // A super administrator: an approver gives only rights it holds, and these registrations
        // ask for several roles.
        f->account(95, QStringLiteral("ra95"), {QStringLiteral("approval.center.approve")}, true);
        f->signInAs(QStringLiteral("ra95"));
    }
    void cleanup()
    {
        f.reset();
        accounts.reset();
    }

    void cardsAndLabels()
    {
        // A fourth registration next to the three samples. PILOT and SPACE have no label and are
        // shown as their codes, while TEAM_LEADER next to PILOT is still translated, so one
        // unknown code does not spoil the line.
        accounts->registrations.push_back(Json::parse(
            R"({"id": 7009, "displayName": "X", "employeeNo": "E9", "phoneNumber": "1", "organizationName": "O",
                "jobLevelCode": "BOARD", "requestedRoleCodes": ["PILOT", "TEAM_LEADER"], "requestedModuleCodes": ["SPACE"], "reason": "r"})"));
        RegistrationApprovalPage *page = openPage();
        QVERIFY(page && page->applications());
        QCOMPARE(page->applications()->size(), 4);
        QCOMPARE(f->labelText(QStringLiteral("registrationRoles_7002")), QStringLiteral("角色：仓库员、主管"));
        QCOMPARE(f->labelText(QStringLiteral("registrationRoles_7003")), QStringLiteral("角色：物流员"));
        // A registration that asks for no modules gets no module line at all, instead of a heading
        // with nothing after it.
        QVERIFY(!f->find<QWidget>(QStringLiteral("registrationModules_7001")));
        QCOMPARE(f->labelText(QStringLiteral("registrationModules_7002")), QStringLiteral("旧版限定模块：仓库、采购、工作动态"));
        QCOMPARE(f->labelText(QStringLiteral("registrationRoles_7009")), QStringLiteral("角色：PILOT、班长"));
        QCOMPARE(f->labelText(QStringLiteral("registrationModules_7009")), QStringLiteral("旧版限定模块：SPACE"));
        QCOMPARE(RegistrationApprovalPage::jobLevelLabel(QStringLiteral("BOARD")), QStringLiteral("BOARD"));
        QCOMPARE(RegistrationApprovalPage::jobLevelLabel(QStringLiteral("SENIOR_MANAGEMENT")), QStringLiteral("中高层"));
        // The first read already asks for pending registrations only, so the filter is applied by
        // the request.
        QCOMPARE(f->backend.requests("GET", QStringLiteral("/api/v1/admin/registration-applications")).first().query,
                 QStringLiteral("status=PENDING"));
    }

    // The expected bodies are literal text, so the order of the members and of the codes counts,
    // not just their values.
    void approve_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("untickThenRetick");
        QTest::addColumn<QStringList>("untick");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no modules") << QStringLiteral("7001") << QStringList() << QStringList()
                                    << QByteArray(R"({"applicationId":7001,"approved":true,"approvedRoleCodes":["MAINTENANCE_WORKER"],"approvedModuleCodes":[],"decisionReason":"核对无误"})");
        // The boxes start as WAREHOUSE, PROCUREMENT, WORKFEED. Unticking WAREHOUSE leaves the
        // other two and ticking it again appends it, which gives PROCUREMENT, WORKFEED, WAREHOUSE.
        QTest::newRow("retick goes last") << QStringLiteral("7002") << QStringList{QStringLiteral("WAREHOUSE")} << QStringList()
                                          << QByteArray(R"({"applicationId":7002,"approved":true,"approvedRoleCodes":["WAREHOUSE_KEEPER","SUPERVISOR"],"approvedModuleCodes":["PROCUREMENT","WORKFEED","WAREHOUSE"],"decisionReason":"核对无误"})");
        // Modules are optional for an approval: with every box unticked the decision still goes
        // out, with an empty array and all the roles.
        QTest::newRow("every module unticked") << QStringLiteral("7002") << QStringList()
                                               << QStringList{QStringLiteral("WAREHOUSE"), QStringLiteral("PROCUREMENT"), QStringLiteral("WORKFEED")}
                                               << QByteArray(R"({"applicationId":7002,"approved":true,"approvedRoleCodes":["WAREHOUSE_KEEPER","SUPERVISOR"],"approvedModuleCodes":[],"decisionReason":"核对无误"})");
        // The duplicate role is dropped, so LOGISTICS_WORKER appears once in the decision.
        QTest::newRow("role asked twice") << QStringLiteral("7003") << QStringList() << QStringList()
                                          << QByteArray(R"({"applicationId":7003,"approved":true,"approvedRoleCodes":["LOGISTICS_WORKER"],"approvedModuleCodes":["LOGISTICS"],"decisionReason":"核对无误"})");
    }
    // Opens the dialog for one sample, changes the module ticks as the row says, confirms, and
    // compares the one decision the backend stored.
    void approve()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, untickThenRetick);
        QFETCH(QStringList, untick);
        QFETCH(QByteArray, expected);
        QVERIFY(openPage());
        const int before = reads();
        openDialog(QStringLiteral("registrationApprove_") + id);
        for (const QString &m : untickThenRetick) {
            auto *box = f->find<QCheckBox>(QStringLiteral("registrationModule_") + m);
            // Requested modules are ticked when the dialog opens, so two clicks are an untick
            // followed by a tick.
            QVERIFY(box && box->isChecked());
            box->click();
            box->click();
        }
        for (const QString &m : untick) {
            auto *box = f->find<QCheckBox>(QStringLiteral("registrationModule_") + m);
            QVERIFY(box);
            box->click();
        }
        // The spaces around the note must not reach the backend: decisionReason is expected
        // without them.
        f->find<QPlainTextEdit>(QStringLiteral("registrationNote"))->setPlainText(QStringLiteral("  核对无误 "));
        f->click(QStringLiteral("registrationConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("账号已开通并生成权限"));
        QCOMPARE(accounts->registrationDecisions.size(), 1);
        QCOMPARE(QString::fromStdString(accounts->registrationDecisions[0].dump()), QString::fromUtf8(expected));
        // One more read follows the decision, and the decided registration then disappears from
        // the list.
        QTRY_COMPARE(reads(), before + 1);
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("registration_") + id));
    }

    void approvalNeedsRolesReturnNeedsReason()
    {
        // Asks for a module but for no role, the one combination here that cannot be approved.
        accounts->registrations.push_back(Json::parse(
            R"({"id": 7010, "displayName": "无角色", "employeeNo": "E10", "phoneNumber": "1", "organizationName": "O",
                "jobLevelCode": "FRONTLINE", "requestedRoleCodes": [], "requestedModuleCodes": ["EQUIPMENT"], "reason": "r"})"));
        QVERIFY(openPage());
        openDialog(QStringLiteral("registrationApprove_7010"));
        QAbstractButton *confirm = f->button(QStringLiteral("registrationConfirm"));
        QVERIFY(confirm && !confirm->isEnabled());
        // A note does not make up for the missing roles, so the button stays disabled.
        f->find<QPlainTextEdit>(QStringLiteral("registrationNote"))->setPlainText(QStringLiteral("note"));
        QVERIFY(!confirm->isEnabled());
        f->click(QStringLiteral("registrationCancel"));
        // The second dialog has the same object name, so the first must have gone before
        // openDialog() waits for it.
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("registrationDialog")));

        openDialog(QStringLiteral("registrationReturn_7010"));
        // Fetched again, because the earlier pointer belongs to the closed dialog.
        confirm = f->button(QStringLiteral("registrationConfirm"));
        // A return offers no module boxes, yet the stored decision below still carries the
        // requested EQUIPMENT, with approved set to false.
        QVERIFY(!f->find<QWidget>(QStringLiteral("registrationModule_EQUIPMENT")));
        QVERIFY(!confirm->isEnabled());
        auto *note = f->find<QPlainTextEdit>(QStringLiteral("registrationNote"));
        note->setPlainText(QStringLiteral("  "));
        QVERIFY(!confirm->isEnabled());
        note->setPlainText(QStringLiteral(" 工号与花名册不符 "));
        QVERIFY(confirm->isEnabled());
        f->click(QStringLiteral("registrationConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("注册申请已退回"));
        QCOMPARE(accounts->registrationDecisions.size(), 1);
        QCOMPARE(QString::fromStdString(accounts->registrationDecisions[0].dump()),
                 QStringLiteral(R"({"applicationId":7010,"approved":false,"approvedRoleCodes":[],"approvedModuleCodes":["EQUIPMENT"],"decisionReason":"工号与花名册不符"})"));
    }

    void selfRegistrationIsListedAndFailuresShow()
    {
        // Must equal the verificationCode in the body below.
        f->settings.setRegistrationCode(QStringLiteral("111111"));
        Json body = Json::parse(R"({"displayName": "Esi Quaye", "employeeNo": "G8001", "emailAddress": "esi@x.invalid",
            "phoneNumber": "+233 55 000 8001", "verificationCode": "111111", "password": "0123456789", "companyId": 1,
            "orgUnitId": 11, "jobLevelCode": "FRONTLINE", "workforceOrigin": "LOCAL", "requestedRoleCodes": ["DATA_CLERK"],
            "requestedModuleCodes": [], "reason": "数据录入"})");
        // Waits for the registration to finish before the page opens, so that the first read
        // already contains it.
        test::awaitTask(f->client->postPublicJson(QStringLiteral("/api/v1/registration/applications"), body));
        RegistrationApprovalPage *page = openPage();
        QVERIFY(page && page->applications());
        QVERIFY(f->find<QWidget>(QStringLiteral("registration_9000")));
        QCOMPARE(f->labelText(QStringLiteral("registrationRoles_9000")), QStringLiteral("角色：数据员"));
        // A refused decision keeps the list.
        f->backend.injectFault(QStringLiteral("/api/v1/admin/registration-applications/decision"),
                               TestFault::status(409, Json{{"message", "该申请已被其他管理员处理"}}));
        const int before = reads();
        openDialog(QStringLiteral("registrationApprove_9000"));
        // No note is entered: unlike a return, an approval can be confirmed without one.
        f->click(QStringLiteral("registrationConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("该申请已被其他管理员处理"));
        // A refused decision triggers no new read, and the card stays where it was.
        QCOMPARE(reads(), before);
        QVERIFY(f->find<QWidget>(QStringLiteral("registration_9000")));
        f->goOffline();
        QTest::keyClick(page, Qt::Key_F5);
        QTRY_VERIFY(page->loadError().has_value());
        QVERIFY(f->find<QWidget>(QStringLiteral("registrationError")));
    }
};

// Supplies main() with the application object that widgets need. The moc include has to follow the
// class because Q_OBJECT is used in a source file.
QTEST_MAIN(TestRegistrationApprovalPage)
#include "tst_registration_approval_page.moc"
