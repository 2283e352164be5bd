// The report detail page against the test backend: the workflow bar by status and rights, the
// action dialogs and bodies, reopening in place or as a new page, queued and refused actions,
// the snapshot sheet, a cached report offline, and a report taken from draft to locked.
#include "reports_fixture.h"

#include "widgets/bottom_sheet.h"
#include "widgets/ops_card.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Works the report page through its visible buttons and compares the requests sent with the status
// shown afterwards. open() waits for a report or an error, act() confirms a dialog and waits for
// the action to finish, and typeReturnReason() handles the one action that asks for text. The rule
// of status and rights is tested apart, on the static offeredActions(). Addresses are built here:
// the default tail gives the action address, "/reopen" the one for reopening, and an empty tail
// the report itself.
QString actionPath(qint64 id, const char *tail = "/action")
{
    return QStringLiteral("/api/v1/reports/instances/") + QString::number(id) + QString::fromLatin1(tail);
}

} // namespace

// Tests pick the account by its rights: "checker" reviews, returns, approves and reopens but may
// not submit; "clerk" refreshes and submits drafts but may not reopen; "viewer" reads.
class TestReportDetailPage : public QObject {
    Q_OBJECT

    std::unique_ptr<ReportsFixture> f;
    // The page the helpers act on. A test that opens another report must point this at the new
    // page before it calls act().
    ReportDetailPage *page = nullptr;

    void open(const QString &account, qint64 id)
    {
        f->signIn(account);
        page = f->openDetail(id);
        // Either outcome ends the wait, so a test that needs the report still has to check that it
        // did not get an error.
        QTRY_VERIFY(page->detail().has_value() || page->error().has_value());
    }
    // Texts from left to right. A missing bar gives an empty list, just like a bar without
    // buttons; tests that care about the bar itself look for reportActions.
    QStringList barButtons() const
    {
        QStringList out;
        QWidget *bar = f->find(QStringLiteral("reportActions"));
        if (!bar) return out;
        QList<QPushButton *> buttons = bar->findChildren<QPushButton *>();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        for (QPushButton *b : buttons) out.append(b->text());
        return out;
    }
    // Presses an action button and confirms its dialog.
    void act(const QString &code)
    {
        // Watches the current page, so the page has to survive the action. Reopening under a new
        // id destroys it, and that test presses the buttons itself.
        QSignalSpy done(page, &ReportDetailPage::actionFinished);
        f->click(QStringLiteral("reportAction") + code);
        QTRY_VERIFY(f->button(QStringLiteral("reportActionConfirmYes")));
        f->click(QStringLiteral("reportActionConfirmYes"));
        // A refused or queued action finishes as well, so returning from here does not mean the
        // backend accepted it; the caller checks the status or the message.
        QTRY_COMPARE(done.count(), 1);
    }
    // Returns right after OK without waiting for the action, because a blank reason starts none
    // and there would be nothing to wait for.
    void typeReturnReason(const QString &reason)
    {
        f->click(QStringLiteral("reportActionRETURN"));
        QTRY_VERIFY(f->find(QStringLiteral("reportReturnReason")));
        auto *edit = f->find<QPlainTextEdit>(QStringLiteral("reportReturnReason"));
        edit->setPlainText(reason);
        f->click(QStringLiteral("reportReturnOk"));
    }

private Q_SLOTS:
    void init() { f = std::make_unique<ReportsFixture>(); }
    void cleanup()
    {
        f.reset();
        page = nullptr;
    }

