#include "core/fleet/fleet_stages.h"

namespace tavik::fleet {

Stage stageOf(const QString &status)
{
    if (status == QLatin1String("COMPLETED") || status == QLatin1String("CANCELLED")) return Stage::Ended;
    if (status == QLatin1String("PENDING_ASSIGNMENT") || status == QLatin1String("ASSIGNED")) return Stage::Waiting;
    return Stage::UnderWay;
}

} // namespace tavik::fleet
