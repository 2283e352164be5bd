// The offline recompute of the period table after one cell edit, on four sizes of workspace
// (and the controller's offline cell edit and workspace read on S, M and L, beside the reference):
//   S  60 raw rows x 10 fields (a day)          M  2,200 x 30 (a month)
//   L  7,300 x 100 with 20 chained formulas     XL 50,000 x 200 (a year)
// each with a year tree down to fixed weeks, days, shifts, teams and raw rows. For every size the
// indexed recompute (the index living across edits, as in the controller) runs beside a fresh index
// and, up to L, beside the plain step-by-step transcription (on XL it would scan 53,000 period rows
// times 50,000 raw rows, and each team row a third of them field by field: hours per edit). The formula engine is timed compiled
// against one-pass evaluation.
//
// With --formula-case=FILE --formula-results=FILE the program instead writes a case of formulas and
// values, evaluates it with the engine and writes the results and throughputs, for the comparison
// with another spreadsheet engine (scripts/bench-formulas). That mode needs a main of its own.

#include "core/api/queue_test_fixture.h"
#include "core/api/reply_body.h"
#include "core/async/pool_task.h"
#include "core/data_center/data_center_controller.h"
#include "core/data_center/data_center_records.h"
#include "core/data_center/period_table_recompute.h"
#include "core/data_center/sheet_formula_engine.h"
#include "core/json/json.h"
#include "support/data_center/one_pass_formula.h"
#include "support/data_center/period_recompute_transcription.h"
#include "support/test_backend_preload.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <map>
#include <memory>

using namespace tavik;

