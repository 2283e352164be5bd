#include "core/api/queued_record_actions.h"

namespace tavik {

QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix)
{
    return queuedRecordActions(rows, prefix, nullptr);
}

QHash<qint64, QStringList> queuedRecordActions(const QList<SyncQueueEntry> &rows, const QString &prefix,
                                               const char *actionMember)
{
    QHash<qint64, QStringList> actions;
    const QString start = prefix + QLatin1Char('/');
    for (const SyncQueueEntry &row : rows) {
        if (!row.path.startsWith(start)) continue;
        const QStringList parts = row.path.mid(start.size()).split(QLatin1Char('/'));
        if (parts.size() != 2 || parts.at(1).isEmpty()) continue;
        bool ok = false;
        const qint64 id = parts.at(0).toLongLong(&ok);
        if (!ok) continue;
        QString action = parts.at(1);
        if (actionMember && row.body && row.body->is_object()) {
            const auto named = row.body->find(actionMember);
            if (named != row.body->end() && named->is_string()) action = QString::fromStdString(named->get<std::string>());
        }
        actions[id].append(action);
    }
    return actions;
}

} // namespace tavik
