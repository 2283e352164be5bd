#pragma once

#include <atomic>

namespace tavik {

// Counts the client's operations under way: backend exchanges, downloads and offline store
// jobs. Zero means that everything started so far has been answered and its awaiting code has
// run on to its next wait, so whoever waits for a screen's data can tell when it has arrived.
class PendingWork {
public:
    static int count() { return s_count.load(std::memory_order_acquire); }

    // Held for the life of one operation.
    class Scope {
    public:
        Scope() { s_count.fetch_add(1, std::memory_order_acq_rel); }
        ~Scope() { s_count.fetch_sub(1, std::memory_order_acq_rel); }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };

private:
    static inline std::atomic<int> s_count{0};
};

} // namespace tavik
