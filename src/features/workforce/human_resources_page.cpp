/*
 * Shows one scrolling staff page: the user's own attendance and pay, shortcut tiles, and four tabs
 * for team members, requests, attendance and payroll. load() fetches the data and the local queue
 * into member fields, and rebuild() makes the data-driven widgets anew from those fields, the
 * chosen area, the tab and the search text. Buttons and card taps start coroutines that open a
 * page or dialog, post the result and end in another load() or a message. The page can go away
 * during a co_await, so these coroutines test their PageGuard before touching members again. Two
 * sets of request ids, queued and in flight, stop a request from being decided twice.
 */
#include "features/workforce/human_resources_page.h"
#include "l10n/list_text.h"
#include "l10n/template_text.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "features/workforce/attendance_qr_page.h"
#include "core/workforce/hr_decisions.h"
#include "features/workforce/hr_approval.h"
#include "features/workforce/hr_forms.h"
#include "features/workforce/hr_widgets.h"
#include "l10n/range_text.h"
#include "widgets/queued_action_notice.h"
#include "widgets/elide_filter.h"
#include "widgets/icon_tile.h"
#include "widgets/page_kit.h"
#include "features/workforce/human_resources_formats.h"
#include "features/workforce/team_member_detail_page.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/area_chip_row.h"
#include "widgets/bottom_sheet.h"
#include "widgets/modal_barrier.h"
#include "widgets/snack_bar.h"
#include "widgets/field_icons.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

using hrui::line;
using hrui::raw;
using hrui::text;

// Read by load() and named again in decide(), where the check of a replayed decision looks into
// the same response by its JSON pointers.
const QString kOverviewPath = QStringLiteral("/api/v1/field-operations/overview");
// decide() builds its post path from this constant and load() looks up queued rows by it, so both
// must keep using the same string. Request 42 is posted to this path plus "/42/decision".
const QString kRequestsPath = QStringLiteral("/api/v1/field-operations/hr/requests");
const QString kTeamPath = QStringLiteral("/api/v1/field-operations/hr/team-personnel/offline-package");

// The zero margins let boxes nest without adding up insets. Without a parent argument the widget
// is unowned until a layout takes it in.
QWidget *vbox(int spacing, QWidget *parent = nullptr)
{
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

// The layout is a QHBoxLayout by construction, which callers rely on when they static_cast
// layout() to reach addStretch() and setStretch(); QLayout itself has neither.
QWidget *hbox(int spacing)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

OpsCard *card(QWidget *content, const QString &name)
{
    auto *c = new OpsCard(content);
    c->setObjectName(name);
    return c;
}

} // namespace

// Builds the frame once. m_summary, m_scope and m_tabContent start as empty placeholders that
// rebuild() swaps for real content, so they have to sit in m_column before the first rebuild().
// The tiles, chips, tabs and search field are not replaced later and keep their state.
HumanResourcesPage::HumanResourcesPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    pagekit::pageBackground(this, QStringLiteral("humanResourcesPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("hrRefreshButton"));
    Tooltip::set(refresh, QStringLiteral("刷新"));
    connect(refresh, &QToolButton::clicked, this, &HumanResourcesPage::reload);
    outer->addWidget(new OpsAppBar(QStringLiteral("人事"), QStringLiteral("统一人员主档；考勤、工资和岗位调整审批后生效"), {refresh}));

    m_area = new QScrollArea;
    m_area->setObjectName(QStringLiteral("hrList"));
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_area, 1);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 14, 16, 24);
    m_column->setSpacing(12);
    m_area->setWidget(content);

    m_summary = new QWidget;
    m_column->addWidget(m_summary);
    m_column->addWidget(actionTiles());
    // With no area or a single one there is nothing to choose, so the chip row is left out;
    // m_areaSiteId then stays unset and passesArea() lets all records through. The areas are read
    // once, here.
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>{};
    if (areas.size() >= 2) {
        m_chips = new AreaChipRow(areas);
        m_chips->setObjectName(QStringLiteral("hrAreaChips"));
        // The filter works on data already in memory: a new choice redraws the page and sends no
        // request. An empty siteId stands for no filter.
        connect(m_chips, &AreaChipRow::selectionChanged, this, [this](std::optional<qint64> siteId) {
            m_areaSiteId = siteId;
            rebuild();
        });
        m_column->addWidget(pagekit::chipStrip(m_chips));
    }
    // The segment ids are the tab numbers as text. The handler below turns "2" back into 2 and
    // tabContent() switches on that number, so a tab that is added or moved has to change in both
    // places and in the range showTab() accepts.
    m_tabs = new SegmentedButton;
    m_tabs->setObjectName(QStringLiteral("hrTabs"));
    m_tabs->addSegment(QStringLiteral("0"), QStringLiteral("班组人员"));
    m_tabs->addSegment(QStringLiteral("1"), QStringLiteral("人事申请"));
    m_tabs->addSegment(QStringLiteral("2"), QStringLiteral("考勤"));
    m_tabs->addSegment(QStringLiteral("3"), QStringLiteral("工资"));
    // Without the team right the personnel tab only says so: the page opens on the requests.
    if (!m_session || !m_session->hasPermission(QStringLiteral("hr.team.view"))) m_tab = 1;
    m_tabs->setSelected(QString::number(m_tab));
    // Connected after setSelected(), so choosing the opening tab cannot lead to a rebuild() while
    // m_scope, m_search and m_tabContent are not made yet.
    connect(m_tabs, &SegmentedButton::selectionChanged, this, [this](const QString &value) { selectTab(value.toInt()); });
    m_column->addWidget(m_tabs, 0, Qt::AlignLeft);
    m_scope = new QWidget;
    m_column->addWidget(m_scope);
    m_search = new QLineEdit;
    m_column->addWidget(m_search);
    m_tabContent = new QWidget;
    m_column->addWidget(m_tabContent);
    m_column->addStretch(1);

    m_search->setObjectName(QStringLiteral("hrMemberSearch"));
    m_search->setClearButtonEnabled(true);
    TranslatedProperty::bind(m_search, "placeholderText", QStringLiteral("搜索姓名、工号、手机号、岗位或班组"));
    m_search->setMinimumHeight(40);
    // The text is stored as typed; trimming and lower-casing are left to hr::memberMatches(), so
    // the field itself is never rewritten under the cursor.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &value) {
        m_query = value;
        rebuild();
    });
    m_search->hide();
    // The first callback tells whether a load is running, the second starts one. The rows being
    // followed are supplied by load() and, for a decision queued in this session, by decide().
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { startDetached(load()); });
    rebuild();
    startDetached(load());
}

void HumanResourcesPage::reload()
{
    startDetached(load());
}

