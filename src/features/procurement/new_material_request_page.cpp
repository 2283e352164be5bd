/*
 * Lets a user apply for a new archive of one of four types, link it to existing archives, and
 * approve or reject applications. Handlers change the page's members and then rebuild(), which
 * replaces the scrolled content with one made from them. load() reads archives, applications and
 * options together, then the offline queue; the form appears only once the options are there and
 * no error stands. The network steps are coroutines that outlast a click, so after a wait they
 * check that the page still exists before they touch it. A sent application or decision ends in
 * load(), a queued one only in rebuild().
 */
#include "features/procurement/new_material_request_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "widgets/card_action_keys.h"
#include "widgets/focus_carry.h"
#include "widgets/queued_action_notice.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_reads.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/page_kit.h"
#include "widgets/queued_action_notice.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/translation_runtime.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

const QString kMaterialsPath = QStringLiteral("/api/v1/warehouse/materials");
// Shared by three uses: reading the list, posting an application, and, with an id and an action
// appended, posting a decision. load() hands the same base path to the queue readers, so queued
// decisions are matched against it.
const QString kRequestsPath = QStringLiteral("/api/v1/procurement/material-requests");
const QString kOptionsPath = QStringLiteral("/api/v1/equipment/archive-options");
// Posting here adds a category; with "/{id}/update" appended it changes one. See editCategory().
const QString kCategoriesPath = QStringLiteral("/api/v1/equipment/archive-options/categories");
// Sent with each rejection, as the page does not ask the reviewer for a reason.
const QString kRejectReason = QStringLiteral("档案资料不完整，请补充后重新申请");
// The refusal texts in aliasRefusal() spell out 20 and 120, so a change to either limit has to be
// made there too.
constexpr int kMaxAliases = 20;
constexpr int kMaxAliasLength = 120;

using pagekit::raw;
using pagekit::text;

// Makes the red line under a required field. Whether it shows is settled when it is made:
// validate() fills m_fieldErrors and the rebuild that follows makes new labels from it.
QLabel *requiredError(const QString &name, bool shown)
{
    Text *label = text(QStringLiteral("请填写此项"), 12, 400, Theme::AlarmRed, name);
    // Not placed yet: shown now, it would be a window of its own.
    if (!shown) label->hide();
    return label;
}

// Stacks a caption, a field and an optional line below it. Adding the field to the layout also
// gives it a new parent, which is how the kept inputs get from m_keep into the form.
QWidget *block(const QString &label, QWidget *field, QWidget *below = nullptr)
{
    auto *b = pagekit::vbox(4);
    b->layout()->addWidget(text(label, 12, 500, Theme::Muted));
    b->layout()->addWidget(field);
    if (below) b->layout()->addWidget(below);
    return b;
}

// Each item carries its record id as data, stored as qlonglong; the handlers in buildForm() read
// it back with itemData(). The labels are record data and are added raw.
QComboBox *idCombo(const QString &name, const QList<std::pair<qint64, QString>> &entries, std::optional<qint64> value)
{
    auto *combo = new QComboBox;
    combo->setObjectName(name);
    for (const auto &[id, label] : entries) ComboItems::addRaw(combo, label, QVariant(qlonglong(id)));
    // No value gives index -1, and so does findData() for an id that is not among the entries; the
    // combo then shows no choice.
    combo->setCurrentIndex(value ? combo->findData(QVariant(qlonglong(*value))) : -1);
    return combo;
}

struct StatusLook {
    QString text;
    QRgb colour;
};

// An unknown status is shown as its own code in the grey of PENDING, so the chip is not left
// empty.
StatusLook statusLook(const QString &status)
{
    if (status == QLatin1String("PENDING")) return {QStringLiteral("审核中"), 0xFF9E9E9E};
    if (status == QLatin1String("APPROVED")) return {QStringLiteral("已建档"), 0xFF2479F2};
    if (status == QLatin1String("REJECTED")) return {QStringLiteral("已驳回"), 0xFFD32F2F};
    return {status, 0xFF9E9E9E};
}

// The dialog that adds a category or changes the name and code of one.
class ArchiveCategoryDialog : public KitDialog {
public:
    // With a category the fields start from its name and code, without one they are empty. Nothing
    // is posted from here: editCategory() reads name() and code() after the dialog is accepted.
    explicit ArchiveCategoryDialog(const std::optional<EquipmentMasterOption> &category)
        : KitDialog(KitIcons::Shape::Storage, 36, QColor(Theme::BrandBlue),
                    category ? QStringLiteral("修改档案类别") : QStringLiteral("新增档案类别"))
    {
        setObjectName(QStringLiteral("archiveCategoryDialog"));
        m_name = new QLineEdit(category ? category->name : QString());
        m_name->setObjectName(QStringLiteral("categoryNameField"));
        m_nameError = text(QString(), 12, 400, Theme::AlarmRed, QStringLiteral("categoryNameError"));
        m_nameError->hide();
        contentLayout()->addWidget(block(QStringLiteral("类别名称"), m_name, m_nameError));
        m_code = new QLineEdit(category ? category->code : QString());
        m_code->setObjectName(QStringLiteral("categoryCodeField"));
        // Only a hint for input methods: lower case can still be typed, and code() raises it.
        m_code->setInputMethodHints(Qt::ImhUppercaseOnly);
        InputDecoration::of(m_code)->setHintText(QStringLiteral("大写字母或数字，最多 12 位"));
        m_codeError = text(QString(), 12, 400, Theme::AlarmRed, QStringLiteral("categoryCodeError"));
        m_codeError->hide();
        contentLayout()->addWidget(block(QStringLiteral("类别编码"), m_code, m_codeError));
        QPushButton *cancel = addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("categoryCancelButton"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton *save = addButton(QStringLiteral("保存"), ButtonVariant::Filled, QStringLiteral("categorySaveButton"));
        // Not connected to accept() directly, so the dialog stays open while an entry is refused.
        connect(save, &QPushButton::clicked, this, [this] { trySave(); });
    }

    QString name() const { return m_name->text().trimmed(); }
    // categoryCodeError() lets lower case through, so the change to capitals happens here: " ab12
    // " comes out as "AB12".
    QString code() const { return m_code->text().trimmed().toUpper(); }

private:
    // Both fields are checked on each press, so both errors can show at once and a corrected field
    // loses its error on the next press.
    void trySave()
    {
        const bool nameOk = !m_name->text().trimmed().isEmpty();
        m_nameError->setText(nameOk ? QString() : QStringLiteral("请填写类别名称"));
        m_nameError->setVisible(!nameOk);
        const std::optional<QString> codeError = detail::categoryCodeError(m_code->text());
        m_codeError->setText(codeError.value_or(QString()));
        m_codeError->setVisible(codeError.has_value());
        if (nameOk && !codeError) accept();
    }

    QLineEdit *m_name;
    QLineEdit *m_code;
    Text *m_nameError;
    Text *m_codeError;
};

} // namespace

