#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/field_operations/operations_overview.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;

namespace tavik {

class SegmentedButton;

namespace fleet {
class NumberField;
}

namespace detail {

// The dispatch form of the driver terminal: a vehicle, optionally a driver, origin and
// destination of the vehicle's area, the work and its pricing. Pops with true after a save
// that was sent or queued.
class DriverTaskFormPage : public QWidget {
    Q_OBJECT
public:
    DriverTaskFormPage(ApiClient *api, FieldOperationsOverview overview, QList<Json> contacts,
                       std::optional<qint64> areaFilter, QWidget *parent = nullptr);
    ~DriverTaskFormPage() override;

    std::optional<qint64> vehicleId() const { return m_vehicleId; }
    std::optional<qint64> driverId() const { return m_driverId; }
    std::optional<qint64> originId() const { return m_originId; }
    std::optional<qint64> destinationId() const { return m_destinationId; }
    bool isSaving() const { return m_saving; }

    // Derived choices for the chosen vehicle.
    std::optional<FleetVehicleView> vehicle() const;
    std::optional<qint64> siteId() const;
    QList<OperationLocation> locations() const;
    QList<Json> drivers() const;

private:
    void chooseVehicle(std::optional<qint64> id);
    void fillChoices();
    QCoro::Task<> save();

    QPointer<ApiClient> m_api;
    FieldOperationsOverview m_overview;
    QList<Json> m_contacts;
    std::optional<qint64> m_vehicleId;
    std::optional<qint64> m_driverId;
    std::optional<qint64> m_originId;
    std::optional<qint64> m_destinationId;
    bool m_saving = false;

    QComboBox *m_vehicle = nullptr;
    QComboBox *m_driver = nullptr;
    QComboBox *m_origin = nullptr;
    QComboBox *m_destination = nullptr;
    QPlainTextEdit *m_content = nullptr;
    std::unique_ptr<fleet::NumberField> m_trips;
    std::unique_ptr<fleet::NumberField> m_price;
    QPushButton *m_save = nullptr;
};

// The vehicle form: an own or hired vehicle of an approved category, its partner, number and
// model. Pops with true after a save that was sent or queued.
class VehicleFormPage : public QWidget {
    Q_OBJECT
public:
    VehicleFormPage(ApiClient *api, FieldOperationsOverview overview, std::optional<qint64> areaFilter,
                    QWidget *parent = nullptr);

    QString ownerType() const { return m_ownerType; }
    std::optional<qint64> categoryId() const { return m_categoryId; }
    std::optional<qint64> partnerId() const { return m_partnerId; }
    bool isSaving() const { return m_saving; }

    std::optional<VehicleCategoryView> category() const;
    std::optional<qint64> siteId() const;
    QList<FleetPartnerView> partners() const;

private:
    void fillPartners();
    QCoro::Task<> save();

    QPointer<ApiClient> m_api;
    FieldOperationsOverview m_overview;
    QString m_ownerType = QStringLiteral("INTERNAL");
    std::optional<qint64> m_categoryId;
    std::optional<qint64> m_partnerId;
    bool m_saving = false;

    SegmentedButton *m_owner = nullptr;
    QWidget *m_partnerBlock = nullptr;
    QComboBox *m_partner = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_model = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace detail
} // namespace tavik
