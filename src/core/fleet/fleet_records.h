/*
 * Plain value records for fleet screens and lists, each built from one JSON object by its static
 * fromJson and then read through const getters. There are no setters, so new data comes in as a
 * whole new record. Records point to one another by id and carry display names as their own text,
 * so each can be copied or kept alone. A std::optional field may have no value, while the plain
 * fields start at zero or empty text. Type and status codes stay raw text, and their meaning is
 * worked out elsewhere, as fleet::stageOf does for tasks and orders.
 */
#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace tavik {

// A place that can be the origin or destination of a driver task or logistics order.
class OperationLocation {
public:
    // The name and signature match what jsonread::records<Record> calls for each list element, so
    // changing either stops this type from being read through that overload.
    static OperationLocation fromJson(const Json &json);

    qint64 id() const { return m_id; }
    // No value is different from an id of 0: test the optional before using the number, here and
    // in the other records.
    std::optional<qint64> siteId() const { return m_siteId; }
    // Returned by reference into the record, like the other text getters, so don't keep the
    // reference after the record is gone, for example one taken from a temporary fromJson result.
    const std::optional<QString> &siteName() const { return m_siteName; }
    const QString &type() const { return m_type; }
    const QString &name() const { return m_name; }

private:
    // Starts at 0 so that a default-made record holds a defined value; a 0 here can't be told
    // apart from an id that was set to 0.
    qint64 m_id = 0;
    std::optional<qint64> m_siteId;
    std::optional<QString> m_siteName;
    QString m_type;
    QString m_name;
};

// A vehicle category with its approval state.
class VehicleCategoryView {
public:
    static VehicleCategoryView fromJson(const Json &json);

    qint64 id() const { return m_id; }
    std::optional<qint64> siteId() const { return m_siteId; }
    const std::optional<QString> &siteName() const { return m_siteName; }
    const QString &name() const { return m_name; }
    // Held as the raw code, with no check or enum in this class, so code that compares it must
    // match the exact text.
    const QString &status() const { return m_status; }
    // Kept apart from status: the class doesn't tie the two, so check for a value whatever the
    // status says.
    const std::optional<QString> &requestedByName() const { return m_requestedByName; }

private:
    qint64 m_id = 0;
    std::optional<qint64> m_siteId;
    std::optional<QString> m_siteName;
    QString m_name;
    QString m_status;
    std::optional<QString> m_requestedByName;
};

// An outside owner of vehicles.
class FleetPartnerView {
public:
    static FleetPartnerView fromJson(const Json &json);

    qint64 id() const { return m_id; }
    std::optional<qint64> siteId() const { return m_siteId; }
    const std::optional<QString> &siteName() const { return m_siteName; }
    const QString &name() const { return m_name; }
    // The contact name and the phone number are separate optionals, so a partner may have one
    // without the other and a display must handle each alone.
    const std::optional<QString> &contactName() const { return m_contactName; }
    const std::optional<QString> &phoneNumber() const { return m_phoneNumber; }

private:
    qint64 m_id = 0;
    std::optional<qint64> m_siteId;
    std::optional<QString> m_siteName;
    QString m_name;
    std::optional<QString> m_contactName;
    std::optional<QString> m_phoneNumber;
};

// A vehicle of the fleet.
class FleetVehicleView {
public:
    static FleetVehicleView fromJson(const Json &json);

    qint64 id() const { return m_id; }
    std::optional<qint64> siteId() const { return m_siteId; }
    const std::optional<QString> &siteName() const { return m_siteName; }
    // Raw code that the class doesn't check against partnerId or partnerName, so test those
    // optionals themselves rather than infer them from this text.
    const QString &ownerType() const { return m_ownerType; }
    std::optional<qint64> partnerId() const { return m_partnerId; }
    const std::optional<QString> &partnerName() const { return m_partnerName; }
    const QString &categoryName() const { return m_categoryName; }
    const QString &vehicleNo() const { return m_vehicleNo; }
    const std::optional<QString> &modelName() const { return m_modelName; }
    const QString &status() const { return m_status; }
    // The driver's id and name are two independent optionals; a value in one is no promise of a
    // value in the other.
    std::optional<qint64> currentDriverId() const { return m_currentDriverId; }
    const std::optional<QString> &currentDriverName() const { return m_currentDriverName; }

private:
    qint64 m_id = 0;
    std::optional<qint64> m_siteId;
    std::optional<QString> m_siteName;
    QString m_ownerType;
    std::optional<qint64> m_partnerId;
    std::optional<QString> m_partnerName;
    QString m_categoryName;
    QString m_vehicleNo;
    std::optional<QString> m_modelName;
    QString m_status;
    std::optional<qint64> m_currentDriverId;
    std::optional<QString> m_currentDriverName;
};

