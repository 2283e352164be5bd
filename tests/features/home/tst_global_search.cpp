// Global search against the test backend: the pause, groups, failures and the latest query.
#include "features/home/global_search_page.h"
#include "support/test_waits.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "support/signed_in_client.h"
#include "support/test_backend_home.h"
#include "support/timer_starts.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/lazy_card_list_view.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QScrollBar>
#include <QAccessible>
#include <QTimer>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Typing as an input method commits it (non-ASCII text cannot be sent as key clicks).
void type(QLineEdit *edit, const QString &text)
{
    // sendEvent delivers the event before it returns, so the field's text has already changed when
    // the helper ends. The commit is inserted at the cursor and adds to the text that is there,
    // which is why search() clears the field first.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

// A signed-in client, the test backend and a navigator whose first page is the search page. Tests
// change replies or inject faults, run a query through search(), then read page->outcome() for the
// data and look up widgets by object name for what is drawn. Widgets may follow the outcome a
// little later, so they are looked up with the waiting QTRY macros.
struct SearchFixture {
    SearchFixture()
    {
        // Signing in comes before the page is made, so the page is handed a session that is
        // already signed in.
        c.signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        page = new GlobalSearchPage(c.session.get(), c.client.get());
        navigator.setFirstPage(page);
        navigator.resize(700, 1200);
        navigator.show();
        if (!QTest::qWaitForWindowExposed(&navigator)) qWarning("the window was not shown");
        // Cleared as the last step, so that requests made while signing in and showing the window
        // do not count in searchReads().
        c.backend.clearJournal();
    }

    // Types the text and lets the pause run out at once.
    void search(const QString &text)
    {
        page->searchBox()->lineEdit()->clear();
        type(page->searchBox()->lineEdit(), text);
        // The spy has to exist before the timeout is fired, because it records just the signals
        // sent after its construction and a search without requests could finish inside the call.
        QSignalSpy finished(page, &GlobalSearchPage::searchFinished);
        QVERIFY(page->pauseTimer()->isActive());
        // Stopping the timer keeps the real pause from firing a second search later. The timeout
        // is then invoked by name, since QTimer's signal is private and cannot be emitted from
        // outside.
        page->pauseTimer()->stop();
        QMetaObject::invokeMethod(page->pauseTimer(), "timeout");
        QTRY_COMPARE(finished.size(), 1);
    }

    // The task hall holds `orders` orders "WO-X0"... that the search "wo-x" finds.
    void searchHall(int orders)
    {
        // The id is 10000 plus the row, so a test can tell from the opened order which card was
        // used: row 29 gives 10029 and row 1999 gives 11999.
        Json hall = Json::array();
        for (int i = 0; i < orders; ++i)
            hall.push_back(TestBackendHome::maintenanceOrder(10000 + i, QStringLiteral("WO-X%1").arg(i),
                                                             QStringLiteral("球磨机检修 %1").arg(i), QStringLiteral("PENDING")));
        backendHome.setReply(QStringLiteral("/api/v1/maintenance-orders/task-hall"), hall);
        search(QStringLiteral("wo-x"));
    }

    // The id of the order whose detail page the navigator shows now.
    qint64 shownOrderId() const
    {
        // Depth 2 means the search page with one page pushed over it. The result is -1 both when
        // nothing opens in time and when the page on top is not a maintenance order, and no order
        // made by searchHall() has that id.
        if (!QTest::qWaitFor([this] { return navigator.depth() == 2; }, ::tavik::testing::kHangGuardMs)) return -1;
        const auto *detail = qobject_cast<MaintenanceOrderDetailPage *>(navigator.currentPage());
        return detail ? detail->order().id : -1;
    }

    // Keeps the order of the hits, so comparing the list checks the order of the groups as well as
    // their content.
    QStringList titles() const
    {
        QStringList out;
        for (const search::SearchHit &h : page->outcome().hits) out << h.title;
        return out;
    }

    // Matches by prefix, so /api/v1/warehouse/orders and /api/v1/warehouse/materials both count
    // under the warehouse. The alternatives are joined with ||, so one request adds 0 or 1 even if
    // several would match.
    int searchReads() const
    {
        int n = 0;
        for (const TestRequest &r : c.backend.journal())
            n += r.path.startsWith(QLatin1String("/api/v1/equipment")) || r.path.startsWith(QLatin1String("/api/v1/warehouse")) ||
                 r.path.startsWith(QLatin1String("/api/v1/maintenance-orders")) ||
                 r.path.startsWith(QLatin1String("/api/v1/procurement"));
        return n;
    }

    // The order of the members matters. backendHome is built from c.backend and c.auth, so c comes
    // first; destruction runs backwards, so the navigator goes before the session and client its
    // page was given.
    SignedInClient c;
    TestBackendHome backendHome{c.backend, c.auth};
    Navigator navigator;
    // Handed to the navigator by setFirstPage(); the fixture does not delete it.
    GlobalSearchPage *page = nullptr;
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows of its
// namesake. Every test makes its own fixture, so replies, faults and the journal do not carry over
// from one to the next.
class TestGlobalSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typingWaitsForThePause()
    {
        // Fires the timer by hand instead of through search(), because the state between the
        // typing and the timeout is what is checked here.
        SearchFixture f;
        QVERIFY(f.navigator.findChild<OpsCard *>(QStringLiteral("globalSearchHintCard")));
        // Each keystroke starts the pause afresh: the search runs a full pause after the last.
        const TimerStarts starts(f.page->pauseTimer());
        // Two separate commits stand for two keystrokes; sent as one string they would change the
        // text once and start the timer once.
        type(f.page->searchBox()->lineEdit(), QStringLiteral("球"));
        type(f.page->searchBox()->lineEdit(), QStringLiteral("磨"));
        QCOMPARE(f.page->searchBox()->text(), QStringLiteral("球磨"));
        QCOMPARE(starts.count(), 2);
        QVERIFY(f.page->pauseTimer()->isActive());
        QCOMPARE(f.page->pauseTimer()->interval(), GlobalSearchPage::SearchPauseMs);
        QVERIFY(f.page->pauseTimer()->isSingleShot());
        // The pause is still running, so any request seen here would have been sent by the typing
        // itself.
        QCOMPARE(f.searchReads(), 0);
        QSignalSpy finished(f.page, &GlobalSearchPage::searchFinished);
        f.page->pauseTimer()->stop();
        QMetaObject::invokeMethod(f.page->pauseTimer(), "timeout");
        QTRY_COMPARE(finished.size(), 1);
        // One query fans out into seven requests over the four path prefixes that searchReads()
        // counts.
        QCOMPARE(f.searchReads(), 7);
        // The backend's equipment and material hits, then the matching orders.
        QCOMPARE(f.titles(), (QStringList{"1 号球磨机", "球磨机衬板", "1 号球磨机异响", "CK-20261211-001", "CK-20261210-003"}));
        // Cards are numbered from 0, so number 4 is the fifth and last of the titles above. It is
        // waited for because the cards may be made after the outcome is set.
        QTRY_VERIFY(f.navigator.findChild<QWidget *>(QStringLiteral("globalSearchResult4")));
    }

    // Pushed over another page, the field has the focus: keys typed at once go into it.
    void fieldHasTheFocusWhenPushed()
    {
        // The fixture's first page has a search field of its own, so the checks below name the
        // second page's field to tell the two apart.
        SearchFixture f;
        auto *second = new GlobalSearchPage(f.c.session.get(), f.c.client.get());
        // QApplication::focusWidget() is null while no window of the application is active.
        f.navigator.activateWindow();
        test::start(f.navigator.push(second));
        QTRY_COMPARE(QApplication::focusWidget(), second->searchBox()->lineEdit());
        // The keys go to whatever widget has the focus, not to the field by name, so the text
        // arriving in the field proves that it really receives typing.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("mill"));
        QCOMPARE(second->searchBox()->lineEdit()->text(), QStringLiteral("mill"));
    }

    void blankQueryReadsNothing()
    {
        // Blanks still start the pause and end with searchFinished, as search() itself checks;
        // what differs is that no request is sent and the hint card is shown.
        SearchFixture f;
        f.search(QStringLiteral("   "));
        QCOMPARE(f.searchReads(), 0);
        QVERIFY(f.page->outcome().hits.isEmpty());
        QTRY_VERIFY(f.navigator.findChild<OpsCard *>(QStringLiteral("globalSearchHintCard")));
    }

    void maintenanceOrdersAreMerged()
    {
        SearchFixture f;
        // 313 is in "mine" and "completed"; the completed record shows at the place of the first.
        Json completed = f.backendHome.reply(QStringLiteral("/api/v1/maintenance-orders/completed"));
        // The title is changed in the completed reply alone, so the title found after the merge
        // tells which of the two records was kept.
        completed[0]["title"] = "破碎机衬板更换（已验收）";
        f.backendHome.setReply(QStringLiteral("/api/v1/maintenance-orders/completed"), completed);
        f.search(QStringLiteral("wo-2026"));
        // Six different orders: 313 comes back from two reads but counts once. Index 5 is
        // therefore the last valid one.
        QCOMPARE(f.page->outcome().maintenanceCount(), 6);
        QCOMPARE(f.page->outcome().maintenance(5).id, 313);
        QCOMPARE(f.page->outcome().maintenance(5).title, QStringLiteral("破碎机衬板更换（已验收）"));
    }

    // With nothing failing, this query gives the five hits seen in typingWaitsForThePause(): one
    // equipment, one material, one maintenance order and two warehouse orders. Losing the
    // warehouse orders leaves 5 - 2 = 3; losing the materials or the maintenance orders leaves 5 -
    // 1 = 4.
    void aFailedReadLeavesItsGroupOut_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("note");
        QTest::addColumn<int>("hits");
        // A 403 drops the group without a word, while the 500 in the rows below also sets the
        // partial note.
        QTest::newRow("refused warehouse orders: silent") << QStringList{"/api/v1/warehouse/orders"} << 403 << false << 3;
        QTest::newRow("failing materials: a note") << QStringList{"/api/v1/warehouse/materials"} << 500 << true << 4;
        QTest::newRow("one maintenance read fails the group") << QStringList{"/api/v1/maintenance-orders/mine"} << 500 << true
                                                              << 4;
    }

    void aFailedReadLeavesItsGroupOut()
    {
        QFETCH(QStringList, failing);
        QFETCH(int, status);
        QFETCH(bool, note);
        QFETCH(int, hits);
        SearchFixture f;
        // The faults are set before the query runs and with FaultScope::Always, so a repeated
        // request for the same path would fail as well.
        for (const QString &path : failing)
            f.c.backend.injectFault(path, TestFault::status(status, Json{{"message", "服务暂不可用"}}), FaultScope::Always);
        f.search(QStringLiteral("球磨"));
        // A group left out is not a failure of the page: failure() stays empty while other groups
        // have answered.
        QVERIFY(!f.page->failure());
        QCOMPARE(bool(f.page->outcome().partialNote), note);
        QCOMPARE(f.page->outcome().hits.size(), hits);
        QTRY_COMPARE(bool(f.navigator.findChild<QLabel *>(QStringLiteral("globalSearchPartialNote"))), note);
    }

    void everyReadFailedShowsTheFailureCard()
    {
        SearchFixture f;
        // Stopped after the fixture has signed in, which needs a working backend. From here on no
        // read can succeed, and that is what turns partial results into a failure.
        f.c.backend.stop();
        f.search(QStringLiteral("球磨"));
        QVERIFY(f.page->failure());
        QVERIFY(f.page->outcome().hits.isEmpty());
        QTRY_VERIFY(f.navigator.findChild<OpsCard *>(QStringLiteral("globalSearchFailureCard")));
        QVERIFY(f.c.backend.resume());
    }

    void theLatestQueryWins()
    {
        SearchFixture f;
        // Only the first search is caught by this: its equipment request is held, while the second
        // search finishes freely and a single reply is left to release.
        f.c.backend.injectFault(QStringLiteral("/api/v1/equipment"), TestFault::holdHead());
        type(f.page->searchBox()->lineEdit(), QStringLiteral("球磨"));
        f.page->pauseTimer()->stop();
        QSignalSpy finished(f.page, &GlobalSearchPage::searchFinished);
        QMetaObject::invokeMethod(f.page->pauseTimer(), "timeout"); // held by the backend
        // Waits until the first search is truly under way; otherwise the second query could
        // replace it before it had sent anything.
        QTRY_COMPARE(f.c.backend.heldReplies(), 1);
        f.page->searchBox()->lineEdit()->clear();
        type(f.page->searchBox()->lineEdit(), QStringLiteral("叶轮"));
        f.page->pauseTimer()->stop();
        QMetaObject::invokeMethod(f.page->pauseTimer(), "timeout");
        // Two searches were started but one signal arrives, that of the second, because the first
        // still waits for its held reply.
        QTRY_COMPARE(finished.size(), 1);
        const QStringList latest = f.titles();
        QCOMPARE(latest, (QStringList{"给矿泵更换叶轮", "CG-20261208-001"}));
        QCOMPARE(f.c.backend.releaseHeldReplies(), 1);
        // The earlier search ends too, but its results are not shown.
        QTRY_COMPARE(f.page->searchesEnded(), 2);
        // The late end of the first search must change nothing: the page is idle, the titles are
        // those of the second query, and searchFinished was not sent again for the replaced one.
        QVERIFY(!f.page->isSearching());
        QCOMPARE(f.titles(), latest);
        QCOMPARE(finished.size(), 1);
    }

    // Thousands of hits: only the cards in view are made, typing keeps them, the last one opens.
    void manyHitsMakeOnlyTheCardsInView()
    {
        SearchFixture f;
        f.searchHall(2000);
        QCOMPARE(f.page->outcome().hits.size(), 2000);
        LazyCardListView *list = f.page->resultList();
        QTRY_VERIFY(list->card(1));
        // The exact number depends on the card heights and the window, so the test sets a bound
        // far below the 2000 rows.
        QVERIFY2(list->builtCount() < 40, qPrintable(QString::number(list->builtCount())));
        // The pointers are kept to compare identity later: the same address after typing means the
        // card was kept and not made anew.
        QWidget *first = list->card(0);
        QWidget *second = list->card(1);
        // Each card keeps its own height, with the gap free below it.
        QCOMPARE(first->height(), list->rowHeight(0));
        // rowHeight() is the height of the card alone; the gap comes on top of it, between the
        // bottom of one card and the top of the next.
        QCOMPARE(second->y() - (first->y() + first->height()), LazyCardListView::RowGap);
        QVERIFY(f.navigator.findChild<QWidget *>(QStringLiteral("globalSearchCount")));

        // The field now reads "wo-x1" and the pause has started, but the old hits have to stay on
        // screen until a new search replaces them.
        QTest::keyClick(f.page->searchBox()->lineEdit(), Qt::Key_1);
        QVERIFY(f.page->pauseTimer()->isActive());
        QCOMPARE(list->card(0), first);
        QVERIFY(list->isVisible());

        // showRow() gives back the card of a row far outside the first view, which had not been
        // needed until then.
        auto *last = qobject_cast<OpsCard *>(list->showRow(1999));
        QVERIFY(last);
        QCOMPARE(last->objectName(), QStringLiteral("globalSearchResult1999"));
        // The mouse click goes to the centre of the card, so that point must lie inside the
        // viewport first.
        QTRY_VERIFY(last->isVisible() && list->viewport()->rect().contains(last->geometry().center()));
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(f.shownOrderId(), 11999);

        // The next search's hits are shown from the first, not where the list stood.
        f.navigator.pop();
        QTRY_COMPARE(f.navigator.depth(), 1);
        f.search(QStringLiteral("wo-x1"));
        // Of the numbers 0 to 1999, those starting with 1 match: 1 itself, 10 to 19, 100 to 199
        // and 1000 to 1999, so 1 + 10 + 100 + 1000 = 1111.
        QCOMPARE(f.page->outcome().hits.size(), 1111);
        QTRY_VERIFY(list->card(0));
        // The list stood at its last row before this search, so a value of 0 shows that new hits
        // reset the scroll position.
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    }

    // Tab walks from the field through the cards, past those first in view, and Return opens one.
    void keyboardWalksThroughTheResults()
    {
        SearchFixture f;
        f.searchHall(200);
        LazyCardListView *list = f.page->resultList();
        QTRY_VERIFY(list->card(0));
        f.navigator.activateWindow();
        QTRY_VERIFY(f.navigator.isActiveWindow());
        f.page->searchBox()->lineEdit()->setFocus();
        // The first Tab leaves the field for card 0, so after thirty rounds the focus is on card
        // 29, whose order has the id 10029.
        for (int row = 0; row < 30; ++row) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("globalSearchResult%1").arg(row));
            QTRY_VERIFY(list->card(row + 1)); // the next card is made once this one is scrolled into view
        }
        // Walking by keyboard makes further cards as it goes, but the count must stay well below
        // the 200 rows.
        QVERIFY(list->builtCount() < 80);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.shownOrderId(), 10029);
    }

    // A warehouse hit opens its own order, not the whole order centre.
    void warehouseHitOpensTheOrder()
    {
        SearchFixture f;
        f.search(QStringLiteral("CK-20261211"));
        QCOMPARE(f.page->outcome().hits.size(), 1);
        // A hit's index points into the list of its own group, not into hits, so it is resolved
        // through warehouse().
        const qint64 id = f.page->outcome().warehouse(f.page->outcome().hits.first().index).id;
        OpsCard *hit = nullptr;
        // The assignment sits inside the condition so that every retry looks the card up again and
        // keeps the pointer it finds.
        QTRY_VERIFY((hit = f.navigator.findChild<OpsCard *>(QStringLiteral("globalSearchResult0"))));
        QTest::mouseClick(hit, Qt::LeftButton);
        QTRY_COMPARE(f.navigator.depth(), 2);
        auto *centre = qobject_cast<WarehouseOrderListPage *>(f.navigator.currentPage());
        QVERIFY(centre);
        // Compared as an optional, so the check also fails when the page was opened without any
        // order.
        QCOMPARE(centre->orderId(), std::optional<qint64>(id));
    }

    // Each hit is a named row of the result list, built or not, and its card a named button;
    // Down and Up move between the cards.
    void resultsHaveAccessibleNames()
    {
        SearchFixture f;
        f.searchHall(50);
        LazyCardListView *list = f.page->resultList();
        QTRY_VERIFY(list->card(0));
        // The names are read from the model and need no card, which is why row 49, far down the
        // list, can be asked for as well.
        for (int row : {0, 1, 49}) {
            const QString name = list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
            QVERIFY2(name.startsWith(QStringLiteral("球磨机检修 %1 · ").arg(row)) && name.contains(QStringLiteral("WO-X%1").arg(row)),
                     qPrintable(name));
        }
        QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
        QVERIFY(rows);
        QVERIFY(rows->childCount() > 0);
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(list->card(0));
        QCOMPARE(card->role(), QAccessible::Button);
        QVERIFY2(card->text(QAccessible::Name).contains(QStringLiteral("球磨机检修 0")), qPrintable(card->text(QAccessible::Name)));

        f.navigator.activateWindow();
        QTRY_VERIFY(f.navigator.isActiveWindow());
        list->card(0)->setFocus(Qt::TabFocusReason);
        // Eleven presses of Down lead from card 0 to card 11, and one Up goes back to card 10;
        // Space then has to open the order with the id 10010.
        for (int row = 1; row < 12; ++row) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("globalSearchResult%1").arg(row));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("globalSearchResult10"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.shownOrderId(), 10010);
    }
};

QTEST_MAIN(TestGlobalSearch)
#include "tst_global_search.moc"
