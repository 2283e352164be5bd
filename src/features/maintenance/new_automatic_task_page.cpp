/*
 * Shows a form for a recurring maintenance task and posts one rule for each chosen piece of
 * equipment, or a single rule without equipment. Choices live in members: a setter changes the
 * member and calls `refresh`, which writes all members back to the widgets. The name and the
 * content are the exception, being read straight from their fields by `validate` and `ruleBody`.
 * The form opens once `loadOptions` has brought the equipment and workers. `submit` then
 * validates, posts the rules one after another and closes the page when none failed. Coroutines
 * check their page guard after each await, because the page may be gone by then.
 */
#include "features/maintenance/new_automatic_task_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/time/iso_time.h"
#include "features/maintenance/automatic_tasks_page.h"
#include "features/maintenance/maintenance_page_kit.h"
#include "l10n/list_text.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_section_header.h"
#include "widgets/page_kit.h"
#include "widgets/pickers/equipment_picker.h"
#include "widgets/prompt_dialog.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

namespace tavik {

namespace maintenance {

// Writes microseconds since the epoch as UTC text, with three fraction digits or, when finer than
// a millisecond, six. 1'500'000 gives "1970-01-01T00:00:01.500Z" and 1'500'001 ends in ".500001Z".
QString utcIsoText(qint64 micros)
{
    // Rounds down for times before 1970 too, where plain division would round towards zero and
    // leave a negative fraction. For -1 the second is -1 and the fraction 999'999, which gives
    // "1969-12-31T23:59:59.999999Z".
    const qint64 seconds = micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
    const qint64 fraction = micros - seconds * 1'000'000;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    const QString base = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (fraction % 1000 != 0) return base + QStringLiteral(".%1Z").arg(fraction, 6, 10, QLatin1Char('0'));
    return base + QStringLiteral(".%1Z").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
}

} // namespace maintenance

namespace {

const QString kRules = QStringLiteral("/api/v1/maintenance-automation");

// The code is what the rule sends and the label is what the user reads. `refresh` finds the combo
// entry by its code, so a type missing here would show as no selection.
const QList<QPair<QString, QString>> kTaskTypes{{QStringLiteral("INSPECTION"), QStringLiteral("设备巡检")},
                                                {QStringLiteral("MAINTENANCE"), QStringLiteral("设备保养")},
                                                {QStringLiteral("LUBRICATION"), QStringLiteral("润滑/加油")},
                                                {QStringLiteral("CUSTOM"), QStringLiteral("自定义任务")}};
// Days between runs, with their wording. `setIntervalDays` takes other numbers as well: 10 would
// be sent in the rule while the combo shows nothing.
const QList<QPair<int, QString>> kIntervals{{1, QStringLiteral("每天")},
                                            {7, QStringLiteral("每周")},
                                            {15, QStringLiteral("每 15 天")},
                                            {30, QStringLiteral("每月（30 天）")},
                                            {90, QStringLiteral("每季度（90 天）")},
                                            {180, QStringLiteral("每半年（180 天）")}};

// Callers add a field's error line to the returned box's layout, so that it sits right under the
// field.
QWidget *labelled(const QString &label, QWidget *field)
{
    auto *box = pagekit::vbox(4);
    box->layout()->addWidget(pagekit::text(label, 13, 600));
    box->layout()->addWidget(field);
    return box;
}

QPushButton *tile(const QString &name)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setMinimumHeight(56);
    // The selector uses the object name, so the style stays on this button and does not reach
    // other widgets.
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { text-align: left; background: white; border: 1px solid %2; "
                                         "border-radius: 12px; padding: 8px 12px; }")
                              .arg(name, pagekit::hex(Theme::Divider)));
    return button;
}

} // namespace

// The area is the one passed in, else the first of the session's data areas, else none.
NewAutomaticTaskPage::NewAutomaticTaskPage(ApiClient *api, SessionController *session, std::optional<qint64> initialSiteId,
                                           QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    pagekit::pageBackground(this, QStringLiteral("newAutomaticTaskPage"));
    // The API client's clock is preferred; without a client the system time is scaled from
    // milliseconds to microseconds.
    const qint64 now = api ? api->options().clock->nowMicros() : QDateTime::currentMSecsSinceEpoch() * 1000;
    m_firstRunMicros = now + FirstRunDelayMicros;
    m_area = initialSiteId;
    if (!m_area && m_session && !m_session->dataAreas().isEmpty()) m_area = m_session->dataAreas().first().siteId;
    // The order matters: `refresh` and `loadOptions` use widgets that `buildForm` creates, and
    // `loadOptions` starts running at once.
    buildForm();
    refresh();
    startDetached(loadOptions());
}

