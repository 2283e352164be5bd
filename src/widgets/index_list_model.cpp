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
    return {};
}

} // namespace tavik
