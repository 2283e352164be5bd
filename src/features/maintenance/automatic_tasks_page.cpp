/*
 * Shows the automation rules as a scrolling list of cards and sends the run and on/off actions
 * chosen on them. State flows one way: load() and the two actions change the rule list, the busy
 * set and the queued actions, then rebuild() schedules rebuildNow(), which draws the whole content
 * again from those members. Widgets hold no state of their own that must survive. The network work
 * runs in detached coroutines, so each of them checks after a wait that the page still exists
 * before it touches a member.
 */
#include "features/maintenance/automatic_tasks_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/maintenance/maintenance_page_kit.h"
#include "features/maintenance/new_automatic_task_page.h"
#include "widgets/elide_filter.h"
#include "widgets/focus_carry.h"
#include "widgets/page_kit.h"
#include "widgets/queued_action_notice.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/area_chip_row.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/switch_button.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace maintenance {

// Converts to the machine's local zone before formatting, so a time held in UTC is shown as
// wall-clock time, to the minute.
QString ruleTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A type outside the three known ones falls through to the custom label, so a new server value
// still gets a readable pill.
QString taskTypeCardLabel(const QString &taskType)
{
    if (taskType == QLatin1String("INSPECTION")) return QStringLiteral("巡检");
    if (taskType == QLatin1String("MAINTENANCE")) return QStringLiteral("保养");
    if (taskType == QLatin1String("LUBRICATION")) return QStringLiteral("润滑");
    return QStringLiteral("自定义");
}

} // namespace maintenance

namespace {

const QString kRules = QStringLiteral("/api/v1/maintenance-automation");
const QString &kOffline = mtkit::OfflineText;

QWidget *infoLine(KitIcons::Shape icon, QWidget *text)
{
    return mtkit::iconRow(icon, 17, 6, text);
}

} // namespace

// The scroll area must exist before rebuildNow(), and the first build is done directly, so the
// page has content before load() first suspends. The add button depends on the permission at
// construction time, while ruleCard() asks for it again on every rebuild.
AutomaticTasksPage::AutomaticTasksPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    pagekit::pageBackground(this, QStringLiteral("automaticTasksPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QList<QWidget *> actions;
    if (m_session && m_session->canManageAutomation()) {
        auto *add = new QToolButton;
        add->setObjectName(QStringLiteral("addRuleButton"));
        add->setAutoRaise(true);
        add->setText(QStringLiteral("+"));
        Theme::setTextSize(add, 22, 600);
        TranslatedProperty::bind(add, "toolTip", QStringLiteral("新建自动任务"));
        connect(add, &QToolButton::clicked, this, [this] { startDetached(openCreate()); });
        actions.append(add);
    }
    // The desktop's stand-in for pulling the list down.
    QToolButton *refresh = pagekit::refreshButton(QStringLiteral("rulesRefreshButton"));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    actions.append(refresh);
    layout->addWidget(new OpsAppBar(QStringLiteral("自动任务"), QStringLiteral("按周期自动生成巡检、保养和润滑工单"), actions));
    m_scroll = pagekit::scrollArea(QStringLiteral("rulesScroll"));
    layout->addWidget(m_scroll, 1);
    rebuildNow();
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { reload(); });
    startDetached(load());
}

void AutomaticTasksPage::reload()
{
    startDetached(load());
}

// Filters the rules already loaded and reads nothing from the server. An empty siteId shows every
// area again.
void AutomaticTasksPage::setAreaFilter(std::optional<qint64> siteId)
{
    m_area = siteId;
    rebuild();
}

// Gives an empty string when the id is not in the loaded list, so callers can pass the result on
// without a check.
QString AutomaticTasksPage::ruleName(qint64 ruleId) const
{
    for (const MaintenanceAutomationRuleSummary &r : m_rules)
        if (r.id == ruleId) return r.ruleName;
    return {};
}

// Keeps the order of m_rules. With m_area at 3 only rules whose siteId equals 3 stay; with no area
// set the comparison is skipped and all pass.
QList<MaintenanceAutomationRuleSummary> AutomaticTasksPage::visibleRules() const
{
    QList<MaintenanceAutomationRuleSummary> out;
    for (const MaintenanceAutomationRuleSummary &r : m_rules)
        if (!m_area || r.siteId == m_area) out.append(r);
    return out;
}