// Fetches the overview, then the team package, then the queue, one after the other, and parses
// into locals. m_overview and m_teamPersonnel are assigned after the last wait, so a failed
// request or parse leaves the previous pair intact. After such a failure the summary card goes on
// showing the earlier figures, while the tab shows the error.
QCoro::Task<> HumanResourcesPage::load()
{
    PageGuard self(this, {m_api});
    QPointer<ApiClient> api = m_api;
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // Thrown inside the try so that a missing client or session ends like a failed request:
        // the text lands in m_error and the spinner stops.
        if (!api || !m_session) throw ApiException(0, QStringLiteral("未登录"));
        const Json overviewJson = co_await api->getJson(kOverviewPath);
        if (!self) co_return;
        std::optional<Json> teamJson;
        // Without the right the package is not requested and team stays empty. The other tabs
        // still load, and personnelContent() explains the missing right.
        if (m_session && m_session->hasPermission(QStringLiteral("hr.team.view"))) {
            teamJson = co_await api->getJson(kTeamPath);
            if (!self) co_return;
        }
        FieldOperationsOverview overview = FieldOperationsOverview::fromJson(overviewJson);
        std::optional<TeamPersonnelView> team;
        if (teamJson) team = TeamPersonnelView::fromJson(*teamJson);
        const QList<SyncQueueEntry> rows = co_await api->queueEntries();
        if (!self) co_return;
        // One snapshot of the queue feeds both the ids that block a second decision and the rows
        // whose failures the cards show. The assignment replaces ids that decide() added, so a
        // request whose queued decision has gone can offer its buttons again if it still awaits
        // one.
        m_queuedDecisions = recordsWithQueuedAction(rows, kRequestsPath, QStringLiteral("decision"));
        m_queuedRows.clear();
        m_queuedRows.follow(rows, kRequestsPath);
        m_overview = std::move(overview);
        m_teamPersonnel = std::move(team);
    } catch (...) {
        if (self) m_error = failureText(std::current_exception());
    }
    if (!self) co_return;
    // Reached after success and failure alike. The flag has to fall before rebuild(), or
    // tabContent() would draw the spinner again.
    m_loading = false;
    rebuild();
}

// Loads again once the pushed page has finished, whatever it returned, because a punch made there
// changes today's record. newRequest() differs: it loads only on a true result.
QCoro::Task<> HumanResourcesPage::openAttendance()
{
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->push(new AttendanceQrPage(m_api, m_session));
    if (self) co_await load();
}

// Numbers outside the range and the tab already shown are ignored, which saves a rebuild.
// selectTab() is called here directly, so the content changes whether or not setSelected() emits
// selectionChanged.
void HumanResourcesPage::showTab(int tab)
{
    if (tab < PersonnelTab || tab > PayrollTab || tab == m_tab) return;
    m_tabs->setSelected(QString::number(tab));
    selectTab(tab);
}

void HumanResourcesPage::selectTab(int tab)
{
    m_tab = tab;
    rebuild();
}

// With no area chosen every record passes. With site 7 chosen, a record of site 7 passes and one
// of site 8 does not; a record without a site fails too, since an empty optional never equals a
// filled one.
bool HumanResourcesPage::passesArea(std::optional<qint64> siteId) const
{
    return !m_areaSiteId || siteId == m_areaSiteId;
}

// The search text takes effect here alone; the request, attendance and payroll lists are filtered
// by area only. Before a team package has arrived the result is empty.
QList<TeamMemberView> HumanResourcesPage::shownMembers() const
{
    QList<TeamMemberView> out;
    if (!m_teamPersonnel) return out;
    for (const TeamMemberView &m : m_teamPersonnel->members())
        if (passesArea(m.siteId()) && hr::memberMatches(m, m_query)) out.append(m);
    return out;
}

// Area and search reach the teams through the filtered members. Passing the unfiltered list would
// show teams that have no member left on the page.
QList<ManagedTeamView> HumanResourcesPage::shownTeams() const
{
    if (!m_teamPersonnel) return {};
    return hr::shownTeams(m_teamPersonnel->teams(), shownMembers());
}

// Keeps the order of the overview and gives an empty list, not an error, before the first
// successful load. The attendance and payroll lists below follow the same pattern.
QList<HrRequestView> HumanResourcesPage::shownRequests() const
{
    QList<HrRequestView> out;
    if (m_overview)
        for (const HrRequestView &r : m_overview->hrRequests())
            if (passesArea(r.siteId())) out.append(r);
    return out;
}

QList<AttendanceView> HumanResourcesPage::shownAttendance() const
{
    QList<AttendanceView> out;
    if (m_overview)
        for (const AttendanceView &r : m_overview->attendance())
            if (passesArea(r.siteId())) out.append(r);
    return out;
}

QList<PayrollView> HumanResourcesPage::shownPayroll() const
{
    QList<PayrollView> out;
    if (m_overview)
        for (const PayrollView &r : m_overview->payroll())
            if (passesArea(r.siteId())) out.append(r);
    return out;
}

// Searches the full attendance list, not shownAttendance(), so choosing another area does not make
// the user's own record vanish from the summary. The instant is turned into a local date before
// the comparison: 23:30 UTC on 1 May already counts as 2 May where local time is one hour ahead.
std::optional<AttendanceView> HumanResourcesPage::todayAttendance() const
{
    if (!m_overview || !m_session) return std::nullopt;
    const qint64 nowMillis = m_api ? m_api->options().clock->nowMillis() : QDateTime::currentMSecsSinceEpoch();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMillis).toLocalTime().date();
    return hr::attendanceOn(m_overview->attendance(), m_session->userId(), today);
}

// Also reads the unfiltered list, so the area chips do not affect the user's own pay. No record
// gives an empty result, which summaryCard() draws as dashes.
std::optional<PayrollView> HumanResourcesPage::myPayroll() const
{
    if (!m_overview || !m_session) return std::nullopt;
    return hr::payrollOf(m_overview->payroll(), m_session->userId());
}

// Redraws from the stored fields and fetches nothing, so it is cheap to call after a change of
// tab, filter, flag or queue state. It needs the three placeholder slots to be in m_column
// already.
void HumanResourcesPage::rebuild()
{
    // slot is a reference to the member pointer, so after the swap the member points to the new
    // widget. The old widget stays a child of the content until the event loop deletes it, hence
    // the hide() first. deleteLater() instead of delete lets a handler still running inside the
    // old widget return.
    auto replace = [this](QWidget *&slot, QWidget *fresh) {
        m_column->replaceWidget(slot, fresh);
        slot->hide();
        slot->deleteLater();
        slot = fresh;
        slot->show();
    };
    replace(m_summary, summaryCard());
    // The search field stays in place across rebuilds, so typing keeps its focus and cursor.
    const bool personnel = !m_loading && !m_error && m_tab == 0 && m_teamPersonnel;
    // scopeBox() dereferences m_teamPersonnel, and the condition above is what guarantees that it
    // is set.
    replace(m_scope, personnel ? scopeBox() : new QWidget);
    // Has to follow replace(), which shows the new widget. On the other tabs the empty placeholder
    // is hidden again, because a visible one would still cost the column its 12 pixels of spacing.
    m_scope->setVisible(personnel);
    m_search->setVisible(personnel);
    replace(m_tabContent, tabContent());
    // Emitted last, when all slots hold their new widgets, so a listener that looks at the page
    // sees the finished state.
    Q_EMIT stateChanged();
}

