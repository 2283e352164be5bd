#include "features/warehouse/stock_list_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

StockListPage::StockListPage(ApiClient *api, SessionController *session, bool lowStockOnly, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_lowStockOnly(lowStockOnly)
{
    setObjectName(QStringLiteral("stockListPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(
        m_lowStockOnly ? QStringLiteral("库存预警中心") : QStringLiteral("库存查询"),
        m_lowStockOnly ? QStringLiteral("低于安全库存的物料") : QStringLiteral("按仓库查询实时可用库存"), {},
        this));
    layout->addStretch(1);
}

} // namespace tavik