QList<UserSummary> NewAutomaticTaskPage::workerChoices() const
{
    return mtkit::workersOfArea(m_workerOptions, m_area);
}

// Equipment and worker were chosen for the old area, so both are dropped. Picking the same area
// again in the combo clears them too, because `activated` is also sent for an unchanged choice.
void NewAutomaticTaskPage::chooseArea(qint64 siteId)
{
    m_area = siteId;
    m_chosen.clear();
    m_assigneeId.reset();
    refresh();
}

void NewAutomaticTaskPage::chooseEquipment(const QList<qint64> &ids)
{
    m_chosen = ids;
    refresh();
}

void NewAutomaticTaskPage::chooseAssignmentMode(const QString &mode)
{
    m_assignmentMode = mode;
    // The hall has no fixed worker. Going back to DIRECT therefore starts without one, and
    // `validate` asks for a new choice.
    if (mode == QLatin1String("TASK_HALL")) m_assigneeId.reset();
    refresh();
}

void NewAutomaticTaskPage::chooseWorker(qint64 id)
{
    m_assigneeId = id;
    refresh();
}

void NewAutomaticTaskPage::setTaskType(const QString &type)
{
    m_taskType = type;
    refresh();
}

void NewAutomaticTaskPage::setIntervalDays(int days)
{
    m_intervalDays = days;
    refresh();
}

void NewAutomaticTaskPage::setPriority(const QString &priority)
{
    m_priority = priority;
    refresh();
}

void NewAutomaticTaskPage::setFirstRun(const QDateTime &localTime)
{
    // Whole milliseconds only, so `utcIsoText` writes a time set here with three fraction digits.
    m_firstRunMicros = localTime.toMSecsSinceEpoch() * 1000;
    refresh();
}

// Builds the rule for one target from the form as it stands. Without `equipmentId` the rule is not
// bound to equipment. `several` adds the equipment to the name, so that rules saved together can
// be told apart.
Json NewAutomaticTaskPage::ruleBody(std::optional<qint64> equipmentId, bool several) const
{
    const EquipmentSummary *equipment = nullptr;
    for (const EquipmentSummary &e : m_equipmentOptions)
        if (equipmentId && e.id == *equipmentId) equipment = &e;
    // The equipment's own site wins over the chosen area, which serves only when the equipment is
    // unknown or has no site.
    const std::optional<qint64> site = equipment && equipment->siteId ? equipment->siteId : m_area;
    QString name = m_name->text().trimmed();
    // "每周巡检" for equipment named "给料机" becomes "每周巡检 · 给料机"; equipment that is not among the
    // options is named by its id.
    if (several && equipmentId) name += QStringLiteral(" · ") + (equipment ? equipment->name : QString::number(*equipmentId));
    Json body = Json::object();
    body["siteId"] = site ? Json(*site) : Json(nullptr);
    body["ruleName"] = toStd(name);
    body["taskType"] = toStd(m_taskType);
    body["equipmentId"] = equipmentId ? Json(*equipmentId) : Json(nullptr);
    body["description"] = toStd(m_content->toPlainText().trimmed());
    body["priority"] = toStd(m_priority);
    body["assignmentMode"] = toStd(m_assignmentMode);
    // The key is left out unless a worker is assigned directly, whereas a missing site or
    // equipment is sent as null.
    if (m_assignmentMode == QLatin1String("DIRECT") && m_assigneeId) body["assigneeId"] = *m_assigneeId;
    body["intervalDays"] = m_intervalDays;
    body["firstRunAt"] = toStd(maintenance::utcIsoText(m_firstRunMicros));
    return body;
}

// Success and failure both end in the same `refresh`, which then shows either the form or the
// error text. The lists are stored only when both requests succeeded.
QCoro::Task<> NewAutomaticTaskPage::loadOptions()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    try {
        mtkit::FormOptions options = co_await mtkit::fetchFormOptions(api);
        if (!self) co_return;
        m_equipmentOptions = std::move(options.equipment);
        m_workerOptions = std::move(options.workers);
    } catch (...) {
        if (self) m_loadError = failureText(std::current_exception());
    }
    if (!self) co_return;
    m_loading = false;
    refresh();
}

