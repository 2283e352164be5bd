/*
 * Shows one equipment archive as a form and posts the changed values as a single update. The
 * constructor builds all widgets and starts loadOptions, which fetches the categories, workshops
 * and locations of the site; applyOptions then preselects the equipment's own values and refills
 * the drop-downs. The chosen ids live in members, which user choices write and the refill methods
 * read back into the boxes. m_loading, m_error and m_saving together decide which view is shown
 * and whether saving is possible. submit validates, sends updateBody and leaves the page with the
 * saved record, or without one when the request was queued offline.
 */
#include "features/equipment/equipment_form_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "l10n/ui/combo_items.h"
#include "widgets/equipment_ui_kit.h"
#include "features/equipment/master_data_dialog.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/pickers/business_location_picker.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

const QString kMobile = QStringLiteral("MOBILE");
const QString kFixed = QStringLiteral("FIXED");

// A wrapping label in the given colour. The mask drops the alpha byte and the number is padded to
// six hex digits, so 0xFFD32F2F becomes #d32f2f and 0xFF00000A would become #00000a.
Text *caption(const QString &source, QRgb colour = Theme::Muted, double size = 12, int weight = 600)
{
    auto *label = new Text(source);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #%1;").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    Theme::setTextSize(label, size, weight);
    return label;
}

// Starts empty and hidden; showError fills and shows it when validate finds a problem.
Text *fieldError(const QString &name)
{
    Text *label = caption(QString(), 0xFFD32F2F, 12, 400);
    label->setObjectName(name);
    label->hide();
    return label;
}

void showError(QLabel *label, const std::optional<QString> &message)
{
    // The page keeps its error labels as QLabel pointers, but fieldError creates them as Text. The
    // cast has no runtime check, so pass labels from fieldError here and no plain QLabel.
    static_cast<Text *>(label)->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
}

QLineEdit *lineField(const QString &name, const std::optional<QString> &value, const QString &hint)
{
    auto *edit = new QLineEdit(value.value_or(QString()));
    edit->setObjectName(name);
    TranslatedProperty::bind(edit, "placeholderText", hint);
    edit->setMinimumHeight(40);
    return edit;
}

QPlainTextEdit *textField(const QString &name, const std::optional<QString> &value, const QString &hint, int lines)
{
    auto *edit = new QPlainTextEdit(value.value_or(QString()));
    edit->setObjectName(name);
    TranslatedProperty::bind(edit, "placeholderText", hint);
    // The height is fixed from the line count: 3 lines give 18 + 66 = 84 pixels, 2 lines give 62.
    // Longer text scrolls inside the field.
    edit->setFixedHeight(18 + lines * 22);
    return edit;
}

// Stacks the caption, the field and, if given, the error label. The box has no parent yet; adding
// it to the form's layout gives it one. A trailing widget sits beside the field, which takes the
// spare width.
QWidget *labelled(const QString &label, QWidget *field, QLabel *error = nullptr, QWidget *trailing = nullptr)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(caption(label));
    if (trailing) {
        auto *row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(trailing);
        l->addLayout(row);
    } else {
        l->addWidget(field);
    }
    if (error) l->addWidget(error);
    return box;
}

QString optionText(const EquipmentMasterOption &o)
{
    return o.name + QStringLiteral("（") + o.code + QStringLiteral("）");
}

// Fills a drop-down with options by id and a hint as its empty text; keeps the selection.
void fill(QComboBox *box, const QList<std::pair<qint64, QString>> &entries, std::optional<qint64> selected,
          const QString &hint)
{
    // clear and setCurrentIndex emit currentIndexChanged; blocked here, a refill does not look
    // like a choice by the user.
    const QSignalBlocker block(box);
    box->clear();
    for (const auto &[id, text] : entries) ComboItems::addRaw(box, text, id);
    box->setPlaceholderText(hint);
    // An id that is not among the entries makes findData return -1, so the box shows its hint
    // while the caller's id stays as it was. validate relies on this to refuse an id that is no
    // longer offered.
    box->setCurrentIndex(selected ? box->findData(*selected) : -1);
}

