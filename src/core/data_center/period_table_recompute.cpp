/*
 * Recomputes the figures of a period table (completeness, aggregates, formulas) from the raw rows
 * of a sheet. refresh() keeps an Index between calls: planFields() prepares the fields, readRows()
 * parses the cells in range, and planMembers() puts period rows with the same raw rows into one
 * group. computeGroup() then works out the plain figures of a group, and finish() adds the
 * formulas and what the period row keeps. When the caller passes back the table last returned,
 * just the groups touched by edits are computed again. Shared QList buffers serve as identity, so
 * the Index holds on to its copies.
 */
#include "core/data_center/period_table_recompute.h"

#include "core/data_center/data_center_reading.h"
#include "core/data_center/sheet_formula_engine.h"
#include "core/time/iso_time.h"

#include <QDate>
#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace tavik {

namespace periodrecompute {

// Stands in for a figure that cannot be computed here when the period row has no cell to keep. The
// leading '#' matters: readRow() takes a text that starts with it as no value.
QString pendingValue()
{
    return QStringLiteral("#待同步计算");
}

QString formatAggregate(qint64 decimalScale, double value)
{
    QString text = QString::number(value, 'f', int(std::clamp<qint64>(decimalScale, 0, 8)));
    // Zeros are cut only behind a decimal point; without this test "100" at scale 0 would shrink
    // to "1".
    if (text.contains(u'.')) {
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u'0') --end;
        if (end > 0 && text[end - 1] == u'.') --end;
        text.truncate(end);
    }
    // A small negative can round to zero and keep its sign: -0.001 at scale 2 prints "-0.00", is
    // cut to "-0" and ends as "0".
    if (text == QLatin1String("-0")) return QStringLiteral("0");
    return text;
}

// Unlike formatAggregate(), keeps trailing zeros, so 12.5 at scale 2 stays "12.50", and the scale
// is held to 0..6.
QString formatFormulaResult(qint64 decimalScale, double value)
{
    return QString::number(value, 'f', int(std::clamp<qint64>(decimalScale, 0, 6)));
}

} // namespace periodrecompute

namespace {

using namespace datacenterread;

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

enum class Aggregation { Last, Count, Distinct, Single, Average, Min, Max, Sum, Weighted };

// The order of the tests is the rule: the codes that work on text come first, so they apply to
// fields of every type.
Aggregation aggregationOf(const DataCenterField &field)
{
    const QString code = field.aggregationType().toUpper();
    if (code == QLatin1String("LATEST") || code == QLatin1String("LAST")) return Aggregation::Last;
    if (code == QLatin1String("COUNT")) return Aggregation::Count;
    if (code == QLatin1String("DISTINCT_COUNT")) return Aggregation::Distinct;
    if (code == QLatin1String("NONE")) return Aggregation::Single;
    // From here on the codes need numbers; a field of another type falls back to its last value
    // whatever its code.
    if (field.type() != QLatin1String("NUMBER")) return Aggregation::Last;
    if (code == QLatin1String("AVERAGE") || code == QLatin1String("AVG")) return Aggregation::Average;
    if (code == QLatin1String("MIN")) return Aggregation::Min;
    if (code == QLatin1String("MAX")) return Aggregation::Max;
    if (code == QLatin1String("WEIGHTED_AVERAGE")) return Aggregation::Weighted;
    // A number field with an empty or unknown code is summed.
    return Aggregation::Sum;
}

// A formula text, compiled once.
struct FormulaEntry {
    CompiledSheetFormula compiled;
    bool referencesFailed = false;
    QStringList references;
    // An identifier with -1 is passed to the formula without a value.
    std::vector<int> identifierToReference; // per compiled identifier: index into references, or -1
};

// What the passes need of one field, worked out once by planFields() so that the loops over rows
// work with indexes instead of looking up ids and keys.
struct FieldPlan {
    qint64 id = 0;
    QString name;
    bool formula = false;
    bool required = false;
    Aggregation aggregation = Aggregation::Last;
    int weightField = -1;
    qint64 scale = 2;
    // Formulas refer to keys, not fields; fields with the same key share the slot and so the
    // number in it.
    int keySlot = -1;
    int idOwner = 0; // first field of the same id: fields sharing an id share one value
    std::shared_ptr<const FormulaEntry> entry;
    std::vector<int> referenceSlots;
};

// Running figures of one field over the rows of one group. `count` takes in every value present,
// `numbers` only those that read as decimals, and `pairs` only numbers whose weight is a number
// too.
struct Accumulator {
    int count = 0;
    int lastPosition = -1;
    int numbers = 0;
    double sum = 0;
    double min = 0;
    double max = 0;
    int pairs = 0;
    double weightSum = 0;
    double weightedSum = 0;
};

// The figures of one set of raw rows: completeness and the plain aggregates. A figure that only
// the backend can give (fallback) takes the period row's current value.
struct PlainFigure {
    std::optional<QString> text;
    std::optional<double> number;
    bool fallback = false;
};

// The result of computeGroup(). It depends on the raw rows alone, apart from the two cached
// members at the end, which belong to a period row.
struct GroupFigures {
    qint64 expected = 0;
    qint64 submitted = 0;
    // Stays 100 when the sheet has no required field, with nothing expected.
    qint64 percent = 100;
    QStringList missing;
    std::vector<PlainFigure> plain; // per plain field, in field order
    // The cells last computed for a period row of the group, and that row's current cells: the
    // result depends on nothing else, so a row with equal current cells takes them as they are.
    std::optional<QList<DataCenterPeriodCell>> lastCurrent;
    QList<DataCenterPeriodCell> lastCells;
};

} // namespace

