// The maintenance order detail against the test backend: transitions, posts and pending posts,
// likes and comments, withdrawal, the materials sheet and load failures.
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "maintenance_fixture.h"
#include "widgets/bottom_sheet.h"
#include "widgets/ops_section_header.h"

#include <QLabel>

#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Shown when a transition is stored instead of sent. Posts have a wording of their own, so this
// one does not fit them.
const QString kOffline = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");

// Opens the detail page of one sample order as soon as it is built, so a test starts with the page
// loaded. The base signs in first; the order and the page both depend on that.
struct Detail : MaintenanceFixture {
    Detail(qint64 orderId, const QString &employeeNo = QStringLiteral("maint01"),
           const QString &password = QStringLiteral("dev-password-2"))
        : MaintenanceFixture(employeeNo, password)
    {
        open(order(orderId));
    }
    // Can be called again after another account has signed in; page and pushed then refer to the
    // new page. The page is given only the address of the picker, which stays a member here so
    // that tests can change what the next pick answers.
    void open(const MaintenanceOrderSummary &o)
    {
        page = push(new MaintenanceOrderDetailPage(o, session.get(), client.get()));
        page->setImagePicker(&picker);
        if (!QTest::qWaitFor([this] { return page && !page->isLoading(); }, Wait)) qFatal("the order did not load");
    }
    // Drops the stored rows without sending them, so the backend never sees those requests. Used
    // between the stages of a test, so that an earlier row cannot show up in later checks.
    void clearQueue()
    {
        for (const SyncQueueEntry &row : rows()) test::awaitTask(client->offlineStore().remove(row.id));
    }
    // Null when the page offers no next step, which several tests assert. Ask again after each
    // change, since the button is replaced when the content is rebuilt.
    QPushButton *action() const { return shownOne<QPushButton>(QStringLiteral("orderActionButton")); }
    // Gives an empty text when the header or its subtitle is missing, so a comparison fails with a
    // readable difference instead of a crash.
    QString header() const
    {
        auto *h = shownOne<OpsSectionHeader>(QStringLiteral("postsHeader"));
        return h && h->subtitleLabel() ? h->subtitleLabel()->text() : QString();
    }
    // The text may sit in a label of that name or in a container of that name with labels inside.
    // Labels come first in the result, then one joined text for each container, so the order need
    // not match the screen when both kinds occur.
    QStringList texts(const QString &name) const
    {
        QStringList out;
        for (QLabel *l : shown<QLabel>(name)) out.append(l->text());
        for (QWidget *w : shown<QWidget>(name)) {
            // A QLabel is a QWidget too, so the second search finds the labels again; without this
            // skip each of them would be listed twice.
            if (qobject_cast<QLabel *>(w)) continue;
            QString joined;
            for (QLabel *part : w->findChildren<QLabel *>()) joined += part->text();
            out.append(joined);
        }
        return out;
    }
    // A failed check in here marks the test as failed but leaves only this helper, and the calling
    // test runs on.
    void writePost(const QString &text)
    {
        auto *field = shownOne<QPlainTextEdit>(QStringLiteral("postTextField"));
        QVERIFY(field);
        field->setPlainText(text);
    }

    FakePicker picker;
    QPointer<MaintenanceOrderDetailPage> page;
};

} // namespace

