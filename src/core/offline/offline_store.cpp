#include "core/offline/offline_store.h"

#include "core/api/pending_work.h"
#include "core/async/pool_task.h"
#include "core/data_center/data_center_shift.h"
#include "core/offline/offline_worker.h"
#include "core/offline/sqlite_connection.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrlQuery>

#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavik {

namespace {

const char *const createSchema = R"sql(
CREATE TABLE api_cache (
  cache_key TEXT PRIMARY KEY,
  payload TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  last_accessed_at INTEGER NOT NULL,
  payload_bytes INTEGER NOT NULL DEFAULT 0,
  cache_class TEXT NOT NULL DEFAULT 'STANDARD'
);
CREATE TABLE sync_metadata (
  meta_key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE sync_queue (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  method TEXT NOT NULL,
  path TEXT NOT NULL,
  body TEXT,
  created_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_attempt_at INTEGER,
  last_error TEXT,
  status TEXT NOT NULL DEFAULT 'PENDING',
  permission_version INTEGER,
  permission_snapshot_hash TEXT
);
CREATE INDEX idx_sync_queue_status ON sync_queue (status, id);
)sql";

const char *const upgradeTo2 = "ALTER TABLE sync_queue ADD COLUMN last_attempt_at INTEGER;";
const char *const upgradeTo3 = "ALTER TABLE sync_queue ADD COLUMN permission_version INTEGER;"
                               "ALTER TABLE sync_queue ADD COLUMN permission_snapshot_hash TEXT;";
// payload_bytes counts UTF-8 bytes, not characters.
const char *const upgradeTo4 = R"sql(
ALTER TABLE api_cache ADD COLUMN last_accessed_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE api_cache ADD COLUMN payload_bytes INTEGER NOT NULL DEFAULT 0;
ALTER TABLE api_cache ADD COLUMN cache_class TEXT NOT NULL DEFAULT 'STANDARD';
UPDATE api_cache SET last_accessed_at = updated_at, payload_bytes = LENGTH(CAST(payload AS BLOB));
CREATE TABLE sync_metadata (
  meta_key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
)sql";

// A large cache text is kept in pieces of its own table, written in short transactions: the row's
// `generation` names its pieces (NULL: the text is in `payload`, as in older files).
const char *const upgradeTo5 = R"sql(
ALTER TABLE api_cache ADD COLUMN generation INTEGER;
CREATE TABLE api_cache_piece (
  cache_key TEXT NOT NULL,
  generation INTEGER NOT NULL,
  piece INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  PRIMARY KEY (cache_key, generation, piece)
);
CREATE TRIGGER api_cache_pieces_removed AFTER DELETE ON api_cache WHEN old.generation IS NOT NULL BEGIN
  DELETE FROM api_cache_piece WHERE cache_key = old.cache_key AND generation = old.generation;
END;
)sql";

// The module whose preload stored a row: each module's preloaded rows have their share of the
// preload budget (NULL: not preloaded, or stored before modules were noted).
const char *const upgradeTo6 = "ALTER TABLE api_cache ADD COLUMN preload_module TEXT;";

// How long a statement waits for a lock held by another connection to the file.
constexpr int busyTimeoutMillis = 5000;

// The log's size in pages from which it is copied into the file (SQLite's default is 1000). The
// worker's checkpointer copies it beside the worker's commits, and a long cache write waits for the
// copy (running queue jobs meanwhile) once the log reaches it. The copy syncs the log first, so a
// queue row's commit, which syncs the log too, never has more than this of a cache write's pieces
// to sync beside its own: two pieces (a piece is 16 pages). On a busy disk the sync of a longer
// unsynced log (1 MiB at 256 pages) held a queued write for tens of milliseconds.
constexpr int kCheckpointPages = 32;

// Journal, durability and schema of a freshly opened connection.
void setUpDatabase(SqliteConnection &db)
{
    sqlite3_busy_timeout(db.handle(), busyTimeoutMillis);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=FULL");
    db.exec("PRAGMA recursive_triggers=ON"); // a replaced row's pieces go with it
    // Deleted content is zeroed where its pages are written anyway, not by a page of zeros per
    // freed page through the log; OfflineUpkeep clears the free pages behind the other jobs.
    db.exec("PRAGMA secure_delete=FAST");
    const qint64 version = db.queryInteger("PRAGMA user_version");
    if (version < OfflineStore::schemaVersion) {
        db.transaction([&] {
            if (version == 0) {
                db.exec(createSchema);
                db.exec(upgradeTo5); // the cache's pieces, as for an upgraded file
                db.exec(upgradeTo6);
            } else {
                if (version < 2) db.exec(upgradeTo2);
                if (version < 3) db.exec(upgradeTo3);
                if (version < 4) db.exec(upgradeTo4);
                if (version < 5) db.exec(upgradeTo5);
                if (version < 6) db.exec(upgradeTo6);
            }
            db.exec("PRAGMA user_version = 6");
        });
    }
}

std::string_view view(const std::string &s)
{
    return std::string_view(s.data(), s.size());
}

// Cache entries from this size on are parsed off the worker.
constexpr size_t kParseOnPoolBytes = 256 * 1024;

Json decode(std::string_view text)
{
    return parseJson(text);
}

QString lastSegment(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

const std::string insertCacheSql =
    "INSERT INTO api_cache (cache_key, payload, updated_at, last_accessed_at, payload_bytes, cache_class, generation, "
    "preload_module) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(cache_key) DO UPDATE SET payload = excluded.payload, updated_at = excluded.updated_at, "
    "last_accessed_at = excluded.last_accessed_at, payload_bytes = excluded.payload_bytes, "
    "cache_class = CASE WHEN api_cache.cache_class = 'CORE' THEN 'CORE' ELSE excluded.cache_class END, "
    "generation = excluded.generation, "
    "preload_module = COALESCE(excluded.preload_module, api_cache.preload_module)";

const std::string replaceCacheSql = "INSERT OR REPLACE INTO api_cache (cache_key, payload, updated_at, "
                                    "last_accessed_at, payload_bytes, cache_class) "
                                    "VALUES (?, ?, ?, ?, ?, ?)";

// A text from this size on is stored in pieces of this size, each in a transaction of its own, and
// the worker lets waiting queue jobs run between them: a queued write waits for one piece, not for
// the whole entry. A piece's commit is not synced by itself (see UnsyncedPieces): the queued write's
// own synced commit syncs the log, pieces before it included, so a piece is kept small enough that
// this sync stays short.
constexpr size_t kCachePieceBytes = 64 * 1024;
// Old pieces removed per transaction: freeing a piece reads its whole chain of pages, so a few
// pieces' removal costs about what one piece's write does.
constexpr int kPiecesRemovedAtOnce = 2;

// While it lives, the connection's commits are not synced to disk by themselves: for the pieces of
// a cache entry (written before the row that names them, or no longer named by it), which the next
// synced commit (the entry's row, a queue row's) syncs with the log before it. A queued write then
// waits for no sync of a piece, and synchronous=FULL still holds for every row a reader sees.
class UnsyncedPieces {
public:
    explicit UnsyncedPieces(SqliteConnection &c) : m_c(c) { m_c.exec("PRAGMA synchronous=NORMAL"); }
    ~UnsyncedPieces() { sqlite3_exec(m_c.handle(), "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr); }
    UnsyncedPieces(const UnsyncedPieces &) = delete;
    UnsyncedPieces &operator=(const UnsyncedPieces &) = delete;

private:
    SqliteConnection &m_c;
};

void wantFreePagesCleared();

// Removes the pieces of `key` older than `generation`, a few per transaction.
void removeOldPieces(SqliteConnection &c, const QString &key, qint64 generation)
{
    for (;;) {
        qint64 removed = 0;
        {
            const UnsyncedPieces unsynced(c);
            c.transaction([&] {
                SqliteStatement st = c.prepare(
                    "DELETE FROM api_cache_piece WHERE rowid IN (SELECT rowid FROM api_cache_piece "
                    "WHERE cache_key = ? AND generation < ? LIMIT ?)");
                st.bind(1, key).bind(2, generation).bind(3, qint64(kPiecesRemovedAtOnce));
                st.run();
                removed = c.changes();
            });
        }
        if (removed > 0) wantFreePagesCleared();
        if (removed < kPiecesRemovedAtOnce) return;
        OfflineWorker::runWaitingQueueJobs();
    }
}

// Stores one cache entry from its text, given in parts of any size; an entry kept as CORE stays
// CORE. A large text goes in pieces first, each stored as soon as it is full, and the row, naming
// them, last: a reader finds the old entry whole or the new one whole. Pieces of a write that fails
// or never ends are removed at the next opening. Only one piece of the text is held at a time.
class CacheEntryWriter {
public:
    CacheEntryWriter(SqliteConnection &c, const QString &key) : m_c(c), m_key(key) {}

    void append(std::string_view bytes)
    {
        m_bytes += qint64(bytes.size());
        while (!bytes.empty()) {
            if (m_pending.empty() && bytes.size() >= kCachePieceBytes) { // a whole piece, not copied
                storePiece(bytes.substr(0, kCachePieceBytes));
                bytes.remove_prefix(kCachePieceBytes);
                continue;
            }
            const size_t take = std::min(bytes.size(), kCachePieceBytes - m_pending.size());
            m_pending.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (m_pending.size() == kCachePieceBytes) {
                storePiece(m_pending);
                m_pending.clear();
            }
        }
    }

    // Stores the rest and the row; returns the text's length in bytes. A row stored without a
    // module keeps the one it had.
    qint64 finish(const QString &cacheClass, qint64 now, const std::optional<QString> &module = std::nullopt)
    {
        if (m_generation && !m_pending.empty()) storePiece(m_pending);
        {
            SqliteStatement st = m_c.prepare(insertCacheSql);
            st.bind(1, m_key)
                .bind(2, m_generation ? std::string_view("") : view(m_pending))
                .bind(3, now)
                .bind(4, now)
                .bind(5, m_bytes)
                .bind(6, cacheClass)
                .bind(7, m_generation)
                .bind(8, module);
            st.run();
        }
        m_pending = std::string();
        const qint64 current = m_generation.value_or(std::numeric_limits<qint64>::max());
        SqliteStatement old =
            m_c.prepare("SELECT 1 FROM api_cache_piece WHERE cache_key = ? AND generation < ? LIMIT 1");
        old.bind(1, m_key).bind(2, current);
        const bool anyOld = old.step();
        old.reset();
        if (anyOld) removeOldPieces(m_c, m_key, current);
        return m_bytes;
    }

private:
    void storePiece(std::string_view bytes)
    {
        if (!m_generation) {
            SqliteStatement st =
                m_c.prepare("SELECT COALESCE(MAX(generation), 0) + 1 FROM api_cache_piece WHERE cache_key = ?");
            st.bind(1, m_key);
            m_generation = st.step() ? st.integer(0) : 1;
        }
        {
            const UnsyncedPieces unsynced(m_c);
            m_c.transaction([&] {
                SqliteStatement st = m_c.prepare(
                    "INSERT INTO api_cache_piece (cache_key, generation, piece, bytes) VALUES (?, ?, ?, ?)");
                st.bind(1, m_key).bind(2, *m_generation).bind(3, m_piece);
                st.bindBlob(4, bytes);
                st.run();
            });
        }
        ++m_piece;
        OfflineWorker::runWaitingQueueJobs();
    }

    SqliteConnection &m_c;
    const QString &m_key;
    std::string m_pending; // the part of the next piece made so far; the whole text when short
    std::optional<qint64> m_generation; // once a piece is stored
    qint64 m_piece = 0;
    qint64 m_bytes = 0;
};

void writeCacheText(SqliteConnection &c, const QString &key, std::string_view text, const QString &cacheClass,
                    qint64 now, const std::optional<QString> &module)
{
    CacheEntryWriter writer(c, key);
    writer.append(text);
    writer.finish(cacheClass, now, module);
}

// Hands the text of a dump to a cache entry's writer as it is made: a piece is stored as soon as it
// is full, and waiting queue jobs run after it. A large value's whole text is never held: growing
// one string of it copies it again and again, each time in one step that nothing can pass.
class PieceOutput final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit PieceOutput(CacheEntryWriter &writer) : m_writer(writer) {}
    void write_character(char c) override { m_writer.append(std::string_view(&c, 1)); }
    void write_characters(const char *s, std::size_t length) override { m_writer.append(std::string_view(s, length)); }

private:
    CacheEntryWriter &m_writer;
};

// Stores dumpJson()'s text of `value`, made and written piece by piece; returns its length in bytes.
qint64 writeCacheEntry(SqliteConnection &c, const QString &key, const Json &value, const QString &cacheClass,
                       qint64 now)
{
    CacheEntryWriter writer(c, key);
    nlohmann::detail::serializer<Json> out(std::make_shared<PieceOutput>(writer), ' ',
                                           nlohmann::json::error_handler_t::replace);
    out.dump(value, false, false, 0);
    return writer.finish(cacheClass, now);
}

// Frees a value a cache write held: a large one on the pool, as its freeing alone would hold a
// queued write up for longer than a frame.
template <typename T> void releaseAfterWrite(T &value, qint64 bytes)
{
    if (bytes >= qint64(kCachePieceBytes)) releaseOnPool(std::move(value));
    else value = T();
}

// Deletes each listed file that exists, in order; stops at the first that cannot be deleted.
void deleteFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.exists()) continue;
        if (!file.remove()) throw OfflineFileSystemError(file.errorString(), path);
    }
}

