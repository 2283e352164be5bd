#pragma once

#include "core/api/queued_record_actions.h"
#include "core/api/api_client.h"
#include "core/api/records/warehouse_records.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace tavik {

class OpsAppBar;
class OpsSearchBox;
class WarehouseOrderListModel;

// The list path for a status filter: none and the client's awaiting-execution filter read every
// order; any other value goes into the query, percent-encoded.
QString warehouseOrderListPath(const std::optional<QString> &statusFilter);
// A quantity on the order cards: whole values without decimals, others with two ("2.50").
QString warehouseOrderQuantityText(double value);

// The warehouse order centre: orders with their lines under a status filter, a fixed type or one
// order, searched at every keystroke, with approval, rejection, execution, correction and
// withdrawal. `status` may be the client's awaiting-execution filter.
class WarehouseOrderListPage : public QWidget {
    Q_OBJECT
public:
    // Cards are built in batches as the list scrolls.
    static constexpr int CardBatch = 40;

    WarehouseOrderListPage(ApiClient *api, SessionController *session,
                           std::optional<QString> status = std::nullopt,
                           std::optional<QString> type = std::nullopt,
                           std::optional<qint64> orderId = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QString> &status() const { return m_statusFilter; }
    const std::optional<QString> &type() const { return m_type; }
    const std::optional<qint64> &orderId() const { return m_orderId; }

    // State, for tests.
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const WarehouseOrderListModel *model() const { return m_model; }
    bool isBusy(qint64 orderId) const { return m_busy.contains(orderId); }
    // The action of the order that waits in the sync queue, empty when none.
    QString queuedAction(qint64 orderId) const { return m_queued.value(orderId); }
    int loadCount() const { return m_loadCount; }

    // Sets the status filter as the filter menu does ("ALL" for none) and reloads.
    void chooseStatusFilter(const QString &value);
    QCoro::Task<> load();

private:
    bool canEdit(const WarehouseOrderSummary &order) const;
    bool canApprove() const;
    bool canExecute() const;
    QString subtitle() const;
    void applyFilter();
    void render();
    void renderMore();
    QWidget *orderCard(const WarehouseOrderSummary &order);
    QWidget *statusPill(const QString &status);

    // Reads the list again after an action on a row, where the user reads it.
    QCoro::Task<> reloadInPlace();
    // `check`: what the action sets on the order, read back by a replay whose earlier attempt
    // lost its answer.
    QCoro::Task<> operate(qint64 orderId, QString path, QString successText, std::optional<Json> body,
                          RecordCheck check);
    QCoro::Task<> approve(WarehouseOrderSummary order, bool approveAll);
    QCoro::Task<> reject(WarehouseOrderSummary order);
    QCoro::Task<> execute(WarehouseOrderSummary order);
    QCoro::Task<> withdraw(WarehouseOrderSummary order);
    QCoro::Task<> edit(WarehouseOrderSummary order);
    // After an action on the order's card, when the focus rests on no control of the list (or,
    // with `fromPage`, anywhere on the page: back from a page the card opened): the first control
    // of that card, else of the next card that has one, else of the nearest one before it.
    void focusCardAfterAction(qint64 orderId, bool fromPage = false);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<QString> m_statusFilter;
    std::optional<QString> m_type;
    std::optional<qint64> m_orderId;
    std::optional<QString> m_error;
    bool m_loading = true;
    // Orders whose action runs; each keeps its buttons off until its own request ends.
    QSet<qint64> m_busy;
    // Orders with an action waiting in the sync queue, and that action.
    QHash<qint64, QString> m_queued;
    QueueRowsWatch m_queuedRows; // the rows of those actions, until one of them leaves the queue
    int m_loadCount = 0;
    LatestLoadGuard m_guard;

    WarehouseOrderListModel *m_model = nullptr;
    OpsAppBar *m_appBar = nullptr;
    QMenu *m_filterMenu = nullptr;
    OpsSearchBox *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QWidget *m_state = nullptr; // progress, error or empty text
    int m_rendered = 0;
    // After an action the list comes back with as many cards and at the same place.
    int m_keepShown = 0;
    int m_keepPosition = -1;
    // The order whose card was at the top of the view when the list was read again, and its
    // card's top in the view: the card of that order goes back there, whatever the cards above
    // and itself became.
    std::optional<qint64> m_keepTopOrder;
    int m_keepTopOffset = 0;
};

} // namespace tavik
