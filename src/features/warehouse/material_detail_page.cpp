#include "features/warehouse/material_detail_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

MaterialDetailPage::MaterialDetailPage(ApiClient *api, StockSummary stock, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_stock(std::move(stock)), m_session(session)
{
    setObjectName(QStringLiteral("materialDetailPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("物料详情"), m_stock.materialCode, {}, this));
    layout->addStretch(1);
}

} // namespace tavik
