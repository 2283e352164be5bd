/*
 * Builds the procurement home as a scrolling column of cards under a fixed header and fills its
 * counters from one dashboard read. load() keeps the answer or the failure text, and rebuild()
 * then empties the column and builds it again from the held state and the session's cart count.
 * Tiles and counters open further pages through open(), which waits until the page closes and then
 * starts load() again. The coroutines run detached from signals, so load() and open() check a
 * guard pointer after their co_await before they touch the page.
 */
#include "features/procurement/procurement_page.h"

#include "core/procurement/procurement_stages.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "widgets/elide_filter.h"
#include "widgets/page_kit.h"
#include "features/procurement/new_material_request_page.h"
#include "features/procurement/procurement_application_page.h"
#include "features/procurement/procurement_task_hall_page.h"
#include "widgets/desktop_detail_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "widgets/app_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/ops_card.h"
#include "widgets/ops_count_badge.h"
#include "widgets/work_refresh.h"
#include "widgets/ops_page_header.h"
#include "widgets/ops_search_box.h"
#include "widgets/ops_section_header.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

const QString kDashboardPath = QStringLiteral("/api/v1/procurement/dashboard");
constexpr QRgb kGrey = 0xFF65798D;
constexpr QRgb kOrange = 0xFFE99A2E;

// Empties the layout for a rebuild. takeAt() hands the item over, so it is deleted here at once,
// but its widget is only hidden and deleted later: a rebuild can run inside a signal of one of
// those widgets, as when the retry button starts load(). The closing stretch has no widget, so
// only its item goes.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QLabel *chevron()
{
    auto *c = new QLabel;
    c->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 20, QColor(kGrey)));
    return c;
}

} // namespace

ProcurementPage::ProcurementPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    pagekit::pageBackground(this, QStringLiteral("procurementPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The cart button with its badge over the upper right corner, outside the icon's box.
    auto *cartHolder = new QWidget;
    cartHolder->setObjectName(QStringLiteral("procurementCartHolder"));
    cartHolder->setFixedSize(40 + 9 + 4, 40 + 7); // room for the badge; 4 px close the actions
    m_cartButton = new QToolButton(cartHolder);
    m_cartButton->setObjectName(QStringLiteral("procurementCartButton"));
    m_cartButton->setAutoRaise(true);
    m_cartButton->setGeometry(0, 7, 40, 40);
    m_cartButton->setIcon(AppIcons::icon(AppIcons::Shape::ShoppingBag, 24, QColor(Theme::Ink)));
    m_cartButton->setIconSize(QSize(24, 24));
    Tooltip::set(m_cartButton, QStringLiteral("采购申请单"));
    connect(m_cartButton, &QToolButton::clicked, this, [this] { startDetached(openApplication()); });
    m_cartBadge = new OpsCountBadge(0, cartHolder);
    m_cartBadge->setObjectName(QStringLiteral("procurementCartBadge"));
    // The badge is a sibling of the button and covers part of it. Without this flag a click on the
    // covered corner would not reach the button.
    m_cartBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *header = new OpsPageHeader(QStringLiteral("采购"), QStringLiteral("统一查看申请、审批、采购、运输与入库进度"),
                                     {cartHolder}, this);
    layout->addWidget(header);

    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("procurementHomeList"));
    auto *body = pagekit::vbox(12, QMargins(16, 12, 16, 20));
    // The cast relies on pagekit::vbox() giving its widget a QVBoxLayout. The pointer is kept
    // because rebuild() empties and refills this one layout for the life of the page.
    m_content = static_cast<QVBoxLayout *>(body->layout());
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    addRefreshShortcut(this, [this] { startDetached(load()); });

    // The cart button, its badge and m_content must exist by now, as rebuild() uses them
    // unchecked. m_loading starts true, so this first build shows the progress box where the
    // counters will stand.
    rebuild();
    startDetached(load());
    // A cart changed beside the page that the backend has not seen yet (an item or the
    // application stored offline) shows at once, as on the rail.
    if (m_session)
        connect(m_session, &SessionController::changed, this, [this] {
            // Comparing with the count drawn last keeps a session change that leaves the cart
            // alone from rebuilding the whole column.
            if (m_session && m_session->draftItemCount() != m_shownCart) rebuild();
        });
    // Decisions and executions made beside the page change its counters: they are read again.
    refreshAfterWrites(this, m_api, {QStringLiteral("/api/v1/procurement/"), QStringLiteral("/api/v1/warehouse/orders")},
                       [this] { startDetached(load(true)); });
}

// Without a session the answer is false, so whatever depends on a permission key stays hidden.
bool ProcurementPage::has(const char *key) const
{
    return m_session && m_session->hasPermission(QString::fromLatin1(key));
}

