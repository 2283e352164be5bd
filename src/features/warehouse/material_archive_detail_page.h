#pragma once

#include "core/api/api_client.h"
#include "core/api/records/warehouse_records.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// The archive record of one material, spare part, consumable or equipment catalogue entry.
// For now a frame with its app bar that keeps what it was opened with.
class MaterialArchiveDetailPage : public QWidget {
    Q_OBJECT
public:
    MaterialArchiveDetailPage(ApiClient *api, SessionController *session, MaterialSummary material,
                              QWidget *parent = nullptr);

    const MaterialSummary &material() const { return m_material; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    MaterialSummary m_material;
};

} // namespace tavik
