/*
 * Shows a fleet overview in three tabs (tasks, vehicles with their categories, and hire partners)
 * and starts the actions that the session's permissions allow. rebuild() draws everything from the
 * overview, area filter, selected tab and the busy and queued sets, so handlers change that state
 * and rebuild instead of editing widgets. Actions run as coroutines that open a form or post a
 * request and reload once it succeeds. A task action or category decision that is queued offline
 * marks its record instead, which withholds conflicting buttons. The page can disappear during a
 * wait, so coroutines test a guard before they use its members again.
 */
#include "features/fleet/driver_terminal_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "features/fleet/driver_work_mode_page.h"
#include "features/fleet/fleet_form_pages.h"
#include "features/fleet/fleet_rules.h"
#include "features/fleet/fleet_widgets.h"
#include "widgets/queued_action_notice.h"
#include "widgets/button_elide_filter.h"
#include "widgets/icon_tile.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/area_chip_row.h"
#include "widgets/field_icons.h"
#include "widgets/kit_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/ops_count_badge.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavik {

using namespace fleet;

namespace {

const QString kContactsPath = QStringLiteral("/api/v1/communication/contacts");
const QString kPrefix = QStringLiteral("/api/v1/field-operations");
constexpr QRgb Teal = 0xFF0F766E;
constexpr QRgb HiredOrange = 0xFFF57C00;

using pagekit::vbox;

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::Line)));
    return line;
}

// The value is a fraction from 0 to 1, scaled to thousandths: 0.375 sets the bar to 375.
// QProgressBar ignores a value outside its range, so the caller must pass a fraction within those
// bounds.
QProgressBar *progressBar(double value, const QString &name)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(value * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    return bar;
}

QWidget *avatar(const QIcon &icon, QRgb background)
{
    auto *label = new QLabel;
    label->setFixedSize(42, 42);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(icon.pixmap(22, 22));
    // A radius of 21 is half the fixed 42 pixel side, which turns the square label into a circle.
    // Changing one size means changing the other.
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: 21px;").arg(hex(background)));
    return label;
}

// Rounds to the nearest whole number, with halves going away from zero, so 1234.5 becomes "1235".
// No thousands separator is added.
QString wholeText(double value)
{
    return QString::number(std::llround(value));
}

// "登记外租方": the three fields and the save that posts while the dialog stays open.
class PartnerDialog : public KitDialog {
public:
    PartnerDialog(QPointer<ApiClient> api, qint64 siteId)
        : KitDialog(KitIcons::Shape::RateReview, 36, QColor(Theme::BrandBlue), QStringLiteral("登记外租方")), m_api(std::move(api)),
          m_siteId(siteId)
    {
        setObjectName(QStringLiteral("partnerDialog"));
        m_name = field(QStringLiteral("外租方名称 *"), QStringLiteral("partnerName"));
        m_contact = field(QStringLiteral("联系人"), QStringLiteral("partnerContact"));
        m_phone = field(QStringLiteral("联系电话"), QStringLiteral("partnerPhone"));
        m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("partnerCancelButton"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        m_save = addButton(QStringLiteral("保存"), ButtonVariant::Filled, QStringLiteral("partnerSaveButton"));
        // The click handler cannot wait for the request, so save() runs detached and closes the
        // dialog itself when it is done.
        connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save()); });
        m_name->setFocus();
    }

private:
    // Appends a labelled input to the dialog body, so the order of the calls in the constructor is
    // the order on screen.
    QLineEdit *field(const QString &label, const QString &name)
    {
        auto *edit = new QLineEdit;
        edit->setObjectName(name);
        contentLayout()->addWidget(fieldBlock(label, edit));
        return edit;
    }

    // Posts the partner and accepts the dialog only if postForm() reports success. On failure the
    // typed values stay in place and the button is enabled again for another try.
    QCoro::Task<> save()
    {
        const QString name = m_name->text().trimmed();
        // The disabled button doubles as the mark of a request under way, so a second call during
        // the wait ends here. Only the name is required; an empty contact or phone number is sent
        // as an empty string.
        if (name.isEmpty() || !m_save->isEnabled()) co_return;
        Json body = Json::object();
        body["siteId"] = m_siteId;
        body["partnerName"] = toStd(name);
        body["contactName"] = toStd(m_contact->text().trimmed());
        body["phoneNumber"] = toStd(m_phone->text().trimmed());
        // Becomes null if the dialog is deleted while the request is waiting. Without the check
        // after the wait, m_save and accept() would be used on a destroyed object.
        QPointer<PartnerDialog> self(this);
        m_save->setEnabled(false);
        // A queued registration is accepted: closing keeps a second save from queueing a second partner.
        const bool done = co_await postForm(QPointer<QWidget>(this), m_api, kPrefix + QStringLiteral("/fleet-partners"), body);
        if (!self) co_return;
        if (done) accept();
        else m_save->setEnabled(true);
    }

    QPointer<ApiClient> m_api;
    qint64 m_siteId;
    QLineEdit *m_name;
    QLineEdit *m_contact;
    QLineEdit *m_phone;
    QPushButton *m_save;
};

