#pragma once

#include "core/offline/sync_queue_entry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavik {

// The actions waiting in the queue (pending or failed, until sent or discarded) on records
// below `prefix`: rows whose path is `prefix`, "/", a record id, "/", an action. Record id to
// its actions in queue order.
QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix);

} // namespace tavik
