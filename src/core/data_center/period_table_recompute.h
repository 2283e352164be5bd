#pragma once

#include "core/data_center/data_center_records.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavik {

namespace periodrecompute {

// The placeholder of a figure that only the backend can compute.
QString pendingValue();
// A plain aggregate: the scale kept within 0..8, trailing zeros and a trailing "." removed, "-0"
// written "0".
QString formatAggregate(qint64 decimalScale, double value);
// A formula result: the scale kept within 0..6, trailing zeros kept.
QString formatFormulaResult(qint64 decimalScale, double value);

} // namespace periodrecompute

// Recomputes the figures of the period summary tree from the master sheet's raw rows on the
// device: selection of each period row's raw rows, completeness of the required fields, the
// aggregates of the plain fields and the formula fields. Keys, labels, types, targets, parents,
// depths and target texts stay as given.
//
// The raw rows are read and grouped once; the index lives across calls, so after an edit of cells
// only the period rows that hold an edited raw row are computed again (when the table passed in is
// the one this object returned last).
class PeriodTableRecompute {
public:
    PeriodTableRecompute();
    ~PeriodTableRecompute();
    PeriodTableRecompute(const PeriodTableRecompute &) = delete;
    PeriodTableRecompute &operator=(const PeriodTableRecompute &) = delete;

    // None for none; otherwise the table with new figures.
    std::optional<DataCenterPeriodTable> refresh(const std::optional<DataCenterPeriodTable> &table,
                                                 const DataCenterSheet &sheet);

    // Drops the index; the next refresh reads everything again.
    void reset();

    // The cells of one period row over every raw row of the sheet (dates not looked at): each
    // plain field by its aggregation, each formula evaluated. A figure only the backend can give
    // is the pending placeholder; a field without a figure has no cell.
    static QList<DataCenterPeriodCell> summarize(const DataCenterSheet &sheet);

private:
    struct Index;
    std::unique_ptr<Index> d;
};

} // namespace tavik
