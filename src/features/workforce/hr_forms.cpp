/*
 * Builds the dialogs and the page in which HR requests are decided, filled in and filed. The
 * correction, wage and salary dialogs share one path: the submit button calls accept(), which asks
 * check() for a request body, closes the dialog if there is one and otherwise leaves it open;
 * showBodyDialog then hands the body to the caller, since these dialogs send nothing themselves.
 * The request page keeps its choices in members, and refresh() copies them to the widgets after a
 * change. Its coroutines wait for dialogs or for the server, so they check that the page still
 * exists before touching it again.
 */
#include "features/workforce/hr_forms.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/time/iso_time.h"
#include "features/workforce/human_resources_formats.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "widgets/button_elide_filter.h"
#include "widgets/page_kit.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/kit_icons.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tavik::detail {

namespace {


// The line counts limit the height of the box, not the text: a longer text scrolls inside it.
QPlainTextEdit *textArea(const QString &name, int minLines, int maxLines)
{
    auto *area = new QPlainTextEdit;
    area->setObjectName(name);
    const int line = QFontMetrics(area->font()).lineSpacing();
    area->setMinimumHeight(minLines * line + 16);
    area->setMaximumHeight(maxLines * line + 16);
    return area;
}

QLineEdit *lineEdit(const QString &name, const QString &text = {}, const QString &hint = {})
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setMinimumHeight(40);
    if (!hint.isEmpty()) InputDecoration::of(edit)->setHintText(hint);
    return edit;
}

// A field with its label above it (and its error below, when named).
QWidget *labelled(const QString &label, QWidget *field, QLabel *error = nullptr)
{
    // The layout belongs to the box, so the field and the error line become its children and are
    // destroyed, shown and hidden with it. The shift selector of the request page is hidden
    // together with its caption this way.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    Text *caption = pagekit::text(label, 12, 400, Theme::Muted);
    // The caption names its field to screen readers.
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addWidget(field);
    if (error) column->addWidget(error);
    return box;
}

QLabel *redLine(const QString &name)
{
    auto *label = new Text;
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    Theme::setTextSize(label, 12);
    // Hidden until showError has a message, so that an empty line takes no room in the form.
    label->hide();
    return label;
}

// The message is an interface text (a refusal sentence of the form), translated.
void showError(QLabel *label, const QString &message)
{
    // QLabel::setText is not virtual: called through the base pointer it would pass by a setText
    // that Text declares itself. Hence the cast, although redLine creates a Text.
    if (auto *text = qobject_cast<Text *>(label))
        text->setText(message);
    else
        label->setText(message);
    // An empty message hides the line, which is how the callers clear an earlier error.
    label->setVisible(!message.isEmpty());
}

QString amountText(double value)
{
    // Two decimals with a point and no exponent or grouping, whatever the system's locale, so that
    // amountOf can read the text back: 1234.5 becomes 1234.50.
    return QString::number(value, 'f', 2);
}

// Picks a day between two days; none when cancelled.
class DayPickerDialog : public KitDialog {
public:
    DayPickerDialog(const QDate &first, const QDate &initial, const QDate &last)
        : KitDialog(KitIcons::Shape::FactCheck, 32, QColor(Theme::BrandBlue), QStringLiteral("选择日期"))
    {
        setObjectName(QStringLiteral("hrDayPicker"));
        calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("hrDayCalendar"));
        // The range comes before the selection, so an initial day outside it is moved to the
        // nearest day allowed. This happens when the start day has been moved past the end day
        // that the picker opens with.
        calendar->setDateRange(first, last);
        calendar->setSelectedDate(initial);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        contentLayout()->addWidget(calendar);
        connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("hrDayCancel")), &QPushButton::clicked,
                this, &QDialog::reject);
        connect(addButton(QStringLiteral("确定"), ButtonVariant::Filled, QStringLiteral("hrDayOk")), &QPushButton::clicked,
                this, &QDialog::accept);
    }
    // Public because pickDay reads the selected day from it when the dialog closes.
    QCalendarWidget *calendar;
};

} // namespace

// ---- decision

HrDecisionDialog::HrDecisionDialog(bool approve, QWidget *parent)
    : KitDialog(KitIcons::Shape::RateReview, 40, QColor(approve ? 0xFF2479F2 : 0xFFD32F2F),
                approve ? QStringLiteral("通过人事申请") : QStringLiteral("退回人事申请"), parent)
{
    setObjectName(QStringLiteral("hrDecisionDialog"));
    m_comment = textArea(QStringLiteral("hrDecisionComment"), 2, 4);
    m_comment->setMinimumWidth(320);
    contentLayout()->addWidget(labelled(QStringLiteral("审批意见"), m_comment));
    connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("hrDecisionCancel")),
            &QPushButton::clicked, this, &QDialog::reject);
    // Confirming accepts at once: the comment may be empty, and it is up to the caller what to
    // make of that.
    connect(addButton(QStringLiteral("确认"), ButtonVariant::Filled, QStringLiteral("hrDecisionConfirm")),
            &QPushButton::clicked, this, &QDialog::accept);
}

