#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <exception>
#include <optional>

namespace tavik {

// A failed request: the reply's status, message and backend code, or one of the client's
// own refusals. Its text form is the message alone; screens show it unchanged.
class ApiException : public std::exception {
public:
    static QString fallbackMessage(); // "请求失败，请稍后重试"

    ApiException(int statusCode, QString message, std::optional<QString> code = std::nullopt);

    int statusCode() const { return m_statusCode; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &code() const { return m_code; }
    QString toString() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_statusCode;
    QString m_message;
    std::optional<QString> m_code;
    QByteArray m_what;
};

// A 2xx reply whose body is not UTF-8 JSON. The backend accepted the request, so a queued
// write that meets it counts as sent; a read cannot use it.
class UndecodableReplyException : public ApiException {
public:
    static QString defaultMessage(); // "服务器返回的数据无法识别"
    explicit UndecodableReplyException(int statusCode);
};

// A write that was stored in the sync queue; callers treat it as accepted.
class OfflineQueuedException : public std::exception {
public:
    static QString text(); // "当前处于离线状态，操作已保存，将在联网后自动同步"
    explicit OfflineQueuedException(std::optional<qint64> rowId = std::nullopt);
    // The queue row that holds the write, so a page can follow it until it is sent.
    const std::optional<qint64> &rowId() const { return m_rowId; }
    QString message() const { return text(); }
    QString toString() const { return text(); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    std::optional<qint64> m_rowId;
    QByteArray m_what;
};

// The backend could not be reached: a socket or protocol error, or a time-out.
class NetworkFailure : public std::exception {
public:
    static QString timeoutMessage(); // "网络连接超时"

    // `requestLeft`: the request had begun to go out when the exchange broke, so the backend
    // may have received it.
    explicit NetworkFailure(QString message, bool requestLeft = false);
    const QString &message() const { return m_message; }
    bool requestLeft() const { return m_requestLeft; }
    QString toString() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    bool m_requestLeft = false;
    QByteArray m_what;
};

} // namespace tavik
