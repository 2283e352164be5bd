/*
 * Turns raw status codes into stages and Chinese labels by exact, case-sensitive comparison. The
 * stage label is joined from the status labels, so rewording a status changes both places
 * together.
 */
#include "core/fleet/fleet_stages.h"

#include <QStringList>

namespace tavik::fleet {

Stage stageOf(const QString &status)
{
    if (status == QLatin1String("COMPLETED") || status == QLatin1String("CANCELLED")) return Stage::Ended;
    if (status == QLatin1String("PENDING_ASSIGNMENT") || status == QLatin1String("ASSIGNED")) return Stage::Waiting;
    // Everything not named above lands here, empty text and new codes included, so isOpen counts
    // such a record as open.
    return Stage::UnderWay;
}

QString taskStatusLabel(const QString &status)
{
    if (status == QLatin1String("PENDING_ASSIGNMENT")) return QStringLiteral("待指定");
    if (status == QLatin1String("ASSIGNED")) return QStringLiteral("待接收");
    if (status == QLatin1String("ACCEPTED")) return QStringLiteral("已接收");
    if (status == QLatin1String("IN_PROGRESS")) return QStringLiteral("干活中");
    if (status == QLatin1String("COMPLETED")) return QStringLiteral("已完成");
    return status;
}

QString taskStageLabel(Stage stage)
{
    QStringList codes;
    switch (stage) {
    case Stage::Waiting: codes = {QStringLiteral("PENDING_ASSIGNMENT"), QStringLiteral("ASSIGNED")}; break;
    case Stage::UnderWay: codes = {QStringLiteral("ACCEPTED"), QStringLiteral("IN_PROGRESS")}; break;
    case Stage::Ended: codes = {QStringLiteral("COMPLETED")}; break;
    }
    QStringList words;
    // Waiting gives two codes, joined as "待指定 / 待接收"; a stage with one code gets no separator.
    for (const QString &code : codes) words << taskStatusLabel(code);
    return words.join(QStringLiteral(" / "));
}

} // namespace tavik::fleet
