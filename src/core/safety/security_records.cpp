/*
 * Builds the alarm and patrol records from backend JSON. Each fromJson starts from a default
 * object, fills its private fields key by key through the reader functions and returns it by
 * value. The overview reads its arrays with readList, which is given the element type, and an
 * alarm does the same for its responders and actions, so one call turns a whole reply into a tree
 * of records. Nothing is kept between calls.
 */
#include "core/safety/security_records.h"

#include "core/safety/safety_reading.h"

namespace tavik {

using namespace safetyread;

SecurityCapabilitiesModel SecurityCapabilitiesModel::fromJson(const Json &json)
{
    SecurityCapabilitiesModel r;
    // Each right has its own key and none is derived from another: an account may have
    // canBroadcastCompany without canBroadcastArea.
    r.m_canRaiseAlarm = flag(json, "canRaiseAlarm");
    r.m_canAcceptAlarm = flag(json, "canAcceptAlarm");
    r.m_canBroadcastArea = flag(json, "canBroadcastArea");
    r.m_canBroadcastCompany = flag(json, "canBroadcastCompany");
    r.m_canResolveAlarm = flag(json, "canResolveAlarm");
    r.m_canConfigurePatrol = flag(json, "canConfigurePatrol");
    r.m_canScanPatrol = flag(json, "canScanPatrol");
    return r;
}

AlarmActionModel AlarmActionModel::fromJson(const Json &json)
{
    AlarmActionModel r;
    r.m_actionType = readText(json, "actionType");
    r.m_actorName = readText(json, "actorName");
    // The note goes into an optional, so callers must handle none; the two texts above are plain
    // strings without that state.
    r.m_note = readNullableText(json, "note");
    r.m_clientActionAt = readDate(json, "clientActionAt");
    return r;
}

AlarmResponderModel AlarmResponderModel::fromJson(const Json &json)
{
    AlarmResponderModel r;
    r.m_userName = readText(json, "userName");
    r.m_phoneNumber = readNullableText(json, "phoneNumber");
    r.m_roleName = readNullableText(json, "roleName");
    r.m_acceptedAt = readDate(json, "acceptedAt");
    return r;
}

SecurityAlarmModel SecurityAlarmModel::fromJson(const Json &json)
{
    SecurityAlarmModel r;
    r.m_id = readInt(json, "id");
    r.m_siteName = readText(json, "siteName");
    r.m_locationName = readNullableText(json, "locationName");
    r.m_alarmNo = readText(json, "alarmNo");
    r.m_severity = readText(json, "severity");
    r.m_title = readText(json, "title");
    r.m_description = readNullableText(json, "description");
    r.m_needsPolice = flag(json, "needsPolice");
    r.m_injuryReported = flag(json, "injuryReported");
    r.m_raisedByName = readText(json, "raisedByName");
    r.m_raisedByPhone = readNullableText(json, "raisedByPhone");
    r.m_occurredAt = readDate(json, "occurredAt");
    r.m_status = readText(json, "status");
    r.m_responders = readList<AlarmResponderModel>(json, "responders");
    r.m_actions = readList<AlarmActionModel>(json, "actions");
    return r;
}

// An exact, case-sensitive test against two codes. "FALSE_REPORT" gives true; "resolved", an empty
// status or a code added later gives false, so an unknown status counts as unfinished.
bool SecurityAlarmModel::finished() const
{
    return m_status == QLatin1String("RESOLVED") || m_status == QLatin1String("FALSE_REPORT");
}

PatrolCheckpointModel PatrolCheckpointModel::fromJson(const Json &json)
{
    PatrolCheckpointModel r;
    r.m_siteName = readText(json, "siteName");
    // A plain string here, whereas an alarm's locationName may be none.
    r.m_locationName = readText(json, "locationName");
    r.m_checkpointCode = readText(json, "checkpointCode");
    r.m_checkpointName = readText(json, "checkpointName");
    r.m_qrToken = readText(json, "qrToken");
    r.m_lastScannedAt = readDate(json, "lastScannedAt");
    r.m_lastScannerName = readNullableText(json, "lastScannerName");
    return r;
}

PatrolScanModel PatrolScanModel::fromJson(const Json &json)
{
    PatrolScanModel r;
    r.m_checkpointName = readText(json, "checkpointName");
    r.m_userName = readText(json, "userName");
    r.m_clientScannedAt = readDate(json, "clientScannedAt");
    r.m_resultStatus = readText(json, "resultStatus");
    r.m_offlineSource = flag(json, "offlineSource");
    return r;
}

SecurityOverviewModel SecurityOverviewModel::fromJson(const Json &json)
{
    SecurityOverviewModel r;
    r.m_alarms = readList<SecurityAlarmModel>(json, "alarms");
    r.m_checkpoints = readList<PatrolCheckpointModel>(json, "checkpoints");
    r.m_recentScans = readList<PatrolScanModel>(json, "recentScans");
    r.m_capabilities = SecurityCapabilitiesModel::fromJson(readMap(json, "capabilities"));
    // Both counters are taken as sent, not computed from the lists above, so activeAlarmCount can
    // be 5 while alarms holds 3 entries.
    r.m_activeAlarmCount = readInt(json, "activeAlarmCount");
    r.m_todayPatrolCount = readInt(json, "todayPatrolCount");
    return r;
}

} // namespace tavik
