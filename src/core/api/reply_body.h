#pragma once

#include "core/json/json.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <optional>

namespace tavik::replybody {

// Qt ends a reply whose connection closed in the middle of the body either with an error or, at
// times, as if it were complete. A body shorter than the length the reply declared was cut off:
// the connection was lost, whatever Qt reported. `received` counts the body's bytes, read or not.
inline bool isCutShort(const QNetworkReply &reply, int status, qint64 received)
{
    if ((status >= 100 && status < 200) || status == 204 || status == 304) return false;
    if (reply.operation() == QNetworkAccessManager::HeadOperation ||
        reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "HEAD")
        return false;
    // A decoded body has another length than the encoded one that was declared.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") return false;
    bool ok = false;
    const qint64 declared = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok && received < declared;
}

// The text of a lost connection, as Qt words it when it reports one.
inline QString connectionClosedMessage()
{
    return QCoreApplication::translate("QHttp", "Connection closed");
}

// A reply body read as JSON: null when it is empty, none when it is not UTF-8 JSON.
inline std::optional<Json> decodeJson(const QByteArray &bytes)
{
    if (bytes.isEmpty()) return Json();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    if (utf8.hasError()) return std::nullopt;
    try {
        return parseJson(bytes);
    } catch (const JsonParseError &) {
        return std::nullopt;
    }
}

} // namespace tavik::replybody
