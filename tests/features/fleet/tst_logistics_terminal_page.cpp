// The logistics terminal and its two forms against the test backend: summary and list under the
// area and cargo filters, order cards (route, tonnes, shipping line, executor hints), order and
// progress bodies, refused numbers and queued saves.
#include "features/fleet/fleet_rules.h"
#include "features/fleet/logistics_form_pages.h"
#include "features/fleet/logistics_terminal_page.h"
#include "l10n/template_text.h"
#include "support/await_task.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_fleet.h"
#include "terminal_test_fixture.h"
#include "widgets/area_chip_row.h"
#include "widgets/chip.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/labelled_button.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::terminaltest;

namespace {

// Gives the terminal fixture the steps these tests share: adding an account, opening the terminal,
// pressing a button by object name, reading the summary and entering an order's progress page. A
// typical test opens the terminal, acts through these helpers, then compares what is shown with
// the requests the test backend received. Accounts must be added before open, which signs in. A
// test that needs two users builds two fixtures, each with its own backend and session.
struct Logistics : TerminalFixture<LogisticsTerminalPage> {
    Logistics() : TerminalFixture(1400) {}

    // The permissions and areas passed here drive what the tests check: with one area the terminal
    // shows no area chips, and with only the view permission its order cards cannot be tapped.
    void addAccount(qint64 id, const QString &no, const QStringList &permissions, const QList<QPair<qint64, QString>> &areas)
    {
        TestAccount a;
        a.id = id;
        a.employeeNo = no;
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("物流 测试");
        a.modules = {QStringLiteral("LOGISTICS")};
        a.permissions = permissions;
        a.dataAreas = areas;
        auth.addAccount(a);
    }

    // Hides the base class's open to supply the password of dispatch01 as the default; accounts
    // made with addAccount have to pass their own.
    LogisticsTerminalPage *open(const QString &employeeNo, const QString &password = QStringLiteral("dev-password-9"))
    {
        return TerminalFixture::open(employeeNo, password);
    }

    bool click(const QString &name) const
    {
        auto *b = find<QAbstractButton>(name);
        // Qt ignores click() on a disabled button without any sign, so a missing or disabled
        // button is reported as false and fails the caller's check.
        if (!b || !b->isEnabled()) return false;
        b->click();
        return true;
    }
    QString summaryText() const
    {
        QStringList cells;
        // The order is fixed: raw ore, concentrate, under way, locations. "2 单|3 单|3 单|6 个" thus
        // means 2 raw ore orders, 3 concentrate orders, 3 under way and 6 locations, and one
        // comparison covers all four.
        for (const char *name : {"summaryRawOre", "summaryConcentrate", "summaryUnderWay", "summaryLocations"})
            cells.append(lineText(find(QString::fromLatin1(name))));
        return cells.join(QLatin1Char('|'));
    }
    // Opens the progress page of an order by tapping its card.
    detail::LogisticsProgressPage *openProgress(qint64 orderId)
    {
        auto *card = find<OpsCard>(QStringLiteral("orderCard_%1").arg(orderId));
        // Emitting tapped() below would get round the card's own state, so a card that is not
        // tappable is turned away here. Callers also rely on the null answer to prove that an
        // order cannot be opened.
        if (!card || !card->isTappable()) return nullptr;
        Q_EMIT card->tapped();
        // A null answer after the wait fails the caller's check.
        (void)QTest::qWaitFor([this] { return qobject_cast<detail::LogisticsProgressPage *>(navigator.currentPage()); }, Wait);
        return qobject_cast<detail::LogisticsProgressPage *>(navigator.currentPage());
    }
};

// Starts from the second sample order and replaces the four fields that decide the shipping line.
// A null Json keeps its key with a null value rather than removing it.
Json orderJson(const char *mode, Json vessel, Json voyage, Json bill)
{
    Json o = TestBackendFleet::logisticsOrders()[1];
    o["transportMode"] = mode;
    o["vesselName"] = vessel;
    o["voyageNo"] = voyage;
    o["billOfLadingNo"] = bill;
    return o;
}

} // namespace

class TestLogisticsTerminalPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. Ten minutes keep a snack bar on screen
    // long enough for its text to be read, however slow the run.
    void init() { SnackBar::defaultDurationMs = 600000; }

    void shippingLine_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("vessel");
        QTest::addColumn<QString>("voyage");
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("expected"); // "-" for no line
        const QString absent; // a null QString stands for an absent value
        QTest::newRow("sea order with all") << "ROAD_AND_SEA" << "Volta Star" << "VS-1" << "BL-9" << "船名 Volta Star · 航次 VS-1 · 提单 BL-9";
        QTest::newRow("sea order, vessel only") << "ROAD_AND_SEA" << "Volta Star" << absent << absent << "船名 Volta Star · 航次 -- · 提单 --";
        // One filled field is enough for a line. The blank voyage is kept as it is, so three
        // spaces stand before the dot: one after the label, the value itself and one from the
        // separator. An absent value reads "--" instead.
        QTest::newRow("present but blank stays blank") << "ROAD_AND_SEA" << "Volta Star" << " " << absent << "船名 Volta Star · 航次   · 提单 --";
        // The "" here becomes an empty QString, not a null one, so this row sends blank text where
        // the next row sends nulls. Both give no line.
        QTest::newRow("sea order, all blank") << "ROAD_AND_SEA" << " " << "" << "  " << "-";
        QTest::newRow("sea order, all absent") << "ROAD_AND_SEA" << absent << absent << absent << "-";
        // The transport mode overrides the data: even with all three values a road order has no
        // shipping line.
        QTest::newRow("road order with shipping data") << "ROAD" << "Volta Star" << "VS-1" << "BL-9" << "-";
    }
    void shippingLine()
    {
        QFETCH(QString, mode);
        QFETCH(QString, vessel);
        QFETCH(QString, voyage);
        QFETCH(QString, bill);
        QFETCH(QString, expected);
        // Keeps null and empty apart on the way into the JSON, as the table needs both.
        auto value = [](const QString &v) { return v.isNull() ? Json() : Json(toStd(v)); };
        const BulkLogisticsView order =
            BulkLogisticsView::fromJson(orderJson(qPrintable(mode), value(vessel), value(voyage), value(bill)));
        const std::optional<QString> line = fleet::shippingLine(order);
        QCOMPARE(line ? TemplateText::plain(*line) : QStringLiteral("-"), expected);
    }

    // The summary counts the area's orders whatever the cargo filter; the list follows both.
    void summaryAndListUnderFilters()
    {
        Logistics t;
        t.open(QStringLiteral("dispatch01"));
        // The five sample orders are 801 to 805: 2 raw ore and 3 concentrate. 803 is completed and
        // 804 cancelled, which leaves 3 under way.
        QCOMPARE(t.summaryText(), QStringLiteral("2 单|3 单|3 单|6 个"));
        QCOMPARE(t.page->visibleOrders().size(), 5);
        auto *row = t.find<AreaChipRow>(QStringLiteral("logisticsAreas"));
        QVERIFY(row);
        row->chip(1)->click();
        QTRY_COMPARE(t.page->areaFilter(), std::optional<qint64>(1));
        // The cancelled order still counts among the 3 concentrate orders of area 1 but not among
        // those under way, hence 2.
        QCOMPARE(t.summaryText(), QStringLiteral("0 单|3 单|2 单|1 个")); // 804 is cancelled
        auto *cargo = t.find<SegmentedButton>(QStringLiteral("logisticsCargo"));
        QVERIFY(cargo);
        // Area 1 has no raw ore orders, so the two filters together empty the list. The summary
        // keeps its 3 concentrate orders, which it would lose if it followed the cargo filter.
        cargo->segment(QStringLiteral("RAW_ORE_INBOUND"))->click();
        QTRY_COMPARE(t.page->cargoFilter(), QStringLiteral("RAW_ORE_INBOUND"));
        QVERIFY(t.find(QStringLiteral("logisticsEmpty")));
        QVERIFY(!t.find(QStringLiteral("orderCard_802")));
        QCOMPARE(t.summaryText(), QStringLiteral("0 单|3 单|2 单|1 个"));

        // One data area: no chips, everything counted.
        Logistics single;
        single.addAccount(92, QStringLiteral("solo"), {QStringLiteral("logistics.terminal.execute")}, {{3, QStringLiteral("北山矿区")}});
        single.open(QStringLiteral("solo"), QStringLiteral("pw"));
        QVERIFY(!single.find(QStringLiteral("logisticsAreas")));
        // The execute permission alone does not bring the create button.
        QVERIFY(!single.find(QStringLiteral("logisticsCreateButton")));
        QCOMPARE(single.summaryText(), QStringLiteral("2 单|3 单|3 单|6 个"));
    }

    void orderCards()
    {
        Logistics t;
        t.open(QStringLiteral("dispatch01"));
        QCOMPARE(lineText(t.find(QStringLiteral("orderTitle_802"))), QStringLiteral("一号选矿厂 · 精矿出库 · LO-20261214-002"));
        QCOMPARE(lineText(t.find(QStringLiteral("orderRoute_802"))), QStringLiteral("1一号选矿厂原矿仓→2二号选矿厂中转站→3特马港"));
        // 801 has no transit stop, so the destination moves up to number 2 instead of leaving a
        // gap.
        QCOMPARE(lineText(t.find(QStringLiteral("orderRoute_801"))), QStringLiteral("1北山采场1号台阶→2北山原矿堆场"));
        QCOMPARE(lineText(t.find(QStringLiteral("orderShipping_802"))), QStringLiteral("船名 Volta Star · 航次 VS-2612E · 提单 BL-TEMA-88213"));
        QVERIFY(!t.find(QStringLiteral("orderShipping_804"))); // road and sea without data
        QCOMPARE(lineText(t.find(QStringLiteral("orderMode_802"))), QStringLiteral("公路 + 海运"));
        QCOMPARE(lineText(t.find(QStringLiteral("orderMode_801"))), QStringLiteral("公路运输"));
        // More tonnes than planned: a full bar and the real figures.
        QCOMPARE(lineText(t.find(QStringLiteral("orderQuantity_803"))), QStringLiteral("已监测 645.8 / 600.0 吨"));
        // The bar counts in thousandths: 645.8 of 600.0 would be about 1076, and it is held at
        // 1000.
        QCOMPARE(t.find<QProgressBar>(QStringLiteral("orderProgress_803"))->value(), 1000);
        QCOMPARE(t.find<QProgressBar>(QStringLiteral("orderProgress_805"))->value(), 0);
        QCOMPARE(lineText(t.find(QStringLiteral("orderStatus_804"))), QStringLiteral("CANCELLED"));
        // Executors: a completed order is closed, a cancelled one can still be tapped.
        QCOMPARE(lineText(t.find(QStringLiteral("orderHint_803"))), QStringLiteral("已完结，不能修改"));
        QVERIFY(!t.find<OpsCard>(QStringLiteral("orderCard_803"))->isTappable());
        QVERIFY(t.find<OpsCard>(QStringLiteral("orderCard_804"))->isTappable());

        Logistics reader;
        // This account may only view: its cards carry no hint and cannot be tapped, even for 801,
        // which an executor can open.
        reader.addAccount(93, QStringLiteral("reader"), {QStringLiteral("logistics.terminal.view")},
                          {{3, QStringLiteral("北山矿区")}, {1, QStringLiteral("一号选矿厂")}});
        reader.open(QStringLiteral("reader"), QStringLiteral("pw"));
        QVERIFY(!reader.find(QStringLiteral("orderHint_801")));
        QVERIFY(!reader.find<OpsCard>(QStringLiteral("orderCard_801"))->isTappable());
    }

    void progressBodies_data()
    {
        QTest::addColumn<qint64>("orderId");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("shipping");
        QTest::addColumn<QString>("body");
        // The spaces around 350 are dropped and the number goes out as 350.0. A road order's body
        // has no shipping keys at all.
        QTest::newRow("road") << qint64(801) << "装载中" << " 350 " << false << R"({"status":"LOADING","actualQuantity":350.0})";
        // The emptied vessel is sent as "" and its key stays in the body. loadingDate is the
        // moment the test sets on the clock.
        QTest::newRow("sea, emptied vessel, sea transport")
            << qint64(802) << "海运中" << "1200.0" << true
            << R"({"status":"SEA_TRANSPORT","actualQuantity":1200.0,"billOfLadingNo":"BL-TEMA-88213","vesselName":"",)"
               R"("voyageNo":"VS-2612E","containerNo":"MSKU 402918-3","loadingDate":"2026-12-14T08:15:30.250Z"})";
        // Same order and fields, but ARRIVED sends no loadingDate; the key depends on the chosen
        // status.
        QTest::newRow("sea, arrived") << qint64(802) << "已到达" << "1210.5" << true
                                      << R"({"status":"ARRIVED","actualQuantity":1210.5,"billOfLadingNo":"BL-TEMA-88213","vesselName":"",)"
                                         R"("voyageNo":"VS-2612E","containerNo":"MSKU 402918-3"})";
    }
    void progressBodies()
    {
        QFETCH(qint64, orderId);
        QFETCH(QString, status);
        QFETCH(QString, quantity);
        QFETCH(bool, shipping);
        QFETCH(QString, body);
        Logistics t;
        t.open(QStringLiteral("dispatch01"));
        // The test clock counts microseconds and Qt gives milliseconds, hence the factor 1000. It
        // has to be set before the save, whose body carries this time.
        t.clock->setMicros(QDateTime::fromString(QStringLiteral("2026-12-14T08:15:30.250Z"), Qt::ISODateWithMs).toMSecsSinceEpoch() * 1000);
        detail::LogisticsProgressPage *progress = t.openProgress(orderId);
        QVERIFY(progress);
        QCOMPARE(t.find(QStringLiteral("progressShipping")) != nullptr, shipping);
        chooseCombo(t.find<QComboBox>(QStringLiteral("progressStatus")), status);
        t.find<QLineEdit>(QStringLiteral("progressQuantity"))->setText(quantity);
        if (shipping) t.find<QLineEdit>(QStringLiteral("progressVessel"))->clear();
        // Taken before the save, so that the last check can tell the reload it causes from the
        // loads that came earlier.
        const int loads = t.page->loadCount();
        QVERIFY(t.click(QStringLiteral("progressSaveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(t.navigator.currentPage(), static_cast<QWidget *>(t.page.data()), Wait);
        const QList<TestRequest> sent = t.posts(QStringLiteral("/logistics-orders/%1/action").arg(orderId));
        QCOMPARE(sent.size(), 1);
        // The text of the body is compared, so the order of the keys and the form of the numbers
        // count as well.
        QCOMPARE(dump(sent.first().json()), body);
        QTRY_VERIFY_WITH_TIMEOUT(t.page->loadCount() > loads && !t.page->isLoading(), Wait);
    }

    // A quantity that is not a number keeps the page open and sends nothing (the recorded tonnes
    // would otherwise become 0).
    void refusedQuantities_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("quantity");
        QTest::newRow("progress, not a number") << "progress" << "abc";
        QTest::newRow("progress, negative") << "progress" << "-5";
        // Qt's own number parsing accepts "nan", so a refusal needs more than a successful parse.
        QTest::newRow("progress, NaN") << "progress" << "nan";
        QTest::newRow("progress, empty") << "progress" << "";
        QTest::newRow("order, not a number") << "order" << "abc";
        // 1e999 is well-formed but far above the largest double, about 1.8e308.
        QTest::newRow("order, infinite") << "order" << "1e999";
    }
    void refusedQuantities()
    {
        QFETCH(QString, form);
        QFETCH(QString, quantity);
        Logistics t;
        t.open(QStringLiteral("dispatch01"));
        // These names belong to the progress form; the order branch below replaces both. The error
        // label's name is built from the field's, for example progressQuantityError.
        QString field = QStringLiteral("progressQuantity");
        QString save = QStringLiteral("progressSaveButton");
        if (form == QLatin1String("progress")) {
            QVERIFY(t.openProgress(801));
        } else {
            QVERIFY(t.click(QStringLiteral("logisticsCreateButton")));
            QTRY_VERIFY(qobject_cast<detail::LogisticsOrderFormPage *>(t.navigator.currentPage()));
            field = QStringLiteral("orderQuantity");
            save = QStringLiteral("orderSaveButton");
        }
        QWidget *page = t.navigator.currentPage();
        t.find<QLineEdit>(field)->setText(quantity);
        QVERIFY(t.click(save));
        QTRY_VERIFY(t.find<QLabel>(field + QStringLiteral("Error")));
        // Finding the label is not enough, as it could exist but be hidden; isVisibleTo asks
        // whether it shows within its page.
        QTRY_VERIFY(t.find<QLabel>(field + QStringLiteral("Error"))->isVisibleTo(page));
        QCOMPARE(t.navigator.currentPage(), page);
        // Order creation and the action on 801 post to different paths. The sum covers both, so
        // the check holds for either form.
        QCOMPARE(t.posts(QStringLiteral("/logistics-orders")).size() + t.posts(QStringLiteral("/logistics-orders/801/action")).size(), 0);
    }

    void orderFormDefaults()
    {
        Logistics t;
        // Signs in without opening the terminal: the forms are built directly and asked for their
        // defaults without being shown.
        t.signIn(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
        const FieldOperationsOverview overview = FieldOperationsOverview::fromJson(t.fieldOps.overview(t.session->userId()));
        // Without a filter: the first location's site; the area drop-down lists every site.
        detail::LogisticsOrderFormPage all(t.client.get(), overview, std::nullopt);
        QCOMPARE(all.siteId(), std::optional<qint64>(3));
        QCOMPARE(all.originId(), std::optional<qint64>(301));
        QCOMPARE(all.destinationId(), std::optional<qint64>(302));
        QCOMPARE(all.locationAreas().size(), 3);
        QCOMPARE(all.locationAreas().at(1), (std::pair<qint64, QString>(1, QStringLiteral("一号选矿厂"))));
        // One location in the area: origin and destination both default to it.
        detail::LogisticsOrderFormPage one(t.client.get(), overview, 1);
        QCOMPARE(one.originId(), std::optional<qint64>(304));
        QCOMPARE(one.destinationId(), std::optional<qint64>(304));

        // Locations without a site: no area drop-down, all locations offered.
        Json bare = t.fieldOps.overview(t.session->userId());
        // The sites are set to null in a copy of the overview. With nothing to group by, the form
        // offers all six locations at once.
        for (Json &l : bare["locations"]) l["siteId"] = nullptr;
        detail::LogisticsOrderFormPage noSites(t.client.get(), FieldOperationsOverview::fromJson(bare), std::nullopt);
        QVERIFY(!noSites.findChild<QComboBox *>(QStringLiteral("orderArea")));
        QCOMPARE(noSites.locations().size(), 6);
    }

    // Choosing another area resets the stops; the body in key order; the terminal reloads.
    void orderSave()
    {
        Logistics t;
        t.open(QStringLiteral("dispatch01"));
        QVERIFY(t.click(QStringLiteral("logisticsCreateButton")));
        QTRY_VERIFY(qobject_cast<detail::LogisticsOrderFormPage *>(t.navigator.currentPage()));
        auto *form = qobject_cast<detail::LogisticsOrderFormPage *>(t.navigator.currentPage());
        chooseCombo(t.find<QComboBox>(QStringLiteral("orderTransit")), QStringLiteral("北山排土场 · 作业地点"));
        QCOMPARE(form->transitId(), std::optional<qint64>(303));
        // The transit stop 303 was chosen under the first area. The switch drops it and puts
        // origin and destination on 305.
        chooseCombo(t.find<QComboBox>(QStringLiteral("orderArea")), QStringLiteral("二号选矿厂"));
        QCOMPARE(form->originId(), std::optional<qint64>(305));
        QCOMPARE(form->destinationId(), std::optional<qint64>(305));
        QVERIFY(!form->transitId());
        // Going back brings the defaults 301 and 302, not the earlier transit stop: the body below
        // has transitLocationId null.
        chooseCombo(t.find<QComboBox>(QStringLiteral("orderArea")), QStringLiteral("北山矿区"));
        t.find<SegmentedButton>(QStringLiteral("orderCargo"))->segment(QStringLiteral("CONCENTRATE_OUTBOUND"))->click();
        // The choice goes out as ROAD_AND_SEA. No step here sets a destination type, so the PORT
        // in the body is supplied by the form.
        chooseCombo(t.find<QComboBox>(QStringLiteral("orderMode")), QStringLiteral("公路 + 港口 + 海运"));
        t.find<QLineEdit>(QStringLiteral("orderQuantity"))->setText(QStringLiteral("950.5"));
        const int loads = t.page->loadCount();
        QVERIFY(t.click(QStringLiteral("orderSaveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(t.navigator.currentPage(), static_cast<QWidget *>(t.page.data()), Wait);
        const QList<TestRequest> sent = t.posts(QStringLiteral("/logistics-orders"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(dump(sent.first().json()),
                 QStringLiteral(R"({"cargoType":"CONCENTRATE_OUTBOUND","originLocationId":301,"transitLocationId":null,)"
                                R"("destinationLocationId":302,"transportMode":"ROAD_AND_SEA","destinationType":"PORT","plannedQuantity":950.5})"));
        QTRY_VERIFY_WITH_TIMEOUT(t.page->loadCount() > loads && !t.page->isLoading(), Wait);
        // The five sample orders plus the one just saved; the wait above makes sure this is the
        // reloaded list.
        QCOMPARE(t.page->overview()->logisticsOrders().size(), 6);
    }

    // A queued node closes the form; the order then reads as waiting and is not offered again,
    // also on a terminal opened anew, until the row was sent; then it is offered as before.
    void queuedProgressCloses()
    {
        Logistics t;
        t.open(QStringLiteral("dispatch01"));
        QVERIFY(t.openProgress(805));
        QVERIFY(!t.find(QStringLiteral("progressShipping")));
        // Stopped only now, with the page already open, so it is the save that meets an
        // unreachable backend and goes into the queue.
        t.backend.stop();
        QVERIFY(t.click(QStringLiteral("progressSaveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(t.navigator.currentPage(), static_cast<QWidget *>(t.page.data()), Wait);
        QCOMPARE(t.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        QCOMPARE(t.rows().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!t.page->isLoading(), Wait);
        // The terminal still has an overview to show while the backend is down.
        QVERIFY(t.page->overview());

        // Takes the page as an argument because it is used on two terminals in turn. An order
        // counts as waiting only if its card is there but not tappable, the usual hint is gone and
        // the queued text stands in its place.
        const auto waiting = [](LogisticsTerminalPage *page, qint64 orderId) {
            const QString id = QString::number(orderId);
            auto *card = page->findChild<OpsCard *>(QStringLiteral("orderCard_") + id);
            return card && !card->isTappable() && !page->findChild<QWidget *>(QStringLiteral("orderHint_") + id) &&
                   lineText(page->findChild<QWidget *>(QStringLiteral("orderQueued_") + id)) == QStringLiteral("操作已保存，等待同步");
        };
        QTRY_VERIFY_WITH_TIMEOUT(waiting(t.page, 805), Wait);
        // Only the order with the queued node is held back; the others can still be opened.
        QVERIFY(t.find<OpsCard>(QStringLiteral("orderCard_801"))->isTappable());
        QVERIFY(!t.openProgress(805));

        // Opened anew, still offline: the queue still holds the node.
        auto *again = new LogisticsTerminalPage(t.client.get(), t.session.get());
        t.navigator.setFirstPage(again);
        t.page = again;
        QTRY_VERIFY_WITH_TIMEOUT(again->loadCount() > 0 && !again->isLoading(), Wait);
        QVERIFY(again->hasQueuedNode(805));
        QVERIFY(waiting(again, 805));

        // Sent: the terminal reads again and offers the order.
        QVERIFY(t.backend.resume());
        test::awaitTask(t.client->syncPending(true));
        QCOMPARE(t.rows().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!again->hasQueuedNode(805) && !again->isLoading(), Wait);
        // Waited for separately, as the label may outlast the cleared flag until the cards are
        // built again.
        QTRY_VERIFY_WITH_TIMEOUT(!again->findChild<QWidget *>(QStringLiteral("orderQueued_805")), Wait);
        QVERIFY(again->findChild<OpsCard *>(QStringLiteral("orderCard_805"))->isTappable());
        // One post in all: the save made offline never arrived, and the sync sent the node a
        // single time.
        QCOMPARE(t.posts(QStringLiteral("/logistics-orders/805/action")).size(), 1);
    }
};

QTEST_MAIN(TestLogisticsTerminalPage)
#include "tst_logistics_terminal_page.moc"