// Built on each rebuild, even while loading or after a failure. Until an overview exists both
// lookups come back empty, and the card shows the no-punch text and dashes for the pay.
QWidget *HumanResourcesPage::summaryCard()
{
    auto *row = hbox(12);
    auto *left = vbox(4);
    const QString name = m_session && m_session->user() ? m_session->user()->displayName : QString();
    left->layout()->addWidget(raw(name, 17, 700, Theme::Ink, QStringLiteral("hrMyName")));
    const std::optional<AttendanceView> today = todayAttendance();
    // Three cases, tested in this order: no record or no clock-in time, clocked in but not out,
    // and both times present. The middle one shows the time, for instance "已上班 · 06:52", with the
    // time flagged as data and the words as translatable text.
    hr::LineParts state;
    if (!today || !today->clockInAt()) state = {{QStringLiteral("今天尚未上班打卡"), false}};
    else if (!today->clockOutAt()) state = {{QStringLiteral("已上班 · "), false}, {hr::clock(*today->clockInAt()), true}};
    else state = {{QStringLiteral("今日已完成上下班打卡"), false}};
    left->layout()->addWidget(line(state, 13, 400, Theme::Muted, QStringLiteral("hrMyAttendance")));
    row->layout()->addWidget(left);
    static_cast<QHBoxLayout *>(row->layout())->addStretch(1);
    auto *right = vbox(2);
    QLabel *caption = text(QStringLiteral("本月实时工资"), 12, 400, Theme::Muted);
    caption->setAlignment(Qt::AlignRight);
    right->layout()->addWidget(caption);
    const std::optional<PayrollView> pay = myPayroll();
    // A missing payroll record is drawn as "GHS --", so it cannot be taken for an amount of zero.
    QLabel *amount = raw(pay ? hr::money(pay->estimatedAmount(), 0) : QStringLiteral("GHS --"), 20, 800, Theme::BrandBlue,
                         QStringLiteral("hrMyPay"));
    amount->setAlignment(Qt::AlignRight);
    right->layout()->addWidget(amount);
    row->layout()->addWidget(right);
    return card(row, QStringLiteral("hrMySummary"));
}

// Called once from the constructor, so the tiles survive rebuild(). The type codes travel
// unchanged to newRequest(), which compares them with "TRANSFER"; an empty type selects the punch
// page instead.
QWidget *HumanResourcesPage::actionTiles()
{
    auto *row = hbox(10);
    row->setObjectName(QStringLiteral("hrActions"));
    struct Tile {
        QString label;
        QString name;
        QString type; // empty: the punch page
        QPixmap icon;
    };
    const QList<Tile> tiles{
        {QStringLiteral("现场打卡"), QStringLiteral("hrAttendanceTile"), {}, FieldIcons::pixmap(FieldIcons::Shape::QrCode, 28, QColor(Theme::BrandBlue))},
        {QStringLiteral("请假"), QStringLiteral("hrLeaveTile"), QStringLiteral("LEAVE"), KitIcons::pixmap(KitIcons::Shape::FactCheck, 28, QColor(0xFF2E7D32))},
        {QStringLiteral("人员调动"), QStringLiteral("hrTransferTile"), QStringLiteral("TRANSFER"), KitIcons::pixmap(KitIcons::Shape::Sync, 28, QColor(0xFFF57C00))},
        {QStringLiteral("离职申请"), QStringLiteral("hrResignationTile"), QStringLiteral("RESIGNATION"), KitIcons::pixmap(KitIcons::Shape::Logout, 28, QColor(0xFFD32F2F))},
    };
    for (const Tile &tile : tiles) {
        auto *button = new IconTile(QIcon(tile.icon), 28, tile.label);
        button->setObjectName(tile.name);
        Theme::setButtonVariant(button, ButtonVariant::Outlined);
        button->setMinimumHeight(64);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The handler needs its own copy: tile refers into a list that is gone by the time the
        // button is clicked.
        const QString type = tile.type;
        connect(button, &QPushButton::clicked, this, [this, type] {
            if (type.isEmpty()) {
                startDetached(openAttendance());
                return;
            }
            // Emitted before the coroutine starts, so a listener learns the type ahead of the form
            // and of the options request.
            Q_EMIT newRequestRequested(type);
            startDetached(newRequest(type));
        });
        row->layout()->addWidget(button);
    }
    return row;
}

// Loading takes precedence over an error, and an error over data, so cards from an earlier load
// are not shown next to either. The data itself stays in the fields and returns with the next
// successful load.
QWidget *HumanResourcesPage::tabContent()
{
    auto *box = vbox(10);
    box->setObjectName(QStringLiteral("hrTabContent"));
    if (m_loading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("hrLoading"));
        // Minimum and maximum both at 0 turn a QProgressBar into a busy indicator without a
        // percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(160);
        box->layout()->addWidget(spinner);
        box->layout()->setAlignment(spinner, Qt::AlignHCenter);
        return box;
    }
    if (m_error) {
        box->layout()->addWidget(card(raw(*m_error, 14, 400, 0xFFD32F2F, QStringLiteral("hrError")), QStringLiteral("hrErrorCard")));
        return box;
    }
    // The default branch is the payroll tab, number 3. In tabs 1 to 3 an empty list simply leaves
    // the box empty; the personnel tab draws its own message for that case.
    switch (m_tab) {
    case 0:
        box->layout()->addWidget(personnelContent());
        break;
    case 1:
        for (const HrRequestView &r : shownRequests()) box->layout()->addWidget(requestCard(r));
        break;
    case 2:
        for (const AttendanceView &r : shownAttendance()) box->layout()->addWidget(attendanceCard(r));
        break;
    default:
        for (const PayrollView &r : shownPayroll()) box->layout()->addWidget(payrollCard(r));
        break;
    }
    return box;
}

QWidget *HumanResourcesPage::identityCard(const PersonnelIdentityView &person, const QString &name)
{
    return card(identityBlock(person), name);
}

// The first line acts as the heading, larger and bold, and the rest are small and muted. Object
// names count from 1 while the index counts from 0, so the heading is "hrIdentityLine1".
QWidget *HumanResourcesPage::identityBlock(const PersonnelIdentityView &person)
{
    auto *lines = vbox(3);
    const QList<hr::LineParts> summary = hr::identitySummary(person);
    for (int i = 0; i < summary.size(); ++i)
        lines->layout()->addWidget(line(summary.at(i), i == 0 ? 14 : 12, i == 0 ? 700 : 400, i == 0 ? Theme::Ink : Theme::Muted,
                                        QStringLiteral("hrIdentityLine%1").arg(i + 1)));
    return lines;
}