// The sample orders are picked by state: 3000 is open, 3001 assigned to maint01, 3003 in progress
// and 3006 cancelled. Each test has a backend of its own, so one may move an order on without
// disturbing the others.
class TestMaintenanceOrderDetailPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Messages stay for ten minutes, so an old one would still be there at the next step. Tests
    // call clearSnack() before an action whose message must be shown to be new.
    void init() { SnackBar::defaultDurationMs = 600000; }

    // The answer replaces the order; offline the state stays; a refusal shows its message.
    void transitions()
    {
        Detail d(3001); // ASSIGNED to maint01
        QVERIFY(d.action());
        QCOMPARE(d.action()->text(), QStringLiteral("接受派单"));
        QTest::mouseClick(d.action(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.page->order().status, QStringLiteral("ACCEPTED"), Wait);
        QCOMPARE(d.snack(), QStringLiteral("已接受工单"));
        // The status changes before the button does: the page rebuilds its content in a later
        // event, so the next label and its enabled state are waited for.
        QTRY_VERIFY(d.action() && d.action()->text() == QStringLiteral("开始维修") && d.action()->isEnabled());
        // One click must give exactly one request, and the transition is named by the path alone,
        // with no body.
        QCOMPARE(d.backend.count("POST", QStringLiteral("/api/v1/maintenance-orders/3001/accept")), 1);
        QVERIFY(d.backend.requests("POST", QStringLiteral("/api/v1/maintenance-orders/3001/accept")).first().body.isEmpty());

        // The backend moved on meanwhile: its refusal is shown and the order stays.
        Json moved = *d.maintenance.order(3001);
        // Changes the order behind the page's back. The page still believes ACCEPTED and offers to
        // start, which the backend no longer allows from IN_PROGRESS.
        moved["status"] = "IN_PROGRESS";
        d.maintenance.putOrder(moved);
        d.clearSnack();
        QTest::mouseClick(d.action(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("工单当前状态不允许此操作"), Wait);
        QCOMPARE(d.page->order().status, QStringLiteral("ACCEPTED"));
        // Puts the backend back in step with the page; otherwise the start stored below would be
        // refused on replay as well.
        moved["status"] = "ACCEPTED";
        d.maintenance.putOrder(moved);

        // Offline: stored; the old state stays, the transition shows as waiting and no second
        // transition is offered until the row is sent.
        d.backend.stop();
        d.clearSnack();
        QTest::mouseClick(d.action(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), kOffline, Wait);
        QTRY_VERIFY(!d.page->isBusy());
        QCOMPARE(d.page->order().status, QStringLiteral("ACCEPTED"));
        // The waiting transition goes by the last part of its path, here start, and it comes from
        // the stored row. The order's own status is not guessed ahead while offline.
        QCOMPARE(d.page->queuedTransition(), QStringLiteral("start"));
        QTRY_VERIFY(!d.action() && d.shownOne(QStringLiteral("orderQueuedAction")));
        const QList<SyncQueueEntry> rows = d.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().path, QStringLiteral("/api/v1/maintenance-orders/3001/start"));

        // Sent: the order is read again and its next step offered.
        QVERIFY(d.backend.resume());
        test::awaitTask(d.client->syncPending(true));
        QCOMPARE(d.rows().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(d.page->queuedTransition().isEmpty(), Wait);
        // The replay takes place outside the page, so the new status reaches it only through
        // another read of the order.
        QTRY_COMPARE_WITH_TIMEOUT(d.page->order().status, QStringLiteral("IN_PROGRESS"), Wait);
        QTRY_VERIFY(d.action() && !d.shownOne(QStringLiteral("orderQueuedAction")));
        // The start refused earlier is in the journal too, so last() is needed to reach the
        // replayed one.
        QVERIFY(d.backend.requests("POST", QStringLiteral("/api/v1/maintenance-orders/3001/start")).last().body.isEmpty());
    }

    // While a transition waits in the queue, neither editing nor withdrawing the order is
    // offered; once the row is sent they are again.
    void queuedTransitionHidesTheOrderMenu()
    {
        Detail d(3001, QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        Json mine = *d.maintenance.order(3001);
        // Accepting is offered to the assignee and the menu to the administrator. Making them one
        // person brings both onto the page, so the test can show the menu leaving because of the
        // queue.
        mine["assigneeId"] = 1; // ASSIGNED to the administrator
        d.maintenance.putOrder(mine);
        d.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!d.page->isLoading() && d.page->order().assigneeId == 1, Wait);
        // Both are seen first; without this, the later check for a missing menu could pass because
        // it was never there.
        QTRY_VERIFY(d.action() && d.shownOne(QStringLiteral("orderMenuButton")));

        d.backend.stop();
        QTest::mouseClick(d.action(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.page->queuedTransition(), QStringLiteral("accept"), Wait);
        QTRY_VERIFY(d.shownOne(QStringLiteral("orderQueuedAction")) && !d.shownOne(QStringLiteral("orderMenuButton")));
        // Read again: the queued row keeps the menu away.
        d.page->reload();
        // The backend is still stopped, so the reload brings no new state. Finishing it must not
        // bring the menu back while the row is unsent.
        QTRY_VERIFY_WITH_TIMEOUT(!d.page->isLoading(), Wait);
        QVERIFY(!d.shownOne(QStringLiteral("orderMenuButton")));

        QVERIFY(d.backend.resume());
        test::awaitTask(d.client->syncPending(true));
        QCOMPARE(d.rows().size(), 0);
        // Two things have to happen before the menu returns: the row leaves the queue, and the
        // order is read again with its new status.
        QTRY_VERIFY_WITH_TIMEOUT(d.page->queuedTransition().isEmpty() && d.page->order().status == QLatin1String("ACCEPTED"), Wait);
        QTRY_VERIFY(d.shownOne(QStringLiteral("orderMenuButton")));
    }

    void postOnlineOfflineAndRefused()
    {
        Detail d(3003); // IN_PROGRESS, maint01 assigned
        const int before = int(d.page->order().updates.size());
        QVERIFY(d.shownOne(QStringLiteral("postComposer")));
        // An empty post is refused on the spot, before any request or row exists, so the message
        // can be compared without waiting.
        QTest::mouseClick(d.shownOne<QPushButton>(QStringLiteral("postUpdateButton")), Qt::LeftButton);
        QCOMPARE(d.snack(), QStringLiteral("请填写维修动态内容"));
        QCOMPARE(d.rows().size(), 0);

        d.writePost(QStringLiteral("  更换轴承完成  "));
        QTest::mouseClick(d.shownOne<QPushButton>(QStringLiteral("postUpdateButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("维修动态发布成功"), Wait);
        // The message can come before the posting state has ended, so the order and the text field
        // are read only after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(!d.page->isPosting(), Wait);
        QCOMPARE(d.page->order().updates.size(), before + 1);
        // The typed blanks around the text are gone by the time the post comes back.
        QCOMPARE(d.page->order().updates.last().content, QStringLiteral("更换轴承完成"));
        QVERIFY(d.shownOne<QPlainTextEdit>(QStringLiteral("postTextField"))->toPlainText().isEmpty());

        // Offline: a pending card, counted in the header.
        d.backend.stop();
        d.writePost(QStringLiteral("等待备件"));
        QTest::mouseClick(d.shownOne<QPushButton>(QStringLiteral("postUpdateButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("动态和照片已保存在手机，联网后自动补传"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!d.page->isPosting(), Wait);
        QCOMPARE(d.page->pendingUpdates().size(), 1);
        QCOMPARE(d.texts(QStringLiteral("pendingState")), QStringList{QStringLiteral("等待联网同步")});
        QCOMPARE(d.texts(QStringLiteral("pendingContent")), QStringList{QStringLiteral("等待备件")});
        // The header counts the post just published and the one still waiting. With three posts at
        // the start it reads five.
        QCOMPARE(d.header(), QStringLiteral("%1 条 · 可点赞评论").arg(before + 2));
        QVERIFY(d.backend.resume());
        // The waiting post is dropped, not sent, so that the list of pending cards at the end
        // holds only the refused one.
        d.clearQueue();

        // Refused by the backend: the row's own error, never the stored text.
        d.backend.injectFault(QStringLiteral("/api/v1/maintenance-orders/3003/updates"),
                              TestFault::status(400, Json{{"message", "工单已锁定"}}));
        // The 400 leaves the post as a failed card carrying the backend's message, and the snack
        // bar shows the same sentence. Without it the user would have no sign that the text never
        // arrived.
        d.writePost(QStringLiteral("第三条"));
        QTest::mouseClick(d.shownOne<QPushButton>(QStringLiteral("postUpdateButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("同步失败 · 工单已锁定"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!d.page->isPosting(), Wait);
        QCOMPARE(d.texts(QStringLiteral("pendingState")), QStringList{QStringLiteral("同步失败 · 工单已锁定")});
    }

    // 6 photos held give a pick limit of 3; whatever comes back, 9 stay at most.
    void photoLimit()
    {
        Detail d(3003);
        QStringList files;
        for (int i = 0; i < 8; ++i) {
            const QString path = d.supportDir.filePath(QStringLiteral("p%1.jpg").arg(i));
            // Real image files are written, so the page has something it can open. They lie in the
            // fixture's own directory.
            QImage(4, 4, QImage::Format_RGB32).save(path);
            files.append(path);
        }
        d.picker.files = files.mid(0, 6);
        auto *menu = d.shownOne<QToolButton>(QStringLiteral("postPhotoMenuButton"));
        QVERIFY(menu && menu->menu());
        QAction *pick = menu->menu()->findChild<QAction *>(QStringLiteral("pickPhotosAction"));
        QVERIFY(pick);
        // Triggering the action directly avoids opening the menu, which would otherwise have to be
        // found and closed again. The fake picker answers with all its files and only records the
        // limit, so it is the page that has to keep to it.
        pick->trigger();
        QTRY_COMPARE(d.page->pickedPhotos().size(), 6);
        QCOMPARE(menu->text(), QStringLiteral("照片 6/9"));
        // Five files, p3 to p7, come back although only three were asked for, as a picker that
        // ignores its limit would do.
        d.picker.files = files.mid(3, 5);
        pick->trigger();
        QTRY_COMPARE(d.page->pickedPhotos().size(), 9);
        // The limit is what is left of nine: 9 - 0 for the first pick and 9 - 6 = 3 for the
        // second.
        QCOMPARE(d.picker.limits, (QList<int>{9, 3}));
        // The surplus is cut from the end, so p3, p4 and p5 stay and p6 and p7 go. The three are
        // already among the first six, which shows that duplicates are kept and count towards the
        // nine.
        QCOMPARE(d.page->pickedPhotos().mid(6), files.mid(3, 3));
        QVERIFY(!menu->isEnabled());
        // A removed photo leaves the strip and frees the menu.
        QTRY_COMPARE(d.shown<QToolButton>(QStringLiteral("removePickedPhoto")).size(), 9);
        QTest::mouseClick(d.shown<QToolButton>(QStringLiteral("removePickedPhoto")).first(), Qt::LeftButton);
        QTRY_COMPARE(d.page->pickedPhotos().size(), 8);
        QVERIFY(menu->isEnabled());
    }

    // A cancelled order offers only likes and comments.
    void cancelledOrderLikesAndComments()
    {
        Detail d(3006, QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        Json o = *d.maintenance.order(3006);
        // Borrows the posts of another order, so that the cancelled one has something to like and
        // comment on.
        o["updates"] = d.maintenance.order(3003)->at("updates");
        d.maintenance.putOrder(o);
        d.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!d.page->isLoading() && !d.page->order().updates.isEmpty(), Wait);
        QVERIFY(d.shownOne(QStringLiteral("withdrawnBanner")));
        QCOMPARE(d.texts(QStringLiteral("withdrawnBy")), QStringList{QStringLiteral("已撤销 · 系统管理员")});
        QVERIFY(!d.action());
        QVERIFY(!d.shownOne(QStringLiteral("postComposer")));
        QVERIFY(!d.shownOne(QStringLiteral("orderMaterialsButton")));
        QVERIFY(!d.shownOne(QStringLiteral("orderMenuButton")));

        const MaintenanceUpdateSummary first = d.page->order().updates.first();
        // Found again for every click, because each answer rebuilds the posts and deletes the old
        // button.
        auto likeButton = [&d] { return d.shown<QPushButton>(QStringLiteral("postLikeButton")).first(); };
        QTest::mouseClick(likeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(d.page->order().updates.first().likedByCurrentUser, Wait);
        QCOMPARE(d.page->order().updates.first().likeCount, first.likeCount + 1);
        QCOMPARE(likeButton()->text(), QStringLiteral("赞 %1").arg(first.likeCount + 1));
        // The same button takes the like back, so the count must end where it began.
        QTest::mouseClick(likeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!d.page->order().updates.first().likedByCurrentUser, Wait);
        QCOMPARE(d.page->order().updates.first().likeCount, first.likeCount);

        // An empty comment sends nothing; a written one comes back in the order.
        const QString commentsPath = QStringLiteral("/api/v1/maintenance-orders/updates/%1/comments").arg(first.id);
        // The path names the update and not the order. This first comment is only blanks: the
        // dialog closes as usual but nothing is sent, which the count of one request at the end
        // confirms.
        QTest::mouseClick(d.shown<QPushButton>(QStringLiteral("postCommentButton")).first(), Qt::LeftButton);
        QTRY_VERIFY(d.find<QDialog>(QStringLiteral("commentDialog")));
        d.find<QPlainTextEdit>(QStringLiteral("commentField"))->setPlainText(QStringLiteral("   "));
        QTest::mouseClick(d.find<QPushButton>(QStringLiteral("commentSend")), Qt::LeftButton);
        QTRY_VERIFY(!d.find<QDialog>(QStringLiteral("commentDialog")));
        QTest::mouseClick(d.shown<QPushButton>(QStringLiteral("postCommentButton")).first(), Qt::LeftButton);
        QTRY_VERIFY(d.find<QDialog>(QStringLiteral("commentDialog")));
        d.find<QPlainTextEdit>(QStringLiteral("commentField"))->setPlainText(QStringLiteral(" 收到 "));
        QTest::mouseClick(d.find<QPushButton>(QStringLiteral("commentSend")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.page->order().updates.first().comments.size(), first.comments.size() + 1, Wait);
        QCOMPARE(d.page->order().updates.first().comments.last().content, QStringLiteral("收到"));
        const QList<TestRequest> sent = d.backend.requests("POST", commentsPath);
        QCOMPARE(sent.size(), 1);
        // Comparing the whole body proves both that the blanks were trimmed and that no other
        // field goes along.
        QVERIFY(sent.first().json() == (Json{{"content", "收到"}}));
    }

    void withdrawal()
    {
        Detail d(3000, QStringLiteral("admin"), QStringLiteral("dev-password-1")); // OPEN
        QVERIFY(!d.action()); // claimed in the hall only
        auto *menu = d.shownOne<QToolButton>(QStringLiteral("orderMenuButton"));
        QVERIFY(menu && menu->menu());
        // trigger() runs its handlers before it returns, so the dialog has to open without a
        // nested event loop; otherwise this line would wait for a click that only comes later.
        menu->menu()->findChild<QAction *>(QStringLiteral("withdrawOrderAction"))->trigger();
        QTRY_VERIFY(d.find<QDialog>(QStringLiteral("withdrawOrderDialog")));
        d.find<QPlainTextEdit>(QStringLiteral("withdrawReasonField"))->setPlainText(QStringLiteral(" 重复发布 "));
        QTest::mouseClick(d.find<QPushButton>(QStringLiteral("withdrawConfirmButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.page->order().status, QStringLiteral("CANCELLED"), Wait);
        QCOMPARE(d.snack(), QStringLiteral("工单已撤回并留档"));
        const QList<TestRequest> withdrawals =
            d.backend.requests("POST", QStringLiteral("/api/v1/maintenance-orders/3000/withdraw"));
        QCOMPARE(withdrawals.size(), 1);
        // The reason is trimmed and is the only field of the body.
        QVERIFY(withdrawals.first().json() == (Json{{"reason", "重复发布"}}));
        // Withdrawing keeps the order on the page as a record: the banner appears and the menu
        // goes, since nothing is left to edit or withdraw.
        QTRY_VERIFY(d.shownOne(QStringLiteral("withdrawnBanner")));
        QVERIFY(!d.shownOne(QStringLiteral("orderMenuButton")));
    }

    // Related materials open the warehouse form for a maintenance issue.
    void materialsSheet()
    {
        Detail d(3003);
        Json o = *d.maintenance.order(3003);
        // This equipment has related materials in the sample data, which the sheet needs. The
        // reload is waited for because the button works from the order the page currently holds.
        o["equipmentId"] = 1024;
        d.maintenance.putOrder(o);
        d.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!d.page->isLoading() && d.page->order().equipmentId == 1024, Wait);
        QTest::mouseClick(d.shownOne<QPushButton>(QStringLiteral("orderMaterialsButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(d.find<QPushButton>(QStringLiteral("materialsNextButton")), Wait);
        auto *next = d.find<QPushButton>(QStringLiteral("materialsNextButton"));
        // With nothing ticked there is no next step; one tick enables the button and puts the
        // count into its label.
        QVERIFY(!next->isEnabled());
        const QList<QCheckBox *> boxes = d.navigator.window()->findChildren<QCheckBox *>(QStringLiteral("materialCheck"));
        QVERIFY(!boxes.isEmpty());
        boxes.first()->setChecked(true);
        QVERIFY(next->isEnabled());
        QCOMPARE(next->text(), QStringLiteral("下一步（1 项）→"));
        QTest::mouseClick(next, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WarehouseOrderFormPage *>(d.navigator.currentPage()), Wait);
        auto *form = qobject_cast<WarehouseOrderFormPage *>(d.navigator.currentPage());
        QCOMPARE(form->orderType(), QStringLiteral("MAINTENANCE_ISSUE"));

        // No related materials: a message and nothing opened.
        d.navigator.pop();
        // Back on the order page, the same order now points at equipment without related
        // materials.
        o["equipmentId"] = 999999;
        d.maintenance.putOrder(o);
        d.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!d.page->isLoading() && d.page->order().equipmentId == 999999, Wait);
        QTest::mouseClick(d.shownOne<QPushButton>(QStringLiteral("orderMaterialsButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("该设备暂无关联物料，请先在设备详情添加关联备件"), Wait);
    }

    // The worker takes a claimed order to confirmation; an administrator confirms it.
    void repairRoad()
    {
        Detail d(3000); // OPEN: claimed in the hall, not here
        QVERIFY(!d.action());
        // Claimed through the client and not the page, because this page offers no claim. The page
        // knows nothing of it until it is reloaded.
        const Json claimed = test::awaitTask(d.client->postJson(QStringLiteral("/api/v1/maintenance-orders/3000/claim")));
        QVERIFY(claimed["status"] == "ACCEPTED");
        d.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(d.action() && d.action()->text() == QStringLiteral("开始维修"), Wait);
        QTest::mouseClick(d.action(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(d.action() && d.action()->text() == QStringLiteral("提交完工"), Wait);
        // The label was waited for before this click, so it lands on the completion step and not
        // on the old start button.
        QTest::mouseClick(d.action(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.page->order().status, QStringLiteral("WAITING_CONFIRMATION"), Wait);
        QCOMPARE(d.snack(), QStringLiteral("已提交完工，等待发布人验收"));
        QVERIFY(!d.action()); // the worker does not confirm
        // The worker's page is closed before the account changes. The next one is opened only
        // after the second sign-in, so it is built for the administrator.
        d.navigator.pop();

        QVERIFY(d.ApiTestFixture::signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
        const Json mine = test::awaitTask(d.client->getJson(QStringLiteral("/api/v1/maintenance-orders/mine")));
        bool listed = false;
        // An earlier hit is kept while the rest of the list is scanned. The order must appear
        // among the administrator's own, because confirming it is now their task.
        for (const Json &o : mine) listed = listed || o["id"] == 3000;
        QVERIFY(listed);
        // The order is taken from the backend again, so the page starts with the state the worker
        // left it in.
        d.open(d.order(3000));
        QTRY_VERIFY_WITH_TIMEOUT(d.action() && d.action()->text() == QStringLiteral("确认验收完成"), Wait);
        QTest::mouseClick(d.action(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.page->order().status, QStringLiteral("COMPLETED"), Wait);
        QCOMPARE(d.snack(), QStringLiteral("工单已验收完成"));
    }

    // A failed load shows its text and keeps what was shown.
    void failedLoadKeepsTheOrder()
    {
        Detail d(3002);
        d.backend.injectFault(QStringLiteral("/api/v1/maintenance-orders/3002"),
                              TestFault::status(404, Json{{"message", "工单不存在或无权查看"}}));
        d.page->reload();
        // The error and the end of loading are waited for together. A failure here leaves the
        // test, so the next line can read the optional without a check.
        QTRY_VERIFY_WITH_TIMEOUT(d.page->error().has_value() && !d.page->isLoading(), Wait);
        QCOMPARE(*d.page->error(), QStringLiteral("工单不存在或无权查看"));
        QVERIFY(d.shownOne(QStringLiteral("orderErrorBanner")));
        // The failed reload must not clear the page: number and title still come from the first
        // load, with the banner shown alongside them.
        QCOMPARE(d.page->order().id, 3002);
        QCOMPARE(d.page->order().title, QStringLiteral("2#球磨机衬板更换"));
    }
};

QTEST_MAIN(TestMaintenanceOrderDetailPage)
#include "tst_maintenance_order_detail_page.moc"
