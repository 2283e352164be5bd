#include "features/equipment/equipment_list_page.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "l10n/ui/translated_property.h"
#include "widgets/ops_page_header.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavik {

EquipmentListPage::EquipmentListPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("equipmentListPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsPageHeader(QStringLiteral("档案目录"), QStringLiteral("设备、物料与备件档案"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
