#pragma once

#include <QString>
#include <QtGlobal>

namespace tavik {

// A photo that still waits in the sync queue, shown from its staged copy.
struct PendingArchiveImage {
    QString localPath;
    QString imageKind;   // the row's "imageKind", or "GENERAL"
    QString uploadedUrl; // its URL once the file is uploaded, else empty
    qint64 rowId = 0;    // the queue row that holds it

    bool operator==(const PendingArchiveImage &) const = default;
};

} // namespace tavik
