#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tavik {

// One use of a prepared statement owned by its SqliteConnection: binds parameters (numbered
// from 1), steps and reads columns. Leaving scope resets it and clears its bindings, so a
// statement that read rows does not keep a read transaction open.
class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    SqliteStatement(SqliteStatement &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
    {
        other.m_stmt = nullptr;
    }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    SqliteStatement &operator=(SqliteStatement &&) = delete;
    ~SqliteStatement();

    SqliteStatement &bind(int index, qint64 value);
    SqliteStatement &bind(int index, std::string_view utf8);
    SqliteStatement &bindBlob(int index, std::string_view bytes);
    SqliteStatement &bind(int index, const QString &value);
    SqliteStatement &bindNull(int index);
    SqliteStatement &bind(int index, const std::optional<qint64> &value);
    SqliteStatement &bind(int index, const std::optional<QString> &value);

    // Steps once: true when a row is ready, false when done; errors raise OfflineDatabaseError.
    bool step();
    // Runs to completion, ignoring rows.
    void run();
    // Rewinds for another execution with new bindings.
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    QString text(int column) const;
    std::string_view utf8(int column) const; // valid until the next step or reset
    std::string_view blob(int column) const; // valid until the next step or reset

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
};

} // namespace tavik
