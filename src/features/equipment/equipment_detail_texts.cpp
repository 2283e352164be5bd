/*
 * Words the lines shown about operating hours, location moves and related purchase archives, and
 * turns two typed hour fields into numbers or a sentence to show. Each function works from its
 * arguments and keeps nothing between calls. The related-archive text takes its kind word from
 * relatedArchiveKind, so both mark the own archive by the same id match.
 */
#include "features/equipment/equipment_detail_texts.h"

#include "core/text/user_amount.h"
#include "widgets/archive_labels.h"
#include "widgets/archive_text.h"
#include "l10n/template_text.h"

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

OperatingHoursReading readOperatingHours(const QString &hoursText, const QString &readingText)
{
    const QString unclear = QStringLiteral("请正确填写本次时长或累计工时");
    // Both fields: not below 0; text that is no number has the form's own sentence.
    AmountRule rule;
    rule.minimum = 0;
    rule.notNumber = unclear;
    rule.outOfRange = unclear;
    std::optional<double> values[2];
    const QString texts[2] = {hoursText, readingText};
    // The hours are read first and the first problem ends the loop, so with both fields refused
    // the hours' problem is reported; i == 1 marks the reading.
    for (int i = 0; i < 2; ++i) {
        // Whatever is typed counts: a field that the rule refuses is never sent as 0.
        const AmountReading amount = readAmount(texts[i], rule);
        if (!amount.problem.isEmpty()) return {std::nullopt, amount.problem, i == 1};
        values[i] = amount.value;
    }
    // Two empty fields each pass the rule alone, so the pair has to be refused here.
    if (!values[0] && !values[1]) return {std::nullopt, unclear, false};
    // Empty hours become 0 while an empty reading stays null: "" and "120" give 0 and 120, "8" and
    // "" give 8 and none.
    return {OperatingHoursInput{values[0].value_or(0), values[1]}, QString(), false};
}

QString movementTitle(const BusinessLocationHistory &movement)
{
    // A movement without a starting place is worded as setting up the destination.
    if (!movement.fromLocationName) return TemplateText::fill(QStringLiteral("建立地点：%1"), movement.toLocationName);
    return *movement.fromLocationName + QStringLiteral(" → ") + movement.toLocationName;
}

QString movementLabel(const QString &movementType)
{
    if (movementType == QLatin1String("INITIAL")) return QStringLiteral("档案建立");
    if (movementType == QLatin1String("MOVE")) return QStringLiteral("地点调整");
    // Every other type, an unknown one included, gets this general wording.
    return QStringLiteral("业务流转");
}

QString relatedArchiveKind(const EquipmentProcurementMaterial &material, std::optional<qint64> catalogMaterialId)
{
    // The id match goes before the type word; without a catalogue id no material counts as the own
    // one.
    if (catalogMaterialId && material.materialId == *catalogMaterialId) return QStringLiteral("本档案（采购这台设备/备件）");
    return archiveTypeWord(material.archiveType);
}

QString relatedArchiveText(const EquipmentProcurementMaterial &m, std::optional<qint64> catalogMaterialId)
{
    const bool own = catalogMaterialId && m.materialId == *catalogMaterialId;
    // Each part is a template around the text before it: the words read in the display
    // language, the record's values stay as given.
    QString out = TemplateText::fill(QStringLiteral("%1 · %2"), TemplateText::ui(relatedArchiveKind(m, catalogMaterialId)),
                                     m.specification.value_or(m.materialCode));
    if (m.archiveApprovalStatus == QLatin1String("PENDING")) out = TemplateText::fill(QStringLiteral("%1 · 档案审核中"), out);
    // A replacement date wins over the relation date, and the own archive shows no relation date.
    if (m.latestReplacedAt) {
        out = TemplateText::fill(QStringLiteral("%1 · 最近更换 %2（累计 %3 次）"), out, archiveDateTimeText(*m.latestReplacedAt),
                                 m.replacementCount);
    } else if (m.relatedAt && !own) {
        out = TemplateText::fill(QStringLiteral("%1 · 关联 %2"), out, archiveDateTimeText(*m.relatedAt));
    }
    // The price decides the second line: without one, a known supplier is left out too.
    if (!m.latestPrice) return TemplateText::fill(QStringLiteral("%1\n最近采购：暂无"), out);
    if (!m.latestSupplier)
        return TemplateText::fill(QStringLiteral("%1\n最近采购：¥%2 · 供应商未记录"), out, archiveNumberText(*m.latestPrice));
    return TemplateText::fill(QStringLiteral("%1\n最近采购：¥%2 · %3"), out, archiveNumberText(*m.latestPrice), *m.latestSupplier);
}

QString operatingHoursNote(const EquipmentOperatingMetrics &metrics)
{
    if (!metrics.lastRecordedAt)
        return QStringLiteral("尚未记录工时，可由有权限人员补录，后续也可接入生产表单自动汇总。");
    return TemplateText::fill(QStringLiteral("最近记录：%1 · 数据按明细自动汇总"), archiveDateTimeText(*metrics.lastRecordedAt));
}

} // namespace tavik
