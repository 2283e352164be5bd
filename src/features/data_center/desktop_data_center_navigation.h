#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/data_center/data_center_controller.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace tavik {


// The left part of the desktop data center (scopes, tree and target periods). For now a frame
// that follows its controller.
class DesktopDataCenterNavigation : public QWidget {
    Q_OBJECT
public:
    DesktopDataCenterNavigation(ApiClient *api, SessionController *session, DataCenterController *controller,
                                QWidget *parent = nullptr);

    DataCenterController *controller() const { return m_controller; }

private:
    void rebuild();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QPointer<DataCenterController> m_controller;
    QLabel *m_site;
};

} // namespace tavik