// Reads the rules, then the sync queue, and takes over each result only while the page lives and
// its ticket holds. Failures of either read are handled inside, so a caller awaiting this gets no
// exception from them. A failed rule read leaves the earlier rules in m_rules and sets m_error.
QCoro::Task<> AutomaticTasksPage::load()
{
    PageGuard self(this);
    LatestLoadGuard::Ticket ticket = m_loads.begin();
    QPointer<ApiClient> api = m_api;
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // Thrown inside the try so that a missing client ends up in m_error like any failed read.
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        const Json list = co_await api->getJson(kRules);
        if (!self || !ticket) co_return;
        if (!list.is_array())
            throw JsonParseError(JsonParseError::Kind::Type, QString(), QStringLiteral("规则列表格式不正确"));
        // Parsed into a local list first: if one entry throws halfway, m_rules still holds the
        // complete earlier list.
        QList<MaintenanceAutomationRuleSummary> rules;
        for (const Json &r : list) rules.append(MaintenanceAutomationRuleSummary::fromJson(r));
        m_rules = std::move(rules);
    } catch (...) {
        if (self && ticket) m_error = failureText(std::current_exception());
    }
    if (!self || !ticket) co_return;
    // Runs even when the rule read failed, because cards kept from an earlier load still depend on
    // the queued actions.
    if (api) {
        try {
            const QList<SyncQueueEntry> rows = co_await api->queueEntries();
            if (!self || !ticket) co_return;
            // Cleared only once the queue has been read. Rows added by an offline action since the
            // last load are then replaced by what the queue really holds.
            m_queuedRows.clear();
            m_queuedActions = queuedRecordActions(rows, kRules);
            m_queuedRows.follow(rows, kRules);
        } catch (...) {
            // The queue could not be read: the actions last known stay shown.
        }
    }
    // A load whose ticket no longer holds has returned before this point, so it cannot end the
    // loading state while a newer one is still waiting.
    m_loading = false;
    rebuild();
}

// Posts a run of one rule and reloads on success. The rule stays in m_busy until that reload has
// finished, which keeps its buttons disabled and turns away a second call for the same id. Other
// rules can be run meanwhile, since the set is kept per rule.
QCoro::Task<> AutomaticTasksPage::runNow(qint64 ruleId)
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    // A run or switch already queued for the rule stands until it is sent or discarded.
    if (!api || m_busy.contains(ruleId) || m_queuedActions.contains(ruleId)) co_return;
    m_busy.insert(ruleId);
    rebuild();
    try {
        const QString path = kRules + QStringLiteral("/%1/run-now").arg(ruleId);
        // The rule's name goes along with the otherwise empty body, taken before the wait while
        // the rule is still in the list.
        const Json named = namedForQueue(Json(), ruleName(ruleId));
        const Json answer = co_await api->postJson(path, named);
        if (!self) co_return;
        const MaintenanceOrderSummary order = MaintenanceOrderSummary::fromJson(answer);
        SnackBar::showMessage(this, TemplateText::fill(QStringLiteral("已生成工单 %1"), order.orderNo));
        co_await load();
    } catch (const OfflineQueuedException &queued) {
        // The queued action is recorded here at once, without reading the queue again, so the
        // rebuild below already disables the card and shows its notice. This handler has to stand
        // before the general one, which would otherwise report the queued request as a failure.
        if (self) {
            SnackBar::showMessage(this, TemplateText::fill(QStringLiteral("%1，联网后将生成工单"), TemplateText::ui(kOffline)));
            m_queuedActions[ruleId].append(QStringLiteral("run-now"));
            m_queuedRows.add(queued.rowId());
        }
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    // The page may have gone during the post or the reload, and both paths out of the try arrive
    // here.
    if (!self) co_return;
    m_busy.remove(ruleId);
    rebuild();
}

// Works like runNow(), but the switch has already moved when this starts. After a failure
// rule.active is unchanged, so the rebuild at the end draws the switch back in its old position.
QCoro::Task<> AutomaticTasksPage::setActive(qint64 ruleId, bool active)
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    // A run or switch already queued for the rule stands until it is sent or discarded.
    if (!api || m_busy.contains(ruleId) || m_queuedActions.contains(ruleId)) co_return;
    m_busy.insert(ruleId);
    rebuild();
    try {
        const QString path = kRules + QStringLiteral("/%1/active").arg(ruleId);
        Json body = Json::object();
        body["active"] = active;
        const Json named = namedForQueue(body, ruleName(ruleId), active ? QStringLiteral("启用") : QStringLiteral("停用"));
        co_await api->postJson(path, named);
        if (!self) co_return;
        co_await load();
    } catch (const OfflineQueuedException &queued) {
        if (self) {
            // No reload follows an offline action, so the local rule is changed by hand; otherwise
            // the rebuild would flip the switch back although the change is queued.
            for (MaintenanceAutomationRuleSummary &r : m_rules)
                if (r.id == ruleId) r = r.withActive(active);
            SnackBar::showMessage(this, kOffline);
            m_queuedActions[ruleId].append(QStringLiteral("active"));
            m_queuedRows.add(queued.rowId());
        }
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    m_busy.remove(ruleId);
    rebuild();
}