namespace detail {

// The last label is the fallback: it serves "MATERIAL" and any code not listed above it.
QString archiveTypeLabel(const QString &code)
{
    if (code == QLatin1String("EQUIPMENT")) return QStringLiteral("设备");
    if (code == QLatin1String("SPARE_PART")) return QStringLiteral("备件");
    if (code == QLatin1String("CONSUMABLE")) return QStringLiteral("耗材");
    return QStringLiteral("物料");
}

// Divides the types in two. For these the form has workshop, location and manufacturer, and
// submit() demands the first two; for the others it has the unit instead, and validate() demands
// that.
bool isPhysicalArchiveType(const QString &code)
{
    return code == QLatin1String("EQUIPMENT") || code == QLatin1String("SPARE_PART");
}

// Gives the reason why an alias cannot be added, or none. The checks run in the order count,
// length, duplicate, so with 20 aliases present the count is reported even for a repeated one. The
// caller trims the alias and drops an empty one first, as addAlias() does.
std::optional<QString> aliasRefusal(const QStringList &aliases, const QString &alias)
{
    if (aliases.size() >= kMaxAliases) return QStringLiteral("最多添加 20 个模糊名称");
    // size() counts UTF-16 units: exactly 120 pass, and a character outside the basic plane counts
    // as two.
    if (alias.size() > kMaxAliasLength) return QStringLiteral("单个模糊名称不能超过 120 个字符");
    // Case is ignored here, so "Pump" in the list refuses "PUMP".
    for (const QString &a : aliases)
        if (a.toLower() == alias.toLower()) return QStringLiteral("这个模糊名称已经添加");
    return std::nullopt;
}

// An archive matches when each blank-separated piece of the query occurs somewhere in its texts,
// in any order and whatever the case. The type label is searched too: "泵 设备" finds an EQUIPMENT
// archive named 给料泵.
bool relationMatches(const MaterialSummary &archive, const QString &query)
{
    // Static, so the pattern is built once although the picker calls this for each archive
    // whenever the search text changes.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList pieces = query.trimmed().toLower().split(blanks, Qt::SkipEmptyParts);
    // An empty or blank query matches everything, so the picker opens with the full list.
    if (pieces.isEmpty()) return true;
    QStringList parts = {archive.name, archive.code};
    if (archive.specification) parts.append(*archive.specification);
    parts.append(archive.category);
    parts.append(archiveTypeLabel(archive.archiveType));
    parts.append(archive.aliases);
    // The texts are joined by blanks and no piece holds one, so a piece cannot match across the
    // border of two texts.
    const QString haystack = parts.join(QLatin1Char(' ')).toLower();
    for (const QString &piece : pieces)
        if (!haystack.contains(piece)) return false;
    return true;
}

// None means the code can be used. Blanks at the ends are ignored: " ab12 " passes, while an empty
// code, "A-1" and 13 letters are refused.
std::optional<QString> categoryCodeError(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,12}$"));
    if (pattern.match(code.trimmed()).hasMatch()) return std::nullopt;
    return QStringLiteral("请填写 1-12 位字母或数字");
}

} // namespace detail

// When the page is opened for a piece of equipment, its site is preselected, its id goes into the
// application and the area can no longer be changed. The archive type given here is the one first
// selected.
NewMaterialRequestPage::NewMaterialRequestPage(ApiClient *api, SessionController *session,
                                               std::optional<EquipmentDetail> equipment, QString archiveType,
                                               QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_equipment(std::move(equipment)),
      m_archiveType(std::move(archiveType))
{
    pagekit::pageBackground(this, QStringLiteral("newMaterialRequestPage"));
    // Hidden parent for the input fields between two contents. It keeps them and their typed text
    // alive when rebuild() throws away the form they were shown in.
    m_keep = new QWidget(this);
    m_keep->hide();
    m_name = new QLineEdit(m_keep);
    m_name->setObjectName(QStringLiteral("archiveNameField"));
    m_specification = new QLineEdit(m_keep);
    m_specification->setObjectName(QStringLiteral("archiveSpecificationField"));
    // The starting unit; changeType() overwrites it with that of the type chosen.
    m_unit = new QLineEdit(QStringLiteral("件"), m_keep);
    m_unit->setObjectName(QStringLiteral("archiveUnitField"));
    m_manufacturer = new QLineEdit(m_keep);
    m_manufacturer->setObjectName(QStringLiteral("archiveManufacturerField"));
    m_aliasInput = new QLineEdit(m_keep);
    m_aliasInput->setObjectName(QStringLiteral("archiveAliasField"));
    InputDecoration::of(m_aliasInput)->setHintText(QStringLiteral("例如：给料泵、老泵、1号泵"));
    // addAlias() may rebuild the page inside this signal; the field is only moved to m_keep and
    // back then, not deleted.
    connect(m_aliasInput, &QLineEdit::returnPressed, this, [this] { addAlias(); });
    m_reason = new QPlainTextEdit(m_keep);
    m_reason->setObjectName(QStringLiteral("archiveReasonField"));
    // The box grows from two to four lines of text plus 16 pixels: with a line spacing of 15 it is
    // 46 to 76 pixels high.
    const int line = QFontMetrics(m_reason->font()).lineSpacing();
    m_reason->setMinimumHeight(2 * line + 16);
    m_reason->setMaximumHeight(4 * line + 16);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("新建档案申请"),
                                    QStringLiteral("设备、备件、物料、耗材统一建档 · 支持多对多关联"), {}, this));
    m_scroll = pagekit::scrollArea(QStringLiteral("archiveRequestScroll"));
    layout->addWidget(m_scroll, 1);

    // The equipment's own site comes first, then the first area of the session. With neither,
    // m_siteId stays unset: the lists are not filtered and load() asks for the options without a
    // site.
    if (m_equipment && m_equipment->siteId) {
        m_siteId = m_equipment->siteId;
    } else if (m_session) {
        const QList<SessionDataArea> areas = m_session->dataAreas();
        if (!areas.isEmpty()) m_siteId = areas.first().siteId;
    }
    // Gives the queue tracking one call to ask whether a load is running and another to start one.
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { startDetached(load()); });
    // The fields, m_keep and m_scroll have to exist by now: rebuild() moves the fields and swaps
    // the scroll area's widget, and load() calls it before its first wait.
    rebuild();
    startDetached(load());
}

NewMaterialRequestPage::~NewMaterialRequestPage() = default;

