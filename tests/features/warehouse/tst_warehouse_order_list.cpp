// The warehouse order centre: list paths, the visible orders, cards and their buttons by
// permission, the decisions with their dialogs and checks, busy orders, and an order's road
// from creation through partial approval to execution against the test backend.
#include "features/warehouse/warehouse_order_form_page.h"
#include "core/api/record_check.h"
#include "features/warehouse/warehouse_order_list_model.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "warehouse_test_fixture.h"
#include "support/screenshot_session.h"
#include "support/widget_fixture_helpers.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"
#include "widgets/input_rules.h"
#include "widgets/withdraw_order_dialog.h"
#include "l10n/ui/text.h"
#include "support/typing.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::warehousetest;

namespace {

// Six orders of known shape, newest first as the backend lists them.
Json sampleOrders()
{
    // The arguments of order() run id, type, status, requester id and lines. Those of line() run
    // line id, material code, name, requested quantity, approved quantity and machine name.
    Json cancelled = order(906, "OUTBOUND", "CANCELLED", 2, Json::array({line(1, "X-1", "螺栓", 1)}));
    // Many tests lean on these exact shapes: 901 and 902 are the two pending orders that take
    // decisions, 904 and 903 are the two that await execution, and 905 and 906 are finished.
    // Changing a status, code or requester here shifts the expected ids in several tests at once.
    return Json::array({
        cancelled,
        order(905, "OUTBOUND", "COMPLETED", 2, Json::array({line(2, "X-2", "垫圈", 5, 5.0)})),
        order(904, "TRANSFER", "PARTIALLY_APPROVED", 3, Json::array({line(3, "SP-0042", "液压滤芯", 10, 8.0)})),
        order(903, "OUTBOUND", "APPROVED", 2, Json::array({line(4, "X-4", "轴承", 2.5, 2.5)})),
        order(902, "MAINTENANCE_ISSUE", "PENDING_APPROVAL", 2,
              Json::array({line(5, "SP-0001", "叶轮", 10, nullptr, "1#渣浆泵"), line(6, "SP-0002", "护板", 4)})),
        order(901, "OUTBOUND", "PENDING_APPROVAL", 3, Json::array({line(7, "X-7", "油封", 3)})),
    });
}

// One signed-in client with a test backend and the page under test. Anything a test changes in the
// backend's orders or accounts before open() is part of the first load; a change made afterwards
// stays unknown to the page until it reads the list again.
struct Centre : WarehouseFixture {
    // The backend lists its newest (last) order first.
    Centre()
    {
        // sampleOrders() gives 906 down to 901, so the backend stores 901 up to 906 and its
        // newest-first listing brings back the order the expected ids are written in.
        Json list = sampleOrders();
        std::reverse(list.begin(), list.end());
        orders.setOrders(list);
    }

    // Signs in, builds the page, shows it and returns only once the first list load has been
    // counted, so callers can look at cards straight away. The optional arguments preset the
    // status filter, the type filter and a single order id.
    WarehouseOrderListPage *open(const QString &employeeNo, std::optional<QString> status = std::nullopt,
                                 std::optional<QString> type = std::nullopt, std::optional<qint64> orderId = std::nullopt)
    {
        signInAs(employeeNo);
        page = new WarehouseOrderListPage(client.get(), session.get(), status, type, orderId);
        show(page);
        // The page is held by a QPointer, so the wait also copes with a page that was destroyed
        // meanwhile. qFatal ends the whole run because QVERIFY, which leaves with a bare return,
        // cannot be used in a function that returns a value.
        if (!QTest::qWaitFor([this] { return page && page->loadCount() > 0; }, Wait)) qFatal("the list did not load");
        return page;
    }
    // Keeps the order in which findAll returns the cards, and the tests compare against ordered
    // lists, so a wrong sequence fails just like a wrong id.
    QList<qint64> shownIds() const
    {
        QList<qint64> out;
        for (QWidget *card : findAll(QStringLiteral("warehouseOrderCard"))) out << card->property("orderId").toLongLong();
        return out;
    }
    // Cards share one object name and are told apart by their orderId property. The result is null
    // when the order is not on show, and a pointer from before a reload should not be relied on,
    // so tests look the card up again.
    QWidget *card(qint64 id) const
    {
        for (QWidget *c : findAll(QStringLiteral("warehouseOrderCard")))
            if (c->property("orderId").toLongLong() == id) return c;
        return nullptr;
    }
    // Returns the first visible child of that name and type in the order's card. Hidden children
    // are skipped, so null means "not offered to the user" even if the widget exists. Tests assert
    // absence with it, and those that dereference the result directly expect the card to be there.
    template <typename T = QWidget>
    T *inCard(qint64 id, const QString &name) const
    {
        QWidget *c = card(id);
        if (!c) return nullptr;
        for (T *w : c->findChildren<T *>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // False covers an absent card, a hidden button and a disabled one. The explicit check matters
    // because click() on a disabled button silently does nothing, so QVERIFY(press(...)) also
    // proves that the action was on offer.
    bool press(qint64 id, const QString &name) const
    {
        auto *b = inCard<QPushButton>(id, name);
        if (!b || !b->isEnabled()) return false;
        b->click();
        return true;
    }
    // Triggers the menu action whose data equals the value, without opening the menu. An unknown
    // value triggers nothing, and the caller then notices through its wait for the next load.
    void chooseFilter(const QString &value)
    {
        // QVERIFY only leaves this helper: the failure is recorded, but the calling test runs on
        // to its next check.
        auto *menu = find<QMenu>(QStringLiteral("warehouseOrderFilterMenu"));
        QVERIFY(menu);
        for (QAction *a : menu->actions())
            if (a->data().toString() == value) a->trigger();
    }
    QString subtitle() const { return find<OpsAppBar>(QStringLiteral("warehouseOrderListAppBar"))->subtitleLabel()->text(); }
    // Walks the whole journal and keeps the last match, so it tells about the most recent list
    // read. The path is compared without its query, while the returned target includes it; with no
    // list read at all the result is empty.
    QString lastListTarget() const
    {
        QString target;
        for (const TestRequest &r : backend.journal())
            if (r.method == "GET" && r.path == QLatin1String("/api/v1/warehouse/orders")) target = r.target;
        return target;
    }
    // Counts what reached the backend, including requests it answered with an error. An action
    // pressed while the backend is stopped therefore does not appear here until the queue sends
    // it.
    QList<TestRequest> posts(qint64 id, const char *verb) const
    {
        return backend.requests("POST", QStringLiteral("/api/v1/warehouse/orders/%1/%2").arg(id).arg(QLatin1String(verb)));
    }

    // Null until open() has run; a test that builds its own page without assigning it here must
    // use its own pointer for loadCount() and isBusy().
    QPointer<WarehouseOrderListPage> page;
};

// Goes through the same fromJson parsing as real replies, so the model can be tested on the sample
// orders without a backend or a page.
QList<WarehouseOrderSummary> summaries(const Json &list)
{
    QList<WarehouseOrderSummary> out;
    for (const Json &o : list) out << WarehouseOrderSummary::fromJson(o);
    return out;
}

} // namespace

// Tests that need the page build a Centre of their own, so backend state, queue rows and injected
// faults do not pass from one test to the next. The _data slots feed the rows of the slot with the
// same name.
class TestWarehouseOrderList : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so the rules are in place before any input
    // field is created.
    void initTestCase() { InputRules::install(); }

