/*
 * Shows the yearly production targets of one site and year as cards, and opens a plan in a bottom
 * sheet where it can be filled in, reviewed or adjusted. load() reads the plans for m_siteId and
 * m_year, then the sync queue, and rebuild() draws the cards from the members it has set. The
 * buttons of planSheet() lead to savePlan(), review() and adjustPeriod(), which reload the page
 * once the backend has accepted the write. Saves and adjustments may end in the sync queue
 * instead; noteQueued() then marks the plan, and a plan with a queued write is offered no other
 * one. Reviews are posted online only.
 */
#include "features/data_center/annual_target_tasks_page.h"
#include "l10n/template_text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/data_center/target_period_tree.h"
#include "l10n/ui/combo_items.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_dialog.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_card.h"
#include "widgets/number_field.h"
#include "widgets/queued_action_notice.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavik {

namespace {

const QColor kBlue(0x24, 0x79, 0xF2);
const QColor kRed(0xDE, 0x4B, 0x55);
const QColor kDone(0x1F, 0x8A, 0x5B);
const QString kSubmitted = QStringLiteral("SUBMITTED");
const QString kPlansPath = QStringLiteral("/api/v1/data-center/target-tasks/plans");
// Name of the dynamic property that writeButton() sets and setSheetBusy() looks for. A button
// without it is not locked while a request runs, unless its name marks it as one of the tree's
// adjust buttons.
const char *const kWriteButton = "targetWriteButton";

detail::TargetPeriodTreeLook pageLook()
{
    detail::TargetPeriodTreeLook look;
    look.month = QColor(0xDC, 0xEF, 0xE8);
    look.week = QColor(0xFC, 0xE8, 0xCB);
    look.day = QColor(0xDC, 0xEC, 0xF3);
    look.branchIndent = 8;
    look.leafIndent = 8;
    return look; // no placeholder for an empty value, no tooltip
}

// Returns the label it was given, so a new label can be styled inside the call that adds it to a
// layout. It also turns on word wrap.
QLabel *styled(QLabel *label, const QString &style)
{
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

// Use this for sheet buttons that start a write, so that setSheetBusy() can find them.
// Auto-default is off because Enter inside a QDialog would otherwise press such a button.
QPushButton *writeButton(const QString &source, ButtonVariant variant, const QString &name)
{
    QPushButton *b = pagekit::button(source, variant, name);
    b->setProperty(kWriteButton, true);
    b->setAutoDefault(false);
    return b;
}

// Two buttons sharing a row equally.
QHBoxLayout *buttonRow(QPushButton *left, QPushButton *right)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

// How a plan write ended: sent, stored in the sync queue, or failed.
struct WriteResult {
    // At most one of queued and failure is set. With neither, the backend has accepted the write.
    bool queued = false;
    std::optional<qint64> rowId; // of the queued row
    std::exception_ptr failure;
};

// Turns the three ways a post can end into a value, so the callers can go on awaiting after a
// failure, which a catch handler would not allow. The arguments are taken by value because they
// must live in the coroutine while it is suspended.
QCoro::Task<WriteResult> postWrite(QPointer<ApiClient> api, QString path, Json body)
{
    WriteResult result;
    try {
        // A client that is already gone is reported as an ordinary failure, so callers need no
        // separate case for it.
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
        co_await api->postJson(path, std::move(body));
    } catch (const OfflineQueuedException &queued) {
        result.queued = true;
        result.rowId = queued.rowId();
    } catch (...) {
        result.failure = std::current_exception();
    }
    co_return result;
}

// Asks for the reason of a return. Confirming does not check the text; review() treats an empty
// reason like a cancelled dialog and posts nothing.
class ReturnPlanDialog : public KitDialog {
public:
    ReturnPlanDialog() : KitDialog(KitIcons::Shape::Undo, 32, kRed, QStringLiteral("退回年度任务"))
    {
        setObjectName(QStringLiteral("returnPlanDialog"));
        m_reason = detail::targetTextArea(QStringLiteral("returnPlanReason"), {}, 3);
        m_reason->setFixedWidth(420);
        contentLayout()->addWidget(detail::targetLabelled(QStringLiteral("退回原因（必填）"), m_reason));
        connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("returnPlanCancel")),
                &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *confirm = addButton(QStringLiteral("确认退回"), ButtonVariant::Danger, QStringLiteral("returnPlanConfirm"));
        confirm->setAutoDefault(false);
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
        // The field cannot usefully take the focus while the dialog is still being built, so this
        // waits for the event loop.
        QTimer::singleShot(0, m_reason, [w = QPointer<QWidget>(m_reason)] {
            if (w) w->setFocus(Qt::OtherFocusReason);
        });
    }
    // Trimmed here, so a reason of spaces only comes back empty and review() stops on it.
    QString reason() const { return m_reason->toPlainText().trimmed(); }

private:
    QPlainTextEdit *m_reason;
};

// Asks for a new amount for one period, how to treat the difference, and a reason. It only
// collects the input; adjustPeriod() reads the answer and posts it.
class AdjustPeriodDialog : public KitDialog {
public:
    AdjustPeriodDialog(const DataCenterAnnualTargetPlan &plan, const DataCenterTargetPeriod &period)
        : KitDialog(KitIcons::Shape::FactCheck, 32, kBlue, TemplateText::fill(QStringLiteral("调整%1"), period.label()))
    {
        setObjectName(QStringLiteral("adjustPeriodDialog"));
        // The title contains the period's label, which is data. Plain text keeps any markup in it
        // from being interpreted.
        titleLabel()->setTextFormat(Qt::PlainText);
        m_value = new QLineEdit(period.targetValue());
        m_value->setObjectName(QStringLiteral("adjustPeriodValue"));
        m_value->setMinimumWidth(380);
        // targetAmountField() also sets m_valueProblem, the text that the confirm handler below
        // passes on when it checks the amount.
        contentLayout()->addWidget(detail::targetLabelled(QStringLiteral("调整后任务"),
                                                          detail::targetAmountField(m_value, plan.unit(), &m_valueProblem)));
        m_mode = detail::targetChoice(QStringLiteral("adjustPeriodMode"), AnnualTargetTasksPage::transferModes(),
                                      QStringLiteral("NEXT_PERIOD"));
        contentLayout()->addWidget(detail::targetLabelled(QStringLiteral("差额处理"), m_mode));
        m_reason = detail::targetTextArea(QStringLiteral("adjustPeriodReason"), {}, 2);
        contentLayout()->addWidget(detail::targetLabelled(QStringLiteral("调整原因"), m_reason));
        connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("adjustPeriodCancel")),
                &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *confirm = addButton(QStringLiteral("确认调整"), ButtonVariant::Filled, QStringLiteral("adjustPeriodConfirm"));
        confirm->setAutoDefault(false);
        // The dialog closes only when the amount reads without a problem. Otherwise it stays open
        // with everything the user has typed.
        connect(confirm, &QPushButton::clicked, this, [this] {
            const AmountRule rule = detail::targetValueRule(AnnualTargetTasksPage::invalidPeriodValueMessage());
            if (numberfield::read(m_value, m_valueProblem, rule).problem.isEmpty()) accept();
        });
    }
    // The order is fixed: amount, transfer mode code, reason. adjustPeriod() picks the parts by
    // position, so a new entry belongs at the end.
    QStringList answer() const { return {m_value->text(), m_mode->currentData().toString(), m_reason->toPlainText()}; }

private:
    QLineEdit *m_value;
    Text *m_valueProblem = nullptr;
    QComboBox *m_mode;
    QPlainTextEdit *m_reason;
};