// The state kept between refreshes. A "position" numbers the raw rows in range from 0 without
// gaps; cellRef and numbers are flat tables indexed by position * fieldCount() + field, so they
// must be laid out anew whenever the fields or the rows in range change.
struct PeriodTableRecompute::Index {
    // What the index was built from.
    QList<DataCenterField> fields;
    // Holding the old list also keeps its cell buffers allocated, so a buffer address seen again
    // in sameCells() really is the same data and not a reused block.
    QList<DataCenterRow> rows;
    QString rangeStart;
    QString rangeEnd;
    std::optional<qint64> orgUnitId;
    bool built = false;
    // The table last returned; refresh() compares row buffers with it to tell whether the caller
    // continues from that result.
    std::optional<DataCenterPeriodTable> output;

    // Fields.
    std::vector<FieldPlan> plans;
    std::vector<int> requiredFields;
    std::vector<int> plainFields;
    std::vector<int> formulaFields;
    QHash<qint64, QList<int>> fieldsById;
    QHash<QString, int> keySlots;
    std::vector<int> lastFieldOfKey; // per key slot, -1 when no field has the key
    QHash<QString, std::shared_ptr<const FormulaEntry>> formulaCache;

    // Raw rows of the range, in sheet order: position -> sheet row; readings per (position, field).
    std::vector<int> rangeRows;
    // The inverse of rangeRows: sheet row -> position, -1 for a row outside the range or of
    // another unit.
    std::vector<int> positionOfRow;
    std::vector<qint32> cellRef; // the first cell of the field holding a value, -1 for none
    std::vector<double> numbers;  // its decimal reading, NaN for none
    QList<int> all;
    QHash<QString, QList<int>> byDay;
    QHash<QPair<QString, QString>, QList<int>> byDayShift;
    QHash<qint64, QList<int>> byUnit;
    QList<int> withoutUnit;
    QHash<qint64, QList<int>> byId;
    std::vector<std::pair<qint64, int>> byDate; // (julian day, position), sorted

    // Period rows with the same raw rows (all team rows of one unit, say) form one group, whose
    // figures are computed once; the groups that hold each position.
    std::vector<QList<int>> groupMembers;
    std::vector<int> groupOf;         // per period row
    std::vector<int> groupUse;        // period rows per group
    std::vector<std::vector<int>> holders; // per position: the groups that hold it
    int allGroup = -1;

    // Scratch of one period row.
    std::vector<Accumulator> acc;
    std::vector<const DataCenterPeriodCell *> current;
    std::vector<std::optional<QString>> values;
    std::vector<char> hasNumber;
    std::vector<double> number;
    std::vector<char> failed;
    std::vector<char> visiting;
    // The slots marked in `visiting` during one formula, so finish() can clear just those instead
    // of the whole vector.
    std::vector<int> visited;

    int fieldCount() const { return int(plans.size()); }

    void planFields(const QList<DataCenterField> &sheetFields);
    int slotOf(const QString &key);
    std::shared_ptr<const FormulaEntry> formulaEntry(const QString &text);
    void readRows(const DataCenterPeriodTable &table, const QList<DataCenterRow> &sheetRows);
    void readRow(int position);
    void group();
    void planMembers(const DataCenterPeriodTable &table);
    QList<int> membersOf(const DataCenterPeriodRow &row) const;
    bool boundedByParent(const DataCenterPeriodRow &row, const QList<int> &own) const;
    std::vector<QList<int>> resolveMembers(const QList<DataCenterPeriodRow> &periodRows) const;
    void computeGroup(const QList<int> &positions, GroupFigures &out);
    QList<DataCenterPeriodCell> finish(const DataCenterPeriodRow &row, const GroupFigures &figures);
    QList<DataCenterPeriodRow> computeRows(const QList<DataCenterPeriodRow> &periodRows, const std::vector<char> *dirty);
    QString cellText(int position, int field) const;
    bool evaluateKey(int slot, double &out);
};

