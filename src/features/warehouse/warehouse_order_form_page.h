#pragma once

#include "core/api/api_client.h"

#include "core/api/records/warehouse_records.h"
#include "core/api/queue_entry_edit_hold.h"
#include "core/offline/sync_queue_entry.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {


// The warehouse order form. For now a frame: given a queued row it holds the row back from
// replay while it is open and shows the row's body.
class WarehouseOrderFormPage : public QWidget {
    Q_OBJECT
public:
    WarehouseOrderFormPage(ApiClient *api, QString orderType, std::optional<MaterialSummary> material = std::nullopt,
                           QList<MaterialSummary> presetMaterials = {},
                           QHash<qint64, double> presetQuantities = {},
                           std::optional<qint64> warehouseId = std::nullopt,
                           std::optional<qint64> equipmentId = std::nullopt,
                           std::optional<qint64> maintenanceOrderId = std::nullopt,
                           std::optional<QString> maintenanceOrderNo = std::nullopt,
                           std::optional<SyncQueueEntry> queuedEntry = std::nullopt,
                           std::optional<WarehouseOrderSummary> publishedOrder = std::nullopt,
                           QWidget *parent = nullptr);

    QString orderType() const { return m_orderType; }
    const std::optional<SyncQueueEntry> &queuedEntry() const { return m_queuedEntry; }

private:
    QPointer<ApiClient> m_api;
    QString m_orderType;
    std::optional<MaterialSummary> m_material;
    QList<MaterialSummary> m_presetMaterials;
    QHash<qint64, double> m_presetQuantities;
    std::optional<qint64> m_warehouseId;
    std::optional<qint64> m_equipmentId;
    std::optional<qint64> m_maintenanceOrderId;
    std::optional<QString> m_maintenanceOrderNo;
    std::optional<SyncQueueEntry> m_queuedEntry;
    QueueEntryEditHold m_hold; // keeps the row out of replay while the form is open
    std::optional<WarehouseOrderSummary> m_publishedOrder;
};

} // namespace tavik
