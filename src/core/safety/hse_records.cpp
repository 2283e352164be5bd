/*
 * Builds the blast notice records from JSON with the lenient readers of safetyread. An overview
 * reads its notices, and each notice reads its closed locations and its action log, by handing the
 * record type to readList, which calls that type's fromJson for every object element. A missing or
 * malformed field costs only that field, which takes its default, so one bad value does not hide
 * the other notices.
 */
#include "core/safety/hse_records.h"

#include "core/safety/safety_reading.h"

namespace tavik {

using namespace safetyread;

HseCapabilitiesModel HseCapabilitiesModel::fromJson(const Json &json)
{
    HseCapabilitiesModel r;
    // A permission is granted only by a JSON true; a missing key, 1 or "true" leaves it denied.
    r.m_canCreate = flag(json, "canCreate");
    r.m_canSiteConfirm = flag(json, "canSiteConfirm");
    r.m_canPublish = flag(json, "canPublish");
    r.m_canLift = flag(json, "canLift");
    r.m_canCancel = flag(json, "canCancel");
    r.m_canAcknowledge = flag(json, "canAcknowledge");
    return r;
}

RestrictedLocationModel RestrictedLocationModel::fromJson(const Json &json)
{
    RestrictedLocationModel r;
    r.m_locationName = readText(json, "locationName");
    r.m_includeDescendants = flag(json, "includeDescendants");
    return r;
}

NoticeActionModel NoticeActionModel::fromJson(const Json &json)
{
    NoticeActionModel r;
    r.m_actionType = readText(json, "actionType");
    r.m_actorName = readText(json, "actorName");
    r.m_note = readNullableText(json, "note");
    r.m_clientActionAt = readDate(json, "clientActionAt");
    return r;
}

BlastNoticeModel BlastNoticeModel::fromJson(const Json &json)
{
    BlastNoticeModel r;
    r.m_id = readInt(json, "id");
    r.m_siteName = readText(json, "siteName");
    r.m_noticeNo = readText(json, "noticeNo");
    r.m_title = readText(json, "title");
    r.m_description = readNullableText(json, "description");
    // The three times are read independently and their order is not checked; each may be none
    // while the others are set.
    r.m_plannedBlastAt = readDate(json, "plannedBlastAt");
    r.m_warningStartAt = readDate(json, "warningStartAt");
    r.m_warningEndAt = readDate(json, "warningEndAt");
    r.m_status = readText(json, "status");
    r.m_localConfirmedByName = readNullableText(json, "localConfirmedByName");
    r.m_publishedByName = readNullableText(json, "publishedByName");
    r.m_restrictedLocations = readList<RestrictedLocationModel>(json, "restrictedLocations");
    r.m_recipientCount = readInt(json, "recipientCount");
    r.m_acknowledgedCount = readInt(json, "acknowledgedCount");
    r.m_acknowledgedByMe = flag(json, "acknowledgedByMe");
    r.m_actions = readList<NoticeActionModel>(json, "actions");
    return r;
}

bool BlastNoticeModel::finished() const
{
    // The comparison is exact, so an empty or unknown status counts as not finished.
    return m_status == QLatin1String("LIFTED") || m_status == QLatin1String("CANCELLED");
}

HseOverviewModel HseOverviewModel::fromJson(const Json &json)
{
    HseOverviewModel r;
    r.m_notices = readList<BlastNoticeModel>(json, "notices");
    // readMap turns a missing or malformed value into an empty object, which leaves every
    // capability false.
    r.m_capabilities = HseCapabilitiesModel::fromJson(readMap(json, "capabilities"));
    // Both counters are the numbers sent, not counts made from the notices read above.
    r.m_activeRestrictionCount = readInt(json, "activeRestrictionCount");
    r.m_pendingConfirmationCount = readInt(json, "pendingConfirmationCount");
    return r;
}

ActiveRestrictionModel ActiveRestrictionModel::fromJson(const Json &json)
{
    ActiveRestrictionModel r;
    // An unreadable end does not drop the restriction: the record is still built, with its
    // locations.
    r.m_warningEndAt = readDate(json, "warningEndAt");
    r.m_restrictedLocations = readList<RestrictedLocationModel>(json, "restrictedLocations");
    return r;
}

} // namespace tavik
