// The asset screens' sample data set behind the test backend: every read reads into its record.
#include "core/api/records/archive_procurement_records.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/maintenance_records.h"
#include "core/api/records/option_records.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/warehouse_records.h"
#include "support/api_test_fixture.h"
#include "support/await_task.h"
#include "support/test_backend_assets.h"

#include <QSet>
#include <QtTest>

#include <functional>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

using Reader = std::function<int(const Json &)>; // reads the reply; answers how many records

// For a reply that is one object. The record itself is dropped: the check is that fromJson does
// not throw. The fixed 1 satisfies the caller's count > 0.
template <typename Record> Reader one()
{
    return [](const Json &j) {
        (void)Record::fromJson(j);
        return 1;
    };
}

// For a reply that is an array. Each element is read and dropped, and the array's size is
// returned, so an empty list yields 0 and fails the caller's count > 0 instead of passing unread.
template <typename Record> Reader list()
{
    return [](const Json &j) {
        // Iterating a JSON object would walk its member values, so the shape is checked first. The
        // throw ends up in the QFAIL text of everyReadReadsIntoItsRecord.
        if (!j.is_array()) throw std::runtime_error("not a list");
        for (const Json &item : j)
            (void)Record::fromJson(item);
        return int(j.size());
    };
}

// A signed-out client in front of a backend that serves the sample assets. A test may hold several
// of these at once, one per account, as sitesKeysAndFilters does.
struct AssetFixture : ApiTestFixture {
    // The body runs after the members are built, so assets is already attached to the backend when
    // waitReady() is called.
    AssetFixture() : ApiTestFixture(withoutAutomaticPreload) { waitReady(); }
    // Blocks until the reply is there. A refused request surfaces as an ApiException, which the
    // tests of 400 and not-found replies rely on.
    Json get(const QString &path) { return awaitTask(client->getJson(path)); }
    // Collects the distinct values under one key, so comparisons tell which values occur, not how
    // often. Each record must hold the key as a string.
    QSet<QString> values(const Json &records, const char *key)
    {
        QSet<QString> out;
        for (const Json &r : records)
            out.insert(toQString(r[key].get<std::string>()));
        return out;
    }

    // backend and auth come from the base class, which is built before this member and destroyed
    // after it.
    TestBackendAssets assets{backend, auth};
};

} // namespace

// Lets a std::function pass through QTest's data table, in addColumn and QFETCH. The macro
// specialises a global template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Reader)

