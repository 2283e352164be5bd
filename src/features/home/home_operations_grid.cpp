/*
 * Shows the operation entries the session's rights allow as tinted rows of tappable tiles, and
 * opens a module's page on a tap. rebuild() throws away the old header and rows and makes them
 * anew from the current rights; the constructor calls it once, and the owner calls it again when
 * the rights change. Each tile carries just its entry's key, which open() turns into a page.
 */
#include "features/home/home_operations_grid.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "core/session/session_controller.h"
#include "features/data_collection/data_collection_page.h"
#include "features/home/home_icons.h"
#include "features/home/home_rules.h"
#include "features/fleet/driver_terminal_page.h"
#include "features/safety/hse_page.h"
#include "features/workforce/human_resources_page.h"
#include "features/fleet/logistics_terminal_page.h"
#include "widgets/page_kit.h"
#include "features/safety/security_page.h"
#include "features/safety/support_services_page.h"
#include "widgets/desktop_detail_scope.h"
#include "l10n/ui/text.h"
#include "widgets/elide_filter.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/session_names.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavik {

// The layout has to exist before rebuild(), which fetches it back from the widget and fills it.
HomeOperationsGrid::HomeOperationsGrid(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    setObjectName(QStringLiteral("homeOperationsGrid"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    rebuild();
}

// Clears first and checks afterwards, so a session that has gone leaves an empty grid and no tiles
// of earlier rights.
void HomeOperationsGrid::rebuild()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!m_session) return;
    const QList<home::OperationEntry> entries = home::operationEntries(HomeAccess::of(*m_session));
    // Without an entry the grid takes no room at all.
    if (entries.isEmpty()) {
        hide();
        return;
    }
    // A widget without a parent is a window of its own, and show() would open it on the screen.
    // With a parent it undoes the hide() of an earlier rebuild that found no entries.
    if (parentWidget()) show();
    auto *header = new OpsSectionHeader(QStringLiteral("现场协同"), sessionnames::currentRole(*m_session), nullptr, this);
    header->setObjectName(QStringLiteral("homeOperationsHeader"));
    layout->addWidget(header);
    const auto rows = home::operationRows(entries);
    for (int r = 0; r < rows.size(); ++r) {
        auto *panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("homeOperationsRow%1").arg(r));
        // r counts from 0, so the first row (r = 0) takes the odd tint and the second (r = 1) the
        // even one.
        const QRgb tint = r % 2 == 0 ? OddRowTint : EvenRowTint;
        panel->setProperty("tint", QVariant::fromValue(uint(tint)));
        panel->setAttribute(Qt::WA_StyledBackground, true);
        // The rule names the panel by its object name, so the tint and the round corners do not
        // spread to the tiles inside it.
        panel->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 14px; }")
                                 .arg(panel->objectName(), pagekit::hex(tint)));
        auto *grid = new QGridLayout(panel);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setSpacing(8);
        // The three columns get equal stretch even when a row has fewer entries, so a lone tile
        // keeps about a third of the width.
        for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
        for (int c = 0; c < rows[r].size(); ++c) {
            const home::OperationEntry &e = rows[r][c];
            grid->addWidget(button(e.key, e.icon, e.title, e.subtitle), 0, c);
        }
        layout->addWidget(panel);
    }
}

// Builds one tile. The key names the card and is copied into the tap handler, so the tile does not
// depend on the entry list, which ends with rebuild().
QWidget *HomeOperationsGrid::button(const QString &key, const QString &icon, const QString &title,
                                    const QString &subtitle)
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *iconLabel = new QLabel(body);
    iconLabel->setPixmap(homeIcon(icon, 26, Theme::BrandBlue).pixmap(26, 26));
    iconLabel->setAlignment(Qt::AlignCenter);
    v->addWidget(iconLabel);
    Text *titleText = pagekit::text(title, 14, 700, Theme::Ink, QStringLiteral("homeOperationTitle"));
    titleText->setAlignment(Qt::AlignCenter);
    // The tile's whole message: up to three lines in the longer languages, never an ellipsis.
    ElideFilter::install(titleText, 3);
    v->addWidget(titleText);
    Text *sub = pagekit::text(subtitle, 11, 400, Theme::Muted, QStringLiteral("homeOperationSubtitle"));
    sub->setAlignment(Qt::AlignCenter);
    ElideFilter::install(sub, 2); // two lines, the second ending with an ellipsis
    v->addWidget(sub);
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("homeOperation_") + key);
    card->setBorderColour(QColor(0xC8, 0xD6, 0xE6));
    card->setPadding(10);
    card->setTappable(true);
    connect(card, &OpsCard::tapped, this, [this, key] { open(key); });
    return card;
}

// Maps a key to its page. The plant and mine keys share one page class and differ in the code
// handed to it. A key with no branch here leaves page null and the tap does nothing, so a new
// entry needs a branch as well.
void HomeOperationsGrid::open(const QString &key)
{
    if (!m_api || !m_session) return;
    QWidget *page = nullptr;
    if (key == QLatin1String("plant.data.view")) page = new DataCollectionPage(m_api, m_session, QStringLiteral("PLANT"));
    else if (key == QLatin1String("mine.data.view")) page = new DataCollectionPage(m_api, m_session, QStringLiteral("MINE"));
    else if (key == QLatin1String("driver.task.view")) page = new DriverTerminalPage(m_api, m_session);
    else if (key == QLatin1String("logistics.terminal.view")) page = new LogisticsTerminalPage(m_api, m_session);
    else if (key == QLatin1String("hr.self.view")) page = new HumanResourcesPage(m_api, m_session);
    else if (key == QLatin1String("support.view")) page = new SupportServicesPage(m_api, m_session);
    else if (key == QLatin1String("security.view")) page = new SecurityPage(m_api, m_session);
    else if (key == QLatin1String("hse.view")) page = new HsePage(m_api, m_session);
    if (page) startDetached(DesktopDetailScope::push(this, page));
}

} // namespace tavik
