/*
 * Copies a writer's WAL into the database file from a second connection on its own thread. The
 * writer's commit hook records the log length and, from the threshold on, wakes loop(), which
 * makes one passive copy per wake-up and then calls back. m_mutex guards the counters shared by
 * the hook, the thread and callers of behind(), request() and copies(); it is not held during a
 * copy, so commits need not wait for one.
 */
#include "core/offline/wal_checkpointer.h"

#include "core/offline/offline_database_error.h"
#include "core/offline/sqlite_connection.h"

#include <sqlite3.h>

namespace tavik {

namespace {

sqlite3 *openBeside(sqlite3 *writer)
{
    sqlite3_vfs *vfs = nullptr;
    sqlite3_file_control(writer, "main", SQLITE_FCNTL_VFS_POINTER, &vfs);
    const char *file = sqlite3_db_filename(writer, "main");
    sqlite3 *db = nullptr;
    // Uses the writer's VFS so that both connections reach the file in the same way. Without the
    // create flag, a missing file is an error.
    const int rc = sqlite3_open_v2(file ? file : "", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                   vfs ? vfs->zName : nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // A failed open can still return a handle; it is closed only after the message has been
        // copied out.
        sqlite3_close_v2(db);
        throw OfflineDatabaseError(rc, message);
    }
    return db;
}

} // namespace

WalCheckpointer::WalCheckpointer(sqlite3 *writer, int pages, std::function<void()> copied)
    : m_writer(writer), m_own(std::make_unique<SqliteConnection>(openBeside(writer))), m_pages(pages),
      m_copied(std::move(copied))
{
    // Opens the log on this connection: a checkpoint on a connection that has read nothing yet
    // finds no log to copy.
    m_own->queryInteger("PRAGMA user_version");
    m_thread = std::thread([this] { loop(); });
    // Installed last, so that a throw in an earlier step cannot leave the writer calling into a
    // destroyed object.
    sqlite3_wal_hook(m_writer, &WalCheckpointer::committed, this); // in place of the automatic checkpoints
}

WalCheckpointer::~WalCheckpointer()
{
    sqlite3_wal_autocheckpoint(m_writer, m_pages); // the writer's own hook again
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_own.reset();
}

bool WalCheckpointer::behind(int limit) const
{
    std::lock_guard lock(m_mutex);
    return m_logged >= limit && m_copiedPages < m_logged;
}

long long WalCheckpointer::request()
{
    long long next = 0;
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
        // A copy already under way may miss the latest commits, so it does not count: with 4
        // started and 3 finished this gives 5, and the caller waits until copies() reaches 5.
        next = m_started + 1;
    }
    m_wake.notify_one();
    return next;
}

long long WalCheckpointer::copies() const
{
    std::lock_guard lock(m_mutex);
    return m_copies;
}

int WalCheckpointer::committed(void *self, sqlite3 *, const char *, int pages)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    {
        std::lock_guard lock(checkpointer->m_mutex);
        checkpointer->m_logged = pages;
        if (pages < checkpointer->m_pages) return SQLITE_OK;
        checkpointer->m_requested = true;
    }
    checkpointer->m_wake.notify_one();
    return SQLITE_OK;
}

void WalCheckpointer::loop()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_requested; });
            if (m_stopping) return;
            // Cleared before the copy starts, so a commit that asks while it runs gets another
            // one.
            m_requested = false;
            ++m_started;
        }
        // Passive: copies what no reader still needs and waits for nobody. What it leaves is
        // copied after a later commit asks again.
        int logged = 0;
        int copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(m_own->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        {
            std::lock_guard lock(m_mutex);
            // A failed copy counts as 0 pages but still as a finished one, so a caller waiting on
            // copies() is released either way.
            m_copiedPages = rc == SQLITE_OK ? copied : 0;
            ++m_copies;
        }
        // Called with the mutex free: the worker calls behind() while holding its own mutex, which
        // this callback also takes, so holding both here would reverse the lock order and could
        // deadlock.
        if (m_copied) m_copied();
    }
}

} // namespace tavik
