#pragma once

#include <QColor>
#include <QString>

namespace tavik {

// A wording with the colour its pill or badge is drawn in.
struct ColouredLabel {
    QString text;
    QColor colour;
};

// Operating status of an equipment: "RUNNING" 运行中 green, "STOPPED" 已停机 red,
// "MAINTENANCE" 维修中 orange, "RETIRED" 已报废 grey; any other code unchanged, in grey.
ColouredLabel equipmentStatusLabel(const QString &status);

// Maintenance order priority: "URGENT" 紧急 red, "HIGH" 较急 orange, "NORMAL" 普通 green,
// "LOW" 低 grey; any other code unchanged, in grey.
ColouredLabel maintenancePriorityLabel(const QString &priority);

// The word naming the kind of an archive record: "EQUIPMENT" 设备, "SPARE_PART" 备件,
// "CONSUMABLE" 耗材, any other value 物料.
QString archiveTypeWord(const QString &archiveType);

// Glyphs of archive kinds.
enum class ArchiveGlyph { Machine, Gear, Flame, Box };
// In the archive list: machine, gear, flame for consumables, box for the rest.
ArchiveGlyph archiveListGlyph(const QString &archiveType);
// Beside related archives: machine, gear, box for consumables and the rest.
ArchiveGlyph relatedArchiveGlyph(const QString &archiveType);

} // namespace tavik
