/*
 * Shows the work feed as a filtered list of cards and carries out what the user does on them.
 * load() fetches the posts, and rebuild() derives the visible state from m_posts, m_searchTexts,
 * m_filter, m_loading and m_error, so the filter setters change a field and call it. The list asks
 * makeCard() for cards, whose actions find their post again by key. Likes and comments go into
 * m_posts first through replaceSocial() and are then sent by sendSocial(), which applies the
 * reply, saves the local feed when the request was queued, or loads again after a failure.
 */
#include "features/work_feed/work_feed_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/api/records/maintenance_records.h"
#include "core/async/async.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "features/work_feed/work_feed_comment_dialog.h"
#include "features/work_feed/work_feed_gallery.h"
#include "widgets/index_list_model.h"
#include "widgets/lazy_card_list_view.h"
#include "features/work_feed/work_feed_post_card.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_search_box.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/snack_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace tavik {

const QString WorkFeedPage::FeedPath = QStringLiteral("/api/v1/work-feed");

namespace {

const QString kAll = QStringLiteral("ALL");
const QString kWarehouse = QStringLiteral("WAREHOUSE");

// The values are positions in m_stack, so the constructor must add its pages in this order.
enum StackPage { LoadingPage = 0, ErrorPage = 1, EmptyPage = 2, ListPage = 3 };

QWidget *centred(QWidget *content)
{
    auto *host = new QWidget;
    auto *l = new QVBoxLayout(host);
    // Free height is split 1 to 2: with 300 spare pixels the content has 100 above and 200 below
    // it.
    l->addStretch(1);
    l->addWidget(content, 0, Qt::AlignHCenter);
    l->addStretch(2);
    return host;
}

} // namespace

