// The procurement home page: tiles, banner and cart by permission, counters and reloads.
#include "features/procurement/procurement_application_page.h"
#include "features/procurement/procurement_page.h"
#include "features/procurement/procurement_hall_page.h"
#include "features/procurement/procurement_task_hall_page.h"
#include "l10n/ui/text.h"
#include "widgets/ops_app_bar.h"
#include "support/signed_in_client.h"
#include "support/test_backend_procurement.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/ops_count_badge.h"
#include "widgets/snack_bar.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Drives the procurement home page against an in-process test backend and checks what it shows and
// where its cards lead. Tests build an Env for a set of permissions, prepare the backend's draft,
// requests or dashboard answer, and only then call open(), because the page reads its numbers
// while loading. After that they look widgets up by object name, or click them and follow the
// navigator's current page. Changes that arrive through the event loop are awaited with the QTRY
// macros, while plain comparisons mark what must already hold.
const QString Dashboard = QStringLiteral("/api/v1/procurement/dashboard");

// Everything one test needs: a signed-in buyer, the procurement endpoints, a window and the page.
// The permissions go to the account before it signs in, so a test chooses them once in the
// constructor. The lookups below read through page, which is null until open() has run.
struct Env {
    explicit Env(const QStringList &permissions)
    {
        c.addAccount(42, QStringLiteral("buyer01"), {QStringLiteral("procurement")}, permissions);
        c.signIn(QStringLiteral("buyer01"));
        navigator.resize(700, 1300);
        navigator.show();
    }
    // Puts a new page in the navigator and waits until it has finished loading. On a timeout it
    // returns null, so callers wrap it in QVERIFY and stop there instead of reading a half-loaded
    // page.
    ProcurementPage *open()
    {
        page = new ProcurementPage(c.session.get(), c.client.get());
        navigator.setFirstPage(page);
        if (!QTest::qWaitFor([this] { return !page->isLoading(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
        return page;
    }
    // Collects the titles in the order of the names listed here, not in the order of the layout,
    // so expected lists must follow this order. A tile that is missing or whose title is hidden is
    // left out.
    QStringList tiles() const
    {
        QStringList out;
        for (const char *name : {"tileTaskHall", "tileApplication", "tileNewArchive", "tileApproval", "tilePriceHistory"})
            if (auto *title = page->findChild<QLabel *>(QString::fromLatin1(name) + QStringLiteral("Title")); title && !title->isHidden())
                out.append(title->text());
        return out;
    }
    // Answers -1 for a badge that is missing or hidden, which keeps "not shown" apart from a count
    // of 0. It reads count() and not the text, so a badge that displays 99+ still gives its full
    // number.
    int badge(const QString &tile) const
    {
        auto *b = page->findChild<OpsCountBadge *>(tile + QStringLiteral("Badge"));
        return b && !b->isHidden() ? b->count() : -1;
    }
    QString counter(const char *name) const
    {
        auto *l = page->findChild<QLabel *>(QString::fromLatin1(name) + QStringLiteral("Value"));
        return l ? l->text() : QStringLiteral("<none>");
    }
    // isVisibleTo(page) asks whether the button would show if the page did, so the answer does not
    // depend on the window being on screen.
    bool cartShown() const { return page->findChild<QToolButton *>(QStringLiteral("procurementCartButton"))->isVisibleTo(page); }
    QWidget *banner() const { return page->findChild<QWidget *>(QStringLiteral("procurementCartBanner")); }
    // Replaces nothing on the page itself: it writes the draft of account 42 into the backend, and
    // the page learns of it at its next load. For n = 2 the lines are materials 301 and 302, one
    // of each.
    void setDraftItems(int n)
    {
        QList<Json> items;
        for (int i = 0; i < n; ++i) items.append(Json{{"materialId", 301 + i}, {"quantity", 1.0}});
        p.setDraft(42, TestBackendProcurement::FirstSite, QStringLiteral("NORMAL"), QString(), items);
    }

    // The order of these members matters. p is built from c's backend and auth, so c has to come
    // first, and on destruction the navigator goes before both of them.
    SignedInClient c;
    TestBackendProcurement p{c.backend, c.auth};
    Navigator navigator;
    ProcurementPage *page = nullptr;
};

} // namespace

class TestProcurementPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. Messages stay for ten minutes, so none
    // expires during a test, and barriers appear without an animation to wait for.
    void init()
    {
        SnackBar::defaultDurationMs = 600000;
        ModalBarrier::animationMs = 0;
    }

    // Each row pairs permissions with the tiles expected in the order of Env::tiles(). The row
    // without permissions still expects one tile, and only the last row expects the cart.
    void tilesByPermission_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("tiles");
        QTest::addColumn<bool>("cart");
        QTest::newRow("none") << QStringList() << QStringList{"我的采购申请"} << false;
        QTest::newRow("logistics viewer") << QStringList{"logistics.task.view"} << QStringList{"采购任务大厅"} << false;
        QTest::newRow("everything")
            << QStringList{"procurement.task.hall", "procurement.request.create", "material.master.request",
                           "procurement.request.approve", "procurement.price.view"}
            << QStringList{"采购任务大厅", "采购申请", "新建档案申请", "采购审批", "历史采购价格"} << true;
    }
    void tilesByPermission()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, tiles);
        QFETCH(bool, cart);
        Env e(permissions);
        // The draft holds two lines in every row, so where the cart and the banner are absent the
        // cause is the permissions and not an empty cart.
        e.setDraftItems(2);
        QVERIFY(e.open());
        QCOMPARE(e.tiles(), tiles);
        QCOMPARE(e.cartShown(), cart);
        QCOMPARE(e.banner() != nullptr, cart);
    }

    void countersAndCartCount()
    {
        Env e({QStringLiteral("procurement.request.create"), QStringLiteral("procurement.task.hall")});
        // A fixed dashboard answer replaces numbers computed from stored requests. transportCount
        // is null and there is no inbound count at all; both have to appear as 0 further down.
        e.c.backend.injectFault(Dashboard, TestFault::status(200, Json{{"draftItemCount", 3},
                                                                       {"pendingApprovalCount", 1},
                                                                       {"pendingPurchaseCount", 60},
                                                                       {"purchasingCount", 45},
                                                                       {"completedCount", 9},
                                                                       {"pendingMaterialRequestCount", 0},
                                                                       {"transportCount", nullptr}}));
        QVERIFY(e.open());
        QCOMPARE(e.counter("counterPendingPurchase"), QStringLiteral("60"));
        QCOMPARE(e.counter("counterPurchasing"), QStringLiteral("45"));
        QCOMPARE(e.counter("counterTransport"), QStringLiteral("0"));
        QCOMPARE(e.counter("counterInbound"), QStringLiteral("0"));
        QCOMPARE(e.c.session->draftItemCount(), 3);
        auto *cartBadge = e.page->findChild<OpsCountBadge *>(QStringLiteral("procurementCartBadge"));
        QVERIFY(cartBadge && cartBadge->isVisibleTo(e.page));
        QCOMPARE(cartBadge->text(), QStringLiteral("3"));
        QVERIFY(e.banner());
        QCOMPARE(e.badge(QStringLiteral("tileApplication")), 3);
        // The tile adds up pending and purchasing, 60 + 45 = 105, and the badge shortens what it
        // displays to 99+. The 9 completed requests are not part of it, or the count checked below
        // would be 114.
        QCOMPARE(e.page->findChild<OpsCountBadge *>(QStringLiteral("tileTaskHallBadge"))->text(), QStringLiteral("99+"));

        // A failed refresh shows the error card and keeps the badges of the last dashboard.
        e.c.backend.injectFault(Dashboard, TestFault::status(403, Json{{"message", "没有采购权限"}}));
        startDetached(e.page->load());
        // Waiting for the card first makes sure the refused refresh has reached the page; the
        // checks after it then describe the state following the failure.
        QTRY_VERIFY(e.page->findChild<QWidget *>(QStringLiteral("procurementErrorCard")));
        QTRY_VERIFY(!e.page->isLoading());
        QCOMPARE(e.page->findChild<QLabel *>(QStringLiteral("procurementErrorText"))->text(), QStringLiteral("没有采购权限"));
        QVERIFY(!e.page->findChild<QWidget *>(QStringLiteral("procurementCounters")));
        QCOMPARE(e.badge(QStringLiteral("tileTaskHall")), 105);
        QCOMPARE(e.badge(QStringLiteral("tileApplication")), 3);
    }

    // A decision made beside the page (in the task hall of the detail pane) brings new counts
    // without closing anything; so does a cart changed beside it that the backend has not seen
    // yet (an item stored offline, the application saved offline): the header's badge, the banner
    // and the application tile show the session's count, as the rail does.
    void countsFollowTheDecisionsMadeBesideIt()
    {
        Env e({QStringLiteral("procurement.request.approve"), QStringLiteral("procurement.request.create")});
        const auto dashboard = [](int pending) {
            return TestFault::status(200, Json{{"draftItemCount", 0}, {"pendingApprovalCount", pending}, {"pendingPurchaseCount", 0},
                                               {"purchasingCount", 0}, {"completedCount", 0}, {"pendingMaterialRequestCount", 0}});
        };
        // Two requests wait for approval at first. The second answer, with one, has to be in place
        // before the approval is posted, because the post itself sets off the reload that reads
        // it.
        e.c.backend.injectFault(Dashboard, dashboard(2));
        QVERIFY(e.open());
        QCOMPARE(e.badge(QStringLiteral("tileApproval")), 2);
        // The route answers with an empty object whatever the backend stores, so request 7 need
        // not exist. What counts is only that the client's post succeeds.
        e.c.backend.route("POST", QStringLiteral("/api/v1/procurement/requests/7/approve"),
                          [](const TestRequest &) { return TestResponse::json(200, Json::object()); });
        e.c.backend.injectFault(Dashboard, dashboard(1));
        // Sent through the client and not through the page, and nothing here calls load(): the
        // badge can fall from 2 to 1 only if the page reacts to the decision by itself.
        test::awaitTask(e.c.client->postJson(QStringLiteral("/api/v1/procurement/requests/7/approve"), Json::object()));
        QTRY_COMPARE(e.badge(QStringLiteral("tileApproval")), 1);

        // Only the session's count changes here, from 0 to 1. The header badge must follow at
        // once, hence the plain comparison, whereas the banner and the tiles are given time to be
        // rebuilt.
        e.c.session->addProcurementItem();
        QCOMPARE(e.badge(QStringLiteral("procurementCart")), 1);
        QTRY_VERIFY(e.banner());
        QTRY_COMPARE(e.badge(QStringLiteral("tileApplication")), 1); // the tiles made anew
        e.c.session->setProcurementCartCount(0);
        QCOMPARE(e.badge(QStringLiteral("procurementCart")), -1);
        QTRY_VERIFY(!e.banner());
    }

    void emptyCartShowsNoBadgeOrBanner()
    {
        Env e({QStringLiteral("procurement.request.create")});
        QVERIFY(e.open());
        QCOMPARE(e.c.session->draftItemCount(), 0);
        // The badge object exists even for an empty cart and is merely not visible, unlike the
        // banner, which must not exist at all.
        QVERIFY(!e.page->findChild<OpsCountBadge *>(QStringLiteral("procurementCartBadge"))->isVisibleTo(e.page));
        QVERIFY(!e.banner());
        QCOMPARE(e.badge(QStringLiteral("tileApplication")), -1);
    }

    void closingTheCartReloads()
    {
        Env e({QStringLiteral("procurement.request.create")});
        QVERIFY(e.open());
        // The reads so far are the baseline. Any higher number after the cart has closed proves a
        // reload, without fixing how many requests it takes.
        const int reads = e.c.backend.count("GET", Dashboard);
        QTest::mouseClick(e.page->findChild<QToolButton *>(QStringLiteral("procurementCartButton")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ProcurementApplicationPage *>(e.navigator.currentPage()));
        auto *application = static_cast<ProcurementApplicationPage *>(e.navigator.currentPage());
        QTRY_VERIFY(!application->isLoading());
        // Written after the application page has loaded, so neither page has seen these four lines
        // yet.
        e.setDraftItems(4); // added meanwhile elsewhere
        startDetached(application->leave());
        QTRY_COMPARE(e.navigator.currentPage(), static_cast<QWidget *>(e.page));
        QTRY_VERIFY(e.c.backend.count("GET", Dashboard) > reads);
        QTRY_VERIFY(!e.page->isLoading());
    }

    // Each counter says what the list it opens shows, by the same word, whatever state the
    // requests are in: its number is the number of the hall's rows, its label the hall's subtitle.
    void countersMatchTheListsTheyOpen_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QStringList>("statuses");
        const QList<std::pair<const char *, QStringList>> states{
            {"pending", {"PENDING_APPROVAL", "APPROVED", "PARTIALLY_APPROVED"}},
            {"in progress", {"ACCEPTED", "PURCHASE_INFO_FILLED", "PURCHASE_COMPLETED", "IN_TRANSIT", "ARRIVED", "INBOUND_PENDING"}},
            {"resolved", {"COMPLETED", "REJECTED", "CANCELLED"}},
            {"all three", {"APPROVED", "PURCHASE_COMPLETED", "IN_TRANSIT", "INBOUND_PENDING", "COMPLETED"}},
        };
        // Four counters times four groups of states give sixteen rows, named for example
        // "counterTransport resolved".
        for (const char *counter : {"counterPendingPurchase", "counterPurchasing", "counterTransport", "counterInbound"})
            for (const auto &[state, statuses] : states)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(counter), QLatin1String(state))))
                    << QString::fromLatin1(counter) << statuses;
    }
    void countersMatchTheListsTheyOpen()
    {
        QFETCH(QString, counter);
        QFETCH(QStringList, statuses);
        Env e({QStringLiteral("procurement.task.hall")});
        // The sample requests take the row's states in turn; the rest are completed.
        e.p.addSampleOrders(42);
        const QList<Json> requests = e.p.requests();
        QVERIFY(requests.size() >= statuses.size());
        // Rewrites the stored requests and not the copies in the list, and does so before open(),
        // since the counters are read on loading. With the "resolved" row the first three become
        // COMPLETED, REJECTED and CANCELLED, and all others COMPLETED.
        for (qsizetype i = 0; i < requests.size(); ++i)
            (*e.p.storedRequest(requests[i]["id"].get<qint64>()))["status"] =
                i < statuses.size() ? statuses[i].toStdString() : std::string("COMPLETED");
        QVERIFY(e.open());
        const int counted = e.counter(qPrintable(counter)).toInt();
        auto *card = e.page->findChild<OpsCard *>(counter);
        QVERIFY(card);
        // Takes the first text of the card that is not empty as its label; the isEmpty() test
        // keeps later texts from replacing it.
        QString word;
        for (const Text *t : card->findChildren<Text *>())
            if (word.isEmpty()) word = t->source();

        QTest::mouseClick(card, Qt::LeftButton);
        ProcurementTaskHallPage *hall = nullptr;
        // The macro evaluates its expression repeatedly, so hall is assigned anew on each try and
        // is set once the hall is the current page.
        QTRY_VERIFY((hall = qobject_cast<ProcurementTaskHallPage *>(e.navigator.currentPage())));
        auto *list = hall->findChild<ProcurementHallPage *>();
        QVERIFY(list);
        QTRY_VERIFY(!list->isLoading());
        QCOMPARE(list->findChild<QAbstractItemView *>(QStringLiteral("hallList"))->model()->rowCount(), counted);
        QCOMPARE(list->findChild<OpsAppBar *>()->subtitleLabel()->text(), word);
    }

    void searchAndCountersOpenTheHall()
    {
        Env e({QStringLiteral("procurement.task.hall")});
        QVERIFY(e.open());
        auto *open = e.page->findChild<OpsCard *>(QStringLiteral("counterPendingPurchase"));
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        ProcurementTaskHallPage *hall = nullptr;
        QTRY_VERIFY((hall = qobject_cast<ProcurementTaskHallPage *>(e.navigator.currentPage())));
        QCOMPARE(hall->view(), QStringLiteral("ALL"));
        QCOMPARE(hall->status(), std::optional<QString>(QStringLiteral("STAGE_AWAITING_PURCHASE")));
        e.navigator.pop();
        QTRY_COMPARE(e.navigator.currentPage(), static_cast<QWidget *>(e.page));
        // The way back reloads the page and can rebuild its tiles, so the tile is looked up only
        // after loading has ended.
        QTRY_VERIFY(!e.page->isLoading());
        QTest::mouseClick(e.page->findChild<OpsCard *>(QStringLiteral("tileTaskHall")), Qt::LeftButton);
        QTRY_VERIFY((hall = qobject_cast<ProcurementTaskHallPage *>(e.navigator.currentPage())));
        QCOMPARE(hall->view(), QStringLiteral("ALL"));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestProcurementPage)
#include "tst_procurement_page.moc"
