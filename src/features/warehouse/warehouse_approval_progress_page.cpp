#include "features/warehouse/warehouse_approval_progress_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

WarehouseApprovalProgressPage::WarehouseApprovalProgressPage(ApiClient *api, SessionController *session,
                                                             QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    setObjectName(QStringLiteral("warehouseApprovalProgressPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("审批进度"),
                                    QStringLiteral("仓库、采购、零食补助与供应商申请统一追踪"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
