#include "features/maintenance/task_hall_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

TaskHallPage::TaskHallPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("taskHallPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("维修工单"),
                                    QStringLiteral("新建工单、自动任务、我的工单与任务大厅"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