// load() reads the archives of all sites that the server returns, so the narrowing to the chosen
// site happens here; with no site chosen all pass.
QList<MaterialSummary> NewMaterialRequestPage::visibleArchives() const
{
    QList<MaterialSummary> out;
    for (const MaterialSummary &m : m_archives)
        if (!m_siteId || m.siteId == m_siteId) out.append(m);
    return out;
}

QList<NewMaterialRequestSummary> NewMaterialRequestPage::visibleRequests() const
{
    QList<NewMaterialRequestSummary> out;
    for (const NewMaterialRequestSummary &r : m_requests)
        if (!m_siteId || r.siteId == m_siteId) out.append(r);
    return out;
}

// Reads the members and the kept fields, not the widgets of the current form, so it does not
// depend on what is on show. An unset site or category is sent as null, while equipmentId,
// workshopId and usageLocationId are left out where they do not apply.
Json NewMaterialRequestPage::submissionBody() const
{
    Json body = Json::object();
    body["siteId"] = m_siteId ? Json(*m_siteId) : Json(nullptr);
    if (m_equipment) body["equipmentId"] = m_equipment->id;
    body["archiveType"] = toStd(m_archiveType);
    body["name"] = toStd(m_name->text().trimmed());
    body["specification"] = toStd(m_specification->text().trimmed());
    body["category"] = toStd(m_categoryText.trimmed());
    // Sent for each type, although the form has no unit field for equipment and spare parts; those
    // carry the starting unit or the one changeType() set.
    body["unit"] = toStd(m_unit->text().trimmed());
    body["manufacturer"] = toStd(m_manufacturer->text().trimmed());
    Json aliases = Json::array();
    for (const QString &a : m_aliases) aliases.push_back(toStd(a));
    body["aliases"] = aliases;
    body["reason"] = toStd(m_reason->toPlainText().trimmed());
    Json related = Json::array();
    for (qint64 id : m_related) related.push_back(id);
    body["relatedArchiveIds"] = related;
    body["equipmentCategoryId"] = m_categoryId ? Json(*m_categoryId) : Json(nullptr);
    // changeType() does not clear the workshop and the location. Without this test, ones chosen
    // for a spare part would still be sent after a switch to CONSUMABLE.
    if (detail::isPhysicalArchiveType(m_archiveType)) {
        body["workshopId"] = m_workshopId ? Json(*m_workshopId) : Json(nullptr);
        body["usageLocationId"] = m_locationId ? Json(*m_locationId) : Json(nullptr);
    }
    return body;
}

// Reads everything the page shows. The replies go into the members only after the three reads and
// the queue read are done, and any exception becomes the text in m_error that rebuild() shows in
// place of the form.
QCoro::Task<> NewMaterialRequestPage::load()
{
    QPointer<NewMaterialRequestPage> self(this);
    m_loading = true;
    m_error.reset();
    // Runs before the first wait, so the spinner is up as soon as load() is called.
    rebuild();
    std::optional<QString> failure;
    try {
        // Thrown inside the try so that a missing client ends as a text on the page, like a failed
        // read.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        // Only the options are read by site: for site 7 the path ends in "?siteId=7". The other
        // two lists are filtered when shown.
        const QString optionsPath =
            m_siteId ? kOptionsPath + QStringLiteral("?siteId=") + QString::number(*m_siteId) : kOptionsPath;
        // A QCoro task starts running when it is called, so collecting the three before the first
        // wait has them under way together.
        std::vector<QCoro::Task<Json>> reads;
        reads.push_back(m_api->getJson(kMaterialsPath));
        reads.push_back(m_api->getJson(kRequestsPath));
        reads.push_back(m_api->getJson(optionsPath));
        const std::vector<Json> replies = co_await awaitEachRead(std::move(reads));
        if (!self) co_return;
        // Tested again because the page was suspended since the first test; the next line uses the
        // client.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const QList<SyncQueueEntry> rows = co_await m_api->queueEntries();
        if (!self) co_return;
        // Maps a request id to the last word of its queued path, "approve" or "reject". operate()
        // refuses a new decision for an id in it and requestCard() shows a notice.
        m_queued = lastQueuedRecordActions(rows, kRequestsPath);
        m_queuedRows.clear();
        m_queuedRows.follow(rows, kRequestsPath);
        // The indexes follow the order in which the reads were pushed: archives, applications,
        // options.
        m_archives = readList<MaterialSummary>(replies[0], "archives");
        m_requests = readList<NewMaterialRequestSummary>(replies[1], "requests");
        m_options = EquipmentArchiveOptions::fromJson(replies[2]);
        // Preselects the category for consumables when none is chosen, which is also the case
        // after chooseArea() has cleared it. If the options have no category of that name the id
        // stays unset, and submit() asks for one.
        if (!m_categoryId && m_archiveType == QLatin1String("CONSUMABLE")) {
            for (const EquipmentMasterOption &c : m_options->categories) {
                if (c.name == QStringLiteral("耗材")) {
                    m_categoryId = c.id;
                    m_categoryText = c.name;
                    break;
                }
            }
        }
    } catch (...) {
        // Only a local is set here: the page may have gone during the wait, and its members may be
        // touched only after the check below.
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure) m_error = failure;
    m_loading = false;
    rebuild();
}

void NewMaterialRequestPage::message(const QString &text)
{
    SnackBar::showMessage(this, text);
}

// Clears the id first, so a name missing from the options leaves no category chosen instead of the
// earlier one. Only the id is set; the caller sets m_categoryText.
void NewMaterialRequestPage::selectCategoryByName(const QString &name)
{
    m_categoryId.reset();
    if (!m_options) return;
    for (const EquipmentMasterOption &c : m_options->categories) {
        if (c.name == name) {
            m_categoryId = c.id;
            return;
        }
    }
}

// Replaces the unit, even one the user typed, and the category text with those of the new type.
// Name, specification, aliases and links are kept.
void NewMaterialRequestPage::changeType(const QString &type)
{
    m_archiveType = type;
    if (type == QLatin1String("EQUIPMENT")) {
        m_categoryText = QStringLiteral("设备");
        m_unit->setText(QStringLiteral("台"));
    } else if (type == QLatin1String("SPARE_PART")) {
        m_categoryText = QStringLiteral("设备备件");
        m_unit->setText(QStringLiteral("件"));
    } else if (type == QLatin1String("CONSUMABLE")) {
        m_categoryText = QStringLiteral("耗材");
        m_unit->setText(QStringLiteral("件"));
        selectCategoryByName(QStringLiteral("耗材"));
    } else {
        m_categoryText = QStringLiteral("通用物料");
        m_unit->setText(QStringLiteral("件"));
        selectCategoryByName(QStringLiteral("通用件"));
    }
    rebuild();
}