// Reads the dashboard and draws the outcome. A failure leaves m_dashboard as it was, so the entry
// tiles keep their last numbers while the counters give way to the error card. A success clears
// m_error, because `failure` is then empty.
QCoro::Task<> ProcurementPage::load(bool quiet)
{
    // The page can be deleted while the read is under way. After the co_await only locals may be
    // used until this pointer has been checked.
    QPointer<ProcurementPage> self(this);
    // Counters already shown stay while a quiet read runs: the tiles below do not move.
    if (!quiet || !m_dashboard || m_error) {
        // A quiet read comes through here too when it has nothing worth keeping on screen: no
        // dashboard yet, or an error card, which then turns into the progress box.
        m_loading = true;
        m_error.reset();
        rebuild();
    }
    std::optional<ProcurementDashboard> loaded;
    std::optional<QString> failure;
    try {
        // A client that is gone takes the same way as a failed request: the catch below turns the
        // exception into the text of the error card.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->getJson(kDashboardPath);
        loaded = ProcurementDashboard::fromJson(answer);
    } catch (...) {
        // Whatever fromJson() throws on an answer it cannot read is caught here as well, so it
        // ends on the error card and does not escape from the detached task.
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (loaded) {
        m_dashboard = loaded;
        // m_dashboard is stored first: should this call make the session emit changed(), the
        // rebuild that follows already has the new tile numbers.
        if (m_session) m_session->setProcurementCartCount(int(loaded->draftItemCount));
    }
    m_error = failure;
    m_loading = false;
    rebuild();
}

// Builds the common form of the entry cards. `name` becomes the object name of the card and the
// stem for its parts, so tileApproval gives tileApprovalTitle, tileApprovalSubtitle and
// tileApprovalBadge. The page is the context of the connection, so `action` may capture it: the
// connection ends when the page does.
QWidget *ProcurementPage::tile(const QString &name, const QString &title, const QString &subtitle, int badge,
                               std::function<void()> action)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto *icon = new QLabel;
    icon->setFixedSize(38, 38);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: #FFF4DF; border-radius: 10px;"));
    icon->setPixmap(KitIcons::pixmap(KitIcons::Shape::FactCheck, 22, QColor(kOrange)));
    h->addWidget(icon);
    auto *texts = pagekit::vbox(2);
    texts->layout()->addWidget(pagekit::text(title, 15, 700, Theme::Ink, name + QStringLiteral("Title")));
    Text *sub = pagekit::text(subtitle, 12, 400, kGrey, name + QStringLiteral("Subtitle"));
    ElideFilter::install(sub, 2);
    texts->layout()->addWidget(sub);
    h->addWidget(texts, 1);
    auto *count = new OpsCountBadge(badge);
    count->setObjectName(name + QStringLiteral("Badge"));
    h->addWidget(count);
    h->addWidget(chevron());
    auto *card = new OpsCard(row);
    card->setObjectName(name);
    card->setTappable(true);
    connect(card, &OpsCard::tapped, this, std::move(action));
    return card;
}