QCoro::Task<> NewAutomaticTaskPage::selectEquipment()
{
    PageGuard self(this);
    const std::optional<QList<qint64>> answer =
        co_await showSearchableEquipmentMultiPicker(this, m_equipmentOptions, m_chosen, m_area);
    // No answer keeps the earlier choice, while an empty list is an answer and clears it.
    if (!self || !answer) co_return;
    chooseEquipment(*answer);
}

// Asks for the day, then for the time, and changes the first run only after both are confirmed.
// Cancelling the second dialog therefore drops the day as well.
QCoro::Task<> NewAutomaticTaskPage::pickFirstRun()
{
    PageGuard self(this);
    const QDateTime current = QDateTime::fromMSecsSinceEpoch(m_firstRunMicros / 1000).toLocalTime();
    const qint64 now = m_api ? m_api->options().clock->nowMicros() : QDateTime::currentMSecsSinceEpoch() * 1000;
    const QDate today = QDateTime::fromMSecsSinceEpoch(now / 1000).toLocalTime().date();

    auto *dateDialog = new PromptDialog(QStringLiteral("首次执行时间"), this);
    dateDialog->setObjectName(QStringLiteral("firstRunDateDialog"));
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("firstRunCalendar"));
    // The range is set before the selection, because the calendar keeps its selected date within
    // the range. Days before today cannot be picked.
    calendar->setDateRange(today, today.addDays(PickableDays));
    calendar->setSelectedDate(current.date());
    dateDialog->contentLayout()->addWidget(calendar);
    dateDialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("firstRunDateCancel"), 0);
    dateDialog->addButton(QStringLiteral("确定"), ButtonVariant::Filled, QStringLiteral("firstRunDateOk"), 1);
    // The calendar belongs to the dialog, which may be gone once the await returns, so it is read
    // through a guarded pointer.
    QPointer<QCalendarWidget> calendarGuard = calendar;
    const int dateCode = co_await PromptDialog::present(this, dateDialog);
    if (!self || dateCode != 1 || !calendarGuard) co_return;
    const QDate day = calendarGuard->selectedDate();

    auto *timeDialog = new PromptDialog(QStringLiteral("首次执行时间"), this);
    timeDialog->setObjectName(QStringLiteral("firstRunTimeDialog"));
    // Seconds are dropped because the field shows only hours and minutes.
    auto *clock = new QTimeEdit(QTime(current.time().hour(), current.time().minute()));
    clock->setObjectName(QStringLiteral("firstRunTimeEdit"));
    clock->setDisplayFormat(QStringLiteral("HH:mm"));
    timeDialog->contentLayout()->addWidget(clock);
    timeDialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("firstRunTimeCancel"), 0);
    timeDialog->addButton(QStringLiteral("确定"), ButtonVariant::Filled, QStringLiteral("firstRunTimeOk"), 1);
    // A time that the day skips (daylight saving) is refused in the dialog, so the day stays chosen.
    timeDialog->checkField(clock, [day, clock] {
        // Where clocks jump from 02:00 to 03:00, 02:30 does not exist on that day and gives the
        // error text; an empty text accepts the time.
        const QTime time = clock->time();
        return localWallTime(day, QTime(time.hour(), time.minute(), 0)) ? QString() : noSuchLocalTimeText();
    });
    QPointer<QTimeEdit> clockGuard = clock;
    const int timeCode = co_await PromptDialog::present(this, timeDialog);
    if (!self || timeCode != 1 || !clockGuard) co_return;
    const QTime time = clockGuard->time();
    // Worked out again because the dialog's check hands back only a text, not the resulting time.
    const std::optional<QDateTime> at = localWallTime(day, QTime(time.hour(), time.minute(), 0));
    if (!at) co_return; // refused in the dialog
    setFirstRun(*at);
}

// All three checks run before the result is formed, so every missing field is marked at once and a
// corrected one loses its error. A worker is required only in DIRECT mode.
bool NewAutomaticTaskPage::validate()
{
    const bool noName = m_name->text().trimmed().isEmpty();
    const bool noContent = m_content->toPlainText().trimmed().isEmpty();
    const bool noWorker = m_assignmentMode == QLatin1String("DIRECT") && !m_assigneeId;
    mtkit::showError(m_nameError, noName, QStringLiteral("请填写任务名称"));
    mtkit::showError(m_contentError, noContent, QStringLiteral("请填写执行内容"));
    mtkit::showError(m_workerError, noWorker, QStringLiteral("请选择维修负责人"));
    return !noName && !noContent && !noWorker;
}