// The decoded metadata value of `key`, or none.
std::optional<Json> metadataValue(SqliteConnection &c, const QString &key)
{
    SqliteStatement st = c.prepare("SELECT value FROM sync_metadata WHERE meta_key = ?");
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    return decode(st.utf8(0));
}

void writeMetadataValue(SqliteConnection &c, const QString &key, const Json &value, qint64 now)
{
    SqliteStatement st =
        c.prepare("INSERT OR REPLACE INTO sync_metadata (meta_key, value, updated_at) VALUES (?, ?, ?)");
    const std::string text = dumpJson(value);
    st.bind(1, key).bind(2, view(text)).bind(3, now);
    st.run();
}

// The keys from `prefix` on and below the next prefix: the cache rows whose key begins with it (an
// ASCII prefix), found through the key's index.
std::pair<QString, QString> keyRange(const QString &prefix)
{
    QString next = prefix;
    if (!next.isEmpty()) next.back() = QChar(next.back().unicode() + 1);
    return {prefix, next};
}

// When the oldest cache row whose key begins with `prefix` was stored, or none.
std::optional<qint64> oldestCacheRow(SqliteConnection &c, const QString &prefix)
{
    const auto [from, below] = keyRange(prefix);
    SqliteStatement st = c.prepare("SELECT MIN(updated_at) FROM api_cache WHERE cache_key >= ? AND cache_key < ?");
    st.bind(1, from).bind(2, below);
    if (!st.step() || st.isNull(0)) return std::nullopt;
    return st.integer(0);
}

// When a kept write was kept ("keptAt"), or none for an entry that is not one.
std::optional<qint64> keptAt(const Json &entry)
{
    const Json *at = jsonread::member(entry, "keptAt");
    if (!at || !at->is_number_integer()) return std::nullopt;
    return at->get<qint64>();
}

// The kept writes still laid over the cached copies under `copiesPrefix`: those kept since
// `keptSinceMillis`, and older ones while a copy cached before them (or in their millisecond) is
// still there.
Json liveKeptWrites(SqliteConnection &c, Json kept, qint64 keptSinceMillis, const QString &copiesPrefix)
{
    Json live = Json::object();
    if (!kept.is_object()) return live;
    std::optional<std::optional<qint64>> oldest; // read once, when an old entry asks
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        const std::optional<qint64> at = keptAt(it.value());
        if (!at) continue;
        if (*at < keptSinceMillis) {
            if (!oldest) oldest = oldestCacheRow(c, copiesPrefix);
            if (!*oldest || **oldest > *at) continue; // cached in the same millisecond: maybe before it
        }
        live[it.key()] = std::move(it.value());
    }
    return live;
}

QList<SyncQueueEntry> readEntries(SqliteStatement &st)
{
    QList<SyncQueueEntry> out;
    while (st.step())
        out.push_back(SyncQueueEntry::fromRow(st.handle()));
    return out;
}

// Queued writes that build on earlier queued ones: "_chain" names what a write changes (a cell,
// a row made offline), "_after" lists the names whose latest earlier unsent write gave this one
// its base version or its ids. A write waits while that write is refused or waits itself.
struct Holds {
    QSet<qint64> held;
    QSet<qint64> onUnsent; // builds on an earlier unsent write that neither failed nor waits
};

QStringList afterNames(const SyncQueueEntry &row)
{
    QStringList names;
    if (!row.body || !row.body->is_object()) return names;
    const auto after = row.body->find("_after");
    if (after == row.body->end() || !after->is_array()) return names;
    for (const Json &name : *after)
        if (name.is_string()) names.append(QString::fromStdString(name.get<std::string>()));
    return names;
}

QString chainName(const SyncQueueEntry &row)
{
    if (!row.body || !row.body->is_object()) return QString();
    const auto chain = row.body->find("_chain");
    return chain != row.body->end() && chain->is_string() ? QString::fromStdString(chain->get<std::string>()) : QString();
}

// `unsent`: one user's "PENDING" and "FAILED" rows in queue order. `releasing`: a row failed
// only for waiting counts as going again once the write it waited for is pending (the rows
// behind it are released with it); otherwise every failed row holds what builds on it.
Holds holdsOf(const QList<SyncQueueEntry> &unsent, bool releasing = false)
{
    Holds out;
    QHash<QString, qint64> latest;
    QSet<qint64> blocked;
    for (const SyncQueueEntry &row : unsent) {
        bool waits = false;
        bool onUnsent = false;
        for (const QString &name : afterNames(row)) {
            const auto it = latest.constFind(name);
            if (it == latest.constEnd()) continue;
            if (blocked.contains(*it)) waits = true;
            else onUnsent = true;
        }
        if (waits) out.held.insert(row.id);
        else if (onUnsent) out.onUnsent.insert(row.id);
        // A row failed only for waiting goes again with the write it waited for.
        const bool refused = row.status == QLatin1String("FAILED") &&
                             (!releasing || !OfflineStore::isHeldWriteError(row.lastError) || !onUnsent);
        if (waits || refused) blocked.insert(row.id);
        if (const QString name = chainName(row); !name.isEmpty()) latest.insert(name, row.id);
    }
    return out;
}

QList<SyncQueueEntry> unsentEntries(SqliteConnection &c, qint64 userId)
{
    SqliteStatement st = c.prepare(
        "SELECT * FROM sync_queue WHERE user_id = ? AND status IN ('PENDING', 'FAILED') ORDER BY id ASC");
    st.bind(1, userId);
    return readEntries(st);
}

// A held "PENDING" row becomes "FAILED" with the hold's text (shown with the write it waits
// for); a row failed that way goes back to "PENDING" once that write is pending again. A held
// row whose write left the queue unsent stays failed for the user.
void settleHolds(SqliteConnection &c, qint64 userId)
{
    const QList<SyncQueueEntry> unsent = unsentEntries(c, userId);
    const Holds holds = holdsOf(unsent, true);
    const QString text = OfflineStore::heldWriteText();
    for (const SyncQueueEntry &row : unsent) {
        if (row.status == QLatin1String("PENDING") && holds.held.contains(row.id)) {
            SqliteStatement st = c.prepare("UPDATE sync_queue SET status = 'FAILED', last_error = ? WHERE id = ?");
            st.bind(1, text).bind(2, row.id);
            st.run();
        } else if (row.status == QLatin1String("FAILED") && row.lastError == text && holds.onUnsent.contains(row.id)) {
            SqliteStatement st = c.prepare(
                "UPDATE sync_queue SET status = 'PENDING', last_attempt_at = NULL, last_error = NULL WHERE id = ?");
            st.bind(1, row.id);
            st.run();
        }
    }
}

