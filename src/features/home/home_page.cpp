/*
 * Builds the home page: a header, then the restriction banner, dashboards, to-dos, work feed and
 * operations grid, each in a box of its own. followRights() reacts to session changes; it starts
 * loadOverview() when the rights differ and rebuild() when something visible does. Both mark
 * sections in the m_dirty bit mask, and buildNextSection() works it off one section per event loop
 * turn, after the first paint. The figures from the last landed load stay in m_figures, from which
 * the banner and the to-do tiles are made.
 */
#include "features/home/home_page.h"
#include "l10n/template_text.h"

#include "core/async/async.h"
#include "core/session/permission_snapshot_wait.h"
#include "core/text/avatar_character.h"
#include "features/auth/account_menu.h"
#include "features/equipment/equipment_scan_page.h"
#include "features/home/dashboard_detail_page.h"
#include "features/home/global_search_page.h"
#include "features/home/home_icons.h"
#include "features/maintenance/new_order_page.h"
#include "features/maintenance/task_hall_page.h"
#include "features/fleet/driver_terminal_page.h"
#include "features/home/home_operations_grid.h"
#include "features/workforce/human_resources_page.h"
#include "features/fleet/logistics_terminal_page.h"
#include "widgets/focus_return.h"
#include "widgets/page_kit.h"
#include "widgets/session_names.h"
#include "widgets/work_refresh.h"
#include "features/safety/support_services_page.h"
#include "features/reports/report_center_page.h"
#include "widgets/desktop_detail_scope.h"
#include "widgets/icon_tile.h"
#include "features/warehouse/material_scan_page.h"
#include "features/work_feed/work_feed_page.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/ops_card.h"
#include "widgets/ops_count_badge.h"
#include "widgets/ops_search_box.h"
#include "widgets/ops_section_header.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/tap_row.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace tavik {

namespace {

// Draws the named icon into a label; without a parent the label belongs to the layout's widget
// once it is added.
QLabel *iconLabel(const QString &icon, int size, QRgb colour, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setPixmap(homeIcon(icon, size, colour).pixmap(size, size));
    return label;
}

QLabel *chevron()
{
    return iconLabel(QStringLiteral("chevron_right"), 18, Theme::Muted);
}

// A square holding the icon on the accent colour at 11 % opacity.
QWidget *tintedIcon(const QString &icon, QRgb accent)
{
    auto *box = new QLabel;
    box->setFixedSize(42, 42);
    box->setAlignment(Qt::AlignCenter);
    box->setPixmap(homeIcon(icon, 24, accent).pixmap(24, 24));
    QColor tint = QColor::fromRgba(accent);
    // An alpha of 28 out of 255 gives the 11 %. Only red, green and blue come from the accent, so
    // an alpha of its own has no effect here.
    box->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,28); border-radius: 12px;")
                           .arg(tint.red())
                           .arg(tint.green())
                           .arg(tint.blue()));
    return box;
}

} // namespace

