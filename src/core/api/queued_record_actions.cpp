/*
 * Reads record ids and actions out of the paths of queue rows and keeps watch on the rows a page
 * shows. Every lookup and follow() go through the same path parser, so they agree on which rows
 * belong to a prefix. The watch stores each row's failed state when it is followed, and left()
 * compares that with the client's current id sets. A detected change empties the watch, so the
 * page has to follow its rows anew when it reloads.
 */
#include "core/api/queued_record_actions.h"

#include <QPointer>

#include <optional>

namespace tavik {

namespace {

struct RecordAction {
    qint64 recordId = 0;
    QString action;
};

// The record and action of a row below `prefix`, when its path is `prefix`/id/action.
std::optional<RecordAction> recordActionOf(const SyncQueueEntry &row, const QString &prefix, const char *actionMember)
{
    // The slash keeps a prefix "/orders" from taking in "/orders-old/7/close";
    // "/orders/7/transport/skip" gives record 7 and action "transport/skip".
    const QString start = prefix + QLatin1Char('/');
    if (!row.path.startsWith(start)) return std::nullopt;
    const QStringList parts = row.path.mid(start.size()).split(QLatin1Char('/'));
    if (parts.size() < 2 || parts.at(1).isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 id = parts.at(0).toLongLong(&ok);
    if (!ok) return std::nullopt;
    RecordAction out{id, parts.mid(1).join(QLatin1Char('/'))};
    if (actionMember && row.body && row.body->is_object()) {
        // The text in the body replaces the whole joined action, however many segments the path
        // has; a missing or non-text member leaves the path's action.
        const auto named = row.body->find(actionMember);
        if (named != row.body->end() && named->is_string()) out.action = QString::fromStdString(named->get<std::string>());
    }
    return out;
}

} // namespace

QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix)
{
    return queuedRecordActions(rows, prefix, nullptr);
}

QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix,
                                               const char *actionMember)
{
    QHash<qint64, QStringList> actions;
    for (const SyncQueueEntry &row : rows)
        if (const std::optional<RecordAction> found = recordActionOf(row, prefix, actionMember))
            actions[found->recordId].append(found->action);
    return actions;
}

QHash<qint64, QString> lastQueuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix)
{
    // insert() overwrites, so the row latest in `rows` wins; the result depends on the list being
    // in queue order.
    QHash<qint64, QString> last;
    for (const SyncQueueEntry &row : rows)
        if (const std::optional<RecordAction> found = recordActionOf(row, prefix, nullptr))
            last.insert(found->recordId, found->action);
    return last;
}

QSet<qint64> recordsWithQueuedAction(const QList<SyncQueueEntry> &rows, const QString &prefix, const QString &action)
{
    // The action is compared whole and from the path alone: "skip" does not find a row of
    // "transport/skip".
    QSet<qint64> records;
    for (const SyncQueueEntry &row : rows)
        if (const std::optional<RecordAction> found = recordActionOf(row, prefix, nullptr); found && found->action == action)
            records.insert(found->recordId);
    return records;
}

// Adds to the rows already followed; call clear() first to start over.
void QueueRowsWatch::follow(const QList<SyncQueueEntry> &rows, const QString &prefix, std::optional<qint64> recordId)
{
    for (const SyncQueueEntry &row : rows) {
        const std::optional<RecordAction> found = recordActionOf(row, prefix, nullptr);
        if (found && (!recordId || found->recordId == *recordId)) add(row, found->recordId, prefix);
    }
}

void QueueRowsWatch::add(std::optional<qint64> rowId)
{
    // The row's status is unknown here, so it counts as not failed; a row already followed keeps
    // the status it was stored with.
    if (rowId && !m_rows.contains(*rowId)) m_rows.insert(*rowId, false);
}

void QueueRowsWatch::add(const SyncQueueEntry &row, std::optional<qint64> recordId, const QString &prefix)
{
    const bool failed = row.status == QLatin1String("FAILED");
    m_rows.insert(row.id, failed);
    // Without a record id a failed row is still watched by left(), but failure() and failures()
    // cannot report it.
    if (!failed || !recordId) return;
    for (Failure &f : m_failures) {
        if (f.recordId != *recordId || f.prefix != prefix) continue;
        // The failure keeps the error of the first row added for this record and prefix; later
        // rows only add their ids, once each.
        if (!f.rows.rowIds.contains(row.id)) f.rows.rowIds.append(row.id);
        return;
    }
    m_failures.append({prefix, *recordId, QueuedFailure{row.lastError.value_or(QString()), {row.id}}});
}

std::optional<QueuedFailure> QueueRowsWatch::failure(qint64 recordId, const QString &prefix) const
{
    std::optional<QueuedFailure> out;
    for (const Failure &f : m_failures) {
        // An empty prefix merges the record's failures under every prefix, with the error of the
        // first one met.
        if (f.recordId != recordId || (!prefix.isEmpty() && f.prefix != prefix)) continue;
        if (!out) out = f.rows;
        else
            for (const qint64 id : f.rows.rowIds)
                if (!out->rowIds.contains(id)) out->rowIds.append(id);
    }
    return out;
}

QHash<qint64, QueuedFailure> QueueRowsWatch::failures(const QString &prefix) const
{
    QHash<qint64, QueuedFailure> out;
    for (const Failure &f : m_failures) {
        if (!prefix.isEmpty() && f.prefix != prefix) continue;
        if (!out.contains(f.recordId)) out.insert(f.recordId, f.rows);
        else
            for (const qint64 id : f.rows.rowIds)
                if (!out[f.recordId].rowIds.contains(id)) out[f.recordId].rowIds.append(id);
    }
    return out;
}

bool QueueRowsWatch::left(const ApiClient &api)
{
    const QSet<qint64> &queued = api.queuedRowIds();
    const QSet<qint64> &failed = api.failedRowIds();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        // A row is unchanged only while it is queued and its failed state equals the stored one: a
        // row followed as waiting (false) that now stands among the failed ids (true) counts as
        // left.
        if (queued.contains(it.key()) && failed.contains(it.key()) == it.value()) continue;
        clear();
        return true;
    }
    return false;
}

void QueueRowsWatch::reloadWhenLeft(QObject *context, ApiClient *api, std::function<bool()> busy,
                                    std::function<void()> reload)
{
    if (!api) return;
    QPointer<ApiClient> client(api);
    QObject::connect(api, &ApiClient::changed, context,
                     [this, client, busy = std::move(busy), reload = std::move(reload)] {
                         // The busy test comes before left(), which forgets the rows once it finds
                         // a change. The lambda holds `this`, so `context` must not outlive the
                         // watch.
                         if (!client || m_rows.isEmpty() || (busy && busy())) return;
                         if (left(*client)) reload();
                     });
}

} // namespace tavik