// Closes the bottom sheet around the given content. It does nothing when the content is already
// gone or is not inside a sheet, so callers may use it after any wait.
void closeSheet(const QPointer<QWidget> &sheet)
{
    if (!sheet) return;
    if (BottomSheet *s = BottomSheet::of(sheet)) s->finish();
}

} // namespace

AnnualTargetTasksPage::AnnualTargetTasksPage(ApiClient *api, SessionController *session, std::optional<int> siteId,
                                             QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    const QList<SessionDataArea> areas = session ? session->dataAreas() : QList<SessionDataArea>{};
    // The site is the one passed in, else the first data area of the session, else the user's own
    // site. If none of these exists, m_siteId keeps its initial value.
    if (siteId) m_siteId = *siteId;
    else if (!areas.isEmpty()) m_siteId = areas.first().siteId;
    else if (session && session->user()) m_siteId = session->user()->siteId;
    // The clock counts microseconds and Qt wants milliseconds. floorDiv rounds down, so 1999
    // becomes 1 and -1 becomes -1. The year is taken in local time.
    m_year = QDateTime::fromMSecsSinceEpoch(Clock::floorDiv(nowMicros(), 1000)).date().year();

    QScrollArea *area = pagekit::terminalFrame(this, QStringLiteral("annualTargetTasksPage"),
                                              QStringLiteral("annualTargetTasksRefresh"), QStringLiteral("年度生产目标任务"),
                                              QStringLiteral("年 → 月 → 固定周 → 日；班次只记录实际数据"),
                                              QStringLiteral("annualTargetTasksScroll"), [this] { reload(); });
    auto *content = pagekit::vbox(12, QMargins(16, 14, 16, 24));
    auto *column = static_cast<QVBoxLayout *>(content->layout());

    auto *switchRow = new QWidget;
    auto *h = new QHBoxLayout(switchRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // With one area or none there is nothing to choose, and the selector is not created.
    if (areas.size() > 1) {
        h->addWidget(styled(new Text(QStringLiteral("厂区")), QStringLiteral("font-size: 12px; font-weight: 700; color: #42504B;")));
        m_site = new QComboBox;
        m_site->setObjectName(QStringLiteral("annualTargetSite"));
        m_site->setMinimumWidth(180);
        for (const SessionDataArea &a : areas) ComboItems::addRaw(m_site, a.siteName, QVariant(qlonglong(a.siteId)));
        // The item data and the searched value are both stored as qlonglong, so they compare as
        // the same type. A site that is not among the areas gives -1, which leaves the box without
        // a selection.
        m_site->setCurrentIndex(m_site->findData(QVariant(qlonglong(m_siteId))));
        // activated fires only when the user picks an entry, so setting the index in code does not
        // start a load.
        connect(m_site, &QComboBox::activated, this, [this](int i) {
            const QVariant id = m_site->itemData(i);
            if (!id.isValid()) return;
            m_siteId = id.toLongLong();
            reload();
        });
        h->addWidget(m_site);
    }
    h->addStretch(1);
    // Makes one year button; the sign of step decides its tooltip and direction. The lambda
    // captures by reference because it is used only inside this constructor, while the click
    // handler outlives it and copies step.
    const auto arrow = [&](const char *name, detail::TargetIcon icon, int step) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        Tooltip::set(b, step < 0 ? QStringLiteral("上一年") : QStringLiteral("下一年"));
        b->setIcon(QIcon(detail::targetIcon(icon, 20, QColor(0x13, 0x26, 0x3A))));
        connect(b, &QToolButton::clicked, this, [this, step] { changeYear(step); });
        h->addWidget(b);
    };
    arrow("annualTargetPreviousYear", detail::TargetIcon::chevron, -1);
    m_yearLabel = new RawText;
    m_yearLabel->setObjectName(QStringLiteral("annualTargetYear"));
    m_yearLabel->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 800; color: #13263A;"));
    h->addWidget(m_yearLabel);
    arrow("annualTargetNextYear", detail::TargetIcon::chevron, 1);
    // The left arrow is the chevron turned round.
    if (auto *previous = switchRow->findChild<QToolButton *>(QStringLiteral("annualTargetPreviousYear"))) {
        // A scale of -1 on the x axis mirrors the picture left to right and keeps its height.
        QPixmap turned = detail::targetIcon(detail::TargetIcon::chevron, 20, QColor(0x13, 0x26, 0x3A))
                             .transformed(QTransform().scale(-1, 1));
        previous->setIcon(QIcon(turned));
    }
    auto *switchCard = new OpsCard(switchRow);
    switchCard->setObjectName(QStringLiteral("annualTargetSwitchCard"));
    column->addWidget(switchCard);

    // Only this inner column is emptied by rebuild(). The site and year controls above it stay, so
    // they can be used during a load.
    auto *plans = new QWidget;
    m_plans = new QVBoxLayout(plans);
    m_plans->setContentsMargins(0, 0, 0, 0);
    m_plans->setSpacing(10);
    column->addWidget(plans);
    column->addStretch(1);
    area->setWidget(content);

    rebuild();
    // The first callback tells whether a load is running, the second starts one. load() and
    // noteQueued() supply the queue rows to watch.
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { reload(); });
    reload();
}

