#pragma once

#include "core/api/api_client.h"
#include "core/api/records/warehouse_records.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace tavik {

class IndexListModel;
class LazyCardListView;
class OpsSearchBox;
class OpsSectionHeader;
class Text;

namespace stock {

// A quantity of the stock screens: whole values without decimals ("12"), others with two ("2.50").
QString quantityText(double value);
// The default text of a real: the shortest decimal that reads back, ".0" for whole values.
QString ledgerNumberText(double value);
// The wording of a ledger movement type; an unknown type is shown as it is.
QString ledgerTypeLabel(const QString &type);
// A query value with "+" for a blank and UTF-8 "%" escapes for everything but A-Z a-z 0-9 - _ . ~
QString formEncoded(const QString &value);
// The stock read of one warehouse for a keyword (trimmed).
QString stockPath(qint64 warehouseId, const QString &keyword);
// The top-up draft quantity of a low row: minimum − available + 1, and 1 when that is not positive
// (a row flagged low by the backend though it is not below its minimum).
double topUpQuantity(double minimumStock, double availableQuantity);
// The material handed to an outbound order form for a stock row.
MaterialSummary materialOfStockRow(const StockSummary &row);

} // namespace stock

// The stock query, or with `lowStockOnly` the low-stock warning centre: one warehouse at a time,
// filtered by a keyword; the warning filter is applied here, the backend is asked the same.
class StockListPage : public QWidget {
    Q_OBJECT
public:
    StockListPage(ApiClient *api, SessionController *session, bool lowStockOnly, QWidget *parent = nullptr);
    ~StockListPage() override;

    bool lowStockOnly() const { return m_lowStockOnly; }
    // State, for tests and the screenshots.
    const QList<StockSummary> &rows() const { return m_rows; }
    const QList<WarehouseSummary> &warehouses() const { return m_warehouses; }
    std::optional<qint64> selectedWarehouseId() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }

    // The low-stock sheet and the label dialog of a shown row.
    QCoro::Task<> showLowStockActions(int row);
    QCoro::Task<> showMaterialQr(int row);

private:
    QCoro::Task<> loadWarehouses();
    QCoro::Task<> loadStock();
    QCoro::Task<> addToDraft(StockSummary row);
    QCoro::Task<> openOutbound(StockSummary row);
    QCoro::Task<> openLedger();
    QCoro::Task<> openDetail(StockSummary row);
    QWidget *stockCard(int row);
    void rebuild();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    bool m_lowStockOnly;
    QList<WarehouseSummary> m_warehouses;
    QList<StockSummary> m_rows;
    std::optional<qint64> m_selected;
    bool m_loading = true;
    std::optional<QString> m_error;
    LatestLoadGuard m_stockLoads;

    QToolButton *m_ledgerButton = nullptr;
    QComboBox *m_picker = nullptr;
    OpsSearchBox *m_search = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_messageIcon = nullptr;
    Text *m_message = nullptr;
    OpsSectionHeader *m_header = nullptr;
    IndexListModel *m_model = nullptr;
    LazyCardListView *m_list = nullptr;
};

// The stock movements of one warehouse.
class InventoryLedgerPage : public QWidget {
    Q_OBJECT
public:
    InventoryLedgerPage(ApiClient *api, qint64 warehouseId, QString warehouseName, QWidget *parent = nullptr);

    qint64 warehouseId() const { return m_warehouseId; }
    const QList<InventoryLedgerSummary> &entries() const { return m_entries; }
    bool isLoading() const { return m_loading; }
    // Reads the ledger again, keeping the entries on screen meanwhile.
    QCoro::Task<> load();

private:
    void rebuild();

    QPointer<ApiClient> m_api;
    qint64 m_warehouseId;
    QString m_warehouseName;
    QList<InventoryLedgerSummary> m_entries;
    bool m_loading = true;
    std::optional<QString> m_error;
    LatestLoadGuard m_loads;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_centre = nullptr;
    QWidget *m_listHost = nullptr;
};

} // namespace tavik
