/*
 * Shows one dashboard, picked by the kind given at construction, as a grid of metric cards above a
 * list of detail lines. load() marks the page as loading, draws it and awaits runLoader(), which
 * fetches the JSON for the kind and reduces it to DashboardData. The outcome is stored in members
 * and render() draws again from those alone. Each load holds a ticket, so one that was overtaken
 * ends without changing the page.
 */
#include "features/home/dashboard_detail_page.h"

#include "core/api/api_client.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/home/home_icons.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

DashboardDetailPage::DashboardDetailPage(DashboardKind kind, ApiClient *api, SessionController *session, const QString &title,
                                         QWidget *parent)
    : QWidget(parent), m_kind(kind), m_api(api), m_session(session)
{
    QScrollArea *area = pagekit::terminalFrame(this, QStringLiteral("dashboardDetailPage"),
                                              QStringLiteral("dashboardRefreshButton"),
                                              title.isEmpty() ? home::dashboardTitle(kind) : title,
                                              QStringLiteral("根据当前角色显示可查看的实时业务数据"),
                                              QStringLiteral("dashboardScroll"), [this] { startDetached(load()); });
    // render() uses m_bodyLayout unchecked, so the layout must exist before the first render() or
    // load().
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(16, 14, 16, 20);
    m_bodyLayout->setSpacing(12);
    area->setWidget(m_body);
    // load() returns before drawing when the api or session is null; this call gives the page its
    // content in that case.
    render();
    startDetached(load());
}

// Dereferences the api and session unchecked, so load() tests both first. Exceptions are not
// caught here but pass to load(), which turns them into the failure text.
QCoro::Task<home::DashboardData> DashboardDetailPage::runLoader()
{
    switch (m_kind) {
    case DashboardKind::maintenance: {
        // Both reads start before either is awaited.
        auto hallTask = m_api->getJson(QStringLiteral("/api/v1/maintenance-orders/task-hall"));
        auto mineTask = m_api->getJson(QStringLiteral("/api/v1/maintenance-orders/mine"));
        // The wait is about as long as the slower read: 300 ms and 500 ms take some 500, not 800.
        // If the first await throws, the second reply is not awaited and the whole dashboard
        // fails.
        Json hall = co_await std::move(hallTask);
        Json mine = co_await std::move(mineTask);
        co_return home::maintenanceDashboard(hall, mine);
    }
    case DashboardKind::warehouse: {
        Json reply = co_await m_api->getJson(QStringLiteral("/api/v1/warehouse/dashboard"));
        co_return home::warehouseDashboard(WarehouseDashboard::fromJson(reply));
    }
    case DashboardKind::production: {
        // The path depends on the access of the session and is worked out on each load, so a
        // refresh follows changed rights.
        const QString path = home::productionPath(HomeAccess::of(*m_session));
        Json reply = co_await m_api->getJson(path);
        co_return home::productionDashboard(reply);
    }
    case DashboardKind::procurement: {
        Json reply = co_await m_api->getJson(QStringLiteral("/api/v1/procurement/dashboard"));
        co_return home::procurementDashboard(ProcurementDashboard::fromJson(reply));
    }
    }
    // Reached only for a kind without a case above; empty data draws no metric cards and the text
    // for no details.
    co_return home::DashboardData{};
}

