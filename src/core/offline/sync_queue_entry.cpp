/*
 * Turns a sync_queue row into a SyncQueueEntry and decides when a failed entry may be tried again.
 * Columns looks fields up by name, so the column order of the SELECT does not matter, and it
 * separates required fields, which throw on NULL, from optional ones. The retry check works on the
 * loaded attempt count and last attempt time alone and changes nothing.
 */
#include "core/offline/sync_queue_entry.h"

#include "core/offline/offline_database_error.h"
#include "core/time/clock.h"
#include "l10n/template_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace tavik {

namespace {

struct Columns {
    sqlite3_stmt *row;

    int index(const char *name) const
    {
        const int n = sqlite3_column_count(row);
        for (int i = 0; i < n; ++i) {
            // The comparison is exact, including case, so the SELECT must yield these very names.
            if (std::strcmp(sqlite3_column_name(row, i), name) == 0) return i;
        }
        throw OfflineDatabaseError(
            SQLITE_MISMATCH, TemplateText::fill(QStringLiteral("sync_queue 缺少列 %1"), QLatin1String(name)));
    }
    bool isNull(const char *name) const { return sqlite3_column_type(row, index(name)) == SQLITE_NULL; }
    void require(const char *name) const
    {
        if (isNull(name))
            throw OfflineDatabaseError(
                SQLITE_CONSTRAINT_NOTNULL,
                TemplateText::fill(QStringLiteral("sync_queue 的 %1 为空"), QLatin1String(name)));
    }
    qint64 integer(const char *name) const
    {
        require(name);
        return sqlite3_column_int64(row, index(name));
    }
    QString text(const char *name) const
    {
        require(name);
        return textAt(index(name));
    }
    std::optional<qint64> optionalInteger(const char *name) const
    {
        if (isNull(name)) return std::nullopt;
        return sqlite3_column_int64(row, index(name));
    }
    std::optional<QString> optionalText(const char *name) const
    {
        if (isNull(name)) return std::nullopt;
        return textAt(index(name));
    }
    // Does not test for NULL itself; text() and optionalText() do so before calling it.
    QString textAt(int i) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(row, i));
        return QString::fromUtf8(data, sqlite3_column_bytes(row, i));
    }
};

} // namespace

SyncQueueEntry SyncQueueEntry::fromRow(sqlite3_stmt *row)
{
    const Columns c{row};
    SyncQueueEntry e;
    e.id = c.integer("id");
    e.userId = c.integer("user_id");
    e.method = c.text("method");
    e.path = c.text("path");
    if (!c.isNull("body")) {
        const int i = c.index("body");
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(row, i));
        // The view points into SQLite's row memory, so it is parsed before the statement moves on.
        // A body such as [1] parses but is refused, as it is not an object.
        Json body = parseJson(std::string_view(data, size_t(sqlite3_column_bytes(row, i))));
        if (!body.is_object()) jsonread::failType("body", "object");
        e.body = std::move(body);
    }
    e.createdAt = QDateTime::fromMSecsSinceEpoch(c.integer("created_at"));
    e.attempts = int(c.integer("attempts"));
    e.lastError = c.optionalText("last_error");
    if (auto at = c.optionalInteger("last_attempt_at")) e.lastAttemptAt = QDateTime::fromMSecsSinceEpoch(*at);
    e.permissionVersion = c.optionalInteger("permission_version");
    e.permissionSnapshotHash = c.optionalText("permission_snapshot_hash");
    e.status = c.text("status");
    return e;
}

bool SyncQueueEntry::retryAllowedNow(const Clock &clock) const
{
    return retryAllowedAt(clock.nowMillis());
}

bool SyncQueueEntry::retryAllowedAt(qint64 nowMillis) const
{
    // An entry with no recorded attempt has nothing to wait for.
    if (!lastAttemptAt || attempts == 0) return true;
    // The clamp keeps the shift between 0 and 6: one attempt waits 30,000 ms, three wait 120,000
    // ms, and six or more wait 960,000 ms.
    const qint64 wait = retryBaseMillis << std::clamp(attempts, 0, retryMaxExponent);
    // Strictly later: after two attempts, the last at 1,000,000, the answer is false at 1,060,000
    // and true at 1,060,001.
    return nowMillis > lastAttemptAt->toMSecsSinceEpoch() + wait;
}

} // namespace tavik
