#pragma once

#include "core/api/pending_work.h"
#include "core/async/thread_sanitizer.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavik {

namespace detail {
// What a thread did before it handed a job to the pool comes before the job (the pool's queue
// orders it, under a lock ThreadSanitizer does not see).
inline char poolQueue;
} // namespace detail

// Starts `job` on the global thread pool.
inline void startOnPool(std::function<void()> job)
{
    std::function<void()> run = [job = std::move(job)] {
        markTakenOver(&detail::poolQueue);
        job();
    };
    markHandedOver(&detail::poolQueue);
    QThreadPool::globalInstance()->start(std::move(run));
}

// Runs `work` on the global thread pool and resumes the caller on its own thread with the
// result, or the exception `work` threw. `work` is moved to the pool and destroyed there, so
// large values it owns are freed off the caller's thread too.
template <typename F>
QCoro::Task<std::invoke_result_t<F &>> runOnPool(F work, const char *where = __builtin_FUNCTION())
{
    const PendingWork::Scope pending([where] { return QStringLiteral("pool job of ") + PendingWork::caller(where); });
    using R = std::invoke_result_t<F &>;
    struct State {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    startOnPool([state, promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) work();
            else state->result.emplace(work());
        } catch (...) {
            state->error = std::current_exception();
        }
        { [[maybe_unused]] F dropped = std::move(work); } // freed here, not on the caller's thread
        markHandedOver(state.get());
        promise->finish();
    });
    co_await done;
    markTakenOver(state.get());
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*state->result);
}

// Destroys `value` on the global thread pool, so a large one (a workspace, a table of rows) is
// not freed on the caller's thread. Whoever drops the last share of implicitly shared data frees
// it: every holder of a large value hands it over here.
template <typename T>
void releaseOnPool(T value)
{
    startOnPool([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

} // namespace tavik