// The options are read per site, so choices made from the old ones are dropped before load()
// fetches the new; links are dropped because the picker offers only archives of the chosen site.
// Typed text and aliases stay. load() does the rebuilding.
void NewMaterialRequestPage::chooseArea(std::optional<qint64> siteId)
{
    m_siteId = siteId;
    m_categoryId.reset();
    m_workshopId.reset();
    m_locationId.reset();
    m_related.clear();
    startDetached(load());
}

// The name is copied along with the id because submissionBody() sends both.
void NewMaterialRequestPage::chooseCategory(std::optional<qint64> id)
{
    m_categoryId = id;
    if (id && m_options) {
        for (const EquipmentMasterOption &c : m_options->categories)
            if (c.id == *id) m_categoryText = c.name;
    }
    rebuild();
}

// The location combo lists only locations of the chosen workshop, so one picked under the earlier
// workshop is dropped.
void NewMaterialRequestPage::chooseWorkshop(std::optional<qint64> id)
{
    m_workshopId = id;
    m_locationId.reset();
    rebuild();
}

void NewMaterialRequestPage::chooseLocation(std::optional<qint64> id)
{
    m_locationId = id;
    rebuild();
}

// A refused alias stays in the field to be corrected; only an accepted one empties it.
void NewMaterialRequestPage::addAlias()
{
    const QString alias = m_aliasInput->text().trimmed();
    if (alias.isEmpty()) return;
    if (const std::optional<QString> refusal = detail::aliasRefusal(m_aliases, alias)) {
        message(*refusal);
        return;
    }
    m_aliases.append(alias);
    m_aliasInput->clear();
    rebuild();
    // rebuild() has just moved the field to another parent. Putting the focus back lets several
    // aliases be typed in a row, also after a press on the "+" button.
    m_aliasInput->setFocus();
}

// A chip calls this through a timer with the index it had when it was made, so the list may be
// shorter by then; an index out of range does nothing.
void NewMaterialRequestPage::removeAlias(int index)
{
    if (index < 0 || index >= m_aliases.size()) return;
    m_aliases.removeAt(index);
    rebuild();
}

// Collects the object names of the fields that fail, then rebuilds, since buildForm() looks its
// fields up in that list to decide which error lines to show. Text of blanks only counts as empty.
// The list is renewed only here, so an error line stays until the next submit().
bool NewMaterialRequestPage::validate()
{
    m_fieldErrors.clear();
    if (m_name->text().trimmed().isEmpty()) m_fieldErrors.append(m_name->objectName());
    // Only these types have the unit on the form; for the others an error could be neither seen
    // nor corrected.
    if (!detail::isPhysicalArchiveType(m_archiveType) && m_unit->text().trimmed().isEmpty())
        m_fieldErrors.append(m_unit->objectName());
    if (m_reason->toPlainText().trimmed().isEmpty()) m_fieldErrors.append(m_reason->objectName());
    rebuild();
    return m_fieldErrors.isEmpty();
}

// Checks, posts and then clears the form. Missing text is marked at its field by validate(); a
// missing category, workshop or location is told in a snack bar, one at a time and only once the
// text fields are in order.
QCoro::Task<> NewMaterialRequestPage::submit()
{
    if (m_submitting || !m_options) co_return;
    if (!validate()) co_return;
    if (!m_categoryId) {
        message(QStringLiteral("请选择档案类别"));
        co_return;
    }
    if (detail::isPhysicalArchiveType(m_archiveType) && (!m_workshopId || !m_locationId)) {
        message(QStringLiteral("新建设备或备件必须选择类别、车间和使用位置"));
        co_return;
    }
    QPointer<NewMaterialRequestPage> self(this);
    // Holds off a second submit() until the answer is in. The rebuild after it also disables the
    // button and changes its text.
    m_submitting = true;
    rebuild();
    // The handlers only note the outcome; it is acted on below them, because C++ allows no
    // co_await in a catch block and the page has to be checked first.
    bool sent = false;
    bool queued = false;
    QString failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->postJson(kRequestsPath, submissionBody());
        Q_UNUSED(answer);
        sent = true;
    } catch (const OfflineQueuedException &) {
        failure = OfflineQueuedException::text();
        queued = true;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    m_submitting = false;
    // After a failure the form stays as typed and can be sent again. After success the type, unit,
    // category, workshop and location are kept for the next application.
    if (sent || queued) {
        // A queued request is accepted too: the form empties, so that a second press cannot
        // queue the same request again.
        m_name->clear();
        m_specification->clear();
        m_manufacturer->clear();
        m_aliasInput->clear();
        m_aliases.clear();
        m_reason->clear();
        m_related.clear();
        // Nothing has reached the server yet, so the list is not read again.
        if (queued) {
            message(failure);
            rebuild();
            co_return;
        }
        message(QStringLiteral("档案申请已提交；审核中也可加入采购申请，采购审批会等待档案通过"));
        co_await load();
        co_return;
    }
    message(failure);
    rebuild();
}

