#include "features/warehouse/material_scan_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

MaterialScanPage::MaterialScanPage(ApiClient *api, QWidget *parent) : QWidget(parent), m_api(api)
{
    setObjectName(QStringLiteral("materialScanPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("扫码出库"),
                                    QStringLiteral("可连续扫码多个物料 · 重复扫码自动累加数量"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
