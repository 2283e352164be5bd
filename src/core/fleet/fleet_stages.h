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

} // namespace tavik::fleet
