/*
 * Runs one text query over equipment, materials and orders and shows the hits as cards that open
 * the matching detail page. Typing restarts a pause timer; its timeout, or a submit, starts
 * runSearch(), which stores the result in m_outcome and m_failure and calls render(). From that
 * state render() picks one of two stacked views, messages in a scroll area or a lazily filled
 * list. The list holds its rows as plain indexes into m_outcome.hits, so code that replaces
 * m_outcome has to set m_listStale before the next render().
 */
#include "features/home/global_search_page.h"
#include "l10n/template_text.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/home/home_icons.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/warehouse/material_archive_detail_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/index_list_model.h"
#include "widgets/lazy_card_list_view.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"
#include "widgets/page_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tavik {

// Builds both views once; later renders refill their layouts. The closing render() uses the box,
// the stack, both layouts, the model and the list, so it has to stay last.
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
    m_stack = new QStackedWidget(this);
    QScrollArea *area = pagekit::scrollArea(QStringLiteral("globalSearchScroll"));
    QWidget *messages = pagekit::vbox(10, QMargins(16, 8, 16, 20));
    // render() refills this layout, so its pointer is kept.
    m_resultsLayout = qobject_cast<QVBoxLayout *>(messages->layout());
    area->setWidget(messages);
    m_stack->addWidget(area);
    // A search can find thousands of orders: their cards are made as they come into view.
    QWidget *results = pagekit::vbox(10, QMargins(16, 8, 16, 0));
    auto *rl = qobject_cast<QVBoxLayout *>(results->layout());
    // The note and the count sit in a layout above the list, so they stay in place while the hits
    // scroll.
    m_listHeader = new QVBoxLayout;
    m_listHeader->setSpacing(10);
    rl->addLayout(m_listHeader);
    m_model = new IndexListModel(this);
    // A hit names itself to a screen reader as its card reads: title, kind and subtitle.
    m_model->setRowText([this](int hit) {
        // The row is a position in the current outcome; a number outside it gives an empty text
        // instead of reading past the list.
        if (hit < 0 || hit >= m_outcome.hits.size()) return QString();
        const search::SearchHit &h = m_outcome.hits[hit];
        // Reads for example "Pump 3 · Equipment · Hall 2"; without a subtitle the second separator
        // goes too.
        return h.title + QStringLiteral(" · ") + TranslationRuntime::translateActive(h.typeLabel) +
               (h.subtitle.isEmpty() ? QString() : QStringLiteral(" · ") + TranslationRuntime::dataText(h.subtitle, TranslationRuntime::activeLocale()));
    });
    m_list = new LazyCardListView([this](int row, int) { return makeCard(row); });
    m_list->setObjectName(QStringLiteral("globalSearchResults"));
    m_list->setModel(m_model);
    rl->addWidget(m_list, 1);
    m_stack->addWidget(results);
    layout->addWidget(m_stack, 1);

    m_pause = new QTimer(this);
    m_pause->setObjectName(QStringLiteral("globalSearchPause"));
    // With keystrokes at 0, 200 and 400 ms each one restarts the 350 ms, so a single search starts
    // at about 750 ms.
    m_pause->setSingleShot(true);
    m_pause->setInterval(SearchPauseMs);
    connect(m_pause, &QTimer::timeout, this, [this] { startDetached(runSearch()); });
    connect(m_box, &OpsSearchBox::changed, this, [this] { changed(); });
    // Submitting searches at once; a pending pause still runs its own search.
    connect(m_box, &OpsSearchBox::submitted, this, [this] { startDetached(runSearch()); });
    render();
}

// Runs at every show, so the field takes the keyboard again when the page returns after being
// hidden.
void GlobalSearchPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_box->lineEdit()->setFocus();
}

// Leaves m_outcome alone: earlier hits stay up while a new query is typed. An emptied field shows
// the hint at once, and the search after the pause then drops the old outcome.
void GlobalSearchPage::changed()
{
    m_pause->start(); // restarts a pending pause
    render();         // the hint follows the field's current text
}

// Takes the field's text at the start, shows the progress bar, waits for the backend and lands the
// answer if no later search has begun meanwhile. An empty query clears the outcome without asking
// the backend, yet still emits searchFinished().
QCoro::Task<> GlobalSearchPage::runSearch()
{
    PageGuard<GlobalSearchPage> guard(this);
    const QString query = m_box->text().trimmed();
    // Taken before the check for an empty query, so clearing the field also outdates a search that
    // is still waiting for its answer.
    const LatestLoadGuard::Ticket ticket = m_searches.begin();
    if (query.isEmpty()) {
        m_outcome = {};
        m_listStale = true;
        m_failure.reset();
        m_searching = false;
        render();
        Q_EMIT searchFinished();
        co_return;
    }
    if (!m_api) co_return;
    // m_outcome keeps the old hits during the wait; render() hides them because a running search
    // rules out the list.
    m_searching = true;
    m_failure.reset();
    render();
    search::SearchOutcome outcome = co_await search::run(m_api, query);
    // The page may have been destroyed during the wait, so the guard is asked before any member is
    // touched.
    if (!guard) co_return;
    // Counted ahead of the ticket check, so outdated answers count as well.
    ++m_searchesEnded;
    // A later query: this one's results are not shown.
    if (!ticket) co_return;
    // The failure is copied out before the next line moves from the outcome. On failure an empty
    // outcome replaces the old one, so failure and hits do not stand together.
    m_failure = outcome.failure;
    m_outcome = outcome.failure ? search::SearchOutcome{} : std::move(outcome);
    m_listStale = true;
    m_searching = false;
    render();
    Q_EMIT searchFinished();
}