// An unknown status is shown as its own code. planCard() repeats the list of known codes, so a
// status added here has to be added there as well.
QString AnnualTargetTasksPage::statusLabel(const QString &status)
{
    if (status == QLatin1String("PENDING")) return QStringLiteral("待填写");
    if (status == QLatin1String("DRAFT")) return QStringLiteral("草稿");
    if (status == kSubmitted) return QStringLiteral("待审核");
    if (status == QLatin1String("APPROVED")) return QStringLiteral("已通过");
    if (status == QLatin1String("RETURNED")) return QStringLiteral("已退回");
    return status;
}

// Pairs of code and label. The code is what adjustPeriod() sends as transferMode, so the labels
// can change freely but the codes cannot. AdjustPeriodDialog names NEXT_PERIOD itself and depends
// on it being in this list.
QList<QPair<QString, QString>> AnnualTargetTasksPage::transferModes()
{
    return {{QStringLiteral("NEXT_PERIOD"), QStringLiteral("转到下一周期")},
            {QStringLiteral("REMAINING"), QStringLiteral("分配到全部后续周期")},
            {QStringLiteral("HOLD"), QStringLiteral("暂存为待分配差额")}};
}

// Uses the client's clock while there is a client, so times and request ids on this page come from
// the same source as the client's own. Without one it falls back to the system clock.
qint64 AnnualTargetTasksPage::nowMicros() const
{
    return m_api ? m_api->options().clock->nowMicros() : Clock::system()->nowMicros();
}

// Red for a failure, green otherwise. showMessage() may return null, and then there is no bar to
// colour.
void AnnualTargetTasksPage::message(const QString &text, bool failure)
{
    if (SnackBar *bar = SnackBar::showMessage(this, text)) bar->setBackgroundColour(failure ? kRed : kDone);
}

// May be called while a load is running: the new load takes the latest ticket, and the older one
// drops its result.
void AnnualTargetTasksPage::reload()
{
    // A failed load ends in the error card, so nothing is left to catch.
    startDetached(load());
}

// The label shows the new year at once, because load() redraws the page before it first waits.
void AnnualTargetTasksPage::changeYear(int step)
{
    m_year += step;
    reload();
}

