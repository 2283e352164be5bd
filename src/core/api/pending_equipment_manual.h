#pragma once

#include <QString>

#include <optional>

namespace tavik {

// A manual that still waits in the sync queue.
struct PendingEquipmentManual {
    QString fileName;       // the row's "fileName", or "维修手册"
    qint64 fileSizeBytes = 0;
    QString status;         // "PENDING" or "FAILED"
    std::optional<QString> lastError;

    bool operator==(const PendingEquipmentManual &) const = default;
};

} // namespace tavik