QCoro::Task<> NewAutomaticTaskPage::submit()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    // `m_saving` stays set across the awaits below, so a second call cannot post the same rules
    // again. After a failed load there is nothing to submit.
    if (m_loading || m_loadError || m_saving || !api) co_return;
    if (!validate()) co_return;
    m_saving = true;
    refresh();

    // A copy of the choice, since `m_chosen` shrinks while the loop runs.
    QList<std::optional<qint64>> targets;
    for (qint64 id : m_chosen) targets.append(id);
    // One empty target stands for a task without fixed equipment, so the loop still posts one
    // rule.
    if (targets.isEmpty()) targets.append(std::nullopt);
    // Stays set for later attempts. With two pieces of equipment, if the first is saved and the
    // second fails, the retry has a single target but still adds the equipment to the name, as the
    // first rule did.
    if (targets.size() > 1) m_namedPerEquipment = true;
    int saved = 0;
    bool storedOffline = false;
    std::optional<QString> failure;
    for (const std::optional<qint64> &target : targets) {
        const Json body = ruleBody(target, m_namedPerEquipment);
        try {
            // Awaited inside the loop, so the rules go out one at a time and a failure leaves the
            // later ones unsent.
            co_await api->postJson(kRules, body);
        } catch (const OfflineQueuedException &) {
            // Caught ahead of the general handler, because a queued rule counts as saved and the
            // loop goes on.
            storedOffline = true;
        } catch (...) {
            // Only noted here; the page guard has to be checked before the failure is shown.
            failure = failureText(std::current_exception());
        }
        if (!self) co_return;
        if (failure) break;
        // Saved or queued: it leaves the choice, so saving again does not repeat it.
        ++saved;
        if (target) m_chosen.removeOne(*target);
    }
    // The page stays open with the unsaved equipment still chosen. If the first of three is saved
    // and the second fails, the message says 1 was saved, and saving again sends the other two.
    if (failure) {
        SnackBar::showMessage(
            this, saved > 0 ? TemplateText::fill(QStringLiteral("%1 条规则已保存，其余未保存：%2"), saved,
                                                 TemplateText::ui(*failure))
                            : *failure);
        m_saving = false;
        refresh();
        co_return;
    }
    if (storedOffline)
        SnackBar::showMessage(
            this,
            TemplateText::fill(QStringLiteral("%1 条规则已保存在手机，联网后自动同步"), targets.size()));
    m_saving = false;
    // Popped only while this page is on top; otherwise the call would close a page opened above
    // it. The true result goes to whoever opened this page.
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->currentPage() == this) navigator->pop(true);
}