// Reads the plans first and the sync queue second, and redraws at the start and at the end. A
// failure to read the plans does not skip the queue, so the queued marks are refreshed even then.
QCoro::Task<> AnnualTargetTasksPage::load()
{
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    // Set and drawn before the first wait, so the spinner replaces the cards at once. The old
    // m_list is kept meanwhile.
    m_loading = true;
    m_error.reset();
    rebuild();
    const QString path = kPlansPath + QStringLiteral("?siteId=%1&year=%2").arg(m_siteId).arg(m_year);
    std::optional<DataCenterAnnualTargetPlanList> list;
    std::exception_ptr failure;
    try {
        if (!m_api) throw ApiException(0, QStringLiteral("未登录"));
        const Json reply = co_await m_api->getJson(path);
        // After a wait nothing of the page may be touched until the ticket has been checked.
        if (!ticket) co_return;
        // A reply that is not an object is read as an empty one, so it does not reach the parser
        // as an array or null.
        list = DataCenterAnnualTargetPlanList::fromJson(reply.is_object() ? reply : Json::object());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ticket) co_return; // closed, or a later load owns the page
    if (m_api) {
        try {
            const QList<SyncQueueEntry> rows = co_await m_api->queueEntries();
            if (!ticket) co_return;
            m_queuedRows.clear();
            // Replaces the marks noteQueued() has set with what the queue really holds, so a write
            // that has been sent or discarded no longer marks its plan.
            m_queuedWrites = queuedRecordActions(rows, kPlansPath);
            m_queuedRows.follow(rows, kPlansPath);
        } catch (...) {
            // The queue could not be read: the writes last known stay shown.
        }
    }
    // A failed read leaves the earlier list in m_list, although rebuild() shows the error card
    // instead of it.
    if (list) m_list = std::move(list);
    if (failure) m_error = failureText(failure);
    // Only the latest load gets this far. An overtaken one returns earlier and leaves m_loading
    // set, since the newer load is still running.
    m_loading = false;
    rebuild();
    // Emitted after a failed load too, so a listener learns that the load has ended, not that it
    // succeeded.
    Q_EMIT loaded();
}

// Draws exactly one state, tested in this order: loading, error, plans, nothing to show. The order
// matters because m_list can still hold old plans during a load or after a failed one.
void AnnualTargetTasksPage::rebuild()
{
    TranslatedProperty::bind(m_yearLabel, "text", TemplateText::fill(QStringLiteral("%1年"), m_year));
    while (QLayoutItem *item = m_plans->takeAt(0)) {
        // deleteLater() keeps the widget alive until control is back in the event loop, so a card
        // that is still handling an event is not destroyed under it. The layout item is no longer
        // used by anything and can go at once.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    if (m_loading) {
        auto *spinner = new CircularProgressIndicator(36);
        spinner->setObjectName(QStringLiteral("annualTargetLoading"));
        m_plans->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (m_error) {
        auto *card = new OpsCard(styled(new RawText(*m_error), QStringLiteral("font-size: 13px; color: #DE4B55;")));
        card->setObjectName(QStringLiteral("annualTargetError"));
        m_plans->addWidget(card);
        return;
    }
    // A list that was never read and a list without plans end in the same empty card below.
    if (m_list && !m_list->plans().isEmpty()) {
        for (const DataCenterAnnualTargetPlan &plan : m_list->plans()) m_plans->addWidget(planCard(plan));
        return;
    }
    auto *empty = new OpsCard(styled(new Text(QStringLiteral("当前厂区没有启用“需要目标任务”的生产字段。")),
                                     QStringLiteral("font-size: 13px; color: #65798D;")));
    empty->setObjectName(QStringLiteral("annualTargetEmpty"));
    m_plans->addWidget(empty);
}

// Builds the card of one plan. Object names end in the plan id, so plan 12 has the card
// "annualPlanCard_12" and the status chip "annualPlanStatus_12".
QWidget *AnnualTargetTasksPage::planCard(const DataCenterAnnualTargetPlan &plan)
{
    const QString id = QString::number(plan.id());
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: #DCEFE8; border-radius: 20px;"));
    icon->setPixmap(detail::targetIcon(detail::TargetIcon::tree, 22, QColor(0x1F, 0x8A, 0x5B)));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(styled(new RawText(plan.fieldName()), QStringLiteral("font-size: 14px; font-weight: 800; color: #13263A;")));
    QLabel *value = plan.annualTargetValue().isEmpty()
                        ? static_cast<QLabel *>(new Text(QStringLiteral("年度目标待填写")))
                        : new Text(TemplateText::fill(QStringLiteral("年度 %1%2 · 已拆分到日"),
                                                      plan.annualTargetValue(), plan.unit()));
    value->setObjectName(QStringLiteral("annualPlanValue_") + id);
    texts->addWidget(styled(value, QStringLiteral("font-size: 12px; color: #42504B;")));
    texts->addWidget(styled(new RawText(plan.productionScopeName()), QStringLiteral("font-size: 11px; color: #65798D;")));
    row->addLayout(texts, 1);
    // The last argument is true for a status that statusLabel() does not know, whose code is shown
    // as it came.
    auto *chip = new Chip(statusLabel(plan.status()), nullptr, !QStringList{QStringLiteral("PENDING"), QStringLiteral("DRAFT"), kSubmitted, QStringLiteral("APPROVED"), QStringLiteral("RETURNED")}.contains(plan.status()));
    chip->setObjectName(QStringLiteral("annualPlanStatus_") + id);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents); // a tap on it opens the plan
    row->addWidget(chip, 0, Qt::AlignVCenter);
    auto *chevron = new QLabel;
    chevron->setPixmap(detail::targetIcon(detail::TargetIcon::chevron, 18, QColor(0x65, 0x79, 0x8D)));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("annualPlanCard_") + id);
    card->setTappable(true);
    // The plan is captured by value, because load() may replace m_list while the card is still on
    // screen.
    connect(card, &OpsCard::tapped, this, [this, plan] { startDetached(openPlan(plan)); });
    if (!hasQueuedWrite(plan.id())) return card;
    // The texts layout is already part of the card here, so the notice appears as a further line
    // under the scope name.
    texts->addWidget(queuedNotice(plan.id(), QStringLiteral("annualPlanQueued_") + id));
    return card;
}

