#pragma once

#include "core/data_center/data_center_records.h"
#include "core/offline/sync_queue_entry.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavik {

// Offline edits of the master sheet. They are kept only as rows of the sync queue: a workspace
// read from the backend or the cache gets the edits still waiting there laid over it, so an
// edit costs one queue row and never a copy of the sheet.
namespace datacenteredits {

// What a row made offline takes from the workspace it is shown in.
struct NewRowContext {
    QString businessDate; // the selection's date and shift: the row shows in that workspace
    QString shift;
    QString orgUnitName;
    QString createdByName;
};

// The rows with one cell set: the row whose key is `rowKey` (by `rowId` when the key is empty)
// gets `value` at `version`. A cell newer than `version` is left as it is. A new cell takes
// `newCellId`.
QList<DataCenterRow> withCell(QList<DataCenterRow> rows, const QString &rowKey, qint64 rowId, qint64 fieldId,
                              const QString &value, qint64 version, qint64 newCellId);

// The rows with a local cell taken back: when the row's cell of `fieldId` is still `patched`,
// it becomes `previous` again, or goes when there was none.
QList<DataCenterRow> withCellRestored(QList<DataCenterRow> rows, const QString &rowKey, qint64 rowId,
                                      const DataCenterCell &patched, const std::optional<DataCenterCell> &previous);

// The local row of a row made offline ("ROW-<micros>" key, id the negative micros).
DataCenterRow newRow(const QString &rowKey, qint64 micros, qint64 displayOrder, const NewRowContext &context);

// The sheet with the queued cell edits and new rows of table `tableId` applied in queue order,
// or none when no queued row concerns it. Rows that failed for good are left out: the backend
// keeps its value.
std::optional<DataCenterSheet> applyQueued(const DataCenterSheet &sheet, qint64 tableId,
                                           const QList<SyncQueueEntry> &queued, const NewRowContext &context);

// Whether the sheet of table `tableId` holds a cell edit (a queue-row shaped write of its
// "cells" path): the cell is there at the edit's version or later.
bool holdsCellEdit(const DataCenterSheet &sheet, qint64 tableId, const SyncQueueEntry &edit);

} // namespace datacenteredits

} // namespace tavik
