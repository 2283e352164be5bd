#pragma once

#include "core/api/api_client.h"
#include "core/offline/sync_queue_entry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace tavik {

// The actions waiting in the queue (pending or failed, until sent or discarded) on records
// below `prefix`: rows whose path is `prefix`, "/", a record id, "/", an action. Record id to
// its actions in queue order.
QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix);
// The same, for records whose one action path names the action in the body: a row whose body
// holds the text member `actionMember` is named by that text instead of its last path segment.
QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix,
                                               const char *actionMember);

// The queue's pending and failed counts as last noted, for a page that shows queued actions and
// reads its record again once they move (a row was sent or discarded).
class QueueCountsWatch {
public:
    void note(const ApiClient &api) { m_seen = {api.pendingCount(), api.failedCount()}; }
    // True, noting the counts, when they differ from those last noted.
    bool moved(const ApiClient &api)
    {
        const std::pair<qint64, qint64> seen = m_seen;
        note(api);
        return m_seen != seen;
    }

private:
    std::pair<qint64, qint64> m_seen{-1, -1};
};

} // namespace tavik
