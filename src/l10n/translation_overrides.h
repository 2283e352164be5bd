#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tavik {

// Approved translations of one language: source text to translation, in insertion order.
// Setting a source that is already present replaces its translation in place.
class TranslationOverrides {
public:
    using Entry = std::pair<QString, QString>;

    TranslationOverrides() = default;
    TranslationOverrides(std::initializer_list<Entry> entries);

    void insert(const QString &source, const QString &translation);
    // The stored translation of an exact (untrimmed) source text, or nullptr.
    const QString *find(const QString &source) const;
    std::optional<QString> value(const QString &source) const;
    bool contains(const QString &source) const { return m_index.contains(source); }

    const QList<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    friend bool operator==(const TranslationOverrides &a, const TranslationOverrides &b)
    {
        return a.m_entries == b.m_entries;
    }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace tavik
