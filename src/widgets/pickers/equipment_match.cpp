/*
 * Decides whether a piece of equipment fits a typed query. The record's fields become one
 * lowercase text plus a compact copy without separators, and the query is split into words
 * prepared in the same two ways. Building the record's text apart from the query lets a caller
 * keep it and test many queries against it.
 */
#include "widgets/pickers/equipment_match.h"

namespace tavik {

namespace detail {

namespace {

bool isSeparator(QChar c)
{
    return c.isSpace() || c == u'-' || c == u'_' || c == u'/' || c == u'.';
}

} // namespace

QString compactSearchText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isSeparator(c)) out.append(c);
    }
    return out;
}

EquipmentSearchText EquipmentSearchText::of(const EquipmentSummary &equipment)
{
    QString haystack;
    haystack.reserve(160);
    bool first = true;
    // The space between parts keeps the end of one field from running into the start of the next
    // in the haystack.
    const auto add = [&haystack, &first](const QString &part) {
        if (!first) haystack.append(u' ');
        haystack.append(part);
        first = false;
    };
    add(equipment.name);
    add(equipment.code);
    if (equipment.model) add(*equipment.model);
    if (equipment.manufacturer) add(*equipment.manufacturer);
    add(equipment.equipmentType);
    add(equipment.workshop);
    if (equipment.usageLocation) add(*equipment.usageLocation);
    if (equipment.siteName) add(*equipment.siteName);
    if (equipment.currentLocation) {
        add(equipment.currentLocation->name);
        add(equipment.currentLocation->pathCode);
    }
    for (const QString &alias : equipment.aliases) add(alias);
    EquipmentSearchText text;
    text.haystack = std::move(haystack).toLower();
    text.compact = compactSearchText(text.haystack);
    return text;
}

EquipmentQuery::EquipmentQuery(const QString &query)
{
    const QString lowered = query.trimmed().toLower();
    qsizetype start = -1;
    // Runs one step past the end so that the last word is closed too. "Pump A-12" gives the tokens
    // "pump" and "a-12", with "pump" and "a12" as compact forms.
    for (qsizetype i = 0; i <= lowered.size(); ++i) {
        const bool space = i == lowered.size() || lowered.at(i).isSpace();
        if (space) {
            if (start >= 0) m_tokens << lowered.mid(start, i - start);
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    m_compactTokens.reserve(m_tokens.size());
    for (const QString &token : std::as_const(m_tokens)) m_compactTokens << compactSearchText(token);
}

// Every token must be found, in either form and in any order. "ab-12" finds "AB 12" because both
// compact to "ab12". A token made only of separators compacts to an empty text, which any text
// contains, so it excludes nothing.
bool EquipmentQuery::matches(const EquipmentSearchText &text) const
{
    for (qsizetype i = 0; i < m_tokens.size(); ++i) {
        if (text.haystack.contains(m_tokens.at(i))) continue;
        if (text.compact.contains(m_compactTokens.at(i))) continue;
        return false;
    }
    return true;
}

} // namespace detail

bool equipmentMatchesQuery(const EquipmentSummary &equipment, const QString &query)
{
    const detail::EquipmentQuery parsed(query);
    if (parsed.isEmpty()) return true;
    return parsed.matches(detail::EquipmentSearchText::of(equipment));
}

} // namespace tavik
