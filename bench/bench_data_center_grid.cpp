// The spreadsheet grid of the data center on a fully opened tree of about 10,000 period rows
// (a year: months, weeks, days, two shifts, three teams, three raw rows each) by 100 fields: building the shown
// rows, one search keystroke (filter and model reset) and painting a 1600 x 900 viewport at random
// scroll positions offscreen.
#include "core/api/api_client.h"
#include "core/data_center/data_center_controller.h"
#include "core/session/session_controller.h"
#include "features/data_center/excel_workspace.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>

using namespace tavik;

namespace {

// Measures the data center grid on one large synthetic workspace: making its rows, preparing
// search texts, filtering per keystroke and painting. The workspace is built as JSON, decoded once
// and kept in a controller that the benchmarks share and none of them changes. The row benchmarks
// take their rows from that controller, while the paint benchmark puts a real widget on it. It has
// its own main because the widget needs a QApplication.
constexpr int kFields = 100;

Json cellsFor(int seed)
{
    Json cells = Json::array();
    for (int f = 1; f <= kFields; ++f) {
        // Values spread over 0 to 9999 and depend on row and field: seed 1 and field 1 give 31 + 7
        // = 38.
        Json c = {{"fieldId", f}, {"value", std::to_string((seed * 31 + f * 7) % 10000)}};
        // Picks fields 1, 11, 21 up to 91, the same ten that the field list marks as
        // progressVisible, so targets and progress columns stay together. The percentage runs to
        // 129, so some cells lie above their target.
        if (f % 10 == 1) {
            c["targetValue"] = "5000";
            c["targetCompletionPercent"] = (seed + f) % 130;
            c["targetStatus"] = "APPROVED";
        }
        cells.push_back(std::move(c));
    }
    return cells;
}

// A workspace whose period tree holds 10,000 rows, every expandable row open.
DataCenterWorkspace tierL(QStringList &keys)
{
    Json fields = Json::array();
    for (int f = 1; f <= kFields; ++f)
        fields.push_back({{"id", f},
                          {"name", "字段" + std::to_string(f)},
                          {"type", f % 10 == 5 ? "FORMULA" : "NUMBER"},
                          {"width", 120 + f % 5 * 30},
                          {"progressVisible", f % 10 == 1}});
    Json rows = Json::array();
    Json raw = Json::array();
    int seed = 0;
    const auto add = [&](const std::string &key, const std::string &parent, const char *type, int depth, bool expandable,
                         const std::string &label) {
        rows.push_back({{"key", key}, {"label", label}, {"subtitle", "4 条记录"}, {"rowType", type},
                        {"targetShift", type == std::string("SHIFT") && seed % 2 ? "NIGHT" : "DAY"},
                        {"completionPercent", 80 + seed % 21}, {"cells", cellsFor(++seed)}, {"parentKey", parent},
                        {"depth", depth}, {"expandable", expandable}});
        if (expandable) keys << QString::fromStdString(key);
    };
    add("Y", "", "YEAR", 0, true, "2024年");
    int rawId = 1;
    const QDate start(2024, 1, 1);
    // The limit is tested between days only, so a day is never cut in half. Each day adds 1 + 2 x
    // (1 + 3 x (1 + 3)) = 27 rows; 366 days with 1 year, 12 month and 62 week rows make 9,957, so
    // the whole of 2024 fits below the limit.
    for (int d = 0; d < 366 && rows.size() < 10000; ++d) {
        const QDate day = start.addDays(d);
        const std::string month = "M" + std::to_string(day.month());
        const std::string week = "W" + std::to_string(day.weekNumber());
        if (day.day() == 1) add(month, "Y", "MONTH", 1, true, std::to_string(day.month()) + "月");
        // A week that spans two months gets a row under each, because a row has one parent. 1
        // February 2024 is a Thursday in week 5, so M1W5 is followed by M2W5. The month in the key
        // also keeps 30 December, which is ISO week 1, apart from January's week 1.
        if (day.dayOfWeek() == 1 || d == 0 || day.day() == 1) add(month + week, month, "WEEK", 2, true, "周");
        const std::string dayKey = "D" + std::to_string(d);
        add(dayKey, month + week, "DAY", 3, true, day.toString(Qt::ISODate).toStdString());
        for (int s = 0; s < 2; ++s) {
            const std::string shift = dayKey + "S" + std::to_string(s);
            add(shift, dayKey, "SHIFT", 4, true, s ? "夜班" : "白班");
            for (int t = 0; t < 3; ++t) {
                const std::string team = shift + "T" + std::to_string(t);
                add(team, shift, "TEAM", 5, true, t ? "乙班" : "甲班");
                for (int r = 0; r < 3; ++r) {
                    // The key carries the id that the next line gives to the sheet's raw record.
                    // The counter moves on only there, so row and record stay paired.
                    add(team + ":RAW:" + std::to_string(rawId), team, "RAW", 6, false, "张明");
                    raw.push_back({{"id", rawId++}});
                }
            }
        }
    }
    return DataCenterWorkspace::fromJson({{"workspace", {{"id", 1}}},
                                          {"masterSheet", {{"editable", true}, {"fields", fields}, {"rows", raw}}},
                                          {"periodTable", {{"summaryLabel", "2024年汇总"}, {"rows", rows}}},
                                          {"excelZoomPercent", 100}});
}

struct Setup {
    Setup()
    {
        // One call fills both: it returns the workspace and appends the key of each expandable row
        // to expandedKeys, so the tree starts fully open.
        controller.workspace = tierL(controller.expandedKeys);
        controller.mode = DataCenterDisplayMode::excel;
    }
    DataCenterController controller{nullptr, nullptr};
};

Setup &setup()
{
    // Made at the first call from a benchmark, thus after main has created the QApplication rather
    // than during static initialization.
    static Setup s;
    return s;
}

void BM_BuildVisibleRows(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(detail::sheetPeriodRows(s.controller));
    state.counters["rows"] = double(s.controller.visiblePeriodRows().size());
}
BENCHMARK(BM_BuildVisibleRows)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State &state)
{
    Setup &s = setup();
    const QList<DataCenterPeriodRow> rows = detail::sheetPeriodRows(s.controller);
    detail::DataCenterGridModel model;
    QStringList texts; // made once per change of the rows, not per keystroke
    for (const DataCenterPeriodRow &row : rows) texts << detail::searchText(row);
    int i = 0;
    const QStringList queries = {QStringLiteral("张"), QStringLiteral("4321"), QStringLiteral("夜班"), QStringLiteral("2024-05")};
    for (auto _ : state) {
        const QString query = queries.at(i++ % queries.size());
        QList<DataCenterPeriodRow> shown;
        // texts and rows run in parallel, so index r must mean the same row in both; reordering
        // one without the other would show wrong rows.
        for (qsizetype r = 0; r < rows.size(); ++r)
            if (texts.at(r).contains(query)) shown.append(rows.at(r));
        model.reset(*s.controller.workspace->masterSheet(), std::move(shown), s.controller.expandedKeys);
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The search texts of all rows, made at the first keystroke after the rows change.
void BM_SearchTexts(benchmark::State &state)
{
    const QList<DataCenterPeriodRow> rows = detail::sheetPeriodRows(setup().controller);
    for (auto _ : state) {
        QStringList texts;
        texts.reserve(rows.size());
        for (const DataCenterPeriodRow &row : rows) texts << detail::searchText(row);
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_SearchTexts)->Unit(benchmark::kMillisecond);

// Reference: the same filter folding the case of every text.
void BM_SearchKeystrokeFoldingAll(benchmark::State &state)
{
    Setup &s = setup();
    const QList<DataCenterPeriodRow> rows = detail::sheetPeriodRows(s.controller);
    // Cost depends on the query. "夜班" is found in the label of 366 shift rows, which ends the test
    // early, while a row without a match has all its 100 cell values scanned. "2024-05" matches
    // the 31 day rows of May.
    const auto matches = [](const DataCenterPeriodRow &row, const QString &query) {
        const auto has = [&query](const QString &text) { return text.contains(query, Qt::CaseInsensitive); };
        if (has(row.key()) || has(row.label()) || has(row.subtitle())) return true;
        for (const DataCenterPeriodCell &cell : row.cells())
            if (has(cell.value())) return true;
        return false;
    };
    int i = 0;
    const QStringList queries = {QStringLiteral("张"), QStringLiteral("4321"), QStringLiteral("夜班"), QStringLiteral("2024-05")};
    for (auto _ : state) {
        const QString query = queries.at(i++ % queries.size());
        int shown = 0;
        for (const DataCenterPeriodRow &row : rows) shown += matches(row, query) ? 1 : 0;
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_SearchKeystrokeFoldingAll)->Unit(benchmark::kMillisecond);

void BM_PaintViewport(benchmark::State &state)
{
    Setup &s = setup();
    detail::ExcelWorkspace workspace(&s.controller);
    workspace.resize(1640, 1020);
    workspace.show();
    QTableView *grid = workspace.grid();
    QApplication::processEvents();
    // Sized after show and processEvents, once the layout has given the viewport its size; an
    // earlier image could have the wrong dimensions.
    QImage image(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (auto _ : state) {
        state.PauseTiming();
        // bounded leaves out its upper limit, so the + 1 lets the last scroll position occur. The
        // fixed seed repeats the same sequence of positions in each run, and the scrolling itself
        // is kept out of the timing.
        grid->verticalScrollBar()->setValue(int(random.bounded(grid->verticalScrollBar()->maximum() + 1)));
        grid->horizontalScrollBar()->setValue(int(random.bounded(grid->horizontalScrollBar()->maximum() + 1)));
        state.ResumeTiming();
        grid->viewport()->render(&image);
    }
    state.counters["viewport_w"] = grid->viewport()->width();
    state.counters["viewport_h"] = grid->viewport()->height();
}
BENCHMARK(BM_PaintViewport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, since that is when Qt chooses its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