QString HrDecisionDialog::comment() const
{
    return m_comment->toPlainText().trimmed();
}

// ---- body dialogs

void HrBodyDialog::accept()
{
    // check() both validates and builds, so a body exists only for input that passed. It has shown
    // its messages by the time it returns none, and the dialog simply stays open for another try.
    std::optional<Json> body = check();
    if (!body) return;
    // Stored before the base class closes the dialog, because showBodyDialog reads body() from the
    // accepted dialog.
    m_body = std::move(*body);
    KitDialog::accept();
}

QLabel *HrBodyDialog::errorLabel(const QString &name)
{
    // Gives the derived dialogs the file's error line. The name matters: the wage and salary
    // dialogs look their labels up by it in check().
    return redLine(name);
}

QCoro::Task<std::optional<Json>> showBodyDialog(QWidget *context, HrBodyDialog *dialog)
{
    // The body travels as JSON text inside the QVariant, and an invalid QVariant stands for a
    // cancelled dialog. Taking it here, as the dialog finishes, means the code after the wait does
    // not need the dialog to exist any more.
    const std::function<QVariant(int)> resultOf = [dialog](int code) {
        return code == QDialog::Accepted ? QVariant(QString::fromStdString(dumpJson(dialog->body()))) : QVariant();
    };
    const QVariant result = co_await ModalBarrier::showDialog(context, dialog, resultOf);
    if (!result.isValid()) co_return std::nullopt;
    co_return parseJson(result.toString().toUtf8());
}

namespace {

// The zone the correction dialog shows and reads times in: the computer's, or its current offset
// where the zone database does not know it.
QTimeZone computerZone()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // A zone made from an offset alone has no daylight saving changes, so no typed time is skipped
    // or repeated in it.
    return zone.isValid() ? zone : QTimeZone(QDateTime::currentDateTime().offsetFromUtc());
}

QString clockText(const std::optional<QDateTime> &time, const QTimeZone &zone)
{
    // Drops the seconds; hr::correctionTimes compares by the minute for that reason. A missing
    // time gives an empty field.
    return time ? time->toTimeZone(zone).toString(QStringLiteral("HH:mm")) : QString();
}

} // namespace

// The zone is read once, here, and kept for check(). If it were read again on submit and the
// computer's zone had changed meanwhile, an untouched 08:00 would no longer match the recorded
// time and would be taken for a typed one.
AttendanceCorrectionDialog::AttendanceCorrectionDialog(const AttendanceView &record, QWidget *parent)
    : HrBodyDialog(KitIcons::Shape::FactCheck, 40, QColor(Theme::BrandBlue),
                   TemplateText::fill(QStringLiteral("%1 · 考勤修正审批"), record.person().displayName()), parent),
      m_record(record), m_zone(computerZone())
{
    setObjectName(QStringLiteral("attendanceCorrectionDialog"));
    const PersonnelIdentityView &p = record.person();
    QWidget *who = pagekit::mixedLine({{QStringLiteral("账号/工号 "), false},
                                      {p.employeeNo() + QStringLiteral(" · ") + p.siteName() + QStringLiteral(" · ") +
                                           hr::date(record.date()),
                                       true}},
                                     12, 400, Theme::Muted, QStringLiteral("correctionWho"));
    contentLayout()->addWidget(who);
    // 08:00 and 18:00 are hints in an empty field, not defaults: a field left empty sends no time.
    m_clockIn = lineEdit(QStringLiteral("correctionClockIn"), clockText(record.clockInAt(), m_zone), QStringLiteral("08:00"));
    m_clockOut = lineEdit(QStringLiteral("correctionClockOut"), clockText(record.clockOutAt(), m_zone), QStringLiteral("18:00"));
    auto *times = new QHBoxLayout;
    times->addWidget(labelled(QStringLiteral("上班时间"), m_clockIn));
    times->addWidget(labelled(QStringLiteral("下班时间"), m_clockOut));
    contentLayout()->addLayout(times);
    m_clockInLocation = lineEdit(QStringLiteral("correctionClockInLocation"), record.clockInLocation().value_or(QString()));
    m_clockOutLocation =
        lineEdit(QStringLiteral("correctionClockOutLocation"), record.clockOutLocation().value_or(QString()));
    contentLayout()->addWidget(labelled(QStringLiteral("上班地点"), m_clockInLocation));
    contentLayout()->addWidget(labelled(QStringLiteral("下班地点"), m_clockOutLocation));
    m_reason = textArea(QStringLiteral("correctionReason"), 2, 4);
    contentLayout()->addWidget(labelled(QStringLiteral("修正原因 *"), m_reason));
    m_error = errorLabel(QStringLiteral("correctionError"));
    contentLayout()->addWidget(m_error);
    contentLayout()->addWidget(pagekit::text(QStringLiteral("提交只会生成待审批变更单；审批通过后才替换正式考勤。"), 12, 400,
                                            Theme::Muted));
    setMinimumWidth(420);
    connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("correctionCancel")),
            &QPushButton::clicked, this, &QDialog::reject);
    connect(addButton(QStringLiteral("提交审批"), ButtonVariant::Filled, QStringLiteral("correctionSubmit")),
            &QPushButton::clicked, this, &AttendanceCorrectionDialog::accept);
}

