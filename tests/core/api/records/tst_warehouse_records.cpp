/*
 * Checks how warehouse JSON becomes material, stock, order, dashboard and ledger records through
 * their static fromJson functions. A test parses a fixture text into its own Json value, in some
 * cases edits that value, converts it and compares the fields of the result. The fixture texts are
 * the only thing shared, so the tests don't depend on their order. QTest finds the private slots
 * itself and uses a slot ending in _data to fill the rows for the slot of the same name.
 */
#include "record_fixtures.h"

#include <QTest>

using namespace tavik;
using fixtures::json;

class TestWarehouseRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void materialAliasesAndDefaults()
    {
        Json j = json(fixtures::kMaterial);
        QCOMPARE(MaterialSummary::fromJson(j).aliases, QStringList{QStringLiteral("颚板")});
        for (const char *key : {"aliases", "archiveType", "archiveApprovalStatus", "siteId", "specification"})
            j.erase(key);
        // With the keys gone, the two archive fields fall back to fixed texts, while siteId and
        // specification stay empty optionals.
        const MaterialSummary m = MaterialSummary::fromJson(j);
        QVERIFY(m.aliases.isEmpty());
        QCOMPARE(m.archiveType, QStringLiteral("MATERIAL"));
        QCOMPARE(m.archiveApprovalStatus, QStringLiteral("APPROVED"));
        QVERIFY(!m.siteId && !m.specification);
        // An explicit null must read like an absent key: an empty list, not an error.
        j["aliases"] = nullptr;
        QVERIFY(MaterialSummary::fromJson(j).aliases.isEmpty());
        // Built directly: a stock row opened as a material archive.
        const MaterialSummary built;
        QCOMPARE(built.archiveType, QStringLiteral("MATERIAL"));
        QCOMPARE(built.archiveApprovalStatus, QStringLiteral("APPROVED"));
    }

    void stockRowQuantitiesAreReals()
    {
        const StockSummary s = StockSummary::fromJson(json(fixtures::kStock));
        QCOMPARE(s.quantity, 12.0);
        QCOMPARE(s.availableQuantity, 10.5);
        QCOMPARE(s.minimumStock, 4.0);
        QVERIFY(!s.lowStock);
        QVERIFY(!s.specification);
    }

    void orderLineApprovedQuantity_data()
    {
        QTest::addColumn<QString>("value"); // empty: key absent
        // The optional keeps "no value" apart from an approved quantity of zero: null gives an
        // empty optional, 0 gives 0.0.
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("absent") << QString() << std::optional<double>();
        QTest::newRow("null") << "null" << std::optional<double>();
        QTest::newRow("zero") << "0" << std::optional<double>(0.0);
        QTest::newRow("integer") << "5" << std::optional<double>(5.0);
        QTest::newRow("real") << "2.5" << std::optional<double>(2.5);
    }
    void orderLineApprovedQuantity()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<double>, expected);
        Json j = json(fixtures::kWarehouseOrder);
        if (value.isEmpty()) j["items"][0].erase("approvedQuantity");
        else j["items"][0]["approvedQuantity"] = json(value.toUtf8().constData());
        QCOMPARE(WarehouseOrderSummary::fromJson(j).items[0].approvedQuantity, expected);
    }

    void orderReadsLinesAndOptionalFields()
    {
        Json j = json(fixtures::kWarehouseOrder);
        const WarehouseOrderSummary o = WarehouseOrderSummary::fromJson(j);
        QCOMPARE(o.type, QStringLiteral("OUTBOUND"));
        QCOMPARE(o.maintenanceOrderNo, QStringLiteral("MO-301"));
        QVERIFY(!o.targetWarehouseId && !o.executorId && !o.withdrawalReason);
        QCOMPARE(o.createdAt, QDateTime(QDate(2024, 5, 4), QTime(7, 0), Qt::UTC));
        // QCOMPARE leaves the test on a mismatch, so the indexing below is reached only when there
        // is a line to index.
        QCOMPARE(o.items.size(), 1);
        QCOMPARE(o.items[0].requestedQuantity, 2.0);
        QCOMPARE(o.items[0].equipmentName, QStringLiteral("颚式破碎机"));
        j["items"] = Json::array();
        QVERIFY(WarehouseOrderSummary::fromJson(j).items.isEmpty());
    }

    void dashboardAndLedger()
    {
        const WarehouseDashboard d = WarehouseDashboard::fromJson(json(fixtures::kWarehouseDashboard));
        QCOMPARE(d.lowStockCount, 4);
        QCOMPARE(d.dieselQuantity, 5300.5);
        Json ledger = json(fixtures::kLedger);
        QCOMPARE(InventoryLedgerSummary::fromJson(ledger).delta, -2.0);
        // A fractional change has to survive; a field read as an integer would cut -2.5 to -2.
        ledger["delta"] = -2.5;
        QCOMPARE(InventoryLedgerSummary::fromJson(ledger).delta, -2.5);
    }
};

QTEST_GUILESS_MAIN(TestWarehouseRecords)
#include "tst_warehouse_records.moc"
