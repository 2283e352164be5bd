#pragma once

#include "core/offline/offline_store.h"
#include "core/offline/sqlite_connection.h"

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace tavik::testutil {

namespace detail {

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> &task, std::optional<T> &out, std::exception_ptr &error, QEventLoop &loop,
                    bool &done)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            out = co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> driveVoid(QCoro::Task<> &task, std::exception_ptr &error, QEventLoop &loop, bool &done)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

// Runs a task to its end in a local event loop and rethrows its exception (QCoro::waitFor
// would wait forever on a task that throws).
template <typename T> T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::driveVoid(task, error, loop, done);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> out;
        auto runner = detail::drive(task, out, error, loop, done);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
        return std::move(*out);
    }
}

// A second, plain connection to a store's file, for looking at and shaping rows.
inline std::unique_ptr<SqliteConnection> openRaw(const QString &path)
{
    auto c = std::make_unique<SqliteConnection>(OfflineStore::defaultDatabaseFactory()(path));
    c->exec("PRAGMA busy_timeout = 5000");
    return c;
}

} // namespace tavik::testutil
