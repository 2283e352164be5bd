#include "features/auth/account_page.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "l10n/ui/raw_text.h"
#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

AccountPage::AccountPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("accountPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("账号与安全"), QStringLiteral("个人资料与登录安全"), {}, this));
    if (session && session->user()) {
        auto *name = new RawText(session->user()->displayName + QStringLiteral(" · ") + session->user()->employeeNo, this);
        name->setContentsMargins(16, 16, 16, 0);
        layout->addWidget(name);
    }
    layout->addStretch(1);
}

} // namespace tavik
