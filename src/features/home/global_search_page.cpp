#include "features/home/global_search_page.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/home/home_icons.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/warehouse/material_archive_detail_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tavik {

GlobalSearchPage::GlobalSearchPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    pagekit::pageBackground(this, QStringLiteral("globalSearchPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("全局搜索"), QStringLiteral("设备、物料、维修、仓库和采购内容统一查找"), {}, this));
    m_box = new OpsSearchBox(QStringLiteral("搜索设备、物料、维修、仓库或采购单"), this);
    m_box->setObjectName(QStringLiteral("globalSearchBox"));
    auto *boxRow = new QWidget(this);
    auto *boxLayout = new QVBoxLayout(boxRow);
    boxLayout->setContentsMargins(16, 12, 16, 4);
    boxLayout->addWidget(m_box);
    layout->addWidget(boxRow);
    QScrollArea *area = pagekit::scrollArea(QStringLiteral("globalSearchScroll"));
    m_results = new QWidget;
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(16, 8, 16, 20);
    m_resultsLayout->setSpacing(10);
    area->setWidget(m_results);
    layout->addWidget(area, 1);

    m_pause = new QTimer(this);
    m_pause->setObjectName(QStringLiteral("globalSearchPause"));
    m_pause->setSingleShot(true);
    m_pause->setInterval(SearchPauseMs);
    connect(m_pause, &QTimer::timeout, this, [this] { startDetached(runSearch()); });
    connect(m_box, &OpsSearchBox::changed, this, [this] { changed(); });
    // Submitting searches at once; a pending pause still runs its own search.
    connect(m_box, &OpsSearchBox::submitted, this, [this] { startDetached(runSearch()); });
    render();
}

void GlobalSearchPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_box->lineEdit()->setFocus();
}

void GlobalSearchPage::changed()
{
    m_pause->start(); // restarts a pending pause
    render();         // the hint follows the field's current text
}

QCoro::Task<> GlobalSearchPage::runSearch()
{
    PageGuard<GlobalSearchPage> guard(this);
    const QString query = m_box->text().trimmed();
    const LatestLoadGuard::Ticket ticket = m_searches.begin();
    if (query.isEmpty()) {
        m_outcome = {};
        m_failure.reset();
        m_searching = false;
        render();
        Q_EMIT searchFinished();
        co_return;
    }
    if (!m_api) co_return;
    m_searching = true;
    m_failure.reset();
    render();
    search::SearchOutcome outcome = co_await search::run(m_api, query);
    if (!guard) co_return;
    ++m_searchesEnded;
    // A later query: this one's results are not shown.
    if (!ticket) co_return;
    m_failure = outcome.failure;
    m_outcome = outcome.failure ? search::SearchOutcome{} : std::move(outcome);
    m_searching = false;
    render();
    Q_EMIT searchFinished();
}

