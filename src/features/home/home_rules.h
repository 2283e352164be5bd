#pragma once

#include "core/api/records/equipment_records.h"
#include "core/api/records/maintenance_records.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/json/json.h"
#include "core/safety/hse_records.h"
#include "core/session/app_role.h"
#include "core/session/session_data_area.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tavik {

class ApiClient;
class SessionController;

// What the home page's decisions need to know of the signed-in user.
struct HomeAccess {
    std::function<bool(const QString &)> hasPermission;
    bool validSnapshot = true;
    AppRole role = AppRole::employee;
    bool superAdmin = false;
    qint64 userId = 0;
    qint64 userSiteId = 0;
    QList<SessionDataArea> dataAreas;

    static HomeAccess of(const SessionController &session);
    bool has(const QString &key) const { return hasPermission && hasPermission(key); }
};

// The figures of one overview load.
struct HomeFigures {
    std::optional<qint64> taskHallCount; // none: not read or failed
    qint64 warehouseApprovals = 0;
    qint64 warehouseExecutions = 0;
    qint64 myOpenWarehouseOrders = 0;
    qint64 procurementApprovals = 0;
    qint64 procurementExecutions = 0;
    qint64 myOpenProcurementRequests = 0;
    qint64 pendingDriverTasks = 0;
    qint64 activeDriverTasks = 0;
    qint64 activeLogisticsOrders = 0;
    qint64 pendingHrRequests = 0;
    qint64 tonightMealOrders = 0;
    qint64 pendingComplaints = 0;
    QList<ActiveRestrictionModel> restrictions;
    std::optional<QString> failureText; // of the first read that failed
};

// Where a tile leads.
// HumanResourcesRequests: the HR page on its requests tab, where the requests waiting for a
// decision are.
enum class HomeTarget { None, TaskHall, Warehouse, Procurement, DriverTerminal, LogisticsTerminal, HumanResources, SupportServices,
                        HumanResourcesRequests };

// One to-do tile.
struct TodoData {
    QString icon; // icon name, see homeIcon()
    QRgb accent = 0;
    QString title;
    QString subtitle;
    std::optional<qint64> count; // none: no badge
    HomeTarget target = HomeTarget::None;
    bool subtitleIsMessage = false; // a failure text, shown as it stands
};

namespace home {

inline constexpr QRgb Orange = 0xFFF57C00;
inline constexpr QRgb Red = 0xFFD32F2F;
inline constexpr QRgb Blue = 0xFF1E88E5;
inline constexpr QRgb DarkBlue = 0xFF1A3E8C;
inline constexpr QRgb Teal = 0xFF00897B;
inline constexpr QRgb Purple = 0xFF8E24AA;
inline constexpr QRgb DeepOrange = 0xFFE64A19;
inline constexpr QRgb BrightBlue = 0xFF2979FF;
inline constexpr QRgb Violet = 0xFF7C4DFF;
inline constexpr QRgb Green = 0xFF2E7D32;
inline constexpr QRgb DarkOrange = 0xFFEF6C00;

// The seven reads of the overview, in order: the path and whether the user may make it.
QList<std::pair<QString, bool>> overviewReads(const HomeAccess &access);
// Runs the allowed reads at once; a failed read leaves its figures at 0 (count: none) and keeps
// the first failure's text. A reply that cannot be read as its records throws.
QCoro::Task<HomeFigures> loadOverview(ApiClient *api, HomeAccess access);
// The field figures of the operations overview. Where the reply holds a list, its count is the
// one its page shows by the same rule: complaints to handle, tasks waiting for their driver and
// under way, logistics orders not ended, HR requests waiting for this user's decision;
// otherwise the dashboard's count.
void applyFieldOverview(const Json &reply, HomeFigures &f, const HomeAccess &access);

QList<TodoData> todoItems(const HomeFigures &figures, const HomeAccess &access);
QList<TodoData> legacyTodoItems(const HomeFigures &figures, const HomeAccess &access);

// The three lines of the restriction banner; empty without restrictions.
QStringList restrictionBannerLines(const QList<ActiveRestrictionModel> &restrictions);

// The area chip's text.
QString areaChipText(const QList<SessionDataArea> &areas);

// Dashboards card. The production rights name the card; without either, the user's sites do
// (mine sites only: the mine's card; mine and plant sites: the production card).
QString dashboardsTitle(const HomeAccess &access);
// A site named as a mine ("MINE", "矿山" or "矿区", in any case); a "选矿厂" is a plant.
bool isMineSiteName(const QString &siteName);
QStringList dashboardEntries(const HomeAccess &access);

enum class DashboardKind { maintenance, warehouse, production, procurement };
DashboardKind dashboardKindOf(const QString &entry);
QString dashboardTitle(DashboardKind kind);

// The production dashboard's domain and site.
QString productionDomain(const HomeAccess &access);
qint64 productionSiteId(const HomeAccess &access, const QString &domain);
QString productionPath(const HomeAccess &access);

struct Metric {
    QString label;
    QString value;
    QRgb colour = 0;
    bool operator==(const Metric &) const = default;
};
struct DashboardData {
    QList<Metric> metrics;
    QStringList lines;
};
inline constexpr int MaxDashboardLines = 8;
DashboardData maintenanceDashboard(const Json &taskHall, const Json &mine);
DashboardData warehouseDashboard(const WarehouseDashboard &dashboard);
DashboardData productionDashboard(const Json &reply);
DashboardData procurementDashboard(const ProcurementDashboard &dashboard);

// Operations grid.
struct OperationEntry {
    QString key;
    QString icon;
    QString title;
    QString subtitle;
};
QList<OperationEntry> operationEntries(const HomeAccess &access);
// Rows of three.
QList<QList<OperationEntry>> operationRows(const QList<OperationEntry> &entries);

} // namespace home

} // namespace tavik
