/*
 * Stores the message as UTF-8, which message() decodes from what().
 */
#include "core/offline/offline_state_error.h"

namespace tavik {

OfflineStateError::OfflineStateError(const QString &message) : std::runtime_error(message.toStdString()) {}

} // namespace tavik