// Sends one decision. The request's id is in m_deciding while the post runs and goes to m_queued
// if it was saved offline; either one blocks a further decision on that request, while others can
// still be decided.
QCoro::Task<> NewMaterialRequestPage::operate(qint64 requestId, bool approve)
{
    QPointer<NewMaterialRequestPage> self(this);
    // A decision being sent or waiting in the queue stands: a second press sends nothing.
    if (m_deciding.contains(requestId) || m_queued.contains(requestId)) co_return;
    // For request 42 this ends in "/42/approve" or "/42/reject"; the last word is cut out again
    // below when the decision is queued.
    const QString path = kRequestsPath + QLatin1Char('/') + QString::number(requestId) +
                         (approve ? QStringLiteral("/approve") : QStringLiteral("/reject"));
    // Type and name as on the card, such as "备件 · 轴承", passed to namedForQueue() with the body. It
    // stays empty if the request is not in the list.
    QString name;
    for (const NewMaterialRequestSummary &r : std::as_const(m_requests))
        if (r.id == requestId) name = detail::archiveTypeLabel(r.archiveType) + QStringLiteral(" · ") + r.name;
    std::optional<QString> failure;
    m_deciding.insert(requestId);
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        // An approval has no fields of its own, so its body starts as null; a rejection carries
        // the fixed reason.
        Json body;
        if (!approve) body = Json{{"reason", toStd(kRejectReason)}};
        // An archive request names no reviewer: a replay refused after an earlier attempt that
        // may have been applied is left to the user.
        const RecordCheck check = RecordCheck::unshown(kRequestsPath);
        const Json sent = namedForQueue(check.attachTo(body), name);
        const Json answer = co_await m_api->postJson(path, sent);
        Q_UNUSED(answer);
    } catch (const OfflineQueuedException &queued) {
        failure = OfflineQueuedException::text();
        // The queue can take the decision after the page has closed; then there are no members to
        // update.
        if (self) {
            // Stores the same word that load() would find for this request, so the card shows the
            // waiting notice without a new read.
            m_queued.insert(requestId, path.section(QLatin1Char('/'), -1));
            m_queuedRows.add(queued.rowId());
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    // Placed after the handlers so that the mark is lifted after success, queueing and failure
    // alike.
    m_deciding.remove(requestId);
    // A queued decision comes this way too: the message says it was saved, and rebuild() puts the
    // notice in place of the buttons.
    if (failure) {
        message(*failure);
        rebuild();
        co_return;
    }
    message(approve ? QStringLiteral("档案已审批生效，关联和采购审批已解锁") : QStringLiteral("档案申请已驳回"));
    co_await load();
}

// Opens a sheet with a searchable list to tick. The ticks are made on a copy and replace m_related
// only on confirmation, so closing the sheet in another way leaves the links as they were.
QCoro::Task<> NewMaterialRequestPage::chooseRelations()
{
    QPointer<NewMaterialRequestPage> self(this);
    // A copy taken at opening; the sheet goes on showing it even if a load() replaces m_archives
    // meanwhile.
    const QList<MaterialSummary> archives = visibleArchives();
    // Shared by the handlers below. The ticks live here and not in the list items, so they survive
    // a search that removes their rows.
    auto working = std::make_shared<QList<qint64>>(m_related);

    auto *sheet = pagekit::vbox(8, QMargins(16, 4, 16, 16));
    sheet->setObjectName(QStringLiteral("relationPicker"));
    sheet->layout()->addWidget(text(QStringLiteral("选择关联档案（可多选）"), 16, 700));
    Text *subtitle = text(QStringLiteral("物料、设备、备件都可以互相关联；同一物料可关联多台设备。"), 12, 400, Theme::Muted);
    subtitle->setWordWrap(true);
    sheet->layout()->addWidget(subtitle);
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("relationSearchField"));
    search->addAction(KitIcons::icon(KitIcons::Shape::Search, 18, QColor(Theme::Muted)), QLineEdit::LeadingPosition);
    InputDecoration::of(search)->setHintText(QStringLiteral("搜索名称、编号、规格、类别或模糊名称"));
    sheet->layout()->addWidget(search);
    auto *countHolder = pagekit::vbox(0);
    sheet->layout()->addWidget(countHolder);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("relationList"));
    list->setMinimumHeight(260);
    sheet->layout()->addWidget(list);
    QPushButton *confirm = pagekit::button(QString(), ButtonVariant::Filled, QStringLiteral("relationConfirmButton"));
    sheet->layout()->addWidget(confirm);

    // Makes the rows, the count line and the button text anew from the search text and `working`.
    // It captures by value, so the copies held by the signal handlers and timers do not depend on
    // this coroutine's locals.
    auto fill = [=]() {
        // Filling a row emits itemChanged, whose handler schedules another fill; without the
        // blocker the list would be refilled over and over.
        const QSignalBlocker block(list);
        list->clear();
        int matches = 0;
        for (const MaterialSummary &a : archives) {
            if (!detail::relationMatches(a, search->text())) continue;
            ++matches;
            // The list shows its entries as given: the kind word is looked up here.
            const TemplateText::Arg kind = TemplateText::ui(detail::archiveTypeLabel(a.archiveType));
            const QString sub = a.archiveApprovalStatus == QLatin1String("PENDING")
                                    ? TemplateText::fill(QStringLiteral("%1 · %2 · 审核中"), kind, a.code)
                                    : TemplateText::fill(QStringLiteral("%1 · %2"), kind, a.code);
            auto *item = new QListWidgetItem(
                TranslationRuntime::translateActive(TemplateText::fill(QStringLiteral("%1\n%2"), a.name, sub)), list);
            item->setData(Qt::UserRole, QVariant(qlonglong(a.id)));
            // Rows can be ticked but not selected, as the selectable flag is left out.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(working->contains(a.id) ? Qt::Checked : Qt::Unchecked);
        }
        // takeAt() hands over only the layout item; the widget it holds has to be deleted
        // separately.
        while (QLayoutItem *old = countHolder->layout()->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        // The second number counts all ticks, also of archives the search hides, so "找到 3 项 · 已选 5
        // 项" is possible.
        countHolder->layout()->addWidget(pagekit::mixedLine({{QStringLiteral("找到 "), false},
                                                            {QString::number(matches), true},
                                                            {QStringLiteral(" 项 · 已选 "), false},
                                                            {QString::number(working->size()), true},
                                                            {QStringLiteral(" 项"), false}},
                                                           12, 400, Theme::Muted, QStringLiteral("relationCount")));
        TranslatedProperty::bind(confirm, "text",
                                 TemplateText::fill(QStringLiteral("确认关联 %1 项"), working->size()));
    };
    fill();
    QObject::connect(search, &QLineEdit::textChanged, sheet, [fill] { fill(); });
    QObject::connect(list, &QListWidget::itemChanged, sheet, [working, fill](QListWidgetItem *item) {
        const qint64 id = item->data(Qt::UserRole).toLongLong();
        if (item->checkState() == Qt::Checked) {
            // Keeps each id once; the links keep the order in which they were ticked.
            if (!working->contains(id)) working->append(id);
        } else {
            working->removeAll(id);
        }
        QTimer::singleShot(0, item->listWidget(), fill); // not inside the list's own signal
    });
    QObject::connect(confirm, &QPushButton::clicked, sheet, [sheet, working] {
        // With nothing ticked this is an empty list, which is still a valid QVariant: confirming
        // it removes all links, whereas an invalid result below means no confirmation.
        QVariantList ids;
        for (qint64 id : *working) ids.append(QVariant(qlonglong(id)));
        if (BottomSheet *s = BottomSheet::of(sheet)) s->finish(QVariant(ids));
    });
    // The sheet is not open yet at this point; the timer sets the focus after open() below has
    // been called.
    QTimer::singleShot(0, search, [search] { search->setFocus(); });

    BottomSheet::Options options;
    options.maxHeightFactor = 0.78;
    const QVariant result = co_await BottomSheet::open(this, sheet, options);
    if (!self || !result.isValid()) co_return;
    m_related.clear();
    for (const QVariant &v : result.toList()) m_related.append(v.toLongLong());
    rebuild();
}