// Opens the form with the current area filter and waits until it is closed. Only a result that
// converts to true reloads the list; an empty QVariant converts to false.
QCoro::Task<> AutomaticTasksPage::openCreate()
{
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    auto *form = new NewAutomaticTaskPage(m_api, m_session, m_area);
    const QVariant saved = co_await navigator->push(form);
    if (self && saved.toBool()) co_await load();
}

// Builds one card from the rule and the current busy and queued state. The card is never updated
// in place: a change shows when the next rebuild makes a new one.
QWidget *AutomaticTasksPage::ruleCard(const MaintenanceAutomationRuleSummary &rule)
{
    const bool manage = m_session && m_session->canManageAutomation();
    const bool busy = m_busy.contains(rule.id);
    const bool queued = m_queuedActions.contains(rule.id);
    auto *content = pagekit::vbox(8);
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());
    auto *head = new QHBoxLayout;
    auto *type = new StatusPill(maintenance::taskTypeCardLabel(rule.taskType), QColor(0x5C, 0x6B, 0xC0));
    type->setObjectName(QStringLiteral("ruleTypePill"));
    head->addWidget(type);
    head->addStretch(1);
    auto *toggle = new SwitchButton;
    toggle->setObjectName(QStringLiteral("ruleActiveSwitch"));
    toggle->setCheckable(true);
    // Set before the signal is connected; the other way round, drawing an active rule would emit
    // toggled and post a request on each rebuild.
    toggle->setChecked(rule.active);
    toggle->setEnabled(manage && !busy && !queued);
    // The handlers capture the id by value, because the rule reference points into a list that is
    // gone once the rebuild ends.
    const qint64 id = rule.id;
    connect(toggle, &SwitchButton::toggled, this, [this, id](bool on) { startDetached(setActive(id, on)); });
    head->addWidget(toggle);
    layout->addLayout(head);
    // With a site the title reads as site, dot, rule name, for example "A · B"; without one it is
    // the rule name alone.
    RawText *title = pagekit::raw(rule.siteName ? *rule.siteName + QStringLiteral(" · ") + rule.ruleName : rule.ruleName, 17,
                                 800, Theme::Ink, QStringLiteral("ruleTitle"));
    title->setWordWrap(true);
    layout->addWidget(title);
    RawText *description = pagekit::raw(rule.description, 13, 400, Theme::Muted, QStringLiteral("ruleDescription"));
    ElideFilter::install(description, 2);
    layout->addWidget(description);
    // The two branches make different widget types, so one is cast to QWidget to give the
    // conditional a common type.
    layout->addWidget(infoLine(
        KitIcons::Shape::Storage,
        rule.equipmentName
            ? static_cast<QWidget *>(pagekit::raw(*rule.equipmentName + QStringLiteral(" · ") + rule.equipmentCode.value_or(QString()),
                                                 13, 400, Theme::Ink, QStringLiteral("ruleEquipment")))
            : pagekit::text(QStringLiteral("非固定设备任务"), 13, 400, Theme::Ink, QStringLiteral("ruleEquipment"))));
    // The flag in each pair is true for data and false for interface wording. An interval of 7
    // gives "每 7 天执行 · 下次 " followed by the local time.
    layout->addWidget(infoLine(KitIcons::Shape::Sync,
                               pagekit::mixedLine({{QStringLiteral("每 "), false},
                                                  {QString::number(rule.intervalDays), true},
                                                  {QStringLiteral(" 天执行 · 下次 "), false},
                                                  {maintenance::ruleTime(rule.nextRunAt), true}},
                                                 13, 400, Theme::Ink, QStringLiteral("ruleSchedule"))));
    // Any mode other than TASK_HALL is shown as assigned to a person, with a general word for the
    // worker when no name is present.
    QWidget *who = nullptr;
    if (rule.assignmentMode == QLatin1String("TASK_HALL"))
        who = pagekit::mixedLine({{QStringLiteral("发布到任务大厅"), false}}, 13, 400, Theme::Ink, QStringLiteral("ruleAssignee"));
    else
        who = pagekit::mixedLine({{QStringLiteral("指定给 "), false},
                                 rule.assigneeName ? std::pair<QString, bool>{*rule.assigneeName, true}
                                                   : std::pair<QString, bool>{QStringLiteral("维修工"), false}},
                                13, 400, Theme::Ink, QStringLiteral("ruleAssignee"));
    layout->addWidget(infoLine(KitIcons::Shape::Policy, who));
    if (queued)
        layout->addWidget(QueuedActionNotice::create(m_api, QStringLiteral("操作已保存，等待同步"), m_queuedRows.failure(rule.id),
                                                     QStringLiteral("ruleQueuedAction")));
    if (manage) {
        layout->addWidget(mtkit::divider());
        QPushButton *run = pagekit::button(busy ? QStringLiteral("处理中") : QStringLiteral("立即生成一次工单"),
                                          ButtonVariant::Outlined, QStringLiteral("runNowButton"));
        run->setIcon(KitIcons::icon(KitIcons::Shape::PlayCircle, 18, QColor(Theme::BrandBlue)));
        run->setEnabled(!busy && !queued);
        connect(run, &QPushButton::clicked, this, [this, id] { startDetached(runNow(id)); });
        layout->addWidget(run);
    }
    auto *card = new OpsCard(content);
    card->setObjectName(QStringLiteral("ruleCard"));
    // All cards share one object name, so the id property is what tells them apart.
    card->setProperty("ruleId", rule.id);
    return card;
}

