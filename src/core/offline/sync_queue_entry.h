#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct sqlite3_stmt;

namespace tavik {

class Clock;

// One row of the sync queue.
class SyncQueueEntry {
public:
    // Back-off base: a row that failed for a passing reason waits 15 s times 2^min(attempts, 6).
    static constexpr qint64 retryBaseMillis = 15'000;
    static constexpr int retryMaxExponent = 6;

    qint64 id = 0;
    qint64 userId = 0;
    QString method;
    QString path;
    std::optional<Json> body; // a JSON object, or none
    QDateTime createdAt;
    int attempts = 0;
    std::optional<QString> lastError;
    std::optional<QDateTime> lastAttemptAt;
    std::optional<qint64> permissionVersion;
    std::optional<QString> permissionSnapshotHash;
    QString status;

    // Builds an entry from the current row of a statement over sync_queue (columns found by
    // name). A NULL in a required column raises OfflineDatabaseError; a body that is not a
    // JSON object raises JsonParseError.
    static SyncQueueEntry fromRow(sqlite3_stmt *row);

    // Whether the back-off of a row that failed for a passing reason has run out.
    bool retryAllowedNow(const Clock &clock) const;
    bool retryAllowedAt(qint64 nowMillis) const;
};

} // namespace tavik
