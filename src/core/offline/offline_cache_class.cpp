/*
 * Converts cache classes to their stored text and back.
 */
#include "core/offline/offline_cache_class.h"

namespace tavik {

QString databaseValue(OfflineCacheClass cacheClass)
{
    switch (cacheClass) {
    case OfflineCacheClass::transient:
        return QStringLiteral("TRANSIENT");
    case OfflineCacheClass::detail:
        return QStringLiteral("DETAIL");
    case OfflineCacheClass::standard:
        return QStringLiteral("STANDARD");
    case OfflineCacheClass::core:
        return QStringLiteral("CORE");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("STANDARD");
}

// Compares with databaseValue, so both directions share one spelling. Case matters: "core" gives
// none.
std::optional<OfflineCacheClass> offlineCacheClassFromDatabase(const QString &value)
{
    for (OfflineCacheClass c : {OfflineCacheClass::transient, OfflineCacheClass::detail,
                                OfflineCacheClass::standard, OfflineCacheClass::core}) {
        if (databaseValue(c) == value) return c;
    }
    return std::nullopt;
}

} // namespace tavik