    void listPath_data()
    {
        QTest::addColumn<std::optional<QString>>("filter");
        QTest::addColumn<QString>("path");
        QTest::newRow("all") << std::optional<QString>() << "/api/v1/warehouse/orders";
        // Awaiting execution is a choice of this page that covers two backend statuses, so no
        // status goes into the path and the narrowing is left to the model.
        QTest::newRow("awaiting execution") << std::optional<QString>("AWAITING_EXECUTION") << "/api/v1/warehouse/orders";
        QTest::newRow("completed") << std::optional<QString>("COMPLETED") << "/api/v1/warehouse/orders?status=COMPLETED";
        // Without encoding, the ampersand would start a second parameter and the hash sign would
        // cut the query off. The space becomes %20, and the Chinese character is written as its
        // three UTF-8 bytes E5 BE 85.
        QTest::newRow("backend text is encoded") << std::optional<QString>("A&b=c #待") << "/api/v1/warehouse/orders?status=A%26b%3Dc%20%23%E5%BE%85";
    }
    void listPath()
    {
        QFETCH(std::optional<QString>, filter);
        QFETCH(QString, path);
        QCOMPARE(warehouseOrderListPath(filter), path);
    }

    void visibleOrders_data()
    {
        QTest::addColumn<std::optional<qint64>>("orderId");
        QTest::addColumn<bool>("awaiting");
        QTest::addColumn<std::optional<QString>>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("ids");
        const std::optional<qint64> noId;
        const std::optional<QString> noType;
        QTest::newRow("all") << noId << false << noType << "" << QList<qint64>{906, 905, 904, 903, 902, 901};
        QTest::newRow("one id") << std::optional<qint64>(903) << false << noType << "" << QList<qint64>{903};
        // The conditions are combined, not alternatives: 903 exists but is an OUTBOUND order, so
        // asking for it as a TRANSFER leaves nothing.
        QTest::newRow("id and other type") << std::optional<qint64>(903) << false << std::optional<QString>("TRANSFER") << "" << QList<qint64>{};
        QTest::newRow("type") << noId << false << std::optional<QString>("OUTBOUND") << "" << QList<qint64>{906, 905, 903, 901};
        // Both APPROVED (903) and PARTIALLY_APPROVED (904) count as awaiting execution.
        QTest::newRow("awaiting") << noId << true << noType << "" << QList<qint64>{904, 903};
        // Surrounding blanks and letter case do not matter, and the text is looked up in the
        // lines: SP-0042 is the material of 904 alone.
        QTest::newRow("line code any case") << noId << false << noType << "  sp-0042 " << QList<qint64>{904};
        // Found inside the machine name 1#渣浆泵 on the first line of 902, so part of a name is
        // enough.
        QTest::newRow("machine name") << noId << false << noType << "渣浆泵" << QList<qint64>{902};
        // One search text can span two fields. Requester 3 also placed 904, so it is the order
        // number that leaves only 901.
        QTest::newRow("order number and requester") << noId << false << noType << "wh-t-901 申请人3" << QList<qint64>{901};
        QTest::newRow("order number") << noId << false << noType << "WH-T-90" << QList<qint64>{906, 905, 904, 903, 902, 901};
        // The samples share this creation date, so the row proves that the date is searched at
        // all, not that it narrows the list.
        QTest::newRow("created date") << noId << false << noType << "2026-05-10" << QList<qint64>{906, 905, 904, 903, 902, 901};
    }
    void visibleOrders()
    {
        QFETCH(std::optional<qint64>, orderId);
        QFETCH(bool, awaiting);
        QFETCH(std::optional<QString>, type);
        QFETCH(QString, search);
        QFETCH(QList<qint64>, ids);
        WarehouseOrderListModel model;
        model.setOrders(summaries(sampleOrders()));
        // The braces fill the filter by position: order id, awaiting execution, type, search text.
        // A reordered field would be given the wrong value.
        model.setFilter({orderId, awaiting, type, search});
        QList<qint64> shown;
        for (int i = 0; i < model.rowCount(); ++i) shown << model.orderAt(i).id;
        QCOMPARE(shown, ids);
    }

    // The two filters work differently: awaiting execution reads the full list and narrows it on
    // the client, while a real status is sent to the backend, which returns only the matching
    // orders.
    void filtersReadTheirPaths()
    {
        Centre c;
        c.open(QStringLiteral("store01"), QStringLiteral("AWAITING_EXECUTION"));
        QCOMPARE(c.lastListTarget(), QStringLiteral("/api/v1/warehouse/orders"));
        QCOMPARE(c.subtitle(), QStringLiteral("待执行"));
        QCOMPARE(c.shownIds(), (QList<qint64>{904, 903}));
        // Taken before the choice so that the wait below can demand exactly one more load; a
        // second read for the same choice would overshoot the count.
        const int loads = c.page->loadCount();
        c.chooseFilter(QStringLiteral("COMPLETED"));
        QTRY_COMPARE_WITH_TIMEOUT(c.page->loadCount(), loads + 1, Wait);
        QCOMPARE(c.lastListTarget(), QStringLiteral("/api/v1/warehouse/orders?status=COMPLETED"));
        QCOMPARE(c.subtitle(), QStringLiteral("已完成"));
        QCOMPARE(c.shownIds(), (QList<qint64>{905}));
    }

    // A page opened for a single order shows just that card and says so in its subtitle. An id the
    // backend does not list ends in the empty state instead of falling back to the other orders of
    // that type.
    void exactOrderFromTheFeed()
    {
        Centre c;
        c.open(QStringLiteral("store01"), std::nullopt, QStringLiteral("TRANSFER"), 904);
        QCOMPARE(c.subtitle(), QStringLiteral("移库单 · 精确工单"));
        QCOMPARE(c.shownIds(), (QList<qint64>{904}));
        // A second Centre brings its own backend and session, so the first page cannot influence
        // this case.
        Centre missing;
        missing.open(QStringLiteral("store01"), std::nullopt, QStringLiteral("TRANSFER"), 999);
        QVERIFY(missing.find(QStringLiteral("warehouseOrderListEmpty")));
    }