// Lays out the frame with empty section boxes and leaves their content to the timers.
// followRights() comes after the boxes, timers and filters, because it may build the header and
// mark sections right away.
HomePage::HomePage(SessionController *session, ApiClient *api, std::function<void()> openWarehouse,
                   std::function<void()> openProcurement, bool showAccountAvatar, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api), m_openWarehouse(std::move(openWarehouse)),
      m_openProcurement(std::move(openProcurement)), m_showAccountAvatar(showAccountAvatar)
{
    pagekit::pageBackground(this, QStringLiteral("homePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea *area = pagekit::scrollArea(QStringLiteral("homeScroll"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("homeContent"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 14, 16, 20);
    m_contentLayout->setSpacing(12);
    m_headerBox = new QWidget(m_content);
    m_headerBox->setObjectName(QStringLiteral("homeHeaderBox"));
    (new QVBoxLayout(m_headerBox))->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->addWidget(m_headerBox);
    // The names are indexed by the Section value, as are m_sections and the bits of m_dirty, so
    // their order has to match the enum.
    static const char *const sectionNames[SectionCount] = {"banner", "dashboards", "todos", "workFeed", "grid"};
    for (int i = 0; i < SectionCount; ++i) {
        // The boxes stay for the life of the page and only their content is replaced, so a section
        // built late still appears in its own place.
        auto *box = new QWidget(m_content);
        box->setObjectName(QStringLiteral("homeSection_") + QLatin1String(sectionNames[i]));
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        // An empty section takes no room and no spacing.
        box->hide();
        m_contentLayout->addWidget(box);
        m_sections[i] = box;
    }
    // Takes the spare height, so a short page keeps its sections at the top.
    m_contentLayout->addStretch(1);
    area->setWidget(m_content);
    layout->addWidget(area);

    m_sliceTimer.setSingleShot(true);
    // An interval of 0 fires once the event loop comes round again, so input and painting get
    // their turn between two sections.
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &HomePage::buildNextSection);
    m_paintWait.setSingleShot(true);
    // An upper limit on waiting for the first paint: if no paint event arrives, the sections are
    // built anyway.
    m_paintWait.setInterval(FirstPaintWaitMs);
    connect(&m_paintWait, &QTimer::timeout, this, [this] {
        m_paintWaitOver = true;
        buildNextSection();
    });
    // Both widgets are watched, since either may be the first to get a paint event.
    installEventFilter(this);
    m_content->installEventFilter(this);

    addRefreshShortcut(this, [this] { startDetached(loadOverview()); });
    if (session) connect(session, &SessionController::changed, this, &HomePage::followRights);
    followRights();
    // The to-do counts follow the work done beside the page (the detail pane, a queue replayed).
    refreshAfterWrites(this, m_api,
                       {QStringLiteral("/api/v1/maintenance-orders"), QStringLiteral("/api/v1/warehouse/"),
                        QStringLiteral("/api/v1/procurement/"), QStringLiteral("/api/v1/field-operations/"),
                        QStringLiteral("/api/v1/hse/")},
                       [this] { startDetached(loadOverview()); });
}

// Watches for the first paint of the page or its content and then lets the sections start. The
// event is passed on, so the widget still paints itself.
bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_framePainted && (watched == this || watched == m_content)) {
        // The frame is on screen: the sections follow, from the next turn on.
        m_framePainted = true;
        // The wait is over, so its timer must not trigger another build; the slice timer takes
        // over if sections are marked.
        m_paintWait.stop();
        if (m_dirty) m_sliceTimer.start();
    }
    return QWidget::eventFilter(watched, event);
}

// Sums up the rights as text, so that two states can be compared. Requires a session with a user,
// which both callers check first. A super administrator comes before a permission snapshot, and
// the role is used when there is no snapshot.
QString HomePage::rightsKey() const
{
    const SessionUser &user = *m_session->user();
    if (user.superAdmin) return QStringLiteral("super");
    if (const auto &snapshot = m_session->permissionSnapshot()) {
        QStringList keys = snapshot->permissions;
        // Sorted, so the same permissions in another order give the same key: "b, a" and "a, b"
        // both become "keys:a,b" and start no new load.
        keys.sort();
        return QStringLiteral("keys:") + keys.join(QLatin1Char(','));
    }
    return QStringLiteral("role:") + appRoleCode(user.role);
}

// Collects what the page shows of the session into one string. Anything new that the header or a
// section takes from the session belongs in here too, or its change would not rebuild the page.
QString HomePage::viewKey() const
{
    if (!m_session || !m_session->user()) return QStringLiteral("none");
    // The user's id is part of the waiting state, so a change of user during the wait still renews
    // the header.
    if (isAwaitingPermissionSnapshot(*m_session)) return QStringLiteral("awaiting:") + QString::number(m_session->userId());
    const SessionUser &user = *m_session->user();
    QStringList parts{QString::number(user.id), user.displayName, rightsKey(),
                      m_session->hasValidPermissionSnapshot() ? QStringLiteral("valid") : QStringLiteral("legacy"),
                      m_session->effectiveRoleLabel(), m_session->companyName()};
    for (const SessionDataArea &area : m_session->dataAreas())
        parts << QString::number(area.siteId) + QLatin1Char('=') + area.siteName;
    // Joined with a control character, so that commas or spaces inside names do not blur where one
    // part ends.
    return parts.join(QChar(0x1F));
}

// Runs once from the constructor and then at each session change. It compares two keys: the rights
// key decides about a new load, the view key about a rebuild, so a changed display name rebuilds
// the page without reading the figures again.
void HomePage::followRights()
{
    if (m_session && m_session->user() && !isAwaitingPermissionSnapshot(*m_session)) {
        const QString rights = rightsKey();
        // m_loadedRights is empty before the first load, and an empty optional differs from any
        // key, so the first known rights get here.
        if (rights != m_loadedRights) {
            // The card's starting state follows the rights: open unless all dashboards may be seen.
            const bool viewAll = m_session->canViewAllDashboards();
            // When the rights change but the right to all dashboards does not, the card stays as
            // the user left it, open or closed.
            if (!m_loadedRights || viewAll != m_viewAllAtLoad) m_dashboardsExpanded = !viewAll;
            m_viewAllAtLoad = viewAll;
            m_loadedRights = rights;
            startDetached(loadOverview());
        }
    }
    // A change of the session that shows nothing new here (a cart count, a pin, renewed
    // tokens) leaves the page as it is.
    const QString view = viewKey();
    // An equal view key is enough to stop, except while the header is still missing, as at the
    // first call.
    if (!m_headerBox->layout()->isEmpty() && view == m_builtView) return;
    m_builtView = view;
    rebuild();
}