namespace {

struct TierSpec {
    const char *name;
    int rows;
    int fields;
    int formulas;
    int days;
    QDate start;
};

const TierSpec kTiers[] = {
    {"S", 60, 10, 2, 1, QDate(2024, 3, 4)},
    {"M", 2200, 30, 5, 31, QDate(2024, 3, 1)},
    {"L", 7300, 100, 20, 365, QDate(2024, 1, 1)},
    {"XL", 50000, 200, 20, 365, QDate(2024, 1, 1)},
};

// The chained formulas, over inputs IN1..IN10 and the earlier formulas.
const char *kChain[] = {
    "ROUND(IN1 / IN2, 2)", "F1 + IN3 * 0.5", "MAX(F2, IN4) - MIN(IN5, F1) / 2", "ABS(F3 - IN6) * 1.5",
    "(F4 + IN7) / (IN8 + 1)", "F5 * F5 - IN9", "ROUND(F6 / 3, 3)", "-F7 + IN10 * 2", "MIN(F8, F2 * 4)",
    "F9 + F1 + F3", "ABS(F10) / (ABS(IN1) + 1)", "MAX(F11 * 100, IN2)", "F12 - F11 * 0.25",
    "ROUND(F13, 1) + IN3 / 4", "(F14 + F13 + F12) / 3", "F15 * 1.1 - IN4 * 0.9", "MIN(ABS(F16), 1000000)",
    "F17 / (IN5 + 2)", "ROUND(F18 * IN6, 2)", "F19 + F10 - F5",
};
constexpr int kInputs = 10;
constexpr int kChainLength = int(std::size(kChain));

// The chain over the sheet's plain fields: IN1..IN10 become N1..N10 and Fk the k-th formula field.
QString chainFormula(int k, int plainFields)
{
    QString text = QString::fromLatin1(kChain[k]);
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].isLetter()) {
            qsizetype j = i;
            while (j < text.size() && (text[j].isLetterOrNumber() || text[j] == '_' || text[j] == '.')) ++j;
            const QString id = text.mid(i, j - i);
            if (id.startsWith("IN")) out += "N" + QString::number(1 + (id.mid(2).toInt() - 1) % plainFields);
            else if (id.startsWith('F') && id.size() > 1 && id[1].isDigit()) out += "FX" + id.mid(1);
            else out += id;
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

struct Workspace {
    DataCenterSheet sheet;
    DataCenterPeriodTable table;
    QStringList pool;
    int plainFields = 0;
};

QStringList valuePool()
{
    QStringList pool;
    for (int k = 0; k < 997; ++k) pool << QString::number(1 + k % 500 + (k % 4) * 0.25);
    return pool;
}

Workspace buildWorkspace(const TierSpec &t)
{
    Workspace w;
    w.pool = valuePool();
    const int plain = t.fields - t.formulas;
    w.plainFields = plain;
    Json fields = Json::array();
    for (int j = 1; j <= plain; ++j) {
        Json f = Json::object();
        f["id"] = j;
        f["key"] = "N" + std::to_string(j);
        f["name"] = "指标" + std::to_string(j);
        const int kind = j % 10;
        f["type"] = kind == 0 ? "TEXT" : "NUMBER";
        f["aggregationType"] = kind == 7 ? "AVERAGE" : kind == 8 ? "MAX" : kind == 9 ? "WEIGHTED_AVERAGE" : kind == 0 ? "LATEST" : "SUM";
        if (kind == 9) f["aggregationWeightFieldId"] = 1;
        f["required"] = j % 5 == 1;
        fields.push_back(f);
    }
    for (int k = 1; k <= t.formulas; ++k) {
        Json f = Json::object();
        f["id"] = plain + k;
        f["key"] = "FX" + std::to_string(k);
        f["name"] = "公式" + std::to_string(k);
        f["type"] = "FORMULA";
        f["formula"] = toStd(chainFormula((k - 1) % kChainLength, plain));
        fields.push_back(f);
    }
    Json sheetJson = Json::object();
    sheetJson["sheet"] = Json{{"id", 1}, {"name", "智能总表"}};
    sheetJson["fields"] = fields;
    const DataCenterSheet empty = DataCenterSheet::fromJson(sheetJson);

    // Raw rows; cell values come from one pool, so equal texts share their data.
    QList<DataCenterRow> rows;
    rows.reserve(t.rows);
    std::map<QDate, std::map<QString, std::map<int, std::vector<qint64>>>> tree; // day -> shift -> unit -> ids
    for (int i = 0; i < t.rows; ++i) {
        const QDate day = t.start.addDays(qint64(i) * t.days / t.rows);
        const QString shift = i % 2 ? QStringLiteral("NIGHT") : QStringLiteral("DAY");
        const int unit = 1 + (i / 2) % 3;
        const qint64 id = 1000 + i;
        Json r = Json::object();
        r["id"] = id;
        r["key"] = "row-" + std::to_string(id);
        r["businessDate"] = toStd(day.toString(Qt::ISODate));
        r["shift"] = toStd(shift);
        r["orgUnitId"] = unit;
        QList<DataCenterCell> cells;
        cells.reserve(plain);
        for (int j = 1; j <= plain; ++j) {
            const QString value = j % 10 == 0 ? QStringLiteral("班组%1").arg(i % 7) : w.pool[(i * 31 + j * 17) % w.pool.size()];
            cells.push_back(DataCenterCell(qint64(i) * 1000 + j, j, value, 1));
        }
        rows.push_back(DataCenterRow::fromJson(r).copyWith(cells));
        tree[day][shift][unit].push_back(id);
    }
    w.sheet = empty.copyWith(rows);

    // The year tree, depth first.
    Json periodRows = Json::array();
    auto node = [&](const QString &key, const char *type, const QString &parent, int depth, const QDate &date,
                    const QString &shift = QString(), int unit = 0) {
        Json r = Json::object();
        r["key"] = toStd(key);
        r["label"] = toStd(key);
        r["rowType"] = type;
        if (date.isValid()) r["targetDate"] = toStd(date.toString(Qt::ISODate));
        if (!shift.isEmpty()) r["targetShift"] = toStd(shift);
        if (unit) r["targetOrgUnitId"] = unit;
        r["parentKey"] = toStd(parent);
        r["depth"] = depth;
        r["expandable"] = std::strcmp(type, "RAW") != 0;
        if (depth <= 1) r["cells"] = Json::array({Json{{"fieldId", 1}, {"value", ""}, {"targetValue", "1000"}}});
        periodRows.push_back(r);
    };
    const QString year = QStringLiteral("YEAR:2024");
    node(year, "YEAR", QString(), 0, QDate(2024, 1, 1));
    QString month, week;
    for (const auto &[day, shifts] : tree) {
        const QString m = QStringLiteral("MONTH:") + day.toString("yyyy-MM");
        if (m != month) {
            month = m;
            node(month, "MONTH", year, 1, QDate(day.year(), day.month(), 1));
        }
        QDate weekStart = day.addDays(1 - day.dayOfWeek());
        if (weekStart.month() != day.month()) weekStart = QDate(day.year(), day.month(), 1);
        const QString wk = QStringLiteral("WEEK:") + weekStart.toString(Qt::ISODate);
        if (wk != week) {
            week = wk;
            node(week, "WEEK", month, 2, weekStart);
        }
        const QString dayKey = QStringLiteral("DAY:") + day.toString(Qt::ISODate);
        node(dayKey, "DAY", week, 3, day);
        for (const auto &[shift, units] : shifts) {
            const QString shiftKey = QStringLiteral("SHIFT:%1:%2").arg(day.toString(Qt::ISODate), shift);
            node(shiftKey, "SHIFT", dayKey, 4, day, shift);
            for (const auto &[unit, ids] : units) {
                const QString teamKey = shiftKey + QStringLiteral(":TEAM:%1").arg(unit);
                node(teamKey, "TEAM", shiftKey, 5, QDate(), QString(), unit);
                for (qint64 id : ids) node(teamKey + QStringLiteral(":RAW:%1").arg(id), "RAW", teamKey, 6, day, shift, unit);
            }
        }
    }
    Json tableJson = Json::object();
    tableJson["period"] = "YEAR";
    tableJson["anchorDate"] = toStd(t.start.toString(Qt::ISODate));
    tableJson["rangeStart"] = toStd(tree.begin()->first.toString(Qt::ISODate));
    tableJson["rangeEnd"] = toStd(tree.rbegin()->first.toString(Qt::ISODate));
    tableJson["rows"] = periodRows;
    tableJson["defaultExpandedKeys"] = Json::array({toStd(year)});
    w.table = DataCenterPeriodTable::fromJson(tableJson);
    return w;
}

const Workspace &workspace(int tier)
{
    static std::unique_ptr<Workspace> built[std::size(kTiers)];
    if (!built[tier]) {
        built[tier] = std::make_unique<Workspace>(buildWorkspace(kTiers[tier]));
        // Start from figures as the backend would send them.
        PeriodTableRecompute first;
        built[tier]->table = *first.refresh(built[tier]->table, built[tier]->sheet);
    }
    return *built[tier];
}

// One cell edit: a new value in one raw row, the row and the sheet rebuilt around it.
DataCenterSheet editCell(const DataCenterSheet &sheet, const Workspace &w, qint64 step)
{
    QList<DataCenterRow> rows = sheet.rows();
    const int r = int((step * 7919) % rows.size());
    const qint64 fieldId = 1 + (step * 13) % w.plainFields;
    QList<DataCenterCell> cells = rows[r].cells();
    for (DataCenterCell &c : cells) {
        if (c.fieldId() == fieldId) {
            c = DataCenterCell(c.id(), fieldId, w.pool[int((step * 101) % w.pool.size())], c.version() + 1);
            break;
        }
    }
    rows[r] = rows[r].copyWith(cells);
    return sheet.copyWith(rows);
}

void counters(benchmark::State &state, const Workspace &w)
{
    state.counters["raw_rows"] = double(w.sheet.rows().size());
    state.counters["period_rows"] = double(w.table.rows().size());
    state.counters["fields"] = double(w.sheet.fields().size());
}

void BM_EditIndexed(benchmark::State &state)
{
    const Workspace &w = workspace(int(state.range(0)));
    PeriodTableRecompute recompute;
    std::optional<DataCenterPeriodTable> table = recompute.refresh(w.table, w.sheet); // the index as the controller holds it
    DataCenterSheet sheet = w.sheet;
    qint64 step = 0;
    for (auto _ : state) {
        sheet = editCell(sheet, w, ++step);
        table = recompute.refresh(table, sheet);
        benchmark::DoNotOptimize(table->rows().size());
    }
    counters(state, w);
}

void BM_EditTranscription(benchmark::State &state)
{
    const Workspace &w = workspace(int(state.range(0)));
    std::optional<DataCenterPeriodTable> table = w.table;
    DataCenterSheet sheet = w.sheet;
    qint64 step = 0;
    for (auto _ : state) {
        sheet = editCell(sheet, w, ++step);
        table = testsupport::PeriodRecomputeTranscription::refresh(table, sheet);
        benchmark::DoNotOptimize(table->rows().size());
    }
    counters(state, w);
}

// A cold recompute: the index built from nothing.
void BM_FreshIndex(benchmark::State &state)
{
    const Workspace &w = workspace(int(state.range(0)));
    qint64 step = 0;
    for (auto _ : state) {
        const DataCenterSheet sheet = editCell(w.sheet, w, ++step);
        PeriodTableRecompute recompute;
        benchmark::DoNotOptimize(recompute.refresh(w.table, sheet)->rows().size());
    }
    counters(state, w);
}

BENCHMARK(BM_EditIndexed)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshIndex)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshIndex)->Arg(3)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditTranscription)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditTranscription)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- the controller's offline cell edit and workspace read ----------------------------------
// BM_OfflineCellEdit: saveCell with the backend away (the write queued, the row patched, the period
// table recomputed; nothing else stored: a later read lays the queued edits over the cached reply).
// BM_OfflineCellEditWholeCopy, the reference: the same edit followed by the copy each offline edit
// wrote before, the patched workspace's JSON built and written on the store's worker.
// BM_OfflineEditBurst: ten edits started back to back; persisted_ms runs from the start of the last
// one until all ten are queued and shown.
// Counters per edit: written_bytes (what the process wrote, wchar of /proc/self/io), ui_thread_ms
// (processor time of this thread), edit_ms (wall time of the whole edit), store_ms (wall time of
// the reference's cache write).
//
// BM_WorkspaceRead: the controller's read of the tier's workspace from the test backend (decoded,
// cached and parsed off the UI thread); BM_WorkspaceReadToday, the reference: the same transfer,
// then the reply decoded, copied for the cache and parsed on the UI thread as before. Counters:
// longest_stall_ms, the longest gap between ticks of a 1 ms timer on the UI thread, split into
// stall_run_ms (the thread on a processor, by the kernel's account), stall_wait_ms (ready, waiting
// for a processor) and stall_blocked_ms (asleep or blocked); stalls_over_16ms, the gaps longer
// than a frame per read, with their summed run and wait (over_16ms_run_ms, over_16ms_wait_ms).
// BM_IdleEventLoop measures the same on an idle event loop: the machine's own stalls. The test
// backend runs on a thread of its own in both, so its writing of the reply is not counted.

