#pragma once

#include "core/api/queued_record_actions.h"
#include "core/data_center/data_center_controller.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace tavik {

// The annual target plans of the selected workshop in the data-center navigation pane: one card
// per plan, opening the plan dialog (yearly value, allocation, note, review, period tree with
// adjustments). Shown in the plant domain while the controller holds a plan list. Every write
// goes through the controller; its outcome text is shown in a bar when the write ends.
class TargetPlanSection : public QWidget {
    Q_OBJECT
public:
    explicit TargetPlanSection(DataCenterController *controller, QWidget *parent = nullptr);

    // The status label and pill colour of a plan.
    static QPair<QString, QColor> targetStatus(const QString &status);
    // The allocation methods and transfer modes offered (code, label).
    static QList<QPair<QString, QString>> allocationMethods();
    static QList<QPair<QString, QString>> transferModes();

    // The messages of a refused value.
    static QString invalidYearlyValueMessage() { return QStringLiteral("请填写正确的年度任务值"); }
    static QString invalidPeriodValueMessage() { return QStringLiteral("请填写正确的周期任务值"); }

    // Whether a save, submit or period adjustment of the plan waits in the sync queue (failed
    // ones included): the plan takes no other write until the row was sent or discarded.
    bool hasQueuedWrite(qint64 planId) const { return m_queuedWrites.contains(planId); }

private:
    void rebuild();
    // Reads the plans' rows of the sync queue again when the queue's rows changed.
    void followQueue();
    QCoro::Task<> readQueue();
    QWidget *planCard(const DataCenterAnnualTargetPlan &plan);
    QCoro::Task<> openAnnualTargetPlan(DataCenterAnnualTargetPlan plan);

    QPointer<DataCenterController> m_controller;
    QVBoxLayout *m_column = nullptr;
    // The plan list shown (none while the section is hidden); other changes of the controller
    // leave the section as it is.
    std::optional<std::optional<DataCenterAnnualTargetPlanList>> m_shown;
    QHash<qint64, QStringList> m_queuedWrites; // plan id to its writes in the sync queue
    QueueRowsWatch m_queuedRows;               // their rows, until one leaves or changes status
    QSet<qint64> m_seenRows, m_seenFailed;     // the queue's rows when last read
    qint64 m_queueReads = 0;
};

} // namespace tavik
