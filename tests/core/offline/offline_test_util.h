#pragma once

#include "core/offline/offline_store.h"
#include "core/offline/sqlite_connection.h"

#include <memory>

namespace tavik::testutil {

// A second, plain connection to a store's file, for looking at and shaping rows.
inline std::unique_ptr<SqliteConnection> openRaw(const QString &path)
{
    auto c = std::make_unique<SqliteConnection>(OfflineStore::defaultDatabaseFactory()(path));
    c->exec("PRAGMA busy_timeout = 5000");
    return c;
}

} // namespace tavik::testutil
