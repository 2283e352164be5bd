/*
 * Draws the yearly target plans held by the controller as cards and runs the dialogs that fill in,
 * submit, review and adjust them. Controller changes lead to rebuild(), which redraws the cards
 * when the plan list differs from the one last drawn. Changes of the API client's queue lead
 * through followQueue() and readQueue() to the same redraw, so that a plan with a waiting write
 * shows a notice. A tapped card opens a plan dialog whose detached coroutines call the controller
 * and end in finish(). Widgets can vanish during any of these waits, so the coroutines hold
 * guarded pointers and test them again after each one.
 */
#include "features/data_center/target_plan_section.h"
#include "l10n/template_text.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/data_center/target_period_tree.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/wrapping_text.h"
#include "widgets/kit_dialog.h"
#include "widgets/modal_barrier.h"
#include "widgets/number_field.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/queued_action_notice.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tavik {

namespace {

// Picks the rows of the sync queue that belong to plans. Reading, following and asking for a
// failure must all use this same path, or a card's notice would not match its row.
const QString kPlansPath = QStringLiteral("/api/v1/data-center/target-tasks/plans");
const QColor kAmber(0xE9, 0x9A, 0x2E);
const QColor kBlue(0x24, 0x79, 0xF2);
const QColor kRed(0xDE, 0x4B, 0x55);
const QColor kDone(0x1F, 0x8A, 0x5B);

// Decides in the plan dialog between filling and reviewing, and also gives the card its
// waiting-for-review label.
const QString kSubmitted = QStringLiteral("SUBMITTED");
constexpr int kPlanContentWidth = 760;

detail::TargetPeriodTreeLook paneLook()
{
    detail::TargetPeriodTreeLook look;
    look.month = QColor(0xDC, 0xEF, 0xE8);
    look.week = QColor(0xFB, 0xE9, 0xCF);
    look.day = QColor(0xDD, 0xEF, 0xF3);
    look.branchIndent = 10;
    look.leafIndent = 12;
    look.emptyValue = QStringLiteral("待分配");
    look.adjustTooltip = QStringLiteral("调整并转移差额");
    return look;
}

// True when the typed value may go to the controller, else says why under the field. An empty
// value goes as it is.
bool valueReads(QLineEdit *edit, Text *line, const QString &notNumber)
{
    // A blank field never reaches the number rule, so a refusal left from an earlier attempt has
    // to be hidden here.
    if (edit->text().trimmed().isEmpty()) {
        line->hide();
        return true;
    }
    // Only the verdict is used; the parsed number is dropped and the callers pass on the text of
    // the field.
    return numberfield::read(edit, line, detail::targetValueRule(notNumber)).problem.isEmpty();
}

// Shows an outcome in green or red. Nothing appears when the anchor is gone or the text is empty,
// and the colour is set only if a bar was really made.
void showBar(QWidget *anchor, const QString &text, bool ok)
{
    if (!anchor || text.isEmpty()) return;
    if (SnackBar *bar = SnackBar::showMessage(anchor, text)) bar->setBackgroundColour(ok ? kDone : kRed);
}

// Hands the label back so that it can be created, styled and placed in a single expression.
QLabel *styled(QLabel *label, const QString &style)
{
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

// The adjust dialog: new value, transfer mode and reason. "确认调整" refuses a value that is no
// number and keeps the dialog open.
class AdjustTargetDialog : public KitDialog {
public:
    // The field starts with the period's present target. targetAmountField() fills m_valueProblem,
    // which the confirm handler needs later to show a refusal.
    AdjustTargetDialog(const DataCenterAnnualTargetPlan &plan, const DataCenterTargetPeriod &period)
        : KitDialog(KitIcons::Shape::FactCheck, 32, kBlue, TemplateText::fill(QStringLiteral("调整%1任务"), period.label()))
    {
        setObjectName(QStringLiteral("adjustTargetDialog"));
        // The title holds the period's label, which is data; as plain text, any markup in it is
        // shown literally instead of being rendered.
        titleLabel()->setTextFormat(Qt::PlainText);
        setFixedWidth(460);
        m_value = new QLineEdit(period.targetValue());
        m_value->setObjectName(QStringLiteral("adjustTargetValue"));
        contentLayout()->addWidget(detail::targetLabelled(QStringLiteral("调整后目标"),
                                                          detail::targetAmountField(m_value, plan.unit(), &m_valueProblem)));
        // The preselected code has to stay one of the codes in transferModes().
        m_mode = detail::targetChoice(QStringLiteral("adjustTargetMode"), TargetPlanSection::transferModes(),
                                      QStringLiteral("NEXT_PERIOD"));
        contentLayout()->addWidget(detail::targetLabelled(QStringLiteral("差额处理"), m_mode));
        m_reason = detail::targetTextArea(QStringLiteral("adjustTargetReason"), {}, 2);
        contentLayout()->addWidget(detail::targetLabelled(QStringLiteral("调整原因（检修、停机等）"), m_reason));
        contentLayout()->addWidget(styled(new Text(QStringLiteral("调整月任务会重新分配该月的周和日；调整周任务会重新分配该周的日。已经锁定的历史任务不会被覆盖。")),
                                          QStringLiteral("font-size: 11px; color: #65798D;")));
        connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("adjustTargetCancel")),
                &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *confirm = addButton(QStringLiteral("确认调整"), ButtonVariant::Filled, QStringLiteral("adjustTargetConfirm"));
        // Keeps Enter in a field from pressing this button as the dialog's automatic default.
        confirm->setAutoDefault(false);
        connect(confirm, &QPushButton::clicked, this, [this] {
            // A blank value passes valueReads() and is accepted too; what it means is left to the
            // controller.
            if (valueReads(m_value, m_valueProblem, TargetPlanSection::invalidPeriodValueMessage())) accept();
        });
    }
    // These three read the live widgets, so they must be called while the dialog still exists;
    // askAdjustment() does so in its closing callback.
    QString value() const { return m_value->text(); }
    QString reason() const { return m_reason->toPlainText(); }
    QString mode() const { return m_mode->currentData().toString(); }

private:
    QLineEdit *m_value;
    Text *m_valueProblem = nullptr;
    QComboBox *m_mode;
    QPlainTextEdit *m_reason;
};

struct AdjustAnswer {
    QString value, reason, mode;
};

// Shows the adjust dialog and waits for the answer; no value means it was cancelled. The plan and
// period are taken by value so that the coroutine owns them for the whole wait.
QCoro::Task<std::optional<AdjustAnswer>> askAdjustment(QWidget *anchor, DataCenterAnnualTargetPlan plan,
                                                       DataCenterTargetPeriod period)
{
    auto *dialog = new AdjustTargetDialog(plan, period);
    // The fields are read here, at closing time, and the dialog is not touched after the await.
    // The order value, reason, mode must match the unpacking below.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(anchor, dialog, [dialog](int code) {
        if (code != QDialog::Accepted) return QVariant();
        return QVariant(QStringList{dialog->value(), dialog->reason(), dialog->mode()});
    });
    const QVariant answer = co_await std::move(shown);
    // Cancelling gives an invalid variant, while a confirmed list of empty strings is still valid,
    // so a blank value is not mistaken for a cancel.
    if (!answer.isValid()) co_return std::nullopt;
    const QStringList parts = answer.toStringList();
    co_return AdjustAnswer{parts.value(0), parts.value(1), parts.value(2)};
}

