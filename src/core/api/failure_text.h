#pragma once

#include <QString>

#include <exception>

namespace tavik {

// The text form of a caught failure as screens show it: an ApiException, NetworkFailure,
// OfflineQueuedException or JsonParseError by its message, any other exception by what().
QString failureText(std::exception_ptr error);

} // namespace tavik
