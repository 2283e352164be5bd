#include "features/warehouse/snack_allowance_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

SnackAllowancePage::SnackAllowancePage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    setObjectName(QStringLiteral("snackAllowancePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new OpsAppBar(QStringLiteral("零食补助"), QStringLiteral("按角色月度额度统一提交采购"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
