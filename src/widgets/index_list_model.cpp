/*
 * Answers a view's questions from a plain list of record indexes, passing keys and texts on to the
 * callbacks set on the model.
 */
#include "widgets/index_list_model.h"

namespace tavik {

void IndexListModel::setRows(QList<int> recordIndexes)
{
    beginResetModel();
    m_rows = std::move(recordIndexes);
    endResetModel();
}

int IndexListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant IndexListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    if (role == RecordIndexRole) return m_rows.at(index.row());
    if (role == RecordKeyRole) return m_key ? QVariant(m_key(m_rows.at(index.row()))) : QVariant();
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
        // The row text is asked with the record index, the fallback with the row: row 0 holding
        // record 7 gives 7 here, 0 below.
        if (m_text) return m_text(m_rows.at(index.row()));
        if (m_fallback) return m_fallback(index.row());
    }
    return {};
}

} // namespace tavik
