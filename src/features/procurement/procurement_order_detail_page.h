#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/api/records/procurement_records.h"
#include "core/session/session_controller.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tavik {

class OpsAppBar;
class Text;

namespace detail {

// The step of the lifecycle a status stands at, 0 ("待接单") to 7 ("已完成").
int orderStageIndex(const QString &status);
QString orderUrgencyLabel(const QString &urgency);
QString purchaseRouteLabel(const std::optional<QString> &route);

// What the signed-in user may do with a request.
struct OrderViewer {
    qint64 userId = 0;
    bool superAdmin = false;
    std::function<bool(const QString &)> hasPermission;
    std::function<bool(const QString &, qint64)> canAccessOwnedRecord;
};

// One action button: its key (the action it runs), its label and whether it is the filled one.
struct OrderAction {
    QString key;
    QString label;
    bool filled = false;
    bool operator==(const OrderAction &) const = default;
};

// The buttons offered for the request's status, in order.
QList<OrderAction> orderActions(const ProcurementRequestSummary &request, const OrderViewer &viewer);
// Whether the edit and withdraw menu shows.
bool canEditRequest(const std::optional<ProcurementRequestSummary> &request, const OrderViewer &viewer);

} // namespace detail

// One procurement request with the next step of its lifecycle for the signed-in user. It never
// closes itself and answers nothing to its opener.
class ProcurementOrderDetailPage : public QWidget {
    Q_OBJECT
public:
    ProcurementOrderDetailPage(ApiClient *api, SessionController *session, qint64 requestId,
                               QWidget *parent = nullptr);

    qint64 requestId() const { return m_requestId; }

    // State, for tests.
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const std::optional<ProcurementRequestSummary> &request() const { return m_request; }
    std::optional<QString> loadError() const { return m_error; }
    QList<detail::OrderAction> actions() const;
    bool menuShown() const;
    // The user's step on the request that waits in the sync queue ("accept", "arrive", ...).
    const QString &queuedStep() const { return m_queuedStep; }

    QCoro::Task<> load();
    // Runs the action of a button (its key) or of the menu ("edit", "withdraw").
    QCoro::Task<> run(const QString &key);

private:
    detail::OrderViewer viewer() const;
    QCoro::Task<bool> operate(const QString &path, std::optional<Json> body, const QString &success);
    QCoro::Task<bool> confirm(const QString &title, const QString &text, const QString &confirmLabel);
    QCoro::Task<> accept();
    QCoro::Task<> switchDomestic();
    QCoro::Task<> editPurchaseInfo();
    QCoro::Task<> completePurchase();
    QCoro::Task<> openTransportForm();
    QCoro::Task<> acceptLogistics();
    QCoro::Task<> arrive();
    QCoro::Task<> transferInbound();
    QCoro::Task<> withdrawRequest();
    QCoro::Task<> editRequest();
    QString actionPath(const QString &suffix) const;

    void rebuild();
    QWidget *summaryCard(const ProcurementRequestSummary &r);
    QWidget *statusPill(const QString &status);
    QWidget *progressCard(const ProcurementRequestSummary &r);
    QWidget *itemsCard(const ProcurementRequestSummary &r);
    QWidget *transportCard(const ProcurementRequestSummary &r);
    QWidget *inboundCard(const ProcurementRequestSummary &r);
    QWidget *timelineCard(const ProcurementRequestSummary &r);
    // Adds a caption and value row to a card's column; the captions of one column line up.
    void addRow(QWidget *column, const QString &label, const QString &value, bool valueIsData = true);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    qint64 m_requestId;
    std::optional<ProcurementRequestSummary> m_request;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    QString m_queuedStep;        // a step of the user's that waits in the queue: nothing else is offered
    QueueRowsWatch m_queuedRows; // its rows, until one of them leaves the queue

    OpsAppBar *m_appBar = nullptr;
    QToolButton *m_menuButton = nullptr;
    QStackedWidget *m_body = nullptr;
    Text *m_message = nullptr;
    QWidget *m_contentHolder = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
};

} // namespace tavik
