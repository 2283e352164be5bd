#pragma once

#include <QString>
#include <QtGlobal>

namespace tavik {

// One site whose data the user may see.
struct SessionDataArea {
    qint64 siteId = 0;
    QString siteName;

    friend bool operator==(const SessionDataArea &, const SessionDataArea &) = default;
};

} // namespace tavik