std::optional<Json> AttendanceCorrectionDialog::check()
{
    // Uses the same record and zone that filled the fields, so an untouched field is recognised
    // and resends the recorded instant with its seconds.
    const hr::CorrectionTimes times = hr::correctionTimes(m_clockIn->text(), m_clockOut->text(), m_record, m_zone);
    const std::optional<QDateTime> &in = times.clockIn;
    const std::optional<QDateTime> &out = times.clockOut;
    if (times.problem != hr::CorrectionProblem::None) {
        showError(m_error, hr::correctionProblemText(times.problem));
        return std::nullopt;
    }
    const QString reason = m_reason->toPlainText().trimmed();
    // Checked after the times, because both share one error line: the user sees one problem at a
    // time, the times first.
    if (reason.isEmpty()) {
        showError(m_error, QStringLiteral("请填写修正原因"));
        return std::nullopt;
    }
    // Removes the message of an earlier failed attempt.
    showError(m_error, QString());
    Json body = Json::object();
    body["userId"] = m_record.userId();
    body["date"] = toStd(hr::date(m_record.date()));
    // An empty field is sent as an explicit null, and the key stays in the body.
    body["clockInAt"] = in ? Json(toStd(formatIsoUtc(*in))) : Json();
    body["clockOutAt"] = out ? Json(toStd(formatIsoUtc(*out))) : Json();
    // The locations are sent even when unchanged; a cleared or missing one goes out as an empty
    // string, unlike the times.
    body["clockInLocation"] = toStd(m_clockInLocation->text().trimmed());
    body["clockOutLocation"] = toStd(m_clockOutLocation->text().trimmed());
    body["reason"] = toStd(reason);
    return body;
}

WageDialog::WageDialog(const PayrollView &record, const QDate &today, QWidget *parent)
    : HrBodyDialog(KitIcons::Shape::RateReview, 40, QColor(Theme::BrandBlue), TemplateText::fill(QStringLiteral("%1 · 工资增减"), record.userName()),
                   parent),
      m_record(record), m_today(today)
{
    setObjectName(QStringLiteral("wageDialog"));
    m_type = new QComboBox;
    m_type->setObjectName(QStringLiteral("wageType"));
    // The combo box shows the label and carries the code as item data. check() reads the data, so
    // the wording can change without affecting what is sent.
    m_type->addItem(QStringLiteral("扣款"), QStringLiteral("DEDUCTION"));
    m_type->addItem(QStringLiteral("奖励/补贴"), QStringLiteral("BONUS"));
    contentLayout()->addWidget(labelled(QStringLiteral("类型"), m_type));
    m_amount = lineEdit(QStringLiteral("wageAmount"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Not kept in a member: check() finds it by this object name, so the two places must be
    // renamed together.
    QLabel *amountError = errorLabel(QStringLiteral("wageAmountError"));
    contentLayout()->addWidget(labelled(QStringLiteral("金额（GHS）"), m_amount, amountError));
    m_reason = textArea(QStringLiteral("wageReason"), 1, 3);
    contentLayout()->addWidget(labelled(QStringLiteral("原因 *"), m_reason));
    setMinimumWidth(380);
    connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("wageCancel")), &QPushButton::clicked,
            this, &QDialog::reject);
    connect(addButton(QStringLiteral("提交调整审批"), ButtonVariant::Filled, QStringLiteral("wageSubmit")),
            &QPushButton::clicked, this, &WageDialog::accept);
}

