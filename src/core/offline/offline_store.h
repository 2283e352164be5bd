#pragma once

#include "core/json/json.h"
#include "core/offline/cached_json.h"
#include "core/offline/offline_cache_class.h"
#include "core/offline/offline_database_error.h"
#include "core/offline/offline_file_system_error.h"
#include "core/offline/offline_state_error.h"
#include "core/offline/offline_storage_stats.h"
#include "core/offline/sync_queue_entry.h"
#include "core/time/clock.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;

namespace tavik {

class OfflineWorker;
namespace detail {
class OfflineUpkeep;
}

// Opens (creating when needed) the SQLite file at a path and returns the connection, or
// throws OfflineDatabaseError. It runs on the store's worker thread.
using OfflineDatabaseFactory = std::function<sqlite3 *(const QString &path)>;

// The client's local database (response cache, offline metadata, sync queue) and its two
// attachment folders. SQLite runs on one worker thread owned by the store; every operation
// is awaited from the caller's thread. Nothing is touched until the first operation.
class OfflineStore {
public:
    static constexpr int schemaVersion = 6;

    // Cache maintenance limits.
    static constexpr qint64 transientMaxAgeMillis = 604'800'000LL;        // 7 days
    static constexpr qint64 detailMaxAgeMillis = 2'592'000'000LL;         // 30 days
    static constexpr qint64 downloadedFileMaxAgeMillis = 2'592'000'000LL; // 30 days
    // Three budgets, 344 MiB in all; rows of one never evict those of another, and each is
    // trimmed TRANSIENT first, then DETAIL and STANDARD by oldest access, then CORE largest first:
    // - the ordinary cached reads (every class but CORE) outside the workspaces;
    static constexpr qint64 cacheSizeCapBytes = 25'165'824LL;             // 24 MiB
    // - the preloaded (CORE) rows outside the workspaces, shared by the modules that preloaded them
    //   (cacheText()'s `preloadModule`): the module holding the most loses its largest row first,
    //   so a module within an equal share keeps every row;
    static constexpr qint64 preloadedSizeCapBytes = 67'108'864LL;         // 64 MiB
    // - cached data-center workspaces (keys "<userId>::" followed by this prefix), preloaded or not;
    //   the preloaded ones of the business date worked now go last.
    static QString workspacePathPrefix() { return QStringLiteral("/api/v1/data-center/workspace?"); }
    static constexpr qint64 workspaceSizeCapBytes = 268'435'456LL;        // 256 MiB

    // Names below the application-support directory.
    static QString folderName() { return QStringLiteral("tavik_ops"); }
    static QString databaseFileName() { return QStringLiteral("tavik_ops_offline.db"); }
    static QString stagedFolderName() { return QStringLiteral("offline_attachments"); }
    static QString downloadedFolderName() { return QStringLiteral("downloaded_attachments"); }

    // The plain SQLite opening (read-write, create) used by the application.
    static OfflineDatabaseFactory defaultDatabaseFactory();

    OfflineStore(OfflineDatabaseFactory factory, std::function<QString()> applicationSupportDirectory,
                 std::shared_ptr<Clock> clock = Clock::system());
    ~OfflineStore(); // finishes the queued operations, then closes the database
    OfflineStore(const OfflineStore &) = delete;
    OfflineStore &operator=(const OfflineStore &) = delete;

    // Tests: called on the worker each time a long cache write lets the waiting queue jobs pass
    // (between its transactions), just before they run.
    void setQueuePassHook(std::function<void()> hook);
    // Tests: called on the worker before each step of the upkeep that runs behind the other jobs
    // (removing pieces that no row names, clearing free pages), with false, and with true once it
    // has nothing left to do.
    void setUpkeepHook(std::function<void(bool settled)> hook);

    // Paths (computed once from the application-support directory; nothing is created).
    QString databaseFilePath() const;
    QString rootFolderPath() const;
    QString stagedAttachmentFolderPath() const;
    QString downloadedAttachmentFolderPath() const;

