#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

struct sqlite3;

namespace tavik {

class SqliteConnection;

// The offline store's one worker thread: runs posted jobs in order and holds the SQLite
// connection, opened on first use and kept until closed. A failed opening keeps nothing, so
// the next job opens again.
class OfflineWorker {
public:
    using Factory = std::function<sqlite3 *(const QString &path)>;
    using Setup = std::function<void(SqliteConnection &)>;

    OfflineWorker(Factory factory, Setup setup);
    ~OfflineWorker(); // runs the jobs already posted, closes the connection, joins
    OfflineWorker(const OfflineWorker &) = delete;
    OfflineWorker &operator=(const OfflineWorker &) = delete;

    // Runs fn(*this) on the worker thread; the future carries its result or its exception.
    template <typename F> auto post(F fn) -> QFuture<std::invoke_result_t<F &, OfflineWorker &>>
    {
        using R = std::invoke_result_t<F &, OfflineWorker &>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        enqueue([this, promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn(*this);
                } else {
                    promise->addResult(fn(*this));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Worker thread only: the open connection to the file at `path`, opening it when needed.
    SqliteConnection &connection(const QString &path);
    // Worker thread only: closes the connection (a later connection() opens again).
    void closeConnection();

private:
    void enqueue(std::function<void()> job);
    void loop();

    Factory m_factory;
    Setup m_setup;
    std::unique_ptr<SqliteConnection> m_connection;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tavik
