/*
 * Shows an app bar above a centred note for one domain. The domain picks the bar's first text; the
 * client and session are held but not read here.
 */
#include "features/data_center/data_collection_page.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "features/operations/ops_page_kit.h"
#include "l10n/ui/text.h"
#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

DataCollectionPage::DataCollectionPage(ApiClient *api, SessionController *session, QString domain, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_domain(std::move(domain))
{
    opskit::pageBackground(this, QStringLiteral("dataCollectionPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Reads m_domain because the parameter has been moved from. Anything but exactly "PLANT", an
    // empty string included, gets the mine title.
    const bool plant = m_domain == QLatin1String("PLANT");
    layout->addWidget(new OpsAppBar(plant ? QStringLiteral("选厂数据") : QStringLiteral("矿山数据"),
                                    QStringLiteral("生产数据收集"), {}, this));
    Text *note = opskit::text(QStringLiteral("生产数据收集表单即将开放"), 14, 400, Theme::Muted,
                              QStringLiteral("dataCollectionNote"));
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note, 1);
}

} // namespace tavik
