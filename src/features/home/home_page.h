#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tavik {


// The home page. For now its header, the account avatar when asked for, and the two shortcuts
// that open the warehouse and procurement modules.
class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(SessionController *session, ApiClient *api, std::function<void()> openWarehouse,
             std::function<void()> openProcurement, bool showAccountAvatar, QWidget *parent = nullptr);

    bool showsAccountAvatar() const { return m_showAccountAvatar; }

private:
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    std::function<void()> m_openWarehouse;
    std::function<void()> m_openProcurement;
    bool m_showAccountAvatar;
};

} // namespace tavik
