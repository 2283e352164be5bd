/*
 * Wraps one SQLite handle, turns error codes into OfflineDatabaseError and keeps compiled
 * statements under their SQL text. prepare() lends a cached statement to a SqliteStatement, which
 * rewinds it after use, while the connection owns it until destruction. The header's transaction()
 * relies on exec() throwing and on rollback() staying silent.
 */
#include "core/offline/sqlite_connection.h"

#include "core/offline/offline_database_error.h"

#include <sqlite3.h>

namespace tavik {

namespace {

[[noreturn]] void failOn(sqlite3 *db, int rc)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    throw OfflineDatabaseError(code ? code : rc,
                               QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

} // namespace

SqliteConnection::SqliteConnection(sqlite3 *db) : m_db(db) {}

SqliteConnection::~SqliteConnection()
{
    for (auto &entry : m_statements)
        sqlite3_finalize(entry.second);
    sqlite3_close_v2(m_db);
}

void SqliteConnection::exec(const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw OfflineDatabaseError(sqlite3_extended_errcode(m_db) ? sqlite3_extended_errcode(m_db) : rc,
                                   message);
    }
}

SqliteStatement SqliteConnection::prepare(const std::string &sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        sqlite3_stmt *stmt = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.c_str(), int(sql.size()) + 1, SQLITE_PREPARE_PERSISTENT,
                                          &stmt, nullptr);
        if (rc != SQLITE_OK) failOn(m_db, rc);
        // One text has one compiled statement, so two uses of the same SQL must not overlap: they
        // would share bindings and row position.
        it = m_statements.emplace(sql, stmt).first;
    }
    return SqliteStatement(m_db, it->second);
}

qint64 SqliteConnection::changes() const
{
    return sqlite3_changes64(m_db);
}

qint64 SqliteConnection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

qint64 SqliteConnection::queryInteger(const std::string &sql)
{
    SqliteStatement st = prepare(sql);
    // An answer of 0 can also mean no row or a NULL value.
    return st.step() ? st.integer(0) : 0;
}

void SqliteConnection::rollback() noexcept
{
    // SQLite ends the transaction by itself on some errors, and a ROLLBACK would then fail. The
    // result is dropped so that the exception being handled still reaches the caller.
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace tavik
