#pragma once

#include <QString>

#include <stdexcept>

namespace tavik {

// A queue row that can no longer be edited (sent, discarded, another user's or another method).
class OfflineStateError : public std::runtime_error {
public:
    static QString defaultMessage() { return QStringLiteral("这条离线数据已同步或不存在，不能继续修改"); }

    explicit OfflineStateError(const QString &message = defaultMessage());
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace tavik