std::optional<Json> WageDialog::check()
{
    auto *error = findChild<QLabel *>(QStringLiteral("wageAmountError"));
    const std::optional<double> amount = hr::amountOf(m_amount->text());
    // Three outcomes: an unreadable text gets the message for its refusal, a readable amount of 0
    // or less gets its own message, and a good one clears the line. An empty field reads as 0 and
    // so lands in the second case.
    showError(error, !amount ? hr::amountProblem(m_amount->text()) : *amount <= 0 ? QStringLiteral("金额必须大于 0") : QString());
    if (!amount || *amount <= 0) return std::nullopt;
    const QString reason = m_reason->toPlainText().trimmed();
    if (reason.isEmpty()) return std::nullopt;
    const QString type = m_type->currentData().toString();
    Json body = Json::object();
    body["userId"] = m_record.userId();
    body["type"] = toStd(type);
    // The user types a positive amount for both types, and the sign is set here: 50 as a deduction
    // is sent as -50, as a bonus as 50. The check above keeps a typed minus from reversing this.
    body["amount"] = type == QLatin1String("DEDUCTION") ? -*amount : *amount;
    body["reason"] = toStd(reason);
    // The day handed in by the caller, not one the user can choose.
    body["effectiveDate"] = toStd(formatDate(m_today));
    return body;
}

SalaryPlanDialog::SalaryPlanDialog(const PayrollView &record, const QDate &today, QWidget *parent)
    : HrBodyDialog(KitIcons::Shape::RateReview, 40, QColor(Theme::BrandBlue), TemplateText::fill(QStringLiteral("%1 · 工资方案"), record.userName()),
                   parent),
      m_record(record), m_today(today)
{
    setObjectName(QStringLiteral("salaryPlanDialog"));
    m_mode = new QComboBox;
    m_mode->setObjectName(QStringLiteral("salaryMode"));
    // Tells whether the record's mode is among the offered codes; if not, the box needs an extra
    // entry before it can select it.
    bool known = false;
    for (const auto &[code, label] : hr::wageModeChoices()) {
        m_mode->addItem(label, code);
        known = known || code == record.wageMode();
    }
    // A mode outside the four codes is shown as its code and kept until another is chosen.
    if (!known) ComboItems::addRaw(m_mode, record.wageMode(), record.wageMode());
    // Must follow the extra entry. Without that entry findData would give -1 for an unlisted mode,
    // the box would be left blank, and check() would send an empty mode.
    m_mode->setCurrentIndex(m_mode->findData(record.wageMode()));
    contentLayout()->addWidget(labelled(QStringLiteral("工资模式"), m_mode));
    const auto amountField = [this](const QString &name, double value, const QString &label) {
        QLineEdit *edit = lineEdit(name, amountText(value));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // The error line is named after its field, salaryFixedError for salaryFixed, and check()
        // builds the same name to find it.
        contentLayout()->addWidget(labelled(label, edit, errorLabel(name + QStringLiteral("Error"))));
        return edit;
    };
    m_fixed = amountField(QStringLiteral("salaryFixed"), record.baseAmount(), QStringLiteral("每月固定部分（GHS）"));
    m_tripRate = amountField(QStringLiteral("salaryTripRate"), record.tripRate(), QStringLiteral("每一有效趟单价（GHS）"));
    m_loadRate = amountField(QStringLiteral("salaryLoadRate"), record.loadRate(), QStringLiteral("每装一车单价（GHS）"));
    contentLayout()->addWidget(pagekit::text(
        QStringLiteral("提交后进入审批；审批通过才从今天起生效，旧方案和修改前数据均可追溯。"), 12, 400, Theme::Muted));
    setMinimumWidth(400);
    connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("salaryCancel")), &QPushButton::clicked,
            this, &QDialog::reject);
    connect(addButton(QStringLiteral("提交方案审批"), ButtonVariant::Filled, QStringLiteral("salarySubmit")),
            &QPushButton::clicked, this, &SalaryPlanDialog::accept);
}

// Goes through the three amounts before deciding, so that each wrong field shows its own message
// after one press. Zero is accepted, and an empty field counts as zero; negative amounts are
// refused.
std::optional<Json> SalaryPlanDialog::check()
{
    bool ok = true;
    double values[3] = {0, 0, 0};
    // The order fixes the meaning of values: index 0 is the fixed part, 1 the trip rate and 2 the
    // load rate, as the body reads them below.
    QLineEdit *fields[3] = {m_fixed, m_tripRate, m_loadRate};
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> v = hr::amountOf(fields[i]->text());
        showError(findChild<QLabel *>(fields[i]->objectName() + QStringLiteral("Error")),
                  !v ? hr::amountProblem(fields[i]->text()) : *v < 0 ? QStringLiteral("金额不能小于 0") : QString());
        if (!v || *v < 0) ok = false;
        else values[i] = *v;
    }
    if (!ok) return std::nullopt;
    Json body = Json::object();
    body["userId"] = m_record.userId();
    body["wageMode"] = toStd(m_mode->currentData().toString());
    // The three amounts are sent whatever mode is chosen, including rates that the mode's label
    // does not mention.
    body["fixedAmount"] = values[0];
    body["tripRate"] = values[1];
    body["loadRate"] = values[2];
    body["effectiveFrom"] = toStd(formatDate(m_today));
    return body;
}

