#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

namespace tavik {


// The archive directory "档案目录": equipment and material archive records. For now a frame
// that shows its title; detail pages open through DesktopDetailScope::push.
class EquipmentListPage : public QWidget {
    Q_OBJECT
public:
    EquipmentListPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

private:
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
};

} // namespace tavik
