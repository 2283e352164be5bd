#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include "core/offline/sync_queue_entry.h"
#include "widgets/pickers/mixed_text.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPushButton;

namespace tavik {


// The sync centre: a bottom sheet that lists the signed-in user's queued writes as they were
// when it opened, sends the queue, retries or discards the failed rows, and reopens or
// withdraws a queued maintenance order, warehouse order or procurement application.
class SyncCentre : public QWidget {
    Q_OBJECT
public:
    // The most of the window's height that the sheet takes.
    static constexpr double MaxHeightFactor = 0.72;

    // Reads the rows and opens the centre above the window of `bar`; `opened` is called once
    // the sheet is shown. Completes when the sheet has closed and its action has ended (an
    // offline edit: when the form has closed). When the rows cannot be read it does not open.
    static QCoro::Task<> open(QWidget *bar, ApiClient *api, SessionController *session,
                              std::function<void()> opened = {});

    SyncCentre(QWidget *bar, ApiClient *api, SessionController *session, QList<SyncQueueEntry> rows,
               QWidget *parent = nullptr);

    const QList<SyncQueueEntry> &rows() const { return m_rows; }

    // Wordings of a row.
    static QString pathLabel(const QString &path);
    static QString priorityLabel(const QString &priority);
    static QString assignmentLabel(const QString &mode);
    static QString procurementUrgencyLabel(const QString &urgency);
    // The action of a row ("全部通过", "开始维修", ...), empty for a row of no known write family;
    // and the record it acts on, as the page named it when the write was queued, else as the
    // user named a new one (its title or name), else "#" and the id in the path (rows stored
    // before records were named); empty when none of these is there.
    static QString actionLabel(const SyncQueueEntry &row);
    static QString recordLabel(const SyncQueueEntry &row);

private:
    QWidget *entryTile(const SyncQueueEntry &row);
    QCoro::Task<> runAction(int action);
    QCoro::Task<> editOffline(SyncQueueEntry row);
    // Overwrite (a refused cell edit, with the edits held behind it) or remove a failed row (a
    // discarded cell edit, a row ended as done).
    QCoro::Task<> resolveCell(SyncQueueEntry row, std::optional<qint64> overwriteVersion);
    QCoro::Task<> withdraw(SyncQueueEntry row, QList<MixedText::Piece> subject);
    void close();
    void setBusy(bool busy);
    // Ends an action of the centre: its failure, if any, told in the bar, then the centre closed.
    void finishAction(const std::optional<QString> &failure);

    QPointer<QWidget> m_bar;
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QList<SyncQueueEntry> m_rows;
    QList<QPointer<QPushButton>> m_buttons;
    bool m_busy = false;
};

} // namespace tavik