// "申请新增载具类别": one text field; the result is the trimmed text, or nothing when cancelled.
class CategoryDialog : public KitDialog {
public:
    CategoryDialog() : KitDialog(KitIcons::Shape::RateReview, 36, QColor(Theme::BrandBlue), QStringLiteral("申请新增载具类别"))
    {
        setObjectName(QStringLiteral("categoryDialog"));
        m_name = new QLineEdit;
        m_name->setObjectName(QStringLiteral("categoryName"));
        contentLayout()->addWidget(fieldBlock(QStringLiteral("载具类别名称"), m_name));
        QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("categoryCancelButton"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *submit = addButton(QStringLiteral("提交申请"), ButtonVariant::Filled, QStringLiteral("categorySubmitButton"));
        // Accepts even when the field is blank; requestCategory() checks the name afterwards and
        // sends nothing if it is empty.
        connect(submit, &QPushButton::clicked, this, &QDialog::accept);
        m_name->setFocus();
    }
    QString name() const { return m_name->text().trimmed(); }

private:
    QLineEdit *m_name;
};

// "选择所属区域": one option per data area; the result is its index.
class AreaDialog : public KitDialog {
public:
    explicit AreaDialog(const QList<SessionDataArea> &areas)
        : KitDialog(KitIcons::Shape::Policy, 36, QColor(Theme::BrandBlue), QStringLiteral("选择所属区域"))
    {
        setObjectName(QStringLiteral("areaDialog"));
        for (int i = 0; i < areas.size(); ++i) {
            auto *option = new QPushButton(areas.at(i).siteName);
            option->setObjectName(QStringLiteral("areaOption_%1").arg(areas.at(i).siteId));
            Theme::setButtonVariant(option, ButtonVariant::Text);
            option->setMinimumHeight(Theme::ButtonMinHeight);
            ButtonElideFilter::install(option);
            contentLayout()->addWidget(option);
            // The index travels in the dialog's result code, shifted past Accepted, which is 1:
            // the first area finishes with 2 and the second with 3. That keeps every choice
            // distinct from a rejection (0) or a plain accept (1). targetSiteId() reverses the
            // shift, so both must change together.
            connect(option, &QPushButton::clicked, this, [this, i] { done(QDialog::Accepted + 1 + i); });
        }
    }
};

} // namespace

DriverTerminalPage::DriverTerminalPage(ApiClient *api, SessionController *session, QWidget *parent)
    : FleetTerminalPage(api, session, parent)
{
    open(QStringLiteral("driverTerminalPage"), QStringLiteral("driverTerminalRefreshButton"), QStringLiteral("司机终端"),
         QStringLiteral("派车、接单、作业地点、趟数与实时收入"), QStringLiteral("driverTerminalScroll"));
}

DriverTerminalPage::~DriverTerminalPage() = default;

// taskCard() looks up a queued action's failure under this prefix, so it has to match the start of
// the path that taskAction() posts to.
QString DriverTerminalPage::queuedActionsPrefix() const
{
    return kPrefix + QStringLiteral("/driver-tasks");
}

void DriverTerminalPage::readQueue(const QList<SyncQueueEntry> &rows)
{
    // The base class reads the same rows first; the lines below add only what concerns category
    // decisions.
    FleetTerminalPage::readQueue(rows);
    const QString categories = kPrefix + QStringLiteral("/vehicle-categories");
    // The set is replaced, not merged, so a category whose decision has left the queue is released
    // at the next read, including one that decideCategory() had inserted itself.
    m_queuedCategories = recordsWithQueuedAction(rows, categories, QStringLiteral("decision"));
    m_queuedRows.follow(rows, categories);
}

// Any one of the three permissions is enough. workModeBanner() relies on this when it picks its
// title.
bool DriverTerminalPage::hasWorkMode() const
{
    return can("driver.haul.start") || can("driver.load.record") || can("driver.haul.verify");
}

// Gives the tasks that pass the area filter, in overview order, or an empty list before an
// overview exists. Both metrics() and the task tab use it, so the totals cover exactly the tasks
// that are listed.
QList<DriverTaskView> DriverTerminalPage::visibleTasks() const
{
    QList<DriverTaskView> out;
    if (!m_overview) return out;
    for (const DriverTaskView &t : m_overview->driverTasks())
        if (passesArea(m_areaFilter, t.siteId())) out.append(t);
    return out;
}

// Counts over the whole overview without the area filter, so a partner's badge can include
// vehicles that the vehicle tab is currently hiding.
int DriverTerminalPage::partnerVehicleCount(qint64 partnerId) const
{
    int count = 0;
    if (m_overview)
        for (const FleetVehicleView &v : m_overview->vehicles())
            if (v.partnerId() == partnerId) ++count;
    return count;
}

// Fetches the contacts first, because the form takes them as the drivers to choose from, then
// pushes the form and waits for its result. A failed fetch does not stop the flow.
QCoro::Task<> DriverTerminalPage::createTask()
{
    if (!m_overview) co_return;
    PageGuard self(this, {m_api});
    QPointer<ApiClient> api = m_api;
    QList<Json> contacts;
    try {
        if (api) {
            const Json reply = co_await api->getJson(kContactsPath);
            // A reply that is not an array leaves the list empty, and entries that are not objects
            // are skipped, so the form receives only JSON objects.
            if (reply.is_array())
                for (const Json &c : reply)
                    if (c.is_object()) contacts.append(c);
        }
    } catch (...) {
        contacts.clear(); // the form opens with no drivers to choose
    }
    // The overview is tested a second time because it may have been cleared during the fetch, and
    // it is dereferenced just below.
    if (!self || !m_overview) co_return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result =
        co_await navigator->push(new detail::DriverTaskFormPage(api, *m_overview, contacts, m_areaFilter));
    // Only a true result triggers a reload. Leaving the form any other way keeps the overview
    // already on screen.
    if (self && result.toBool()) co_await load();
}

