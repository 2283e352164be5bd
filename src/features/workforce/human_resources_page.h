#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/field_operations/operations_overview.h"
#include "core/workforce/workforce_records.h"
#include "core/session/session_controller.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tavik {

class AreaChipRow;
class SegmentedButton;

// The one screen of human resources: the own attendance and pay summary, the punch page and
// the request tiles, the area chips, and four tabs (team personnel, requests, attendance,
// payroll). The team package is read only with "hr.team.view".
class HumanResourcesPage : public QWidget {
    Q_OBJECT
public:
    HumanResourcesPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<FieldOperationsOverview> &overview() const { return m_overview; }
    const std::optional<TeamPersonnelView> &teamPersonnel() const { return m_teamPersonnel; }
    // The tabs, in order.
    enum Tab { PersonnelTab = 0, RequestsTab = 1, AttendanceTab = 2, PayrollTab = 3 };
    int tab() const { return m_tab; }
    // Shows a tab as choosing its segment does.
    void showTab(int tab);
    std::optional<qint64> areaSiteId() const { return m_areaSiteId; }
    const QString &query() const { return m_query; }

    // The lists as filtered by the area (and, for members, the search).
    QList<TeamMemberView> shownMembers() const;
    QList<ManagedTeamView> shownTeams() const;
    QList<HrRequestView> shownRequests() const;
    QList<AttendanceView> shownAttendance() const;
    QList<PayrollView> shownPayroll() const;
    // A record passes when no area is chosen or its site is the chosen one.
    bool passesArea(std::optional<qint64> siteId) const;
    std::optional<AttendanceView> todayAttendance() const;
    std::optional<PayrollView> myPayroll() const;

    // Reloads the page (also after a write of a request, correction or payroll change).
    void reload();

    // Decision buttons on a request that waits for the user's decision (hr::awaitsDecisionOf).
    bool awaitsDecision(const HrRequestView &request) const;
    bool canManageAttendance() const;
    bool canAdjust() const;
    bool canManageSalary() const;
    // A queued decision waits for sending: its card shows "待同步" and no buttons.
    bool isDecisionQueued(qint64 requestId) const { return m_queuedDecisions.contains(requestId); }

Q_SIGNALS:
    void stateChanged();
    // A request tile was pressed: "LEAVE", "TRANSFER" or "RESIGNATION".
    void newRequestRequested(const QString &type);

private:
    QCoro::Task<> load();
    QCoro::Task<> openAttendance();
    void selectTab(int tab);
    void rebuild();
    QWidget *summaryCard();
    QWidget *actionTiles();
    QWidget *tabContent();
    QWidget *personnelContent();
    QWidget *scopeBox();
    QWidget *teamSummaryCard(const ManagedTeamView &team);
    QWidget *teamMemberCard(const TeamMemberView &member);
    QWidget *identityCard(const PersonnelIdentityView &person, const QString &name);
    QWidget *identityBlock(const PersonnelIdentityView &person);
    QWidget *requestCard(const HrRequestView &request);
    QWidget *attendanceCard(const AttendanceView &record);
    QWidget *payrollCard(const PayrollView &record);
    QCoro::Task<> decide(HrRequestView request, bool approved);
    QCoro::Task<> newRequest(QString type);
    QCoro::Task<> correctAttendance(AttendanceView record);
    QCoro::Task<> payrollActions(PayrollView record);
    QCoro::Task<> adjust(PayrollView record);
    QCoro::Task<> manageSalary(PayrollView record);
    // A queued write of this page: message and reload as its kind says.
    QCoro::Task<> sendApproval(QString path, Json body, QString success);
    QDate today() const;

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<FieldOperationsOverview> m_overview;
    std::optional<TeamPersonnelView> m_teamPersonnel;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_tab = 0;
    std::optional<qint64> m_areaSiteId;
    QString m_query;
    QSet<qint64> m_queuedDecisions; // requests whose decision waits in the queue
    QSet<qint64> m_deciding;        // requests whose decision is being sent
    QueueRowsWatch m_queuedRows;    // the rows of those decisions, until one of them leaves the queue

    QScrollArea *m_area = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_summary = nullptr;
    AreaChipRow *m_chips = nullptr;
    SegmentedButton *m_tabs = nullptr;
    QWidget *m_scope = nullptr;
    QWidget *m_tabContent = nullptr;
    QLineEdit *m_search = nullptr; // kept across rebuilds
};

} // namespace tavik
