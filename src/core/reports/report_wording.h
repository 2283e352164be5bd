#pragma once

#include <QString>
#include <QtGlobal>

// The wording shared by the report center and the report detail page.
namespace tavik::reportwording {

// "待复核", "待审批", "已审批锁定", "已退回", or "草稿" for a draft and any unknown code.
QString statusName(const QString &status);
// The colour of a status, opaque ARGB.
quint32 statusColor(const QString &status);
// "生产班报", "生产周报", "生产月报", or "生产日报" for a day and any other code.
QString periodName(const QString &period);
// "选厂", "矿山", "其他区域", or "全部业务" for every other code.
QString domainName(const QString &domain);
// An ISO-8601 time as local "MM-dd HH:mm"; a text that does not read is returned as it is.
QString timeText(const QString &iso);

} // namespace tavik::reportwording