// tabContent() has dealt with loading and errors before this runs. An empty m_teamPersonnel after
// a finished load therefore means that load() skipped the package for want of the right.
QWidget *HumanResourcesPage::personnelContent()
{
    auto *box = vbox(10);
    box->setObjectName(QStringLiteral("hrPersonnel"));
    if (!m_teamPersonnel) {
        box->layout()->addWidget(card(text(QStringLiteral("当前账号没有班组人员查看权限。"), 14, 400, Theme::Muted,
                                           QStringLiteral("hrNoTeamPermission")),
                                      QStringLiteral("hrNoTeamCard")));
        return box;
    }
    const QList<TeamMemberView> members = shownMembers();
    // Derived from the list just computed instead of through shownTeams(), which would filter all
    // members a second time. Both sections then rest on the same members.
    const QList<ManagedTeamView> teams = hr::shownTeams(m_teamPersonnel->teams(), members);

    if (!teams.isEmpty()) {
        box->layout()->addWidget(text(QStringLiteral("负责班组"), 16, 700));
        for (const ManagedTeamView &team : teams) box->layout()->addWidget(teamSummaryCard(team));
    }
    auto *heading = hbox(8);
    heading->layout()->addWidget(text(QStringLiteral("人员账号"), 16, 700));
    static_cast<QHBoxLayout *>(heading->layout())->addStretch(1);
    heading->layout()->addWidget(text(QStringLiteral("点击查看完整详情"), 12, 400, Theme::Muted));
    box->layout()->addWidget(heading);
    if (members.isEmpty())
        box->layout()->addWidget(card(text(QStringLiteral("当前筛选范围内没有人员账号"), 14, 400, Theme::Muted),
                                      QStringLiteral("hrNoMembers")));
    for (const TeamMemberView &m : members) box->layout()->addWidget(teamMemberCard(m));
    return box;
}

// Requires m_teamPersonnel to be set; rebuild() checks this before calling.
QWidget *HumanResourcesPage::scopeBox()
{
    auto *scope = hbox(8);
    auto *scopeText = vbox(2);
    scopeText->layout()->addWidget(text(QStringLiteral("人员查看范围"), 13, 700));
    scopeText->layout()->addWidget(raw(m_teamPersonnel->scopeLabel(), 13, 400, Theme::Muted, QStringLiteral("hrScopeLabel")));
    scope->layout()->addWidget(scopeText);
    static_cast<QHBoxLayout *>(scope->layout())->addStretch(1);
    // Counts what the filters leave, not the whole package: if a search keeps 3 of 40 members, the
    // box shows 3.
    const qint64 members = shownMembers().size();
    QWidget *memberCount = pagekit::pieceLine({MixedText::count(members, QStringLiteral(" 人"))}, 16, 800, Theme::BrandBlue,
                                              QStringLiteral("hrMemberCount"));
    // The visible count is put together from separate pieces, so the widget also gets the whole
    // phrase as its accessible name, for example "3 人", for a screen reader to speak at once.
    TranslatedProperty::bind(memberCount, "accessibleName",
                             TemplateText::fill(QStringLiteral("%1 人"), members));
    scope->layout()->addWidget(memberCount);
    auto *scopeCard = card(scope, QStringLiteral("hrScopeBox"));
    scopeCard->setBackgroundColour(QColor(0xFFE8F3FF));
    return scopeCard;
}

QWidget *HumanResourcesPage::teamSummaryCard(const ManagedTeamView &team)
{
    auto *content = vbox(6);
    // The separator is flagged as data like the team name, so neither is translated; the shift
    // name is interface text and is.
    content->layout()->addWidget(line({{team.teamName(), true}, {QStringLiteral(" · "), true},
                                       {hr::shiftName(team.shiftCode()), false}},
                                      15, 700, Theme::Ink, QStringLiteral("hrTeamTitle")));
    // The label and the names are separate parts because their flags differ. With no names the
    // placeholder is interface text, so its flag is false, unlike that of real names.
    hr::LineParts chinese{{QStringLiteral("中方负责人："), false}};
    if (team.chineseResponsibleNames().isEmpty()) chinese.append({QStringLiteral("待配置"), false});
    else chinese.append({ListText::joinActive(team.chineseResponsibleNames()), true});
    content->layout()->addWidget(line(chinese, 13, 400, Theme::Muted));
    hr::LineParts local{{QStringLiteral("属地主管："), false}};
    // Both arms spell out std::pair because a conditional expression needs one common type and
    // does not accept bare braces.
    local.append(team.localSupervisorName() ? std::pair{*team.localSupervisorName(), true} : std::pair{QStringLiteral("待配置"), false});
    content->layout()->addWidget(line(local, 13, 400, Theme::Muted));
    auto *metrics = hbox(8);
    const QList<std::pair<qint64, QString>> values{{team.memberCount(), QStringLiteral("班组账号")},
                                                   {team.presentToday(), QStringLiteral("今日到岗")},
                                                   {team.workingNow(), QStringLiteral("当前工作中")}};
    for (const auto &[value, label] : values) {
        auto *metric = vbox(2);
        metric->setObjectName(QStringLiteral("hrTeamMetric"));
        metric->setAttribute(Qt::WA_StyledBackground);
        // The id selector confines the background and the rounding to the metric tile. A rule
        // without a selector would also apply to the two labels inside it.
        metric->setStyleSheet(QStringLiteral("#hrTeamMetric { background: #F2F7FB; border-radius: 10px; }"));
        metric->layout()->setContentsMargins(10, 8, 10, 8);
        QLabel *number = raw(QString::number(value), 18, 800, Theme::BrandBlue);
        number->setAlignment(Qt::AlignCenter);
        metric->layout()->addWidget(number);
        QLabel *caption = text(label, 12, 400, Theme::Muted);
        caption->setAlignment(Qt::AlignCenter);
        metric->layout()->addWidget(caption);
        metrics->layout()->addWidget(metric);
    }
    content->layout()->addWidget(metrics);
    return card(content, QStringLiteral("hrTeamCard"));
}

