#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include "core/api/records/procurement_records.h"
#include "core/api/queue_entry_edit_hold.h"
#include "core/offline/sync_queue_entry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tavik {


// The procurement application form "采购申请单". For now a frame: given a queued row it holds
// the row back from replay while it is open and shows the row's body.
class ProcurementApplicationPage : public QWidget {
    Q_OBJECT
public:
    ProcurementApplicationPage(ApiClient *api, SessionController *session,
                               std::optional<SyncQueueEntry> queuedEntry = std::nullopt,
                               std::optional<ProcurementRequestSummary> editingRequest = std::nullopt,
                               QWidget *parent = nullptr);

    const std::optional<SyncQueueEntry> &queuedEntry() const { return m_queuedEntry; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<SyncQueueEntry> m_queuedEntry;
    QueueEntryEditHold m_hold; // keeps the row out of replay while the form is open
    std::optional<ProcurementRequestSummary> m_editingRequest;
};

} // namespace tavik
