// The archive directory's rebuild from 10,000 equipment and 10,000 materials: both filters, the
// pinned and workshop grouping and the model reset, as one keystroke's load or one chip tap
// does it. The reference copies the two lists into rows only. Each rebuild should stay under a
// frame (16 ms).
#include "features/equipment/archive_list_model.h"
#include "features/equipment/archive_list_rows.h"

#include <benchmark/benchmark.h>

#include <QSet>

using namespace tavik;

namespace {

// Measures how long the archive list takes to go from raw records to a reset model. Synthetic
// equipment, materials and pins are made once ahead of the timed loop; each iteration then joins
// the two lists, filters them by workshop and key, groups the result and hands it to one model
// that lives through the whole run. Two benchmarks differ just in the filter values they pass, and
// the reference stops after the joining step.
constexpr int recordCount = 10'000;

const QStringList kWorkshops = {QStringLiteral("破碎车间"), QStringLiteral("磨浮车间"), QStringLiteral("脱水车间"),
                                QStringLiteral("运输队"), QStringLiteral("尾矿车间"), QStringLiteral("机修车间")};
const QStringList kTypes = {QStringLiteral("破碎设备"), QStringLiteral("工程车辆"), QStringLiteral("泵类"),
                            QStringLiteral("工程机械"), QStringLiteral("磨机")};

QList<EquipmentSummary> equipment()
{
    QList<EquipmentSummary> out;
    out.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        EquipmentSummary e;
        e.id = i + 1;
        e.code = QStringLiteral("ZXB-%1").arg(i, 5, 10, QLatin1Char('0'));
        // Type repeats every 5 records and the number every 60, so there are 60 distinct names:
        // record 61 is again the second type with number 1. Workshops repeat every 6, which shares
        // no factor with 5, so all 30 pairs of type and workshop occur.
        e.name = kTypes.at(i % kTypes.size()) + QStringLiteral(" %1号").arg(i % 60);
        e.equipmentType = kTypes.at(i % kTypes.size());
        e.workshop = kWorkshops.at(i % kWorkshops.size());
        e.status = QStringLiteral("RUNNING");
        if (i % 3) e.siteName = QStringLiteral("第%1选矿厂").arg(1 + i % 2);
        if (i % 4) e.usageLocation = QStringLiteral("%1号作业点").arg(i % 40);
        out.append(e);
    }
    return out;
}

QList<MaterialSummary> materials()
{
    const QStringList categories = {QStringLiteral("钢材"), QStringLiteral("油品"), QStringLiteral("柴油"), QStringLiteral("劳保")};
    QList<MaterialSummary> out;
    out.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        MaterialSummary m;
        // Starts above the equipment ids (1 to 10,000), so the two kinds never share an id and the
        // pins, which stop at 10,000, fall on equipment alone.
        m.id = 100000 + i;
        m.code = QStringLiteral("M-%1").arg(i, 5, 10, QLatin1Char('0'));
        m.name = QStringLiteral("物料 %1").arg(i);
        m.category = categories.at(i % categories.size());
        m.unit = QStringLiteral("件");
        // The test for 5 comes first, so 35 is a CONSUMABLE although 7 divides it too; 7 gives
        // SPARE_PART and 1 gives MATERIAL.
        m.archiveType = i % 5 == 0 ? QStringLiteral("CONSUMABLE") : (i % 7 == 0 ? QStringLiteral("SPARE_PART") : QStringLiteral("MATERIAL"));
        out.append(m);
    }
    return out;
}

QSet<qint64> pins()
{
    QSet<qint64> out;
    // Pins 1, 98, 195 and so on up to 9,992: 104 ids spread over the whole equipment list.
    for (qint64 id = 1; id <= recordCount; id += 97) out.insert(id);
    return out;
}

void rebuild(benchmark::State &state, const QString &workshop, const QString &key)
{
    const QList<EquipmentSummary> e = equipment();
    const QList<MaterialSummary> m = materials();
    const QSet<qint64> pinned = pins();
    ArchiveListModel model;
    for (auto _ : state) {
        QList<ArchiveListItem> visible = visibleArchives(allArchives(e, m), workshop, key);
        // Has to come before setRows, which is given the visible list by move; grouping afterwards
        // would read a moved-from list.
        QList<ArchiveListRow> rows = groupArchives(visible, [&pinned](qint64 id) { return pinned.contains(id); });
        model.setRows(std::move(visible), std::move(rows), pinned);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}

void allRowsEveryFilter(benchmark::State &state)
{
    rebuild(state, QStringLiteral("全部"), QStringLiteral("TYPE:ALL"));
}

void workshopAndClass(benchmark::State &state)
{
    rebuild(state, QStringLiteral("磨浮车间"), QStringLiteral("GROUP:FIXED"));
}

void referenceCopyOnly(benchmark::State &state)
{
    const QList<EquipmentSummary> e = equipment();
    const QList<MaterialSummary> m = materials();
    for (auto _ : state) {
        QList<ArchiveListItem> rows = allArchives(e, m);
        benchmark::DoNotOptimize(rows.size());
    }
}

} // namespace

BENCHMARK(referenceCopyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(allRowsEveryFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(workshopAndClass)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
