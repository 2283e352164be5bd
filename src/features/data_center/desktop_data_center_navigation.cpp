/*
 * Builds the pane once and afterwards just rewrites its values. The constructor calls header() and
 * filters(), which create widgets held in the members, then connects changed() of the controller
 * and of the client to rebuild(), which reads both and refreshes what is shown. User input runs
 * the other way: a segment, drop-down, refresh button or date dialog calls a controller method,
 * and the pane catches up at the next changed(). rebuild() writes through the member pointers
 * without checks, so header() and filters() have to run before it.
 */
#include "features/data_center/desktop_data_center_navigation.h"

#include "core/async/async.h"
#include "features/data_center/collection_form_section.h"
#include "features/data_center/data_center_messages.h"
#include "features/data_center/target_plan_section.h"
#include "l10n/ui/combo_items.h"
#include "widgets/sync_status_bar.h"
#include "widgets/prompt_dialog.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "widgets/app_icons.h"
#include "widgets/segmented_button.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace tavik {

namespace {

// Keys of the two mode segments. The selection handler compares against them and rebuild() selects
// by them, so both sides must use the same strings.
const QString kVisualization = QStringLiteral("visualization");
const QString kExcel = QStringLiteral("excel");

QLabel *stepLabel(const QString &text)
{
    auto *l = new Text(text);
    l->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 700; color: #42504B;"));
    return l;
}

// Fills a drop-down; the value shows as selected only when an option carries it, and a
// drop-down without options is disabled. Labels of data (site and scope names) stay as given.
void fill(QComboBox *box, const QList<QPair<QVariant, QString>> &options, const QVariant &current, bool data)
{
    // clear() and setCurrentIndex() would otherwise announce index changes while the list is half
    // built. The box's signals stay off until fill() returns.
    const QSignalBlocker block(box);
    box->clear();
    for (const auto &[value, label] : options) {
        if (data) ComboItems::addRaw(box, label, value);
        else box->addItem(label, value);
    }
    // Both ways of having no match end at -1, which leaves the box blank: an invalid value goes
    // there directly, and findData() returns -1 for a value that no option carries. With options 3
    // and 7, a current value of 7 selects index 1 and a value of 5 selects nothing.
    box->setCurrentIndex(current.isValid() ? box->findData(current) : -1);
    box->setEnabled(!options.isEmpty());
}

} // namespace

