/*
 * Lays out a page of one app bar over empty space: with no margins or spacing the bar reaches the
 * page's edges, and the closing stretch holds it at the top.
 */
#include "features/operations/logistics_terminal_page.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

LogisticsTerminalPage::LogisticsTerminalPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    setObjectName(QStringLiteral("logisticsTerminalPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("物流终端"), QStringLiteral("原矿入库、精矿出库及物流进度"), {}, this));
    layout->addStretch(1);
}

} // namespace tavik
