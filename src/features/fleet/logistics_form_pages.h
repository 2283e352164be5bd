#pragma once

#include "core/api/api_client.h"
#include "core/field_operations/operations_overview.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tavik {

class SegmentedButton;

namespace fleet {
class NumberField;
}

namespace detail {

// Creates a bulk logistics order: cargo, origin, optional transit point, destination, transport
// mode and planned tonnes. The chosen area only narrows the location choices. Pops with true
// after a save that was sent or queued.
class LogisticsOrderFormPage : public QWidget {
    Q_OBJECT
public:
    LogisticsOrderFormPage(ApiClient *api, FieldOperationsOverview overview, std::optional<qint64> areaFilter,
                           QWidget *parent = nullptr);
    ~LogisticsOrderFormPage() override;

    std::optional<qint64> siteId() const { return m_siteId; }
    std::optional<qint64> originId() const { return m_originId; }
    std::optional<qint64> transitId() const { return m_transitId; }
    std::optional<qint64> destinationId() const { return m_destinationId; }
    bool isSaving() const { return m_saving; }

    QList<OperationLocation> locations() const;
    // Site id and area name of every site met in the locations, in order.
    QList<std::pair<qint64, QString>> locationAreas() const;

private:
    void chooseArea(std::optional<qint64> siteId);
    void fillLocations();
    QCoro::Task<> save();

    QPointer<ApiClient> m_api;
    FieldOperationsOverview m_overview;
    std::optional<qint64> m_siteId;
    QString m_cargo = QStringLiteral("RAW_ORE_INBOUND");
    std::optional<qint64> m_originId;
    std::optional<qint64> m_transitId;
    std::optional<qint64> m_destinationId;
    QString m_mode = QStringLiteral("ROAD");
    bool m_saving = false;

    QComboBox *m_areaBox = nullptr;
    SegmentedButton *m_cargoButton = nullptr;
    QComboBox *m_origin = nullptr;
    QComboBox *m_transit = nullptr;
    QComboBox *m_destination = nullptr;
    QComboBox *m_modeBox = nullptr;
    std::unique_ptr<fleet::NumberField> m_quantity;
    QPushButton *m_save = nullptr;
};

// Records the next logistics node of one order: the status, the tonnes moved so far and, for
// road-and-sea orders, the shipping data. Pops with true after a save that was sent or queued.
class LogisticsProgressPage : public QWidget {
    Q_OBJECT
public:
    LogisticsProgressPage(ApiClient *api, BulkLogisticsView order, QWidget *parent = nullptr);
    ~LogisticsProgressPage() override;

    QString status() const { return m_status; }
    bool isSaving() const { return m_saving; }

private:
    QCoro::Task<> save();

    QPointer<ApiClient> m_api;
    BulkLogisticsView m_order;
    QString m_status;
    bool m_saving = false;

    QComboBox *m_statusBox = nullptr;
    std::unique_ptr<fleet::NumberField> m_quantity;
    QLineEdit *m_bill = nullptr;
    QLineEdit *m_vessel = nullptr;
    QLineEdit *m_voyage = nullptr;
    QLineEdit *m_container = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace detail
} // namespace tavik