WorkFeedPage::WorkFeedPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    pagekit::pageBackground(this, QStringLiteral("workFeedPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("workFeedRefresh"));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    // The button and the shortcut may start a load while another one runs; load() keeps only the
    // result of the latest.
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(reload()); });
    addRefreshShortcut(this, [this] { startDetached(reload()); });
    layout->addWidget(new OpsAppBar(QStringLiteral("工作动态"), QStringLiteral("按业务快速切换 · 进展、图片、点赞和评论统一留档"), {refresh}));

    // Filter header.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("workFeedHeader"));
    auto *hl = new QVBoxLayout(header);
    hl->setContentsMargins(16, 10, 16, 6);
    hl->setSpacing(8);

    auto *categoryRow = new QWidget;
    auto *cl = new QHBoxLayout(categoryRow);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(8);
    // The group is exclusive by default, so checking one chip releases the one checked before.
    auto *categoryGroup = new QButtonGroup(this);
    for (const workfeed::Choice &c : workfeed::categories()) {
        auto *chip = new Chip(c.second, categoryRow);
        chip->setObjectName(QStringLiteral("categoryChip_%1").arg(c.first));
        // The count beside the label: a figure, never translated.
        auto *count = new RawText(chip);
        count->setObjectName(QStringLiteral("categoryCount"));
        // Lets clicks on the figure reach the chip underneath.
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        Theme::setTextSize(count, 13, 600);
        // The cast is unchecked and relies on Chip laying itself out in a QHBoxLayout.
        static_cast<QHBoxLayout *>(chip->layout())->addWidget(count);
        categoryGroup->addButton(chip);
        cl->addWidget(chip);
        const QString code = c.first;
        connect(chip, &Chip::clicked, this, [this, code] { setCategory(code); });
        m_categoryChips.append({c.first, chip});
        m_categoryCounts.append({c.first, count});
    }
    cl->addStretch(1);
    hl->addWidget(pagekit::chipStrip(categoryRow));

    auto *statusRow = new QWidget;
    auto *sl = new QHBoxLayout(statusRow);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(8);
    auto *statusGroup = new QButtonGroup(this);
    for (const workfeed::Choice &c : workfeed::statusGroups()) {
        auto *chip = new Chip(c.second, statusRow);
        chip->setObjectName(QStringLiteral("statusChip_%1").arg(c.first));
        statusGroup->addButton(chip);
        sl->addWidget(chip);
        const QString code = c.first;
        connect(chip, &Chip::clicked, this, [this, code] { setStatusGroup(code); });
        m_statusChips.append({c.first, chip});
    }
    m_warehouseChip = pagekit::button(QStringLiteral("全部仓库单"), ButtonVariant::Outlined, QStringLiteral("warehouseTypeChip"));
    m_warehouseChip->setMinimumHeight(32);
    Tooltip::set(m_warehouseChip, QStringLiteral("仓库单二级分类"));
    connect(m_warehouseChip, &QPushButton::clicked, this, &WorkFeedPage::chooseWarehouseType);
    sl->addWidget(m_warehouseChip);
    sl->addStretch(1);
    hl->addWidget(pagekit::chipStrip(statusRow));

    m_search = new OpsSearchBox(QStringLiteral("搜索工单号、设备、物料、人员或区域"));
    m_search->setObjectName(QStringLiteral("workFeedSearch"));
    // Filtering runs on the posts already loaded; no request is sent as the user types.
    connect(m_search, &OpsSearchBox::changed, this, [this](const QString &text) {
        m_filter.search = text;
        rebuild();
    });
    hl->addWidget(m_search);
    layout->addWidget(header);

    // List area.
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("workFeedStack"));
    m_stack->addWidget(centred(new CircularProgressIndicator(36)));
    m_errorLabel = pagekit::raw(QString(), 14, 400, Theme::Muted, QStringLiteral("workFeedError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(centred(m_errorLabel));
    auto *empty = new QWidget;
    auto *el = new QVBoxLayout(empty);
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::pixmap(KitIcons::Shape::RateReview, 44, QColor(Theme::Muted)));
    el->addWidget(icon, 0, Qt::AlignHCenter);
    el->addWidget(pagekit::text(QStringLiteral("当前分类暂无工作动态"), 14, 400, Theme::Muted, QStringLiteral("workFeedEmpty")), 0,
                  Qt::AlignHCenter);
    m_stack->addWidget(centred(empty));
    m_model = new IndexListModel(this);
    m_list = new LazyCardListView([this](int row, int width) { return makeCard(row, width); });
    m_list->setObjectName(QStringLiteral("workFeedList"));
    // load() replaces m_posts before the model gets its new rows, so an old index can lie beyond
    // the list: after a drop from 10 posts to 4, index 7 yields an empty key instead of an invalid
    // access.
    m_model->setRecordKey([this](int i) { return i >= 0 && i < m_posts.size() ? workfeed::postKey(m_posts.at(i)) : QString(); });
    m_list->setModel(m_model);
    auto *listHost = new QWidget;
    auto *lh = new QVBoxLayout(listHost);
    lh->setContentsMargins(16, 4, 16, 0);
    lh->addWidget(m_list);
    m_stack->addWidget(listHost);
    layout->addWidget(m_stack, 1);

    // Both calls need the finished header, stack, list and model: rebuild() fills them, and load()
    // asks m_list for the focus at once.
    rebuild();
    startDetached(load());
}

WorkFeedPage::~WorkFeedPage() = default;

QList<WorkFeedItem> WorkFeedPage::visibleItems() const
{
    QList<WorkFeedItem> out;
    for (int i : workfeed::visibleIndexes(m_posts, m_searchTexts, m_filter)) out.append(m_posts.at(i));
    return out;
}

QCoro::Task<> WorkFeedPage::reload()
{
    return load();
}

