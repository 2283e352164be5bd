// TranslationRuntime::translate over 1,000 interface texts shaped like the screens' texts:
// whole texts, status words, and sentences spliced from fragments with numbers and marks.
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace tavik;

namespace {

// Builds the input list. Every case appends exactly one text, so the loop ends after i = 999 and
// each of the ten shapes comes up 100 times. Nothing is random, so both languages translate the
// same list.
QStringList typicalTexts()
{
    const QStringList exact = {"首页", "设备与维修", "我的待办", "当前没有待同步数据", "从仓库中选择内容", "人事",
                               "正在同步离线数据…", "退出当前账号？"};
    const QStringList words = {"待审核", "已完成", "运输中", "保存", "取消", "提交申请", "采购申请单", "维修工单",
                               "仓库管理", "所属区域 *", "日报", "月报", "属地安保经理", "Excel 模式", "离线"};
    const QStringList names = {"张伟", "王芳", "Moussa Diallo", "李娜"};
    QStringList out;
    for (int i = 0; out.size() < 1000; ++i) {
        // Runs from 0 to 96 and starts over: i = 97 gives 0 again, so spliced texts recur with
        // other numbers.
        const QString n = QString::number(i % 97);
        const QString word = words.at(i % words.size());
        switch (i % 10) {
        case 0:
            out << exact.at(i % exact.size());
            break;
        case 1:
            out << QStringLiteral("任务大厅有 %1 个待接工单").arg(n);
            break;
        case 2:
            out << QStringLiteral("本机待同步数据：%1").arg(n);
            break;
        case 3:
            out << QStringLiteral("待指派 %1 个 · 作业中 %2").arg(n, QString::number(i % 13));
            break;
        case 4:
            out << QStringLiteral("状态：") + word;
            break;
        case 5:
            out << QStringLiteral("%1 项数据等待同步").arg(n);
            break;
        case 6:
            out << QStringLiteral("WO-2026-%1 · %2").arg(n, word);
            break;
        case 7:
            // i % 9 + 1 stays within 1 to 9, so the fixed 0 before it always gives a two-digit
            // day: i = 17 ends in 2026-05-09.
            out << QStringLiteral("提交人：") + names.at(i % names.size()) + QStringLiteral(" · 2026-05-0") +
                       QString::number(i % 9 + 1);
            break;
        case 8:
            out << word;
            break;
        default:
            // i / 10 moves on one word per round of ten, so all 15 words take a turn: i = 9 picks
            // the first, i = 19 the second.
            out << QStringLiteral("当前身份：") + words.at((i / 10) % words.size()) + QStringLiteral("（") + n +
                       QStringLiteral("）");
            break;
        }
    }
    return out;
}

// Google Benchmark may call this several times while it settles the iteration count, so the setup
// runs again each time and has to stay ahead of the timed loop.
void translateTypicalTexts(benchmark::State &state, const char *language)
{
    TranslationRuntime::reset();
    const QStringList texts = typicalTexts();
    const QLocale locale = TranslationCatalog::localeFor(QString::fromLatin1(language));
    for (const QString &t : texts) TranslationRuntime::translate(t, locale); // builds the tables once
    for (auto _ : state) {
        for (const QString &t : texts) benchmark::DoNotOptimize(TranslationRuntime::translate(t, locale));
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
    // Texts per iteration times iterations, divided by the elapsed time, then inverted to seconds
    // per text: 1,000 texts in 2 ms give 2 µs.
    state.counters["time_per_text"] = benchmark::Counter(double(texts.size()),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(translateTypicalTexts, english, "en")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(translateTypicalTexts, french, "fr")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
