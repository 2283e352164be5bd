/*
 * Supplies the fixed texts and the constructors of the client's exceptions. Each object keeps its
 * message as UTF-8 bytes too, so the pointer from what() stays valid as long as the exception
 * does.
 */
#include "core/api/api_exception.h"

namespace tavik {

QString ApiException::fallbackMessage()
{
    return QStringLiteral("请求失败，请稍后重试");
}

// m_what is made from the member, as the parameter has been moved from by then; m_message must
// therefore stay declared before m_what.
ApiException::ApiException(int statusCode, QString message, std::optional<QString> code)
    : m_statusCode(statusCode), m_message(std::move(message)), m_code(std::move(code)), m_what(m_message.toUtf8())
{
}

QString UndecodableReplyException::defaultMessage()
{
    return QStringLiteral("服务器返回的数据无法识别");
}

UndecodableReplyException::UndecodableReplyException(int statusCode) : ApiException(statusCode, defaultMessage()) {}

QString OfflineQueuedException::text()
{
    return QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");
}

OfflineQueuedException::OfflineQueuedException(std::optional<qint64> rowId) : m_rowId(rowId), m_what(text().toUtf8()) {}

QString NetworkFailure::timeoutMessage()
{
    return QStringLiteral("网络连接超时");
}

NetworkFailure::NetworkFailure(QString message, bool requestLeft)
    : m_message(std::move(message)), m_requestLeft(requestLeft), m_what(m_message.toUtf8())
{
}

} // namespace tavik