// Lets the user pick a category to change or start a new one. The sheet ends with a number, the
// category's id, or with the string "new", and the type of the value tells the two apart. The
// dialog opens only after the sheet has finished.
QCoro::Task<> NewMaterialRequestPage::manageCategories()
{
    if (!m_options) co_return;
    QPointer<NewMaterialRequestPage> self(this);
    auto *sheet = pagekit::vbox(8, QMargins(16, 4, 16, 16));
    sheet->setObjectName(QStringLiteral("categoryManager"));
    auto *head = new QHBoxLayout;
    auto *titles = pagekit::vbox(2);
    titles->layout()->addWidget(text(QStringLiteral("管理档案类别"), 16, 700));
    titles->layout()->addWidget(text(QStringLiteral("可新增类别，或点击已有类别修改名称和编码"), 12, 400, Theme::Muted));
    head->addWidget(titles, 1);
    QPushButton *add = pagekit::button(QStringLiteral("+"), ButtonVariant::Filled, QStringLiteral("categoryAddButton"));
    Tooltip::set(add, QStringLiteral("新增类别"));
    head->addWidget(add);
    static_cast<QVBoxLayout *>(sheet->layout())->addLayout(head);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("categoryList"));
    for (const EquipmentMasterOption &c : m_options->categories) {
        auto *item = new QListWidgetItem(c.name + QLatin1Char('\n') + c.code, list);
        item->setData(Qt::UserRole, QVariant(qlonglong(c.id)));
    }
    sheet->layout()->addWidget(list);
    QObject::connect(list, &QListWidget::itemClicked, sheet, [sheet](QListWidgetItem *item) {
        if (BottomSheet *s = BottomSheet::of(sheet)) s->finish(item->data(Qt::UserRole));
    });
    // Gives keyboard users the same result as a click on the row.
    CardActionKeys::activateWithKeys(list, [sheet](const QModelIndex &index) {
        if (BottomSheet *s = BottomSheet::of(sheet)) s->finish(index.data(Qt::UserRole));
    });
    QObject::connect(add, &QPushButton::clicked, sheet, [sheet] {
        if (BottomSheet *s = BottomSheet::of(sheet)) s->finish(QStringLiteral("new"));
    });
    const QVariant chosen = co_await BottomSheet::open(this, sheet);
    if (!self || !chosen.isValid() || !m_options) co_return;
    if (chosen.typeId() == QMetaType::QString) {
        co_await editCategory(std::nullopt);
        co_return;
    }
    // Looked up by id again because m_options may have been replaced while the sheet was open; if
    // the id is gone, nothing opens.
    for (const EquipmentMasterOption &c : m_options->categories) {
        if (c.id == chosen.toLongLong()) {
            // Passed by value, so the dialog keeps its category even if m_options changes while it
            // is open.
            co_await editCategory(c);
            co_return;
        }
    }
}

// Adds a category, or changes the one given. Either way the reply holds the whole set of options;
// the saved category is found in it by name, and the set replaces m_options without another
// load().
QCoro::Task<> NewMaterialRequestPage::editCategory(std::optional<EquipmentMasterOption> category)
{
    QPointer<NewMaterialRequestPage> self(this);
    auto *dialog = new ArchiveCategoryDialog(category);
    // Turns the dialog's result code into the awaited value: name and code when accepted,
    // otherwise an invalid QVariant that ends the edit below.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [dialog](int code) {
        return code == QDialog::Accepted ? QVariant(QStringList{dialog->name(), dialog->code()}) : QVariant();
    });
    const QVariant result = co_await std::move(shown);
    if (!self || !result.isValid()) co_return;
    const QStringList values = result.toStringList();
    const QString name = values.value(0);
    const Json body{{"name", toStd(name)}, {"code", toStd(values.value(1))}};
    // Category 5 is posted to ".../categories/5/update", a new one to the plain categories path.
    const QString path = category ? kCategoriesPath + QLatin1Char('/') + QString::number(category->id) +
                                        QStringLiteral("/update")
                                  : kCategoriesPath;
    std::optional<EquipmentArchiveOptions> options;
    std::optional<qint64> found;
    // The category named as entered.
    QList<MixedText::Piece> failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->postJson(path, body);
        options = EquipmentArchiveOptions::fromJson(answer);
        for (const EquipmentMasterOption &c : options->categories) {
            if (c.name == name) {
                found = c.id;
                break;
            }
        }
        if (!found)
            failure = {MixedText::ui(
                TemplateText::fill(QStringLiteral("保存后的类别列表中没有“%1”，请刷新后再试"), name))};
    } catch (const OfflineQueuedException &) {
        failure = {MixedText::ui(OfflineQueuedException::text())};
    } catch (...) {
        failure = {MixedText::ui(failureText(std::current_exception()))};
    }
    if (!self) co_return;
    // `found` stays unset after each kind of failure, a queued post included, so this one test
    // covers them all and the page keeps its earlier options and category.
    if (!found) {
        SnackBar::showMessage(this, failure);
        co_return;
    }
    m_options = options;
    // The saved category becomes the one chosen in the form, after a change as well as after an
    // addition.
    m_categoryId = found;
    m_categoryText = name;
    rebuild();
    message(category ? QStringLiteral("档案类别已修改") : QStringLiteral("档案类别已新增并选中"));
}

