// The work feed's filter and search over 5,000 posts, as one keystroke runs it: the filters over
// the search texts made when the feed was read, then the model reset of the list; a search that
// keeps every post; the same with a shown list that places the cards in view (built once and
// kept for the posts that stay), without and with painting. For
// reference: the choices alone (no search) and the search with the texts made at every
// keystroke. Each figure should stay under a frame (16 ms) so that typing never drops one.
#include "features/work_feed/work_feed_post_card.h"
#include "features/work_feed/work_feed_rules.h"
#include "widgets/index_list_model.h"
#include "widgets/lazy_card_list_view.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace tavik;

namespace {

constexpr int postCount = 5'000;

QList<WorkFeedItem> posts()
{
    static const QStringList types{QStringLiteral("MAINTENANCE"), QStringLiteral("PROCUREMENT"), QStringLiteral("WAREHOUSE")};
    static const QStringList groups{QStringLiteral("IN_PROGRESS"), QStringLiteral("COMPLETED"), QStringLiteral("CANCELLED")};
    static const QStringList equipment{QStringLiteral("3 号球磨机"), QStringLiteral("1 号颚式破碎机"), QStringLiteral("CAT 777 矿卡"),
                                       QStringLiteral("Slurry Pump"), QStringLiteral("浮选柱")};
    QList<WorkFeedItem> out;
    out.reserve(postCount);
    for (int i = 0; i < postCount; ++i) {
        WorkFeedItem p;
        p.sourceType = types.at(i % 3);
        p.sourceId = i + 1;
        p.categories = {p.sourceType == QLatin1String("WAREHOUSE") ? QStringLiteral("WAREHOUSE") : p.sourceType};
        if (i % 6 == 1) p.categories.append(QStringLiteral("LOGISTICS"));
        p.statusGroup = groups.at(i % 3);
        p.businessType = QStringLiteral("OUTBOUND");
        p.referenceNo = QStringLiteral("MO-2026-%1").arg(i, 5, 10, QLatin1Char('0'));
        p.title = equipment.at(i % 5) + QStringLiteral(" 液压系统渗漏处理");
        p.summary = QStringLiteral("巡检发现设备运行异常，已停机等待处理。");
        p.subjectName = equipment.at(i % 5);
        p.subjectCode = QStringLiteral("EQ-%1").arg(i % 700);
        p.siteName = QStringLiteral("第%1选矿厂").arg(1 + i % 3);
        p.actorName = QStringLiteral("维修工 张伟");
        p.keyFacts = {QStringLiteral("物料：钢球 Φ80"), QStringLiteral("数量：%1 件").arg(i % 90),
                      QStringLiteral("供应商：Accra Mining Supply")};
        p.imageUrls = {QStringLiteral("/uploads/a.png")};
        out.append(p);
    }
    return out;
}

workfeed::Filter searchFilter()
{
    workfeed::Filter f;
    f.category = QStringLiteral("MAINTENANCE");
    f.search = QStringLiteral("eq-12");
    return f;
}

void choicesOnly(benchmark::State &state)
{
    const QList<WorkFeedItem> list = posts();
    workfeed::Filter f = searchFilter();
    f.search.clear();
    IndexListModel model;
    for (auto _ : state) {
        model.setRows(workfeed::visibleIndexes(list, f));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(choicesOnly)->Unit(benchmark::kMillisecond);

void textsMadePerKeystroke(benchmark::State &state)
{
    const QList<WorkFeedItem> list = posts();
    const workfeed::Filter f = searchFilter();
    IndexListModel model;
    for (auto _ : state) {
        model.setRows(workfeed::visibleIndexes(list, f));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(textsMadePerKeystroke)->Unit(benchmark::kMillisecond);

void filterAndSearch(benchmark::State &state)
{
    const QList<WorkFeedItem> list = posts();
    const QStringList texts = workfeed::searchTexts(list);
    const workfeed::Filter f = searchFilter();
    IndexListModel model;
    for (auto _ : state) {
        model.setRows(workfeed::visibleIndexes(list, texts, f));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(filterAndSearch)->Unit(benchmark::kMillisecond);

void searchEverything(benchmark::State &state)
{
    // A search that matches every post keeps all 5,000 rows.
    const QList<WorkFeedItem> list = posts();
    const QStringList texts = workfeed::searchTexts(list);
    workfeed::Filter f;
    f.search = QStringLiteral("液压");
    IndexListModel model;
    for (auto _ : state) {
        model.setRows(workfeed::visibleIndexes(list, texts, f));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(searchEverything)->Unit(benchmark::kMillisecond);

void shownList(benchmark::State &state, bool painted)
{
    const QList<WorkFeedItem> list = posts();
    const QStringList texts = workfeed::searchTexts(list);
    workfeed::Filter f;
    f.search = QStringLiteral("液压");
    IndexListModel model;
    LazyCardListView view([&](int row, int width) -> QWidget * {
        return new detail::WorkFeedPostCard(list.at(model.rows().at(row)), nullptr, width);
    });
    view.setModel(&model);
    view.resize(720, 900);
    view.show();
    view.setUpdatesEnabled(painted);
    for (auto _ : state) {
        model.setRows(workfeed::visibleIndexes(list, texts, f));
        QCoreApplication::processEvents(); // the cards in view are placed (and painted)
        benchmark::DoNotOptimize(view.builtCount());
    }
}

// The list's layout and the cards in view, without painting.
void shownListWithCards(benchmark::State &state)
{
    shownList(state, false);
}
BENCHMARK(shownListWithCards)->Unit(benchmark::kMillisecond);

// The same with the view painted by the software rasteriser of the offscreen platform.
void shownListPainted(benchmark::State &state)
{
    shownList(state, true);
}
BENCHMARK(shownListPainted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