// Creates each widget once and leaves the values to `refresh`. The stack's order is fixed: 0 is
// the spinner, 1 the error text and 2 the form, the indexes that `refresh` uses.
void NewAutomaticTaskPage::buildForm()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new OpsAppBar(QStringLiteral("新建自动任务"), QStringLiteral("像手机自动化一样：时间条件 → 执行动作 → 自动派单"), {}));
    m_body = new QStackedWidget;
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator(36), 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    m_errorText = pagekit::text(QString(), 14, 400, Theme::Ink, QStringLiteral("ruleFormError"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_body->addWidget(m_errorText);

    auto *scroll = pagekit::scrollArea(QStringLiteral("ruleFormScroll"));
    auto *form = pagekit::vbox(12, QMargins(13, 12, 13, 120));
    auto *layout = qobject_cast<QVBoxLayout *>(form->layout());

    m_areaCombo = new QComboBox;
    m_areaCombo->setObjectName(QStringLiteral("ruleAreaField"));
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>();
    for (const SessionDataArea &a : areas) ComboItems::addRaw(m_areaCombo, a.siteName, a.siteId);
    // `activated` comes only from the user's choice, so `refresh` can set the index without
    // calling the setter again. The other combos rely on the same.
    connect(m_areaCombo, &QComboBox::activated, this, [this](int index) { chooseArea(m_areaCombo->itemData(index).toLongLong()); });
    m_areaBox = labelled(QStringLiteral("所属区域 *"), m_areaCombo);
    layout->addWidget(m_areaBox);
    // With one area or none there is nothing to choose, and the constructor's default stands.
    m_areaBox->setVisible(areas.size() > 1); // placed first: shown loose, it would be a window of its own

    layout->addWidget(new OpsSectionHeader(QStringLiteral("① 当满足时间条件")));
    m_typeCombo = new QComboBox;
    m_typeCombo->setObjectName(QStringLiteral("taskTypeField"));
    for (const auto &[code, label] : kTaskTypes) m_typeCombo->addItem(label, code);
    connect(m_typeCombo, &QComboBox::activated, this, [this](int index) { setTaskType(m_typeCombo->itemData(index).toString()); });
    layout->addWidget(labelled(QStringLiteral("任务类型"), m_typeCombo));
    m_intervalCombo = new QComboBox;
    m_intervalCombo->setObjectName(QStringLiteral("intervalField"));
    for (const auto &[days, label] : kIntervals) m_intervalCombo->addItem(label, days);
    connect(m_intervalCombo, &QComboBox::activated, this,
            [this](int index) { setIntervalDays(m_intervalCombo->itemData(index).toInt()); });
    layout->addWidget(labelled(QStringLiteral("重复周期"), m_intervalCombo));
    m_firstRunTile = tile(QStringLiteral("firstRunTile"));
    m_firstRunTile->setIcon(KitIcons::icon(KitIcons::Shape::Sync, 20, QColor(Theme::BrandBlue)));
    connect(m_firstRunTile, &QPushButton::clicked, this, [this] { startDetached(pickFirstRun()); });
    layout->addWidget(m_firstRunTile);

    layout->addWidget(new OpsSectionHeader(QStringLiteral("② 执行以下操作")));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("ruleNameField"));
    m_name->setMaxLength(160);
    TranslatedProperty::bind(m_name, "placeholderText", QStringLiteral("例如：中板给料机每周巡检"));
    auto *nameBox = labelled(QStringLiteral("任务名称"), m_name);
    m_nameError = mtkit::errorLabel(QStringLiteral("ruleNameError"));
    nameBox->layout()->addWidget(m_nameError);
    layout->addWidget(nameBox);
    m_equipmentTile = tile(QStringLiteral("ruleEquipmentTile"));
    m_equipmentTile->setIcon(KitIcons::icon(KitIcons::Shape::Storage, 20, QColor(Theme::BrandBlue)));
    connect(m_equipmentTile, &QPushButton::clicked, this, [this] { startDetached(selectEquipment()); });
    layout->addWidget(labelled(QStringLiteral("关联设备（可多选）"), m_equipmentTile));
    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("ruleContentField"));
    TranslatedProperty::bind(m_content, "placeholderText", QStringLiteral("填写检查项、保养步骤和安全注意事项"));
    // Sized by the font: with a line height of 20 the field grows from 96 pixels (4 lines) to 156
    // (7 lines).
    const int line = m_content->fontMetrics().lineSpacing();
    m_content->setMinimumHeight(4 * line + 16);
    m_content->setMaximumHeight(7 * line + 16);
    auto *contentBox = labelled(QStringLiteral("执行内容"), m_content);
    m_contentError = mtkit::errorLabel(QStringLiteral("ruleContentError"));
    contentBox->layout()->addWidget(m_contentError);
    layout->addWidget(contentBox);

    layout->addWidget(new OpsSectionHeader(QStringLiteral("③ 生成工单设置")));
    m_prioritySegments = new SegmentedButton;
    m_prioritySegments->setObjectName(QStringLiteral("rulePrioritySegments"));
    // The first argument is the code that comes back in `selectionChanged` and is sent in the
    // rule; the second is the label.
    m_prioritySegments->addSegment(QStringLiteral("NORMAL"), QStringLiteral("普通"));
    m_prioritySegments->addSegment(QStringLiteral("HIGH"), QStringLiteral("较急"));
    m_prioritySegments->addSegment(QStringLiteral("URGENT"), QStringLiteral("紧急"));
    connect(m_prioritySegments, &SegmentedButton::selectionChanged, this, [this](const QString &v) { setPriority(v); });
    layout->addWidget(m_prioritySegments);
    m_modeSegments = new SegmentedButton;
    m_modeSegments->setObjectName(QStringLiteral("ruleModeSegments"));
    m_modeSegments->addSegment(QStringLiteral("TASK_HALL"), QStringLiteral("任务大厅"));
    m_modeSegments->addSegment(QStringLiteral("DIRECT"), QStringLiteral("指定人员"));
    connect(m_modeSegments, &SegmentedButton::selectionChanged, this, [this](const QString &v) { chooseAssignmentMode(v); });
    layout->addWidget(m_modeSegments);
    m_workerCombo = new QComboBox;
    m_workerCombo->setObjectName(QStringLiteral("ruleWorkerField"));
    connect(m_workerCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_workerCombo->itemData(index);
        // An entry without data would otherwise turn into worker id 0.
        if (id.isValid()) chooseWorker(id.toLongLong());
    });
    m_workerBox = labelled(QStringLiteral("维修负责人"), m_workerCombo);
    m_workerError = mtkit::errorLabel(QStringLiteral("ruleWorkerError"));
    m_workerBox->layout()->addWidget(m_workerError);
    layout->addWidget(m_workerBox);
    layout->addStretch(1);
    scroll->setWidget(form);
    m_body->addWidget(scroll);
    outer->addWidget(m_body, 1);

    // Outside the stack, so the save button stays visible while the options load and after an
    // error; `refresh` and `submit` keep it from saving then.
    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(13, 8, 13, 12);
    m_saveButton = pagekit::button(QStringLiteral("启用自动任务"), ButtonVariant::Filled, QStringLiteral("saveRuleButton"));
    m_saveButton->setIcon(KitIcons::icon(KitIcons::Shape::MagicWand, 18, Qt::white));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    barLayout->addWidget(m_saveButton);
    outer->addWidget(bar);
}