void GlobalSearchPage::render()
{
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const auto card = [](QWidget *content, const QString &name) {
        auto *c = new OpsCard(content);
        c->setObjectName(name);
        return c;
    };
    if (m_searching) {
        m_resultsLayout->addWidget(pagekit::loadingBar(QStringLiteral("globalSearchProgress")));
    } else if (m_failure) {
        auto *box = pagekit::vbox(6);
        box->layout()->addWidget(pagekit::text(QStringLiteral("搜索失败"), 15, 700, Theme::Error));
        RawText *text = pagekit::raw(*m_failure, 13, 400, Theme::Muted, QStringLiteral("globalSearchFailureText"));
        text->setWordWrap(true);
        box->layout()->addWidget(text);
        m_resultsLayout->addWidget(card(box, QStringLiteral("globalSearchFailureCard")));
    } else if (m_box->text().trimmed().isEmpty()) {
        auto *box = new QWidget;
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(box);
        icon->setPixmap(homeIcon(QStringLiteral("search"), 24, Theme::BrandBlue).pixmap(24, 24));
        h->addWidget(icon);
        auto *t = new QVBoxLayout;
        t->addWidget(pagekit::text(QStringLiteral("输入名称、编号、申请人或工单内容"), 14, 700));
        t->addWidget(pagekit::text(QStringLiteral("已缓存的数据在断网时也可以搜索"), 12, 400, Theme::Muted));
        h->addLayout(t, 1);
        m_resultsLayout->addWidget(card(box, QStringLiteral("globalSearchHintCard")));
    } else if (m_outcome.hits.isEmpty()) {
        if (m_outcome.partialNote)
            m_resultsLayout->addWidget(pagekit::raw(*m_outcome.partialNote, 12, 400, Theme::CautionAmber,
                                                   QStringLiteral("globalSearchPartialNote")));
        m_resultsLayout->addWidget(card(pagekit::text(QStringLiteral("没有找到匹配内容"), 14, 400, Theme::Muted),
                                        QStringLiteral("globalSearchEmptyCard")));
    } else {
        if (m_outcome.partialNote)
            m_resultsLayout->addWidget(pagekit::raw(*m_outcome.partialNote, 12, 400, Theme::CautionAmber,
                                                   QStringLiteral("globalSearchPartialNote")));
        m_resultsLayout->addWidget(pagekit::mixedLine({{QStringLiteral("共 "), false},
                                                      {QString::number(m_outcome.hits.size()), true},
                                                      {QStringLiteral(" 条结果"), false}},
                                                     13, 500, Theme::Muted, QStringLiteral("globalSearchCount")));
        for (int i = 0; i < m_outcome.hits.size(); ++i) {
            const search::SearchHit &hit = m_outcome.hits[i];
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(12);
            auto *avatar = new QLabel(row);
            avatar->setFixedSize(40, 40);
            avatar->setAlignment(Qt::AlignCenter);
            avatar->setStyleSheet(QStringLiteral("background: #E8F3FF; border-radius: 20px;"));
            avatar->setPixmap(homeIcon(hit.icon, 22, Theme::BrandBlue).pixmap(22, 22));
            h->addWidget(avatar);
            auto *t = new QVBoxLayout;
            t->setSpacing(2);
            t->addWidget(pagekit::raw(hit.title, 14, 700, Theme::Ink, QStringLiteral("globalSearchResultTitle")));
            t->addWidget(pagekit::mixedLine({{hit.typeLabel, false}, {QStringLiteral(" · ") + hit.subtitle, true}}, 12,
                                           400, Theme::Muted, QStringLiteral("globalSearchResultSubtitle")));
            h->addLayout(t, 1);
            auto *chevron = new QLabel(row);
            chevron->setPixmap(homeIcon(QStringLiteral("chevron_right"), 18, Theme::Muted).pixmap(18, 18));
            h->addWidget(chevron);
            auto *c = card(row, QStringLiteral("globalSearchResult%1").arg(i));
            c->setTappable(true);
            const search::SearchHit copy = hit;
            connect(c, &OpsCard::tapped, this, [this, copy] { open(copy); });
            m_resultsLayout->addWidget(c);
        }
    }
    m_resultsLayout->addStretch(1);
}

void GlobalSearchPage::open(const search::SearchHit &hit)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_api || !m_session) return;
    QWidget *page = nullptr;
    switch (hit.kind) {
    case search::HitKind::Equipment:
        page = new EquipmentDetailPage(m_outcome.equipment.at(hit.index).id, m_session, m_api);
        break;
    case search::HitKind::Material:
        page = new MaterialArchiveDetailPage(m_api, m_session, m_outcome.materials.at(hit.index));
        break;
    case search::HitKind::MaintenanceOrder:
        page = new MaintenanceOrderDetailPage(m_outcome.maintenance.at(hit.index), m_session, m_api);
        break;
    case search::HitKind::WarehouseOrder:
        page = new WarehouseOrderListPage(m_api, m_session);
        break;
    case search::HitKind::ProcurementRequest:
        page = new ProcurementOrderDetailPage(m_api, m_session, m_outcome.procurement.at(hit.index).id);
        break;
    }
    if (page) startDetached(navigator->push(page));
}

} // namespace tavik
