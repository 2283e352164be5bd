// Permission applications and their approval: module chips from what is not yet granted, the
// selection across filters, the checks in order, the body in tick order, the decision dialog's
// titles and messages by stage, the required return reason and one's own application.
#include "features/auth/admin/admin_fixture.h"

#include "features/auth/permission_application_approval_page.h"
#include "features/auth/permission_application_page.h"
#include "support/test_backend_accounts.h"
#include "widgets/prompt_dialog.h"
#include "widgets/chip.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Drives the application page and the approval page through their widgets against a test backend,
// then checks both what is shown and which requests the backend recorded. init() gives each run a
// new fixture with three accounts. A test seeds extra records or faults first, then signs in and
// opens a page through openApplications() or openApprovals(), because the list is read as the page
// opens. Widgets are found by object name, often a prefix followed by a permission code, a module
// code or an application id.
class TestPermissionApplications : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;
    // Built from the backend and auth of f, so f has to exist first. cleanup() releases f before
    // this one, whereas implicit destruction would go the other way round, since members are
    // destroyed in reverse order of declaration.
    std::unique_ptr<TestBackendAccounts> accounts;

    // Waits until the page has either a list or an error, so a failed load also returns the page
    // and the caller checks which one it got. Null means that neither arrived within the guard
    // time. It returns a pointer instead of using QVERIFY, which needs a void function.
    PermissionApplicationPage *openApplications()
    {
        auto *page = f->open(new PermissionApplicationPage(f->client.get()));
        return QTest::qWaitFor([page] { return page->applications().has_value() || page->errorText().has_value(); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
    }
    // Works like openApplications(), except that this page reports a failed first read through
    // loadError().
    PermissionApplicationApprovalPage *openApprovals()
    {
        auto *page = f->open(new PermissionApplicationApprovalPage(f->client.get()));
        return QTest::qWaitFor([page] { return page->applications().has_value() || page->loadError().has_value(); }, ::tavik::testing::kHangGuardMs) ? page
                                                                                                                     : nullptr;
    }
    // Lists the module codes of the chips now in the window, in the order findChildren() meets
    // them. The prefix "moduleChip_" has 11 characters, so mid(11) turns "moduleChip_REPORT" into
    // "REPORT".
    QStringList chipNames() const
    {
        QStringList out;
        for (Chip *c : f->window->findChildren<Chip *>()) {
            if (c->objectName().startsWith(QLatin1String("moduleChip_"))) out.append(c->objectName().mid(11));
        }
        return out;
    }
    // Toggles the box, so a second call with the same code unticks it again.
    void tick(const QString &code)
    {
        QCheckBox *box = nullptr;
        // The lookup is repeated on each poll and assigns box inside the condition, so the click
        // goes to the widget that ended the wait.
        QVERIFY(QTest::qWaitFor([&] { return (box = f->find<QCheckBox>(QStringLiteral("permissionBox_") + code)) != nullptr; }, ::tavik::testing::kHangGuardMs));
        box->click();
    }
    // Sends a real mouse click, because the chip is looked up as a plain QWidget, which has no
    // click().
    void chip(const QString &module)
    {
        QWidget *c = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (c = f->find<QWidget>(QStringLiteral("moduleChip_") + module)) != nullptr; }, ::tavik::testing::kHangGuardMs));
        QTest::mouseClick(c, Qt::LeftButton);
    }
    // Gives an empty string when the button does not exist, so that a QTRY_COMPARE on it keeps
    // polling and then fails on the text instead of dereferencing null.
    QString submitText() const
    {
        auto *b = f->button(QStringLiteral("applicationSubmit"));
        return b ? b->text() : QString();
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so no application or
    // recorded request carries over from one row to the next.
    void init()
    {
        f = std::make_unique<AdminFixture>();
        accounts = std::make_unique<TestBackendAccounts>(f->backend, f->auth);
        // Holds both equipment permissions: that module gets no chip.
        f->account(90, QStringLiteral("ap90"), {QStringLiteral("equipment.archive.view"), QStringLiteral("equipment.archive.edit"),
                                                QStringLiteral("warehouse.stock.export")});
        // Holds the first-stage permission and nothing else. The decisions rows use it for
        // applications in PENDING_MANAGER.
        f->account(91, QStringLiteral("boss91"), {QStringLiteral("approval.center.approve")});
        // The final approver gives only what it holds itself: the key the applications ask for.
        f->account(92, QStringLiteral("pm92"), {QStringLiteral("system.permission.manage"), QStringLiteral("warehouse.order.approve")});
    }
    // Qt Test also runs this after a failed test, so the next run starts without the old fixture.
    void cleanup()
    {
        f.reset();
        accounts.reset();
    }

    // Follows one application from the first tick to the cleared form. The steps build on each
    // other: the order of the ticks made here is the order expected in the request body.
    void chipsAndSelectionAcrossFilters()
    {
        f->signInAs(QStringLiteral("ap90"));
        PermissionApplicationPage *page = openApplications();
        QVERIFY(page);
        // WAREHOUSE stays although the account holds warehouse.stock.export, because
        // warehouse.order.approve is still not granted. modules() holds real modules only, while
        // the chip row puts ALL in front of them.
        QCOMPARE(page->modules(), (QStringList{QStringLiteral("WAREHOUSE"), QStringLiteral("PROCUREMENT"), QStringLiteral("REPORT")}));
        QCOMPARE(chipNames(), (QStringList{QStringLiteral("ALL"), QStringLiteral("WAREHOUSE"), QStringLiteral("PROCUREMENT"),
                                           QStringLiteral("REPORT")}));
        QVERIFY(!f->find<QWidget>(QStringLiteral("permissionTile_equipment.archive.view")));
        QVERIFY(!f->find<QWidget>(QStringLiteral("permissionTile_warehouse.stock.export")));
        QVERIFY(f->find<QWidget>(QStringLiteral("permissionSensitive_warehouse.order.approve")));
        // Ticked under ALL and then hidden by the PROCUREMENT filter. The selection has to keep
        // it, so the button counts 1 hidden code plus 2 visible ones, which makes 3.
        tick(QStringLiteral("report.data.final"));
        chip(QStringLiteral("PROCUREMENT"));
        QTRY_COMPARE(page->moduleFilter(), QStringLiteral("PROCUREMENT"));
        QVERIFY(!f->find<QWidget>(QStringLiteral("permissionTile_report.data.final")));
        tick(QStringLiteral("procurement.order.transfer"));
        tick(QStringLiteral("procurement.order.view_all"));
        QTRY_COMPARE(submitText(), QStringLiteral("提交 3 项权限申请"));
        chip(QStringLiteral("ALL"));
        QTRY_COMPARE(page->moduleFilter(), QStringLiteral("ALL"));
        // Looked up again after the filter change, to show that a tile which left the view comes
        // back with its tick.
        auto *kept = f->find<QCheckBox>(QStringLiteral("permissionBox_report.data.final"));
        QVERIFY(kept && kept->isChecked());
        // Unticking removes; ticking again puts the code last.
        tick(QStringLiteral("report.data.final"));
        tick(QStringLiteral("report.data.final"));
        // The ticks so far gave report.data.final, transfer, view_all. Unticking the first leaves
        // transfer, view_all, and ticking it again appends it, so it moves from first to last.
        QTRY_COMPARE(page->selection(), (QStringList{QStringLiteral("procurement.order.transfer"),
                                                     QStringLiteral("procurement.order.view_all"), QStringLiteral("report.data.final")}));

        auto *scope = f->find<QComboBox>(QStringLiteral("applicationScope"));
        QVERIFY(scope);
        QCOMPARE(scope->currentData().toString(), QStringLiteral("SELF"));
        // The choice is made by the visible text, while the page works with the item data. The
        // body below therefore carries WORKSHOP and not the label.
        QVERIFY(f->choose(scope, QStringLiteral("本车间")));
        auto *reason = f->find<QPlainTextEdit>(QStringLiteral("applicationReason"));
        QVERIFY(reason);
        // The spaces at both ends are there to be trimmed: the expected body holds the reason
        // without them.
        reason->setPlainText(QStringLiteral("  临时负责采购  "));
        f->click(QStringLiteral("applicationSubmit"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("权限申请已提交，将先由上级审核，再由权限管理员复核"));
        const QList<TestRequest> posts = f->backend.requests("POST", QStringLiteral("/api/v1/permission-applications"));
        QCOMPARE(posts.size(), 1);
        const Json expected{{"permissionCodes", Json::array({"procurement.order.transfer", "procurement.order.view_all", "report.data.final"})},
                            {"requestedDataScopeType", "WORKSHOP"},
                            {"reason", "临时负责采购"}};
        // Comparing the dumped text checks the order of the permission codes as well as their
        // values, and a mismatch prints both bodies.
        QCOMPARE(QString::fromStdString(posts[0].json().dump()), QString::fromStdString(expected.dump()));
        // After a successful submit the page's own list holds the new application. The ticks and
        // the reason are cleared, but the chosen scope stays at WORKSHOP instead of going back to
        // SELF.
        QTRY_VERIFY(page->applications() && page->applications()->size() == 1);
        QVERIFY(page->selection().isEmpty());
        QCOMPARE(page->requestedScope(), QStringLiteral("WORKSHOP"));
        QCOMPARE(reason->toPlainText(), QString());
        QTRY_COMPARE(submitText(), QStringLiteral("提交 0 项权限申请"));
    }

    // The first row breaks both rules at once and expects the message about permissions, which
    // fixes the order of the checks. The last row shows that a reason made only of spaces counts
    // as missing.
    void checksInOrder_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing ticked, no reason") << false << QString() << QStringLiteral("请至少选择一项需要申请的权限");
        QTest::newRow("nothing ticked, a reason") << false << QStringLiteral("原因") << QStringLiteral("请至少选择一项需要申请的权限");
        QTest::newRow("ticked, spaces only") << true << QStringLiteral("   ") << QStringLiteral("请填写申请原因，说明为什么需要这些权限");
    }
    void checksInOrder()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        f->signInAs(QStringLiteral("ap90"));
        PermissionApplicationPage *page = openApplications();
        QVERIFY(page);
        if (ticked) tick(QStringLiteral("warehouse.order.approve"));
        f->find<QPlainTextEdit>(QStringLiteral("applicationReason"))->setPlainText(reason);
        f->click(QStringLiteral("applicationSubmit"));
        QTRY_COMPARE(f->labelText(QStringLiteral("applicationError")), message);
        // Both checks happen before anything is sent, so the backend must not have seen a single
        // POST.
        QCOMPARE(f->backend.count("POST", QStringLiteral("/api/v1/permission-applications")), 0);
    }

    // Covers the page when no permission is left to ask for, followed by the static label
    // functions, which need no page.
    void everythingGrantedAndStatuses()
    {
        f->account(93, QStringLiteral("all93"), {});
        QStringList all;
        // Takes the codes from the backend's own offer instead of a fixed list, so the account
        // still holds everything when the offer grows.
        for (const Json &p : accounts->offeredPermissions) all.append(QString::fromStdString(p["code"]));
        f->account(94, QStringLiteral("all94"), all);
        accounts->addApplication(94, QStringLiteral("REJECTED"), {QStringLiteral("report.data.final")}, QStringLiteral("无退回原因"));
        f->signInAs(QStringLiteral("all94"));
        PermissionApplicationPage *page = openApplications();
        QVERIFY(page);
        QVERIFY(f->find<QWidget>(QStringLiteral("applicationNothingLeft")));
        // With every permission granted no module has anything left, and only the ALL chip
        // remains.
        QCOMPARE(chipNames(), QStringList{QStringLiteral("ALL")});
        QVERIFY(f->find<QWidget>(QStringLiteral("myApplication")));
        // The application is REJECTED but shows no return reason, so the line for it must be
        // absent and not empty.
        QVERIFY(!f->find<QWidget>(QStringLiteral("applicationReturnReason")));

        // WITHDRAWN stands for a status without a label: the code itself comes back. actionLabel()
        // treats ARCHIVE below in the same way.
        const QList<QPair<QString, QString>> labels{{QStringLiteral("PENDING_MANAGER"), QStringLiteral("等待上级审核")},
                                                    {QStringLiteral("PENDING_ADMIN"), QStringLiteral("等待权限复核")},
                                                    {QStringLiteral("APPROVED"), QStringLiteral("已通过")},
                                                    {QStringLiteral("REJECTED"), QStringLiteral("已退回")},
                                                    {QStringLiteral("WITHDRAWN"), QStringLiteral("WITHDRAWN")}};
        for (const auto &[status, label] : labels) QCOMPARE(PermissionApplicationPage::statusLabel(status), label);
        QCOMPARE(PermissionApplicationPage::actionLabel(QStringLiteral("ACCEPT")), QStringLiteral("接单"));
        QCOMPARE(PermissionApplicationPage::actionLabel(QStringLiteral("ARCHIVE")), QStringLiteral("ARCHIVE"));
    }

    void firstLoadFailure()
    {
        f->signInAs(QStringLiteral("ap90"));
        // Has to be in place before the page opens, since the first read starts then. The test
        // relies on the fault not hitting the later read after F5.
        f->backend.injectFault(QStringLiteral("/api/v1/permission-applications/mine"),
                               TestFault::status(500, Json{{"message", "服务暂不可用"}}));
        PermissionApplicationPage *page = openApplications();
        QVERIFY(page && page->errorText());
        QVERIFY(f->find<QWidget>(QStringLiteral("applicationErrorCard")));
        // A failed first load shows the error card together with the progress widget, and no form.
        // F5 then reads again, and a success brings the form and clears the error.
        QVERIFY(f->find<QWidget>(QStringLiteral("adminProgress")));
        QVERIFY(!f->find<QWidget>(QStringLiteral("applicationForm")));
        QTest::keyClick(page, Qt::Key_F5);
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("applicationForm")));
        QVERIFY(!page->errorText());
    }

    // SELF is preselected when the backend offers it, as the first test shows. Without it the page
    // takes the first scope offered, here TEAM, and the combo box must agree with
    // requestedScope().
    void scopeWithoutSelf()
    {
        accounts->dataScopes = Json::array({Json{{"code", "TEAM"}, {"name", "本班组"}}, Json{{"code", "SITE"}, {"name", "本厂区"}}});
        f->signInAs(QStringLiteral("ap90"));
        PermissionApplicationPage *page = openApplications();
        QVERIFY(page);
        QCOMPARE(page->requestedScope(), QStringLiteral("TEAM"));
        auto *scope = f->find<QComboBox>(QStringLiteral("applicationScope"));
        QVERIFY(scope && scope->currentData().toString() == QStringLiteral("TEAM"));
    }

    // Two stages times two outcomes. Approval has its own title and message at each stage, while a
    // return reads the same at both and always ends in REJECTED.
    void decisions_data()
    {
        QTest::addColumn<QString>("approver");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        QTest::newRow("first stage approved") << QStringLiteral("boss91") << QStringLiteral("PENDING_MANAGER") << true
                                              << QStringLiteral("上级审核通过") << QStringLiteral("上级审核已通过，等待权限管理员复核")
                                              << QStringLiteral("PENDING_ADMIN");
        QTest::newRow("first stage returned") << QStringLiteral("boss91") << QStringLiteral("PENDING_MANAGER") << false
                                              << QStringLiteral("退回权限申请") << QStringLiteral("权限申请已退回") << QStringLiteral("REJECTED");
        QTest::newRow("final approved") << QStringLiteral("pm92") << QStringLiteral("PENDING_ADMIN") << true
                                        << QStringLiteral("最终批准额外权限") << QStringLiteral("权限已批准并自动生效") << QStringLiteral("APPROVED");
        QTest::newRow("final returned") << QStringLiteral("pm92") << QStringLiteral("PENDING_ADMIN") << false
                                        << QStringLiteral("退回权限申请") << QStringLiteral("权限申请已退回") << QStringLiteral("REJECTED");
    }
    // Runs one decision from the card to the stored status. The approver in the row has to fit the
    // stage, otherwise the list would not hold the single application expected below.
    void decisions()
    {
        QFETCH(QString, approver);
        QFETCH(QString, status);
        QFETCH(bool, approve);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, after);
        const qint64 id = accounts->addApplication(90, status, {QStringLiteral("warehouse.order.approve")}, QStringLiteral("代审"))["id"];
        f->signInAs(approver);
        PermissionApplicationApprovalPage *page = openApprovals();
        QVERIFY(page && page->applications() && page->applications()->size() == 1);
        const bool finalStage = status == QStringLiteral("PENDING_ADMIN");
        QCOMPARE(f->button(QStringLiteral("approvalApprove_%1").arg(id))->text(), finalStage ? QStringLiteral("最终批准") : QStringLiteral("初审通过"));
        QCOMPARE(f->labelText(QStringLiteral("approvalTitle_%1").arg(id)), QStringLiteral("测试 ap90 · ap90"));
        // Counted after the page has loaded, so that the check near the end sees only the read
        // caused by the decision.
        const int reads = f->backend.count("GET", QStringLiteral("/api/v1/admin/permission-applications/actionable"));
        f->click(QStringLiteral("%1_%2").arg(approve ? QStringLiteral("approvalApprove") : QStringLiteral("approvalReturn")).arg(id));
        QVERIFY(QTest::qWaitFor([this] { return f->find<QWidget>(QStringLiteral("decisionDialog")) != nullptr; }, ::tavik::testing::kHangGuardMs));
        // Waits for the title separately from the dialog itself. The cast skips plain labels, and
        // the comparison uses source() of the Text widget, not the text() it inherits from QLabel.
        QVERIFY(QTest::qWaitFor([&] {
            for (auto *l : f->find<QWidget>(QStringLiteral("decisionDialog"))->findChildren<QLabel *>()) {
                if (auto *t = qobject_cast<Text *>(l); t && t->source() == title) return true;
            }
            return false;
        }, ::tavik::testing::kHangGuardMs));
        auto *note = f->find<QPlainTextEdit>(QStringLiteral("decisionNote"));
        QVERIFY(note);
        QAbstractButton *confirm = f->button(QStringLiteral("decisionConfirm"));
        QCOMPARE(confirm->isEnabled(), approve); // an empty note: approval may, a return may not
        if (!approve) {
            // Spaces alone do not make a reason, so the button stays disabled until the note has
            // real content.
            note->setPlainText(QStringLiteral("   "));
            QVERIFY(!confirm->isEnabled());
            note->setPlainText(QStringLiteral(" 范围过大 "));
        }
        f->click(QStringLiteral("decisionConfirm"));
        QTRY_COMPARE(f->snackText(), message);
        const QList<TestRequest> posts =
            f->backend.requests("POST", QStringLiteral("/api/v1/admin/permission-applications/%1/decision").arg(id));
        QCOMPARE(posts.size(), 1);
        // An approval without a note still sends comment as an empty string. The reason of a
        // return is trimmed from " 范围过大 " to "范围过大".
        QCOMPARE(posts[0].json().dump(), (Json{{"approved", approve}, {"comment", approve ? "" : "范围过大"}}).dump());
        // The page reads the list exactly once more after a decision, so the count goes from reads
        // to reads + 1.
        QTRY_COMPARE(f->backend.count("GET", QStringLiteral("/api/v1/admin/permission-applications/actionable")), reads + 1);
        // back() is the application added above, since each row starts with new accounts and adds
        // only one.
        QCOMPARE(QString::fromStdString(accounts->applications.back()["status"]), after);
    }

    // Either member identifies the applicant; the employee number may be absent.
    void ownApplicationHasNoButtons_data()
    {
        // There is no row without both members, because nothing would then tell whose application
        // it is.
        QTest::addColumn<bool>("withId");
        QTest::addColumn<bool>("withEmployeeNo");
        QTest::newRow("id and employee number") << true << true;
        QTest::newRow("id without employee number") << true << false;
        QTest::newRow("employee number without id") << false << true;
    }
    void ownApplicationHasNoButtons()
    {
        QFETCH(bool, withId);
        QFETCH(bool, withEmployeeNo);
        Json &ownRecord = accounts->addApplication(92, QStringLiteral("PENDING_ADMIN"), {QStringLiteral("report.data.final")},
                                                   QStringLiteral("自己的"));
        // Copied out before the next addApplication(). The records are found again by id further
        // down, so the test does not depend on these references surviving another insertion.
        const qint64 own = ownRecord["id"];
        Json &otherRecord = accounts->addApplication(90, QStringLiteral("PENDING_ADMIN"), {QStringLiteral("report.data.final")},
                                                     QStringLiteral("别人的"));
        const qint64 other = otherRecord["id"];
        // Both records lose the same members. Any difference between the two cards therefore comes
        // from the member that is left, not from one record being incomplete.
        for (const qint64 id : {own, other}) {
            for (Json &a : accounts->applications) {
                if (a["id"] != id) continue;
                if (!withEmployeeNo) a.erase("employeeNo");
                if (!withId) a.erase("applicantId");
            }
        }
        f->signInAs(QStringLiteral("pm92"));
        QVERIFY(openApprovals());
        // One's own application is still listed, with a marker in place of the two buttons. The
        // other person's card is the counterpart: it has the approve button and no marker.
        QVERIFY(f->find<QWidget>(QStringLiteral("approval_%1").arg(own)));
        QVERIFY(f->find<QWidget>(QStringLiteral("approvalOwn_%1").arg(own)));
        QVERIFY(!f->button(QStringLiteral("approvalApprove_%1").arg(own)));
        QVERIFY(!f->button(QStringLiteral("approvalReturn_%1").arg(own)));
        QVERIFY(f->button(QStringLiteral("approvalApprove_%1").arg(other)));
        QVERIFY(!f->find<QWidget>(QStringLiteral("approvalOwn_%1").arg(other)));
    }

    // Keeps two states apart: a list that was read and is empty, and a list that could not be
    // read. After the failed reload the error replaces the empty notice.
    void emptyAndFailedApprovalList()
    {
        f->signInAs(QStringLiteral("boss91"));
        PermissionApplicationApprovalPage *page = openApprovals();
        QVERIFY(page && page->applications() && page->applications()->isEmpty());
        QVERIFY(f->find<QWidget>(QStringLiteral("approvalEmpty")));
        f->goOffline();
        QTest::keyClick(page, Qt::Key_F5);
        QTRY_VERIFY(page->loadError().has_value());
        QVERIFY(f->find<QWidget>(QStringLiteral("approvalError")));
        QVERIFY(!f->find<QWidget>(QStringLiteral("approvalEmpty")));
    }
};

// The class with Q_OBJECT sits in this source file, so the generated moc file has to be included
// after it.
QTEST_MAIN(TestPermissionApplications)
#include "tst_permission_applications.moc"
