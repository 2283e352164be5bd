/*
 * Shows the personnel page: the user's own day and pay, action tiles, and four tabs over data
 * fetched in one load. load() fills the overview and, where permitted, the team data; rebuild()
 * then redraws the summary, the scope box and the tab content from those members. Changing the
 * tab, the area or the search text only changes a filter member and calls rebuild(), with no new
 * request. The shown...() methods apply the filters at drawing time, so the loaded data itself is
 * never narrowed.
 */
#include "features/operations/human_resources_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/operations/attendance_qr_page.h"
#include "features/operations/hr_widgets.h"
#include "features/operations/ops_page_kit.h"
#include "features/operations/human_resources_formats.h"
#include "features/operations/team_member_detail_page.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/area_chip_row.h"
#include "widgets/field_icons.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"
#include "widgets/theme.h"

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

// The overview feeds the summary and the request, attendance and payroll tabs; the team path feeds
// the personnel tab and is requested only with the team view permission.
const QString kOverviewPath = QStringLiteral("/api/v1/field-operations/overview");
const QString kTeamPath = QStringLiteral("/api/v1/field-operations/hr/team-personnel/offline-package");

QWidget *vbox(int spacing, QWidget *parent = nullptr)
{
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

// Callers get the layout back through layout(), which returns a plain QLayout without addStretch()
// or setStretch(); that is why they cast it to QHBoxLayout. The cast is valid only for boxes made
// here, not for those from vbox().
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

// Lays out the fixed frame once, then draws and starts the first load. Widgets that rebuild()
// swaps begin as empty placeholders in the column, because replaceWidget() needs an existing
// widget to take the place of. The tiles, chips, tabs and search field are created here and are
// not replaced later.
HumanResourcesPage::HumanResourcesPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    opskit::pageBackground(this, QStringLiteral("humanResourcesPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QToolButton *refresh = opskit::refreshButton(QStringLiteral("hrRefreshButton"));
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
    // The areas are read once, here. With none or one there is nothing to choose between, so no
    // chips are made and no area filter can be set from this page.
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>{};
    if (areas.size() >= 2) {
        m_chips = new AreaChipRow(areas);
        m_chips->setObjectName(QStringLiteral("hrAreaChips"));
        // An empty siteId clears the filter, since passesArea() then lets every record through.
        connect(m_chips, &AreaChipRow::selectionChanged, this, [this](std::optional<qint64> siteId) {
            m_areaSiteId = siteId;
            rebuild();
        });
        m_column->addWidget(m_chips);
    }
    // Segment ids are the tab numbers as text; selectTab() receives them through toInt(), and
    // tabContent() switches on the same numbers. A new or reordered tab must be changed in both
    // places.
    m_tabs = new SegmentedButton;
    m_tabs->setObjectName(QStringLiteral("hrTabs"));
    m_tabs->addSegment(QStringLiteral("0"), QStringLiteral("班组人员"));
    m_tabs->addSegment(QStringLiteral("1"), QStringLiteral("人事申请"));
    m_tabs->addSegment(QStringLiteral("2"), QStringLiteral("考勤"));
    m_tabs->addSegment(QStringLiteral("3"), QStringLiteral("工资"));
    m_tabs->setSelected(QStringLiteral("0"));
    // Connected after the initial selection, so that choosing tab 0 cannot reach rebuild() before
    // the scope, search and content widgets below exist.
    connect(m_tabs, &SegmentedButton::selectionChanged, this, [this](const QString &value) { selectTab(value.toInt()); });
    m_column->addWidget(m_tabs, 0, Qt::AlignLeft);
    m_scope = new QWidget;
    m_column->addWidget(m_scope);
    m_search = new QLineEdit;
    m_column->addWidget(m_search);
    m_tabContent = new QWidget;
    m_column->addWidget(m_tabContent);
    // Takes up the spare height, so that short content stays at the top of the scroll area.
    m_column->addStretch(1);

    m_search->setObjectName(QStringLiteral("hrMemberSearch"));
    m_search->setClearButtonEnabled(true);
    TranslatedProperty::bind(m_search, "placeholderText", QStringLiteral("搜索姓名、工号、手机号、岗位或班组"));
    m_search->setMinimumHeight(40);
    // Each change to the text filters the members already loaded; nothing is sent to the backend
    // while typing.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &value) {
        m_query = value;
        rebuild();
    });
    // Starts hidden, because there are no members to search yet; rebuild() shows the field once
    // team data is there and the personnel tab is open.
    m_search->hide();
    rebuild();
    startDetached(load());
}

