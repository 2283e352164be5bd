#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/field_operations/operations_overview.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;

namespace tavik {

class AreaChipRow;

// The fleet page of the field operations "司机终端": drivers claim, accept and finish transport
// tasks and enter the work mode; dispatchers assign tasks; fleet managers register vehicles,
// fleet partners and vehicle categories and decide category requests. Everything comes from one
// read of the field-operations overview; every write may be queued.
class DriverTerminalPage : public QWidget {
    Q_OBJECT
public:
    DriverTerminalPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);
    ~DriverTerminalPage() override;

    const std::optional<FieldOperationsOverview> &overview() const { return m_overview; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    int tab() const { return m_tab; }
    std::optional<qint64> areaFilter() const { return m_areaFilter; }
    // Completed loads since the page was created.
    int loadCount() const { return m_loads; }

    // The tasks that pass the area filter and the metrics over them.
    QList<DriverTaskView> visibleTasks() const;
    // The number of vehicles of the whole overview that belong to a partner.
    int partnerVehicleCount(qint64 partnerId) const;

Q_SIGNALS:
    // After every rebuild.
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> createTask();
    QCoro::Task<> createVehicle();
    QCoro::Task<> createFleetPartner();
    QCoro::Task<> requestCategory();
    QCoro::Task<> decideCategory(qint64 categoryId, bool approved);
    QCoro::Task<> taskAction(qint64 taskId, QString action);
    QCoro::Task<> openWorkMode(std::optional<DriverTaskView> task);
    QCoro::Task<std::optional<qint64>> targetSiteId();

    bool can(const char *key) const;
    bool hasWorkMode() const;
    void rebuild();
    QWidget *metrics() const;
    QWidget *workModeBanner();
    QWidget *actions();
    QWidget *taskCard(const DriverTaskView &task);
    QWidget *vehicleCard(const FleetVehicleView &vehicle) const;
    QWidget *categoryCard(const VehicleCategoryView &category);
    QWidget *partnerCard(const FleetPartnerView &partner) const;

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<FieldOperationsOverview> m_overview;
    bool m_loading = true;
    LatestLoadGuard m_latestLoad; // a reload started while another runs: only the latest one lands
    std::optional<QString> m_error;
    int m_tab = 0;
    std::optional<qint64> m_areaFilter;
    int m_loads = 0;
    // Tasks and categories whose action is running: their buttons stay disabled.
    QSet<qint64> m_busyTasks;
    QSet<qint64> m_busyCategories;

    QScrollArea *m_area = nullptr;
};

} // namespace tavik
