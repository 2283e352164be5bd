#pragma once

#include "core/api/api_client.h"

#include "core/api/records/equipment_records.h"
#include "core/api/records/maintenance_records.h"
#include "core/api/queue_entry_edit_hold.h"
#include "core/offline/sync_queue_entry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tavik {


// The maintenance order form. For now a frame: given a queued row it holds the row back from
// replay while it is open and shows the row's order fields.
class NewOrderPage : public QWidget {
    Q_OBJECT
public:
    explicit NewOrderPage(ApiClient *api, std::optional<EquipmentSummary> presetEquipment = std::nullopt,
                          std::optional<SyncQueueEntry> queuedEntry = std::nullopt,
                          std::optional<MaintenanceOrderSummary> publishedOrder = std::nullopt,
                          QWidget *parent = nullptr);

    const std::optional<SyncQueueEntry> &queuedEntry() const { return m_queuedEntry; }

private:
    QPointer<ApiClient> m_api;
    std::optional<EquipmentSummary> m_presetEquipment;
    std::optional<SyncQueueEntry> m_queuedEntry;
    QueueEntryEditHold m_hold; // keeps the row out of replay while the form is open
    std::optional<MaintenanceOrderSummary> m_publishedOrder;
};

} // namespace tavik
