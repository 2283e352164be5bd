#pragma once

#include <QString>

#include <optional>

namespace tavik {

// Life class of a cached reply: how long its row survives cache maintenance.
enum class OfflineCacheClass { transient, detail, standard, core };

// Stored form of a class: its name in upper case ("TRANSIENT", "DETAIL", "STANDARD", "CORE").
QString databaseValue(OfflineCacheClass cacheClass);
// The class of a stored form; none for an unknown text.
std::optional<OfflineCacheClass> offlineCacheClassFromDatabase(const QString &value);

} // namespace tavik
