#pragma once

#include "core/api/records/equipment_records.h"
#include "core/api/records/option_records.h"
#include "core/api/records/warehouse_records.h"
#include "widgets/archive_labels.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavik {

// One row of the archive directory: exactly one equipment or one material.
class ArchiveListItem {
public:
    static ArchiveListItem equipment(EquipmentSummary equipment);
    static ArchiveListItem material(MaterialSummary material);

    // The record held: exactly one of the two is set.
    const EquipmentSummary *equipmentRecord() const { return m_equipment.get(); }
    const MaterialSummary *materialRecord() const { return m_material.get(); }
    bool isEquipment() const { return m_equipment != nullptr; }

    QString name() const;
    QString code() const;
    QString archiveType() const;
    QString category() const;
    // The workshop the workshop filter compares; "不归属车间" for a material.
    QString workshop() const;
    QString statusLabel() const;
    QColor statusColor() const;
    QString locationLabel() const;
    ArchiveGlyph icon() const;

private:
    // Shared, so that filtering and grouping copy rows without copying records.
    std::shared_ptr<const EquipmentSummary> m_equipment;
    std::shared_ptr<const MaterialSummary> m_material;
};

// The workshop of a material row and the group of every material.
inline const QString kNoWorkshop = QStringLiteral("不归属车间");
inline const QString kAllWorkshops = QStringLiteral("全部");
inline const QString kAllArchivesKey = QStringLiteral("TYPE:ALL");

// The archive class filter keys: the seven fixed ones, then "CATEGORY:{name}" for every
// user-defined category whose name is not one of the fixed labels.
QStringList archiveFilterKeys(const std::optional<EquipmentArchiveOptions> &options);
QString archiveFilterLabel(const QString &key);
bool archiveFilterPasses(const QString &key, const ArchiveListItem &item);

// "全部", then the distinct workshops of the equipment in ascending order of character codes.
QStringList archiveWorkshops(const QList<EquipmentSummary> &equipment);
// Every equipment, then the materials and consumables, in the server's order.
QList<ArchiveListItem> allArchives(const QList<EquipmentSummary> &equipment, const QList<MaterialSummary> &materials);
QList<ArchiveListItem> visibleArchives(const QList<ArchiveListItem> &all, const QString &workshop,
                                       const QString &filterKey);

// The directory as drawn: a pinned block first, then one block per workshop group.
struct ArchiveListRow {
    enum class Kind { PinnedHeading, GroupHeading, Item };
    Kind kind = Kind::Item;
    QString title;  // headings: the group key
    int count = 0;  // headings: rows in the block
    int item = -1;  // items: index into the visible rows
};
QList<ArchiveListRow> groupArchives(const QList<ArchiveListItem> &visible,
                                    const std::function<bool(qint64)> &isPinned);

// A category code: 1 to 12 letters or digits.
bool isValidCategoryCode(const QString &code);

} // namespace tavik

namespace tavik {

// The keyword of an archive search as a query value: trimmed, percent-encoded, a blank as "+".
QString archiveSearchKeyword(const QString &text);

} // namespace tavik
