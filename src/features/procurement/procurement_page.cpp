#include "features/procurement/procurement_page.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "widgets/ops_page_header.h"

#include <QVBoxLayout>

namespace tavik {

ProcurementPage::ProcurementPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("procurementPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new OpsPageHeader(QStringLiteral("采购"), QStringLiteral("统一查看申请、审批、采购、运输与入库进度"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
