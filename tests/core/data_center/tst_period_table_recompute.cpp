/*
 * Tests the recalculation of period rows (day, shift, month, team and so on) from a sheet's raw
 * rows by running two implementations on the same input and requiring equal tables. Hand-written
 * cases are JSON texts that become a sheet and a period table, and the results are flattened to
 * text and compared with the expected lines. A seeded generator then builds random sheets and
 * tables and applies a run of edits, feeding the last result back in as the current table. Order
 * matters there: one recompute object lives through all steps of a seed, so anything it keeps
 * between calls has to stay right as rows, fields and tables change.
 */
#include "core/data_center/data_center_records.h"
#include "core/data_center/period_table_recompute.h"
#include "core/json/json.h"
#include "support/data_center/period_recompute_transcription.h"

#include <QRandomGenerator>
#include <QTest>

using namespace tavik;
using tavik::testsupport::PeriodRecomputeTranscription;

namespace {

// Stands in for a case whose "fields" column is empty. Only OUTPUT is required, so in those cases
// 产量 is the one name that can be listed as missing, and RATE needs both OUTPUT and HOURS before it
// yields a figure.
const char *kFields = R"([
  {"id": 1, "key": "OUTPUT", "name": "产量", "type": "NUMBER", "required": true},
  {"id": 2, "key": "HOURS", "name": "工时", "type": "NUMBER"},
  {"id": 3, "key": "RATE", "name": "台效", "type": "FORMULA", "formula": "OUTPUT / HOURS", "decimalScale": 2},
  {"id": 4, "key": "NOTE", "name": "备注", "type": "TEXT"}])";

// Goes through UTF-8 so that the Chinese field names and the pending text reach the parser
// unharmed.
Json parse(const QString &text) { return parseJson(text.toUtf8()); }

// "KEY expected/submitted/percent missing,names | field=value[target] ...", one line per row.
QString summary(const DataCenterPeriodTable &table)
{
    // Cells are printed in the order the row holds them, so the expected texts pin cell order as
    // well as values. In "period row without raw rows" that order shows nothing special, but with
    // several cells a swapped pair would fail the comparison.
    QStringList lines;
    for (const DataCenterPeriodRow &row : table.rows()) {
        // The three counts are printed as expected/submitted/percent, so three raw rows with two
        // complete ones read 3/2/66: 66.67 is cut down, not rounded up. Missing names follow only
        // when there are some, which is why complete rows go straight from the percent to the bar.
        QString line = QStringLiteral("%1 %2/%3/%4").arg(row.key()).arg(row.expected()).arg(row.submitted()).arg(row.completionPercent());
        if (!row.missingFields().isEmpty()) line += " " + row.missingFields().join(',');
        line += " |";
        for (const DataCenterPeriodCell &c : row.cells()) {
            line += QStringLiteral(" %1=%2").arg(c.fieldId()).arg(c.value());
            // The percent is optional, so it is tested before it is read, and an absent one prints
            // as nothing. That keeps it apart from a real zero: [10,,] has a target value and no
            // percent, while [,0,] has a percent of 0 and no target value.
            if (c.hasTarget())
                line += QStringLiteral("[%1,%2,%3]").arg(c.targetValue(),
                    c.targetCompletionPercent() ? QString::number(*c.targetCompletionPercent()) : QString(), c.targetStatus());
        }
        lines << line;
    }
    return lines.join('\n');
}

} // namespace