    // Cache and metadata.
    QCoro::Task<std::optional<CachedJson>> readCache(QString key);
    // Insert-or-replace. A row already of class CORE stays CORE when it is replaced with
    // another class, so preloaded module data is not evicted by an ordinary read.
    QCoro::Task<> cacheJson(QString key, Json value,
                            OfflineCacheClass cacheClass = OfflineCacheClass::standard);
    // One transaction, class DETAIL, one common time.
    // The same with the value built on the worker (the jobs run in the order they were posted).
    QCoro::Task<> cacheJsonFrom(QString key, std::function<Json()> build, OfflineCacheClass cacheClass);
    // The same for a value the caller hands over and gets back once it is written: it is
    // neither copied nor read by both threads.
    QCoro::Task<Json> cacheJsonHandedOver(QString key, Json value, OfflineCacheClass cacheClass);
    // Stores a value already serialised (a large reply is dumped on the pool, so the worker only
    // writes the text and the queue's jobs wait for no dump). `ticket`: see cacheWriteTicket().
    // `preloadModule`: the module whose preload stores it (its share of the preload budget); a
    // write without one keeps the module the row had.
    QCoro::Task<> cacheText(QString key, std::string text, OfflineCacheClass cacheClass,
                            std::optional<qint64> ticket = std::nullopt, QString preloadModule = {});
    // The place of a cache write in the order of the writes, taken when its value is current (a
    // reply when it arrives) and handed to the write later. A write older than the last one
    // stored under its key is skipped, so a value prepared elsewhere first (a reply dumped on the
    // pool) never replaces a newer one. Writes given no ticket take one when they are called.
    qint64 cacheWriteTicket();
    QCoro::Task<> cacheJsonBatch(QMap<QString, Json> entries);
    QCoro::Task<std::optional<Json>> readMetadata(QString key);
    QCoro::Task<> writeMetadata(QString key, Json value);
    // Writes kept a while after they were sent, to be laid over the cached copies (rows whose key
    // begins with `copiesPrefix`) that can be older than them: a JSON object of entries by name,
    // stored as the metadata value of `key`. An entry kept before `keptSinceMillis` is still laid
    // over while a copy cached before it is there; expireSentWrites() removes both.
    // keepSentWrite() removes the sent queue row `removedRowId` (when given) and, in the same
    // transaction, keeps `entry` under `name` (replacing the entry of that name) with the time it
    // was kept ("keptAt", milliseconds), dropping the entries no longer laid over. keptSentWrites()
    // answers those laid over. Both run beside the queue's jobs: they never wait for a cache write.
    QCoro::Task<> keepSentWrite(std::optional<qint64> removedRowId, QString key, QString name, Json entry,
                                qint64 keptSinceMillis, QString copiesPrefix);
    QCoro::Task<Json> keptSentWrites(QString key, qint64 keptSinceMillis, QString copiesPrefix);
    // Removes the entries kept before `keptSinceMillis` and the copies cached before the newest of
    // them: such a copy would show a value older than a write no longer laid over it. Answers how
    // many copies went.
    QCoro::Task<qint64> expireSentWrites(QString key, qint64 keptSinceMillis, QString copiesPrefix);

