#include "features/equipment/equipment_detail_texts.h"

#include "core/text/user_number.h"
#include "widgets/archive_labels.h"
#include "widgets/archive_text.h"

#include <cmath>

namespace tavik {

OperatingHoursTexts operatingHoursTexts(bool engineeringHours)
{
    if (engineeringHours)
        return {QStringLiteral("工程机械工时"), QStringLiteral("累计工时"), QStringLiteral("本月工时"),
                QStringLiteral("今日工时"), QStringLiteral("记录工程机械工时"), QStringLiteral("本次工作时长（小时）"),
                QStringLiteral("当前累计工时（可选）")};
    return {QStringLiteral("设备运行时长"), QStringLiteral("总运行时长"), QStringLiteral("本月运行"),
            QStringLiteral("今日运行"), QStringLiteral("记录设备运行时长"), QStringLiteral("本次运行时长（小时）"),
            QStringLiteral("当前总运行时长（可选）")};
}

std::optional<OperatingHoursInput> readOperatingHours(const QString &hoursText, const QString &readingText)
{
    // Text that is not a number counts as empty; parseUserNumber refuses non-finite values.
    const std::optional<double> hours = parseUserNumber(hoursText.trimmed());
    const std::optional<double> reading =
        readingText.trimmed().isEmpty() ? std::nullopt : parseUserNumber(readingText.trimmed());
    if (!hours && !reading) return std::nullopt;
    // A negative duration or reading is never sent, whatever the other field holds.
    if ((hours && (*hours < 0 || !std::isfinite(*hours))) || (reading && (*reading < 0 || !std::isfinite(*reading))))
        return std::nullopt;
    return OperatingHoursInput{hours.value_or(0), reading};
}

QString movementTitle(const BusinessLocationHistory &movement)
{
    if (!movement.fromLocationName) return QStringLiteral("建立地点：") + movement.toLocationName;
    return *movement.fromLocationName + QStringLiteral(" → ") + movement.toLocationName;
}

QString movementLabel(const QString &movementType)
{
    if (movementType == QLatin1String("INITIAL")) return QStringLiteral("档案建立");
    if (movementType == QLatin1String("MOVE")) return QStringLiteral("地点调整");
    return QStringLiteral("业务流转");
}

QString relatedArchiveKind(const EquipmentProcurementMaterial &material, std::optional<qint64> catalogMaterialId)
{
    if (catalogMaterialId && material.materialId == *catalogMaterialId) return QStringLiteral("本档案（采购这台设备/备件）");
    return archiveTypeWord(material.archiveType);
}

QString relatedArchiveText(const EquipmentProcurementMaterial &m, std::optional<qint64> catalogMaterialId)
{
    const bool own = catalogMaterialId && m.materialId == *catalogMaterialId;
    QString out = relatedArchiveKind(m, catalogMaterialId) + QStringLiteral(" · ") + m.specification.value_or(m.materialCode);
    if (m.archiveApprovalStatus == QLatin1String("PENDING")) out += QStringLiteral(" · 档案审核中");
    if (m.latestReplacedAt) {
        out += QStringLiteral(" · 最近更换 ") + archiveDateTimeText(*m.latestReplacedAt) + QStringLiteral("（累计 ") +
               QString::number(m.replacementCount) + QStringLiteral(" 次）");
    } else if (m.relatedAt && !own) {
        out += QStringLiteral(" · 关联 ") + archiveDateTimeText(*m.relatedAt);
    }
    out += QStringLiteral("\n最近采购：");
    if (!m.latestPrice)
        out += QStringLiteral("暂无");
    else
        out += QStringLiteral("¥") + archiveNumberText(*m.latestPrice) + QStringLiteral(" · ") +
               m.latestSupplier.value_or(QStringLiteral("供应商未记录"));
    return out;
}

QString operatingHoursNote(const EquipmentOperatingMetrics &metrics)
{
    if (!metrics.lastRecordedAt)
        return QStringLiteral("尚未记录工时，可由有权限人员补录，后续也可接入生产表单自动汇总。");
    return QStringLiteral("最近记录：") + archiveDateTimeText(*metrics.lastRecordedAt) + QStringLiteral(" · 数据按明细自动汇总");
}

} // namespace tavik
