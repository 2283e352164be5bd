#pragma once

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace tavik::test {

// Runs the event loop until the task ends and returns its result or rethrows its failure.
// (QCoro::waitFor never returns when the task throws.) A task that outlives the limit aborts
// the test rather than hanging it.
template <typename T>
T awaitTask(QCoro::Task<T> task, int limitMs = 60000)
{
    struct Outcome {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        bool done = false;
    } outcome;
    QEventLoop loop;
    auto runner = [](QCoro::Task<T> t, Outcome *out, QEventLoop *l) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
            } else {
                out->value.emplace(co_await std::move(t));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
        l->quit();
    };
    auto running = runner(std::move(task), &outcome, &loop);
    if (!outcome.done) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(limitMs);
        loop.exec();
        if (!outcome.done) qFatal("awaitTask: the task did not finish within %d ms", limitMs);
    }
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

} // namespace tavik::test
