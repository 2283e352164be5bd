#pragma once

#include <QString>
#include <QStringList>

namespace tavik {

// Counts the client's operations under way: backend exchanges, downloads and offline store
// and pool jobs. Zero means that everything started so far has been answered and its awaiting
// code has run on to its next wait, so whoever waits for a screen's data can tell when it has
// arrived; underWay() names what has not.
class PendingWork {
public:
    static int count();
    // One line per operation under way, the oldest first: what it is and for how long it has run.
    static QStringList underWay();

    // Held for the life of one operation: its frame or object owns it, so an error, a
    // cancellation or a destroyed awaiting coroutine ends it as well.
    class Scope {
    public:
        explicit Scope(const QString &what);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        quint64 m_id;
    };

    // The function that started a job, to name it: pass __builtin_FUNCTION() as a default
    // argument (clang 14 has no std::source_location).
    static QString caller(const char *function);
};

} // namespace tavik
