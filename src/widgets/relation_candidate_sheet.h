#pragma once

#include "core/api/records/warehouse_records.h"

#include <QAbstractItemModel>
#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class QWidget;

namespace tavik {

// How a candidate row of the quick-relation sheet looks: its name above `detail` (read at each
// paint, in the present language), led by the route glyph when `routeGlyph` is set.
struct RelationRowLook {
    std::function<QString(const MaterialSummary &)> detail;
    bool routeGlyph = false;
};

// The material id a row of the candidate list ("relationCandidates") holds.
inline constexpr int RelationCandidateIdRole = Qt::UserRole + 2;

// The quick-relation sheet over `anchor`'s window: `heading` on top, a search over the
// candidates (names, codes, specifications, categories and other names) and the candidates in
// one list ("relationCandidates", painted by a delegate), where a tap, Enter or Space on a row
// chooses it. Gives the chosen candidate, none when the sheet is closed.
QCoro::Task<std::optional<MaterialSummary>>
pickRelationCandidate(QWidget *anchor, QWidget *heading, QList<MaterialSummary> candidates, RelationRowLook look);

} // namespace tavik
