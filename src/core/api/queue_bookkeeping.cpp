#include "core/api/queue_bookkeeping.h"

#include "core/api/api_client.h"

namespace tavik {

const QStringList &queueBookkeepingMembers()
{
    static const QStringList members{QStringLiteral("_idempotencyKey"), QStringLiteral("_noBody"),
                                     QStringLiteral("_recordCheck"), QStringLiteral("_keepAfterSend")};
    return members;
}

QString queueIdempotencyKey(const SyncQueueEntry &entry)
{
    if (entry.body && entry.body->is_object()) {
        const auto it = entry.body->find("_idempotencyKey");
        if (it != entry.body->end() && it->is_string() && !it->get<std::string>().empty())
            return QString::fromStdString(it->get<std::string>());
    }
    return ApiClient::replayClientRequestId(entry);
}

} // namespace tavik
