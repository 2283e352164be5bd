#pragma once

#include "core/offline/sync_queue_entry.h"

#include <QString>
#include <QStringList>

namespace tavik {

// Members of a write's body that are the client's own and never sent: the key of its first send
// ("_idempotencyKey"), a mark that the write has no body ("_noBody"), its record check
// ("_recordCheck", see RecordCheck) and the name it is kept under once sent ("_keepAfterSend", see
// ApiClient::keptSentWrites()).
const QStringList &queueBookkeepingMembers();

// The "Idempotency-Key" of every attempt of a row: the key its first send carried when it was
// sent before it was stored, else one made from the row.
QString queueIdempotencyKey(const SyncQueueEntry &entry);

} // namespace tavik
