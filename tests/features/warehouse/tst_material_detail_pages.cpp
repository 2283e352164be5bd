// The material archive detail (refresh, relations, aliases, draft) and the stock material
// detail (prices, top-up draft), against the test backend.
#include "core/text/user_amount.h"
#include "features/equipment/equipment_detail_page.h"
#include "support/idempotent_writes.h"
#include "widgets/tap_row.h"
#include "widgets/archive_token_match.h"
#include "widgets/relation_candidate_sheet.h"
#include "features/warehouse/material_archive_detail_page.h"
#include "features/warehouse/material_detail_page.h"
#include "support/test_backend_stock.h"
#include "warehouse_test_fixture.h"
#include "widgets/kit_test_helpers.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::warehousetest;

namespace {

// Gives a null QString for null or any other non-string value, where get<std::string>() would
// throw.
QString str(const Json &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Only the id is real. Code and name are deliberately outdated, so a test can tell from them
// whether the page replaced the record it was given with the one from the backend's list.
MaterialSummary partial(qint64 id)
{
    MaterialSummary m;
    m.id = id;
    m.code = QStringLiteral("OLD-%1").arg(id);
    m.name = QStringLiteral("旧名称");
    m.category = QStringLiteral("物料");
    return m;
}

// Signs in as admin on construction, so a test can open a page at once. The helpers put one page
// under test on the navigator, wait for its load and keep a pointer to it; requests are then
// checked through posts() and queued writes through rows().
struct Pages : WarehouseFixture {
    Pages() { signInAs(QStringLiteral("admin")); }

    // A material of the sample archive that is not equipment, with relations of both kinds when asked.
    Json sampleMaterial(bool withEquipmentRelation = false)
    {
        for (const Json &m : assets.data().materials(std::nullopt)) {
            // Equipment is skipped because the tests want a plain material archive.
            if (m["archiveType"] == "EQUIPMENT") continue;
            if (!withEquipmentRelation) return m;
            bool equipment = false, material = false;
            for (const Json &r : assets.data().archiveRelations(m["id"].get<qint64>())) {
                // A relation without an equipmentId, or with a null one, counts as a relation to a
                // material.
                if (r.contains("equipmentId") && !r["equipmentId"].is_null()) equipment = true;
                else material = true;
            }
            if (equipment && material) return m;
        }
        // A null value tells the caller that no sample fits; tests check it with is_null(). A
        // match is returned as a copy, so changing it does not change the backend.
        return Json();
    }
    MaterialArchiveDetailPage *openArchive(const MaterialSummary &m)
    {
        // An empty page goes in first so that the archive is pushed on top of something, as in
        // normal use.
        navigator.setFirstPage(new QWidget);
        navigator.show();
        archive = new MaterialArchiveDetailPage(client.get(), session.get(), m);
        // The outcome is kept in a member so that it outlives this function; the push lasts as
        // long as the page is open.
        pushed = test::start(navigator.push(archive));
        // The pointer is tested first because it turns null if the page is deleted, and
        // isLoading() must not be called then.
        if (!QTest::qWaitFor([this] { return archive && !archive->isLoading(); }, Wait)) qFatal("the archive did not load");
        return archive;
    }
    MaterialDetailPage *openStock(const StockSummary &row)
    {
        navigator.setFirstPage(new QWidget);
        navigator.show();
        detail = new MaterialDetailPage(client.get(), row, session.get());
        pushed = test::start(navigator.push(detail));
        if (!QTest::qWaitFor([this] { return detail && !detail->isLoading(); }, Wait)) qFatal("the detail did not load");
        return detail;
    }
    // Matches method and full path exactly and keeps the order of the journal, so a test can count
    // the posts and read their bodies. Writes that only reached the queue are not in it.
    QList<TestRequest> posts(const QString &path) const
    {
        QList<TestRequest> out;
        for (const TestRequest &r : backend.journal())
            if (r.method == "POST" && r.path == path) out.append(r);
        return out;
    }
    // Takes the first stock row of warehouse 1 and replaces its figures. The low flag is passed in
    // and not worked out from them, which lets a test build a row flagged low at 12 with a minimum
    // of 10.
    StockSummary stockRow(double available, double minimum, bool low)
    {
        Json row;
        for (const Json &r : stock.stock())
            if (r["warehouseId"] == 1) {
                row = r;
                break;
            }
        // row is a copy, so these changes reach the page through the returned summary only; the
        // backend keeps its own figures.
        row["availableQuantity"] = available;
        row["minimumStock"] = minimum;
        row["lowStock"] = low;
        return StockSummary::fromJson(row);
    }

    // Built from backend, auth and assets of the base class, which exist before any member of this
    // struct.
    TestBackendStock stock{backend, auth, assets.data()};
    // A QPointer becomes null by itself when the page is deleted, so the wait in openArchive() can
    // detect that.
    QPointer<MaterialArchiveDetailPage> archive;
    QPointer<MaterialDetailPage> detail;
    std::shared_ptr<test::Outcome<QVariant>> pushed;
};

} // namespace

// Each test creates its own Pages and so starts with its own backend, queue and draft. Answers and
// faults are set up before the page is opened, because the open helpers return only after the
// first load.
class TestMaterialDetailPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void archiveRecordRefreshedFromTheList()
    {
        Pages p;
        const Json m = p.sampleMaterial();
        QVERIFY(!m.is_null());
        // The page gets the outdated record and has to show the backend's name and code, both in
        // material() and in its label.
        p.openArchive(partial(m["id"].get<qint64>()));
        QCOMPARE(p.archive->material().name, str(m["name"]));
        QCOMPARE(p.archive->material().code, str(m["code"]));
        QCOMPARE(p.labelText(QStringLiteral("archiveName")), str(m["name"]));
        QVERIFY(p.find(QStringLiteral("archiveProcurement")));
        QVERIFY(p.find(QStringLiteral("archivePhotoGallery")));
    }

