#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/api/records/option_records.h"
#include "core/safety/security_records.h"
#include "core/session/session_controller.h"
#include "core/session/session_data_area.h"
#include "widgets/kit_dialog.h"
#include "widgets/latest_load_guard.h"
#include "widgets/paste_scanner_page.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavik {

class Clock;
class SegmentedButton;
class SlideConfirmAction;
class SwitchButton;

namespace security {

// Status, action and patrol result words; a code not in the table unchanged.
QString statusLabel(const QString &code);
QRgb severityColour(const QString &severity);
// The actions an alarm offers, in their order: ACCEPT, AREA_BROADCAST, COMPANY_BROADCAST, RESOLVE.
QStringList offeredActions(const SecurityAlarmModel &alarm, const SecurityCapabilitiesModel &capabilities);
bool needsNote(const QString &code);
// The warning shown when an action was queued.
QString queuedActionText(const QString &code);
// The red line of the sheet: "需要警察支援 " and/or "报告有人受伤"; empty when neither.
QString emergencyLine(const SecurityAlarmModel &alarm);
// The warning when a raise was neither sent nor queued.
QString raiseFailureText(const QString &failure);

} // namespace security

// The security centre: alarms (raise, accept, broadcast, resolve), patrol records and patrol
// checkpoints with their QR codes, and the patrol scan. What the user may do comes from the
// overview's capability flags.
class SecurityPage : public QWidget {
    Q_OBJECT
public:
    SecurityPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<SecurityOverviewModel> &overview() const { return m_overview; }
    const QList<BusinessLocationOption> &locations() const { return m_locations; }
    int tab() const { return m_tab; }
    void selectTab(int tab);
    // Alarms with an action waiting in the queue.
    const QSet<qint64> &waitingAlarms() const { return m_waiting; }

    void reload();
    QCoro::Task<> showAlarm(SecurityAlarmModel alarm);
    QCoro::Task<> raiseAlarm();
    QCoro::Task<> createCheckpoint();
    QCoro::Task<> showCheckpointQr(PatrolCheckpointModel checkpoint);
    QCoro::Task<> scan();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> alarmAction(SecurityAlarmModel alarm, QString code, QString label, QPointer<QWidget> sheet);
    QCoro::Task<> submitScan(QString token);
    void rebuild();
    QWidget *body();
    QWidget *alarmList();
    QWidget *scanList();
    QWidget *checkpointList();
    QWidget *alarmCard(const SecurityAlarmModel &alarm);
    QWidget *alarmSheet(const SecurityAlarmModel &alarm);
    const Clock &clock() const;

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<SecurityOverviewModel> m_overview;
    QList<BusinessLocationOption> m_locations;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_tab = 0;
    QSet<qint64> m_waiting;
    QueueRowsWatch m_queuedRows;
    LatestLoadGuard m_loads;

    QToolButton *m_refreshButton = nullptr;
    QWidget *m_banner = nullptr;
    QScrollArea *m_area = nullptr;
    QPushButton *m_scanButton = nullptr;
};

// The desktop stand-in for the patrol camera: the checkpoint's code is typed or pasted.
class SecurityPatrolScannerPage : public PasteScannerPage {
    Q_OBJECT
public:
    explicit SecurityPatrolScannerPage(QWidget *parent = nullptr);
};

namespace detail {

// The site and location fields of the raise and checkpoint forms: the first site is chosen at the
// start; choosing another site clears the location and offers that site's locations.
class SiteLocationFields {
public:
    // Adds the required site field and, below `locationCaption`, the location field to `layout`.
    // `changed` runs after each choice of the user.
    SiteLocationFields(QVBoxLayout *layout, const QList<SessionDataArea> &areas,
                       const QList<BusinessLocationOption> &locations, const QString &siteName,
                       const QString &locationCaption, const QString &locationName, QWidget *context,
                       std::function<void()> changed = {});

    std::optional<qint64> siteId() const { return m_siteId; }
    std::optional<qint64> locationId() const { return m_locationId; }

private:
    void chooseSite(std::optional<qint64> siteId);
    void rebuildLocations();

    QList<BusinessLocationOption> m_allLocations;
    QString m_locationName;
    QWidget *m_context;
    std::function<void()> m_changed;
    std::optional<qint64> m_siteId;
    std::optional<qint64> m_locationId;
    QComboBox *m_location = nullptr;
    QVBoxLayout *m_locationHolder = nullptr;
};

// The one-press raise: site, location, type, severity, title, description, two flags and a slide.
class RaiseAlarmDialog : public KitDialog {
    Q_OBJECT
public:
    RaiseAlarmDialog(const QList<SessionDataArea> &areas, const QList<BusinessLocationOption> &locations,
                     std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    std::optional<qint64> siteId() const { return m_place->siteId(); }
    SlideConfirmAction *slide() const { return m_slide; }
    // The raise body; its clientOccurredAt and clientRequestId are taken now.
    Json body() const;
    const std::optional<Json> &result() const { return m_result; }

private:
    QCoro::Task<> confirm();

    std::shared_ptr<Clock> m_clock;
    std::optional<Json> m_result;

    std::unique_ptr<SiteLocationFields> m_place;
    QComboBox *m_type = nullptr;
    QComboBox *m_severity = nullptr;
    QLineEdit *m_title = nullptr;
    QLabel *m_titleError = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QCheckBox *m_police = nullptr;
    QCheckBox *m_injury = nullptr;
    SlideConfirmAction *m_slide = nullptr;
};

// A new patrol checkpoint bound to a formal location.
class CreateCheckpointDialog : public KitDialog {
    Q_OBJECT
public:
    CreateCheckpointDialog(const QList<SessionDataArea> &areas, const QList<BusinessLocationOption> &locations,
                           QWidget *parent = nullptr);

    bool canCreate() const;
    Json body() const;
    const std::optional<Json> &result() const { return m_result; }

private:
    void refresh();

    std::optional<Json> m_result;

    std::unique_ptr<SiteLocationFields> m_place;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_name = nullptr;
    SwitchButton *m_photo = nullptr;
    QPushButton *m_create = nullptr;
};

} // namespace detail
} // namespace tavik