class TestSampleAssets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per sample path, named by the path itself, so a failing read is identified by its
    // row.
    void everyReadReadsIntoItsRecord_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Reader>("reader");
        const QStringList paths = TestBackendAssets::sampleReadPaths();
        // Matched to sampleReadPaths() by position: reader i reads the reply of path i. A path
        // added, removed or moved there needs the same change at the same place here.
        const QList<Reader> readers{list<EquipmentSummary>(),
                                    list<EquipmentSummary>(),
                                    one<EquipmentDetail>(),
                                    list<EquipmentDetail>(),
                                    one<EquipmentArchiveOptions>(),
                                    one<EquipmentArchiveOptions>(),
                                    list<MaterialSummary>(),
                                    list<WarehouseSummary>(),
                                    list<StockSummary>(),
                                    list<UserSummary>(),
                                    one<MaintenanceOrderSummary>(),
                                    list<MaintenanceOrderSummary>(),
                                    list<WarehouseOrderSummary>(),
                                    list<WarehouseOrderSummary>(),
                                    list<ProcurementRequestSummary>(),
                                    one<ProcurementRequestSummary>(),
                                    one<ProcurementRequestSummary>(),
                                    one<ArchiveProcurementOverview>(),
                                    list<ArchiveRecordSummary>(),
                                    list<ProcurementPrice>(),
                                    list<EquipmentProcurementMaterial>()};
        // A mismatch leaves the function here, before the loop could index past the end of the
        // shorter list. It compares the lengths only, not the order.
        QCOMPARE(readers.size(), paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i)
            QTest::newRow(qPrintable(paths[i])) << paths[i] << readers[i];
    }

    void everyReadReadsIntoItsRecord()
    {
        QFETCH(QString, path);
        QFETCH(Reader, reader);
        // A fresh fixture for each row, so no read depends on what an earlier row left behind.
        AssetFixture f;
        QVERIFY(f.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
        // Fetched outside the try, so a failed request is not reported as a record that does not
        // read.
        const Json reply = f.get(path);
        int count = 0;
        try {
            count = reader(reply);
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("%1 does not read: %2").arg(path, QString::fromUtf8(e.what()))));
        }
        // A list reader throws nothing on an empty array, so without this check a path with no
        // sample data would pass.
        QVERIFY2(count > 0, qPrintable(path));
    }

    // The first two packages are lists of entries that each carry a nested list, so the records
    // sit one level deeper than in the plain reads. The overviews are flat, with materialId beside
    // the record's own fields.
    void offlinePackagesCarryTheirRecords()
    {
        AssetFixture f;
        QVERIFY(f.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
        const Json materials =
            f.get(QStringLiteral("/api/v1/procurement/equipment-materials/offline-package"));
        // An empty package would skip the loops below and prove nothing.
        QVERIFY(!materials.empty());
        for (const Json &entry : materials)
            for (const Json &m : entry["materials"])
                (void)EquipmentProcurementMaterial::fromJson(m);
        const Json relations =
            f.get(QStringLiteral("/api/v1/procurement/archives/relations/offline-package"));
        QVERIFY(!relations.empty());
        for (const Json &entry : relations)
            for (const Json &r : entry["relations"])
                (void)ArchiveRecordSummary::fromJson(r);
        const Json overviews = f.get(QStringLiteral("/api/v1/procurement/archive-overviews/offline-package"));
        QVERIFY(overviews.size() > 50);
        // The comma expression runs fromJson for its exceptions and hands QVERIFY a bool. The
        // inner parentheses also keep the macro from taking the comma as an argument separator.
        for (const Json &o : overviews)
            QVERIFY(o.contains("materialId") && (ArchiveProcurementOverview::fromJson(o), true));
    }

    // Pins down what the sample data must contain. Sizes are mostly given as ranges, so records
    // can be added within them, while the special cases counted below are exact or have a lower
    // bound.
    void theDataSetCoversEveryState()
    {
        AssetFixture f;
        QVERIFY(f.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
        const Json equipment = f.get(QStringLiteral("/api/v1/equipment/offline-package"));
        QVERIFY(equipment.size() >= 38 && equipment.size() <= 45);
        // Set equality fails both on a missing status and on one that is not listed here.
        QCOMPARE(f.values(equipment, "status"),
                 (QSet<QString>{"RUNNING", "STOPPED", "MAINTENANCE", "RETIRED"}));
        QCOMPARE(f.values(equipment, "siteName"), (QSet<QString>{"一号选矿厂", "北山矿区"}));
        int mobileWithTwelveMoves = 0, engineeringHours = 0, underReview = 0, withAliases = 0,
            threeOfAModel = 0;
        for (const Json &e : equipment) {
            const EquipmentDetail d = EquipmentDetail::fromJson(e);
            // Both conditions must hold on the same machine: a mobile one with 11 or 13 locations
            // is not counted.
            if (d.mobilityType == QLatin1String("MOBILE") && d.locationHistory.size() == 12)
                ++mobileWithTwelveMoves;
            if (d.operatingMetrics.isEngineeringHours()) ++engineeringHours;
            if (d.archiveApprovalStatus != QLatin1String("APPROVED")) ++underReview;
            if (!d.aliasRecords.isEmpty()) ++withAliases;
            if (d.sameModelUnits.size() == 3) ++threeOfAModel;
        }
        QCOMPARE(mobileWithTwelveMoves, 1);
        QCOMPARE(engineeringHours, 1);
        QCOMPARE(underReview, 1);
        QVERIFY(withAliases >= 5);
        // This counts machines, not models: three machines that each list three units already make
        // 3.
        QVERIFY(threeOfAModel >= 3);

        const Json materials = f.get(QStringLiteral("/api/v1/warehouse/materials"));
        QVERIFY(materials.size() >= 55 && materials.size() <= 65);
        // Only presence is asked for here, so further archive types, categories and names may be
        // added freely.
        QVERIFY(f.values(materials, "archiveType").contains(QStringLiteral("SPARE_PART")));
        QVERIFY(f.values(materials, "archiveType").contains(QStringLiteral("CONSUMABLE")));
        QVERIFY(f.values(materials, "category").contains(QStringLiteral("油品")));
        QVERIFY(f.values(materials, "name").contains(QStringLiteral("0号柴油")));

        const Json warehouses = f.get(QStringLiteral("/api/v1/warehouse/warehouses"));
        QCOMPARE(warehouses.size(), size_t(3));
        QVERIFY(f.values(warehouses, "code").contains(QStringLiteral("MAIN")));
        int low = 0;
        // The reply is a temporary that the range-for keeps alive for the whole loop. A true
        // lowStock adds 1 to the count.
        for (const Json &row : f.get(QStringLiteral("/api/v1/warehouse/stock")))
            low += StockSummary::fromJson(row).lowStock;
        QVERIFY(low > 0);

        const Json orders = f.get(QStringLiteral("/api/v1/warehouse/orders"));
        // Counts distinct types, so ten orders of one type would give 1, not 10.
        QCOMPARE(f.values(orders, "type").size(), 10);
        QCOMPARE(f.values(orders, "status"),
                 (QSet<QString>{"PENDING_APPROVAL", "APPROVED", "PARTIALLY_APPROVED", "REJECTED", "COMPLETED",
                                "CANCELLED"}));
        const Json requests = f.get(QStringLiteral("/api/v1/procurement/requests"));
        // Unlike the order statuses above, these must each occur but others may too. Passing
        // status as the message names the one that is missing.
        for (const char *status :
             {"PENDING_APPROVAL", "APPROVED", "PARTIALLY_APPROVED", "ACCEPTED", "PURCHASE_INFO_FILLED",
              "PURCHASE_COMPLETED", "IN_TRANSIT", "ARRIVED", "INBOUND_PENDING", "COMPLETED"})
            QVERIFY2(f.values(requests, "status").contains(QString::fromLatin1(status)), status);

        QSet<QString> maintenanceStates;
        int posts = 0;
        // Reads ids 3000 to 3009 one by one. Each must exist, as a failed read throws, and between
        // them the ten orders must show all seven states, which leaves room for three repeats.
        for (qint64 id = 3000; id < 3010; ++id) {
            const MaintenanceOrderSummary order = MaintenanceOrderSummary::fromJson(
                f.get(QStringLiteral("/api/v1/maintenance-orders/%1").arg(id)));
            maintenanceStates.insert(order.status);
            posts += int(order.updates.size());
        }
        QCOMPARE(maintenanceStates, (QSet<QString>{"OPEN", "ASSIGNED", "ACCEPTED", "IN_PROGRESS",
                                                   "WAITING_CONFIRMATION", "COMPLETED", "CANCELLED"}));
        QVERIFY(posts >= 5);
    }

    // Uses three accounts, each with a fixture and session of its own, so one account's
    // permissions cannot answer for another's.
    void sitesKeysAndFilters()
    {
        AssetFixture f;
        QVERIFY(f.signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2")));
        for (const char *key : {"warehouse.order.request", "equipment.image.add", "equipment.manual.add",
                                "maintenance.automation.view", "maintenance.order.claim"})
            QVERIFY2(f.session->hasPermission(QString::fromLatin1(key)), key);
        // The counterpart to the loop above: a session that granted any key would fail here.
        QVERIFY(!f.session->hasPermission(QStringLiteral("warehouse.order.approve")));
        // The worker's own site only; a mine record is not found.
        QCOMPARE(f.values(f.get(QStringLiteral("/api/v1/equipment")), "siteName"),
                 QSet<QString>{"一号选矿厂"});
        QVERIFY_THROWS_EXCEPTION(ApiException, f.get(QStringLiteral("/api/v1/equipment/1024")));
        // A near miss: this keyword differs from the next one only in its first three escaped
        // bytes. It must find nothing, so sharing the remaining characters is not enough for a
        // match.
        const Json search =
            f.get(QStringLiteral("/api/v1/equipment?keyword=%E6%97%A7%E9%A2%9A%E7%A0%B4")); // 老颚破 (alias)
        QCOMPARE(search.size(), size_t(0));
        const Json alias = f.get(QStringLiteral("/api/v1/equipment?keyword=%E8%80%81%E9%A2%9A%E7%A0%B4"));
        QCOMPARE(alias.size(), size_t(1));
        // QCOMPARE wants the same type on both sides, hence the literal wrapped in Json.
        QCOMPARE(alias[0]["code"], Json("ZXB-001"));

        // Status filter: the backend's codes only.
        const Json approved = f.get(QStringLiteral("/api/v1/warehouse/orders?status=APPROVED"));
        QVERIFY(!approved.empty());
        QCOMPARE(f.values(approved, "status"), QSet<QString>{"APPROVED"});
        // Caught by hand because the status code matters, not just the exception type. QFAIL
        // records the failure and returns, so it does not land in the catch.
        try {
            f.get(QStringLiteral("/api/v1/warehouse/orders?status=AWAITING_EXECUTION"));
            QFAIL("the client's own filter was taken");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), 400);
        }

        AssetFixture keeper;
        QVERIFY(keeper.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3")));
        for (const char *key : {"warehouse.order.create", "warehouse.order.approve",
                                "warehouse.order.execute", "warehouse.order.edit", "material.master.view",
                                "warehouse.allowance.approve", "warehouse.supplier.approve"})
            QVERIFY2(keeper.session->hasPermission(QString::fromLatin1(key)), key);

        AssetFixture admin;
        QVERIFY(admin.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
        QCOMPARE(admin.session->dataAreas().size(), 2);
        const EquipmentArchiveOptions mine = EquipmentArchiveOptions::fromJson(
            admin.get(QStringLiteral("/api/v1/equipment/archive-options?siteId=3")));
        // Checked before the loop, which would pass on an empty list without testing an id.
        QVERIFY(!mine.workshops.isEmpty());
        for (const EquipmentMasterOption &w : mine.workshops)
            QVERIFY(w.id > 20);
    }

    void draftItemsAnswerTheWholeDraft()
    {
        AssetFixture f;
        QVERIFY(f.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3")));
        // The draft may already hold lines, so the checks below compare with this count instead of
        // a fixed number.
        const ProcurementRequestSummary before =
            ProcurementRequestSummary::fromJson(f.get(QStringLiteral("/api/v1/procurement/draft")));
        const QString items = QStringLiteral("/api/v1/procurement/draft/items");
        const ProcurementRequestSummary added = ProcurementRequestSummary::fromJson(awaitTask(
            f.client->postJson(items, Json{{"materialId", 512}, {"equipmentId", 1012}, {"quantity", 2}})));
        // Holds only while the sample draft has no line for material 512 on equipment 1012. If it
        // had one, the post would raise that line and the count would stay the same.
        QCOMPARE(added.items.size(), before.items.size() + 1);
        QCOMPARE(added.items.last().materialId, qint64(512));
        QCOMPARE(added.items.last().equipmentId, std::optional<qint64>(1012));

        // The same line again raises its quantity; the draft is kept per user.
        const ProcurementRequestSummary again = ProcurementRequestSummary::fromJson(awaitTask(
            f.client->postJson(items, Json{{"materialId", 512}, {"equipmentId", 1012}, {"quantity", 1.5}})));
        QCOMPARE(again.items.size(), added.items.size());
        // 2 from the first post plus 1.5 from the second.
        QCOMPARE(again.items.last().requestedQuantity, 3.5);
        // Reads the draft afresh, to show that the posts were stored and not merely echoed in
        // their answers.
        QCOMPARE(ProcurementRequestSummary::fromJson(f.get(QStringLiteral("/api/v1/procurement/draft")))
                     .items.size(),
                 again.items.size());

        // outcomeOf gives the failure as a value, so kind and status can be compared without a try
        // block. A well-formed id that matches no material is a 404.
        const RequestOutcome unknown = outcomeOf(f.client->postJson(items, Json{{"materialId", 99999}}));
        QCOMPARE(unknown.kind, RequestOutcome::Kind::Api);
        QCOMPARE(unknown.status, 404);
        // Leaving materialId out altogether is a 400, distinct from the 404 for an unknown one.
        const RequestOutcome noMaterial = outcomeOf(f.client->postJson(items, Json{{"quantity", 1}}));
        QCOMPARE(noMaterial.status, 400);
    }
};

// Runs the tests under a QCoreApplication, which gives the network code its event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestSampleAssets)
#include "tst_sample_assets.moc"