// The fixture slot checks fixed results, and the generated one checks only that the two
// implementations agree. Both are needed: agreement alone would not notice an error that the two
// share.
class TestPeriodTableRecompute : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each case: the sheet's fields (empty: the four common ones), its raw rows, the period
    // table, and the recomputed rows.
    void fixtures_data()
    {
        // The column names and types must match the QFETCH calls in fixtures(), and every case
        // must stream its four texts in this order. All four are strings, so two swapped columns
        // would still compile.
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");

        // A fragment without braces, pasted into a table object by "{" + march + ... It spans the
        // whole of March 2024, so in cases using it the range drops no March row.
        const QString march = R"("rangeStart": "2024-03-01", "rangeEnd": "2024-03-31")";

        // The third row has only a blank for OUTPUT, so it counts as expected but not as
        // submitted. The day adds 10 + 20 = 30 and 4 + 4 = 8, and RATE is worked out from those
        // sums, 30 / 8 = 3.75, not by adding the rates of the single rows. The DAY shift takes
        // rows 1 and 3 and gives 10 / 4 = 2.50.
        QTest::newRow("day of three rows, one value empty") << "" << R"([
            {"id": 1, "businessDate": "2024-03-04", "shift": "DAY", "cells": [{"fieldId": 1, "value": "10"}, {"fieldId": 2, "value": "4"}]},
            {"id": 2, "businessDate": "2024-03-04", "shift": "NIGHT", "cells": [{"fieldId": 1, "value": "20"}, {"fieldId": 2, "value": "4"}]},
            {"id": 3, "businessDate": "2024-03-04", "shift": "DAY", "cells": [{"fieldId": 1, "value": " "}, {"fieldId": 4, "value": "ok"}]}])"
            << "{" + march + R"(, "rows": [{"key": "DAY:2024-03-04", "rowType": "DAY", "targetDate": "2024-03-04"},
                {"key": "SHIFT:2024-03-04:DAY", "rowType": "SHIFT", "targetDate": "2024-03-04", "targetShift": "DAY"}]})"
            << "DAY:2024-03-04 3/2/66 产量 | 1=30 2=8 3=3.75 4=ok\n"
               "SHIFT:2024-03-04:DAY 2/1/50 产量 | 1=10 2=4 3=2.50 4=ok";

        // With a required field in the sheet, a period without raw rows still expects one, hence
        // 1/0/0. The plain cell 7 goes away because no raw value backs it, whereas the formula
        // cell keeps its current 5.00. The second row has no current figure to keep, so its
        // formula shows the pending text.
        QTest::newRow("period row without raw rows") << "" << "[]"
            << "{" + march + R"(, "rows": [{"key": "DAY:2024-03-05", "rowType": "DAY", "targetDate": "2024-03-05",
                  "cells": [{"fieldId": 3, "value": "5.00"}, {"fieldId": 1, "value": "7"}]},
                {"key": "DAY:2024-03-06", "rowType": "DAY", "targetDate": "2024-03-06"}]})"
            << "DAY:2024-03-05 1/0/0 产量 | 3=5.00\n"
               "DAY:2024-03-06 1/0/0 产量 | 3=#待同步计算";

        // A required flag on a formula field does not count, since nobody types that value in.
        // Without a required input field the counts are 0/0 and the percent is 100, both for the
        // year with a raw row and for the day without one. The formula gives no decimalScale and
        // comes out with two decimals.
        QTest::newRow("sheet without required fields")
            << R"([{"id": 1, "key": "OUTPUT", "name": "产量", "type": "NUMBER"},
                   {"id": 3, "key": "F", "type": "FORMULA", "required": true, "formula": "OUTPUT"}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "5"}]}])"
            << "{" + march + R"(, "rows": [{"key": "Y", "rowType": "YEAR"}, {"key": "D", "rowType": "DAY", "targetDate": "2024-03-09"}]})"
            << "Y 0/0/100 | 1=5 3=5.00\n"
               "D 0/0/100 | 3=#待同步计算";

        // Field 5 gives (100 × 2.1 + 300 × 2.3) / 400 = 2.25; the row with weight "n/a" is left
        // out, so 9.9 has no effect. Field 6 names no weight field and keeps its current 2.2, and
        // field 7 names an unknown one and has nothing to keep, so it is pending. Field 8 gives 3
        // on the first day, but on the second its only weight is 0, which leaves nothing to divide
        // by.
        QTest::newRow("weighted average by its weight field")
            << R"([{"id": 1, "key": "ORE", "type": "NUMBER"},
                   {"id": 5, "key": "GRADE", "type": "NUMBER", "aggregationType": "WEIGHTED_AVERAGE", "aggregationWeightFieldId": 1},
                   {"id": 6, "key": "G2", "type": "NUMBER", "aggregationType": "weighted_average"},
                   {"id": 7, "key": "G3", "type": "NUMBER", "aggregationType": "WEIGHTED_AVERAGE", "aggregationWeightFieldId": 99},
                   {"id": 8, "key": "G4", "type": "NUMBER", "aggregationType": "WEIGHTED_AVERAGE", "aggregationWeightFieldId": 1}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "100"}, {"fieldId": 5, "value": "2.1"}, {"fieldId": 6, "value": "2.1"}, {"fieldId": 7, "value": "1"}, {"fieldId": 8, "value": "3"}]},
                  {"id": 2, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "300"}, {"fieldId": 5, "value": "2.3"}, {"fieldId": 6, "value": "2.3"}]},
                  {"id": 3, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "n/a"}, {"fieldId": 5, "value": "9.9"}]},
                  {"id": 4, "businessDate": "2024-03-05", "cells": [{"fieldId": 1, "value": "0"}, {"fieldId": 8, "value": "5"}]}])"
            << "{" + march + R"(, "rows": [{"key": "DAY:2024-03-04", "rowType": "DAY", "targetDate": "2024-03-04",
                    "cells": [{"fieldId": 6, "value": "2.2"}]},
                 {"key": "DAY:2024-03-05", "rowType": "DAY", "targetDate": "2024-03-05"}]})"
            << "DAY:2024-03-04 0/0/100 | 1=400 5=2.25 6=2.2 7=#待同步计算 8=3\n"
               "DAY:2024-03-05 0/0/100 | 1=0 8=#待同步计算";

        // OUTPUT reads "1,200" as 1200, adds 800 and skips "n/a". NOTE is a text field, so its SUM
        // code does not add anything: the cell shows the second row's text "1,5" as written. The
        // formula, however, reads that text as a number with the comma dropped, so it gets 2000 +
        // 15 = 2015.00.
        QTest::newRow("thousands separators, skipped texts, text summed")
            << R"([{"id": 1, "key": "OUTPUT", "type": "NUMBER"}, {"id": 4, "key": "NOTE", "type": "TEXT", "aggregationType": "SUM"},
                   {"id": 5, "key": "F", "type": "FORMULA", "formula": "OUTPUT + NOTE"}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "1,200"}, {"fieldId": 4, "value": "a"}]},
                  {"id": 2, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "800"}, {"fieldId": 4, "value": "1,5"}]},
                  {"id": 3, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "n/a"}]}])"
            << "{" + march + R"(, "rows": [{"key": "S", "rowType": "SUMMARY"}]})"
            << "S 0/0/100 | 1=2000 4=1,5 5=2015.00";

        // Formulas are padded to their scale, so 100 / 8 prints as 12.50, while the plain 12.5
        // with scale 2 stays 12.5. A scale of 9 is held to six decimals, as 33.333333 shows. A
        // scale of -1 leaves no decimals, and -0.2 then prints as 0 and not as -0.
        QTest::newRow("formula keeps its zeros, a plain figure drops them")
            << R"([{"id": 1, "key": "OUTPUT", "type": "NUMBER"}, {"id": 2, "key": "HOURS", "type": "NUMBER"},
                   {"id": 3, "key": "RATE", "type": "FORMULA", "formula": "OUTPUT / HOURS"},
                   {"id": 4, "key": "PLAIN", "type": "NUMBER", "decimalScale": 2},
                   {"id": 5, "key": "WIDE", "type": "FORMULA", "formula": "OUTPUT / 3", "decimalScale": 9},
                   {"id": 6, "key": "NEG", "type": "NUMBER", "decimalScale": -1}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "100"}, {"fieldId": 2, "value": "8"},
                   {"fieldId": 4, "value": "12.5"}, {"fieldId": 6, "value": "-0.2"}]}])"
            << "{" + march + R"(, "rows": [{"key": "S", "rowType": "SUMMARY"}]})"
            << "S 0/0/100 | 1=100 2=8 3=12.50 4=12.5 5=33.333333 6=0";

        // A refers to itself and keeps 7.00. B and C refer to each other: C keeps its current 1,
        // but B stays pending, so a kept formula figure is not fed into another formula. D has no
        // inputs and gives 2.00 even without raw rows. E uses D twice, which is no cycle, yet it
        // is pending because it also needs B.
        QTest::newRow("formulas reaching themselves")
            << R"([{"id": 1, "key": "A", "type": "FORMULA", "formula": "A + 1"},
                   {"id": 2, "key": "B", "type": "FORMULA", "formula": "C * 2"},
                   {"id": 3, "key": "C", "type": "FORMULA", "formula": "B + 1"},
                   {"id": 4, "key": "D", "type": "FORMULA", "formula": "2"},
                   {"id": 5, "key": "E", "type": "FORMULA", "formula": "D + D * B"}])"
            << "[]"
            << "{" + march + R"(, "rows": [{"key": "S", "rowType": "SUMMARY", "cells": [{"fieldId": 1, "value": "7.00"}, {"fieldId": 3, "value": "1"}]}]})"
            << "S 0/0/100 | 1=7.00 2=#待同步计算 3=1 4=2.00 5=#待同步计算";

        // Formulas with TOTAL. or SUM( keep their current figures, 9.00 and 4. The other three
        // have nothing to keep and become pending: N divides by the text "x", Z divides by 5 - 5 =
        // 0, and M uses max as a bare name without a call.
        QTest::newRow("formulas only the backend computes")
            << R"([{"id": 1, "key": "OUTPUT", "type": "NUMBER"},
                   {"id": 2, "key": "T", "type": "FORMULA", "formula": "TOTAL.OUTPUT * 2"},
                   {"id": 3, "key": "S", "type": "FORMULA", "formula": "SUM(OUTPUT) * 1"},
                   {"id": 4, "key": "N", "type": "FORMULA", "formula": "OUTPUT / NOTE"},
                   {"id": 5, "key": "NOTE", "type": "TEXT"},
                   {"id": 6, "key": "Z", "type": "FORMULA", "formula": "OUTPUT / (OUTPUT - 5) * 1"},
                   {"id": 7, "key": "M", "type": "FORMULA", "formula": "max + OUTPUT"}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "5"}, {"fieldId": 5, "value": "x"}]}])"
            << "{" + march + R"(, "rows": [{"key": "S", "rowType": "SUMMARY", "cells": [{"fieldId": 2, "value": "9.00"}, {"fieldId": 3, "value": "4"}]}]})"
            << "S 0/0/100 | 1=5 2=9.00 3=4 4=#待同步计算 5=x 6=#待同步计算 7=#待同步计算";

        // An empty range start matches no raw row instead of leaving the range open. Cell 1 has no
        // target and vanishes with its value; cells 2 and 4 lose their values but stay because
        // they carry target data, and a percent of 0 is enough for that. Field 99 is not in the
        // sheet, so its cell goes even though it has a target.
        QTest::newRow("empty range start selects nothing; targets keep an emptied cell") << ""
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "10"}]}])"
            << R"({"rangeStart": "", "rangeEnd": "2024-03-31", "rows": [{"key": "S", "rowType": "SUMMARY", "cells": [
                   {"fieldId": 1, "value": "30"}, {"fieldId": 2, "value": "8", "targetValue": "10"},
                   {"fieldId": 4, "value": "x", "targetCompletionPercent": 0}, {"fieldId": 99, "value": "gone", "targetValue": "1"}]}]})"
            << "S 1/0/0 产量 | 2=[10,,] 3=#待同步计算 4=[,0,]";

        // Values are replaced (3 becomes 10, and the rate becomes 10 / 5 = 2.00) while the target
        // parts stay on the cell of the same field. A status alone is enough to count as a target.
        // NOTE has no raw value here, so its old text is cleared and only the target t remains.
        QTest::newRow("targets stay with their cells") << ""
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "10"}, {"fieldId": 2, "value": "5"}]}])"
            << "{" + march + R"(, "rows": [{"key": "S", "rowType": "SUMMARY", "cells": [
                   {"fieldId": 1, "value": "3", "targetValue": "12", "targetCompletionPercent": 83, "targetStatus": "BEHIND"},
                   {"fieldId": 3, "value": "1", "targetStatus": "ON_TRACK"}, {"fieldId": 4, "value": "old", "targetValue": "t"}]}]})"
            << "S 1/1/100 | 1=10[12,83,BEHIND] 2=5 3=2.00[,,ON_TRACK] 4=[t,,]";

        // A RAW row finds its raw row by the integer at the end of its key, and the minus sign
        // belongs to that integer: RAW:-5 takes the row worth 6 and RAW:5 the one worth 1. Reading
        // only the digits would mix the two up. The shift row takes both, 6 + 1 = 7.
        QTest::newRow("offline row with a negative id") << ""
            << R"([{"id": -5, "key": "local-1", "businessDate": "2024-03-04", "shift": "NIGHT", "cells": [{"fieldId": 1, "value": "6"}]},
                  {"id": 5, "businessDate": "2024-03-04", "shift": "NIGHT", "cells": [{"fieldId": 1, "value": "1"}]}])"
            << "{" + march + R"(, "rows": [{"key": "SHIFT:2024-03-04:NIGHT", "rowType": "SHIFT", "targetDate": "2024-03-04", "targetShift": "NIGHT"},
                   {"key": "SHIFT:2024-03-04:NIGHT:RAW:-5", "rowType": "RAW"}, {"key": "RAW:5", "rowType": "RAW"}]})"
            << "SHIFT:2024-03-04:NIGHT 2/2/100 | 1=7 3=#待同步计算\n"
               "SHIFT:2024-03-04:NIGHT:RAW:-5 1/1/100 | 1=6 3=#待同步计算\n"
               "RAW:5 1/1/100 | 1=1 3=#待同步计算";

        // Field 9 counts the rows each period row takes.
        QTest::newRow("rows of each row type")
            << R"([{"id": 1, "key": "OUTPUT", "type": "NUMBER"}, {"id": 9, "key": "N", "type": "TEXT", "aggregationType": "COUNT"}])"
            << R"([{"id": 1, "businessDate": "2024-03-31", "shift": "DAY", "orgUnitId": 7, "cells": [{"fieldId": 1, "value": "1"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 2, "businessDate": "2024-04-29", "shift": "DAY", "orgUnitId": 7, "cells": [{"fieldId": 1, "value": "2"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 3, "businessDate": "2024-04-30", "shift": "NIGHT", "cells": [{"fieldId": 1, "value": "4"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 4, "businessDate": "2024-05-01", "shift": "NIGHT", "cells": [{"fieldId": 1, "value": "8"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 5, "businessDate": "2024-04-30T08:00:00", "shift": "NIGHT", "orgUnitId": 8, "cells": [{"fieldId": 1, "value": "16"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 6, "businessDate": "2024-06-01", "cells": [{"fieldId": 1, "value": "32"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 7, "businessDate": "someday", "cells": [{"fieldId": 1, "value": "64"}, {"fieldId": 9, "value": "x"}]}])"
            << R"({"rangeStart": "2024-03-01", "rangeEnd": "2024-05-31", "rows": [
                   {"key": "Y", "rowType": "YEAR"},
                   {"key": "M", "rowType": "MONTH", "targetDate": "2024-04-15"},
                   {"key": "W", "rowType": "WEEK", "targetDate": "2024-04-29"},
                   {"key": "W2", "rowType": "WEEK", "targetDate": "2024-03-30"},
                   {"key": "D", "rowType": "DAY", "targetDate": "2024-04-30"},
                   {"key": "D2", "rowType": "DAY", "targetDate": "2024-04-30T12:00:00"},
                   {"key": "Dx", "rowType": "DAY", "targetDate": "bad"},
                   {"key": "Sh", "rowType": "SHIFT", "targetDate": "2024-04-30", "targetShift": "NIGHT"},
                   {"key": "T7", "rowType": "TEAM", "targetOrgUnitId": 7},
                   {"key": "T", "rowType": "TEAM"},
                   {"key": "R", "rowType": "RAW"},
                   {"key": "RAW:x", "rowType": "RAW"},
                   {"key": "X", "rowType": "OTHER"}]})"
            << "Y 0/0/100 | 1=31 9=5\n"
               "M 0/0/100 | 1=22 9=3\n"
               "W 0/0/100 | 1=22 9=3\n"
               "W2 0/0/100 | 1=1 9=1\n"
               "D 0/0/100 | 1=4 9=1\n"
               "D2 0/0/100 | 1=4 9=1\n"
               "Dx 0/0/100 | 1=31 9=5\n"
               "Sh 0/0/100 | 1=4 9=1\n"
               "T7 0/0/100 | 1=3 9=2\n"
               "T 0/0/100 | 1=12 9=2\n"
               "R 0/0/100 |\n"
               "RAW:x 0/0/100 |\n"
               "X 0/0/100 | 1=31 9=5";

        // Team rows sum the rows of their unit within their parent: a shift, a day, a month.
        QTest::newRow("team rows under each shift and day")
            << R"([{"id": 1, "key": "OUTPUT", "type": "NUMBER"}, {"id": 9, "key": "N", "type": "TEXT", "aggregationType": "COUNT"}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "shift": "DAY", "orgUnitId": 7, "cells": [{"fieldId": 1, "value": "1"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 2, "businessDate": "2024-03-04", "shift": "NIGHT", "orgUnitId": 7, "cells": [{"fieldId": 1, "value": "2"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 3, "businessDate": "2024-03-05", "shift": "DAY", "orgUnitId": 7, "cells": [{"fieldId": 1, "value": "4"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 4, "businessDate": "2024-03-05", "shift": "DAY", "cells": [{"fieldId": 1, "value": "8"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 5, "businessDate": "2024-03-04", "shift": "DAY", "orgUnitId": 8, "cells": [{"fieldId": 1, "value": "16"}, {"fieldId": 9, "value": "x"}]},
                  {"id": 6, "businessDate": "2024-03-04", "shift": "DAY", "orgUnitId": 7, "cells": [{"fieldId": 1, "value": "32"}, {"fieldId": 9, "value": "x"}]}])"
            << "{" + march + R"(, "rows": [
                   {"key": "M", "rowType": "MONTH", "targetDate": "2024-03-01"},
                   {"key": "M:T7", "rowType": "TEAM", "targetOrgUnitId": 7, "parentKey": "M"},
                   {"key": "D4", "rowType": "DAY", "targetDate": "2024-03-04", "parentKey": "M"},
                   {"key": "D4:T7", "rowType": "TEAM", "targetOrgUnitId": 7, "parentKey": "D4"},
                   {"key": "S4D", "rowType": "SHIFT", "targetDate": "2024-03-04", "targetShift": "DAY", "parentKey": "D4"},
                   {"key": "S4D:T7", "rowType": "TEAM", "targetOrgUnitId": 7, "parentKey": "S4D"},
                   {"key": "S4D:T8", "rowType": "TEAM", "targetOrgUnitId": 8, "parentKey": "S4D"},
                   {"key": "S4D:T", "rowType": "TEAM", "parentKey": "S4D"},
                   {"key": "S4D:T7:SUB", "rowType": "SUMMARY", "parentKey": "S4D:T7"},
                   {"key": "S4N", "rowType": "SHIFT", "targetDate": "2024-03-04", "targetShift": "NIGHT", "parentKey": "D4"},
                   {"key": "S4N:T7", "rowType": "TEAM", "targetOrgUnitId": 7, "parentKey": "S4N"},
                   {"key": "S5D", "rowType": "SHIFT", "targetDate": "2024-03-05", "targetShift": "DAY", "parentKey": "M"},
                   {"key": "S5D:T7", "rowType": "TEAM", "targetOrgUnitId": 7, "parentKey": "S5D"},
                   {"key": "S5D:T", "rowType": "TEAM", "parentKey": "S5D"},
                   {"key": "LOST:T7", "rowType": "TEAM", "targetOrgUnitId": 7, "parentKey": "GONE"},
                   {"key": "LOOP1", "rowType": "TEAM", "targetOrgUnitId": 7, "parentKey": "LOOP2"},
                   {"key": "LOOP2", "rowType": "SUMMARY", "parentKey": "LOOP1"},
                   {"key": "INTO", "rowType": "TEAM", "targetOrgUnitId": 7, "parentKey": "S4D:T7"}]})"
            << "M 0/0/100 | 1=63 9=6\n"
               "M:T7 0/0/100 | 1=39 9=4\n"
               "D4 0/0/100 | 1=51 9=4\n"
               "D4:T7 0/0/100 | 1=35 9=3\n"
               "S4D 0/0/100 | 1=49 9=3\n"
               "S4D:T7 0/0/100 | 1=33 9=2\n"
               "S4D:T8 0/0/100 | 1=16 9=1\n"
               "S4D:T 0/0/100 |\n"
               "S4D:T7:SUB 0/0/100 | 1=33 9=2\n"
               "S4N 0/0/100 | 1=2 9=1\n"
               "S4N:T7 0/0/100 | 1=2 9=1\n"
               "S5D 0/0/100 | 1=12 9=2\n"
               "S5D:T7 0/0/100 | 1=4 9=1\n"
               "S5D:T 0/0/100 | 1=8 9=1\n"
               "LOST:T7 0/0/100 | 1=39 9=4\n"
               "LOOP1 0/0/100 | 1=39 9=4\n"
               "LOOP2 0/0/100 | 1=63 9=6\n"
               "INTO 0/0/100 | 1=33 9=2";

        // When the table names a unit, raw rows of another unit and raw rows without a unit are
        // both left out, so only the value 1 of unit 7 remains out of 1, 2 and 4.
        QTest::newRow("organisation unit of the table")
            << R"([{"id": 1, "key": "OUTPUT", "type": "NUMBER"}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "orgUnitId": 7, "cells": [{"fieldId": 1, "value": "1"}]},
                  {"id": 2, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "2"}]},
                  {"id": 3, "businessDate": "2024-03-04", "orgUnitId": 8, "cells": [{"fieldId": 1, "value": "4"}]}])"
            << "{" + march + R"(, "orgUnitId": 7, "rows": [{"key": "S", "rowType": "SUMMARY"}]})"
            << "S 0/0/100 | 1=1";

        // Codes ignore case, and "last" skips the pending text, leaving 7. Distinct count trims,
        // so "a" and "a " are one value, and only the first cell of a repeated field in a row is
        // read; otherwise "ignored" would raise the 2 to 3. NONE shows a single value but gives no
        // cell for two. AVG is 5 / 3 = 1.667, an average on text falls back to the last text, and
        // an unknown code on numbers sums, 1 + 2 = 3. The formula is 2 + 2 + 7 = 11.
        QTest::newRow("aggregation codes")
            << R"([{"id": 1, "key": "L", "type": "TEXT", "aggregationType": "last"},
                   {"id": 2, "key": "C", "type": "NUMBER", "aggregationType": "COUNT"},
                   {"id": 3, "key": "DC", "type": "TEXT", "aggregationType": "DISTINCT_COUNT"},
                   {"id": 4, "key": "N1", "type": "TEXT", "aggregationType": "NONE"},
                   {"id": 5, "key": "N2", "type": "TEXT", "aggregationType": "NONE"},
                   {"id": 6, "key": "AV", "type": "NUMBER", "aggregationType": "AVG", "decimalScale": 3},
                   {"id": 7, "key": "MI", "type": "NUMBER", "aggregationType": "MIN"},
                   {"id": 8, "key": "MA", "type": "NUMBER", "aggregationType": "MAX"},
                   {"id": 9, "key": "AT", "type": "TEXT", "aggregationType": "AVERAGE"},
                   {"id": 10, "key": "U", "type": "NUMBER", "aggregationType": "MEDIAN"},
                   {"id": 11, "key": "NN", "type": "NUMBER", "aggregationType": "SUM"},
                   {"id": 12, "key": "F", "type": "FORMULA", "formula": "C + DC + L", "decimalScale": 0}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "7"}, {"fieldId": 2, "value": "x"}, {"fieldId": 3, "value": "a"},
                   {"fieldId": 4, "value": "only"}, {"fieldId": 5, "value": "p"}, {"fieldId": 6, "value": "1"}, {"fieldId": 7, "value": "-2"},
                   {"fieldId": 8, "value": "3"}, {"fieldId": 9, "value": "t1"}, {"fieldId": 10, "value": "1"}, {"fieldId": 11, "value": "abc"}]},
                  {"id": 2, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "#待同步计算"}, {"fieldId": 2, "value": "y"}, {"fieldId": 3, "value": "a "},
                   {"fieldId": 5, "value": "q"}, {"fieldId": 6, "value": "2"}, {"fieldId": 7, "value": "5"}, {"fieldId": 8, "value": "1e1"},
                   {"fieldId": 9, "value": "t2"}, {"fieldId": 10, "value": "2"}]},
                  {"id": 3, "businessDate": "2024-03-04", "cells": [{"fieldId": 3, "value": "b"}, {"fieldId": 6, "value": "2"}, {"fieldId": 3, "value": "ignored"}]}])"
            << "{" + march + R"(, "rows": [{"key": "S", "rowType": "SUMMARY"}]})"
            << "S 0/0/100 | 1=7 2=2 3=2 4=only 6=1.667 7=-2 8=10 9=t2 10=3 12=11";

        // 1e308 + 1e308 is infinite in a double, so the sum is not shown and the current 5 stays.
        // Here the formula does read the kept figure and gives 5.00, as the field it reads is a
        // plain one. Row T has no current figure, so both of its cells are pending.
        QTest::newRow("sum beyond the largest number keeps the current value")
            << R"([{"id": 1, "key": "OUTPUT", "type": "NUMBER"}, {"id": 2, "key": "F", "type": "FORMULA", "formula": "OUTPUT"}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "1e308"}]},
                  {"id": 2, "businessDate": "2024-03-04", "cells": [{"fieldId": 1, "value": "1e308"}]}])"
            << "{" + march + R"(, "rows": [{"key": "S", "rowType": "SUMMARY", "cells": [{"fieldId": 1, "value": "5"}]}, {"key": "T", "rowType": "SUMMARY"}]})"
            << "S 0/0/100 | 1=5 2=5.00\n"
               "T 0/0/100 | 1=#待同步计算 2=#待同步计算";

        // B takes A unrounded, 1/3 × 3 = 1.00, although A prints as 0.33. A plain field is
        // different: C reads the rounded 0.33 of P and gives 0.99, where the raw 0.333333 would
        // have given 1.00. Field 5 repeats the key P and shows the figure of the first field with
        // that key, not its own 99.
        QTest::newRow("formulas use each other's full values")
            << R"([{"id": 1, "key": "A", "type": "FORMULA", "formula": "1 / 3"},
                   {"id": 2, "key": "B", "type": "FORMULA", "formula": "A * 3"},
                   {"id": 3, "key": "P", "type": "NUMBER"},
                   {"id": 4, "key": "C", "type": "FORMULA", "formula": "P * 3"},
                   {"id": 5, "key": "P", "type": "FORMULA", "formula": "99"}])"
            << R"([{"id": 1, "businessDate": "2024-03-04", "cells": [{"fieldId": 3, "value": "0.333333"}]}])"
            << "{" + march + R"(, "rows": [{"key": "S", "rowType": "SUMMARY"}]})"
            << "S 0/0/100 | 1=0.33 2=1.00 3=0.33 4=0.99 5=0.33";
    }

    // Builds both inputs from the case's texts, runs the two implementations, and checks each
    // against the expected text before comparing them with one another. It then looks at what must
    // be left untouched, and finally recomputes the result itself.
    void fixtures()
    {
        QFETCH(QString, fields);
        QFETCH(QString, rows);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        // The sheet is put together as text, so the "fields" and "rows" columns must each hold a
        // complete JSON array. An empty "fields" column selects the common fields, which is
        // different from "[]", a sheet without any.
        const auto sheet = DataCenterSheet::fromJson(
            parse("{\"fields\": " + (fields.isEmpty() ? QString::fromUtf8(kFields) : fields) + ", \"rows\": " + rows + "}"));
        const auto period = DataCenterPeriodTable::fromJson(parse(table));
        // The same object is used again for the second pass below, so that pass also checks a
        // repeated call with an unchanged sheet.
        PeriodTableRecompute recompute;
        const auto indexed = recompute.refresh(period, sheet);
        const auto plain = PeriodRecomputeTranscription::refresh(period, sheet);
        // Both results are optional. QVERIFY returns from the slot when it fails, so the
        // dereferences that follow are reached only when both hold a table.
        QVERIFY(indexed && plain);
        // The text comparisons come first because a failure prints readable lines. The equality
        // check after them also covers what the text leaves out.
        QCOMPARE(summary(*indexed), expected);
        QCOMPARE(summary(*plain), expected);
        QVERIFY(*indexed == *plain);
        // Everything but the figures stays as it was.
        QCOMPARE(indexed->rows().size(), period.rows().size());
        // The size comparison above must stay ahead of this loop, which uses one index for both
        // tables. Rows are matched by position, so a result with its rows in another order fails
        // on the keys.
        for (int i = 0; i < period.rows().size(); ++i) {
            const auto &a = indexed->rows()[i];
            const auto &b = period.rows()[i];
            QCOMPARE(a.key(), b.key());
            QCOMPARE(a.parentKey(), b.parentKey());
            QCOMPARE(a.targetDate(), b.targetDate());
        }
        // A second pass over its own result changes nothing.
        QVERIFY(*recompute.refresh(indexed, sheet) == *indexed);
        // The fed-back table now holds new figures and pending texts as its current values. Kept
        // figures must therefore stay the same when they are read back, and a cell dropped in the
        // first pass must not return.
        QVERIFY(*PeriodRecomputeTranscription::refresh(indexed, sheet) == *indexed);
    }

    // Without a period table there is nothing to recompute, and the answer is no table rather than
    // an empty one. The sheet is an empty object, so nothing in it can affect the outcome.
    void noTableGivesNone()
    {
        PeriodTableRecompute recompute;
        QVERIFY(!recompute.refresh(std::nullopt, DataCenterSheet::fromJson(Json::object())));
    }

    // Only declared here, because its body needs Generator, which is defined further down.
    void generatedWorkspacesAgree();
};

