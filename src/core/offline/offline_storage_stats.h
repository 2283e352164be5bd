#pragma once

#include <QtGlobal>

namespace tavik {

// Figures of the offline storage page.
struct OfflineStorageStats {
    qint64 cacheBytes = 0;            // sum of payload_bytes over all cache rows
    qint64 cacheItemCount = 0;        // number of cache rows
    qint64 stagedAttachmentBytes = 0; // files directly inside the staged-attachment folder
    qint64 queuedItemCount = 0;       // queue rows in "PENDING" or "FAILED", of all users
};

} // namespace tavik
