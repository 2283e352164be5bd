#pragma once

#include "core/api/queued_record_actions.h"
#include "core/reports/report_records.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>
#include <optional>

class QVBoxLayout;

namespace tavik {

class ApiClient;
class OpsAppBar;
class SessionController;

// One generated report as the snapshot taken when it was generated: its head with status and
// workflow people, the return reason, the metric groups and, per metric, the raw records and
// formula version; and the review workflow offered by status and rights. A reopen answered
// with another report replaces this page by that report's page.
//
// Object names: "reportDetailLoading", "reportDetailError", "reportHeader", "reportPeople",
// "reportCorrects", "reportReturnBox", "reportSnapshotGroup", "reportSnapshotRow<code>",
// "reportActions" with "reportAction<CODE>" buttons; the snapshot sheet "reportSnapshotSheet".
class ReportDetailPage : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString code;
        QString label;
        QString permission;
    };

    ReportDetailPage(ApiClient *api, SessionController *session, qint64 reportId, QWidget *parent = nullptr);

    // How long the message of a queued action stays; tests lengthen it.
    static int queuedMessageMs;

    // The actions a status offers, in order, to a user holding the keys `has` grants.
    static QList<Action> offeredActions(const QString &status, const std::function<bool(const QString &)> &has);

    qint64 reportId() const { return m_reportId; }
    const std::optional<ReportDetail> &detail() const { return m_detail; }
    const std::optional<QString> &error() const { return m_error; }
    bool isBusy() const { return m_busy; }
    // The action of the report that waits in the sync queue, empty when none.
    const QString &queuedAction() const { return m_queuedAction; }

Q_SIGNALS:
    // The report read ended (with the report or the error).
    void loadFinished();
    // A workflow action ended in any way.
    void actionFinished();

private:
    QCoro::Task<> load();
    QCoro::Task<> runAction(QString action);
    QCoro::Task<> showSnapshotMetric(ReportMetric metric);

    void render();
    QWidget *reportHeader(const ReportDetail &detail);
    // The people line: interface words (false) and names (true), in order.
    QList<std::pair<QString, bool>> workflowPeople(const ReportSummary &report) const;
    QWidget *group(const ReportGroup &group);
    QWidget *actions();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    qint64 m_reportId;
    std::optional<ReportDetail> m_detail;
    std::optional<QString> m_error;
    bool m_busy = false;
    QString m_queuedAction;
    QueueRowsWatch m_queuedRows; // the report's queued rows, until one of them leaves the queue

    OpsAppBar *m_appBar;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
};

} // namespace tavik
