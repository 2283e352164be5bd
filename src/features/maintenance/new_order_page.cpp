#include "features/maintenance/new_order_page.h"

#include "core/api/api_client.h"
#include "l10n/ui/raw_text.h"
#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

NewOrderPage::NewOrderPage(ApiClient *api, std::optional<EquipmentSummary> presetEquipment,
                           std::optional<SyncQueueEntry> queuedEntry,
                           std::optional<MaintenanceOrderSummary> publishedOrder, QWidget *parent)
    : QWidget(parent), m_api(api), m_presetEquipment(std::move(presetEquipment)),
      m_queuedEntry(std::move(queuedEntry)), m_publishedOrder(std::move(publishedOrder))
{
    setObjectName(QStringLiteral("newOrderPage"));
    if (m_queuedEntry && m_api) m_hold = m_api->holdQueueEntry(m_queuedEntry->id);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString title = m_queuedEntry ? QStringLiteral("编辑离线工单")
                          : m_publishedOrder ? QStringLiteral("修改维修工单")
                                             : QStringLiteral("发布维修工单");
    layout->addWidget(new OpsAppBar(title, QStringLiteral("维修工单"), {}, this));
    if (m_queuedEntry && m_queuedEntry->body) {
        const Json payload = m_queuedEntry->body->value("_payload", Json::object());
        auto *fields = new RawText(toQString(payload.dump(2, ' ', false, Json::error_handler_t::replace)), this);
        fields->setContentsMargins(16, 12, 16, 12);
        fields->setWordWrap(true);
        layout->addWidget(fields);
    }
    layout->addStretch(1);
}


} // namespace tavik
