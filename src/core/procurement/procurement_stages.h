#pragma once

#include <QString>

#include <optional>

namespace tavik::procurement {

// Where a procurement request stands in the work of the buyers: the one reading of its status
// for the dashboard's counters and the task hall's list that a counter opens.
enum class Stage {
    AwaitingPurchase, // "APPROVED", "PARTIALLY_APPROVED": waiting for a buyer to take it
    Purchasing,       // "ACCEPTED", "PURCHASE_INFO_FILLED", "PURCHASE_COMPLETED"
    InTransit,        // "IN_TRANSIT"
    AwaitingInbound,  // "ARRIVED", "INBOUND_PENDING"
    Other,            // pending approval, ended, or unknown
};

Stage stageOf(const QString &status);

// The task hall's filter for a stage ("STAGE_PURCHASING", ...), which the backend never sees:
// the hall reads every request and keeps the stage's own. None for Other.
std::optional<QString> stageFilter(Stage stage);
std::optional<Stage> stageOfFilter(const QString &filter);

// The word a stage goes by on its counter and over the list it opens.
QString stageLabel(Stage stage);

} // namespace tavik::procurement
