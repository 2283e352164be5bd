#pragma once

#include <QString>

#include <stdexcept>

namespace tavik {

// A failure on one file of the offline store; carries the file's path.
class OfflineFileSystemError : public std::runtime_error {
public:
    // Message of a staged source file that does not exist.
    static QString missingFileMessage() { return QStringLiteral("附件文件不存在"); }

    OfflineFileSystemError(const QString &message, QString path);
    QString message() const { return QString::fromUtf8(what()); }
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace tavik