// Deferred because many callers run inside a signal of a switch, button or chip in the current
// content, and rebuildNow() destroys that content. m_rebuildPending lets several changes in a row
// end in a single rebuild.
void AutomaticTasksPage::rebuild()
{
    mtkit::queueOnce(this, m_rebuildPending, [this] { rebuildNow(); });
}

// Builds the new content completely before swapping it in. Scroll position and focus belong to the
// old content, so both are taken before setWidget() and put back after it.
void AutomaticTasksPage::rebuildNow()
{
    const int scroll = m_scroll->widget() ? m_scroll->verticalScrollBar()->value() : 0;
    auto *content = pagekit::vbox(12, QMargins(13, 12, 13, 40));
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());

    auto *info = new QFrame;
    info->setObjectName(QStringLiteral("automationInfo"));
    info->setStyleSheet(QStringLiteral("QFrame#automationInfo { background: #E8F3FF; border-radius: 12px; }"));
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 10, 12, 10);
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::pixmap(KitIcons::Shape::MagicWand, 22, QColor(Theme::BrandBlue)));
    infoRow->addWidget(icon, 0, Qt::AlignTop);
    Text *infoText = pagekit::text(
        QStringLiteral("像手机自动化一样配置设备、动作、周期和负责人。到期后系统自动生成维修工单；断网创建的规则会在联网后同步。"),
        13, 400);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    layout->addWidget(info);

    // With one area or none there is nothing to choose, so the chip row is left out.
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>();
    if (areas.size() > 1) {
        auto *chips = new AreaChipRow(areas);
        chips->setObjectName(QStringLiteral("ruleAreaFilter"));
        // Selected before connecting, so showing the current filter does not count as a new choice
        // and start another rebuild.
        chips->setSelectedSiteId(m_area);
        connect(chips, &AreaChipRow::selectionChanged, this, [this](std::optional<qint64> site) { setAreaFilter(site); });
        layout->addWidget(pagekit::chipStrip(chips));
    }
    // The filtered list feeds the header count, the empty state and the cards, so the three agree.
    // Cards are added only when addListState() returns true.
    const QList<MaintenanceAutomationRuleSummary> visible = visibleRules();
    auto *header = new OpsSectionHeader(QStringLiteral("已配置规则"), visible.size(), QStringLiteral(" 条"));
    header->setObjectName(QStringLiteral("rulesHeader"));
    layout->addWidget(header);
    if (mtkit::addListState(layout, QStringLiteral("rules"), m_loading, m_error, visible.isEmpty(),
                            QStringLiteral("还没有自动任务规则"), this, [this] { reload(); }))
        for (const MaintenanceAutomationRuleSummary &r : visible) layout->addWidget(ruleCard(r));
    layout->addStretch(1);
    // An area chip chosen from the keys keeps the focus in the new content.
    const FocusCarry focus(m_scroll->widget());
    // QScrollArea deletes its previous widget here, so pointers into the old content are invalid
    // from now on.
    m_scroll->setWidget(content);
    focus.restore(content);
    m_scroll->verticalScrollBar()->setValue(scroll);
    // Emitted last, when the new content is in place and listeners can inspect it.
    Q_EMIT stateChanged();
}

} // namespace tavik
