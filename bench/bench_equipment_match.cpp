// The equipment search over 10,000 records for a two-token query: the matching routine as is
// (search text built on every call), the sheet's filter over search texts built once, and the
// sheet's model, which also resets its view rows. One keystroke refilters the whole list, so
// each figure should stay well under a frame (16 ms).
#include "widgets/pickers/equipment_list_model.h"
#include "widgets/pickers/equipment_match.h"

#include <benchmark/benchmark.h>

using namespace tavik;

namespace {

constexpr int recordCount = 10'000;

QList<EquipmentSummary> records()
{
    static const QStringList kinds = {QStringLiteral("颚式破碎机"), QStringLiteral("圆锥破碎机"), QStringLiteral("球磨机"),
                                      QStringLiteral("渣浆泵"), QStringLiteral("浮选机"), QStringLiteral("带式输送机"),
                                      QStringLiteral("Slurry Pump"), QStringLiteral("Vibrating Screen")};
    static const QStringList workshops = {QStringLiteral("破碎车间"), QStringLiteral("磨浮车间"),
                                          QStringLiteral("脱水车间"), QStringLiteral("Maintenance Bay")};
    QList<EquipmentSummary> out;
    out.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        EquipmentSummary e;
        e.id = i + 1;
        e.name = kinds.at(i % kinds.size()) + QStringLiteral(" %1号").arg(i % 40);
        e.code = QStringLiteral("EQ-%1-%2").arg(QChar(u'A' + i % 26)).arg(i, 5, 10, QLatin1Char('0'));
        e.equipmentType = kinds.at(i % kinds.size()).right(3);
        e.workshop = workshops.at(i % workshops.size());
        e.status = QStringLiteral("RUNNING");
        if (i % 2 == 0) e.model = QStringLiteral("PE-%1x%2").arg(400 + i % 300).arg(600 + i % 500);
        if (i % 3 == 0) e.manufacturer = QStringLiteral("上海重型机器厂");
        if (i % 4 != 0) e.usageLocation = QStringLiteral("%1号作业点").arg(i % 90);
        e.siteId = 1 + i % 3;
        e.siteName = QStringLiteral("第%1选矿厂").arg(1 + i % 3);
        if (i % 5 == 0)
            e.currentLocation = BusinessLocationSummary{i, QStringLiteral("区域 %1").arg(i % 50),
                                                        QStringLiteral("SITE%1/AREA%2/P%3").arg(1 + i % 3).arg(i % 50).arg(i % 7)};
        if (i % 7 == 0) e.aliases = {QStringLiteral("老%1号机").arg(i % 30), QStringLiteral("Unit %1").arg(i)};
        out.append(e);
    }
    return out;
}

// A name token and a code token written without its hyphens (found through the compact text).
const QString query = QStringLiteral("破碎机 a00");

void routine(benchmark::State &state)
{
    const QList<EquipmentSummary> list = records();
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const EquipmentSummary &e : list) matches += equipmentMatchesQuery(e, query) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = matches;
}

void precomputedFilter(benchmark::State &state)
{
    const QList<EquipmentSummary> list = records();
    QList<detail::EquipmentSearchText> texts;
    for (const EquipmentSummary &e : list) texts.append(detail::EquipmentSearchText::of(e));
    int matches = 0;
    for (auto _ : state) {
        const detail::EquipmentQuery parsed(query);
        matches = 0;
        for (const auto &t : texts) matches += parsed.matches(t) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = matches;
}

void modelQuery(benchmark::State &state)
{
    EquipmentListModel model;
    model.setEquipment(records());
    bool flip = false;
    for (auto _ : state) {
        // Alternate so that every iteration filters anew.
        model.setQuery(flip ? query : query + u' ');
        flip = !flip;
        benchmark::DoNotOptimize(model.matchCount());
    }
    state.counters["matches"] = model.matchCount();
}

void modelSetEquipment(benchmark::State &state)
{
    const QList<EquipmentSummary> list = records();
    for (auto _ : state) {
        EquipmentListModel model;
        model.setEquipment(list);
        benchmark::DoNotOptimize(model.matchCount());
    }
}

} // namespace

BENCHMARK(routine)->Unit(benchmark::kMillisecond);
BENCHMARK(precomputedFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(modelQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(modelSetEquipment)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
