/*
 * Rebuilds the figures of each period row from the sheet's rows. refresh() first narrows the sheet
 * to the table's date range and unit, then boundedSource() selects rows for one period row by its
 * type and its parents, as indexes into that narrowed list. localCompleteness() and
 * aggregateLocal() turn the selected rows into counts and cells. The methods are static and keep
 * no state between calls; sheet order is preserved throughout, because some aggregations take the
 * last value.
 */
#pragma once

// The local recompute of the period table written step by step from its rules, scanning the rows
// for every period row and evaluating formulas through the engine's text interface. Tests and
// fuzzing hold the indexed recompute against it; the benchmark times the two side by side.
//
// It includes the mended behaviour: a weighted average weighted by its weight field, a figure
// that cannot be computed keeping the current value, and a field without a value keeping an
// emptied cell while that cell carries a target.

#include "core/data_center/data_center_reading.h"
#include "core/data_center/data_center_records.h"
#include "core/data_center/period_table_recompute.h"
#include "core/data_center/sheet_formula_engine.h"
#include "core/time/iso_time.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavik::testsupport {

class PeriodRecomputeTranscription {
public:
    static std::optional<DataCenterPeriodTable> refresh(const std::optional<DataCenterPeriodTable> &table,
                                                        const DataCenterSheet &sheet)
    {
        if (!table) return std::nullopt;
        const QList<DataCenterRow> rangeRows = periodSourceRows(*table, sheet.rows());
        QList<DataCenterPeriodRow> rows;
        for (int i = 0; i < table->rows().size(); ++i) {
            const DataCenterPeriodRow &row = table->rows()[i];
            QList<DataCenterRow> source;
            // The indexes refer to rangeRows, not to sheet.rows(), and come in ascending order.
            for (int r : boundedSource(table->rows(), i, rangeRows)) source.push_back(rangeRows[r]);
            const Completeness c = localCompleteness(source, sheet.fields());
            rows.push_back(row.withFigures(c.expected, c.submitted, c.percent, c.missing,
                                           aggregateLocal(source, sheet.fields(), row)));
        }
        return table->copyWith(rows);
    }

private:
    // The defaults are the answer for a sheet without required fields: nothing expected, 100
    // percent.
    struct Completeness {
        qint64 expected = 0;
        qint64 submitted = 0;
        qint64 percent = 100;
        QStringList missing;
    };

    static std::optional<QDate> date(const QString &text) { return datacenterread::parseBusinessDate(text); }

    // Both ends of the range are included. If either end cannot be read no row qualifies, and a
    // row whose own date cannot be read is left out.
    static QList<DataCenterRow> periodSourceRows(const DataCenterPeriodTable &table, const QList<DataCenterRow> &rows)
    {
        QList<DataCenterRow> out;
        const auto start = date(table.rangeStart());
        const auto end = date(table.rangeEnd());
        if (!start || !end) return out;
        for (const DataCenterRow &row : rows) {
            const auto d = date(row.businessDate());
            if (!d || *d < *start || *d > *end) continue;
            // A table without a unit takes rows of all units.
            if (table.orgUnitId() && row.orgUnitId() != table.orgUnitId()) continue;
            out.push_back(row);
        }
        return out;
    }

    // Gives the index of the first row with the parent's key, or -1 when the key is empty or not
    // in the table.
    static int parentOf(const QList<DataCenterPeriodRow> &table, int i)
    {
        if (table[i].parentKey().isEmpty()) return -1;
        for (int j = 0; j < table.size(); ++j)
            if (table[j].key() == table[i].parentKey()) return j;
        return -1;
    }

    // Rows whose own rule takes every range row, and team rows, take only their parent's rows;
    // the rows on a loop of such parents keep their own.
    static bool bounded(const DataCenterPeriodRow &row, const QList<DataCenterRow> &)
    {
        // TEAM has to be named because isDated() counts it as having a rule of its own.
        return row.rowType() == "TEAM" || !isDated(row);
    }

    // Must agree with periodRowSource(): true where that method selects by a rule, false where it
    // falls back to every row. MONTH, WEEK and DAY need a readable target date for that; the other
    // three do not.
    static bool isDated(const DataCenterPeriodRow &row)
    {
        const QString type = row.rowType();
        if (type == "SHIFT" || type == "TEAM" || type == "RAW") return true;
        return (type == "MONTH" || type == "WEEK" || type == "DAY") && date(row.targetDate());
    }

