#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>

namespace tavik {

// Counts the client's operations under way: backend exchanges, downloads and offline store
// and pool jobs. Zero means that everything started so far has been answered and its awaiting
// code has run on to its next wait, so whoever waits for a screen's data can tell when it has
// arrived; underWay() names what has not.
// Nothing is counted until watch() is called (tests that wait for the client to be quiet call it
// before anything starts): unwatched, an operation costs one relaxed load, no lock and no text.
class PendingWork {
public:
    // Counts every operation that starts from now on, for the life of the process.
    static void watch();
    static bool watched() { return s_watched.load(std::memory_order_relaxed); }

    static int count();
    // Grows whenever an operation starts or ends: a wait can tell work that moves from work
    // that is stuck.
    static quint64 progress();
    // One line per operation under way, the oldest first: what it is and for how long it has run.
    static QStringList underWay();

    // Held for the life of one operation: its frame or object owns it, so an error, a
    // cancellation or a destroyed awaiting coroutine ends it as well. `describe` makes the
    // operation's name, and is called only when the work is watched.
    class Scope {
    public:
        template <typename Describe>
        explicit Scope(Describe &&describe)
        {
            if (watched()) start(std::forward<Describe>(describe)());
        }
        ~Scope()
        {
            if (m_id) finish();
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        void start(const QString &what);
        void finish();
        quint64 m_id = 0;
    };

    // The function that started a job, to name it: pass __builtin_FUNCTION() as a default
    // argument (clang 14 has no std::source_location).
    static QString caller(const char *function);

private:
    static inline std::atomic<bool> s_watched{false};
};

} // namespace tavik
