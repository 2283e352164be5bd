#pragma once

#include "core/json/json.h"

#include <QDateTime>

#include <string>

namespace tavik::testing {

// The time the test backend stamps on what it records: the machine's time moved by `offsetMs`
// (a backend whose clock runs behind or ahead of the client's), written with or without the
// fraction of a second.
struct TestBackendClock {
    static inline qint64 offsetMs = 0;
    static inline bool wholeSeconds = false;

    static QDateTime nowUtc()
    {
        QDateTime now = QDateTime::currentDateTimeUtc().addMSecs(offsetMs);
        if (wholeSeconds) now = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC);
        return now;
    }
    static std::string iso(qint64 offsetHours = 0)
    {
        const QDateTime at = nowUtc().addSecs(offsetHours * 3600);
        return at.toString(wholeSeconds ? Qt::ISODate : Qt::ISODateWithMs).toStdString();
    }
    // Back to the machine's time with fractions (a test that moved it).
    static void reset()
    {
        offsetMs = 0;
        wholeSeconds = false;
    }
};

} // namespace tavik::testing
