#pragma once

#include <QString>
#include <QtGlobal>

namespace tavik {

// One site whose data the user may see.
struct SessionDataArea {
    qint64 siteId = 0;
    QString siteName;

    // The client's stand-ins where the backend names no site: the user's own site while no
    // snapshot lists any, and a site sent without a name. Interface texts, translated, unlike
    // the backend's names, which are shown as sent.
    static QString ownSiteLabel() { return QStringLiteral("当前区域"); }
    static QString unnamedSiteLabel() { return QStringLiteral("未知区域"); }
    bool isNamed() const { return siteName != ownSiteLabel() && siteName != unnamedSiteLabel(); }

    friend bool operator==(const SessionDataArea &, const SessionDataArea &) = default;
};

} // namespace tavik
