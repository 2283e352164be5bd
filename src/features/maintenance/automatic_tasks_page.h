#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

namespace tavik {

// The automatic maintenance rules: list, switch and immediate run.
class AutomaticTasksPage : public QWidget {
    Q_OBJECT
public:
    AutomaticTasksPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

private:
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
};

} // namespace tavik
