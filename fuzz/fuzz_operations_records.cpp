// Feeds arbitrary bytes through the JSON parser into every field-operations and safety reader.
// Strict readers may only fail with JsonParseError; the safety readers must never fail.
#include "core/json/json.h"
#include "core/fleet/driver_workspace.h"
#include "core/safety/hse_records.h"
#include "core/field_operations/operations_overview.h"
#include "core/safety/safety_reading.h"
#include "core/safety/security_records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace tavik;

namespace {

// The record read is thrown away: only the way fromJson ends matters. A JsonParseError is an
// accepted refusal and stops here, while an exception of another type passes through to the fuzzer
// and counts as a crash.
template <typename Record>
void strict(const Json &value)
{
    try {
        (void)Record::fromJson(value);
    } catch (const JsonParseError &) {
    }
}

// Each call has its own try inside strict, so a value that one record refuses still reaches the
// readers after it. A reader that may throw JsonParseError belongs here, since safetyReaders would
// turn that into a crash.
void strictReaders(const Json &v)
{
    strict<FieldOperationsOverview>(v);
    strict<OperationsDashboard>(v);
    strict<CollectionFormView>(v);
    strict<CollectionFieldView>(v);
    strict<CollectionSubmissionView>(v);
    strict<CollectionSubmissionPageView>(v);
    strict<OperationLocation>(v);
    strict<VehicleCategoryView>(v);
    strict<FleetPartnerView>(v);
    strict<FleetVehicleView>(v);
    strict<DriverTaskView>(v);
    strict<BulkLogisticsView>(v);
    strict<PersonnelIdentityView>(v);
    strict<AttendanceView>(v);
    strict<HrRequestView>(v);
    strict<PayrollView>(v);
    strict<TeamPersonnelView>(v);
    strict<ManagedTeamView>(v);
    strict<TeamMemberView>(v);
    strict<PersonnelHistoryView>(v);
    strict<MealPlanView>(v);
    strict<MealOrderView>(v);
    strict<ComplaintView>(v);
    strict<DriverWorkspaceView>(v);
    strict<DriverWorkSessionView>(v);
    strict<DriverLoadEventView>(v);
    strict<DriverHaulEventView>(v);
    strict<DriverHaulVerificationView>(v);
}

// No try: any exception from a safety reader is a crash.
void safetyReaders(const Json &v)
{
    (void)HseOverviewModel::fromJson(v);
    (void)HseCapabilitiesModel::fromJson(v);
    (void)BlastNoticeModel::fromJson(v).finished();
    (void)NoticeActionModel::fromJson(v);
    (void)RestrictedLocationModel::fromJson(v);
    (void)ActiveRestrictionModel::fromJson(v);
    (void)safetyread::readList<ActiveRestrictionModel>(v);
    (void)SecurityOverviewModel::fromJson(v);
    (void)SecurityCapabilitiesModel::fromJson(v);
    (void)SecurityAlarmModel::fromJson(v).finished();
    (void)AlarmActionModel::fromJson(v);
    (void)AlarmResponderModel::fromJson(v);
    (void)PatrolCheckpointModel::fromJson(v);
    (void)PatrolScanModel::fromJson(v);
}

void allReaders(const Json &v)
{
    strictReaders(v);
    safetyReaders(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json root;
    // Only the parsing is covered: a JsonParseError that leaves a safety reader further down must
    // not pass for malformed input.
    try {
        // The bytes have no terminating NUL, so the view takes its length from size.
        root = parseJson(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const JsonParseError &) {
        return 0;
    }
    // The root is read whatever its type, so the readers also meet null, numbers, strings and
    // arrays.
    allReaders(root);
    // Nested values too, so inner records are reached without wrapping them in the right key.
    if (root.is_object() || root.is_array()) {
        for (const Json &child : root) {
            // This goes one level down only: for {"a":{"b":{}}} the readers get the root and the
            // value of "a", not that of "b".
            if (child.is_object()) allReaders(child);
        }
    }
    return 0;
}
