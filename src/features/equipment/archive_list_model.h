#pragma once

#include "features/equipment/archive_list_rows.h"

#include <QAbstractListModel>

namespace tavik {

// The rows of the archive directory: the pinned heading and workshop-group headings with the
// cards below each. Rebuilt as a whole from the visible rows.
class ArchiveListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // ArchiveListRow::Kind as int
        CountRole,
        PinnedRole,
        EquipmentIdRole, // items holding equipment; else invalid
        RecordKeyRole,   // items: the kind and id of the record held ("E12", "M7"); else invalid
    };

    explicit ArchiveListModel(QObject *parent = nullptr);

    void setRows(QList<ArchiveListItem> visible, QList<ArchiveListRow> rows, QSet<qint64> pinned);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const ArchiveListRow &row(int index) const { return m_rows.at(index); }
    // The item of a card row, or null for a heading.
    const ArchiveListItem *itemAt(int index) const;
    const QList<ArchiveListItem> &visible() const { return m_visible; }
    bool isPinned(qint64 equipmentId) const { return m_pinned.contains(equipmentId); }

private:
    QList<ArchiveListItem> m_visible;
    QList<ArchiveListRow> m_rows;
    QSet<qint64> m_pinned;
};

} // namespace tavik