std::optional<qint64> chosenId(const QComboBox *box)
{
    // Without this check an empty selection would read as id 0, because an invalid QVariant
    // converts to 0.
    if (box->currentIndex() < 0) return std::nullopt;
    return box->currentData().toLongLong();
}

QString trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed();
}

QString trimmed(const QPlainTextEdit *edit)
{
    return edit->toPlainText().trimmed();
}

} // namespace

// The comparison is exact, case included, and with duplicate names the first in the list wins.
std::optional<qint64> findIdByName(const QList<EquipmentMasterOption> &options, const QString &name)
{
    for (const EquipmentMasterOption &o : options)
        if (o.name == name) return o.id;
    return std::nullopt;
}

std::optional<qint64> findLocationIdByName(const QList<EquipmentLocationOption> &locations,
                                           const std::optional<QString> &name, std::optional<qint64> workshopId)
{
    if (!name) return std::nullopt;
    // Without a workshop nothing matches, even if the name occurs, since the same location name
    // may exist in several workshops.
    for (const EquipmentLocationOption &l : locations)
        if (l.name == *name && workshopId && l.workshopId == *workshopId) return l.id;
    return std::nullopt;
}

EquipmentFormPage::EquipmentFormPage(ApiClient *api, SessionController *session, EquipmentDetail equipment, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_equipment(std::move(equipment))
{
    setObjectName(QStringLiteral("equipmentFormPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#equipmentFormPage { background: #F2F7FB; }"));
    // The values the user can change are copied into members of their own. m_equipment stays as it
    // was handed in and later supplies the id and the old name for the update. Read from
    // m_equipment here, because the parameter has been moved from.
    m_mobilityType = m_equipment.mobilityType;
    m_status = m_equipment.status;
    m_archiveType = m_equipment.archiveType;
    if (m_equipment.currentLocation) m_locationId = m_equipment.currentLocation->id;
    // The equipment's site, else the first data area of the snapshot, else the user's site.
    if (m_equipment.siteId) {
        m_siteId = *m_equipment.siteId;
    } else if (m_session && m_session->permissionSnapshot() && !m_session->permissionSnapshot()->dataAreas.isEmpty()) {
        m_siteId = m_session->permissionSnapshot()->dataAreas.first().siteId;
    } else if (m_session && m_session->user()) {
        // If none of the three sources exists, m_siteId stays 0. The value is not changed after
        // this point and goes into the options request, the location picker and both kinds of
        // post.
        m_siteId = m_session->user()->siteId;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("编辑档案"), QStringLiteral("档案编号创建后不变，其他资料可按权限更新")));

    // The order of the pages matters: loading is index 0, error 1 and the form 2. rebuild selects
    // the form by that index because its scroll area is not kept in a member.
    m_body = new QStackedWidget;
    m_loadingView = eqkit::loadingView();
    m_body->addWidget(m_loadingView);

    m_errorView = new QWidget;
    m_errorView->setObjectName(QStringLiteral("formError"));
    auto *errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->setSpacing(10);
    errorLayout->addStretch(1);
    errorLayout->addWidget(eqkit::cloudIcon());
    Text *heading = caption(QStringLiteral("设备档案基础资料暂时无法加载"), Theme::Ink, 15, 700);
    heading->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(heading);
    m_errorText = new RawText;
    m_errorText->setObjectName(QStringLiteral("formErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setStyleSheet(QStringLiteral("color: #65798D;"));
    errorLayout->addWidget(m_errorText);
    auto *retry = new QPushButton;
    retry->setObjectName(QStringLiteral("formRetry"));
    TranslatedProperty::bind(retry, "text", QStringLiteral("重新加载"));
    retry->setStyleSheet(QStringLiteral("QPushButton { background: #E8F3FF; color: #2479F2; border: none; border-radius: 20px; padding: 9px 20px; }"));
    // loadOptions clears the error itself and switches back to the loading view, so the button
    // needs no further handling.
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(loadOptions()); });
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(2);
    m_body->addWidget(m_errorView);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_formView = new QWidget;
    auto *form = new QVBoxLayout(m_formView);
    form->setContentsMargins(16, 14, 16, 24);
    form->setSpacing(14);

    // The archive number, which never changes.
    auto *numbering = new QFrame;
    numbering->setObjectName(QStringLiteral("numberingCard"));
    numbering->setStyleSheet(QStringLiteral("QFrame#numberingCard { background: #E8F3FF; border-radius: 16px; }"));
    auto *numberingLayout = new QVBoxLayout(numbering);
    numberingLayout->setContentsMargins(16, 14, 16, 14);
    numberingLayout->setSpacing(4);
    numberingLayout->addWidget(caption(QStringLiteral("档案编号（不可修改）"), Theme::BrandBlue, 12, 700));
    auto *code = new RawText(m_equipment.code);
    code->setObjectName(QStringLiteral("codePreview"));
    Theme::setTextSize(code, 24, 800);
    numberingLayout->addWidget(code);
    numberingLayout->addWidget(caption(QStringLiteral("调换车间或位置不会改写原档案编号，历史业务可以持续追溯。"), Theme::Muted, 12, 400));
    form->addWidget(numbering);

    const QString nameLabel = m_archiveType == QLatin1String("SPARE_PART") ? QStringLiteral("备件专业名称") : QStringLiteral("设备专业名称");
    m_name = lineField(QStringLiteral("formName"), m_equipment.name, QStringLiteral("例如：中板给料机"));
    m_nameError = fieldError(QStringLiteral("formNameError"));
    // validate reads this property back to name the field in its message, so equipment and spare
    // parts each get their own wording.
    m_name->setProperty("fieldLabel", nameLabel);
    form->addWidget(labelled(nameLabel, m_name, m_nameError));

    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("formCategory"));
    m_categoryError = fieldError(QStringLiteral("formCategoryError"));
    // Stays null without the permission, and labelled then leaves out the extra button. The
    // permission is read once here for the button and again in addMasterData when it is clicked.
    QToolButton *addCategory = nullptr;
    if (m_session && m_session->hasPermission(QStringLiteral("equipment.master.manage"))) {
        addCategory = new QToolButton;
        addCategory->setObjectName(QStringLiteral("formAddCategory"));
        addCategory->setText(QStringLiteral("＋"));
        TranslatedProperty::bind(addCategory, "toolTip", QStringLiteral("添加设备类别"));
        addCategory->setFixedSize(40, 40);
        connect(addCategory, &QToolButton::clicked, this, [this] { startDetached(addMasterData()); });
    }
    form->addWidget(labelled(QStringLiteral("设备类别"), m_category, m_categoryError, addCategory));
    // activated is emitted for a choice by the user and not for setCurrentIndex, so refilling a
    // box cannot overwrite the stored id. The other drop-downs rely on the same.
    connect(m_category, &QComboBox::activated, this, [this] { m_categoryId = chosenId(m_category); });

    m_workshop = new QComboBox;
    m_workshop->setObjectName(QStringLiteral("formWorkshop"));
    m_workshopError = fieldError(QStringLiteral("formWorkshopError"));
    form->addWidget(labelled(QStringLiteral("车间 / 区域"), m_workshop, m_workshopError));
    connect(m_workshop, &QComboBox::activated, this, [this] {
        m_workshopId = chosenId(m_workshop);
        // A usage location belongs to one workshop, so the old one is dropped before the refill;
        // otherwise refillLocation would go on looking for it. Picking the same workshop again
        // also emits activated and clears the location.
        m_usageLocationId.reset();
        refillLocation();
    });

    m_location = new QComboBox;
    m_location->setObjectName(QStringLiteral("formUsageLocation"));
    m_locationError = fieldError(QStringLiteral("formUsageLocationError"));
    auto *info = new QLabel(QStringLiteral("ⓘ"));
    TranslatedProperty::bind(info, "toolTip", QStringLiteral("使用位置由组织架构统一维护"));
    form->addWidget(labelled(QStringLiteral("使用位置"), m_location, m_locationError, info));
    connect(m_location, &QComboBox::activated, this, [this] { m_usageLocationId = chosenId(m_location); });

    const bool mobile = m_mobilityType == kMobile;
    // The mobility type decides both the capability the picker is created with and its label; the
    // handler of the mobility buttons below changes the two together in the same way. The callback
    // stores the chosen id in the page and hands it back to the picker, so both hold the same
    // selection.
    m_picker = new BusinessLocationPicker(
        m_api, m_siteId, mobile ? QStringLiteral("mobileMachinery") : QStringLiteral("equipment"), m_locationId,
        [this](const std::optional<BusinessLocationOption> &chosen) {
            m_locationId = chosen ? std::optional<qint64>(chosen->id) : std::nullopt;
            m_picker->setSelectedLocationId(m_locationId);
        },
        mobile ? QStringLiteral("当前停放 / 作业地点") : QStringLiteral("设备安装 / 使用地点"));
    m_picker->setObjectName(QStringLiteral("formBusinessLocation"));
    form->addWidget(m_picker);

    m_mobility = new SegmentedButton;
    m_mobility->setObjectName(QStringLiteral("formMobility"));
    m_mobility->addSegment(kFixed, QStringLiteral("固定设备"));
    m_mobility->addSegment(kMobile, QStringLiteral("工程器械 / 移动设备"));
    // Set before the handler is connected: the handler clears m_locationId, which would lose the
    // equipment's saved location on opening.
    m_mobility->setSelected(m_mobilityType);
    connect(m_mobility, &SegmentedButton::selectionChanged, this, [this](const QString &value) {
        m_mobilityType = value;
        // Another kind of location: the chosen one no longer applies.
        m_locationId.reset();
        const bool isMobile = value == kMobile;
        // The picker has its own copy of the selection, so it is cleared along with m_locationId.
        // submit then refuses to save until a location of the new kind is chosen.
        m_picker->setSelectedLocationId(std::nullopt);
        m_picker->setLabel(isMobile ? QStringLiteral("当前停放 / 作业地点") : QStringLiteral("设备安装 / 使用地点"));
        m_picker->setCapability(isMobile ? QStringLiteral("mobileMachinery") : QStringLiteral("equipment"));
    });
    form->addWidget(m_mobility);

    m_model = lineField(QStringLiteral("formModel"), m_equipment.model, QStringLiteral("选填"));
    form->addWidget(labelled(QStringLiteral("设备型号 / 规格"), m_model));
    m_manufacturer = lineField(QStringLiteral("formManufacturer"), m_equipment.manufacturer, QStringLiteral("选填"));
    form->addWidget(labelled(QStringLiteral("生产厂家"), m_manufacturer));
    m_technical = textField(QStringLiteral("formTechnical"), m_equipment.technicalParameters, QStringLiteral("功率、处理能力、电压、尺寸等，选填"), 3);
    form->addWidget(labelled(QStringLiteral("技术参数"), m_technical));
    m_lubricant = textField(QStringLiteral("formLubricant"), m_equipment.lubricantRequirements, QStringLiteral("例如：3#锂基脂、46#抗磨液压油"), 2);
    form->addWidget(labelled(QStringLiteral("润滑与保养要求"), m_lubricant));
    m_cycle = textField(QStringLiteral("formCycle"), m_equipment.maintenanceCycle, QStringLiteral("例如：每日点检、每周润滑、每月保养"), 2);
    form->addWidget(labelled(QStringLiteral("维护周期"), m_cycle));
    m_position = textField(QStringLiteral("formPosition"), m_equipment.installationPosition, QStringLiteral("对使用位置作进一步说明，方便现场查找"), 2);
    form->addWidget(labelled(QStringLiteral("安装位置说明"), m_position));
    m_manualUrl = lineField(QStringLiteral("formManualUrl"), m_equipment.manualUrl, QStringLiteral("可填写上传后的文件或网页地址"));
    form->addWidget(labelled(QStringLiteral("厂家操作手册地址"), m_manualUrl));
    m_videoUrl = lineField(QStringLiteral("formVideoUrl"), m_equipment.operationVideoUrl, QStringLiteral("视频不自动下载，点击时再打开"));
    form->addWidget(labelled(QStringLiteral("操作/维修视频地址"), m_videoUrl));
    m_remark = textField(QStringLiteral("formRemark"), m_equipment.archiveRemark, QStringLiteral("补充说明、注意事项等"), 3);
    form->addWidget(labelled(QStringLiteral("档案备注"), m_remark));

    m_statusBox = new QComboBox;
    m_statusBox->setObjectName(QStringLiteral("formStatus"));
    const QList<std::pair<QString, QString>> statuses = {{QStringLiteral("RUNNING"), QStringLiteral("正常运行")},
                                                         {QStringLiteral("STOPPED"), QStringLiteral("停机")},
                                                         {QStringLiteral("MAINTENANCE"), QStringLiteral("维修中")},
                                                         {QStringLiteral("RETIRED"), QStringLiteral("已退役")}};
    for (const auto &[value, label] : statuses) m_statusBox->addItem(label, value);
    // A status outside these four leaves the box without a selection, but m_status keeps the
    // loaded value and is sent back unchanged unless the user picks another.
    m_statusBox->setCurrentIndex(m_statusBox->findData(m_status));
    connect(m_statusBox, &QComboBox::activated, this, [this] { m_status = m_statusBox->currentData().toString(); });
    form->addWidget(labelled(QStringLiteral("设备状态"), m_statusBox));
    form->addStretch(1);
    scroll->setWidget(m_formView);
    // This is page index 2, the one rebuild shows once loading has ended without an error.
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    // The bar lies outside the stack, so it stays visible while loading and on errors;
    // updateSaveButton disables its button in those states.
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("formBottomBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#formBottomBar { background: white; border-top: 1px solid #E3EBF2; }"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 10, 16, 12);
    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("formSave"));
    Theme::setButtonVariant(m_save, ButtonVariant::Filled);
    m_save->setMinimumHeight(Theme::ButtonMinHeight);
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    barLayout->addWidget(m_save);
    layout->addWidget(bar);

    // Has to come after all widgets are built, because rebuild uses the stack, the three
    // drop-downs and the save button without null checks.
    rebuild();
    startDetached(loadOptions());
}

