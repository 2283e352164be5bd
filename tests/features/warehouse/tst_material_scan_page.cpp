// The material scan: reading label payloads, codes and names, the collected list, the issuing
// warehouse and the hand-over to the outbound order form.
#include "features/warehouse/material_scan_page.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "warehouse_test_fixture.h"
#include "widgets/kit_test_helpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::warehousetest;

namespace {

// Category and unit are the same for each material built here, so matching can depend only on id,
// code and name.
MaterialSummary material(qint64 id, QString code, QString name)
{
    MaterialSummary m;
    m.id = id;
    m.code = std::move(code);
    m.name = std::move(name);
    m.category = QStringLiteral("备件");
    m.unit = QStringLiteral("个");
    return m;
}

// The order and the overlaps carry the test rows. OIL-10 stands before OIL-1 and contains it in
// both code and name, the name of id 12 is the code of id 20, and the name of id 40 holds text
// that looks like a label payload for id 12.
const QList<MaterialSummary> kMaterials = {
    material(5, QStringLiteral("OIL-10"), QStringLiteral("润滑油 OIL-1 桶装")),
    material(12, QStringLiteral("OIL-1"), QStringLiteral("液压油")),
    material(20, QStringLiteral("液压油"), QStringLiteral("别名物料")),
    material(30, QStringLiteral("BRG-6205"), QStringLiteral("深沟球轴承")),
    material(40, QStringLiteral("TAG-1"), QStringLiteral("标签 TAVIK:MATERIAL:12X 样品")),
};

// Signs in on construction and leaves the page unopened, so a test can inject backend answers
// between constructing this and calling open().
struct Scan : WarehouseFixture {
    Scan() { signInAs(QStringLiteral("admin")); }