// ---- organisation picker

TransferOrganizationPicker::TransferOrganizationPicker(const QList<hr::TransferOrganization> &organizations,
                                                       std::optional<qint64> chosen, QWidget *parent)
    : KitDialog(KitIcons::Shape::Search, 32, QColor(Theme::BrandBlue), QStringLiteral("选择调入组织"), parent),
      m_organizations(organizations), m_chosen(chosen)
{
    setObjectName(QStringLiteral("transferOrganizationPicker"));
    contentLayout()->addWidget(
        pagekit::text(QStringLiteral("车间优先显示，也可搜索部门、采坑、仓库或班组"), 12, 400, Theme::Muted));
    m_search = lineEdit(QStringLiteral("transferSearch"), {}, QStringLiteral("搜索车间或组织名称"));
    m_search->setClearButtonEnabled(true);
    // Each change of the text, including the clear button, rebuilds the whole list from
    // m_organizations; the full list itself is left untouched.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text.trimmed();
        rebuild();
    });
    contentLayout()->addWidget(m_search);
    auto *scroll = pagekit::scrollArea(QStringLiteral("transferList"));
    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    scroll->setWidget(m_listHost);
    scroll->setMinimumHeight(360);
    scroll->setMinimumWidth(380);
    contentLayout()->addWidget(scroll);
    connect(addButton(QStringLiteral("关闭"), ButtonVariant::Text, QStringLiteral("transferClose")), &QPushButton::clicked,
            this, &QDialog::reject);
    rebuild();
    // Put off until the event loop runs again, since the dialog is not shown yet while it is being
    // constructed. With the field as context object, the call is dropped if the field is destroyed
    // first.
    QTimer::singleShot(0, m_search, [field = m_search] { field->setFocus(Qt::OtherFocusReason); });
}

void TransferOrganizationPicker::rebuild()
{
    // takeAt hands over the layout item but leaves the widget with its parent, so both have to be
    // disposed of. The stretch at the end is an item without a widget and is just deleted.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden first: a show still queued for it would make it a window of its own.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const auto groups = hr::organizationGroups(m_organizations, m_query);
    // The loop below then has nothing to add, so this line is what tells the user that the search
    // found nothing.
    if (groups.isEmpty()) {
        m_list->addWidget(pagekit::text(QStringLiteral("没有找到匹配的组织"), 13, 400, Theme::Muted,
                                       QStringLiteral("transferEmpty")));
    }
    for (const auto &[group, members] : groups) {
        // The group's word and its count, looked up whole and filled in the display language.
        const QString title = TemplateText::fill(QStringLiteral("%1 · %2 个"), TemplateText::ui(group), members.size());
        QWidget *heading = pagekit::text(title, 13, 700, Theme::Ink, QStringLiteral("transferGroup"));
        TranslatedProperty::bind(heading, "accessibleName", title);
        m_list->addWidget(heading);
        for (const hr::TransferOrganization &o : members) {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(pagekit::raw(o.name, 14, 700, Theme::Ink, QStringLiteral("transferName")));
            texts->addWidget(pagekit::text(hr::organizationTypeName(o.type), 12, 400, Theme::Muted));
            layout->addLayout(texts, 1);
            // Marks the organisation the caller already has; tapping it again is an ordinary
            // choice and returns the same id.
            const bool chosen = m_chosen && *m_chosen == o.id;
            auto *mark = new QLabel;
            mark->setPixmap(KitIcons::pixmap(chosen ? KitIcons::Shape::CheckCircle : KitIcons::Shape::ChevronRight, 20,
                                             QColor(chosen ? Theme::BrandBlue : Theme::Muted)));
            layout->addWidget(mark);
            auto *card = new OpsCard(row);
            card->setObjectName(QStringLiteral("transferOrganization"));
            card->setAccessibleName(o.name);
            card->setProperty("orgId", o.id);
            card->setTappable(true);
            if (chosen) card->setBackgroundColour(Theme::withAlpha(QColor(Theme::BrandBlue), 0.09));
            // Copied for the lambda: o refers into the local groups, which are gone by the time
            // the card is tapped.
            const qint64 id = o.id;
            connect(card, &OpsCard::tapped, this, [this, id] {
                // Set before accept(), because the result is taken from picked() when the dialog
                // finishes. A tap is the whole choice; there is no confirm button.
                m_picked = id;
                accept();
            });
            m_list->addWidget(card);
        }
    }
    // Keeps a short list at the top of the scroll area instead of spreading the cards over its
    // height.
    m_list->addStretch(1);
}