// Call after each change of m_loading, m_error or m_saving, as the button does not follow them by
// itself. rebuild does so for the first two, submit for the last.
void EquipmentFormPage::updateSaveButton()
{
    TranslatedProperty::bind(m_save, "text", m_saving ? QStringLiteral("正在保存") : QStringLiteral("保存修改"));
    m_save->setEnabled(!m_loading && !m_error && !m_saving);
}

// Brings the view, the three drop-downs and the save button in line with the members. Loading goes
// before an error, and the form appears when neither is set. It can be called repeatedly, since
// the boxes are emptied and filled again from m_options and the stored ids.
void EquipmentFormPage::rebuild()
{
    if (m_loading)
        m_body->setCurrentWidget(m_loadingView);
    else if (m_error) {
        m_errorText->setText(*m_error);
        m_body->setCurrentWidget(m_errorView);
    } else
        m_body->setCurrentIndex(2);
    refillCategory();
    refillWorkshop();
    refillLocation();
    updateSaveButton();
}

void EquipmentFormPage::refillCategory()
{
    QList<std::pair<qint64, QString>> entries;
    // Before the first successful load there are no options, so the list stays empty and the box
    // shows the hint for missing data.
    if (m_options)
        for (const EquipmentMasterOption &o : m_options->categories) entries.append({o.id, optionText(o)});
    fill(m_category, entries, m_categoryId,
         entries.isEmpty() ? QStringLiteral("暂无可选资料，请联系管理员添加") : QStringLiteral("请选择设备类别"));
}

