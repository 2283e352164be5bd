/*
 * Builds the page on which a collection form is put together and published, plus the dialog that
 * describes one of its fields. The dialog hands back a draft; the page keeps the drafts in a list,
 * redraws their cards after each change, and on publishing turns the list into one JSON body.
 * Widgets are not the source of truth for site, production scope and frequency: handlers write
 * members and then call rebuild(), which sets the controls from them. Choosing an area starts a
 * new read of its scopes, and publishing needs both a site and a scope. The coroutines run
 * detached, so after each wait they check that the page still exists before touching it.
 */
#include "features/data_collection/collection_form_builder_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/data_collection/collection_kit.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/tooltip.h"
#include "widgets/scroll_keeper.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/button_progress.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/snack_bar.h"
#include "l10n/template_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace tavik::detail {

namespace {

using Choice = std::pair<const char *, const char *>;

// In these tables the first string is the code that is stored and sent, the second the label that
// is shown. Order matters: a combo box filled from a table starts on its first entry, so a new
// field begins as TEXT with SUM as its aggregation.
const Choice kTypes[] = {{"TEXT", "文本"}, {"NUMBER", "数字"}, {"SELECT", "选择项"}, {"DATE", "日期"}, {"BOOLEAN", "开关"}};
const Choice kFrequencies[] = {{"SHIFT", "每班一次"}, {"DAILY", "每日一次"}, {"WEEKLY", "每周一次"}, {"ON_DEMAND", "按需填写"}};
const Choice kAggregations[] = {{"SUM", "求和"}, {"AVG", "平均值"}, {"MAX", "最大值"}, {"MIN", "最小值"}, {"LATEST", "最新值"}};

// Shown by save() when the post ends in OfflineQueuedException, a case it counts as done: the page
// still closes.
const QString kQueuedText = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");

// Puts the label in the item text and the code in the item data, so callers read currentData() and
// never depend on the wording. The array is taken by reference so that N, and with it the loop's
// end, comes from the table itself.
template <size_t N>
void fill(QComboBox *box, const Choice (&choices)[N])
{
    for (const Choice &c : choices) box->addItem(QString::fromUtf8(c.second), QString::fromLatin1(c.first));
}

QComboBox *comboBox(const QString &name)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    box->setMinimumHeight(40);
    return box;
}

QLineEdit *lineEdit(const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMinimumHeight(40);
    return edit;
}

// A field with its label above it and an optional helper line below.
QWidget *labelled(const QString &label, QWidget *field, QLabel *helper = nullptr)
{
    QWidget *box = pagekit::vbox(4);
    box->layout()->addWidget(pagekit::text(label, 12, 400, Theme::Muted));
    box->layout()->addWidget(field);
    if (helper) box->layout()->addWidget(helper);
    return box;
}

QCheckBox *checkBox(const QString &label, const QString &name, bool checked = false)
{
    auto *box = new QCheckBox;
    box->setObjectName(name);
    TranslatedProperty::bind(box, "text", label);
    box->setChecked(checked);
    return box;
}

// A check box with a muted subtitle under it.
QWidget *withSubtitle(QCheckBox *box, const QString &subtitle)
{
    QWidget *column = pagekit::vbox(0);
    column->layout()->addWidget(box);
    Text *line = pagekit::text(subtitle, 11, 400, Theme::Muted);
    line->setContentsMargins(24, 0, 0, 0);
    column->layout()->addWidget(line);
    return column;
}

} // namespace

// Looks the code up in kTypes, matching case exactly. An unknown or empty code gets the label of
// TEXT, so a card title is never left without a type.
QString collectionFieldTypeLabel(const QString &code)
{
    for (const Choice &c : kTypes)
        if (code == QLatin1String(c.first)) return QString::fromUtf8(c.second);
    return QStringLiteral("文本");
}

// Splits at the ASCII comma, trims each piece and drops the blank ones: "a, ,b," gives "a" and
// "b". Order and duplicates are kept, and blank text gives an empty list.
QStringList collectionOptions(const QString &text)
{
    QStringList out;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) out.append(trimmed);
    }
    return out;
}

