#include "features/warehouse/warehouse_order_list_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

WarehouseOrderListPage::WarehouseOrderListPage(ApiClient *api, SessionController *session,
                                               std::optional<QString> status, std::optional<QString> type,
                                               std::optional<qint64> orderId, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_status(std::move(status)), m_type(std::move(type)),
      m_orderId(std::move(orderId))
{
    setObjectName(QStringLiteral("warehouseOrderListPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new OpsAppBar(QStringLiteral("仓库工单"), QStringLiteral("审批、执行与留档"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