void HumanResourcesPage::reload()
{
    startDetached(load());
}

// Draws the loading state, fetches, stores the result and draws again. Data from an earlier load
// is not cleared at the start or on failure, so the summary card can still show it while the tab
// area shows the spinner or the error. The page may be destroyed during a request, so `self` is
// tested after each wait before a member is touched.
QCoro::Task<> HumanResourcesPage::load()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // Thrown rather than returned, so that a missing login takes the same path as a failed
        // request: the catch stores its text, and the code below ends the loading state.
        if (!api || !m_session) throw ApiException(0, QStringLiteral("未登录"));
        const Json overviewJson = co_await api->getJson(kOverviewPath);
        if (!self) co_return;
        std::optional<Json> teamJson;
        // The session is tested again because it may have changed during the wait above. Without
        // the permission teamJson stays empty, which later makes personnelContent() show its
        // permission notice instead of an error.
        if (m_session && m_session->hasPermission(QStringLiteral("hr.team.view"))) {
            teamJson = co_await api->getJson(kTeamPath);
            if (!self) co_return;
        }
        // Both answers are parsed into locals before either member is assigned. If parsing the
        // team data throws, the page keeps its previous overview and team data together rather
        // than a mix of new and old.
        FieldOperationsOverview overview = FieldOperationsOverview::fromJson(overviewJson);
        std::optional<TeamPersonnelView> team;
        if (teamJson) team = TeamPersonnelView::fromJson(*teamJson);
        // An empty `team` is assigned too, so team data from an earlier load disappears once the
        // permission is gone.
        m_overview = std::move(overview);
        m_teamPersonnel = std::move(team);
    } catch (...) {
        // The exception may arrive after the page is gone; then there is nowhere to store the
        // text, and the check below ends the coroutine.
        if (self) m_error = failureText(std::current_exception());
    }
    if (!self) co_return;
    m_loading = false;
    rebuild();
}

// Waits until the push completes and then loads again, so that a punch made on the attendance page
// shows in the summary and the attendance tab. Without a navigator nothing happens.
QCoro::Task<> HumanResourcesPage::openAttendance()
{
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->push(new AttendanceQrPage(m_api, m_session));
    if (self) co_await load();
}

// The records for all four tabs are already held, so a switch only redraws. The area and the
// search text are kept across tabs.
void HumanResourcesPage::selectTab(int tab)
{
    m_tab = tab;
    rebuild();
}

// With no area chosen everything passes. With area 7 chosen, a record of site 7 passes, while one
// of site 8 or with no site at all does not, because an empty optional never equals a set one.
bool HumanResourcesPage::passesArea(std::optional<qint64> siteId) const
{
    return !m_areaSiteId || siteId == m_areaSiteId;
}

// A member must pass both the area and the search text. The list, the head count in scopeBox() and
// the choice of teams all start from this result, so they agree with each other. Without team data
// it is empty.
QList<TeamMemberView> HumanResourcesPage::shownMembers() const
{
    QList<TeamMemberView> out;
    if (!m_teamPersonnel) return out;
    for (const TeamMemberView &m : m_teamPersonnel->members())
        if (passesArea(m.siteId()) && hr::memberMatches(m, m_query)) out.append(m);
    return out;
}

// Teams are chosen from the filtered members, so the area and the search reach them indirectly.
// personnelContent() makes the same hr::shownTeams() call itself, with the member list it already
// holds, to avoid filtering twice.
QList<ManagedTeamView> HumanResourcesPage::shownTeams() const
{
    if (!m_teamPersonnel) return {};
    return hr::shownTeams(m_teamPersonnel->teams(), shownMembers());
}

// Only the area applies here, as in the attendance and payroll lists below; the search text
// belongs to the personnel tab. Before the first successful load the list is empty.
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

