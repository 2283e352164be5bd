#pragma once

#include "core/json/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>

namespace tavik {

// A refusal of the native side of the app-support channel, with an optional message.
class AppInfoChannelError : public std::exception {
public:
    explicit AppInfoChannelError(std::optional<QString> message = std::nullopt)
        : m_message(std::move(message)), m_what(m_message.value_or(QString()).toStdString())
    {
    }
    const std::optional<QString> &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::optional<QString> m_message;
    std::string m_what;
};

// The app-support channel: what the host says about the installed application, and opening a
// download address.
class AppInfoChannel {
public:
    virtual ~AppInfoChannel() = default;

    // "getAppInfo": a map with "versionName", "versionCode" and "deviceInfo", or nothing.
    virtual QCoro::Task<std::optional<Json>> getAppInfo() = 0;
    // "openUrl" with {"url": url}: whether the host opened it; AppInfoChannelError on refusal.
    virtual QCoro::Task<bool> openUrl(QString url) = 0;

    // The channel of the running application.
    static AppInfoChannel &platform();
};

// Only an absolute https address with a host is handed to the host for opening.
bool isSafeDownloadUrl(const QString &url);

} // namespace tavik
