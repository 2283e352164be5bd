/*
 * Feeds a list view with post indexes, replacing all rows at once and serving them through
 * PostIndexRole.
 */
#include "features/work_feed/work_feed_list_model.h"

namespace tavik::detail {

void WorkFeedListModel::setRows(QList<int> postIndexes)
{
    beginResetModel();
    m_rows = std::move(postIndexes);
    endResetModel();
}

int WorkFeedListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WorkFeedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    if (role == PostIndexRole) return m_rows.at(index.row());
    return {};
}

} // namespace tavik::detail
