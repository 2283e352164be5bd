/*
 * Turns equipment and material records into the rows of the directory. allArchives wraps the
 * records, visibleArchives narrows them by workshop and filter key, and groupArchives arranges the
 * result under headings. The rows hold indexes into the very list given to groupArchives, so both
 * must be handed on together and neither reordered alone. The filter keys are plain strings whose
 * prefixes are understood by the label and the test functions alike, so a new kind of key needs
 * both.
 */
#include "features/equipment/archive_list_rows.h"
#include "l10n/template_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace tavik {

namespace {

const QStringList kFixedKeys = {QStringLiteral("TYPE:ALL"),        QStringLiteral("GROUP:FIXED"),
                                QStringLiteral("TYPE:SPARE_PART"), QStringLiteral("TYPE:MATERIAL"),
                                QStringLiteral("GROUP:OIL"),       QStringLiteral("TYPE:CONSUMABLE"),
                                QStringLiteral("GROUP:VEHICLE")};

// Used just to test names for a clash. It does not run parallel to kFixedKeys: it has eight
// entries against seven, in another order.
const QStringList kFixedLabels = {QStringLiteral("全部"), QStringLiteral("设备"),     QStringLiteral("备件"),
                                  QStringLiteral("物料"), QStringLiteral("油品"),     QStringLiteral("耗材"),
                                  QStringLiteral("固定设备"), QStringLiteral("工程车辆")};

bool isVehicleCategory(const QString &category)
{
    return category == QStringLiteral("工程车辆") || category == QStringLiteral("工程机械");
}

bool isOilCategory(const QString &category)
{
    return category == QStringLiteral("油品") || category == QStringLiteral("柴油");
}

} // namespace

ArchiveListItem ArchiveListItem::equipment(EquipmentSummary equipment)
{
    ArchiveListItem item;
    // Sets one pointer and leaves the other null. The accessors read the material unchecked when
    // there is no equipment, so items must come from one of these two factories.
    item.m_equipment = std::make_shared<const EquipmentSummary>(std::move(equipment));
    return item;
}

ArchiveListItem ArchiveListItem::material(MaterialSummary material)
{
    ArchiveListItem item;
    item.m_material = std::make_shared<const MaterialSummary>(std::move(material));
    return item;
}

QString ArchiveListItem::name() const
{
    return m_equipment ? m_equipment->name : m_material->name;
}

QString ArchiveListItem::code() const
{
    return m_equipment ? m_equipment->code : m_material->code;
}

QString ArchiveListItem::archiveType() const
{
    return m_equipment ? m_equipment->archiveType : m_material->archiveType;
}

QString ArchiveListItem::category() const
{
    return m_equipment ? m_equipment->equipmentType : m_material->category;
}

QString ArchiveListItem::workshop() const
{
    // A material therefore drops out as soon as a real workshop is chosen.
    return m_equipment ? m_equipment->workshop : kNoWorkshop;
}

QString ArchiveListItem::statusLabel() const
{
    if (m_equipment) return equipmentStatusLabel(m_equipment->status).text;
    // Any status other than these two, an empty one included, counts as in force. statusColor
    // makes the same tests, so keep both in step.
    if (m_material->archiveApprovalStatus == QLatin1String("PENDING")) return QStringLiteral("审核中");
    if (m_material->archiveApprovalStatus == QLatin1String("REJECTED")) return QStringLiteral("已驳回");
    return QStringLiteral("已生效");
}

QColor ArchiveListItem::statusColor() const
{
    if (m_equipment) return equipmentStatusLabel(m_equipment->status).colour;
    if (m_material->archiveApprovalStatus == QLatin1String("PENDING")) return QColor(0xFF, 0x98, 0x00);
    if (m_material->archiveApprovalStatus == QLatin1String("REJECTED")) return QColor(0xF4, 0x43, 0x36);
    return QColor(0x24, 0x79, 0xF2);
}

QString ArchiveListItem::locationLabel() const
{
    if (!m_equipment) return TemplateText::fill(QStringLiteral("独立档案 · %1"), TemplateText::quantity(QString(), m_material->unit));
    QString out;
    // Site and usage location are optional and bring their own separators: site A, workshop B and
    // place C give "A · B · C", without the site "B · C".
    if (m_equipment->siteName) out = *m_equipment->siteName + QStringLiteral(" · ");
    out += m_equipment->workshop;
    if (m_equipment->usageLocation) out += QStringLiteral(" · ") + *m_equipment->usageLocation;
    return out;
}