// Reads the figures for the current rights and replaces m_figures in one go. Loads may overlap,
// for example a refresh during a load after a change of rights, and only the one started last
// lands.
QCoro::Task<> HomePage::loadOverview()
{
    // Nothing is read by rights that are not known yet.
    if (!m_session || !m_api || isAwaitingPermissionSnapshot(*m_session)) co_return;
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    // The page can be destroyed while the reply is awaited; this pointer then turns null.
    QPointer<HomePage> self(this);
    HomeFigures figures;
    try {
        figures = co_await home::loadOverview(m_api, HomeAccess::of(*m_session));
    } catch (...) {
        // A reply that cannot be read as its records changes no figure.
        co_return;
    }
    // Either the page is gone or a later load has begun; in both cases this result must not be
    // stored.
    if (!self || !ticket) co_return;
    m_figures = std::move(figures);
    // Only these two sections show figures, so the others keep their widgets.
    markDirty((1u << Banner) | (1u << Todos));
    ++m_completedLoads;
    Q_EMIT overviewLoaded();
}

// Works the tiles out from the stored figures and the rights of the moment, so changed rights take
// effect even before new figures arrive. While the rights are awaited the list is empty.
QList<TodoData> HomePage::todoItems() const
{
    if (!m_session || isAwaitingPermissionSnapshot(*m_session)) return {};
    return home::todoItems(m_figures, HomeAccess::of(*m_session));
}

