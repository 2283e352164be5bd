/*
 * Reads the single overview reply into one object: the counters first, then fifteen lists, each
 * built by its own record type's fromJson. Nothing is caught on the way, so the first failure ends
 * the read and the half-filled local object is discarded.
 */
#include "core/field_operations/operations_overview.h"

#include "core/field_operations/field_operations_reading.h"

namespace tavik {

using namespace fieldops;

OperationsDashboard OperationsDashboard::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    OperationsDashboard r;
    // An absent or null counter becomes 0, so a zero may also mean that it was not sent.
    r.m_pendingDriverTasks = readInt(o, "pendingDriverTasks");
    r.m_activeDriverTasks = readInt(o, "activeDriverTasks");
    r.m_activeLogisticsOrders = readInt(o, "activeLogisticsOrders");
    r.m_pendingHrRequests = readInt(o, "pendingHrRequests");
    r.m_tonightMealOrders = readInt(o, "tonightMealOrders");
    r.m_pendingComplaints = readInt(o, "pendingComplaints");
    // These two counters are checked but not kept; text in either still fails the dashboard.
    readInt(o, "activeForms");
    readInt(o, "todaySubmissions");
    return r;
}

FieldOperationsOverview FieldOperationsOverview::fromJson(const Json &json)
{
    const Json &o = expectObject(json);
    FieldOperationsOverview r;
    // Required, unlike the lists: an absent or null dashboard fails the reply, while an empty
    // object passes with the counters at 0.
    r.m_dashboard = requiredObject<OperationsDashboard>(o, "dashboard");
    // Plant and mine forms share one record type and are told apart by their key alone.
    r.m_plantForms = readList<CollectionFormView>(o, "plantForms");
    r.m_mineForms = readList<CollectionFormView>(o, "mineForms");
    r.m_recentSubmissions = readList<CollectionSubmissionView>(o, "recentSubmissions");
    r.m_locations = readList<OperationLocation>(o, "locations");
    r.m_vehicleCategories = readList<VehicleCategoryView>(o, "vehicleCategories");
    r.m_fleetPartners = readList<FleetPartnerView>(o, "fleetPartners");
    r.m_vehicles = readList<FleetVehicleView>(o, "vehicles");
    r.m_driverTasks = readList<DriverTaskView>(o, "driverTasks");
    r.m_logisticsOrders = readList<BulkLogisticsView>(o, "logisticsOrders");
    r.m_hrRequests = readList<HrRequestView>(o, "hrRequests");
    r.m_attendance = readList<AttendanceView>(o, "attendance");
    r.m_payroll = readList<PayrollView>(o, "payroll");
    r.m_mealPlans = readList<MealPlanView>(o, "mealPlans");
    r.m_mealOrders = readList<MealOrderView>(o, "mealOrders");
    r.m_complaints = readList<ComplaintView>(o, "complaints");
    return r;
}

} // namespace tavik