namespace {

// Generated workspaces: dates in and out of the range and unreadable, empty range ends,
// duplicate and negative ids, RAW keys without integers, formula chains and cycles, targets.
struct Generator {
    // All random choices come from this one engine, so a seed always yields the same workspace and
    // edits. Adding, removing or reordering a draw anywhere changes everything drawn after it, and
    // a seed noted from an earlier failure then no longer leads to the same data.
    QRandomGenerator rng;
    explicit Generator(quint32 seed) : rng(seed) {}

    // Gives 0 to n - 1, so n must be at least 1. Callers add 1 where ids start at one.
    int pick(int n) { return int(rng.bounded(n)); }
    // Uses up one draw whatever the outcome: chance(5) is true for 0 to 4 out of 0 to 99.
    bool chance(int percent) { return pick(100) < percent; }

    // One date in twenty is unusable, half of those empty and half a day that does not exist. The
    // others fall in January to March, with days held to 1 to 28 so that February needs no special
    // care.
    QString date()
    {
        if (chance(5)) return chance(50) ? "" : "2024-02-30";
        return QDate(2024, 1 + pick(3), 1 + pick(28)).toString(Qt::ISODate);
    }

    // Makes fields that sometimes clash or point nowhere. An id or key may repeat that of the
    // first field, and a weight field or a formula operand is drawn from 1 to count + 1, where the
    // last number normally belongs to no field. Repeated entries in the type list make numbers and
    // formulas more frequent than dates.
    Json fields(int count)
    {
        static const char *types[] = {"NUMBER", "NUMBER", "NUMBER", "TEXT", "FORMULA", "FORMULA", "DATE"};
        static const char *aggregations[] = {"", "SUM", "AVERAGE", "AVG", "MIN", "MAX", "COUNT", "DISTINCT_COUNT",
                                             "LATEST", "LAST", "NONE", "WEIGHTED_AVERAGE", "weighted_average", "MEDIAN"};
        Json out = Json::array();
        for (int i = 0; i < count; ++i) {
            Json f = Json::object();
            f["id"] = chance(5) ? 1 : i + 1;
            f["key"] = chance(5) ? "K1" : "K" + std::to_string(i + 1);
            f["name"] = "字段" + std::to_string(chance(10) ? 0 : i);
            const std::string type = types[pick(int(std::size(types)))];
            f["type"] = type;
            f["required"] = chance(30);
            f["aggregationType"] = aggregations[pick(int(std::size(aggregations)))];
            if (chance(60)) f["aggregationWeightFieldId"] = 1 + pick(count + 1);
            // Runs from -1 to 8, so it goes past both ends of the decimals that get printed: below
            // zero and above six.
            f["decimalScale"] = pick(10) - 1;
            if (type == "FORMULA") {
                // The shapes mix formulas that can be worked out with ones that cannot: a TOTAL.
                // or SUM( reference, a divisor that is a field minus itself, and a stray #. "1 /
                // 7" reads no field, so it has a figure even where no raw row is selected.
                static const char *shapes[] = {"%1 + %2", "%1 / %2", "ROUND(%1 * %2, 1)", "MAX(%1, %2) - 1",
                                               "%1", "TOTAL.%1 + 1", "SUM(%1)", "%1 / (%2 - %2)", "1 / 7", "%1 #"};
                QString formula = QString::fromLatin1(shapes[pick(int(std::size(shapes)))]);
                // Replaces every occurrence, so both %2 in "%2 - %2" become the same key and the
                // divisor is zero for any number. As operands are drawn freely, a formula may name
                // itself or close a longer cycle.
                formula.replace("%1", "K" + QString::number(1 + pick(count + 1)));
                formula.replace("%2", "K" + QString::number(1 + pick(count + 1)));
                f["formula"] = toStd(formula);
            }
            out.push_back(f);
        }
        return out;
    }