// Reads the whole feed and swaps it in. The ticket is taken before anything else, and after the
// reply only a load whose ticket still holds changes the page. From there on nothing waits, so
// m_posts, m_searchTexts and the model's rows are brought back in step before other code runs.
QCoro::Task<> WorkFeedPage::load()
{
    const LatestLoadGuard::Ticket ticket = m_latestLoad.begin();
    // A control of a card with the focus (a like the backend refused) is hidden while the feed
    // loads: the page holds the focus meanwhile, and the same control of that post's card takes
    // it back once the feed is shown again.
    std::optional<LazyCardListView::CardFocus> focus = m_list->noteFocus();
    if (focus) {
        setFocus(Qt::OtherFocusReason);
        focus->holder = this;
    }
    m_loading = true;
    m_error.reset();
    rebuild();
    QPointer<ApiClient> api = m_api;
    std::optional<QList<WorkFeedItem>> posts;
    std::optional<QString> error;
    try {
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        const Json reply = co_await api->getJson(FeedPath);
        // Posts collect in a local list, so an element that cannot be read leaves m_posts
        // untouched. A reply that is not an array counts as an empty feed.
        QList<WorkFeedItem> read;
        if (reply.is_array())
            for (const Json &element : reply) read.append(WorkFeedItem::fromJson(element));
        posts = std::move(read);
    } catch (...) {
        error = failureText(std::current_exception());
    }
    if (!ticket) co_return; // the page is gone or a later load runs
    if (posts) { // a failed load keeps the earlier posts
        m_posts = std::move(*posts);
        m_searchTexts = workfeed::searchTexts(m_posts);
        // Existing cards were made from the earlier posts, so they are dropped before rebuild()
        // hands over the new rows.
        m_list->discardCards();
    }
    m_error = error;
    m_loading = false;
    // Counts finished loads, failed ones included; a superseded load has returned above and is not
    // counted.
    ++m_loads;
    rebuild();
    // On the error or empty page there is no card to take the focus back, so it stays with this
    // page.
    if (focus && m_stack->currentIndex() == ListPage) m_list->carryFocus(std::move(*focus));
}

// Loading takes precedence over an error, and an error over the rows. The model is filled even
// behind the loading or error page, and the choice between the list and the empty page waits until
// the new rows are known.
void WorkFeedPage::rebuild()
{
    rebuildChips();
    if (m_loading) {
        m_stack->setCurrentIndex(LoadingPage);
    } else if (m_error) {
        m_errorLabel->setText(*m_error);
        m_stack->setCurrentIndex(ErrorPage);
    }
    const QList<int> rows = workfeed::visibleIndexes(m_posts, m_searchTexts, m_filter);
    m_model->setRows(rows);
    if (!m_loading && !m_error) m_stack->setCurrentIndex(rows.isEmpty() ? EmptyPage : ListPage);
    Q_EMIT stateChanged();
}

void WorkFeedPage::rebuildChips()
{
    // In an exclusive group setChecked(false) has no effect on the checked button; the old chip is
    // released when the chip of the current code is checked, so the order of the chips does not
    // matter.
    for (const auto &[code, chip] : m_categoryChips) chip->setChecked(code == m_filter.category);
    // The figures are computed from all loaded posts, so the search text and the status group do
    // not change them.
    for (const auto &[code, label] : m_categoryCounts)
        label->setText(QStringLiteral("  %1").arg(workfeed::categoryCount(m_posts, code)));
    for (const auto &[code, chip] : m_statusChips) chip->setChecked(code == m_filter.statusGroup);
    m_warehouseChip->setVisible(m_filter.category == kWarehouse);
    if (m_filter.warehouseType) {
        // A business code the menu knows: its label is an interface text.
        TranslatedProperty::bind(m_warehouseChip, "text", workfeed::warehouseTypeLabel(*m_filter.warehouseType));
    } else {
        TranslatedProperty::bind(m_warehouseChip, "text", QStringLiteral("全部仓库单"));
    }
}