    void workflowTable_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("granted");
        // The codes are compared as a list, so their order counts too: "REFRESH" has to come
        // before "SUBMIT".
        QTest::addColumn<QStringList>("offered");
        const QString generate = QStringLiteral("report.center.generate"), submit = QStringLiteral("report.center.submit"),
                      review = QStringLiteral("report.center.review"), giveBack = QStringLiteral("report.center.return"),
                      approve = QStringLiteral("report.center.approve"), reopen = QStringLiteral("report.center.reopen");
        const QStringList all{generate, submit, review, giveBack, approve, reopen};
        QTest::newRow("draft, all") << "DRAFT" << all << QStringList{"REFRESH", "SUBMIT"};
        // Each code depends on a right of its own: with the submit right alone, the refresh
        // disappears from the same draft.
        QTest::newRow("draft, submit only") << "DRAFT" << QStringList{submit} << QStringList{"SUBMIT"};
        QTest::newRow("returned, all") << "RETURNED" << all << QStringList{"REFRESH", "SUBMIT"};
        QTest::newRow("submitted, all") << "SUBMITTED" << all << QStringList{"REVIEW", "RETURN"};
        QTest::newRow("submitted, return only") << "SUBMITTED" << QStringList{giveBack} << QStringList{"RETURN"};
        QTest::newRow("reviewed, all") << "REVIEWED" << all << QStringList{"APPROVE", "RETURN"};
        // The review right has done its part once a report is reviewed; what follows needs the
        // approve or the return right.
        QTest::newRow("reviewed, review only") << "REVIEWED" << QStringList{review} << QStringList{};
        QTest::newRow("locked, all") << "LOCKED" << all << QStringList{"REOPEN"};
        QTest::newRow("locked, no reopen") << "LOCKED" << QStringList{generate, submit, review, giveBack, approve}
                                           << QStringList{};
        // This is a display text and not a status code, so it matches no status and offers nothing
        // even with all rights. The next row shows that the comparison respects case.
        QTest::newRow("unknown status") << "草稿" << all << QStringList{};
        QTest::newRow("lower-case code") << "draft" << all << QStringList{};
    }
    void workflowTable()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, granted);
        QFETCH(QStringList, offered);
        QStringList codes;
        // The rule takes the rights as a function, so the table can grant any combination without
        // signing in or building a page.
        for (const ReportDetailPage::Action &a :
             ReportDetailPage::offeredActions(status, [&granted](const QString &key) { return granted.contains(key); }))
            codes.append(a.code);
        QCOMPARE(codes, offered);
    }

    void headAndBarAsShown()
    {
        const qint64 submitted = f->reports.addReport(1, QStringLiteral("SUBMITTED"));
        open(QStringLiteral("checker"), submitted);
        QCOMPARE(f->shown(QStringLiteral("reportHeaderStatus")), QStringLiteral("待复核"));
        QCOMPARE(f->shown(QStringLiteral("reportHeaderLine")), QStringLiteral("生成人：数据员 王芳 · 全部业务 · 完整度 100%"));
        QCOMPARE(f->shown(QStringLiteral("reportPeople")), QStringLiteral("生成：数据员 王芳  ·  提交：班组长 赵磊"));
        // The line about a corrected report appears only on a correction, and this sample is none.
        QVERIFY(!f->find(QStringLiteral("reportCorrects")));
        QCOMPARE(barButtons(), (QStringList{"复核通过", "退回"}));
        // The two buttons differ in colour as well: red for sending the report back, blue for
        // moving it forward.
        QCOMPARE(f->button(QStringLiteral("reportActionRETURN"))->property("actionColour").value<QColor>(), QColor("#C53939"));
        QCOMPARE(f->button(QStringLiteral("reportActionREVIEW"))->property("actionColour").value<QColor>(), QColor("#2479F2"));
        QCOMPARE(f->window->findChildren<QWidget *>(QStringLiteral("reportSnapshotGroup")).size(), 2);
    }

    void noBarWhereNothingIsOffered_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shownAs");
        QTest::newRow("locked without reopen") << "LOCKED" << "已审批锁定";
        // A code the page does not know is labelled like a draft, yet it gets none of a draft's
        // actions.
        QTest::newRow("unknown status") << "ARCHIVED" << "草稿";
    }
    void noBarWhereNothingIsOffered()
    {
        QFETCH(QString, status);
        QFETCH(QString, shownAs);
        open(QStringLiteral("clerk"), f->reports.addReport(1, status));
        QVERIFY(page->detail().has_value());
        QCOMPARE(f->shown(QStringLiteral("reportHeaderStatus")), shownAs);
        QVERIFY(!f->find(QStringLiteral("reportActions")));
    }

    void blankReturnReasonSendsNothing()
    {
        const qint64 id = f->reports.addReport(1, QStringLiteral("SUBMITTED"));
        open(QStringLiteral("checker"), id);
        // Spaces and a line break alone count as no reason: the dialog closes, but no request and
        // no message follow.
        typeReturnReason(QStringLiteral("   \n "));
        QTRY_VERIFY(!f->find(QStringLiteral("reportReturnDialog")));
        QVERIFY(!page->isBusy());
        QCOMPARE(f->count("POST", actionPath(id)), 0);
        QCOMPARE(f->snackText(), QString());
        // Cancelling sends nothing either.
        f->click(QStringLiteral("reportActionRETURN"));
        QTRY_VERIFY(f->find(QStringLiteral("reportReturnCancel")));
        f->click(QStringLiteral("reportReturnCancel"));
        QTRY_VERIFY(!f->find(QStringLiteral("reportReturnDialog")));
        QCOMPARE(f->count("POST", actionPath(id)), 0);
    }

    void returnAndApproveBodies()
    {
        const qint64 submitted = f->reports.addReport(1, QStringLiteral("SUBMITTED"));
        open(QStringLiteral("checker"), submitted);
        // Connected before the dialog is filled in, since typeReturnReason() does not wait and the
        // reply could arrive before a later spy.
        QSignalSpy done(page, &ReportDetailPage::actionFinished);
        typeReturnReason(QStringLiteral("  夜班数据缺失 "));
        QTRY_COMPARE(done.count(), 1);
        // The whole body text is compared, so the order of the keys matters, and the blanks around
        // the typed reason must be gone.
        QCOMPARE(f->sent("POST", actionPath(submitted)).last().bodyText(),
                 QStringLiteral(R"({"action":"RETURN","comment":"夜班数据缺失"})"));
        QCOMPARE(page->detail()->report().status(), QStringLiteral("RETURNED"));
        QCOMPARE(f->shown(QStringLiteral("reportReturnText")), QStringLiteral("退回原因：夜班数据缺失"));
        QVERIFY(!f->find(QStringLiteral("reportActions"))); // the checker may not submit

        const qint64 reviewed = f->reports.addReport(1, QStringLiteral("REVIEWED"));
        // Opened on top of the first report, so page now means the reviewed one, and the second
        // spy has to be made on it.
        page = f->openDetail(reviewed);
        QTRY_VERIFY(page->detail().has_value());
        f->click(QStringLiteral("reportActionAPPROVE"));
        QTRY_VERIFY(f->find(QStringLiteral("reportActionConfirm")));
        bool titled = false;
        for (QLabel *l : f->find(QStringLiteral("reportActionConfirm"))->findChildren<QLabel *>())
            titled = titled || ReportsFixture::shownText(l) == QStringLiteral("审批并锁定报表？");
        QVERIFY(titled);
        QSignalSpy approved(page, &ReportDetailPage::actionFinished);
        f->click(QStringLiteral("reportActionConfirmYes"));
        QTRY_COMPARE(approved.count(), 1);
        // An action without a reason still sends the comment key, with null as its value.
        QCOMPARE(f->sent("POST", actionPath(reviewed)).last().bodyText(), QStringLiteral(R"({"action":"APPROVE","comment":null})"));
        QCOMPARE(f->shown(QStringLiteral("reportHeaderStatus")), QStringLiteral("已审批锁定"));
        QCOMPARE(barButtons(), QStringList{"发起更正"});
    }

    void declinedConfirmationSendsNothing()
    {
        const qint64 id = f->reports.addReport(1, QStringLiteral("DRAFT"));
        open(QStringLiteral("clerk"), id);
        f->click(QStringLiteral("reportActionREFRESH"));
        QTRY_VERIFY(f->button(QStringLiteral("reportActionConfirmNo")));
        f->click(QStringLiteral("reportActionConfirmNo"));
        QTRY_VERIFY(!f->find(QStringLiteral("reportActionConfirm")));
        QCOMPARE(f->count("POST", actionPath(id)), 0);
    }

    void reopenWithTheSameIdUpdatesInPlace()
    {
        const qint64 id = f->reports.addReport(1, QStringLiteral("LOCKED"));
        // Copies the locked report and changes status and version but not the id. The unchanged id
        // is what keeps the page in place, in contrast to the next test.
        Json same = f->reports.detail(id);
        same["report"]["status"] = "DRAFT";
        same["report"]["version"] = 2;
        f->backend.injectFault(actionPath(id, "/reopen"), TestFault::respond(TestResponse::json(200, same)));
        open(QStringLiteral("checker"), id);
        // Turns null if the page is destroyed, so the check after the action shows that the same
        // object is still there and was not replaced by a similar one.
        QPointer<ReportDetailPage> before(page);
        act(QStringLiteral("REOPEN"));
        QVERIFY(before);
        QCOMPARE(f->navigator->currentPage(), page);
        QCOMPARE(page->detail()->report().version(), 2);
        // No body on a reopen.
        QVERIFY(f->sent("POST", actionPath(id, "/reopen")).last().body.isEmpty());
    }

    void reopenWithANewIdReplacesThePage()
    {
        const qint64 locked = f->reports.reportIds(1).first(); // the newest sample report is locked
        f->signIn(QStringLiteral("checker"));
        // Opened through the center rather than directly, so that there is a page underneath to go
        // back to at the end.
        ReportCenterPage *center = f->openCenter();
        QTRY_VERIFY(!center->isLoading());
        f->click(QStringLiteral("reportRow") + QString::number(locked));
        QTRY_VERIFY(qobject_cast<ReportDetailPage *>(f->navigator->currentPage()));
        page = qobject_cast<ReportDetailPage *>(f->navigator->currentPage());
        QTRY_VERIFY(page->detail().has_value());
        const int depth = f->navigator->depth();
        QPointer<ReportDetailPage> old(page);

        f->click(QStringLiteral("reportActionREOPEN"));
        QTRY_VERIFY(f->button(QStringLiteral("reportActionConfirmYes")));
        f->click(QStringLiteral("reportActionConfirmYes"));
        // The old page must really be destroyed, not merely covered by the correction.
        QTRY_VERIFY(old.isNull());
        auto *correction = qobject_cast<ReportDetailPage *>(f->navigator->currentPage());
        QVERIFY(correction);
        QCOMPARE(correction->reportId(), f->reports.reportIds(1).first());
        QVERIFY(correction->reportId() != locked);
        // The same depth means the correction took the place of the locked report: going back
        // leads to the center and not to the old version.
        QCOMPARE(f->navigator->depth(), depth);
        QTRY_VERIFY(correction->detail().has_value());
        QCOMPARE(f->shown(QStringLiteral("reportCorrects")),
                 QStringLiteral("本版本用于更正原报表 #") + QString::number(locked) + QStringLiteral("，原报表仍保留。"));

        // Back reaches the center, which reloads and lists the correction first.
        QSignalSpy reloaded(center, &ReportCenterPage::loadFinished);
        QVERIFY(f->navigator->pop());
        QCOMPARE(f->navigator->currentPage(), center);
        QTRY_COMPARE(reloaded.count(), 1);
        QCOMPARE(center->reports().first().id(), correction ? f->reports.reportIds(1).first() : 0);
    }

    void queuedAndRefusedActions()
    {
        const qint64 id = f->reports.addReport(1, QStringLiteral("DRAFT"));
        open(QStringLiteral("clerk"), id);

        // The backend's refusal is shown as its message; the page keeps its report.
        f->backend.injectFault(actionPath(id), TestFault::respond(TestResponse::error(409, QStringLiteral("报表当前状态不能执行该操作"))));
        act(QStringLiteral("REFRESH"));
        QCOMPARE(f->snackText(), QStringLiteral("报表当前状态不能执行该操作"));
        QCOMPARE(page->detail()->report().status(), QStringLiteral("DRAFT"));

        // Queued: the report stays, shows the action as waiting and offers nothing more, so no
        // second action can be queued behind it.
        f->backend.stop();
        act(QStringLiteral("SUBMIT"));
        QCOMPARE(f->snackText(), QStringLiteral("当前无网，操作已保存，联网后自动同步。"));
        QCOMPARE(page->detail()->report().status(), QStringLiteral("DRAFT"));
        QVERIFY(!page->isBusy());
        QCOMPARE(page->queuedAction(), QStringLiteral("SUBMIT"));
        // Waits for both at once: the notice has appeared and the bar is empty.
        QTRY_VERIFY(f->find(QStringLiteral("reportQueuedAction")) && barButtons().isEmpty());
        const QList<SyncQueueEntry> rows = f->rows();
        QCOMPARE(rows.size(), 1);
        // The queued row keeps the address of this report's action, which is where the sync sends
        // it later.
        QCOMPARE(rows.first().path, actionPath(id));

        // Sent: the report is read again and its next actions offered.
        QVERIFY(f->backend.resume());
        // Nothing is clicked after this. The page has to notice by itself that its queued action
        // was sent, and reads the report again.
        test::awaitTask(f->client->syncPending(true));
        QCOMPARE(f->rows().size(), 0);
        QTRY_COMPARE(page->detail()->report().status(), QStringLiteral("SUBMITTED"));
        QTRY_VERIFY(page->queuedAction().isEmpty() && !f->find(QStringLiteral("reportQueuedAction")));
    }

    void snapshotSheet()
    {
        const qint64 id = f->reports.addReport(1, QStringLiteral("LOCKED"));
        open(QStringLiteral("viewer"), id);
        f->click(QStringLiteral("reportSnapshotRowRECOVERY"));
        QTRY_VERIFY(f->find(QStringLiteral("reportSnapshotSheet")));
        QWidget *sheet = f->find(QStringLiteral("reportSnapshotSheet"));
        // The figure is computed, so the sheet counts 0 raw records and shows the formula. The
        // next metric is the opposite case: 6 records and no formula.
        QCOMPARE(f->shown(QStringLiteral("reportSnapshotLine")), QStringLiteral("报表快照值：88.42 % · 0 条原始记录"));
        QVERIFY(f->find(QStringLiteral("reportSnapshotFormula")));
        QCOMPARE(f->shown(QStringLiteral("reportSnapshotExpression")), QStringLiteral("CONCENTRATE_METAL / ORE_METAL * 100"));
        QVERIFY(f->find(QStringLiteral("reportSnapshotEmpty")));
        BottomSheet::of(sheet)->finish();
        // Both metrics use a sheet with the same object name, so the first must be gone, or the
        // next wait would be satisfied by the old one.
        QTRY_VERIFY(!f->find(QStringLiteral("reportSnapshotSheet")));

        f->click(QStringLiteral("reportSnapshotRowCONCENTRATE"));
        QTRY_VERIFY(f->find(QStringLiteral("reportSnapshotSheet")));
        QCOMPARE(f->shown(QStringLiteral("reportSnapshotLine")), QStringLiteral("报表快照值：86.24 t · 6 条原始记录"));
        QVERIFY(!f->find(QStringLiteral("reportSnapshotFormula")));
        // The number of rows has to agree with the 6 that the line above them announces.
        QCOMPARE(f->find(QStringLiteral("reportSnapshotSheet"))->findChildren<QWidget *>(QStringLiteral("reportSourceRow")).size(), 6);
        BottomSheet::of(f->find(QStringLiteral("reportSnapshotSheet")))->finish();
        QTRY_VERIFY(!f->find(QStringLiteral("reportSnapshotSheet")));

        // A metric without evidence in the detail: zero records and no formula box.
        Json bare = f->reports.detail(id);
        // Empties just the evidence. The value 88.42 % is still expected below, so it must come
        // from another part of the report.
        bare["metricDetails"] = Json::array();
        // The empty tail puts the fault on the read of the report itself, so the page opened next
        // receives the trimmed copy.
        f->backend.injectFault(actionPath(id, ""), TestFault::respond(TestResponse::json(200, bare)));
        page = f->openDetail(id);
        QTRY_VERIFY(page->detail().has_value());
        f->click(QStringLiteral("reportSnapshotRowRECOVERY"));
        QTRY_VERIFY(f->find(QStringLiteral("reportSnapshotSheet")));
        QCOMPARE(f->shown(QStringLiteral("reportSnapshotLine")), QStringLiteral("报表快照值：88.42 % · 0 条原始记录"));
        QVERIFY(!f->find(QStringLiteral("reportSnapshotFormula")));
    }

    void cachedReportOpensOffline()
    {
        const qint64 id = f->reports.addReport(1, QStringLiteral("SUBMITTED"));
        open(QStringLiteral("viewer"), id);
        // The first visit, made while the backend still answered, is what fills the cache; the
        // page is left before the backend stops.
        QVERIFY(f->navigator->pop());
        f->backend.stop();
        page = f->openDetail(id);
        QTRY_VERIFY(page->detail().has_value() || page->error().has_value());
        QVERIFY(page->detail().has_value());
        QCOMPARE(page->detail()->report().id(), id);

        // An id that was not opened before has no cached copy, so this page must end in an error.
        page = f->openDetail(id + 1000);
        QTRY_VERIFY(page->error().has_value());
        QCOMPARE(*page->error(), QStringLiteral("当前无网络，且本机还没有这部分缓存数据"));
        QCOMPARE(f->shown(QStringLiteral("reportDetailError")), *page->error());
        QVERIFY(!f->find(QStringLiteral("reportActions")));
    }

    void generatedReportGoesFromDraftToLocked()
    {
        f->signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        ReportCenterPage *center = f->openCenter();
        QTRY_VERIFY(!center->isLoading());
        f->click(QStringLiteral("reportGenerate"));
        QTRY_VERIFY(f->find(QStringLiteral("reportTemplateSheet")));
        // The daily period has two templates, so the choice sheet comes before the confirmation.
        f->click(QStringLiteral("reportTemplate2"));
        QTRY_VERIFY(f->button(QStringLiteral("reportGenerateConfirmYes")));
        f->click(QStringLiteral("reportGenerateConfirmYes"));
        QTRY_VERIFY(qobject_cast<ReportDetailPage *>(f->navigator->currentPage()));
        // act() works on this member, so it must point at the generated report before the loop
        // starts.
        page = qobject_cast<ReportDetailPage *>(f->navigator->currentPage());
        QTRY_VERIFY(page->detail().has_value());
        QCOMPARE(page->detail()->report().status(), QStringLiteral("DRAFT"));
        // The order is fixed by the workflow, since each button exists only in its own status:
        // SUBMIT needs DRAFT, REVIEW needs SUBMITTED and APPROVE needs REVIEWED. REFRESH comes
        // first because it is offered on a draft and must leave it one.
        for (const char *action : {"REFRESH", "SUBMIT", "REVIEW", "APPROVE"}) act(QString::fromLatin1(action));
        QCOMPARE(page->detail()->report().status(), QStringLiteral("LOCKED"));
        // One account took all four steps, so the same name appears four times. The sample in
        // headAndBarAsShown() stops after two, as steps not yet taken are left out.
        QCOMPARE(f->shown(QStringLiteral("reportPeople")),
                 QStringLiteral("生成：系统管理员  ·  提交：系统管理员  ·  复核：系统管理员  ·  审批：系统管理员"));
        QCOMPARE(barButtons(), QStringList{"发起更正"});
        // This message comes from the generation and is still the last one after four successful
        // actions.
        QVERIFY(f->snackText().startsWith(QStringLiteral("已生成 生产日报 v")));
    }
};

QTEST_MAIN(TestReportDetailPage)
#include "tst_report_detail_page.moc"
