/*
 * Keeps the message as UTF-8 in the base class, beside the path.
 */
#include "core/offline/offline_file_system_error.h"

namespace tavik {

OfflineFileSystemError::OfflineFileSystemError(const QString &message, QString path)
    : std::runtime_error(message.toStdString()), m_path(std::move(path))
{
}

} // namespace tavik
