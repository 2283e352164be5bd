/*
 * Turns the codes and times of report records into display text and colours. The code functions
 * are stateless lookups whose last return also serves unknown and empty codes, so a new code shows
 * as a draft, a daily report or all business until it gets a line of its own.
 */
#include "core/reports/report_wording.h"

#include "core/time/iso_time.h"

namespace tavik::reportwording {

QString statusName(const QString &status)
{
    if (status == QLatin1String("SUBMITTED")) return QStringLiteral("待复核");
    if (status == QLatin1String("REVIEWED")) return QStringLiteral("待审批");
    if (status == QLatin1String("LOCKED")) return QStringLiteral("已审批锁定");
    if (status == QLatin1String("RETURNED")) return QStringLiteral("已退回");
    return QStringLiteral("草稿");
}

quint32 statusColor(const QString &status)
{
    // Tests the same codes as statusName; a status added to only one of them would get a name and
    // a colour that disagree.
    if (status == QLatin1String("SUBMITTED")) return 0xFF1976D2;
    if (status == QLatin1String("REVIEWED")) return 0xFF7B1FA2;
    if (status == QLatin1String("LOCKED")) return 0xFF2479F2;
    if (status == QLatin1String("RETURNED")) return 0xFFD32F2F;
    return 0xFFF57C00;
}

QString periodName(const QString &period)
{
    if (period == QLatin1String("SHIFT")) return QStringLiteral("生产班报");
    if (period == QLatin1String("WEEK")) return QStringLiteral("生产周报");
    if (period == QLatin1String("MONTH")) return QStringLiteral("生产月报");
    return QStringLiteral("生产日报");
}

QString domainName(const QString &domain)
{
    if (domain == QLatin1String("PLANT")) return QStringLiteral("选厂");
    if (domain == QLatin1String("MINE")) return QStringLiteral("矿山");
    if (domain == QLatin1String("OTHER")) return QStringLiteral("其他区域");
    return QStringLiteral("全部业务");
}

QString timeText(const QString &iso)
{
    const std::optional<QDateTime> time = parseIsoDateTime(iso);
    if (!time) return iso;
    // The local zone can move the day: 20:00 UTC shows as 04:00 of the next day at UTC+8. The year
    // is dropped.
    return time->toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
}

} // namespace tavik::reportwording
