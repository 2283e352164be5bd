#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace tavik {

class SqliteConnection;

// Copies a database's write-ahead log into the file on a thread and connection of its own, so no
// commit of the writing connection waits for the copy and its syncs. SQLite lets a checkpoint run
// beside a writer: the writer keeps appending, and starts the log over at its next transaction
// once all of it has been copied.
class WalCheckpointer {
public:
    // `writer`: the connection that writes, to a file in WAL mode (its automatic checkpoints are
    // turned off; each of its commits that leaves at least `pages` pages in the log asks for a
    // copy). The checkpointer opens a connection of its own to the same file, through the same VFS;
    // it throws OfflineDatabaseError when it cannot. `copied` is called on the checkpointer's
    // thread after each copy.
    WalCheckpointer(sqlite3 *writer, int pages, std::function<void()> copied);
    ~WalCheckpointer(); // ends after the copy under way; the writer checkpoints by itself again
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Whether the log held `limit` pages or more at the writer's last commit and has not all been
    // copied since.
    bool behind(int limit) const;
    // Asks for a copy; answers the number copies() reaches once a copy started after this call ends.
    long long request();
    // How many copies have ended so far.
    long long copies() const;

private:
    static int committed(void *self, sqlite3 *db, const char *name, int pages);
    void loop();

    sqlite3 *m_writer;
    std::unique_ptr<SqliteConnection> m_own;
    const int m_pages;
    const std::function<void()> m_copied;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    int m_logged = 0;        // pages in the log at the writer's last commit
    int m_copiedPages = 0;   // pages of the log copied by the last copy
    long long m_started = 0; // copies started so far
    long long m_copies = 0;  // copies ended so far
    std::thread m_thread;
};

} // namespace tavik