QWidget *AnnualTargetTasksPage::queuedNotice(qint64 planId, const QString &name)
{
    return QueuedActionNotice::create(m_api, QStringLiteral("操作已保存，等待同步"), m_queuedRows.failure(planId, kPlansPath),
                                      name, 12);
}

// Marks a plan as soon as its write has been queued, without waiting for a load. The action is the
// end of the request path after the plan id: adjusting period 7 of plan 12 gives
// "periods/7/adjust". The next load that can read the queue replaces these marks.
void AnnualTargetTasksPage::noteQueued(qint64 planId, const QString &action, std::optional<qint64> rowId)
{
    m_queuedWrites[planId].append(action);
    m_queuedRows.add(rowId);
    rebuild();
}

// Builds the whole content of the sheet for one plan, as the plan is now. The rights in the list,
// the status and a queued write decide which parts appear. The list is read only during this call
// and no handler keeps it, while the handlers hold copies of the plan.
QWidget *AnnualTargetTasksPage::planSheet(const DataCenterAnnualTargetPlan &plan, const DataCenterAnnualTargetPlanList &list)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("annualPlanSheet"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = pagekit::vbox(12, QMargins(18, 4, 18, 20));
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    // The handlers reach the sheet through this guarded pointer, since it can be closed while one
    // of their requests is still under way.
    const QPointer<QWidget> sheet(scroll);

    auto *head = new QHBoxLayout;
    auto *titles = pagekit::vbox(2);
    titles->layout()->addWidget(styled(new RawText(plan.title()), QStringLiteral("font-size: 17px; font-weight: 800; color: #13263A;")));
    titles->layout()->addWidget(styled(new RawText(plan.productionScopeName() + QStringLiteral(" · ") + plan.taskNo()),
                                       QStringLiteral("font-size: 12px; color: #65798D;")));
    head->addWidget(titles, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("annualPlanSheetClose"));
    close->setAutoRaise(true);
    close->setIcon(KitIcons::icon(KitIcons::Shape::Close, 20, QColor(0x42, 0x50, 0x4B)));
    Tooltip::set(close, QStringLiteral("关闭"));
    // The sheet is the context object, so the connection ends with it. The other buttons of the
    // sheet are connected in the same way.
    connect(close, &QToolButton::clicked, scroll, [sheet] { closeSheet(sheet); });
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);

    auto *hint = new OpsCard(styled(new Text(QStringLiteral("年度目标自动拆成月任务；每月按1—7、8—14、15—21、22—28、29—月底拆周，再拆到每日。调整月/周任务时，差额可转到后续周期。")),
                                    QStringLiteral("font-size: 12px; color: #42504B;")));
    hint->setBackgroundColour(QColor(0xEE, 0xF5, 0xFF));
    column->addWidget(hint);

    const QString status = plan.status();
    // A write waiting in the queue stands until it is sent or discarded: no other one meanwhile.
    const bool queued = hasQueuedWrite(plan.id());
    if (queued) column->addWidget(queuedNotice(plan.id(), QStringLiteral("annualPlanSheetQueued")));
    // Every status except the submitted one can be edited, an approved plan included, provided the
    // user may fill plans and no write is queued.
    if (list.canFill() && status != kSubmitted && !queued) {
        auto *value = new QLineEdit(plan.annualTargetValue());
        value->setObjectName(QStringLiteral("annualPlanValue"));
        // targetAmountField() fills this pointer in. The run lambda below copies it, so the field
        // has to be created before the lambda.
        Text *valueProblem = nullptr;
        column->addWidget(detail::targetLabelled(TemplateText::fill(QStringLiteral("%1年任务 *"), plan.targetYear()),
                                                 detail::targetAmountField(value, plan.unit(), &valueProblem), false));
        QComboBox *method = detail::targetChoice(QStringLiteral("annualPlanMethod"), {{QStringLiteral("EQUAL_MONTHS"), QStringLiteral("12个月平均分配")},
                                                                                     {QStringLiteral("CALENDAR_DAYS"), QStringLiteral("按每月自然天数分配")}},
                                                 plan.allocationMethod());
        column->addWidget(detail::targetLabelled(QStringLiteral("自动分配方式"), method));
        QPlainTextEdit *note = detail::targetTextArea(QStringLiteral("annualPlanNote"), plan.note(), 2);
        column->addWidget(detail::targetLabelled(QStringLiteral("任务说明 / 检修安排"), note));
        QPushButton *draft = writeButton(QStringLiteral("保存草稿"), ButtonVariant::Outlined, QStringLiteral("annualPlanSaveDraft"));
        QPushButton *submit = writeButton(QStringLiteral("提交审核"), ButtonVariant::Filled, QStringLiteral("annualPlanSubmit"));
        column->addLayout(buttonRow(draft, submit));
        // Used when the box has no current entry, for instance because the plan holds a method
        // that is not among the two choices. The plan then keeps the method it had.
        const QString fallbackMethod = plan.allocationMethod();
        // Shared by both buttons; submitting decides whether the plan is sent for review or stored
        // as a draft. A bad amount puts the cursor back into the field and nothing is sent.
        const auto run = [this, plan, sheet, value, valueProblem, method, note, fallbackMethod](bool submitting) {
            const AmountRule rule = detail::targetValueRule(invalidYearlyValueMessage());
            if (!numberfield::read(value, valueProblem, rule).problem.isEmpty()) {
                value->setFocus(Qt::OtherFocusReason);
                return;
            }
            const QVariant code = method->currentData();
            // This coroutine lambda captures nothing and gets all it needs as parameters.
            // Parameters are kept in the coroutine's own frame, whereas captures would live in the
            // temporary lambda object, which is gone once the statement ends and the coroutine is
            // still waiting.
            startDetached([](QPointer<AnnualTargetTasksPage> self, QPointer<QWidget> sheet, QCoro::Task<bool> saving) -> QCoro::Task<> {
                setSheetBusy(sheet, true);
                const bool ok = co_await std::move(saving);
                setSheetBusy(sheet, false);
                // The sheet closes only after a write that was accepted or queued. After a failure
                // it stays open with the user's input. savePlan() waits for its reload, so the
                // cards behind are already up to date when the sheet closes.
                if (self && ok) closeSheet(sheet);
            }(QPointer<AnnualTargetTasksPage>(this), sheet,
              savePlan(plan, value->text(), note->toPlainText(), code.isValid() ? code.toString() : fallbackMethod, submitting)));
        };
        connect(draft, &QPushButton::clicked, scroll, [run] { run(false); });
        connect(submit, &QPushButton::clicked, scroll, [run] { run(true); });
    }
    if (!plan.returnComment().isEmpty()) {
        auto *returned =
            styled(new Text(TemplateText::fill(QStringLiteral("退回原因：%1"), plan.returnComment())),
                   QStringLiteral("font-size: 12px; font-weight: 700; color: #DE4B55;"));
        returned->setObjectName(QStringLiteral("annualPlanReturnComment"));
        column->addWidget(returned);
    }
    // Needs the submitted status, which the form above excludes, so a sheet never shows both pairs
    // of buttons.
    if (list.canReview() && status == kSubmitted && !queued) {
        QPushButton *back = writeButton(QStringLiteral("退回"), ButtonVariant::Outlined, QStringLiteral("annualPlanReturn"));
        QPushButton *approve = writeButton(QStringLiteral("审核通过"), ButtonVariant::Filled, QStringLiteral("annualPlanApprove"));
        column->addLayout(buttonRow(back, approve));
        // Both review buttons go to the same method. Only the return, with false, asks for a
        // reason first.
        connect(back, &QPushButton::clicked, scroll, [this, plan, sheet] { startDetached(review(plan, false, sheet)); });
        connect(approve, &QPushButton::clicked, scroll, [this, plan, sheet] { startDetached(review(plan, true, sheet)); });
    }

    auto *detailRow = new QHBoxLayout;
    detailRow->addWidget(styled(new Text(QStringLiteral("任务分配明细")), QStringLiteral("font-size: 14px; font-weight: 800; color: #13263A;")));
    detailRow->addStretch(1);
    // The amount not yet given to any period is shown only when it is not zero.
    if (detail::isNonZeroAmount(plan.undistributedValue())) {
        auto *open = new Text(
            TemplateText::fill(QStringLiteral("待分配 %1%2"), plan.undistributedValue(), plan.unit()));
        open->setObjectName(QStringLiteral("annualPlanUndistributed"));
        open->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: #E99A2E;"));
        detailRow->addWidget(open);
    }
    column->addLayout(detailRow);
    if (plan.periods().isEmpty()) {
        auto *none = new OpsCard(styled(new Text(QStringLiteral("保存年度目标后生成月、固定周和日任务。")),
                                        QStringLiteral("font-size: 12px; color: #65798D;")));
        none->setObjectName(QStringLiteral("annualPlanNoPeriods"));
        column->addWidget(none);
    } else {
        // The second argument is false for a user who may not fill plans and while a write is
        // queued. The callback receives the period to adjust and leaves the dialog and the request
        // to adjustPeriod().
        column->addWidget(new detail::TargetPeriodTree(plan, list.canFill() && !queued, pageLook(),
                                                       [this, plan, sheet](const DataCenterTargetPeriod &period) {
                                                           startDetached(adjustPeriod(plan, period, sheet));
                                                       }));
    }
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Locks or unlocks the controls that start a write, so that a second one cannot be started while a
// request runs. The close button matches neither test and stays usable. A null sheet is accepted
// because the sheet may have been closed during the request.
void AnnualTargetTasksPage::setSheetBusy(QWidget *sheet, bool busy)
{
    if (!sheet) return;
    for (QAbstractButton *b : sheet->findChildren<QAbstractButton *>()) {
        if (b->property(kWriteButton).toBool() || b->objectName().startsWith(QLatin1String("targetPeriodAdjust_")))
            b->setEnabled(!busy);
    }
    if (auto *tree = sheet->findChild<detail::TargetPeriodTree *>()) tree->setAdjustEnabled(!busy);
}

