#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/field_operations/operations_overview.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;

namespace tavik {

// What the driver and logistics terminals share: one read of the field-operations overview, the
// area filter, the terminal frame and the permission check. A page builds its frame in its
// constructor and implements rebuild().
class FleetTerminalPage : public QWidget {
    Q_OBJECT
public:
    const std::optional<FieldOperationsOverview> &overview() const { return m_overview; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<qint64> areaFilter() const { return m_areaFilter; }
    // Completed loads since the page was created.
    int loadCount() const { return m_loads; }

Q_SIGNALS:
    // After every rebuild.
    void stateChanged();

protected:
    FleetTerminalPage(ApiClient *api, SessionController *session, QWidget *parent);
    ~FleetTerminalPage() override;

    // Builds the named frame with its refresh button, shows the page and starts the first load.
    void open(const QString &pageName, const QString &refreshName, const QString &title, const QString &subtitle,
              const QString &areaName);
    QCoro::Task<> load();
    bool can(const char *key) const;
    // The data-area chips in their sideways strip, bound to the area filter.
    QWidget *areaChips(const QList<SessionDataArea> &areas, const QString &name);
    virtual void rebuild() = 0;
    // The path below which the page shows its records' queued actions ("{prefix}/{id}/{action}",
    // an "action" member of the body naming the action); empty: it shows none.
    virtual QString queuedActionsPrefix() const { return {}; }
    // Takes the queue as read with each load: the queued actions below that path, their rows
    // followed. A page with further queued records reads them here as well.
    virtual void readQueue(const QList<SyncQueueEntry> &rows);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<FieldOperationsOverview> m_overview;
    bool m_loading = true;
    LatestLoadGuard m_latestLoad; // a reload started while another runs: only the latest one lands
    std::optional<QString> m_error;
    std::optional<qint64> m_areaFilter;
    int m_loads = 0;
    // Record id to its actions waiting in the sync queue, read with each load.
    QHash<qint64, QStringList> m_queuedActions;
    QueueRowsWatch m_queuedRows; // the rows of those actions, until one of them leaves the queue

    QScrollArea *m_area = nullptr;

private:
};

} // namespace tavik
