/*
 * Builds the entry page of a collection form and posts its answers. The constructor first stores
 * starting values for switches and selections in m_values, then lets field() build a widget per
 * form field. Switches and selections write their changes back to m_values, while typed answers
 * stay in their widgets until submit() reads them. The position in m_form.fields() ties a field to
 * its widgets and its value, so that list must keep its order while the page lives. submit()
 * checks the answers from top to bottom, posts them, and closes the page through the Navigator
 * once they are sent or queued.
 */
#include "features/data_center/data_center_collection_entry_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/data_collection/collection_value.h"
#include "core/time/clock.h"
#include "core/time/iso_time.h"
#include "core/async/async.h"
#include "features/data_center/collection_icons.h"
#include "l10n/ui/combo_items.h"
#include "widgets/app_bar_title.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_button.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavik {

namespace {

// Field type codes as the form delivers them. SELECT, TEXT and the two switch codes get widgets of
// their own in field(); anything else falls through to a single-line input, with extra handling
// for NUMBER and DATE.
const QString kSelect = QStringLiteral("SELECT");
const QString kNumber = QStringLiteral("NUMBER");
const QString kDate = QStringLiteral("DATE");
const QString kText = QStringLiteral("TEXT");

// Two codes share the switch widget. The constructor and field() both ask here, so a preset
// boolean and the widget that shows it go together.
bool isSwitch(const QString &type)
{
    return type == QLatin1String("CHECKBOX") || type == QLatin1String("BOOLEAN");
}

QString inputName(const DataCenterFormField &field)
{
    return QStringLiteral("dataCenterEntryInput_") + field.key();
}

// Returns the label it was given, so that a label can be created, styled and added to a layout in
// one expression.
QLabel *styled(QLabel *label, const QString &style)
{
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

// A rounded panel around a row of an icon and a column.
QWidget *panel(const QString &name, const QString &background, const QString &border, const QPixmap &icon,
               QVBoxLayout *&column)
{
    // The box starts without a parent, and the caller's layout adopts it. The new column is handed
    // back through the reference parameter, for the caller to fill with texts.
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and border on the box itself, so the labels inside do
    // not inherit them. The three-argument arg() substitutes in one pass, so a percent sign inside
    // the name is not taken for another placeholder.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(name, background, border));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto *mark = new QLabel;
    mark->setPixmap(icon);
    row->addWidget(mark, 0, Qt::AlignTop);
    column = new QVBoxLayout;
    column->setSpacing(4);
    row->addLayout(column, 1);
    return box;
}

} // namespace

DataCenterCollectionEntryPage::DataCenterCollectionEntryPage(ApiClient *api, DataCenterCollectionForm form,
                                                             QList<DataCenterField> sheetFields, qint64 scopeId,
                                                             QString shift, QWidget *parent)
    : QWidget(parent), m_api(api), m_form(std::move(form)), m_sheetFields(std::move(sheetFields)),
      m_scopeId(scopeId), m_shift(std::move(shift))
{
    pagekit::pageBackground(this, QStringLiteral("dataCenterCollectionEntryPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new OpsAppBar(QString(), QStringLiteral("当前车间现场收集表"));
    setRawAppBarTitle(bar, m_form.name());
    // The general subtitle passed to the app bar above is kept when the form has no description.
    if (!m_form.description().isEmpty()) setRawAppBarSubtitle(bar, m_form.description());
    bar->setObjectName(QStringLiteral("dataCenterEntryAppBar"));
    layout->addWidget(bar);

    QScrollArea *area = pagekit::scrollArea(QStringLiteral("dataCenterEntryScroll"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 20);
    column->setSpacing(14);

    QVBoxLayout *noticeColumn = nullptr;
    QWidget *notice = panel(QStringLiteral("dataCenterEntryNotice"), QStringLiteral("#FFF4DF"), QStringLiteral("#F6D9A8"),
                            detail::collectionIcon(detail::CollectionIcon::checklist, 20, QColor(Theme::CautionAmber)),
                            noticeColumn);
    noticeColumn->addWidget(styled(new Text(QStringLiteral("请按现场实际情况核对后提交。断网提交保存在本机，联网后自动同步到车间智能总表和综合可视化。")),
                                   QStringLiteral("font-size: 12px; color: #7A4B0C;")));
    column->addWidget(notice);

    // Inputs start from each field's default value.
    const QList<DataCenterFormField> &fields = m_form.fields();
    // These presets must be in place before the loop that calls field(), which reads them to set
    // up switches and selections. Number, date and text fields get no entry, since their widgets
    // take the default value directly.
    for (int i = 0; i < fields.size(); ++i) {
        const DataCenterFormField &f = fields.at(i);
        if (!f.editable()) continue;
        if (isSwitch(f.type())) {
            // Only the exact text "true" turns a switch on; an empty default or "TRUE" starts it
            // off.
            m_values.insert(i, Json(f.defaultValue() == QLatin1String("true")));
        } else if (f.type() == kSelect) {
            const std::optional<DataCenterField> def = definition(f.smartFieldId());
            // A selection starts from the form's default, then from the first option of its sheet
            // field, and otherwise from null. With options A and B and no default it starts at A.
            // Null makes a required field fail the check in submit() until something is chosen.
            if (!f.defaultValue().isEmpty()) m_values.insert(i, Json(toStd(f.defaultValue())));
            else if (def && !def->options().isEmpty()) m_values.insert(i, Json(toStd(def->options().first())));
            else m_values.insert(i, Json(nullptr));
        }
    }
    // Fields that are not editable are built too, as cards, so the page shows the form in its full
    // order.
    for (int i = 0; i < fields.size(); ++i) column->addWidget(field(i));
    column->addStretch(1);
    area->setWidget(content);
    layout->addWidget(area, 1);

    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("dataCenterEntryBottomBar"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    bottom->setStyleSheet(QStringLiteral("#dataCenterEntryBottomBar { background: white; border-top: 1px solid #D9E5EE; }"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 10, 16, 14);
    m_submit = pagekit::button(QStringLiteral("核对并提交"), ButtonVariant::Filled, QStringLiteral("dataCenterEntrySubmit"));
    m_submit->setIcon(QIcon(detail::collectionIcon(detail::CollectionIcon::check, 18, Qt::white)));
    m_submit->setMinimumHeight(50);
    bottomRow->addWidget(m_submit);
    layout->addWidget(bottom);
    // submit() is a coroutine and a click handler cannot await it, so it is started detached. It
    // has to report its own failures to the user and cope with the page being gone.
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit()); });
}

DataCenterCollectionEntryPage::~DataCenterCollectionEntryPage() = default;

// For example, a required field 温度 with the unit ℃ gives "温度（℃） *".
QString DataCenterCollectionEntryPage::fieldLabel(const DataCenterFormField &field)
{
    QString label = field.name();
    if (!field.unit().isEmpty()) label += QStringLiteral("（") + field.unit() + QStringLiteral("）");
    if (field.required()) label += QStringLiteral(" *");
    return label;
}

QList<MixedText::Piece> DataCenterCollectionEntryPage::missingValueMessage(const QString &fieldName)
{
    return {MixedText::ui(QStringLiteral("请填写“")), MixedText::raw(fieldName), MixedText::ui(QStringLiteral("”"))};
}

QString DataCenterCollectionEntryPage::queuedMessage()
{
    return QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，联网后会按原顺序自动同步");
}

// Finds the sheet field that a form field points to, which is where the options of a selection
// come from. The first match wins, and callers must handle nullopt, which leaves the selection
// without options.
std::optional<DataCenterField> DataCenterCollectionEntryPage::definition(qint64 smartFieldId) const
{
    for (const DataCenterField &f : m_sheetFields) {
        if (f.id() == smartFieldId) return f;
    }
    return std::nullopt;
}

// Builds the widget of one form field and registers typed inputs under the field's position, where
// submit() looks them up. A switch or selection returns early and is not registered, because its
// answer lives in m_values.
QWidget *DataCenterCollectionEntryPage::field(int index)
{
    const DataCenterFormField &f = m_form.fields().at(index);
    // A linked field returns before an input is created, in line with submit(), which leaves such
    // fields out of the posted values.
    if (!f.editable()) {
        QVBoxLayout *texts = nullptr;
        QWidget *card = panel(QStringLiteral("dataCenterEntryLinked_") + f.key(), QStringLiteral("#EEF2F5"),
                              QStringLiteral("#D9E5EE"),
                              detail::collectionIcon(detail::CollectionIcon::link, 20, QColor(Theme::Muted)), texts);
        texts->addWidget(styled(new RawText(f.name()), QStringLiteral("font-size: 13px; font-weight: 800; color: #13263A;")));
        texts->addWidget(styled(new Text(QStringLiteral("此字段由另一张主来源收集表填写，本表只显示关联关系。")),
                                QStringLiteral("font-size: 12px; color: #65798D;")));
        return card;
    }

    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(5);
    auto *label = styled(new RawText(fieldLabel(f)), QStringLiteral("font-size: 13px; font-weight: 700; color: #42504B;"));
    label->setObjectName(QStringLiteral("dataCenterEntryLabel_") + f.key());

    if (isSwitch(f.type())) {
        auto *row = new QHBoxLayout;
        row->addWidget(label, 1);
        auto *toggle = new SwitchButton;
        toggle->setObjectName(inputName(f));
        // The type is tested before the value is read as a bool; a missing entry comes back as
        // null and shows as off. The signal is connected afterwards, so this first setChecked does
        // not write to m_values.
        toggle->setChecked(m_values.value(index).is_boolean() && m_values.value(index).get<bool>());
        connect(toggle, &SwitchButton::toggled, this, [this, index](bool on) { m_values.insert(index, Json(on)); });
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        v->addLayout(row);
        return box;
    }

    v->addWidget(label);
    if (f.type() == kSelect) {
        auto *combo = new QComboBox;
        combo->setObjectName(inputName(f));
        combo->setMinimumHeight(40);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const std::optional<DataCenterField> def = definition(f.smartFieldId());
        const QStringList options = def ? def->options() : QStringList();
        for (const QString &option : options) ComboItems::addRaw(combo, option);
        // value() returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of the block.
        const Json &stored = m_values.value(index);
        // indexOf gives -1 for a text that is not among the options, which leaves the combo
        // without a selection, the same as for a null value.
        combo->setCurrentIndex(stored.is_string() ? int(options.indexOf(toQString(stored.get<std::string>()))) : -1);
        // activated fires only when the user picks an item, not on setCurrentIndex, so showing the
        // preset does not overwrite the stored value. What is stored is the option's text, not its
        // index.
        connect(combo, &QComboBox::activated, this,
                [this, index, combo](int i) { m_values.insert(index, Json(toStd(combo->itemText(i)))); });
        v->addWidget(combo);
        return box;
    }

    QWidget *input = nullptr;
    if (f.type() == kText) {
        auto *text = new QPlainTextEdit(f.defaultValue());
        const int line = QFontMetrics(text->font()).lineSpacing();
        // Room for three lines of the current font plus 18 px for the frame and margins.
        text->setFixedHeight(line * 3 + 18);
        m_texts.insert(index, text);
        input = text;
    } else {
        auto *line = new QLineEdit(f.defaultValue());
        line->setMinimumHeight(40);
        // The hints only suggest a suitable on-screen keyboard and do not restrict what can be
        // typed. Numbers are checked in submit().
        if (f.type() == kNumber) line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        else if (f.type() == kDate) line->setInputMethodHints(Qt::ImhDate | Qt::ImhTime);
        m_lines.insert(index, line);
        input = line;
    }
    input->setObjectName(inputName(f));
    v->addWidget(input);
    if (f.type() == kNumber) {
        // Why the typed number is refused, under the field until it is edited.
        Text *error = pagekit::text({}, 12, 400, Theme::Error, inputName(f) + QStringLiteral("Error"));
        error->setWordWrap(true);
        error->hide();
        // textEdited reports typing by the user, not text set by code. The line was registered
        // just above, so the lookup finds it.
        connect(m_lines.value(index), &QLineEdit::textEdited, error, &QWidget::hide);
        m_numberErrors.insert(index, error);
        v->addWidget(error);
    }
    if (!f.helpText().isEmpty()) {
        auto *help = styled(new RawText(f.helpText()), QStringLiteral("font-size: 11px; color: #65798D;"));
        help->setObjectName(QStringLiteral("dataCenterEntryHelp_") + f.key());
        v->addWidget(help);
    }
    return box;
}

// Switches the flag, the button's state and its caption together. Every path that leaves submit()
// after setSubmitting(true) with the page still alive must call this with false, or the form could
// not be sent again.
void DataCenterCollectionEntryPage::setSubmitting(bool on)
{
    m_submitting = on;
    m_submit->setEnabled(!on);
    TranslatedProperty::bind(m_submit, "text", on ? QStringLiteral("正在提交") : QStringLiteral("核对并提交"));
}

// Gathers and checks the answers without suspending, then posts them. The first bad answer ends
// the attempt before the submitting state is set, so the button stays usable and nothing has been
// sent.
QCoro::Task<> DataCenterCollectionEntryPage::submit()
{
    if (m_submitting) co_return;
    Json values = Json::object();
    const QList<DataCenterFormField> &fields = m_form.fields();
    for (int i = 0; i < fields.size(); ++i) {
        const DataCenterFormField &f = fields.at(i);
        if (!f.editable()) continue;
        // Switches and selections have their answer here. For typed fields the value starts as
        // null and is replaced from the widget below.
        Json value = m_values.value(i, Json(nullptr));
        // Looking up a position without an entry gives a null pointer, so these two tests also
        // tell which kind of input the field has.
        if (QLineEdit *line = m_lines.value(i)) {
            const QString text = line->text().trimmed();
            value = Json(toStd(text));
            if (f.type() == kNumber) {
                const CollectionNumber number = collectionNumberValue(text);
                if (number.refusal != AmountRefusal::None) {
                    Text *error = m_numberErrors.value(i);
                    error->setText(amountRefusalText(number.refusal));
                    error->show();
                    line->setFocus();
                    co_return;
                }
                // An accepted number is posted as the converted value in place of the typed text.
                value = number.value;
            }
        } else if (const QPlainTextEdit *text = m_texts.value(i)) {
            value = Json(toStd(text->toPlainText().trimmed()));
        }
        // This runs after trimming and conversion, so an answer of spaces alone counts as missing.
        // An optional field left empty passes and is still posted.
        if (f.required() && (value.is_null() || jsonTextForm(value).trimmed().isEmpty())) {
            SnackBar::showMessage(this, missingValueMessage(f.name()));
            co_return;
        }
        // The posted object is keyed by the field's key, while the widgets and stored values go by
        // position.
        values[toStd(f.key())] = std::move(value);
    }

    // There is no suspension point between the check of m_submitting at the top and this line, so
    // a second click cannot slip in between.
    setSubmitting(true);
    const std::shared_ptr<Clock> clock = m_api ? m_api->options().clock : Clock::system();
    // One clock reading serves both the collection time and the request id. Form 12 at
    // 1700000000000000 microseconds gives "dc-form-12-1700000000000000".
    const qint64 micros = clock->nowMicros();
    Json body = Json::object();
    body["values"] = std::move(values);
    body["collectedAt"] = toStd(formatIsoMicros(micros, true));
    body["productionScopeId"] = m_scopeId;
    body["shift"] = toStd(m_shift);
    body["clientRequestId"] = toStd(QStringLiteral("dc-form-%1-%2").arg(m_form.id()).arg(micros));
    const QString path = QStringLiteral("/api/v1/field-operations/forms/%1/submissions").arg(m_form.id());

    // The page or the API client may be destroyed while the request is under way. The guarded
    // pointers turn null in that case, whereas the result flags are locals of the coroutine and
    // outlive the page.
    QPointer<DataCenterCollectionEntryPage> self(this);
    QPointer<ApiClient> api = m_api;
    std::optional<QString> failure;
    bool queued = false;
    try {
        // A client that is already gone goes through the same catch as a failed request, so the
        // user gets a message and the button is released.
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json named = namedForQueue(body, m_form.name());
        co_await api->postJson(path, named);
    } catch (const OfflineQueuedException &) {
        queued = true;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // After the wait, nothing of the page may be touched before this check, which is why the code
    // below goes through self.
    if (!self) co_return;
    if (failure) {
        // The page stays open with its inputs unchanged, so the user can correct them or try
        // again.
        SnackBar::showMessage(self, *failure)->setBackgroundColour(QColor(Theme::Error));
        self->setSubmitting(false);
        co_return;
    }
    if (queued) SnackBar::showMessage(self, queuedMessage());
    self->setSubmitting(false);
    // Without a surrounding Navigator the page simply stays open, ready for another submission,
    // since the button was released just before.
    if (Navigator *navigator = Navigator::of(self)) navigator->pop(QVariant(true));
}

} // namespace tavik