// Builds one card of the list. Its foot holds a notice if a decision is queued, the two buttons if
// the user may decide and the request is pending, and otherwise nothing.
QWidget *NewMaterialRequestPage::requestCard(const NewMaterialRequestSummary &request)
{
    auto *content = pagekit::vbox(6);
    auto *head = new QHBoxLayout;
    // The flag is true for record data and false for words of the interface, here and in the other
    // mixed lines.
    QList<std::pair<QString, bool>> title;
    if (request.siteName) title.append({*request.siteName + QStringLiteral(" · "), true});
    title.append({detail::archiveTypeLabel(request.archiveType), false});
    title.append({QStringLiteral(" · ") + request.name, true});
    head->addWidget(pagekit::mixedLine(title, 15, 800, Theme::Ink, QStringLiteral("requestTitle")), 1);
    const StatusLook look = statusLook(request.status);
    Text *chip = text(look.text, 12, 600, look.colour, QStringLiteral("requestStatus"));
    const QColor fill = QColor::fromRgba(look.colour);
    // The chip's background is its text colour at alpha 26 of 255, about 10 %. "%4" comes first in
    // the style but is filled by the last arg().
    chip->setStyleSheet(QStringLiteral("color: %4; background: rgba(%1,%2,%3,26); border-radius: 10px; padding: 2px 8px;")
                            .arg(fill.red())
                            .arg(fill.green())
                            .arg(fill.blue())
                            .arg(pagekit::hex(look.colour)));
    head->addWidget(chip, 0, Qt::AlignTop);
    static_cast<QVBoxLayout *>(content->layout())->addLayout(head);
    content->layout()->addWidget(pagekit::mixedLine(
        {request.specification ? std::pair<QString, bool>{*request.specification, true}
                               : std::pair<QString, bool>{QStringLiteral("无规格"), false},
         {QStringLiteral(" · ") + request.category + QStringLiteral(" · ") + request.unit, true}},
        13, 400, Theme::Ink, QStringLiteral("requestDetail")));
    content->layout()->addWidget(pagekit::mixedLine({{request.requesterName, true},
                                                    {QStringLiteral(" · 关联 "), false},
                                                    {QString::number(request.relatedArchives.size()), true},
                                                    {QStringLiteral(" 项档案"), false}},
                                                   12, 400, Theme::Muted, QStringLiteral("requestRequester")));
    RawText *reason = raw(request.reason, 13, 400, Theme::Ink, QStringLiteral("requestReason"));
    reason->setWordWrap(true);
    content->layout()->addWidget(reason);
    // value() gives an empty string for a request with no queued decision.
    const QString queued = m_queued.value(request.id);
    if (!queued.isEmpty()) {
        // A queued decision stands until it is sent or discarded: nothing else is offered.
        content->layout()->addWidget(QueuedActionNotice::create(
            m_api, queued == QLatin1String("approve") ? QStringLiteral("批准已保存，等待同步") : QStringLiteral("驳回已保存，等待同步"),
            m_queuedRows.failure(request.id), QStringLiteral("requestQueuedDecision")));
    } else if (m_session && m_session->hasPermission(QStringLiteral("material.master.approve")) &&
               request.status == QLatin1String("PENDING")) {
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton *reject = pagekit::button(QStringLiteral("驳回"), ButtonVariant::Text, QStringLiteral("requestRejectButton"));
        QPushButton *approve =
            pagekit::button(QStringLiteral("批准并建档"), ButtonVariant::Filled, QStringLiteral("requestApproveButton"));
        // `request` refers to an item of a list local to rebuild(), gone by the time a button is
        // pressed, so the handlers take a copy of the id.
        const qint64 id = request.id;
        connect(reject, &QPushButton::clicked, this, [this, id] { startDetached(operate(id, false)); });
        connect(approve, &QPushButton::clicked, this, [this, id] { startDetached(operate(id, true)); });
        buttons->addWidget(reject);
        buttons->addWidget(approve);
        static_cast<QVBoxLayout *>(content->layout())->addLayout(buttons);
    }
    auto *card = new OpsCard(content);
    card->setObjectName(QStringLiteral("archiveRequestCard_%1").arg(request.id));
    return card;
}

