#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;

namespace tavik {

class Text;

// The strip that tells the user about offline work: offline, a replay running, queued writes
// waiting or failed. It takes no space when there is nothing to report; a click opens the sync
// centre, which the page holding the strip provides. It follows the client's notifications by
// itself.
class SyncStatusBar : public QWidget {
    Q_OBJECT
public:
    // Opens the sync centre above the window of `bar`; calls `opened` once it is shown and
    // completes when it has closed.
    using CentreOpener = std::function<QCoro::Task<>(QWidget *bar, ApiClient *api, SessionController *session,
                                                     std::function<void()> opened)>;

    static constexpr QRgb FailedColour = 0xFFD32F2F;
    static constexpr QRgb OfflineColour = 0xFF5D6670;
    static constexpr QRgb PendingColour = 0xFF1976D2;

    SyncStatusBar(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    // What a click on the strip opens; without one the click does nothing.
    void setCentreOpener(CentreOpener opener) { m_openCentre = std::move(opener); }

    // The state shown: whether the strip shows at all, its colour and its source text.
    bool hasReport() const { return m_hasReport; }
    QColor colour() const { return m_colour; }
    QString message() const;
    bool showsSpinner() const;

    // The strip's text for the client's state (empty when there is nothing to report).
    static QString messageFor(bool offline, bool syncing, qint64 pendingCount, qint64 failedCount);
    static QColor colourFor(bool offline, qint64 failedCount);
    // The short words of the same counts for badges, pills and tooltips: failed rows first, as
    // on the strip, then the waiting ones; empty when there are none.
    static QString countLabelFor(qint64 pendingCount, qint64 failedCount);

public Q_SLOTS:
    // Reads the client's flags and counts again.
    void refresh();

Q_SIGNALS:
    // The sync centre was opened (after its rows were read).
    void syncCentreOpened();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> showSyncCenter();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    bool m_hasReport = false;
    QColor m_colour;
    QLabel *m_icon;
    QWidget *m_spinner;
    Text *m_text;
    QLabel *m_chevron;
    bool m_opening = false;
    CentreOpener m_openCentre;
};

} // namespace tavik
