#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// The record of one equipment with its photos, manuals, relations and history.
// For now a frame with its app bar that keeps what it was opened with.
class EquipmentDetailPage : public QWidget {
    Q_OBJECT
public:
    EquipmentDetailPage(qint64 equipmentId, SessionController *session, ApiClient *api,
                        QWidget *parent = nullptr);

    qint64 equipmentId() const { return m_equipmentId; }

private:
    qint64 m_equipmentId;
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
};

} // namespace tavik