// Searches the unfiltered attendance, so choosing another area cannot hide the user's own punch
// from the summary. None is returned without an overview or a session.
std::optional<AttendanceView> HumanResourcesPage::todayAttendance() const
{
    if (!m_overview || !m_session) return std::nullopt;
    // The clock of the API options is preferred, so the day follows the same time source as the
    // client; the system clock serves only when there is no client.
    const qint64 nowMillis = m_api ? m_api->options().clock->nowMillis() : QDateTime::currentMSecsSinceEpoch();
    // The day is the local one: at 23:30 UTC, a machine set to UTC+1 already looks for the next
    // day's record.
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMillis).toLocalTime().date();
    return hr::attendanceOn(m_overview->attendance(), m_session->userId(), today);
}

// Like todayAttendance(), this reads the whole overview rather than shownPayroll(), so the user's
// own pay does not depend on the chosen area.
std::optional<PayrollView> HumanResourcesPage::myPayroll() const
{
    if (!m_overview || !m_session) return std::nullopt;
    return hr::payrollOf(m_overview->payroll(), m_session->userId());
}

// Redraws the changing parts from the current members. It can run at any time after the
// constructor has made the placeholders, including during a load. stateChanged() comes last, when
// the new widgets are all in place.
void HumanResourcesPage::rebuild()
{
    // Takes the slot by reference so that the member ends up pointing at the new widget. The old
    // one leaves the layout but remains a child of the content widget; unhidden, it would stay
    // painted over the new one until deleted. deleteLater() puts the deletion off until control is
    // back in the event loop, in case one of its own signals is still running.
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
    // scopeBox() reads the team data without a check of its own, so it may be called only when
    // `personnel` holds. Otherwise an empty widget keeps the slot filled for the next replacement.
    replace(m_scope, personnel ? scopeBox() : new QWidget);
    // Must follow replace(), which shows the new widget in every case. Hidden, the empty
    // placeholder takes no space and adds no second 12 pixel gap to the column.
    m_scope->setVisible(personnel);
    m_search->setVisible(personnel);
    replace(m_tabContent, tabContent());
    Q_EMIT stateChanged();
}

// Drawn in every state, including before the first load, when it falls back to the texts for no
// punch and no pay. The name comes from the session and is empty when no user is known.
QWidget *HumanResourcesPage::summaryCard()
{
    auto *row = hbox(12);
    auto *left = vbox(4);
    const QString name = m_session && m_session->user() ? m_session->user()->displayName : QString();
    left->layout()->addWidget(raw(name, 17, 700, Theme::Ink, QStringLiteral("hrMyName")));
    const std::optional<AttendanceView> today = todayAttendance();
    hr::LineParts state;
    // A missing record and a record without a clock-in read the same. The clock-out is looked at
    // only after a clock-in is found, so a record with just a clock-out still counts as not yet
    // started.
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
    // A missing payroll record shows dashes instead of a zero, which could be mistaken for a real
    // amount.
    QLabel *amount = raw(pay ? hr::money(pay->estimatedAmount(), 0) : QStringLiteral("GHS --"), 20, 800, Theme::BrandBlue,
                         QStringLiteral("hrMyPay"));
    amount->setAlignment(Qt::AlignRight);
    right->layout()->addWidget(amount);
    row->layout()->addWidget(right);
    return card(row, QStringLiteral("hrMySummary"));
}

// Called once from the constructor, so the tiles are untouched by reloads and filters. An empty
// type opens the attendance page from here; for the others this page only emits
// newRequestRequested() with the type code and leaves the form to whoever is connected.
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
        auto *button = new QPushButton;
        button->setObjectName(tile.name);
        button->setIcon(QIcon(tile.icon));
        button->setIconSize(QSize(28, 28));
        TranslatedProperty::bind(button, "text", tile.label);
        Theme::setButtonVariant(button, ButtonVariant::Outlined);
        button->setMinimumHeight(64);
        // Copied for the lambda, because the tile list is local and gone by the time a button is
        // clicked.
        const QString type = tile.type;
        connect(button, &QPushButton::clicked, this, [this, type] {
            if (type.isEmpty()) startDetached(openAttendance());
            else Q_EMIT newRequestRequested(type);
        });
        row->layout()->addWidget(button);
    }
    return row;
}

