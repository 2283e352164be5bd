#pragma once

#include "core/fleet/fleet_records.h"
#include "core/fleet/fleet_stages.h"
#include "core/json/json.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tavik::fleet {

// Labels and colours of the status codes of the fleet and logistics screens; an unknown code is
// shown as it is. A task's label is taskStatusLabel (core/fleet/fleet_stages.h).
QString vehicleStatusLabel(const QString &status);
QString categoryStatusLabel(const QString &status);
QString logisticsStatusLabel(const QString &status);
// The colour of a task or vehicle status.
QColor statusColour(const QString &status);
QColor categoryStatusColour(const QString &status);
QColor logisticsStatusColour(const QString &status);

// The eight logistics nodes in the order the progress page offers them.
QStringList logisticsStatuses();
QString cargoLabel(const QString &cargoType);
QString transportModeLabel(const QString &mode);
QString locationTypeLabel(const QString &type);

// "{siteName} · {rest}", the site part left out without a site name.
QString withSite(const std::optional<QString> &siteName, const QString &rest);

// The buttons a task card offers.
struct TaskButtons {
    // "自由接单" (claimable) or "接收任务"; none.
    std::optional<QString> accept;
    // "开始工作" or "进入工作模式"; none.
    std::optional<QString> workMode;
    bool complete = false;
    bool any() const { return accept || workMode || complete; }
};
TaskButtons taskButtons(const DriverTaskView &task, qint64 userId, bool canAccept, bool canStartHaul);
// What stays offered while an action of the task waits in the sync queue: no second task action,
// and no work mode behind a queued completion.
TaskButtons withQueuedAction(TaskButtons buttons, const QString &queuedAction);
// The line of a task whose action ("ACCEPT", "START", "COMPLETE") waits in the sync queue.
QString queuedTaskActionText(const QString &action);
// The body of a task action, with the task's statuses once the action took effect for a replay
// whose earlier attempt lost its answer.
Json taskActionBody(const DriverTaskView &task, const QString &action, qint64 userId);

// A task that is neither completed nor cancelled.
bool isOpenTask(const QString &status);
// The share of done of planned, limited to 0..1; 0 when nothing is planned.
double progress(double done, double planned);

// Passes an area filter: no filter, or the record's site is the filter.
inline bool passesArea(std::optional<qint64> filter, std::optional<qint64> siteId)
{
    return !filter || siteId == filter;
}

// The shipping line of a road-and-sea order that holds a vessel, voyage or bill of lading;
// none otherwise.
std::optional<QString> shippingLine(const BulkLogisticsView &order);

} // namespace tavik::fleet
