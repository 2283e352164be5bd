/*
 * Runs posted jobs on one thread that also holds the lazily opened SQLite connection and its log
 * checkpointer. enqueue() puts a job into a shared deque and wakes loop(), which takes jobs from
 * the front. A long job can call back through the static entry points, which find its worker by a
 * thread-local pointer, run queue jobs nested inside it and wait for the log copy. m_mutex guards
 * the deque, the stop flag and the pass hook; the destructor touches the connection only after
 * joining the thread.
 */
#include "core/offline/offline_worker.h"

#include "core/offline/offline_database_error.h"
#include "core/offline/sqlite_connection.h"
#include "core/offline/wal_checkpointer.h"
#include "l10n/template_text.h"

#include <QDir>
#include <QFileInfo>

#include <iterator>

#include <sqlite3.h>

namespace tavik {

namespace {
thread_local OfflineWorker *runningWorker = nullptr; // the worker whose thread this is
} // namespace

OfflineWorker::OfflineWorker(Factory factory, Setup setup, int checkpointPages, Opened opened)
    : m_factory(std::move(factory)), m_setup(std::move(setup)), m_checkpointPages(checkpointPages),
      m_opened(std::move(opened)), m_thread([this] { loop(); })
{
}

OfflineWorker::~OfflineWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    // The checkpointer's destructor still calls into the writer's handle, so it goes before the
    // connection.
    m_checkpointer.reset();
    m_connection.reset();
}

void OfflineWorker::enqueue(std::function<void()> job, Lane lane)
{
    {
        std::lock_guard lock(m_mutex);
        auto at = m_jobs.end();
        // Steps back over trailing cache writes only: a queue job posted to [ordinary, cacheWrite,
        // cacheWrite] lands second, and one posted after another queue job stays behind it.
        if (lane == Lane::queue) {
            while (at != m_jobs.begin() && std::prev(at)->lane == Lane::cacheWrite) --at;
        }
        m_jobs.insert(at, Job{std::move(job), lane});
    }
    m_wake.notify_one();
}

void OfflineWorker::loop()
{
    runningWorker = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return; // stopping and drained
            job = std::move(m_jobs.front().run);
            m_jobs.pop_front();
        }
        // Runs with the mutex free, since a job may itself post and enqueue() locks the same
        // non-recursive mutex.
        job();
    }
}

void OfflineWorker::runWaitingQueueJobs()
{
    if (!runningWorker) return;
    runningWorker->runQueueJobsAtHead();
    runningWorker->catchUpCheckpoints();
}

void OfflineWorker::waitForLongLogCopy()
{
    if (runningWorker) runningWorker->catchUpCheckpoints();
}

void OfflineWorker::setPassHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_passHook = std::move(hook);
}

void OfflineWorker::runQueueJobsAtHead()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_passHook;
    }
    // Called through a copy and outside the lock, because the hook may post jobs. It runs even
    // when no queue job is waiting.
    if (hook) hook();
    while (runQueueJobAtHead()) {
    }
}

bool OfflineWorker::runQueueJobAtHead()
{
    std::function<void()> job;
    {
        std::lock_guard lock(m_mutex);
        // Only the head: a queue job never passes an ordinary job posted before it.
        if (m_jobs.empty() || m_jobs.front().lane != Lane::queue) return false;
        job = std::move(m_jobs.front().run);
        m_jobs.pop_front();
    }
    job();
    return true;
}

void OfflineWorker::catchUpCheckpoints()
{
    if (!m_checkpointer) return;
    const int limit = m_checkpointPages;
    if (!m_checkpointer->behind(limit)) return;
    // If the log is still long after a copy started from here, a reader holds it: the write goes on.
    const long long until = m_checkpointer->request();
    for (;;) {
        while (runQueueJobAtHead()) {
        }
        std::unique_lock lock(m_mutex);
        // The sleep ends when the log is short or fully copied, when the requested copy has
        // finished even if a reader held some pages back, or when a queue job reaches the head,
        // which the next round runs.
        m_wake.wait(lock, [&] {
            return !m_checkpointer->behind(limit) || m_checkpointer->copies() >= until
                   || (!m_jobs.empty() && m_jobs.front().lane == Lane::queue);
        });
        if (!m_checkpointer->behind(limit) || m_checkpointer->copies() >= until) break;
    }
}

SqliteConnection &OfflineWorker::connection(const QString &path)
{
    // The path counts only for an opening: while a connection is held, it is returned without
    // comparing paths.
    if (m_connection) return *m_connection;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw OfflineDatabaseError(SQLITE_CANTOPEN,
                                   TemplateText::fill(QStringLiteral("无法创建数据库目录：%1"), folder));
    sqlite3 *db = m_factory(path);
    if (!db)
        throw OfflineDatabaseError(SQLITE_CANTOPEN,
                                   TemplateText::fill(QStringLiteral("无法打开数据库：%1"), path));
    auto connection = std::make_unique<SqliteConnection>(db);
    if (m_setup) m_setup(*connection); // on failure the connection is closed and nothing is kept
    if (m_checkpointPages > 0) m_checkpointer = checkpointerFor(*connection);
    // Reached only when setup and the checkpointer step did not throw. m_opened comes after it, so
    // the callback already finds the connection in place.
    m_connection = std::move(connection);
    ++m_openings;
    if (m_opened) m_opened(*this, *m_connection);
    return *m_connection;
}

std::unique_ptr<WalCheckpointer> OfflineWorker::checkpointerFor(SqliteConnection &connection)
{
    SqliteStatement mode = connection.prepare("PRAGMA journal_mode");
    const bool wal = mode.step() && mode.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    mode.reset();
    if (wal) {
        try {
            return std::make_unique<WalCheckpointer>(connection.handle(), m_checkpointPages, [this] {
                { // the worker may wait for a copy (catchUpCheckpoints)
                    // The empty critical section prevents a lost wake-up: the checkpointer's
                    // counters change outside m_mutex, so without it the notify could fall between
                    // the worker's check of them and its sleep.
                    std::lock_guard lock(m_mutex);
                }
                m_wake.notify_one();
            });
        } catch (const OfflineDatabaseError &) {
            // Copies are then made by the commits that reach the threshold, as SQLite does by itself.
        }
    }
    sqlite3_wal_autocheckpoint(connection.handle(), m_checkpointPages);
    return nullptr;
}

void OfflineWorker::closeConnection()
{
    m_checkpointer.reset();
    m_connection.reset();
}

} // namespace tavik
