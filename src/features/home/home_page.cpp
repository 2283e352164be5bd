#include "features/home/home_page.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/auth/account_menu.h"
#include "features/equipment/equipment_scan_page.h"
#include "features/maintenance/task_hall_page.h"
#include "features/reports/report_center_page.h"
#include "features/shell/desktop_detail_scope.h"
#include "features/warehouse/material_scan_page.h"
#include "l10n/ui/translated_property.h"
#include "widgets/ops_page_header.h"

#include <QGridLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

HomePage::HomePage(SessionController *session, ApiClient *api, std::function<void()> openWarehouse,
                   std::function<void()> openProcurement, bool showAccountAvatar, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api), m_openWarehouse(std::move(openWarehouse)),
      m_openProcurement(std::move(openProcurement)), m_showAccountAvatar(showAccountAvatar)
{
    setObjectName(QStringLiteral("homePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QList<QWidget *> actions;
    if (showAccountAvatar) {
        auto *avatar = new QToolButton(this);
        avatar->setObjectName(QStringLiteral("homeAccountAvatar"));
        TranslatedProperty::bind(avatar, "text", QStringLiteral("个人中心"));
        connect(avatar, &QToolButton::clicked, this, [this, avatar] {
            if (m_api && m_session) startDetached(showAccountMenu(avatar, m_api, m_session));
        });
        actions.append(avatar);
    }
    layout->addWidget(new OpsPageHeader(QStringLiteral("首页"), QStringLiteral("待办、看板与快捷入口"), actions, this));

    auto *shortcuts = new QWidget(this);
    // Three a row, so each keeps room for its text in the module pane.
    auto *grid = new QGridLayout(shortcuts);
    grid->setContentsMargins(16, 16, 16, 0);
    auto *warehouse = new QPushButton(shortcuts);
    warehouse->setObjectName(QStringLiteral("homeWarehouseShortcut"));
    TranslatedProperty::bind(warehouse, "text", QStringLiteral("仓库待办"));
    connect(warehouse, &QPushButton::clicked, this, [this] {
        if (m_openWarehouse) m_openWarehouse();
    });
    auto *procurement = new QPushButton(shortcuts);
    procurement->setObjectName(QStringLiteral("homeProcurementShortcut"));
    TranslatedProperty::bind(procurement, "text", QStringLiteral("采购申请"));
    connect(procurement, &QPushButton::clicked, this, [this] {
        if (m_openProcurement) m_openProcurement();
    });
    auto *taskHall = new QPushButton(shortcuts);
    taskHall->setObjectName(QStringLiteral("homeTaskHallShortcut"));
    TranslatedProperty::bind(taskHall, "text", QStringLiteral("维修工单"));
    connect(taskHall, &QPushButton::clicked, this, [this] {
        if (m_api && m_session) startDetached(DesktopDetailScope::push(this, new TaskHallPage(m_session, m_api)));
    });
    auto *materialScan = new QPushButton(shortcuts);
    materialScan->setObjectName(QStringLiteral("homeMaterialScanShortcut"));
    TranslatedProperty::bind(materialScan, "text", QStringLiteral("扫码出库"));
    connect(materialScan, &QPushButton::clicked, this, [this] {
        if (m_api) startDetached(DesktopDetailScope::push(this, new MaterialScanPage(m_api)));
    });
    auto *equipmentScan = new QPushButton(shortcuts);
    equipmentScan->setObjectName(QStringLiteral("homeEquipmentScanShortcut"));
    TranslatedProperty::bind(equipmentScan, "text", QStringLiteral("扫一扫"));
    connect(equipmentScan, &QPushButton::clicked, this, [this] {
        if (m_api && m_session) startDetached(DesktopDetailScope::push(this, new EquipmentScanPage(m_session, m_api)));
    });
    // Until the dashboards exist: the production data center's entry.
    auto *reports = new QPushButton(shortcuts);
    reports->setObjectName(QStringLiteral("homeReportCenter"));
    TranslatedProperty::bind(reports, "text", QStringLiteral("生产数据中心"));
    connect(reports, &QPushButton::clicked, this, [this] {
        if (m_api && m_session) startDetached(DesktopDetailScope::push(this, new ReportCenterPage(m_api, m_session)));
    });
    const QList<QPushButton *> buttons{warehouse, procurement, taskHall, materialScan, equipmentScan, reports};
    for (int i = 0; i < buttons.size(); ++i) grid->addWidget(buttons.at(i), i / 3, i % 3);
    layout->addWidget(shortcuts);
    layout->addStretch(1);
}

} // namespace tavik
