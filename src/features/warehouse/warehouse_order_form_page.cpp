#include "features/warehouse/warehouse_order_form_page.h"

#include "core/api/api_client.h"
#include "features/warehouse/warehouse_order_type_label.h"
#include "l10n/ui/raw_text.h"
#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

WarehouseOrderFormPage::WarehouseOrderFormPage(ApiClient *api, QString orderType, std::optional<MaterialSummary> material,
                                               QList<MaterialSummary> presetMaterials,
                                               QHash<qint64, double> presetQuantities,
                                               std::optional<qint64> warehouseId, std::optional<qint64> equipmentId,
                                               std::optional<qint64> maintenanceOrderId,
                                               std::optional<QString> maintenanceOrderNo,
                                               std::optional<SyncQueueEntry> queuedEntry,
                                               std::optional<WarehouseOrderSummary> publishedOrder, QWidget *parent)
    : QWidget(parent), m_api(api), m_orderType(std::move(orderType)), m_material(std::move(material)),
      m_presetMaterials(std::move(presetMaterials)), m_presetQuantities(std::move(presetQuantities)),
      m_warehouseId(warehouseId), m_equipmentId(equipmentId), m_maintenanceOrderId(maintenanceOrderId),
      m_maintenanceOrderNo(std::move(maintenanceOrderNo)), m_queuedEntry(std::move(queuedEntry)),
      m_publishedOrder(std::move(publishedOrder))
{
    setObjectName(QStringLiteral("warehouseOrderFormPage"));
    if (m_queuedEntry && m_api) m_hold = m_api->holdQueueEntry(m_queuedEntry->id);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(warehouseOrderTypeLabel(m_orderType), QStringLiteral("仓库工单"), {}, this));
    if (m_queuedEntry && m_queuedEntry->body) {
        auto *fields = new RawText(toQString(m_queuedEntry->body->dump(2, ' ', false, Json::error_handler_t::replace)), this);
        fields->setContentsMargins(16, 12, 16, 12);
        fields->setWordWrap(true);
        layout->addWidget(fields);
    }
    layout->addStretch(1);
}


} // namespace tavik