    // Intersects the row's own selection with its parent's, which is bounded in turn. A TEAM row
    // selecting 0, 2 and 5 under a DAY row selecting 0, 1 and 2 keeps 0 and 2.
    static QList<int> boundedSource(const QList<DataCenterPeriodRow> &table, int i, const QList<DataCenterRow> &rows)
    {
        const QList<int> own = periodRowSource(table[i], rows);
        if (!bounded(table[i], rows)) return own;
        const int parent = parentOf(table, i);
        if (parent < 0) return own;
        // Walks up through bounded parents to see whether row i is its own ancestor; without this
        // the recursion below would not end. The step limit stops a walk that enters a loop not
        // containing i: with A under B, and B and C under each other, the walk from A never meets
        // A.
        for (int at = parent, steps = 0; at >= 0 && steps <= table.size() && bounded(table[at], rows); at = parentOf(table, at), ++steps)
            if (at == i) return own;
        // Ends even above such a loop, since a row on it returns its own selection at once.
        const QList<int> theirs = boundedSource(table, parent, rows);
        QList<int> out;
        for (int r : own)
            if (theirs.contains(r)) out.push_back(r);
        return out;
    }

    // Selects by the row's type alone and ignores parents. MONTH, WEEK and DAY without a readable
    // target date fall through to the last line and take every row.
    static QList<int> periodRowSource(const DataCenterPeriodRow &row, const QList<DataCenterRow> &rows)
    {
        const QString type = row.rowType();
        const auto target = date(row.targetDate());
        QList<int> out;
        QList<int> every;
        for (int r = 0; r < rows.size(); ++r) every.push_back(r);
        if (type == "SUMMARY") return every;
        if (type == "MONTH" && target) {
            for (int i = 0; i < rows.size(); ++i) {
                const DataCenterRow &r = rows[i];
                const auto d = date(r.businessDate());
                if (d && d->year() == target->year() && d->month() == target->month()) out.push_back(i);
            }
            return out;
        }
        if (type == "WEEK" && target) {
            // Qt counts Monday as 1 and Sunday as 7, so this is the Sunday of the target's week.
            // For a Wednesday the 28th in a month of 30 days it adds 4 and gets the 2nd of the
            // next month, which the next lines cut back to the 30th.
            QDate weekEnd = target->addDays(7 - target->dayOfWeek());
            const QDate monthEnd(target->year(), target->month(), target->daysInMonth());
            if (monthEnd < weekEnd) weekEnd = monthEnd;
            for (int i = 0; i < rows.size(); ++i) {
                const DataCenterRow &r = rows[i];
                const auto d = date(r.businessDate());
                // The span starts at the target itself, not at the Monday before it.
                if (d && *d >= *target && *d <= weekEnd) out.push_back(i);
            }
            return out;
        }
        // Matches the unit on all dates in the range; a DAY or SHIFT parent narrows that through
        // boundedSource().
        if (type == "TEAM") {
            for (int i = 0; i < rows.size(); ++i) {
                const DataCenterRow &r = rows[i];
                if (r.orgUnitId() == row.targetOrgUnitId()) out.push_back(i);
            }
            return out;
        }
        if (type == "DAY" && target) {
            // The target is put into one fixed form and compared as text, so a row matches only if
            // its date is written exactly that way.
            const QString day = target->toString(QStringLiteral("yyyy-MM-dd"));
            for (int i = 0; i < rows.size(); ++i) {
                const DataCenterRow &r = rows[i];
                if (r.businessDate() == day) out.push_back(i);
            }
            return out;
        }
        if (type == "SHIFT") {
            for (int i = 0; i < rows.size(); ++i) {
                const DataCenterRow &r = rows[i];
                // Date and shift are both compared as raw text, without parsing.
                if (r.businessDate() == row.targetDate() && r.shift() == row.targetShift()) out.push_back(i);
            }
            return out;
        }
        if (type == "RAW") {
            // The row id follows the last colon of the key: "a:b:42" gives 42. Without a colon
            // lastIndexOf() returns -1 and the whole key is taken.
            const QString tail = row.key().mid(row.key().lastIndexOf(':') + 1);
            const auto id = datacenterread::parseDecimalInteger(tail);
            // A tail that is not a number selects nothing, rather than falling back to every row.
            if (!id) return out;
            for (int i = 0; i < rows.size(); ++i) {
                const DataCenterRow &r = rows[i];
                if (r.id() == *id) out.push_back(i);
            }
            return out;
        }
        return every;
    }

    // A missing cell and a blank one both give an empty string, so isValue() treats them alike.
    static QString trimmedValue(const DataCenterRow &row, qint64 fieldId)
    {
        const DataCenterCell *cell = row.cellFor(fieldId);
        return cell ? cell->value().trimmed() : QString();
    }

    // Text starting with # counts as no value, for completeness as well as for the figures.
    static bool isValue(const QString &v) { return !v.isEmpty() && !v.startsWith('#'); }

