#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/api/records/option_records.h"
#include "core/ids/client_ids.h"
#include "core/json/json.h"
#include "core/session/session_controller.h"
#include "widgets/kit_dialog.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace tavik {

class OpsAppBar;
class QrCodeView;
class Text;
class RawText;

// On-site attendance by witness: a site leader or local supervisor shows a rotating code for
// one team, shift and location, members paste it to punch, and the leader confirms the scans
// that followed a local supervisor's code. The buttons follow the dashboard's capability flags.
class AttendanceQrPage : public QWidget {
    Q_OBJECT
public:
    AttendanceQrPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    // Identifiers, tokens and times come from here (the client's clock and the system's
    // secure random source by default).
    void setClientIds(ClientIds ids, std::shared_ptr<RandomSource> random);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    const Json &dashboard() const { return m_dashboard; }
    const QList<BusinessLocationOption> &locations() const { return m_locations; }
    const QList<qint64> &selectedScanIds() const { return m_selected; }
    // Pending scans with a decision waiting in the queue: shown as waiting, never selectable.
    const QSet<qint64> &waitingScanIds() const { return m_waiting; }

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> issue(bool randomCheck);
    QCoro::Task<> decide(bool approved);
    QCoro::Task<> scan();
    void toast(const QString &text);
    void setBusy(bool busy);
    Json assignment() const;
    bool flag(const char *key) const;
    QList<Json> listOf(const char *key) const;

    void rebuild();
    QWidget *identityCard();
    QWidget *assignmentCard();
    QWidget *challengeCard();
    QWidget *primaryActions();
    QWidget *confirmationSection();
    QWidget *scanHistory();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    ClientIds m_ids;
    std::shared_ptr<RandomSource> m_random;

    Json m_dashboard; // null until the first read
    QList<BusinessLocationOption> m_locations;
    QList<qint64> m_selected; // in the order ticked
    QSet<qint64> m_waiting;
    QueueRowsWatch m_waitingRows; // the queue rows of those decisions
    bool m_loading = true;
    LatestLoadGuard m_loads; // a reload started while another runs: only the latest one lands
    bool m_busy = false;
    std::optional<QString> m_error;

    OpsAppBar *m_appBar = nullptr;
    QScrollArea *m_area = nullptr;
};

namespace detail {

// Chooses the punch type (not for a random check) and the formal location of a code.
class IssueAttendanceDialog : public KitDialog {
    Q_OBJECT
public:
    struct Choice {
        QString punchType;
        qint64 locationId = 0;
        QString locationName;
    };

    IssueAttendanceDialog(bool randomCheck, const QList<BusinessLocationOption> &locations,
                          std::optional<qint64> locationId, QWidget *parent = nullptr);

    // Set when the user pressed "生成二维码" with a location chosen.
    const std::optional<Choice> &choice() const { return m_choice; }

private:
    void submit();

    QList<BusinessLocationOption> m_locations;
    QComboBox *m_punch = nullptr;
    QComboBox *m_location = nullptr;
    std::optional<Choice> m_choice;
};

// The full display of one issued code, redrawn by a one-second tick on the given clock.
class AttendanceQrDisplayPage : public QWidget {
    Q_OBJECT
public:
    // The tick's length; tests shorten it.
    static int tickMs;

    AttendanceQrDisplayPage(Json record, bool offline, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    QString payloadText() const;
    void tick();

private:
    Json m_record;
    std::shared_ptr<Clock> m_clock;
    qint64 m_nowMillis = 0;
    QTimer *m_timer;
    QrCodeView *m_qr;
    Text *m_countdown;
    Text *m_remaining;
};

// The desktop's scanner: the code's text is pasted; closes with the trimmed text.
class AttendanceScannerPage : public QWidget {
    Q_OBJECT
public:
    explicit AttendanceScannerPage(QWidget *parent = nullptr);

private:
    QPlainTextEdit *m_field;
};

} // namespace detail

} // namespace tavik
