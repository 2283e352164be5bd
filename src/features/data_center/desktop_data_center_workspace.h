#pragma once

#include "core/api/api_client.h"
#include "core/data_center/data_center_controller.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace tavik {

class CircularProgressIndicator;
class OpsStatusPill;
class RawText;
class MixedText;
class Text;

// The right pane of the desktop data center: a header naming the scope, view, site, domain and
// date with the sync pill and a refresh button, and the body of the display mode (spreadsheet or
// dashboards) under a spinner while the first workspace of a selection loads. Starts the
// controller's first load when created; rebuilds whenever the controller notifies.
class DesktopDataCenterWorkspace : public QWidget {
    Q_OBJECT
public:
    DesktopDataCenterWorkspace(ApiClient *api, SessionController *session, DataCenterController *controller,
                               QWidget *parent = nullptr);

    DataCenterController *controller() const { return m_controller; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void updatePill();
    QWidget *header();
    QWidget *makeBody() const;

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QPointer<DataCenterController> m_controller;

    QLabel *m_modeTile = nullptr;
    RawText *m_scope = nullptr;
    Text *m_view = nullptr;
    MixedText *m_subtitle = nullptr;
    OpsStatusPill *m_pill = nullptr;
    QToolButton *m_refresh = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_spinnerLayer = nullptr;
    // What the current body was built for: the display mode and whether a sheet was there.
    int m_bodyKey = -1;
    // The grid's current cell (row key, column) while its body is made anew, and whether the
    // body that went held the focus: the next grid takes both.
    QString m_keptRow;
    int m_keptColumn = 0;
    bool m_bodyHadFocus = false;
};

} // namespace tavik