// Writes the members to the widgets and never the other way round. It needs the widgets of
// `buildForm` and must run after each change of a member it shows, or the form keeps the old
// value.
void NewAutomaticTaskPage::refresh()
{
    // Loading comes first, so an error shows only once loading has ended.
    m_body->setCurrentIndex(m_loading ? 0 : m_loadError ? 1 : 2);
    if (m_loadError) m_errorText->setText(*m_loadError);
    m_areaCombo->setCurrentIndex(m_area ? m_areaCombo->findData(*m_area) : -1);
    m_typeCombo->setCurrentIndex(m_typeCombo->findData(m_taskType));
    m_intervalCombo->setCurrentIndex(m_intervalCombo->findData(m_intervalDays));
    const QDateTime firstRun = QDateTime::fromMSecsSinceEpoch(m_firstRunMicros / 1000);
    TranslatedProperty::bind(
        m_firstRunTile, "text",
        TemplateText::fill(QStringLiteral("首次执行时间\n%1"), maintenance::ruleTime(firstRun)));
    QStringList names;
    for (const EquipmentSummary &e : m_equipmentOptions)
        if (m_chosen.contains(e.id)) names.append(e.name);
    // Only equipment found among the loaded options is named, so ids that are not in the list
    // leave this text in place.
    if (names.isEmpty()) TranslatedProperty::bind(m_equipmentTile, "text", QStringLiteral("非固定设备任务"));
    else {
        // The names are data, not interface wording, so the binding left by the other branch is
        // removed before plain text is set.
        if (TranslatedProperty *binding = TranslatedProperty::find(m_equipmentTile, "text")) delete binding;
        const QString joined = ListText::join(names, LocaleScope::localeAt(m_equipmentTile));
        m_equipmentTile->setText(m_equipmentTile->fontMetrics().elidedText(joined, Qt::ElideRight, 2 * 420));
    }
    m_prioritySegments->setSelected(m_priority);
    m_modeSegments->setSelected(m_assignmentMode);
    m_workerBox->setVisible(m_assignmentMode == QLatin1String("DIRECT"));
    {
        // Emptying and refilling the list changes the current index several times; the signals
        // stay blocked until the block ends, when the right worker is selected again.
        QSignalBlocker block(m_workerCombo);
        m_workerCombo->clear();
        for (const UserSummary &w : workerChoices()) ComboItems::addRaw(m_workerCombo, w.displayName, w.id);
        // Needed even when nobody is chosen: a combo box selects its first item when filled, which
        // would look like a chosen worker while `m_assigneeId` is empty.
        m_workerCombo->setCurrentIndex(m_assigneeId ? m_workerCombo->findData(*m_assigneeId) : -1);
    }
    TranslatedProperty::bind(m_saveButton, "text", m_saving ? QStringLiteral("正在保存") : QStringLiteral("启用自动任务"));
    m_saveButton->setEnabled(!m_loading && !m_saving);
    Q_EMIT stateChanged();
}

} // namespace tavik
