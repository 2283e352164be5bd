#include "features/shell/app_shell.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "features/equipment/equipment_list_page.h"
#include "features/home/home_page.h"
#include "features/procurement/procurement_page.h"
#include "features/shell/desktop_app_shell.h"
#include "features/shell/shell_modules.h"
#include "features/sync/sync_centre.h"
#include "features/warehouse/warehouse_page.h"
#include "l10n/ui/navigation_destination.h"
#include "widgets/navigator.h"
#include "widgets/ops_count_badge.h"
#include "widgets/sync_status_bar.h"
#include "widgets/theme.h"
#include "widgets/window_layer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavik {

namespace {

constexpr QSize DestinationIconSize(56, 30);
constexpr int GlyphSize = 22;
constexpr int CartBadgeMax = 999;

// A bottom-bar icon: the glyph centred, on the selection indicator when selected, with the
// cart badge at its upper right when one is given.
QPixmap destinationPixmap(AppIcons::Shape shape, bool selected, const QString &badge, qreal dpr)
{
    QPixmap pm(qRound(DestinationIconSize.width() * dpr), qRound(DestinationIconSize.height() * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(DestinationIconSize));
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Theme::Indicator));
        p.drawRoundedRect(box.adjusted(0, 0, 0, 0), box.height() / 2, box.height() / 2);
    }
    const QColor glyphColour = selected ? QColor(Theme::Primary) : QColor(0xFF536A80);
    const QPointF glyphAt((box.width() - GlyphSize) / 2, (box.height() - GlyphSize) / 2);
    p.drawPixmap(glyphAt, AppIcons::pixmap(shape, GlyphSize, glyphColour, dpr));
    if (!badge.isEmpty()) {
        QFont font = Theme::font(10, 800);
        p.setFont(font);
        const qreal w = qMax<qreal>(16, QFontMetricsF(font).horizontalAdvance(badge) + 8);
        const QRectF pill(glyphAt.x() + GlyphSize - 6, 0, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Theme::BadgeRed));
        p.drawRoundedRect(pill, 8, 8);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, badge);
    }
    return pm;
}

QIcon destinationIcon(AppIcons::Shape shape, bool selected, const QString &badge)
{
    QIcon icon;
    icon.addPixmap(destinationPixmap(shape, selected, badge, 1.0));
    icon.addPixmap(destinationPixmap(shape, selected, badge, 2.0));
    return icon;
}

} // namespace

AppShell::AppShell(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("appShell"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (session) connect(session, &SessionController::changed, this, &AppShell::rebuild);
    if (api) connect(api, &ApiClient::changed, this, &AppShell::rebuild);
    if (session) m_codes = ShellModules::compactCodes(*session);
}

AppShell::~AppShell() = default;

QWidget *AppShell::compactPage(const QString &code) const
{
    if (!m_compact || m_desktopShown || !m_session) return nullptr;
    QWidget *page = m_compactPages.value(ShellModules::userKey(m_session->userId(), code)).data();
    return page && !page->property("standIn").toBool() ? page : nullptr;
}

QWidget *AppShell::currentCompactPage() const
{
    return m_compactStack && !m_desktopShown ? m_compactStack->currentWidget() : nullptr;
}

void AppShell::selectModule(const QString &code, const QStringList &codes)
{
    if (!codes.contains(code)) return;
    m_selected = code;
    rebuild();
}

bool AppShell::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) watchWindow();
    return QWidget::event(event);
}

bool AppShell::eventFilter(QObject *watched, QEvent *event)
{
    // While a page covers the shell, the shell is not resized with the window: the window's
    // width decides the layout, so the covering page moves to the detail pane on widening.
    // The type first: the window's own destruction passes its child events through here, and
    // reading the QPointer<Navigator> then would cast a QWidget no longer a Navigator.
    if (event->type() == QEvent::Resize && watched == m_window)
        applyWidth(static_cast<QResizeEvent *>(event)->size().width());
    return QWidget::eventFilter(watched, event);
}

void AppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    watchWindow();
    applyWidth(event->size().width());
}

void AppShell::watchWindow()
{
    Navigator *window = Navigator::of(this);
    if (window == m_window) return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (!window) return;
    window->installEventFilter(this);
    // A page closed below the floor lowers it: what is pushed next lies above it again.
    connect(window, &Navigator::stackChanged, this, [this] {
        if (m_window) m_compactFloor = qMin(m_compactFloor, m_window->depth());
    });
}