    static Completeness localCompleteness(const QList<DataCenterRow> &rows, const QList<DataCenterField> &fields)
    {
        QList<DataCenterField> required;
        for (const DataCenterField &f : fields) {
            // Formula fields are computed, so nobody is expected to fill them in.
            if (f.required() && f.type() != "FORMULA") required.push_back(f);
        }
        Completeness c;
        // Also keeps the division at the end from having a zero divisor.
        if (required.isEmpty()) return c;
        // An empty selection counts as one row: with three required fields it expects 3, has 0
        // submitted and lists the three names as missing.
        c.expected = qint64(std::max<qsizetype>(rows.size(), 1)) * required.size();
        auto miss = [&](const QString &name) {
            // Each name is listed once, in the order it was first missed.
            if (!c.missing.contains(name)) c.missing.push_back(name);
        };
        if (rows.isEmpty()) {
            for (const DataCenterField &f : required) miss(f.name());
        }
        for (const DataCenterRow &row : rows) {
            for (const DataCenterField &f : required) {
                if (isValue(trimmedValue(row, f.id()))) ++c.submitted;
                else miss(f.name());
            }
        }
        // Rounded down, so 100 means that nothing is missing: two rows with three required fields
        // and one blank give 5 of 6, which is 83.
        c.percent = std::clamp<qint64>(c.submitted * 100 / c.expected, 0, 100);
        return c;
    }

    // The fallback for a figure that cannot be computed: the current cell's value, or the pending
    // marker when there is no such cell.
    static QString keptValue(const DataCenterPeriodRow &current, qint64 fieldId)
    {
        const DataCenterPeriodCell *cell = current.cellFor(fieldId);
        return cell ? cell->value() : periodrecompute::pendingValue();
    }

    // Works in two passes, because formulas need the plain fields' figures first. values is keyed
    // by field id and fills the cells; numbers is keyed by field key and feeds the formulas.
    static QList<DataCenterPeriodCell> aggregateLocal(const QList<DataCenterRow> &rows,
                                                      const QList<DataCenterField> &fields,
                                                      const DataCenterPeriodRow &current)
    {
        QHash<qint64, QString> values;
        QHash<QString, double> numbers;
        for (const DataCenterField &field : fields) {
            if (field.type() == "FORMULA") continue;
            QStringList texts;
            QList<std::optional<double>> weights;
            // Stays null when no weight field is set or its id is not in the sheet; a weighted
            // average then keeps the current value.
            const DataCenterField *weightField = nullptr;
            for (const DataCenterField &f : fields) {
                if (field.aggregationWeightFieldId() && f.id() == *field.aggregationWeightFieldId()) {
                    weightField = &f;
                    break;
                }
            }
            for (const DataCenterRow &row : rows) {
                const QString v = trimmedValue(row, field.id());
                // Skips text and weight together, so that texts and weights stay parallel lists.
                if (!isValue(v)) continue;
                texts.push_back(v);
                std::optional<double> w;
                if (weightField) {
                    const QString wt = trimmedValue(row, weightField->id());
                    if (isValue(wt)) w = datacenterread::parseGroupedDecimal(wt);
                }
                weights.push_back(w);
            }
            const std::optional<QString> result = aggregateLocalField(field, texts, weights, weightField != nullptr,
                                                                      keptValue(current, field.id()));
            // No result means no entry in values, so the cell is later dropped, or emptied if it
            // carries a target.
            if (!result) continue;
            values.insert(field.id(), *result);
            // Formulas see the number read back from the formatted text, not the unrounded figure.
            // A kept value that reads as a number feeds them too.
            if (const auto n = datacenterread::parseGroupedDecimal(*result)) numbers.insert(field.key(), *n);
        }
        QHash<QString, DataCenterField> byKey;
        for (const DataCenterField &f : fields) byKey.insert(f.key(), f);
        for (const DataCenterField &field : fields) {
            if (field.type() != "FORMULA") continue;
            // A fresh set for each formula, because a failed evaluation leaves its keys behind.
            // Successful results are shared through numbers instead.
            QSet<QString> evaluating;
            const std::optional<double> result = evaluateLocalFormula(field.key(), byKey, numbers, evaluating);
            values.insert(field.id(), result ? periodrecompute::formatFormulaResult(field.decimalScale(), *result)
                                             : keptValue(current, field.id()));
        }
        QList<DataCenterPeriodCell> cells;
        for (const DataCenterField &field : fields) {
            const DataCenterPeriodCell *cur = current.cellFor(field.id());
            // Any one of the three target parts is enough to keep the cell.
            const bool target = cur && (!cur->targetValue().isEmpty() || cur->targetCompletionPercent()
                                        || !cur->targetStatus().isEmpty());
            if (!values.contains(field.id()) && !target) continue;
            cells.push_back(DataCenterPeriodCell(field.id(), values.value(field.id()),
                                                 cur ? cur->targetValue() : QString(),
                                                 cur ? cur->targetCompletionPercent() : std::nullopt,
                                                 cur ? cur->targetStatus() : QString()));
        }
        return cells;
    }

