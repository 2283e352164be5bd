#pragma once

#include "core/json/json.h"
#include "features/fleet/fleet_terminal_page.h"

#include <QList>
#include <QSet>

namespace tavik {

class AreaChipRow;

// The fleet page of the field operations "司机终端": drivers claim, accept and finish transport
// tasks and enter the work mode; dispatchers assign tasks; fleet managers register vehicles,
// fleet partners and vehicle categories and decide category requests. Everything comes from one
// read of the field-operations overview; every write may be queued.
class DriverTerminalPage : public FleetTerminalPage {
    Q_OBJECT
public:
    DriverTerminalPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);
    ~DriverTerminalPage() override;

    int tab() const { return m_tab; }

    // The tasks that pass the area filter and the metrics over them.
    QList<DriverTaskView> visibleTasks() const;
    // The number of vehicles of the whole overview that belong to a partner.
    int partnerVehicleCount(qint64 partnerId) const;
    // The task's action waiting in the sync queue ("ACCEPT", "START", "COMPLETE"), empty when none.
    QString queuedAction(qint64 taskId) const
    {
        const QStringList actions = m_queuedActions.value(taskId);
        return actions.isEmpty() ? QString() : actions.last();
    }

private:
    QCoro::Task<> createTask();
    QCoro::Task<> createVehicle();
    QCoro::Task<> createFleetPartner();
    QCoro::Task<> requestCategory();
    QCoro::Task<> decideCategory(qint64 categoryId, bool approved);
    QCoro::Task<> taskAction(qint64 taskId, QString action);
    QCoro::Task<> openWorkMode(std::optional<DriverTaskView> task);
    QCoro::Task<std::optional<qint64>> targetSiteId();

    bool hasWorkMode() const;
    void rebuild() override;
    QString queuedActionsPrefix() const override;
    void readQueue(const QList<SyncQueueEntry> &rows) override;
    QWidget *metrics() const;
    QWidget *workModeBanner();
    QWidget *actions();
    QWidget *taskCard(const DriverTaskView &task);
    QWidget *vehicleCard(const FleetVehicleView &vehicle) const;
    QWidget *categoryCard(const VehicleCategoryView &category);
    QWidget *partnerCard(const FleetPartnerView &partner) const;

    int m_tab = 0;
    // Tasks and categories whose action is running: their buttons stay disabled.
    QSet<qint64> m_busyTasks;
    QSet<qint64> m_busyCategories;
    QSet<qint64> m_queuedCategories; // categories whose decision waits in the sync queue
};

} // namespace tavik
