/*
 * Holds the one desktop channel that the process shares, and a check that passes only strictly
 * parsed https addresses with a host and no user information.
 */
#include "features/settings/app_info_channel.h"

#include "features/settings/desktop_app_info_channel.h"

#include <QUrl>

namespace tavik {

AppInfoChannel &AppInfoChannel::platform()
{
    static DesktopAppInfoChannel channel;
    return channel;
}

bool isSafeDownloadUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0
           && !parsed.host().isEmpty() && parsed.userInfo().isEmpty();
}

} // namespace tavik
