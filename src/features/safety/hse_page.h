#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/api/records/option_records.h"
#include "core/safety/hse_records.h"
#include "core/session/session_controller.h"
#include "core/session/session_data_area.h"
#include "widgets/kit_dialog.h"
#include "widgets/latest_load_guard.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavik {

class Clock;

namespace hse {

QString statusText(const QString &code);
// The colour of a status; grey when the status is not known.
QRgb statusColour(const QString &code);
// The actions a notice offers, in their order: SITE_CONFIRM, PUBLISH, LIFT, CANCEL.
QStringList offeredActions(const BlastNoticeModel &notice, const HseCapabilitiesModel &capabilities);
bool offersReceipt(const BlastNoticeModel &notice, const HseCapabilitiesModel &capabilities);
// The warning shown when an action was queued.
QString queuedActionText(const QString &code);
// Whether the notice passes the filter "ACTIVE", "FINISHED" or "ALL".
bool passesFilter(const BlastNoticeModel &notice, const QString &filter);

} // namespace hse

// The HSE centre: blast notices with their lifecycle, receipts and the creation of drafts. What
// the user may do comes from the overview's capability flags.
class HsePage : public QWidget {
    Q_OBJECT
public:
    HsePage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<HseOverviewModel> &overview() const { return m_overview; }
    const QList<BusinessLocationOption> &locations() const { return m_locations; }
    const QString &filter() const { return m_filter; }
    QList<BlastNoticeModel> shownNotices() const;
    // Notices with an action waiting in the queue.
    const QSet<qint64> &waitingNotices() const { return m_waiting; }
    // Notices whose receipt waits in the queue, or was sent since the last load.
    const QSet<qint64> &acknowledgedNotices() const { return m_acknowledged; }

    void reload();
    // Opens the sheet of a notice; ends when the sheet closes.
    QCoro::Task<> showNotice(BlastNoticeModel notice);
    QCoro::Task<> create();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> action(BlastNoticeModel notice, QString code, QString label, QPointer<QWidget> sheet);
    QCoro::Task<> acknowledge(BlastNoticeModel notice, QPointer<QWidget> sheet);
    void rebuild();
    QWidget *body();
    QWidget *noticeCard(const BlastNoticeModel &notice);
    QWidget *noticeSheet(const BlastNoticeModel &notice);
    const Clock &clock() const;

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<HseOverviewModel> m_overview;
    QList<BusinessLocationOption> m_locations;
    bool m_loading = true;
    std::optional<QString> m_error;
    QString m_filter = QStringLiteral("ACTIVE");
    QSet<qint64> m_waiting;
    QSet<qint64> m_acknowledged;
    QueueRowsWatch m_queuedRows;
    LatestLoadGuard m_loads;

    QToolButton *m_refreshButton = nullptr;
    QPushButton *m_createButton = nullptr;
    QScrollArea *m_area = nullptr;
};

namespace detail {

// The draft of a new blast notice.
class CreateBlastDialog : public KitDialog {
    Q_OBJECT
public:
    CreateBlastDialog(const QList<SessionDataArea> &areas, const QList<BusinessLocationOption> &locations,
                      std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    std::optional<qint64> siteId() const { return m_siteId; }
    const QList<qint64> &ticked() const { return m_ticked; }
    QDateTime time(const QString &code) const;
    void setTime(const QString &code, const QDateTime &value);
    bool canSave() const;
    // The new-notice body; its clientRequestId is made now.
    Json body() const;
    // The body built when "保存草稿" closed the dialog.
    const std::optional<Json> &result() const { return m_result; }

    // Date and time pickers of a time button; tests reach their dialogs by name.
    QCoro::Task<> pickTime(QString code);

private:
    void chooseSite(std::optional<qint64> siteId);
    void rebuildSiteFields();
    void refresh();
    QPushButton *timeButton(const QString &code, const QString &caption);

    QList<SessionDataArea> m_areas;
    QList<BusinessLocationOption> m_allLocations;
    std::shared_ptr<Clock> m_clock;
    std::optional<qint64> m_siteId;
    std::optional<qint64> m_assembly;
    QList<qint64> m_ticked;
    QDateTime m_start;
    QDateTime m_blast;
    QDateTime m_end;
    std::optional<Json> m_result;

    QComboBox *m_site = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_severity = nullptr;
    QComboBox *m_assemblyCombo = nullptr;
    QVBoxLayout *m_assemblyHolder = nullptr;
    QWidget *m_locationBox = nullptr;
    QScrollArea *m_locationArea = nullptr;
    QPushButton *m_save = nullptr;
    QList<QPushButton *> m_timeButtons;
};

} // namespace detail
} // namespace tavik
