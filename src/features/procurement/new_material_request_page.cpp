#include "features/procurement/new_material_request_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

NewMaterialRequestPage::NewMaterialRequestPage(ApiClient *api, SessionController *session,
                                               std::optional<EquipmentDetail> equipment, QString archiveType,
                                               QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_equipment(std::move(equipment)),
      m_archiveType(std::move(archiveType))
{
    setObjectName(QStringLiteral("newMaterialRequestPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new OpsAppBar(QStringLiteral("新建档案申请"), QStringLiteral("提交后进入审核"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
