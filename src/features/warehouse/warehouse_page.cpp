#include "features/warehouse/warehouse_page.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "widgets/ops_page_header.h"

#include <QVBoxLayout>

namespace tavik {

WarehousePage::WarehousePage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("warehousePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsPageHeader(QStringLiteral("仓库"), QStringLiteral("库存、审批与仓库执行闭环"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