// Takes the plan by value because the coroutine waits for as long as the sheet is open, and the
// card it came from may be deleted by a reload meanwhile.
QCoro::Task<> AnnualTargetTasksPage::openPlan(DataCenterAnnualTargetPlan plan)
{
    if (!m_list) co_return;
    QWidget *sheet = planSheet(plan, *m_list);
    BottomSheet::Options options;
    // The factor is used for the sheet's limit and for the minimum height below. A window 1000
    // pixels high gives 920 - 40 = 880; one of 40 pixels gives 36 - 40, which is raised to 0.
    options.maxHeightFactor = 0.92;
    // The sheet starts at its full height; its content scrolls.
    sheet->setMinimumHeight(std::max(0, int(window()->height() * options.maxHeightFactor) - 40));
    co_await BottomSheet::open(this, sheet, options);
}

// Stores a draft or submits the plan. The result is true when the backend accepted the write or
// the queue took it, and the caller closes the sheet on true.
QCoro::Task<bool> AnnualTargetTasksPage::savePlan(DataCenterAnnualTargetPlan plan, QString value, QString note,
                                                  QString method, bool submit)
{
    // The caller has already checked the field; this call turns the text into the amount that is
    // posted, and still reports a text it cannot read.
    const detail::TargetValue amount = detail::readTargetValue(value, invalidYearlyValueMessage());
    if (!amount.value) {
        message(amount.problem, true);
        co_return false;
    }
    // A write may have been queued since the sheet was built, so the test made in planSheet() is
    // repeated here.
    if (!m_api || hasQueuedWrite(plan.id())) co_return false;
    const QPointer<AnnualTargetTasksPage> self(this);
    Json body = Json::object();
    body["annualTargetValue"] = *amount.value;
    body["allocationMethod"] = toStd(method);
    body["note"] = toStd(note.trimmed());
    // The version of the plan the sheet was built from, not of one that a later load may have
    // brought.
    body["baseVersion"] = plan.version();
    // Plan 12 at clock reading 5000000 gives "ANNUAL-12-5000000". The word at the front keeps ids
    // of plans, reviews and periods apart.
    body["clientRequestId"] = toStd(QStringLiteral("ANNUAL-%1-%2").arg(plan.id()).arg(nowMicros()));
    body["offlineSource"] = m_api->isOffline();
    const QString path = kPlansPath + QStringLiteral("/%1/%2").arg(plan.id()).arg(submit ? QStringLiteral("submit") : QStringLiteral("draft"));
    Json named = namedForQueue(std::move(body), plan.title());
    const WriteResult result = co_await postWrite(m_api, path, std::move(named));
    // With the page gone only local values may be used, so the result says whether the write
    // failed and no message is shown.
    if (!self) co_return !result.failure;
    if (result.queued) {
        message(QStringLiteral("已离线保存，联网后自动同步"));
        // No reload here: the backend does not have the change yet, so the plan is only marked as
        // waiting.
        noteQueued(plan.id(), submit ? QStringLiteral("submit") : QStringLiteral("draft"), result.rowId);
        co_return true;
    }
    if (result.failure) {
        message(failureText(result.failure), true);
        co_return false;
    }
    message(submit ? QStringLiteral("年度任务已提交审核") : QStringLiteral("年度任务已保存并自动分配"));
    co_await load();
    co_return true;
}