void EquipmentFormPage::refillWorkshop()
{
    QList<std::pair<qint64, QString>> entries;
    if (m_options)
        for (const EquipmentMasterOption &o : m_options->workshops) entries.append({o.id, optionText(o)});
    fill(m_workshop, entries, m_workshopId,
         entries.isEmpty() ? QStringLiteral("暂无可选资料，请联系管理员添加") : QStringLiteral("请选择车间 / 区域"));
}

// Offers the locations of the chosen workshop. The hint tells three cases apart: no workshop
// chosen yet, a workshop without locations, and locations to choose from. Call it after
// m_workshopId or m_options has changed.
void EquipmentFormPage::refillLocation()
{
    QList<std::pair<qint64, QString>> entries;
    if (m_options && m_workshopId)
        for (const EquipmentLocationOption &o : m_options->locations)
            if (o.workshopId == *m_workshopId) entries.append({o.id, optionText(o)});
    QString hint = QStringLiteral("请选择使用位置");
    if (!m_workshopId)
        hint = QStringLiteral("请先选择车间");
    else if (entries.isEmpty())
        hint = QStringLiteral("该车间暂无使用位置，请联系管理员添加");
    fill(m_location, entries, m_usageLocationId, hint);
    // Disabled while no workshop is chosen; a workshop without locations leaves the box enabled
    // but empty, with its hint.
    m_location->setEnabled(m_workshopId.has_value());
}

