/*
 * Serves the directory to the view from three parts that belong together: the visible items, the
 * rows that point into them by index, and the pinned equipment ids. Headings carry their own title
 * and count, while card rows get their data through itemAt.
 */
#include "features/equipment/archive_list_model.h"

namespace tavik {

ArchiveListModel::ArchiveListModel(QObject *parent) : QAbstractListModel(parent) {}

void ArchiveListModel::setRows(QList<ArchiveListItem> visible, QList<ArchiveListRow> rows, QSet<qint64> pinned)
{
    // All three parts change inside one reset, so the view never reads a new row against the old
    // items.
    beginResetModel();
    m_visible = std::move(visible);
    m_rows = std::move(rows);
    m_pinned = std::move(pinned);
    endResetModel();
}

int ArchiveListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

const ArchiveListItem *ArchiveListModel::itemAt(int index) const
{
    if (index < 0 || index >= m_rows.size()) return nullptr;
    const ArchiveListRow &r = m_rows.at(index);
    // Headings carry item -1; the range check also guards against rows that do not match the
    // visible list.
    if (r.kind != ArchiveListRow::Kind::Item || r.item < 0 || r.item >= m_visible.size()) return nullptr;
    return &m_visible.at(r.item);
}

QVariant ArchiveListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const ArchiveListRow &r = m_rows.at(index.row());
    const ArchiveListItem *item = itemAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item ? item->name() : r.title;
    case KindRole:
        return int(r.kind);
    case CountRole:
        return r.count;
    case EquipmentIdRole:
        if (item && item->isEquipment()) return item->equipmentRecord()->id;
        return {};
    case RecordKeyRole:
        if (!item) return {};
        // The prefix keeps equipment 7 and material 7 apart, as their ids may coincide.
        return item->isEquipment() ? QStringLiteral("E%1").arg(item->equipmentRecord()->id)
                                   : QStringLiteral("M%1").arg(item->materialRecord()->id);
    case PinnedRole:
        return item && item->isEquipment() && m_pinned.contains(item->equipmentRecord()->id);
    default:
        return {};
    }
}

} // namespace tavik
