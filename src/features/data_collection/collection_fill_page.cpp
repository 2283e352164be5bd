/*
 * Builds a page that fills in and posts one collection form, and a page that shows one submission
 * read-only. On the fill page, drop-downs and switches write their values at once, while line
 * edits are read when submit runs; both end up in one JSON object keyed by field key. Submit first
 * checks the fields in form order, then posts that object with a time, a shift and a request id,
 * and closes the page once the post is sent or queued. The detail page is built once, in its
 * constructor, from the submission and, if given, its form, which supplies labels and row order.
 */
#include "features/data_collection/collection_fill_page.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/async/async.h"
#include "core/data_collection/collection_value.h"
#include "core/time/iso_time.h"
#include "features/data_collection/collection_kit.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_bar_title.h"
#include "widgets/button_progress.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/ops_status_pill.h"
#include "widgets/page_kit.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_button.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace tavik::detail {

// Shown when the post ends in OfflineQueuedException; submit then treats the submission as done.
const QString CollectionFillPage::QueuedText = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");

// Derives the body's shift from the entered values. The first shift-like key in the iteration
// order of the values decides, and later ones are not looked at; without one the answer is DAY.
// The value 晚班 gives NIGHT through the 晚 it contains and "night" through the comparison without
// case, while 中班 gives DAY.
QString collectionShift(const Json &values, const QList<CollectionFieldView> &fields)
{
    if (!values.is_object()) return QStringLiteral("DAY");
    for (const auto &[key, value] : values.items()) {
        const QString k = toQString(key);
        bool shiftLike = k.toLower().contains(QLatin1String("shift"));
        // A key without "shift" in it still counts when the form field of exactly that key has 班次
        // in its label, so a field "f3" labelled 班次 is found too.
        for (const CollectionFieldView &f : fields)
            if (!shiftLike && f.key() == k && f.label().contains(QStringLiteral("班次"))) shiftLike = true;
        if (!shiftLike) continue;
        // Null settles the answer as well: the search does not go on to another shift-like key.
        if (value.is_null()) return QStringLiteral("DAY");
        const QString text = jsonTextForm(value);
        const bool night = text.contains(QStringLiteral("晚")) || text.contains(QStringLiteral("夜")) ||
                           text.compare(QLatin1String("NIGHT"), Qt::CaseInsensitive) == 0;
        return night ? QStringLiteral("NIGHT") : QStringLiteral("DAY");
    }
    return QStringLiteral("DAY");
}

namespace {

// The star marks the same fields that submit refuses to leave blank.
QString labelOf(const CollectionFieldView &field)
{
    return field.required() ? field.label() + QStringLiteral(" *") : field.label();
}

} // namespace

// Takes over the form, so everything below reads m_form; the parameter is moved from and must not
// be used in the body.
CollectionFillPage::CollectionFillPage(ApiClient *api, CollectionFormView form, QWidget *parent)
    : QWidget(parent), m_api(api), m_form(std::move(form))
{
    pagekit::pageBackground(this, QStringLiteral("collectionFillPage"));
    // Drop-downs start at their first option (null without options), switches off.
    for (const CollectionFieldView &f : m_form.fields()) {
        // These starting values must be stored here, because field() fills a drop-down before
        // connecting its handler and the first selection is never reported. With options A and B,
        // an untouched drop-down thus submits A.
        if (f.type() == QLatin1String("SELECT"))
            m_values[toStd(f.key())] = f.options().isEmpty() ? Json() : Json(toStd(f.options().first()));
        else if (f.type() == QLatin1String("BOOLEAN"))
            m_values[toStd(f.key())] = false;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new OpsAppBar(QString(), QStringLiteral("现场数据收集"));
    // The form's name is data rather than interface text, so the bar is created with an empty
    // title and the name goes in through the raw setter.
    setRawAppBarTitle(bar, m_form.name());
    if (m_form.description()) setRawAppBarSubtitle(bar, *m_form.description());
    bar->setObjectName(QStringLiteral("collectionFillAppBar"));
    layout->addWidget(bar);

    QScrollArea *area = pagekit::scrollArea(QStringLiteral("collectionFillScroll"));
    QWidget *body = pagekit::vbox(12, QMargins(16, 12, 16, 16));
    auto *column = static_cast<QVBoxLayout *>(body->layout());
    column->addWidget(collectionkit::notice(QStringLiteral("请按现场实际数据填写。断网提交会保存在本机，联网后自动同步。"),
                                            QStringLiteral("collectionFillNotice")));
    // Besides laying out the form, each call registers the line edits and error labels that submit
    // later looks up by key.
    for (const CollectionFieldView &f : m_form.fields()) column->addWidget(field(f));
    column->addStretch(1);
    area->setWidget(body);
    layout->addWidget(area, 1);

    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("collectionFillBottom"));
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(16, 8, 16, 12);
    m_submit = pagekit::button(QStringLiteral("核对并提交"), ButtonVariant::Filled, QStringLiteral("collectionFillSubmit"));
    m_submit->setIcon(collectionkit::buttonIcon(collectionkit::Icon::Check, 18, 0xFFFFFFFF));
    // The coroutine runs detached from the click, so nothing waits for it and it has to cope by
    // itself with the page going away.
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    bl->addWidget(m_submit, 1);
    layout->addWidget(bottom);
}

