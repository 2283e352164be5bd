/*
 * Reads the driver work mode's reply: DriverWorkspaceView::fromJson parses four lists, an optional
 * wage and three counters, and hands the list elements to the four record types above it. Those
 * keep a few members and read the rest as checks, so a wrong type in an unkept member still fails
 * the workspace. Event times go through eventTime, which replaces a missing time with the epoch
 * instant.
 */
#include "core/fleet/driver_workspace.h"

#include "core/field_operations/field_operations_reading.h"

namespace tavik {

using namespace fieldops;

namespace {

// Event times: absent or null is the epoch instant; malformed text still fails.
QDateTime eventTime(const Json &o, std::string_view key)
{
    // Malformed text raises inside readDate, before value_or can supply the default. The result
    // doesn't tell a missing time from a real epoch time, so code that shows or sorts times must
    // allow for 1970.
    return readDate(o, key).value_or(QDateTime::fromMSecsSinceEpoch(0));
}

} // namespace

// Keeps the ids, the client event id and the status; from "taskId" on the reads are checks.
DriverWorkSessionView DriverWorkSessionView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    DriverWorkSessionView r;
    r.m_id = readInt(o, "id");
    r.m_driverId = readInt(o, "driverId");
    r.m_clientEventId = requiredText(o, "clientEventId");
    r.m_status = requiredText(o, "status");
    // A session may come without a task: absent or null passes, while "vehicleNo" below must be
    // present.
    readNullableInt(o, "taskId");
    optionalText(o, "taskNo");
    readInt(o, "vehicleId");
    requiredText(o, "vehicleNo");
    optionalText(o, "driverName");
    // Both times may be missing, as with a session that has not ended, but malformed date text
    // fails the session.
    readDate(o, "clientStartedAt");
    readDate(o, "endedAt");
    return r;
}

// The client event id is required yet not kept, so a load event can't be matched by it later.
DriverLoadEventView DriverLoadEventView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    DriverLoadEventView r;
    r.m_visibleCode = requiredText(o, "visibleCode");
    r.m_status = requiredText(o, "status");
    r.m_clientOccurredAt = eventTime(o, "clientOccurredAt");
    readInt(o, "id");
    readInt(o, "taskId");
    optionalText(o, "taskNo");
    readInt(o, "operatorId");
    optionalText(o, "operatorName");
    readInt(o, "excavatorVehicleId");
    requiredText(o, "excavatorVehicleNo");
    readInt(o, "truckVehicleId");
    requiredText(o, "truckVehicleNo");
    requiredText(o, "clientEventId");
    // Null passes, so a load without a matched haul is still accepted.
    readNullableInt(o, "matchedHaulEventId");
    return r;
}

DriverHaulEventView DriverHaulEventView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    DriverHaulEventView r;
    r.m_visibleCode = requiredText(o, "visibleCode");
    // Required, so a haul without a payload fails the whole reply instead of reaching the screen
    // with no code to show.
    r.m_qrPayload = requiredText(o, "qrPayload");
    r.m_status = requiredText(o, "status");
    r.m_clientOccurredAt = eventTime(o, "clientOccurredAt");
    readInt(o, "id");
    readInt(o, "taskId");
    optionalText(o, "taskNo");
    readNullableInt(o, "sessionId");
    readInt(o, "driverId");
    optionalText(o, "driverName");
    readInt(o, "excavatorVehicleId");
    requiredText(o, "excavatorVehicleNo");
    readInt(o, "truckVehicleId");
    requiredText(o, "truckVehicleNo");
    requiredText(o, "clientEventId");
    readNullableInt(o, "loadEventId");
    // Read with readDate, since the value is dropped and needs no epoch default.
    readDate(o, "verifiedAt");
    return r;
}

DriverHaulVerificationView DriverHaulVerificationView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    DriverHaulVerificationView r;
    r.m_visibleCode = requiredText(o, "visibleCode");
    r.m_status = requiredText(o, "status");
    // Stays none when no message was sent, so callers must test it before use.
    r.m_resultMessage = optionalText(o, "resultMessage");
    r.m_clientScannedAt = eventTime(o, "clientScannedAt");
    readInt(o, "id");
    readNullableInt(o, "haulEventId");
    readInt(o, "verifierId");
    optionalText(o, "verifierName");
    requiredText(o, "haulClientEventId");
    requiredText(o, "clientEventId");
    return r;
}

// An object under "wage" goes to PayrollView::fromJson without a catch, so a failure raised there
// ends the whole workspace; wage text or a number is ignored.
DriverWorkspaceView DriverWorkspaceView::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    DriverWorkspaceView r;
    r.m_workSessions = readList<DriverWorkSessionView>(o, "workSessions");
    r.m_loadEvents = readList<DriverLoadEventView>(o, "loadEvents");
    r.m_haulEvents = readList<DriverHaulEventView>(o, "haulEvents");
    r.m_verifications = readList<DriverHaulVerificationView>(o, "verifications");
    // The one lenient member: anything but an object is no wage.
    if (const Json *wage = jsonread::member(o, "wage"); wage && wage->is_object())
        r.m_wage = PayrollView::fromJson(*wage);
    // The counters come from the backend and are not counted from the lists read above.
    r.m_todayValidTrips = readInt(o, "todayValidTrips");
    r.m_todayLoads = readInt(o, "todayLoads");
    r.m_pendingSyncMatches = readInt(o, "pendingSyncMatches");
    return r;
}

} // namespace tavik