QCoro::Task<std::optional<qint64>> showTransferOrganizationPicker(QWidget *context,
                                                                  QList<hr::TransferOrganization> organizations,
                                                                  std::optional<qint64> chosen)
{
    // Cancelling gives none even when an organisation was passed in as chosen, so a caller must
    // read none as "leave it as it is" and not as "nothing chosen".
    auto *picker = new TransferOrganizationPicker(organizations, chosen);
    const std::function<QVariant(int)> resultOf = [picker](int code) {
        return code == QDialog::Accepted && picker->picked() ? QVariant(*picker->picked()) : QVariant();
    };
    const QVariant result = co_await ModalBarrier::showDialog(context, picker, resultOf);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toLongLong();
}

// ---- request form

const QString HrRequestFormPage::Path = QStringLiteral("/api/v1/field-operations/hr/requests");

// The type decides which fields are created: day rows for LEAVE, target and shift for TRANSFER,
// and the reason alone for other types. refresh() goes by whether m_startRow and m_target are set,
// so a new field needs the same kind of check there.
HrRequestFormPage::HrRequestFormPage(ApiClient *api, QString type, QList<hr::TransferOrganization> organizations,
                                     QWidget *parent)
    : QWidget(parent), m_api(api), m_type(std::move(type)), m_organizations(std::move(organizations))
{
    pagekit::pageBackground(this, QStringLiteral("hrRequestFormPage"));
    // Read once when the page opens; the default days and the limits of the day picker are counted
    // from this moment. The client's clock is preferred, with the computer's as the fallback when
    // there is no client.
    m_now = api ? api->options().clock->now() : QDateTime::currentDateTime();
    // The period offered at first runs from 24 to 48 hours after that moment.
    m_startAt = m_now.addSecs(86'400);
    m_endAt = m_now.addSecs(172'800);
    // Preselects the first organisation in the order received, so the target is unset only when
    // the list is empty.
    if (!m_organizations.isEmpty()) m_targetOrgUnitId = m_organizations.first().id;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(hr::requestTypeLabel(m_type), QStringLiteral("提交后按组织关系逐级审批")));
    QScrollArea *area = pagekit::scrollArea(QStringLiteral("hrRequestFormBody"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    area->setWidget(body);
    layout->addWidget(area, 1);

    if (m_type == QLatin1String("LEAVE")) {
        const auto dayRow = [](const QString &name) {
            // Created without a text: refresh() at the end of the constructor writes the days on
            // both buttons.
            auto *row = new QPushButton;
            row->setObjectName(name);
            Theme::setButtonVariant(row, ButtonVariant::Outlined);
            row->setMinimumHeight(48);
            return row;
        };
        m_startRow = dayRow(QStringLiteral("hrLeaveStart"));
        m_endRow = dayRow(QStringLiteral("hrLeaveEnd"));
        connect(m_startRow, &QPushButton::clicked, this, [this] { startDetached(pickDay(true)); });
        connect(m_endRow, &QPushButton::clicked, this, [this] { startDetached(pickDay(false)); });
        m_endError = redLine(QStringLiteral("hrLeaveEndError"));
        column->addWidget(labelled(QStringLiteral("开始日期"), m_startRow));
        column->addWidget(labelled(QStringLiteral("结束日期"), m_endRow, m_endError));
    }
    if (m_type == QLatin1String("TRANSFER")) {
        m_target = new QPushButton;
        m_target->setObjectName(QStringLiteral("hrTransferTarget"));
        Theme::setButtonVariant(m_target, ButtonVariant::Outlined);
        m_target->setMinimumHeight(48);
        ButtonElideFilter::install(m_target);
        connect(m_target, &QPushButton::clicked, this, [this] { startDetached(selectTargetOrganization()); });
        column->addWidget(labelled(QStringLiteral("申请调入组织 *"), m_target));
        m_shift = new QComboBox;
        m_shift->setObjectName(QStringLiteral("hrTransferShift"));
        m_shift->addItem(QStringLiteral("白班"), QStringLiteral("DAY"));
        m_shift->addItem(QStringLiteral("夜班"), QStringLiteral("NIGHT"));
        // The choice is kept in m_targetShiftCode as well as in the box, so refresh() can restore
        // it when the user goes from a team to a workshop and back. An index of -1, meaning no
        // selection, counts as the day shift.
        connect(m_shift, &QComboBox::currentIndexChanged, this, [this](int index) {
            m_targetShiftCode = index < 0 ? QStringLiteral("DAY") : m_shift->itemData(index).toString();
        });
        // The variable holds the caption and the box together, so that refresh() hides both at
        // once.
        m_shiftBox = labelled(QStringLiteral("申请调入班次 *"), m_shift);
        column->addWidget(m_shiftBox);
        m_workshopNote = new OpsCard(pagekit::text(
            QStringLiteral("当前选择的是车间、部门或区域。审批后人员会调入该组织，但不会自动获得班次；需要扫码考勤时，再调入其具体班组并选择白班或夜班。"),
            12, 400, Theme::Muted));
        m_workshopNote->setObjectName(QStringLiteral("hrTransferWorkshopNote"));
        column->addWidget(m_workshopNote);
        // Without organisations nothing can be preselected, the picker does not open and save()
        // refuses the transfer; this card gives the reason.
        if (m_organizations.isEmpty()) {
            auto *offline = new OpsCard(pagekit::text(
                QStringLiteral("当前离线缓存中没有组织架构，请联网同步后再提交人员调动。"), 12, 400, Theme::Muted));
            offline->setObjectName(QStringLiteral("hrTransferOffline"));
            column->addWidget(offline);
        }
    }
    m_reason = textArea(QStringLiteral("hrRequestReason"), 3, 6);
    column->addWidget(labelled(QStringLiteral("申请原因 *"), m_reason));
    column->addStretch(1);

    m_submit = pagekit::button(QStringLiteral("提交申请"), ButtonVariant::Filled, QStringLiteral("hrRequestSubmit"));
    auto *bottom = new QWidget;
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 16);
    bottomLayout->addWidget(m_submit);
    layout->addWidget(bottom);
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(save()); });
    // Needed once here: it sets the button texts and decides whether the shift box or the note is
    // visible.
    refresh();
}

