/*
 * Checks reading of procurement requests, dashboards, new material requests, archive overviews and
 * the materials tied to equipment. Several tests first read a complete fixture, then remove or
 * null keys and read again, which shows both that sent values arrive and that defaults replace
 * missing ones. Quantities and prices that were not sent stay empty, whereas missing counters
 * become 0, and the tests guard that difference.
 */
#include "record_fixtures.h"

#include <QTest>

using namespace tavik;
using fixtures::json;

class TestProcurementRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestReadsNestedLinesPricesAndEvents()
    {
        const ProcurementRequestSummary r = ProcurementRequestSummary::fromJson(json(fixtures::kProcurementRequest));
        QCOMPARE(r.status, QStringLiteral("IN_TRANSIT"));
        QCOMPARE(r.requesterName, QStringLiteral("王五"));
        // Built without a zone, this value is local midnight, while the next one is UTC midnight;
        // the two kinds differ on a machine whose zone is not UTC.
        QCOMPARE(r.loadingDate, QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
        QCOMPARE(r.estimatedArrivalDate, QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC));
        QVERIFY(!r.trackingNo && !r.withdrawalReason);
        QCOMPARE(r.items.size(), 1);
        const ProcurementRequestItemSummary &item = r.items[0];
        QCOMPARE(item.approvedQuantity, 8.0);
        QCOMPARE(item.actualUnitPrice, 360.0);
        QVERIFY(!item.actualQuantity && !item.expectedUnitPrice);
        QCOMPARE(item.priceHistory.size(), 1);
        QCOMPARE(item.priceHistory[0].unitPrice, 350.5);
        QVERIFY(!item.priceHistory[0].currencyCode);
        QCOMPARE(r.events.size(), 1);
        QCOMPARE(r.events[0].title, QStringLiteral("提交申请"));
        QVERIFY(!r.events[0].detail);
    }

    void requestDefaults()
    {
        Json j = json(fixtures::kProcurementRequest);
        for (const char *key : {"requesterName", "archiveApprovalBlocked", "pendingArchiveNames", "events",
                                "loadingDate"})
            j[key] = nullptr;
        // This key is removed where those above are set to null, so both ways of having no value
        // are met.
        j["items"][0].erase("archiveApprovalStatus");
        // priceHistory is required in an item, so an empty list stands for no prices; removing the
        // key would make the whole request fail.
        j["items"][0]["priceHistory"] = Json::array();
        const ProcurementRequestSummary r = ProcurementRequestSummary::fromJson(j);
        QCOMPARE(r.requesterName, QStringLiteral("未知申请人"));
        QVERIFY(!r.archiveApprovalBlocked);
        QVERIFY(r.pendingArchiveNames.isEmpty() && r.events.isEmpty() && !r.loadingDate);
        QCOMPARE(r.items[0].archiveApprovalStatus, QStringLiteral("APPROVED"));
        QVERIFY(r.items[0].priceHistory.isEmpty());
        // A request built without JSON must carry the same placeholder as one read without a
        // requesterName.
        QCOMPARE(ProcurementRequestSummary{}.requesterName, QStringLiteral("未知申请人"));
    }

    void pendingArchiveNamesAreTextForms()
    {
        Json j = json(fixtures::kProcurementRequest);
        j["archiveApprovalBlocked"] = true;
        // Elements that are not text take their JSON form: 12 gives 12, 3.0 keeps its fraction and
        // true becomes a word. The text element arrives without quotes.
        j["pendingArchiveNames"] = json(R"(["衬板", 12, 3.0, true])");
        const ProcurementRequestSummary r = ProcurementRequestSummary::fromJson(j);
        QVERIFY(r.archiveApprovalBlocked);
        QCOMPARE(r.pendingArchiveNames, (QStringList{"衬板", "12", "3.0", "true"}));
    }

    void dashboardOptionalCounters()
    {
        Json j = json(fixtures::kProcurementDashboard);
        // One counter is missing and the other null, and both must become 0; the fixture counts
        // next to them still have to arrive.
        j.erase("transportCount");
        j["inboundPendingCount"] = nullptr;
        const ProcurementDashboard d = ProcurementDashboard::fromJson(j);
        QCOMPARE(d.transportCount, 0);
        QCOMPARE(d.inboundPendingCount, 0);
        QCOMPARE(d.completedCount, 8);
        QCOMPARE(d.pendingMaterialRequestCount, 9);
    }

    void newMaterialRequest()
    {
        Json j = json(fixtures::kNewMaterialRequest);
        NewMaterialRequestSummary r = NewMaterialRequestSummary::fromJson(j);
        QCOMPARE(r.relatedArchives.size(), 1);
        QCOMPARE(r.relatedArchives[0].code, QStringLiteral("M-900"));
        // The fixture sends SPARE_PART, which differs from the default MATERIAL, so the later
        // check cannot pass on a sent value.
        QCOMPARE(r.archiveType, QStringLiteral("SPARE_PART"));
        j.erase("requesterName");
        j.erase("archiveType");
        j.erase("relatedArchives");
        r = NewMaterialRequestSummary::fromJson(j);
        QCOMPARE(r.requesterName, QStringLiteral("未知申请人"));
        QCOMPARE(r.archiveType, QStringLiteral("MATERIAL"));
        QVERIFY(r.relatedArchives.isEmpty());
        j["aliases"] = "衬板B"; // validated though not kept
        QVERIFY_THROWS_EXCEPTION(JsonParseError, NewMaterialRequestSummary::fromJson(j));
    }

    void overviewLists()
    {
        Json j = json(fixtures::kOverview);
        ArchiveProcurementOverview o = ArchiveProcurementOverview::fromJson(j);
        QCOMPARE(o.stockLocations.size(), 1);
        QCOMPARE(o.stockLocations[0].availableQuantity, 10.0);
        QCOMPARE(o.recentPrices.size(), 1);
        QCOMPARE(o.activeProcurements.size(), 1);
        QCOMPARE(o.activeProcurements[0].latestEventTitle, QStringLiteral("已发运"));
        QVERIFY(o.procurementHistory.isEmpty());
        for (const char *key : {"stockLocations", "recentPrices", "activeProcurements", "procurementHistory"})
            j.erase(key);
        o = ArchiveProcurementOverview::fromJson(j);
        QVERIFY(o.stockLocations.isEmpty() && o.recentPrices.isEmpty() && o.activeProcurements.isEmpty()
                && o.procurementHistory.isEmpty());
        // Dropping the four lists must not disturb the figures beside them.
        QCOMPARE(o.totalIssued, 28.0);
    }

    void procurementLineQuantities_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("null") << "null" << std::optional<double>();
        // A sent 0 is a value and null is none, so the optional must tell a quantity of zero from
        // a quantity that was not given.
        QTest::newRow("zero") << "0" << std::optional<double>(0.0);
    }
    void procurementLineQuantities()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<double>, expected);
        Json line = json(fixtures::kOverview)["activeProcurements"][0];
        // Parsing the row value makes null a JSON null and 0 a number; assigned directly, both
        // would arrive as text.
        line["approvedQuantity"] = json(value.toUtf8().constData());
        line["actualQuantity"] = json(value.toUtf8().constData());
        const ArchiveProcurementLine l = ArchiveProcurementLine::fromJson(line);
        QCOMPARE(l.approvedQuantity, expected);
        QCOMPARE(l.actualQuantity, expected);
    }

    void equipmentMaterialDefaults()
    {
        Json j = json(fixtures::kEquipmentMaterial);
        EquipmentProcurementMaterial m = EquipmentProcurementMaterial::fromJson(j);
        QCOMPARE(m.replacementCount, 3);
        QCOMPARE(m.latestPrice, 350.5);
        QCOMPARE(m.relatedAt, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        for (const char *key : {"archiveType", "archiveApprovalStatus", "replacementCount", "latestReplacedAt",
                                "latestPrice"})
            j.erase(key);
        m = EquipmentProcurementMaterial::fromJson(j);
        QCOMPARE(m.archiveType, QStringLiteral("MATERIAL"));
        QCOMPARE(m.archiveApprovalStatus, QStringLiteral("APPROVED"));
        // The count falls back to 0, while the date and the price stay empty, since a 0 would pass
        // for a real price.
        QCOMPARE(m.replacementCount, 0);
        QVERIFY(!m.latestReplacedAt && !m.latestPrice);
    }
};

QTEST_GUILESS_MAIN(TestProcurementRecords)
#include "tst_procurement_records.moc"
