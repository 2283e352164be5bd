#include "features/maintenance/automatic_tasks_page.h"

#include "features/operations/ops_page_kit.h"
#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

AutomaticTasksPage::AutomaticTasksPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    opskit::pageBackground(this, QStringLiteral("automaticTasksPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OpsAppBar(QStringLiteral("自动任务"), QStringLiteral("按周期自动生成巡检、保养和润滑工单")));
    layout->addStretch(1);
}

} // namespace tavik
