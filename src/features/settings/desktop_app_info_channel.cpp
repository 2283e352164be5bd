/*
 * Answers the app-support channel inside the process: a fixed version, a device line from Qt's
 * system queries, and https links passed to the desktop. openUrl reports a refusal or failure by
 * throwing, so it never yields false.
 */
#include "features/settings/desktop_app_info_channel.h"

#include <QDesktopServices>
#include <QSysInfo>
#include <QUrl>

namespace tavik {

QString DesktopAppInfoChannel::versionName()
{
    return QStringLiteral("1.0.0");
}

qint64 DesktopAppInfoChannel::versionCode()
{
    return 10000;
}

QCoro::Task<std::optional<Json>> DesktopAppInfoChannel::getAppInfo()
{
    Json info = Json::object();
    info["versionName"] = toStd(versionName());
    info["versionCode"] = versionCode();
    info["deviceInfo"] = toStd(QSysInfo::prettyProductName() + QStringLiteral(" · ")
                               + QSysInfo::currentCpuArchitecture() + QStringLiteral(" · Qt ")
                               + QString::fromLatin1(qVersion()));
    co_return info;
}

QCoro::Task<bool> DesktopAppInfoChannel::openUrl(QString url)
{
    if (!isSafeDownloadUrl(url)) throw AppInfoChannelError(QStringLiteral("下载地址必须是 https 地址"));
    // Success means the system took the request, not that the page or download was fetched.
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)))
        throw AppInfoChannelError(QStringLiteral("无法打开下载地址"));
    co_return true;
}

} // namespace tavik
