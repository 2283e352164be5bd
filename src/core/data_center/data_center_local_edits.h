#pragma once

#include "core/data_center/data_center_records.h"
#include "core/offline/sync_queue_entry.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavik {

// Edits of the master sheet. They are kept only as rows of the sync queue, and a while after the
// backend took them as the client's kept writes: a workspace read from the backend or the cache
// gets them laid over it, so an edit costs one row and never a copy of the sheet.
namespace datacenteredits {

// What a row made offline takes from the workspace it is shown in.
struct NewRowContext {
    QString businessDate; // the selection's date and shift: the row shows in that workspace
    QString shift;
    QString orgUnitName;
    QString createdByName;
};

// The rows with one cell set: the row whose key is `rowKey` (by `rowId` when the key is empty)
// gets `value` at `version`. A cell newer than `version` is left as it is, and with
// `overSameVersion` false one at `version` too. A new cell takes `newCellId`. `changed`, when
// given, is set when a row changed.
QList<DataCenterRow> withCell(QList<DataCenterRow> rows, const QString &rowKey, qint64 rowId, qint64 fieldId,
                              const QString &value, qint64 version, qint64 newCellId, bool overSameVersion = true,
                              bool *changed = nullptr);

// The rows with a local cell taken back: when the row's cell of `fieldId` is still `patched`,
// it becomes `previous` again, or goes when there was none.
QList<DataCenterRow> withCellRestored(QList<DataCenterRow> rows, const QString &rowKey, qint64 rowId,
                                      const DataCenterCell &patched, const std::optional<DataCenterCell> &previous);

// The local row of a row made offline ("ROW-<micros>" key, id the negative micros).
DataCenterRow newRow(const QString &rowKey, qint64 micros, qint64 displayOrder, const NewRowContext &context);

// The sheet with the cell edits and new rows of table `tableId` applied in list order, or none
// when none concerns it. Rows that failed for good are left out: the backend keeps its value. A
// sent one (status "SENT") changes only a cell older than it: a sheet that holds it keeps the
// backend's own text.
std::optional<DataCenterSheet> applyQueued(const DataCenterSheet &sheet, qint64 tableId,
                                           const QList<SyncQueueEntry> &queued, const NewRowContext &context);

} // namespace datacenteredits

} // namespace tavik
