#pragma once

#include <QString>

#include <stdexcept>

namespace tavik {

// A failure of the offline database: opening it or running a statement.
class OfflineDatabaseError : public std::runtime_error {
public:
    OfflineDatabaseError(int code, const QString &message);
    // SQLite's result code (extended when known).
    int code() const { return m_code; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int m_code;
};

} // namespace tavik
