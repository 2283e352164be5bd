#pragma once

#include <QString>

namespace tavik::fleet {

// Where a transport task or a logistics order stands: the one reading of its status for every
// count and list that shows it. A task waits for its driver ("PENDING_ASSIGNMENT", "ASSIGNED"),
// has ended ("COMPLETED", "CANCELLED"), or else is under way.
enum class Stage { Waiting, UnderWay, Ended };

Stage stageOf(const QString &status);

// Not ended: waiting or under way.
inline bool isOpen(const QString &status)
{
    return stageOf(status) != Stage::Ended;
}

// The label of a driver task's status on its card; an unknown code is shown as it is.
QString taskStatusLabel(const QString &status);

// The words a count of tasks in a stage goes by: the labels its tasks carry in the list, so a
// figure and the cards it counts read alike ("待指定 / 待接收" while they wait for their driver).
QString taskStageLabel(Stage stage);

} // namespace tavik::fleet
