/*
 * Lets the user enter how one procurement request travels, checks the entries the chosen mode
 * needs and posts them as JSON. The constructor copies the request into widgets and a few members;
 * from then on texts live in the widgets, while the mode, the two dates and the saving flag live
 * in members that refresh() pushes back to the screen. Setters therefore change a member and call
 * refresh(). save() checks the fields, raises the flag, sends body() and lowers the flag again
 * only if the page stays open.
 */
#include "features/procurement/transport_info_form_page.h"

#include "core/async/async.h"
#include "l10n/ui/combo_items.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_form_post.h"
#include "features/procurement/procurement_labels.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tavik {

namespace {

constexpr int kMessageMs = 4000;
// These codes are the combo's item data and go unchanged into body(). A stored mode outside this
// list gets its own entry in the constructor.
const QStringList kModes = {QStringLiteral("SEA"),  QStringLiteral("AIR"),     QStringLiteral("ROAD"),
                            QStringLiteral("RAIL"), QStringLiteral("COURIER"), QStringLiteral("SELF_PICKUP")};

// An absent value and an empty string look alike in the edit, so body() later sends an empty
// string for both.
QLineEdit *field(const QString &name, const std::optional<QString> &text)
{
    auto *edit = new QLineEdit(text.value_or(QString()));
    edit->setObjectName(name);
    return edit;
}

// titleOut hands back the title for a caller that must reword it later; only the loading date
// does, since its title depends on the mode.
QWidget *labelled(const QString &label, QWidget *input, Text **titleOut = nullptr)
{
    auto *block = pagekit::vbox(4);
    Text *title = pagekit::text(label, 12, 500, Theme::Muted);
    block->layout()->addWidget(title);
    block->layout()->addWidget(input);
    if (titleOut) *titleOut = title;
    return block;
}

// Shared by the checks in save() and the values in body(), so a field holding only blanks counts
// as empty and the text checked is the text sent.
QString trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed();
}

// An unset day becomes JSON null and not an empty string; 5 March 2024 becomes "2024-03-05".
Json dayJson(const std::optional<QDate> &day)
{
    return day ? Json(toStd(day->toString(QStringLiteral("yyyy-MM-dd")))) : Json(nullptr);
}

} // namespace

// Both ends are allowed days: the setters refuse only what lies before FirstDay or after LastDay,
// and the calendar gets the same two bounds.
const QDate TransportInfoFormPage::FirstDay(2020, 1, 1);
const QDate TransportInfoFormPage::LastDay(2040, 1, 1);

