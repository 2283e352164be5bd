// The order centre's search over 5,000 orders of five lines each, from a keystroke to the model
// reset: the model with search texts prepared when the orders arrive, beside a filter that
// builds each order's text on every keystroke. Loading the orders (which prepares the texts) is
// measured too. One keystroke refilters the whole list, so it should stay under a frame (16 ms).
#include "features/warehouse/warehouse_order_list_model.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace tavik;

namespace {

constexpr int orderCount = 5'000;
constexpr int linesPerOrder = 5;

QList<WarehouseOrderSummary> orders()
{
    static const QStringList materials = {QStringLiteral("液压滤芯"), QStringLiteral("渣浆泵叶轮"), QStringLiteral("深沟球轴承"),
                                          QStringLiteral("输送带托辊"), QStringLiteral("V带"), QStringLiteral("0号柴油")};
    static const QStringList machines = {QStringLiteral("1#渣浆泵"), QStringLiteral("颚式破碎机"), QStringLiteral("3#球磨机")};
    static const QStringList statuses = {QStringLiteral("PENDING_APPROVAL"), QStringLiteral("APPROVED"),
                                         QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("COMPLETED")};
    QList<WarehouseOrderSummary> out;
    out.reserve(orderCount);
    qint64 lineId = 1;
    for (int i = 0; i < orderCount; ++i) {
        WarehouseOrderSummary o;
        o.id = i + 1;
        o.orderNo = QStringLiteral("WH-202605-%1").arg(i, 5, 10, QLatin1Char('0'));
        o.type = i % 2 ? QStringLiteral("OUTBOUND") : QStringLiteral("MAINTENANCE_ISSUE");
        o.status = statuses.at(i % statuses.size());
        o.requesterId = 2 + i % 9;
        o.requesterName = QStringLiteral("维修工 %1").arg(i % 40);
        o.sourceWarehouseName = QStringLiteral("中心仓库");
        if (i % 2 == 0) o.maintenanceOrderNo = QStringLiteral("MO-202605-%1").arg(i);
        if (i % 3 == 0) o.remark = QStringLiteral("按计划领用，班组 %1").arg(i % 12);
        o.createdAt = QDateTime(QDate(2026, 5, 1 + i % 28), QTime(8, i % 60), Qt::UTC);
        for (int l = 0; l < linesPerOrder; ++l) {
            WarehouseOrderItemSummary item;
            item.id = lineId++;
            item.materialId = 500 + (i + l) % 60;
            item.materialCode = QStringLiteral("SP-%1").arg(item.materialId, 4, 10, QLatin1Char('0'));
            item.materialName = materials.at((i + l) % materials.size());
            item.unit = QStringLiteral("个");
            if ((i + l) % 4 == 0) item.equipmentName = machines.at((i + l) % machines.size());
            item.requestedQuantity = 1 + l;
            o.items.append(item);
        }
        out.append(o);
    }
    return out;
}

// A material code typed in lower case: it occurs in some orders only.
const QString query = QStringLiteral("sp-0542");

void keystrokeToModelReset(benchmark::State &state)
{
    WarehouseOrderListModel model;
    model.setOrders(orders());
    bool flip = false;
    for (auto _ : state) {
        WarehouseOrderListModel::Filter filter;
        // Alternate so that every iteration filters anew.
        filter.search = flip ? query : query + u' ';
        flip = !flip;
        model.setFilter(filter);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["matches"] = model.rowCount();
}

void textsBuiltPerKeystroke(benchmark::State &state)
{
    const QList<WarehouseOrderSummary> list = orders();
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        const QString needle = query.trimmed().toLower();
        for (const WarehouseOrderSummary &o : list)
            matches += WarehouseOrderListModel::searchText(o).contains(needle) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = matches;
}

void loadOrders(benchmark::State &state)
{
    const QList<WarehouseOrderSummary> list = orders();
    for (auto _ : state) {
        WarehouseOrderListModel model;
        model.setOrders(list);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

} // namespace

BENCHMARK(keystrokeToModelReset)->Unit(benchmark::kMillisecond);
BENCHMARK(textsBuiltPerKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(loadOrders)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