// The plan dialog. It runs its writes itself and closes after one that succeeded.
class TargetPlanDialog : public KitDialog {
public:
    // The base class is initialised first and takes its title from `plan` before that parameter is
    // moved into m_plan; the body must therefore read m_plan. A null `queuedNotice` means that no
    // write of this plan is waiting.
    TargetPlanDialog(DataCenterController *controller, QWidget *anchor, DataCenterAnnualTargetPlan plan,
                     DataCenterAnnualTargetPlanList list, QWidget *queuedNotice)
        : KitDialog(KitIcons::Shape::FactCheck, 32, kBlue, plan.title()), m_controller(controller), m_anchor(anchor),
          m_plan(std::move(plan)), m_list(std::move(list))
    {
        setObjectName(QStringLiteral("targetPlanDialog"));
        titleLabel()->setTextFormat(Qt::PlainText);
        setMinimumWidth(kPlanContentWidth + 48); // the content and the dialog's margins
        const QString status = m_plan.status();
        // A write waiting in the queue stands until it is sent or discarded: no other one meanwhile.
        const bool queued = queuedNotice != nullptr;
        // The two rights exclude each other through the status: a user who may both fill and
        // review gets only the review controls on a SUBMITTED plan and only the fill controls on
        // any other. With a queued write both are false and the fields can just be read.
        const bool mayFill = m_list.canFill() && status != kSubmitted && !queued;
        const bool mayReview = m_list.canReview() && status == kSubmitted && !queued;

        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("targetPlanScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setFixedSize(kPlanContentWidth, 610);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 8, 0);
        column->setSpacing(12);
        if (queuedNotice) column->addWidget(queuedNotice);
        column->addWidget(styled(new Text(QStringLiteral("年目标自动分配到月；每月固定按1—7、8—14、15—21、22—28、29—月底拆周，周再拆到日。白班和夜班只汇总实际量。")),
                                 QStringLiteral("font-size: 12px; color: #42504B;")));

        auto *pair = new QHBoxLayout;
        pair->setSpacing(12);
        m_value = new QLineEdit(m_plan.annualTargetValue());
        m_value->setObjectName(QStringLiteral("targetPlanValue"));
        // Read-only instead of disabled, so the text can still be selected and copied.
        m_value->setReadOnly(!mayFill);
        pair->addWidget(detail::targetLabelled(TemplateText::fill(QStringLiteral("%1年任务 *"), m_plan.targetYear()),
                                               detail::targetAmountField(m_value, m_plan.unit(), &m_valueProblem), false),
                        1);
        m_method = detail::targetChoice(QStringLiteral("targetPlanMethod"), TargetPlanSection::allocationMethods(),
                                        m_plan.allocationMethod());
        // A plan may carry a method code that is not offered. Clearing the choice avoids showing a
        // method the plan does not have, and method() then falls back to the plan's own code.
        if (m_method->findData(m_plan.allocationMethod()) < 0) m_method->setCurrentIndex(-1);
        m_method->setEnabled(mayFill);
        pair->addWidget(detail::targetLabelled(QStringLiteral("自动分配方式"), m_method), 1);
        column->addLayout(pair);

        m_note = detail::targetTextArea(QStringLiteral("targetPlanNote"), m_plan.note(), 2);
        m_note->setReadOnly(!mayFill);
        column->addWidget(detail::targetLabelled(QStringLiteral("任务说明 / 检修安排"), m_note));
        // Depends on the comment alone, not on the status, so the text stays visible for as long
        // as the plan carries it.
        if (!m_plan.returnComment().isEmpty()) {
            auto *returned =
                styled(new Text(TemplateText::fill(QStringLiteral("退回：%1"), m_plan.returnComment())),
                       QStringLiteral("font-size: 12px; font-weight: 700; color: #DE4B55;"));
            returned->setObjectName(QStringLiteral("targetPlanReturnComment"));
            column->addWidget(returned);
        }
        // m_comment exists only in this case and stays null otherwise, which review() checks
        // before it starts.
        if (mayReview) {
            m_comment = detail::targetTextArea(QStringLiteral("targetPlanReviewComment"), {}, 2);
            column->addWidget(detail::targetLabelled(QStringLiteral("审核意见（退回时必填）"), m_comment));
        }

        auto *detailRow = new QHBoxLayout;
        detailRow->addWidget(styled(new Text(QStringLiteral("任务分配明细")),
                                    QStringLiteral("font-size: 14px; font-weight: 800; color: #13263A;")));
        detailRow->addStretch(1);
        // A remainder of 12.5 with unit t reads "待分配 12.5t"; zero, or text that is no number, adds
        // no label.
        if (detail::isNonZeroAmount(m_plan.undistributedValue())) {
            auto *open = new Text(TemplateText::fill(QStringLiteral("待分配 %1%2"),
                                                     m_plan.undistributedValue(), m_plan.unit()));
            open->setObjectName(QStringLiteral("targetPlanUndistributed"));
            open->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: #E99A2E;"));
            detailRow->addWidget(open);
        }
        column->addLayout(detailRow);
        // Without periods there is no tree and m_tree stays null, so code using it has to test it.
        if (m_plan.periods().isEmpty()) {
            auto *hint = new OpsCard(styled(new Text(QStringLiteral("保存年度目标后，系统会生成完整的月、固定周和日任务。")),
                                            QStringLiteral("font-size: 12px; color: #65798D;")));
            hint->setObjectName(QStringLiteral("targetPlanNoPeriods"));
            column->addWidget(hint);
        } else {
            // Adjusting depends on the right to fill and on an empty queue for this plan, not on
            // the status that mayFill also looks at.
            m_tree = new detail::TargetPeriodTree(m_plan, m_list.canFill() && !queued, paneLook(),
                                                  [this](const DataCenterTargetPeriod &period) {
                                                      // The coroutine runs detached and may outlast the
                                                      // dialog, hence the guarded pointer instead of
                                                      // `this`.
                                                      startDetached(adjust(QPointer<TargetPlanDialog>(this), period));
                                                  });
            column->addWidget(m_tree);
        }
        column->addStretch(1);
        scroll->setWidget(content);
        contentLayout()->addWidget(scroll);

        // Not added to m_writeButtons, so the dialog can be closed while a write runs; finish()
        // therefore has to cope with a dialog that is gone.
        connect(addButton(QStringLiteral("关闭"), ButtonVariant::Text, QStringLiteral("targetPlanClose")),
                &QPushButton::clicked, this, &QDialog::reject);
        if (mayFill) {
            // Each connect uses back(), so it must directly follow the append of its own button.
            m_writeButtons << addButton(QStringLiteral("保存草稿"), ButtonVariant::Outlined, QStringLiteral("targetPlanSaveDraft"));
            connect(m_writeButtons.back(), &QPushButton::clicked, this, [this] { startDetached(save(this, false)); });
            m_writeButtons << addButton(QStringLiteral("提交审核"), ButtonVariant::Filled, QStringLiteral("targetPlanSubmit"));
            connect(m_writeButtons.back(), &QPushButton::clicked, this, [this] { startDetached(save(this, true)); });
        }
        if (mayReview) {
            m_writeButtons << addButton(QStringLiteral("退回"), ButtonVariant::Outlined, QStringLiteral("targetPlanReturn"));
            connect(m_writeButtons.back(), &QPushButton::clicked, this, [this] { startDetached(review(this, false)); });
            m_writeButtons << addButton(QStringLiteral("审核通过"), ButtonVariant::Filled, QStringLiteral("targetPlanApprove"));
            connect(m_writeButtons.back(), &QPushButton::clicked, this, [this] { startDetached(review(this, true)); });
        }
        // Enter in a field must not save, submit or review by way of an automatic default button.
        for (QPushButton *b : m_writeButtons) b->setAutoDefault(false);
    }

private:
    // Blocks the write and adjust buttons so that no second write starts from this dialog during
    // the first; the input fields and the close button stay usable.
    void setBusy(bool busy)
    {
        for (QPushButton *b : m_writeButtons) b->setEnabled(!busy);
        if (m_tree) m_tree->setAdjustEnabled(!busy);
    }
    // With nothing chosen the current data is invalid, and the plan's stored code is sent back
    // unchanged. Choosing the first entry gives EQUAL_MONTHS.
    QString method() const
    {
        const QVariant code = m_method->currentData();
        return code.isValid() ? code.toString() : m_plan.allocationMethod();
    }

    // Shows the controller's outcome, also when the dialog was closed meanwhile; closes the
    // dialog after a success (or always).
    static void finish(QPointer<TargetPlanDialog> self, QPointer<QWidget> anchor,
                       QPointer<DataCenterController> controller, bool ok, bool closeAnyway = false)
    {
        // The bar hangs on the section that opened the dialog, not on the dialog itself, so the
        // outcome still appears after the dialog was closed.
        if (anchor && controller) showBar(anchor, controller->message.value_or(QString()), ok);
        if (!self) return;
        self->setBusy(false);
        // Rejecting after a success is harmless to the caller, as openAnnualTargetPlan() turns
        // every result code into the same empty answer. After a failure the dialog stays open with
        // its input, ready for another try.
        if (ok || closeAnyway) self->reject();
    }

    // Saves a draft, or saves and submits when `submit` is true. It is static and takes a guarded
    // pointer because the dialog can be destroyed while the controller works.
    static QCoro::Task<> save(QPointer<TargetPlanDialog> self, bool submit)
    {
        if (!self || !self->m_controller) co_return;
        // The controller gets this text as typed, not the number parsed by the check.
        const QString value = self->m_value->text();
        if (!valueReads(self->m_value, self->m_valueProblem, TargetPlanSection::invalidYearlyValueMessage())) {
            self->m_value->setFocus(Qt::OtherFocusReason);
            co_return;
        }
        // Copied out before the await, since `self` may be null afterwards and finish() still
        // needs both to show the outcome.
        const QPointer<QWidget> anchor = self->m_anchor;
        const QPointer<DataCenterController> controller = self->m_controller;
        self->setBusy(true);
        const bool ok = co_await controller->saveAnnualTargetPlan(self->m_plan, value, self->m_note->toPlainText(),
                                                                 self->method(), submit);
        finish(self, anchor, controller, ok);
    }

    // Approves the plan, or returns it when `approved` is false. The comment goes to the
    // controller as typed in both cases.
    static QCoro::Task<> review(QPointer<TargetPlanDialog> self, bool approved)
    {
        if (!self || !self->m_controller || !self->m_comment) co_return;
        const QPointer<QWidget> anchor = self->m_anchor;
        const QPointer<DataCenterController> controller = self->m_controller;
        self->setBusy(true);
        const bool ok = co_await controller->reviewAnnualTargetPlan(self->m_plan, approved, self->m_comment->toPlainText());
        finish(self, anchor, controller, ok);
    }

    // Asks for the new value in a second dialog, then writes it. The period is a copy, because the
    // one handed over by the tree need not outlive the wait.
    static QCoro::Task<> adjust(QPointer<TargetPlanDialog> self, DataCenterTargetPeriod period)
    {
        if (!self) co_return;
        const QPointer<QWidget> anchor = self->m_anchor;
        const QPointer<DataCenterController> controller = self->m_controller;
        // A copy in the coroutine lets the confirmed adjustment go on even if the plan dialog
        // disappears while the question is open.
        const DataCenterAnnualTargetPlan plan = self->m_plan;
        const std::optional<AdjustAnswer> answer = co_await askAdjustment(anchor, plan, period);
        // A cancel ends here, before setBusy(), so the plan dialog stays open with its buttons
        // working.
        if (!answer || !controller) co_return;
        if (self) self->setBusy(true);
        const bool ok = co_await controller->adjustTargetPeriod(plan, period, answer->value, answer->reason, answer->mode);
        // Unlike a save or a review, an adjustment closes the plan dialog after a failure as well.
        finish(self, anchor, controller, ok, true);
    }

    QPointer<DataCenterController> m_controller;
    // The section that opened the dialog; it carries the outcome bar and the adjust dialog.
    QPointer<QWidget> m_anchor;
    DataCenterAnnualTargetPlan m_plan;
    // Consulted for the rights to fill and to review; the plan's own data comes from m_plan.
    DataCenterAnnualTargetPlanList m_list;
    QLineEdit *m_value = nullptr;
    Text *m_valueProblem = nullptr;
    QComboBox *m_method = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    detail::TargetPeriodTree *m_tree = nullptr;
    QList<QPushButton *> m_writeButtons;
};

} // namespace