// refresh() comes last because it writes to the combo, the sea block, the loading title and the
// three buttons without null checks.
TransportInfoFormPage::TransportInfoFormPage(ApiClient *api, ProcurementRequestSummary request, QWidget *parent)
    : QWidget(parent), m_api(api), m_request(std::move(request))
{
    pagekit::pageBackground(this, QStringLiteral("transportInfoFormPage"));
    const bool domestic = m_request.procurementChannel == QStringLiteral("DOMESTIC");
    // A stored mode wins. Without one, OVERSEAS starts at SEA and every other channel at ROAD.
    m_mode = m_request.shippingMode.value_or(
        m_request.procurementChannel == QStringLiteral("OVERSEAS") ? QStringLiteral("SEA") : QStringLiteral("ROAD"));
    // Assigned directly and not through the setters: those call refresh(), whose widgets do not
    // exist yet. A stored day outside the picker's range is thus kept. The time of day is dropped.
    if (m_request.loadingDate) m_loadingDate = m_request.loadingDate->date();
    if (m_request.estimatedArrivalDate) m_arrivalDate = m_request.estimatedArrivalDate->date();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("物流信息"),
                                    domestic ? QStringLiteral("国内采购必填，保存后进入运输中")
                                             : QStringLiteral("国外采购可登记海运或其他运输资料"),
                                    {}, this));

    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("transportInfoForm"));
    auto *form = pagekit::vbox(12, QMargins(16, 12, 16, 20));
    auto *column = pagekit::vbox(10);

    auto *notice = pagekit::vbox(0, QMargins(12, 10, 12, 10));
    notice->setObjectName(QStringLiteral("transportNotice"));
    notice->setAttribute(Qt::WA_StyledBackground, true);
    notice->setStyleSheet(QStringLiteral("#transportNotice { background: %1; border-radius: 10px; }")
                              .arg(domestic ? QStringLiteral("#FFF4DF") : QStringLiteral("#E8F3FF")));
    notice->layout()->addWidget(pagekit::text(
        domestic ? QStringLiteral("国内采购必须填写运输方式及对应物流资料，保存后才能进入运输中。")
                 : QStringLiteral("国外采购物流资料允许稍后补充；选择海运时必须填写提单、船名、航次和装船日期。"),
        13, 400, Theme::Ink, QStringLiteral("transportNoticeText")));
    column->layout()->addWidget(notice);

    m_modeField = new QComboBox;
    m_modeField->setObjectName(QStringLiteral("transportModeField"));
    for (const QString &mode : kModes) m_modeField->addItem(shippingModeLabel(mode), mode);
    // Without this entry findData() in refresh() would find nothing, and the combo would show its
    // first mode while m_mode holds another.
    if (!kModes.contains(m_mode)) ComboItems::addRaw(m_modeField, m_mode, m_mode); // a stored code of another kind
    // activated fires for a user's choice only, so setCurrentIndex() in refresh() does not lead
    // back into setMode().
    connect(m_modeField, &QComboBox::activated, this,
            [this](int index) { setMode(m_modeField->itemData(index).toString()); });
    column->layout()->addWidget(labelled(QStringLiteral("运输方式"), m_modeField));

    m_carrier = field(QStringLiteral("transportCarrier"), m_request.carrierName);
    m_tracking = field(QStringLiteral("transportTracking"), m_request.trackingNo);
    column->layout()->addWidget(labelled(QStringLiteral("承运方/船公司"), m_carrier));
    column->layout()->addWidget(labelled(QStringLiteral("运输单号"), m_tracking));
    // The sea entries share one parent so that refresh() can show or hide them together. Hiding
    // leaves their texts in place.
    m_seaFields = pagekit::vbox(10);
    m_seaFields->setObjectName(QStringLiteral("transportSeaFields"));
    m_bill = field(QStringLiteral("transportBill"), m_request.billOfLadingNo);
    m_vessel = field(QStringLiteral("transportVessel"), m_request.vesselName);
    m_voyage = field(QStringLiteral("transportVoyage"), m_request.voyageNo);
    m_container = field(QStringLiteral("transportContainer"), m_request.containerNo);
    m_seaFields->layout()->addWidget(labelled(QStringLiteral("海运提单编号 *"), m_bill));
    m_seaFields->layout()->addWidget(labelled(QStringLiteral("船名 *"), m_vessel));
    m_seaFields->layout()->addWidget(labelled(QStringLiteral("航次 *"), m_voyage));
    m_seaFields->layout()->addWidget(labelled(QStringLiteral("集装箱号"), m_container));
    column->layout()->addWidget(m_seaFields);

    m_loadingButton = new QPushButton;
    m_loadingButton->setObjectName(QStringLiteral("transportLoadingDate"));
    Theme::setButtonVariant(m_loadingButton, ButtonVariant::Outlined);
    connect(m_loadingButton, &QPushButton::clicked, this, [this] { startDetached(pick(true)); });
    // The title starts empty; refresh() words it by mode.
    column->layout()->addWidget(labelled(QString(), m_loadingButton, &m_loadingTitle));
    m_arrivalButton = new QPushButton;
    m_arrivalButton->setObjectName(QStringLiteral("transportArrivalDate"));
    Theme::setButtonVariant(m_arrivalButton, ButtonVariant::Outlined);
    connect(m_arrivalButton, &QPushButton::clicked, this, [this] { startDetached(pick(false)); });
    column->layout()->addWidget(labelled(QStringLiteral("预计到货日期"), m_arrivalButton));

    m_remark = new QPlainTextEdit(m_request.transportRemark.value_or(QString()));
    m_remark->setObjectName(QStringLiteral("transportRemark"));
    // Three text lines plus 16 pixels: with a line spacing of 17 that gives 67.
    m_remark->setFixedHeight(3 * QFontMetrics(m_remark->font()).lineSpacing() + 16);
    column->layout()->addWidget(labelled(QStringLiteral("运输备注"), m_remark));

    auto *c = new OpsCard(column);
    c->setObjectName(QStringLiteral("transportCard"));
    form->layout()->addWidget(c);
    m_saveButton = pagekit::button(QString(), ButtonVariant::Filled, QStringLiteral("transportSaveButton"));
    m_saveButton->setIcon(AppIcons::icon(AppIcons::Shape::Truck, 18, Qt::white));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(save()); });
    form->layout()->addWidget(m_saveButton);
    // The stretch takes the spare height, so the card and the button stay at the top of a tall
    // window.
    static_cast<QVBoxLayout *>(form->layout())->addStretch(1);
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);
    refresh();
}

// Accepts any code. One that the combo lacks still becomes the mode, while the combo keeps its
// earlier selection.
void TransportInfoFormPage::setMode(const QString &mode)
{
    m_mode = mode;
    refresh();
}

// An invalid QDate sorts before every valid one, so it is ignored as well; a day once set can be
// replaced here but not cleared.
void TransportInfoFormPage::setLoadingDate(const QDate &day)
{
    if (day < FirstDay || day > LastDay) return;
    m_loadingDate = day;
    refresh();
}

void TransportInfoFormPage::setArrivalDate(const QDate &day)
{
    if (day < FirstDay || day > LastDay) return;
    m_arrivalDate = day;
    refresh();
}