QCoro::Task<> DashboardDetailPage::load()
{
    if (!m_api || !m_session) co_return;
    // If a refresh starts load B while A is waiting, A's ticket turns false. A then returns
    // without drawing, even if it finishes last, and the loading bar stays until B is done.
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    m_loading = true;
    m_failure.reset();
    render();
    // The outcome stays in locals until the ticket is checked, because the page may be gone after
    // the await.
    std::optional<home::DashboardData> data;
    std::optional<QString> failure;
    try {
        data = co_await runLoader();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // A closed page or a newer load: nothing to show.
    if (!ticket) co_return;
    // A failed load leaves the earlier data in m_data, but render() shows the failure card instead
    // of it.
    if (data) m_data = std::move(*data);
    m_failure = failure;
    // Must be cleared before render(), which would otherwise draw the loading bar again.
    m_loading = false;
    render();
    // Emitted after a failure as well as a success, but not by an overtaken load.
    Q_EMIT loaded();
}

void DashboardDetailPage::render()
{
    // takeAt() hands over the layout item but not its widget, so each is deleted separately;
    // stretch items have no widget. deleteLater() matters because the retry button's click leads
    // here through load() while that button is still emitting its signal.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (m_loading) {
        m_bodyLayout->addWidget(pagekit::loadingBar(QStringLiteral("dashboardLoading")));
        m_bodyLayout->addStretch(1);
        return;
    }
    if (m_failure) {
        auto *box = pagekit::vbox(8);
        auto *icon = new QLabel;
        icon->setPixmap(homeIcon(QStringLiteral("cloud_off"), 36, Theme::Muted).pixmap(36, 36));
        icon->setAlignment(Qt::AlignCenter);
        box->layout()->addWidget(icon);
        Text *title = pagekit::text(QStringLiteral("看板数据暂时无法加载"), 16, 700, Theme::Ink);
        title->setAlignment(Qt::AlignCenter);
        box->layout()->addWidget(title);
        RawText *text = pagekit::raw(*m_failure, 13, 400, Theme::Muted, QStringLiteral("dashboardFailureText"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        box->layout()->addWidget(text);
        QPushButton *retry = pagekit::button(QStringLiteral("重试"), ButtonVariant::Filled, QStringLiteral("dashboardRetryButton"));
        connect(retry, &QPushButton::clicked, this, [this] { startDetached(load()); });
        box->layout()->addWidget(retry);
        auto *card = new OpsCard(box);
        card->setObjectName(QStringLiteral("dashboardFailureCard"));
        m_bodyLayout->addWidget(card);
        m_bodyLayout->addStretch(1);
        return;
    }
    auto *grid = new QWidget;
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(10);
    for (int i = 0; i < m_data.metrics.size(); ++i) {
        const home::Metric &m = m_data.metrics[i];
        auto *box = pagekit::vbox(4);
        box->layout()->addWidget(pagekit::raw(m.label, 13, 400, Theme::Muted, QStringLiteral("dashboardMetricLabel")));
        RawText *value = pagekit::raw(m.value, 26, 700, m.colour, QStringLiteral("dashboardMetricValue"));
        box->layout()->addWidget(value);
        auto *card = new OpsCard(box);
        card->setObjectName(QStringLiteral("dashboardMetric%1").arg(i));
        // Two cards per row, filled from the left: index 3 goes to row 1, column 1, and an odd
        // count leaves the last card alone on the left.
        g->addWidget(card, i / 2, i % 2);
    }
    m_bodyLayout->addWidget(grid);
    auto *lines = pagekit::vbox(6);
    lines->layout()->addWidget(pagekit::text(QStringLiteral("实时明细"), 15, 700));
    if (m_data.lines.isEmpty())
        lines->layout()->addWidget(pagekit::text(QStringLiteral("暂无业务明细"), 13, 400, Theme::Muted, QStringLiteral("dashboardNoLines")));
    for (const QString &line : m_data.lines) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *dot = new QLabel(row);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background: #2E7D32; border-radius: 4px;"));
        h->addWidget(dot);
        RawText *text = pagekit::raw(line, 13, 400, Theme::Ink, QStringLiteral("dashboardLine"));
        text->setWordWrap(true);
        // The stretch gives the text all the width beside the fixed dot, so a long line wraps
        // there.
        h->addWidget(text, 1);
        lines->layout()->addWidget(row);
    }
    auto *card = new OpsCard(lines);
    card->setObjectName(QStringLiteral("dashboardLinesCard"));
    m_bodyLayout->addWidget(card);
    m_bodyLayout->addStretch(1);
}

} // namespace tavik
