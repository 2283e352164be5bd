#include "features/equipment/equipment_detail_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

EquipmentDetailPage::EquipmentDetailPage(qint64 equipmentId, SessionController *session, ApiClient *api,
                                         QWidget *parent)
    : QWidget(parent), m_equipmentId(equipmentId), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("equipmentDetailPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new OpsAppBar(QStringLiteral("设备详情"), QStringLiteral("设备档案、维修与采购"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