using BenchClock = std::chrono::steady_clock;

double millisSince(BenchClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

qint64 writtenBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    return 0;
}

double threadProcessorMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

Json workspaceJson(const Workspace &w, qint64 siteId)
{
    Json json = Json::object();
    json["siteId"] = siteId;
    json["domain"] = "PLANT";
    json["productionScopeId"] = 1;
    json["workspace"] = Json{{"table", Json{{"id", 1}, {"name", "智能总表"}, {"editable", true}}}};
    json["masterSheet"] = w.sheet.toJson();
    json["periodTable"] = w.table.toJson();
    return json;
}

// A workspace reply made on the pool, as the client parses one there; and its text, dumped there.
// The UI thread neither allocates nor frees the reply's many small blocks, which would leave its
// heap to be tidied in the middle of a timed edit.
Json replyOnPool(const Workspace &w, qint64 siteId)
{
    return test::awaitTask(runOnPool([&w, siteId] { return workspaceJson(w, siteId); }), 600'000);
}

std::string textOnPool(const Workspace &w, qint64 siteId)
{
    return test::awaitTask(runOnPool([&w, siteId] { return dumpJson(workspaceJson(w, siteId)); }), 600'000);
}

struct OfflineController {
    testing::QueueTestFixture fixture;
    std::unique_ptr<DataCenterController> controller;
    const Workspace *w = nullptr;

    explicit OfflineController(int tier)
    {
        w = test::awaitTask(runOnPool([tier] { return &workspace(tier); }), 600'000); // built once, off the UI thread
        fixture.signInAndSettle();
        controller = std::make_unique<DataCenterController>(fixture.client.get(), fixture.session.get());
        controller->selectedScopeId = 1;
        // Parsed on the pool, as a workspace reply is: the reply's blocks are not the UI thread's.
        controller->workspace = test::awaitTask(
            runOnPool([w = w, siteId = controller->siteId] { return DataCenterWorkspace::fromJson(workspaceJson(*w, siteId)); }),
            600'000);
        test::awaitTask(controller->prepareLocalRecompute(), 600'000); // as after a workspace reply
        fixture.backend.stop(); // every write is stored for later sending
    }

    // The row and field of one edit, as the sheet holds them now.
    std::pair<DataCenterRow, DataCenterField> target(qint64 step) const
    {
        const QList<DataCenterRow> &rows = controller->workspace->masterSheet()->rows();
        const QList<DataCenterField> &fields = controller->workspace->masterSheet()->fields();
        return {rows[int((step * 7919) % rows.size())], fields[int((step * 13) % w->plainFields)]};
    }
    QString value(qint64 step) const { return w->pool[int((step * 101) % w->pool.size())]; }
    void tick() { fixture.clock->setMicros(fixture.clock->nowMicros() + 1); }
};

void offlineCellEdits(benchmark::State &state, bool wholeCopy)
{
    OfflineController o(int(state.range(0)));
    double uiMs = 0, editMs = 0, storeMs = 0;
    qint64 bytes = 0, step = 0;
    for (auto _ : state) {
        const auto [row, field] = o.target(++step);
        o.tick();
        const qint64 written = writtenBytes();
        const double processor = threadProcessorMs();
        const auto start = BenchClock::now();
        if (!test::awaitTask(o.controller->saveCell(row, field, o.value(step)), 600'000))
            state.SkipWithError("the edit was not stored");
        if (wholeCopy) {
            const auto copyStart = BenchClock::now();
            QCoro::Task<> stored = o.fixture.client->cacheLocalJson(
                o.controller->workspacePath(), std::function<Json()>([copy = *o.controller->workspace] { return copy.toJson(); }));
            test::awaitTask(std::move(stored), 600'000);
            storeMs += millisSince(copyStart);
        }
        editMs += millisSince(start);
        uiMs += threadProcessorMs() - processor;
        bytes += writtenBytes() - written;
    }
    if (!o.fixture.client->isOffline()) state.SkipWithError("the client did not go offline");
    if (o.fixture.rows().size() != step) state.SkipWithError("an edit was not queued");
    const double n = double(std::max<qint64>(step, 1));
    state.counters["written_bytes"] = double(bytes) / n;
    state.counters["ui_thread_ms"] = uiMs / n;
    state.counters["edit_ms"] = editMs / n;
    if (wholeCopy) state.counters["store_ms"] = storeMs / n;
    counters(state, *o.w);
}

void BM_OfflineCellEdit(benchmark::State &state)
{
    offlineCellEdits(state, false);
}

void BM_OfflineCellEditWholeCopy(benchmark::State &state)
{
    offlineCellEdits(state, true);
}

void BM_OfflineEditBurst(benchmark::State &state)
{
    OfflineController o(int(state.range(0)));
    double persistedMs = 0, uiMs = 0;
    qint64 step = 0, bursts = 0;
    for (auto _ : state) {
        std::vector<QCoro::Task<bool>> edits;
        BenchClock::time_point last;
        const double processor = threadProcessorMs();
        for (int i = 0; i < 10; ++i) {
            const auto [row, field] = o.target(++step);
            o.tick();
            last = BenchClock::now();
            edits.push_back(o.controller->saveCell(row, field, o.value(step)));
        }
        for (QCoro::Task<bool> &edit : edits)
            if (!test::awaitTask(std::move(edit), 600'000)) state.SkipWithError("an edit was not stored");
        persistedMs += millisSince(last);
        uiMs += threadProcessorMs() - processor;
        ++bursts;
    }
    if (o.fixture.rows().size() != step) state.SkipWithError("an edit was not queued");
    state.counters["persisted_ms"] = persistedMs / double(std::max<qint64>(bursts, 1));
    state.counters["ui_thread_ms_per_edit"] = uiMs / double(std::max<qint64>(step, 1));
    counters(state, *o.w);
}

// BM_OfflineEditBehindCacheWrite: an offline edit made just as a cache write of the tier's whole
// workspace reaches the store's worker, the reply dumped on the pool and the worker given the text
// (as a read stores it now); BM_OfflineEditBehindCacheWriteToday, the reference: the same with the
// reply handed to the worker, which dumps and writes it (as before). Counters: edit_ms (until the
// edit is queued and shown), shown_ms (until the sheet first shows it: an edit is stored before it
// shows), cache_ms (the cache write, from its start on the worker's line). The first edit still
// tries the stopped backend before it is queued; later_edit_ms counts the edits after it.
// queue_row_ms: a queued write posted to the store alone after the edit, the cache write still
// going on (the store's part of an edit, without the sheet's).
void offlineEditBehindCacheWrite(benchmark::State &state, bool today)
{
    OfflineController o(int(state.range(0)));
    const QString key = ApiClient::cacheKey(o.fixture.userId(), o.controller->workspacePath());
    double editMs = 0, cacheMs = 0, shownMs = 0, laterMs = 0, rowMs = 0;
    qint64 step = 0, rowsAfterCacheWrite = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Json reply;
        std::string text;
        if (today) reply = replyOnPool(*o.w, o.controller->siteId);
        else text = textOnPool(*o.w, o.controller->siteId); // dumped before the text reaches the worker
        const auto [row, field] = o.target(++step);
        o.tick();
        state.ResumeTiming();
        const auto cacheStart = BenchClock::now();
        OfflineStore &store = o.fixture.client->offlineStore();
        QCoro::Task<> caching = today ? [](OfflineStore &s, QString k, Json r) -> QCoro::Task<> {
            co_await s.cacheJsonHandedOver(std::move(k), std::move(r), OfflineCacheClass::standard);
        }(store, key, std::move(reply))
                                      : store.cacheText(key, std::move(text), OfflineCacheClass::standard);
        const auto start = BenchClock::now();
        std::optional<double> shownAt;
        const QMetaObject::Connection shown = QObject::connect(o.controller.get(), &DataCenterController::changed, [&] {
            if (!shownAt) shownAt = millisSince(start);
        });
        if (!test::awaitTask(o.controller->saveCell(row, field, o.value(step)), 600'000))
            state.SkipWithError("the edit was not stored");
        editMs += millisSince(start);
        if (step > 1) laterMs += millisSince(start);
        QObject::disconnect(shown);
        shownMs += shownAt.value_or(0);
        // A queued write alone, posted to the store while the cache write goes on.
        const auto rowStart = BenchClock::now();
        test::awaitTask(store.enqueue(o.fixture.userId(), QStringLiteral("POST"), QStringLiteral("/api/v1/bench/queued"),
                                      Json{{"n", step}}, std::nullopt, std::nullopt),
                        600'000);
        rowMs += millisSince(rowStart);
        if (caching.isReady()) ++rowsAfterCacheWrite;
        test::awaitTask(std::move(caching), 600'000);
        cacheMs += millisSince(cacheStart);
    }
    if (o.fixture.rows().size() != 2 * step) state.SkipWithError("an edit was not queued");
    if (rowsAfterCacheWrite > 0) state.SkipWithError("the cache write ended before the queued write");
    const double n = double(std::max<qint64>(step, 1));
    state.counters["edit_ms"] = editMs / n;
    state.counters["queue_row_ms"] = rowMs / n;
    if (step > 1) state.counters["later_edit_ms"] = laterMs / double(step - 1);
    state.counters["shown_ms"] = shownMs / n;
    state.counters["cache_ms"] = cacheMs / n;
    counters(state, *o.w);
}

void BM_OfflineEditBehindCacheWrite(benchmark::State &state)
{
    offlineEditBehindCacheWrite(state, false);
}

void BM_OfflineEditBehindCacheWriteToday(benchmark::State &state)
{
    offlineEditBehindCacheWrite(state, true);
}

// Queued writes made every 20 ms until `done`, each timed from the call until its row is stored.
struct QueuedWrites {
    explicit QueuedWrites(OfflineController &o) : o(o), before(o.fixture.rows().size()) {}

    void writeUntil(const bool &done)
    {
        while (!done) {
            const auto start = BenchClock::now();
            test::awaitTask(o.fixture.client->queueJson(QStringLiteral("/api/v1/bench/queued"), Json{{"n", ++writes}}),
                            600'000);
            const double ms = millisSince(start);
            storedMs += ms;
            storedMaxMs = std::max(storedMaxMs, ms);
            if (ms > 16) ++late;
            QEventLoop pause;
            QTimer::singleShot(20, &pause, &QEventLoop::quit);
            pause.exec();
        }
    }

    void report(benchmark::State &state, qint64 rounds) const
    {
        if (o.fixture.rows().size() - before != writes) state.SkipWithError("a write was not queued");
        state.counters["stored_ms"] = storedMs / double(std::max<qint64>(writes, 1));
        state.counters["stored_max_ms"] = storedMaxMs;
        state.counters["stored_over_16ms"] = double(late) / double(std::max<qint64>(writes, 1));
        state.counters["writes"] = double(writes) / double(std::max<qint64>(rounds, 1));
    }

    OfflineController &o;
    const qint64 before;
    double storedMs = 0, storedMaxMs = 0;
    qint64 writes = 0, late = 0;
};

// BM_QueuedWriteDuringCacheWrite: queued writes made every 20 ms for as long as a cache write of the
// tier's whole workspace runs on the store's worker; the second argument picks the write: 0 the text
// dumped beforehand (as a read stores it), 1 the value dumped on the worker (as a local copy is
// stored). Counters: stored_ms and stored_max_ms (from the call until the row is stored),
// stored_over_16ms (the share of writes stored later than a frame), writes (per cache write),
// cache_ms (the cache write).
void BM_QueuedWriteDuringCacheWrite(benchmark::State &state)
{
    OfflineController o(int(state.range(0)));
    const bool dumpedOnWorker = state.range(1) != 0;
    const QString key = ApiClient::cacheKey(o.fixture.userId(), o.controller->workspacePath());
    OfflineStore &store = o.fixture.client->offlineStore();
    QueuedWrites queued(o);
    double cacheMs = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Json reply;
        std::string text;
        if (dumpedOnWorker) reply = replyOnPool(*o.w, o.controller->siteId);
        else text = textOnPool(*o.w, o.controller->siteId);
        state.ResumeTiming();
        const auto cacheStart = BenchClock::now();
        auto done = std::make_shared<bool>(false);
        QCoro::Task<> caching = dumpedOnWorker ? store.cacheJson(key, std::move(reply), OfflineCacheClass::standard)
                                               : store.cacheText(key, std::move(text), OfflineCacheClass::standard);
        QCoro::Task<> watched = [](QCoro::Task<> write, std::shared_ptr<bool> ended) -> QCoro::Task<> {
            co_await std::move(write);
            *ended = true;
        }(std::move(caching), done);
        queued.writeUntil(*done);
        test::awaitTask(std::move(watched), 600'000);
        cacheMs += millisSince(cacheStart);
        ++rounds;
    }
    queued.report(state, rounds);
    state.counters["cache_ms"] = cacheMs / double(std::max<qint64>(rounds, 1));
    counters(state, *o.w);
}

// BM_QueuedWriteDuringCacheRead: the same queued writes while the tier's whole workspace is read
// back from the cache. Counters as above; read_ms, the read (text from the worker, parsed on the pool).
void BM_QueuedWriteDuringCacheRead(benchmark::State &state)
{
    OfflineController o(int(state.range(0)));
    const QString key = ApiClient::cacheKey(o.fixture.userId(), o.controller->workspacePath());
    OfflineStore &store = o.fixture.client->offlineStore();
    test::awaitTask(store.cacheText(key, textOnPool(*o.w, o.controller->siteId), OfflineCacheClass::standard), 600'000);
    QueuedWrites queued(o);
    double readMs = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        const auto readStart = BenchClock::now();
        auto done = std::make_shared<bool>(false);
        QCoro::Task<> watched = [](QCoro::Task<std::optional<CachedJson>> read, std::shared_ptr<bool> ended) -> QCoro::Task<> {
            std::optional<CachedJson> cached = co_await std::move(read);
            *ended = true;
            if (cached) releaseOnPool(std::move(cached->data)); // as a page hands it on
        }(store.readCache(key), done);
        queued.writeUntil(*done);
        test::awaitTask(std::move(watched), 600'000);
        readMs += millisSince(readStart);
        ++rounds;
    }
    queued.report(state, rounds);
    state.counters["read_ms"] = readMs / double(std::max<qint64>(rounds, 1));
    counters(state, *o.w);
}

// BM_QueuedWritesAlone: the same queued writes for the given milliseconds with nothing else on the
// store's worker, the floor of the two above on this disk: a write's own commit and sync. Counters
// as above.
void BM_QueuedWritesAlone(benchmark::State &state)
{
    OfflineController o(0);
    QueuedWrites queued(o);
    qint64 rounds = 0;
    for (auto _ : state) {
        bool done = false;
        QTimer::singleShot(int(state.range(0)), [&done] { done = true; });
        queued.writeUntil(done);
        ++rounds;
    }
    queued.report(state, rounds);
}

BENCHMARK(BM_QueuedWriteDuringCacheRead)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueuedWritesAlone)->Arg(2'000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueuedWriteDuringCacheWrite)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OfflineEditBehindCacheWrite)->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OfflineEditBehindCacheWriteToday)->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_OfflineCellEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OfflineCellEdit)->Arg(2)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OfflineCellEditWholeCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OfflineCellEditWholeCopy)->Arg(2)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OfflineEditBurst)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The gaps between ticks of a 1 ms timer on this thread while it lives, each split by the
// scheduler's account of this thread over it: time on a processor (run), time ready but waiting
// for one (wait: the machine's load) and the rest (asleep or blocked, e.g. on a lock). On a
// virtual machine whose host holds a processor back, the guest counts the time as run.
class StallWatch {
public:
    struct Gap {
        double ms = 0;
        double runMs = 0;
        double waitMs = 0;
        double blockedMs() const { return std::max(0.0, ms - runMs - waitMs); }
    };
    struct Report {
        Gap longest;
        int overFrame = 0; // gaps longer than a frame (16 ms)
        double overFrameRunMs = 0;
        double overFrameWaitMs = 0;
    };

    StallWatch()
    {
        m_schedstat = std::fopen("/proc/thread-self/schedstat", "r");
        if (m_schedstat) std::setvbuf(m_schedstat, nullptr, _IONBF, 0);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { mark(); });
        m_clock.start();
        m_lastSched = sched();
        m_timer.start();
    }
    ~StallWatch()
    {
        if (m_schedstat) std::fclose(m_schedstat);
    }
    StallWatch(const StallWatch &) = delete;
    StallWatch &operator=(const StallWatch &) = delete;

    Report report()
    {
        mark();
        return m_report;
    }

private:
    // Run and wait time of this thread in nanoseconds.
    std::pair<qint64, qint64> sched()
    {
        long long run = 0, wait = 0;
        if (m_schedstat) {
            std::rewind(m_schedstat);
            if (std::fscanf(m_schedstat, "%lld %lld", &run, &wait) != 2) run = wait = 0;
        }
        return {run, wait};
    }
    void mark()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const std::pair<qint64, qint64> s = sched();
        const Gap gap{double(now - m_last) / 1e6, double(s.first - m_lastSched.first) / 1e6,
                      double(s.second - m_lastSched.second) / 1e6};
        if (gap.ms > kFrameMs) {
            ++m_report.overFrame;
            m_report.overFrameRunMs += gap.runMs;
            m_report.overFrameWaitMs += gap.waitMs;
        }
        if (gap.ms > m_report.longest.ms) m_report.longest = gap;
        m_last = now;
        m_lastSched = s;
    }
    static constexpr double kFrameMs = 16;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::FILE *m_schedstat = nullptr;
    qint64 m_last = 0;
    std::pair<qint64, qint64> m_lastSched;
    Report m_report;
};

// Over all iterations: the longest stall with its parts, and the stalls over a frame per iteration.
struct StallTotals {
    StallWatch::Report all;

    void add(const StallWatch::Report &one)
    {
        if (one.longest.ms > all.longest.ms) all.longest = one.longest;
        all.overFrame += one.overFrame;
        all.overFrameRunMs += one.overFrameRunMs;
        all.overFrameWaitMs += one.overFrameWaitMs;
    }
    void report(benchmark::State &state) const
    {
        const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["longest_stall_ms"] = all.longest.ms;
        state.counters["stall_run_ms"] = all.longest.runMs;
        state.counters["stall_wait_ms"] = all.longest.waitMs;
        state.counters["stall_blocked_ms"] = all.longest.blockedMs();
        state.counters["stalls_over_16ms"] = double(all.overFrame) / n;
        state.counters["over_16ms_run_ms"] = all.overFrameRunMs / n;
        state.counters["over_16ms_wait_ms"] = all.overFrameWaitMs / n;
    }
};

// Runs the fixture's backend on a thread of its own, so that the stalls measured on this thread
// are the client's and not the backend's writing the reply. The backend stands for another
// machine: its thread runs ten nice steps down, so that it takes little of the process's share of
// the processor from the client's threads. Moved back before the fixture ends.
class BackendThread {
public:
    explicit BackendThread(testing::TestBackend &backend) : m_backend(backend)
    {
        // Open connections stay where they are: they are dropped, the client connects again.
        m_backend.stop();
        m_backend.resume();
        QObject::connect(&m_thread, &QThread::started, [] { (void)setpriority(PRIO_PROCESS, 0, 10); });
        m_thread.start();
        m_backend.moveToThread(&m_thread);
    }
    ~BackendThread()
    {
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(&m_backend, [this, home] { m_backend.moveToThread(home); },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    BackendThread(const BackendThread &) = delete;
    BackendThread &operator=(const BackendThread &) = delete;

private:
    testing::TestBackend &m_backend;
    QThread m_thread;
};

struct OnlineController {
    testing::QueueTestFixture fixture;
    std::unique_ptr<DataCenterController> controller;
    QByteArray reply;
    std::unique_ptr<BackendThread> backendThread;

    explicit OnlineController(int tier)
    {
        fixture.signInAndSettle();
        controller = std::make_unique<DataCenterController>(fixture.client.get(), fixture.session.get());
        controller->selectedScopeId = 1;
        reply = dumpJsonBytes(workspaceJson(workspace(tier), controller->siteId));
        const QByteArray body = reply;
        fixture.backend.route("GET", QStringLiteral("/api/v1/data-center/workspace"),
                              [body](const testing::TestRequest &) { return testing::TestResponse::jsonText(200, body); });
        fixture.backend.route("GET", QUrl(controller->annualTargetPlansPath()).path(),
                              [](const testing::TestRequest &) { return testing::TestResponse::json(200, Json::array()); });
        backendThread = std::make_unique<BackendThread>(fixture.backend);
    }
    ~OnlineController()
    {
        controller.reset();
        backendThread.reset();
    }
};

void BM_WorkspaceRead(benchmark::State &state)
{
    OnlineController o(int(state.range(0)));
    StallTotals stalls;
    for (auto _ : state) {
        StallWatch watch;
        test::awaitTask(o.controller->loadWorkspace(), 600'000);
        if (!o.controller->workspace || o.controller->error) state.SkipWithError("the workspace was not read");
        stalls.add(watch.report());
    }
    stalls.report(state);
    state.counters["reply_mb"] = double(o.reply.size()) / 1e6;
}

void BM_WorkspaceReadToday(benchmark::State &state)
{
    OnlineController o(int(state.range(0)));
    QNetworkAccessManager network;
    const QString path = o.controller->workspacePath();
    const QString key = ApiClient::cacheKey(o.fixture.userId(), path);
    StallTotals stalls;
    for (auto _ : state) {
        StallWatch watch;
        QNetworkReply *transfer = network.get(QNetworkRequest(QUrl(o.fixture.backend.origin() + path)));
        QEventLoop loop;
        QObject::connect(transfer, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray bytes = transfer->readAll();
        transfer->deleteLater();
        // As before: decoded, copied for the cache and parsed on this thread.
        std::optional<Json> decoded = replybody::decodeJson(bytes);
        if (!decoded) state.SkipWithError("the reply did not decode");
        Json copy = *decoded;
        QCoro::Task<> stored = o.fixture.client->offlineStore().cacheJson(key, std::move(copy), OfflineCacheClass::standard);
        test::awaitTask(std::move(stored), 600'000);
        const DataCenterWorkspace parsed = DataCenterWorkspace::fromJson(*decoded);
        benchmark::DoNotOptimize(parsed.masterSheet()->rows().size());
        decoded.reset();
        stalls.add(watch.report());
    }
    stalls.report(state);
    state.counters["reply_mb"] = double(o.reply.size()) / 1e6;
}

// BM_IdleEventLoop, the control: the same 1 ms timer on an event loop with nothing else to do,
// once the pool is idle, for about as long as a read of L takes (seconds as the argument). Its
// stalls are the machine's: wake-ups that the scheduler delays, in the guest or on the host of a
// virtual machine, whatever the process does.
void BM_IdleEventLoop(benchmark::State &state)
{
    QThreadPool::globalInstance()->waitForDone(); // what the reads left on the pool
    StallTotals stalls;
    for (auto _ : state) {
        StallWatch watch;
        QEventLoop loop;
        QTimer::singleShot(int(state.range(0)) * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        stalls.add(watch.report());
    }
    stalls.report(state);
}

// BM_Preload: the offline preload of a reports user whose site has two production scopes: four
// workspaces of the tier (both shifts of each) fetched, decoded, dumped and stored, each reply
// walked and freed on the pool. BM_PreloadFreeOnUiThread, the reference: the same preload, then
// four such replies, each decoded on the pool, freed on this thread as the preload did before.
// Counters as for the reads, and ui_thread_ms: this thread's processor time per preload, taken
// in a second preload of each iteration without the stall watch (its 1 ms timer costs processor
// time of its own, BM_IdleEventLoop's CPU).
struct PreloadingClient {
    testing::QueueTestFixture fixture;
    testing::TestBackendPreload preload{fixture.backend, fixture.auth};
    QByteArray reply;
    std::unique_ptr<BackendThread> backendThread;
    int version = 1;

    explicit PreloadingClient(int tier)
    {
        testing::TestAccount a;
        a.id = 901;
        a.employeeNo = QStringLiteral("preload01");
        a.password = QStringLiteral("preload-pass");
        a.modules = {QStringLiteral("HOME"), QStringLiteral("REPORT")};
        a.permissions = {QStringLiteral("plant.data.view")};
        a.dataAreas = {{1, QStringLiteral("一号选厂")}};
        fixture.auth.addAccount(a);
        // Before 18:00, when no next night is fetched: four workspaces.
        fixture.clock->setMillis(QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch());
        preload.sizes() = {0, 0, 0, 0, 0, 3}; // three scopes, the first covering all
        reply = dumpJsonBytes(workspaceJson(workspace(tier), 1));
        preload.setReply(QStringLiteral("/api/v1/data-center/workspace"), testing::TestResponse::jsonText(200, reply));
        test::awaitTask(fixture.client->login(a.employeeNo, a.password, QStringLiteral("zh-CN")));
        test::awaitTask(fixture.client->syncPending(false));
        backendThread = std::make_unique<BackendThread>(fixture.backend);
    }
    ~PreloadingClient() { backendThread.reset(); }

    // A forced preload with a new version of the reports: everything of theirs is fetched again.
    // With `freeOnUiThread`, then as many decoded replies as workspaces freed on this thread.
    // Answers how many workspaces were fetched.
    int run(bool freeOnUiThread)
    {
        const QString workspacePath = QStringLiteral("/api/v1/data-center/workspace");
        const int before = fixture.backend.count("GET", workspacePath);
        fixture.system.setModuleVersion(QStringLiteral("REPORT"), ++version);
        test::awaitTask(fixture.client->preloadOfflineData(true), 600'000);
        const int fetched = fixture.backend.count("GET", workspacePath) - before;
        for (int i = 0; freeOnUiThread && i < fetched; ++i) {
            QCoro::Task<Json> decoding = runOnPool([this] { return replybody::decodeJson(reply).value_or(Json()); });
            Json decoded = test::awaitTask(std::move(decoding), 600'000);
            decoded = Json(); // freed here
        }
        return fetched;
    }
};

void preloads(benchmark::State &state, bool freeOnUiThread)
{
    PreloadingClient p(int(state.range(0)));
    StallTotals stalls;
    double uiMs = 0;
    for (auto _ : state) {
        int fetched = 0;
        {
            StallWatch watch;
            fetched = p.run(freeOnUiThread);
            stalls.add(watch.report());
        }
        const double processor = threadProcessorMs();
        fetched += p.run(freeOnUiThread);
        uiMs += threadProcessorMs() - processor;
        if (fetched != 2 * 4) state.SkipWithError("the four workspaces were not preloaded");
    }
    stalls.report(state);
    state.counters["ui_thread_ms"] = uiMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["reply_mb"] = double(p.reply.size()) / 1e6;
}

void BM_Preload(benchmark::State &state)
{
    preloads(state, false);
}

void BM_PreloadFreeOnUiThread(benchmark::State &state)
{
    preloads(state, true);
}

BENCHMARK(BM_Preload)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Preload)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreloadFreeOnUiThread)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreloadFreeOnUiThread)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkspaceRead)->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkspaceRead)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkspaceReadToday)->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkspaceReadToday)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleEventLoop)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- formulas: compiled against one pass -----------------------------------------------------

struct FormulaCase {
    QStringList inputs;   // IN1..IN10
    QStringList formulas; // F1..F20, in the engine's language
    QStringList cellFormulas; // the same with cell references, per row: "=ROUND(A1/B1, 2)"
    std::vector<std::vector<double>> first;  // per row, the inputs
    std::vector<std::vector<double>> second; // per row, every input changed
};

QString columnName(int index)
{
    QString name;
    for (int n = index + 1; n > 0; n = (n - 1) / 26) name.prepend(QChar('A' + (n - 1) % 26));
    return name;
}

FormulaCase formulaCase(int rows)
{
    FormulaCase c;
    for (int i = 1; i <= kInputs; ++i) c.inputs << "IN" + QString::number(i);
    for (int k = 0; k < kChainLength; ++k) c.formulas << QString::fromLatin1(kChain[k]);
    for (int r = 0; r < rows; ++r) {
        std::vector<double> a, b;
        for (int i = 0; i < kInputs; ++i) {
            a.push_back(1 + (r * 37 + i * 11) % 500 + 0.25 * (i % 4));
            b.push_back(2 + (r * 53 + i * 7) % 700 + 0.5 * (r % 3));
        }
        c.first.push_back(a);
        c.second.push_back(b);
    }
    return c;
}

// The formula with identifiers replaced by the cells of row `row` (1-based): inputs in columns
// A.., formulas after them.
QString cellFormula(const QString &formula, int row)
{
    QString out = "=";
    for (qsizetype i = 0; i < formula.size();) {
        if (formula[i].isLetter()) {
            qsizetype j = i;
            while (j < formula.size() && (formula[j].isLetterOrNumber() || formula[j] == '_' || formula[j] == '.')) ++j;
            const QString id = formula.mid(i, j - i);
            if (id.startsWith("IN")) out += columnName(id.mid(2).toInt() - 1) + QString::number(row);
            else if (id.startsWith('F') && id.size() > 1 && id[1].isDigit())
                out += columnName(kInputs + id.mid(1).toInt() - 1) + QString::number(row);
            else out += id;
            i = j;
        } else if (formula[i] != ' ') {
            out += formula[i++];
        } else {
            ++i;
        }
    }
    return out;
}

// Evaluates every row's chain with compiled formulas: values per row are IN1..IN10 then F1..F20.
struct CompiledChain {
    std::vector<CompiledSheetFormula> compiled;
    std::vector<std::vector<int>> slotSource; // per formula: per identifier, index into the row's values

    explicit CompiledChain(const FormulaCase &c)
    {
        QStringList names = c.inputs;
        for (int k = 0; k < kChainLength; ++k) names << "F" + QString::number(k + 1);
        for (const QString &f : c.formulas) {
            compiled.push_back(SheetFormulaEngine::compile(f));
            std::vector<int> source;
            for (const QString &id : compiled.back().identifiers()) source.push_back(int(names.indexOf(id)));
            slotSource.push_back(source);
        }
    }

    void run(const std::vector<double> &inputs, double *results) const
    {
        double values[kInputs + kChainLength];
        std::copy(inputs.begin(), inputs.end(), values);
        std::optional<double> args[16];
        for (int k = 0; k < kChainLength; ++k) {
            const std::vector<int> &source = slotSource[size_t(k)];
            for (size_t s = 0; s < source.size(); ++s) args[s] = values[source[s]];
            values[kInputs + k] = compiled[size_t(k)].evaluate(std::span<const std::optional<double>>(args, source.size()));
            results[k] = values[kInputs + k];
        }
    }
};

void BM_FormulaCompiled(benchmark::State &state)
{
    const FormulaCase c = formulaCase(1000);
    const CompiledChain chain(c);
    std::vector<double> results(kChainLength);
    for (auto _ : state) {
        for (const auto &row : c.first) chain.run(row, results.data());
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(c.first.size()) * kChainLength);
}

void BM_FormulaOnePass(benchmark::State &state)
{
    const FormulaCase c = formulaCase(1000);
    for (auto _ : state) {
        for (const auto &row : c.first) {
            QHash<QString, double> values;
            for (int i = 0; i < kInputs; ++i) values.insert(c.inputs[i], row[size_t(i)]);
            for (int k = 0; k < kChainLength; ++k)
                values.insert("F" + QString::number(k + 1), testsupport::OnePassFormula::evaluate(c.formulas[k], values));
            benchmark::DoNotOptimize(values.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(c.first.size()) * kChainLength);
}

BENCHMARK(BM_FormulaCompiled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormulaOnePass)->Unit(benchmark::kMicrosecond);

// --- the case file for the comparison with another engine ---------------------------------------

constexpr int kCaseRows = 2000;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int writeFormulaCase(const char *casePath, const char *resultsPath)
{
    const FormulaCase c = formulaCase(kCaseRows);
    Json caseJson = Json::object();
    caseJson["rows"] = kCaseRows;
    caseJson["inputs"] = kInputs;
    caseJson["formulas"] = Json::array();
    for (const QString &f : c.formulas) caseJson["formulas"].push_back(toStd(f));
    Json cells = Json::array();
    for (int r = 1; r <= kCaseRows; ++r) {
        Json row = Json::array();
        for (const QString &f : c.formulas) row.push_back(toStd(cellFormula(f, r)));
        cells.push_back(row);
    }
    caseJson["cellFormulas"] = cells;
    auto matrix = [](const std::vector<std::vector<double>> &m) {
        Json out = Json::array();
        for (const auto &row : m) out.push_back(row);
        return out;
    };
    caseJson["first"] = matrix(c.first);
    caseJson["second"] = matrix(c.second);
    QFile caseFile(QString::fromLocal8Bit(casePath));
    if (!caseFile.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", casePath);
        return 1;
    }
    caseFile.write(dumpJsonBytes(caseJson));
    caseFile.close();

    const qint64 formulaCount = qint64(kCaseRows) * kChainLength;
    std::vector<double> results(static_cast<size_t>(formulaCount));
    // Build with the first evaluation: compile, then evaluate every row.
    double build = 1e9;
    for (int rep = 0; rep < 5; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        const CompiledChain chain(c);
        for (int r = 0; r < kCaseRows; ++r) chain.run(c.first[size_t(r)], results.data() + size_t(r) * kChainLength);
        build = std::min(build, seconds(start));
    }
    // Re-evaluation after every input changed.
    const CompiledChain chain(c);
    double again = 1e9;
    for (int rep = 0; rep < 20; ++rep) {
        const auto &inputs = rep % 2 ? c.first : c.second;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < kCaseRows; ++r) chain.run(inputs[size_t(r)], results.data() + size_t(r) * kChainLength);
        again = std::min(again, seconds(start));
    }
    for (int r = 0; r < kCaseRows; ++r) chain.run(c.second[size_t(r)], results.data() + size_t(r) * kChainLength);
    Json out = Json::object();
    out["formulas"] = formulaCount;
    out["buildSeconds"] = build;
    out["reevaluateSeconds"] = again;
    out["buildPerSecond"] = double(formulaCount) / build;
    out["reevaluatePerSecond"] = double(formulaCount) / again;
    Json values = Json::array();
    for (int r = 0; r < kCaseRows; ++r) {
        values.push_back(std::vector<double>(results.begin() + r * kChainLength, results.begin() + (r + 1) * kChainLength));
    }
    out["secondResults"] = values;
    QFile resultsFile(QString::fromLocal8Bit(resultsPath));
    if (!resultsFile.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", resultsPath);
        return 1;
    }
    resultsFile.write(dumpJsonBytes(out));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *casePath = nullptr;
    const char *resultsPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--formula-case=", 15) == 0) casePath = argv[i] + 15;
        else if (std::strncmp(argv[i], "--formula-results=", 18) == 0) resultsPath = argv[i] + 18;
    }
    if (casePath || resultsPath) {
        if (!casePath || !resultsPath) {
            std::fprintf(stderr, "--formula-case and --formula-results go together\n");
            return 2;
        }
        return writeFormulaCase(casePath, resultsPath);
    }
    QCoreApplication app(argc, argv); // the controller benchmarks await the client
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
