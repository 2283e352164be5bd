#include "features/procurement/procurement_task_hall_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

ProcurementTaskHallPage::ProcurementTaskHallPage(ApiClient *api, SessionController *session, QString view,
                                                 std::optional<QString> status, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_view(std::move(view)), m_status(std::move(status))
{
    setObjectName(QStringLiteral("procurementTaskHallPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new OpsAppBar(QStringLiteral("采购任务大厅"), QStringLiteral("按状态处理采购申请"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
