#pragma once

#include "core/api/api_client.h"
#include "core/field_operations/operations_overview.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;

namespace tavik {

// The logistics terminal "物流终端": bulk raw-ore inbound and concentrate outbound orders with
// their route, tonnes and shipping data, read from the field-operations overview. Creators open
// the order form, executors record each next logistics node; the page reloads after either.
class LogisticsTerminalPage : public QWidget {
    Q_OBJECT
public:
    LogisticsTerminalPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);
    ~LogisticsTerminalPage() override;

    const std::optional<FieldOperationsOverview> &overview() const { return m_overview; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    QString cargoFilter() const { return m_cargo; }
    std::optional<qint64> areaFilter() const { return m_areaFilter; }
    int loadCount() const { return m_loads; }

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

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> create();
    QCoro::Task<> advance(BulkLogisticsView order);
    bool can(const char *key) const;
    void rebuild();
    QWidget *summaryStrip() const;
    QWidget *orderCard(const BulkLogisticsView &order);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<FieldOperationsOverview> m_overview;
    bool m_loading = true;
    LatestLoadGuard m_latestLoad; // a reload started while another runs: only the latest one lands
    std::optional<QString> m_error;
    QString m_cargo = QStringLiteral("ALL");
    std::optional<qint64> m_areaFilter;
    int m_loads = 0;

    QScrollArea *m_area = nullptr;
};

} // namespace tavik
