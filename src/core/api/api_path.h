#pragma once

#include <QString>

namespace tavik::apipath {

// A value as one path segment: everything but letters, digits, "-", "_", "." and "~" is
// percent-encoded, so "/", "?", "#" and "%" cannot change the path. "", "." and "..", which
// would change it anyway, throw std::invalid_argument.
QString segment(const QString &value);
QString segment(qint64 id);

// A value as one query value: "&", "=", "+", "#" and every other reserved character encoded.
QString queryValue(const QString &value);

// A request path the transport accepts: begins with one "/", holds no "\", "#", blanks or
// control characters, and no "." or ".." segment.
bool isSafeRequestPath(const QString &path);

} // namespace tavik::apipath