    // Has two ways of giving no new figure: nullopt when there is nothing to aggregate, and kept
    // when numbers exist but the figure cannot be computed.
    static std::optional<QString> aggregateLocalField(const DataCenterField &field, const QStringList &texts,
                                                      const QList<std::optional<double>> &weights, bool hasWeightField,
                                                      const QString &kept)
    {
        const QString code = field.aggregationType().toUpper();
        if (texts.isEmpty()) return std::nullopt;
        // Last in sheet order, not by date.
        if (code == "LATEST" || code == "LAST") return texts.last();
        if (code == "COUNT") return QString::number(texts.size());
        // Compares trimmed text, so "1" and "1.0" count as two.
        if (code == "DISTINCT_COUNT") return QString::number(QSet<QString>(texts.begin(), texts.end()).size());
        // Shows a value only if exactly one row has one; two equal values still give none.
        if (code == "NONE") return texts.size() == 1 ? std::optional<QString>(texts.first()) : std::nullopt;
        // The codes above work on any text. From here on numbers are needed, so other field types
        // give their last value whatever the code.
        if (field.type() != "NUMBER") return texts.last();
        QList<double> numbers;
        double weightSum = 0, weightedSum = 0;
        int pairs = 0;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const auto n = datacenterread::parseGroupedDecimal(texts[i]);
            // Unreadable text is left out of the count as well: 4, x and 8 average to 6.
            if (!n) continue;
            numbers.push_back(*n);
            // A value without a readable weight stays out of both sums. Values 10 and 20 with
            // weights 1 and 3 give 70 / 4 = 17.5.
            if (weights[i]) {
                ++pairs;
                weightSum += *weights[i];
                weightedSum += *weights[i] * *n;
            }
        }
        if (numbers.isEmpty()) return std::nullopt;
        double sum = 0;
        for (double n : numbers) sum += n;
        // A code not named in this chain is summed.
        double figure;
        if (code == "AVERAGE" || code == "AVG") figure = sum / numbers.size();
        else if (code == "MIN") figure = *std::min_element(numbers.begin(), numbers.end());
        else if (code == "MAX") figure = *std::max_element(numbers.begin(), numbers.end());
        else if (code == "WEIGHTED_AVERAGE") {
            if (!hasWeightField || pairs == 0 || weightSum == 0) return kept;
            figure = weightedSum / weightSum;
        } else figure = sum;
        // Sums of very large numbers can overflow to infinity; the current value stays then.
        if (!std::isfinite(figure)) return kept;
        return periodrecompute::formatAggregate(field.decimalScale(), figure);
    }

    // Resolves references depth first and stores each result in numbers, so a formula used by
    // several others is computed once. With C = 4, B = C+1 and A = B*2, asking for A computes B as
    // 5, then A as 10.
    static std::optional<double> evaluateLocalFormula(const QString &key, const QHash<QString, DataCenterField> &byKey,
                                                      QHash<QString, double> &numbers, QSet<QString> &evaluating)
    {
        if (numbers.contains(key)) return numbers.value(key);
        // If A uses B and B uses A, the second visit to A lands here and the whole chain gives no
        // result. Keys of failed formulas stay in the set, so another reference to them fails here
        // as well.
        if (evaluating.contains(key)) return std::nullopt; // 公式循环引用
        evaluating.insert(key);
        const auto it = byKey.constFind(key);
        // A plain field gets this far only when it has no numeric figure, since the others were
        // found in numbers.
        if (it == byKey.constEnd() || it->type() != "FORMULA") return std::nullopt; // 公式缺少可计算字段
        try {
            QHash<QString, double> resolved;
            for (const QString &ref : SheetFormulaEngine::references(it->formula())) {
                const auto v = evaluateLocalFormula(ref, byKey, numbers, evaluating);
                if (!v) return std::nullopt;
                resolved.insert(ref, *v);
            }
            const double result = SheetFormulaEngine::evaluate(it->formula(), resolved);
            evaluating.remove(key);
            numbers.insert(key, result);
            return result;
        } catch (const SheetFormulaException &) {
            // A formula that cannot be parsed or evaluated, for example one dividing by zero, also
            // fails the formulas that refer to it; their cells keep the current value.
            return std::nullopt;
        }
    }
};

} // namespace tavik::testsupport
