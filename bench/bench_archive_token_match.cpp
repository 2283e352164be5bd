// The quick-relation sheets' token match over 10,000 materials for a two-word query. The sheets
// refilter at every keystroke, so a keystroke should stay well under a frame (16 ms). Figures:
// the routine with the search text built on every call, the sheet's filter over texts built once
// when it opens, the opening itself, and as the reference the bare scan of one piece over the
// same prebuilt texts.
#include "widgets/archive_token_match.h"

#include <benchmark/benchmark.h>

using namespace tavik;

namespace {

constexpr int materialCount = 10'000;

QList<MaterialSummary> materials()
{
    static const QStringList names = {QStringLiteral("液压滤芯"),         QStringLiteral("空气滤芯"),
                                      QStringLiteral("渣浆泵叶轮"),       QStringLiteral("抗磨液压油"),
                                      QStringLiteral("深沟球轴承"),       QStringLiteral("劳保手套"),
                                      QStringLiteral("Hydraulic Filter"), QStringLiteral("Conveyor Idler")};
    static const QStringList categories = {QStringLiteral("滤芯"),     QStringLiteral("泵备件"),
                                           QStringLiteral("油品"),     QStringLiteral("轴承"),
                                           QStringLiteral("劳保用品"), QStringLiteral("Spares")};
    static const QStringList types = {QStringLiteral("SPARE_PART"), QStringLiteral("MATERIAL"),
                                      QStringLiteral("CONSUMABLE"), QStringLiteral("EQUIPMENT")};
    QList<MaterialSummary> out;
    out.reserve(materialCount);
    for (int i = 0; i < materialCount; ++i) {
        MaterialSummary m;
        m.id = i + 1;
        m.code = QStringLiteral("MT-%1-%2").arg(QChar(u'A' + i % 26)).arg(i, 5, 10, QLatin1Char('0'));
        m.name = names.at(i % names.size()) + QStringLiteral(" %1型").arg(i % 60);
        m.category = categories.at(i % categories.size());
        m.unit = QStringLiteral("件");
        m.archiveType = types.at(i % types.size());
        if (i % 3 != 0) m.specification = QStringLiteral("HF-%1 Φ%2").arg(6000 + i % 900).arg(40 + i % 80);
        if (i % 5 == 0)
            m.aliases = {QStringLiteral("老%1号滤芯").arg(i % 30), QStringLiteral("Part %1").arg(i)};
        out.append(m);
    }
    return out;
}

const QString query = QStringLiteral("液压 hf-61");

void routineBuildingTextsEachCall(benchmark::State &state)
{
    const QList<MaterialSummary> list = materials();
    for (auto _ : state) {
        const QStringList pieces = archiveQueryPieces(query);
        int found = 0;
        for (const MaterialSummary &m : list)
            found += archiveTextMatches(archiveSearchText(m), pieces);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * materialCount);
}

void sheetFilterPerKeystroke(benchmark::State &state)
{
    const ArchiveCandidateFilter filter(materials());
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<int> matching = filter.matching(query);
        found = matching.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = double(found);
    state.SetItemsProcessed(state.iterations() * materialCount);
}

void sheetOpening(benchmark::State &state)
{
    const QList<MaterialSummary> list = materials();
    for (auto _ : state) {
        ArchiveCandidateFilter filter(list);
        benchmark::DoNotOptimize(filter);
    }
    state.SetItemsProcessed(state.iterations() * materialCount);
}

// Reference: one contains() per prebuilt text, nothing else.
void referenceOnePieceScan(benchmark::State &state)
{
    QStringList texts;
    for (const MaterialSummary &m : materials())
        texts.append(archiveSearchText(m));
    const QString piece = QStringLiteral("hf-61");
    for (auto _ : state) {
        int found = 0;
        for (const QString &text : std::as_const(texts))
            found += text.contains(piece);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * materialCount);
}

} // namespace

BENCHMARK(routineBuildingTextsEachCall)->Unit(benchmark::kMillisecond);
BENCHMARK(sheetFilterPerKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(sheetOpening)->Unit(benchmark::kMillisecond);
BENCHMARK(referenceOnePieceScan)->Unit(benchmark::kMillisecond);
