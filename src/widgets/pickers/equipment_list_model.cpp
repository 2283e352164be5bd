/*
 * Presents a list of equipment to a view, narrowed by a query, and tracks the selected ids.
 * Records stay in place in m_equipment; m_rows holds the indexes of those that match, and every
 * row lookup goes through it. A change of list, query or checkability resets the model, while
 * selection and locale changes only announce changed data. Selection is kept by id, so filtering
 * does not touch it.
 */
#include "widgets/pickers/equipment_list_model.h"

#include "l10n/list_text.h"
#include "l10n/translation_runtime.h"

namespace tavik {

EquipmentListModel::EquipmentListModel(QObject *parent) : QAbstractListModel(parent) {}

void EquipmentListModel::setEquipment(const QList<EquipmentSummary> &equipment)
{
    beginResetModel();
    m_equipment = equipment;
    m_search.clear();
    m_search.reserve(m_equipment.size());
    // m_search runs parallel to m_equipment, entry for entry, so it must be complete before
    // refilter reads it.
    for (const EquipmentSummary &item : std::as_const(m_equipment))
        m_search.append(detail::EquipmentSearchText::of(item));
    refilter();
    endResetModel();
}

void EquipmentListModel::setQuery(const QString &query)
{
    if (query == m_query) return;
    beginResetModel();
    m_query = query;
    refilter();
    endResetModel();
}

// Must run between beginResetModel and endResetModel, as it replaces the row mapping. If records 0
// and 2 of three match, m_rows is [0, 2] and row 1 shows record 2.
void EquipmentListModel::refilter()
{
    m_rows.clear();
    const detail::EquipmentQuery parsed(m_query);
    m_rows.reserve(m_equipment.size());
    for (int i = 0; i < m_equipment.size(); ++i) {
        if (parsed.isEmpty() || parsed.matches(m_search.at(i))) m_rows.append(i);
    }
}

void EquipmentListModel::setCheckable(bool checkable)
{
    if (checkable == m_checkable) return;
    beginResetModel();
    m_checkable = checkable;
    endResetModel();
}

// Ids 5, 8, 5 are stored as [5, 8]. The list keeps the order and the set answers isSelected
// quickly, so both must change together.
void EquipmentListModel::setSelectedIds(const QList<qint64> &ids)
{
    m_selected.clear();
    m_selectedSet.clear();
    for (const qint64 id : ids) {
        if (m_selectedSet.contains(id)) continue;
        m_selectedSet.insert(id);
        m_selected.append(id);
    }
    if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    Q_EMIT selectionChanged();
}

void EquipmentListModel::toggleSelected(qint64 id)
{
    if (m_selectedSet.remove(id)) {
        m_selected.removeOne(id);
    } else {
        m_selectedSet.insert(id);
        m_selected.append(id);
    }
    // Goes through all visible rows, so repeated ids are each repainted. An id that is filtered
    // out or not in the list changes no row, but selectionChanged is still emitted.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_equipment.at(m_rows.at(row)).id == id) Q_EMIT dataChanged(index(row), index(row));
    }
    Q_EMIT selectionChanged();
}

void EquipmentListModel::setDisplayLocale(const QLocale &locale)
{
    if (locale == m_locale) return;
    m_locale = locale;
    if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SubtitleRole});
}

int EquipmentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags EquipmentListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_checkable) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant EquipmentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const EquipmentSummary &item = equipmentAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // A placeholder for a record not loaded is an interface text around its id.
        return TranslationRuntime::dataText(item.name, m_locale);
    case Qt::ToolTipRole:
    case SubtitleRole:
        return subtitle(item);
    case EquipmentIdRole:
        return item.id;
    case PendingRole:
        return item.archiveApprovalStatus == QLatin1String("PENDING");
    case SelectedRole:
        return isSelected(item.id);
    case Qt::CheckStateRole:
        if (!m_checkable) return {};
        return isSelected(item.id) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

QString EquipmentListModel::subtitle(const EquipmentSummary &item) const
{
    QStringList pieces;
    if (!item.code.isEmpty()) pieces << TranslationRuntime::dataText(item.code, m_locale);
    if (item.model && !item.model->isEmpty()) pieces << *item.model;
    // A current location wins even when its path code is empty; the usage location is used only
    // when there is no current one.
    const QString location = item.currentLocation ? item.currentLocation->pathCode : item.usageLocation.value_or(QString());
    if (!location.isEmpty()) pieces << location;
    if (!item.aliases.isEmpty())
        pieces << TranslationRuntime::translate(QStringLiteral("别名："), m_locale) + ListText::join(item.aliases, m_locale);
    return pieces.join(QStringLiteral(" · "));
}

} // namespace tavik
