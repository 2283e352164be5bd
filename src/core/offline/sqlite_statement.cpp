/*
 * Gives scoped, typed access to a compiled statement that stays owned by the connection's cache. A
 * caller binds parameters, steps, reads columns of the current row, and may reset() to run it
 * again. Failures in binding and stepping go through fail(), which throws with the connection's
 * current error, while column reads report none.
 */
#include "core/offline/sqlite_statement.h"

#include "core/offline/offline_database_error.h"

#include <sqlite3.h>

namespace tavik {

SqliteStatement::~SqliteStatement()
{
    // A moved-from object holds null and leaves the cleanup to its successor. The result of the
    // reset is ignored because it only repeats an error that step() has already thrown.
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

void SqliteStatement::fail(int rc) const
{
    throw OfflineDatabaseError(sqlite3_extended_errcode(m_db) ? sqlite3_extended_errcode(m_db) : rc,
                               QString::fromUtf8(sqlite3_errmsg(m_db)));
}

SqliteStatement &SqliteStatement::bind(int index, qint64 value)
{
    if (int rc = sqlite3_bind_int64(m_stmt, index, value); rc != SQLITE_OK) fail(rc);
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, std::string_view utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the QString overload needs
    // this, as its buffer dies on return. A view with a null pointer binds NULL, not empty text.
    if (int rc = sqlite3_bind_text64(m_stmt, index, utf8.data(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqliteStatement &SqliteStatement::bindBlob(int index, std::string_view bytes)
{
    if (int rc = sqlite3_bind_blob64(m_stmt, index, bytes.data(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    return bind(index, std::string_view(utf8.constData(), size_t(utf8.size())));
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    if (int rc = sqlite3_bind_null(m_stmt, index); rc != SQLITE_OK) fail(rc);
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const std::optional<qint64> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

SqliteStatement &SqliteStatement::bind(int index, const std::optional<QString> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    // A reset alone keeps the old values; after clearing, a parameter that is not bound again is
    // NULL.
    sqlite3_clear_bindings(m_stmt);
}

bool SqliteStatement::isNull(int column) const
{
    // Ask this before utf8() or text() on the same column: the reported type is undefined once a
    // read has converted the value.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string_view SqliteStatement::utf8(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // The text is fetched before its length, because fetching may convert the value and change its
    // byte count.
    return data ? std::string_view(data, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string_view();
}

std::string_view SqliteStatement::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    // A zero-length blob and NULL both come back as a null pointer, so only isNull() tells them
    // apart.
    return data ? std::string_view(data, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string_view();
}

QString SqliteStatement::text(int column) const
{
    const std::string_view s = utf8(column);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace tavik