// Builds the label and the editor for one field. SELECT and BOOLEAN editors store into m_values
// from their signals; any other type gets a line edit, whose text stays in the widget until submit
// copies it. An unknown type is therefore handled as plain text.
QWidget *CollectionFillPage::field(const CollectionFieldView &f)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("collectionField_") + f.key());
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    RawText *label = pagekit::raw(labelOf(f), 12, 400, Theme::Muted, QStringLiteral("collectionFieldLabel"));
    column->addWidget(label);
    // A copy that the handlers below capture by value, since they outlive this call and its
    // reference to the field.
    const std::string key = toStd(f.key());
    if (f.type() == QLatin1String("SELECT")) {
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("collectionSelect_") + f.key());
        combo->setMinimumHeight(40);
        for (const QString &option : f.options()) ComboItems::addRaw(combo, option);
        // Stored at once, without a rebuild.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, key, combo](int index) {
            // Index -1 means that nothing is selected; the value stored before then stays.
            if (index >= 0) m_values[key] = toStd(combo->itemText(index));
        });
        column->addWidget(combo);
    } else if (f.type() == QLatin1String("BOOLEAN")) {
        auto *toggle = new SwitchButton;
        toggle->setObjectName(QStringLiteral("collectionSwitch_") + f.key());
        connect(toggle, &SwitchButton::toggled, this, [this, key](bool on) { m_values[key] = on; });
        column->addWidget(toggle, 0, Qt::AlignLeft);
    } else {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("collectionInput_") + f.key());
        edit->setMinimumHeight(40);
        if (f.type() == QLatin1String("NUMBER")) {
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            InputDecoration::of(edit)->setSuffixText(QStringLiteral("数值"));
            RawText *suffix = pagekit::raw(QString(), 12, 400, Theme::Muted);
            InputDecoration::of(edit)->bind(InputDecoration::Part::Suffix, suffix);
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(edit, 1);
            row->addWidget(suffix);
            column->addLayout(row);
            // Why the typed number is refused, under the field until it is edited.
            Text *error = pagekit::text({}, 12, 400, Theme::Error, QStringLiteral("collectionError_") + f.key());
            error->setWordWrap(true);
            error->hide();
            // textEdited is emitted for the user's edits but not for setText, so filling the field
            // from code would leave the message standing.
            connect(edit, &QLineEdit::textEdited, error, &QWidget::hide);
            // Submit uses this label without a null check, so each NUMBER field must have its
            // entry here under the same key as in m_inputs.
            m_numberErrors.insert(f.key(), error);
            column->addWidget(error);
        } else {
            if (f.type() == QLatin1String("DATE")) edit->setInputMethodHints(Qt::ImhDate | Qt::ImhTime);
            column->addWidget(edit);
        }
        // Holds line edits only. A key missing here tells submit that the value is already in
        // m_values.
        m_inputs.insert(f.key(), edit);
    }
    return box;
}

// Brings the button in line with m_submitting; call it after each change of that flag. The fields
// are left alone, so typed text survives.
void CollectionFillPage::rebuild()
{
    TranslatedProperty::bind(m_submit, "text", m_submitting ? QStringLiteral("正在提交") : QStringLiteral("核对并提交"));
    m_submit->setEnabled(!m_submitting);
}

