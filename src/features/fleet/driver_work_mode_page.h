#pragma once

#include "core/api/api_client.h"
#include "core/ids/client_ids.h"
#include "core/fleet/driver_workspace.h"
#include "core/field_operations/operations_overview.h"
#include "core/session/session_controller.h"
#include "features/fleet/driver_work_routines.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace tavik {

class OpsAppBar;
class Text;
class SegmentedButton;

// The offline-first workbench of truck drivers (HAUL), excavator operators (LOAD) and checkers
// (VERIFY): a work session with its load, haul and verification events, each a queued write
// with a client-made event id, today's counts and the month's wage estimate. The role comes
// from the user's permission keys. The driver terminal opens it and reloads when it closes.
class DriverWorkModePage : public QWidget {
    Q_OBJECT
public:
    DriverWorkModePage(ApiClient *api, SessionController *session, FieldOperationsOverview overview,
                       std::optional<DriverTaskView> preselectedTask = std::nullopt, QWidget *parent = nullptr);
    ~DriverWorkModePage() override;

    // Event ids, nonces and event times come from here (the client's clock by default).
    void setClientIds(ClientIds ids) { m_ids = std::move(ids); }

    QString mode() const { return m_mode; }
    bool isWorking() const { return m_working; }
    bool isBusy() const { return m_busy; }
    bool isLoading() const { return m_loading; }
    // The first workspace read and the queue restore have ended.
    bool isInitialized() const { return m_initialized; }
    const std::optional<QString> &currentSessionId() const { return m_sessionId; }
    const QList<driverwork::LocalActivity> &localActivities() const { return m_activities; }
    const std::optional<DriverWorkspaceView> &workspace() const { return m_workspace; }
    const std::optional<DriverTaskView> &selectedTask() const { return m_task; }
    const std::optional<FleetVehicleView> &selectedExcavator() const { return m_excavator; }
    int currentTab() const { return m_tab; }

    // Derived lists of the overview.
    QList<FleetVehicleView> excavators() const;
    QList<DriverTaskView> activeTasks() const;

Q_SIGNALS:
    // After each change of the page's state (for observers such as tests and screenshots).
    void stateChanged();

private:
    QCoro::Task<> initialize();
    QCoro::Task<> load();
    void selectDefaults();
    std::optional<FleetVehicleView> suggestedExcavator(const std::optional<DriverTaskView> &task) const;
    std::optional<DriverWorkSessionView> activeServerSession() const;
    QCoro::Task<> restorePending();
    QCoro::Task<> startWork();
    QCoro::Task<> recordLoad();
    QCoro::Task<> endWork();
    QCoro::Task<> startHaul();
    QCoro::Task<> showQr(QString payload, QString code);
    QCoro::Task<> scanAndVerify();
    QCoro::Task<bool> confirmEndWithPending(qint64 pending);

    void notice(const QString &text, bool error = false);
    void switchMode(const QString &mode);
    void selectTab(int tab);
    void setBusy(bool busy);
    void addActivity(driverwork::LocalActivity activity);

    QString visibleCodeAt(const QDateTime &time) const;
    QString deviceId() const;
    // The current time, its microseconds and its UTC date-time.
    std::pair<qint64, QDateTime> eventNow() const;

    void rebuild();
    void rebuildConnection();
    QWidget *buildWorkTab();
    QWidget *buildVerifyTab();
    QWidget *buildRecordsTab();
    QWidget *buildIncomeTab();
    QWidget *buildSummaryCards();
    QWidget *recordCard(const driverwork::LocalActivity &row);
    static void replaceContent(QScrollArea *area, QWidget *content);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    FieldOperationsOverview m_overview;
    std::optional<DriverTaskView> m_preselected;
    ClientIds m_ids;

    QString m_mode;
    std::optional<DriverWorkspaceView> m_workspace;
    std::optional<DriverTaskView> m_task;
    std::optional<FleetVehicleView> m_excavator;
    bool m_loading = true;
    bool m_working = false;
    bool m_busy = false;
    bool m_initialized = false;
    int m_tab = 0;
    std::optional<QString> m_sessionId;
    QList<driverwork::LocalActivity> m_activities;

    OpsAppBar *m_appBar = nullptr;
    QWidget *m_connection = nullptr;
    QLabel *m_connectionIcon = nullptr;
    Text *m_connectionText = nullptr;
    QWidget *m_switcherHolder = nullptr;
    SegmentedButton *m_switcher = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QScrollArea *m_workArea = nullptr;
    QScrollArea *m_recordsArea = nullptr;
    QScrollArea *m_incomeArea = nullptr;
    QList<QAbstractButton *> m_tabButtons;
};

} // namespace tavik