// The rows of `ids` and, after them, the unsent rows that build on them (on what they wait for).
QSet<qint64> withRowsBehind(const QList<SyncQueueEntry> &unsent, const QList<qint64> &ids)
{
    QSet<qint64> out(ids.cbegin(), ids.cend());
    QHash<QString, qint64> latest;
    for (const SyncQueueEntry &row : unsent) {
        for (const QString &name : afterNames(row)) {
            const auto it = latest.constFind(name);
            if (it != latest.constEnd() && out.contains(*it)) out.insert(row.id);
        }
        if (const QString name = chainName(row); !name.isEmpty()) latest.insert(name, row.id);
    }
    return out;
}

// The operations are plain functions that hand a job to the worker and return this
// coroutine awaiting it; no coroutine frame captures the job. The result is moved out once the
// job is done (a cached workspace is large).
template <typename T>
QCoro::Task<T> awaitFuture(OfflineWorker::Posted<T> posted, const char *where = __builtin_FUNCTION())
{
    const PendingWork::Scope pending([where] { return QStringLiteral("offline store job of ") + PendingWork::caller(where); });
    QFuture<void> finished = posted.finished();
    co_await finished;
    co_return posted.take(); // rethrows the job's exception
}

QCoro::Task<> awaitFuture(OfflineWorker::Posted<void> posted, const char *where = __builtin_FUNCTION())
{
    const PendingWork::Scope pending([where] { return QStringLiteral("offline store job of ") + PendingWork::caller(where); });
    QFuture<void> finished = posted.finished();
    co_await finished;
    posted.take();
}

QCoro::Task<> nothing()
{
    co_return;
}

template <typename T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

} // namespace

namespace detail {

// The work that runs behind the other jobs, one short step per job, each posted at the end of the
// line when the one before ends (a queue job passes it): removing the pieces that no row names (a
// piece-wise write cut short, by a crash or an error), then clearing the free pages. Deleted
// content is not zeroed page by page as it is freed (secure_delete=FAST), so the free pages still
// hold it until a clearing fills them all with zeros and frees them again. Both run at each
// opening; a clearing also after pieces were removed. Worker thread only, but for the hook.
class OfflineUpkeep {
public:
    void opened(OfflineWorker &w);
    void wantClearing();
    void setHook(std::function<void(bool)> hook)
    {
        const std::lock_guard lock(m_hookMutex);
        m_hook = std::move(hook);
    }

private:
    void post(OfflineWorker &w);
    void step(OfflineWorker &w, quint64 opening);
    bool runStep(SqliteConnection &c); // false once nothing is left
    bool clearStep(SqliteConnection &c);
    void callHook(bool settled)
    {
        std::function<void(bool)> hook;
        {
            const std::lock_guard lock(m_hookMutex);
            hook = m_hook;
        }
        if (hook) hook(settled);
    }

    OfflineWorker *m_worker = nullptr;
    bool m_running = false;
    bool m_findStrays = false;
    std::deque<std::pair<QString, qint64>> m_strays; // (key, generation) of pieces no row names
    bool m_clearingWanted = false;
    qint64 m_toFill = -1; // free pages the clearing under way still fills; -1: none under way
    qint64 m_nextZeros = 0;
    std::mutex m_hookMutex;
    std::function<void(bool)> m_hook;
};

} // namespace detail

namespace {

thread_local detail::OfflineUpkeep *workerUpkeep = nullptr; // the upkeep of the store whose worker this is

// Pieces removed per upkeep step, and free pages filled with zeros per step (64 KiB, a piece's
// write).
constexpr qint64 kStrayPiecesRemovedAtOnce = 4;
constexpr qint64 kPagesClearedAtOnce = 16;

// The pieces filling free pages with zeros: a key and generation no row ever names (generations
// start at 1), so that pieces left by a clearing cut short are removed as strays.
constexpr std::string_view kZerosKey = "";
constexpr qint64 kZerosGeneration = 0;

// The length of a zero blob whose row (key "", generation 0, `piece`) fills exactly `pages`
// overflow pages, the last one included: SQLite writes no more of a chain's last page than the
// row needs, and the rest would keep what the page held before. Follows the record format and the
// split of a table row between its leaf and its overflow pages (btree.c).
qint64 zerosFillingPages(qint64 pages, qint64 piece, qint64 pageSize)
{
    const qint64 minLocal = (pageSize - 12) * 32 / 255 - 23;
    const qint64 payload = minLocal + pages * (pageSize - 4); // all but minLocal bytes overflow
    const qint64 pieceBytes = piece <= 1 ? 0 : piece <= 127 ? 1 : piece <= 32767 ? 2 : piece <= 8388607 ? 3 : 4;
    for (qint64 serialBytes = 1; serialBytes <= 4; ++serialBytes) {
        // Header: its length, the serial types of '' and 0 and the piece (1 byte each), the blob's.
        const qint64 length = payload - (4 + serialBytes) - pieceBytes;
        const qint64 serial = 12 + 2 * length;
        const qint64 needed = serial < 128 ? 1 : serial < 16384 ? 2 : serial < 2097152 ? 3 : 4;
        if (needed == serialBytes) return length;
    }
    return pages * (pageSize - 4);
}

void wantFreePagesCleared()
{
    if (workerUpkeep) workerUpkeep->wantClearing();
}

} // namespace

void detail::OfflineUpkeep::opened(OfflineWorker &w)
{
    m_worker = &w;
    workerUpkeep = this;
    m_findStrays = true;
    m_strays.clear();
    m_clearingWanted = true;
    m_toFill = -1;
    post(w); // a chain of this opening; the steps of an earlier one end by themselves
}

void detail::OfflineUpkeep::wantClearing()
{
    m_clearingWanted = true;
    if (!m_running && m_worker) post(*m_worker);
}

void detail::OfflineUpkeep::post(OfflineWorker &w)
{
    m_running = true;
    const quint64 opening = w.openings();
    w.post([this, opening](OfflineWorker &worker) { step(worker, opening); }, OfflineWorker::Lane::cacheWrite);
}

void detail::OfflineUpkeep::step(OfflineWorker &w, quint64 opening)
{
    SqliteConnection *c = w.openConnection();
    // Closed or opened again since: the next opening starts over.
    if (!c || w.openings() != opening) return;
    callHook(false);
    bool more = false;
    try {
        more = runStep(*c);
    } catch (const OfflineDatabaseError &) {
        // Left for the next opening, which starts over.
        m_strays.clear();
        m_toFill = -1;
    }
    // Keeps the log short as a long write does: waits for its copy once it is long, queue jobs
    // running meanwhile.
    OfflineWorker::waitForLongLogCopy();
    if (more) {
        post(w);
        return;
    }
    m_running = false;
    callHook(true);
}

bool detail::OfflineUpkeep::runStep(SqliteConnection &c)
{
    if (m_findStrays) {
        m_findStrays = false;
        SqliteStatement st = c.prepare(
            "SELECT cache_key, generation FROM api_cache_piece AS p WHERE NOT EXISTS (SELECT 1 FROM api_cache AS a "
            "WHERE a.cache_key = p.cache_key AND a.generation = p.generation) GROUP BY cache_key, generation");
        while (st.step())
            m_strays.emplace_back(st.text(0), st.integer(1));
        return true;
    }
    while (!m_strays.empty()) {
        const QString key = m_strays.front().first;
        const qint64 generation = m_strays.front().second;
        qint64 removed = 0;
        {
            const UnsyncedPieces unsynced(c);
            c.transaction([&] {
                // Still named by no row: only a write of this key names it, and none runs half-way
                // while a step runs.
                SqliteStatement st = c.prepare(
                    "DELETE FROM api_cache_piece WHERE rowid IN (SELECT rowid FROM api_cache_piece WHERE cache_key = ?1 "
                    "AND generation = ?2 AND NOT EXISTS (SELECT 1 FROM api_cache WHERE cache_key = ?1 AND "
                    "generation = ?2) LIMIT ?3)");
                st.bind(1, key).bind(2, generation).bind(3, kStrayPiecesRemovedAtOnce);
                st.run();
                removed = c.changes();
            });
        }
        if (removed < kStrayPiecesRemovedAtOnce) m_strays.pop_front();
        if (removed > 0) {
            m_clearingWanted = true;
            return true;
        }
    }
    return clearStep(c);
}

bool detail::OfflineUpkeep::clearStep(SqliteConnection &c)
{
    if (m_toFill < 0) {
        if (!m_clearingWanted) return false;
        m_clearingWanted = false;
        m_toFill = c.queryInteger("PRAGMA freelist_count");
        m_nextZeros = 0;
    }
    const UnsyncedPieces unsynced(c);
    if (m_toFill > 0) {
        // Every free page is taken before any is freed again, so none is filled twice.
        const qint64 pages = std::min({c.queryInteger("PRAGMA freelist_count"), m_toFill, kPagesClearedAtOnce});
        if (pages > 0) {
            const qint64 bytes = zerosFillingPages(pages, m_nextZeros, c.queryInteger("PRAGMA page_size"));
            c.transaction([&] {
                SqliteStatement st = c.prepare("INSERT INTO api_cache_piece (cache_key, generation, piece, bytes) "
                                               "VALUES (?, ?, ?, zeroblob(?))");
                st.bind(1, kZerosKey).bind(2, kZerosGeneration).bind(3, m_nextZeros++).bind(4, bytes);
                st.run();
            });
            m_toFill -= pages;
            return true;
        }
        m_toFill = 0;
    }
    qint64 removed = 0;
    c.transaction([&] {
        SqliteStatement st = c.prepare("DELETE FROM api_cache_piece WHERE rowid IN (SELECT rowid FROM api_cache_piece "
                                       "WHERE cache_key = ? AND generation = ? LIMIT ?)");
        st.bind(1, kZerosKey).bind(2, kZerosGeneration).bind(3, kStrayPiecesRemovedAtOnce);
        st.run();
        removed = c.changes();
    });
    if (removed == kStrayPiecesRemovedAtOnce) return true;
    m_toFill = -1;
    return m_clearingWanted; // pages freed meanwhile: another round
}

