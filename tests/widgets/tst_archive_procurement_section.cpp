/*
 * Feeds hand-made procurement data to the archive procurement section, its line cards and the
 * formatting functions behind them, and compares what they produce with expected texts, colours,
 * stages and geometry. The helpers build a minimal line and an overview with empty lists; a test
 * then sets just the fields its case depends on. Widgets are inspected through child lookup by
 * object name, so those names are part of what the tests rely on. The time zone is fixed before
 * the first test, because the date checks mean something only when local time is far from UTC.
 * Formatting rules are mostly checked on the plain function first and then through the widget that
 * shows the result.
 */
#include "core/storage/secure_storage.h"
#include "core/time/iso_time.h"
#include "l10n/template_text.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/archive_procurement_section.h"
#include "widgets/desktop_typography_scope.h"
#include "support/widget_fixture_helpers.h"
#include "widgets/pill_label.h"

#include <QtTest>

#include <cstdlib>
#include <ctime>

using namespace tavik;

using IdList = QList<qint64>;

namespace {

// Fields not set here keep the defaults of the type, so a test can tell an absent value from one
// it set itself. The quantity 10 is the requested amount and turns up as "10 吨" or "10 块" wherever
// a case sets no approved or actual quantity.
ArchiveProcurementLine line(qint64 id, const QString &status)
{
    ArchiveProcurementLine l;
    l.requestId = id;
    l.requestNo = QStringLiteral("PR-%1").arg(id);
    l.status = status;
    l.requestedQuantity = 10;
    return l;
}

// The figures mix whole and fractional values on purpose: 12 must be shown as "12" but 7.5 as
// "7.50". The lists of lines, prices and stock places stay empty, which the test of the empty
// texts depends on.
ArchiveProcurementOverview overview()
{
    ArchiveProcurementOverview o;
    o.unit = QStringLiteral("吨");
    o.totalStock = 12;
    o.availableStock = 7.5;
    o.totalInbound = 30;
    o.totalIssued = 18;
    return o;
}

// The text as written in Chinese (filled templates filled in).
QString mixed(const QWidget *parent, const char *name)
{
    // The search goes through the whole subtree, so with repeated rows the caller passes one row
    // as the parent to get that row's label. An absent label gives "<missing>" instead of a null
    // access, which lets a test expect the absence as an ordinary value.
    auto *label = parent->findChild<MixedText *>(QString::fromLatin1(name));
    return label ? TemplateText::plain(label->sourceText()) : QStringLiteral("<missing>");
}

QString summaryText(const ArchiveProcurementLine &l)
{
    const auto pieces = detail::transportSummary(l);
    if (!pieces) return QStringLiteral("<none>");
    QString out;
    for (const auto &p : *pieces) out += p.text;
    return out;
}

} // namespace

