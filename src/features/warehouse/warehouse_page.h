#pragma once

#include "core/api/api_client.h"
#include "core/api/records/warehouse_records.h"
#include "core/session/session_controller.h"
#include "widgets/app_icons.h"
#include "widgets/latest_load_guard.h"
#include "widgets/pickers/mixed_text.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tavik {

// The diesel figure of the hub: whole values without decimals, others with one (12.34 gives 12.3).
QString warehouseHubNumber(double value);

// The warehouse hub "仓库": stock search entry, dashboard with its counters, the business tiles
// in bands of three (some for managers only) and a closing note.
class WarehousePage : public QWidget {
    Q_OBJECT
public:
    WarehousePage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    // Reads the dashboard; never throws. A quiet read keeps the figures shown until the new
    // ones arrive.
    QCoro::Task<> loadDashboard(bool quiet = false);

private:
    struct Module {
        AppIcons::Shape icon = AppIcons::Shape::Warehouse;
        QString title;
        QString subtitle;
        std::function<void()> action;
        bool managersOnly = false;
    };

    QList<Module> modules();
    bool canManageWarehouse() const;
    void rebuildDashboard();
    void rebuildModules();
    QWidget *dashboardPanel(const WarehouseDashboard &dashboard);
    QWidget *metricCard(const QString &label, qint64 value, AppIcons::Shape icon, QRgb colour, const QString &name,
                        std::function<void()> onTap);
    QWidget *summaryValue(const QString &label, const QList<MixedText::Piece> &value, bool warning, const QString &name);
    QWidget *errorCard();
    QWidget *moduleButton(const Module &module);

    // Opens a page through the detail scope; reloads the dashboard when it closes.
    QCoro::Task<> openAndReload(QWidget *page);
    void openWithoutReload(QWidget *page);
    void openOrderForm(const QString &type);
    void openOrderCenter(std::optional<QString> status, std::optional<QString> type);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    std::optional<WarehouseDashboard> m_dashboard;
    bool m_loading = true;
    std::optional<QString> m_error;
    LatestLoadGuard m_guard;

    QVBoxLayout *m_dashboardSlot = nullptr;
    QVBoxLayout *m_modulesSlot = nullptr;
    QWidget *m_dashboardArea = nullptr;
    QWidget *m_modulesArea = nullptr;
    class OpsSectionHeader *m_section = nullptr;
};

} // namespace tavik
