#pragma once

#include "features/fleet/fleet_terminal_page.h"

#include <QList>

namespace tavik {

// The logistics terminal "物流终端": bulk raw-ore inbound and concentrate outbound orders with
// their route, tonnes and shipping data, read from the field-operations overview. Creators open
// the order form, executors record each next logistics node; the page reloads after either.
class LogisticsTerminalPage : public FleetTerminalPage {
    Q_OBJECT
public:
    LogisticsTerminalPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);
    ~LogisticsTerminalPage() override;

    QString cargoFilter() const { return m_cargo; }

    // The orders shown: area filter, then cargo filter.
    QList<BulkLogisticsView> visibleOrders() const;

    // The summary cells over the orders of the area filter: raw ore, concentrate, under way,
    // locations.
    struct Summary {
        int rawOre = 0;
        int concentrate = 0;
        int underWay = 0;
        int locations = 0;
    };
    Summary summary() const;

    // Whether a node of the order waits in the sync queue (failed ones included): the order is
    // not offered again until the row was sent or discarded.
    bool hasQueuedNode(qint64 orderId) const { return m_queuedActions.contains(orderId); }

private:
    QCoro::Task<> create();
    QCoro::Task<> advance(BulkLogisticsView order);
    void rebuild() override;
    QString queuedActionsPrefix() const override;
    void readQueue(const QList<SyncQueueEntry> &rows) override;
    QWidget *summaryStrip() const;
    QWidget *orderCard(const BulkLogisticsView &order);

    QString m_cargo = QStringLiteral("ALL");
};

} // namespace tavik
