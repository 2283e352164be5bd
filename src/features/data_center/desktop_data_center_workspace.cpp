#include "features/data_center/desktop_data_center_workspace.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "core/data_center/data_center_controller.h"
#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

DesktopDataCenterWorkspace::DesktopDataCenterWorkspace(ApiClient *api, SessionController *session,
                                                       DataCenterController *controller, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_controller(controller)
{
    setObjectName(QStringLiteral("desktopDataCenterWorkspace"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("生产数据工作台"), QStringLiteral("表格、公式与看板"), {}, this));
    layout->addStretch(1);
    // The controller reports its own failures in its state.
    if (controller) startDetached(controller->initialize());
}

} // namespace tavik
