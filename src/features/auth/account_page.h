#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

namespace tavik {


// The account and security page. For now a page with its app bar and the signed-in user.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    AccountPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

private:
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
};

} // namespace tavik
