#pragma once

#include "core/api/records/maintenance_records.h"
#include "core/json/json.h"
#include "core/offline/sync_queue_entry.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavik {

class SessionController;

namespace maintenance {

// The one state move offered on an order: its button, the action sent and the success text.
struct OrderAction {
    QString label;
    QString action; // "accept", "start", "submit-completion" or "confirm"
    QString successText;
};

// The action that fits the signed-in user and the order's state, or none.
std::optional<OrderAction> orderAction(const MaintenanceOrderSummary &order, const SessionController &session);
bool canEditOrder(const MaintenanceOrderSummary &order, const SessionController &session);
bool canPostUpdate(const MaintenanceOrderSummary &order, const SessionController &session);
bool canRequestMaterials(const MaintenanceOrderSummary &order, const SessionController &session);

// Priority pill wording and colour; an unknown code shows as itself in grey.
QString priorityLabel(const QString &priority);
QColor priorityColour(const QString &priority);

// "M-dd HH:mm" in local time (3-05 09:07).
QString postTime(const QDateTime &time);

// A queued progress post of an order: its text, staged photos and how its row stands.
struct PendingUpdate {
    QString content;
    QStringList localFiles;
    QStringList uploadedUrls; // of the photos uploaded so far
    bool failed = false;
    std::optional<QString> lastError;

    static PendingUpdate fromEntry(const SyncQueueEntry &entry);
    // "等待联网同步", or "同步失败 · {last error}" for a failed row.
    QString stateText() const;
};

// The queued progress posts of one order, oldest first, without those the order already shows:
// a post whose photos were all uploaded and whose answer was lost is in `posted` under the same
// text with those photos.
QList<PendingUpdate> pendingUpdatesFor(qint64 orderId, const QList<SyncQueueEntry> &entries,
                                       const QList<MaintenanceUpdateSummary> &posted = {});

} // namespace maintenance
} // namespace tavik
