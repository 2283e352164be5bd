#pragma once

#include <QAbstractListModel>
#include <QList>

#include <functional>

namespace tavik {

// Rows that each hold the index of a record in a list kept elsewhere (the visible records of a
// filtered list).
class IndexListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int RecordIndexRole = Qt::UserRole + 1;
    // The lasting id of a row's record (a QString), kept through a reload that renumbers the
    // records; empty when no key is set.
    static constexpr int RecordKeyRole = Qt::UserRole + 2;

    using QAbstractListModel::QAbstractListModel;

    // Replaces every row (a model reset: the view drops its cards).
    void setRows(QList<int> recordIndexes);
    const QList<int> &rows() const { return m_rows; }
    // The row showing a record, or -1.
    int rowOf(int recordIndex) const { return int(m_rows.indexOf(recordIndex)); }

    // What a row says to a screen reader (Qt::AccessibleTextRole, and Qt::DisplayRole): the text
    // of the record at a record index. Its texts are read at each ask, in the present language.
    using RowText = std::function<QString(int recordIndex)>;
    void setRowText(RowText text) { m_text = std::move(text); }
    // Asked when no row text is set (a lazy list's built card), by row.
    void setFallbackText(std::function<QString(int row)> text) { m_fallback = std::move(text); }
    // The lasting id of the record at a record index (RecordKeyRole).
    using RecordKey = std::function<QString(int recordIndex)>;
    void setRecordKey(RecordKey key) { m_key = std::move(key); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<int> m_rows;
    RowText m_text;
    std::function<QString(int row)> m_fallback;
    RecordKey m_key;
};

} // namespace tavik