ArchiveGlyph ArchiveListItem::icon() const
{
    return archiveListGlyph(archiveType());
}

QStringList archiveFilterKeys(const std::optional<EquipmentArchiveOptions> &options)
{
    QStringList keys = kFixedKeys;
    if (!options) return keys;
    for (const EquipmentMasterOption &category : options->categories) {
        // A user-defined category named "油品" is skipped because a fixed label already has that
        // name.
        if (!category.userDefined || kFixedLabels.contains(category.name)) continue;
        keys.append(QStringLiteral("CATEGORY:") + category.name);
    }
    return keys;
}

QString archiveFilterLabel(const QString &key)
{
    if (key == QLatin1String("GROUP:FIXED")) return QStringLiteral("固定设备");
    if (key == QLatin1String("GROUP:OIL")) return QStringLiteral("油品");
    if (key == QLatin1String("GROUP:VEHICLE")) return QStringLiteral("工程车辆");
    if (key.startsWith(QLatin1String("CATEGORY:"))) return key.mid(9);
    // A bare type without the prefix is accepted too; 5 is the length of "TYPE:", as 9 above is
    // that of "CATEGORY:".
    const QString type = key.startsWith(QLatin1String("TYPE:")) ? key.mid(5) : key;
    if (type == QLatin1String("ALL")) return QStringLiteral("全部");
    return archiveTypeWord(type);
}

bool archiveFilterPasses(const QString &key, const ArchiveListItem &item)
{
    const QString type = item.archiveType();
    const QString category = item.category();
    if (key == QLatin1String("TYPE:ALL")) return true;
    // This and the next test split the equipment by category, so a machine passes exactly one of
    // them.
    if (key == QLatin1String("GROUP:FIXED")) return type == QLatin1String("EQUIPMENT") && !isVehicleCategory(category);
    if (key == QLatin1String("GROUP:VEHICLE")) return type == QLatin1String("EQUIPMENT") && isVehicleCategory(category);
    // Must stand before the general "TYPE:" test below, which would let oils through here as well
    // as under "GROUP:OIL".
    if (key == QLatin1String("TYPE:MATERIAL")) return type == QLatin1String("MATERIAL") && !isOilCategory(category);
    if (key == QLatin1String("GROUP:OIL")) return type == QLatin1String("MATERIAL") && isOilCategory(category);
    if (key.startsWith(QLatin1String("CATEGORY:"))) return category == key.mid(9);
    if (key.startsWith(QLatin1String("TYPE:"))) return type == key.mid(5);
    // An unknown key hides nothing.
    return true;
}

QStringList archiveWorkshops(const QList<EquipmentSummary> &equipment)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const EquipmentSummary &e : equipment)
        if (!seen.contains(e.workshop)) {
            seen.insert(e.workshop);
            distinct.append(e.workshop);
        }
    // Ascending by UTF-16 code units, as QString compares.
    std::sort(distinct.begin(), distinct.end());
    // Added after sorting, so that it stays first whatever the workshops are called.
    distinct.prepend(kAllWorkshops);
    return distinct;
}

QList<ArchiveListItem> allArchives(const QList<EquipmentSummary> &equipment, const QList<MaterialSummary> &materials)
{
    QList<ArchiveListItem> out;
    out.reserve(equipment.size() + materials.size());
    for (const EquipmentSummary &e : equipment)
        out.append(ArchiveListItem::equipment(e));
    // Material records of any other archive type are left out.
    for (const MaterialSummary &m : materials)
        if (m.archiveType == QLatin1String("MATERIAL") || m.archiveType == QLatin1String("CONSUMABLE"))
            out.append(ArchiveListItem::material(m));
    return out;
}

QList<ArchiveListItem> visibleArchives(const QList<ArchiveListItem> &all, const QString &workshop,
                                       const QString &filterKey)
{
    QList<ArchiveListItem> out;
    const bool anyWorkshop = workshop == kAllWorkshops;
    for (const ArchiveListItem &item : all) {
        if (!anyWorkshop && item.workshop() != workshop) continue;
        if (!archiveFilterPasses(filterKey, item)) continue;
        out.append(item);
    }
    return out;
}

