#pragma once

#include <QString>

#include <stdexcept>

namespace tavik {

// A session operation refused because of the session's current state.
class SessionStateError : public std::runtime_error {
public:
    explicit SessionStateError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace tavik