// Missing values are replaced by interface text flagged for translation, while real values are
// flagged as data. The same split runs through the number, role, team and supervisor parts below.
QWidget *HumanResourcesPage::teamMemberCard(const TeamMemberView &m)
{
    const bool local = hr::isLocal(m.workforceOrigin());
    auto *row = hbox(12);
    row->layout()->addWidget(hrui::avatar(m.displayName(), 44, local, QStringLiteral("hrMemberAvatar")));
    auto *lines = vbox(3);
    auto *nameRow = hbox(8);
    QLabel *name = raw(m.displayName(), 15, 700, Theme::Ink, QStringLiteral("hrMemberName"));
    // One line, as wide as the name and cut with an ellipsis when the row has less room.
    ElideFilter::install(name);
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // A QLabel without word wrap asks for at least the width of its text. An explicit minimum of 1
    // overrides that, so the layout can shrink the label and the filter has something to cut; the
    // tooltip keeps the full name reachable.
    name->setMinimumWidth(1);
    name->setToolTip(m.displayName());
    nameRow->layout()->addWidget(name);
    nameRow->layout()->addWidget(hrui::pill(local ? QStringLiteral("属地") : QStringLiteral("中方"), local ? 0xFFF57C00 : 0xFF1976D2));
    static_cast<QHBoxLayout *>(nameRow->layout())->addStretch(1);
    lines->layout()->addWidget(nameRow);
    hr::LineParts numbers;
    numbers.append(m.employeeNo() ? std::pair{*m.employeeNo(), true} : std::pair{QStringLiteral("无工号"), false});
    numbers.append({QStringLiteral(" · "), true});
    numbers.append(m.roleNames().isEmpty() ? std::pair{QStringLiteral("未配置岗位"), false}
                                           : std::pair{m.roleNames().join(QStringLiteral(" / ")), true});
    lines->layout()->addWidget(line(numbers, 12, 400, Theme::Muted, QStringLiteral("hrMemberNumbers")));
    // The team name wins, then the organisation unit, then the unassigned text. The shift is left
    // out altogether when there is no code, since hr::shiftName() would otherwise add "待排班". The
    // supervisor part is always there, with "待配置" when none is set.
    hr::LineParts where;
    if (m.teamName()) where.append({*m.teamName(), true});
    else if (m.organizationUnitName()) where.append({*m.organizationUnitName(), true});
    else where.append({QStringLiteral("未分配班组"), false});
    if (m.shiftCode()) {
        where.append({QStringLiteral(" · "), true});
        where.append({hr::shiftName(m.shiftCode()), false});
    }
    where.append({QStringLiteral(" · "), true});
    where.append({QStringLiteral("属地主管 "), false});
    where.append(m.localSupervisorName() ? std::pair{*m.localSupervisorName(), true} : std::pair{QStringLiteral("待配置"), false});
    lines->layout()->addWidget(line(where, 12, 400, Theme::Muted, QStringLiteral("hrMemberWhere")));
    row->layout()->addWidget(lines);
    // Index 1 is the text column: the avatar was added first and has index 0. It takes the spare
    // width and pushes the pill and the chevron to the right edge, so the number has to follow any
    // change in the order of addWidget() calls.
    static_cast<QHBoxLayout *>(row->layout())->setStretch(1, 1);
    const hr::Pill pill = hr::todayPill(m.todayAttendance());
    row->layout()->addWidget(hrui::pill(pill.label, pill.colour, QStringLiteral("hrMemberStatus")));
    auto *chevron = new QLabel;
    chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 20, QColor(Theme::Muted)));
    row->layout()->addWidget(chevron);
    OpsCard *c = card(row, QStringLiteral("hrMemberCard"));
    c->setTappable(true);
    // The member is captured by value. The reference points into a list local to
    // personnelContent(), which no longer exists when the card is tapped.
    connect(c, &OpsCard::tapped, this, [this, m] {
        if (Navigator *navigator = Navigator::of(this)) startDetached(navigator->push(new detail::TeamMemberDetailPage(m)));
    });
    return c;
}

// ---- requests, attendance and payroll

namespace {

QWidget *dividerLine()
{
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #D9E5EE; border: none;"));
    return rule;
}

// The first three paths receive the dialogs' JSON bodies through sendApproval(); the last is only
// read, by newRequest().
const QString kCorrectionsPath = QStringLiteral("/api/v1/field-operations/hr/attendance/corrections");
const QString kAdjustmentsPath = QStringLiteral("/api/v1/field-operations/hr/payroll/adjustments");
const QString kSalaryPlansPath = QStringLiteral("/api/v1/field-operations/hr/salary-plans");
const QString kOptionsPath = QStringLiteral("/api/v1/registration/options");

} // namespace

// The rule itself lives in hr::awaitsDecisionOf(), which gets the rights as a lookup function and
// the user's id. The lookup holds the session in a QPointer, so it answers false instead of
// reaching a deleted object. Without a session nothing awaits a decision.
bool HumanResourcesPage::awaitsDecision(const HrRequestView &request) const
{
    if (!m_session) return false;
    const QPointer<SessionController> session = m_session;
    return hr::awaitsDecisionOf(request, [session](const QString &key) { return session && session->hasPermission(key); },
                                m_session->userId());
}

// False without a session, as are the two checks below. The cards ask on each build, so a changed
// right takes effect at the next rebuild().
bool HumanResourcesPage::canManageAttendance() const
{
    return m_session && m_session->hasPermission(QStringLiteral("hr.attendance.manage"));
}

// Either this right or the one below makes a payroll card tappable; payrollActions() then tests
// them one by one to choose the rows of the sheet.
bool HumanResourcesPage::canAdjust() const
{
    return m_session && m_session->hasPermission(QStringLiteral("hr.payroll.adjust"));
}

bool HumanResourcesPage::canManageSalary() const
{
    return m_session && m_session->hasPermission(QStringLiteral("hr.salary.plan.manage"));
}

// Follows the client's clock when there is a client, as todayAttendance() does, so the wage and
// salary dialogs start from the same local day as the summary card.
QDate HumanResourcesPage::today() const
{
    const qint64 nowMillis = m_api ? m_api->options().clock->nowMillis() : QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(nowMillis).toLocalTime().date();
}