// Rebuilds the messages and the list header from the current state; the list itself changes only
// when m_listStale is set. The branches go by priority: running, failed, empty field, no hits,
// hits.
void GlobalSearchPage::render()
{
    const auto clear = [](QLayout *layout) {
        // takeAt() hands the item to the caller, so it is deleted here; its widget is a separate
        // object and goes when control returns to the event loop.
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
    };
    clear(m_resultsLayout);
    clear(m_listHeader);
    const auto card = [](QWidget *content, const QString &name) {
        auto *c = new OpsCard(content);
        c->setObjectName(name);
        return c;
    };
    // True exactly when the chain below reaches its last branch. A condition added to one has to
    // be added to the other, or the stack shows a view that was not filled.
    const bool showsHits =
        !m_searching && !m_failure && !m_box->text().trimmed().isEmpty() && !m_outcome.hits.isEmpty();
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
            m_resultsLayout->addWidget(pagekit::text(*m_outcome.partialNote, 12, 400, Theme::CautionAmber,
                                                     QStringLiteral("globalSearchPartialNote")));
        m_resultsLayout->addWidget(card(pagekit::text(QStringLiteral("没有找到匹配内容"), 14, 400, Theme::Muted),
                                        QStringLiteral("globalSearchEmptyCard")));
    } else {
        if (m_outcome.partialNote)
            m_listHeader->addWidget(pagekit::text(*m_outcome.partialNote, 12, 400, Theme::CautionAmber,
                                                  QStringLiteral("globalSearchPartialNote")));
        m_listHeader->addWidget(pagekit::pieceLine({MixedText::ui(TemplateText::fill(QStringLiteral("共 %1 条结果"),
                                                                                       m_outcome.hits.size()))},
                                                   13, 500, Theme::Muted,
                                                   QStringLiteral("globalSearchCount")));
    }
    m_resultsLayout->addStretch(1);
    // The rows change only with the outcome: typing keeps the cards made so far.
    if (m_listStale) {
        m_listStale = false;
        // Hit i gets row number i: three hits give the rows 0, 1 and 2.
        QList<int> rows(m_outcome.hits.size());
        for (int i = 0; i < rows.size(); ++i)
            rows[i] = i;
        // Two outcomes share the same row numbers, so a number cannot tell whether a card was made
        // from the old hits. The cards are dropped before the new rows are set.
        m_list->discardCards();
        m_model->setRows(std::move(rows));
        m_list->scrollToTop(); // a new outcome is read from its first hit
    }
    m_stack->setCurrentIndex(showsHits ? 1 : 0);
}

// Makes the card of one hit when the list asks for it, and gives null for a row outside the
// current outcome.
QWidget *GlobalSearchPage::makeCard(int row)
{
    if (row < 0 || row >= m_outcome.hits.size()) return nullptr;
    const search::SearchHit &hit = m_outcome.hits[row];
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto *avatar = new QLabel(content);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: #E8F3FF; border-radius: 20px;"));
    avatar->setPixmap(homeIcon(hit.icon, 22, Theme::BrandBlue).pixmap(22, 22));
    h->addWidget(avatar);
    auto *t = new QVBoxLayout;
    t->setSpacing(2);
    t->addWidget(pagekit::raw(hit.title, 14, 700, Theme::Ink, QStringLiteral("globalSearchResultTitle")));
    // The flag beside each piece is false for the interface's own word and true for text that
    // comes with the data.
    t->addWidget(pagekit::mixedLine({{hit.typeLabel, false}, {QStringLiteral(" · ") + hit.subtitle, true}},
                                    12, 400, Theme::Muted, QStringLiteral("globalSearchResultSubtitle")));
    h->addLayout(t, 1);
    auto *chevron = new QLabel(content);
    chevron->setPixmap(homeIcon(QStringLiteral("chevron_right"), 18, Theme::Muted).pixmap(18, 18));
    h->addWidget(chevron);
    auto *c = new OpsCard(content);
    c->setObjectName(QStringLiteral("globalSearchResult%1").arg(row));
    c->setTappable(true);
    // The card keeps its own copy of the hit, since the reference above points into m_outcome,
    // which the next search replaces.
    connect(c, &OpsCard::tapped, this, [this, copy = hit] { open(copy); });
    return c;
}

// Builds the detail page for the hit's kind and pushes it. hit.index counts within the results of
// that kind, not within hits, and is valid only against the outcome the hit came from.
void GlobalSearchPage::open(const search::SearchHit &hit)
{
    Navigator *navigator = Navigator::of(this);
    // Checked before a page is made: a page built here has no parent, and without a navigator
    // there would be nothing to take it.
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
        page = new MaintenanceOrderDetailPage(m_outcome.maintenance(hit.index), m_session, m_api);
        break;
    case search::HitKind::WarehouseOrder:
        // The order found, alone in the order centre (where its actions are).
        page = new WarehouseOrderListPage(m_api, m_session, std::nullopt, std::nullopt,
                                          m_outcome.warehouse(hit.index).id);
        break;
    case search::HitKind::ProcurementRequest:
        page = new ProcurementOrderDetailPage(m_api, m_session, m_outcome.procurement(hit.index).id);
        break;
    }
    if (page) startDetached(navigator->push(page));
}

} // namespace tavik