// Builds the request body from its arguments alone, without reading the page. The order of the
// drafts matters, because keys and metric codes are derived from each draft's position.
Json collectionFormBody(qint64 siteId, const QString &domain, const QString &name, const QString &description,
                        qint64 productionScopeId, const QString &frequency, const QList<DraftField> &drafts)
{
    Json fields = Json::array();
    for (int i = 0; i < drafts.size(); ++i) {
        const DraftField &d = drafts.at(i);
        // Positions count from 1 and are shared by the key and the metric code. If only the second
        // of two drafts takes part in statistics, the fields are field_1 with a null metricCode
        // and field_2 with CUSTOM_2; metric codes can therefore have gaps, while keys cannot.
        const QString position = QString::number(i + 1);
        Json f = Json::object();
        f["key"] = toStd(QStringLiteral("field_") + position);
        f["label"] = toStd(d.label);
        f["type"] = toStd(d.type);
        f["required"] = d.required;
        f["workerDashboardVisible"] = d.workerDashboard;
        f["leaderCenterVisible"] = d.leaderCenter;
        f["statisticEnabled"] = d.statistic;
        f["keyMetric"] = d.keyMetric;
        f["anomalyEnabled"] = d.anomaly;
        f["metricCode"] = d.statistic ? Json(toStd(QStringLiteral("CUSTOM_") + position)) : Json();
        // An empty unit is sent as JSON null, not as an empty string.
        f["unitCode"] = d.unitText.isEmpty() ? Json() : Json(toStd(d.unitText));
        f["aggregationType"] = toStd(d.aggregation);
        // Starting from an explicit array means that a field without options sends [] and not
        // null.
        Json options = Json::array();
        for (const QString &o : collectionOptions(d.optionsText)) options.push_back(toStd(o));
        f["options"] = std::move(options);
        fields.push_back(std::move(f));
    }
    Json body = Json::object();
    body["siteId"] = siteId;
    body["domain"] = toStd(domain);
    body["name"] = toStd(name);
    body["description"] = toStd(description);
    body["defaultProductionScopeId"] = productionScopeId;
    body["scheduleFrequency"] = toStd(frequency);
    body["fields"] = std::move(fields);
    return body;
}

// ---- field editor -------------------------------------------------------------------------------

