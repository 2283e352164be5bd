#include "features/equipment/equipment_form_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

EquipmentFormPage::EquipmentFormPage(ApiClient *api, SessionController *session, std::optional<EquipmentDetail> equipment,
                                     QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_equipment(std::move(equipment))
{
    setObjectName(QStringLiteral("equipmentFormPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OpsAppBar(m_equipment ? QStringLiteral("编辑设备档案") : QStringLiteral("新增设备档案")));
    layout->addStretch(1);
}

} // namespace tavik