void WorkFeedPage::setCategory(const QString &code)
{
    m_filter.category = code;
    // The type chip is visible only for WAREHOUSE, so a type left set would stay in the filter
    // with no control showing it.
    if (code != kWarehouse) m_filter.warehouseType.reset();
    rebuild();
}

void WorkFeedPage::setStatusGroup(const QString &code)
{
    m_filter.statusGroup = code;
    rebuild();
}

void WorkFeedPage::setWarehouseType(const std::optional<QString> &code)
{
    // "ALL" is stored as no type; chooseWarehouseType() maps that back to "ALL" to check the right
    // entry.
    m_filter.warehouseType = code && *code != kAll ? code : std::nullopt;
    rebuild();
}

void WorkFeedPage::chooseWarehouseType()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("warehouseTypeMenu"));
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const workfeed::Choice &c : workfeed::warehouseTypes()) {
        QAction *action = menu->addAction(QString());
        action->setObjectName(QStringLiteral("warehouseType_%1").arg(c.first));
        TranslatedProperty::bind(action, "text", c.second);
        action->setCheckable(true);
        action->setChecked(c.first == m_filter.warehouseType.value_or(kAll));
        const QString code = c.first;
        connect(action, &QAction::triggered, this, [this, code] { setWarehouseType(code); });
    }
    menu->popup(m_warehouseChip->mapToGlobal(QPoint(0, m_warehouseChip->height())));
}

// The pointer leads into m_posts and is good only until that list changes, so callers must not
// keep it across a co_await.
const WorkFeedItem *WorkFeedPage::findPost(const QString &key) const
{
    for (const WorkFeedItem &p : m_posts)
        if (workfeed::postKey(p) == key) return &p;
    return nullptr;
}

// Builds the card for one row. A row the model does not have becomes index -1 and gives null, as
// does an index beyond m_posts.
QWidget *WorkFeedPage::makeCard(int row, int width)
{
    const int postIndex = m_model->rows().value(row, -1);
    if (postIndex < 0 || postIndex >= m_posts.size()) return nullptr;
    const WorkFeedItem &post = m_posts.at(postIndex);
    auto *card = new detail::WorkFeedPostCard(post, m_api, width - 2 * OpsCard::DefaultPadding - 4);
    const QString key = workfeed::postKey(post);
    // Each action works on the post as it stands when the user taps.
    auto withPost = [this, key](auto action) {
        return [this, key, action] {
            if (const WorkFeedItem *p = findPost(key)) action(*p);
        };
    };
    // The coroutines take the post by value, since the entry found by findPost() may be gone
    // before they end.
    connect(card, &detail::WorkFeedPostCard::openRecord, this,
            withPost([this](const WorkFeedItem &p) { startDetached(openRecord(p)); }));
    connect(card, &detail::WorkFeedPostCard::openSubject, this,
            withPost([this](const WorkFeedItem &p) { openSubject(p); }));
    connect(card, &detail::WorkFeedPostCard::likeTapped, this,
            withPost([this](const WorkFeedItem &p) { startDetached(toggleLike(p)); }));
    connect(card, &detail::WorkFeedPostCard::commentTapped, this,
            withPost([this](const WorkFeedItem &p) { startDetached(comment(p)); }));
    connect(card, &detail::WorkFeedPostCard::allCommentsTapped, this,
            withPost([this](const WorkFeedItem &p) { startDetached(showAllComments(p)); }));
    connect(card, &detail::WorkFeedPostCard::imageTapped, this, [this, key](int index) {
        if (const WorkFeedItem *p = findPost(key)) openGallery(p->imageUrls, index);
    });
    return card;
}

// Searches the model's rows only: a post hidden by the filter gives null even though it is loaded.
QWidget *WorkFeedPage::showPost(const QString &sourceType, qint64 sourceId)
{
    for (int row = 0; row < m_model->rows().size(); ++row) {
        const WorkFeedItem &p = m_posts.at(m_model->rows().at(row));
        if (p.sourceType == sourceType && p.sourceId == sourceId) return m_list->showRow(row);
    }
    return nullptr;
}

