#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

namespace tavik {


// The logistics terminal "物流终端". For now a page with its app bar.
class LogisticsTerminalPage : public QWidget {
    Q_OBJECT
public:
    LogisticsTerminalPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
};

} // namespace tavik
