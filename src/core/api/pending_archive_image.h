#pragma once

#include <QString>

namespace tavik {

// A photo that still waits in the sync queue, shown from its staged copy.
struct PendingArchiveImage {
    QString localPath;
    QString imageKind; // the row's "imageKind", or "GENERAL"

    bool operator==(const PendingArchiveImage &) const = default;
};

} // namespace tavik
