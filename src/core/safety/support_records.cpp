/*
 * Turns backend JSON into read-only meal plan, meal order and complaint records, and sorts
 * complaint statuses into three stages. Each fromJson first passes its input through expectObject,
 * then fills a default record key by key, with nullable or optional readers for the fields that
 * may be none. stageOf is the one place here that interprets a status.
 */
#include "core/safety/support_records.h"

#include "core/field_operations/field_operations_reading.h"

namespace tavik {

using namespace fieldops;

MealPlanView MealPlanView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    MealPlanView r;
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_siteName = optionalText(o, "siteName");
    r.m_date = requiredDate(o, "date");
    r.m_shift = requiredText(o, "shift");
    r.m_menu = requiredText(o, "menu");
    r.m_publishedByName = requiredText(o, "publishedByName");
    // Both results are dropped, as the view has no field for them; the calls matter only for how
    // the readers treat a missing or malformed value.
    readInt(o, "id");
    requiredDate(o, "updatedAt");
    return r;
}

MealOrderView MealOrderView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    MealOrderView r;
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_siteName = optionalText(o, "siteName");
    r.m_userName = requiredText(o, "userName");
    r.m_date = requiredDate(o, "date");
    r.m_quantity = readInt(o, "quantity");
    r.m_remark = optionalText(o, "remark");
    readInt(o, "id");
    readInt(o, "userId");
    requiredText(o, "status");
    requiredDate(o, "createdAt");
    return r;
}

ComplaintView::Stage ComplaintView::stageOf(const QString &status)
{
    if (status == QLatin1String("PENDING")) return Stage::ToHandle;
    if (status == QLatin1String("RESOLVED")) return Stage::Handled;
    // Catches any other text: "ACCEPTED", and even "pending" in lower case, counts as in progress.
    return Stage::InProgress;
}

ComplaintView ComplaintView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    ComplaintView r;
    r.m_id = readInt(o, "id");
    r.m_siteId = readNullableInt(o, "siteId");
    r.m_siteName = optionalText(o, "siteName");
    r.m_complaintNo = requiredText(o, "complaintNo");
    r.m_complainantName = requiredText(o, "complainantName");
    r.m_category = requiredText(o, "category");
    r.m_content = requiredText(o, "content");
    r.m_status = requiredText(o, "status");
    r.m_response = optionalText(o, "response");
    r.m_createdAt = requiredDate(o, "createdAt");
    readInt(o, "complainantId");
    optionalText(o, "handlerName");
    readDate(o, "handledAt");
    return r;
}

} // namespace tavik