    // Builds raw rows whose values mix numbers, blanks, plain text, the pending text, separators
    // and exponents, whatever type the field has. Some rows have no unit, and some cells are
    // simply absent, which is a different input from an empty value.
    Json rows(int count, int fieldCount)
    {
        static const char *values[] = {"1", "2.5", "-3", "1,200", "0", "abc", " ", "#待同步计算", "1e3", "12.345", "", "7"};
        Json out = Json::array();
        for (int i = 0; i < count; ++i) {
            Json r = Json::object();
            // The second chance is drawn only when the first fails. Negative ids look like those
            // of offline rows, and the fixed id 3 produces duplicates, which RAW keys can then
            // point at.
            r["id"] = chance(10) ? -(i + 1) : chance(5) ? 3 : i + 1;
            r["businessDate"] = toStd(date());
            r["shift"] = chance(50) ? "DAY" : "NIGHT";
            if (chance(70)) r["orgUnitId"] = 1 + pick(3);
            Json cells = Json::array();
            for (int f = 0; f < fieldCount; ++f) {
                if (chance(15)) continue;
                // Adding 50 gives a field id no generated sheet has, as the caller asks for at
                // most ten fields.
                cells.push_back(Json{{"fieldId", f + 1 + (chance(3) ? 50 : 0)}, {"value", values[pick(int(std::size(values)))]}});
            }
            r["cells"] = cells;
            out.push_back(r);
        }
        return out;
    }

