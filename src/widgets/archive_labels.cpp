/*
 * Translates record codes into wording, colours and glyphs through chains of exact, case-sensitive
 * comparisons. Each chain ends in a fallback, so an unknown or empty code still gives a usable
 * result.
 */
#include "widgets/archive_labels.h"

namespace tavik {

namespace {

const QColor kGreen(0x07, 0x86, 0x5F);
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kDeepRed(0xD3, 0x2F, 0x2F);
const QColor kOrange(0xF5, 0x7C, 0x00);
const QColor kGrey(0x60, 0x7D, 0x8B);

} // namespace

ColouredLabel equipmentStatusLabel(const QString &status)
{
    if (status == QLatin1String("RUNNING")) return {QStringLiteral("运行中"), kGreen};
    if (status == QLatin1String("STOPPED")) return {QStringLiteral("已停机"), kRed};
    if (status == QLatin1String("MAINTENANCE")) return {QStringLiteral("维修中"), kOrange};
    if (status == QLatin1String("RETIRED")) return {QStringLiteral("已报废"), kGrey};
    // Standby shares its orange with maintenance, so the wording alone tells the two apart.
    if (status == QLatin1String("STANDBY")) return {QStringLiteral("待机"), kOrange};
    // The code itself becomes the text, which leaves the label empty when the status is empty.
    return {status, kGrey};
}

ColouredLabel maintenancePriorityLabel(const QString &priority)
{
    if (priority == QLatin1String("URGENT")) return {QStringLiteral("紧急"), kDeepRed};
    if (priority == QLatin1String("HIGH")) return {QStringLiteral("较急"), kOrange};
    if (priority == QLatin1String("NORMAL")) return {QStringLiteral("普通"), kGreen};
    if (priority == QLatin1String("LOW")) return {QStringLiteral("低"), kGrey};
    return {priority, kGrey};
}

QString archiveTypeWord(const QString &archiveType)
{
    if (archiveType == QLatin1String("EQUIPMENT")) return QStringLiteral("设备");
    if (archiveType == QLatin1String("SPARE_PART")) return QStringLiteral("备件");
    if (archiveType == QLatin1String("CONSUMABLE")) return QStringLiteral("耗材");
    return QStringLiteral("物料");
}

ArchiveGlyph archiveListGlyph(const QString &archiveType)
{
    // Consumables are the one kind on which the two glyph functions differ: a flame here, a box in
    // relatedArchiveGlyph(). The other kinds are delegated so that both stay in step.
    if (archiveType == QLatin1String("CONSUMABLE")) return ArchiveGlyph::Flame;
    return relatedArchiveGlyph(archiveType);
}

ArchiveGlyph relatedArchiveGlyph(const QString &archiveType)
{
    if (archiveType == QLatin1String("EQUIPMENT")) return ArchiveGlyph::Machine;
    if (archiveType == QLatin1String("SPARE_PART")) return ArchiveGlyph::Gear;
    return ArchiveGlyph::Box;
}

} // namespace tavik
