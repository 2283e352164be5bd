// The task hall against the test backend: rights, the three lists, claims and load failures.
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/maintenance/task_hall_page.h"
#include "maintenance_fixture.h"
#include "support/widget_fixture_helpers.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Opens a TaskHallPage in a navigator and compares what it shows with the lists it holds and the
// requests the test backend has counted. Each test builds its own Hall, which copies two sample
// orders before the test changes any, and then calls open() to push the page and wait for its
// first load. Data meant for that first load has to be in the backend before open(), and `page` is
// null until then. Later changes reach the page through a claim, a reload or the closing of an
// order's page.
const QString kHallPath = QStringLiteral("/api/v1/maintenance-orders/task-hall");

// Signs in as maint01 unless told otherwise. Orders 3001 and 3003 must exist at construction, as
// both lookups are dereferenced at once; the copies then outlive clearOrders().
struct Hall : MaintenanceFixture {
    explicit Hall(const QString &employeeNo = QStringLiteral("maint01"),
                  const QString &password = QStringLiteral("dev-password-2"))
        : MaintenanceFixture(employeeNo, password), sample(*maintenance.order(3001)),
          samplePosts(maintenance.order(3003)->at("updates"))
    {
    }
    // A failed wait ends the whole run with qFatal, because a QVERIFY in a helper would only
    // return from the helper and let the test go on with a page that is not ready.
    void open()
    {
        page = push(new TaskHallPage(session.get(), client.get()));
        if (!QTest::qWaitFor([this] { return page && !page->isLoading(); }, Wait)) qFatal("the hall did not load");
    }
    // A missing header or subtitle gives an empty string, so the comparison fails with a readable
    // text instead of a null access.
    QString subtitle(const QString &header) const
    {
        auto *h = shownOne<OpsSectionHeader>(header);
        return h && h->subtitleLabel() ? h->subtitleLabel()->text() : QString();
    }
    // An order of site 1 in a given state, published by `publisher`.
    Json orderJson(qint64 id, const QString &status, qint64 publisher, std::optional<qint64> assignee = std::nullopt)
    {
        // Starting from a full sample keeps every field that is not set below. The posts are
        // emptied, so an order has likes and comments only where a test adds them.
        Json o = sample;
        o["id"] = id;
        o["orderNo"] = "MO-T-" + std::to_string(id);
        o["title"] = "工单 " + std::to_string(id);
        o["status"] = toStd(status);
        o["publisherId"] = publisher;
        o["assigneeId"] = assignee ? Json(*assignee) : Json(nullptr);
        o["assigneeName"] = assignee ? Json("维修工 张伟") : Json(nullptr);
        o["updates"] = Json::array();
        return o;
    }

    Json sample;
    // The posts of order 3003, given to one completed order so that its totals differ from those
    // of an order without posts.
    Json samplePosts;
    QPointer<TaskHallPage> page;
};

} // namespace

class TestTaskHallPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Ten minutes, far longer than any wait here, so a message is still on screen when a test gets
    // to read it.
    void init() { SnackBar::defaultDurationMs = 600000; }

    // The counts are filled into their sentences after the lookup, so the catalog's sentence is
    // found; a switch of language reads them again, with the word for one or several.
    void countsReadInTheDisplayLanguage()
    {
        Hall h;
        auto locale = installChineseLocale(std::make_shared<InMemorySecureStorage>());
        h.open();
        // Taken from the loaded lists rather than written as fixed numbers. `mine` may be zero, so
        // its header is checked only when there is something to count.
        const qsizetype hall = h.page->hallOrders().size();
        const qsizetype mine = h.page->myOrders().size();
        const qsizetype done = h.page->completedOrders().size();
        QVERIFY(hall > 0 && done > 0);
        // Looks the label up on each call, so no pointer is kept across a language switch.
        auto completed = [&h] { return h.shownOne<QLabel>(QStringLiteral("completedSubtitle"))->text(); };
        QCOMPARE(h.subtitle(QStringLiteral("hallHeader")), QStringLiteral("%1 个待接工单").arg(hall));
        QCOMPARE(completed(), QStringLiteral("%1 条已完成记录，可点赞和评论").arg(done));

        test::awaitTask(locale->setLanguage(QStringLiteral("en")));
        QTRY_COMPARE(h.subtitle(QStringLiteral("hallHeader")),
                     QStringLiteral("%1 awaiting acceptance").arg(hall));
        // English has its own sentence for exactly one: 1 gives "1 completed record", 2 gives "2
        // completed records".
        QCOMPARE(completed(), done == 1 ? QStringLiteral("1 completed record; like and comment")
                                        : QStringLiteral("%1 completed records; like and comment").arg(done));
        if (mine > 0)
            QCOMPARE(h.subtitle(QStringLiteral("mineHeader")), QStringLiteral("%1 in progress").arg(mine));

        test::awaitTask(locale->setLanguage(QStringLiteral("fr")));
        QTRY_COMPARE(h.subtitle(QStringLiteral("hallHeader")), QStringLiteral("%1 à accepter").arg(hall));
        // French uses the singular for 0 as well as 1, hence `<= 1` where English tests `== 1`.
        QCOMPARE(completed(),
                 done <= 1
                     ? QStringLiteral("%1 enregistrement terminé ; j’aime et commentaires").arg(done)
                     : QStringLiteral("%1 enregistrements terminés ; j’aime et commentaires").arg(done));
        if (mine > 0)
            QCOMPARE(h.subtitle(QStringLiteral("mineHeader")), QStringLiteral("%1 en cours").arg(mine));
        // The scope is global: the tests that follow compare Chinese texts without installing a
        // locale, so the French one must not stay behind.
        LocaleScope::install(nullptr);
    }

    void buttonsByPermission_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("worker");
        QTest::newRow("maintenance worker") << "maint01" << "dev-password-2" << true;
        QTest::newRow("viewer") << "viewer01" << "pw" << false;
    }
    void buttonsByPermission()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, worker);
        Hall h(user, password);
        h.open();
        // With an empty hall both button counts below would be 0 for either account and prove
        // nothing.
        QVERIFY(!h.page->hallOrders().isEmpty());
        QCOMPARE(h.shownOne<QLabel>(QStringLiteral("hallNoticeText"))->text(),
                 worker ? QStringLiteral("当前账号拥有维修接单权限，可自由接取任务大厅工单。")
                        : QStringLiteral("所有角色都可查看任务大厅，只有维修工可以接单。"));
        // Each hall order carries one of two buttons. With three orders a worker sees 3 claim and
        // 0 view buttons, a viewer 0 and 3.
        QCOMPARE(h.shown(QStringLiteral("claimButton")).size(), worker ? h.page->hallOrders().size() : 0);
        QCOMPARE(h.shown(QStringLiteral("viewOrderButton")).size(), worker ? 0 : h.page->hallOrders().size());
        QCOMPARE(bool(h.shownOne(QStringLiteral("automationButton"))), worker); // maint01 may view automation
        QVERIFY(h.shownOne(QStringLiteral("newOrderButton")));
    }

    void listsAndCounts()
    {
        Hall h;
        // Replaces the sample orders with a known set: seven in progress for account 2, one open
        // and two completed.
        h.maintenance.clearOrders();
        for (qint64 i = 0; i < 7; ++i) h.maintenance.putOrder(h.orderJson(5000 + i, QStringLiteral("IN_PROGRESS"), 1, 2));
        h.maintenance.putOrder(h.orderJson(5100, QStringLiteral("OPEN"), 1));
        Json done = h.orderJson(5200, QStringLiteral("COMPLETED"), 1, 2);
        // Only 5200 gets posts; 5201 keeps the empty list from orderJson().
        done["updates"] = h.samplePosts;
        h.maintenance.putOrder(done);
        h.maintenance.putOrder(h.orderJson(5201, QStringLiteral("COMPLETED"), 1, 2));
        h.open();
        QCOMPARE(h.subtitle(QStringLiteral("mineHeader")), QStringLiteral("7 个进行中"));
        // The section shows at most five cards, while its header still counts all seven orders.
        QCOMPARE(h.shown(QStringLiteral("mineOrderCard")).size(), 5);
        QCOMPARE(h.subtitle(QStringLiteral("hallHeader")), QStringLiteral("1 个待接工单"));
        QCOMPARE(h.shownOne<QLabel>(QStringLiteral("completedSubtitle"))->text(), QStringLiteral("2 条已完成记录，可点赞和评论"));
        QVERIFY(h.shown(QStringLiteral("completedOrderRow")).isEmpty()); // collapsed at first
        h.shownOne<QToolButton>(QStringLiteral("completedToggle"))->click();
        QTRY_COMPARE(h.shown(QStringLiteral("completedOrderRow")).size(), 2);
        qint64 likes = 0;
        qint64 comments = 0;
        // The expected total is summed over all posts of the first completed order, since a row
        // shows one number for the whole order and not one per post.
        for (const MaintenanceUpdateSummary &u : h.page->completedOrders().first().updates) {
            likes += u.likeCount;
            comments += u.comments.size();
        }
        QStringList likeTexts;
        for (QLabel *l : h.shown<QLabel>(QStringLiteral("completedLikes"))) likeTexts.append(l->text());
        // Rows follow the order of the list: the sum for 5200 first, then "0" for 5201.
        QCOMPARE(likeTexts, (QStringList{QString::number(likes), QStringLiteral("0")}));
        QCOMPARE(h.shown<QLabel>(QStringLiteral("completedComments")).last()->text(), QStringLiteral("0"));
        QCOMPARE(h.shown<QLabel>(QStringLiteral("completedPost")).size(), 1); // the order without posts shows none
        QVERIFY(comments > 0);
    }

    // Online: reload, then the claimed order opens; closing it reloads again.
    void claimOnline()
    {
        Hall h;
        h.open();
        QVERIFY(!h.page->hallOrders().isEmpty());
        // A copy, since the claim reloads the page and takes this order out of the list.
        const MaintenanceOrderSummary first = h.page->hallOrders().first();
        // The baseline for both reloads: one more read once the claim is through, two more once
        // the detail page is closed.
        const int reads = h.backend.count("GET", kHallPath);
        QTest::mouseClick(h.shown<QPushButton>(QStringLiteral("claimButton")).first(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MaintenanceOrderDetailPage *>(h.navigator.currentPage()), Wait);
        auto *detail = qobject_cast<MaintenanceOrderDetailPage *>(h.navigator.currentPage());
        QCOMPARE(detail->order().id, first.id);
        QCOMPARE(detail->order().status, QStringLiteral("ACCEPTED"));
        QCOMPARE(h.snack(), QStringLiteral("已接单：") + first.title);
        QCOMPARE(h.backend.count("GET", kHallPath), reads + 1);
        QVERIFY(h.page->claimingId()); // held until the detail closes
        for (const MaintenanceOrderSummary &o : h.page->hallOrders()) QVERIFY(o.id != first.id);
        h.navigator.pop();
        QTRY_VERIFY_WITH_TIMEOUT(!h.page->claimingId() && !h.page->isLoading(), Wait);
        QCOMPARE(h.backend.count("GET", kHallPath), reads + 2);
    }

    // An order opened from its card with the keys: once its page is closed and the hall read
    // again, the focus is on that order's card, not on the page or a card at the same place.
    void closingAnOrderGivesTheFocusBackToItsCard()
    {
        Hall h;
        h.open();
        QList<OpsCard *> cards = h.shown<OpsCard>(QStringLiteral("mineOrderCard"));
        QVERIFY(!cards.isEmpty());
        // The last card, so that with several cards a focus that merely falls on the first one
        // does not pass.
        OpsCard *card = cards.last();
        // The order is remembered by id because the reload may replace the card; `card` is not
        // touched after the page closes.
        const qint64 id = card->property("orderId").toLongLong();
        h.navigator.activateWindow();
        // Qt reports a focus widget only while one of the application's windows is active.
        QVERIFY(QTest::qWaitForWindowActive(&h.navigator));
        card->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), card);
        QTest::keyClick(card, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MaintenanceOrderDetailPage *>(h.navigator.currentPage()), Wait);
        QCOMPARE(qobject_cast<MaintenanceOrderDetailPage *>(h.navigator.currentPage())->order().id, id);
        const int loads = h.backend.count("GET", kHallPath);
        h.navigator.pop();
        // Loading alone is no proof, as isLoading() can still be false before the reload starts;
        // the higher read count shows that it took place.
        QTRY_VERIFY_WITH_TIMEOUT(h.backend.count("GET", kHallPath) > loads && !h.page->isLoading(), Wait);
        // Climbs from the focused widget to the nearest one with an order id, so focus on a button
        // inside the card counts too. No focus, or focus outside a card, gives -1.
        const auto orderOf = [](QWidget *w) {
            for (; w; w = w->parentWidget())
                if (w->property("orderId").isValid()) return w->property("orderId").toLongLong();
            return qint64(-1);
        };
        QTRY_COMPARE_WITH_TIMEOUT(orderOf(QApplication::focusWidget()), id, Wait);
        QVERIFY(QApplication::focusWidget()->isVisible());
    }

    // Offline: the card leaves the screen and nothing opens; a refusal keeps it.
    void claimOfflineAndRefused()
    {
        Hall h;
        h.open();
        QVERIFY(h.page->hallOrders().size() >= 1);
        const MaintenanceOrderSummary first = h.page->hallOrders().first();
        const qsizetype before = h.page->hallOrders().size();

        // Someone else was quicker: the backend's message, the card stays.
        Json taken = *h.maintenance.order(first.id);
        // Changed only in the backend: the page still lists the order as open, so the click sends
        // a claim that is refused.
        taken["status"] = "ACCEPTED";
        h.maintenance.putOrder(taken);
        QTest::mouseClick(h.shown<QPushButton>(QStringLiteral("claimButton")).first(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(h.snack(), QStringLiteral("该工单已被接取"), Wait);
        QTRY_VERIFY(!h.page->claimingId());
        QCOMPARE(h.page->hallOrders().size(), before);

        h.backend.stop();
        // The refused card is still the first one, so this click claims the same order again, now
        // without a backend.
        QTest::mouseClick(h.shown<QPushButton>(QStringLiteral("claimButton")).first(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(h.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        QTRY_VERIFY(!h.page->claimingId());
        QCOMPARE(h.page->hallOrders().size(), before - 1);
        QCOMPARE(h.shown(QStringLiteral("hallOrderCard")).size(), before - 1);
        QCOMPARE(h.navigator.currentPage(), h.page.data());
        // Just the offline claim is queued; the refused one left no row.
        QCOMPARE(h.rows().size(), 1);
        QCOMPARE(h.rows().first().path, QStringLiteral("/api/v1/maintenance-orders/%1/claim").arg(first.id));

        // Read again while the claim waits (a replay meanwhile is refused by a gateway): the
        // order stays out of the hall, so it is not claimed twice.
        h.backend.injectFault(QStringLiteral("/api/v1/maintenance-orders/%1/claim").arg(first.id), TestFault::html(502));
        QVERIFY(h.backend.resume());
        h.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!h.page->isLoading(), Wait);
        QCOMPARE(h.page->hallOrders().size(), before - 1);
        for (const MaintenanceOrderSummary &o : h.page->hallOrders()) QVERIFY(o.id != first.id);
    }

    void failedLoadKeepsTheCounts()
    {
        Hall h;
        h.open();
        const qsizetype count = h.page->hallOrders().size();
        QVERIFY(count > 0);
        // Shown before the failure, so its absence afterwards is the effect of the failed load.
        QVERIFY(h.shownOne(QStringLiteral("mineHeader")));
        // The fault is used up by one request: the retry below succeeds without anything removing
        // it.
        h.backend.injectFault(kHallPath, TestFault::status(403, Json{{"message", "无权查看任务大厅"}}));
        h.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(h.page->error() && !h.page->isLoading(), Wait);
        QCOMPARE(h.shownOne<QLabel>(QStringLiteral("hallErrorText"))->text(), QStringLiteral("无权查看任务大厅"));
        // The header keeps the number of the last good load, while the other two sections give way
        // to the error.
        QCOMPARE(h.subtitle(QStringLiteral("hallHeader")), QStringLiteral("%1 个待接工单").arg(count));
        QVERIFY(!h.shownOne(QStringLiteral("mineHeader")));
        QVERIFY(!h.shownOne(QStringLiteral("completedCard")));
        QTest::mouseClick(h.shownOne<QPushButton>(QStringLiteral("hallRetryButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!h.page->error() && !h.page->isLoading(), Wait);
        QCOMPARE(h.shown(QStringLiteral("hallOrderCard")).size(), count);
    }
};

// Creates the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTaskHallPage)
#include "tst_task_hall_page.moc"