// Renews the header at once and marks the sections for later turns. Without a session the header
// box stays empty.
void HomePage::rebuild()
{
    // The header is part of the frame: made at once.
    QLayout *headerLayout = m_headerBox->layout();
    while (QLayoutItem *item = headerLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() acts only after control returns to the event loop; hiding the old
            // header keeps it from showing beside the new one until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_session) headerLayout->addWidget(header());
    ++m_contentBuilds;
    // Sets one bit for each section: with five sections 32 - 1 = 31, binary 11111.
    markDirty((1u << SectionCount) - 1);
}

// Adds sections to those already waiting. A section marked twice before its turn is built once,
// and a timer already running is left alone.
void HomePage::markDirty(unsigned sections)
{
    m_dirty |= sections;
    if (m_dirty && !m_sliceTimer.isActive()) m_sliceTimer.start();
}

// Builds the lowest marked section and starts the timer again while others wait. With bits 0 and 2
// set (mask 5), the first turn builds section 0 and leaves 4, the second builds section 2 and ends
// the round.
void HomePage::buildNextSection()
{
    if (!m_dirty) return;
    // A shown page paints its frame before anything below it is made.
    if (!m_framePainted && !m_paintWaitOver && isVisible()) {
        if (!m_paintWait.isActive()) m_paintWait.start();
        return;
    }
    for (int i = 0; i < SectionCount; ++i) {
        if (!(m_dirty & (1u << i))) continue;
        // Cleared before the build, so a mark set afterwards asks for a fresh build and is not
        // lost.
        m_dirty &= ~(1u << i);
        buildSection(Section(i));
        break;
    }
    if (m_dirty) {
        m_sliceTimer.start();
    } else {
        // Qt's tab order follows the creation of widgets, and a section rebuilt later would come
        // last. The order is therefore set anew once no section is waiting.
        focusreturn::tabInWidgetOrder(m_content);
        Q_EMIT sectionsBuilt();
    }
}

// Empties the section's box and fills it from the present rights and figures; the box stays hidden
// if nothing was added. It may be called at any time, also outside the timer's turns.
void HomePage::buildSection(Section section)
{
    QWidget *box = m_sections[section];
    QLayout *layout = box->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        // The operations grid is taken out of the layout but kept, as it is reused below; the
        // other widgets are made new each time.
        if (QWidget *w = item->widget(); w && w != m_grid) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Until the rights are known, only the header shows: tiles, dashboards and modules follow them.
    const bool ready = m_session && m_session->user() && !isAwaitingPermissionSnapshot(*m_session);
    bool shown = false;
    if (ready) {
        switch (section) {
        case Banner:
            if (!m_figures.restrictions.isEmpty()) layout->addWidget(restrictionBanner());
            break;
        case Dashboards:
            // A role without any dashboard gets no card (it would be an empty one).
            if (!home::dashboardEntries(HomeAccess::of(*m_session)).isEmpty()) layout->addWidget(dashboards());
            break;
        case Todos: {
            auto *todoHeader = new OpsSectionHeader(QStringLiteral("我的待办"), sessionnames::currentRole(*m_session), nullptr, box);
            todoHeader->setObjectName(QStringLiteral("homeTodoHeader"));
            layout->addWidget(todoHeader);
            const QList<TodoData> tiles = todoItems();
            for (int i = 0; i < tiles.size(); ++i) layout->addWidget(todoTile(tiles[i], i));
            break;
        }
        case WorkFeed:
            if (m_session->hasPermission(QStringLiteral("workfeed.view"))) layout->addWidget(workFeedEntry());
            break;
        case Grid:
            // The grid's constructor already fills it, so rebuild() is needed only for a grid that
            // exists.
            if (!m_grid) m_grid = new HomeOperationsGrid(m_api, m_session, box);
            else m_grid->rebuild();
            layout->addWidget(m_grid);
            // Without an entry the grid takes no room at all.
            shown = m_grid->layout()->count() > 0;
            m_grid->setVisible(shown);
            break;
        case SectionCount: break;
        }
        // For the other sections at least one added widget is enough to show the box.
        if (section != Grid) shown = layout->count() > 0;
    }
    box->setVisible(shown);
}

// Builds the company and user lines, the area chip, the avatar if wanted, and the search row.
// Needs a session, but not a user: the header also appears before the user is known, with an empty
// name.
QWidget *HomePage::header()
{
    const SessionUser *user = m_session->user() ? &*m_session->user() : nullptr;
    const QString name = user ? user->displayName : QString();
    auto *box = new QWidget(m_headerBox);
    box->setObjectName(QStringLiteral("homeHeader"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    auto *top = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(pagekit::mixedLine({sessionnames::linePart(sessionnames::company(*m_session)), {QStringLiteral(" 运营协同"), false}},
                                        20, 700, Theme::Ink, QStringLiteral("homeCompanyLine")));
    titles->addWidget(pagekit::mixedLine({{name + QStringLiteral(" · "), true}, sessionnames::linePart(sessionnames::role(*m_session))},
                                        13, 400, Theme::Muted, QStringLiteral("homeUserLine")));
    top->addLayout(titles, 1);

    auto *chip = new QToolButton(box);
    chip->setObjectName(QStringLiteral("homeAreaChip"));
    // A site's name as sent; the client's own words (no site, a count, a stand-in) translated.
    const QList<SessionDataArea> areas = m_session->dataAreas();
    const QString chipText = home::areaChipText(areas);
    // One named area is set as plain text; several areas, or one without a name, give a text of
    // our own, which is bound for translation.
    if (areas.size() == 1 && areas.first().isNamed())
        chip->setText(chipText + QStringLiteral(" ▾"));
    else
        TranslatedProperty::bind(chip, "text", chipText + QStringLiteral(" ▾"));
    chip->setIcon(homeIcon(QStringLiteral("factory"), 16, Theme::BrandBlue));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TranslatedProperty::bind(
        chip, "accessibleName",
        TemplateText::fill(QStringLiteral("已授权区域：%1"), areas.size() == 1 && areas.first().isNamed()
                                                                 ? TemplateText::data(chipText)
                                                                 : TemplateText::ui(chipText)));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QToolButton { background: #EAF3FE; border-radius: 14px; padding: 4px 10px; color: #1A3E8C; }"));
    connect(chip, &QToolButton::clicked, this, [this] { startDetached(showAuthorizedAreas()); });
    top->addWidget(chip, 0, Qt::AlignTop);

    // The avatar shows only if the creator of the page asked for it.
    if (m_showAccountAvatar) {
        auto *avatar = new QToolButton(box);
        avatar->setObjectName(QStringLiteral("homeAccountAvatar"));
        avatar->setText(avatarCharacter(name));
        TranslatedProperty::bind(avatar, "accessibleName", QStringLiteral("个人中心"));
        avatar->setFixedSize(38, 38);
        avatar->setCursor(Qt::PointingHandCursor);
        avatar->setStyleSheet(QStringLiteral("QToolButton { background: #2479F2; color: white; border-radius: 19px; font-weight: 700; }"));
        connect(avatar, &QToolButton::clicked, this, [this, avatar] {
            if (m_api && m_session) startDetached(showAccountMenu(avatar, m_api, m_session));
        });
        top->addWidget(avatar, 0, Qt::AlignTop);
    }
    v->addLayout(top);

    auto *second = new QHBoxLayout;
    auto *search = new OpsSearchBox(QStringLiteral("搜索设备、物料和各类工单"), box);
    search->setObjectName(QStringLiteral("homeSearchBox"));
    // The field takes no typing here; it serves as a button, and a tap opens the search page with
    // its own field.
    search->setReadOnly(true);
    connect(search, &OpsSearchBox::tapped, this, [this] {
        if (m_api && m_session) startDetached(DesktopDetailScope::push(this, new GlobalSearchPage(m_session, m_api)));
    });
    second->addWidget(search, 1);
    auto *plus = new QToolButton(box);
    plus->setObjectName(QStringLiteral("homeQuickActionsButton"));
    plus->setText(QStringLiteral("+"));
    TranslatedProperty::bind(plus, "accessibleName", QStringLiteral("快捷功能"));
    plus->setFixedSize(44, 44);
    plus->setCursor(Qt::PointingHandCursor);
    plus->setStyleSheet(QStringLiteral("QToolButton { background: #2479F2; color: white; border-radius: 12px; font-size: 22px; font-weight: 700; }"));
    connect(plus, &QToolButton::clicked, this, [this] { startDetached(showQuickActions()); });
    second->addWidget(plus);
    v->addLayout(second);
    return box;
}

// Called when there is at least one restriction. Makes one label per line, the first larger and
// bold.
QWidget *HomePage::restrictionBanner()
{
    const QStringList lines = home::restrictionBannerLines(m_figures.restrictions);
    auto *banner = new QFrame(m_sections[Banner]);
    banner->setObjectName(QStringLiteral("homeRestrictionBanner"));
    banner->setStyleSheet(QStringLiteral("#homeRestrictionBanner { background: #D32F2F; border-radius: 14px; }"));
    auto *h = new QHBoxLayout(banner);
    h->setContentsMargins(14, 12, 14, 12);
    h->addWidget(iconLabel(QStringLiteral("warning"), 26, 0xFFFFFFFF), 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setSpacing(3);
    const QStringList names{QStringLiteral("homeBannerCount"), QStringLiteral("homeBannerLocations"),
                            QStringLiteral("homeBannerEnd")};
    for (int i = 0; i < lines.size(); ++i) {
        // Interface texts around the location names, which come from the backend as they are.
        Text *line =
            pagekit::text(lines[i], i == 0 ? 15 : 13, i == 0 ? 700 : 400, 0xFFFFFFFF, names.value(i));
        line->setWordWrap(true);
        v->addWidget(line);
    }
    h->addLayout(v, 1);
    return banner;
}

// Builds the card with its toggle row and, if it is open, one row per dashboard the rights allow.
// The open state lives in m_dashboardsExpanded, so it survives the rebuilding of the card.
QWidget *HomePage::dashboards()
{
    const HomeAccess access = HomeAccess::of(*m_session);
    auto *body = pagekit::vbox(6);
    auto *toggle = new TapRow(QStringLiteral("homeDashboardsToggle"), body);
    auto *toggleLayout = new QHBoxLayout(toggle);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    toggleLayout->addWidget(iconLabel(QStringLiteral("bar_chart"), 22, Theme::BrandBlue));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(pagekit::text(home::dashboardsTitle(access), 15, 700, Theme::Ink, QStringLiteral("homeDashboardsTitle")));
    titles->addWidget(pagekit::text(m_session->canViewAllDashboards() ? QStringLiteral("管理员可展开全部看板")
                                                                      : QStringLiteral("按当前角色显示"),
                                   12, 400, Theme::Muted, QStringLiteral("homeDashboardsSubtitle")));
    toggleLayout->addLayout(titles, 1);
    toggleLayout->addWidget(new QLabel(m_dashboardsExpanded ? QStringLiteral("▴") : QStringLiteral("▾")));
    toggle->setMinimumHeight(48);
    // The section is rebuilt from inside the click of its own toggle. This works because
    // buildSection() removes the old widgets with deleteLater(), so the toggle still exists when
    // its signal returns.
    connect(toggle, &TapRow::clicked, this, [this] {
        m_dashboardsExpanded = !m_dashboardsExpanded;
        // Pending turns of the other sections go on as they are.
        m_dirty &= ~(1u << Dashboards);
        buildSection(Dashboards);
    });
    body->layout()->addWidget(toggle);
    if (m_dashboardsExpanded) {
        for (const QString &name : home::dashboardEntries(access)) {
            auto *row = new OpsCard;
            row->setObjectName(QStringLiteral("homeDashboard_") + name);
            row->setProperty("entry", name);
            row->setTappable(true);
            row->setPadding(10);
            auto *content = new QWidget;
            auto *h = new QHBoxLayout(content);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(iconLabel(QStringLiteral("bar_chart"), 20, Theme::BrandBlue));
            auto *t = new QVBoxLayout;
            t->setSpacing(0);
            t->addWidget(pagekit::text(name, 14, 700, Theme::Ink));
            t->addWidget(pagekit::text(QStringLiteral("点击查看实时业务数据"), 12, 400, Theme::Muted));
            h->addLayout(t, 1);
            h->addWidget(chevron());
            row->setChild(content);
            // The name is copied into the handler, as the loop's list is gone by the time of a
            // tap.
            connect(row, &OpsCard::tapped, this, [this, name] { openDashboard(name); });
            body->layout()->addWidget(row);
        }
    }
    auto *card = new OpsCard(body, m_sections[Dashboards]);
    card->setObjectName(QStringLiteral("homeDashboardsCard"));
    return card;
}

// The name serves as the key. One entry leads to the report centre; the others are mapped to a
// dashboard kind, and the name goes along as the page's title.
void HomePage::openDashboard(const QString &name)
{
    if (!m_api || !m_session) return;
    if (name == QStringLiteral("生产数据中心")) {
        startDetached(DesktopDetailScope::push(this, new ReportCenterPage(m_api, m_session)));
        return;
    }
    startDetached(DesktopDetailScope::push(this, new DashboardDetailPage(home::dashboardKindOf(name), m_api, m_session, name)));
}

// Builds one to-do card from its data. The badge appears only if a count is known, and the card
// reacts to taps only if it has a target.
QWidget *HomePage::todoTile(const TodoData &data, int index)
{
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(tintedIcon(data.icon, data.accent));
    auto *t = new QVBoxLayout;
    t->setSpacing(2);
    t->addWidget(pagekit::text(data.title, 15, 700, Theme::Ink, QStringLiteral("homeTodoTitle")));
    // A failure text is shown as it stands; the subtitles of our own follow the display language.
    const QString subtitleName = QStringLiteral("homeTodoSubtitle");
    // The two branches return different label classes, and the conditional operator needs one
    // common type, hence the cast.
    QLabel *subtitle = data.subtitleIsMessage ? static_cast<QLabel *>(pagekit::raw(data.subtitle, 12, 400, Theme::Muted, subtitleName))
                                              : pagekit::text(data.subtitle, 12, 400, Theme::Muted, subtitleName);
    subtitle->setMinimumWidth(40);
    // With the Ignored policy the text's own length has no say in the width, so a long subtitle
    // cannot push the badge and chevron out of the tile.
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    t->addWidget(subtitle);
    h->addLayout(t, 1);
    if (data.count) {
        // The count is limited before it is narrowed to int: 3,000,000,000 would not fit, but
        // becomes 100,000 first.
        auto *badge = new OpsCountBadge(int(qMin<qint64>(*data.count, 100000)), content);
        badge->setObjectName(QStringLiteral("homeTodoBadge"));
        h->addWidget(badge);
    }
    h->addWidget(chevron());
    auto *tile = new OpsCard(content, m_sections[Todos]);
    // Indexed by the numeric value of HomeTarget, so a new target needs a name at the same
    // position. Both human resources targets share "hr".
    static const char *const names[] = {"none", "taskHall", "warehouse", "procurement", "driver", "logistics", "hr", "support", "hr"};
    tile->setObjectName(QStringLiteral("homeTodo_") + QString::fromLatin1(names[int(data.target)]));
    tile->setProperty("index", index);
    tile->setProperty("title", data.title);
    if (data.target != HomeTarget::None) {
        tile->setTappable(true);
        // Copied, because data is a reference to a list that ends with the building of the
        // section.
        const HomeTarget target = data.target;
        connect(tile, &OpsCard::tapped, this, [this, target] { runTarget(target); });
    }
    return tile;
}

// Opens what a tile points to. Warehouse and procurement go through the callbacks given to the
// constructor; the other targets push a page of their own.
void HomePage::runTarget(HomeTarget target)
{
    if (!m_api || !m_session) return;
    switch (target) {
    case HomeTarget::None: break;
    case HomeTarget::TaskHall: startDetached(openTaskHall()); break;
    case HomeTarget::Warehouse:
        // The callbacks may be empty, and calling an empty std::function throws, so each is
        // checked first.
        if (m_openWarehouse) m_openWarehouse();
        break;
    case HomeTarget::Procurement:
        if (m_openProcurement) m_openProcurement();
        break;
    case HomeTarget::DriverTerminal:
        startDetached(DesktopDetailScope::push(this, new DriverTerminalPage(m_api, m_session)));
        break;
    case HomeTarget::LogisticsTerminal:
        startDetached(DesktopDetailScope::push(this, new LogisticsTerminalPage(m_api, m_session)));
        break;
    case HomeTarget::HumanResources:
        startDetached(DesktopDetailScope::push(this, new HumanResourcesPage(m_api, m_session)));
        break;
    case HomeTarget::HumanResourcesRequests: {
        auto *hr = new HumanResourcesPage(m_api, m_session);
        // The tab is chosen before the push, so the page appears with the requests already in
        // front.
        hr->showTab(HumanResourcesPage::RequestsTab);
        startDetached(DesktopDetailScope::push(this, hr));
        break;
    }
    case HomeTarget::SupportServices:
        startDetached(DesktopDetailScope::push(this, new SupportServicesPage(m_api, m_session)));
        break;
    }
}

// Waits for the pushed page to give its result and then reads the figures again, so the tiles
// reflect what was done in the task hall.
QCoro::Task<> HomePage::openTaskHall()
{
    QPointer<HomePage> self(this);
    QVariant result = co_await DesktopDetailScope::push(this, new TaskHallPage(m_session, m_api));
    Q_UNUSED(result);
    // The home page may have gone while the task hall was open, and loadOverview() needs it alive.
    if (!self) co_return;
    co_await loadOverview();
}

// Shows fixed texts and reads no figures, so a landed load does not rebuild it. The permission is
// checked by buildSection() before the call.
QWidget *HomePage::workFeedEntry()
{
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(tintedIcon(QStringLiteral("route"), Theme::BrandBlue));
    auto *t = new QVBoxLayout;
    t->setSpacing(2);
    t->addWidget(pagekit::text(QStringLiteral("工作动态"), 15, 700, Theme::Ink));
    t->addWidget(pagekit::text(QStringLiteral("像朋友圈一样查看已完成的维修、采购和仓库记录"), 12, 400, Theme::Muted));
    h->addLayout(t, 1);
    h->addWidget(chevron());
    auto *card = new OpsCard(content, m_sections[WorkFeed]);
    card->setObjectName(QStringLiteral("homeWorkFeedCard"));
    card->setTappable(true);
    connect(card, &OpsCard::tapped, this, [this] {
        if (m_api && m_session) startDetached(DesktopDetailScope::push(this, new WorkFeedPage(m_api, m_session)));
    });
    return card;
}

// Opens a sheet with four tiles and waits for the key of the chosen one. The tiles just end the
// sheet with their key; the page is opened here, after the sheet has given its result.
QCoro::Task<> HomePage::showQuickActions()
{
    QPointer<HomePage> self(this);
    auto *content = pagekit::vbox(12, QMargins(20, 4, 20, 20));
    content->setObjectName(QStringLiteral("homeQuickActionsSheet"));
    content->layout()->addWidget(pagekit::text(QStringLiteral("快捷功能"), 17, 700));
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("homeQuickActions"));
    // Rounded tiles in the page's colours, not the toolkit's square grey buttons.
    row->setStyleSheet(QStringLiteral("#homeQuickActions QPushButton { background: #F2F7FB; border: 1px solid #D9E5EE;"
                                      " border-radius: 16px; padding: 0px; }"
                                      "#homeQuickActions QPushButton:hover { background: #E8F3FF; }"
                                      "#homeQuickActions QPushButton:focus { border: 2px solid #2479F2; }"));
    auto *grid = new QHBoxLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    const QList<std::tuple<QString, QString, QString>> actions{
        {QStringLiteral("scan"), QStringLiteral("qr_code_scanner"), QStringLiteral("扫一扫")},
        {QStringLiteral("material"), QStringLiteral("inventory_2"), QStringLiteral("快捷出入库")},
        {QStringLiteral("procurement"), QStringLiteral("shopping_bag"), QStringLiteral("采购申请")},
        {QStringLiteral("order"), QStringLiteral("add_task"), QStringLiteral("新建工单")}};
    for (const auto &[key, icon, label] : actions) {
        // A tile wraps its name on two lines and cuts the rest with an ellipsis in every language.
        auto *button = new IconTile(homeIcon(icon, 28, Theme::BrandBlue), 28, label, row);
        button->setObjectName(QStringLiteral("homeQuickAction_") + key);
        button->setMinimumSize(84, 76);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setCursor(Qt::PointingHandCursor);
        // Structured bindings cannot be captured by a lambda before C++20, hence the plain copy.
        const QString k = key;
        // The button itself is the context of the connection, so the handler ends with the sheet's
        // content and does not touch the page.
        connect(button, &QPushButton::clicked, button, [button, k] {
            if (BottomSheet *sheet = BottomSheet::of(button)) sheet->finish(k);
        });
        grid->addWidget(button);
    }
    content->layout()->addWidget(row);
    const QVariant chosen = co_await BottomSheet::open(this, content);
    // The page, the client or the session may have gone while the sheet was open.
    if (!self || !m_api || !m_session) co_return;
    // A result that matches none of the keys, such as an empty one, opens nothing.
    const QString key = chosen.toString();
    if (key == QLatin1String("scan"))
        startDetached(DesktopDetailScope::push(this, new EquipmentScanPage(m_session, m_api)));
    else if (key == QLatin1String("material"))
        startDetached(DesktopDetailScope::push(this, new MaterialScanPage(m_api)));
    else if (key == QLatin1String("procurement")) {
        if (m_openProcurement) m_openProcurement();
    } else if (key == QLatin1String("order"))
        startDetached(DesktopDetailScope::push(this, new NewOrderPage(m_api)));
}

// Shows the session's areas in a sheet for reading. After the wait nothing of the page is used, so
// no guard on it is needed.
QCoro::Task<> HomePage::showAuthorizedAreas()
{
    if (!m_session) co_return;
    auto *content = pagekit::vbox(10, QMargins(20, 4, 20, 20));
    content->setObjectName(QStringLiteral("homeAreasSheet"));
    content->layout()->addWidget(pagekit::text(QStringLiteral("已授权业务区域"), 17, 700));
    Text *note = pagekit::text(QStringLiteral("设备、维修、仓库、采购和现场业务均按这里的区域隔离；各业务页可继续选择“全部区域”或单一区域。"),
                              13, 400, Theme::Muted);
    note->setWordWrap(true);
    content->layout()->addWidget(note);
    // The list is read once, so the message for no areas and the rows below rest on the same
    // state.
    const QList<SessionDataArea> areas = m_session->dataAreas();
    if (areas.isEmpty()) {
        content->layout()->addWidget(pagekit::text(QStringLiteral("尚未分配业务区域"), 14, 700, Theme::Ink, QStringLiteral("homeAreaRow")));
        content->layout()->addWidget(pagekit::text(QStringLiteral("请提交权限申请或联系组织管理员。"), 12, 400, Theme::Muted));
    }
    for (const SessionDataArea &a : areas) {
        content->layout()->addWidget(a.isNamed() ? static_cast<QLabel *>(pagekit::raw(a.siteName, 14, 700, Theme::Ink, QStringLiteral("homeAreaRow")))
                                                 : pagekit::text(a.siteName, 14, 700, Theme::Ink, QStringLiteral("homeAreaRow")));
        content->layout()->addWidget(pagekit::mixedLine({{QStringLiteral("区域编号 "), false}, {QString::number(a.siteId), true}},
                                                       12, 400, Theme::Muted));
    }
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    content->layout()->addWidget(divider);
    // The closing note depends on the right to manage the organisation: holders are told where to
    // add an area, others how to ask for one.
    Text *last = pagekit::text(m_session->hasPermission(QStringLiteral("system.organization.manage"))
                                  ? QStringLiteral("你拥有组织管理权限，可在“账号与安全 → 权限与组织架构后台 → 组织架构”中新建选厂、矿山或其他区域。")
                                  : QStringLiteral("如需增加或变更区域，请提交权限申请；只有组织管理员或超级管理员可以新建区域。"),
                              12, 400, Theme::Muted, QStringLiteral("homeAreasFootnote"));
    last->setWordWrap(true);
    content->layout()->addWidget(last);
    co_await BottomSheet::open(this, content);
}

} // namespace tavik