// Gives the block for the current state, tested in this order: the progress box while loading, the
// error card after a failure, null without a dashboard, otherwise the grid. Loading and failure
// come before the grid because an older dashboard may still be held during both. The caller must
// check for null before adding the block.
QWidget *ProcurementPage::counters()
{
    if (m_loading) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("procurementCountersLoading"));
        box->setFixedHeight(90);
        auto *l = new QVBoxLayout(box);
        l->addWidget(new CircularProgressIndicator(28), 0, Qt::AlignCenter);
        return box;
    }
    if (m_error) {
        auto *column = pagekit::vbox(6);
        auto *head = new QHBoxLayout;
        auto *icon = new QLabel;
        icon->setPixmap(AppIcons::pixmap(AppIcons::Shape::CloudOff, 26, QColor(kGrey)));
        head->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = pagekit::vbox(2);
        texts->layout()->addWidget(pagekit::text(QStringLiteral("采购数据暂时无法加载"), 15, 700));
        texts->layout()->addWidget(pagekit::raw(*m_error, 12, 400, kGrey, QStringLiteral("procurementErrorText")));
        head->addWidget(texts, 1);
        auto *retry = new QToolButton;
        retry->setObjectName(QStringLiteral("procurementRetryButton"));
        retry->setAutoRaise(true);
        retry->setIcon(KitIcons::icon(KitIcons::Shape::Refresh, 22, QColor(Theme::BrandBlue)));
        Tooltip::set(retry, QStringLiteral("重新加载"));
        connect(retry, &QToolButton::clicked, this, [this] { startDetached(load()); });
        head->addWidget(retry, 0, Qt::AlignTop);
        static_cast<QVBoxLayout *>(column->layout())->addLayout(head);
        auto *card = new OpsCard(column);
        card->setObjectName(QStringLiteral("procurementErrorCard"));
        return card;
    }
    if (!m_dashboard) return nullptr;
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("procurementCounters"));
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(10);
    // Each counter opens the hall on the requests it counts, under its own word.
    struct Counter {
        const char *name;
        procurement::Stage stage;
        qint64 value;
        QRgb colour;
    };
    const Counter list[] = {
        {"counterPendingPurchase", procurement::Stage::AwaitingPurchase, m_dashboard->pendingPurchaseCount, 0xFF1976D2},
        {"counterPurchasing", procurement::Stage::Purchasing, m_dashboard->purchasingCount, 0xFF7B1FA2},
        {"counterTransport", procurement::Stage::InTransit, m_dashboard->transportCount, 0xFF00796B},
        {"counterInbound", procurement::Stage::AwaitingInbound, m_dashboard->inboundPendingCount, 0xFFF57C00},
    };
    // The bound equals the number of entries in `list` and must grow with it. Two columns are
    // filled row by row: entry 2, counterTransport, goes to row 2 / 2 = 1 and column 2 % 2 = 0.
    for (int i = 0; i < 4; ++i) {
        const Counter &c = list[i];
        auto *column = pagekit::vbox(2);
        RawText *value = pagekit::raw(QString::number(c.value), 18, 800, c.colour, QString::fromLatin1(c.name) + QStringLiteral("Value"));
        column->layout()->addWidget(value);
        column->layout()->addWidget(pagekit::text(procurement::stageLabel(c.stage), 10, 400, kGrey));
        auto *card = new OpsCard(column);
        card->setObjectName(QString::fromLatin1(c.name));
        card->setTappable(true);
        // The stage is copied into the lambda, since `list` and `c` no longer exist when the card
        // is tapped.
        connect(card, &OpsCard::tapped, this, [this, stage = c.stage] {
            startDetached(openTaskHall(QStringLiteral("ALL"), procurement::stageFilter(stage)));
        });
        g->addWidget(card, i / 2, i % 2);
    }
    return grid;
}