// Pops only while this page is the navigator's current one. If another page has come on top during
// the post, popping would remove that page instead.
void CollectionFillPage::close(bool result)
{
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->currentPage() == this) navigator->pop(result);
}

// Checks, posts and closes. The checks stop at the first field that fails, so the user sees one
// problem at a time. submitFinished is emitted on each way out except two: when a submission is
// already running, and when the page was destroyed during the post.
QCoro::Task<> CollectionFillPage::submit()
{
    // There is no suspension between this test and setting the flag below, so a second call either
    // returns here or starts after the first has ended.
    if (m_submitting) co_return;
    for (const CollectionFieldView &f : m_form.fields()) {
        const std::string key = toStd(f.key());
        // Null for SELECT and BOOLEAN fields, whose values were stored by their handlers.
        if (QLineEdit *edit = m_inputs.value(f.key())) {
            const QString text = edit->text().trimmed();
            m_values[key] = toStd(text);
            if (f.type() == QLatin1String("NUMBER")) {
                // The trimmed text was stored just above; an accepted number replaces it, so the
                // body carries the parsed value. After a refusal the text remains in m_values
                // until the next submit overwrites it.
                const CollectionNumber number = collectionNumberValue(text);
                if (number.refusal != AmountRefusal::None) {
                    Text *error = m_numberErrors.value(f.key());
                    error->setText(amountRefusalText(number.refusal));
                    error->show();
                    edit->setFocus();
                    Q_EMIT submitFinished();
                    co_return;
                }
                m_values[key] = number.value;
            }
        }
        if (!f.required()) continue;
        const auto it = m_values.find(key);
        // Runs after the line edit has been copied, so it sees the current input. Three spaces
        // were trimmed to an empty text and fail here, as does the null of a drop-down without
        // options.
        if (it == m_values.end() || it->is_null() || jsonTextForm(*it).trimmed().isEmpty()) {
            SnackBar::showMessage(this, {MixedText::ui(QStringLiteral("请填写")), MixedText::raw(f.label())});
            Q_EMIT submitFinished();
            co_return;
        }
    }
    m_submitting = true;
    rebuild();
    // The page may be destroyed while the post is pending. Members are read before the co_await,
    // and after it only locals are used until this pointer has been tested.
    QPointer<CollectionFillPage> self(this);
    QPointer<ApiClient> api = m_api;
    // One clock reading serves both collectedAt and the request id, so the two always agree. The
    // time is that of the submit, not of the typing. The 0 without a client is never sent, because
    // the try block throws first.
    const qint64 micros = api ? api->options().clock->nowMicros() : 0;
    Json body = Json::object();
    // Copied, not moved: after a failed post the page stays open and needs its values for the next
    // attempt.
    body["values"] = m_values;
    body["collectedAt"] = toStd(formatIsoMicros(micros, true));
    body["productionScopeId"] = m_form.defaultProductionScopeId() ? Json(*m_form.defaultProductionScopeId()) : Json();
    body["shift"] = toStd(collectionShift(m_values, m_form.fields()));
    // Form 7 at 5000 microseconds gives "form-7-5000".
    body["clientRequestId"] = toStd(QStringLiteral("form-%1-%2").arg(m_form.id()).arg(micros));
    const QString path = QStringLiteral("/api/v1/field-operations/forms/%1/submissions").arg(m_form.id());
    bool done = false;
    QString message;
    try {
        // Thrown inside the try so that a missing client takes the same way as a failed post:
        // message shown, button enabled again, page left open.
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        Json named = namedForQueue(std::move(body), m_form.name());
        co_await api->postJson(path, std::move(named));
        done = true;
    } catch (const OfflineQueuedException &) {
        // Queued counts as done, so the page closes with true just as after a sent post, but with
        // a message. This handler must stand before the catch-all, which would report a failure.
        done = true;
        message = QueuedText;
    } catch (...) {
        message = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (!message.isEmpty()) SnackBar::showMessage(this, message);
    m_submitting = false;
    rebuild();
    // Emitted before close, which comes last because popping may end the page; nothing may touch
    // members after it.
    Q_EMIT submitFinished();
    if (done) close(true);
}

// ---- submission detail -------------------------------------------------------------------------

QString CollectionSubmissionDetailPage::statusLabel(const QString &code)
{
    static const QHash<QString, QString> labels{{QStringLiteral("SUBMITTED"), QStringLiteral("已提交")},
                                                {QStringLiteral("APPROVED"), QStringLiteral("已审核")},
                                                {QStringLiteral("REJECTED"), QStringLiteral("已退回")},
                                                {QStringLiteral("CANCELLED"), QStringLiteral("已撤销")},
                                                {QStringLiteral("DRAFT"), QStringLiteral("草稿")}};
    // A code without an entry is shown as it is.
    return labels.value(code, code);
}

// Turns one value into the text of a row, calling itself for list elements. Null and blank texts
// become a dash first, so [true, null] is built from 是 and —. An empty list gives a dash too, and
// an object is shown as its JSON text.
QString CollectionSubmissionDetailPage::displayValue(const Json &value)
{
    if (value.is_null() || jsonTextForm(value).trimmed().isEmpty()) return QStringLiteral("—");
    // Yes/no and lists read in the display language where the row shows them.
    if (value.is_boolean())
        return TemplateText::fill(QStringLiteral("%1"), TemplateText::ui(value.get<bool>() ? QStringLiteral("是") : QStringLiteral("否")));
    if (value.is_array()) {
        QStringList parts;
        for (const Json &element : value) parts.append(displayValue(element));
        return parts.isEmpty() ? QStringLiteral("—") : TemplateText::fill(QStringLiteral("%1"), TemplateText::list(parts));
    }
    if (value.is_object()) return toQString(dumpJson(value));
    return jsonTextForm(value);
}

// Converts to the device's time zone. An invalid time gives an empty text, which detailRow shows
// as a dash.
QString CollectionSubmissionDetailPage::detailTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Puts the values in the form's field order under their labels, then appends those the form does
// not know under their bare keys. With form fields a and b and values b and x, the rows are b's
// label, then x; a has no value and gets no row. Without a form, every value appears under its
// key.
QList<CollectionSubmissionDetailPage::SubmissionValue>
CollectionSubmissionDetailPage::orderedValues(const CollectionSubmissionView &submission,
                                              const std::optional<CollectionFormView> &form)
{
    QList<SubmissionValue> rows;
    QSet<QString> seen;
    if (form) {
        for (const CollectionFieldView &f : form->fields()) {
            // A key that occurs twice in the form gives one row, under the first label.
            if (seen.contains(f.key())) continue;
            const Json *value = submission.value(f.key());
            if (!value) continue;
            rows.append({f.label(), displayValue(*value)});
            seen.insert(f.key());
        }
    }
    for (const auto &[key, value] : submission.values())
        if (!seen.contains(key)) rows.append({key, displayValue(value)});
    return rows;
}

// One label and value line. rawLabel is true for labels that are data, such as field names, and
// false for interface texts. The value always goes into a raw label, so a translatable word must
// arrive as a filled template.
QWidget *CollectionSubmissionDetailPage::detailRow(const QString &label, const QString &value, bool rawLabel,
                                                   const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 4, 0, 4);
    l->setSpacing(12);
    QLabel *left = rawLabel ? static_cast<QLabel *>(pagekit::raw(label, 13, 400, Theme::Muted, QStringLiteral("detailRowLabel")))
                            : static_cast<QLabel *>(pagekit::text(label, 13, 400, Theme::Muted, QStringLiteral("detailRowLabel")));
    // The same width in each row lines the values up in one column.
    left->setFixedWidth(96);
    ElideFilter::install(left, 3); // a word longer than the column breaks instead of being cut
    l->addWidget(left, 0, Qt::AlignTop);
    RawText *right = pagekit::raw(value.trimmed().isEmpty() ? QStringLiteral("—") : value, 13, 700, Theme::Ink,
                                 QStringLiteral("detailRowValue"));
    right->setWordWrap(true);
    l->addWidget(right, 1);
    return row;
}