    // Sync queue.
    QCoro::Task<qint64> enqueue(qint64 userId, QString method, QString path, std::optional<Json> body,
                                std::optional<qint64> permissionVersion,
                                std::optional<QString> permissionSnapshotHash,
                                bool replacePendingForPath = false);
    // A row as enqueueRead() stored it, the paths of the user's older "PENDING" rows, in order, and
    // queueWrites() once the insert was posted: while it stays the same, the queue is as read.
    struct EnqueuedRow {
        SyncQueueEntry entry;
        QStringList olderPendingPaths;
        quint64 queueWrites = 0;
    };
    // enqueue(), answering the row as it was read back in the same job.
    QCoro::Task<EnqueuedRow> enqueueRead(qint64 userId, QString method, QString path, std::optional<Json> body,
                                         std::optional<qint64> permissionVersion,
                                         std::optional<QString> permissionSnapshotHash,
                                         bool replacePendingForPath = false);
    // How many writes of queue rows were posted so far: an answer read while it stays the same
    // still tells the queue as it is.
    quint64 queueWrites() const { return m_queueWrites; }
    // The "PENDING" rows that may be sent now: a write whose base version or ids came from an
    // earlier queued write (its "_after" names that write's "_chain") is left out while that write
    // is refused or waits itself; a refusal marks such writes failed with heldWriteText().
    QCoro::Task<QList<SyncQueueEntry>> pendingEntries(qint64 userId);
    static QString heldWriteText();
    static bool isHeldWriteError(const std::optional<QString> &error);
    QCoro::Task<QList<SyncQueueEntry>> allEntries(qint64 userId);
    // The row as it is now, when it is still "PENDING".
    QCoro::Task<std::optional<SyncQueueEntry>> pendingEntry(qint64 id);
    QCoro::Task<qint64> pendingCount(qint64 userId); // "PENDING" and "FAILED"
    // The ids of those rows, ascending.
    QCoro::Task<QList<qint64>> unsentRowIds(qint64 userId);
    QCoro::Task<qint64> failedCount(qint64 userId);
    // The ids of the rows in "FAILED", ascending.
    QCoro::Task<QList<qint64>> failedRowIds(qint64 userId);
    QCoro::Task<> recordTemporaryFailure(qint64 id, std::optional<QString> message);
    QCoro::Task<> markFailed(qint64 id, QString message);
    QCoro::Task<> remove(qint64 id);
    QCoro::Task<> updateBody(qint64 id, Json body);
    // Fails with OfflineStateError unless exactly one unsent row of that id, user and method changed.
    QCoro::Task<> replaceUnsyncedEntryBody(Json body, qint64 id, QString method, qint64 userId);
    // Rewrites the body of a row in "FAILED", which stays failed (raises OfflineStateError when
    // there is no such row).
    QCoro::Task<> replaceFailedEntryBody(Json body, qint64 id, qint64 userId);
    QCoro::Task<> retryFailed(qint64 userId);
    QCoro::Task<> discardFailed(qint64 userId);
    // The same for those of the user's failed rows whose ids are given; other rows stay, but the
    // discard takes the writes that build on a discarded one with it.
    QCoro::Task<> retryFailedRows(qint64 userId, QList<qint64> ids);
    QCoro::Task<> discardFailedRows(qint64 userId, QList<qint64> ids);
    QCoro::Task<> retryAuthenticationFailures(qint64 userId);

    // Files.
    // Copies the files into the staged folder; a missing source fails with
    // OfflineFileSystemError("附件文件不存在", path) and leaves no copies of this call.
    QCoro::Task<QStringList> stageFiles(QStringList paths);
    QCoro::Task<> deleteStagedFiles(QStringList paths);
    // Path of a downloaded attachment in the user's folder (the folder is created, the file not).
    QCoro::Task<QString> downloadedAttachmentFile(QString key, QString fileName, qint64 userId);

    // Maintenance. Both operations remove the CORE (preloaded) rows whose query names a day
    // ("businessDate", "anchor") before yesterday, or a month ("month") before yesterday's: the
    // preload fetches each day's anew, and yesterday's night shift is still worked after midnight.
    // Removing cached rows other than TRANSIENT ones (detail data that the preload may have
    // fetched) counts one more trim under trimCountKey(); `countSizeCapTrims` false leaves the size
    // cap's removals out of that count. Preloaded rows of past days and workspaces over their own
    // budget are not counted: the preload never fetches them again.
    static QString trimCountKey(); // "offline-cache-trims"
    QCoro::Task<qint64> optimizeCache(bool countSizeCapTrims = true);
    QCoro::Task<OfflineStorageStats> storageStats();
    QCoro::Task<qint64> clearRecoverableCache();
    // Closes the database; the next operation opens it again.
    QCoro::Task<> close();

    // File-name rules, exposed for the download code and tests.
    static QString sanitizedDownloadKey(const QString &key);
    static QString sanitizedDownloadName(const QString &fileName);
    static QString extensionOf(const QString &path); // from the last "." of the last segment

private:
    class CacheWriteOrder;
    struct Paths {
        QString database;
        QString root;
        QString staged;
        QString downloaded;
    };
    const Paths &paths() const;

    std::shared_ptr<detail::OfflineUpkeep> m_upkeep; // outlives the worker's jobs
    std::unique_ptr<OfflineWorker> m_worker;
    std::function<QString()> m_supportDirectory;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<CacheWriteOrder> m_cacheOrder;
    mutable std::optional<Paths> m_paths;
    quint64 m_queueWrites = 0;
};

} // namespace tavik