QCoro::Task<> DriverTerminalPage::createVehicle()
{
    // One test of the overview is enough here, unlike in createTask(), since nothing is awaited
    // before it is passed to the form.
    if (!m_overview) co_return;
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(new detail::VehicleFormPage(m_api, *m_overview, m_areaFilter));
    if (self && result.toBool()) co_await load();
}

// Decides which site a new partner or category belongs to. An active area filter wins, then a sole
// data area; only with two or more areas is the user asked. The result is empty when the session
// has no areas or the choice is cancelled, and callers then stop without a message.
QCoro::Task<std::optional<qint64>> DriverTerminalPage::targetSiteId()
{
    if (m_areaFilter) co_return std::optional<qint64>(m_areaFilter);
    // A local copy, so the chosen index still points at the area the user saw even if the
    // session's list changes while the dialog is open.
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>{};
    if (areas.size() == 1) co_return areas.first().siteId;
    if (areas.isEmpty()) co_return std::nullopt;
    // Undoes the shift made by AreaDialog: code 3 gives 3 - 1 - 1 = 1, the second area. Codes up
    // to Accepted become an invalid value, which counts as no choice.
    const QVariant chosen = co_await ModalBarrier::showDialog(this, new AreaDialog(areas), [](int code) {
        return code > QDialog::Accepted ? QVariant(code - QDialog::Accepted - 1) : QVariant();
    });
    if (!chosen.isValid()) co_return std::nullopt;
    const int index = chosen.toInt();
    if (index < 0 || index >= areas.size()) co_return std::nullopt;
    co_return areas.at(index).siteId;
}

// Settles the site before opening the partner dialog, because the dialog needs it for its request.
// The dialog posts the partner itself, so all that is left here is to reload when it ends as
// accepted.
QCoro::Task<> DriverTerminalPage::createFleetPartner()
{
    PageGuard self(this, {m_api});
    const std::optional<qint64> site = co_await targetSiteId();
    if (!self || !site) co_return;
    const QVariant result = co_await ModalBarrier::showDialog(this, new PartnerDialog(m_api, *site),
                                                              [](int code) { return QVariant(code == QDialog::Accepted); });
    if (self && result.toBool()) co_await load();
}

// Asks for the site, then for the name, and only then posts. Unlike PartnerDialog, the category
// dialog sends nothing itself, so a failed request is reported on this page after the dialog has
// closed.
QCoro::Task<> DriverTerminalPage::requestCategory()
{
    PageGuard self(this);
    const std::optional<qint64> site = co_await targetSiteId();
    if (!self || !site) co_return;
    auto *dialog = new CategoryDialog;
    QPointer<CategoryDialog> guard(dialog);
    // Lives in the coroutine's frame, which persists while the coroutine is suspended, so the
    // handler below can write to it by reference during the wait for the dialog.
    QString name;
    // The name is read as the dialog finishes, before the barrier deletes it.
    connect(dialog, &QDialog::accepted, this, [dialog, &name] { name = dialog->name(); });
    const QVariant result = co_await ModalBarrier::showDialog(this, dialog,
                                                              [](int code) { return QVariant(code == QDialog::Accepted); });
    if (!self || !result.toBool() || name.isEmpty()) co_return;
    Json body = Json::object();
    body["siteId"] = *site;
    body["name"] = toStd(name);
    try {
        // Throwing here sends a missing client through the same catch block as a failed request,
        // so both are reported in one way.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        co_await m_api->postJson(kPrefix + QStringLiteral("/vehicle-categories"), body);
    } catch (...) {
        if (self) showError(this, failureText(std::current_exception()));
        co_return;
    }
    if (self) startDetached(load());
}

