#include "features/procurement/procurement_order_detail_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

ProcurementOrderDetailPage::ProcurementOrderDetailPage(ApiClient *api, SessionController *session,
                                                       qint64 requestId, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_requestId(requestId)
{
    setObjectName(QStringLiteral("procurementOrderDetailPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new OpsAppBar(QStringLiteral("采购单详情"), QStringLiteral("采购、运输、到货与入库"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
