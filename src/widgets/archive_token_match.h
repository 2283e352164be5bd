#pragma once

#include "core/api/records/warehouse_records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavik {

// The pieces of a search query: trimmed, lower-cased, split at runs of white space, empty
// pieces dropped.
QStringList archiveQueryPieces(const QString &query);

// What a candidate of the quick-relation sheets is found by: name, code, specification (when
// present), category, type word and every other name, joined by single blanks, lower-cased.
QString archiveSearchText(const MaterialSummary &material);

// True when every piece occurs in the search text (no pieces: true).
bool archiveTextMatches(const QString &searchText, const QStringList &pieces);

// The candidates of one sheet with their search texts made once, filtered at every keystroke.
class ArchiveCandidateFilter {
public:
    explicit ArchiveCandidateFilter(QList<MaterialSummary> candidates);

    const QList<MaterialSummary> &candidates() const { return m_candidates; }
    // Indexes of the candidates matching the query, in the candidates' order.
    QList<int> matching(const QString &query) const;

private:
    QList<MaterialSummary> m_candidates;
    QStringList m_searchTexts;
};

} // namespace tavik
