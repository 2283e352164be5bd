#include "core/api/queued_record_actions.h"

namespace tavik {

QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix)
{
    QHash<qint64, QStringList> actions;
    const QString start = prefix + QLatin1Char('/');
    for (const SyncQueueEntry &row : rows) {
        if (!row.path.startsWith(start)) continue;
        const QStringList parts = row.path.mid(start.size()).split(QLatin1Char('/'));
        if (parts.size() != 2 || parts.at(1).isEmpty()) continue;
        bool ok = false;
        const qint64 id = parts.at(0).toLongLong(&ok);
        if (ok) actions[id].append(parts.at(1));
    }
    return actions;
}

} // namespace tavik
