#pragma once

#include "core/api/api_client.h"
#include "core/offline/sync_queue_entry.h"

#include <QHash>
#include <QObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavik {

// The actions waiting in the queue (pending or failed, until sent or discarded) on records
// below `prefix`: rows whose path is `prefix`, "/", a record id, "/", an action (which may have
// several segments, "transport/skip"). Record id to its actions in queue order.
QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix);
// The same, for records whose one action path names the action in the body: a row whose body
// holds the text member `actionMember` is named by that text instead of its last path segment.
QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix,
                                               const char *actionMember);

// The last queued action of each record below `prefix`, and the records with `action` queued.
QHash<qint64, QString> lastQueuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix);
QSet<qint64> recordsWithQueuedAction(const QList<SyncQueueEntry> &rows, const QString &prefix, const QString &action);

// A record's failed queue rows: the first one's last error (empty when it has none) and the
// ids of them all, which the record's retry and discard take and no other rows.
struct QueuedFailure {
    QString error;
    QList<qint64> rowIds;
};

// The queue rows a page shows as queued, followed by their ids and status: once one of them
// leaves the queue (sent or discarded), fails or is retried, the page reads its records again.
// Other rows coming and going in the meantime do not count.
class QueueRowsWatch {
public:
    // Follows the rows of actions on records below `prefix` (see queuedRecordActions), or, with
    // a record id, on that record only.
    void follow(const QList<SyncQueueEntry> &rows, const QString &prefix, std::optional<qint64> recordId = std::nullopt);
    // Follows one row more (a write the page has just queued, or one the page picked itself).
    void add(std::optional<qint64> rowId);
    void add(const SyncQueueEntry &row, std::optional<qint64> recordId = std::nullopt, const QString &prefix = {});
    void clear()
    {
        m_rows.clear();
        m_failures.clear();
    }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // The failed rows of the record, when one of its followed rows failed: the record then shows
    // the failure, not a waiting action. With a prefix, of a record below that prefix only.
    std::optional<QueuedFailure> failure(qint64 recordId, const QString &prefix = {}) const;
    QHash<qint64, QueuedFailure> failures(const QString &prefix = {}) const;
    // True, forgetting every row, when a followed row is no longer in the queue or its status
    // changed (failed, or waiting again after a retry).
    bool left(const ApiClient &api);
    // On each change of `api`'s queue, while `busy` answers false (a load under way follows its
    // rows anew), calls `reload` once a followed row has left or changed status. Lasts as long
    // as `context`, which holds this watch.
    void reloadWhenLeft(QObject *context, ApiClient *api, std::function<bool()> busy, std::function<void()> reload);

private:
    QHash<qint64, bool> m_rows;          // row id to whether it had failed when followed
    struct Failure {
        QString prefix;
        qint64 recordId = 0;
        QueuedFailure rows;
    };
    QList<Failure> m_failures; // the failed rows of each record
};

} // namespace tavik
