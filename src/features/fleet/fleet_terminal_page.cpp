/*
 * Runs the common cycle of a terminal page: a load stores its results in the members, and
 * rebuild() draws the page from them. open() builds the frame, draws the loading state and starts
 * the first load; the refresh button and a followed row leaving the queue start further ones. A
 * load reads the overview first and the sync queue second, while a new area filter redraws from
 * the data at hand.
 */
#include "features/fleet/fleet_terminal_page.h"

#include "core/async/async.h"
#include "features/fleet/fleet_widgets.h"
#include "widgets/area_chip_row.h"
#include "widgets/page_kit.h"

#include <QScrollArea>

namespace tavik {

using namespace fleet;

FleetTerminalPage::FleetTerminalPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
}

FleetTerminalPage::~FleetTerminalPage() = default;

// Calls the virtual rebuild() and queuedActionsPrefix(), so it must not run from this base's
// constructor, where a page's overrides are not yet in place.
void FleetTerminalPage::open(const QString &pageName, const QString &refreshName, const QString &title,
                             const QString &subtitle, const QString &areaName)
{
    m_area = pagekit::terminalFrame(this, pageName, refreshName, title, subtitle, areaName,
                                    [this] { startDetached(load()); });
    rebuild();
    if (!queuedActionsPrefix().isEmpty()) m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { startDetached(load()); });
    startDetached(load());
}

void FleetTerminalPage::readQueue(const QList<SyncQueueEntry> &rows)
{
    const QString prefix = queuedActionsPrefix();
    m_queuedActions = queuedRecordActions(rows, prefix, "action");
    m_queuedRows.follow(rows, prefix);
}

bool FleetTerminalPage::can(const char *key) const
{
    return m_session && m_session->hasPermission(QString::fromLatin1(key));
}

QWidget *FleetTerminalPage::areaChips(const QList<SessionDataArea> &areas, const QString &name)
{
    auto *chips = new AreaChipRow(areas);
    chips->setObjectName(name);
    chips->setSelectedSiteId(m_areaFilter);
    connect(chips, &AreaChipRow::selectionChanged, this, [this](std::optional<qint64> site) {
        m_areaFilter = site;
        rebuild();
    });
    return pagekit::chipStrip(chips);
}

QCoro::Task<> FleetTerminalPage::load()
{
    PageGuard self(this);
    const LatestLoadGuard::Ticket ticket = m_latestLoad.begin();
    m_loading = true;
    m_error.reset();
    rebuild();
    QPointer<ApiClient> api = m_api;
    OverviewRead read = co_await readOverview(api);
    // During a wait the page may be deleted or a newer load may begin. An overtaken load leaves
    // here and touches nothing, not even m_loading, which the newer one clears.
    if (!self || !ticket) co_return;
    const QString prefix = queuedActionsPrefix();
    if (api && !prefix.isEmpty()) {
        try {
            const QList<SyncQueueEntry> rows = co_await api->queueEntries();
            if (!self || !ticket) co_return;
            m_queuedRows.clear();
            readQueue(rows);
        } catch (...) {
            // The queue could not be read: the actions last known stay shown.
        }
    }
    // A failed read leaves the previous overview in place, so old data and the error can be held
    // together.
    if (read.overview) m_overview = std::move(read.overview);
    m_error = read.failure;
    m_loading = false;
    ++m_loads;
    rebuild();
}

} // namespace tavik
