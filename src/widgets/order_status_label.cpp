/*
 * Maps status codes to Chinese texts by exact, case-sensitive comparison. Anything that matches no
 * line, such as an empty string or "open" in small letters, falls through to the last return.
 */
#include "widgets/order_status_label.h"

namespace tavik {

QString orderStatusLabel(const QString &status)
{
    if (status == QLatin1String("OPEN")) return QStringLiteral("待接单");
    if (status == QLatin1String("ASSIGNED")) return QStringLiteral("待接受");
    if (status == QLatin1String("ACCEPTED")) return QStringLiteral("已接单");
    if (status == QLatin1String("IN_PROGRESS")) return QStringLiteral("维修中");
    if (status == QLatin1String("WAITING_CONFIRMATION")) return QStringLiteral("待验收");
    if (status == QLatin1String("COMPLETED")) return QStringLiteral("已完成");
    if (status == QLatin1String("CANCELLED")) return QStringLiteral("已取消");
    return status;
}

} // namespace tavik