// Qt Test runs initTestCase once before the other slots, and runs a test once for each row of the
// slot that has its name plus "_data". The rows build their own data and the tests their own
// widgets.
class TestArchiveProcurementSection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Far from UTC, so a date taken after a conversion to local time would show.
        qputenv("TZ", "Pacific/Kiritimati");
        // Changing the environment variable is not enough by itself: tzset makes the C library
        // read TZ again. Kiritimati is 14 hours ahead of UTC, so 23:30 UTC on 5 March is already
        // 13:30 on 6 March there.
        tzset();
    }

    void statusTable_data()
    {
        // The "-" marker stands for a field that is left unset, because a string column has no
        // absent value of its own. The test turns it back into an untouched field before it builds
        // the card.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shippingMode"); // "-": none
        QTest::addColumn<QString>("eventTitle");   // "-": none
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("position");
        // These are six-digit RGB values with no alpha part. QColor ignores alpha in this
        // constructor and makes the colour opaque, so they compare equal to other opaque colours
        // with the same channels.
        const QColor blue(0x2479F2), grey(0x757575), orange(0xE99A2E), deep(0x1565C0), purple(0x6A1B9A);
        QTest::newRow("DRAFT") << "DRAFT" << "-" << "-" << "草稿" << 0 << blue << "采购申请尚未提交";
        QTest::newRow("PENDING_APPROVAL") << "PENDING_APPROVAL" << "-" << "-" << "待审批" << 1 << blue << "采购申请正在审批";
        QTest::newRow("APPROVED") << "APPROVED" << "-" << "-" << "待采购接单" << 1 << blue << "已通过审批，等待采购员接单";
        QTest::newRow("PARTIALLY_APPROVED") << "PARTIALLY_APPROVED" << "-" << "-" << "部分通过" << 1 << blue << "已通过审批，等待采购员接单";
        QTest::newRow("REJECTED") << "REJECTED" << "-" << "-" << "已驳回" << 0 << grey << "采购申请已驳回";
        QTest::newRow("ACCEPTED") << "ACCEPTED" << "-" << "-" << "已接单" << 2 << blue << "采购员已接单，正在询价与采购";
        QTest::newRow("PURCHASE_INFO_FILLED") << "PURCHASE_INFO_FILLED" << "-" << "-" << "采购信息已填写" << 3 << orange << "采购价格和数量已填写，正在采购";
        QTest::newRow("PURCHASE_COMPLETED") << "PURCHASE_COMPLETED" << "-" << "-" << "采购完成" << 3 << orange << "采购已完成，等待填写物流或发运";
        // This row and the next differ in the shipping mode alone. The mode changes the position
        // text, while label, stage 4 and colour stay the same.
        QTest::newRow("IN_TRANSIT with mode") << "IN_TRANSIT" << "SEA" << "-" << "运输中" << 4 << deep << "运输中，可在采购单查看物流详情";
        QTest::newRow("IN_TRANSIT without mode") << "IN_TRANSIT" << "-" << "-" << "运输中" << 4 << deep << "已发运，物流资料待补充";
        QTest::newRow("ARRIVED") << "ARRIVED" << "-" << "-" << "已到货" << 5 << purple << "货物已到，等待确认和转入库";
        QTest::newRow("INBOUND_PENDING") << "INBOUND_PENDING" << "-" << "-" << "待转入库" << 6 << purple << "入库单已生成，等待仓库验收";
        // Shares stage 3 and the position text with PURCHASE_INFO_FILLED but is blue where that
        // one is orange, so the colour can't be derived from the stage.
        QTest::newRow("PURCHASING is blue") << "PURCHASING" << "-" << "-" << "采购中" << 3 << blue << "采购价格和数量已填写，正在采购";
        // The event title is set here to show that a known status keeps its fixed position text.
        // The title counts only for a status the table doesn't know, as in the ON_HOLD rows.
        QTest::newRow("COMPLETED") << "COMPLETED" << "-" << "事件" << "已入库完成" << 6 << blue << "已验收入库，库存已更新";
        QTest::newRow("CANCELLED") << "CANCELLED" << "-" << "-" << "已撤销" << 0 << grey << "采购单已撤销";
        // An unknown code falls back step by step: the label is the code itself, the stage is 0
        // and the colour blue, and the position is the latest event title. Without a title, as in
        // the next row, the position is "等待更新".
        QTest::newRow("unknown with event") << "ON_HOLD" << "-" << "供应商延期发货" << "ON_HOLD" << 0 << blue << "供应商延期发货";
        QTest::newRow("unknown without event") << "ON_HOLD" << "-" << "-" << "ON_HOLD" << 0 << blue << "等待更新";
        // Stage 0 and blue are the same for DRAFT and for an unknown code, so label and position
        // are what prove that "draft" is not taken for DRAFT.
        QTest::newRow("codes compare exactly") << "draft" << "-" << "-" << "draft" << 0 << blue << "等待更新";
    }

    void statusTable()
    {
        QFETCH(QString, status);
        QFETCH(QString, shippingMode);
        QFETCH(QString, eventTitle);
        QFETCH(QString, label);
        QFETCH(int, stage);
        QFETCH(QColor, colour);
        QFETCH(QString, position);
        ArchiveProcurementLine l = line(1, status);
        if (shippingMode != QLatin1String("-")) l.shippingMode = shippingMode;
        if (eventTitle != QLatin1String("-")) l.latestEventTitle = eventTitle;

        // The free functions are checked before the card, so a failure here points to the status
        // rules and a later one to the way the card uses them.
        QCOMPARE(procurementLineStatusLabel(status), label);
        QCOMPARE(procurementCurrentPosition(l), position);

        detail::ProcurementLineCard card(l, QStringLiteral("台"));
        QCOMPARE(card.findChild<PillLabel *>(QStringLiteral("lineStatusPill"))->label(), label);
        QCOMPARE(card.findChild<PillLabel *>(QStringLiteral("lineStatusPill"))->colour(), colour);
        QCOMPARE(card.statusColour(), colour);
        QCOMPARE(card.findChild<detail::ProcurementLifecycle *>()->stage(), stage);
        // The card puts a fixed lead text in front of the position, so the expected value is built
        // from that lead and the same column that was compared with the plain function above.
        QCOMPARE(mixed(&card, "linePosition"), QStringLiteral("现在到哪了：") + position);
    }

    void numbersAndDates_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole real") << 3.0 << "3";
        QTest::newRow("half") << 2.5 << "2.50";
        QTest::newRow("two decimals kept") << 0.25 << "0.25";
        // Must come out as plain digits. The default format of QString::number has six significant
        // digits and would give "1.23457e+06".
        QTest::newRow("large whole") << 1234567.0 << "1234567";
        QTest::newRow("negative whole") << -4.0 << "-4";
        // Negative zero equals zero but keeps its sign bit, and printing it directly can give
        // "-0". The expected text has no sign.
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("long fraction") << 1.0 / 3.0 << "0.33";
    }

    void numbersAndDates()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(detail::procurementNumber(value), text);
    }

    void datesAreTheValuesOwn()
    {
        // The date must be the one written in the value. Converted to the test's time zone, this
        // moment would read 2024-03-06.
        QCOMPARE(detail::procurementDate(*parseIsoDateTime(u"2024-03-05T23:30:00Z")), QStringLiteral("2024-03-05"));
        QCOMPARE(detail::procurementDate(*parseIsoDateTime(u"2024-03-05T23:30:00")), QStringLiteral("2024-03-05"));
        // The year is written without padding, so 0987 becomes "987", while month and day keep
        // their two digits.
        QCOMPARE(detail::procurementDate(*parseIsoDateTime(u"0987-11-02")), QStringLiteral("987-11-02"));
    }

    void transportSummary_data()
    {
        QTest::addColumn<ArchiveProcurementLine>("line");
        QTest::addColumn<QString>("summary");
        // With every part present this row fixes the order of the summary: mode, carrier, tracking
        // number, bill of lading, vessel, voyage, container, arrival date, inbound order. The
        // arrival time of 22:00 UTC falls on the next day in local time, so the row also checks
        // that the date is not converted.
        ArchiveProcurementLine full = line(1, QStringLiteral("IN_TRANSIT"));
        full.shippingMode = QStringLiteral("SEA");
        full.carrierName = QStringLiteral("中远海运");
        full.trackingNo = QStringLiteral("T1");
        full.billOfLadingNo = QStringLiteral("B1");
        full.vesselName = QStringLiteral("远洋号");
        full.voyageNo = QStringLiteral("V2");
        full.containerNo = QStringLiteral("C3");
        full.estimatedArrivalDate = *parseIsoDateTime(u"2024-03-05T22:00:00Z");
        full.inboundOrderNo = QStringLiteral("IN-1");
        QTest::newRow("everything") << full
                                    << "海运 · 中远海运 · 单号 T1 · 提单 B1 · 远洋号 · 航次 V2 · 柜号 C3 · 预计 2024-03-05 到达 · 入库单 IN-1";
        // Texts that are set but empty count as absent. The result must be no summary at all, not
        // an empty one or a row of bare separators.
        ArchiveProcurementLine emptyCarrier = line(2, QStringLiteral("IN_TRANSIT"));
        emptyCarrier.carrierName = QString();
        emptyCarrier.trackingNo = QString();
        QTest::newRow("only empty texts") << emptyCarrier << "<none>";
        // A mode code without a known word is shown as it stands, and the container still follows
        // it, so an unknown mode does not suppress the rest.
        ArchiveProcurementLine unknownMode = line(3, QStringLiteral("IN_TRANSIT"));
        unknownMode.shippingMode = QStringLiteral("BARGE");
        unknownMode.containerNo = QStringLiteral("C9");
        QTest::newRow("unknown mode as written") << unknownMode << "BARGE · 柜号 C9";
        // A single part must carry no separator before or after it. The status is ARRIVED, so the
        // summary is not tied to goods in transit.
        ArchiveProcurementLine courier = line(4, QStringLiteral("ARRIVED"));
        courier.shippingMode = QStringLiteral("COURIER");
        QTest::newRow("mode alone") << courier << "快递";
    }

    void transportSummary()
    {
        QFETCH(ArchiveProcurementLine, line);
        QFETCH(QString, summary);
        QCOMPARE(summaryText(line), summary);
        detail::ProcurementLineCard card(line, QStringLiteral("台"));
        QCOMPARE(mixed(&card, "lineTransport"), summary == QLatin1String("<none>") ? QStringLiteral("<missing>") : summary);
    }

    // Quantities read their unit of measure in the display language, in a line card and in the
    // stock by warehouse.
    void quantitiesReadInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("stock");
        QTest::newRow("zh") << "zh" << "10 块" << "3 / 5.50 块";
        QTest::newRow("en") << "en" << "10 pieces" << "3 / 5.50 pieces";
        QTest::newRow("fr") << "fr" << "10 pièces" << "3 / 5.50 pièces";
    }
    void quantitiesReadInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, line);
        QFETCH(QString, stock);
        // The active locale is global state shared with the other tests. It is remembered here and
        // put back at the end, so that the Chinese texts expected elsewhere don't depend on the
        // order of the tests.
        const QLocale before = TranslationRuntime::activeLocale();
        auto locale = testing::installChineseLocale(std::make_shared<InMemorySecureStorage>());
        {
            // The fetched variable named line hides the helper of the same name, so the helper has
            // to be called with a leading "::". The inner block makes sure that the card and the
            // section are destroyed before the locale scope is taken away.
            detail::ProcurementLineCard card(::line(1, QStringLiteral("DRAFT")), QStringLiteral("块"));
            ArchiveProcurementOverview o = overview();
            o.unit = QStringLiteral("块");
            ArchiveStockLocation location;
            location.warehouseName = QStringLiteral("中心仓库");
            location.availableQuantity = 3;
            location.quantity = 5.5;
            o.stockLocations = {location};
            ArchiveProcurementSection section(o, {});
            // The language is switched after the widgets exist and awaited before they are read.
            // The test therefore covers labels that update themselves, not just labels built in
            // the right language.
            test::awaitTask(locale->setLanguage(language));
            const QString shown = card.findChild<MixedText *>(QStringLiteral("lineQuantity"))->text();
            // The quantity label holds more than the quantity, such as the channel, so the test
            // looks for a part of it. The stock amount below is compared whole: available first,
            // then total, so 3 and 5.5 give "3 / 5.50".
            QVERIFY2(shown.contains(line), qPrintable(shown));
            QCOMPARE(section.findChild<Text *>(QStringLiteral("stockAmount"))->text(), stock);
        }
        LocaleScope::install(nullptr);
        TranslationRuntime::setActiveLocale(before);
    }

    void lineCardQuantityChannelAndSupplier_data()
    {
        QTest::addColumn<ArchiveProcurementLine>("line");
        QTest::addColumn<QString>("text");
        // All three quantities are present: requested 10 from the helper, approved 8 and actual
        // 7.5. The expected "7.50" shows that the actual one wins; the next rows drop to approved
        // 8 and then to requested 10.
        ArchiveProcurementLine actual = line(1, QStringLiteral("PURCHASING"));
        actual.approvedQuantity = 8;
        actual.actualQuantity = 7.5;
        actual.procurementChannel = QStringLiteral("OVERSEAS");
        actual.supplierName = QStringLiteral("澳矿机械");
        QTest::newRow("actual wins, overseas, supplier") << actual << "采购 7.50 吨 · 国外 · 澳矿机械";
        ArchiveProcurementLine approved = line(2, QStringLiteral("APPROVED"));
        approved.approvedQuantity = 8;
        approved.procurementChannel = QStringLiteral("DOMESTIC");
        QTest::newRow("approved, domestic") << approved << "采购 8 吨 · 国内";
        ArchiveProcurementLine requested = line(3, QStringLiteral("DRAFT"));
        // Only OVERSEAS is expected to read "国外"; a code such as LOCAL that is neither of the two
        // known here reads "国内", like DOMESTIC.
        requested.procurementChannel = QStringLiteral("LOCAL");
        QTest::newRow("requested, other channel is domestic") << requested << "采购 10 吨 · 国内";
    }

    void lineCardQuantityChannelAndSupplier()
    {
        QFETCH(ArchiveProcurementLine, line);
        QFETCH(QString, text);
        detail::ProcurementLineCard card(line, QStringLiteral("吨"));
        QCOMPARE(mixed(&card, "lineQuantity"), text);
        // Business data is never translated.
        const auto pieces = card.findChild<MixedText *>(QStringLiteral("lineQuantity"))->pieces();
        // Looks at the pieces because the joined text can't tell which of them went through
        // translation. Rows without a supplier skip the check.
        for (const auto &piece : pieces) {
            if (line.supplierName && piece.text.contains(*line.supplierName)) QVERIFY(!piece.translated);
        }
    }

    void emptyOverviewShowsFourEmptyTexts()
    {
        ArchiveProcurementSection section(overview(), {});
        QCOMPARE(section.findChild<Text *>(QStringLiteral("stockEmpty"))->source(), QStringLiteral("暂无库存存放位置"));
        QCOMPARE(section.findChild<Text *>(QStringLiteral("activeEmptyText"))->source(),
                 QStringLiteral("当前没有正在采购或运输的数据"));
        QCOMPARE(section.findChild<Text *>(QStringLiteral("pricesEmpty"))->source(), QStringLiteral("暂无历史采购价格"));
        QCOMPARE(section.findChild<Text *>(QStringLiteral("historyEmpty"))->source(), QStringLiteral("暂无已完成的采购记录"));
        // With no active lines the count label must not exist at all, rather than read zero.
        QVERIFY(!section.findChild<MixedText *>(QStringLiteral("activeCount")));
        QVERIFY(section.findChildren<detail::ProcurementLineCard *>().isEmpty());
        QStringList figures;
        // The figures are collected in the order of the child widgets, so the comparison fixes
        // both their format and their sequence: total stock, available, inbound, issued.
        for (auto *value : section.findChildren<RawText *>(QStringLiteral("metricValue"))) figures << value->text();
        QCOMPARE(figures, (QStringList{"12", "7.50", "30", "18"}));
    }

    // On the desktop the stage names are drawn no smaller than the text floor, and spare
    // height stays below the cards instead of stretching them.
    void desktopFloorAndNoStretching()
    {
        ArchiveProcurementOverview o = overview();
        o.activeProcurements << line(1, QStringLiteral("IN_TRANSIT"));
        auto *section = new ArchiveProcurementSection(o, {});
        DesktopTypographyScope scope(section);
        // The height is far more than the four cards need, so a card that took up spare space
        // would be clearly too tall.
        scope.resize(600, 3000);
        scope.show();
        // Sizes are read from the real layout, so the window has to be exposed first; before that
        // the geometry may still be the initial one.
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        auto *lifecycle = section->findChild<detail::ProcurementLifecycle *>();
        QVERIFY(lifecycle);
        for (bool reached : {true, false}) {
            const QFont font = lifecycle->nameFont(reached);
            // pixelSize is -1 for a font set in points, so the size is converted at 96 dots per
            // inch, where one point is 4/3 pixel: 9 pt / 0.75 = 12 px, exactly the floor.
            const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / 0.75;
            QVERIFY2(pixels >= 12, qPrintable(QString::number(pixels)));
            QVERIFY(lifecycle->height() >= QFontMetrics(font).height());
        }
        int used = 0;
        for (const char *name : {"stockCard", "activeCard", "pricesCard", "historyCard"}) {
            auto *card = section->findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(card, name);
            // A card with wrapped text has a height that depends on its width, so the size hint
            // alone would be the wrong measure for it. The comparison below allows one pixel for
            // rounding.
            const int wanted = card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
            QVERIFY2(card->height() <= wanted + 1, name);
            used = std::max(used, card->geometry().bottom());
        }
        // The lowest card edge must lie in the upper half: in a section 3000 high that means above
        // 1500, with the rest left empty.
        QVERIFY(used < section->height() / 2);
    }

    void listsAreCutAndRowsOpenTheirRequest()
    {
        ArchiveProcurementOverview o = overview();
        // The ids start at 100 here and at 200 for the history, so the ids recorded at the end
        // tell which list and which row was activated.
        for (int i = 0; i < 6; ++i) o.activeProcurements << line(100 + i, QStringLiteral("IN_TRANSIT"));
        for (int i = 0; i < 12; ++i) {
            ArchiveProcurementLine h = line(200 + i, QStringLiteral("COMPLETED"));
            if (i == 0) h.supplierName = QStringLiteral("北方重工");
            o.procurementHistory << h;
        }
        for (int i = 0; i < 7; ++i) {
            ProcurementPrice p;
            p.unitPrice = 12.5 + i;
            // 20:00 UTC on 31 January is 10:00 on 1 February in the test's time zone, so a
            // converted date would show the wrong month as well as the wrong day.
            p.purchasedAt = *parseIsoDateTime(u"2024-01-31T20:00:00Z");
            // Only the second price names a currency, supplier and order. The first is left bare,
            // and the checks below expect it to show CNY and "供应商未记录".
            if (i == 1) {
                p.currencyCode = QStringLiteral("USD");
                p.supplierName = QStringLiteral("澳矿机械");
                p.purchaseOrderNo = QStringLiteral("PO-7");
            }
            o.recentPrices << p;
        }
        // The members are filled by position: name, total quantity 5.5, available 3. The display
        // has them the other way round, "3 / 5.50 吨".
        o.stockLocations << ArchiveStockLocation{QStringLiteral("一号仓"), 5.5, 3};
        IdList opened;
        // The callback keeps a reference to the list, so the list is declared before the section
        // and outlives it.
        ArchiveProcurementSection section(o, [&opened](qint64 id) { opened << id; });
        section.resize(600, 2400);
        section.show();

        const auto cards = section.findChildren<detail::ProcurementLineCard *>();
        // All 6 active lines get a card, while the history is cut from 12 rows to 10 and the
        // prices from 7 to 5. Dividers stand between rows only, hence 4 for 5 prices.
        QCOMPARE(cards.size(), 6);
        QCOMPARE(mixed(&section, "activeCount"), QStringLiteral("6 笔进行中"));
        const auto history = section.findChildren<QWidget *>(QStringLiteral("historyRow"));
        QCOMPARE(history.size(), 10);
        QCOMPARE(mixed(history.at(0), "historySubtitle"), QStringLiteral("已入库完成 · 10 吨 · 北方重工"));
        QCOMPARE(mixed(history.at(1), "historySubtitle"), QStringLiteral("已入库完成 · 10 吨"));
        const auto prices = section.findChildren<QWidget *>(QStringLiteral("priceRow"));
        QCOMPARE(prices.size(), 5);
        QCOMPARE(section.findChildren<QWidget *>(QStringLiteral("priceDivider")).size(), 4);
        QCOMPARE(prices.at(0)->findChild<RawText *>(QStringLiteral("priceAmount"))->text(), QStringLiteral("CNY 12.50 / 吨"));
        QCOMPARE(prices.at(0)->findChild<RawText *>(QStringLiteral("priceDate"))->text(), QStringLiteral("2024-01-31"));
        QCOMPARE(mixed(prices.at(0), "priceSupplier"), QStringLiteral("供应商未记录"));
        QCOMPARE(prices.at(1)->findChild<RawText *>(QStringLiteral("priceAmount"))->text(), QStringLiteral("USD 13.50 / 吨"));
        QCOMPARE(mixed(prices.at(1), "priceSupplier"), QStringLiteral("澳矿机械 · PO-7"));
        QCOMPARE(section.findChild<Text *>(QStringLiteral("stockAmount"))->text(), QStringLiteral("3 / 5.50 吨"));

        QTest::mouseClick(cards.at(2), Qt::LeftButton);
        QTest::mouseClick(history.at(9), Qt::LeftButton);
        cards.at(0)->setFocus();
        QTest::keyClick(cards.at(0), Qt::Key_Return);
        QCOMPARE(opened, (IdList{102, 209, 100}));
    }
};

// Creates a QApplication, which widgets need before the first one is built. The moc file included
// after it is needed because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestArchiveProcurementSection)
#include "tst_archive_procurement_section.moc"