CollectionSubmissionDetailPage::CollectionSubmissionDetailPage(CollectionSubmissionView submission,
                                                               std::optional<CollectionFormView> form, QWidget *parent)
    : QWidget(parent)
{
    pagekit::pageBackground(this, QStringLiteral("collectionSubmissionDetailPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new OpsAppBar(QStringLiteral("生产数据详情"));
    setMixedAppBarSubtitle(bar, {MixedText::raw(submission.siteName()), MixedText::ui(QStringLiteral(" · 原始记录只读查看"))});
    layout->addWidget(bar);

    QScrollArea *area = pagekit::scrollArea(QStringLiteral("collectionDetailScroll"));
    QWidget *body = pagekit::vbox(10, QMargins(16, 12, 16, 16));
    auto *column = static_cast<QVBoxLayout *>(body->layout());

    const QString status = statusLabel(submission.status());
    // Header band.
    auto *band = new QWidget;
    auto *bl = new QHBoxLayout(band);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::pixmap(KitIcons::Shape::FactCheck, 30, QColor(Theme::BrandBlue)));
    bl->addWidget(icon);
    QWidget *titles = pagekit::vbox(2);
    titles->layout()->addWidget(pagekit::raw(submission.formName(), 16, 800, Theme::Ink, QStringLiteral("detailFormName")));
    // The flag is true for the record's own data and false for interface text.
    titles->layout()->addWidget(pagekit::mixedLine({{submission.siteName(), true},
                                                   {QStringLiteral(" · 记录编号 "), false},
                                                   {QString::number(submission.id()), true}},
                                                  12, 400, Theme::Muted, QStringLiteral("detailOrigin")));
    bl->addWidget(titles, 1);
    auto *chip = new OpsStatusPill(status, QColor(Theme::BrandBlue));
    chip->setObjectName(QStringLiteral("detailStatusChip"));
    bl->addWidget(chip, 0, Qt::AlignTop);
    auto *bandCard = new OpsCard(band);
    bandCard->setObjectName(QStringLiteral("detailHeaderBand"));
    column->addWidget(bandCard);

    column->addWidget(new OpsSectionHeader(QStringLiteral("记录信息"), QStringLiteral("来源与提交信息")));
    QWidget *info = pagekit::vbox(0);
    info->layout()->addWidget(detailRow(QStringLiteral("所属厂区"), submission.siteName(), false, QStringLiteral("detailSite")));
    info->layout()->addWidget(detailRow(QStringLiteral("收集表单"), submission.formName(), false, QStringLiteral("detailForm")));
    info->layout()->addWidget(
        detailRow(QStringLiteral("提交人员"), submission.submittedByName(), false, QStringLiteral("detailSubmitter")));
    info->layout()->addWidget(
        detailRow(QStringLiteral("采集时间"), detailTime(submission.collectedAt()), false, QStringLiteral("detailTime")));
    // The value label is raw, so the status is wrapped as an interface-text argument to be read in
    // the display language.
    info->layout()->addWidget(detailRow(QStringLiteral("记录状态"), TemplateText::fill(QStringLiteral("%1"), TemplateText::ui(status)), false, QStringLiteral("detailStatus")));
    // The version comes from the form, so without one the row is left out.
    if (form)
        info->layout()->addWidget(detailRow(QStringLiteral("表单版本"), QStringLiteral("v%1").arg(form->version()), false,
                                            QStringLiteral("detailVersion")));
    auto *infoCard = new OpsCard(info);
    infoCard->setObjectName(QStringLiteral("detailInfoCard"));
    column->addWidget(infoCard);

    // The count in the header and the rows below come from this one list, so they agree even when
    // fields lack values or keys repeat.
    const QList<SubmissionValue> rows = orderedValues(submission, form);
    column->addWidget(new OpsSectionHeader(QStringLiteral("生产数据内容"),
                                           TemplateText::fill(QStringLiteral("共 %1 个字段"), rows.size())));
    if (rows.isEmpty()) {
        column->addWidget(collectionkit::messageCard(QStringLiteral("这条记录没有填写生产数据字段。"),
                                                     QStringLiteral("detailNoValues")));
    } else {
        QWidget *values = pagekit::vbox(0);
        for (const SubmissionValue &v : rows)
            values->layout()->addWidget(detailRow(v.label, v.displayText, true, QStringLiteral("detailValueRow")));
        auto *valuesCard = new OpsCard(values);
        valuesCard->setObjectName(QStringLiteral("detailValuesCard"));
        column->addWidget(valuesCard);
    }
    column->addWidget(collectionkit::notice(
        QStringLiteral("这是生产原始记录详情。当前页面只读，任何修改都必须通过单独授权和完整操作日志处理。"),
        QStringLiteral("detailReadOnlyNotice"), true));
    column->addStretch(1);
    area->setWidget(body);
    layout->addWidget(area, 1);
}

} // namespace tavik::detail