// Loading is checked before the error and the error before the tabs, so a tab is drawn only from a
// load that finished well. The box is built anew on each call and handed to rebuild(), which puts
// it in the column.
QWidget *HumanResourcesPage::tabContent()
{
    auto *box = vbox(10);
    box->setObjectName(QStringLiteral("hrTabContent"));
    if (m_loading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("hrLoading"));
        // An equal minimum and maximum of 0 turns the bar into a busy indicator without a
        // percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(160);
        box->layout()->addWidget(spinner);
        // Set after adding, because addWidget() of a plain QLayout takes no alignment and
        // setAlignment() finds only widgets already in the layout.
        box->layout()->setAlignment(spinner, Qt::AlignHCenter);
        return box;
    }
    // The message takes the place of the content on whichever tab is open, even when records from
    // an earlier load are still held.
    if (m_error) {
        box->layout()->addWidget(card(raw(*m_error, 14, 400, 0xFFD32F2F, QStringLiteral("hrError")), QStringLiteral("hrErrorCard")));
        return box;
    }
    switch (m_tab) {
    case 0:
        box->layout()->addWidget(personnelContent());
        break;
    case 1:
        for (const HrRequestView &r : shownRequests())
            box->layout()->addWidget(identityCard(r.subject(), QStringLiteral("hrRequestCard")));
        break;
    case 2:
        for (const AttendanceView &r : shownAttendance())
            box->layout()->addWidget(identityCard(r.person(), QStringLiteral("hrAttendanceCard")));
        break;
    // Tab 3, and also any number without a case of its own.
    default:
        for (const PayrollView &r : shownPayroll())
            box->layout()->addWidget(identityCard(r.person(), QStringLiteral("hrPayrollCard")));
        break;
    }
    return box;
}

// Shared by the request, attendance and payroll tabs, which differ only in the card name. The
// first summary line serves as the title, bold and in size 14; the rest are muted and in size 12.
// Line names count from 1, so the title is hrIdentityLine1.
QWidget *HumanResourcesPage::identityCard(const PersonnelIdentityView &person, const QString &name)
{
    auto *lines = vbox(3);
    const QList<hr::LineParts> summary = hr::identitySummary(person);
    for (int i = 0; i < summary.size(); ++i)
        lines->layout()->addWidget(line(summary.at(i), i == 0 ? 14 : 12, i == 0 ? 700 : 400, i == 0 ? Theme::Ink : Theme::Muted,
                                        QStringLiteral("hrIdentityLine%1").arg(i + 1)));
    return card(lines, name);
}

// Reached only after a successful load, so missing team data here means the permission was absent
// when loading, and the notice says so. Otherwise the teams come first, then the members.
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
    // Filtered once and used for both the teams and the cards, so the two sections cannot
    // disagree.
    const QList<TeamMemberView> members = shownMembers();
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
    // Covers both an empty team package and filters that match nobody; the loop below then adds no
    // cards. The search field sits outside this content, so the user can still change the text.
    if (members.isEmpty())
        box->layout()->addWidget(card(text(QStringLiteral("当前筛选范围内没有人员账号"), 14, 400, Theme::Muted),
                                      QStringLiteral("hrNoMembers")));
    for (const TeamMemberView &m : members) box->layout()->addWidget(teamMemberCard(m));
    return box;
}

// Requires m_teamPersonnel to be set; rebuild() ensures it.
QWidget *HumanResourcesPage::scopeBox()
{
    auto *scope = hbox(8);
    auto *scopeText = vbox(2);
    scopeText->layout()->addWidget(text(QStringLiteral("人员查看范围"), 13, 700));
    scopeText->layout()->addWidget(raw(m_teamPersonnel->scopeLabel(), 13, 400, Theme::Muted, QStringLiteral("hrScopeLabel")));
    scope->layout()->addWidget(scopeText);
    static_cast<QHBoxLayout *>(scope->layout())->addStretch(1);
    // Counts the filtered members: if a search leaves 3 of 40, it reads "3 人". The number is
    // marked as data and the unit as interface text, so only the unit goes through Text.
    scope->layout()->addWidget(line({{QString::number(shownMembers().size()), true}, {QStringLiteral(" 人"), false}}, 16, 800,
                                    Theme::BrandBlue, QStringLiteral("hrMemberCount")));
    auto *scopeCard = card(scope, QStringLiteral("hrScopeBox"));
    scopeCard->setBackgroundColour(QColor(0xFFE8F3FF));
    return scopeCard;
}

