#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// Two rules for coroutines here, both checked by scripts/check-coroutines:
// - `co_return` of a member, a reference or a dereference is written as an explicit copy
//   (`co_return QString(m_path);`), or as an explicit `std::move` where taking it is meant.
//   QCoro 0.8's TaskPromise::return_value(U &&) moves from any non-const lvalue it is handed,
//   so a bare `co_return m_path;` empties the member for the next call.
// - No lambda with captures is written inside a `co_await` expression: GCC 12 destroys that
//   temporary twice. Make the task on its own line, then await it.

namespace tavik {

namespace detail {

// Carries the "finished" signal of a shared operation (templates cannot declare signals).
class FlightNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void finished();
};

template <typename T>
struct FlightState {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    FlightNotifier notifier;
};

} // namespace detail

// One running operation that any number of callers can await (token renewal, queue replay,
// preload). A second `run` while one is under way waits for the running one instead of
// starting another; once it ends, the next `run` starts afresh.
template <typename T = void>
class SingleFlight {
public:
    using Factory = std::function<QCoro::Task<T>()>;

    SingleFlight() : m_slot(std::make_shared<std::shared_ptr<State>>()) {}
    SingleFlight(const SingleFlight &) = delete;
    SingleFlight &operator=(const SingleFlight &) = delete;

    bool isRunning() const { return bool(*m_slot); }

    QCoro::Task<T> run(Factory factory)
    {
        std::shared_ptr<State> state = *m_slot;
        if (!state) {
            state = std::make_shared<State>();
            *m_slot = state;
            drive(m_slot, state, factory);
        }
        return await(state);
    }

private:
    using State = detail::FlightState<T>;
    using Slot = std::shared_ptr<std::shared_ptr<State>>;

    // Runs the operation and publishes its outcome; the slot is released before waiters resume,
    // so a waiter that calls run() again starts a new operation.
    static QCoro::Task<> drive(std::weak_ptr<std::shared_ptr<State>> weakSlot, std::shared_ptr<State> state,
                               Factory factory)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await factory();
            } else {
                state->value = co_await factory();
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        if (auto slot = weakSlot.lock(); slot && *slot == state) slot->reset();
        Q_EMIT state->notifier.finished();
    }

    static QCoro::Task<T> await(std::shared_ptr<State> state)
    {
        if (!state->done) co_await qCoro(&state->notifier, &detail::FlightNotifier::finished);
        if (state->error) std::rethrow_exception(state->error);
        // Every waiter gets its own copy: co_return moves from what it is given, and the
        // outcome is shared by all of them.
        if constexpr (!std::is_void_v<T>) co_return T(*state->value);
    }

    Slot m_slot;
};

// Starts a task that nobody awaits. Its failures are dropped on purpose: the caller has
// nothing to report them to, and the operation records its own outcome where it matters.
template <typename T>
void startDetached(QCoro::Task<T> &&task)
{
    [](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            // Dropped on purpose; see above.
        }
    }(std::move(task));
}

// Guards a page across suspension points: after every co_await, `if (!guard) co_return;`.
// Give it what the page reaches after its waits (its client, its session): those can be
// deleted while the page stays (the application ends), and the guard then fails as for a
// closed page. What is null when the guard is made is not watched.
template <typename Page>
class PageGuard {
public:
    explicit PageGuard(Page *page, std::initializer_list<const QObject *> uses = {}) : m_page(page)
    {
        for (const QObject *used : uses)
            if (used) m_uses.emplace_back(used);
    }
    explicit operator bool() const
    {
        if (m_page.isNull()) return false;
        for (const QPointer<const QObject> &used : m_uses)
            if (used.isNull()) return false;
        return true;
    }
    Page *operator->() const { return m_page.data(); }
    Page *get() const { return m_page.data(); }

private:
    QPointer<Page> m_page;
    std::vector<QPointer<const QObject>> m_uses;
};

} // namespace tavik
