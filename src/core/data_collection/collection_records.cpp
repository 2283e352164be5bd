/*
 * Turns the backend's JSON for collection forms and submissions into read-only records, checking
 * it while copying. Each fromJson insists on an object, fills a local record through the fieldops
 * readers and returns it once the last reader has passed. A form reads its fields and a page its
 * submissions through readList, so one bad element raises through the callers and no partial
 * record comes out.
 */
#include "core/data_collection/collection_records.h"

#include "core/field_operations/field_operations_reading.h"

namespace tavik {

using namespace fieldops;

CollectionFieldView CollectionFieldView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    CollectionFieldView r;
    r.m_key = requiredText(o, "key");
    r.m_label = requiredText(o, "label");
    r.m_type = requiredText(o, "type");
    r.m_required = boolOr(o, "required", false);
    r.m_options = textList(o, "options");
    // From here on the results are dropped and the reads serve as checks: an "id" of the wrong
    // type fails the field, an absent one passes.
    readInt(o, "id");
    readInt(o, "sortOrder");
    for (const char *key : {"workerDashboardVisible", "leaderCenterVisible", "statisticEnabled", "keyMetric",
                            "anomalyEnabled"})
        optionalBool(o, key);
    for (const char *key : {"metricCode", "unitCode", "aggregationType"}) optionalText(o, key);
    return r;
}

CollectionFormView CollectionFormView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    CollectionFormView r;
    r.m_id = readInt(o, "id");
    r.m_siteId = readInt(o, "siteId");
    r.m_siteName = textOr(o, "siteName", r.m_siteName);
    r.m_name = requiredText(o, "name");
    r.m_description = optionalText(o, "description");
    // None is kept apart from a sent 0 here, unlike siteId, where absent and null both become 0.
    r.m_defaultProductionScopeId = readNullableInt(o, "defaultProductionScopeId");
    r.m_version = readInt(o, "version");
    r.m_submissionCount = readInt(o, "submissionCount");
    r.m_fields = readList<CollectionFieldView>(o, "fields");
    requiredText(o, "domain");
    optionalText(o, "defaultProductionScopeName");
    optionalText(o, "scheduleFrequency");
    optionalBool(o, "active");
    optionalText(o, "createdByName");
    requiredDate(o, "updatedAt");
    return r;
}

CollectionSubmissionView CollectionSubmissionView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    CollectionSubmissionView r;
    r.m_id = readInt(o, "id");
    r.m_siteId = readInt(o, "siteId");
    r.m_siteName = textOr(o, "siteName", r.m_siteName);
    r.m_formId = readInt(o, "formId");
    r.m_formName = requiredText(o, "formName");
    r.m_domain = requiredText(o, "domain");
    r.m_submittedByName = textOr(o, "submittedByName", r.m_submittedByName);
    // Absent or null "values" leaves the list empty; any other non-object fails the submission.
    // The entries themselves are stored unchecked, whatever their JSON type.
    if (const Json *values = jsonread::member(o, "values")) {
        for (const auto &[key, value] : jsonread::object(*values, "values").items())
            r.m_values.append({toQString(key), value});
    }
    r.m_collectedAt = requiredDate(o, "collectedAt");
    r.m_status = requiredText(o, "status");
    readInt(o, "submittedBy");
    readNullableInt(o, "productionScopeId");
    optionalText(o, "productionScopeName");
    optionalText(o, "shift");
    // "businessDate" is informative only and never fails the record.
    return r;
}

const Json *CollectionSubmissionView::value(const QString &key) const
{
    // The first match wins. A key sent with null gives a pointer to a null Json, so nullptr means
    // that the key is missing. The pointer leads into m_values and must not outlive this record.
    for (const auto &entry : m_values)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

CollectionSubmissionPageView CollectionSubmissionPageView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    CollectionSubmissionPageView r;
    r.m_items = readList<CollectionSubmissionView>(o, "items");
    r.m_hasMore = boolOr(o, "hasMore", false);
    readInt(o, "offset");
    readInt(o, "limit");
    return r;
}

} // namespace tavik