// Optional parts appear only when the record has them: applicant, period, target and the row of
// actions. The status pill reflects the last loaded record, while the actions also take the local
// queue into account.
QWidget *HumanResourcesPage::requestCard(const HrRequestView &r)
{
    auto *content = vbox(6);
    auto *head = hbox(8);
    head->layout()->addWidget(identityBlock(r.subject()));
    // The identity block is item 0 and takes all spare width, so its lines wrap as late as
    // possible and the pill stays at the right.
    static_cast<QHBoxLayout *>(head->layout())->setStretch(0, 1);
    // The pill at the top; the names take the height their wrapped lines need.
    static_cast<QHBoxLayout *>(head->layout())
        ->addWidget(hrui::pill(hr::requestStatusLabel(r.status()), hr::requestColour(r.status()),
                               QStringLiteral("hrRequestStatus")),
                    0, Qt::AlignTop);
    content->layout()->addWidget(head);
    content->layout()->addWidget(dividerLine());
    // A label equal to the raw code tells that the code is unknown. The comparison then yields
    // true, which marks the text as data and keeps it out of translation.
    content->layout()->addWidget(line({{hr::requestTypeLabel(r.type()), hr::requestTypeLabel(r.type()) == r.type()}, // an unknown code is data
                                       {QStringLiteral(" · 申请单 "), false},
                                       {r.requestNo(), true}},
                                      14, 700, Theme::Ink, QStringLiteral("hrRequestTitle")));
    // The extra line names the person who filed the request, and only when that is somebody other
    // than its subject.
    if (r.applicantId() != r.subject().userId())
        content->layout()->addWidget(line({{QStringLiteral("提交人："), false},
                                           {r.applicantName() + QStringLiteral(" · ") + r.applicantEmployeeNo(), true}},
                                          12, 400, Theme::Muted, QStringLiteral("hrRequestApplicant")));
    content->layout()->addWidget(raw(r.reason(), 13, 400, Theme::Ink, QStringLiteral("hrRequestReason")));
    // The start date alone decides whether the line is drawn; an absent end is written as "--"
    // after the separator.
    if (r.startAt())
        content->layout()->addWidget(line({{hr::date(*r.startAt()), true},
                                           {RangeText::separator(), false},
                                           {r.endAt() ? hr::date(*r.endAt()) : QStringLiteral("--"), true}},
                                          12, 400, Theme::Muted, QStringLiteral("hrRequestPeriod")));
    if (r.targetOrgUnitName())
        content->layout()->addWidget(line({{QStringLiteral("调往："), false},
                                           {*r.targetOrgUnitName() + QStringLiteral(" · "), true},
                                           {hr::shiftName(r.targetShiftCode()), false}},
                                          12, 400, Theme::Muted, QStringLiteral("hrRequestTarget")));
    // A failed decision shows whatever the request's status is now (another user may have
    // decided it meanwhile): the failure, retry and discard take the row.
    const std::optional<QueuedFailure> failure = m_queuedRows.failure(r.id());
    // The cases are tested in order: a failed decision shows its notice, a queued one a pill, and
    // otherwise the two buttons appear. With neither a failure nor a decision to make, the card
    // ends without this row.
    if (failure || awaitsDecision(r)) {
        content->layout()->addWidget(dividerLine());
        auto *actions = hbox(8);
        actions->setObjectName(QStringLiteral("hrRequestActions"));
        static_cast<QHBoxLayout *>(actions->layout())->addStretch(1);
        if (failure) {
            // Index 0 places the notice ahead of the stretch added above. That stretch has factor
            // 0, so the notice with factor 1 gets the whole width. insertWidget() belongs to
            // QBoxLayout, hence the cast.
            static_cast<QBoxLayout *>(actions->layout())->insertWidget(
                0, QueuedActionNotice::create(m_api, QString(), failure, QStringLiteral("hrRequestQueued")), 1);
        } else if (isDecisionQueued(r.id())) {
            actions->layout()->addWidget(hrui::pill(QStringLiteral("待同步"), 0xFF65798D, QStringLiteral("hrRequestQueued")));
        } else {
            QPushButton *reject = pagekit::button(QStringLiteral("退回"), ButtonVariant::Text, QStringLiteral("hrRequestReject"));
            QPushButton *approve = pagekit::button(QStringLiteral("通过"), ButtonVariant::Filled, QStringLiteral("hrRequestApprove"));
            // Each names the request it decides.
            const QString type = hr::requestTypeLabel(r.type());
            // Applies the same test as the title: an unknown code goes into the phrase as data, a
            // known label as interface text to be translated.
            const TemplateText::Arg typeArg = type == r.type() ? TemplateText::data(type) : TemplateText::ui(type);
            TranslatedProperty::bind(reject, "accessibleName",
                                     TemplateText::fill(QStringLiteral("退回 — %1申请单 %2 · %3"),
                                                        {typeArg, TemplateText::data(r.requestNo()),
                                                         TemplateText::data(r.subject().displayName())}));
            TranslatedProperty::bind(approve, "accessibleName",
                                     TemplateText::fill(QStringLiteral("通过 — %1申请单 %2 · %3"),
                                                        {typeArg, TemplateText::data(r.requestNo()),
                                                         TemplateText::data(r.subject().displayName())}));
            connect(reject, &QPushButton::clicked, this, [this, r] { startDetached(decide(r, false)); });
            connect(approve, &QPushButton::clicked, this, [this, r] { startDetached(decide(r, true)); });
            actions->layout()->addWidget(reject);
            actions->layout()->addWidget(approve);
        }
        content->layout()->addWidget(actions);
    }
    OpsCard *c = card(content, QStringLiteral("hrRequestCard"));
    c->setProperty("requestId", r.id());
    return c;
}