FieldEditorDialog::FieldEditorDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fieldEditorDialog"));
    setMinimumWidth(440);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(10);
    layout->addWidget(pagekit::text(QStringLiteral("添加表单字段"), 17, 700, Theme::Ink, QStringLiteral("fieldEditorTitle")));

    QScrollArea *area = pagekit::scrollArea(QStringLiteral("fieldEditorScroll"));
    QWidget *body = pagekit::vbox(8);
    // The cast is unchecked: it relies on pagekit::vbox() giving its widget a QVBoxLayout, and
    // addStretch() below needs that type.
    auto *column = static_cast<QVBoxLayout *>(body->layout());
    m_label = lineEdit(QStringLiteral("fieldEditorLabel"));
    column->addWidget(labelled(QStringLiteral("字段名称 *"), m_label));
    m_type = comboBox(QStringLiteral("fieldEditorType"));
    fill(m_type, kTypes);
    column->addWidget(labelled(QStringLiteral("字段类型"), m_type));
    m_options = lineEdit(QStringLiteral("fieldEditorOptions"));
    m_optionsBox = labelled(QStringLiteral("选项（用逗号分隔）"), m_options);
    column->addWidget(m_optionsBox);
    m_required = checkBox(QStringLiteral("必填"), QStringLiteral("fieldEditorRequired"));
    column->addWidget(m_required);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    column->addWidget(divider);
    m_worker = checkBox(QStringLiteral("工人数据看板显示"), QStringLiteral("fieldEditorWorker"));
    column->addWidget(withSubtitle(m_worker, QStringLiteral("只显示简洁结果，不开放原始明细")));
    m_leader = checkBox(QStringLiteral("领导数据中心显示"), QStringLiteral("fieldEditorLeader"), true);
    column->addWidget(m_leader);

    // The metric box is nested in the statistic box, so hiding the outer one for a type other than
    // NUMBER also hides the key metric, aggregation and unit inputs, whatever the inner box's own
    // setting is.
    m_statisticBox = pagekit::vbox(6);
    m_statistic = checkBox(QStringLiteral("参与统计和报表公式"), QStringLiteral("fieldEditorStatistic"));
    m_statisticBox->layout()->addWidget(m_statistic);
    m_metricBox = pagekit::vbox(6, QMargins(24, 0, 0, 0));
    m_keyMetric = checkBox(QStringLiteral("设为关键指标"), QStringLiteral("fieldEditorKeyMetric"));
    m_metricBox->layout()->addWidget(withSubtitle(m_keyMetric, QStringLiteral("可出现在区域首页指标卡")));
    m_aggregation = comboBox(QStringLiteral("fieldEditorAggregation"));
    fill(m_aggregation, kAggregations);
    m_metricBox->layout()->addWidget(labelled(QStringLiteral("汇总方式"), m_aggregation));
    m_unit = lineEdit(QStringLiteral("fieldEditorUnit"));
    TranslatedProperty::bind(m_unit, "placeholderText", QStringLiteral("例如：吨、车、小时、%"));
    m_metricBox->layout()->addWidget(labelled(QStringLiteral("单位（可不填）"), m_unit));
    m_statisticBox->layout()->addWidget(m_metricBox);
    column->addWidget(m_statisticBox);

    m_anomaly = checkBox(QStringLiteral("异常监控"), QStringLiteral("fieldEditorAnomaly"));
    column->addWidget(withSubtitle(m_anomaly, QStringLiteral("异常时进入领导数据中心提醒")));
    column->addStretch(1);
    area->setWidget(body);
    area->setMinimumHeight(360);
    layout->addWidget(area, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = pagekit::button(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("fieldEditorCancel"));
    QPushButton *add = pagekit::button(QStringLiteral("添加"), ButtonVariant::Filled, QStringLiteral("fieldEditorAdd"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog is accepted only if draft() yields a value. With a blank label the click does
    // nothing and the dialog stays open with its input intact.
    connect(add, &QPushButton::clicked, this, [this] {
        if (draft()) accept();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);

    // Connected only after the combo box is filled and the dependent boxes exist. This signal also
    // fires for changes made by code, so an earlier connection would run rebuild() during fill(),
    // before those boxes were created.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    // Turning statistics off also clears the key metric, so turning it on again starts with that
    // box unticked and no hidden tick is carried along.
    connect(m_statistic, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) m_keyMetric->setChecked(false);
        rebuild();
    });
    rebuild();
    // The focus is set from the event loop, after the constructor has returned. With m_label as
    // the context object, the call is dropped if the line edit is destroyed first.
    QTimer::singleShot(0, m_label, [label = QPointer<QLineEdit>(m_label)] {
        if (label) label->setFocus();
    });
}

// Shows only the inputs that fit the chosen type. It changes visibility and never clears a value,
// so text and ticks survive a switch to another type and back; draft() has to filter what must not
// apply.
void FieldEditorDialog::rebuild()
{
    const QString type = m_type->currentData().toString();
    m_optionsBox->setVisible(type == QLatin1String("SELECT"));
    m_statisticBox->setVisible(type == QLatin1String("NUMBER"));
    m_metricBox->setVisible(m_statistic->isChecked());
}

// Reads the controls without changing them, so it can be called both to validate the input and to
// fetch the result. A label that is blank after trimming gives nullopt; no other input is
// required.
std::optional<DraftField> FieldEditorDialog::draft() const
{
    const QString label = m_label->text().trimmed();
    if (label.isEmpty()) return std::nullopt;
    DraftField d;
    d.label = label;
    d.type = m_type->currentData().toString();
    const bool number = d.type == QLatin1String("NUMBER");
    d.required = m_required->isChecked();
    d.optionsText = m_options->text().trimmed();
    d.workerDashboard = m_worker->isChecked();
    d.leaderCenter = m_leader->isChecked();
    // The tick can outlast a change of type. With statistics and key metric ticked under NUMBER
    // and the type then switched to DATE, both hidden boxes stay ticked, but the draft gets false
    // for both.
    d.statistic = number && m_statistic->isChecked();
    d.keyMetric = number && d.statistic && m_keyMetric->isChecked();
    d.anomaly = m_anomaly->isChecked();
    d.unitText = m_unit->text().trimmed();
    d.aggregation = m_aggregation->currentData().toString();
    return d;
}

// Shows the dialog over the anchor and waits for it to end. Gives the draft after acceptance and
// nullopt after any other ending.
QCoro::Task<std::optional<DraftField>> FieldEditorDialog::ask(QWidget *anchor)
{
    auto *dialog = new FieldEditorDialog;
    QPointer<FieldEditorDialog> guard(dialog);
    // The draft is read when the dialog ends, before the barrier releases it.
    auto result = std::make_shared<std::optional<DraftField>>();
    // Two results travel separately: the returned QVariant only tells accepted (valid) from
    // cancelled (invalid), while the draft itself goes through the shared pointer. The lambda
    // holds its own reference to that pointer, so the target exists whenever it runs.
    const std::function<QVariant(int)> resultOf = [guard, result](int code) -> QVariant {
        if (code != QDialog::Accepted || !guard) return {};
        *result = guard->draft();
        return true;
    };
    const QVariant done = co_await ModalBarrier::showDialog(anchor, dialog, resultOf);
    if (!done.isValid()) co_return std::nullopt;
    co_return std::move(*result); // the draft was read for this call alone
}

// ---- builder ------------------------------------------------------------------------------------

const QString CollectionFormBuilderPage::MissingScopeText = QStringLiteral("请先选择收集表所属的厂区和车间 / 生产区域");
// One text covers both cases that save() refuses here: a blank form name and an empty list of
// drafts.
const QString CollectionFormBuilderPage::MissingFieldsText =
    QStringLiteral("请填写表名，并至少添加一个实际需要收集的字段");

CollectionFormBuilderPage::CollectionFormBuilderPage(ApiClient *api, QString domain, QList<SessionDataArea> dataAreas,
                                                     std::optional<qint64> initialSiteId, QWidget *parent)
    : QWidget(parent), m_api(api), m_domain(std::move(domain)), m_dataAreas(std::move(dataAreas))
{
    // The caller's site wins; otherwise the first data area is used. With neither, the site stays
    // unset, no scopes are read and save() refuses to publish.
    m_siteId = initialSiteId;
    if (!m_siteId && !m_dataAreas.isEmpty()) m_siteId = m_dataAreas.first().siteId;

    pagekit::pageBackground(this, QStringLiteral("collectionFormBuilderPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("新建收集表单"), QStringLiteral("添加字段后发布给授权人员填写")));

    QScrollArea *area = pagekit::scrollArea(QStringLiteral("builderScroll"));
    QWidget *body = pagekit::vbox(12, QMargins(16, 12, 16, 16));
    auto *column = static_cast<QVBoxLayout *>(body->layout());
    // The area box is made only when there is a choice between at least two areas, which is why
    // rebuild() tests m_area before using it.
    if (m_dataAreas.size() > 1) {
        m_area = comboBox(QStringLiteral("builderArea"));
        for (const SessionDataArea &a : m_dataAreas) ComboItems::addRaw(m_area, a.siteName, a.siteId);
        column->addWidget(labelled(QStringLiteral("所属区域 *"), m_area));
        // The page's combo boxes use activated, which fires only when the user picks an item.
        // rebuild() refills and reselects them in code, and currentIndexChanged would call these
        // handlers from inside it.
        connect(m_area, &QComboBox::activated, this, [this](int index) {
            chooseArea(m_area->itemData(index).toLongLong());
        });
    }
    m_scope = comboBox(QStringLiteral("builderScope"));
    m_scopeHelper = pagekit::text(QString(), 11, 400, Theme::Muted, QStringLiteral("builderScopeHelper"));
    column->addWidget(labelled(QStringLiteral("对应车间 / 生产区域 *"), m_scope, m_scopeHelper));
    connect(m_scope, &QComboBox::activated, this, [this](int index) {
        m_productionScopeId = m_scope->itemData(index).toLongLong();
        rebuild();
    });
    m_frequencyBox = comboBox(QStringLiteral("builderFrequency"));
    fill(m_frequencyBox, kFrequencies);
    column->addWidget(labelled(QStringLiteral("收集频率"), m_frequencyBox));
    connect(m_frequencyBox, &QComboBox::activated, this, [this](int index) {
        m_frequency = m_frequencyBox->itemData(index).toString();
        rebuild();
    });
    m_name = lineEdit(QStringLiteral("builderName"));
    column->addWidget(labelled(QStringLiteral("表单名称 *"), m_name));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("builderDescription"));
    const int line = m_description->fontMetrics().lineSpacing();
    // The editor's height is kept between two and four text lines plus 16 pixels. With a line
    // spacing of 20 that is 56 to 96 pixels.
    m_description->setMinimumHeight(2 * line + 16);
    m_description->setMaximumHeight(4 * line + 16);
    column->addWidget(labelled(QStringLiteral("用途说明"), m_description));
    column->addWidget(new OpsSectionHeader(QStringLiteral("收集字段"), QStringLiteral("不会自动添加系统列；这里添加什么，表格就显示什么")));
    QWidget *drafts = pagekit::vbox(8);
    drafts->setObjectName(QStringLiteral("builderDrafts"));
    m_draftList = static_cast<QVBoxLayout *>(drafts->layout());
    column->addWidget(drafts);
    QPushButton *add = pagekit::button(QStringLiteral("添加字段"), ButtonVariant::Outlined, QStringLiteral("builderAddField"));
    add->setIcon(collectionkit::buttonIcon(collectionkit::Icon::Add, 18, Theme::BrandBlue));
    connect(add, &QPushButton::clicked, this, [this] { startDetached(addField()); });
    column->addWidget(add);
    column->addStretch(1);
    area->setWidget(body);
    layout->addWidget(area, 1);

    auto *bottom = new QWidget;
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(16, 8, 16, 12);
    m_publish = pagekit::button(QStringLiteral("发布收集表单"), ButtonVariant::Filled, QStringLiteral("builderPublish"));
    m_publish->setIcon(collectionkit::buttonIcon(collectionkit::Icon::Publish, 18, 0xFFFFFFFF));
    connect(m_publish, &QPushButton::clicked, this, [this] { startDetached(save()); });
    bl->addWidget(m_publish, 1);
    layout->addWidget(bottom);

    // These calls come last because they use the widgets created above. loadScopes() returns at
    // once when no site is set, so this first rebuild() is what brings the controls into a valid
    // state in that case.
    rebuild();
    rebuildDrafts();
    startDetached(loadScopes());
}

// Brings the controls in line with the members and can be called at any time, also while a read or
// a publish is running. It leaves the name, the description and the draft cards alone, so typed
// text is not lost.
void CollectionFormBuilderPage::rebuild()
{
    if (m_area) {
        // A site that is not among the areas gives -1 from findData(), which leaves the box with
        // no selection.
        const int index = m_siteId ? m_area->findData(*m_siteId) : -1;
        m_area->setCurrentIndex(index);
    }
    m_scope->clear();
    for (const Json &scope : m_scopes) {
        const Json *name = jsonread::member(scope, "name");
        // The id is stored as a qint64 because the selection below looks it up with the same type.
        // A scope without an id counts as 0.
        const QVariant id = QVariant::fromValue<qint64>(scope.value("id", Json(0)).get<qint64>());
        if (name && !name->is_null()) ComboItems::addRaw(m_scope, jsonTextForm(*name), id);
        else m_scope->addItem(QStringLiteral("未命名区域"), id);
    }
    // This must follow the refill: a combo box selects its first item by itself when items are
    // added to an empty one. Setting -1 keeps it blank while no scope is chosen, so the box does
    // not show a scope that save() would treat as missing.
    m_scope->setCurrentIndex(m_productionScopeId ? m_scope->findData(QVariant::fromValue<qint64>(*m_productionScopeId)) : -1);
    m_scope->setEnabled(!m_loadingScopes);
    static_cast<Text *>(m_scopeHelper)->setText(m_loadingScopes ? QStringLiteral("正在读取当前账号可用区域")
                                           : QStringLiteral("填报后自动归入该区域和当日班次"));
    m_frequencyBox->setCurrentIndex(m_frequencyBox->findData(m_frequency));
    if (m_saving) {
        TranslatedProperty::bind(m_publish, "text", QStringLiteral("正在发布"));
        // rebuild() can run several times during one publish, so the progress display is started
        // only if it is not already shown.
        if (!ButtonProgress::isShown(m_publish)) ButtonProgress::show(m_publish, 16, 2, QColor(Qt::white));
    } else {
        TranslatedProperty::bind(m_publish, "text", QStringLiteral("发布收集表单"));
        if (ButtonProgress::isShown(m_publish))
            ButtonProgress::hide(m_publish, collectionkit::buttonIcon(collectionkit::Icon::Publish, 18, 0xFFFFFFFF));
    }
    m_publish->setEnabled(!m_saving);
}

// Throws away all rows and builds them again from m_drafts. Badges, object names and delete
// buttons carry the index, so patching single rows would leave the later ones with old numbers.
void CollectionFormBuilderPage::rebuildDrafts()
{
    while (QLayoutItem *item = m_draftList->takeAt(0)) {
        // The widget is released with deleteLater() because this can run from the clicked signal
        // of a delete button inside that very row. The layout item is not a widget and belongs to
        // the caller after takeAt(), so it is deleted directly.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    if (m_drafts.isEmpty()) {
        m_draftList->addWidget(collectionkit::messageCard(
            QStringLiteral("当前为空表。请按现场实际表单添加字段，例如日期、班次、处理量或备注。"), QStringLiteral("builderEmpty")));
        return;
    }
    for (int i = 0; i < m_drafts.size(); ++i) {
        const DraftField &d = m_drafts.at(i);
        auto *row = new QWidget;
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(12);
        auto *badge = new QLabel(QString::number(i + 1));
        badge->setObjectName(QStringLiteral("draftBadge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(30, 30);
        badge->setStyleSheet(QStringLiteral("background: #E8F3FF; color: #2479F2; border-radius: 15px; font-weight: 700;"));
        rl->addWidget(badge);
        QWidget *texts = pagekit::vbox(2);
        QList<std::pair<QString, bool>> first{{d.label, true},
                                               {QStringLiteral(" · "), true},
                                               {collectionFieldTypeLabel(d.type), false}};
        if (d.required) first.append({QStringLiteral(" · 必填"), false});
        texts->layout()->addWidget(pagekit::mixedLine(first, 14, 700, Theme::Ink, QStringLiteral("draftTitle")));
        QStringList flags;
        if (d.workerDashboard) flags.append(QStringLiteral("工人看板"));
        if (d.leaderCenter) flags.append(QStringLiteral("领导中心"));
        if (d.statistic) flags.append(QStringLiteral("参与统计"));
        texts->layout()->addWidget(pagekit::text(flags.isEmpty() ? QString() : TemplateText::fill(QStringLiteral("%1"), TemplateText::list(flags, true)),
                                                 12, 400, Theme::Muted, QStringLiteral("draftFlags")));
        rl->addWidget(texts, 1);
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("draftDelete"));
        remove->setIcon(collectionkit::buttonIcon(collectionkit::Icon::Delete, 20, Theme::AlarmRed));
        Tooltip::set(remove, QStringLiteral("删除字段"));
        remove->setAutoRaise(true);
        // The index is captured by value and stays right because every change to the list rebuilds
        // all rows. After the first of three drafts is removed, the old second row is replaced by
        // one that captures 0.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeDraft(i); });
        rl->addWidget(remove);
        auto *card = new OpsCard(row);
        card->setObjectName(QStringLiteral("draftCard_%1").arg(i + 1));
        m_draftList->addWidget(card);
    }
}

// Switches the site and starts reading its scopes. The old scope is reset first, since it belongs
// to the previous site; until the new read lands, save() finds no scope and refuses, so a site is
// not published with another site's scope.
void CollectionFormBuilderPage::chooseArea(qint64 siteId)
{
    m_siteId = siteId;
    m_productionScopeId.reset();
    rebuild();
    startDetached(loadScopes());
}

void CollectionFormBuilderPage::appendDraft(const DraftField &draft)
{
    m_drafts.append(draft);
    rebuildDrafts();
}

// An index outside the list is ignored.
void CollectionFormBuilderPage::removeDraft(int index)
{
    if (index < 0 || index >= m_drafts.size()) return;
    m_drafts.removeAt(index);
    rebuildDrafts();
}

// Waits for the dialog and adds its draft. The page may be destroyed while the dialog is open, so
// self is tested first; a cancelled dialog leaves the list as it was.
QCoro::Task<> CollectionFormBuilderPage::addField()
{
    QPointer<CollectionFormBuilderPage> self(this);
    const std::optional<DraftField> draft = co_await FieldEditorDialog::ask(this);
    if (!self || !draft) co_return;
    // The add button stays where it was: the new field's row comes above it.
    scrollkeeper::addAbove(findChild<QWidget *>(QStringLiteral("builderAddField")), [this, &draft] { appendDraft(*draft); });
}

// Reads the production scopes of the chosen site and selects the first one. Several reads can
// overlap when the user changes area quickly, and each remembers the site it was started for.
QCoro::Task<> CollectionFormBuilderPage::loadScopes()
{
    if (!m_siteId) co_return;
    // This copy is what the reply is compared with later. If site 3 is chosen and then 7, the
    // reply for 3 finds m_siteId at 7 and is dropped with the loading state still on; the read for
    // 7 then ends it.
    const qint64 site = *m_siteId;
    m_loadingScopes = true;
    rebuild();
    QPointer<CollectionFormBuilderPage> self(this);
    QPointer<ApiClient> api = m_api;
    // Stays unset when the read fails, which keeps a failure apart from a successful reply with an
    // empty list.
    std::optional<Json> scopes;
    try {
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        const QString path = QStringLiteral("/api/v1/reports/production-scopes?siteId=%1&domain=%2")
                                 .arg(site)
                                 .arg(apipath::queryValue(m_domain));
        const Json reply = co_await api->getJson(path);
        Json list = Json::array();
        if (!reply.is_null()) {
            for (const Json &scope : jsonread::list(reply, "scopes")) {
                // The return value is not used. An exception thrown here goes to the catch below,
                // so one bad entry fails the whole read and no partial list is kept.
                jsonread::object(scope, "scope");
                list.push_back(scope);
            }
        }
        scopes = std::move(list);
    } catch (...) {
        scopes.reset();
    }
    if (!self) co_return;
    // Counts reads that were dropped or failed as well; scopesLoaded, by contrast, is emitted only
    // for a read whose site is still the chosen one.
    ++m_scopeReadsEnded;
    // A reply for an area that is no longer chosen is dropped; the read of the chosen one lands.
    if (m_siteId != site) co_return;
    if (scopes) {
        m_scopes = std::move(*scopes);
        // An empty list must clear the scope, and at(0) is valid only for a list with entries.
        if (m_scopes.empty()) m_productionScopeId.reset();
        else m_productionScopeId = m_scopes.at(0).value("id", Json(0)).get<qint64>();
    } else {
        m_scopes = Json::array();
    }
    m_loadingScopes = false;
    rebuild();
    Q_EMIT scopesLoaded();
}

// Checks the input, posts the form and closes the page on success. saveFinished follows a refused,
// failed, queued or successful attempt, but not a call made while another publish is running or
// one whose page is gone.
QCoro::Task<> CollectionFormBuilderPage::save()
{
    if (m_saving) co_return;
    if (!m_siteId || !m_productionScopeId) {
        SnackBar::showMessage(this, MissingScopeText);
        Q_EMIT saveFinished();
        co_return;
    }
    const QString name = m_name->text().trimmed();
    if (name.isEmpty() || m_drafts.isEmpty()) {
        SnackBar::showMessage(this, MissingFieldsText);
        Q_EMIT saveFinished();
        co_return;
    }
    // Set before the first co_await, so a second click during the request is stopped by the test
    // at the top.
    m_saving = true;
    rebuild();
    // The body is complete before the request starts, so edits made while it is under way do not
    // change what is sent.
    Json body = collectionFormBody(*m_siteId, m_domain, name, m_description->toPlainText().trimmed(),
                                   *m_productionScopeId, m_frequency, m_drafts);
    QPointer<CollectionFormBuilderPage> self(this);
    QPointer<ApiClient> api = m_api;
    bool done = false;
    QString message;
    try {
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        Json named = namedForQueue(std::move(body), name);
        co_await api->postJson(QStringLiteral("/api/v1/field-operations/forms"), std::move(named));
        done = true;
    } catch (const OfflineQueuedException &) {
        done = true;
        message = kQueuedText;
    } catch (...) {
        message = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (!message.isEmpty()) SnackBar::showMessage(this, message);
    // The button is restored before the signal, so a slot sees the page ready for another publish.
    // The page is still used after the signal, so a slot must not delete it directly.
    m_saving = false;
    rebuild();
    Q_EMIT saveFinished();
    if (done) {
        // The user may have moved to another page during the request. pop() is called only while
        // this page is the current one, as it would otherwise close a different page.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->currentPage() == this)
            navigator->pop(true);
    }
}

} // namespace tavik::detail
