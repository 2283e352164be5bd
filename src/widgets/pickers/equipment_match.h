#pragma once

#include "core/api/records/equipment_records.h"

#include <QString>
#include <QStringList>

namespace tavik {

// True when every whitespace-separated token of the query is found in the equipment's search
// text (name, code, model, manufacturer, type, workshop, usage location, site, current location
// and aliases), case-insensitively, in any order; a token that is not found as written is also
// tried with separators removed on both sides, so "A100" finds "A-100" and the other way round.
// An empty query matches everything.
bool equipmentMatchesQuery(const EquipmentSummary &equipment, const QString &query);

namespace detail {

// The text without its runs of white space, "-", "_", "/" and ".".
QString compactSearchText(const QString &text);

// The searchable text of one equipment, built once and kept beside the record.
struct EquipmentSearchText {
    QString haystack; // lower case, the fields joined by single spaces
    QString compact;  // the haystack without separators

    static EquipmentSearchText of(const EquipmentSummary &equipment);
};

// A parsed query: its tokens and their compact forms.
class EquipmentQuery {
public:
    explicit EquipmentQuery(const QString &query);

    bool isEmpty() const { return m_tokens.isEmpty(); }
    bool matches(const EquipmentSearchText &text) const;

private:
    QStringList m_tokens;
    QStringList m_compactTokens;
};

} // namespace detail

} // namespace tavik