TargetPlanSection::TargetPlanSection(DataCenterController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("annualTargetSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    // The signal also comes for changes that do not concern the plans; rebuild() filters those out
    // by comparing lists.
    if (controller) connect(controller, &DataCenterController::changed, this, &TargetPlanSection::rebuild);
    if (ApiClient *api = controller ? controller->api() : nullptr)
        connect(api, &ApiClient::changed, this, &TargetPlanSection::followQueue);
    // The cards are drawn at once without queue notices; followQueue() then starts a read if the
    // queue already holds rows, and that read redraws them.
    rebuild();
    followQueue();
}

void TargetPlanSection::followQueue()
{
    ApiClient *api = m_controller ? m_controller->api() : nullptr;
    // Compares ids only, to avoid reading the queue on every signal. A row 7 that turns from
    // waiting to failed changes the failed set and so passes, even if the queued set stays the
    // same.
    if (!api || (api->queuedRowIds() == m_seenRows && api->failedRowIds() == m_seenFailed)) return;
    // Noted before the read starts, so further signals with the same ids do not start another one.
    m_seenRows = api->queuedRowIds();
    m_seenFailed = api->failedRowIds();
    // A followed row sent or discarded: the plans are read again with their new state.
    if (m_queuedRows.left(*api) && isVisible()) startDetached(m_controller->refresh());
    startDetached(readQueue());
}

QCoro::Task<> TargetPlanSection::readQueue()
{
    const QPointer<TargetPlanSection> self(this);
    // Numbers the reads so that only the newest one counts: if read 1 ends after read 2 was
    // started, its 1 no longer equals m_queueReads and its rows are dropped.
    const qint64 serial = ++m_queueReads;
    QPointer<ApiClient> api = m_controller ? m_controller->api() : nullptr;
    if (!api) co_return;
    QList<SyncQueueEntry> rows;
    try {
        rows = co_await api->queueEntries();
    } catch (...) {
        co_return; // the queue could not be read: the writes last known stay shown
    }
    // `self` has to be tested first, as the member behind the second test is gone when the section
    // is.
    if (!self || serial != m_queueReads) co_return;
    m_queuedWrites = queuedRecordActions(rows, kPlansPath);
    // Cleared first so that rows of the previous read are not followed any longer.
    m_queuedRows.clear();
    m_queuedRows.follow(rows, kPlansPath);
    // The plan list itself may be unchanged while the notices differ. Without this reset rebuild()
    // would find equal lists and keep the old cards.
    m_shown.reset();
    rebuild();
}

// A status that is not listed, an empty one included, counts as not filled in yet.
QPair<QString, QColor> TargetPlanSection::targetStatus(const QString &status)
{
    if (status == QLatin1String("DRAFT")) return {QStringLiteral("草稿"), kAmber};
    if (status == kSubmitted) return {QStringLiteral("待审核"), kAmber};
    if (status == QLatin1String("APPROVED")) return {QStringLiteral("已生效"), kBlue};
    if (status == QLatin1String("RETURNED")) return {QStringLiteral("已退回"), kRed};
    if (status == QLatin1String("VOID")) return {QStringLiteral("已作废"), kAmber};
    return {QStringLiteral("待填写"), kAmber};
}

// The codes are what a save passes to the controller; the labels are only for display.
QList<QPair<QString, QString>> TargetPlanSection::allocationMethods()
{
    return {{QStringLiteral("EQUAL_MONTHS"), QStringLiteral("12个月平均分配")},
            {QStringLiteral("CALENDAR_DAYS"), QStringLiteral("按每月自然天数分配")}};
}

// The adjust dialog preselects NEXT_PERIOD, so that code has to remain in this list.
QList<QPair<QString, QString>> TargetPlanSection::transferModes()
{
    return {{QStringLiteral("NEXT_PERIOD"), QStringLiteral("转移到下一周期")},
            {QStringLiteral("REMAINING"), QStringLiteral("平均分配到后续周期")},
            {QStringLiteral("HOLD"), QStringLiteral("暂存为上级待分配任务")}};
}

void TargetPlanSection::rebuild()
{
    const bool shown = m_controller && m_controller->domain == QLatin1String("PLANT") && m_controller->annualTargets;
    std::optional<DataCenterAnnualTargetPlanList> plans;
    if (shown) plans = m_controller->annualTargets;
    // m_shown has two levels: the outer one is empty when nothing was drawn yet or a redraw is
    // forced, the inner one when the section was hidden. The first call thus always gets past this
    // test, even with no plans to show.
    if (m_shown && *m_shown == plans) return;
    m_shown = plans;
    // takeAt() hands over the layout item, which must be deleted here; that does not delete its
    // widget. deleteLater() puts the widget's end off to the event loop, so a card is not
    // destroyed in the middle of its own event.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    setVisible(shown);
    if (!shown) return;
    const DataCenterAnnualTargetPlanList &list = *m_controller->annualTargets;
    // For the year 2030 with three plans the header reads "2030年 · 3项"; with no plans it shows 0
    // and the hint card follows below.
    auto *header = new OpsSectionHeader(
        QStringLiteral("目标任务"),
        TemplateText::fill(QStringLiteral("%1年 · %2项"), list.targetYear(), list.plans().size()));
    header->setObjectName(QStringLiteral("annualTargetHeader"));
    m_column->addWidget(header);
    for (const DataCenterAnnualTargetPlan &plan : list.plans()) m_column->addWidget(planCard(plan));
    if (list.plans().isEmpty()) {
        auto *empty = new OpsCard(styled(new Text(QStringLiteral("当前车间没有启用“需要目标任务”的数值字段。")),
                                         QStringLiteral("font-size: 12px; color: #65798D;")));
        empty->setObjectName(QStringLiteral("annualTargetEmpty"));
        m_column->addWidget(empty);
    }
}

QWidget *TargetPlanSection::planCard(const DataCenterAnnualTargetPlan &plan)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(detail::targetIcon(detail::TargetIcon::tree, 22, QColor(0x1F, 0x8A, 0x5B)));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new WrappingText(plan.fieldName());
    name->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 800; color: #13263A;"));
    texts->addWidget(name);
    // A value of 1200 with unit t gives "年目标 1200t · 自动拆到日"; an empty value gives the request to
    // fill it in.
    QLabel *value = plan.annualTargetValue().isEmpty()
                        ? static_cast<QLabel *>(new Text(QStringLiteral("年度目标待填写")))
                        : new Text(TemplateText::fill(QStringLiteral("年目标 %1%2 · 自动拆到日"),
                                                      plan.annualTargetValue(), plan.unit()));
    // The plan id in the object names keeps the same part of different cards apart.
    value->setObjectName(QStringLiteral("targetPlanCardValue_") + QString::number(plan.id()));
    texts->addWidget(styled(value, QStringLiteral("font-size: 11px; color: #65798D;")));
    if (detail::isNonZeroAmount(plan.undistributedValue())) {
        auto *open = new Text(
            TemplateText::fill(QStringLiteral("待分配 %1%2"), plan.undistributedValue(), plan.unit()));
        open->setObjectName(QStringLiteral("targetPlanCardUndistributed_") + QString::number(plan.id()));
        texts->addWidget(styled(open, QStringLiteral("font-size: 11px; font-weight: 700; color: #E99A2E;")));
    }
    row->addLayout(texts, 1);
    const auto [label, colour] = targetStatus(plan.status());
    auto *pill = new StatusPill(label, colour);
    pill->setObjectName(QStringLiteral("targetPlanStatus_") + QString::number(plan.id()));
    row->addWidget(pill, 0, Qt::AlignVCenter);
    auto *chevron = new QLabel;
    chevron->setPixmap(detail::targetIcon(detail::TargetIcon::chevron, 18, QColor(0x65, 0x79, 0x8D)));
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("targetPlanCard_") + QString::number(plan.id()));
    card->setTappable(true);
    if (hasQueuedWrite(plan.id()))
        texts->addWidget(QueuedActionNotice::create(m_controller ? m_controller->api() : nullptr,
                                                    QStringLiteral("操作已保存，等待同步"),
                                                    m_queuedRows.failure(plan.id(), kPlansPath),
                                                    QStringLiteral("targetPlanQueued_") + QString::number(plan.id()), 11));
    // Captures a copy, because `plan` refers into the controller's list, which can be replaced
    // while the card is still on screen.
    connect(card, &OpsCard::tapped, this, [this, plan] { startDetached(openAnnualTargetPlan(plan)); });
    return card;
}

QCoro::Task<> TargetPlanSection::openAnnualTargetPlan(DataCenterAnnualTargetPlan plan)
{
    // The list may have gone between drawing the card and the tap; then nothing opens.
    if (!m_controller || !m_controller->annualTargets) co_return;
    // The notice also serves as a flag: the dialog treats a non-null one as a waiting write and
    // offers no further writes.
    QWidget *notice = hasQueuedWrite(plan.id())
                          ? QueuedActionNotice::create(m_controller->api(), QStringLiteral("操作已保存，等待同步"),
                                                       m_queuedRows.failure(plan.id(), kPlansPath),
                                                       QStringLiteral("targetPlanDialogQueued"), 12)
                          : nullptr;
    auto *dialog = new TargetPlanDialog(m_controller, this, plan, *m_controller->annualTargets, notice);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [](int) { return QVariant(); });
    // The barrier is looked up once showDialog() has been called and before the wait, while the
    // dialog is still up. Making it non-dismissible leaves closing to the dialog itself.
    if (ModalBarrier *barrier = ModalBarrier::of(dialog)) barrier->setDismissible(false);
    co_await std::move(shown);
}

} // namespace tavik
