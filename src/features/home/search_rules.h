#pragma once

#include "core/api/records/equipment_records.h"
#include "core/api/records/maintenance_records.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/warehouse_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace tavik {

class ApiClient;

namespace search {

// The records a search found, by group; a group whose read failed is absent.
struct SearchRecords {
    std::optional<QList<EquipmentSummary>> equipment;
    std::optional<QList<MaterialSummary>> materials;
    std::optional<QList<QList<MaintenanceOrderSummary>>> maintenance; // task hall, mine, completed
    std::optional<QList<WarehouseOrderSummary>> warehouse;
    std::optional<QList<ProcurementRequestSummary>> procurement;
};

enum class HitKind { Equipment, Material, MaintenanceOrder, WarehouseOrder, ProcurementRequest };

// One shown result; `index` points into the list of its kind in SearchOutcome.
struct SearchHit {
    HitKind kind = HitKind::Equipment;
    int index = 0;
    QString icon;
    QString typeLabel;
    QString title;
    QString subtitle;
};

struct SearchOutcome {
    QList<SearchHit> hits;
    QList<EquipmentSummary> equipment;
    QList<MaterialSummary> materials;
    // The found orders of each kind, by a hit's index. They stay in the lists read (shared, not
    // copied); only their places are kept.
    const MaintenanceOrderSummary &maintenance(qsizetype index) const;
    const WarehouseOrderSummary &warehouse(qsizetype index) const;
    const ProcurementRequestSummary &procurement(qsizetype index) const;
    qsizetype maintenanceCount() const { return maintenancePlaces.size(); }
    qsizetype warehouseCount() const { return warehousePlaces.size(); }
    qsizetype procurementCount() const { return procurementPlaces.size(); }

    QList<QList<MaintenanceOrderSummary>> maintenanceLists;
    QList<std::pair<qsizetype, qsizetype>> maintenancePlaces; // list, row
    QList<WarehouseOrderSummary> warehouseList;
    QList<qsizetype> warehousePlaces;
    QList<ProcurementRequestSummary> procurementList;
    QList<qsizetype> procurementPlaces;
    // Every read failed: the first failure's text, and no results.
    std::optional<QString> failure;
    // Some groups are missing for a reason other than a refusal.
    std::optional<QString> partialNote;
};

// The needle as one lower-case substring of the lower-cased text.
bool matches(const QString &needle, const QString &text);
QString maintenanceMatchText(const MaintenanceOrderSummary &o);
QString warehouseMatchText(const WarehouseOrderSummary &o);
QString procurementMatchText(const ProcurementRequestSummary &r);
// Lists in order, keyed by id: the first place and the last record of each id.
QList<MaintenanceOrderSummary> mergeMaintenance(const QList<QList<MaintenanceOrderSummary>> &lists);
QString archiveTypeLabel(const QString &archiveType);

// Matching and merging of parsed records (no failure handling).
SearchOutcome assemble(const QString &needle, const SearchRecords &records);

// The seven paths of a query.
QStringList searchPaths(const QString &query);
// Runs the seven reads at once and assembles the outcome.
QCoro::Task<SearchOutcome> run(ApiClient *api, QString query);

} // namespace search
} // namespace tavik