// Sends an approval or a return for one category and keeps its buttons disabled until the outcome
// is known. The call can end in three ways: sent, after which the page reloads; queued offline,
// after which the category is marked as waiting; or failed, after which an error is shown and the
// buttons work again.
QCoro::Task<> DriverTerminalPage::decideCategory(qint64 categoryId, bool approved)
{
    // A decision being sent or waiting in the queue stands: a second press sends nothing.
    if (m_busyCategories.contains(categoryId) || m_queuedCategories.contains(categoryId)) co_return;
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    // Marked before the first wait, so a second press finds the mark and ends. The rebuild that
    // follows draws the two buttons disabled.
    m_busyCategories.insert(categoryId);
    rebuild();
    Json body = Json::object();
    body["approved"] = approved;
    // A replay whose earlier attempt lost its answer counts as sent when the category shows
    // this decision, given by this user.
    const QString me = m_session && m_session->user() ? m_session->user()->displayName : QString();
    // The request carries a boolean while the overview carries a status word, so the check has to
    // translate: approved = false is looked for as "REJECTED" on the category with this id.
    const RecordCheck check = RecordCheck::of(kPrefix + QStringLiteral("/overview"))
                                  .inList(QStringLiteral("/vehicleCategories"), categoryId)
                                  .where(QStringLiteral("/status"), Json(approved ? "APPROVED" : "REJECTED"))
                                  .where(QStringLiteral("/approvedByName"), Json(toStd(me)));
    // Stays empty when the category is not in the current overview; the decision is sent all the
    // same.
    QString name;
    if (m_overview)
        for (const VehicleCategoryView &c : m_overview->vehicleCategories())
            if (c.id() == categoryId) name = c.name();
    bool sent = false;
    try {
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
        // The check and the name are attached before posting, because the post itself may end with
        // the request being queued.
        const Json decision = namedForQueue(check.attachTo(body), name);
        co_await api->postJson(kPrefix + QStringLiteral("/vehicle-categories/%1/decision").arg(categoryId), decision);
        // Reached only when the post returns normally. A queued or failed request leaves the flag
        // false and so skips the reload.
        sent = true;
    } catch (const OfflineQueuedException &queued) {
        if (self) {
            SnackBar::showMessage(this, queued.message());
            // Marks the category at once, so the rebuild at the end already withholds its buttons
            // without waiting for readQueue() to run.
            m_queuedCategories.insert(categoryId);
            m_queuedRows.add(queued.rowId());
        }
    } catch (...) {
        if (self) showError(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    // Reloads while the category is still marked busy; otherwise its buttons could be pressed
    // again before the new status arrives. Being outside the try block, a problem in the reload is
    // not reported as a failed decision.
    if (sent) co_await load();
    if (!self) co_return;
    // Reached after success, queueing and failure alike, so the busy mark is not left behind while
    // the page exists.
    m_busyCategories.remove(categoryId);
    rebuild();
}

// Sends ACCEPT or COMPLETE for a task, following the same busy, queued and reload steps as
// decideCategory(). The action is taken by value because a reference could dangle once the
// coroutine is suspended, and it is needed again after the post.
QCoro::Task<> DriverTerminalPage::taskAction(qint64 taskId, QString action)
{
    // An action already queued for the task stands until it is sent or discarded.
    if (m_busyTasks.contains(taskId) || m_queuedActions.contains(taskId) || !m_overview) co_return;
    std::optional<DriverTaskView> task;
    for (const DriverTaskView &t : m_overview->driverTasks())
        if (t.id() == taskId) task = t;
    // The task is looked up afresh in the overview, so the body is built from the latest loaded
    // record and not from what the card held when it was drawn. An id that is no longer there ends
    // the call quietly.
    if (!task) co_return;
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    m_busyTasks.insert(taskId);
    rebuild();
    const Json body = taskActionBody(*task, action, m_session ? m_session->userId() : 0);
    bool sent = false;
    try {
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
        co_await api->postJson(kPrefix + QStringLiteral("/driver-tasks/%1/action").arg(taskId), body);
        sent = true;
    } catch (const OfflineQueuedException &queued) {
        if (self) {
            SnackBar::showMessage(this, OfflineQueuedException::text());
            // Recorded locally so that the closing rebuild shows the waiting action on the card.
            // The row id is passed to m_queuedRows, which taskCard() later asks for a failure.
            m_queuedActions[taskId].append(action);
            m_queuedRows.add(queued.rowId());
        }
    } catch (...) {
        if (self) showError(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    // The order matters as in decideCategory(): the task stays busy through the reload, and the
    // guard is tested again because the reload is itself a wait.
    if (sent) co_await load();
    if (!self) co_return;
    m_busyTasks.remove(taskId);
    rebuild();
}

// Opens the work page for one task, or for none in particular when called from the banner.
QCoro::Task<> DriverTerminalPage::openWorkMode(std::optional<DriverTaskView> task)
{
    if (!m_overview) co_return;
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->push(new DriverWorkModePage(m_api, m_session, *m_overview, std::move(task)));
    // The work page's result is ignored, and the overview is loaded again however the user leaves
    // it.
    if (self) co_await load();
}

// Builds the strip of three totals over the tasks that pass the area filter. Only the first figure
// is limited to open tasks: with one open task of 3 trips and one closed task of 5, it shows 1
// task and 8 trips.
QWidget *DriverTerminalPage::metrics() const
{
    qint64 open = 0;
    qint64 trips = 0;
    double income = 0;
    for (const DriverTaskView &t : visibleTasks()) {
        if (isOpenTask(t.status())) ++open;
        trips += t.completedTrips();
        // Summed unrounded and rounded once for display, so 10.4 + 10.4 shows as 21 and not as 10
        // + 10. The strip can therefore differ slightly from the sum of the whole amounts on the
        // cards.
        income += t.totalIncome();
    }
    auto *strip = new OpsCard;
    strip->setObjectName(QStringLiteral("driverTerminalMetrics"));
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const struct {
        QString label;
        QList<MixedText::Piece> value;
        const char *name;
    } cells[] = {{QStringLiteral("当前任务"), {MixedText::count(open, QStringLiteral(" 个"))}, "metricTasks"},
                 {QStringLiteral("已完成趟数"), {MixedText::count(trips, QStringLiteral(" 趟"))}, "metricTrips"},
                 {QStringLiteral("实时收入"), {MixedText::ui(QStringLiteral("GHS ")), MixedText::raw(wholeText(income))}, "metricIncome"}};
    for (int i = 0; i < 3; ++i) {
        // A rule goes before each cell but the first, which puts lines only between the cells.
        if (i > 0) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::VLine);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::Line)));
            layout->addWidget(line);
        }
        QWidget *cell = vbox(4);
        cell->layout()->addWidget(text(cells[i].label, 12, 400, Theme::Muted));
        QWidget *value = pieceLine(cells[i].value, 18, 800, Theme::Ink, QString::fromLatin1(cells[i].name));
        cell->layout()->addWidget(value);
        layout->addWidget(cell, 1);
    }
    strip->setChild(row);
    return strip;
}

