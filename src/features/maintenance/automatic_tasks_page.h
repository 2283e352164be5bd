#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/api/records/maintenance_records.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;

namespace tavik {

namespace maintenance {
// "yyyy-MM-dd HH:mm" in local time.
QString ruleTime(const QDateTime &time);
// The rule card's word for a task type ("自定义" for any other code).
QString taskTypeCardLabel(const QString &taskType);
} // namespace maintenance

// The automatic maintenance rules: the list with its area filter, each rule's switch and
// immediate run, and the entry to the form that creates rules.
class AutomaticTasksPage : public QWidget {
    Q_OBJECT
public:
    AutomaticTasksPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<MaintenanceAutomationRuleSummary> &rules() const { return m_rules; }
    QList<MaintenanceAutomationRuleSummary> visibleRules() const;
    // The name of a loaded rule, empty for another id.
    QString ruleName(qint64 ruleId) const;
    std::optional<qint64> areaFilter() const { return m_area; }
    void setAreaFilter(std::optional<qint64> siteId);
    // Rules whose run or switch is in flight.
    const QSet<qint64> &busyRules() const { return m_busy; }
    // Whether a run or switch of the rule waits in the sync queue (failed ones included): the rule
    // takes no other one until the row was sent or discarded.
    bool hasQueuedAction(qint64 ruleId) const { return m_queuedActions.contains(ruleId); }
    void reload();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> runNow(qint64 ruleId);
    QCoro::Task<> setActive(qint64 ruleId, bool active);
    QCoro::Task<> openCreate();

    void rebuild();
    void rebuildNow();
    QWidget *ruleCard(const MaintenanceAutomationRuleSummary &rule);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    bool m_loading = true;
    std::optional<QString> m_error;
    QSet<qint64> m_busy;
    QList<MaintenanceAutomationRuleSummary> m_rules;
    QHash<qint64, QStringList> m_queuedActions; // rule id to its runs and switches in the sync queue
    QueueRowsWatch m_queuedRows;                // their rows, until one leaves or changes status
    std::optional<qint64> m_area;
    LatestLoadGuard m_loads;
    QScrollArea *m_scroll = nullptr;
    bool m_rebuildPending = false;
};

} // namespace tavik
