/*
 * Checks how a search query picks equipment and how EquipmentListModel presents the result,
 * without any widget. The query table is run twice over the same three-item fixture, once through
 * equipmentMatchesQuery and once through the model, so the two ways of matching cannot drift apart
 * unnoticed. The other tests fill a model directly and read the subtitle and check state through
 * item roles, or the selection through its own getter.
 */
#include "equipment_fixture.h"

#include "widgets/pickers/equipment_list_model.h"
#include "widgets/pickers/equipment_match.h"

#include <QtTest>

using namespace tavik;

using IdList = QList<qint64>;

class TestEquipmentMatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchingRule_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<IdList>("matches");
        // Both runs compare ordered lists, so a match has to keep the fixture's order as well as
        // its ids.
        const IdList all{1, 2, 3};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("white space only") << " \t  " << all;
        QTest::newRow("name") << "破碎机" << IdList{1};
        QTest::newRow("upper-case query, mixed data") << "SLURRY" << IdList{3};
        QTest::newRow("code as written") << "CR-100" << IdList{1};
        QTest::newRow("code without its hyphen") << "cr100" << IdList{1};
        QTest::newRow("hyphen the code does not have") << "bm-200" << IdList{2};
        // Each token may be found in a different field: "mill" is in the name and "bm200" in the
        // code.
        QTest::newRow("name and code") << "mill bm200" << IdList{2};
        QTest::newRow("code and name, other order") << "  bm200   mill " << IdList{2};
        // Tokens combine with "and": "mill" fits id 2 and "sp-7" fits id 3, so no item has both.
        QTest::newRow("one token of two missing") << "mill sp-7" << IdList{};
        // With its separators removed this query is empty, and an empty query lists everything.
        QTest::newRow("separators only") << "-" << all;
        QTest::newRow("separator runs") << "/ ._" << all;
        // The end of "Slurry Pump" and the code "SP-7" run together as "pumpsp7" once spaces and
        // hyphens are dropped.
        QTest::newRow("across name and code") << "pumpsp7" << IdList{3};
        QTest::newRow("alias") << "老虎口" << IdList{1};
        QTest::newRow("second alias, any case") << "warMAN" << IdList{3};
        QTest::newRow("current location path") << "grind/02" << IdList{2};
        QTest::newRow("current location name") << "磨矿区" << IdList{2};
        QTest::newRow("site name") << "一号选矿厂" << IdList{1};
        QTest::newRow("manufacturer and workshop") << "上海重工 一车间" << IdList{1};
        QTest::newRow("model") << "600x900" << IdList{1};
        // "6/4 D-AH" loses its slash, space and hyphen and becomes "64dah".
        QTest::newRow("model with slash, compacted") << "64dah" << IdList{3};
        QTest::newRow("workshop shared") << "一车间" << IdList{1};
        QTest::newRow("type") << "破碎设备" << IdList{1};
        QTest::newRow("absent fields are not the word null") << "null" << IdList{};
        QTest::newRow("no match") << "挖掘机" << IdList{};
    }

    // The routine and the sheet's precomputed filter agree on every query.
    void matchingRule()
    {
        QFETCH(QString, query);
        QFETCH(IdList, matches);
        const QList<EquipmentSummary> fixture = test::equipmentFixture();

        IdList byRoutine;
        for (const EquipmentSummary &e : fixture) {
            if (equipmentMatchesQuery(e, query)) byRoutine << e.id;
        }
        QCOMPARE(byRoutine, matches);

        EquipmentListModel model;
        model.setEquipment(fixture);
        model.setQuery(query);
        IdList byModel;
        for (int row = 0; row < model.rowCount(); ++row) byModel << model.equipmentAt(row).id;
        QCOMPARE(byModel, matches);
        // The total counts the equipment before filtering, so it stays 3 even when the query
        // leaves no row.
        QCOMPARE(model.totalCount(), 3);
    }

    void rowSubtitles_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("code, model, usage location, aliases") << 0 << "CR-100 · PE-600x900 · 粗碎站 · 别名：老虎口";
        // The location piece is the path of the current location, not its name.
        QTest::newRow("current location wins") << 1 << "BM200 · SITE1/GRIND/02";
        QTest::newRow("no location, two aliases") << 2 << "SP-7 · 6/4 D-AH · 别名：泵七号、Warman";
    }

    void rowSubtitles()
    {
        QFETCH(int, index);
        QFETCH(QString, subtitle);
        EquipmentListModel model;
        model.setEquipment(test::equipmentFixture());
        QCOMPARE(model.index(index).data(EquipmentListModel::SubtitleRole).toString(), subtitle);
    }

    void emptyLocationPathLeavesNoPiece()
    {
        // The empty path still counts as the location: neither the usage location nor the
        // location's name steps in. As the code is empty too, the subtitle is an empty string
        // without a stray separator.
        EquipmentSummary e = test::equipment(5, QStringLiteral("空压机"), QString());
        e.usageLocation = QStringLiteral("不会显示");
        e.currentLocation = BusinessLocationSummary{1, QStringLiteral("某处"), QString()};
        EquipmentListModel model;
        model.setEquipment({e});
        QCOMPARE(model.index(0).data(EquipmentListModel::SubtitleRole).toString(), QString());
    }

    void selectionKeepsOrderAndUnlistedIds()
    {
        EquipmentListModel model;
        model.setCheckable(true);
        model.setEquipment(test::equipmentFixture());
        // Id 42 is not in the fixture and is kept; its repeat is dropped and the first position
        // stays.
        model.setSelectedIds({42, 3, 42});
        QCOMPARE(model.selectedIds(), (IdList{42, 3}));
        QCOMPARE(model.index(2).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        // Toggling appends a new id and removes a present one: {42, 3} becomes {42, 3, 1}, then
        // {42, 1}.
        model.toggleSelected(1);
        model.toggleSelected(3);
        QCOMPARE(model.selectedIds(), (IdList{42, 1}));
        QCOMPARE(model.index(2).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        // A filter does not touch the selection.
        model.setQuery(QStringLiteral("pump"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.selectedIds(), (IdList{42, 1}));
    }
};

QTEST_GUILESS_MAIN(TestEquipmentMatch)
#include "tst_equipment_match.moc"