// Needs m_options, which rebuild() tests before calling. The combos and buttons are new each time
// and take their state from the members; the text fields are the kept ones, moved in with their
// text.
QWidget *NewMaterialRequestPage::buildForm()
{
    auto *form = pagekit::vbox(10);
    auto *column = static_cast<QVBoxLayout *>(form->layout());
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>{};
    // With one area or none there is nothing to choose, so the combo is left out.
    if (areas.size() > 1) {
        QList<std::pair<qint64, QString>> entries;
        for (const SessionDataArea &a : areas) entries.append({a.siteId, a.siteName});
        QComboBox *area = idCombo(QStringLiteral("archiveAreaField"), entries, m_siteId);
        // The site is not open to choice when the application is for a given piece of equipment.
        area->setEnabled(!m_equipment);
        connect(area, &QComboBox::activated, this, [this, area](int i) {
            const qint64 id = area->itemData(i).toLongLong();
            // Deferred, as are the other handlers here that rebuild at once, so that the combo is
            // not replaced inside its own signal. The id is read beforehand, because the combo may
            // be gone when the timer fires.
            QTimer::singleShot(0, this, [this, id] { chooseArea(id); });
        });
        column->addWidget(block(QStringLiteral("所属区域 *"), area));
    }
    column->addWidget(text(QStringLiteral("选择档案类型"), 14, 700));
    auto *types = new SegmentedButton;
    types->setObjectName(QStringLiteral("archiveTypeSelector"));
    for (const char *code : {"MATERIAL", "EQUIPMENT", "SPARE_PART", "CONSUMABLE"})
        types->addSegment(QString::fromLatin1(code), detail::archiveTypeLabel(QString::fromLatin1(code)));
    // Set before the signal is connected, so that showing the current type cannot start
    // changeType().
    types->setSelected(m_archiveType);
    connect(types, &SegmentedButton::selectionChanged, this,
            [this](const QString &v) { QTimer::singleShot(0, this, [this, v] { changeType(v); }); });
    column->addWidget(types);

    const bool nameFailed = m_fieldErrors.contains(m_name->objectName());
    // The caption follows the type: SPARE_PART gives 备件名称.
    column->addWidget(block(TemplateText::fill(QStringLiteral("%1名称"), TemplateText::ui(detail::archiveTypeLabel(m_archiveType))), m_name,
                            requiredError(QStringLiteral("archiveNameError"), nameFailed)));
    column->addWidget(block(QStringLiteral("规格型号"), m_specification));

    QList<std::pair<qint64, QString>> categories;
    for (const EquipmentMasterOption &c : m_options->categories) categories.append({c.id, c.name});
    QComboBox *category = idCombo(QStringLiteral("archiveCategoryField"), categories, m_categoryId);
    connect(category, &QComboBox::activated, this, [this, category](int i) {
        const qint64 id = category->itemData(i).toLongLong();
        QTimer::singleShot(0, this, [this, id] { chooseCategory(id); });
    });
    auto *categoryRow = new QWidget;
    auto *categoryLayout = new QHBoxLayout(categoryRow);
    categoryLayout->setContentsMargins(0, 0, 0, 0);
    categoryLayout->addWidget(category, 1);
    // Changing the categories takes a permission of its own; without it a user can still choose
    // among them.
    if (m_session && m_session->hasPermission(QStringLiteral("equipment.master.manage"))) {
        auto *manage = new QToolButton;
        manage->setObjectName(QStringLiteral("archiveCategoryManageButton"));
        manage->setIcon(KitIcons::icon(KitIcons::Shape::Storage, 18, QColor(Theme::BrandBlue)));
        manage->setAutoRaise(true);
        Tooltip::set(manage, QStringLiteral("添加或修改档案类别"));
        connect(manage, &QToolButton::clicked, this, [this] { startDetached(manageCategories()); });
        categoryLayout->addWidget(manage);
    }
    column->addWidget(block(QStringLiteral("档案类别"), categoryRow));

    if (detail::isPhysicalArchiveType(m_archiveType)) {
        QList<std::pair<qint64, QString>> workshops;
        for (const EquipmentMasterOption &w : m_options->workshops) workshops.append({w.id, w.name});
        QComboBox *workshop = idCombo(QStringLiteral("archiveWorkshopField"), workshops, m_workshopId);
        connect(workshop, &QComboBox::activated, this, [this, workshop](int i) {
            const qint64 id = workshop->itemData(i).toLongLong();
            QTimer::singleShot(0, this, [this, id] { chooseWorkshop(id); });
        });
        column->addWidget(block(QStringLiteral("所属车间"), workshop));
        QList<std::pair<qint64, QString>> locations;
        // Empty until a workshop is chosen; the combo is disabled for as long.
        for (const EquipmentLocationOption &l : m_options->locations)
            if (m_workshopId && l.workshopId == *m_workshopId) locations.append({l.id, l.name});
        QComboBox *location = idCombo(QStringLiteral("archiveLocationField"), locations, m_locationId);
        location->setEnabled(m_workshopId.has_value());
        connect(location, &QComboBox::activated, this, [this, location](int i) {
            const qint64 id = location->itemData(i).toLongLong();
            QTimer::singleShot(0, this, [this, id] { chooseLocation(id); });
        });
        column->addWidget(block(QStringLiteral("使用位置"), location));
        column->addWidget(block(QStringLiteral("生产厂家（选填）"), m_manufacturer));
    } else {
        const bool unitFailed = m_fieldErrors.contains(m_unit->objectName());
        column->addWidget(block(QStringLiteral("计量单位"), m_unit,
                                requiredError(QStringLiteral("archiveUnitError"), unitFailed)));
    }

    auto *aliasRow = new QWidget;
    auto *aliasLayout = new QHBoxLayout(aliasRow);
    aliasLayout->setContentsMargins(0, 0, 0, 0);
    aliasLayout->addWidget(m_aliasInput, 1);
    auto *addAliasButton = new QToolButton;
    addAliasButton->setObjectName(QStringLiteral("archiveAliasAddButton"));
    addAliasButton->setText(QStringLiteral("+"));
    Tooltip::set(addAliasButton, QStringLiteral("添加模糊名称"));
    connect(addAliasButton, &QToolButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { addAlias(); }); });
    aliasLayout->addWidget(addAliasButton);
    column->addWidget(block(QStringLiteral("模糊搜索名称（选填）"), aliasRow));
    if (!m_aliases.isEmpty()) {
        auto *chips = new QWidget;
        chips->setObjectName(QStringLiteral("archiveAliasChips"));
        auto *chipLayout = new QHBoxLayout(chips);
        chipLayout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < m_aliases.size(); ++i) {
            auto *chip = new QPushButton(m_aliases.at(i) + QStringLiteral("  ×"));
            chip->setObjectName(QStringLiteral("archiveAliasChip"));
            Theme::setButtonVariant(chip, ButtonVariant::Outlined);
            // Holds the chip's position, not its text. That works because each change to m_aliases
            // is followed by a rebuild that makes new chips.
            connect(chip, &QPushButton::clicked, this, [this, i] { QTimer::singleShot(0, this, [this, i] { removeAlias(i); }); });
            chipLayout->addWidget(chip);
        }
        chipLayout->addStretch(1);
        column->addWidget(chips);
    }

    QPushButton *relations = pagekit::button(
        m_related.isEmpty() ? QStringLiteral("添加关联档案（可多选）")
                            : TemplateText::fill(QStringLiteral("已关联 %1 项 · 继续选择"), m_related.size()),
        ButtonVariant::Outlined, QStringLiteral("archiveRelationsButton"));
    connect(relations, &QPushButton::clicked, this, [this] { startDetached(chooseRelations()); });
    column->addWidget(relations);
    // This link travels as equipmentId and is not part of m_related, so the count on the button
    // above does not include it.
    if (m_equipment) {
        column->addWidget(pagekit::mixedLine({{QStringLiteral("已自动关联："), false}, {m_equipment->name, true}}, 12, 400,
                                            Theme::BrandBlue, QStringLiteral("archiveLinkedEquipment")));
    }
    const bool reasonFailed = m_fieldErrors.contains(m_reason->objectName());
    column->addWidget(block(QStringLiteral("申请原因"), m_reason,
                            requiredError(QStringLiteral("archiveReasonError"), reasonFailed)));
    auto *notice = new OpsCard(text(QStringLiteral("提交后档案状态为“审核中”。可以先用于采购申请并进入采购任务大厅，便于采购员提前计划；档案审批前，采购单不能审批。"),
                                    12, 400, Theme::Muted));
    notice->setBackgroundColour(QColor(0xFFF2F4F7));
    notice->setObjectName(QStringLiteral("archiveNotice"));
    // child() is the text made just above; the cast holds only while the card is given a label.
    static_cast<QLabel *>(notice->child())->setWordWrap(true);
    column->addWidget(notice);
    QPushButton *send = pagekit::button(m_submitting ? QStringLiteral("正在提交") : QStringLiteral("提交档案申请"),
                                       ButtonVariant::Filled, QStringLiteral("archiveSubmitButton"));
    send->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    send->setEnabled(!m_submitting);
    connect(send, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    column->addWidget(send);
    return new OpsCard(form);
}

// Draws the page for one of three states, tested in this order: loading, failed, ready. Callers
// change the members first and then call this; anything not held in a member or in a kept field is
// lost.
void NewMaterialRequestPage::rebuild()
{
    // The fields outlive every rebuild.
    for (QWidget *field : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_specification),
                           static_cast<QWidget *>(m_unit), static_cast<QWidget *>(m_manufacturer),
                           static_cast<QWidget *>(m_aliasInput), static_cast<QWidget *>(m_reason)})
        field->setParent(m_keep);
    auto *content = pagekit::vbox(12, QMargins(16, 12, 16, 16));
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    if (m_loading) {
        auto *spinner = new CircularProgressIndicator(36);
        spinner->setObjectName(QStringLiteral("archiveRequestLoading"));
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (m_error || !m_options) {
        // Also reached when there are no options and no error; the text is then empty.
        Text *error = text(m_error.value_or(QString()), 14, 400, Theme::Muted, QStringLiteral("archiveRequestError"));
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(error);
        column->addStretch(1);
    } else {
        column->addWidget(buildForm());
        column->addWidget(new OpsSectionHeader(QStringLiteral("档案申请记录")));
        const QList<NewMaterialRequestSummary> requests = visibleRequests();
        if (requests.isEmpty()) {
            Text *none = text(QStringLiteral("暂无档案申请"), 13, 400, Theme::Muted);
            none->setAlignment(Qt::AlignCenter);
            auto *card = new OpsCard(none);
            card->setObjectName(QStringLiteral("archiveRequestsEmpty"));
            column->addWidget(card);
        }
        for (const NewMaterialRequestSummary &r : requests) column->addWidget(requestCard(r));
        column->addStretch(1);
    }
    // Made while the old content is still in the scroll area; restore() is called once the new
    // content is in place.
    const FocusCarry focus(m_scroll->widget());
    // setWidget() would delete the old content on the spot, perhaps while one of its buttons is
    // still handling the click that led here. Taking it out first leaves its deletion to the event
    // loop.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    if (old) old->deleteLater();
    focus.restore(content);
}

} // namespace tavik
