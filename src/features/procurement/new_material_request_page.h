#pragma once

#include "core/api/api_client.h"
#include "core/api/records/equipment_records.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// The request for a new archive record (equipment, spare part, material or consumable), which goes to review.
// It never closes with a result. For now a frame with its app bar that keeps what it was opened with.
class NewMaterialRequestPage : public QWidget {
    Q_OBJECT
public:
    NewMaterialRequestPage(ApiClient *api, SessionController *session,
                           std::optional<EquipmentDetail> equipment, QString archiveType,
                           QWidget *parent = nullptr);

    const std::optional<EquipmentDetail> &equipment() const { return m_equipment; }
    const QString &archiveType() const { return m_archiveType; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<EquipmentDetail> m_equipment;
    QString m_archiveType;
};

} // namespace tavik