QWidget *DriverTerminalPage::workModeBanner()
{
    // The default covers the haul-verify permission: rebuild() shows the banner only when
    // hasWorkMode() is true, so a user with neither of the two permissions tested below must have
    // that one. With several, starting hauls takes precedence over recording loads.
    QString title = QStringLiteral("打开扫码核对工作台");
    if (can("driver.haul.start")) title = QStringLiteral("进入司机工作模式");
    else if (can("driver.load.record")) title = QStringLiteral("打开挖机装车工作台");
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(avatar(KitIcons::icon(KitIcons::Shape::PlayCircle, 22, QColor(Teal)), 0xFFFFFFFF));
    QWidget *texts = vbox(2);
    texts->layout()->addWidget(text(title, 16, 800, 0xFFFFFFFF, QStringLiteral("workModeBannerTitle")));
    texts->layout()->addWidget(text(QStringLiteral("大按钮、离线记录、二维码核对与实时工资"), 12, 400, 0xFFD5F5F0));
    layout->addWidget(texts, 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 22, QColor(Qt::white)));
    layout->addWidget(chevron);
    auto *banner = new OpsCard(row);
    banner->setObjectName(QStringLiteral("workModeBanner"));
    banner->setBackgroundColour(QColor(Teal));
    banner->setBorderColour(QColor(Teal));
    // Without an overview openWorkMode() would return at once, so the banner does not offer the
    // tap.
    banner->setTappable(m_overview.has_value());
    connect(banner, &OpsCard::tapped, this, [this] { startDetached(openWorkMode(std::nullopt)); });
    return banner;
}

// Collects the shortcuts the user may use and lays them out as tiles. It returns null when there
// are none, and rebuild() then adds no grid, so no empty gap appears.
QWidget *DriverTerminalPage::actions()
{
    struct Action {
        QString label;
        QIcon icon;
        const char *name;
        std::function<void()> run;
    };
    QList<Action> list;
    const QColor blue(Theme::BrandBlue);
    if (can("driver.task.create"))
        list.append({QStringLiteral("指派任务"), AppIcons::icon(AppIcons::Shape::Route, 24, blue), "quickActionDispatch",
                     [this] { startDetached(createTask()); }});
    // One permission opens two shortcuts, since registering vehicles and registering hire partners
    // are both governed by it.
    if (can("driver.vehicle.manage")) {
        list.append({QStringLiteral("登记车辆"), AppIcons::icon(AppIcons::Shape::Truck, 24, blue), "quickActionVehicle",
                     [this] { startDetached(createVehicle()); }});
        list.append({QStringLiteral("登记外租方"), AppIcons::icon(AppIcons::Shape::Account, 24, blue), "quickActionPartner",
                     [this] { startDetached(createFleetPartner()); }});
    }
    if (can("driver.category.request"))
        list.append({QStringLiteral("新增类别"), AppIcons::icon(AppIcons::Shape::Edit, 24, blue), "quickActionCategory",
                     [this] { startDetached(requestCategory()); }});
    if (list.isEmpty()) return nullptr;
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("driverTerminalActions"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (int i = 0; i < list.size(); ++i) {
        auto *tile = new IconTile(list[i].icon, 24, list[i].label);
        tile->setObjectName(QString::fromLatin1(list[i].name));
        tile->setMinimumHeight(72);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 14px; color: %2; }")
                                .arg(hex(Theme::Line), hex(Theme::Ink)));
        // The connection keeps its own copy of the function, so it stays valid after the local
        // list is gone.
        connect(tile, &QAbstractButton::clicked, this, list[i].run);
        // Fills three columns row by row: index 3, the fourth tile, lands in row 1, column 0.
        layout->addWidget(tile, i / 3, i % 3);
    }
    // All three columns get equal stretch even when some are empty, so a lone tile takes a third
    // of the width instead of all of it.
    for (int c = 0; c < 3; ++c) layout->setColumnStretch(c, 1);
    return grid;
}

