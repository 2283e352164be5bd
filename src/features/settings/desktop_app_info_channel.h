#pragma once

#include "features/settings/app_info_channel.h"

namespace tavik {

// The desktop side of the app-support channel: the built-in version, the operating system as
// the device description, and the system's handler for https addresses. Nothing downloaded is
// run by the client; the handler (usually the browser) fetches the installer.
class DesktopAppInfoChannel : public AppInfoChannel {
public:
    static QString versionName(); // "1.0.0"
    static qint64 versionCode();  // 10000

    QCoro::Task<std::optional<Json>> getAppInfo() override;
    QCoro::Task<bool> openUrl(QString url) override;
};

} // namespace tavik
