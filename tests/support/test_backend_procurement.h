#pragma once

#include "core/json/json.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QList>

#include <functional>
#include <optional>
#include <QString>

#include <optional>

namespace tavik::testing {

// Procurement applications and archive requests, with state in memory: the archive lists of two
// sites, each user's draft, submitted requests, purchase prices, the materials that may be bought
// for each equipment, new archive requests and the archive options of each site.
class TestBackendProcurement {
public:
    struct Options {
        // Serves the archive lists, the archive options, the prices and the materials of each
        // equipment itself; off where another module serves them (the development backend).
        bool archiveReads = true;
    };
    TestBackendProcurement(TestBackend &backend, const TestBackendAuth &auth, Options options);
    TestBackendProcurement(TestBackend &backend, const TestBackendAuth &auth)
        : TestBackendProcurement(backend, auth, Options{})
    {
    }
    // Takes the archive lists another module serves, so that drafts name the same records.
    void useArchives(const Json &materials, const Json &equipment);
    TestBackendProcurement(const TestBackendProcurement &) = delete;
    TestBackendProcurement &operator=(const TestBackendProcurement &) = delete;

    static constexpr qint64 FirstSite = 1;
    static constexpr qint64 SecondSite = 2;

    // Archive records: 30 materials (ids 301-330; 301-315 on the first site), 20 equipment (ids
    // 101-120; 101-110 on the first site).
    QList<Json> &materials() { return m_materials; }
    QList<Json> &equipment() { return m_equipment; }
    Json *material(qint64 id);

    // The draft of a user (made empty on first use). Items are given as
    // {materialId, equipmentId?, quantity, expectedUnitPrice?, remark?}.
    Json draft(qint64 userId);
    void setDraft(qint64 userId, std::optional<qint64> siteId, const QString &urgency, const QString &reason,
                  const QList<Json> &items);
    // Submitted requests, newest last.
    const QList<Json> &requests() const { return m_requests; }
    // Adds a published request of the user, made like a submitted draft.
    Json addRequest(qint64 userId, const Json &body);

    // Procurement orders: stores a request object as given (its "id" must be set) and returns it.
    Json &addOrder(const Json &request);
    Json *storedRequest(qint64 id);
    // Warehouses served at "/api/v1/warehouse/warehouses" (with archiveReads): three sample ones.
    QList<Json> &warehouses() { return m_warehouses; }
    // Takes the warehouses another module serves, so that transfers name the same ones.
    void useWarehouses(const Json &warehouses);
    // Adds requests another module made, so that their pages open the same ones.
    void useRequests(const Json &requests);
    // Twelve requests over the statuses of the lifecycle; `purchaserId` buys several of them.
    void addSampleOrders(qint64 purchaserId);

    // Where arrived goods go into stock: `make` files the purchase inbound order of a request
    // ("items": "materialId" and "quantity") in the chosen warehouse for the actor and answers
    // it, or none when it cannot. Without it a transfer only names an inbound order number.
    using InboundOrders = std::function<std::optional<Json>(qint64 warehouseId, const Json &items, qint64 actorId,
                                                            const QString &remark)>;
    void setInboundOrders(InboundOrders make) { m_inboundOrders = std::move(make); }
    // The warehouse changed an inbound order: its request shows the order's status and is
    // completed once the order has been executed.
    void inboundOrderChanged(const Json &order);
    // Files the inbound order of every sample request past its arrival that names none of the
    // warehouse's: waiting ones stay waiting; those of completed requests are settled by `settle`.
    void linkSampleInbounds(const std::function<void(qint64 orderId)> &settle);

    // Prices of a material (0 to 5 sample entries unless set).
    void setPrices(qint64 materialId, const QList<Json> &prices) { m_prices[materialId] = prices; }
    static Json price(double unitPrice, const QString &supplier, int daysAgo);
    // Material ids that may be bought for an equipment (sample: those of its site with the same
    // last digit parity, unless set).
    void setEquipmentMaterials(qint64 equipmentId, const QList<qint64> &materialIds)
    {
        m_equipmentMaterials[equipmentId] = materialIds;
    }

    // New archive requests, in list order.
    QList<Json> &materialRequests() { return m_materialRequests; }
    // Archive options of a site.
    Json &archiveOptions(qint64 siteId);

private:
    TestResponse materialList(const TestRequest &request) const;
    TestResponse equipmentList(const TestRequest &request) const;
    TestResponse draftRead(const TestRequest &request);
    TestResponse draftSave(const TestRequest &request);
    TestResponse draftAddItem(const TestRequest &request);
    TestResponse draftSubmit(const TestRequest &request);
    TestResponse requestEdit(const TestRequest &request);
    TestResponse requestRead(const TestRequest &request);
    TestResponse requestAction(const TestRequest &request);
    TestResponse warehouseList(const TestRequest &request) const;
    TestResponse requestList(const TestRequest &request);
    TestResponse dashboard(const TestRequest &request);
    void registerOrderRoutes(bool warehouseReads);
    void addEvent(Json &request, const QString &type, const QString &title, const QString &detail, qint64 actorId);
    // Files the inbound order of a request into a warehouse and names it on the request; false
    // when it cannot be made.
    bool fileInbound(Json &request, qint64 warehouseId, qint64 actorId);
    TestResponse prices(const TestRequest &request) const;
    TestResponse equipmentMaterials(const TestRequest &request) const;
    TestResponse materialRequestList(const TestRequest &request) const;
    TestResponse materialRequestCreate(const TestRequest &request);
    TestResponse materialRequestDecision(const TestRequest &request);
    TestResponse optionsRead(const TestRequest &request);
    TestResponse categorySave(const TestRequest &request);

    QList<Json> samplePrices(qint64 materialId) const;
    Json requestItems(const Json &items, qint64 &nextItemId) const;
    Json summary(const Json &stored) const;
    const TestAccount *accountOf(qint64 id) const;
    // The display name of the account, or a placeholder for an id no account has.
    std::string requesterName(qint64 userId) const;
    std::optional<qint64> signedIn(const TestRequest &request) const { return m_auth.authenticate(request); }
    // Whether the account may correct or withdraw the request.
    bool editableBy(const Json &request, qint64 userId) const;

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    QList<Json> m_materials;
    QList<Json> m_equipment;
    QHash<qint64, Json> m_drafts;
    QList<Json> m_requests;
    QHash<QString, qint64> m_submittedByClientId;
    QHash<qint64, QList<Json>> m_prices;
    QHash<qint64, QList<qint64>> m_equipmentMaterials;
    QList<Json> m_materialRequests;
    QHash<qint64, Json> m_options;
    QList<Json> m_warehouses;
    InboundOrders m_inboundOrders;
    qint64 m_nextId = 7000;
    qint64 m_lastArchiveId = 400; // archives asked for: the next free id after this
};

} // namespace tavik::testing
