#pragma once

#include "core/async/thread_sanitizer.h"

#include <QFuture>
#include <QtGlobal>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

struct sqlite3;

namespace tavik {

class SqliteConnection;
class WalCheckpointer;

// The offline store's one worker thread: runs posted jobs in order and holds the SQLite
// connection, opened on first use and kept until closed. A failed opening keeps nothing, so
// the next job opens again. With `checkpointPages`, the log of a connection in WAL mode is copied
// into the file from that many pages on by a connection and thread of its own (WalCheckpointer),
// so no job waits for a copy and its syncs; when that connection cannot be opened, by the commit
// that reaches it, as SQLite does by itself.
class OfflineWorker {
public:
    using Factory = std::function<sqlite3 *(const QString &path)>;
    using Setup = std::function<void(SqliteConnection &)>;
    // Called on the worker thread once an opening is kept (it may post jobs, which run after the
    // job that opened).
    using Opened = std::function<void(OfflineWorker &, SqliteConnection &)>;

    OfflineWorker(Factory factory, Setup setup, int checkpointPages = 0, Opened opened = {});
    ~OfflineWorker(); // runs the jobs already posted, closes the connection, joins
    OfflineWorker(const OfflineWorker &) = delete;
    OfflineWorker &operator=(const OfflineWorker &) = delete;

    // How a job is ordered. Jobs run in the order they were posted, except that a queue job goes
    // before the cache writes still waiting at the end of the line: the two touch different
    // tables, and a queued write must not wait for a large cache entry to be stored.
    enum class Lane {
        ordinary,
        cacheWrite, // writes cache rows only
        queue,      // reads or writes queue rows, or the writes kept after sending (no cache rows)
    };

    // What post() hands back: finished() ends once the job has run; take() then gives, on the
    // thread that waited, the job's result or rethrows its exception. The outcome is kept beside
    // the future, not in it: the future's own hand-over happens under a lock inside Qt that
    // ThreadSanitizer cannot see, so the job and take() mark it on the outcome, as the pool's
    // jobs do.
    template <typename R>
    class Posted {
    public:
        QFuture<void> finished() const { return m_finished; }
        // Blocks until the job has run (tests).
        void waitForFinished() { m_finished.waitForFinished(); }
        // Once finished: the job's result, or its exception.
        R take()
        {
            markTakenOver(m_outcome.get());
            if (m_outcome->error) std::rethrow_exception(m_outcome->error);
            if constexpr (!std::is_void_v<R>) return std::move(*m_outcome->value);
        }

    private:
        friend class OfflineWorker;
        struct Outcome {
            std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
            std::exception_ptr error;
        };
        QFuture<void> m_finished;
        std::shared_ptr<Outcome> m_outcome;
    };

    // Runs fn(*this) on the worker thread.
    template <typename F>
    auto post(F fn, Lane lane = Lane::ordinary) -> Posted<std::invoke_result_t<F &, OfflineWorker &>>
    {
        using R = std::invoke_result_t<F &, OfflineWorker &>;
        Posted<R> posted;
        auto outcome = std::make_shared<typename Posted<R>::Outcome>();
        posted.m_outcome = outcome;
        auto promise = std::make_shared<QPromise<void>>();
        posted.m_finished = promise->future();
        promise->start();
        enqueue([this, promise, outcome, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn(*this);
                } else {
                    outcome->value.emplace(fn(*this));
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
            markHandedOver(outcome.get());
            promise->finish();
        }, lane);
        return posted;
    }

    // Called from a running job on the worker thread, between the transactions of a long one: runs
    // the queue jobs waiting at the head of the line, so a long cache write lets them pass. While
    // the log is past the copy threshold and not yet copied, it then waits for the copy, running
    // queue jobs as they come: the log stays short (and so does the unsynced part of it that a
    // queue row's commit syncs) and is started over, instead of growing with the whole write.
    // Elsewhere (another thread, or a job of another worker running) it does nothing.
    static void runWaitingQueueJobs();
    // The same wait for the copy of a long log alone (queue jobs that come meanwhile run), for a
    // short job that follows others of its kind.
    static void waitForLongLogCopy();
    // Called on the worker thread each time a running job lets queue jobs pass, just before they
    // run (tests post jobs from here). Set it before the jobs that use it are posted.
    void setPassHook(std::function<void()> hook);

    // Worker thread only: the open connection to the file at `path`, opening it when needed.
    SqliteConnection &connection(const QString &path);
    // Worker thread only: closes the connection (a later connection() opens again).
    void closeConnection();
    // Worker thread only: how many openings were kept so far, and the connection of the last one
    // while it is open (nothing is opened).
    quint64 openings() const { return m_openings; }
    SqliteConnection *openConnection() const { return m_connection.get(); }

private:
    struct Job {
        std::function<void()> run;
        Lane lane = Lane::ordinary;
    };
    void enqueue(std::function<void()> job, Lane lane);
    void loop();
    void runQueueJobsAtHead();
    bool runQueueJobAtHead(); // false when the head is no queue job
    void catchUpCheckpoints();
    std::unique_ptr<WalCheckpointer> checkpointerFor(SqliteConnection &connection);

    Factory m_factory;
    Setup m_setup;
    const int m_checkpointPages;
    Opened m_opened;
    quint64 m_openings = 0;
    std::unique_ptr<SqliteConnection> m_connection;
    std::unique_ptr<WalCheckpointer> m_checkpointer; // closed before m_connection
    std::function<void()> m_passHook;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tavik
