#include "features/warehouse/material_archive_detail_page.h"

#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

MaterialArchiveDetailPage::MaterialArchiveDetailPage(ApiClient *api, SessionController *session,
                                                     MaterialSummary material, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_material(std::move(material))
{
    setObjectName(QStringLiteral("materialArchiveDetailPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new OpsAppBar(QStringLiteral("物料档案"), QStringLiteral("档案、照片、关联与采购"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
