#pragma once

#include "core/api/api_client.h"
#include "core/api/records/equipment_records.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tavik {

// The edit form of an equipment archive. Pops with the saved EquipmentDetail, or without a
// result when cancelled or saved into the sync queue.
class EquipmentFormPage : public QWidget {
    Q_OBJECT
public:
    EquipmentFormPage(ApiClient *api, SessionController *session, std::optional<EquipmentDetail> equipment,
                      QWidget *parent = nullptr);

    const std::optional<EquipmentDetail> &equipment() const { return m_equipment; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<EquipmentDetail> m_equipment;
};

} // namespace tavik