    void archiveRecordKeptWhenTheListLacksIt()
    {
        Pages p;
        const Json m = p.sampleMaterial();
        const qint64 missing = 987654;
        // The unknown id gets another material's procurement overview as a normal answer. The list
        // is then the only place where the id is not found, and errorText() can be expected to
        // stay empty.
        p.backend.injectFault(QStringLiteral("/api/v1/procurement/archives/%1/procurement-overview").arg(missing),
                              TestFault::respond(TestResponse::json(
                                  200, *p.assets.data().procurementOverview(m["id"].get<qint64>()))),
                              FaultScope::Always);
        MaterialSummary given = partial(missing);
        // Differs from the category set by partial(), so the label proves that the caller's own
        // record is shown.
        given.category = QStringLiteral("备件");
        p.openArchive(given);
        QVERIFY(!p.archive->errorText());
        QCOMPARE(p.archive->material().name, QStringLiteral("旧名称"));
        QCOMPARE(p.labelText(QStringLiteral("archiveRowCategoryValue")), QStringLiteral("备件"));
    }

    void relationCandidatesAndFilter()
    {
        auto material = [](qint64 id, QString name, QStringList aliases = {}) {
            MaterialSummary m = partial(id);
            m.code = QStringLiteral("C-%1").arg(id);
            m.name = std::move(name);
            m.aliases = std::move(aliases);
            return m;
        };
        const QList<MaterialSummary> all = {material(1, QStringLiteral("本身")), material(2, QStringLiteral("已关联")),
                                            material(3, QStringLiteral("液压油"), {QStringLiteral("矿油")}),
                                            material(4, QStringLiteral("密封圈"))};
        ArchiveRecordSummary related;
        related.materialId = 2;
        // Record 1 is the material itself and 2 is already related, so only 3 and 4 remain.
        const QList<MaterialSummary> candidates = relationCandidates(all, 1, {related});
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(candidates.at(0).id, qint64(3));
        const ArchiveCandidateFilter filter(candidates);
        // The result holds positions in candidates, not ids: the alias belongs to record 3, which
        // is at position 0.
        QCOMPARE(filter.matching(QStringLiteral("矿油")), QList<int>{0});
        // The text is split at blanks and extra blanks are ignored. Every part has to match, but
        // each may match another field: "c-4" finds the code C-4 regardless of case and "密封" the
        // name, so only position 1 is left.
        QCOMPARE(filter.matching(QStringLiteral("  c-4  密封 ")), QList<int>{1});
        // An empty search filters nothing out.
        QCOMPARE(filter.matching(QString()).size(), 2);
    }

