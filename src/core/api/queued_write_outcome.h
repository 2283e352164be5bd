#pragma once

#include <QString>

#include <optional>

namespace tavik {

// What became of the queue row a producer stored, read after the replay it waited for.
struct QueuedWriteOutcome {
    enum class State {
        Sent,    // the row went out and is gone (or there was nothing to store)
        Waiting, // still queued: offline, a passing failure, or held behind another row
        Failed,  // refused by the backend; the row waits in the sync centre
    };

    State state = State::Sent;
    std::optional<QString> lastError; // the row's last error, when it has one

    bool isSent() const { return state == State::Sent; }
    bool isWaiting() const { return state == State::Waiting; }
    bool isFailed() const { return state == State::Failed; }
};

} // namespace tavik
