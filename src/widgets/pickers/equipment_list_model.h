#pragma once

#include "core/api/records/equipment_records.h"
#include "widgets/pickers/equipment_match.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QSet>

namespace tavik {

// The equipment of a search sheet filtered by a query, with the ids the user has selected.
// The search text of each record is built once, when the list is set; a query change only
// compares texts. The selection may hold ids that are not in the list.
class EquipmentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        EquipmentIdRole = Qt::UserRole + 1,
        SubtitleRole, // code, model, location and aliases joined by " · "
        PendingRole,  // archive under review
        SelectedRole,
    };

    explicit EquipmentListModel(QObject *parent = nullptr);

    void setEquipment(const QList<EquipmentSummary> &equipment);
    const QList<EquipmentSummary> &equipment() const { return m_equipment; }

    // Filters the list again; an empty query (or white space) shows every item.
    void setQuery(const QString &query);
    QString query() const { return m_query; }
    int totalCount() const { return int(m_equipment.size()); }
    int matchCount() const { return int(m_rows.size()); }
    const EquipmentSummary &equipmentAt(int row) const { return m_equipment.at(m_rows.at(row)); }

    // Multiple choice shows a check state per row (Qt::CheckStateRole).
    void setCheckable(bool checkable);
    bool isCheckable() const { return m_checkable; }

    // The selection, in the order the ids were added.
    void setSelectedIds(const QList<qint64> &ids);
    const QList<qint64> &selectedIds() const { return m_selected; }
    bool isSelected(qint64 id) const { return m_selectedSet.contains(id); }
    // Adds the id when it is not selected, removes it when it is.
    void toggleSelected(qint64 id);

    // The locale of the interface words inside row texts ("别名：").
    void setDisplayLocale(const QLocale &locale);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void selectionChanged();

private:
    QString subtitle(const EquipmentSummary &equipment) const;
    void refilter();

    QList<EquipmentSummary> m_equipment;
    QList<detail::EquipmentSearchText> m_search;
    QList<int> m_rows; // indexes into m_equipment
    QString m_query;
    bool m_checkable = false;
    QList<qint64> m_selected;
    QSet<qint64> m_selectedSet;
    QLocale m_locale{QLocale::Chinese, QLocale::China};
};

} // namespace tavik