DesktopDataCenterNavigation::DesktopDataCenterNavigation(ApiClient *api, SessionController *session,
                                                         DataCenterController *controller, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_controller(controller)
{
    setObjectName(QStringLiteral("desktopDataCenterNavigation"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("dataCenterNavigationProgress"));
    // An empty range of 0 to 0 makes the bar a busy indicator without a percentage; rebuild()
    // shows it while the controller is loading.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    outer->addWidget(m_progress);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 28);
    column->setSpacing(14);
    column->addWidget(header());

    m_mode = new SegmentedButton;
    m_mode->setObjectName(QStringLiteral("dataCenterModeSwitch"));
    m_mode->addSegment(kVisualization, QStringLiteral("可视化模式"));
    m_mode->addSegment(kExcel, QStringLiteral("Excel 模式"));
    connect(m_mode, &SegmentedButton::selectionChanged, this, [this](const QString &value) {
        // m_controller is a QPointer and turns null when the controller is destroyed, so the pane
        // may outlive it. The other handlers test it for the same reason.
        if (m_controller)
            m_controller->setMode(value == kExcel ? DataCenterDisplayMode::excel : DataCenterDisplayMode::visualization);
    });
    column->addWidget(m_mode);
    column->addWidget(filters());
    column->addWidget(new detail::CollectionFormSection(api, session, controller));
    column->addWidget(new TargetPlanSection(controller));

    auto *hint = new QWidget;
    hint->setObjectName(QStringLiteral("dataCenterPermissionHint"));
    hint->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and rounding to this box; a rule without it would also
    // reach the child labels.
    hint->setStyleSheet(QStringLiteral("#dataCenterPermissionHint { background: #EEF5FF; border-radius: 12px; }"));
    auto *hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(12, 10, 12, 10);
    auto *shield = new QLabel;
    shield->setPixmap(detail::dataCenterIcon(detail::DataCenterIcon::info, 18, QColor(0x24, 0x79, 0xF2)));
    hintRow->addWidget(shield, 0, Qt::AlignTop);
    auto *hintText = new Text(QStringLiteral("只显示当前账号获授权的数据域、厂区和车间。离线时读取本机最近数据，编辑会排队并在联网后按顺序同步。"));
    hintText->setWordWrap(true);
    hintText->setStyleSheet(QStringLiteral("font-size: 11px; color: #42504B;"));
    hintRow->addWidget(hintText, 1);
    column->addWidget(hint);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Both sources lead to the same full rebuild: the controller for selection and loading, the
    // client for the badge. The direct call below fills the pane for the first time, before either
    // has signalled.
    if (controller) connect(controller, &DataCenterController::changed, this, &DesktopDataCenterNavigation::rebuild);
    if (api) connect(api, &ApiClient::changed, this, &DesktopDataCenterNavigation::rebuild);
    rebuild();
}

// Checks in order of urgency, and the first match wins. Offline with 3 pending and 1 failed gives
// the count label and false; offline with 3 pending and none failed gives the offline text and
// true, without the count; online with 3 pending gives the count label and false. The flag
// therefore tells that the offline text is shown, not that the client is offline.
QPair<QString, bool> DesktopDataCenterNavigation::syncBadge(bool offline, qint64 pending, qint64 failed)
{
    // A failed write is named first, in the sync bar's words.
    if (failed > 0) return {SyncStatusBar::countLabelFor(pending, failed), false};
    if (offline) return {QStringLiteral("离线可用"), true};
    if (pending < 1) return {QStringLiteral("数据已同步"), false};
    return {SyncStatusBar::countLabelFor(pending, 0), false};
}

QWidget *DesktopDataCenterNavigation::header()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new Text(QStringLiteral("数据中心"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 900; color: #13263A;"));
    title->setWordWrap(true);
    auto *subtitle = new Text(QStringLiteral("一车间一张智能总表 · 多张现场收集表"));
    subtitle->setObjectName(QStringLiteral("dataCenterNavigationSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("font-size: 11px; color: #65798D;"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // Created empty; text and colours come from rebuild(), which runs at the end of the
    // constructor.
    m_badge = new Text;
    m_badge->setObjectName(QStringLiteral("dataCenterSyncBadge"));
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("dataCenterNavigationRefresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(AppIcons::icon(AppIcons::Shape::Sync, 20, QColor(0x13, 0x26, 0x3A)));
    Tooltip::set(m_refresh, QStringLiteral("刷新当前数据"));
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        // The controller keeps its own failures in its state.
        if (m_controller) startDetached(m_controller->refresh());
    });
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);
    return box;
}

QWidget *DesktopDataCenterNavigation::filters()
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("dataCenterScopeCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#dataCenterScopeCard { background: white; border: 1px solid #D9E5EE; border-radius: 14px; }"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(6);
    auto *title = new Text(QStringLiteral("统计范围"));
    title->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 800; color: #13263A;"));
    v->addWidget(title);
    // Adds a step label and an empty box to the card in call order, so the calls below fix the
    // order on screen. The options come later, from rebuild().
    const auto dropdown = [v](const char *name, const QString &step) {
        v->addWidget(stepLabel(step));
        auto *box = new QComboBox;
        box->setObjectName(QString::fromLatin1(name));
        // Sizes the box by a minimum content length instead of its longest entry, so a long site
        // or scope name does not widen the pane.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        v->addWidget(box);
        return box;
    };
    m_domain = dropdown("dataCenterDomain", QStringLiteral("第一步：选择数据域"));
    // activated() fires for a user's choice, not for setCurrentIndex(), so refilling the boxes in
    // rebuild() cannot call back into the controller. It also fires when the current entry is
    // picked again.
    connect(m_domain, &QComboBox::activated, this, [this](int i) {
        const QVariant code = m_domain->itemData(i);
        // itemData() carries the domain's code, while the box shows its label. An entry without
        // data is ignored.
        if (m_controller && code.isValid()) startDetached(m_controller->setDomain(code.toString()));
    });
    m_site = dropdown("dataCenterSite", QStringLiteral("第二步：选择厂区"));
    connect(m_site, &QComboBox::activated, this, [this](int i) {
        const QVariant id = m_site->itemData(i);
        if (m_controller && id.isValid()) startDetached(m_controller->setSite(id.toLongLong()));
    });
    m_scope = dropdown("dataCenterScope", QStringLiteral("第三步：选择车间 / 生产区域"));
    connect(m_scope, &QComboBox::activated, this, [this](int i) {
        const QVariant id = m_scope->itemData(i);
        if (m_controller && id.isValid()) startDetached(m_controller->setScope(id.toLongLong()));
    });
    m_date = new QPushButton;
    m_date->setObjectName(QStringLiteral("dataCenterDate"));
    m_date->setFixedHeight(45);
    m_date->setIcon(AppIcons::icon(AppIcons::Shape::ScheduleSend, 18, QColor(0x24, 0x79, 0xF2)));
    m_date->setStyleSheet(QStringLiteral("QPushButton { font-weight: 800; }"));
    connect(m_date, &QPushButton::clicked, this, [this] { startDetached(pickDate()); });
    v->addSpacing(6);
    v->addWidget(m_date);
    auto *hint = new Text(QStringLiteral("选择日期后自动展开：年 → 月 → 周 → 日 → 白班/夜班"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("font-size: 11px; color: #65798D;"));
    v->addWidget(hint);
    m_error = new RawText;
    m_error->setObjectName(QStringLiteral("dataCenterError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("font-size: 11px; color: #DE4B55;"));
    v->addWidget(m_error);
    return card;
}

// Runs as a coroutine: it shows the dialog, suspends until it is answered and then passes the
// chosen day to the controller. Pane, controller and dialog may each be gone by the time it
// resumes, so what is needed afterwards is held in self and picked.
QCoro::Task<> DesktopDataCenterNavigation::pickDate()
{
    if (!m_controller) co_return;
    // Taken before the first suspension, while this is still valid; after it, members are reached
    // through self.
    QPointer<DesktopDataCenterNavigation> self(this);
    auto *dialog = new PromptDialog(QStringLiteral("选择日期"));
    dialog->setObjectName(QStringLiteral("dataCenterDateDialog"));
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("dataCenterDateCalendar"));
    // The range is set before the selection, so the controller's date is applied against the
    // limits the user will see.
    calendar->setDateRange(firstPickableDate(), lastPickableDate(QDateTime::currentDateTime()));
    calendar->setSelectedDate(m_controller->date.date());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    dialog->contentLayout()->addWidget(calendar);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("dataCenterDateCancel"), 0);
    dialog->addButton(QStringLiteral("确定"), ButtonVariant::Filled, QStringLiteral("dataCenterDateOk"), 1);
    // The choice is kept as it is made: the dialog may be gone when the answer arrives.
    auto picked = std::make_shared<QDate>(calendar->selectedDate());
    connect(calendar, &QCalendarWidget::selectionChanged, dialog, [calendar, picked] { *picked = calendar->selectedDate(); });
    const int answer = co_await PromptDialog::present(this, dialog);
    // The order matters: self is tested before self->m_controller is read. Only the confirm
    // button's answer of 1 goes on; the cancel button's 0 or any other value leaves the date as it
    // was.
    if (!self || answer != 1 || !picked->isValid() || !self->m_controller) co_return;
    // The picker yields a bare day, so the start of that day is passed on as the date and time.
    // Nothing in the pane is used after this await.
    co_await self->m_controller->setDate(picked->startOfDay());
}

void DesktopDataCenterNavigation::rebuild()
{
    // Without a controller the pane keeps what it last showed.
    if (!m_controller) return;
    const DataCenterController &c = *m_controller;
    m_progress->setVisible(c.loading);
    m_refresh->setEnabled(!c.loading);
    const detail::DataCenterSyncState sync = detail::DataCenterSyncState::of(m_api);
    // Here offline means that the badge shows the offline text; it is false when a write has
    // failed, even if sync.offline is true.
    const auto [badge, offline] = syncBadge(sync.offline, sync.pending, sync.failed);
    m_badge->setText(badge);
    // Red for failed writes, then amber for offline, then blue. Writes that are merely queued
    // while online stay blue, like the synced state.
    const QString badgeSheet = sync.failed > 0 ? QStringLiteral("font-size: 11px; font-weight: 700; color: #D32F2F; background: #FFE8E8; border-radius: 10px; padding: 3px 9px;")
                           : offline ? QStringLiteral("font-size: 11px; font-weight: 700; color: #E99A2E; background: #FFF4DF; border-radius: 10px; padding: 3px 9px;")
                                   : QStringLiteral("font-size: 11px; font-weight: 700; color: #2479F2; background: #E8F3FF; border-radius: 10px; padding: 3px 9px;");
    // Each change of the client comes here; a style sheet set again restyles the badge.
    if (m_badge->styleSheet() != badgeSheet) m_badge->setStyleSheet(badgeSheet);
    m_mode->setSelected(c.mode == DataCenterDisplayMode::excel ? kExcel : kVisualization);

    QList<QPair<QVariant, QString>> domains;
    for (const auto &[code, label] : c.availableDomains()) domains.append({code, label});
    // Domain labels are interface text and go in through addItem(); the site and scope names below
    // are data, hence true there.
    fill(m_domain, domains, c.domain, false);
    QList<QPair<QVariant, QString>> sites;
    for (const SessionDataArea &area : c.sites()) sites.append({area.siteId, area.siteName});
    // The list comes from the controller's sites. If the selected site is not among them, the box
    // stays blank instead of falling back to the first one.
    fill(m_site, sites, c.siteId, true);
    QList<QPair<QVariant, QString>> scopes;
    for (const DataCenterScope &scope : c.scopes) scopes.append({scope.id(), scope.name()});
    fill(m_scope, scopes, c.selectedScopeId ? QVariant(*c.selectedScopeId) : QVariant(), true);
    m_date->setText(c.dateText());
    // The label takes no room while there is no error, and its text is emptied as well, so an old
    // message does not linger.
    m_error->setVisible(c.error.has_value());
    m_error->setText(c.error.value_or(QString()));
}

} // namespace tavik
