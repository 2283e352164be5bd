#pragma once

#include "core/api/queued_record_actions.h"
#include "core/api/api_client.h"
#include "core/api/records/maintenance_records.h"
#include "core/session/session_controller.h"
#include "features/maintenance/maintenance_order_rules.h"
#include "widgets/latest_load_guard.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavik {

class ImagePicker;

// One maintenance order: summary and fault photos, the one state action that fits the user,
// the edit and withdraw menu, the progress composer, posts with likes and comments, the posts
// still queued, and the materials request for the order's equipment.
class MaintenanceOrderDetailPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxPhotos = 9;

    MaintenanceOrderDetailPage(MaintenanceOrderSummary order, SessionController *session, ApiClient *api,
                               QWidget *parent = nullptr);

    const MaintenanceOrderSummary &order() const { return m_order; }
    const QList<maintenance::PendingUpdate> &pendingUpdates() const { return m_pending; }
    const QStringList &pickedPhotos() const { return m_photos; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    // The order's transition that waits in the sync queue, empty when none.
    const QString &queuedTransition() const { return m_queuedTransition; }
    bool isPosting() const { return m_posting; }
    const std::optional<QString> &error() const { return m_error; }

    // The picker of the composer; the platform's unless set (tests set their own).
    void setImagePicker(ImagePicker *picker) { m_picker = picker; }
    void reload();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> recoverLostImages();
    QCoro::Task<> transition(QString action, QString successText);
    QCoro::Task<> pickGallery();
    QCoro::Task<> postUpdate();
    QCoro::Task<> toggleLike(qint64 updateId);
    QCoro::Task<> comment(qint64 updateId);
    QCoro::Task<> withdrawOrder();
    QCoro::Task<> editOrder();
    QCoro::Task<> openMaintenanceMaterials();
    // A write that answers the whole order: the answer replaces the order.
    QCoro::Task<> postForOrder(QString path, Json body);

    // Rebuilds the content after the current event: a button may be rebuilt from its own click.
    void rebuild();
    void rebuildNow();
    void refreshComposer();
    QWidget *summaryCard();
    QWidget *actionButton();
    QWidget *updateCard(const MaintenanceUpdateSummary &update);
    QWidget *pendingCard(const maintenance::PendingUpdate &pending);
    QWidget *buildComposer();
    ImagePicker &picker() const;

    MaintenanceOrderSummary m_order;
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    ImagePicker *m_picker = nullptr;
    QStringList m_photos;
    QList<maintenance::PendingUpdate> m_pending;
    bool m_loading = false;
    bool m_busy = false;
    QString m_queuedTransition;
    QueueRowsWatch m_queuedRows; // the order's rows shown as waiting, until one leaves the queue
    bool m_posting = false;
    std::optional<QString> m_error;
    LatestLoadGuard m_loads;

    QToolButton *m_menuButton = nullptr;
    QToolButton *m_refresh = nullptr;
    QScrollArea *m_area = nullptr;
    bool m_rebuildPending = false;
    QWidget *m_composer = nullptr; // kept across rebuilds so the text being written stays
    QPlainTextEdit *m_postText = nullptr;
    QWidget *m_photoStrip = nullptr;
    QToolButton *m_photoButton = nullptr;
    QPushButton *m_postButton = nullptr;
};

} // namespace tavik