// Puts new likes and comments into the post and rebuilds just its card. The rows are not filtered
// again, so the list keeps its order; a post hidden by the filter has row -1 and is updated
// without a card.
void WorkFeedPage::replaceSocial(const WorkFeedItem &post, const WorkFeedSocial &social)
{
    const QString key = workfeed::postKey(post);
    for (int i = 0; i < m_posts.size(); ++i) {
        if (workfeed::postKey(m_posts.at(i)) != key) continue;
        m_posts[i] = m_posts.at(i).copyWith(social);
        const int row = m_model->rowOf(i);
        if (row >= 0) m_list->rebuildRow(row);
    }
    Q_EMIT stateChanged();
}

// Stores the current posts, local changes included, under the path load() reads. The list is built
// before the wait, so later changes are not part of it.
QCoro::Task<> WorkFeedPage::persistLocalFeed()
{
    Json list = Json::array();
    for (const WorkFeedItem &p : m_posts) list.push_back(p.toJson());
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    co_await api->cacheLocalJson(FeedPath, std::move(list));
}

void WorkFeedPage::showSnack(const QString &message, int durationMs)
{
    SnackBar::showMessage(this, message, durationMs < 0 ? SnackBar::defaultDurationMs : durationMs);
}

// Shows the toggled like at once and sends it afterwards. `post` stays as it was at the tap;
// sendSocial() needs it for the key, path and title, while the body carries the new value.
QCoro::Task<> WorkFeedPage::toggleLike(WorkFeedItem post)
{
    if (!m_session || !m_session->hasPermission(QStringLiteral("workfeed.like"))) {
        showSnack(QStringLiteral("当前账号没有点赞工作动态的权限"));
        co_return;
    }
    const QString userName = m_session->user() ? m_session->user()->displayName : QString();
    const WorkFeedSocial local = workfeed::toggledLike(post.social, userName);
    replaceSocial(post, local);
    // Only the answer to the latest like of a post is applied: an earlier one that answers late
    // would put back a state the backend no longer holds.
    const quint64 serial = ++m_likeSerials[workfeed::postKey(post)];
    Json body = Json::object();
    body["liked"] = local.likedByCurrentUser;
    const QString action = QStringLiteral("like");
    const QString queuedText = QStringLiteral("点赞已保存在手机，联网后自动同步");
    co_await sendSocial(post, action, std::move(body), queuedText, true, serial);
}

QCoro::Task<> WorkFeedPage::comment(WorkFeedItem post)
{
    if (!m_session || !m_session->hasPermission(QStringLiteral("workfeed.comment"))) {
        showSnack(QStringLiteral("当前账号没有评论工作动态的权限"));
        co_return;
    }
    QPointer<WorkFeedPage> self(this);
    const std::optional<QString> text = co_await detail::WorkFeedCommentDialog::ask(this, post.referenceNo);
    // The dialog can stay open for any length of time, so the page, session or client may be gone.
    // `self` is tested first because the members cannot be read without the page.
    if (!self || !text || text->isEmpty() || !m_session || !m_api) co_return;
    const qint64 userId = m_session->userId();
    const std::shared_ptr<Clock> clock = m_api->options().clock;
    // User 7 at 1700000000000000 microseconds gives "wf-7-1700000000000000". The clock is read
    // again for the comment itself, so the two times can differ.
    const QString requestId = QStringLiteral("wf-%1-%2").arg(userId).arg(clock->nowMicros());
    WorkFeedComment local;
    const qint64 micros = clock->nowMicros();
    // The negated time serves as the id until a reply replaces the whole social part, this entry
    // included.
    local.id = -micros;
    local.authorId = userId;
    local.authorName = m_session->user() ? m_session->user()->displayName : QString();
    local.content = *text;
    local.setCreatedAtMicros(micros);
    // The post as it stands now: a like made while the dialog was open stays.
    const WorkFeedItem *current = findPost(workfeed::postKey(post));
    // A copy, because `current` points into m_posts and replaceSocial() writes to that list. If
    // the post has left the feed, the one from the tap is used and replaceSocial() finds nothing
    // to change.
    const WorkFeedItem base = current ? *current : post;
    replaceSocial(base, workfeed::withComment(base.social, local));
    Json body = Json::object();
    body["content"] = toStd(*text);
    body["clientRequestId"] = toStd(requestId);
    const QString action = QStringLiteral("comments");
    const QString queuedText = QStringLiteral("评论已保存在手机，联网后自动同步");
    co_await sendSocial(base, action, std::move(body), queuedText, false, 0);
}