// Draws the state without reading anything from the backend: first the cart button in the header,
// then the column from top to bottom. The cards are new after each call, so no pointer to one of
// them may be kept across it.
void ProcurementPage::rebuild()
{
    const int cart = m_session ? m_session->draftItemCount() : 0;
    m_shownCart = cart;
    const bool create = has("procurement.request.create");
    // The holder is hidden and not just the button, so the badge goes with it.
    m_cartButton->parentWidget()->setVisible(create);
    // The count is set before sizeHint() is asked below, because the width of the badge can depend
    // on its digits.
    m_cartBadge->setCount(cart);
    m_cartBadge->setVisible(cart > 0);
    // Top edge 7 px above the icon's box, right edge 9 px right of it.
    const QSize badge = m_cartBadge->sizeHint();
    // QRect::right() is left + width - 1, which is 39 for the button at x 0 with a width of 40;
    // the + 1 gives the true edge of 40. A badge 18 px wide then starts at 40 + 9 - 18 = 31 and
    // ends at 49, within the 53 px of the holder, and its top is 7 - 7 = 0. A wider badge grows to
    // the left.
    m_cartBadge->setGeometry(m_cartButton->geometry().right() + 1 + 9 - badge.width(), m_cartButton->y() - 7,
                             badge.width(), badge.height());
    m_cartBadge->raise();

    clear(m_content);
    auto *search = new OpsSearchBox(QStringLiteral("搜索采购单、物料、设备或申请人"));
    search->setObjectName(QStringLiteral("procurementSearch"));
    // Nothing is typed here: the box only serves as a way into the task hall, which a tap opens
    // with view ALL and no status.
    search->setReadOnly(true);
    auto *tune = new QLabel;
    tune->setPixmap(KitIcons::pixmap(KitIcons::Shape::Policy, 18, QColor(kGrey)));
    search->setSuffix(tune);
    connect(search, &OpsSearchBox::tapped, this, [this] { startDetached(openTaskHall()); });
    m_content->addWidget(search);

    // The application page is reached from the cart button, this banner and the tile below, and
    // all three need the create permission. The banner also needs something in the cart.
    if (create && cart > 0) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel;
        icon->setPixmap(AppIcons::pixmap(AppIcons::Shape::ShoppingBag, 24, QColor(kOrange)));
        h->addWidget(icon);
        auto *texts = pagekit::vbox(2);
        texts->layout()->addWidget(pagekit::text(QStringLiteral("设备详情已加入采购申请单"), 14, 700));
        texts->layout()->addWidget(pagekit::text(QStringLiteral("继续完善每项完整采购内容并汇总提交"), 12, 400, kGrey));
        h->addWidget(texts, 1);
        auto *count = new OpsCountBadge(cart);
        count->setObjectName(QStringLiteral("procurementBannerBadge"));
        h->addWidget(count);
        h->addWidget(chevron());
        auto *banner = new OpsCard(row);
        banner->setObjectName(QStringLiteral("procurementCartBanner"));
        banner->setBackgroundColour(QColor(0xFFFFF4DF));
        banner->setBorderColour(QColor(0xFFE7BE91));
        banner->setTappable(true);
        connect(banner, &OpsCard::tapped, this, [this] { startDetached(openApplication()); });
        m_content->addWidget(banner);
    }

    if (QWidget *block = counters()) m_content->addWidget(block);
    m_content->addWidget(new OpsSectionHeader(QStringLiteral("采购业务"),
                                              QStringLiteral("采购任务大厅是全部采购信息和执行流程的统一入口")));

    // The tiles show 0 until a dashboard has been read. The hall's badge adds both numbers: 3
    // awaiting purchase and 2 in purchase show as 5.
    const qint64 pendingPurchase = m_dashboard ? m_dashboard->pendingPurchaseCount : 0;
    const qint64 purchasing = m_dashboard ? m_dashboard->purchasingCount : 0;
    // One of the two permissions is enough for the hall's wording. Only title and subtitle differ:
    // without either, the tile still opens the hall with the same view and no status.
    const bool hallRole = has("procurement.task.hall") || has("logistics.task.view");
    m_content->addWidget(tile(QStringLiteral("tileTaskHall"),
                              hallRole ? QStringLiteral("采购任务大厅") : QStringLiteral("我的采购申请"),
                              hallRole ? QStringLiteral("查看授权范围内采购信息，完成接单、采购、物流和转入库")
                                       : QStringLiteral("查看本人提交的采购申请及审批、采购、物流和入库进度"),
                              int(pendingPurchase + purchasing), [this] { startDetached(openTaskHall()); }));
    if (create)
        m_content->addWidget(tile(QStringLiteral("tileApplication"), QStringLiteral("采购申请"),
                                  QStringLiteral("草稿自动保留，每项使用完整采购内容模板"), cart,
                                  [this] { startDetached(openApplication()); }));
    // Shown by the session's own canRequestArchive() and not by a key given to has(), so a change
    // of that rule belongs in the session.
    if (m_session && m_session->canRequestArchive())
        m_content->addWidget(tile(QStringLiteral("tileNewArchive"), QStringLiteral("新建档案申请"),
                                  QStringLiteral("设备、备件、物料统一建档，可关联多个档案"),
                                  int(m_dashboard ? m_dashboard->pendingMaterialRequestCount : 0),
                                  [this] { startDetached(openNewMaterial()); }));
    if (has("procurement.request.approve"))
        m_content->addWidget(tile(QStringLiteral("tileApproval"), QStringLiteral("采购审批"),
                                  QStringLiteral("支持全部通过或逐项填写批准数量"),
                                  int(m_dashboard ? m_dashboard->pendingApprovalCount : 0), [this] {
                                      startDetached(openTaskHall(QStringLiteral("ALL"), QStringLiteral("PENDING_APPROVAL")));
                                  }));
    // There is no separate price page behind this tile: it opens the hall on completed requests.
    // Its badge is fixed at 0, as the dashboard is not asked for a number here.
    if (has("procurement.price.view"))
        m_content->addWidget(tile(QStringLiteral("tilePriceHistory"), QStringLiteral("历史采购价格"),
                                  QStringLiteral("采购申请每一项均显示最近一次及历史价格"), 0, [this] {
                                      startDetached(openTaskHall(QStringLiteral("ALL"), QStringLiteral("COMPLETED")));
                                  }));
    // Takes the spare height, so the cards stay together at the top. clear() removes it with the
    // rest, hence it is added again on each rebuild.
    m_content->addStretch(1);
}

// Shows `page` in the detail scope and resumes once it has closed. The value it closes with is
// ignored: the counters are read again whether or not something was changed there.
QCoro::Task<> ProcurementPage::open(QWidget *page)
{
    QPointer<ProcurementPage> self(this);
    const QVariant closed = co_await DesktopDetailScope::push(this, page);
    Q_UNUSED(closed);
    if (!self) co_return;
    startDetached(load()); // not awaited: the page shows its own progress
}

// Both parameters are taken by value, so the coroutine owns them and does not depend on
// temporaries of the caller, which are gone while it is suspended.
QCoro::Task<> ProcurementPage::openTaskHall(QString view, std::optional<QString> status)
{
    co_await open(new ProcurementTaskHallPage(m_api, m_session, view, status));
}

QCoro::Task<> ProcurementPage::openApplication()
{
    co_await open(new ProcurementApplicationPage(m_api, m_session));
}

QCoro::Task<> ProcurementPage::openNewMaterial()
{
    co_await open(new NewMaterialRequestPage(m_api, m_session, std::nullopt, QStringLiteral("MATERIAL")));
}

} // namespace tavik
