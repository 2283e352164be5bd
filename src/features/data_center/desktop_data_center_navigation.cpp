#include "features/data_center/desktop_data_center_navigation.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/data_center/data_center_controller.h"
#include "l10n/ui/raw_text.h"
#include "widgets/ops_page_header.h"

#include <QVBoxLayout>

namespace tavik {

DesktopDataCenterNavigation::DesktopDataCenterNavigation(ApiClient *api, SessionController *session,
                                                         DataCenterController *controller, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_controller(controller)
{
    setObjectName(QStringLiteral("desktopDataCenterNavigation"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsPageHeader(QStringLiteral("数据中心"), QStringLiteral("生产数据、年度目标与报表"), {}, this));
    m_site = new RawText(this);
    m_site->setContentsMargins(16, 12, 16, 0);
    layout->addWidget(m_site);
    layout->addStretch(1);
    if (controller) connect(controller, &DataCenterController::changed, this, &DesktopDataCenterNavigation::rebuild);
    rebuild();
}

void DesktopDataCenterNavigation::rebuild()
{
    if (!m_controller) return;
    QString site;
    if (m_session) {
        for (const SessionDataArea &area : m_session->dataAreas()) {
            if (area.siteId == m_controller->siteId) site = area.siteName;
        }
    }
    m_site->setText(site);
}

} // namespace tavik
