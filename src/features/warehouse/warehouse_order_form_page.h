#pragma once

#include "core/api/api_client.h"

#include "core/api/records/equipment_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/api/queue_entry_edit_hold.h"
#include "core/offline/sync_queue_entry.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace tavik {

namespace detail {

// One material line of the warehouse order form.
struct OrderItemDraft {
    std::optional<qint64> materialId;
    std::optional<qint64> equipmentId;
    QString quantity;
    QString remark;

    // Reads `materialId` and `equipmentId` (integers) and the text forms of `quantity` and `remark`.
    static OrderItemDraft fromJson(const Json &map);
    bool operator==(const OrderItemDraft &) const = default;
};

// The choices the option load fills in when they are still empty.
struct OrderFormChoices {
    std::optional<qint64> siteId;
    std::optional<qint64> sourceWarehouseId;
    std::optional<qint64> targetWarehouseId;
    bool operator==(const OrderFormChoices &) const = default;
};

// Site, source and target defaults after the option load (a restored or chosen value stays).
OrderFormChoices defaultOrderFormChoices(const QString &type, OrderFormChoices current,
                                         const std::optional<MaterialSummary> &material,
                                         std::optional<qint64> warehouseId, const QList<WarehouseSummary> &warehouses);

} // namespace detail

// A starting quantity: whole values without decimals ("2"), others in plain decimal text ("0.5").
QString warehouseStartQuantityText(double value);

// The form of warehouse orders of every type: a new order, the correction of a published one,
// or the edit of an order write waiting in the sync queue (held out of replay while open).
// Closes with true when the order was sent, queued or the queued write updated.
class WarehouseOrderFormPage : public QWidget {
    Q_OBJECT
public:
    WarehouseOrderFormPage(ApiClient *api, QString type, std::optional<MaterialSummary> material = std::nullopt,
                           QList<MaterialSummary> items = {},
                           QHash<qint64, double> quantities = {},
                           std::optional<qint64> warehouseId = std::nullopt,
                           std::optional<qint64> equipmentId = std::nullopt,
                           std::optional<qint64> maintenanceOrderId = std::nullopt,
                           std::optional<QString> maintenanceOrderNo = std::nullopt,
                           std::optional<SyncQueueEntry> queuedEntry = std::nullopt,
                           std::optional<WarehouseOrderSummary> editOrder = std::nullopt,
                           QWidget *parent = nullptr);
    ~WarehouseOrderFormPage() override;

    QString orderType() const { return m_type; }
    const std::optional<SyncQueueEntry> &queuedEntry() const { return m_queuedEntry; }

    // State, for tests and the screenshots.
    const QList<detail::OrderItemDraft> &lines() const { return m_lines; }
    std::optional<qint64> siteId() const { return m_siteId; }
    std::optional<qint64> sourceWarehouseId() const { return m_sourceId; }
    std::optional<qint64> targetWarehouseId() const { return m_targetId; }
    QString remark() const { return m_remark; }
    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }
    const std::optional<QString> &errorText() const { return m_error; }
    // The request body from the current entries.
    Json body() const;

    // Choosing an area, as the selector does.
    void chooseArea(std::optional<qint64> siteId);

private:
    bool editingOffline() const { return m_queuedEntry.has_value(); }
    bool editingPublished() const;
    bool needsSource() const;
    bool needsTarget() const;
    bool isDiesel() const;
    QList<WarehouseSummary> areaWarehouses() const;
    QList<EquipmentSummary> areaEquipment() const;
    QList<MaterialSummary> eligibleMaterials() const;

    void restoreOfflineBody(const Json &body);
    void restorePublishedOrder(const WarehouseOrderSummary &order);
    QCoro::Task<> loadOptions();
    QCoro::Task<> submit();
    bool runFieldChecks();

    void rebuild();
    QWidget *buildForm();
    QWidget *warehouseField(const QString &label, bool source, std::optional<qint64> value);
    QWidget *itemCard(int index);
    void addItem();
    void removeItem(int index);
    void updateSubmitButton();
    void close(bool sent);

    QPointer<ApiClient> m_api;
    QString m_type;
    std::optional<MaterialSummary> m_material;
    QList<MaterialSummary> m_items;
    QHash<qint64, double> m_quantities;
    std::optional<qint64> m_warehouseId;
    std::optional<qint64> m_equipmentId;
    std::optional<qint64> m_maintenanceOrderId;
    std::optional<QString> m_maintenanceOrderNo;
    std::optional<SyncQueueEntry> m_queuedEntry;
    QueueEntryEditHold m_hold; // keeps the row out of replay while the form is open
    std::optional<WarehouseOrderSummary> m_editOrder;

    QString m_remark;
    QList<detail::OrderItemDraft> m_lines{detail::OrderItemDraft{}};
    QList<WarehouseSummary> m_warehouses;
    QList<MaterialSummary> m_materials;
    QList<EquipmentSummary> m_equipment;
    std::optional<qint64> m_siteId;
    std::optional<qint64> m_sourceId;
    std::optional<qint64> m_targetId;
    bool m_loading = true;
    bool m_submitting = false;
    std::optional<QString> m_error;
    // Field check messages by field name ("area", "source", "target", "remark", "material.N", "quantity.N").
    QHash<QString, QString> m_fieldErrors;

    // What the next rebuild brings into view: the reading position, the line just added (with
    // the add button where it was, so the next click adds the next line), or the first error.
    enum class Reveal { Position, NewLine, FirstError };
    Reveal m_reveal = Reveal::Position;

    QVBoxLayout *m_bodySlot = nullptr;
    QPushButton *m_submit = nullptr;
};

} // namespace tavik
