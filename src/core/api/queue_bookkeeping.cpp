/*
 * Reads and writes the client's own members, named with a leading underscore, that travel inside
 * the JSON body of a queued write. namedForQueue adds the record and action names, and the readers
 * take them back from a queue row, treating a missing or mistyped member as absent.
 */
#include "core/api/queue_bookkeeping.h"

#include "core/api/api_client.h"

namespace tavik {

namespace {

QString textMember(const SyncQueueEntry &entry, const char *key)
{
    if (!entry.body || !entry.body->is_object()) return {};
    const auto it = entry.body->find(key);
    return it != entry.body->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

const QStringList &queueBookkeepingMembers()
{
    static const QStringList members{QStringLiteral("_idempotencyKey"), QStringLiteral("_noBody"),
                                     QStringLiteral("_recordCheck"), QStringLiteral("_mayHaveReached"),
                                     QStringLiteral("_record"), QStringLiteral("_action"),
                                     QStringLiteral("_keepAfterSend"), QStringLiteral("_storedValue"),
                                     QStringLiteral("_storedVersion"), QStringLiteral("_chain"),
                                     QStringLiteral("_after"), QStringLiteral("_newestValue")};
    return members;
}

QString queueIdempotencyKey(const SyncQueueEntry &entry)
{
    // A key stored in the row wins; only without one is it derived from the entry.
    const QString key = textMember(entry, "_idempotencyKey");
    return key.isEmpty() ? ApiClient::replayClientRequestId(entry) : key;
}

bool queueRowMayHaveReached(const SyncQueueEntry &entry)
{
    if (entry.body && entry.body->is_object()) {
        // A stored flag outweighs the attempt count: false with three attempts still gives false.
        // Without the flag, one attempt is enough for true.
        const auto it = entry.body->find("_mayHaveReached");
        if (it != entry.body->end() && it->is_boolean()) return it->get<bool>();
    }
    return entry.attempts > 0;
}

Json namedForQueue(Json body, const QString &record, const QString &action)
{
    if (record.isEmpty() && action.isEmpty()) return body;
    if (body.is_null()) {
        // A write without a body needs an object to carry the names; "_noBody" records that the
        // object was made only for that.
        body = Json::object();
        body["_noBody"] = true;
    }
    // An array or a plain value has no place for members, so it is returned without the names.
    if (!body.is_object()) return body;
    if (!record.isEmpty()) body["_record"] = record.toStdString();
    if (!action.isEmpty()) body["_action"] = action.toStdString();
    return body;
}

QString queueRecordName(const SyncQueueEntry &entry)
{
    return textMember(entry, "_record");
}

QString queueActionName(const SyncQueueEntry &entry)
{
    return textMember(entry, "_action");
}

} // namespace tavik
