#pragma once

#include "core/api/api_client.h"
#include "core/api/records/procurement_records.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tavik {

class OpsCountBadge;

// The procurement home "采购": the counters, the cart and the entry tiles by permission. Every
// page opened from here goes to the detail pane; the counters load again when it closes.
class ProcurementPage : public QWidget {
    Q_OBJECT
public:
    ProcurementPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<ProcurementDashboard> &dashboard() const { return m_dashboard; }
    std::optional<QString> loadError() const { return m_error; }

    // A quiet read keeps the counters shown until the new ones arrive.
    QCoro::Task<> load(bool quiet = false);
    // Rebuilds from the held state and the session's cart count.
    void rebuild();

private:
    QCoro::Task<> openTaskHall(QString view = QStringLiteral("ALL"), std::optional<QString> status = std::nullopt);
    QCoro::Task<> openApplication();
    QCoro::Task<> openNewMaterial();
    QCoro::Task<> open(QWidget *page);
    bool has(const char *key) const;
    QWidget *tile(const QString &name, const QString &title, const QString &subtitle, int badge,
                  std::function<void()> action);
    QWidget *counters();

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    std::optional<ProcurementDashboard> m_dashboard;
    bool m_loading = true;
    std::optional<QString> m_error;

    QToolButton *m_cartButton = nullptr;
    OpsCountBadge *m_cartBadge = nullptr;
    QVBoxLayout *m_content = nullptr;
};

} // namespace tavik
