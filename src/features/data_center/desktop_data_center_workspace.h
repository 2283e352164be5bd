#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/data_center/data_center_controller.h"

#include <QPointer>
#include <QWidget>

namespace tavik {


// The right part of the desktop data center (spreadsheet workspace and dashboards). Starts the
// controller's first load when created. For now a frame.
class DesktopDataCenterWorkspace : public QWidget {
    Q_OBJECT
public:
    DesktopDataCenterWorkspace(ApiClient *api, SessionController *session, DataCenterController *controller,
                               QWidget *parent = nullptr);

    DataCenterController *controller() const { return m_controller; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QPointer<DataCenterController> m_controller;
};

} // namespace tavik
