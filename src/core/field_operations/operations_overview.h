/*
 * Declares the overview object that gathers records of collection, fleet, workforce and support
 * into one reply. FieldOperationsOverview::fromJson fills it in one go, calling
 * OperationsDashboard::fromJson for the counters and the record types of the included headers for
 * the lists. After that it is a snapshot: no setter changes it and no getter fetches anything, so
 * fresh data means parsing a new reply. The getters for the dashboard and the lists return
 * references that must not outlive the object.
 */
#pragma once

#include "core/json/json.h"
#include "core/data_collection/collection_records.h"
#include "core/fleet/fleet_records.h"
#include "core/safety/support_records.h"
#include "core/workforce/workforce_records.h"

#include <QList>

namespace tavik {

// The counters of the field-operations overview.
class OperationsDashboard {
public:
    // Returns a dashboard even from an empty object, with the counters at 0; a non-object or a
    // counter of the wrong type raises.
    static OperationsDashboard fromJson(const Json &json);

    qint64 pendingDriverTasks() const { return m_pendingDriverTasks; }
    qint64 activeDriverTasks() const { return m_activeDriverTasks; }
    qint64 activeLogisticsOrders() const { return m_activeLogisticsOrders; }
    qint64 pendingHrRequests() const { return m_pendingHrRequests; }
    qint64 tonightMealOrders() const { return m_tonightMealOrders; }
    qint64 pendingComplaints() const { return m_pendingComplaints; }

private:
    // The counters are copied from the reply and never computed from the lists beside them, so the
    // two may disagree.
    qint64 m_pendingDriverTasks = 0;
    qint64 m_activeDriverTasks = 0;
    qint64 m_activeLogisticsOrders = 0;
    qint64 m_pendingHrRequests = 0;
    qint64 m_tonightMealOrders = 0;
    qint64 m_pendingComplaints = 0;
};

// The one reply the collection, fleet, logistics, HR and support screens take their lists from.
// A defect in any element fails the whole overview.
class FieldOperationsOverview {
public:
    // Needs "dashboard" to be an object; an absent or null list is empty. A new list needs its
    // member, its getter and a readList line in this function, or it stays empty.
    static FieldOperationsOverview fromJson(const Json &json);

    const OperationsDashboard &dashboard() const { return m_dashboard; }
    const QList<CollectionFormView> &plantForms() const { return m_plantForms; }
    const QList<CollectionFormView> &mineForms() const { return m_mineForms; }
    // An empty list looks the same whether the backend sent none or left the key out.
    const QList<CollectionSubmissionView> &recentSubmissions() const { return m_recentSubmissions; }
    const QList<OperationLocation> &locations() const { return m_locations; }
    const QList<VehicleCategoryView> &vehicleCategories() const { return m_vehicleCategories; }
    const QList<FleetPartnerView> &fleetPartners() const { return m_fleetPartners; }
    const QList<FleetVehicleView> &vehicles() const { return m_vehicles; }
    const QList<DriverTaskView> &driverTasks() const { return m_driverTasks; }
    const QList<BulkLogisticsView> &logisticsOrders() const { return m_logisticsOrders; }
    const QList<HrRequestView> &hrRequests() const { return m_hrRequests; }
    const QList<AttendanceView> &attendance() const { return m_attendance; }
    const QList<PayrollView> &payroll() const { return m_payroll; }
    const QList<MealPlanView> &mealPlans() const { return m_mealPlans; }
    const QList<MealOrderView> &mealOrders() const { return m_mealOrders; }
    const QList<ComplaintView> &complaints() const { return m_complaints; }

private:
    OperationsDashboard m_dashboard;
    QList<CollectionFormView> m_plantForms;
    QList<CollectionFormView> m_mineForms;
    // Holds whole submissions, with their values, rather than ids to be looked up.
    QList<CollectionSubmissionView> m_recentSubmissions;
    QList<OperationLocation> m_locations;
    QList<VehicleCategoryView> m_vehicleCategories;
    QList<FleetPartnerView> m_fleetPartners;
    QList<FleetVehicleView> m_vehicles;
    QList<DriverTaskView> m_driverTasks;
    QList<BulkLogisticsView> m_logisticsOrders;
    QList<HrRequestView> m_hrRequests;
    QList<AttendanceView> m_attendance;
    QList<PayrollView> m_payroll;
    QList<MealPlanView> m_mealPlans;
    QList<MealOrderView> m_mealOrders;
    QList<ComplaintView> m_complaints;
};

} // namespace tavik
