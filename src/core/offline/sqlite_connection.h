#pragma once

#include "core/offline/sqlite_statement.h"

#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace tavik {

// An open SQLite connection with a cache of prepared statements. Used on one thread only.
class SqliteConnection {
public:
    explicit SqliteConnection(sqlite3 *db); // takes ownership
    ~SqliteConnection();                    // finalizes the statements and closes
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const { return m_db; }

    // Runs SQL text without parameters (one or more statements).
    void exec(const char *sql);
    // A prepared statement, kept for reuse under its text.
    SqliteStatement prepare(const std::string &sql);
    qint64 changes() const;
    qint64 lastInsertId() const;
    // A single integer answer (PRAGMA user_version, COUNT(*)...).
    qint64 queryInteger(const std::string &sql);

    // Runs `work` inside BEGIN IMMEDIATE .. COMMIT; rolls back and rethrows on failure.
    template <typename Work> void transaction(Work &&work)
    {
        exec("BEGIN IMMEDIATE");
        try {
            work();
            exec("COMMIT");
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    void rollback() noexcept;

    sqlite3 *m_db;
    std::unordered_map<std::string, sqlite3_stmt *> m_statements;
};

} // namespace tavik