    // Puts a plain widget under the scan page, which gives a navigator depth of 2 while scanning.
    // A page that doesn't finish loading ends the run through qFatal, because the tests use the
    // page without a further check.
    MaterialScanPage *open()
    {
        navigator.setFirstPage(new QWidget);
        navigator.show();
        page = new MaterialScanPage(client.get());
        startDetachedPush(page);
        if (!QTest::qWaitFor([this] { return page && !page->isLoading(); }, Wait)) qFatal("the scan page did not load");
        return page;
    }
    // Keeps the started push in a member instead of waiting for its result, so open() can go on to
    // wait for the page to load.
    void startDetachedPush(QWidget *w) { pushed = test::start(navigator.push(w)); }
    // Goes through the text field and the Return key, so the page's own handling of an entry runs,
    // including what it does to the field afterwards.
    void enter(const QString &text)
    {
        auto *field = find<QLineEdit>(QStringLiteral("scanField"));
        QVERIFY(field);
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Takes the first codes from the backend's own data, skipping archive type EQUIPMENT. The list
    // is shorter than count when too few materials qualify, so callers compare its size before
    // indexing.
    QList<QString> sampleCodes(int count)
    {
        QList<QString> out;
        for (const Json &m : assets.data().materials(std::nullopt))
            if (out.size() < count && m["archiveType"] != "EQUIPMENT")
                out.append(QString::fromStdString(m["code"].get<std::string>()));
        return out;
    }
    // Replaces the backend's answer with a successful one holding this list. Call it before
    // open(), since the page settles its warehouse while loading.
    void warehousesAre(Json list)
    {
        backend.injectFault(QStringLiteral("/api/v1/warehouse/warehouses"),
                            TestFault::respond(TestResponse::json(200, list)), FaultScope::Always);
    }

    // Turns null when the page is destroyed, which the hand-over test uses to see that the scan
    // page is gone.
    QPointer<MaterialScanPage> page;
    std::shared_ptr<test::Outcome<QVariant>> pushed;
};

// The name is derived from the id, so id 2 gives 仓库2. The issuing warehouse test rebuilds the same
// name to check the picker's text.
Json warehouse(qint64 id, const char *code)
{
    return Json{{"id", id}, {"code", code}, {"name", std::string("仓库") + std::to_string(id)}};
}

} // namespace

class TestMaterialScanPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recognisesEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<qint64>("found"); // 0: none
        // M-12 is not the code of material 12, which is OIL-1, so the id in the payload decides
        // and the code behind it does not.
        QTest::newRow("label payload") << QStringLiteral("TAVIK:MATERIAL:12:M-12") << qint64(12);
        QTest::newRow("payload in lower case, no code") << QStringLiteral("tavik:material:12") << qint64(12);
        QTest::newRow("payload with an old code") << QStringLiteral("TAVIK:MATERIAL:12:OLD:CODE") << qint64(12);
        // With 12X there is no valid id, so the whole entry is searched as text and is found in
        // the name of id 40.
        QTest::newRow("id followed by a letter is text") << QStringLiteral("TAVIK:MATERIAL:12X") << qint64(40);
        QTest::newRow("archive label") << QStringLiteral("TAVIK:ARCHIVE:30:BRG-6205") << qint64(30);
        QTest::newRow("blanks trimmed, any case") << QStringLiteral("  brg-6205 ") << qint64(30);
        // Id 5 comes first and contains OIL-1, so a single pass looking for contained text would
        // return 5 instead of 12.
        QTest::newRow("exact code before a containing one") << QStringLiteral("oil-1") << qint64(12);
        // Id 12 matches by name and id 20 by code. The earlier one wins, so equal codes get no
        // precedence over equal names.
        QTest::newRow("name equal to a later code") << QStringLiteral("液压油") << qint64(12);
        QTest::newRow("contained, first in the list") << QStringLiteral("OIL") << qint64(5);
        QTest::newRow("contained in a name") << QStringLiteral("球轴") << qint64(30);
        QTest::newRow("nothing") << QStringLiteral("ZZZ") << qint64(0);
        QTest::newRow("unknown id") << QStringLiteral("TAVIK:MATERIAL:999") << qint64(0);
        // An empty string is contained in every text, so a trimmed blank entry has to be refused
        // before the search or it would return id 5.
        QTest::newRow("blank") << QStringLiteral("   ") << qint64(0);
    }
    void recognisesEntries()
    {
        QFETCH(QString, entry);
        QFETCH(qint64, found);
        const int index = findScannedMaterial(kMaterials, entry);
        // A negative index means not found and is mapped to 0 before at() could be called with it.
        // No material in the list has id 0.
        QCOMPARE(index < 0 ? qint64(0) : kMaterials.at(index).id, found);
    }

    void collectsAndCountsRepeatedEntries()
    {
        Scan s;
        s.open();
        const QList<QString> codes = s.sampleCodes(2);
        QCOMPARE(codes.size(), 2);
        // Before the first entry the button may be missing or merely hidden; both count as not
        // offered.
        QVERIFY(!s.find(QStringLiteral("scanOpenForm")) || !s.find(QStringLiteral("scanOpenForm"))->isVisible());
        for (int i = 0; i < 3; ++i) s.enter(codes.at(0));
        QCOMPARE(s.page->collected().size(), 1);
        QCOMPARE(s.page->quantity(s.page->collected().first().id), 3.0);
        QCOMPARE(s.labelText(QStringLiteral("scanQuantity")), QStringLiteral("3"));
        QVERIFY(s.page->status().startsWith(QStringLiteral("已加入 ")));
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("scanField"))->text(), QString());
        auto *open = s.find<QPushButton>(QStringLiteral("scanOpenForm"));
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("填写出库申请（1 种物料）"));

        s.enter(QStringLiteral("没有这种物料"));
        QCOMPARE(s.page->status(), QStringLiteral("没有找到该物料，请检查标签或输入物料编码"));
        // A failed entry stays in the field so it can be corrected, while a successful one empties
        // it for the next scan.
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("scanField"))->text(), QStringLiteral("没有这种物料"));

        // Minus down to 1, then the row goes and with the last row the button.
        QVERIFY(s.click(QStringLiteral("scanMinus")));
        // The quantity goes from 3 to 2 to 1. After the plus brings it back to 2, one minus gives
        // 1 and the next removes the row.
        QVERIFY(s.click(QStringLiteral("scanMinus")));
        QCOMPARE(s.labelText(QStringLiteral("scanQuantity")), QStringLiteral("1"));
        QVERIFY(s.click(QStringLiteral("scanPlus")));
        QCOMPARE(s.labelText(QStringLiteral("scanQuantity")), QStringLiteral("2"));
        QVERIFY(s.click(QStringLiteral("scanMinus")));
        QVERIFY(s.click(QStringLiteral("scanMinus")));
        QVERIFY(s.page->collected().isEmpty());
        QVERIFY(!s.find(QStringLiteral("scanOpenForm"))->isVisible());
        QVERIFY(s.findAll(QStringLiteral("scanRow")).isEmpty());
    }

    void issuingWarehouse_data()
    {
        QTest::addColumn<QString>("warehouses");
        QTest::addColumn<qint64>("chosen"); // 0: none
        // MAIN is chosen by its code although it stands second; without it the next row expects
        // the first warehouse, id 3.
        QTest::newRow("MAIN not first")
            << QString::fromStdString(Json::array({warehouse(2, "SPARE-1"), warehouse(1, "MAIN")}).dump()) << qint64(1);
        QTest::newRow("no MAIN")
            << QString::fromStdString(Json::array({warehouse(3, "MINE-OIL"), warehouse(2, "SPARE-1")}).dump()) << qint64(3);
        QTest::newRow("none") << QStringLiteral("[]") << qint64(0);
    }
    void issuingWarehouse()
    {
        QFETCH(QString, warehouses);
        QFETCH(qint64, chosen);
        Scan s;
        s.warehousesAre(Json::parse(warehouses.toStdString()));
        s.open();
        QCOMPARE(s.page->warehouseId().value_or(0), chosen);
        auto *picker = s.find<QComboBox>(QStringLiteral("scanWarehouse"));
        QVERIFY(picker);
        // With an empty warehouse list the picker still exists but is hidden, and the page reports
        // no warehouse id.
        QCOMPARE(picker->isVisible(), chosen != 0);
        if (chosen) QCOMPARE(picker->currentText(), QStringLiteral("仓库%1").arg(chosen));
    }

    void handsOverToTheOutboundForm()
    {
        Scan s;
        s.warehousesAre(Json::array({warehouse(2, "SPARE-1"), warehouse(1, "MAIN")}));
        s.open();
        const QList<QString> codes = s.sampleCodes(3);
        QCOMPARE(codes.size(), 3);
        // Entering codes 1, 0, 1, 2 gives rows in order of first entry with quantities 2, 1 and 1.
        // A hand-over that sorted the rows or split repeats would show up in the form's lines.
        s.enter(codes.at(1));
        s.enter(codes.at(0));
        s.enter(codes.at(1));
        s.enter(codes.at(2));
        // Copied before the hand-over, because the page is destroyed by the time the form's lines
        // are compared.
        const QList<MaterialSummary> collected = s.page->collected();
        QCOMPARE(collected.size(), 3);
        auto *picker = s.find<QComboBox>(QStringLiteral("scanWarehouse"));
        picker->setCurrentIndex(0);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand. Index 0 is warehouse 2, which differs from the MAIN default and
        // so shows that the choice is carried over.
        emit picker->activated(0);
        QCOMPARE(s.page->warehouseId(), std::optional<qint64>(2));
        QCOMPARE(s.navigator.depth(), 2);
        QVERIFY(s.click(QStringLiteral("scanOpenForm")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WarehouseOrderFormPage *>(s.navigator.currentPage()), Wait);
        // The form took the scan page's place.
        QCOMPARE(s.navigator.depth(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!s.page, Wait);
        auto *form = qobject_cast<WarehouseOrderFormPage *>(s.navigator.currentPage());
        QCOMPARE(form->orderType(), QStringLiteral("OUTBOUND"));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), Wait);
        QCOMPARE(form->lines().size(), 3);
        QCOMPARE(form->lines().at(0).materialId, std::optional<qint64>(collected.at(0).id));
        QCOMPARE(form->lines().at(0).quantity, QStringLiteral("2"));
        QCOMPARE(form->lines().at(1).quantity, QStringLiteral("1"));
        QCOMPARE(form->lines().at(2).materialId, std::optional<qint64>(collected.at(2).id));
        QCOMPARE(form->sourceWarehouseId(), std::optional<qint64>(2));
    }

    void failedLoadFindsNothing()
    {
        Scan s;
        s.backend.injectFault(QStringLiteral("/api/v1/warehouse/materials"),
                              TestFault::status(403, Json{{"message", "无权查看物料"}}), FaultScope::Always);
        s.open();
        QCOMPARE(s.page->status(), QStringLiteral("无权查看物料"));
        QVERIFY(s.find<QLineEdit>(QStringLiteral("scanField"))->isEnabled());
        // This code exists in the backend's data, so not finding it shows that the refused load
        // left the page without materials, while the field stays usable.
        s.enter(s.sampleCodes(1).value(0, QStringLiteral("X")));
        QCOMPARE(s.page->status(), QStringLiteral("没有找到该物料，请检查标签或输入物料编码"));
    }
};

QTEST_MAIN(TestMaterialScanPage)
#include "tst_material_scan_page.moc"
