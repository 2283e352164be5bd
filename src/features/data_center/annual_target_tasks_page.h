#pragma once

#include "core/api/queued_record_actions.h"
#include "core/data_center/data_center_records.h"
#include "widgets/latest_load_guard.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace tavik {

class ApiClient;
class SessionController;

// A site's annual production target plans across its workshops, one year at a time: a filler
// saves or submits a plan's yearly value, a reviewer approves or returns it, and a filler adjusts
// one period's task. Reads and writes go to the backend client directly; the answer of a load
// that a later one overtook is dropped.
class AnnualTargetTasksPage : public QWidget {
    Q_OBJECT
public:
    AnnualTargetTasksPage(ApiClient *api, SessionController *session, std::optional<int> siteId = std::nullopt,
                          QWidget *parent = nullptr);

    qint64 siteId() const { return m_siteId; }
    int year() const { return m_year; }
    bool isLoading() const { return m_loading; }
    // Whether a save, submit or period adjustment of the plan waits in the sync queue (failed
    // ones included): the plan takes no other write until the row was sent or discarded.
    bool hasQueuedWrite(qint64 planId) const { return m_queuedWrites.contains(planId); }

    // The status words of this page.
    static QString statusLabel(const QString &status);
    // The transfer modes of this page's adjust dialog (code, label).
    static QList<QPair<QString, QString>> transferModes();
    // The refusals of the yearly and the period value, said under the field.
    static QString invalidYearlyValueMessage() { return QStringLiteral("请填写正确的年度任务值"); }
    static QString invalidPeriodValueMessage() { return QStringLiteral("请填写正确的周期任务值"); }

Q_SIGNALS:
    // After each load that landed (with a list or an error).
    void loaded();

private:
    QCoro::Task<> load();
    void reload();
    void changeYear(int step);
    void rebuild();
    QWidget *planCard(const DataCenterAnnualTargetPlan &plan);
    // The waiting line, or the failure with retry and discard, of a plan with a queued write.
    QWidget *queuedNotice(qint64 planId, const QString &name);
    void noteQueued(qint64 planId, const QString &action, std::optional<qint64> rowId);
    QCoro::Task<> openPlan(DataCenterAnnualTargetPlan plan);
    QWidget *planSheet(const DataCenterAnnualTargetPlan &plan, const DataCenterAnnualTargetPlanList &list);
    QCoro::Task<bool> savePlan(DataCenterAnnualTargetPlan plan, QString value, QString note, QString method, bool submit);
    QCoro::Task<> review(DataCenterAnnualTargetPlan plan, bool approved, QPointer<QWidget> sheet);
    QCoro::Task<> adjustPeriod(DataCenterAnnualTargetPlan plan, DataCenterTargetPeriod period, QPointer<QWidget> sheet);
    // Write buttons of a sheet are disabled while one of its writes runs.
    static void setSheetBusy(QWidget *sheet, bool busy);
    void message(const QString &text, bool failure = false);
    qint64 nowMicros() const;

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    qint64 m_siteId = 0;
    int m_year = 0;
    std::optional<DataCenterAnnualTargetPlanList> m_list;
    bool m_loading = true;
    std::optional<QString> m_error;
    LatestLoadGuard m_loads;
    QHash<qint64, QStringList> m_queuedWrites; // plan id to its writes in the sync queue
    QueueRowsWatch m_queuedRows;               // their rows, until one leaves or changes status

    QComboBox *m_site = nullptr;
    QLabel *m_yearLabel = nullptr;
    QVBoxLayout *m_plans = nullptr;
};

} // namespace tavik