// Builds one task's card: title and status, route, work content, hire partner if any, progress and
// figures, driver, then the buttons that apply. The task id is part of the object names, which
// keeps them distinct between cards.
QWidget *DriverTerminalPage::taskCard(const DriverTaskView &task)
{
    const QString id = QString::number(task.id());
    QWidget *body = vbox(6);
    auto *column = static_cast<QVBoxLayout *>(body->layout());
    auto *header = new QHBoxLayout;
    header->addWidget(raw(withSite(task.siteName(), task.vehicleNo() + QStringLiteral(" · ") + task.categoryName()), 15, 700,
                          Theme::Ink, QStringLiteral("taskTitle_") + id),
                      1);
    auto *pill = new StatusPill(taskStatusLabel(task.status()), statusColour(task.status()));
    pill->setObjectName(QStringLiteral("taskStatus_") + id);
    header->addWidget(pill, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(raw(task.originName() + QStringLiteral(" → ") + task.destinationName(), 13, 600, Theme::Ink));
    column->addWidget(raw(task.workContent(), 13, 400, Theme::Muted));
    if (task.ownerType() == QLatin1String("EXTERNAL")) {
        // In each pair the flag is false for fixed wording and true for record data. A missing
        // partner name is therefore replaced by a fixed phrase flagged false.
        column->addWidget(task.partnerName()
                              ? mixedLine({{QStringLiteral("外租方："), false}, {*task.partnerName(), true}}, 13, 600, HiredOrange,
                                          QStringLiteral("taskPartner_") + id)
                              : mixedLine({{QStringLiteral("外租方："), false}, {QStringLiteral("未填写"), false}}, 13, 600,
                                          HiredOrange, QStringLiteral("taskPartner_") + id));
    }
    column->addWidget(progressBar(progress(double(task.completedTrips()), double(task.plannedTrips())), QStringLiteral("taskProgress_") + id));
    auto *figures = new QHBoxLayout;
    figures->addWidget(mixedLine({{QStringLiteral("趟数 "), false},
                                  {QStringLiteral("%1/%2").arg(task.completedTrips()).arg(task.plannedTrips()), true}},
                                 12, 400, Theme::Muted, QStringLiteral("taskTrips_") + id));
    figures->addStretch(1);
    figures->addWidget(mixedLine({{QStringLiteral("数量 "), false},
                                  {oneDecimal(task.totalQuantity()), true},
                                  {QStringLiteral(" · 收入 GHS "), false},
                                  {wholeText(task.totalIncome()), true}},
                                 12, 400, Theme::Muted, QStringLiteral("taskFigures_") + id));
    column->addLayout(figures);
    if (task.driverName())
        column->addWidget(mixedLine({{QStringLiteral("司机："), false}, {*task.driverName(), true}}, 13, 400, Theme::Ink));

    // The user id falls back to 0 without a session, the same value taskAction() uses when it
    // builds the request body.
    TaskButtons buttons = taskButtons(task, m_session ? m_session->userId() : 0, can("driver.task.accept"),
                                      can("driver.haul.start"));
    // A queued action stands until it is sent or discarded: nothing that contradicts it is offered.
    const QString queued = queuedAction(task.id());
    if (!queued.isEmpty()) {
        // The buttons are narrowed before any() is tested below, so if the queued action rules out
        // all of them, the divider and the button row are left out as well.
        buttons = withQueuedAction(buttons, queued);
        column->addWidget(QueuedActionNotice::create(m_api, queuedTaskActionText(queued),
                                                     m_queuedRows.failure(task.id(), queuedActionsPrefix()),
                                                     QStringLiteral("taskQueuedAction_") + id));
    }
    if (buttons.any()) {
        column->addWidget(divider());
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Read once for this card. taskAction() rebuilds the page after each change to the busy
        // set, so a fresh card picks up the new state.
        const bool busy = m_busyTasks.contains(task.id());
        // Copied because the handlers outlive this call, while the task is only a reference into
        // data that a reload may replace. The work mode handler below captures a copy of the whole
        // task for the same reason.
        const qint64 taskId = task.id();
        if (buttons.accept) {
            QPushButton *b = button(*buttons.accept, ButtonVariant::Filled, QStringLiteral("taskAccept_") + id);
            b->setEnabled(!busy);
            connect(b, &QPushButton::clicked, this, [this, taskId] { startDetached(taskAction(taskId, QStringLiteral("ACCEPT"))); });
            row->addWidget(b);
        }
        if (buttons.workMode) {
            QPushButton *b = button(*buttons.workMode, ButtonVariant::Filled, QStringLiteral("taskWorkMode_") + id);
            b->setEnabled(!busy);
            connect(b, &QPushButton::clicked, this, [this, task] { startDetached(openWorkMode(task)); });
            row->addWidget(b);
        }
        if (buttons.complete) {
            QPushButton *b = button(QStringLiteral("完成任务"), ButtonVariant::Outlined, QStringLiteral("taskComplete_") + id);
            b->setEnabled(!busy);
            connect(b, &QPushButton::clicked, this, [this, taskId] { startDetached(taskAction(taskId, QStringLiteral("COMPLETE"))); });
            row->addWidget(b);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("taskCard_") + id);
    return card;
}

// Builds a vehicle's card. Whether it is hired, decided by the owner type "EXTERNAL", sets the
// icon colours and whether the second line names the partner or says the vehicle is owned.
QWidget *DriverTerminalPage::vehicleCard(const FleetVehicleView &vehicle) const
{
    const QString id = QString::number(vehicle.id());
    const bool hired = vehicle.ownerType() == QLatin1String("EXTERNAL");
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(avatar(AppIcons::icon(AppIcons::Shape::Truck, 22, QColor(hired ? HiredOrange : Theme::BrandBlue)),
                             hired ? 0xFFFFE7C7 : 0xFFE8F3FF),
                      0, Qt::AlignTop);
    QWidget *texts = vbox(3);
    texts->layout()->addWidget(raw(withSite(vehicle.siteName(), vehicle.vehicleNo() + QStringLiteral(" · ") + vehicle.categoryName()),
                                   15, 700, Theme::Ink, QStringLiteral("vehicleTitle_") + id));
    // Assembled piece by piece because the wording depends on the record. Model names, partner
    // names and the bare separator carry true, and fixed phrases carry false, as on the task card.
    QList<std::pair<QString, bool>> line;
    line.append(vehicle.modelName() ? std::pair<QString, bool>{*vehicle.modelName(), true}
                                    : std::pair<QString, bool>{QStringLiteral("未填型号"), false});
    line.append({QStringLiteral(" · "), true});
    if (hired) {
        line.append({QStringLiteral("外租方 "), false});
        // A hired vehicle without a partner name shows the label followed by nothing.
        line.append({vehicle.partnerName().value_or(QString()), true});
    } else {
        line.append({QStringLiteral("自有车辆"), false});
    }
    texts->layout()->addWidget(mixedLine(line, 12, 400, Theme::Muted, QStringLiteral("vehicleLine_") + id));
    if (vehicle.currentDriverName())
        texts->layout()->addWidget(
            mixedLine({{QStringLiteral("当前司机："), false}, {*vehicle.currentDriverName(), true}}, 12, 400, Theme::Muted));
    layout->addWidget(texts, 1);
    auto *pill = new StatusPill(vehicleStatusLabel(vehicle.status()), statusColour(vehicle.status()));
    pill->setObjectName(QStringLiteral("vehicleStatus_") + id);
    layout->addWidget(pill, 0, Qt::AlignTop);
    auto *card = new OpsCard(row);
    card->setObjectName(QStringLiteral("vehicleCard_") + id);
    return card;
}

// Builds a category's card, whose right side depends on the first case that applies: a queued
// decision that failed, a queued decision still waiting, a pending category this user may decide,
// or otherwise the plain status.
QWidget *DriverTerminalPage::categoryCard(const VehicleCategoryView &category)
{
    const QString id = QString::number(category.id());
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *texts = vbox(3);
    texts->layout()->addWidget(raw(withSite(category.siteName(), category.name()), 15, 700, Theme::Ink, QStringLiteral("categoryTitle_") + id));
    // A category without a requester is presented as one that came with the system.
    texts->layout()->addWidget(category.requestedByName()
                                   ? mixedLine({{QStringLiteral("申请人："), false}, {*category.requestedByName(), true}}, 12, 400, Theme::Muted)
                                   : text(QStringLiteral("系统预置类别"), 12, 400, Theme::Muted));
    layout->addWidget(texts, 1);
    const std::optional<QueuedFailure> failure =
        m_queuedRows.failure(category.id(), kPrefix + QStringLiteral("/vehicle-categories"));
    // Tested before the plain queued case, since a failed decision is still in the queued set and
    // would otherwise be shown merely as waiting. The notice goes under the title, where it has
    // more room than a pill.
    if (m_queuedCategories.contains(category.id()) && failure) {
        texts->layout()->addWidget(
            QueuedActionNotice::create(m_api, QString(), failure, QStringLiteral("categoryQueued_") + id, 12));
    } else if (m_queuedCategories.contains(category.id())) {
        // A queued decision stands until it is sent or discarded: nothing else is offered.
        auto *pill = new StatusPill(QStringLiteral("待同步"), Theme::CautionAmber);
        pill->setObjectName(QStringLiteral("categoryQueued_") + id);
        layout->addWidget(pill, 0, Qt::AlignTop);
    } else if (can("driver.category.manage") && category.status() == QLatin1String("PENDING")) {
        const bool busy = m_busyCategories.contains(category.id());
        const qint64 categoryId = category.id();
        // Captures by reference, which is fine because it is called only within this branch. The
        // click handler inside it outlives the call and therefore takes the id and the decision by
        // value.
        auto iconButton = [&](const QIcon &icon, const QString &tip, const QString &name, bool approved) {
            auto *b = new QToolButton;
            b->setObjectName(name);
            b->setAutoRaise(true);
            b->setIcon(icon);
            b->setIconSize(QSize(24, 24));
            TranslatedProperty::bind(b, "toolTip", tip);
            b->setEnabled(!busy);
            connect(b, &QToolButton::clicked, this, [this, categoryId, approved] { startDetached(decideCategory(categoryId, approved)); });
            layout->addWidget(b);
        };
        // Passes false, which decideCategory() sends as a refusal; the second button passes true.
        // Both are disabled together while a decision for this category is under way.
        iconButton(FieldIcons::icon(FieldIcons::Shape::Close, 24, QColor(Theme::AlarmRed)), QStringLiteral("退回"),
                   QStringLiteral("categoryReturn_") + id, false);
        iconButton(KitIcons::icon(KitIcons::Shape::CheckCircle, 24, QColor(0xFF07865F)), QStringLiteral("通过"),
                   QStringLiteral("categoryApprove_") + id, true);
    } else {
        auto *pill = new StatusPill(categoryStatusLabel(category.status()), categoryStatusColour(category.status()));
        pill->setObjectName(QStringLiteral("categoryStatus_") + id);
        layout->addWidget(pill, 0, Qt::AlignTop);
    }
    auto *card = new OpsCard(row);
    card->setObjectName(QStringLiteral("categoryCard_") + id);
    return card;
}

// Builds a partner's card with contact details and a badge for the number of its vehicles. A
// missing contact or phone number is replaced by a fixed phrase, so the line keeps its two parts
// around the separator.
QWidget *DriverTerminalPage::partnerCard(const FleetPartnerView &partner) const
{
    const QString id = QString::number(partner.id());
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(avatar(AppIcons::icon(AppIcons::Shape::Account, 22, QColor(HiredOrange)), 0xFFFFE7C7), 0, Qt::AlignTop);
    QWidget *texts = vbox(3);
    texts->layout()->addWidget(raw(withSite(partner.siteName(), partner.name()), 15, 700, Theme::Ink, QStringLiteral("partnerTitle_") + id));
    texts->layout()->addWidget(mixedLine(
        {partner.contactName() ? std::pair<QString, bool>{*partner.contactName(), true}
                               : std::pair<QString, bool>{QStringLiteral("未填联系人"), false},
         {QStringLiteral(" · "), true},
         partner.phoneNumber() ? std::pair<QString, bool>{*partner.phoneNumber(), true}
                               : std::pair<QString, bool>{QStringLiteral("未填电话"), false}},
        12, 400, Theme::Muted, QStringLiteral("partnerLine_") + id));
    layout->addWidget(texts, 1);
    auto *badge = new OpsCountBadge(partnerVehicleCount(partner.id()));
    badge->setObjectName(QStringLiteral("partnerBadge_") + id);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    auto *card = new OpsCard(row);
    card->setObjectName(QStringLiteral("partnerCard_") + id);
    return card;
}

// Builds the whole page anew from current state and then swaps it in. The totals, banner,
// shortcuts, area chips and tabs are drawn in every state; only the part below the tabs depends on
// whether the page is loading, has an error or has data.
void DriverTerminalPage::rebuild()
{
    QWidget *content = vbox(12, QMargins(16, 14, 16, 24));
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    column->addWidget(metrics());
    if (hasWorkMode()) column->addWidget(workModeBanner());
    if (QWidget *grid = actions()) column->addWidget(grid);

    column->addWidget(areaChips(m_session ? m_session->dataAreas() : QList<SessionDataArea>{},
                                QStringLiteral("driverTerminalAreas")));

    auto *tabs = new SegmentedButton;
    tabs->setObjectName(QStringLiteral("driverTerminalTabs"));
    tabs->addSegment(QStringLiteral("0"), QStringLiteral("任务"));
    tabs->addSegment(QStringLiteral("1"), QStringLiteral("车辆"));
    tabs->addSegment(QStringLiteral("2"), QStringLiteral("外租方"));
    // Set before the signal is connected, so restoring the tab cannot reach the handler and start
    // another rebuild inside this one.
    tabs->setSelected(QString::number(m_tab));
    connect(tabs, &SegmentedButton::selectionChanged, this, [this](const QString &value) {
        // The segment values are the tab numbers as text, so "2" becomes 2, which the code below
        // treats as the partner tab. Values and comparisons must stay in step.
        m_tab = value.toInt();
        rebuild();
    });
    column->addWidget(tabs);

    // While loading, the bar stands in for the lists, the error and the empty notice, so an empty
    // page is not announced before the answer is in.
    if (m_loading) {
        column->addWidget(pagekit::loadingBar(QStringLiteral("driverTerminalLoading")));
    } else {
        // An error takes precedence over the lists: even if an earlier overview is still held, its
        // records are not drawn below the message.
        if (m_error) {
            auto *card = new OpsCard(raw(*m_error, 14, 400, Theme::AlarmRed));
            card->setObjectName(QStringLiteral("driverTerminalError"));
            column->addWidget(card);
        } else if (m_overview) {
            if (m_tab == 0) {
                for (const DriverTaskView &t : visibleTasks()) column->addWidget(taskCard(t));
            } else if (m_tab == 1) {
                for (const FleetVehicleView &v : m_overview->vehicles())
                    if (passesArea(m_areaFilter, v.siteId())) column->addWidget(vehicleCard(v));
                // The vehicle tab has two parts, and this heading stays even when no category
                // passes the filter.
                column->addWidget(text(QStringLiteral("载具类别"), 15, 800, Theme::Ink, QStringLiteral("categoryHeading")));
                for (const VehicleCategoryView &c : m_overview->vehicleCategories())
                    if (passesArea(m_areaFilter, c.siteId())) column->addWidget(categoryCard(c));
            } else {
                for (const FleetPartnerView &p : m_overview->fleetPartners())
                    if (passesArea(m_areaFilter, p.siteId())) column->addWidget(partnerCard(p));
            }
        }
        // The notice tests the whole list, before the area filter.
        bool empty = !m_overview;
        QString notice = QStringLiteral("当前没有本账号可见的司机任务。");
        if (m_tab == 1) notice = QStringLiteral("当前没有本账号可见的车辆。");
        if (m_tab == 2) notice = QStringLiteral("当前没有已登记外租方。");
        if (m_overview) {
            // On the vehicle tab only the vehicles count, so the notice can appear below category
            // cards when there are categories but no vehicles.
            empty = m_tab == 0 ? m_overview->driverTasks().isEmpty()
                  : m_tab == 1 ? m_overview->vehicles().isEmpty()
                               : m_overview->fleetPartners().isEmpty();
        }
        if (empty) {
            auto *card = new OpsCard(text(notice, 14, 400, Theme::Muted));
            card->setObjectName(QStringLiteral("driverTerminalEmpty"));
            column->addWidget(card);
        }
    }
    column->addStretch(1);
    // Swapped in only once the new content is complete, so the page is not shown half built.
    replaceContent(m_area, content);
    // Emitted last, so listeners find the new content already in place.
    Q_EMIT stateChanged();
}

} // namespace tavik