// The order of the cache writes (see cacheWriteTicket()). Tickets are taken on any thread; the
// last ticket stored per key is kept on the worker thread only.
class OfflineStore::CacheWriteOrder {
public:
    qint64 take() { return m_last.fetch_add(1) + 1; }
    // Worker only: whether a write of `key` with `ticket` is newer than the last one stored.
    bool isCurrent(const QString &key, qint64 ticket) const
    {
        const auto it = m_stored.constFind(key);
        return it == m_stored.cend() || *it < ticket;
    }
    // Worker only: runs `write` unless a newer write of `key` was stored already.
    template <typename Write> void store(const QString &key, qint64 ticket, Write &&write)
    {
        if (!isCurrent(key, ticket)) return;
        write();
        m_stored.insert(key, ticket);
    }
    void stored(const QString &key, qint64 ticket) { m_stored.insert(key, ticket); }

private:
    std::atomic<qint64> m_last{0};
    QHash<QString, qint64> m_stored;
};

OfflineDatabaseFactory OfflineStore::defaultDatabaseFactory()
{
    return [](const QString &path) -> sqlite3 * {
        sqlite3 *db = nullptr;
        const QByteArray file = QFile::encodeName(path);
        const int rc = sqlite3_open_v2(
            file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            throw OfflineDatabaseError(rc, message);
        }
        sqlite3_extended_result_codes(db, 1);
        return db;
    };
}

OfflineStore::OfflineStore(OfflineDatabaseFactory factory,
                           std::function<QString()> applicationSupportDirectory, std::shared_ptr<Clock> clock)
    : m_upkeep(std::make_shared<detail::OfflineUpkeep>()),
      m_worker(std::make_unique<OfflineWorker>(
          factory ? std::move(factory) : defaultDatabaseFactory(), setUpDatabase, kCheckpointPages,
          [upkeep = m_upkeep](OfflineWorker &w, SqliteConnection &) { upkeep->opened(w); })),
      m_supportDirectory(std::move(applicationSupportDirectory)),
      m_clock(clock ? std::move(clock) : Clock::system()), m_cacheOrder(std::make_shared<CacheWriteOrder>())
{
}

OfflineStore::~OfflineStore() = default;

void OfflineStore::setQueuePassHook(std::function<void()> hook)
{
    m_worker->setPassHook(std::move(hook));
}

void OfflineStore::setUpkeepHook(std::function<void(bool settled)> hook)
{
    m_upkeep->setHook(std::move(hook));
}

const OfflineStore::Paths &OfflineStore::paths() const
{
    if (!m_paths) {
        const QString support = m_supportDirectory ? m_supportDirectory() : QString();
        const QString root = QDir(support).filePath(folderName());
        m_paths = Paths{QDir(root).filePath(databaseFileName()), root,
                        QDir(root).filePath(stagedFolderName()), QDir(root).filePath(downloadedFolderName())};
    }
    return *m_paths;
}

QString OfflineStore::databaseFilePath() const
{
    return paths().database;
}
QString OfflineStore::rootFolderPath() const
{
    return paths().root;
}
QString OfflineStore::stagedAttachmentFolderPath() const
{
    return paths().staged;
}
QString OfflineStore::downloadedAttachmentFolderPath() const
{
    return paths().downloaded;
}

// ---- cache and metadata ----

QCoro::Task<std::optional<CachedJson>> OfflineStore::readCache(QString key)
{
    // The worker only reads the text; a large entry is parsed on the pool, so the queue's jobs
    // do not wait for it.
    // Made before it is awaited (GCC 12 and capturing lambdas in co_await).
    QCoro::Task<std::optional<std::string>> reading = awaitFuture(m_worker->post(
        [db = paths().database, key = std::move(key), clock = m_clock](OfflineWorker &w) -> std::optional<std::string> {
            SqliteConnection &c = w.connection(db);
            std::optional<std::string> payload;
            std::optional<qint64> generation;
            qint64 expected = 0;
            c.transaction([&] {
                SqliteStatement st = c.prepare("UPDATE api_cache SET last_accessed_at = ? WHERE cache_key = ? "
                                               "RETURNING payload, generation, payload_bytes");
                st.bind(1, clock->nowMillis()).bind(2, key);
                if (!st.step()) return;
                if (st.isNull(1)) {
                    payload = std::string(st.utf8(0));
                } else {
                    generation = st.integer(1);
                    expected = std::max<qint64>(st.integer(2), 0);
                    payload.emplace().reserve(size_t(expected));
                }
                st.run();
            });
            if (!generation) return payload;
            // A piece at a time, waiting queue jobs let through between them: only cache writes,
            // which wait for this job, change the pieces.
            SqliteStatement piece = c.prepare(
                "SELECT bytes FROM api_cache_piece WHERE cache_key = ? AND generation = ? AND piece = ?");
            for (qint64 i = 0;; ++i) {
                if (i > 0) OfflineWorker::runWaitingQueueJobs();
                piece.bind(1, key).bind(2, *generation).bind(3, i);
                if (!piece.step()) break;
                payload->append(piece.blob(0));
                piece.reset();
            }
            // A chain with a piece missing is a miss, not a cut text.
            if (qint64(payload->size()) != expected) return std::nullopt;
            return payload;
        }));
    std::optional<std::string> text = co_await std::move(reading);
    if (!text) co_return std::nullopt;
    if (text->size() < kParseOnPoolBytes) co_return CachedJson{decode(*text)};
    QCoro::Task<CachedJson> parsing = runOnPool([text = std::move(*text)]() mutable {
        CachedJson cached{decode(text)};
        text = std::string();
        return cached;
    });
    co_return co_await std::move(parsing);
}

qint64 OfflineStore::cacheWriteTicket()
{
    return m_cacheOrder->take();
}

QCoro::Task<> OfflineStore::cacheJson(QString key, Json value, OfflineCacheClass cacheClass)
{
    return awaitFuture(m_worker->post([db = paths().database, key = std::move(key), value = std::move(value),
                                       cls = databaseValue(cacheClass), clock = m_clock, order = m_cacheOrder,
                                       ticket = m_cacheOrder->take()](OfflineWorker &w) mutable {
        qint64 bytes = 0;
        order->store(key, ticket, [&] { bytes = writeCacheEntry(w.connection(db), key, value, cls, clock->nowMillis()); });
        releaseAfterWrite(value, bytes);
    }, OfflineWorker::Lane::cacheWrite));
}

QCoro::Task<> OfflineStore::cacheJsonFrom(QString key, std::function<Json()> build, OfflineCacheClass cacheClass)
{
    return awaitFuture(m_worker->post([db = paths().database, key = std::move(key), build = std::move(build),
                                       cls = databaseValue(cacheClass), clock = m_clock, order = m_cacheOrder,
                                       ticket = m_cacheOrder->take()](OfflineWorker &w) {
        order->store(key, ticket, [&] {
            Json value = build();
            releaseAfterWrite(value, writeCacheEntry(w.connection(db), key, value, cls, clock->nowMillis()));
        });
    }, OfflineWorker::Lane::cacheWrite));
}

QCoro::Task<Json> OfflineStore::cacheJsonHandedOver(QString key, Json value, OfflineCacheClass cacheClass)
{
    return awaitFuture(m_worker->post([db = paths().database, key = std::move(key), value = std::move(value),
                                       cls = databaseValue(cacheClass), clock = m_clock, order = m_cacheOrder,
                                       ticket = m_cacheOrder->take()](OfflineWorker &w) mutable {
        order->store(key, ticket, [&] { writeCacheEntry(w.connection(db), key, value, cls, clock->nowMillis()); });
        return std::move(value);
    }, OfflineWorker::Lane::cacheWrite));
}

QCoro::Task<> OfflineStore::cacheText(QString key, std::string text, OfflineCacheClass cacheClass,
                                      std::optional<qint64> ticket, QString preloadModule)
{
    std::optional<QString> module;
    if (!preloadModule.isEmpty()) module = std::move(preloadModule);
    return awaitFuture(m_worker->post([db = paths().database, key = std::move(key), text = std::move(text),
                                       cls = databaseValue(cacheClass), clock = m_clock, order = m_cacheOrder,
                                       ticket = ticket ? *ticket : m_cacheOrder->take(),
                                       module = std::move(module)](OfflineWorker &w) mutable {
        order->store(key, ticket,
                     [&] { writeCacheText(w.connection(db), key, text, cls, clock->nowMillis(), module); });
        releaseAfterWrite(text, qint64(text.size()));
    }, OfflineWorker::Lane::cacheWrite));
}

