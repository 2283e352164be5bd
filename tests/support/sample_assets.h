#pragma once

#include "core/json/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tavik::testing {

// The sample data of the asset screens, in memory: two sites (a concentrator and a mine) with
// workshops and usage locations, about 40 equipment, about 60 materials, three warehouses with
// stock, maintenance workers and orders, warehouse orders of every type and status, and
// procurement requests, prices, relations and each user's procurement draft. Every read answers
// JSON in the backend's shapes; `siteId` none means every site (an administrator).
class SampleAssets {
public:
    static constexpr qint64 concentratorSiteId = 1;
    static constexpr qint64 mineSiteId = 3; // the field operations' mine too

    SampleAssets();

    static QString siteName(qint64 siteId);

    // Equipment.
    Json equipmentList(std::optional<qint64> siteId, const QString &keyword = {}) const;
    std::optional<Json> equipmentDetail(qint64 id, std::optional<qint64> siteId) const;
    Json equipmentOfflinePackage(std::optional<qint64> siteId) const;
    Json archiveOptions(qint64 siteId) const;
    // Materials, warehouses, stock and workers.
    Json materials(std::optional<qint64> siteId, const QString &keyword = {}) const;
    Json warehouses(std::optional<qint64> siteId) const;
    Json stock(std::optional<qint64> siteId, std::optional<qint64> warehouseId = std::nullopt) const;
    Json maintenanceWorkers(std::optional<qint64> siteId) const;
    // Maintenance orders. The maintenance module changes the list in place; the equipment
    // detail lists an equipment's orders as they are now as its maintenance history.
    Json &maintenanceOrderList() { return m_maintenanceOrders; }
    std::optional<Json> maintenanceOrder(qint64 id, std::optional<qint64> siteId) const;
    Json maintenanceOrders(std::optional<qint64> siteId, const QString &view, qint64 userId) const;
    // Warehouse orders; a status or type of none lists all.
    Json warehouseOrders(std::optional<qint64> siteId, const QString &status = {},
                         const QString &type = {}) const;
    // Procurement.
    Json procurementRequests(std::optional<qint64> siteId) const;
    std::optional<Json> procurementRequest(qint64 id) const;
    Json procurementDraft(qint64 userId);
    // Adds a line to the user's draft (or raises the quantity of the same material and
    // equipment) and answers the whole draft; none when the material is unknown.
    std::optional<Json> addDraftItem(qint64 userId, qint64 materialId, std::optional<qint64> equipmentId,
                                     double quantity);
    std::optional<Json> procurementOverview(qint64 materialId) const;
    Json archiveRelations(qint64 materialId) const;
    Json materialPrices(qint64 materialId) const;
    Json equipmentMaterials(qint64 equipmentId) const;
    Json equipmentMaterialsPackage(std::optional<qint64> siteId) const;
    Json archiveRelationsPackage() const;
    Json archiveOverviewsPackage() const;

    // Mutable records for the write routes of the test backend modules.
    Json &categories() { return m_categories; }
    Json *equipmentRecord(qint64 id);
    Json *materialRecord(qint64 id);
    // Relates a material archive to an equipment on both sides; false when either is unknown.
    bool relate(qint64 equipmentId, qint64 materialId);

    // Counts for tests.
    int equipmentCount() const { return int(m_equipment.size()); }
    int materialCount() const { return int(m_materials.size()); }

private:
    void buildSites();
    void buildMaterials();
    void buildEquipment();
    void buildWarehouses();
    void buildMaintenance();
    void buildWarehouseOrders();
    void coverOpenOrders();
    void buildProcurement();

    const Json *material(qint64 id) const;
    // The equipment record with the maintenance history of the current orders.
    Json withHistory(Json equipment) const;
    Json summaryOf(const Json &detail) const;
    Json materialSummary(const Json &material) const;
    Json archiveRecordOf(qint64 materialId) const;
    Json draftItem(qint64 itemId, const Json &material, std::optional<qint64> equipmentId,
                   double quantity) const;
    static bool visible(const Json &record, std::optional<qint64> siteId);

    Json m_workshops = Json::array();
    Json m_locations = Json::array();
    Json m_categories = Json::array();
    Json m_materials = Json::array();
    Json m_equipment = Json::array(); // full records
    Json m_warehouses = Json::array();
    Json m_stock = Json::array();
    Json m_workers = Json::array();
    Json m_maintenanceOrders = Json::array();
    Json m_warehouseOrders = Json::array();
    Json m_requests = Json::array();
    QHash<qint64, QList<qint64>> m_relations;      // material id -> related material ids
    QHash<qint64, QList<qint64>> m_equipmentLinks; // equipment id -> related material ids
    QHash<qint64, Json> m_drafts;                  // by user id
    qint64 m_nextDraftItemId = 9000;
};

} // namespace tavik::testing
