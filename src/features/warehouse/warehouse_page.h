#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

namespace tavik {


// The warehouse hub "仓库". For now a frame with its header.
class WarehousePage : public QWidget {
    Q_OBJECT
public:
    WarehousePage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

private:
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
};

} // namespace tavik