void AppShell::applyWidth(int width)
{
    const bool desktop = width >= DesktopMinWidth;
    if (m_laidOut && desktop == m_desktopShown) return;
    m_laidOut = true;
    m_desktopShown = desktop;
    // The widget the user works in keeps the focus through the switch (a dialog's field keeps
    // it anyway: the dialog lies over the window). The window's own record of it holds while
    // another application is active.
    QPointer<QWidget> focused = window()->focusWidget();
    // A layout once built stays built while the other is shown: its pages, their detail pages
    // and the openers of their dialogs live through a change of width.
    if (desktop) {
        if (!m_desktop) {
            m_desktop = new DesktopAppShell(m_session, m_api, {}, {}, {}, this);
            layout()->addWidget(m_desktop);
        }
        if (m_compact) m_compact->hide();
        m_desktop->show();
    } else {
        if (!m_compact) buildCompact();
        if (m_desktop) m_desktop->hide();
        m_compact->show();
    }
    rebuild();
    carryOpenPages(desktop);
    if (!WindowLayer::topOf(this)) restoreFocus(focused);
}

void AppShell::restoreFocus(QWidget *focused)
{
    if (!focused) return;
    if (focused->isVisible() && focused->isEnabled()) {
        focused->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A widget of the layout now hidden (the rail, a compact module page): the page shown now.
    QWidget *page = m_window && m_window->currentPage() != this ? m_window->currentPage() : nullptr;
    if (!page && m_desktopShown && m_desktop) {
        Navigator *detail = m_desktop->detailNavigator();
        page = detail && detail->canPop() ? detail->currentPage() : m_desktop->modulePage();
    }
    if (!page) page = currentCompactPage();
    if (page && page->isVisible()) page->setFocus(Qt::OtherFocusReason);
}

void AppShell::carryOpenPages(bool toDesktop)
{
    watchWindow();
    Navigator *window = m_window;
    const int shellIndex = window ? window->indexOf(this) : -1;
    if (shellIndex < 0) return;
    Navigator *detail = m_desktop ? m_desktop->detailNavigator() : nullptr;
    if (toDesktop) {
        // Pages opened over the compact layout lie in the detail pane, as the desktop opens them.
        if (detail) window->movePagesAbove(qMax(shellIndex, m_compactFloor - 1), detail);
    } else {
        // Pages opened in the desktop shell above any window page; the detail pane's own pages
        // cover the compact layout as full pages, with their back buttons.
        m_compactFloor = window->depth();
        if (detail) detail->movePagesAbove(0, window);
    }
}

void AppShell::rebuild()
{
    if (!m_session) return;
    m_codes = ShellModules::compactCodes(*m_session);
    if (m_desktop && m_desktopShown) {
        const QStringList codes = ShellModules::desktopCodes(*m_session, m_codes);
        const QString selected = codes.contains(m_selected) ? m_selected : codes.first();
        QPointer<AppShell> self(this);
        m_desktop->configure(codes, selected, [self, codes](const QString &code) {
            if (self) self->selectModule(code, codes);
        });
    } else if (m_compact && !m_desktopShown) {
        refreshCompact();
    }
}

void AppShell::buildCompact()
{
    m_compact = new QWidget(this);
    m_compact->setObjectName(QStringLiteral("compactLayout"));
    m_compact->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_compact);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_compactBar = new SyncStatusBar(m_api, m_session, m_compact);
    m_compactBar->setCentreOpener(&SyncCentre::open);
    m_compactStack = new QStackedWidget(m_compact);
    m_compactStack->setObjectName(QStringLiteral("compactModuleStack"));
    m_bottomBar = new QWidget(m_compact);
    m_bottomBar->setObjectName(QStringLiteral("compactBottomBar"));
    m_bottomBar->setAttribute(Qt::WA_StyledBackground);
    m_bottomBar->setStyleSheet(
        QStringLiteral("#compactBottomBar { background: white; border-top: 1px solid #D9E5EE; }"
                       "#compactBottomBar QToolButton { border: none; background: transparent; color: #536A80; }"
                       "#compactBottomBar QToolButton:checked { color: #13263A; font-weight: 700; }"));
    m_bottomBar->setFixedHeight(Theme::NavigationBarHeight);
    auto *row = new QHBoxLayout(m_bottomBar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    column->addWidget(m_compactBar);
    column->addWidget(m_compactStack, 1);
    column->addWidget(m_bottomBar);
    layout()->addWidget(m_compact);
}

QWidget *AppShell::makeCompactPage(const QString &code, QWidget *parent)
{
    if (code == ShellModules::Equipment) return new EquipmentListPage(m_session, m_api, parent);
    if (code == ShellModules::Warehouse) return new WarehousePage(m_session, m_api, parent);
    if (code == ShellModules::Procurement) return new ProcurementPage(m_session, m_api, parent);
    QPointer<AppShell> self(this);
    auto open = [self](const QString &target) {
        if (self) self->selectModule(target, self->m_codes);
    };
    return new HomePage(
        m_session, m_api, [open] { open(ShellModules::Warehouse); }, [open] { open(ShellModules::Procurement); },
        true, parent);
}

void AppShell::refreshCompact()
{
    const qint64 userId = m_session->userId();
    const int selectedIndex = qMax(0, int(m_codes.indexOf(m_selected)));
    const QString selectedCode = m_codes.value(selectedIndex);

    // Pages: keep those whose key is still wanted, drop the rest, make the missing ones. A
    // module's page is made when it is first shown; until then an empty stand-in holds its place.
    QHash<QString, QPointer<QWidget>> kept;
    QList<QWidget *> ordered;
    for (const QString &code : m_codes) {
        const QString key = ShellModules::userKey(userId, code);
        QPointer<QWidget> page = m_compactPages.take(key);
        if (page && code == selectedCode && page->property("standIn").toBool()) {
            m_compactStack->removeWidget(page);
            page->deleteLater();
            page = nullptr;
        }
        if (!page) {
            if (code == selectedCode) {
                page = makeCompactPage(code, m_compactStack);
            } else {
                page = new QWidget;
                page->setProperty("standIn", true);
            }
            page->setProperty("pageKey", key);
        }
        kept.insert(key, page);
        ordered.append(page);
    }
    for (const QPointer<QWidget> &gone : std::as_const(m_compactPages)) {
        if (!gone) continue;
        m_compactStack->removeWidget(gone);
        gone->deleteLater();
    }
    m_compactPages = kept;
    for (int i = 0; i < ordered.size(); ++i) {
        if (m_compactStack->indexOf(ordered[i]) != i) {
            m_compactStack->removeWidget(ordered[i]);
            m_compactStack->insertWidget(i, ordered[i]);
        }
    }

    m_compactStack->setCurrentIndex(selectedIndex);
    refreshBottomBar(selectedIndex);
}

void AppShell::refreshBottomBar(int selectedIndex)
{
    if (m_codes.size() < 2) {
        m_bottomBar->hide();
    } else {
        m_bottomBar->show();
    }
    auto *row = static_cast<QHBoxLayout *>(m_bottomBar->layout());
    if (m_barCodes != m_codes) {
        for (NavigationDestination *old : std::as_const(m_destinations)) {
            row->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
        m_destinations.clear();
        m_barCodes = m_codes;
        for (int i = 0; i < m_codes.size(); ++i) {
            const QString code = m_codes[i];
            auto *destination = new NavigationDestination(QIcon(), QIcon(), ShellModules::compactLabel(code), m_bottomBar);
            destination->setObjectName(QStringLiteral("compactDestination_") + code);
            destination->setIconSize(DestinationIconSize);
            destination->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            destination->setCheckable(false);
            Theme::setTextSize(destination, Theme::NavigationLabelSize, 600);
            QPointer<AppShell> self(this);
            connect(destination, &QToolButton::clicked, this, [self, code] {
                if (self) self->selectModule(code, self->m_codes);
            });
            row->addWidget(destination);
            m_destinations.append(destination);
        }
    }
    const int cart = m_session->draftItemCount();
    for (int i = 0; i < m_destinations.size(); ++i) {
        NavigationDestination *destination = m_destinations[i];
        const QString code = m_codes[i];
        const bool selected = i == selectedIndex;
        const QString badge = code == ShellModules::Procurement && cart != 0 && !selected
                                  ? OpsCountBadge::label(cart, CartBadgeMax)
                                  : QString();
        // Restyled only when its look changes: each change of the client refreshes the bar.
        const QVariant wasSelected = destination->property("selected");
        if (wasSelected.isValid() && wasSelected.toBool() == selected && destination->property("badge").toString() == badge)
            continue;
        destination->setProperty("selected", selected);
        destination->setProperty("badge", badge);
        destination->setIcon(destinationIcon(ShellModules::compactIcon(code, selected), selected, badge));
        destination->setStyleSheet(selected ? QStringLiteral("color: #13263A; font-weight: 700;") : QString());
    }
}

} // namespace tavik
