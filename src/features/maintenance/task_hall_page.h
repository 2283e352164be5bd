#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// The maintenance task hall: my orders, completed posts and the orders waiting to be claimed.
// For now a frame with its app bar that keeps what it was opened with.
class TaskHallPage : public QWidget {
    Q_OBJECT
public:
    TaskHallPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

private:
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
};

} // namespace tavik