    void relationAddedFromTheSheet()
    {
        Pages p;
        const Json m = p.sampleMaterial();
        const qint64 id = m["id"].get<qint64>();
        p.openArchive(partial(id));
        const int before = p.archive->relations().size();
        // A candidate found only by an alias.
        MaterialSummary target;
        // Takes the first candidate that is not equipment. relationCandidates() gets the page's
        // own lists, so the target should also be among those the sheet offers.
        for (const MaterialSummary &c : relationCandidates(p.archive->materials(), id, p.archive->relations()))
            if (c.archiveType != QLatin1String("EQUIPMENT")) {
                target = c;
                break;
            }
        QVERIFY(target.id != 0);
        QVERIFY(p.click(QStringLiteral("archiveRelationAdd")));
        QTRY_VERIFY_WITH_TIMEOUT(p.find<QLineEdit>(QStringLiteral("relationSearch")), Wait);
        auto *list = p.find<QListView>(QStringLiteral("relationCandidates"));
        QVERIFY(list);
        QAbstractItemModel *rows = list->model();
        // The record itself is never offered.
        for (int r = 0; r < rows->rowCount(); ++r) QVERIFY(rows->index(r, 0).data(RelationCandidateIdRole).toLongLong() != id);
        auto *search = p.find<QLineEdit>(QStringLiteral("relationSearch"));
        search->setFocus();
        // Typed as key presses, so the list filters as it would for a user. The target's row is
        // looked up only afterwards, because filtering changes the row numbers.
        QTest::keyClicks(search, target.code);
        int row = -1;
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->index(r, 0).data(RelationCandidateIdRole).toLongLong() == target.id) row = r;
        QVERIFY(row >= 0);
        // Space on the row chooses it.
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(rows->index(row, 0));
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(p.snack(), QStringLiteral("已关联 ") + target.name, Wait);
        const QList<TestRequest> sent = p.posts(QStringLiteral("/api/v1/procurement/archives/%1/relations").arg(id));
        QCOMPARE(sent.size(), 1);
        // Comparing the whole dump also fails on an extra field, not just on a wrong id.
        QCOMPARE(sent.first().json().dump(), Json({{"relatedMaterialId", target.id}}).dump());
        // The snack may come before the relations are loaded again, so the test waits for both the
        // new count and the end of loading.
        QTRY_VERIFY_WITH_TIMEOUT(p.archive->relations().size() == before + 1 && !p.archive->isLoading(), Wait);
    }

    void offlineAliasAndRelationShowTheQueuedText()
    {
        Pages p;
        const Json m = p.sampleMaterial();
        const qint64 id = m["id"].get<qint64>();
        p.openArchive(partial(id));
        const int relations = p.archive->relations().size();
        // Stopped only after the page has loaded, so the candidates for the relation sheet are
        // already there.
        p.backend.stop();
        QVERIFY(p.click(QStringLiteral("archiveAliasAdd")));
        QTRY_VERIFY_WITH_TIMEOUT(p.find<QLineEdit>(QStringLiteral("aliasName")), Wait);
        // The blanks around the name must be gone in the queued body, which holds just "生产用油".
        p.find<QLineEdit>(QStringLiteral("aliasName"))->setText(QStringLiteral("  生产用油 "));
        QVERIFY(p.click(QStringLiteral("aliasAdd")));
        QTRY_COMPARE_WITH_TIMEOUT(p.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        QList<SyncQueueEntry> rows = p.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().path, QStringLiteral("/api/v1/warehouse/materials/%1/aliases").arg(id));
        QVERIFY(rows.first().body);
        // The queue's own fields are taken out first, leaving the part of the body that the user
        // entered.
        QCOMPARE(withoutBookkeeping(*rows.first().body).dump(), Json({{"name", "生产用油"}}).dump());

        QVERIFY(p.click(QStringLiteral("archiveRelationAdd")));
        QListView *list = nullptr;
        // The list must be visible and filled before the click, because visualRect() gives a
        // usable rectangle only for a row that is laid out.
        QTRY_VERIFY_WITH_TIMEOUT((list = p.find<QListView>(QStringLiteral("relationCandidates"))) && list->model()->rowCount() > 0
                                     && list->isVisible(),
                                 Wait);
        // A tap on the first row chooses it.
        const QModelIndex first = list->model()->index(0, 0);
        // Sent to the viewport because item views take mouse events there and visualRect() is in
        // its coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        // The alias has already shown the same snack text, so the text alone could not prove a
        // second save. The second queue row does.
        QTRY_VERIFY_WITH_TIMEOUT(p.rows().size() == 2, Wait);
        QCOMPARE(p.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        // A relation that is only queued is not added to the displayed list.
        QCOMPARE(p.archive->relations().size(), relations);
        QVERIFY(p.backend.resume());
    }

    void aliasOfBlanksSendsNothing()
    {
        Pages p;
        const qint64 id = p.sampleMaterial()["id"].get<qint64>();
        p.openArchive(partial(id));
        QVERIFY(p.click(QStringLiteral("archiveAliasAdd")));
        QTRY_VERIFY_WITH_TIMEOUT(p.find<QLineEdit>(QStringLiteral("aliasName")), Wait);
        p.find<QLineEdit>(QStringLiteral("aliasName"))->setText(QStringLiteral("   "));
        QVERIFY(p.click(QStringLiteral("aliasAdd")));
        QTRY_VERIFY_WITH_TIMEOUT(!p.find(QStringLiteral("aliasDialog")), Wait);
        // That nothing was sent cannot be waited for. The short pause gives an unwanted post time
        // to reach the journal before it is checked.
        QTest::qWait(50);
        QVERIFY(p.posts(QStringLiteral("/api/v1/warehouse/materials/%1/aliases").arg(id)).isEmpty());
    }

    void relationRowsOpenTheirPages()
    {
        Pages p;
        // Asks for a material with relations of both kinds, because one row of each is clicked
        // below.
        const Json m = p.sampleMaterial(true);
        QVERIFY(!m.is_null());
        p.openArchive(partial(m["id"].get<qint64>()));
        int equipmentRow = -1, materialRow = -1;
        // The condition picks which of the two variables is assigned, so each ends with the
        // position of the last relation of its kind.
        for (int i = 0; i < p.archive->relations().size(); ++i)
            (p.archive->relations().at(i).equipmentId ? equipmentRow : materialRow) = i;
        QVERIFY(equipmentRow >= 0 && materialRow >= 0);
        QList<TapRow *> rows = p.findAll<TapRow>(QStringLiteral("relationRow"));
        // With equal counts, the position of a relation can be used as the position of its row.
        QCOMPARE(rows.size(), p.archive->relations().size());
        rows.at(materialRow)->click();
        // The related material opens in the same class of page, so the cast alone would already
        // succeed on the old one; the pointer must differ as well.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MaterialArchiveDetailPage *>(p.navigator.currentPage()) != p.archive.data() &&
                                     qobject_cast<MaterialArchiveDetailPage *>(p.navigator.currentPage()),
                                 Wait);
        auto *opened = qobject_cast<MaterialArchiveDetailPage *>(p.navigator.currentPage());
        QCOMPARE(opened->material().id, p.archive->relations().at(materialRow).materialId);
        QVERIFY(p.navigator.pop());
        QTRY_COMPARE_WITH_TIMEOUT(p.navigator.currentPage(), static_cast<QWidget *>(p.archive.data()), Wait);
        // Looked up again after going back, so that no row pointer from before the other page was
        // opened is used.
        rows = p.findAll<TapRow>(QStringLiteral("relationRow"));
        rows.at(equipmentRow)->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<EquipmentDetailPage *>(p.navigator.currentPage()), Wait);
    }

    void pendingArchive()
    {
        Pages p;
        // The status is changed in the backend's own record because sampleMaterial() returns a
        // copy, and before the page loads it.
        const qint64 id = p.sampleMaterial()["id"].get<qint64>();
        (*p.assets.data().materialRecord(id))["archiveApprovalStatus"] = "PENDING";
        p.openArchive(partial(id));
        QVERIFY(p.find(QStringLiteral("archiveStatusChip")));
        QVERIFY(p.find(QStringLiteral("archivePendingNote")));
        const int before = p.session->draftItemCount();
        QVERIFY(p.click(QStringLiteral("archiveDraftButton")));
        // A pending archive can still be put on the draft; the snack only adds that its approval
        // is locked for now.
        QTRY_COMPARE_WITH_TIMEOUT(p.snack(), QStringLiteral("已加入采购申请单 · 档案审核中，采购审批暂时锁定"), Wait);
        QCOMPARE(p.session->draftItemCount(), before + 1);
        const QList<TestRequest> sent = p.posts(QStringLiteral("/api/v1/procurement/draft/items"));
        QCOMPARE(sent.size(), 1);
        // An archive has no stock figures to work from here, so the quantity is 1.
        QCOMPARE(sent.first().json().dump(), Json({{"materialId", id}, {"quantity", 1}}).dump());
    }

    void stockDetailPrices()
    {
        Pages p;
        const StockSummary row = p.stockRow(30, 10, false);
        // The first price leaves out supplier and currency and has an empty order number; the
        // second has them but no quantity. Together they show the fallbacks: CNY, 未知供应商, and no
        // quantity text where none is given.
        p.stock.prices().insert(row.materialId,
                                Json::array({Json{{"unitPrice", 12.5},
                                                  {"purchasedQuantity", 3},
                                                  {"purchaseOrderNo", ""},
                                                  {"purchasedAt", "2026-03-05T23:30:00+08:00"}},
                                             Json{{"unitPrice", 8},
                                                  {"supplierName", "鑫达机电"},
                                                  {"currencyCode", "USD"},
                                                  {"purchaseOrderNo", "PO-1"},
                                                  {"purchasedAt", "2026-01-02T08:00:00Z"}}}));
        p.openStock(row);
        QCOMPARE(p.detail->prices().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(p.findAll(QStringLiteral("stockPriceLine")).size(), 2, Wait);
        const QList<QWidget *> lines = p.findAll(QStringLiteral("stockPriceLine"));
        const QList<QWidget *> suppliers = p.findAll(QStringLiteral("stockPriceSupplier"));
        const QList<QWidget *> dates = p.findAll(QStringLiteral("stockPriceDate"));
        QCOMPARE(lines.size(), 2);
        // 12.5 is shown with two decimals as 12.50, while the whole number 8 below stays without
        // any.
        QCOMPARE(shownText(lines.at(0)), QStringLiteral("CNY 12.50 / ") + row.unit);
        QCOMPARE(shownText(lines.at(1)), QStringLiteral("USD 8 / ") + row.unit);
        QCOMPARE(shownText(suppliers.at(0)), QStringLiteral("未知供应商 · 3 ") + row.unit);
        QCOMPARE(shownText(suppliers.at(1)), QStringLiteral("鑫达机电"));
        // The time is 23:30 at +08:00. One hour further east it would already be 6 March, so the
        // row checks that the date is not moved on.
        QCOMPARE(shownText(dates.at(0)), QStringLiteral("2026-03-05"));
        // The empty order number of the first price gets no line of its own.
        QCOMPARE(p.findAll(QStringLiteral("stockPriceOrderNo")).size(), 1);
        QCOMPARE(shownText(p.find(QStringLiteral("materialStateValue"))), QStringLiteral("库存正常"));
    }

    void stockDetailDraftQuantity_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<bool>("low");
        QTest::addColumn<double>("posted");
        // A low row is topped up to one above its minimum: 10 - 4 + 1 = 7, and with 3.5 in stock
        // 7.5.
        QTest::newRow("low, 10 and 4") << 4.0 << 10.0 << true << 7.0;
        QTest::newRow("low, 10 and 3.5") << 3.5 << 10.0 << true << 7.5;
        // Without the low flag the quantity is 1, even though 4 is below the minimum of 10: the
        // flag decides, not the figures.
        QTest::newRow("not low") << 4.0 << 10.0 << false << 1.0;
        // Here 10 - 12 + 1 would give -1; the quantity does not go below 1.
        QTest::newRow("flagged low above its minimum") << 12.0 << 10.0 << true << 1.0;
        // The decimals of the two figures, not the remainder of binary arithmetic, which the
        // cart would refuse as a quantity with too many decimals.
        QTest::newRow("low, 10.3 and 10.2") << 10.2 << 10.3 << true << 1.1;
        // 4.35 - 2.1 + 1 = 3.25: the result needs no more decimals than the two figures have.
        QTest::newRow("low, 4.35 and 2.1") << 2.1 << 4.35 << true << 3.25;
        QTest::newRow("low, 100.07 and 0.01") << 0.01 << 100.07 << true << 101.06;
    }
    void stockDetailDraftQuantity()
    {
        QFETCH(double, available);
        QFETCH(double, minimum);
        QFETCH(bool, low);
        QFETCH(double, posted);
        Pages p;
        const StockSummary row = p.stockRow(available, minimum, low);
        QCOMPARE(stockDraftQuantity(row), posted);
        p.openStock(row);
        const int before = p.session->draftItemCount();
        QVERIFY(p.click(QStringLiteral("materialDraftButton")));
        QTRY_COMPARE_WITH_TIMEOUT(p.snack(), QStringLiteral("已加入采购申请单"), Wait);
        const QList<TestRequest> sent = p.posts(QStringLiteral("/api/v1/procurement/draft/items"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json()["quantity"].get<double>(), posted);
        // QCOMPARE compares doubles with a tolerance, so a value a tiny bit off 1.1 would pass the
        // lines above. Reading the number back in its text form catches the surplus decimals.
        QVERIFY(readUserAmount(jsonTextForm(sent.first().json()["quantity"])).value);
        QCOMPARE(p.session->draftItemCount(), before + 1);
    }

    void stockDetailFailedLoadShowsInThePriceCard()
    {
        Pages p;
        const StockSummary row = p.stockRow(4, 10, true);
        // Only the price request is refused. The page must still finish loading, show the
        // backend's text in the price card and take the stock state from the row it was given.
        p.backend.injectFault(QStringLiteral("/api/v1/procurement/materials/%1/prices").arg(row.materialId),
                              TestFault::status(403, Json{{"message", "无权查看采购价格"}}), FaultScope::Always);
        p.openStock(row);
        QCOMPARE(p.labelText(QStringLiteral("stockPriceError")), QStringLiteral("无权查看采购价格"));
        QCOMPARE(shownText(p.find(QStringLiteral("materialStateValue"))), QStringLiteral("低库存，需要补货"));
    }
};

// Runs each private slot as a test; a slot ending in _data fills the table for the test of the
// same name, which then runs once per row.
QTEST_MAIN(TestMaterialDetailPages)
#include "tst_material_detail_pages.moc"
