#pragma once

#include "core/api/api_client.h"
#include "core/data_center/data_center_controller.h"
#include "core/session/session_controller.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tavik {

class SegmentedButton;
class Text;

// The left pane of the desktop data center: header with the sync badge and refresh, the display
// mode switch, the scope card (data domain, site, workshop, business date) and the permission
// hint. Keeps no data of its own: shows the controller and hands every choice to it.
class DesktopDataCenterNavigation : public QWidget {
    Q_OBJECT
public:
    DesktopDataCenterNavigation(ApiClient *api, SessionController *session, DataCenterController *controller,
                                QWidget *parent = nullptr);

    DataCenterController *controller() const { return m_controller; }

    // The badge text and whether it is the offline (amber) state.
    static QPair<QString, bool> syncBadge(bool offline, qint64 pending, qint64 failed = 0);
    // The dates the picker offers.
    static QDate firstPickableDate() { return QDate(2020, 1, 1); }
    static QDate lastPickableDate(const QDateTime &now) { return now.addDays(365).date(); }

private:
    void rebuild();
    QWidget *header();
    QWidget *filters();
    QCoro::Task<> pickDate();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QPointer<DataCenterController> m_controller;
    QProgressBar *m_progress = nullptr;
    Text *m_badge = nullptr;
    QToolButton *m_refresh = nullptr;
    SegmentedButton *m_mode = nullptr;
    QComboBox *m_domain = nullptr;
    QComboBox *m_site = nullptr;
    QComboBox *m_scope = nullptr;
    QPushButton *m_date = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace tavik
