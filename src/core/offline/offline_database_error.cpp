/*
 * Carries an error code beside the message, which is stored as UTF-8.
 */
#include "core/offline/offline_database_error.h"

namespace tavik {

OfflineDatabaseError::OfflineDatabaseError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(code)
{
}

} // namespace tavik