QCoro::Task<> OfflineStore::cacheJsonBatch(QMap<QString, Json> entries)
{
    if (entries.isEmpty()) return nothing();
    return awaitFuture(m_worker->post(
        [db = paths().database, entries = std::move(entries), clock = m_clock, order = m_cacheOrder,
         ticket = m_cacheOrder->take()](OfflineWorker &w) mutable {
            SqliteConnection &c = w.connection(db);
            const qint64 now = clock->nowMillis();
            const QString detail = databaseValue(OfflineCacheClass::detail);
            // A piece's worth of entries per transaction, waiting queue jobs let through between them.
            auto it = entries.cbegin();
            while (it != entries.cend()) {
                QStringList written;
                c.transaction([&] {
                    SqliteStatement st = c.prepare(replaceCacheSql);
                    std::string text;
                    size_t bytes = 0;
                    for (; it != entries.cend() && bytes < kCachePieceBytes; ++it) {
                        if (!order->isCurrent(it.key(), ticket)) continue; // a newer write is stored
                        written.push_back(it.key());
                        text = dumpJson(it.value());
                        bytes += text.size();
                        st.bind(1, it.key()).bind(2, view(text)).bind(3, now).bind(4, now);
                        st.bind(5, qint64(text.size())).bind(6, detail);
                        st.run();
                        st.reset();
                    }
                });
                for (const QString &key : std::as_const(written)) order->stored(key, ticket);
                if (it != entries.cend()) OfflineWorker::runWaitingQueueJobs();
            }
            releaseOnPool(std::move(entries)); // many entries: their freeing would hold the queue up
        }, OfflineWorker::Lane::cacheWrite));
}

QCoro::Task<std::optional<Json>> OfflineStore::readMetadata(QString key)
{
    return awaitFuture(m_worker->post([db = paths().database, key = std::move(key)](OfflineWorker &w) {
        return metadataValue(w.connection(db), key);
    }));
}

QCoro::Task<> OfflineStore::writeMetadata(QString key, Json value)
{
    return awaitFuture(m_worker->post([db = paths().database, key = std::move(key), value = std::move(value),
                                       clock = m_clock](OfflineWorker &w) {
        writeMetadataValue(w.connection(db), key, value, clock->nowMillis());
    }));
}