// Approves or returns a submitted plan. A return needs a reason and asks for it before anything is
// locked or sent.
QCoro::Task<> AnnualTargetTasksPage::review(DataCenterAnnualTargetPlan plan, bool approved, QPointer<QWidget> sheet)
{
    const QPointer<AnnualTargetTasksPage> self(this);
    QString comment;
    if (!approved) {
        auto *dialog = new ReturnPlanDialog;
        QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [dialog](int code) {
            // Any way of closing the dialog other than confirming gives an invalid QVariant, which
            // stands for no answer.
            return code == QDialog::Accepted ? QVariant(dialog->reason()) : QVariant();
        });
        const QVariant answer = co_await std::move(shown);
        // Nothing is posted when the page is gone, the dialog was cancelled or the reason is
        // empty.
        if (!self || !answer.isValid() || answer.toString().isEmpty()) co_return;
        comment = answer.toString();
    }
    // Checked after the dialog, because the client can go away while the user is typing. An
    // approval sends an empty comment.
    if (!m_api) co_return;
    Json body = Json::object();
    body["approved"] = approved;
    body["comment"] = toStd(comment);
    body["baseVersion"] = plan.version();
    body["clientRequestId"] = toStd(QStringLiteral("ANNUAL-REVIEW-%1-%2").arg(plan.id()).arg(nowMicros()));
    const QString path = kPlansPath + QStringLiteral("/%1/review").arg(plan.id());
    setSheetBusy(sheet, true);
    std::exception_ptr failure;
    try {
        // This write does not go through postWrite() and has no queued outcome: whatever is thrown
        // is shown as a failure, and the sheet stays open.
        co_await m_api->postJsonOnlineOnly(path, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    // Unlocks the sheet whatever the outcome, so the user can try again. It needs only the sheet,
    // not the page, and can therefore come before the check of self.
    setSheetBusy(sheet, false);
    if (!self) co_return;
    if (failure) {
        message(failureText(failure), true);
        co_return;
    }
    message(approved ? QStringLiteral("年度任务已审核通过") : QStringLiteral("年度任务已退回"));
    // The sheet still shows the plan as submitted, with its review buttons, so it is closed before
    // the reload.
    closeSheet(sheet);
    co_await load();
}

// Asks for the new amount of one period and posts it. The sheet stays usable while the dialog is
// being filled in and is locked only for the request.
QCoro::Task<> AnnualTargetTasksPage::adjustPeriod(DataCenterAnnualTargetPlan plan, DataCenterTargetPeriod period,
                                                  QPointer<QWidget> sheet)
{
    const QPointer<AnnualTargetTasksPage> self(this);
    auto *dialog = new AdjustPeriodDialog(plan, period);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [dialog](int code) {
        return code == QDialog::Accepted ? QVariant(dialog->answer()) : QVariant();
    });
    const QVariant answer = co_await std::move(shown);
    if (!self || !answer.isValid()) co_return;
    const QStringList parts = answer.toStringList();
    // value() gives an empty string for a missing position instead of failing. The amount is read
    // again here because the dialog returns plain text.
    const detail::TargetValue amount = detail::readTargetValue(parts.value(0), invalidPeriodValueMessage());
    if (!amount.value) {
        message(amount.problem, true);
        co_return;
    }
    // Tested only after the dialog, since a write for this plan may have been queued while it was
    // open.
    if (!m_api || hasQueuedWrite(plan.id())) co_return;
    Json body = Json::object();
    body["targetValue"] = *amount.value;
    body["transferMode"] = toStd(parts.value(1));
    body["note"] = toStd(parts.value(2).trimmed());
    // The version of the period, not of the plan as in savePlan() and review().
    body["baseVersion"] = period.version();
    body["clientRequestId"] = toStd(QStringLiteral("PERIOD-%1-%2").arg(period.id()).arg(nowMicros()));
    body["offlineSource"] = m_api->isOffline();
    const QString path = kPlansPath + QStringLiteral("/%1/periods/%2/adjust").arg(plan.id()).arg(period.id());
    setSheetBusy(sheet, true);
    // Plan title and period label together name the write, since one plan has many periods.
    Json named = namedForQueue(std::move(body), plan.title() + QStringLiteral(" · ") + period.label());
    const WriteResult result = co_await postWrite(m_api, path, std::move(named));
    setSheetBusy(sheet, false);
    if (!self) co_return;
    // The sheet stays open after a failure, unlocked again, so the adjustment can be repeated.
    if (result.failure) {
        message(failureText(result.failure), true);
        co_return;
    }
    // Closed for a sent and for a queued adjustment alike, because the amounts and buttons it
    // shows no longer fit the plan.
    closeSheet(sheet);
    if (result.queued) {
        message(QStringLiteral("调整已离线保存，联网后自动同步"));
        // The period id is part of the action, so the mark tells which period of the plan is
        // waiting.
        noteQueued(plan.id(), QStringLiteral("periods/%1/adjust").arg(period.id()), result.rowId);
        co_return;
    }
    message(QStringLiteral("周期任务已调整，下级任务已自动重算"));
    // The message says that lower periods were recalculated, and the new amounts reach the page
    // only with this load.
    co_await load();
}

} // namespace tavik
