#include "features/warehouse/supplier_onboarding_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

SupplierOnboardingPage::SupplierOnboardingPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    setObjectName(QStringLiteral("supplierOnboardingPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new OpsAppBar(QStringLiteral("供应商入驻"), QStringLiteral("资料申请、审核与进度追踪"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