QList<ArchiveListRow> groupArchives(const QList<ArchiveListItem> &visible, const std::function<bool(qint64)> &isPinned)
{
    // Members are kept as indexes into `visible`, so each block keeps the order of that list, and
    // groups appear in the order of their first member.
    QList<int> pinned;
    struct Group {
        QString key;
        QList<int> members;
    };
    QList<Group> groups;
    // Site name and workshop (or the workshop alone) to the group's place; the key text is
    // made once a group.
    QHash<std::pair<QString, QString>, int> sitePlaces;
    QHash<QString, int> workshopPlaces;
    int materialGroup = -1;
    for (int i = 0; i < visible.size(); ++i) {
        const ArchiveListItem &item = visible.at(i);
        const EquipmentSummary *e = item.equipmentRecord();
        // A pinned machine is left out of its workshop group and of that group's count. An empty
        // function means nothing is pinned.
        if (e && isPinned && isPinned(e->id)) {
            pinned.append(i);
            continue;
        }
        // Points at the place where this row's group number is stored, -1 meaning not known yet. A
        // pointer into a hash may dangle after the next insert, so it is used within this pass
        // only.
        int *slot = &materialGroup;
        if (e && e->siteName) {
            auto it = sitePlaces.find({*e->siteName, e->workshop});
            if (it == sitePlaces.end()) it = sitePlaces.insert({*e->siteName, e->workshop}, -1);
            slot = &it.value();
        } else if (e) {
            auto it = workshopPlaces.find(e->workshop);
            if (it == workshopPlaces.end()) it = workshopPlaces.insert(e->workshop, -1);
            slot = &it.value();
        }
        // Reached once for each new site and workshop pair, so the text search stays rare. Site
        // "A" with workshop "B" and a machine without site in workshop "A · B" both give "A · B"
        // and share one group.
        if (*slot < 0) {
            QString key = kNoWorkshop;
            if (e) key = e->siteName ? *e->siteName + QStringLiteral(" · ") + e->workshop : e->workshop;
            // Equipment whose key text equals another group's (or the materials') joins it.
            for (int g = 0; g < groups.size() && *slot < 0; ++g)
                if (groups.at(g).key == key) *slot = g;
            if (*slot < 0) {
                *slot = int(groups.size());
                groups.append({key, {}});
            }
        }
        groups[*slot].members.append(i);
    }
    QList<ArchiveListRow> rows;
    // One row for each item and group, plus the pinned heading. Five items, two of them pinned and
    // three in two groups, make 5 + 2 + 1 = 8 rows.
    rows.reserve(visible.size() + groups.size() + 1);
    if (!pinned.isEmpty()) {
        // Item -1 marks a heading, for which ArchiveListModel::itemAt gives null.
        rows.append({ArchiveListRow::Kind::PinnedHeading, QStringLiteral("置顶设备"), int(pinned.size()), -1});
        for (int i : pinned)
            rows.append({ArchiveListRow::Kind::Item, {}, 0, i});
    }
    for (const Group &group : groups) {
        rows.append({ArchiveListRow::Kind::GroupHeading, group.key, int(group.members.size()), -1});
        for (int i : group.members)
            rows.append({ArchiveListRow::Kind::Item, {}, 0, i});
    }
    return rows;
}

bool isValidCategoryCode(const QString &code)
{
    // The anchors tie the match to the whole text; "$" would also accept a trailing line break. An
    // empty code or one of 13 characters fails, as do letters outside ASCII.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9]{1,12}\\z"));
    return pattern.match(code).hasMatch();
}

} // namespace tavik

namespace tavik {

QString archiveSearchKeyword(const QString &text)
{
    // Blanks are exempt from the encoding and replaced afterwards, when a typed plus sign is
    // already "%2B": "a+b c" becomes "a%2Bb+c". Other scripts are percent-encoded as UTF-8, so
    // reading the bytes as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text.trimmed(), QByteArrayLiteral(" "))).replace(QLatin1Char(' '), QLatin1Char('+'));
}

} // namespace tavik
