/*
 * Turns the codes of a procurement request into the Chinese words shown for them, and moments into
 * text. The three label functions each keep their own table as a function-local static, built at
 * the first call, and pass it to lookup(), so they treat an unknown code alike. A caller can
 * therefore tell whether a code was known by comparing the answer with the code.
 */
#include "features/procurement/procurement_labels.h"

#include <QHash>

namespace tavik {

namespace {

QString lookup(const QHash<QString, QString> &table, const QString &code)
{
    // The code doubles as the default value, so a code the table lacks still shows instead of
    // leaving a blank.
    return table.value(code, code);
}

} // namespace

QString procurementStatusLabel(const QString &code)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("DRAFT"), QStringLiteral("草稿")},
        {QStringLiteral("PENDING_APPROVAL"), QStringLiteral("待审批")},
        {QStringLiteral("APPROVED"), QStringLiteral("待采购")},
        {QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("部分通过")},
        {QStringLiteral("REJECTED"), QStringLiteral("已驳回")},
        {QStringLiteral("ACCEPTED"), QStringLiteral("已接单")},
        {QStringLiteral("PURCHASE_INFO_FILLED"), QStringLiteral("采购信息已填写")},
        {QStringLiteral("PURCHASE_COMPLETED"), QStringLiteral("采购完成")},
        {QStringLiteral("IN_TRANSIT"), QStringLiteral("运输中")},
        {QStringLiteral("ARRIVED"), QStringLiteral("已到货")},
        {QStringLiteral("INBOUND_PENDING"), QStringLiteral("待转入库")},
        {QStringLiteral("PURCHASING"), QStringLiteral("采购中")},
        {QStringLiteral("COMPLETED"), QStringLiteral("已完成")},
        {QStringLiteral("CANCELLED"), QStringLiteral("已取消")},
    };
    return lookup(table, code);
}

QString shippingModeLabel(const QString &code)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("SEA"), QStringLiteral("海运")},          {QStringLiteral("AIR"), QStringLiteral("空运")},
        {QStringLiteral("ROAD"), QStringLiteral("公路运输")},     {QStringLiteral("RAIL"), QStringLiteral("铁路运输")},
        {QStringLiteral("COURIER"), QStringLiteral("快递")},      {QStringLiteral("SELF_PICKUP"), QStringLiteral("自提")},
    };
    return lookup(table, code);
}

// A warehouse order has its own words for codes that a request also uses: APPROVED reads 待仓库执行
// here but 待采购 in procurementStatusLabel().
QString warehouseStatusLabel(const QString &code)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("PENDING_APPROVAL"), QStringLiteral("待审批")},
        {QStringLiteral("APPROVED"), QStringLiteral("待仓库执行")},
        {QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("部分通过，待执行")},
        {QStringLiteral("COMPLETED"), QStringLiteral("已完成入库")},
        {QStringLiteral("REJECTED"), QStringLiteral("已驳回")},
    };
    return lookup(table, code);
}

QString dateTime(const QDateTime &moment)
{
    // QDateTime::toString writes the moment in its own time spec, so UTC stays UTC.
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString dateText(const QDateTime &moment)
{
    // An invalid moment gives an empty string.
    return moment.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace tavik