// Posts one like or comment and settles the outcome. The handlers only record what happened,
// because C++ allows no co_await inside a catch block; the work that waits follows after them.
// After each wait `self` is tested before the page is used again.
QCoro::Task<> WorkFeedPage::sendSocial(WorkFeedItem post, QString action, Json body, QString queuedText, bool isLike,
                                       quint64 likeSerial)
{
    QPointer<WorkFeedPage> self(this);
    QPointer<ApiClient> api = m_api;
    std::optional<Json> reply;
    bool queued = false;
    std::optional<QString> failure;
    try {
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        const QString path = workfeed::postPath(post, action);
        Json named = namedForQueue(std::move(body), post.title);
        reply = co_await api->postJson(path, std::move(named));
    } catch (const OfflineQueuedException &) {
        // Being queued is not a failure: the local change stays on show and no reload runs.
        queued = true;
    } catch (const std::invalid_argument &) {
        failure = QStringLiteral("请求地址无效");
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (reply) {
        // Two quick taps get serials 1 and 2. When the answer to 1 arrives the map holds 2, so it
        // is dropped; the answer to 2 matches and is applied.
        if (isLike && m_likeSerials.value(workfeed::postKey(post)) != likeSerial) co_return;
        std::optional<WorkFeedSocial> social;
        try {
            social = WorkFeedSocial::fromJson(*reply);
        } catch (...) {
            // A reply that cannot be read leaves `social` empty and goes on to the failure branch
            // below.
            failure = failureText(std::current_exception());
        }
        if (social) {
            replaceSocial(post, *social);
            co_return;
        }
    }
    if (queued) {
        co_await persistLocalFeed();
        if (!self) co_return;
        showSnack(queuedText);
        co_return;
    }
    if (failure) {
        // A reload that succeeds replaces the local change with what the backend holds. The
        // message follows it, so it appears once the page has settled.
        co_await load();
        if (!self) co_return;
        showSnack(*failure);
    }
}

// Chooses the page by source type. Only a maintenance order is fetched first, since its page is
// built from a summary; the other pages get the source id, and a type other than the two named
// ones opens the warehouse list.
QCoro::Task<> WorkFeedPage::openRecord(WorkFeedItem post)
{
    PageGuard self(this, {m_api, m_session});
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_api || !m_session) co_return;
    QPointer<Navigator> nav(navigator);
    if (post.sourceType == QLatin1String("MAINTENANCE")) {
        std::optional<MaintenanceOrderSummary> order;
        std::optional<QString> failure;
        try {
            const QString path = QStringLiteral("/api/v1/maintenance-orders/") + apipath::segment(post.sourceId);
            const Json reply = co_await m_api->getJson(path);
            order = MaintenanceOrderSummary::fromJson(reply);
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        // The page or the navigator may have gone while the reply was on its way.
        if (!self || !nav) co_return;
        if (!order) {
            showSnack(failure.value_or(QString()));
            co_return;
        }
        // The push is not awaited, so this coroutine ends without waiting for the new page to
        // close.
        startDetached(nav->push(new MaintenanceOrderDetailPage(*order, m_session, m_api)));
    } else if (post.sourceType == QLatin1String("PROCUREMENT")) {
        startDetached(nav->push(new ProcurementOrderDetailPage(m_api, m_session, post.sourceId)));
    } else {
        startDetached(nav->push(new WarehouseOrderListPage(m_api, m_session, post.status, post.businessType, post.sourceId)));
    }
}

void WorkFeedPage::openSubject(const WorkFeedItem &post)
{
    Navigator *navigator = Navigator::of(this);
    // A post without a subject ignores the tap.
    if (!navigator || !post.subjectId) return;
    startDetached(navigator->push(new EquipmentDetailPage(*post.subjectId, m_session, m_api)));
}

void WorkFeedPage::openGallery(const QStringList &urls, int index)
{
    detail::WorkFeedGallery::open(this, m_api, urls, index);
}

// Works on its own copy of the post, so comments added while the sheet is open do not appear in
// it.
QCoro::Task<> WorkFeedPage::showAllComments(WorkFeedItem post)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("allCommentsSheet"));
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(18, 4, 18, 18);
    cl->setSpacing(10);
    auto *titleRow = new QWidget;
    auto *tl = new QHBoxLayout(titleRow);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(pagekit::mixedLine({{post.referenceNo + QStringLiteral(" · "), true}, {QStringLiteral("全部评论"), false}}, 16, 700,
                                    Theme::Ink, QStringLiteral("allCommentsTitle")),
                  1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("allCommentsClose"));
    close->setIcon(KitIcons::icon(KitIcons::Shape::Close, 20, QColor(Theme::Ink)));
    close->setAutoRaise(true);
    Tooltip::set(close, QStringLiteral("关闭"));
    tl->addWidget(close);
    cl->addWidget(titleRow);
    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("allCommentsList"));
    QWidget *list = pagekit::vbox(12);
    auto *ll = static_cast<QVBoxLayout *>(list->layout());
    for (int i = 0; i < post.social.comments.size(); ++i) {
        const WorkFeedComment &c = post.social.comments.at(i);
        auto *entry = new QWidget;
        entry->setObjectName(QStringLiteral("sheetComment_%1").arg(i));
        auto *el = new QHBoxLayout(entry);
        el->setContentsMargins(0, 0, 0, 0);
        el->setSpacing(10);
        el->addWidget(detail::workFeedAvatar(workfeed::initial(c.authorName), QColor(Theme::BrandBlue), 34), 0, Qt::AlignTop);
        QWidget *words = pagekit::vbox(2);
        words->layout()->addWidget(pagekit::raw(c.authorName, 13.5, 700, Theme::Ink, QStringLiteral("sheetCommentAuthor")));
        words->layout()->addWidget(pagekit::raw(c.content, 13.5, 400, 0xFF3A4A5A, QStringLiteral("sheetCommentContent")));
        words->layout()->addWidget(pagekit::raw(workfeed::timeText(c.createdAt), 11.5, 400, Theme::Muted, QStringLiteral("sheetCommentTime")));
        el->addWidget(words, 1);
        ll->addWidget(entry);
    }
    ll->addStretch(1);
    scroll->setWidget(list);
    cl->addWidget(scroll, 1);
    // The sheet takes 68 % of the window's height.
    const int height = window() ? int(window()->height() * 0.68) : 500;
    // A window 901 pixels high gives int(612.68) = 612, so the content is at least 572 high.
    content->setMinimumHeight(height - 40);
    QPointer<QWidget> sheetContent(content);
    // The sheet is looked up at the click because it does not exist yet when the button is
    // connected.
    connect(close, &QToolButton::clicked, content, [sheetContent] {
        if (sheetContent)
            if (BottomSheet *sheet = BottomSheet::of(sheetContent)) sheet->finish();
    });
    BottomSheet::Options options;
    options.maxHeightFactor = 0.68;
    co_await BottomSheet::open(this, content, options);
}

} // namespace tavik
