/*
 * Sorts procurement statuses into stages and ties each counted stage to its filter code and label.
 * A status comes in through stageOf; a stage goes out as filter text through stageFilter and comes
 * back through stageOfFilter, which searches stageFilter's own answers, so the codes are written
 * in one place. Statuses and filters match exactly, case included.
 */
#include "core/procurement/procurement_stages.h"

namespace tavik::procurement {

namespace {

// stageOfFilter tries only these, so a new stage left out here would have a filter that cannot be
// read back.
const Stage kCounted[] = {Stage::AwaitingPurchase, Stage::Purchasing, Stage::InTransit, Stage::AwaitingInbound};

} // namespace

Stage stageOf(const QString &status)
{
    if (status == QLatin1String("APPROVED") || status == QLatin1String("PARTIALLY_APPROVED")) return Stage::AwaitingPurchase;
    if (status == QLatin1String("ACCEPTED") || status == QLatin1String("PURCHASE_INFO_FILLED") ||
        status == QLatin1String("PURCHASE_COMPLETED"))
        return Stage::Purchasing;
    if (status == QLatin1String("IN_TRANSIT")) return Stage::InTransit;
    if (status == QLatin1String("ARRIVED") || status == QLatin1String("INBOUND_PENDING")) return Stage::AwaitingInbound;
    return Stage::Other;
}

std::optional<QString> stageFilter(Stage stage)
{
    switch (stage) {
    case Stage::AwaitingPurchase: return QStringLiteral("STAGE_AWAITING_PURCHASE");
    case Stage::Purchasing: return QStringLiteral("STAGE_PURCHASING");
    case Stage::InTransit: return QStringLiteral("STAGE_IN_TRANSIT");
    case Stage::AwaitingInbound: return QStringLiteral("STAGE_AWAITING_INBOUND");
    case Stage::Other: break;
    }
    return std::nullopt;
}

std::optional<Stage> stageOfFilter(const QString &filter)
{
    // An empty or unknown filter equals none of the codes and ends in none.
    for (const Stage stage : kCounted)
        if (stageFilter(stage) == filter) return stage;
    return std::nullopt;
}

QString stageLabel(Stage stage)
{
    switch (stage) {
    case Stage::AwaitingPurchase: return QStringLiteral("待接单");
    case Stage::Purchasing: return QStringLiteral("采购执行中");
    case Stage::InTransit: return QStringLiteral("运输中");
    case Stage::AwaitingInbound: return QStringLiteral("待转入库");
    case Stage::Other: break;
    }
    return {};
}

} // namespace tavik::procurement