namespace {

// Compares buffers, not contents. Equal cells in another buffer count as edited, which costs a
// second reading but gives the same figures.
bool sameCells(const DataCenterRow &a, const DataCenterRow &b)
{
    return a.cells().constData() == b.cells().constData() && a.cells().size() == b.cells().size();
}

// Covers the properties that group() and readRows() sort raw rows by. If one of them changes, the
// row may belong to other period rows, so reading its cells again is not enough.
bool sameGrouping(const DataCenterRow &a, const DataCenterRow &b)
{
    return a.id() == b.id() && a.businessDate() == b.businessDate() && a.shift() == b.shift()
           && a.orgUnitId() == b.orgUnitId();
}

// The buffer test is a shortcut for lists passed on unchanged; otherwise the elements decide.
template <typename T>
bool sameList(const QList<T> &a, const QList<T> &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

// Gives each key a number, in order of first use. A key that only a formula mentions gets a slot
// too, with no field behind it, and evaluateKey() then fails for it.
int PeriodTableRecompute::Index::slotOf(const QString &key)
{
    const auto it = keySlots.constFind(key);
    if (it != keySlots.constEnd()) return *it;
    const int slot = int(keySlots.size());
    keySlots.insert(key, slot);
    // Grows in step with keySlots, so a slot is always a valid index here.
    lastFieldOfKey.push_back(-1);
    return slot;
}

// Entries are found by formula text, and planFields() leaves the cache alone, so after a change of
// fields the formulas that stayed the same are not compiled again.
std::shared_ptr<const FormulaEntry> PeriodTableRecompute::Index::formulaEntry(const QString &text)
{
    const auto it = formulaCache.constFind(text);
    if (it != formulaCache.constEnd()) return *it;
    auto entry = std::make_shared<FormulaEntry>();
    entry->compiled = SheetFormulaEngine::compile(text);
    try {
        entry->references = SheetFormulaEngine::references(text);
    } catch (const SheetFormulaException &) {
        // The failure is cached with the entry; evaluateKey() checks the flag and turns the
        // formula down without evaluating it.
        entry->referencesFailed = true;
    }
    for (const QString &id : entry->compiled.identifiers())
        entry->identifierToReference.push_back(int(entry->references.indexOf(id)));
    formulaCache.insert(text, entry);
    return entry;
}

// Must run before readRows(), which sizes its tables by the number of fields. Also sizes the
// scratch vectors, so it has to run again whenever the field list changes.
void PeriodTableRecompute::Index::planFields(const QList<DataCenterField> &sheetFields)
{
    fields = sheetFields;
    plans.assign(size_t(sheetFields.size()), FieldPlan());
    requiredFields.clear();
    plainFields.clear();
    formulaFields.clear();
    fieldsById.clear();
    keySlots.clear();
    lastFieldOfKey.clear();
    for (int f = 0; f < sheetFields.size(); ++f) {
        const DataCenterField &field = sheetFields[f];
        FieldPlan &p = plans[size_t(f)];
        p.id = field.id();
        p.name = field.name();
        p.formula = field.isFormula();
        // A required formula does not count towards completeness, since nobody enters it.
        p.required = field.required() && !p.formula;
        p.aggregation = aggregationOf(field);
        p.scale = field.decimalScale();
        p.keySlot = slotOf(field.key());
        // Overwritten on each pass, so the last field with a key decides which formula stands
        // behind it.
        lastFieldOfKey[size_t(p.keySlot)] = f;
        QList<int> &sameId = fieldsById[field.id()];
        p.idOwner = sameId.isEmpty() ? f : sameId.first();
        sameId.push_back(f);
        if (p.required) requiredFields.push_back(f);
        (p.formula ? formulaFields : plainFields).push_back(f);
    }
    // A second pass, because a weight field or a referenced key may belong to a field further down
    // the list.
    for (int f = 0; f < sheetFields.size(); ++f) {
        FieldPlan &p = plans[size_t(f)];
        if (p.aggregation == Aggregation::Weighted) {
            const std::optional<qint64> weightId = sheetFields[f].aggregationWeightFieldId();
            const auto it = weightId ? fieldsById.constFind(*weightId) : fieldsById.constEnd();
            if (it != fieldsById.constEnd()) p.weightField = it->first();
        }
        if (p.formula) {
            p.entry = formulaEntry(sheetFields[f].formula());
            for (const QString &ref : p.entry->references) p.referenceSlots.push_back(slotOf(ref));
        }
    }
    // Taken only now: slotOf() may have added slots for referenced keys in the loop above, and the
    // vectors below must cover them.
    const size_t slotCount = size_t(keySlots.size());
    acc.assign(size_t(plans.size()), Accumulator());
    current.assign(plans.size(), nullptr);
    values.assign(plans.size(), std::nullopt);
    hasNumber.assign(slotCount, 0);
    number.assign(slotCount, 0);
    failed.assign(slotCount, 0);
    visiting.assign(slotCount, 0);
}

// Fills the table entries of one position from its sheet row. refresh() also calls it alone for an
// edited row, so it first wipes what an earlier reading left there.
void PeriodTableRecompute::Index::readRow(int position)
{
    const int fieldTotal = fieldCount();
    const size_t base = size_t(position) * size_t(fieldTotal);
    // -2 means "no cell seen yet" and lives only inside this method; the last loop turns what is
    // left of it into -1.
    std::fill(cellRef.begin() + qsizetype(base), cellRef.begin() + qsizetype(base + size_t(fieldTotal)), -2);
    std::fill(numbers.begin() + qsizetype(base), numbers.begin() + qsizetype(base + size_t(fieldTotal)), kNoNumber);
    const QList<DataCenterCell> &cells = rows[rangeRows[size_t(position)]].cells();
    for (int c = 0; c < cells.size(); ++c) {
        const auto it = fieldsById.constFind(cells[c].fieldId());
        if (it == fieldsById.constEnd()) continue;
        for (int f : *it) {
            qint32 &ref = cellRef[base + size_t(f)];
            // The first cell of a field decides, even an empty one: after an empty cell, a second
            // cell with "5" for the same field is ignored.
            if (ref != -2) continue;
            const QString text = cells[c].value().trimmed();
            // Blank texts and those starting with '#' count as no value, for completeness as well
            // as for the aggregates.
            if (text.isEmpty() || text.startsWith(u'#')) {
                ref = -1;
            } else {
                ref = c;
                if (const std::optional<double> n = parseGroupedDecimal(text)) numbers[base + size_t(f)] = *n;
            }
        }
    }
    for (size_t i = base; i < base + size_t(fieldTotal); ++i) {
        if (cellRef[i] == -2) cellRef[i] = -1;
    }
}

// Takes the rows whose date lies in the table's range, both ends included, and, if the table names
// a unit, only the rows of that unit. If either end cannot be read as a date, no row is taken.
void PeriodTableRecompute::Index::readRows(const DataCenterPeriodTable &table, const QList<DataCenterRow> &sheetRows)
{
    rows = sheetRows;
    rangeStart = table.rangeStart();
    rangeEnd = table.rangeEnd();
    orgUnitId = table.orgUnitId();
    rangeRows.clear();
    positionOfRow.assign(size_t(sheetRows.size()), -1);
    byDate.clear();
    const std::optional<QDate> start = parseBusinessDate(rangeStart);
    const std::optional<QDate> end = parseBusinessDate(rangeEnd);
    if (start && end) {
        for (int r = 0; r < sheetRows.size(); ++r) {
            const DataCenterRow &row = sheetRows[r];
            const std::optional<QDate> date = parseBusinessDate(row.businessDate());
            if (!date || *date < *start || *date > *end) continue;
            if (orgUnitId && row.orgUnitId() != orgUnitId) continue;
            positionOfRow[size_t(r)] = int(rangeRows.size());
            // rangeRows has not grown yet, so its size is the position this row is about to get.
            byDate.emplace_back(date->toJulianDay(), int(rangeRows.size()));
            rangeRows.push_back(r);
        }
    }
    const size_t entries = rangeRows.size() * size_t(fieldCount());
    cellRef.assign(entries, -1);
    numbers.assign(entries, kNoNumber);
    for (int p = 0; p < int(rangeRows.size()); ++p) readRow(p);
    group();
}

void PeriodTableRecompute::Index::group()
{
    all.clear();
    byDay.clear();
    byDayShift.clear();
    byUnit.clear();
    withoutUnit.clear();
    byId.clear();
    // Positions are appended in rising order, so every list built here is sorted. The set
    // intersection in resolveMembers() relies on that.
    for (int p = 0; p < int(rangeRows.size()); ++p) {
        const DataCenterRow &row = rows[rangeRows[size_t(p)]];
        all.push_back(p);
        byDay[row.businessDate()].push_back(p);
        byDayShift[qMakePair(row.businessDate(), row.shift())].push_back(p);
        if (row.orgUnitId()) byUnit[*row.orgUnitId()].push_back(p);
        else withoutUnit.push_back(p);
        byId[row.id()].push_back(p);
    }
    // Sheet rows need not be in date order; the binary searches in membersOf() need this list to
    // be.
    std::sort(byDate.begin(), byDate.end());
}

// Finds the raw rows of a period row by its type alone, without regard to its parent. Lists
// returned from the index share its buffer, which later marks rows of one group; a month or week
// gets a list of its own.
QList<int> PeriodTableRecompute::Index::membersOf(const DataCenterPeriodRow &row) const
{
    const QString &type = row.rowType();
    if (type == QLatin1String("TEAM")) {
        if (!row.targetOrgUnitId()) return withoutUnit;
        return byUnit.value(*row.targetOrgUnitId());
    }
    if (type == QLatin1String("SHIFT")) return byDayShift.value(qMakePair(row.targetDate(), row.targetShift()));
    if (type == QLatin1String("RAW")) {
        // The raw row's id follows the last colon of the key: a key ending in ":42" gives 42.
        // Without a colon the whole key is read as the id.
        const qsizetype colon = row.key().lastIndexOf(u':');
        const std::optional<qint64> id = parseDecimalInteger(QStringView(row.key()).mid(colon + 1));
        return id ? byId.value(*id) : QList<int>();
    }
    const bool dated = type == QLatin1String("MONTH") || type == QLatin1String("WEEK") || type == QLatin1String("DAY");
    const std::optional<QDate> target = dated ? parseBusinessDate(row.targetDate()) : std::nullopt;
    // Types not named here, and months, weeks and days whose date cannot be read, cover all rows
    // in range.
    if (!target) return all;
    if (type == QLatin1String("DAY")) return byDay.value(formatDate(*target));
    const QDate monthEnd(target->year(), target->month(), target->daysInMonth());
    QDate from = *target, to = monthEnd;
    if (type == QLatin1String("MONTH")) {
        from = QDate(target->year(), target->month(), 1);
    } else {
        // A week runs from its target date to Sunday but never past the month: from Wednesday
        // 2026-04-29 Sunday is 3 May, so it ends on 30 April.
        const QDate weekEnd = target->addDays(7 - target->dayOfWeek());
        if (weekEnd < to) to = weekEnd;
    }
    // No position is below 0, so -1 sorts ahead of all entries of its day: `lo` is the first entry
    // of `from`, and `hi` the first after `to`.
    const auto lo = std::lower_bound(byDate.begin(), byDate.end(), std::make_pair(from.toJulianDay(), -1));
    const auto hi = std::lower_bound(byDate.begin(), byDate.end(), std::make_pair(to.toJulianDay() + 1, -1));
    QList<int> out;
    out.reserve(hi - lo);
    for (auto it = lo; it != hi; ++it) out.push_back(it->second);
    // The slice is in date order; sorting restores sheet order, which decides the "last" value and
    // is needed for intersecting.
    std::sort(out.begin(), out.end());
    return out;
}

// True for rows whose own list ignores the date: team rows and those covering everything in range.
// The test for emptiness is needed because empty lists can share a null buffer and would all look
// like `all`.
bool PeriodTableRecompute::Index::boundedByParent(const DataCenterPeriodRow &row, const QList<int> &own) const
{
    return row.rowType() == QLatin1String("TEAM")
           || (!all.isEmpty() && own.constData() == all.constData() && own.size() == all.size());
}

std::vector<QList<int>> PeriodTableRecompute::Index::resolveMembers(const QList<DataCenterPeriodRow> &periodRows) const
{
    // A row whose own rule does not look at the date (a team row, a summary) takes only the rows
    // of its parent, so a team row under a shift sums that shift's rows of its unit.
    const int count = int(periodRows.size());
    // Inserted from the back so that, when a key occurs twice, the first row with it is the
    // parent.
    QHash<QString, int> byKey;
    for (int i = count - 1; i >= 0; --i) byKey.insert(periodRows[i].key(), i);
    std::vector<QList<int>> own(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) own[size_t(i)] = membersOf(periodRows[i]);
    std::vector<QList<int>> out(static_cast<size_t>(count));
    std::vector<char> state(static_cast<size_t>(count), 0); // 0 open, 1 on the current chain, 2 resolved
    // Intersections of the same two lists share one result, so their rows form one group.
    QHash<QPair<QPair<const int *, qsizetype>, QPair<const int *, qsizetype>>, QList<int>> intersections;
    std::vector<int> chain;
    for (int start = 0; start < count; ++start) {
        if (state[size_t(start)] == 2) continue;
        chain.clear();
        int at = start;
        // Climbs from a row to its parents while each is still bounded by the next, stopping at a
        // row that stands on its own, has no known parent or whose parent is already resolved.
        while (true) {
            state[size_t(at)] = 1;
            chain.push_back(at);
            const DataCenterPeriodRow &row = periodRows[at];
            if (!boundedByParent(row, own[size_t(at)]) || row.parentKey().isEmpty()) break;
            const auto parent = byKey.constFind(row.parentKey());
            if (parent == byKey.constEnd() || state[size_t(*parent)] == 2) break;
            if (state[size_t(*parent)] == 1) {
                // A loop of parents: the rows on it keep their own rows.
                const auto loop = std::find(chain.begin(), chain.end(), *parent);
                for (auto it = loop; it != chain.end(); ++it) {
                    out[size_t(*it)] = own[size_t(*it)];
                    state[size_t(*it)] = 2;
                }
                // Rows that led into the loop stay on the chain and are resolved below against the
                // rows of the loop.
                chain.erase(loop, chain.end());
                break;
            }
            at = *parent;
        }
        // From the top of the chain down, since each row needs the final list of its parent: a
        // team with rows 1, 4, 7 under a shift with 4, 5, 7 gets 4, 7.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const int i = *it;
            const DataCenterPeriodRow &row = periodRows[i];
            const QList<int> &mine = own[size_t(i)];
            out[size_t(i)] = mine;
            state[size_t(i)] = 2;
            if (!boundedByParent(row, mine) || row.parentKey().isEmpty()) continue;
            const auto parent = byKey.constFind(row.parentKey());
            if (parent == byKey.constEnd() || *parent == i || state[size_t(*parent)] != 2) continue;
            const QList<int> &theirs = out[size_t(*parent)];
            // The addresses are good as keys because `own` and `out` hold these buffers until the
            // method returns.
            const auto identity = qMakePair(qMakePair(mine.constData(), mine.size()), qMakePair(theirs.constData(), theirs.size()));
            auto found = intersections.constFind(identity);
            if (found == intersections.constEnd()) {
                QList<int> both;
                std::set_intersection(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(both));
                found = intersections.insert(identity, both);
            }
            out[size_t(i)] = *found;
        }
    }
    return out;
}

// Depends on the rows read by readRows() and on the table's rows, so it runs again when either is
// replaced. Edits to cell values leave the groups as they are.
void PeriodTableRecompute::Index::planMembers(const DataCenterPeriodTable &table)
{
    const QList<DataCenterPeriodRow> &periodRows = table.rows();
    groupMembers.clear();
    groupUse.clear();
    groupOf.assign(size_t(periodRows.size()), -1);
    holders.assign(rangeRows.size(), std::vector<int>());
    allGroup = -1;
    const std::vector<QList<int>> members = resolveMembers(periodRows);
    // Lists taken from the same index entry share their data: that identifies a group.
    QHash<QPair<const int *, qsizetype>, int> groups;
    for (int i = 0; i < periodRows.size(); ++i) {
        const QList<int> &m = members[size_t(i)];
        const auto identity = qMakePair(m.constData(), m.size());
        auto it = groups.constFind(identity);
        if (it == groups.constEnd()) {
            it = groups.insert(identity, int(groupMembers.size()));
            groupMembers.push_back(m);
            groupUse.push_back(0);
        }
        groupOf[size_t(i)] = *it;
        ++groupUse[size_t(*it)];
    }
    for (int g = 0; g < int(groupMembers.size()); ++g) {
        const QList<int> &m = groupMembers[size_t(g)];
        // The group of all rows is kept out of `holders`, where it would add an entry to every
        // position; refresh() marks it separately.
        if (!all.isEmpty() && m.constData() == all.constData() && m.size() == all.size()) {
            allGroup = g;
            continue;
        }
        for (int p : m) holders[size_t(p)].push_back(g);
    }
}

// Only valid where cellRef is not negative; the callers check that or pass a position that had a
// value.
QString PeriodTableRecompute::Index::cellText(int position, int field) const
{
    const qint32 ref = cellRef[size_t(position) * size_t(fieldCount()) + size_t(field)];
    return rows[rangeRows[size_t(position)]].cells()[ref].value().trimmed();
}

// Gets the number behind a key: one already set by finish() or an earlier call, or else the result
// of the key's formula, after its references by recursion. Returns false if any part is absent,
// fails or leads back to a key still being evaluated. Results and failures are remembered until
// finish() starts the next period row.
bool PeriodTableRecompute::Index::evaluateKey(int slot, double &out)
{
    if (hasNumber[size_t(slot)]) {
        out = number[size_t(slot)];
        return true;
    }
    if (failed[size_t(slot)] || visiting[size_t(slot)]) return false;
    visiting[size_t(slot)] = 1;
    visited.push_back(slot);
    const int field = lastFieldOfKey[size_t(slot)];
    // A plain field without a number ends here too, so one empty input makes every formula that
    // refers to it fail.
    bool ok = field >= 0 && plans[size_t(field)].formula && !plans[size_t(field)].entry->referencesFailed;
    if (ok) {
        const FieldPlan &plan = plans[size_t(field)];
        const FormulaEntry &entry = *plan.entry;
        // Few references: a small buffer on the stack.
        std::vector<double> referenced(plan.referenceSlots.size());
        for (size_t i = 0; ok && i < plan.referenceSlots.size(); ++i) ok = evaluateKey(plan.referenceSlots[i], referenced[i]);
        if (ok) {
            std::vector<std::optional<double>> arguments(entry.identifierToReference.size());
            for (size_t i = 0; i < arguments.size(); ++i) {
                const int r = entry.identifierToReference[i];
                if (r >= 0) arguments[i] = referenced[size_t(r)];
            }
            try {
                out = entry.compiled.evaluate(arguments);
            } catch (const SheetFormulaException &) {
                ok = false;
            }
        }
    }
    // The `visiting` mark stays set on failure; `failed` already blocks the slot, and finish()
    // clears the mark through `visited`.
    if (!ok) {
        failed[size_t(slot)] = 1;
        return false;
    }
    hasNumber[size_t(slot)] = 1;
    // Stored unrounded: a formula built on this one works with the full result, though its cell
    // shows it at the field's scale.
    number[size_t(slot)] = out;
    visiting[size_t(slot)] = 0;
    return true;
}

// Works out the figures of one set of positions. Uses the shared `acc`, so it leaves nothing there
// for the next call, and expects `positions` in rising order for the last value.
void PeriodTableRecompute::Index::computeGroup(const QList<int> &positions, GroupFigures &out)
{
    const int fieldTotal = fieldCount();
    const qsizetype rowCount = positions.size();

    // Completeness of the required fields.
    out.expected = 0;
    out.submitted = 0;
    out.percent = 100;
    out.missing.clear();
    if (!requiredFields.empty()) {
        // A group without rows still expects one row's worth: with 3 required fields it shows 0 of
        // 3, 0 percent, and all of them missing.
        out.expected = qint64(std::max<qsizetype>(rowCount, 1)) * qint64(requiredFields.size());
        if (rowCount == 0) {
            for (int f : requiredFields) {
                if (!out.missing.contains(plans[size_t(f)].name)) out.missing.push_back(plans[size_t(f)].name);
            }
        }
        for (int p : positions) {
            const size_t base = size_t(p) * size_t(fieldTotal);
            for (int f : requiredFields) {
                if (cellRef[base + size_t(f)] >= 0) ++out.submitted;
                else if (!out.missing.contains(plans[size_t(f)].name)) out.missing.push_back(plans[size_t(f)].name);
            }
        }
        // Whole-number division rounds down, so 5 of 6 gives 83, and 100 appears only when nothing
        // is missing. `expected` cannot be 0 here.
        out.percent = std::clamp<qint64>(out.submitted * 100 / out.expected, 0, 100);
    }

    // One pass over the rows for every plain field.
    std::fill(acc.begin(), acc.end(), Accumulator());
    for (int p : positions) {
        const size_t base = size_t(p) * size_t(fieldTotal);
        for (int f : plainFields) {
            if (cellRef[base + size_t(f)] < 0) continue;
            Accumulator &a = acc[size_t(f)];
            // Counted before the number test, so a text that is no number still matters to the
            // last, count and single aggregations.
            ++a.count;
            a.lastPosition = p;
            const double n = numbers[base + size_t(f)];
            if (std::isnan(n)) continue;
            if (a.numbers == 0) {
                a.min = a.max = n;
            } else {
                if (n < a.min) a.min = n;
                if (n > a.max) a.max = n;
            }
            ++a.numbers;
            a.sum += n;
            const int w = plans[size_t(f)].weightField;
            // A row enters the weighted figure only with both numbers: values 10 and 20 with
            // weights 1 and 3 give 70 / 4 = 17.5.
            if (w >= 0 && cellRef[base + size_t(w)] >= 0 && !std::isnan(numbers[base + size_t(w)])) {
                const double weight = numbers[base + size_t(w)];
                ++a.pairs;
                a.weightSum += weight;
                a.weightedSum += weight * n;
            }
        }
    }

    out.plain.assign(plainFields.size(), PlainFigure());
    for (size_t k = 0; k < plainFields.size(); ++k) {
        const int f = plainFields[k];
        const FieldPlan &plan = plans[size_t(f)];
        const Accumulator &a = acc[size_t(f)];
        // Without any value the figure stays empty, and that is not a fallback: finish() gives the
        // field no value.
        if (a.count == 0) continue;
        PlainFigure &result = out.plain[k];
        std::optional<double> figure;
        switch (plan.aggregation) {
        case Aggregation::Last: result.text = cellText(a.lastPosition, f); break;
        case Aggregation::Count: result.text = QString::number(a.count); break;
        case Aggregation::Distinct: {
            QSet<QString> distinct;
            for (int p : positions) {
                if (cellRef[size_t(p) * size_t(fieldTotal) + size_t(f)] >= 0) distinct.insert(cellText(p, f));
            }
            result.text = QString::number(distinct.size());
            break;
        }
        case Aggregation::Single:
            // With two or more values no single one can stand for the group, so the figure stays
            // empty.
            if (a.count == 1) result.text = cellText(a.lastPosition, f);
            break;
        case Aggregation::Average:
            if (a.numbers > 0) figure = a.sum / a.numbers;
            break;
        case Aggregation::Min:
            if (a.numbers > 0) figure = a.min;
            break;
        case Aggregation::Max:
            if (a.numbers > 0) figure = a.max;
            break;
        case Aggregation::Sum:
            if (a.numbers > 0) figure = a.sum;
            break;
        case Aggregation::Weighted:
            if (a.numbers > 0) {
                // Without a usable weight the device cannot compute the figure.
                figure = a.pairs > 0 && a.weightSum != 0 ? a.weightedSum / a.weightSum
                                                          : std::numeric_limits<double>::infinity();
            }
            break;
        }
        if (figure) {
            if (std::isfinite(*figure)) result.text = periodrecompute::formatAggregate(plan.scale, *figure);
            else result.fallback = true;
        }
        // Read back from the text, so formulas use the rounded figure that is shown: an average of
        // 1/3 at scale 2 enters as 0.33.
        if (result.text) result.number = parseGroupedDecimal(*result.text);
    }
}

// Turns group figures into the cells of one period row, in field order. The row adds what the raw
// rows cannot give: values to keep where nothing can be computed, and its targets.
QList<DataCenterPeriodCell> PeriodTableRecompute::Index::finish(const DataCenterPeriodRow &row, const GroupFigures &figures)
{
    const int fieldTotal = fieldCount();

    // The row's current cells, by field.
    std::fill(current.begin(), current.end(), nullptr);
    for (const DataCenterPeriodCell &cell : row.cells()) {
        const auto it = fieldsById.constFind(cell.fieldId());
        if (it == fieldsById.constEnd()) continue;
        for (int f : *it) {
            // As with raw rows, the first cell of a field wins.
            if (!current[size_t(f)]) current[size_t(f)] = &cell;
        }
    }
    auto keptValue = [&](int f) {
        return current[size_t(f)] ? current[size_t(f)]->value() : periodrecompute::pendingValue();
    };

    std::fill(values.begin(), values.end(), std::nullopt);
    std::fill(hasNumber.begin(), hasNumber.end(), 0);
    std::fill(failed.begin(), failed.end(), 0);
    for (size_t k = 0; k < plainFields.size(); ++k) {
        const int f = plainFields[k];
        const FieldPlan &plan = plans[size_t(f)];
        const PlainFigure &figure = figures.plain[k];
        if (!figure.text && !figure.fallback) continue;
        QString text = figure.fallback ? keptValue(f) : *figure.text;
        const std::optional<double> n = figure.fallback ? parseGroupedDecimal(text) : figure.number;
        // Has to be complete before the formulas run, since evaluateKey() finds the plain figures
        // only through these slots.
        if (n) {
            hasNumber[size_t(plan.keySlot)] = 1;
            number[size_t(plan.keySlot)] = *n;
        }
        values[size_t(plan.idOwner)] = std::move(text);
    }

    // A formula that fails keeps the row's current value, or shows the pending text if the row has
    // no cell for it.
    for (int f : formulaFields) {
        const FieldPlan &plan = plans[size_t(f)];
        double result = 0;
        const bool ok = evaluateKey(plan.keySlot, result);
        // The marks belong to one formula; left in place, they would make the next one see a loop
        // where there is none.
        for (int slot : visited) visiting[size_t(slot)] = 0;
        visited.clear();
        values[size_t(plan.idOwner)] = ok ? periodrecompute::formatFormulaResult(plan.scale, result) : keptValue(f);
    }

    QList<DataCenterPeriodCell> cells;
    cells.reserve(fieldTotal);
    for (int f = 0; f < fieldTotal; ++f) {
        const FieldPlan &plan = plans[size_t(f)];
        const std::optional<QString> &value = values[size_t(plan.idOwner)];
        const DataCenterPeriodCell *cur = current[size_t(f)];
        // A field without a value keeps its cell, emptied, while the cell carries a target.
        if (!value && !(cur && cur->hasTarget())) continue;
        // The target, its percentage and its status are carried over unchanged. Without a current
        // cell `*value` is sure to be set, as the line above has skipped the other case.
        cells.push_back(cur ? DataCenterPeriodCell(plan.id, value.value_or(QString()), cur->targetValue(),
                                                   cur->targetCompletionPercent(), cur->targetStatus())
                            : DataCenterPeriodCell(plan.id, *value, QString(), std::nullopt, QString()));
    }
    return cells;
}

// With `dirty`, copies the rows and replaces those of the marked groups; without it, computes
// every row. Needs planMembers() to have run for these very rows, as groupOf goes by row index.
QList<DataCenterPeriodRow> PeriodTableRecompute::Index::computeRows(const QList<DataCenterPeriodRow> &periodRows,
                                                                    const std::vector<char> *dirty)
{
    QList<DataCenterPeriodRow> out = dirty ? periodRows : QList<DataCenterPeriodRow>();
    if (!dirty) out.reserve(periodRows.size());
    // Figures of groups that several period rows share are kept until the pass ends.
    QHash<int, GroupFigures> shared;
    GroupFigures single;
    for (int i = 0; i < periodRows.size(); ++i) {
        const int g = groupOf[size_t(i)];
        if (dirty && !(*dirty)[size_t(g)]) continue;
        GroupFigures *figures = &single;
        if (groupUse[size_t(g)] > 1) {
            auto it = shared.find(g);
            if (it == shared.end()) {
                it = shared.insert(g, GroupFigures());
                computeGroup(groupMembers[size_t(g)], *it);
            }
            // Used only within this round: a later insert may rehash `shared` and move its
            // entries.
            figures = &*it;
        } else {
            computeGroup(groupMembers[size_t(g)], single);
        }
        const DataCenterPeriodRow &source = periodRows[i];
        QList<DataCenterPeriodCell> cells;
        if (figures->lastCurrent && *figures->lastCurrent == source.cells()) {
            cells = figures->lastCells;
        } else {
            cells = finish(source, *figures);
            // `single` serves one group after another, so cells cached in it would be taken for
            // those of a different group.
            if (figures != &single) {
                figures->lastCurrent = source.cells();
                figures->lastCells = cells;
            }
        }
        DataCenterPeriodRow row = source.withFigures(figures->expected, figures->submitted, figures->percent,
                                                     figures->missing, std::move(cells));
        if (dirty) out[i] = std::move(row);
        else out.push_back(std::move(row));
    }
    return out;
}

PeriodTableRecompute::PeriodTableRecompute() : d(std::make_unique<Index>()) {}
PeriodTableRecompute::~PeriodTableRecompute() = default;

// Drops the formula cache and the last output as well, so the next refresh() reads and computes
// everything.
void PeriodTableRecompute::reset()
{
    d = std::make_unique<Index>();
}

// Aggregates the whole sheet as one group, whatever the dates or units of its rows. Works on an
// Index of its own and leaves the state of refresh() untouched.
QList<DataCenterPeriodCell> PeriodTableRecompute::summarize(const DataCenterSheet &sheet)
{
    Index x;
    x.planFields(sheet.fields());
    x.rows = sheet.rows();
    const int rowCount = int(x.rows.size());
    x.positionOfRow.resize(size_t(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        // No row is filtered out, so positions and sheet rows are the same numbers.
        x.positionOfRow[size_t(r)] = r;
        x.rangeRows.push_back(r);
    }
    const size_t entries = size_t(rowCount) * size_t(x.fieldCount());
    x.cellRef.assign(entries, -1);
    x.numbers.assign(entries, kNoNumber);
    for (int p = 0; p < rowCount; ++p) x.readRow(p);
    // Fills `all`, which the next call needs.
    x.group();
    GroupFigures figures;
    x.computeGroup(x.all, figures);
    // The period row is made from an empty object and brings no values to keep, so what cannot be
    // computed shows the pending text.
    return x.finish(DataCenterPeriodRow::fromJson(Json::object()), figures);
}

// Does as little as the changes allow: reads everything if fields, range, unit or row grouping
// changed, otherwise only the edited rows. Returns nothing without a table, and the kept state
// then stays as it was.
std::optional<DataCenterPeriodTable> PeriodTableRecompute::refresh(const std::optional<DataCenterPeriodTable> &table,
                                                                   const DataCenterSheet &sheet)
{
    if (!table) return std::nullopt;
    Index &x = *d;
    const QList<DataCenterRow> &sheetRows = sheet.rows();

    bool readAll = !x.built || !sameList(x.fields, sheet.fields()) || x.rangeStart != table->rangeStart()
                   || x.rangeEnd != table->rangeEnd() || x.orgUnitId != table->orgUnitId()
                   || x.rows.size() != sheetRows.size();
    std::vector<int> editedRows;
    // The same list buffer means no row was edited, and the comparison row by row is skipped.
    if (!readAll && x.rows.constData() != sheetRows.constData()) {
        for (int r = 0; r < sheetRows.size(); ++r) {
            const DataCenterRow &before = x.rows[r];
            const DataCenterRow &after = sheetRows[r];
            if (!sameGrouping(before, after)) {
                readAll = true;
                break;
            }
            if (!sameCells(before, after)) editedRows.push_back(r);
        }
    }

    // True when the table has the very rows returned last time. A table from elsewhere may hold
    // other rows or values, so its groups are planned anew and all its rows computed.
    const bool continuing = x.output && table->rows().constData() == x.output->rows().constData()
                            && table->rows().size() == x.output->rows().size();
    if (readAll) {
        // The fields come first, as readRows() lays out its tables by them; if they are unchanged,
        // the plans stay.
        if (!x.built || !sameList(x.fields, sheet.fields())) x.planFields(sheet.fields());
        x.readRows(*table, sheetRows);
        x.planMembers(*table);
        x.built = true;
    } else {
        // Replaced before the loop because readRow() takes the cells from `rows`.
        x.rows = sheetRows;
        for (int r : editedRows) {
            const int p = x.positionOfRow[size_t(r)];
            if (p >= 0) x.readRow(p);
        }
        if (!continuing) x.planMembers(*table);
    }

    const QList<DataCenterPeriodRow> &periodRows = table->rows();
    QList<DataCenterPeriodRow> out;
    if (continuing && !readAll) {
        // Only the groups that hold an edited raw row change.
        std::vector<char> dirty(x.groupMembers.size(), 0);
        bool anyInRange = false;
        for (int r : editedRows) {
            const int p = x.positionOfRow[size_t(r)];
            if (p < 0) continue;
            anyInRange = true;
            for (int g : x.holders[size_t(p)]) dirty[size_t(g)] = 1;
        }
        // `holders` leaves this group out, yet any edit in range changes it.
        if (anyInRange && x.allGroup >= 0) dirty[size_t(x.allGroup)] = 1;
        // Edits outside the range touch no figure, so the rows are handed back as they came.
        out = anyInRange ? x.computeRows(periodRows, &dirty) : periodRows;
    } else {
        out = x.computeRows(periodRows, nullptr);
    }
    // Kept so that the next call can recognise its own result; the caller should pass on the
    // returned table to get the short path.
    x.output = table->copyWith(std::move(out));
    return x.output;
}

} // namespace tavik
