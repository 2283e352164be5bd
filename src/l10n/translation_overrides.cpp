/*
 * Keeps pairs in a list for their order and a hash from source to list position for lookup.
 * Entries are appended or changed in place, so a stored position stays right.
 */
#include "l10n/translation_overrides.h"

namespace tavik {

TranslationOverrides::TranslationOverrides(std::initializer_list<Entry> entries)
{
    for (const Entry &e : entries) insert(e.first, e.second);
}

void TranslationOverrides::insert(const QString &source, const QString &translation)
{
    const auto it = m_index.constFind(source);
    if (it != m_index.constEnd()) {
        m_entries[*it].second = translation;
        return;
    }
    m_index.insert(source, m_entries.size());
    m_entries.append({source, translation});
}

// The pointer leads into m_entries, so a later insert() may invalidate it.
const QString *TranslationOverrides::find(const QString &source) const
{
    const auto it = m_index.constFind(source);
    return it == m_index.constEnd() ? nullptr : &m_entries.at(*it).second;
}

std::optional<QString> TranslationOverrides::value(const QString &source) const
{
    if (const QString *v = find(source)) return *v;
    return std::nullopt;
}

} // namespace tavik