// Asks for a comment, posts the decision and ends in one of three ways: sent, queued while
// offline, or failed. The request is taken by value because the coroutine outlives the call that
// started it and a reference could dangle after the first wait.
QCoro::Task<> HumanResourcesPage::decide(HrRequestView request, bool approved)
{
    PageGuard self(this);
    // m_queuedDecisions holds decisions waiting in the queue and m_deciding those whose post is
    // still running. Testing here saves opening a dialog whose answer would be dropped.
    if (m_queuedDecisions.contains(request.id()) || m_deciding.contains(request.id())) co_return;
    auto *dialog = new detail::HrDecisionDialog(approved);
    // Turns the way the dialog closed into a value: accepting gives the comment, anything else an
    // invalid QVariant. An accepted empty comment is still a valid QVariant, so the test below
    // does not mistake it for a cancel.
    const std::function<QVariant(int)> resultOf = [dialog](int code) {
        return code == QDialog::Accepted ? QVariant(dialog->comment()) : QVariant();
    };
    const QVariant answer = co_await ModalBarrier::showDialog(this, dialog, resultOf);
    // A decision given meanwhile (a second dialog) stands: this one sends nothing.
    if (!self || !answer.isValid() || m_queuedDecisions.contains(request.id()) || m_deciding.contains(request.id()))
        co_return;
    Json body = Json::object();
    body["approved"] = approved;
    body["comment"] = toStd(answer.toString());
    // A replay whose earlier attempt lost its answer counts as sent when the request shows this
    // decision with this comment, given by this user.
    const QString me = m_session && m_session->user() ? m_session->user()->displayName : QString();
    // Must be built while body still holds the comment, since body is moved away in the next
    // statement. The check names the request by id in the overview's list and expects status,
    // comment and approver together; the status alone could also come from another user's
    // decision.
    const RecordCheck check = RecordCheck::of(kOverviewPath)
                                  .inList(QStringLiteral("/hrRequests"), request.id())
                                  .where(QStringLiteral("/status"), Json(approved ? "APPROVED" : "REJECTED"))
                                  .where(QStringLiteral("/decisionComment"), body["comment"])
                                  .where(QStringLiteral("/approverName"), Json(toStd(me)));
    // The record's name reads in the display language where the queue shows it.
    body = namedForQueue(check.attachTo(std::move(body)),
                         TemplateText::fill(QStringLiteral("%1 · %2"), TemplateText::ui(hr::requestTypeLabel(request.type())),
                                            request.requestNo()));
    const QString path = kRequestsPath + QLatin1Char('/') + QString::number(request.id()) + QStringLiteral("/decision");
    QPointer<ApiClient> api = m_api;
    // From here on a second dialog for this request sends nothing. The id is inserted after the
    // dialog, so cancelling leaves no trace, and it is removed below on every path on which the
    // page still exists.
    m_deciding.insert(request.id());
    // Carries the outcome out of the try block, so that the id leaves m_deciding before the page
    // is loaded or redrawn.
    bool sent = false;
    try {
        if (!api) throw ApiException(0, QStringLiteral("未登录"));
        co_await api->postJson(path, std::move(body));
        sent = true;
    } catch (const OfflineQueuedException &queued) {
        if (self) {
            // The queued decision must not be given twice: the card waits for the sync.
            m_queuedDecisions.insert(request.id());
            // load() would find this row as well, but only on its next run. Adding it now lets the
            // page follow the row from the moment it is queued.
            m_queuedRows.add(queued.rowId());
            SnackBar::showMessage(this, queued.message());
        }
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    m_deciding.remove(request.id());
    // A sent decision changes the record on the server, so the data is fetched again. Otherwise a
    // redraw is enough: it swaps the buttons for the queued pill, or leaves them for another try
    // after a failure.
    if (sent) co_await load();
    else rebuild();
}

// Opens the form for the given type and loads again once it reports success. For a transfer it
// first fetches the organisations to choose from, and a failure there does not keep the form from
// opening.
QCoro::Task<> HumanResourcesPage::newRequest(QString type)
{
    PageGuard self(this, {m_api});
    QList<hr::TransferOrganization> organizations;
    // The other types need no choices from the server, so their form opens without waiting for the
    // network.
    if (type == QLatin1String("TRANSFER")) {
        try {
            QPointer<ApiClient> api = m_api;
            if (!api || !m_session || !m_session->user()) throw ApiException(0, QStringLiteral("未登录"));
            // Read before the wait and passed along with the response, so the choices are made for
            // the site of the user who asked.
            const qint64 siteId = m_session->user()->siteId;
            const Json options = co_await api->getJson(kOptionsPath);
            organizations = hr::transferOrganizations(options, siteId);
        } catch (...) {
            organizations.clear(); // silent: the form shows its offline card
        }
    }
    if (!self) co_return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    // An invalid QVariant converts to false, so a form closed without a result causes no reload.
    const QVariant result = co_await navigator->push(new detail::HrRequestFormPage(m_api, type, organizations));
    if (self && result.toBool()) co_await load();
}

QWidget *HumanResourcesPage::attendanceCard(const AttendanceView &r)
{
    // Holding the right is not enough: the user's own record stays fixed. User 12 can correct the
    // record of user 13 but not that of user 12.
    const bool correctable = canManageAttendance() && m_session && r.userId() != m_session->userId();
    auto *row = hbox(10);
    auto *mark = new QLabel;
    mark->setPixmap(KitIcons::pixmap(KitIcons::Shape::FactCheck, 22, QColor(Theme::BrandBlue)));
    row->layout()->addWidget(mark);
    static_cast<QHBoxLayout *>(row->layout())->setAlignment(mark, Qt::AlignTop);
    auto *lines = vbox(4);
    lines->layout()->addWidget(identityBlock(r.person()));
    lines->layout()->addWidget(line({{QStringLiteral("考勤日期 "), false}, {hr::date(r.date()), true}}, 12, 400, Theme::Muted,
                                    QStringLiteral("hrAttendanceDay")));
    lines->layout()->addWidget(line({{QStringLiteral("上班 "), false},
                                     {r.clockInAt() ? hr::clock(*r.clockInAt()) : QStringLiteral("--"), true},
                                     {QStringLiteral(" · 下班 "), false},
                                     {r.clockOutAt() ? hr::clock(*r.clockOutAt()) : QStringLiteral("--"), true}},
                                    12, 400, Theme::Ink, QStringLiteral("hrAttendanceTimes")));
    // Clock-in at "Gate" and clock-out at "Yard" give "Gate → Yard". Without a clock-out place
    // only "Gate" remains, and with neither the line is empty.
    QString places = r.clockInLocation().value_or(QString());
    if (r.clockOutLocation()) places += QStringLiteral(" → ") + *r.clockOutLocation();
    lines->layout()->addWidget(raw(places, 12, 400, Theme::Muted, QStringLiteral("hrAttendancePlaces")));
    if (correctable)
        lines->layout()->addWidget(text(QStringLiteral("点击提交人工修正（审批通过后生效）"), 12, 400, Theme::BrandBlue,
                                        QStringLiteral("hrAttendanceHint")));
    row->layout()->addWidget(lines);
    static_cast<QHBoxLayout *>(row->layout())->setStretch(1, 1);
    // The pill depends on the clock-out time alone, whatever the date of the record.
    const bool done = r.clockOutAt().has_value();
    QWidget *pill = hrui::pill(done ? QStringLiteral("已完成") : QStringLiteral("工作中"), done ? 0xFF2479F2 : 0xFF1976D2,
                               QStringLiteral("hrAttendanceStatus"));
    row->layout()->addWidget(pill);
    static_cast<QHBoxLayout *>(row->layout())->setAlignment(pill, Qt::AlignTop);
    OpsCard *c = card(row, QStringLiteral("hrAttendanceCard"));
    c->setProperty("userId", r.userId());
    // The same flag controls the hint text above, so the invitation to tap and the reaction to it
    // appear together or not at all.
    if (correctable) {
        c->setTappable(true);
        connect(c, &OpsCard::tapped, this, [this, r] { startDetached(correctAttendance(r)); });
    }
    return c;
}

// Last step of the three dialogs below. A successful post shows the given text and reloads; an
// exception becomes a message and leaves the page's data as it is. Path, body and text are taken
// by value because they are used after the coroutine may have suspended.
QCoro::Task<> HumanResourcesPage::sendApproval(QString path, Json body, QString success)
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw ApiException(0, QStringLiteral("未登录"));
        co_await api->postJson(path, std::move(body));
        if (!self) co_return;
        SnackBar::showMessage(this, success);
        co_await load();
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// An empty body ends the call without a request. What is posted is a proposal: the message says
// the existing attendance stays unchanged until approval, so the reload need not show new times.
QCoro::Task<> HumanResourcesPage::correctAttendance(AttendanceView record)
{
    PageGuard self(this);
    const std::optional<Json> body = co_await detail::showBodyDialog(this, new detail::AttendanceCorrectionDialog(record));
    if (!self || !body) co_return;
    co_await sendApproval(kCorrectionsPath, *body, QStringLiteral("考勤修正已提交审批，原考勤暂不改变"));
}

QWidget *HumanResourcesPage::payrollCard(const PayrollView &r)
{
    // One of the two rights is enough, but never for the user's own pay. The flag drives both the
    // hint and the tap.
    const bool settable = (canAdjust() || canManageSalary()) && m_session && r.userId() != m_session->userId();
    auto *row = hbox(10);
    auto *mark = new QLabel;
    mark->setPixmap(KitIcons::pixmap(KitIcons::Shape::Storage, 22, QColor(0xFF2E7D32)));
    row->layout()->addWidget(mark);
    static_cast<QHBoxLayout *>(row->layout())->setAlignment(mark, Qt::AlignTop);
    auto *lines = vbox(4);
    lines->layout()->addWidget(identityBlock(r.person()));
    lines->layout()->addWidget(line({{QStringLiteral("出勤 "), false},
                                     {QString::number(r.workedDays()), true},
                                     {QStringLiteral(" 天 · 有效趟次 "), false},
                                     {QString::number(r.completedTrips()), true},
                                     {QStringLiteral(" · 装车 "), false},
                                     {QString::number(r.completedLoads()), true},
                                     {QStringLiteral(" 车"), false}},
                                    12, 400, Theme::Muted, QStringLiteral("hrPayrollCounts")));
    // The two incomes go through hr::money() and carry the currency. The adjustment is a plain
    // whole number that keeps its sign, so a deduction of 50 stored as -50.0 reads "-50".
    lines->layout()->addWidget(line({{QStringLiteral("趟次 "), false},
                                     {hr::money(r.tripIncome(), 0), true},
                                     {QStringLiteral(" · 装车 "), false},
                                     {hr::money(r.loadIncome(), 0), true},
                                     {QStringLiteral(" · 奖扣 "), false},
                                     {QString::number(r.adjustmentAmount(), 'f', 0), true}},
                                    12, 400, Theme::Muted, QStringLiteral("hrPayrollIncome")));
    row->layout()->addWidget(lines);
    static_cast<QHBoxLayout *>(row->layout())->setStretch(1, 1);
    auto *right = vbox(2);
    QLabel *amount = raw(hr::money(r.estimatedAmount(), 0), 16, 800, Theme::BrandBlue, QStringLiteral("hrPayrollAmount"));
    amount->setAlignment(Qt::AlignRight);
    right->layout()->addWidget(amount);
    if (settable) {
        QLabel *hint = text(QStringLiteral("点击设置"), 12, 400, Theme::Muted, QStringLiteral("hrPayrollHint"));
        hint->setAlignment(Qt::AlignRight);
        right->layout()->addWidget(hint);
    }
    row->layout()->addWidget(right);
    static_cast<QHBoxLayout *>(row->layout())->setAlignment(right, Qt::AlignTop);
    OpsCard *c = card(row, QStringLiteral("hrPayrollCard"));
    c->setProperty("userId", r.userId());
    if (settable) {
        c->setTappable(true);
        connect(c, &OpsCard::tapped, this, [this, r] { startDetached(payrollActions(r)); });
    }
    return c;
}

// Offers the settings the user has rights to, waits for the sheet to close and continues with the
// matching dialog. The sheet's result is a short text code set by the tapped row.
QCoro::Task<> HumanResourcesPage::payrollActions(PayrollView record)
{
    PageGuard self(this);
    auto *content = pagekit::vbox(8, QMargins(16, 8, 16, 16));
    content->setObjectName(QStringLiteral("hrPayrollSheet"));
    content->layout()->addWidget(line({{record.userName(), true}, {QStringLiteral(" · 工资设置"), false}}, 16, 700, Theme::Ink,
                                      QStringLiteral("hrPayrollSheetTitle")));
    const auto addRow = [content](const QString &title, const QString &subtitle, const QString &result, const QString &name) {
        auto *texts = pagekit::vbox(2, QMargins(4, 4, 4, 4));
        texts->layout()->addWidget(text(title, 14, 700));
        texts->layout()->addWidget(text(subtitle, 12, 400, Theme::Muted));
        auto *rowCard = new OpsCard(texts);
        rowCard->setObjectName(name);
        rowCard->setTappable(true);
        // The sheet is looked up at the time of the tap, because the rows are made before
        // BottomSheet::open() puts the content into one.
        QObject::connect(rowCard, &OpsCard::tapped, rowCard, [rowCard, result] {
            if (BottomSheet *sheet = BottomSheet::of(rowCard)) sheet->finish(result);
        });
        content->layout()->addWidget(rowCard);
    };
    // Each row depends on its own right. payrollCard() makes the card tappable with at least one
    // of them, so a user with a single right sees one row.
    if (canManageSalary())
        addRow(QStringLiteral("设置工资构成与计价模式"), QStringLiteral("固定工资、按有效趟次、按装车数量或混合模式"),
               QStringLiteral("PLAN"), QStringLiteral("hrPayrollPlanRow"));
    if (canAdjust())
        addRow(QStringLiteral("增加奖励或扣款"), QStringLiteral("提交审批，通过后计入工资并保留前后记录"), QStringLiteral("ADJUST"),
               QStringLiteral("hrPayrollAdjustRow"));
    const QVariant choice = co_await BottomSheet::open(this, content);
    if (!self) co_return;
    // A sheet closed without a choice matches neither code, and the coroutine ends with nothing
    // sent.
    if (choice.toString() == QLatin1String("PLAN")) co_await manageSalary(record);
    else if (choice.toString() == QLatin1String("ADJUST")) co_await adjust(record);
}

// The dialog supplies the finished JSON body and this function picks the path and the message.
// today() is evaluated when the dialog opens, so a page left open past midnight passes the new
// day.
QCoro::Task<> HumanResourcesPage::adjust(PayrollView record)
{
    PageGuard self(this);
    const std::optional<Json> body = co_await detail::showBodyDialog(this, new detail::WageDialog(record, today()));
    if (!self || !body) co_return;
    co_await sendApproval(kAdjustmentsPath, *body, QStringLiteral("工资奖扣变更已提交审批，通过后才会计入工资"));
}

// Works like adjust() with another dialog and path. The new plan also goes through approval, so
// the amounts on the card need not change after the reload.
QCoro::Task<> HumanResourcesPage::manageSalary(PayrollView record)
{
    PageGuard self(this);
    const std::optional<Json> body = co_await detail::showBodyDialog(this, new detail::SalaryPlanDialog(record, today()));
    if (!self || !body) co_return;
    co_await sendApproval(kSalaryPlansPath, *body, QStringLiteral("工资方案已提交审批，通过后才会生效"));
}

} // namespace tavik