// Looks the chosen id up in the list and returns a copy; none when nothing is chosen or the id is
// not in the list.
std::optional<hr::TransferOrganization> HrRequestFormPage::targetOrganization() const
{
    for (const hr::TransferOrganization &o : m_organizations)
        if (m_targetOrgUnitId && o.id == *m_targetOrgUnitId) return o;
    return std::nullopt;
}

// A picked day starts at its local midnight, or where the zone skips midnight (daylight saving
// starting at 00:00), at the first instant of that day.
void HrRequestFormPage::setStartDay(const QDate &day)
{
    m_startAt = day.startOfDay();
    refresh();
}

void HrRequestFormPage::setEndDay(const QDate &day)
{
    m_endAt = day.startOfDay();
    refresh();
}

// The one place where the page's state reaches its widgets. Code that changes a day, the target or
// m_saving calls it afterwards; otherwise the page would go on showing the old state.
void HrRequestFormPage::refresh()
{
    if (m_startRow) {
        m_startRow->setText(hr::date(m_startAt));
        m_endRow->setText(hr::date(m_endAt));
        // Named with what the day is for, not the day alone.
        TranslatedProperty::bind(m_startRow, "accessibleName", TemplateText::fill(QStringLiteral("开始日期：%1"), hr::date(m_startAt)));
        TranslatedProperty::bind(m_endRow, "accessibleName", TemplateText::fill(QStringLiteral("结束日期：%1"), hr::date(m_endAt)));
        // Only clears the message; it is save() that shows it.
        if (m_endAt >= m_startAt) showError(m_endError, QString());
    }
    if (m_target) {
        const std::optional<hr::TransferOrganization> target = targetOrganization();
        TranslatedProperty::bind(m_target, "text",
                                 target ? TemplateText::fill(QStringLiteral("%1 · %2"), TemplateText::ui(hr::organizationTypeName(target->type)),
                                                             target->name)
                                        : QStringLiteral("请选择车间、部门、仓库或班组"));
        TranslatedProperty::bind(m_target, "accessibleName",
                                 target ? TemplateText::fill(QStringLiteral("申请调入组织：%1 · %2"),
                                                             TemplateText::ui(hr::organizationTypeName(target->type)), target->name)
                                        : TemplateText::fill(QStringLiteral("申请调入组织：%1"),
                                                             TemplateText::ui(QStringLiteral("请选择车间、部门、仓库或班组"))));
        // A shift applies to a team alone. For another target the explanatory note takes the place
        // of the shift box, and with no target neither is shown.
        const bool team = target && target->type == QLatin1String("TEAM");
        m_shiftBox->setVisible(team);
        // findData gives -1 for a code that is not in the box, and max turns that into the first
        // entry, the day shift. If this changes the index, the handler above writes the same entry
        // back to m_targetShiftCode, so box and member agree.
        if (team) m_shift->setCurrentIndex(std::max(0, m_shift->findData(m_targetShiftCode)));
        m_workshopNote->setVisible(target && !team);
    }
    m_submit->setEnabled(!m_saving);
    TranslatedProperty::bind(m_submit, "text", m_saving ? QStringLiteral("正在提交") : QStringLiteral("提交申请"));
}