// Safe to repeat, as it only derives the widgets' state from the members; call it after each
// change of mode, date or saving flag.
void TransportInfoFormPage::refresh()
{
    const int index = m_modeField->findData(m_mode);
    if (index >= 0) m_modeField->setCurrentIndex(index);
    const bool sea = m_mode == QLatin1String("SEA");
    m_seaFields->setVisible(sea);
    m_loadingTitle->setText(sea ? QStringLiteral("装船日期") : QStringLiteral("发运日期"));
    const auto dayText = [](const std::optional<QDate> &day) {
        return day ? day->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("点击选择");
    };
    TranslatedProperty::bind(m_loadingButton, "text", dayText(m_loadingDate));
    TranslatedProperty::bind(m_arrivalButton, "text", dayText(m_arrivalDate));
    TranslatedProperty::bind(m_saveButton, "text", m_saving ? QStringLiteral("保存中…") : QStringLiteral("保存并进入运输中"));
    // Blocks a second click; direct calls of save() are stopped by its own check of the flag.
    m_saveButton->setEnabled(!m_saving);
}

// Every field goes out whatever the mode, hidden sea fields included: a bill number typed under
// SEA is still sent after a switch to AIR.
Json TransportInfoFormPage::body() const
{
    Json b = Json::object();
    b["shippingMode"] = toStd(m_mode);
    b["carrierName"] = toStd(trimmed(m_carrier));
    b["trackingNo"] = toStd(trimmed(m_tracking));
    b["billOfLadingNo"] = toStd(trimmed(m_bill));
    b["vesselName"] = toStd(trimmed(m_vessel));
    b["voyageNo"] = toStd(trimmed(m_voyage));
    b["containerNo"] = toStd(trimmed(m_container));
    b["loadingDate"] = dayJson(m_loadingDate);
    b["estimatedArrivalDate"] = dayJson(m_arrivalDate);
    b["remark"] = toStd(m_remark->toPlainText().trimmed());
    return b;
}

// Shows the calendar, waits for the answer and passes the day to the matching setter, which
// repeats the range check and refreshes the button.
QCoro::Task<> TransportInfoFormPage::pick(bool loading)
{
    QPointer<TransportInfoFormPage> self(this);
    const std::optional<QDate> current = loading ? m_loadingDate : m_arrivalDate;
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("transportDateDialog"));
    auto *layout = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("transportDateCalendar"));
    calendar->setDateRange(FirstDay, LastDay);
    calendar->setSelectedDate(current.value_or(QDate::currentDate()));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = pagekit::button(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("transportDateCancel"));
    QPushButton *ok = pagekit::button(QStringLiteral("确定"), ButtonVariant::Filled, QStringLiteral("transportDateOk"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // The choice is kept as it is made: the dialog may be gone when the answer arrives.
    auto picked = std::make_shared<QDate>(calendar->selectedDate());
    // The dialog is the connection's context, so the link ends with it, while the shared pointer
    // keeps the day alive for the coroutine. The initial value matters: confirming the preselected
    // day emits no change.
    connect(calendar, &QCalendarWidget::selectionChanged, dialog, [calendar, picked] { *picked = calendar->selectedDate(); });
    const QVariant answer = co_await ModalBarrier::showDialog(this, dialog, [](int code) { return QVariant(code); });
    // The page is tested first because the setters below need it. An invalid answer reads as 0,
    // which is QDialog::Rejected, and counts as cancel.
    if (!self || answer.toInt() != QDialog::Accepted || !picked->isValid()) co_return;
    if (loading)
        setLoadingDate(*picked);
    else
        setArrivalDate(*picked);
}

QCoro::Task<> TransportInfoFormPage::save()
{
    // A second call during a running save ends here, so one press cannot post twice.
    if (m_saving) co_return;
    // By sea, the carrier, the tracking number and the container number may stay empty; the bill,
    // vessel, voyage and loading date may not.
    if (m_mode == QLatin1String("SEA") &&
        (trimmed(m_bill).isEmpty() || trimmed(m_vessel).isEmpty() || trimmed(m_voyage).isEmpty() || !m_loadingDate)) {
        SnackBar::showMessage(this, QStringLiteral("海运必须填写提单编号、船名、航次和装船日期"), kMessageMs);
        co_return;
    }
    // Self pickup needs no entry at all. Every other mode, an unlisted stored one included, needs
    // both fields: COURIER with a carrier but a blank number stops here.
    if (m_mode != QLatin1String("SEA") && m_mode != QLatin1String("SELF_PICKUP") &&
        (trimmed(m_carrier).isEmpty() || trimmed(m_tracking).isEmpty())) {
        SnackBar::showMessage(this, QStringLiteral("请填写承运方和运输单号"), kMessageMs);
        co_return;
    }
    QPointer<TransportInfoFormPage> self(this);
    // Raised only after the checks, so a refused entry leaves the button usable, and before the
    // wait, so the button is already off while the request runs.
    m_saving = true;
    refresh();
    const QString path = QStringLiteral("/api/v1/procurement/requests/%1/transport").arg(m_request.id);
    const bool closed = co_await postFormAndClose(this, m_api, path, body(), m_request.requestNo);
    // When the page was closed the flag stays up, so a page on its way out cannot save again.
    // Otherwise the form becomes usable for another try.
    if (!self || closed) co_return;
    m_saving = false;
    refresh();
}

} // namespace tavik