    // Builds a period table to go with the generated sheet. Now and then an end of the range is
    // empty or unreadable, and an end of 2024-02-15 leaves later raw rows outside. Row types
    // include an unknown and an empty one.
    Json table(int fieldCount)
    {
        Json t = Json::object();
        t["rangeStart"] = chance(5) ? "" : "2024-01-01";
        t["rangeEnd"] = chance(5) ? "bad" : chance(50) ? "2024-03-31" : "2024-02-15";
        if (chance(15)) t["orgUnitId"] = 1 + pick(3);
        static const char *types[] = {"YEAR", "SUMMARY", "MONTH", "WEEK", "DAY", "SHIFT", "TEAM", "RAW", "OTHER", ""};
        Json rows = Json::array();
        const int count = 5 + pick(30);
        for (int i = 0; i < count; ++i) {
            Json r = Json::object();
            const std::string type = types[pick(int(std::size(types)))];
            r["rowType"] = type;
            r["targetDate"] = toStd(date());
            r["targetShift"] = chance(50) ? "DAY" : "NIGHT";
            if (chance(60)) r["targetOrgUnitId"] = 1 + pick(3);
            // Drawn from P0 to P(count + 1), so a parent may be a later row, the row itself or
            // part of a loop. The last two numbers never exist, and neither does the P key of a
            // RAW row, since such rows get another kind of key.
            if (chance(60)) r["parentKey"] = "P" + std::to_string(pick(count + 2));
            // The integers run from -2 to 17, so RAW keys can hit negative, duplicate and absent
            // raw ids; "RAW:x" has no integer at all.
            r["key"] = type == "RAW" ? (chance(10) ? "RAW:x" : "SHIFT:d:RAW:" + std::to_string(pick(20) - 2)) : "P" + std::to_string(i);
            Json cells = Json::array();
            // Goes two fields past the sheet, so some current cells, with or without targets,
            // belong to no field and have to be dropped. An empty current value tests the case
            // where a formula has nothing to keep.
            for (int f = 0; f < fieldCount + 2; ++f) {
                if (chance(50)) continue;
                Json c = Json{{"fieldId", f + 1}, {"value", chance(20) ? "" : "9"}};
                if (chance(30)) c["targetValue"] = "100";
                if (chance(10)) c["targetCompletionPercent"] = 50;
                if (chance(10)) c["targetStatus"] = "BEHIND";
                cells.push_back(c);
            }
            r["cells"] = cells;
            rows.push_back(r);
        }
        t["rows"] = rows;
        return t;
    }
};

} // namespace

