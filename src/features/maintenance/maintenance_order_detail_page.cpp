#include "features/maintenance/maintenance_order_detail_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

MaintenanceOrderDetailPage::MaintenanceOrderDetailPage(MaintenanceOrderSummary order,
                                                       SessionController *session, ApiClient *api,
                                                       QWidget *parent)
    : QWidget(parent), m_order(std::move(order)), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("maintenanceOrderDetailPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("维修工单详情"), m_order.orderNo, {}, this));
    layout->addStretch(1);
}

} // namespace tavik
