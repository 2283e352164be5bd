/*
 * Reads maintenance orders and automation rules from JSON. An order nests its progress posts, and
 * each post nests its comments, so one call to MaintenanceOrderSummary::fromJson builds all three
 * levels from the inside out. Rules stand apart from that tree and point to an order only by id.
 * Required and optional keys use different readers, and keys without a struct member are checked
 * or read and then dropped.
 */
#include "core/api/records/maintenance_records.h"

#include "core/api/records/record_reading.h"

namespace tavik {

using namespace recordread;

MaintenanceCommentSummary MaintenanceCommentSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "MaintenanceCommentSummary");
    MaintenanceCommentSummary r;
    r.authorName = optText(o, "authorName");
    r.content = reqText(o, "content");
    // The comment keeps neither its id nor its time, so two comments with the same author name and
    // content compare equal, and the order of the list is all that tells them apart.
    checkRequired(o, "id", jsonread::integer);
    checkRequired(o, "authorId", jsonread::integer);
    checkRequired(o, "createdAt", jsonread::dateTime);
    return r;
}

MaintenanceUpdateSummary MaintenanceUpdateSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "MaintenanceUpdateSummary");
    MaintenanceUpdateSummary r;
    r.id = reqInteger(o, "id");
    r.authorName = optText(o, "authorName");
    r.content = reqText(o, "content");
    r.imageUrls = textFormsOr(o, "imageUrls");
    // The like count and the current user's own like are two separate required values; nothing
    // here derives one from the other.
    r.likeCount = reqInteger(o, "likeCount");
    r.likedByCurrentUser = reqBoolean(o, "likedByCurrentUser");
    r.comments = recordList<MaintenanceCommentSummary>(o, "comments");
    r.createdAt = reqDateTime(o, "createdAt");
    checkRequired(o, "authorId", jsonread::integer);
    return r;
}

MaintenanceOrderSummary MaintenanceOrderSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "MaintenanceOrderSummary");
    MaintenanceOrderSummary r;
    r.id = reqInteger(o, "id");
    r.orderNo = reqText(o, "orderNo");
    r.siteId = optInteger(o, "siteId");
    r.equipmentId = optInteger(o, "equipmentId");
    r.publisherId = reqInteger(o, "publisherId");
    r.publisherName = optText(o, "publisherName");
    r.title = reqText(o, "title");
    r.description = reqText(o, "description");
    r.issueImageUrls = textFormsOr(o, "issueImageUrls");
    r.priority = reqText(o, "priority");
    r.assignmentMode = reqText(o, "assignmentMode");
    r.status = reqText(o, "status");
    r.equipmentName = optText(o, "equipmentName");
    r.equipmentCode = optText(o, "equipmentCode");
    r.assigneeId = optInteger(o, "assigneeId");
    r.assigneeName = optText(o, "assigneeName");
    r.withdrawnByName = optText(o, "withdrawnByName");
    r.withdrawalReason = optText(o, "withdrawalReason");
    // Each element runs through MaintenanceUpdateSummary::fromJson, which in turn reads the
    // comments of that post.
    r.updates = recordList<MaintenanceUpdateSummary>(o, "updates");
    r.occurrenceLocationId = optInteger(o, "occurrenceLocationId");
    r.occurrenceLocationPath = optText(o, "occurrenceLocationPath");
    checkOptional(o, "siteName", jsonread::text);
    // Of a withdrawal, the record keeps just the name and the reason. The user id here and the
    // time below are examined without being stored.
    checkOptional(o, "withdrawnBy", jsonread::integer);
    (void)optDateTime(o, "withdrawnAt");
    (void)optDateTime(o, "updatedAt");
    // The creation time is required in the payload yet not kept, so orders cannot be sorted by it
    // after reading.
    checkRequired(o, "createdAt", jsonread::dateTime);
    checkOptional(o, "occurrenceLocationName", jsonread::text);
    return r;
}

MaintenanceAutomationRuleSummary MaintenanceAutomationRuleSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "MaintenanceAutomationRuleSummary");
    MaintenanceAutomationRuleSummary r;
    r.id = reqInteger(o, "id");
    r.siteId = optInteger(o, "siteId");
    r.siteName = optText(o, "siteName");
    r.ruleName = reqText(o, "ruleName");
    r.taskType = reqText(o, "taskType");
    r.equipmentId = optInteger(o, "equipmentId");
    r.equipmentCode = optText(o, "equipmentCode");
    r.equipmentName = optText(o, "equipmentName");
    r.description = reqText(o, "description");
    r.priority = reqText(o, "priority");
    r.assignmentMode = reqText(o, "assignmentMode");
    r.assigneeId = optInteger(o, "assigneeId");
    r.assigneeName = optText(o, "assigneeName");
    r.intervalDays = reqInteger(o, "intervalDays");
    r.nextRunAt = reqDateTime(o, "nextRunAt");
    // The last run and its order are optional while the next run is required, so a rule that has
    // not run yet can still be read.
    r.lastRunAt = optDateTime(o, "lastRunAt");
    r.lastOrderId = optInteger(o, "lastOrderId");
    r.active = reqBoolean(o, "active");
    r.createdAt = reqDateTime(o, "createdAt");
    return r;
}

// Changes nothing but the returned copy: the rule it is called on stays as it was and no request
// is sent. The caller must put the copy in place of the old rule for the change to show.
MaintenanceAutomationRuleSummary MaintenanceAutomationRuleSummary::withActive(bool value) const
{
    // Copying the whole object first means that a field added to the struct later is carried over
    // without touching this method.
    MaintenanceAutomationRuleSummary copy = *this;
    copy.active = value;
    return copy;
}

} // namespace tavik
