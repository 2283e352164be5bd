/*
 * Replays queued sheet writes over the rows of a sheet in memory, so that edits not yet taken by
 * the backend still show. applyQueued drives the work: it matches each entry's path and body, has
 * newRow build rows made offline and passes cell edits to withCell, which settles by version
 * whether the edit or the present cell stands. withCellRestored goes the other way and takes one
 * such cell back. Nothing is kept between calls, and the row lists are taken by value, so a
 * caller's sheet is left as it was.
 */
#include "core/data_center/data_center_local_edits.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace tavik::datacenteredits {

namespace {

const QString kFailed = QStringLiteral("FAILED");
const QString kSent = QStringLiteral("SENT");

// "/api/v1/smart-tables/<table>/sheets/<sheet>/cells" or ".../rows".
const QRegularExpression &sheetWritePattern()
{
    // The captures are the table id, the sheet id and the kind of write:
    // ".../smart-tables/7/sheets/12/cells" gives 7, 12 and "cells". The static is compiled once,
    // on first use.
    static const QRegularExpression pattern(QStringLiteral("^/api/v1/smart-tables/(\\d+)/sheets/(\\d+)/(cells|rows)$"));
    return pattern;
}

QString textMember(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

// Only a JSON integer counts: 5.0 or "5" gives none, and the caller decides what a missing number
// means.
std::optional<qint64> integerMember(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

} // namespace

QList<DataCenterRow> withCell(QList<DataCenterRow> rows, const QString &rowKey, qint64 rowId, qint64 fieldId,
                              const QString &value, qint64 version, qint64 newCellId, bool overSameVersion,
                              bool *changed)
{
    // Rows without a key are told apart by their ids: every keyless row would match otherwise.
    const auto matches = [&](const DataCenterRow &candidate) {
        return rowKey.isEmpty() ? candidate.id() == rowId : candidate.key() == rowKey;
    };
    for (DataCenterRow &row : rows) {
        if (!matches(row)) continue;
        QList<DataCenterCell> cells = row.cells();
        const auto slot = std::find_if(cells.begin(), cells.end(),
                                       [fieldId](const DataCenterCell &c) { return c.fieldId() == fieldId; });
        if (slot != cells.end()) {
            // With the cell at version 4, an edit at version 3 is dropped and one at 5 goes in; an
            // edit at 4 goes in only with `overSameVersion`. A replaced cell keeps its own id, and
            // `newCellId` is used only when the row had no cell for the field.
            if (slot->version() > version || (!overSameVersion && slot->version() == version))
                continue; // a later edit is already there
            *slot = DataCenterCell(slot->id(), fieldId, value, version);
        } else {
            cells.push_back(DataCenterCell(newCellId, fieldId, value, version));
        }
        row = row.copyWith(std::move(cells));
        // Set but never cleared here, so one flag can gather the outcome of many calls; the caller
        // starts it at false.
        if (changed) *changed = true;
    }
    return rows;
}

QList<DataCenterRow> withCellRestored(QList<DataCenterRow> rows, const QString &rowKey, qint64 rowId,
                                      const DataCenterCell &patched, const std::optional<DataCenterCell> &previous)
{
    for (DataCenterRow &row : rows) {
        if (rowKey.isEmpty() ? row.id() != rowId : row.key() != rowKey) continue;
        QList<DataCenterCell> cells = row.cells();
        // Looks for a cell equal to `patched`, not just for one of the same field: an undo must
        // not wipe out a value that arrived after the patch.
        const auto slot = std::find(cells.begin(), cells.end(), patched);
        if (slot == cells.end()) continue; // changed since: a later edit or a reload
        if (previous)
            *slot = *previous;
        else
            cells.erase(slot);
        row = row.copyWith(std::move(cells));
    }
    return rows;
}

// Built as JSON and read by DataCenterRow::fromJson, so the member names must be the ones that
// fromJson reads. The row starts without cells; queued edits of it add them through withCell.
DataCenterRow newRow(const QString &rowKey, qint64 micros, qint64 displayOrder, const NewRowContext &context)
{
    Json local = Json::object();
    local["id"] = -micros;
    local["key"] = toStd(rowKey);
    local["displayOrder"] = displayOrder;
    local["sourceFormId"] = nullptr;
    local["sourceFormName"] = "";
    local["businessDate"] = toStd(context.businessDate);
    local["shift"] = toStd(context.shift);
    local["period"] = "SHIFT";
    local["orgUnitId"] = nullptr;
    local["orgUnitName"] = toStd(context.orgUnitName);
    local["createdByName"] = toStd(context.createdByName);
    local["cells"] = Json::array();
    return DataCenterRow::fromJson(local);
}

std::optional<DataCenterSheet> applyQueued(const DataCenterSheet &sheet, qint64 tableId,
                                           const QList<SyncQueueEntry> &queued, const NewRowContext &context)
{
    QList<DataCenterRow> rows = sheet.rows();
    bool changed = false;
    for (const SyncQueueEntry &entry : queued) {
        if (entry.method != QLatin1String("POST") || entry.status == kFailed || !entry.body || !entry.body->is_object())
            continue;
        const QRegularExpressionMatch match = sheetWritePattern().match(entry.path);
        if (!match.hasMatch() || match.captured(1).toLongLong() != tableId || match.captured(2).toLongLong() != sheet.id())
            continue;
        const Json &body = *entry.body;
        const QString rowKey = textMember(body, "rowKey");
        if (match.captured(3) == QLatin1String("rows")) {
            // Shown in the workspace of its date and shift, once (a copy may already hold it).
            if (!rowKey.startsWith(QLatin1String("ROW-")) || textMember(body, "businessDate") != context.businessDate
                || textMember(body, "shift") != context.shift)
                continue;
            if (std::any_of(rows.cbegin(), rows.cend(), [&](const DataCenterRow &r) { return r.key() == rowKey; }))
                continue;
            const qint64 micros = rowKey.mid(4).toLongLong();
            // Appended at once, so that cell edits later in the list find the row by its key; an
            // edit listed before its row would match nothing. The display order puts it last:
            // after 20 rows it gets 21.
            rows.push_back(newRow(rowKey, micros, qint64(rows.size()) + 1, context));
            changed = true;
            continue;
        }
        const std::optional<qint64> fieldId = integerMember(body, "fieldId");
        if (!fieldId) continue;
        // An edit made on version 3 shows as version 4, and a following edit that built on it has
        // base 4 and shows as 5, so a chain replays in order. Without a base the edit counts as
        // the cell's first, version 1.
        const qint64 base = integerMember(body, "baseVersion").value_or(0);
        const qint64 rowId = integerMember(body, "rowId").value_or(0);
        // With neither key nor id the edit names no row, and withCell would go on to match keyless
        // rows whose id is 0.
        if (rowKey.isEmpty() && rowId == 0) continue;
        // A new cell's local id is the negative time of the edit, as the edit's request id tells it.
        const QString requestId = textMember(body, "clientRequestId");
        bool timed = false;
        // Reads the digits after the last "-"; with no "-" the index is -1 + 1 = 0 and the whole
        // text is tried. If that is no number, the entry's creation time is used, its milliseconds
        // times 1000 to give microseconds.
        const qint64 micros = requestId.mid(requestId.lastIndexOf(QLatin1Char('-')) + 1).toLongLong(&timed);
        rows = withCell(std::move(rows), rowKey, rowId, *fieldId, textMember(body, "value"), base + 1,
                        -(timed ? micros : entry.createdAt.toMSecsSinceEpoch() * 1000), entry.status != kSent,
                        &changed);
    }
    // None lets the caller go on with the sheet it has instead of a rebuilt equal one.
    if (!changed) return std::nullopt;
    return sheet.copyWith(std::move(rows));
}

} // namespace tavik::datacenteredits
