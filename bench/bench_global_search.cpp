// One global search's client work: merging the three maintenance lists and matching 5,000
// maintenance orders, 5,000 warehouse orders and 5,000 procurement requests, plus taking 2,000
// equipment and material hits of the backend. Beside it, a bare case-insensitive scan of the
// same texts built once, as the floor. One search should stay under a frame (16 ms).
#include "features/home/search_rules.h"

#include <benchmark/benchmark.h>

using namespace tavik;

namespace {

// Compares the full assembly of a global search with a plain substring scan over the same orders
// and requests. Both benchmarks build identical records from index arithmetic, so their input does
// not vary between runs. The first hands the records to the search rules on each iteration; the
// second extracts and lowercases the match texts beforehand and times the scan alone. What lies
// between the two figures is the cost of merging, building texts and making hits.
constexpr int kOrders = 5'000;
constexpr int kHits = 1'000; // of each kind: equipment and materials

const QStringList kWords = {QStringLiteral("球磨机"), QStringLiteral("渣浆泵"), QStringLiteral("浮选机"),
                            QStringLiteral("皮带机"), QStringLiteral("Slurry Pump"), QStringLiteral("Ball Mill")};

MaintenanceOrderSummary order(int i)
{
    MaintenanceOrderSummary o;
    o.id = i;
    o.orderNo = QStringLiteral("WO-2026%1").arg(i, 6, 10, QLatin1Char('0'));
    o.title = kWords.at(i % kWords.size()) + QStringLiteral(" 检修 %1").arg(i % 97);
    o.description = QStringLiteral("现场反馈异响与振动，需停机检查轴承和密封，编号 %1").arg(i);
    o.status = QStringLiteral("PENDING");
    // The name uses the next word, so title and equipment differ. "Ball Mill" is in the title when
    // i % 6 is 5 (order 5) and in the equipment name when it is 4 (order 4). Orders divisible by 3
    // have no equipment name.
    if (i % 3) o.equipmentName = kWords.at((i + 1) % kWords.size()) + QStringLiteral(" %1号").arg(i % 40);
    return o;
}

search::SearchRecords records()
{
    search::SearchRecords r;
    // Three overlapping reads: 2,500 in the hall, 2,000 mine, 1,500 completed; 5,000 distinct ids.
    QList<MaintenanceOrderSummary> hall, mine, completed;
    // An order depends on its index alone, so 2,000 to 2,499 are equal in hall and mine, and 3,500
    // to 3,999 in mine and completed: 6,000 entries with 1,000 repeats for the merge to deal with.
    for (int i = 0; i < 2'500; ++i) hall.append(order(i));
    for (int i = 2'000; i < 4'000; ++i) mine.append(order(i));
    for (int i = 3'500; i < 5'000; ++i) completed.append(order(i));
    r.maintenance = QList<QList<MaintenanceOrderSummary>>{hall, mine, completed};
    QList<WarehouseOrderSummary> warehouse;
    QList<ProcurementRequestSummary> procurement;
    for (int i = 0; i < kOrders; ++i) {
        WarehouseOrderSummary w;
        w.id = i;
        w.orderNo = QStringLiteral("CK-%1").arg(i, 6, 10, QLatin1Char('0'));
        w.requesterName = QStringLiteral("维修工 %1").arg(i % 50);
        w.remark = kWords.at(i % kWords.size()) + QStringLiteral(" 检修领料");
        for (int k = 0; k < 3; ++k) {
            WarehouseOrderItemSummary item;
            item.materialName = QStringLiteral("轴承 63%1").arg(k + i % 20);
            w.items.append(item);
        }
        warehouse.append(w);
        ProcurementRequestSummary p;
        p.id = i;
        p.requestNo = QStringLiteral("CG-%1").arg(i, 6, 10, QLatin1Char('0'));
        p.requesterName = QStringLiteral("采购员 %1").arg(i % 30);
        p.reason = kWords.at((i + 2) % kWords.size()) + QStringLiteral(" 备件补充");
        for (int k = 0; k < 2; ++k) {
            ProcurementRequestItemSummary item;
            item.materialName = QStringLiteral("叶轮 %1").arg(k + i % 15);
            p.items.append(item);
        }
        procurement.append(p);
    }
    // bareScan dereferences maintenance, warehouse and procurement without testing them, so all
    // three must be set here.
    r.warehouse = warehouse;
    r.procurement = procurement;
    QList<EquipmentSummary> equipment;
    QList<MaterialSummary> materials;
    for (int i = 0; i < kHits; ++i) {
        EquipmentSummary e;
        e.id = i;
        e.code = QStringLiteral("EQ-%1").arg(i);
        e.name = kWords.at(i % kWords.size());
        e.workshop = QStringLiteral("磨浮车间");
        equipment.append(e);
        MaterialSummary m;
        m.id = i;
        m.code = QStringLiteral("M-%1").arg(i);
        m.name = kWords.at(i % kWords.size()) + QStringLiteral(" 配件");
        m.category = QStringLiteral("备件");
        materials.append(m);
    }
    r.equipment = equipment;
    r.materials = materials;
    return r;
}

// Kept in lower case: bareScan looks for it in lowercased texts with a case-sensitive contains,
// and a capital letter here would never match.
const QString kNeedle = QStringLiteral("ball mill");

void assembleSearch(benchmark::State &state)
{
    const search::SearchRecords r = records();
    qsizetype hits = 0;
    for (auto _ : state) {
        const search::SearchOutcome o = search::assemble(kNeedle, r);
        hits = o.hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}

void bareScan(benchmark::State &state)
{
    const search::SearchRecords r = records();
    QStringList texts;
    // The three lists are scanned unmerged, so an order held by two of them is counted twice. With
    // 6,000 maintenance texts and 5,000 of each other kind the scan covers 16,000 texts. Equipment
    // and materials are left out, so its hits counter is not meant to equal the one of
    // assembleSearch.
    for (const auto &list : *r.maintenance)
        for (const auto &o : list) texts.append(search::maintenanceMatchText(o).toLower());
    for (const auto &w : *r.warehouse) texts.append(search::warehouseMatchText(w).toLower());
    for (const auto &p : *r.procurement) texts.append(search::procurementMatchText(p).toLower());
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString &t : texts) hits += t.contains(kNeedle) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

} // namespace

BENCHMARK(assembleSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(bareScan)->Unit(benchmark::kMillisecond);