// The indexed recompute equals the plain transcription on generated workspaces, also across a run
// of edits fed back with its own result as the current table, as the controller does.
void TestPeriodTableRecompute::generatedWorkspacesAgree()
{
    // Starts at 1 and is fixed, so every run covers the same 150 workspaces with 12 comparisons
    // each.
    for (quint32 seed = 1; seed <= 150; ++seed) {
        Generator g(seed);
        const int fieldCount = 1 + g.pick(10);
        Json sheetJson = Json::object();
        sheetJson["fields"] = g.fields(fieldCount);
        sheetJson["rows"] = g.rows(g.pick(60), fieldCount);
        DataCenterSheet sheet = DataCenterSheet::fromJson(sheetJson);
        std::optional<DataCenterPeriodTable> table = DataCenterPeriodTable::fromJson(g.table(fieldCount));
        // Created once per seed, outside the step loop. A new object in each step would still
        // compare results, but would no longer test that earlier sheets and tables leave no trace
        // in later answers.
        PeriodTableRecompute recompute;
        for (int step = 0; step < 12; ++step) {
            const auto indexed = recompute.refresh(table, sheet);
            const auto plain = PeriodRecomputeTranscription::refresh(table, sheet);
            QVERIFY(indexed && plain);
            // The text comparison runs only after a mismatch and returns from the slot when it
            // shows a difference. QFAIL, which names the seed and step, is therefore reached only
            // when the tables differ in something the text does not print.
            if (!(*indexed == *plain)) {
                QCOMPARE(summary(*indexed), summary(*plain));
                QFAIL(qPrintable(QStringLiteral("seed %1 step %2 differs").arg(seed).arg(step)));
            }
            // Must come before the edit below, because kind 8 replaces this table with a new one.
            table = indexed;
            // Next: mostly a cell edit, sometimes a new row, a reordering, a fresh table or a changed field.
            QList<DataCenterRow> rows = sheet.rows();
            // 0 to 5 edit a cell, 6 adds a row, 7 swaps two and 8 brings a new table. The last
            // branch takes 9, and also an edit when there are no rows or a swap when there are
            // fewer than two, so every step changes something or at least redraws the fields.
            const int kind = g.pick(10);
            if (kind < 6 && !rows.isEmpty()) {
                const int r = g.pick(int(rows.size()));
                QList<DataCenterCell> cells = rows[r].cells();
                const qint64 fieldId = 1 + g.pick(fieldCount);
                static const char *values[] = {"5", "", "1,000", "x", "#", "-0.5"};
                const QString value = QString::fromLatin1(values[g.pick(6)]);
                // Only the first cell of the field is replaced, the one that counts when a field
                // repeats within a row. A changed cell keeps its id and gets the next version; a
                // field without a cell gets a new one with id and version 0.
                bool found = false;
                for (DataCenterCell &c : cells) {
                    if (c.fieldId() == fieldId && !found) {
                        c = DataCenterCell(c.id(), fieldId, value, c.version() + 1);
                        found = true;
                    }
                }
                if (!found) cells.push_back(DataCenterCell(0, fieldId, value, 0));
                // The lists are copies, so the edit takes effect only by building a new row and
                // then a new sheet from them.
                rows[r] = rows[r].copyWith(cells);
                sheet = sheet.copyWith(rows);
            } else if (kind == 6) {
                // A batch of one always starts at index 0, so the new row's id is 1, -1 or 3 and
                // often repeats an id already in the sheet.
                Json extra = g.rows(1, fieldCount);
                rows.push_back(DataCenterRow::fromJson(extra[0]));
                sheet = sheet.copyWith(rows);
            } else if (kind == 7 && rows.size() > 1) {
                // Changes no value, only the order, which still matters wherever the last value or
                // the first of two equal ids decides.
                std::swap(rows[0], rows[rows.size() - 1]);
                sheet = sheet.copyWith(rows);
            } else if (kind == 8) {
                table = DataCenterPeriodTable::fromJson(g.table(fieldCount));
            } else {
                sheetJson["fields"] = g.fields(fieldCount);
                // Starts from the current sheet, because sheetJson still holds the rows as first
                // generated and would undo the edits made since. The field count stays the same,
                // so cells go on pointing at ids in the same span while types, formulas and
                // aggregation codes change under them.
                Json rebuilt = sheet.toJson();
                rebuilt["fields"] = sheetJson["fields"];
                sheet = DataCenterSheet::fromJson(rebuilt);
            }
        }
    }
}

// Runs the slots with a core application only, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPeriodTableRecompute)
#include "tst_period_table_recompute.moc"
