#pragma once

#include "core/json/json.h"
#include "core/offline/sync_queue_entry.h"

#include <QString>
#include <QStringList>

namespace tavik {

// Members of a write's body that are the client's own and never sent: the key of its first send
// ("_idempotencyKey"), a mark that the write has no body ("_noBody"), its record check
// ("_recordCheck", see RecordCheck), whether an attempt of it may have reached the backend
// ("_mayHaveReached"), as the sync centre names them, the record it acts on ("_record") and its
// action ("_action", for actions whose path does not tell them), and the name it is kept under
// once sent ("_keepAfterSend", see ApiClient::keptSentWrites()).
const QStringList &queueBookkeepingMembers();

// The "Idempotency-Key" of every attempt of a row: the key its first send carried when it was
// sent before it was stored, else one made from the row.
QString queueIdempotencyKey(const SyncQueueEntry &entry);

// Whether an attempt of the row had left the client (a failure after sending, a server error, a
// lost answer), so the backend may have applied it. Rows stored before the mark existed count
// as reached once they were tried.
bool queueRowMayHaveReached(const SyncQueueEntry &entry);

// The body of a write with the record it acts on (its number or title) and, when given, the
// action's wording among the client's own members; a null body stays one.
Json namedForQueue(Json body, const QString &record, const QString &action = {});
// The record and the action a row names, empty when it names none.
QString queueRecordName(const SyncQueueEntry &entry);
QString queueActionName(const SyncQueueEntry &entry);

} // namespace tavik
