#include "features/data_center/annual_target_tasks_page.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "features/operations/ops_page_kit.h"
#include "l10n/ui/text.h"
#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

AnnualTargetTasksPage::AnnualTargetTasksPage(ApiClient *api, SessionController *session, std::optional<int> siteId,
                                             QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_requestedSiteId(siteId)
{
    opskit::pageBackground(this, QStringLiteral("annualTargetTasksPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OpsAppBar(QStringLiteral("年度目标任务"), {}, {}, this));
    layout->addStretch(1);
}

} // namespace tavik
