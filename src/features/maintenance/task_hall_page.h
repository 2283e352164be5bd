#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/api/records/maintenance_records.h"
#include "core/session/session_controller.h"
#include "widgets/focus_carry.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QScrollArea;

namespace tavik {

// The maintenance task hall: the two ways to create work, the user's running orders, the
// completed orders with their posts, and the published orders waiting to be claimed.
class TaskHallPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int MineCardLimit = 5;

    TaskHallPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<qint64> claimingId() const { return m_claimingId; }
    const QList<MaintenanceOrderSummary> &hallOrders() const { return m_hall; }
    const QList<MaintenanceOrderSummary> &myOrders() const { return m_mine; }
    const QList<MaintenanceOrderSummary> &completedOrders() const { return m_completed; }
    void reload();

Q_SIGNALS:
    void stateChanged();

private:
    // The card (of the hall, of my orders or of the completed ones) that holds `w`, or null.
    QWidget *cardOf(QWidget *w) const;
    QCoro::Task<> load();
    QCoro::Task<> claim(MaintenanceOrderSummary order);
    QCoro::Task<> openDetail(MaintenanceOrderSummary order);
    QCoro::Task<> openNewOrder();
    QCoro::Task<> openAutomation();

    // Rebuilds the content after the current event: a button may be rebuilt from its own click.
    void rebuild();
    void rebuildNow();
    QWidget *topActions();
    QWidget *orderCard(const MaintenanceOrderSummary &order);
    QWidget *mineCard(const MaintenanceOrderSummary &order);
    QWidget *completedCard(const MaintenanceOrderSummary &order);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<qint64> m_claimingId;
    QList<MaintenanceOrderSummary> m_hall;
    QList<MaintenanceOrderSummary> m_mine;
    QList<MaintenanceOrderSummary> m_completed;
    // The claim rows in the queue: an order whose claim waits leaves the hall; one whose claim
    // failed shows the failure in place of its claim button.
    QueueRowsWatch m_claimRows;
    bool m_completedOpen = false;
    LatestLoadGuard m_loads;
    QScrollArea *m_area = nullptr;
    bool m_rebuildPending = false;
    // Back from an order opened from its card: the same control of that order's card takes the
    // focus once the hall is drawn anew (only while the page still holds it).
    std::optional<std::pair<qint64, FocusCarry>> m_focusAfterLoad;
};

} // namespace tavik