    void searchAtEveryKeystroke()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        // The first load has already been counted here; the same number at the end proves that
        // typing filters the loaded orders and never asks the backend.
        const int reads = c.backend.count("GET", QStringLiteral("/api/v1/warehouse/orders"));
        auto *search = c.find<OpsSearchBox>(QStringLiteral("warehouseOrderSearch"));
        QVERIFY(search);
        // The check follows without a wait, so the list has to be filtered by the time the last
        // key is handled. At this point sp-00 matches SP-0042 in 904 and both SP-0001 and SP-0002
        // in 902.
        QTest::keyClicks(search->lineEdit(), QStringLiteral("sp-00"));
        QCOMPARE(c.shownIds(), (QList<qint64>{904, 902}));
        QTest::keyClicks(search->lineEdit(), QStringLiteral("42"));
        QCOMPARE(c.shownIds(), (QList<qint64>{904}));
        // The field now holds sp-0042x, which no order contains.
        QTest::keyClicks(search->lineEdit(), QStringLiteral("x"));
        QVERIFY(c.find(QStringLiteral("warehouseOrderListEmpty")));
        QCOMPARE(c.backend.count("GET", QStringLiteral("/api/v1/warehouse/orders")), reads);
    }

    void cardTexts()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        // The approved quantity comes before the requested one. Whole numbers are shown without
        // decimals.
        QCOMPARE(c.inCard<QLabel>(904, QStringLiteral("warehouseOrderLineQuantity"))->text(), QStringLiteral("8 / 10 件"));
        // A fractional quantity gets two decimals, so 2.5 reads 2.50 on both sides.
        QCOMPARE(c.inCard<QLabel>(903, QStringLiteral("warehouseOrderLineQuantity"))->text(), QStringLiteral("2.50 / 2.50 件"));
        // The detail shows the machine name when the line has one. Order 902 has two lines, and
        // inCard returns the first visible label, which belongs to the line with the machine.
        QCOMPARE(c.inCard<QLabel>(902, QStringLiteral("warehouseOrderLineDetail"))->text(), QStringLiteral("1#渣浆泵"));
        // With no machine name the detail falls back to the material code.
        QCOMPARE(c.inCard<QLabel>(901, QStringLiteral("warehouseOrderLineDetail"))->text(), QStringLiteral("X-7"));
        QWidget *withdrawal = c.inCard(906, QStringLiteral("warehouseOrderWithdrawal"));
        QVERIFY(withdrawal);
        QStringList parts;
        // The sentence is spread over several labels, so they are joined in child order and
        // compared as the one text a user reads. The sample has no withdrawal reason, hence the
        // words for an unstated one.
        for (QLabel *l : withdrawal->findChildren<QLabel *>()) parts << l->text();
        QCOMPARE(parts.join(QString()), QStringLiteral("已撤销 · 未填写原因 · 记录已保留"));
        QCOMPARE(qobject_cast<OpsCard *>(c.card(906))->backgroundColour(), QColor(0xE9ECEF));
        // The same account is offered these buttons on other orders in this class, so their
        // absence here comes from the final statuses CANCELLED and COMPLETED and not from its
        // permissions.
        for (qint64 id : {906, 905})
            for (const char *name : {"warehouseOrderEdit", "warehouseOrderWithdraw", "warehouseOrderExecute", "warehouseOrderApproveAll"})
                QVERIFY2(!c.inCard(id, QString::fromLatin1(name)), name);
    }

    void buttonsByPermission_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("scopes");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<bool>("editOthers");   // 修改 on order 901 of requester 3
        QTest::addColumn<bool>("editOwn");      // on order 902 of requester 50 (the signed-in user)
        QTest::addColumn<bool>("decide");       // 全部通过 on 902
        QTest::addColumn<bool>("execute");      // on 903
        // Without edit_all, the edit permission reaches only orders the user requested: 902, but
        // not 901.
        QTest::newRow("edit only") << QStringList{"warehouse.order.edit"} << QStringList{"SELF"} << false << false << true << false << false;
        // Adding edit_all opens the orders of other requesters as well, here with the SITE scope.
        QTest::newRow("edit all in scope") << QStringList{"warehouse.order.edit", "warehouse.order.edit_all"} << QStringList{"SITE"} << false
                                           << true << true << false << false;
        // edit_all only widens the edit permission. Alone it grants nothing, not even on the
        // user's own order.
        QTest::newRow("edit all without edit") << QStringList{"warehouse.order.edit_all"} << QStringList{"SITE"} << false << false << false
                                               << false << false;
        QTest::newRow("approver") << QStringList{"warehouse.order.approve"} << QStringList{"SITE"} << false << false << false << true << false;
        QTest::newRow("executor") << QStringList{"warehouse.order.execute"} << QStringList{"SITE"} << false << false << false << false << true;
        // The flag alone is enough: empty permissions and scopes still give every button tested
        // here.
        QTest::newRow("super administrator") << QStringList{} << QStringList{} << true << true << true << true << true;
    }
    void buttonsByPermission()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, scopes);
        QFETCH(bool, superAdmin);
        QFETCH(bool, editOthers);
        QFETCH(bool, editOwn);
        QFETCH(bool, decide);
        QFETCH(bool, execute);
        Centre c;
        // Makes the account created below the requester of 902. This must happen before open(),
        // because the page decides ownership from the orders it has loaded.
        for (Json &o : c.orders.orders())
            if (o["id"] == 902) o["requesterId"] = 50;
        TestAccount a;
        // Must equal the requesterId given to 902 above, or the editOwn column would be testing
        // somebody else's order.
        a.id = 50;
        a.employeeNo = QStringLiteral("wh50");
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("仓库 测试");
        a.modules = {QStringLiteral("WAREHOUSE")};
        a.permissions = permissions;
        a.dataScopes = scopes;
        a.superAdmin = superAdmin;
        // The account has to be known to the backend before open() signs in with it.
        c.auth.addAccount(a);
        c.open(QStringLiteral("wh50"));
        QCOMPARE(c.inCard(901, QStringLiteral("warehouseOrderEdit")) != nullptr, editOthers);
        // Withdrawing another requester's order follows the same rule as editing it, so both share
        // one expected column.
        QCOMPARE(c.inCard(901, QStringLiteral("warehouseOrderWithdraw")) != nullptr, editOthers);
        QCOMPARE(c.inCard(902, QStringLiteral("warehouseOrderEdit")) != nullptr, editOwn);
        QCOMPARE(c.inCard(902, QStringLiteral("warehouseOrderApproveAll")) != nullptr, decide);
        QCOMPARE(c.inCard(902, QStringLiteral("warehouseOrderReject")) != nullptr, decide);
        QCOMPARE(c.inCard(903, QStringLiteral("warehouseOrderExecute")) != nullptr, execute);
        // Checked for every row, the super administrator included: an order that is already
        // approved offers no second approval.
        QVERIFY(!c.inCard(903, QStringLiteral("warehouseOrderApproveAll")));
    }

    // Quantities typed key by key: the field keeps every key; a text that does not read, or a
    // quantity out of 0..requested, is refused with its own sentence under its field.
    void partialApprovalChecks_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("sentence"); // empty: sent
        const QString range = QStringLiteral("审批数量必须在 0 与申请数量之间");
        const QString nan = QStringLiteral("请输入数字");
        // The first line of 902 requests 10, so 12 is a readable number above the range.
        QTest::newRow("more than requested") << "12" << range;
        // A blank field is not taken as zero; it is refused as text that is not a number.
        QTest::newRow("blank") << "" << nan;
        QTest::newRow("negative") << "-1" << range;
        // The comma is not accepted as a decimal sign, so the text is refused instead of being
        // read as 2 or 0.2.
        QTest::newRow("decimal comma") << "0,2" << nan;
        QTest::newRow("exponent") << "1e3" << nan;
        QTest::newRow("hexadecimal") << "0x10" << nan;
        // The escape takes exactly four hex digits, so the final 5 is a character of its own and
        // the text is 5, the Arabic separator, 5.
        QTest::newRow("arabic decimal separator") << "5\u066B5" << nan;
        // These are the full-width digits for 12. The sentence expected is the one for unreadable
        // text, not the range one that a plain 12 gets, so the digits are not converted first.
        QTest::newRow("full-width digits") << "\uFF11\uFF12" << nan;
        // Five decimals against a limit of four. The value itself lies within 0 to 10, so only the
        // decimals rule can refuse it.
        QTest::newRow("too many decimals") << "0.00001" << "最多保留 4 位小数";
        // The lower bound belongs to the range: a line may be approved with nothing while the
        // order still goes through.
        QTest::newRow("zero") << "0" << "";
        QTest::newRow("fraction") << "7.5" << "";
    }
    // Each row edits only the first of the two fields. The second keeps its prefilled 4, which is
    // valid, so a refusal can come only from the first field, and a sent request also shows what
    // happens to an untouched line.
    void partialApprovalChecks()
    {
        QFETCH(QString, first);
        QFETCH(QString, sentence);
        Centre c;
        c.open(QStringLiteral("store01"));
        QVERIFY(c.press(902, QStringLiteral("warehouseOrderPartial")));
        QTRY_COMPARE_WITH_TIMEOUT(c.findAll<QLineEdit>(QStringLiteral("warehousePartialQuantity")).size(), 2, Wait);
        const QList<QLineEdit *> edits = c.findAll<QLineEdit>(QStringLiteral("warehousePartialQuantity"));
        // The fields start with the requested quantities, so confirming without changes would
        // approve the lines in full.
        QCOMPARE(edits.at(0)->text(), QStringLiteral("10"));
        QCOMPARE(edits.at(1)->text(), QStringLiteral("4"));
        // Clearing and typing go through key events because setText would bypass whatever the
        // field does with single keys, and that is what this test is about.
        clearByKeys(edits.at(0));
        typeKeys(edits.at(0), first);
        QCOMPARE(edits.at(0)->text(), first); // every key kept as typed
        QVERIFY(c.click(QStringLiteral("warehousePartialConfirm")));
        if (!sentence.isEmpty()) {
            // The dialog stays with what was typed and says why under the field.
            QList<Text *> errors;
            // The assignment inside the condition keeps the last search result for the checks
            // below. Exactly one label is expected, since the other field is valid.
            QTRY_VERIFY_WITH_TIMEOUT((errors = c.findAll<Text>(QStringLiteral("warehousePartialError"))).size() == 1, Wait);
            QCOMPARE(errors.at(0)->source(), sentence);
            QCOMPARE(edits.at(0)->text(), first);
            QVERIFY(edits.at(0)->isVisible());
            // The check happens before sending, so a refused quantity never reaches the backend.
            QVERIFY(c.posts(902, "approve").isEmpty());
            // Editing the text takes the sentence away.
            QTest::keyClick(edits.at(0), '1');
            // The label is still the same widget, now hidden, so the pointer found earlier is
            // asked and no new search is made.
            QVERIFY(!errors.at(0)->isVisible());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(c.posts(902, "approve").size(), 1, Wait);
        const Json body = c.posts(902, "approve").first().json();
        // Comparing the dumped text checks key order and number form as well as the values.
        // Quantities are sent as floating-point numbers: the untouched 4 goes out as 4.0 and a
        // typed 0 as 0.0, while 7.5 stays as it is.
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral(R"({"approveAll":false,"lines":[{"itemId":5,"approvedQuantity":%1},{"itemId":6,"approvedQuantity":4.0}]})")
                     .arg(first == QLatin1String("0") ? QStringLiteral("0.0") : first));
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("已按物料部分通过"), Wait);
    }

    // Approving everything asks no question: the press itself sends the request, with an empty
    // line list because the flag covers all lines.
    void approveAllSendsAtOnce()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderApproveAll")));
        QTRY_COMPARE_WITH_TIMEOUT(c.posts(901, "approve").size(), 1, Wait);
        QCOMPARE(QString::fromStdString(c.posts(901, "approve").first().json().dump()),
                 QStringLiteral(R"({"approveAll":true,"lines":[]})"));
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("已全部通过"), Wait);
        // The execute button can only come from a fresh list in which 901 is approved, so this
        // also proves that the page read the list again.
        QTRY_VERIFY_WITH_TIMEOUT(c.inCard(901, QStringLiteral("warehouseOrderExecute")), Wait);
    }

    void emptyRejectionKeepsTheDialog()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderReject")));
        QTRY_VERIFY_WITH_TIMEOUT(c.find(QStringLiteral("warehouseRejectReason")), Wait);
        // Blanks alone count as no reason, so the confirmation must neither close the dialog nor
        // send anything.
        c.find<QPlainTextEdit>(QStringLiteral("warehouseRejectReason"))->setPlainText(QStringLiteral("   "));
        QVERIFY(c.click(QStringLiteral("warehouseRejectConfirm")));
        QVERIFY(c.find(QStringLiteral("warehouseRejectDialog")) && c.find(QStringLiteral("warehouseRejectDialog"))->isVisible());
        c.find<QPlainTextEdit>(QStringLiteral("warehouseRejectReason"))->setPlainText(QStringLiteral(" 规格不符 "));
        QVERIFY(c.click(QStringLiteral("warehouseRejectConfirm")));
        // Exactly one request after two confirmations shows that the blank attempt was not sent.
        QTRY_COMPARE_WITH_TIMEOUT(c.posts(901, "reject").size(), 1, Wait);
        // The reason was entered with a space on either side and goes out trimmed.
        QVERIFY(c.posts(901, "reject").first().json() == Json({{"reason", "规格不符"}}));
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("工单已驳回"), Wait);
    }

    // The message after a withdrawal depends on the client's offline flag, not on whether the
    // request got through. The test brings both apart: first a request that arrives while the flag
    // is still set, then one with the flag cleared.
    void withdrawalTextFollowsTheOfflineFlag()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        // Marked offline by a failed read while the backend is away; it answers again before the withdrawal.
        c.backend.stop();
        // The read is expected to throw; its only purpose is to make the client notice that the
        // backend is gone.
        try {
            test::awaitTask(c.client->getJson(QStringLiteral("/api/v1/warehouse/dashboard")));
        } catch (const std::exception &) {
            // No cached copy: expected.
        }
        QVERIFY(c.client->isOffline());
        // Resuming the backend does not clear the flag by itself. Any successful request before
        // the press would clear it and lead to the ordinary text.
        QVERIFY(c.backend.resume());
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderWithdraw")));
        QTRY_VERIFY_WITH_TIMEOUT(c.find<WithdrawOrderDialog>(QStringLiteral("withdrawOrderDialog")), Wait);
        auto *dialog = c.find<WithdrawOrderDialog>(QStringLiteral("withdrawOrderDialog"));
        dialog->reasonField()->setPlainText(QStringLiteral("重复提交"));
        dialog->accept();
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("撤回已保存，联网后自动留档"), Wait);
        // The request did arrive, once, although the message speaks of saving it for later.
        QCOMPARE(c.posts(901, "withdraw").size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(c.inCard(901, QStringLiteral("warehouseOrderWithdrawal")), Wait);

        // Online, the ordinary text.
        QVERIFY(!c.client->isOffline());
        // A partially approved order can still be withdrawn, so 904 serves for the second round
        // now that 901 is cancelled.
        QVERIFY(c.press(904, QStringLiteral("warehouseOrderWithdraw")));
        QTRY_VERIFY_WITH_TIMEOUT(c.find<WithdrawOrderDialog>(QStringLiteral("withdrawOrderDialog")), Wait);
        dialog = c.find<WithdrawOrderDialog>(QStringLiteral("withdrawOrderDialog"));
        dialog->reasonField()->setPlainText(QStringLiteral("不再需要"));
        dialog->accept();
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("工单已撤回并留档"), Wait);
    }

    void offlineWithdrawalIsQueuedAndTheCardStays()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        const int loads = c.page->loadCount();
        // Stopped only after the list has loaded, so the card and its buttons are there while the
        // request itself cannot be delivered.
        c.backend.stop();
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderWithdraw")));
        QTRY_VERIFY_WITH_TIMEOUT(c.find<WithdrawOrderDialog>(QStringLiteral("withdrawOrderDialog")), Wait);
        auto *dialog = c.find<WithdrawOrderDialog>(QStringLiteral("withdrawOrderDialog"));
        dialog->reasonField()->setPlainText(QStringLiteral("重复提交"));
        dialog->accept();
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        // The busy mark has to go even though nothing was sent; the checks below would otherwise
        // look at a card still in its busy state.
        QTRY_VERIFY_WITH_TIMEOUT(!c.page->isBusy(901), Wait);
        // Not reloaded: the card keeps its status, shows the withdrawal as waiting and offers
        // nothing else until the row is sent or discarded.
        QCOMPARE(c.page->loadCount(), loads);
        QVERIFY(c.inCard(901, QStringLiteral("warehouseOrderQueuedAction")));
        QVERIFY(!c.inCard(901, QStringLiteral("warehouseOrderWithdraw")));
        QVERIFY(c.backend.resume());
        const QList<SyncQueueEntry> rows = c.rows();
        QCOMPARE(rows.size(), 1);
        // The row carries the order's own path, which ties a queued action to its card.
        QCOMPARE(rows.first().path, QStringLiteral("/api/v1/warehouse/orders/901/withdraw"));
    }

    // An approval waiting in the queue stands: no contradicting decision is offered, also on a
    // page opened later, so no rejection can be queued behind it.
    void queuedApprovalOffersNoSecondDecision()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        c.backend.stop();
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderApproveAll")));
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!c.page->isBusy(901), Wait);
        // The page answers with the verb of the waiting action; an empty string means that nothing
        // is queued for the order.
        QCOMPARE(c.page->queuedAction(901), QStringLiteral("approve"));
        for (const char *name : {"warehouseOrderApproveAll", "warehouseOrderPartial", "warehouseOrderReject",
                                 "warehouseOrderWithdraw", "warehouseOrderEdit"})
            QVERIFY2(!c.inCard(901, QString::fromLatin1(name)), name);
        QVERIFY(c.inCard(901, QStringLiteral("warehouseOrderQueuedAction")));
        // The other pending order keeps its decisions.
        QVERIFY(c.inCard(902, QStringLiteral("warehouseOrderReject")));

        // Reopened from the cache, the row still holds the order.
        c.page = new WarehouseOrderListPage(c.client.get(), c.session.get());
        c.show(c.page);
        QTRY_VERIFY_WITH_TIMEOUT(c.page->loadCount() > 0 && c.card(901), Wait);
        QVERIFY(c.inCard(901, QStringLiteral("warehouseOrderQueuedAction")));
        QVERIFY(!c.inCard(901, QStringLiteral("warehouseOrderReject")));
        // Opening the page again neither repeats the action nor drops its row.
        QCOMPARE(c.rows().size(), 1);
    }

    // The failed card at the desktop size, in Chinese and English, when TAVIK_SCREENSHOT_DIR is set.
    static void pictureFailedCard(Centre &c)
    {
        const ScreenshotDir shots;
        // Pictures are taken only on request; an ordinary run leaves here without touching the
        // window size or the language.
        if (qEnvironmentVariableIsEmpty("TAVIK_SCREENSHOT_DIR")) return;
        shots.prepare(true);
        c.navigator.resize(1366, 690);
        // Scrolls the failed card into view, since the picture shows only what the window shows.
        if (auto *area = c.find<QScrollArea>(QStringLiteral("warehouseOrderListScroll"))) area->ensureWidgetVisible(c.card(901));
        // The locale object must stay alive through both pictures, because the second one switches
        // its language to English.
        auto locale = installChineseLocale(std::make_shared<InMemorySecureStorage>());
        shots.save(c.navigator.window(), QStringLiteral("warehouse_failed_zh.png"));
        test::awaitTask(locale->setLanguage(QStringLiteral("en")));
        shots.save(c.navigator.window(), QStringLiteral("warehouse_failed_en.png"));
        // Takes the locale out again and returns to Chinese, because the checks that follow
        // compare Chinese texts.
        LocaleScope::install(nullptr);
        TranslationRuntime::setActiveLocale(QLocale(QLocale::Chinese, QLocale::China));
    }

    // An approval the backend refused after it waited in the queue: the card says so with the
    // row's error instead of the waiting words and offers the sync centre's retry and discard;
    // discarded, the order's decisions come back; retried, it is sent.
    void failedDecisionShowsTheFailureWithRetryAndDiscard_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("retried") << true;
        QTest::newRow("discarded") << false;
    }
    void failedDecisionShowsTheFailureWithRetryAndDiscard()
    {
        QFETCH(bool, retry);
        Centre c;
        c.open(QStringLiteral("store01"));
        c.backend.stop();
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderApproveAll")));
        // Waits for both conditions: the row must be in the queue and the action finished before
        // the backend is brought back.
        QTRY_VERIFY_WITH_TIMEOUT(c.page->queuedAction(901) == QLatin1String("approve") && !c.page->isBusy(901), Wait);
        QCOMPARE(c.inCard<Text>(901, QStringLiteral("warehouseOrderQueuedAction"))->source(),
                 QStringLiteral("审批已保存，等待同步"));
        // A row that is merely waiting offers no retry; the button belongs to a failed one.
        QVERIFY(!c.inCard(901, QStringLiteral("queuedActionRetry")));
        QVERIFY(c.backend.resume());
        const QString path = QStringLiteral("/api/v1/warehouse/orders/901/approve");
        // The fault applies once, so the first delivery is refused with 409 while a retry reaches
        // the normal handling and succeeds.
        c.backend.injectFault(path, TestFault::status(409, Json{{"message", "库存已变化，请重新审批"}}), FaultScope::Once);
        test::awaitTask(c.client->syncPending(true));
        QCOMPARE(c.client->failedCount(), qint64(1));

        QTRY_VERIFY_WITH_TIMEOUT(c.inCard(901, QStringLiteral("queuedActionRetry")), Wait);
        // The row's last error, as the sync centre shows it (after the sentence that the record
        // changed, or that the outcome could not be confirmed, when the first attempt may have
        // reached the backend).
        const QString error = c.rows().value(0).lastError.value_or(QString());
        QVERIFY2(error == QStringLiteral("库存已变化，请重新审批") ||
                     error == RecordCheck::changedMeanwhile(QStringLiteral("库存已变化，请重新审批")) ||
                     error == RecordCheck::outcomeUnconfirmed(QStringLiteral("库存已变化，请重新审批")),
                 qPrintable(error));
        // The card must show the stored error word for word, whichever of the accepted forms it
        // took.
        QCOMPARE(c.inCard<Text>(901, QStringLiteral("warehouseOrderQueuedAction"))->source(), error);
        QVERIFY(c.inCard(901, QStringLiteral("queuedActionDiscard")));
        // A failed row still holds the order: the decisions stay away until it is retried or
        // discarded.
        QVERIFY(!c.inCard(901, QStringLiteral("warehouseOrderApproveAll")));
        // Limited to the discard run so that the pictures are taken once and not by both rows.
        if (!retry) pictureFailedCard(c);

        QVERIFY(c.press(901, retry ? QStringLiteral("queuedActionRetry") : QStringLiteral("queuedActionDiscard")));
        // Both ways empty the queue: a retry because the row is delivered, a discard because it is
        // dropped.
        QTRY_VERIFY_WITH_TIMEOUT(c.rows().isEmpty(), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!c.inCard(901, QStringLiteral("queuedActionRetry")) &&
                                     !c.inCard(901, QStringLiteral("warehouseOrderQueuedAction")),
                                 Wait);
        // The press made while the backend was stopped never reached it. The refused delivery
        // counts as one request, and only the retry adds a second.
        QCOMPARE(c.posts(901, "approve").size(), retry ? 2 : 1);
        // After a discard the order is still pending, so its decisions return. After a retry it is
        // approved, and this button would be wrong.
        if (!retry) QTRY_VERIFY_WITH_TIMEOUT(c.inCard(901, QStringLiteral("warehouseOrderApproveAll")), Wait);
    }

    // A card's retry and discard take that order's failed row only: another order's failed row
    // stays failed and unsent (the sync centre keeps its retry and discard of them all).
    void aCardResolvesItsOwnRowsOnly()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        c.backend.stop();
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderApproveAll")));
        QTRY_VERIFY_WITH_TIMEOUT(c.page->queuedAction(901) == QLatin1String("approve") && !c.page->isBusy(901), Wait);
        QVERIFY(c.press(902, QStringLiteral("warehouseOrderApproveAll")));
        QTRY_VERIFY_WITH_TIMEOUT(c.page->queuedAction(902) == QLatin1String("approve") && !c.page->isBusy(902), Wait);
        QVERIFY(c.backend.resume());
        // The refusal is permanent here, so a retried row fails again. That keeps both rows in the
        // queue for the comparison between the two orders.
        for (const char *path : {"/api/v1/warehouse/orders/901/approve", "/api/v1/warehouse/orders/902/approve"})
            c.backend.injectFault(QString::fromLatin1(path), TestFault::status(409, Json{{"message", "库存已变化，请重新审批"}}),
                                  FaultScope::Always);
        // A refused row ends its run; the next one meets the second refusal.
        test::awaitTask(c.client->syncPending(true));
        test::awaitTask(c.client->syncPending(true));
        QCOMPARE(c.client->failedCount(), qint64(2));
        // Taken once both rows have failed; any later growth would mean that a press on 901's card
        // also sent the row of 902.
        const int posts902 = c.posts(902, "approve").size();

        // Retry on 901 sends 901's row again, not 902's.
        QTRY_VERIFY_WITH_TIMEOUT(c.inCard(901, QStringLiteral("queuedActionRetry")), Wait);
        const int posts901 = c.posts(901, "approve").size();
        QVERIFY(c.press(901, QStringLiteral("queuedActionRetry")));
        QTRY_COMPARE_WITH_TIMEOUT(c.posts(901, "approve").size(), posts901 + 1, Wait);
        // The retried row leaves the failed state and is refused again. Waiting for the count to
        // return to two makes sure the discard below acts on a settled row.
        QTRY_COMPARE_WITH_TIMEOUT(c.client->failedCount(), qint64(2), Wait);
        QCOMPARE(c.posts(902, "approve").size(), posts902);

        // Discard on 901 drops 901's row without asking; 902's stays failed on its card.
        QTRY_VERIFY_WITH_TIMEOUT(c.inCard(901, QStringLiteral("queuedActionDiscard")), Wait);
        QVERIFY(c.press(901, QStringLiteral("queuedActionDiscard")));
        QTRY_COMPARE_WITH_TIMEOUT(c.rows().size(), 1, Wait);
        QCOMPARE(c.rows().first().path, QStringLiteral("/api/v1/warehouse/orders/902/approve"));
        QCOMPARE(c.rows().first().status, QStringLiteral("FAILED"));
        // The two cards now differ: 901 has its decisions back, while 902 still offers the retry
        // for its own row.
        QTRY_VERIFY_WITH_TIMEOUT(c.inCard(901, QStringLiteral("warehouseOrderApproveAll")) &&
                                     c.inCard(902, QStringLiteral("queuedActionRetry")),
                                 Wait);
    }

    // The waiting line follows its own row: it goes once that row is sent, also when another row
    // was queued in the same interval and the queue's counts read as before.
    void waitingLineFollowsItsOwnRow()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        c.backend.stop();
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderApproveAll")));
        QTRY_VERIFY_WITH_TIMEOUT(c.page->queuedAction(901) == QLatin1String("approve") && !c.page->isBusy(901), Wait);
        const QString post = QStringLiteral("/api/v1/work-feed/posts");
        // Puts an unrelated row straight into the store for the same user, without going through
        // the client's request path.
        test::awaitTask(c.client->offlineStore().enqueue(c.session->userId(), QStringLiteral("POST"), post,
                                                         Json{{"text", "早班交接"}}, std::nullopt, std::nullopt));
        QVERIFY(c.backend.resume());
        // The 503 keeps the unrelated row waiting, while the approval of 901 is delivered in the
        // same run.
        c.backend.injectFault(post, TestFault::status(503, Json{{"message", "维护中"}}), FaultScope::Always);
        test::awaitTask(c.client->syncPending(true));
        // One row was pending before the extra one was added and one is pending now, yet it is a
        // different row. A page that compared only the counts would leave the waiting line on the
        // card.
        QCOMPARE(c.client->pendingCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(c.page->queuedAction(901).isEmpty() && !c.inCard(901, QStringLiteral("warehouseOrderQueuedAction")),
                                 Wait);
        QTRY_VERIFY_WITH_TIMEOUT(c.inCard(901, QStringLiteral("warehouseOrderExecute")), Wait);
    }

    // The list read again after an action on a row (a decision, a withdrawal, a correction
    // saved) stays where it was read, also when the pressed button had the keyboard focus
    // (hidden while the action runs, it would hand the focus to a control further down and
    // scroll the list there). "form" saves the correction form the button opened.
    void decisionKeepsTheReadingPosition_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("confirm");
        // An empty confirm name means that the action runs at once, with no dialog to answer.
        QTest::newRow("approval") << qint64(901) << QStringLiteral("warehouseOrderApproveAll") << QString();
        QTest::newRow("execution") << qint64(903) << QStringLiteral("warehouseOrderExecute")
                                   << QStringLiteral("warehouseExecuteConfirm");
        QTest::newRow("withdrawal") << qint64(901) << QStringLiteral("warehouseOrderWithdraw")
                                    << QStringLiteral("withdrawConfirmButton");
        // Here "form" is a marker that the test compares with, not the name of a button to click.
        QTest::newRow("correction") << qint64(901) << QStringLiteral("warehouseOrderEdit") << QStringLiteral("form");
    }
    void decisionKeepsTheReadingPosition()
    {
        QFETCH(qint64, id);
        QFETCH(QString, button);
        QFETCH(QString, confirm);
        Centre c;
        // A material the warehouse holds, so the execution goes through.
        for (Json &o : c.orders.orders())
            if (o["id"] == 903) o["items"][0]["materialId"] = 505;
        // A small window makes the six cards overflow, since without a scroll range there would be
        // no position to lose.
        c.navigator.resize(600, 620);
        c.open(QStringLiteral("store01"));
        c.navigator.activateWindow();
        // hasFocus() is true only in the active window, so the focus checks need the activation
        // first.
        QVERIFY(QTest::qWaitForWindowActive(&c.navigator));
        auto *area = c.find<QScrollArea>(QStringLiteral("warehouseOrderListScroll"));
        QScrollBar *bar = area->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        QWidget *card = c.card(903);
        QVERIFY(card);
        // The card's offset inside the scrolled content is the bar value that puts it at the top.
        // It is capped at the maximum because a card near the end cannot be scrolled that far.
        bar->setValue(std::min(bar->maximum(), card->mapTo(area->widget(), QPoint()).y()));
        const int loads = c.page->loadCount();
        c.inCard<QPushButton>(id, button)->setFocus();
        // The focused button is brought into view: that is where the user reads as they press it.
        QTRY_VERIFY(c.inCard<QPushButton>(id, button)->hasFocus() &&
                    area->viewport()->rect().contains(QRect(c.inCard<QPushButton>(id, button)->mapTo(area->viewport(), QPoint()),
                                                            c.inCard<QPushButton>(id, button)->size())));
        // Read only after focusing the button has scrolled it into view, so the value is the place
        // the user really sees when pressing.
        const int position = bar->value();
        // At zero the test could not tell a kept position from a list that had jumped back to the
        // top.
        QVERIFY(position > 0);
        QVERIFY(c.press(id, button));
        if (confirm == QLatin1String("form")) {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WarehouseOrderFormPage *>(c.navigator.currentPage()), Wait);
            // Closing the form with true reports it as saved, which makes the list read again
            // without filling in the form.
            QVERIFY(c.navigator.pop(true));
        } else if (!confirm.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(c.find(confirm), Wait);
            // Only the withdrawal dialog has this field; for the execution the search finds
            // nothing and the step is skipped.
            if (auto *reason = c.find<QPlainTextEdit>(QStringLiteral("withdrawReasonField"))) reason->setPlainText(QStringLiteral("重复发布"));
            QVERIFY(c.click(confirm));
        }
        // All three conditions are needed: a new load has been counted, none is running and the
        // order is free again. Looking earlier could catch the list halfway through its
        // rebuilding.
        QTRY_VERIFY_WITH_TIMEOUT(c.page->loadCount() > loads && !c.page->isLoading() && !c.page->isBusy(id), Wait);
        QTRY_COMPARE(bar->value(), position);
        // The focus stays where the user worked: a control of that order's card, else the first
        // control of the next card that has one (the nearest before it at the end); never the
        // list's scroll area.
        const auto expectedCard = [&]() -> QWidget * {
            QWidget *before = nullptr;
            bool after = false;
            for (QWidget *card : c.findAll(QStringLiteral("warehouseOrderCard"))) {
                after = after || card->property("orderId").toLongLong() == id;
                for (QWidget *w : card->findChildren<QWidget *>()) {
                    // Only controls that the Tab key could reach count, so labels as well as
                    // hidden and disabled buttons are passed over.
                    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
                    if (after) return card;
                    before = card;
                }
            }
            return before;
        };
        // Used only for the failure message, to name the widget that holds the focus instead.
        const auto focusName = [&c] {
            QWidget *w = c.navigator.window()->focusWidget();
            return w ? w->objectName() + QLatin1Char(' ') + QString::fromLatin1(w->metaObject()->className()) : QStringLiteral("none");
        };
        // The window's own focus: the dialog that closed may still hold the activation here.
        QTRY_VERIFY2(expectedCard() && c.navigator.window()->focusWidget() &&
                         expectedCard()->isAncestorOf(c.navigator.window()->focusWidget()),
                     qPrintable(focusName()));
        QVERIFY(c.navigator.window()->focusWidget()->focusPolicy() & Qt::TabFocus);
        // Checked a second time because moving the focus can itself scroll the list.
        QCOMPARE(bar->value(), position);
    }

    void refusedActionKeepsTheList()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        const int loads = c.page->loadCount();
        // The order was executed meanwhile elsewhere.
        for (Json &o : c.orders.orders())
            if (o["id"] == 903) o["status"] = "COMPLETED";
        QVERIFY(c.press(903, QStringLiteral("warehouseOrderExecute")));
        QTRY_VERIFY_WITH_TIMEOUT(c.find(QStringLiteral("warehouseExecuteDialog")), Wait);
        QVERIFY(c.click(QStringLiteral("warehouseExecuteConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("工单已执行，不能重复执行"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!c.page->isBusy(903), Wait);
        // A refusal does not read the list again, so the card keeps its old status and its button.
        QCOMPARE(c.page->loadCount(), loads);
        QVERIFY(c.inCard(903, QStringLiteral("warehouseOrderExecute")));
    }

    void twoOrdersBusyAtOnce()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        // The trailing slash makes the prefix cover the actions on single orders but not the list
        // path, so only the two decisions are held back.
        c.backend.injectFaultPrefix(QStringLiteral("/api/v1/warehouse/orders/"), TestFault::holdHead(), FaultScope::Always);
        QVERIFY(c.press(904, QStringLiteral("warehouseOrderExecute")));
        QTRY_VERIFY_WITH_TIMEOUT(c.find(QStringLiteral("warehouseExecuteDialog")), Wait);
        QVERIFY(c.click(QStringLiteral("warehouseExecuteConfirm")));
        QTRY_VERIFY_WITH_TIMEOUT(c.inCard(904, QStringLiteral("warehouseOrderBusy")), Wait);
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderApproveAll")));
        // Two held replies mean that both requests have arrived and neither is answered, which is
        // the overlap the checks below need.
        QTRY_COMPARE_WITH_TIMEOUT(c.backend.heldReplies(), 2, Wait);
        // The second order's action leaves the first one busy: no second execute can be sent.
        QVERIFY(c.page->isBusy(904) && c.page->isBusy(901));
        QVERIFY(c.inCard(904, QStringLiteral("warehouseOrderBusy")));
        QVERIFY(!c.inCard(904, QStringLiteral("warehouseOrderExecute")));
        QVERIFY(c.inCard(901, QStringLiteral("warehouseOrderBusy")));
        // The fault goes first, so that requests made after the release are not held again.
        c.backend.clearFaults();
        QCOMPARE(c.backend.releaseHeldReplies(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!c.page->isBusy(904) && !c.page->isBusy(901), Wait);
        QCOMPARE(c.posts(904, "execute").size(), 1);
    }

    void createApproveInPartAndExecute()
    {
        // An order runs its whole road: created through the form's path, approved in part,
        // executed once; stock and the ledger change once and a repeated execution is refused.
        Centre c;
        // A second name for the same object, not a copy: what one does is seen through the other.
        Centre &f = c;
        f.signInAs(QStringLiteral("store01"));
        const double before = f.orders.stockQuantity(1, 505);
        const int ledger = int(f.orders.ledger().size());
        // The order is created through the client directly; the form page itself is not involved.
        const Json created = test::awaitTask(f.client->postJson(
            QStringLiteral("/api/v1/warehouse/orders"),
            Json{{"siteId", 1}, {"type", "OUTBOUND"}, {"sourceWarehouseId", 1}, {"remark", "班组领用"},
                 {"items", Json::array({Json{{"materialId", 505}, {"quantity", 3.0}, {"remark", ""}}})}}));
        const qint64 id = created["id"].get<qint64>();
        // open() is not used, so c.page stays null in this test and the load count has to be read
        // from this local pointer.
        auto *page = new WarehouseOrderListPage(f.client.get(), f.session.get(), QStringLiteral("PENDING_APPROVAL"));
        f.show(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > 0, Wait);
        QVERIFY(c.press(id, QStringLiteral("warehouseOrderPartial")));
        QTRY_COMPARE_WITH_TIMEOUT(c.findAll<QLineEdit>(QStringLiteral("warehousePartialQuantity")).size(), 1, Wait);
        c.findAll<QLineEdit>(QStringLiteral("warehousePartialQuantity")).first()->setText(QStringLiteral("2"));
        QVERIFY(c.click(QStringLiteral("warehousePartialConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("已按物料部分通过"), Wait);
        // Two of the three requested pieces were approved, which makes the order partially
        // approved.
        QVERIFY(f.orders.order(id)->at("status") == Json("PARTIALLY_APPROVED"));
        // Approval alone does not move stock; only the execution does.
        QCOMPARE(f.orders.stockQuantity(1, 505), before);

        // The page was opened for pending orders, which the order no longer is, so the filter must
        // change before its card can show again.
        page->chooseStatusFilter(QStringLiteral("AWAITING_EXECUTION"));
        QTRY_VERIFY_WITH_TIMEOUT(c.inCard(id, QStringLiteral("warehouseOrderExecute")), Wait);
        QVERIFY(c.press(id, QStringLiteral("warehouseOrderExecute")));
        QTRY_VERIFY_WITH_TIMEOUT(c.find(QStringLiteral("warehouseExecuteDialog")), Wait);
        QVERIFY(c.click(QStringLiteral("warehouseExecuteConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(c.snack(), QStringLiteral("库存已更新并生成流水"), Wait);
        // The approved 2 leave the warehouse, not the requested 3.
        QCOMPARE(f.orders.stockQuantity(1, 505), before - 2);
        QCOMPARE(int(f.orders.ledger().size()), ledger + 1);

        // Stays false unless the exception arrives with both the expected status and the expected
        // text, so an accepted second execution fails the test as well.
        bool refused = false;
        try {
            // Sent past the page, because the backend itself has to refuse the repetition whatever
            // buttons are shown.
            test::awaitTask(f.client->postJson(QStringLiteral("/api/v1/warehouse/orders/%1/execute").arg(id)));
        } catch (const ApiException &e) {
            refused = e.statusCode() == 409 && e.message() == QStringLiteral("工单已执行，不能重复执行");
        }
        QVERIFY(refused);
        // The refused attempt must leave stock and ledger as the first execution left them.
        QCOMPARE(f.orders.stockQuantity(1, 505), before - 2);
        QCOMPARE(int(f.orders.ledger().size()), ledger + 1);
    }

    void correctionReloadsWhenSaved()
    {
        Centre c;
        c.open(QStringLiteral("store01"));
        QVERIFY(c.press(901, QStringLiteral("warehouseOrderEdit")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WarehouseOrderFormPage *>(c.navigator.currentPage()), Wait);
        auto *form = qobject_cast<WarehouseOrderFormPage *>(c.navigator.currentPage());
        QCOMPARE(form->orderType(), QStringLiteral("OUTBOUND"));
        // Taken while the form is open, so the single extra load can only come from its closing as
        // saved.
        const int loads = c.page->loadCount();
        QVERIFY(c.navigator.pop(true));
        QTRY_COMPARE_WITH_TIMEOUT(c.page->loadCount(), loads + 1, Wait);
    }
};

// Supplies main() with the QApplication the widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWarehouseOrderList)
#include "tst_warehouse_order_list.moc"