QCoro::Task<> OfflineStore::keepSentWrite(std::optional<qint64> removedRowId, QString key, QString name, Json entry,
                                          qint64 keptSinceMillis, QString copiesPrefix)
{
    if (removedRowId) ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, removedRowId, key = std::move(key), name = toStd(name),
                                       entry = std::move(entry), keptSinceMillis, copiesPrefix = std::move(copiesPrefix),
                                       clock = m_clock](OfflineWorker &w) mutable {
        SqliteConnection &c = w.connection(db);
        const qint64 now = clock->nowMillis();
        c.transaction([&] {
            if (removedRowId) {
                SqliteStatement del = c.prepare("DELETE FROM sync_queue WHERE id = ?");
                del.bind(1, *removedRowId);
                del.run();
            }
            Json kept = metadataValue(c, key).value_or(Json::object());
            if (kept.is_object()) kept.erase(name);
            Json still = liveKeptWrites(c, std::move(kept), keptSinceMillis, copiesPrefix);
            entry["keptAt"] = now;
            still[name] = std::move(entry);
            writeMetadataValue(c, key, still, now);
        });
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<Json> OfflineStore::keptSentWrites(QString key, qint64 keptSinceMillis, QString copiesPrefix)
{
    return awaitFuture(m_worker->post([db = paths().database, key = std::move(key), keptSinceMillis,
                                       copiesPrefix = std::move(copiesPrefix)](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        return liveKeptWrites(c, metadataValue(c, key).value_or(Json::object()), keptSinceMillis, copiesPrefix);
    }, OfflineWorker::Lane::queue));
}

// ---- queue ----

namespace {

// A queue row to insert (in place of the user's pending rows of its path, when asked).
struct QueueInsert {
    qint64 userId = 0;
    QString method;
    QString path;
    std::optional<Json> body;
    std::optional<qint64> permissionVersion;
    std::optional<QString> hash;
    bool replacePendingForPath = false;
};

// Inserts the row and answers its id.
qint64 insertQueueRow(SqliteConnection &c, const QueueInsert &row, qint64 nowMillis)
{
    qint64 id = 0;
    // The older draft goes only together with the insert of the newer one.
    c.transaction([&] {
        if (row.replacePendingForPath) {
            SqliteStatement del =
                c.prepare("DELETE FROM sync_queue WHERE user_id = ? AND path = ? AND status = 'PENDING'");
            del.bind(1, row.userId).bind(2, row.path);
            del.run();
        }
        SqliteStatement st =
            c.prepare("INSERT INTO sync_queue (user_id, method, path, body, created_at, status, "
                      "permission_version, "
                      "permission_snapshot_hash) VALUES (?, ?, ?, ?, ?, 'PENDING', ?, ?)");
        st.bind(1, row.userId).bind(2, row.method).bind(3, row.path);
        if (row.body)
            st.bind(4, view(dumpJson(*row.body)));
        else
            st.bindNull(4);
        st.bind(5, nowMillis).bind(6, row.permissionVersion).bind(7, row.hash);
        st.run();
        id = c.lastInsertId();
    });
    return id;
}

// Posts the row's insert as a queue job; `answer(connection, id)` reads, in the same job, what the
// caller gets back.
template <typename Answer>
auto postQueueInsert(OfflineWorker &worker, QString db, std::shared_ptr<Clock> clock, QueueInsert row, Answer answer)
{
    // Every reading of the queue expects an object or nothing.
    if (row.body && !row.body->is_null() && !row.body->is_object())
        throw std::invalid_argument("queue body must be a JSON object: " + row.path.toStdString());
    return worker.post([db = std::move(db), clock = std::move(clock), row = std::move(row),
                        answer = std::move(answer)](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        const qint64 id = insertQueueRow(c, row, clock->nowMillis());
        // A write stored behind a refused one waits with it from the start.
        if (row.body && row.body->is_object() && row.body->contains("_after")) settleHolds(c, row.userId);
        return answer(c, id);
    }, OfflineWorker::Lane::queue);
}

} // namespace

QCoro::Task<qint64> OfflineStore::enqueue(qint64 userId, QString method, QString path,
                                          std::optional<Json> body, std::optional<qint64> permissionVersion,
                                          std::optional<QString> permissionSnapshotHash,
                                          bool replacePendingForPath)
{
    auto inserting = postQueueInsert(
        *m_worker, paths().database, m_clock,
        {userId, std::move(method), std::move(path), std::move(body), permissionVersion,
         std::move(permissionSnapshotHash), replacePendingForPath},
        [](SqliteConnection &, qint64 id) { return id; });
    ++m_queueWrites;
    return awaitFuture(std::move(inserting));
}

QCoro::Task<OfflineStore::EnqueuedRow> OfflineStore::enqueueRead(qint64 userId, QString method, QString path,
                                                                 std::optional<Json> body,
                                                                 std::optional<qint64> permissionVersion,
                                                                 std::optional<QString> permissionSnapshotHash,
                                                                 bool replacePendingForPath)
{
    const quint64 writes = m_queueWrites + 1; // once this insert is posted
    auto inserting = postQueueInsert(
        *m_worker, paths().database, m_clock,
        {userId, std::move(method), std::move(path), std::move(body), permissionVersion,
         std::move(permissionSnapshotHash), replacePendingForPath},
        [userId, writes](SqliteConnection &c, qint64 id) {
            EnqueuedRow out;
            out.queueWrites = writes;
            SqliteStatement row = c.prepare("SELECT * FROM sync_queue WHERE id = ?");
            row.bind(1, id);
            const QList<SyncQueueEntry> rows = readEntries(row);
            if (rows.isEmpty()) throw OfflineStateError(QStringLiteral("queue row not found after insert"));
            out.entry = rows.first();
            SqliteStatement older = c.prepare(
                "SELECT path FROM sync_queue WHERE user_id = ? AND status = 'PENDING' AND id < ? ORDER BY id ASC");
            older.bind(1, userId).bind(2, id);
            while (older.step())
                out.olderPendingPaths.append(older.text(0));
            return out;
        });
    ++m_queueWrites;
    return awaitFuture(std::move(inserting));
}

QCoro::Task<QList<SyncQueueEntry>> OfflineStore::pendingEntries(qint64 userId)
{
    return awaitFuture(m_worker->post([db = paths().database, userId](OfflineWorker &w) {
        // A write that builds on a refused one is not sent: it waits for the user's decision.
        const QList<SyncQueueEntry> unsent = unsentEntries(w.connection(db), userId);
        const Holds holds = holdsOf(unsent);
        QList<SyncQueueEntry> out;
        for (const SyncQueueEntry &row : unsent)
            if (row.status == QLatin1String("PENDING") && !holds.held.contains(row.id)) out.append(row);
        return out;
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<std::optional<SyncQueueEntry>> OfflineStore::pendingEntry(qint64 id)
{
    return awaitFuture(m_worker->post([db = paths().database, id](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        SqliteStatement st = c.prepare("SELECT * FROM sync_queue WHERE id = ? AND status = 'PENDING'");
        st.bind(1, id);
        const QList<SyncQueueEntry> rows = readEntries(st);
        if (rows.isEmpty() || holdsOf(unsentEntries(c, rows.first().userId)).held.contains(id))
            return std::optional<SyncQueueEntry>();
        return std::optional<SyncQueueEntry>(rows.first());
    }, OfflineWorker::Lane::queue));
}

bool OfflineStore::isHeldWriteError(const std::optional<QString> &error)
{
    return error && *error == heldWriteText();
}

QString OfflineStore::heldWriteText()
{
    return QStringLiteral("此修改基于一条未能保存的修改，未发送；随那条修改等待您的决定");
}

QCoro::Task<QList<SyncQueueEntry>> OfflineStore::allEntries(qint64 userId)
{
    return awaitFuture(m_worker->post([db = paths().database, userId](OfflineWorker &w) {
        SqliteStatement st =
            w.connection(db).prepare("SELECT * FROM sync_queue WHERE user_id = ? ORDER BY id ASC");
        st.bind(1, userId);
        return readEntries(st);
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<qint64> OfflineStore::pendingCount(qint64 userId)
{
    return awaitFuture(m_worker->post([db = paths().database, userId](OfflineWorker &w) {
        SqliteStatement st = w.connection(db).prepare(
            "SELECT COUNT(*) FROM sync_queue WHERE user_id = ? AND status IN ('PENDING', 'FAILED')");
        st.bind(1, userId);
        return st.step() ? st.integer(0) : qint64(0);
    }, OfflineWorker::Lane::queue));
}

namespace {
// The ids of one user's queued rows that a fixed query selects, in queue order.
QList<qint64> queueRowIds(OfflineWorker &w, const QString &db, const char *sql, qint64 userId)
{
    SqliteStatement st = w.connection(db).prepare(sql);
    st.bind(1, userId);
    QList<qint64> ids;
    while (st.step()) ids.append(st.integer(0));
    return ids;
}
} // namespace

QCoro::Task<QList<qint64>> OfflineStore::unsentRowIds(qint64 userId)
{
    return awaitFuture(m_worker->post([db = paths().database, userId](OfflineWorker &w) {
        return queueRowIds(w, db,
                           "SELECT id FROM sync_queue WHERE user_id = ? AND status IN ('PENDING', 'FAILED') ORDER BY id",
                           userId);
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<QList<qint64>> OfflineStore::failedRowIds(qint64 userId)
{
    return awaitFuture(m_worker->post([db = paths().database, userId](OfflineWorker &w) {
        return queueRowIds(w, db, "SELECT id FROM sync_queue WHERE user_id = ? AND status = 'FAILED' ORDER BY id",
                           userId);
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<qint64> OfflineStore::failedCount(qint64 userId)
{
    return awaitFuture(m_worker->post([db = paths().database, userId](OfflineWorker &w) {
        SqliteStatement st = w.connection(db).prepare(
            "SELECT COUNT(*) FROM sync_queue WHERE user_id = ? AND status = 'FAILED'");
        st.bind(1, userId);
        return st.step() ? st.integer(0) : qint64(0);
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<> OfflineStore::recordTemporaryFailure(qint64 id, std::optional<QString> message)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post(
        [db = paths().database, id, message = std::move(message), clock = m_clock](OfflineWorker &w) {
            SqliteStatement st = w.connection(db).prepare("UPDATE sync_queue SET attempts = attempts + 1, "
                                                          "last_attempt_at = ?, last_error = ? WHERE id = ?");
            st.bind(1, clock->nowMillis()).bind(2, message).bind(3, id);
            st.run();
        }, OfflineWorker::Lane::queue));
}

QCoro::Task<> OfflineStore::markFailed(qint64 id, QString message)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post(
        [db = paths().database, id, message = std::move(message), clock = m_clock](OfflineWorker &w) {
            SqliteConnection &c = w.connection(db);
            SqliteStatement st = c.prepare(
                "UPDATE sync_queue SET status = 'FAILED', attempts = attempts + 1, last_attempt_at = ?, "
                "last_error = ? WHERE id = ?");
            st.bind(1, clock->nowMillis()).bind(2, message).bind(3, id);
            st.run();
            // The writes that build on it wait with it.
            SqliteStatement user = c.prepare("SELECT user_id FROM sync_queue WHERE id = ?");
            user.bind(1, id);
            if (user.step()) settleHolds(c, user.integer(0));
        }, OfflineWorker::Lane::queue));
}

QCoro::Task<> OfflineStore::remove(qint64 id)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, id](OfflineWorker &w) {
        SqliteStatement st = w.connection(db).prepare("DELETE FROM sync_queue WHERE id = ?");
        st.bind(1, id);
        st.run();
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<> OfflineStore::updateBody(qint64 id, Json body)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, id, body = std::move(body)](OfflineWorker &w) {
        SqliteStatement st = w.connection(db).prepare("UPDATE sync_queue SET body = ? WHERE id = ?");
        const std::string text = dumpJson(body);
        st.bind(1, view(text)).bind(2, id);
        st.run();
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<> OfflineStore::replaceUnsyncedEntryBody(Json body, qint64 id, QString method, qint64 userId)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, body = std::move(body), id,
                                       method = std::move(method), userId](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        SqliteStatement st = c.prepare(
            "UPDATE sync_queue SET body = ?, attempts = 0, last_attempt_at = NULL, last_error = NULL, "
            "status = 'PENDING' WHERE id = ? AND user_id = ? AND method = ? AND status IN ('PENDING', "
            "'FAILED')");
        const std::string text = dumpJson(body);
        st.bind(1, view(text)).bind(2, id).bind(3, userId).bind(4, method);
        st.run();
        if (c.changes() != 1) throw OfflineStateError();
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<> OfflineStore::replaceFailedEntryBody(Json body, qint64 id, qint64 userId)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, body = std::move(body), id, userId](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        SqliteStatement st =
            c.prepare("UPDATE sync_queue SET body = ? WHERE id = ? AND user_id = ? AND status = 'FAILED'");
        const std::string text = dumpJson(body);
        st.bind(1, view(text)).bind(2, id).bind(3, userId);
        st.run();
        if (c.changes() != 1) throw OfflineStateError();
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<> OfflineStore::retryFailed(qint64 userId)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, userId](OfflineWorker &w) {
        SqliteStatement st = w.connection(db).prepare(
            "UPDATE sync_queue SET status = 'PENDING', last_attempt_at = NULL, last_error = NULL "
            "WHERE user_id = ? AND status = 'FAILED' AND (last_error IS NULL OR last_error <> ?)");
        // A held write follows the write it waits for, never a retry of its own.
        st.bind(1, userId).bind(2, heldWriteText());
        st.run();
        settleHolds(w.connection(db), userId);
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<> OfflineStore::discardFailed(qint64 userId)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, userId](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        QStringList files;
        {
            SqliteStatement st = c.prepare(
                "SELECT body FROM sync_queue WHERE user_id = ? AND status = 'FAILED' AND body IS NOT NULL");
            st.bind(1, userId);
            while (st.step()) {
                const Json body = decode(st.utf8(0));
                if (const Json *list = jsonread::member(body, "_localFiles"))
                    files += jsonread::textFormList(*list, "_localFiles");
            }
        }
        SqliteStatement del = c.prepare("DELETE FROM sync_queue WHERE user_id = ? AND status = 'FAILED'");
        del.bind(1, userId);
        del.run();
        deleteFiles(files);
    }));
}

QCoro::Task<> OfflineStore::retryFailedRows(qint64 userId, QList<qint64> ids)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, userId, ids = std::move(ids)](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        for (const qint64 id : ids) {
            SqliteStatement st = c.prepare(
                "UPDATE sync_queue SET status = 'PENDING', last_attempt_at = NULL, last_error = NULL "
                "WHERE id = ? AND user_id = ? AND status = 'FAILED' AND (last_error IS NULL OR last_error <> ?)");
            st.bind(1, id).bind(2, userId).bind(3, heldWriteText());
            st.run();
        }
        settleHolds(c, userId);
    }, OfflineWorker::Lane::queue));
}

QCoro::Task<> OfflineStore::discardFailedRows(qint64 userId, QList<qint64> ids)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, userId, ids = std::move(ids)](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        QStringList files;
        // The writes that build on a discarded one go with it: nobody chose their base.
        const QList<SyncQueueEntry> unsent = unsentEntries(c, userId);
        QList<qint64> failed;
        for (const SyncQueueEntry &row : unsent)
            if (row.status == QLatin1String("FAILED") && ids.contains(row.id)) failed.append(row.id);
        const QSet<qint64> doomed = withRowsBehind(unsent, failed);
        for (const qint64 id : doomed) {
            {
                SqliteStatement st =
                    c.prepare("SELECT body FROM sync_queue WHERE id = ? AND user_id = ? AND body IS NOT NULL");
                st.bind(1, id).bind(2, userId);
                while (st.step()) {
                    const Json body = decode(st.utf8(0));
                    if (const Json *list = jsonread::member(body, "_localFiles"))
                        files += jsonread::textFormList(*list, "_localFiles");
                }
            }
            // A row of `ids` only when it failed; a row behind one also while it waits unsent.
            SqliteStatement del = c.prepare(failed.contains(id)
                                                ? "DELETE FROM sync_queue WHERE id = ? AND user_id = ? AND status = 'FAILED'"
                                                : "DELETE FROM sync_queue WHERE id = ? AND user_id = ?");
            del.bind(1, id).bind(2, userId);
            del.run();
        }
        settleHolds(c, userId);
        deleteFiles(files);
    }));
}

QCoro::Task<> OfflineStore::retryAuthenticationFailures(qint64 userId)
{
    ++m_queueWrites;
    return awaitFuture(m_worker->post([db = paths().database, userId](OfflineWorker &w) {
        SqliteStatement st = w.connection(db).prepare(
            "UPDATE sync_queue SET status = 'PENDING', last_attempt_at = NULL, last_error = NULL "
            "WHERE user_id = ? AND status = 'FAILED' AND (last_error LIKE ? OR last_error LIKE ?)");
        st.bind(1, userId).bind(2, QStringLiteral("%登录状态%")).bind(3, QStringLiteral("%请重新登录%"));
        st.run();
        settleHolds(w.connection(db), userId);
    }, OfflineWorker::Lane::queue));
}

// ---- files ----

QString OfflineStore::extensionOf(const QString &path)
{
    const QString name = lastSegment(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString OfflineStore::sanitizedDownloadKey(const QString &key)
{
    QString out = key;
    for (QChar &ch : out) {
        const char16_t u = ch.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '-';
        if (!keep) ch = QLatin1Char('_');
    }
    return out;
}

QString OfflineStore::sanitizedDownloadName(const QString &fileName)
{
    QString out = lastSegment(fileName);
    for (QChar &ch : out) {
        const char16_t u = ch.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '.' || u == '_' || u == '-' || (u >= 0x4E00 && u <= 0x9FFF);
        if (!keep) ch = QLatin1Char('_');
    }
    return out.isEmpty() ? QStringLiteral("attachment") : out;
}

QCoro::Task<QStringList> OfflineStore::stageFiles(QStringList sources)
{
    if (sources.isEmpty()) return ready(QStringList());
    return awaitFuture(m_worker->post([folder = paths().staged, sources = std::move(sources),
                                       clock = m_clock](OfflineWorker &) {
        if (!QDir().mkpath(folder)) throw OfflineFileSystemError(QStringLiteral("无法创建附件目录"), folder);
        QStringList copies;
        try {
            for (qsizetype i = 0; i < sources.size(); ++i) {
                const QString &source = sources[i];
                if (!QFileInfo(source).isFile())
                    throw OfflineFileSystemError(OfflineFileSystemError::missingFileMessage(), source);
                const QString extension = extensionOf(source);
                // Never overwrite a copy of another call made within the same microsecond.
                qint64 micros = clock->nowMicros();
                QString target;
                do {
                    target =
                        QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(micros++).arg(i).arg(extension));
                } while (QFileInfo::exists(target));
                QFile file(source);
                if (!file.copy(target)) throw OfflineFileSystemError(file.errorString(), source);
                copies.push_back(target);
            }
        } catch (...) {
            for (const QString &copy : std::as_const(copies))
                QFile::remove(copy);
            throw;
        }
        return copies;
    }));
}

QCoro::Task<> OfflineStore::deleteStagedFiles(QStringList paths)
{
    return awaitFuture(m_worker->post([paths = std::move(paths)](OfflineWorker &) { deleteFiles(paths); }));
}

QCoro::Task<QString> OfflineStore::downloadedAttachmentFile(QString key, QString fileName, qint64 userId)
{
    return awaitFuture(m_worker->post([root = paths().downloaded, key = std::move(key),
                                       fileName = std::move(fileName), userId](OfflineWorker &) {
        const QString folder = QDir(root).filePath(QString::number(userId));
        if (!QDir().mkpath(folder)) throw OfflineFileSystemError(QStringLiteral("无法创建附件目录"), folder);
        return QDir(folder).filePath(sanitizedDownloadKey(key) + QLatin1Char('_') +
                                     sanitizedDownloadName(fileName));
    }));
}

// ---- maintenance ----

namespace {

const char *const kTrimCountKey = "offline-cache-trims";

void countTrim(SqliteConnection &c, qint64 now)
{
    SqliteStatement st = c.prepare(
        "INSERT INTO sync_metadata (meta_key, value, updated_at) VALUES (?, '1', ?) "
        "ON CONFLICT(meta_key) DO UPDATE SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT), "
        "updated_at = excluded.updated_at");
    st.bind(1, QString::fromLatin1(kTrimCountKey)).bind(2, now);
    st.run();
}

// The rows that cache a data-center workspace: the path after "<userId>::" begins with the prefix.
const std::string &workspaceRows()
{
    static const std::string sql = [] {
        const std::string prefix = OfflineStore::workspacePathPrefix().toStdString();
        return "substr(cache_key, instr(cache_key, '::') + 2, " + std::to_string(prefix.size()) + ") = '" + prefix + "'";
    }();
    return sql;
}

// The other modules' rows, ordinary and preloaded (CORE) apart: neither kind evicts the other.
const std::string &ordinaryRows()
{
    static const std::string sql = "NOT (" + workspaceRows() + ") AND cache_class <> 'CORE'";
    return sql;
}

const std::string &preloadedRows()
{
    static const std::string sql = "NOT (" + workspaceRows() + ") AND cache_class = 'CORE'";
    return sql;
}

// The last day a dated cache row serves: the day its query names ("businessDate", "anchor"), or
// the last day of its month ("month"); none when it names no valid one.
std::optional<QDate> lastDayOf(const QString &key)
{
    const qsizetype query = key.indexOf(QLatin1Char('?'));
    if (query < 0) return std::nullopt;
    const QUrlQuery items(key.mid(query + 1));
    for (const char *name : {"businessDate", "anchor"}) {
        const QDate day = QDate::fromString(items.queryItemValue(QLatin1String(name)), Qt::ISODate);
        if (day.isValid()) return day;
    }
    const QDate month = QDate::fromString(items.queryItemValue(QStringLiteral("month")), QStringLiteral("yyyy-MM"));
    if (month.isValid()) return month.addMonths(1).addDays(-1);
    return std::nullopt;
}

// Inside the caller's transaction: deletes the cache rows matching `where` (parameters bound by
// `bind`) and answers how many went. The pieces of a large row are detached from it first and
// their keys added to `detached`; removeDetachedPieces() takes them afterwards, a few at a time,
// so that queue jobs wait for no large deletion.
qint64 deleteCacheRows(SqliteConnection &c, const std::string &where,
                       const std::function<void(SqliteStatement &)> &bind, QStringList &detached)
{
    {
        SqliteStatement st = c.prepare("UPDATE api_cache SET generation = NULL WHERE generation IS NOT NULL AND (" +
                                       where + ") RETURNING cache_key");
        bind(st);
        while (st.step())
            detached.push_back(st.text(0));
    }
    SqliteStatement st = c.prepare("DELETE FROM api_cache WHERE " + where);
    bind(st);
    st.run();
    return c.changes();
}

qint64 deleteCacheRow(SqliteConnection &c, const QString &key, QStringList &detached)
{
    return deleteCacheRows(c, "cache_key = ?", [&](SqliteStatement &st) { st.bind(1, key); }, detached);
}

// After the commit that detached them: the pieces that no row names any more.
void removeDetachedPieces(SqliteConnection &c, const QStringList &keys)
{
    for (const QString &key : keys)
        removeOldPieces(c, key, std::numeric_limits<qint64>::max());
}

// Removes the CORE rows that serve only days before `firstKept`; answers how many went.
qint64 removePastPreloadedRows(SqliteConnection &c, QDate firstKept, QStringList &detached)
{
    QStringList past;
    {
        SqliteStatement st = c.prepare(
            "SELECT cache_key FROM api_cache WHERE cache_class = 'CORE' AND (instr(cache_key, 'businessDate=') > 0 "
            "OR instr(cache_key, 'anchor=') > 0 OR instr(cache_key, 'month=') > 0)");
        while (st.step()) {
            const QString key = st.text(0);
            const std::optional<QDate> day = lastDayOf(key);
            if (day && *day < firstKept) past.push_back(key);
        }
    }
    qint64 removed = 0;
    if (!past.isEmpty())
        c.transaction([&] {
            for (const QString &key : std::as_const(past))
                removed += deleteCacheRow(c, key, detached);
        });
    return removed;
}

struct CapTrim {
    qint64 removed = 0;
    bool trimmed = false; // a row other than a TRANSIENT or CORE one went
};

struct TrimCandidate {
    QString key;
    qint64 bytes = 0;
    int classRank = 0; // TRANSIENT 0, DETAIL 1, STANDARD (and any other) 2, CORE 3
    qint64 accessed = 0;
    QString module; // the preloading module, "" for none
};

// The rows matching `rows`, with their total size.
std::vector<TrimCandidate> trimCandidates(SqliteConnection &c, const std::string &rows, qint64 &total)
{
    std::vector<TrimCandidate> out;
    total = 0;
    SqliteStatement st = c.prepare(
        "SELECT cache_key, COALESCE(payload_bytes, 0), CASE cache_class WHEN 'TRANSIENT' THEN 0 WHEN 'DETAIL' THEN 1 "
        "WHEN 'CORE' THEN 3 ELSE 2 END, last_accessed_at, COALESCE(preload_module, '') FROM api_cache WHERE " + rows);
    while (st.step()) {
        out.push_back({st.text(0), st.integer(1), int(st.integer(2)), st.integer(3), st.text(4)});
        total += out.back().bytes;
    }
    return out;
}

// Removes the rows `next` names, one at a time, while `total` exceeds `cap`; `next` answers the
// index of the next row to remove, or none. One commit for the whole walk; rows deleted before a
// failure stay deleted.
template <typename Next>
CapTrim removeWhileOver(SqliteConnection &c, const std::vector<TrimCandidate> &candidates, qint64 total, qint64 cap,
                        QStringList &detached, Next &&next)
{
    CapTrim trim;
    if (total <= cap) return trim;
    c.exec("BEGIN IMMEDIATE");
    try {
        while (total > cap) {
            const std::optional<size_t> at = next();
            if (!at) break;
            const TrimCandidate &candidate = candidates[*at];
            if (deleteCacheRow(c, candidate.key, detached) > 0) {
                ++trim.removed;
                if (candidate.classRank != 0 && candidate.classRank != 3) trim.trimmed = true;
            }
            total -= candidate.bytes;
        }
    } catch (...) {
        sqlite3_exec(c.handle(), "COMMIT", nullptr, nullptr, nullptr);
        throw;
    }
    c.exec("COMMIT");
    return trim;
}

// Removes the rows in the order `before` sorts them while their total exceeds `cap`.
template <typename Before>
CapTrim trimInOrder(SqliteConnection &c, const std::string &rows, qint64 cap, QStringList &detached, Before &&before)
{
    qint64 total = 0;
    std::vector<TrimCandidate> candidates = trimCandidates(c, rows, total);
    if (total <= cap) return {};
    std::stable_sort(candidates.begin(), candidates.end(), before);
    size_t walked = 0;
    return removeWhileOver(c, candidates, total, cap, detached, [&]() -> std::optional<size_t> {
        if (walked >= candidates.size()) return std::nullopt;
        return walked++;
    });
}

// TRANSIENT first, then DETAIL, then STANDARD, each by oldest access, then CORE, the largest first.
bool byClassThenAccess(const TrimCandidate &a, const TrimCandidate &b)
{
    if (a.classRank != b.classRank) return a.classRank < b.classRank;
    if (a.classRank == 3) return a.bytes > b.bytes;
    return a.accessed < b.accessed;
}

// The ordinary reads' budget.
CapTrim trimOrdinaryRows(SqliteConnection &c, qint64 cap, QStringList &detached)
{
    return trimInOrder(c, ordinaryRows(), cap, detached, byClassThenAccess);
}

// The workspaces' budget: the rows read rather than preloaded first (as above), then the preloaded
// ones of other business dates before today's (`today`, the data center's business date now: the
// sheet worked now is the last to go), past dates before later ones, each the largest first.
CapTrim trimWorkspaceRows(SqliteConnection &c, qint64 cap, QStringList &detached, QDate today)
{
    qint64 total = 0;
    const std::vector<TrimCandidate> candidates = trimCandidates(c, workspaceRows(), total);
    if (total <= cap) return {};
    std::vector<int> tiers; // of a CORE row: 0 a past date (or none), 1 a later one, 2 today's
    tiers.reserve(candidates.size());
    for (const TrimCandidate &candidate : candidates) {
        const std::optional<QDate> day = lastDayOf(candidate.key);
        tiers.push_back(!day || *day < today ? 0 : *day > today ? 1 : 2);
    }
    std::vector<size_t> order(candidates.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const TrimCandidate &x = candidates[a];
        const TrimCandidate &y = candidates[b];
        if (x.classRank == 3 && y.classRank == 3 && tiers[a] != tiers[b]) return tiers[a] < tiers[b];
        return byClassThenAccess(x, y);
    });
    size_t walked = 0;
    return removeWhileOver(c, candidates, total, cap, detached, [&]() -> std::optional<size_t> {
        if (walked >= order.size()) return std::nullopt;
        return order[walked++];
    });
}

// The preloaded rows' budget, shared by the modules whose preload stored them: while the rows are
// over it, the module holding the most loses its largest row. So a module within an equal share of
// the budget keeps every row, whatever another module's rows weigh (the module furthest over its
// share pays first), and a share a module leaves unused serves the others.
CapTrim trimPreloadedRows(SqliteConnection &c, qint64 cap, QStringList &detached)
{
    qint64 total = 0;
    std::vector<TrimCandidate> candidates = trimCandidates(c, preloadedRows(), total);
    if (total <= cap) return {};
    struct Module {
        std::vector<size_t> rows; // the largest first
        size_t next = 0;
        qint64 bytes = 0;
    };
    QHash<QString, Module> modules;
    for (size_t i = 0; i < candidates.size(); ++i) {
        Module &m = modules[candidates[i].module];
        m.rows.push_back(i);
        m.bytes += candidates[i].bytes;
    }
    for (Module &m : modules)
        std::stable_sort(m.rows.begin(), m.rows.end(),
                         [&](size_t a, size_t b) { return candidates[a].bytes > candidates[b].bytes; });
    return removeWhileOver(c, candidates, total, cap, detached, [&]() -> std::optional<size_t> {
        Module *furthest = nullptr;
        QString furthestName;
        for (auto it = modules.begin(); it != modules.end(); ++it) {
            Module &m = it.value();
            if (m.next >= m.rows.size()) continue;
            // On a tie the name decides, so the walk is the same every time.
            if (!furthest || m.bytes > furthest->bytes || (m.bytes == furthest->bytes && it.key() < furthestName)) {
                furthest = &m;
                furthestName = it.key();
            }
        }
        if (!furthest) return std::nullopt;
        const size_t at = furthest->rows[furthest->next++];
        furthest->bytes -= candidates[at].bytes;
        return at;
    });
}

// The first day whose preloaded rows are kept: yesterday, local time.
QDate firstKeptDay(const Clock &clock)
{
    return clock.now().date().addDays(-1);
}

} // namespace

QString OfflineStore::trimCountKey()
{
    return QString::fromLatin1(kTrimCountKey);
}

QCoro::Task<qint64> OfflineStore::optimizeCache(bool countSizeCapTrims)
{
    return awaitFuture(m_worker->post([db = paths().database, downloaded = paths().downloaded, clock = m_clock,
                                       countSizeCapTrims](OfflineWorker &w) -> qint64 {
        SqliteConnection &c = w.connection(db);
        const qint64 now = clock->nowMillis();
        qint64 removed = 0;
        bool trimmed = false;
        QStringList detached;
        c.transaction([&] {
            removed += deleteCacheRows(c, "cache_class = 'TRANSIENT' AND last_accessed_at < ?",
                                       [&](SqliteStatement &st) { st.bind(1, now - transientMaxAgeMillis); }, detached);
            const qint64 details = deleteCacheRows(c, "cache_class = 'DETAIL' AND last_accessed_at < ?",
                                                   [&](SqliteStatement &st) { st.bind(1, now - detailMaxAgeMillis); },
                                                   detached);
            removed += details;
            trimmed = details > 0;
        });
        removed += removePastPreloadedRows(c, firstKeptDay(*clock), detached);
        const CapTrim others = trimOrdinaryRows(c, cacheSizeCapBytes, detached);
        removed += others.removed;
        if (countSizeCapTrims && others.trimmed) trimmed = true;
        // Preloaded rows over their budgets are not counted: a refill would only bring them back.
        removed += trimPreloadedRows(c, preloadedSizeCapBytes, detached).removed;
        removed += trimWorkspaceRows(c, workspaceSizeCapBytes, detached,
                                     DataCenterShift::at(clock->now()).businessDate).removed;
        if (trimmed) countTrim(c, now);
        removeDetachedPieces(c, detached);
        if (QFileInfo(downloaded).isDir()) {
            const qint64 limit = now - downloadedFileMaxAgeMillis;
            QDirIterator it(downloaded, QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.endsWith(QLatin1String(".part"))) continue;
                const QDateTime modified = it.fileInfo().lastModified();
                if (!modified.isValid() || modified.toMSecsSinceEpoch() >= limit) continue;
                if (QFile::remove(path)) ++removed; // a file that cannot be removed is skipped
            }
        }
        return removed;
    }));
}

QCoro::Task<OfflineStorageStats> OfflineStore::storageStats()
{
    return awaitFuture(m_worker->post([db = paths().database, staged = paths().staged](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        OfflineStorageStats stats;
        {
            SqliteStatement st = c.prepare("SELECT COUNT(*), COALESCE(SUM(payload_bytes), 0) FROM api_cache");
            if (st.step()) {
                stats.cacheItemCount = st.integer(0);
                stats.cacheBytes = st.integer(1);
            }
        }
        stats.queuedItemCount =
            c.queryInteger("SELECT COUNT(*) FROM sync_queue WHERE status IN ('PENDING', 'FAILED')");
        if (QFileInfo(staged).isDir()) {
            const QFileInfoList files = QDir(staged).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QFileInfo &file : files)
                stats.stagedAttachmentBytes += std::max<qint64>(file.size(), 0);
        }
        return stats;
    }));
}

QCoro::Task<qint64> OfflineStore::clearRecoverableCache()
{
    return awaitFuture(m_worker->post(
        [db = paths().database, downloaded = paths().downloaded, clock = m_clock](OfflineWorker &w) -> qint64 {
            SqliteConnection &c = w.connection(db);
            const auto none = [](SqliteStatement &) {};
            qint64 removed = 0;
            QStringList detached;
            c.transaction([&] {
                const qint64 recoverable = deleteCacheRows(c, "cache_class NOT IN ('CORE', 'TRANSIENT')", none, detached);
                if (recoverable > 0) countTrim(c, clock->nowMillis());
                removed += recoverable + deleteCacheRows(c, "cache_class = 'TRANSIENT'", none, detached);
            });
            removed += removePastPreloadedRows(c, firstKeptDay(*clock), detached);
            removeDetachedPieces(c, detached);
            if (QFileInfo(downloaded).isDir()) {
                QDirIterator it(downloaded, QDir::Files | QDir::Hidden | QDir::System,
                                QDirIterator::Subdirectories);
                qint64 files = 0;
                while (it.hasNext()) {
                    it.next();
                    ++files;
                }
                if (!QDir(downloaded).removeRecursively())
                    throw OfflineFileSystemError(QStringLiteral("无法删除已下载的附件"), downloaded);
                removed += files;
            }
            return removed;
        }));
}

QCoro::Task<qint64> OfflineStore::expireSentWrites(QString key, qint64 keptSinceMillis, QString copiesPrefix)
{
    return awaitFuture(m_worker->post([db = paths().database, key = std::move(key), keptSinceMillis,
                                       copiesPrefix = std::move(copiesPrefix), clock = m_clock](OfflineWorker &w) {
        SqliteConnection &c = w.connection(db);
        qint64 removed = 0;
        QStringList detached;
        c.transaction([&] {
            const std::optional<Json> kept = metadataValue(c, key);
            if (!kept || !kept->is_object()) return;
            std::optional<qint64> newest; // the newest of the writes whose time ran out
            Json still = Json::object();
            for (auto it = kept->begin(); it != kept->end(); ++it) {
                const std::optional<qint64> at = keptAt(it.value());
                if (!at) continue;
                if (*at >= keptSinceMillis) still[it.key()] = it.value();
                else newest = std::max(newest.value_or(*at), *at);
            }
            if (!newest) return;
            const auto [from, below] = keyRange(copiesPrefix);
            removed = deleteCacheRows(c, "cache_key >= ? AND cache_key < ? AND updated_at <= ?",
                                      [&, from = from, below = below](SqliteStatement &st) {
                                          st.bind(1, from).bind(2, below).bind(3, *newest);
                                      },
                                      detached);
            writeMetadataValue(c, key, still, clock->nowMillis());
        });
        removeDetachedPieces(c, detached);
        return removed;
    }));
}

QCoro::Task<> OfflineStore::close()
{
    return awaitFuture(m_worker->post([](OfflineWorker &w) { w.closeConnection(); }));
}

} // namespace tavik