QWidget *HumanResourcesPage::teamSummaryCard(const ManagedTeamView &team)
{
    auto *content = vbox(6);
    // The flag beside each part says whether it is data. The separator is marked true as well, so
    // that bare punctuation is not treated as a text to translate.
    content->layout()->addWidget(line({{team.teamName(), true}, {QStringLiteral(" · "), true},
                                       {hr::shiftName(team.shiftCode()), false}},
                                      15, 700, Theme::Ink, QStringLiteral("hrTeamTitle")));
    hr::LineParts chinese{{QStringLiteral("中方负责人："), false}};
    // Several names are joined into a single data part, such as "A、B". With none, the placeholder
    // is interface wording and so carries false; the local supervisor below follows the same rule.
    if (team.chineseResponsibleNames().isEmpty()) chinese.append({QStringLiteral("待配置"), false});
    else chinese.append({team.chineseResponsibleNames().join(QStringLiteral("、")), true});
    content->layout()->addWidget(line(chinese, 13, 400, Theme::Muted));
    hr::LineParts local{{QStringLiteral("属地主管："), false}};
    local.append(team.localSupervisorName() ? std::pair{*team.localSupervisorName(), true} : std::pair{QStringLiteral("待配置"), false});
    content->layout()->addWidget(line(local, 13, 400, Theme::Muted));
    auto *metrics = hbox(8);
    const QList<std::pair<qint64, QString>> values{{team.memberCount(), QStringLiteral("班组账号")},
                                                   {team.presentToday(), QStringLiteral("今日到岗")},
                                                   {team.workingNow(), QStringLiteral("当前工作中")}};
    for (const auto &[value, label] : values) {
        auto *metric = vbox(2);
        metric->setObjectName(QStringLiteral("hrTeamMetric"));
        // The attribute has the plain QWidget paint its style sheet background. The rule is tied
        // to the object name, so the two labels inside do not take on the background and rounding.
        metric->setAttribute(Qt::WA_StyledBackground);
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

// Builds one tappable row: avatar, name with origin, two detail lines, today's status and a
// chevron. The origin is worked out once and gives the avatar and the pill the same orange or
// blue.
QWidget *HumanResourcesPage::teamMemberCard(const TeamMemberView &m)
{
    const bool local = hr::isLocal(m.workforceOrigin());
    auto *row = hbox(12);
    row->layout()->addWidget(hrui::avatar(m.displayName(), 44, local, QStringLiteral("hrMemberAvatar")));
    auto *lines = vbox(3);
    auto *nameRow = hbox(8);
    // The full name is passed first so that raw() sets size and weight; the cut below must measure
    // with that font. Wrapping goes off because the name is to stay on one line of at most 300
    // pixels.
    QLabel *name = raw(m.displayName(), 15, 700, Theme::Ink, QStringLiteral("hrMemberName"));
    name->setWordWrap(false);
    // One line, cut with an ellipsis.
    name->setText(name->fontMetrics().elidedText(m.displayName(), Qt::ElideRight, 300));
    // Compares the shown text with the full name, so the tooltip appears only when something was
    // cut off.
    if (name->text() != m.displayName()) name->setToolTip(m.displayName());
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
    // The team name wins over the organization unit, and the unassigned text appears only when
    // both are missing. The shift is left out without a code, while the supervisor part is always
    // there: team A with neither reads "A · 属地主管 待配置".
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
    // Index 1 is the column of text lines, after the avatar at 0. Giving it the spare width pushes
    // the status pill and the chevron to the right edge, so they line up from card to card.
    static_cast<QHBoxLayout *>(row->layout())->setStretch(1, 1);
    const hr::Pill pill = hr::todayPill(m.todayAttendance());
    row->layout()->addWidget(hrui::pill(pill.label, pill.colour, QStringLiteral("hrMemberStatus")));
    auto *chevron = new QLabel;
    chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 20, QColor(Theme::Muted)));
    row->layout()->addWidget(chevron);
    OpsCard *c = card(row, QStringLiteral("hrMemberCard"));
    c->setTappable(true);
    // The member is captured by value, since the list it came from is local to personnelContent()
    // and gone before a tap. Unlike openAttendance(), nothing is loaded again after the detail
    // page closes.
    connect(c, &OpsCard::tapped, this, [this, m] {
        if (Navigator *navigator = Navigator::of(this)) startDetached(navigator->push(new detail::TeamMemberDetailPage(m)));
    });
    return c;
}

} // namespace tavik