QCoro::Task<> HrRequestFormPage::pickDay(bool start)
{
    // The page can be closed while the dialog is open, so the guard is checked after the wait,
    // before the members are used.
    PageGuard self(this);
    // 63,072,000 seconds are 730 days, counted from the opening of the page.
    const QDate last = m_now.addSecs(63'072'000).date();
    // A start can be picked from the day the page was opened, an end from the current start day.
    // Moving the start later does not move the end along with it.
    const QDate first = start ? m_now.date() : m_startAt.date();
    auto *dialog = new DayPickerDialog(first, (start ? m_startAt : m_endAt).date(), last);
    // Built before the wait: a lambda inside a co_await expression is miscompiled.
    const std::function<QVariant(int)> resultOf = [dialog](int code) {
        return code == QDialog::Accepted ? QVariant(dialog->calendar->selectedDate()) : QVariant();
    };
    const QVariant picked = co_await ModalBarrier::showDialog(this, dialog, resultOf);
    // Cancelling leaves the day as it was.
    if (!self || !picked.isValid()) co_return;
    if (start) setStartDay(picked.toDate());
    else setEndDay(picked.toDate());
}

QCoro::Task<> HrRequestFormPage::selectTargetOrganization()
{
    PageGuard self(this);
    // With nothing to choose from, no dialog is opened; the offline card on the page explains why.
    if (m_organizations.isEmpty()) co_return;
    const std::optional<qint64> id = co_await showTransferOrganizationPicker(this, m_organizations, m_targetOrgUnitId);
    // A closed picker keeps the earlier target, since none means no new choice.
    if (!self || !id) co_return;
    m_targetOrgUnitId = id;
    refresh();
}

// Checks the input, posts the request and closes the page once the request has been sent or
// queued. The checks come before m_saving is set, so a refused input returns without having to
// unlock the button.
QCoro::Task<> HrRequestFormPage::save()
{
    PageGuard self(this);
    if (m_saving) co_return;
    const QString reason = m_reason->toPlainText().trimmed();
    if (reason.isEmpty()) co_return;
    const bool transfer = m_type == QLatin1String("TRANSFER");
    const bool leave = m_type == QLatin1String("LEAVE");
    if (transfer && !m_targetOrgUnitId) {
        SnackBar::showMessage(this, QStringLiteral("请选择调入车间、部门或班组"));
        co_return;
    }
    if (leave && m_endAt < m_startAt) {
        showError(m_endError, QStringLiteral("结束日期不能早于开始日期"));
        co_return;
    }
    // There is no wait between the test of m_saving at the top and this line, so a second click
    // cannot start a second request.
    m_saving = true;
    refresh();
    Json body = Json::object();
    body["type"] = toStd(m_type);
    if (leave) {
        // The days go out as instants in UTC, not as calendar days: local midnight at +8 hours is
        // 16:00 UTC of the day before.
        body["startAt"] = toStd(formatIsoUtc(m_startAt));
        body["endAt"] = toStd(formatIsoUtc(m_endAt));
    }
    if (transfer) {
        // Has a value: a transfer without a target was turned away above, and nothing has been
        // awaited since.
        body["targetOrgUnitId"] = *m_targetOrgUnitId;
        const std::optional<hr::TransferOrganization> target = targetOrganization();
        // The shift code is left out for a workshop, department or other target, even if one was
        // picked earlier while a team was selected.
        if (target && target->type == QLatin1String("TEAM")) body["targetShiftCode"] = toStd(m_targetShiftCode);
    }
    body["reason"] = toStd(reason);
    // A QPointer becomes null when the client is destroyed, so a lost client leads to the
    // exception below instead of a call through a dangling pointer.
    QPointer<ApiClient> api = m_api;
    bool close = false;
    try {
        // Thrown inside the try so that it takes the ordinary failure path: a message is shown and
        // the page stays open.
        if (!api) throw ApiException(0, QStringLiteral("未登录"));
        // The record's name reads in the display language where the queue shows it.
        Json named = namedForQueue(std::move(body), TemplateText::fill(QStringLiteral("%1"), TemplateText::ui(hr::requestTypeLabel(m_type))));
        co_await api->postJson(Path, std::move(named));
        // Reached only when postJson returned without throwing.
        close = true;
    } catch (const OfflineQueuedException &e) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
        // The request is already in the queue, so the page closes as it does after a success; left
        // open, it would invite the user to file the same request again. This handler must stay
        // ahead of the general one, which would otherwise catch the exception and keep the page
        // open.
        close = true;
    } catch (...) {
        // Here close stays false, so the page and what was typed remain for another attempt.
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    // The post may outlast the page; past this point members are used, so a destroyed page has to
    // stop here.
    if (!self) co_return;
    // Reached after success, queueing and failure alike, so the submit button does not stay locked
    // after an error.
    m_saving = false;
    refresh();
    if (close) {
        Navigator *navigator = Navigator::of(this);
        // The user may have left or opened another page during the wait, and an unconditional pop
        // would close that one instead. The value true is the page's result for whoever opened it.
        if (navigator && navigator->currentPage() == this) navigator->pop(true);
    }
}

} // namespace tavik::detail