// Fetches the options for m_siteId and ends in either the form or the error view. Runs once from
// the constructor and again from the retry button.
QCoro::Task<> EquipmentFormPage::loadOptions()
{
    // The page can be closed while the request is running, so the guard is tested after the wait,
    // in the handler too, before any member is touched.
    PageGuard<EquipmentFormPage> guard(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // m_api is a QPointer and becomes null when the client is destroyed. Throwing here sends
        // that case through the same handler as a failed request, so the user gets the error view
        // with its retry button.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer =
            co_await m_api->getJson(QStringLiteral("/api/v1/equipment/archive-options?siteId=") + QString::number(m_siteId));
        if (!guard) co_return;
        EquipmentArchiveOptions options = EquipmentArchiveOptions::fromJson(answer);
        // Has to be read before applyOptions stores the new options. A failed first load leaves
        // m_options empty, so a successful retry still counts as the first and takes over the
        // equipment's values; a later load would keep the user's choices.
        const bool first = !m_options.has_value();
        applyOptions(std::move(options), first);
    } catch (...) {
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    // applyOptions has already called rebuild, but with m_loading still set, so the loading view
    // stayed. Clearing the flag and rebuilding again shows the form or the error.
    m_loading = false;
    rebuild();
}

void EquipmentFormPage::applyOptions(EquipmentArchiveOptions options, bool initializeFromEquipment)
{
    // Stored first, because the lookups by name below search m_options.
    m_options = std::move(options);
    if (initializeFromEquipment) {
        // A stored id wins; a record that carries just a name is matched by that name. If neither
        // gives an id, the box stays empty and validate asks for a choice.
        m_categoryId = m_equipment.equipmentCategoryId ? m_equipment.equipmentCategoryId
                                                       : findIdByName(m_options->categories, m_equipment.equipmentType);
        m_workshopId = m_equipment.workshopId ? m_equipment.workshopId : findIdByName(m_options->workshops, m_equipment.workshop);
        // Must follow the workshop, since a location name is looked up within m_workshopId.
        m_usageLocationId = m_equipment.usageLocationId
                                ? m_equipment.usageLocationId
                                : findLocationIdByName(m_options->locations, m_equipment.usageLocation, m_workshopId);
    }
    rebuild();
}

// Checks all four required fields before returning, so every missing one is marked at once, and
// clears the marks of those now filled. A name of blanks counts as empty. The drop-downs are
// judged by what they show and not by the stored ids, so an id missing from the current options is
// refused.
bool EquipmentFormPage::validate()
{
    const QString nameLabel = m_name->property("fieldLabel").toString();
    const std::optional<QString> nameError =
        trimmed(m_name).isEmpty() ? std::optional<QString>(TemplateText::fill(QStringLiteral("请填写%1"), TemplateText::ui(nameLabel))) : std::nullopt;
    const std::optional<QString> categoryError =
        chosenId(m_category) ? std::nullopt : std::optional<QString>(QStringLiteral("请选择设备类别"));
    const std::optional<QString> workshopError =
        chosenId(m_workshop) ? std::nullopt : std::optional<QString>(QStringLiteral("请选择车间 / 区域"));
    const std::optional<QString> locationError =
        chosenId(m_location) ? std::nullopt : std::optional<QString>(QStringLiteral("请选择使用位置"));
    showError(m_nameError, nameError);
    showError(m_categoryError, categoryError);
    showError(m_workshopError, workshopError);
    showError(m_locationError, locationError);
    return !nameError && !categoryError && !workshopError && !locationError;
}

Json EquipmentFormPage::updateBody() const
{
    Json body = Json::object();
    // An unset id is sent as an explicit null, so the key is present either way. Text fields
    // behave differently: an emptied one is sent as an empty string.
    const auto id = [](std::optional<qint64> v) { return v ? Json(*v) : Json(nullptr); };
    body["siteId"] = m_siteId;
    body["name"] = toStd(trimmed(m_name));
    body["equipmentCategoryId"] = id(m_categoryId);
    body["workshopId"] = id(m_workshopId);
    body["usageLocationId"] = id(m_usageLocationId);
    body["locationId"] = id(m_locationId);
    body["mobilityType"] = toStd(m_mobilityType);
    body["model"] = toStd(trimmed(m_model));
    body["manufacturer"] = toStd(trimmed(m_manufacturer));
    body["technicalParameters"] = toStd(trimmed(m_technical));
    body["lubricantRequirements"] = toStd(trimmed(m_lubricant));
    body["maintenanceCycle"] = toStd(trimmed(m_cycle));
    body["installationPosition"] = toStd(trimmed(m_position));
    body["manualUrl"] = toStd(trimmed(m_manualUrl));
    body["operationVideoUrl"] = toStd(trimmed(m_videoUrl));
    body["archiveRemark"] = toStd(trimmed(m_remark));
    body["status"] = toStd(m_status);
    // The form has no control for the archive type; the loaded value is sent back as it came.
    body["archiveType"] = toStd(m_archiveType);
    return body;
}

// Saves the form once. Success and queuing leave the page; any other failure keeps it open with
// the input in place, so the user can try again.
QCoro::Task<> EquipmentFormPage::submit()
{
    PageGuard<EquipmentFormPage> guard(this);
    // Repeats the conditions of the disabled button, so a second call during a running save ends
    // here and posts nothing.
    if (m_saving || m_loading || m_error || !m_api) co_return;
    if (!validate()) co_return;
    // validate looked at the boxes, while updateBody sends the stored ids; this makes sure that
    // those are set too.
    if (!m_categoryId || !m_workshopId || !m_usageLocationId) {
        SnackBar::showMessage(this, QStringLiteral("请选择设备类别、车间和使用位置"));
        co_return;
    }
    // The location picker has no error label in the form and is not covered by validate, so a
    // missing location is reported here. Switching the mobility type is one way to get here, as it
    // clears the location.
    if (!m_locationId) {
        SnackBar::showMessage(this, QStringLiteral("请选择设备所在的正式地点 / 区域"));
        co_return;
    }
    // Set before the wait, so that clicks during the request meet the check at the top.
    m_saving = true;
    updateSaveButton();
    // The body is built before the wait; typing while the request runs does not change what is
    // sent.
    const Json body = updateBody();
    // Passes the name the equipment had when the page opened, not the one just typed.
    const Json named = namedForQueue(body, m_equipment.name);
    try {
        const Json answer = co_await m_api->postJson(
            QStringLiteral("/api/v1/equipment/") + QString::number(m_equipment.id) + QStringLiteral("/update"), named);
        if (!guard) co_return;
        const EquipmentDetail saved = EquipmentDetail::fromJson(answer);
        m_saving = false;
        SnackBar::showMessage(this, QStringLiteral("档案已更新，档案编号保持不变"));
        // The saved record travels back as the page's result, so the page below can use it without
        // reading it from this form.
        if (Navigator *navigator = Navigator::of(this)) navigator->pop(QVariant::fromValue(saved));
        co_return;
    } catch (const OfflineQueuedException &) {
        // A queued save is not a failure: the page closes as after a success, but without a
        // result, since there is no answer from the server yet.
        if (!guard) co_return;
        m_saving = false;
        SnackBar::showMessage(this, QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        if (Navigator *navigator = Navigator::of(this)) navigator->pop();
        co_return;
    } catch (...) {
        if (!guard) co_return;
        // Execution goes on below the handler, where the flag is cleared and the button is enabled
        // again.
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    m_saving = false;
    updateSaveButton();
}

// Lets the user add a category in a dialog, posts it and selects it in the form. The form's other
// input stays as it is.
QCoro::Task<> EquipmentFormPage::addMasterData()
{
    // The guard is also given m_api, which is used again after the dialog has closed.
    PageGuard<EquipmentFormPage> guard(this, {m_api});
    if (!m_session || !m_session->hasPermission(QStringLiteral("equipment.master.manage")) || !m_api) co_return;
    auto *dialog = new MasterDataDialog(MasterDataKind::Category);
    std::optional<MasterDataDraft> draft;
    // The draft is copied out in the closing callback while the dialog can still be read. The
    // reference to draft stays valid because the local lives in the coroutine's frame during the
    // wait.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&draft, dialog](int code) {
        if (code == QDialog::Accepted) draft = dialog->draft();
        return QVariant(code);
    });
    co_await std::move(shown);
    // The dialog's code is not looked at again: draft is set on acceptance alone, so a cancelled
    // dialog ends here with nothing sent.
    if (!guard || !draft) co_return;
    Json body = Json::object();
    body["siteId"] = m_siteId;
    body["code"] = toStd(draft->code);
    body["name"] = toStd(draft->name);
    try {
        const Json answer = co_await m_api->postJson(QStringLiteral("/api/v1/equipment/archive-options/categories"), body);
        if (!guard) co_return;
        EquipmentArchiveOptions options = EquipmentArchiveOptions::fromJson(answer);
        // The answer is read as a complete set of options and replaces the old one. Passing false
        // keeps the workshop and location chosen so far instead of going back to the equipment's
        // values.
        applyOptions(std::move(options), false);
        // The new id is found by its name in the fresh list, so this has to follow applyOptions.
        // If the name is not in the list, the category becomes unset.
        m_categoryId = findIdByName(m_options->categories, draft->name);
        // applyOptions filled the box with the previous category still selected, so it is filled
        // once more to show the new one.
        refillCategory();
        SnackBar::showMessage(this, QStringLiteral("设备类别已添加并自动选中"));
    } catch (const OfflineQueuedException &) {
        if (!guard) co_return;
        // The queued category has no id here yet, so the options and the current selection stay
        // unchanged.
        SnackBar::showMessage(this, QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步；联网同步后可选择新资料"));
    } catch (...) {
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

} // namespace tavik
