#pragma once

#include "core/api/records/warehouse_records.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class QWidget;

namespace tavik {

// The quick-relation sheet over `anchor`'s window: `heading` on top, a search over the
// candidates (names, codes, specifications, categories and other names) and one tappable row a
// candidate, named "relationCandidate", whose content `rowContent` makes. Gives the chosen
// candidate, none when the sheet is closed.
QCoro::Task<std::optional<MaterialSummary>>
pickRelationCandidate(QWidget *anchor, QWidget *heading, QList<MaterialSummary> candidates,
                      std::function<QWidget *(const MaterialSummary &)> rowContent);

} // namespace tavik
