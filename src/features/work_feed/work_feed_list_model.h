#pragma once

#include <QAbstractListModel>
#include <QList>

namespace tavik::detail {

// The visible posts of the work feed: each row holds the index of its post in the page's list.
class WorkFeedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int PostIndexRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    // Replaces every row (a model reset: the view drops its cards).
    void setRows(QList<int> postIndexes);
    const QList<int> &rows() const { return m_rows; }
    // The row showing a post, or -1.
    int rowOf(int postIndex) const { return int(m_rows.indexOf(postIndex)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<int> m_rows;
};

} // namespace tavik::detail
