// The stock query and warning centre, the low-stock sheet, the material label dialog and the
// inventory ledger, against the test backend.
#include "features/warehouse/stock_list_page.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "support/test_backend_stock.h"
#include "warehouse_test_fixture.h"
#include "widgets/labels/barcode_reader.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"
#include "widgets/qr_code_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::warehousetest;

namespace {

// Opens the stock list, its low-stock variant and the inventory ledger as real widgets, and checks
// both what they show and which requests they send. Tests that need a page build their own
// signed-in fixture, change the backend's sample rows or add faults first, and only then show the
// page, because it reads its data while it loads. They then find widgets by object name, act on
// them, and look in the backend's journal or the page's rows for the result. The text helpers are
// checked from a table without a page.
struct Stock : WarehouseFixture {
    Stock() { signInAs(QStringLiteral("admin")); }

    // Returns only once loading has ended, so callers can read rows at once. A timeout ends the
    // whole run through qFatal, as QVERIFY cannot return from a function that yields a pointer.
    // The wait goes through the QPointer, so a page deleted meanwhile counts as not loaded and is
    // not dereferenced.
    StockListPage *open(bool lowStockOnly)
    {
        page = new StockListPage(client.get(), session.get(), lowStockOnly);
        show(page);
        if (!QTest::qWaitFor([this] { return page && !page->isLoading(); }, Wait)) qFatal("the stock did not load");
        return page;
    }
    // Puts one row into warehouse 1 in place of its sample rows, with a real material.
    Json useOneRow(double available, double minimum, bool low)
    {
        Json rows = Json::array();
        Json row;
        for (const Json &r : stock.stock())
            if (r["warehouseId"] == 1) {
                // Copying an existing row keeps the id, code, unit and category of a material the
                // backend knows; only the figures below are replaced.
                row = r;
                break;
            }
        row["availableQuantity"] = available;
        row["quantity"] = available;
        row["minimumStock"] = minimum;
        // The flag is set apart from the figures, so a test can mark a row low even when 14 are
        // available against a minimum of 10.
        row["lowStock"] = low;
        // The row goes in first, so callers can rely on it being at index 0 of the backend's rows.
        rows.push_back(row);
        for (const Json &r : stock.stock())
            if (r["warehouseId"] != 1) rows.push_back(r);
        // The new list replaces the old one only after both loops have finished reading it. The
        // returned row is a copy: a caller that edits it must write it back to index 0 for the
        // backend to serve the change.
        stock.stock() = rows;
        return row;
    }
    // Matches the path without its query string; the query is found in the target of each returned
    // request. The journal's order is kept, so last() is the latest match.
    QList<TestRequest> requests(const QString &path) const
    {
        QList<TestRequest> out;
        for (const TestRequest &r : backend.journal())
            if (r.path == path) out.append(r);
        return out;
    }
    // Waits for the row's action button, clicks it, and reports whether the sheet's draft card
    // appeared. It needs a row flagged low, since other rows have no such button.
    bool openSheet()
    {
        if (!QTest::qWaitFor([this] { return find<QToolButton>(QStringLiteral("stockRowActions")) != nullptr; }, Wait))
            return false;
        auto *actions = find<QToolButton>(QStringLiteral("stockRowActions"));
        actions->click();
        return QTest::qWaitFor([this] { return find<OpsCard>(QStringLiteral("lowStockDraft")) != nullptr; }, Wait);
    }

    // Declared in the derived struct, so the backend, auth and assets of the base already exist
    // when it is built and outlive it.
    TestBackendStock stock{backend, auth, assets.data()};
    QPointer<StockListPage> page;
};

} // namespace

class TestStockListPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The helpers run while the table is being built, so each row already holds the actual text
    // next to the expected one.
    void quantityTexts_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << stock::quantityText(12) << QStringLiteral("12");
        // Two decimals appear only when there is a fraction: 2.5 gives 2.50, while 12 and 0 stay
        // bare.
        QTest::newRow("fraction") << stock::quantityText(2.5) << QStringLiteral("2.50");
        QTest::newRow("zero") << stock::quantityText(0) << QStringLiteral("0");
        // The ledger has its own format with at least one decimal, so 5 becomes 5.0, and no more
        // digits than the value needs, so 0.1 stays 0.1.
        QTest::newRow("ledger whole") << stock::ledgerNumberText(5) << QStringLiteral("5.0");
        QTest::newRow("ledger fraction") << stock::ledgerNumberText(2.5) << QStringLiteral("2.5");
        QTest::newRow("ledger negative") << stock::ledgerNumberText(-3) << QStringLiteral("-3.0");
        QTest::newRow("ledger shortest") << stock::ledgerNumberText(0.1) << QStringLiteral("0.1");
        QTest::newRow("inbound") << stock::ledgerTypeLabel(QStringLiteral("INBOUND")) << QStringLiteral("入库");
        QTest::newRow("transfer in") << stock::ledgerTypeLabel(QStringLiteral("TRANSFER_IN")) << QStringLiteral("移库入");
        QTest::newRow("stocktake") << stock::ledgerTypeLabel(QStringLiteral("STOCKTAKE_ADJUSTMENT")) << QStringLiteral("盘点调整");
        QTest::newRow("diesel issue") << stock::ledgerTypeLabel(QStringLiteral("DIESEL_ISSUE")) << QStringLiteral("柴油领用");
        // A type without a label is shown as its raw code, so a new backend type still reads as
        // something.
        QTest::newRow("unknown type") << stock::ledgerTypeLabel(QStringLiteral("SCRAP_OUT")) << QStringLiteral("SCRAP_OUT");
        // Outer blanks are trimmed, the inner blank becomes +, and other characters are escaped by
        // UTF-8 byte, so 轴 turns into %E8%BD%B4.
        QTest::newRow("path trimmed, blank as +")
            << stock::stockPath(3, QStringLiteral("  轴承 座 "))
            << QStringLiteral("/api/v1/warehouse/stock?warehouseId=3&keyword=%E8%BD%B4%E6%89%BF+%E5%BA%A7");
        // A literal plus must become %2B, because a bare + already stands for a blank. The
        // characters ~ . _ - pass through unescaped.
        QTest::newRow("path reserved characters")
            << stock::stockPath(1, QStringLiteral("a&b=c+d/~x.y_z-"))
            << QStringLiteral("/api/v1/warehouse/stock?warehouseId=1&keyword=a%26b%3Dc%2Bd%2F~x.y_z-");
        // A blank keyword trims to nothing, yet the parameter is still sent with an empty value.
        QTest::newRow("path empty keyword") << stock::stockPath(2, QStringLiteral("   "))
                                            << QStringLiteral("/api/v1/warehouse/stock?warehouseId=2&keyword=");
    }
    void quantityTexts()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    void noWarehouseReadsNoStock()
    {
        Stock s;
        // The fault must be in place before the page opens, as the warehouse list is read during
        // loading.
        s.backend.injectFault(QStringLiteral("/api/v1/warehouse/warehouses"),
                              TestFault::respond(TestResponse::json(200, Json::array())), FaultScope::Always);
        s.open(false);
        // Without a selected warehouse there is no id to put into the stock query, so the page
        // must finish loading without sending one.
        QVERIFY(s.requests(QStringLiteral("/api/v1/warehouse/stock")).isEmpty());
        QVERIFY(!s.page->selectedWarehouseId());
        auto *ledger = s.find<QToolButton>(QStringLiteral("stockLedgerButton"));
        QVERIFY(ledger);
        QVERIFY(!ledger->isEnabled());
        QCOMPARE(s.labelText(QStringLiteral("stockMessage")), QStringLiteral("没有匹配的库存物料"));
    }

    void warningCentreFiltersOnTheClient()
    {
        Stock s;
        // The expected counts come from the backend's own rows, so changing the sample data does
        // not break the test.
        int all = 0, low = 0;
        for (const Json &r : s.stock.stock())
            if (r["warehouseId"] == 1) {
                ++all;
                low += r["lowStock"].get<bool>() ? 1 : 0;
            }
        // With no low rows, or with nothing but low rows, the filtered and unfiltered lists could
        // not be told apart and the checks below would prove nothing.
        QVERIFY(low > 0 && low < all);
        s.open(true);
        QCOMPARE(s.page->rows().size(), low);
        for (const StockSummary &row : s.page->rows()) QVERIFY(row.lowStock);
        const QList<TestRequest> reads = s.requests(QStringLiteral("/api/v1/warehouse/stock"));
        QCOMPARE(reads.size(), 1);
        // The request says nothing about low stock, so the shorter list must come from filtering
        // in the page.
        QCOMPARE(reads.first().target, QStringLiteral("/api/v1/warehouse/stock?warehouseId=1&keyword="));

        Stock q;
        q.open(false);
        QCOMPARE(q.page->rows().size(), all);
        QVERIFY(q.find<QToolButton>(QStringLiteral("stockLedgerButton"))->isEnabled());
    }

    void searchAndWarehouseChoiceRead()
    {
        Stock s;
        s.open(false);
        s.find<OpsSearchBox>(QStringLiteral("stockSearch"))->setText(QStringLiteral("  SP-0015 "));
        QVERIFY(s.click(QStringLiteral("stockSearchGo")));
        // Opening made the first read and the button makes the second. Both conditions are needed,
        // as isLoading() alone could still be false from before the click.
        QTRY_VERIFY_WITH_TIMEOUT(s.requests(QStringLiteral("/api/v1/warehouse/stock")).size() == 2 && !s.page->isLoading(), Wait);
        QCOMPARE(s.requests(QStringLiteral("/api/v1/warehouse/stock")).last().target,
                 QStringLiteral("/api/v1/warehouse/stock?warehouseId=1&keyword=SP-0015"));
        QCOMPARE(s.page->rows().size(), 1);
        QCOMPARE(s.page->rows().first().materialCode, QStringLiteral("SP-0015"));
        // Typing and the enter key start nothing.
        QTest::keyClick(s.find<OpsSearchBox>(QStringLiteral("stockSearch"))->lineEdit(), Qt::Key_Return);
        QTest::qWait(0);
        QCOMPARE(s.requests(QStringLiteral("/api/v1/warehouse/stock")).size(), 2);
    }

    // Choosing warehouse 2 while warehouse 1's read runs: only the later read shows its rows.
    void latestStockReadWins()
    {
        Stock s;
        s.backend.injectFault(QStringLiteral("/api/v1/warehouse/stock"), TestFault::holdHead());
        // open() cannot be used here: it waits for loading to end, which the held reply prevents.
        s.page = new StockListPage(s.client.get(), s.session.get(), false);
        s.show(s.page);
        QTRY_VERIFY_WITH_TIMEOUT(s.requests(QStringLiteral("/api/v1/warehouse/stock")).size() == 1, Wait);
        auto *picker = s.find<QComboBox>(QStringLiteral("stockWarehousePicker"));
        QVERIFY(picker);
        QCOMPARE(picker->count(), 3);
        picker->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand.
        emit picker->activated(1);
        // Loading ends through the second read alone, as the first reply is still held at this
        // point.
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), Wait);
        QVERIFY(!s.page->rows().isEmpty());
        QCOMPARE(s.backend.releaseHeldReplies(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(s.requests(QStringLiteral("/api/v1/warehouse/stock")).size() == 2, Wait);
        // Give the held answer every chance to land.
        QTest::qWait(200);
        QVERIFY(!s.page->isLoading());
        // One row of warehouse 1 here would mean that the late reply had replaced the newer
        // result.
        for (const StockSummary &row : s.page->rows()) QCOMPARE(row.warehouseId, qint64(2));
        QCOMPARE(s.page->selectedWarehouseId(), std::optional<qint64>(2));
    }

    void stockRowTexts()
    {
        Stock s;
        Json row = s.useOneRow(2.5, 10, true);
        row.erase("specification");
        // Writes the edited copy back, so the backend serves a row that lacks the specification
        // field.
        s.stock.stock()[0] = row;
        s.open(false);
        QTRY_VERIFY_WITH_TIMEOUT(s.find(QStringLiteral("stockRowQuantity")), Wait);
        const QString unit = QString::fromStdString(row["unit"].get<std::string>());
        QCOMPARE(shownText(s.find(QStringLiteral("stockRowQuantity"))), QStringLiteral("可用 2.50 ") + unit + QStringLiteral("  ·  安全库存 10"));
        // With no specification the line is just code and category, with no empty part or stray
        // separator between them.
        QCOMPARE(shownText(s.find(QStringLiteral("stockRowCode"))),
                 QString::fromStdString(row["materialCode"].get<std::string>() + " · " + row["category"].get<std::string>()));
        QVERIFY(s.find(QStringLiteral("stockRowLowMark")));
        QVERIFY(s.find(QStringLiteral("stockRowLowIcon")));
    }

    // The posted quantity is the shortage plus one, and never below 1 in these cases. For 3 of 10
    // that is 10 - 3 + 1 = 8, for 2.5 of 4 it is 2.5, and for 14 of 10 the sum of -3 is raised to
    // 1.
    void lowStockDraftQuantity_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("posted");
        QTest::newRow("3 of 10") << 3.0 << 10.0 << 8.0;
        QTest::newRow("2.5 of 4") << 2.5 << 4.0 << 2.5;
        QTest::newRow("flagged low at its minimum") << 10.0 << 10.0 << 1.0;
        QTest::newRow("flagged low above its minimum") << 14.0 << 10.0 << 1.0;
    }
    void lowStockDraftQuantity()
    {
        QFETCH(double, available);
        QFETCH(double, minimum);
        QFETCH(double, posted);
        Stock s;
        const Json row = s.useOneRow(available, minimum, true);
        s.open(true);
        const int before = s.session->draftItemCount();
        QVERIFY(s.openSheet());
        QVERIFY(shownText(s.find(QStringLiteral("lowStockFigures"))).contains(QStringLiteral("，低于安全库存 ")));
        WarehouseFixture::tap(s.find<OpsCard>(QStringLiteral("lowStockDraft")));
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("已加入采购申请单"), Wait);
        const QList<TestRequest> posts = s.requests(QStringLiteral("/api/v1/procurement/draft/items"));
        QCOMPARE(posts.size(), 1);
        const Json body = posts.first().json();
        // Comparing the dumped text covers the whole body, so an extra field fails the test as
        // well as a wrong value.
        QCOMPARE(body.dump(), Json({{"materialId", row["materialId"]}, {"quantity", posted}}).dump());
        // Whole quantities must also travel as floating-point numbers, 8.0 and not 8.
        QVERIFY(body["quantity"].is_number_float());
        QCOMPARE(s.session->draftItemCount(), before + 1);
    }

    void lowStockDraftOfflineAndRefused()
    {
        Stock s;
        s.useOneRow(3, 10, true);
        s.open(true);
        const int before = s.session->draftItemCount();
        // The backend answers but refuses: its own message reaches the user and the draft count
        // stays as it was.
        s.backend.injectFault(QStringLiteral("/api/v1/procurement/draft/items"),
                              TestFault::status(400, Json{{"message", "采购数量必须大于 0"}}));
        QVERIFY(s.openSheet());
        WarehouseFixture::tap(s.find<OpsCard>(QStringLiteral("lowStockDraft")));
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("采购数量必须大于 0"), Wait);
        QCOMPARE(s.session->draftItemCount(), before);

        // An unreachable backend is handled differently from a refusal: the action is kept for
        // later and the draft count already goes up by one.
        s.backend.stop();
        QVERIFY(s.openSheet());
        WarehouseFixture::tap(s.find<OpsCard>(QStringLiteral("lowStockDraft")));
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        QCOMPARE(s.session->draftItemCount(), before + 1);
        QVERIFY(s.backend.resume());
    }

    void lowStockOutboundOpensTheForm()
    {
        Stock s;
        const Json row = s.useOneRow(3, 10, true);
        s.open(true);
        QVERIFY(s.openSheet());
        WarehouseFixture::tap(s.find<OpsCard>(QStringLiteral("lowStockOutbound")));
        // The cast gives null for any other page type, so this waits until the order form itself
        // is on top.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WarehouseOrderFormPage *>(s.navigator.currentPage()), Wait);
        auto *form = qobject_cast<WarehouseOrderFormPage *>(s.navigator.currentPage());
        QCOMPARE(form->orderType(), QStringLiteral("OUTBOUND"));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), Wait);
        QVERIFY(!form->lines().isEmpty());
        // The form starts with the row's material on its first line and the list's selected
        // warehouse as the source.
        QCOMPARE(form->lines().first().materialId, std::optional<qint64>(row["materialId"].get<qint64>()));
        QCOMPARE(form->sourceWarehouseId(), std::optional<qint64>(1));
    }

    void materialQrDialogPayloadReadsBack()
    {
        Stock s;
        Json row = s.useOneRow(30, 10, false);
        // Fixed id and code let the payload below be spelled out in full.
        row["materialId"] = 12;
        row["materialCode"] = "M-12";
        s.stock.stock()[0] = row;
        s.open(false);
        QTRY_VERIFY_WITH_TIMEOUT(s.find<QToolButton>(QStringLiteral("stockRowQr")), Wait);
        // The row is not flagged low, so it offers the label button but no low-stock actions.
        QVERIFY(!s.find<QToolButton>(QStringLiteral("stockRowActions")));
        s.find<QToolButton>(QStringLiteral("stockRowQr"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.find<QrCodeView>(QStringLiteral("materialQrCode")), Wait);
        auto *qr = s.find<QrCodeView>(QStringLiteral("materialQrCode"));
        QCOMPARE(qr->payload(), QStringLiteral("TAVIK:MATERIAL:12:M-12"));
        // Decodes the painted widget, which checks the drawn symbol and not merely the string
        // handed to it.
        const auto decoded = test::readSymbol(qr->grab().toImage(), test::Symbology::Qr);
        QVERIFY(decoded);
        QCOMPARE(*decoded, QByteArray("TAVIK:MATERIAL:12:M-12"));
        QCOMPARE(s.labelText(QStringLiteral("materialQrCodeText")), QStringLiteral("M-12"));
        QVERIFY(s.click(QStringLiteral("materialQrClose")));
        QTRY_VERIFY_WITH_TIMEOUT(!s.find<QrCodeView>(QStringLiteral("materialQrCode")), Wait);
    }

    void ledgerOpensForTheSelectedWarehouse()
    {
        Stock s;
        s.open(false);
        QVERIFY(s.click(QStringLiteral("stockLedgerButton")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<InventoryLedgerPage *>(s.navigator.currentPage()), Wait);
        auto *ledger = qobject_cast<InventoryLedgerPage *>(s.navigator.currentPage());
        QCOMPARE(ledger->warehouseId(), qint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(!ledger->isLoading(), Wait);
        QCOMPARE(ledger->entries().size(), 9);
        QCOMPARE(s.requests(QStringLiteral("/api/v1/warehouse/ledger")).last().target,
                 QStringLiteral("/api/v1/warehouse/ledger?warehouseId=1"));
        QStringList deltas, subtitles;
        for (QLabel *l : s.findAll<QLabel>(QStringLiteral("ledgerDelta"))) deltas << l->text();
        for (QWidget *w : s.findAll(QStringLiteral("ledgerSubtitle"))) subtitles << shownText(w);
        QCOMPARE(deltas.size(), 9);
        // A zero change carries a plus sign, so only negative amounts are shown with a minus.
        QCOMPARE(deltas.mid(0, 5), (QStringList{QStringLiteral("+20.0"), QStringLiteral("-3.0"), QStringLiteral("+5.0"),
                                                QStringLiteral("-5.0"), QStringLiteral("+0.0")}));
        // The balances agree with the second delta above: 32.0 - 3.0 = 29.0.
        QCOMPARE(subtitles.at(1), QStringLiteral("出库 · 32.0 → 29.0"));
        QCOMPARE(subtitles.at(8), QStringLiteral("SCRAP_OUT · 31.5 → 30.5"));
        const QList<QLabel *> labels = s.findAll<QLabel>(QStringLiteral("ledgerDelta"));
        // Zero shares the colour of an increase; a decrease must have a different one.
        QCOMPARE(labels.at(4)->palette().color(QPalette::WindowText) == labels.at(0)->palette().color(QPalette::WindowText), true);
        QVERIFY(labels.at(1)->palette().color(QPalette::WindowText) != labels.at(0)->palette().color(QPalette::WindowText));
        // The two kinds of mark add up to the nine entries, 5 + 4.
        QCOMPARE(s.findAll(QStringLiteral("ledgerIn")).size(), 5);
        QCOMPARE(s.findAll(QStringLiteral("ledgerOut")).size(), 4);
    }

    void ledgerEmptyAndFailed()
    {
        Stock s;
        s.stock.ledger() = Json::array();
        // The ledger page needs only a client, a warehouse id and a name, so it is shown here
        // without going through the stock list.
        auto *ledger = new InventoryLedgerPage(s.client.get(), 1, QStringLiteral("中心仓库"));
        s.show(ledger);
        QTRY_VERIFY_WITH_TIMEOUT(!ledger->isLoading(), Wait);
        QCOMPARE(s.labelText(QStringLiteral("ledgerMessage")), QStringLiteral("暂无库存流水"));

        Stock f;
        // A failed read uses the same message label as an empty ledger, but with the backend's
        // text.
        f.backend.injectFault(QStringLiteral("/api/v1/warehouse/ledger"), TestFault::status(403, Json{{"message", "无权查看库存流水"}}));
        auto *failed = new InventoryLedgerPage(f.client.get(), 2, QStringLiteral("选厂备件库"));
        f.show(failed);
        QTRY_VERIFY_WITH_TIMEOUT(!failed->isLoading(), Wait);
        QCOMPARE(f.labelText(QStringLiteral("ledgerMessage")), QStringLiteral("无权查看库存流水"));
    }
};

QTEST_MAIN(TestStockListPage)
#include "tst_stock_list_page.moc"
