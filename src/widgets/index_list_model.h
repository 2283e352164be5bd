#pragma once

#include <QAbstractListModel>
#include <QList>

namespace tavik {

// Rows that each hold the index of a record in a list kept elsewhere (the visible records of a
// filtered list).
class IndexListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int RecordIndexRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    // Replaces every row (a model reset: the view drops its cards).
    void setRows(QList<int> recordIndexes);
    const QList<int> &rows() const { return m_rows; }
    // The row showing a record, or -1.
    int rowOf(int recordIndex) const { return int(m_rows.indexOf(recordIndex)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<int> m_rows;
};

} // namespace tavik
