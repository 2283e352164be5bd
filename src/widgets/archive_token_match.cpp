/*
 * Filters materials by typed text: a candidate matches when every piece of the query occurs
 * somewhere in its search text, in any order. Both sides are lower-cased beforehand because the
 * comparison itself is case-sensitive. The filter prepares the search texts in its constructor, so
 * a query only has to be split and compared.
 */
#include "widgets/archive_token_match.h"

#include "widgets/archive_labels.h"

namespace tavik {

QStringList archiveQueryPieces(const QString &query)
{
    // QChar::isSpace also takes the ideographic blank that Chinese input methods type.
    const QString lower = query.toLower();
    QStringList pieces;
    qsizetype start = -1;
    // The loop runs one step past the last character and treats the end as a blank, which closes
    // the final piece: "ab c" yields "ab" at i = 2 and "c" at i = 4.
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const bool blank = i == lower.size() || lower.at(i).isSpace();
        if (blank && start >= 0) {
            pieces.append(lower.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return pieces;
}

QString archiveSearchText(const MaterialSummary &material)
{
    QStringList parts{material.name, material.code};
    if (material.specification) parts.append(*material.specification);
    parts.append(material.category);
    parts.append(archiveTypeWord(material.archiveType));
    parts.append(material.aliases);
    return parts.join(QLatin1Char(' ')).toLower();
}

bool archiveTextMatches(const QString &searchText, const QStringList &pieces)
{
    for (const QString &piece : pieces)
        if (!searchText.contains(piece)) return false;
    return true;
}

ArchiveCandidateFilter::ArchiveCandidateFilter(QList<MaterialSummary> candidates)
    : m_candidates(std::move(candidates))
{
    // Entry i belongs to candidate i; matching() relies on this order for the indexes it returns.
    m_searchTexts.reserve(m_candidates.size());
    for (const MaterialSummary &material : std::as_const(m_candidates))
        m_searchTexts.append(archiveSearchText(material));
}

QList<int> ArchiveCandidateFilter::matching(const QString &query) const
{
    const QStringList pieces = archiveQueryPieces(query);
    QList<int> found;
    for (int i = 0; i < m_searchTexts.size(); ++i)
        if (archiveTextMatches(m_searchTexts.at(i), pieces)) found.append(i);
    return found;
}

} // namespace tavik
