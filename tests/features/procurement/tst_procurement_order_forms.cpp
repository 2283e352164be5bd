// The purchase information and transport information forms of a procurement order.
#include "features/procurement/purchase_info_form_page.h"
#include "features/procurement/transport_info_form_page.h"
#include "l10n/ui/text.h"
#include "procurement_test_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_backend_procurement.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::procurementtest;

namespace {

// Builds one request line with an approved quantity of 4 and no price, supplier or currency of its
// own, so a test passes in extra just the values it depends on.
Json item(qint64 id, const Json &extra = Json::object())
{
    Json i{{"id", id},
           {"materialId", 301},
           {"materialCode", "M-301"},
           {"materialName", "球磨机衬板"},
           {"unit", "件"},
           {"requestedQuantity", 4.0},
           {"approvedQuantity", 4.0},
           {"priceHistory", Json::array()}};
    // Assigning by key overwrites a default or adds a new key. Passing approvedQuantity as 0.0
    // therefore replaces the 4.0 above, and passing nullptr leaves the key present with a null
    // value instead of removing it.
    for (auto it = extra.begin(); it != extra.end(); ++it) i[it.key()] = it.value();
    return i;
}

// Builds a whole request around the given lines. There is no procurementChannel or shippingMode by
// default, so tests that depend on the route or on a stored mode must put them in extra, which
// overrides defaults in the same way as in item().
Json order(qint64 id, const QString &status, const Json &items, const Json &extra = Json::object())
{
    Json r{{"id", id},
           {"requestNo", toStd(QStringLiteral("CG-T-%1").arg(id))},
           {"status", toStd(status)},
           {"urgency", "NORMAL"},
           {"requesterId", 7},
           {"createdAt", "2026-03-01T08:00:00Z"},
           {"purchaserId", 42},
           {"items", items}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
    return r;
}

// The world of one test: a signed-in buyer, a backend to hold orders and a navigator to show
// pages. Each test function creates its own, so posts and stored orders don't carry over from one
// data row to the next.
struct Env : PageEnv {
    Env()
    {
        // The id 42 has to equal the purchaserId that order() writes, which makes this buyer the
        // one the orders are assigned to.
        c.addAccount(42, QStringLiteral("buyer01"), {QStringLiteral("procurement")},
                     {QStringLiteral("procurement.task.execute")});
        signInAndShow(1100);
    }
    // Stores the request in the backend, then builds the page from its summary and pushes it. A
    // test may call this several times; each call replaces result, so closedWithTrue() speaks of
    // the page opened last.
    template <typename Page>
    Page *open(const Json &request)
    {
        p.addOrder(request);
        auto *page = new Page(c.client.get(), summaryOf(request), navigator.pageParent());
        result = test::start(navigator.push(page));
        return page;
    }
    // Searches the whole subtree below the given widget by type and object name, and gives null
    // when the parent is null or nothing matches. Passing the page as parent matters when several
    // pages are open, since their fields share the same names.
    template <typename W>
    W *child(QWidget *in, const QString &name) const
    {
        return in ? in->findChild<W *>(name) : nullptr;
    }
    // The suffix carries its own leading slash: id 601 with "/purchase-info" looks up
    // "/api/v1/procurement/requests/601/purchase-info".
    QList<TestRequest> posts(qint64 id, const QString &suffix) const
    {
        return c.backend.requests("POST", QStringLiteral("/api/v1/procurement/requests/%1%2").arg(id).arg(suffix));
    }
    // Keeps the event loop running until the pushed page has returned or the guard time is up.
    // False means either that the page is still open or that it closed with something other than
    // true.
    bool closedWithTrue() const
    {
        return QTest::qWaitFor([this] { return result && result->done; }, ::tavik::testing::kHangGuardMs) && result->value.toBool();
    }

    // Null until the first open(). It is filled when the navigator finishes the page, so a done
    // flag that is still false shows that the page stayed open.
    std::shared_ptr<test::Outcome<QVariant>> result;
};

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, calling it once for each row. The purchase form is covered first, then the transport form
// and its date picker.
class TestProcurementOrderForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Called by Qt Test before each test function and again before each data row.
    void init()
    {
        // Ten minutes, so that a message is still on screen when a test reads it.
        // purchaseRefusedOrQueued relies on this when it checks that an old message has not been
        // replaced.
        SnackBar::defaultDurationMs = 600000;
        ModalBarrier::animationMs = 0;
    }

    // The approved quantity is the 4 from item(), so the accepted range is above 0 up to and
    // including 4: "4" passes and "4.01" does not. Text that is no number gets a different
    // sentence from a number out of range.
    void purchaseQuantities_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sentence"); // under the quantity
        const QString range = QStringLiteral("实采数量须大于 0 且不超过批准数量");
        const QString nan = QStringLiteral("请输入数字");
        QTest::newRow("equal to approved") << "4" << "鞍山重工" << true << "";
        QTest::newRow("blanks around") << " 2.5 " << "鞍山重工" << true << "";
        QTest::newRow("above approved") << "4.01" << "鞍山重工" << false << range;
        QTest::newRow("zero") << "0" << "鞍山重工" << false << range;
        QTest::newRow("negative") << "-1" << "鞍山重工" << false << range;
        // An empty field is reported as out of range, not as something that isn't a number.
        QTest::newRow("empty") << "" << "鞍山重工" << false << range;
        QTest::newRow("letters") << "abc" << "鞍山重工" << false << nan;
        QTest::newRow("not a number") << "NaN" << "鞍山重工" << false << nan;
        // Qt's own number parsing accepts "inf", so a successful parse is not enough to take a
        // quantity; the value must be finite too.
        QTest::newRow("infinite") << "inf" << "鞍山重工" << false << nan;
        // A comma is refused outright instead of being read as 2.5 or 25.
        QTest::newRow("decimal comma") << "2,5" << "鞍山重工" << false << nan;
        // The quantity is fine here, so the sentence is empty and the label under the quantity
        // must stay hidden although the form is refused.
        QTest::newRow("blank supplier") << "4" << "   " << false << "";
    }
    void purchaseQuantities()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, supplier);
        QFETCH(bool, accepted);
        QFETCH(QString, sentence);
        Env e;
        // The expected price of 9.5 prefills the price field, which leaves quantity and supplier
        // as the only inputs that can make a row fail.
        auto *page = e.open<PurchaseInfoFormPage>(
            order(601, QStringLiteral("ACCEPTED"), Json::array({item(1, Json{{"expectedUnitPrice", 9.5}})})));
        e.child<QLineEdit>(page, QStringLiteral("purchaseQuantity_0"))->setText(quantity);
        e.child<QLineEdit>(page, QStringLiteral("purchaseSupplier_0"))->setText(supplier);
        // Blanks and lower case on purpose: the body expected further down holds "USD".
        e.child<QLineEdit>(page, QStringLiteral("purchaseCurrency_0"))->setText(QStringLiteral(" usd "));
        // lines() gives no value as soon as one card is invalid, and the save button must come to
        // the same verdict below.
        QCOMPARE(page->lines().has_value(), accepted);
        if (!accepted) {
            QTest::mouseClick(e.child<QPushButton>(page, QStringLiteral("purchaseSaveButton")), Qt::LeftButton);
            // One general message covers all fields; only the label under a field tells which one
            // was refused.
            QTRY_COMPARE(e.snack(), QStringLiteral("每项都要填写有效的实采数量、成交价、币种和供应商"));
            // A refused number says why under its field; the price under its own stays hidden.
            auto *under = e.child<Text>(page, QStringLiteral("purchaseQuantityError_0"));
            QVERIFY(under);
            QCOMPARE(under->isVisible(), !sentence.isEmpty());
            if (!sentence.isEmpty()) QCOMPARE(under->source(), sentence);
            QVERIFY(!e.child<Text>(page, QStringLiteral("purchasePriceError_0"))->isVisible());
            // The message has appeared by now, so the click has been handled and a missing post
            // means that nothing was sent.
            QCOMPARE(e.posts(601, QStringLiteral("/purchase-info")).size(), 0);
            // The refused text stays as typed, blanks included, for the user to correct.
            QCOMPARE(e.child<QLineEdit>(page, QStringLiteral("purchaseQuantity_0"))->text(), quantity);
            return;
        }
        QTest::mouseClick(e.child<QPushButton>(page, QStringLiteral("purchaseSaveButton")), Qt::LeftButton);
        QVERIFY(e.closedWithTrue());
        const QList<TestRequest> sent = e.posts(601, QStringLiteral("/purchase-info"));
        QCOMPARE(sent.size(), 1);
        // The comparison is on the serialized text, so key order and number format count as well
        // as values. For the row " 2.5 " the quantity goes out as 2.5, and an order number left
        // blank goes out as an empty string, not as null.
        const Json expected{{"lines", Json::array({Json{{"itemId", 1},
                                                        {"actualQuantity", quantity.trimmed().toDouble()},
                                                        {"actualUnitPrice", 9.5},
                                                        {"supplierName", toStd(supplier.trimmed())},
                                                        {"currencyCode", "USD"},
                                                        {"purchaseOrderNo", ""}}})}};
        QCOMPARE(sent[0].bodyText(), QString::fromStdString(expected.dump()));
    }

    void purchaseInitialTexts()
    {
        Env e;
        // The newest purchase comes first. Its currency differs from the one of the overseas
        // route, which lets the test tell the two sources apart.
        const Json history = Json::array({Json{{"unitPrice", 88.0}, {"supplierName", "华北矿机"}, {"currencyCode", "EUR"},
                                                {"purchasedAt", "2026-01-01T00:00:00Z"}},
                                           Json{{"unitPrice", 70.0}, {"supplierName", "旧供应商"},
                                                {"purchasedAt", "2025-01-01T00:00:00Z"}}});
        // Cards are numbered after the lines without an approved quantity are dropped: ids 1, 2, 3
        // and 6 become cards 0 to 3, so the field suffix is neither the item id nor its place in
        // this array.
        const Json items = Json::array(
            {item(1, Json{{"actualQuantity", 3.0}, {"actualUnitPrice", 12.345}, {"supplierName", "鞍山重工"},
                          {"currencyCode", "CNY"}, {"purchaseOrderNo", "PO-9"}, {"expectedUnitPrice", 10.0}}),
             item(2, Json{{"approvedQuantity", 4.5}, {"expectedUnitPrice", 20.0}}),
             item(3, Json{{"approvedQuantity", 5.0}, {"priceHistory", history}}),
             item(4, Json{{"approvedQuantity", 0.0}}), item(5, Json{{"approvedQuantity", nullptr}}),
             item(6, Json::object())});
        auto *page = e.open<PurchaseInfoFormPage>(
            order(602, QStringLiteral("ACCEPTED"), items, Json{{"procurementChannel", "OVERSEAS"}}));
        QCOMPARE(page->items().size(), 4); // approved 0 and never approved get no card
        auto text = [&](const char *field, int i) {
            return e.child<QLineEdit>(page, QStringLiteral("%1_%2").arg(QLatin1String(field)).arg(i))->text();
        };
        // Bought before: its own values, the price not rounded to two decimals.
        QCOMPARE(text("purchaseQuantity", 0), QStringLiteral("3"));
        QCOMPARE(text("purchasePrice", 0), QStringLiteral("12.345"));
        QCOMPARE(text("purchaseSupplier", 0), QStringLiteral("鞍山重工"));
        QCOMPARE(text("purchaseCurrency", 0), QStringLiteral("CNY"));
        QCOMPARE(text("purchaseOrderNo", 0), QStringLiteral("PO-9"));
        // Never bought: approved quantity, expected price, route currency.
        QCOMPARE(text("purchaseQuantity", 1), QStringLiteral("4.50"));
        QCOMPARE(text("purchasePrice", 1), QStringLiteral("20"));
        QCOMPARE(text("purchaseSupplier", 1), QString());
        QCOMPARE(text("purchaseCurrency", 1), QStringLiteral("USD"));
        // From the latest purchase.
        QCOMPARE(text("purchaseQuantity", 2), QStringLiteral("5"));
        QCOMPARE(text("purchasePrice", 2), QStringLiteral("88"));
        QCOMPARE(text("purchaseSupplier", 2), QStringLiteral("华北矿机"));
        // Price and supplier come from the history, but the currency does not: the last purchase
        // was in EUR and the field still opens on the route's USD.
        QCOMPARE(text("purchaseCurrency", 2), QStringLiteral("USD"));
        QStringList history2;
        // The label texts are joined, so the check doesn't depend on how the line is split into
        // labels. Only the newest purchase may appear in it.
        for (QLabel *l : e.child<QWidget>(page, QStringLiteral("purchaseHistory_2"))->findChildren<QLabel *>())
            history2.append(l->text());
        QCOMPARE(history2.join(QString()), QStringLiteral("最近采购 EUR 88 · 华北矿机"));
        // Nothing to prefill the price from.
        QCOMPARE(text("purchasePrice", 3), QString());
        QVERIFY(!page->lines()); // the empty price must be filled first

        // Untouched prefilled values go back exactly as stored.
        e.child<QLineEdit>(page, QStringLiteral("purchaseSupplier_1"))->setText(QStringLiteral("甲"));
        // A single incomplete card makes lines() empty for the whole form, so the gaps in cards 1
        // and 3 are filled before the stored values of the others can be checked.
        e.child<QLineEdit>(page, QStringLiteral("purchaseSupplier_3"))->setText(QStringLiteral("乙"));
        e.child<QLineEdit>(page, QStringLiteral("purchasePrice_3"))->setText(QStringLiteral("1"));
        const std::optional<Json> lines = page->lines();
        QVERIFY(lines);
        QCOMPARE((*lines)[0]["actualUnitPrice"].get<double>(), 12.345);
        // The field shows "4.50", yet the number sent is 4.5.
        QCOMPARE((*lines)[1]["actualQuantity"].get<double>(), 4.5);

        // A domestic request without currencies opens on CNY.
        auto *domestic = e.open<PurchaseInfoFormPage>(
            order(603, QStringLiteral("ACCEPTED"), Json::array({item(1)}), Json{{"procurementChannel", "DOMESTIC"}}));
        // This page lies on top of the first one, which has a purchaseCurrency_0 too; searching
        // inside domestic finds the right field.
        QCOMPARE(e.child<QLineEdit>(domestic, QStringLiteral("purchaseCurrency_0"))->text(), QStringLiteral("CNY"));
    }

    // With no cards there is nothing to refuse, so saving goes through and still posts, with an
    // empty list.
    void purchaseWithNothingApprovedSendsNoLines()
    {
        Env e;
        auto *page = e.open<PurchaseInfoFormPage>(
            order(604, QStringLiteral("ACCEPTED"), Json::array({item(1, Json{{"approvedQuantity", 0.0}})})));
        QVERIFY(page->items().isEmpty());
        QTest::mouseClick(e.child<QPushButton>(page, QStringLiteral("purchaseSaveButton")), Qt::LeftButton);
        QVERIFY(e.closedWithTrue());
        QCOMPARE(e.posts(604, QStringLiteral("/purchase-info"))[0].bodyText(), QStringLiteral(R"({"lines":[]})"));
    }

    // Tells two failures apart: a refusal by the backend because of the order's status keeps the
    // page open, while a gateway error queues the save and closes the page as if it had succeeded.
    void purchaseRefusedOrQueued()
    {
        Env e;
        auto *page = e.open<PurchaseInfoFormPage>(
            order(605, QStringLiteral("PURCHASE_COMPLETED"), Json::array({item(1, Json{{"expectedUnitPrice", 3.0}, {"supplierName", "甲"}})})));
        QTest::mouseClick(e.child<QPushButton>(page, QStringLiteral("purchaseSaveButton")), Qt::LeftButton);
        QTRY_COMPARE(e.snack(), QStringLiteral("当前状态不能执行此操作"));
        // The first save has to be over before the button is clicked again for the second case.
        QTRY_VERIFY(!page->isSaving());
        QVERIFY(!e.result->done);
        // Queued: closes without a message of its own.
        e.c.backend.injectFault(QStringLiteral("/api/v1/procurement/requests/605/purchase-info"),
                                TestFault::status(502, Json{{"message", "网关错误"}}));
        QTest::mouseClick(e.child<QPushButton>(page, QStringLiteral("purchaseSaveButton")), Qt::LeftButton);
        QVERIFY(e.closedWithTrue());
        // Still the message of the first attempt, which shows that queuing added none.
        QCOMPARE(e.snack(), QStringLiteral("当前状态不能执行此操作"));
        // Two saves but one row: the refused attempt leaves nothing behind to be sent later.
        QCOMPARE(e.c.rows().size(), 1);
    }

    // A stored shipping mode wins over the route. Without one, OVERSEAS opens on SEA, while
    // DOMESTIC and a missing channel open on ROAD.
    void transportInitialMode()
    {
        Env e;
        const Json items = Json::array({item(1)});
        auto *domestic = e.open<TransportInfoFormPage>(
            order(701, QStringLiteral("PURCHASE_COMPLETED"), items, Json{{"procurementChannel", "DOMESTIC"}}));
        QCOMPARE(domestic->mode(), QStringLiteral("ROAD"));
        QCOMPARE(e.child<QComboBox>(domestic, QStringLiteral("transportModeField"))->currentText(), QStringLiteral("公路运输"));
        // isVisibleTo asks whether the fields would show if the page did, so the answer doesn't
        // depend on the page itself being on screen.
        QVERIFY(!e.child<QWidget>(domestic, QStringLiteral("transportSeaFields"))->isVisibleTo(domestic));
        auto *overseas = e.open<TransportInfoFormPage>(
            order(702, QStringLiteral("PURCHASE_COMPLETED"), items, Json{{"procurementChannel", "OVERSEAS"}}));
        QCOMPARE(overseas->mode(), QStringLiteral("SEA"));
        QCOMPARE(e.child<QComboBox>(overseas, QStringLiteral("transportModeField"))->currentText(), QStringLiteral("海运"));
        auto *stored = e.open<TransportInfoFormPage>(order(
            703, QStringLiteral("IN_TRANSIT"), items, Json{{"procurementChannel", "OVERSEAS"}, {"shippingMode", "BARGE"}}));
        QCOMPARE(stored->mode(), QStringLiteral("BARGE"));
        // dump() writes a string with its quotes, hence the escaped ones in the expected text. The
        // stored mode must go back unchanged, not turned into SEA by the overseas route.
        QCOMPARE(QString::fromStdString(stored->body()["shippingMode"].dump()), QStringLiteral("\"BARGE\""));
        auto *noRoute = e.open<TransportInfoFormPage>(order(704, QStringLiteral("PURCHASE_COMPLETED"), items));
        QCOMPARE(noRoute->mode(), QStringLiteral("ROAD"));
    }

    // What is required depends on the mode. SEA needs bill, vessel, voyage and loading date but no
    // carrier; SELF_PICKUP needs nothing; the courier, air and rail rows need carrier and tracking
    // number but no date.
    void transportRequiredFields_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("texts"); // carrier, tracking, bill, vessel, voyage
        QTest::addColumn<bool>("loadingDate");
        QTest::addColumn<QString>("message"); // empty: saved
        const QString sea = QStringLiteral("海运必须填写提单编号、船名、航次和装船日期");
        const QString other = QStringLiteral("请填写承运方和运输单号");
        QTest::newRow("sea without loading date") << "SEA" << QStringList{"", "", "B1", "V1", "001"} << false << sea;
        // Text made of blanks counts as missing, as in the courier row below.
        QTest::newRow("sea without vessel") << "SEA" << QStringList{"", "", "B1", "  ", "001"} << true << sea;
        QTest::newRow("sea complete") << "SEA" << QStringList{"", "", "B1", "V1", "001"} << true << "";
        QTest::newRow("self pickup blank") << "SELF_PICKUP" << QStringList{"", "", "", "", ""} << false << "";
        QTest::newRow("courier, blank tracking") << "COURIER" << QStringList{"顺丰", "   ", "", "", ""} << false << other;
        QTest::newRow("air complete") << "AIR" << QStringList{"国航货运", "CA-1", "", "", ""} << false << "";
        QTest::newRow("rail without carrier") << "RAIL" << QStringList{"", "X1", "", "", ""} << false << other;
    }
    void transportRequiredFields()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, texts);
        QFETCH(bool, loadingDate);
        QFETCH(QString, message);
        Env e;
        auto *page = e.open<TransportInfoFormPage>(
            order(710, QStringLiteral("PURCHASE_COMPLETED"), Json::array({item(1)}), Json{{"procurementChannel", "OVERSEAS"}}));
        page->setMode(mode);
        const char *names[] = {"transportCarrier", "transportTracking", "transportBill", "transportVessel", "transportVoyage"};
        // The names stand in the same order as the texts column, so both must be changed together.
        // Every field is set, whether or not the chosen mode shows it.
        for (int i = 0; i < 5; ++i) e.child<QLineEdit>(page, QString::fromLatin1(names[i]))->setText(texts[i]);
        if (loadingDate) page->setLoadingDate(QDate(2025, 3, 9));
        QTest::mouseClick(e.child<QPushButton>(page, QStringLiteral("transportSaveButton")), Qt::LeftButton);
        if (!message.isEmpty()) {
            QTRY_COMPARE(e.snack(), message);
            // The check happens in the form, before any request goes out.
            QCOMPARE(e.posts(710, QStringLiteral("/transport")).size(), 0);
            return;
        }
        QVERIFY(e.closedWithTrue());
        QCOMPARE(e.posts(710, QStringLiteral("/transport")).size(), 1);
        // A successful save also moves the stored order on from PURCHASE_COMPLETED.
        QCOMPARE(toQString(e.p.storedRequest(710)->value("status", std::string())), QStringLiteral("IN_TRANSIT"));
    }

    void transportBody()
    {
        Env e;
        auto *page = e.open<TransportInfoFormPage>(
            order(720, QStringLiteral("PURCHASE_COMPLETED"), Json::array({item(1)}), Json{{"procurementChannel", "OVERSEAS"}}));
        // The label is looked up by its sea wording while the page is still in SEA mode. The
        // pointer is kept because the text changes with the mode and the same search would fail
        // afterwards.
        QLabel *title = nullptr;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("装船日期")) title = l;
        QVERIFY(title);
        e.child<QLineEdit>(page, QStringLiteral("transportBill"))->setText(QStringLiteral(" COSU1 "));
        e.child<QLineEdit>(page, QStringLiteral("transportVessel"))->setText(QStringLiteral("HARMONY"));
        e.child<QComboBox>(page, QStringLiteral("transportModeField"))->setCurrentIndex(2);
        // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so
        // the test emits it to stand in for the user. Index 2 is ROAD, as the next check confirms.
        emit e.child<QComboBox>(page, QStringLiteral("transportModeField"))->activated(2);
        QCOMPARE(page->mode(), QStringLiteral("ROAD"));
        // Hiding the sea fields doesn't clear them: the bill number and vessel typed earlier are
        // still in the body below.
        QVERIFY(!e.child<QWidget>(page, QStringLiteral("transportSeaFields"))->isVisibleTo(page));
        QCOMPARE(title->text(), QStringLiteral("发运日期"));
        e.child<QLineEdit>(page, QStringLiteral("transportCarrier"))->setText(QStringLiteral("德邦"));
        e.child<QLineEdit>(page, QStringLiteral("transportTracking"))->setText(QStringLiteral("DB1"));
        e.child<QPlainTextEdit>(page, QStringLiteral("transportRemark"))->setPlainText(QStringLiteral(" 易碎 "));
        page->setArrivalDate(QDate(2025, 3, 9));
        // One day before the picker's first date, 2020-01-01, so the loading date stays unset and
        // is sent as null.
        page->setLoadingDate(QDate(2019, 12, 31)); // outside the picker: ignored
        QTest::mouseClick(e.child<QPushButton>(page, QStringLiteral("transportSaveButton")), Qt::LeftButton);
        QVERIFY(e.closedWithTrue());
        // Texts are trimmed, so " COSU1 " becomes "COSU1". An empty text is sent as an empty
        // string, whereas an unset date is sent as null.
        QCOMPARE(e.posts(720, QStringLiteral("/transport"))[0].bodyText(),
                 QStringLiteral(R"({"shippingMode":"ROAD","carrierName":"德邦","trackingNo":"DB1","billOfLadingNo":"COSU1",)"
                                R"("vesselName":"HARMONY","voyageNo":"","containerNo":"","loadingDate":null,)"
                                R"("estimatedArrivalDate":"2025-03-09","remark":"易碎"})"));
    }

    void datePickerRange()
    {
        Env e;
        auto *page = e.open<TransportInfoFormPage>(
            order(730, QStringLiteral("PURCHASE_COMPLETED"), Json::array({item(1)}), Json{{"procurementChannel", "DOMESTIC"}}));
        QTest::mouseClick(e.child<QPushButton>(page, QStringLiteral("transportLoadingDate")), Qt::LeftButton);
        QCalendarWidget *calendar = nullptr;
        // Polls until the calendar exists and keeps the pointer in the same step. The search
        // starts at the window because the picker is not looked for inside the page.
        QTRY_VERIFY((calendar = e.navigator.window()->findChild<QCalendarWidget *>(QStringLiteral("transportDateCalendar"))));
        QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2040, 1, 1));
        // With no date chosen yet, the picker opens on today.
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        calendar->setSelectedDate(QDate(2025, 3, 9));
        QTest::mouseClick(e.navigator.window()->findChild<QPushButton *>(QStringLiteral("transportDateOk")), Qt::LeftButton);
        // An unset date is an empty optional and never equals a date, so this waits until OK has
        // handed the choice to the page.
        QTRY_COMPARE(page->loadingDate(), std::optional<QDate>(QDate(2025, 3, 9)));
        QCOMPARE(e.child<QPushButton>(page, QStringLiteral("transportLoadingDate"))->text(), QStringLiteral("2025-03-09"));
        QCOMPARE(QString::fromStdString(page->body()["loadingDate"].dump()), QStringLiteral("\"2025-03-09\""));
        // The two dates are independent: choosing the loading date leaves the arrival date null.
        QVERIFY(page->body()["estimatedArrivalDate"].is_null());
    }
};

// Supplies main() and the application object, then runs the class. The moc include after it is
// needed because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProcurementOrderForms)
#include "tst_procurement_order_forms.moc"