// A transport task given to a driver and vehicle.
class DriverTaskView {
public:
    static DriverTaskView fromJson(const Json &json);

    qint64 id() const { return m_id; }
    std::optional<qint64> siteId() const { return m_siteId; }
    const std::optional<QString> &siteName() const { return m_siteName; }
    const QString &taskNo() const { return m_taskNo; }
    // A plain number, unlike driverId: a task can be held with no driver, while a vehicle id of 0
    // is just the starting value.
    qint64 vehicleId() const { return m_vehicleId; }
    const QString &vehicleNo() const { return m_vehicleNo; }
    const QString &categoryName() const { return m_categoryName; }
    const QString &ownerType() const { return m_ownerType; }
    const std::optional<QString> &partnerName() const { return m_partnerName; }
    std::optional<qint64> driverId() const { return m_driverId; }
    const std::optional<QString> &driverName() const { return m_driverName; }
    const QString &originName() const { return m_originName; }
    const QString &destinationName() const { return m_destinationName; }
    const QString &workContent() const { return m_workContent; }
    // Neither trip count is checked against the other. Both start at 0, so a progress figure such
    // as completed / planned must handle 0 planned trips before dividing, and may come out above
    // 100 percent.
    qint64 plannedTrips() const { return m_plannedTrips; }
    qint64 completedTrips() const { return m_completedTrips; }
    // The totals are binary floating point, so round them for display and don't compare them for
    // exact equality.
    double totalQuantity() const { return m_totalQuantity; }
    double totalIncome() const { return m_totalIncome; }
    // Pass this to fleet::stageOf for grouping and to fleet::taskStatusLabel for display:
    // "ASSIGNED" gives Stage::Waiting and the label "待接收".
    const QString &status() const { return m_status; }

private:
    qint64 m_id = 0;
    std::optional<qint64> m_siteId;
    std::optional<QString> m_siteName;
    QString m_taskNo;
    qint64 m_vehicleId = 0;
    QString m_vehicleNo;
    QString m_categoryName;
    QString m_ownerType;
    std::optional<QString> m_partnerName;
    std::optional<qint64> m_driverId;
    std::optional<QString> m_driverName;
    QString m_originName;
    QString m_destinationName;
    QString m_workContent;
    qint64 m_plannedTrips = 0;
    qint64 m_completedTrips = 0;
    double m_totalQuantity = 0.0;
    double m_totalIncome = 0.0;
    QString m_status;
};

// A bulk logistics order (raw ore inbound or concentrate outbound).
class BulkLogisticsView {
public:
    static BulkLogisticsView fromJson(const Json &json);

    qint64 id() const { return m_id; }
    std::optional<qint64> siteId() const { return m_siteId; }
    const std::optional<QString> &siteName() const { return m_siteName; }
    const QString &orderNo() const { return m_orderNo; }
    const QString &cargoType() const { return m_cargoType; }
    const QString &originName() const { return m_originName; }
    // The one optional point of the route: origin and destination are plain text, so a route shows
    // two or three places depending on this value.
    const std::optional<QString> &transitName() const { return m_transitName; }
    const QString &destinationName() const { return m_destinationName; }
    const QString &transportMode() const { return m_transportMode; }
    // Planned and actual quantities are stored side by side with no check between them, and the
    // record carries no unit for either.
    double plannedQuantity() const { return m_plannedQuantity; }
    double actualQuantity() const { return m_actualQuantity; }
    // The bill of lading, vessel, voyage and container are each optional on their own, so a view
    // must test every one before showing it.
    const std::optional<QString> &billOfLadingNo() const { return m_billOfLadingNo; }
    const std::optional<QString> &vesselName() const { return m_vesselName; }
    const std::optional<QString> &voyageNo() const { return m_voyageNo; }
    const std::optional<QString> &containerNo() const { return m_containerNo; }
    // fleet::stageOf reads this as well, and any code it doesn't list comes out as
    // Stage::UnderWay.
    const QString &status() const { return m_status; }

private:
    qint64 m_id = 0;
    std::optional<qint64> m_siteId;
    std::optional<QString> m_siteName;
    QString m_orderNo;
    QString m_cargoType;
    QString m_originName;
    std::optional<QString> m_transitName;
    QString m_destinationName;
    QString m_transportMode;
    double m_plannedQuantity = 0.0;
    double m_actualQuantity = 0.0;
    std::optional<QString> m_billOfLadingNo;
    std::optional<QString> m_vesselName;
    std::optional<QString> m_voyageNo;
    std::optional<QString> m_containerNo;
    QString m_status;
};

} // namespace tavik
