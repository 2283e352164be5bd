#pragma once

#include "core/text/user_amount.h"

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/api/records/procurement_records.h"
#include "core/session/session_controller.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QListView;
class QStackedWidget;
class QToolButton;

namespace tavik {

class OpsAppBar;
class OpsSearchBox;
class SegmentedButton;
class Text;

namespace detail {

// The word of a status in the hall's filter menu, and the colour of its pill.
QString hallFilterLabel(const QString &status);
QRgb hallStatusColour(const QString &status);
// The statuses the filter menu offers after "全部采购", in order.
QStringList hallFilterStatuses();
QString hallLogisticsSummary(const ProcurementRequestSummary &request);
// The opacity an item line is drawn at: dimmed unless its archive is approved.
double hallItemOpacity(const ProcurementRequestItemSummary &item);
bool hallInView(const ProcurementRequestSummary &request, const QString &view, qint64 userId);
bool hallMatches(const ProcurementRequestSummary &request, const QString &search);
// The rule of a line's approved quantity: from 0 to the requested quantity.
AmountRule hallApprovedQuantityRule(const ProcurementRequestItemSummary &item);

// The visible requests of the hall, one row each.
class HallModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    void setRows(QList<ProcurementRequestSummary> rows);
    const ProcurementRequestSummary *at(int row) const;
    int rowOf(qint64 id) const;
    // Whether a card shows the approval buttons, and which card shows the progress bar.
    bool canApprove = false;
    std::optional<qint64> operating;
    // Request id to the last of the user's actions on it that waits in the sync queue.
    QHash<qint64, QString> queued;
    // Request id to the error of its queued action once that failed.
    QHash<qint64, QueuedFailure> failed;

private:
    QList<ProcurementRequestSummary> m_rows;
};

// Paints a request card; the approval buttons are hit-tested by their rectangles.
class HallDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // The rectangle of an action ("reject", "partial", "all"; "retry" and "discard" of a failed
    // queued decision) of the card in `rect`, or empty.
    QRect actionRect(const QRect &rect, const QModelIndex &index, const QString &key) const;
    // The card's buttons in reading order, with their rectangles for the card in `rect`.
    QList<std::pair<QString, QRect>> actions(const QRect &rect, const QModelIndex &index) const;

Q_SIGNALS:
    void actionClicked(qint64 requestId, const QString &key);
    void cardClicked(qint64 requestId);

private:
    // Draws (with a painter) or measures the card; answers its height.
    int layout(QPainter *painter, const QRect &rect, const QModelIndex &index, QHash<QString, QRect> *buttons) const;
};

} // namespace detail

// The shared work list of procurement requests: views, status filter, search, approval and
// rejection; every card opens the request's detail page.
class ProcurementHallPage : public QWidget {
    Q_OBJECT
public:
    ProcurementHallPage(ApiClient *api, SessionController *session, const QString &initialView,
                        std::optional<QString> status = std::nullopt, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString view() const { return m_view; }
    std::optional<QString> statusFilter() const { return m_status; }
    const QList<ProcurementRequestSummary> &requests() const { return m_requests; }
    QList<ProcurementRequestSummary> visibleRequests() const;
    std::optional<qint64> operatingId() const { return m_operating; }
    // The user's action on a request that waits in the sync queue ("approve", "reject", ...).
    QString queuedAction(qint64 requestId) const { return m_model->queued.value(requestId); }
    QListView *listView() const { return m_list; }
    detail::HallDelegate *delegate() const { return m_delegate; }

    QCoro::Task<> load();
    void chooseView(const QString &view);
    void chooseStatus(const std::optional<QString> &status);
    QCoro::Task<> runAction(qint64 requestId, const QString &key);

private:
    // What a replayed approval or rejection of a request must find on it to count as sent.
    RecordCheck decisionCheck(qint64 requestId, const Json &body) const;
    QCoro::Task<> approve(const ProcurementRequestSummary &request, bool all);
    QCoro::Task<> reject(const ProcurementRequestSummary &request);
    // `body` carries the check of what the decision sets on the request.
    QCoro::Task<> operate(qint64 requestId, QString path, Json body, QString success);
    QCoro::Task<> openDetail(qint64 requestId);
    void rebuild();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QList<ProcurementRequestSummary> m_requests;
    QString m_view;
    std::optional<QString> m_status;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<qint64> m_operating;
    quint64 m_loadSerial = 0;
    QueueRowsWatch m_queuedRows; // the rows of the queued actions, until one of them leaves the queue

    OpsAppBar *m_appBar = nullptr;
    SegmentedButton *m_views = nullptr;
    OpsSearchBox *m_search = nullptr;
    QStackedWidget *m_body = nullptr;
    Text *m_message = nullptr;
    QListView *m_list = nullptr;
    detail::HallModel *m_model = nullptr;
    detail::HallDelegate *m_delegate = nullptr;
};

} // namespace tavik
