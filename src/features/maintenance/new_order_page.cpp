/*
 * Runs the form that publishes a maintenance order, corrects a published one or rewrites one still
 * waiting in the offline queue. The constructor settles the starting values, builds the widgets
 * once and starts two background tasks, one for the equipment and worker lists and one for
 * recovered photos. Field changes go through the choose methods, which write the members and call
 * refresh, and refresh redraws the widgets from those members. Title and description are the
 * exception: they live in their widgets and are read back by validate and payload. Saving runs
 * from validation through a confirmation dialog and one of three API calls to a result dialog,
 * then closes the page with true.
 */
#include "features/maintenance/new_order_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/maintenance/maintenance_page_kit.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/careful_verification_dialog.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/image_picker.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/network_image_view.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/page_kit.h"
#include "widgets/pickers/business_location_picker.h"
#include "widgets/pickers/searchable_equipment_field.h"
#include "widgets/prompt_dialog.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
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

constexpr int LocationSnackMs = 4000;
const QString kOrdersPath = QStringLiteral("/api/v1/maintenance-orders");

std::optional<qint64> intAt(const Json &o, const char *key)
{
    if (!o.is_object()) return std::nullopt;
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

// Null and a missing key count as absent, while any other value is turned into text. The check on
// the object itself matters because a stored payload may be of another JSON type.
std::optional<QString> textAt(const Json &o, const char *key)
{
    if (!o.is_object()) return std::nullopt;
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::nullopt;
    return jsonTextForm(*it);
}

// Wraps a widget in a card and names the card, not the child, so both can be found by their own
// object names.
OpsCard *card(QWidget *child, const QString &name)
{
    auto *c = new OpsCard(child);
    c->setObjectName(name);
    return c;
}

} // namespace

// The order of steps matters: members first, then buildForm, which hands the chosen ids to the
// pickers, then the two texts, then refresh. The coroutines start last because they end in
// refresh, which uses the widgets without checking them for null.
NewOrderPage::NewOrderPage(ApiClient *api, std::optional<EquipmentDetail> equipment,
                           std::optional<SyncQueueEntry> queuedEntry, std::optional<MaintenanceOrderSummary> order,
                           QWidget *parent)
    : QWidget(parent), m_api(api), m_equipment(std::move(equipment)), m_queuedEntry(std::move(queuedEntry)),
      m_order(std::move(order))
{
    pagekit::pageBackground(this, QStringLiteral("newOrderPage"));
    // The hold is stored in a member rather than a local, so it outlasts the constructor and spans
    // the editing of the queued row.
    if (m_queuedEntry && m_api) m_hold = m_api->holdQueueEntry(m_queuedEntry->id);

    // Initial values: the queued payload, then the published order, then the preset equipment.
    const Json body = m_queuedEntry && m_queuedEntry->body ? *m_queuedEntry->body : Json::object();
    // An entry without a body or without "_payload" yields an empty object, so each lookup below
    // falls through to the order or the preset.
    const Json queued = body.is_object() ? body.value("_payload", Json::object()) : Json::object();
    // Returns the first source that has a value. With queued none, order 12 and preset 40 the
    // result is 12. A source holding 0 still counts as present.
    const auto pick = [](std::initializer_list<std::optional<qint64>> sources) -> std::optional<qint64> {
        for (const std::optional<qint64> &s : sources)
            if (s) return s;
        return std::nullopt;
    };
    const std::optional<qint64> presetId = m_equipment ? std::optional<qint64>(m_equipment->id) : std::nullopt;
    const std::optional<qint64> presetSite = m_equipment ? m_equipment->siteId : std::nullopt;
    const std::optional<qint64> presetLocation =
        m_equipment && m_equipment->currentLocation ? std::optional<qint64>(m_equipment->currentLocation->id) : std::nullopt;
    // A null id in the queued payload reads as absent here, since intAt accepts integers alone,
    // and the next source is asked.
    m_equipmentId = pick({intAt(queued, "equipmentId"), m_order ? m_order->equipmentId : std::nullopt, presetId});
    m_area = pick({intAt(queued, "siteId"), m_order ? m_order->siteId : std::nullopt, presetSite});
    // There is no equipment preset for the worker, so a new order starts with nobody assigned.
    m_assigneeId = pick({intAt(queued, "assigneeId"), m_order ? m_order->assigneeId : std::nullopt});
    m_locationId = pick({intAt(queued, "locationId"), m_order ? m_order->occurrenceLocationId : std::nullopt, presetLocation});
    // Remembers the starting place so locationPiece can tell it from one picked later and name it
    // by the path that came with the order or the equipment.
    m_initialLocationId = m_locationId;
    // Same precedence for text fields: queued value, order value, then the fixed default. A new
    // order therefore starts as NORMAL and TASK_HALL with empty texts.
    const auto text = [&](const char *key, const std::optional<QString> &fromOrder, const QString &otherwise) {
        if (const std::optional<QString> q = textAt(queued, key)) return *q;
        return fromOrder.value_or(otherwise);
    };
    m_priority = text("priority", m_order ? std::optional<QString>(m_order->priority) : std::nullopt, QStringLiteral("NORMAL"));
    m_assignmentMode = text("assignmentMode", m_order ? std::optional<QString>(m_order->assignmentMode) : std::nullopt,
                            QStringLiteral("TASK_HALL"));
    const QString title = text("title", m_order ? std::optional<QString>(m_order->title) : std::nullopt, QString());
    const QString description =
        text("description", m_order ? std::optional<QString>(m_order->description) : std::nullopt, QString());
    // Photos of a queued row are local paths. Those whose file has gone are skipped and do not use
    // up a slot, so the limit counts usable pictures.
    if (body.is_object() && body.contains("_localFiles") && body["_localFiles"].is_array())
        for (const Json &f : body["_localFiles"]) {
            const QString path = jsonTextForm(f);
            if (QFileInfo::exists(path) && m_photos.size() < MaxPhotos) m_photos.append(path);
        }

    buildForm();
    m_title->setText(title);
    m_description->setPlainText(description);
    refresh();
    startDetached(loadOptions());
    startDetached(recoverLostImages());
}

// True for a loaded order and also for a queued row whose path ends in "/edit", the ending submit
// gives to corrections. A queued row of this kind can be open without m_order, so testing the
// order alone would not be enough. The result locks the area.
bool NewOrderPage::editingPublished() const
{
    return m_order.has_value() || (m_queuedEntry && m_queuedEntry->path.endsWith(QLatin1String("/edit")));
}

// An injected picker takes precedence over the platform one. Callers ask again for each use
// instead of keeping the reference.
ImagePicker &NewOrderPage::picker() const
{
    return m_picker ? *m_picker : ImagePicker::platform();
}

// Derives the distinct areas from the equipment list, in order of first appearance. Equipment
// without a site is left out. An empty result hides the area section and also switches off the
// area check in validate.
QList<QPair<qint64, QString>> NewOrderPage::areas() const
{
    QList<QPair<qint64, QString>> out;
    for (const EquipmentSummary &e : m_equipmentOptions) {
        if (!e.siteId) continue;
        // A site without a name gets a template text with its id. refresh recognises such labels
        // and adds them differently from real names.
        const QString label = e.siteName.value_or(TemplateText::fill(QStringLiteral("区域 %1"), *e.siteId));
        bool found = false;
        // A later row replaces the label of an area already found but keeps its position. Rows for
        // site 3 "A", site 5 "B" and site 3 "C" give 3 "C", then 5 "B".
        for (QPair<qint64, QString> &a : out)
            if (a.first == *e.siteId) {
                a.second = label;
                found = true;
            }
        if (!found) out.append({*e.siteId, label});
    }
    return out;
}

// Lists the equipment of the current area, or all of it while no area is set. Once an area is set,
// equipment without a site drops out, because an empty optional differs from a filled one.
QList<EquipmentSummary> NewOrderPage::equipmentChoices() const
{
    QList<EquipmentSummary> out;
    for (const EquipmentSummary &e : m_equipmentOptions)
        if (!m_area || e.siteId == m_area) out.append(e);
    // The chosen id must stay selectable even when the lists failed to load or the filter removed
    // it. A placeholder carrying just the id, a code and a name is put first, so the field can
    // still show the link.
    if (m_equipmentId) {
        bool present = false;
        for (const EquipmentSummary &e : out) present = present || e.id == *m_equipmentId;
        if (!present) {
            EquipmentSummary placeholder;
            placeholder.id = *m_equipmentId;
            placeholder.code = TemplateText::fill(QStringLiteral("离线记录"));
            placeholder.name = TemplateText::fill(QStringLiteral("已关联设备 #%1"), *m_equipmentId);
            out.prepend(placeholder);
        }
    }
    return out;
}

// Follows the same pattern as equipmentChoices: workers of the area, with a placeholder in front
// when the assigned worker is not among them. Without it an offline edit would show no selection
// for an assignee that payload still sends.
QList<UserSummary> NewOrderPage::workerChoices() const
{
    QList<UserSummary> out = mtkit::workersOfArea(m_workerOptions, m_area);
    if (m_assigneeId) {
        bool present = false;
        for (const UserSummary &w : out) present = present || w.id == *m_assigneeId;
        if (!present) {
            UserSummary placeholder;
            placeholder.id = *m_assigneeId;
            placeholder.displayName = TemplateText::fill(QStringLiteral("已指定维修工 #%1"), *m_assigneeId);
            out.prepend(placeholder);
        }
    }
    return out;
}

// Builds the body from the members and the two text widgets, so the form must exist. Site,
// equipment and place are written as explicit nulls when empty. The keys match those the
// constructor reads back from a queued payload, so both ends have to change together.
Json NewOrderPage::payload() const
{
    Json p = Json::object();
    p["siteId"] = m_area ? Json(*m_area) : Json(nullptr);
    p["equipmentId"] = m_equipmentId ? Json(*m_equipmentId) : Json(nullptr);
    p["locationId"] = m_locationId ? Json(*m_locationId) : Json(nullptr);
    // Trimming comes before cutting, so leading spaces do not use up part of the allowed length.
    p["title"] = toStd(m_title->text().trimmed().left(MaxTitleLength));
    p["description"] = toStd(m_description->toPlainText().trimmed());
    p["priority"] = toStd(m_priority);
    p["assignmentMode"] = toStd(m_assignmentMode);
    // The worker is sent for DIRECT alone. In the other mode the key is left out rather than set
    // to null.
    if (m_assignmentMode == QLatin1String("DIRECT") && m_assigneeId) p["assigneeId"] = *m_assigneeId;
    return p;
}

// Switches the area and drops choices that do not belong to it. A published order keeps its area,
// so the call does nothing there.
void NewOrderPage::chooseArea(qint64 siteId)
{
    if (editingPublished()) return;
    m_area = siteId;
    bool equipmentThere = false;
    for (const EquipmentSummary &e : m_equipmentOptions)
        equipmentThere = equipmentThere || (m_equipmentId && e.id == *m_equipmentId && e.siteId == siteId);
    // The place goes together with the equipment. With no equipment chosen the test is false as
    // well, so the place is cleared and has to be picked again.
    if (!equipmentThere) {
        m_equipmentId.reset();
        m_locationId.reset();
    }
    // The worker is kept if the loaded list shows them at the new site; otherwise the assignment
    // is cleared and validate asks for a new one in DIRECT mode.
    bool workerThere = false;
    for (const UserSummary &w : m_workerOptions)
        workerThere = workerThere || (m_assigneeId && w.id == *m_assigneeId && w.siteId == siteId);
    if (!workerThere) m_assigneeId.reset();
    refresh();
}

// Choosing none clears the equipment but leaves area and place as they were. Choosing a machine
// also takes over its site, if it has one, and its current place.
void NewOrderPage::chooseEquipment(const std::optional<EquipmentSummary> &equipment)
{
    if (!equipment) {
        m_equipmentId.reset();
        refresh();
        return;
    }
    m_equipmentId = equipment->id;
    if (equipment->siteId) m_area = equipment->siteId;
    // Equipment without a current place clears the earlier one, so the place of another machine is
    // not carried along. submit then stops until a place is picked.
    m_locationId = equipment->currentLocation ? std::optional<qint64>(equipment->currentLocation->id) : std::nullopt;
    m_chosenLocationPath = equipment->currentLocation ? std::optional<QString>(equipment->currentLocation->pathCode)
                                                      : std::nullopt;
    refresh();
}

// Keeps the display path next to the id, because the confirmation dialog names the place from it
// without another lookup.
void NewOrderPage::chooseLocation(const std::optional<BusinessLocationOption> &location)
{
    m_locationId = location ? std::optional<qint64>(location->id) : std::nullopt;
    m_chosenLocationPath = location ? std::optional<QString>(location->displayPath) : std::nullopt;
    refresh();
}

// Going to TASK_HALL forgets the worker, so returning to DIRECT needs a fresh choice.
void NewOrderPage::chooseAssignmentMode(const QString &mode)
{
    m_assignmentMode = mode;
    if (mode == QLatin1String("TASK_HALL")) m_assigneeId.reset();
    refresh();
}

void NewOrderPage::chooseWorker(qint64 id)
{
    m_assigneeId = id;
    refresh();
}

// Fetches the lists and fills in area and place where they are still empty, leaving values from
// the queue, the order or the user alone. On failure a queued edit goes on with placeholders,
// while any other form stores the error, which refresh shows in place of the fields and submit
// treats as a stop.
QCoro::Task<> NewOrderPage::loadOptions()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    try {
        mtkit::FormOptions options = co_await mtkit::fetchFormOptions(api);
        // The page can be closed during the wait, so the guard is tested before any member is
        // touched. The same test follows the other waits on this page.
        if (!self) co_return;
        m_equipmentOptions = std::move(options.equipment);
        m_workerOptions = std::move(options.workers);
        // The pointer refers into m_equipmentOptions, so the list must not change until the fills
        // below are done.
        const EquipmentSummary *selected = nullptr;
        for (const EquipmentSummary &e : m_equipmentOptions)
            if (m_equipmentId && e.id == *m_equipmentId) selected = &e;
        if (!m_area && selected && selected->siteId) m_area = selected->siteId;
        if (!m_locationId && selected && selected->currentLocation) {
            m_locationId = selected->currentLocation->id;
            // A place filled in from the equipment counts as the starting place too, not as one
            // the user picked.
            m_initialLocationId = m_locationId;
        }
        // Last resort for the area: the first equipment in the list that has a site. It comes
        // after the selected equipment had its turn, so a preset machine decides first.
        if (!m_area)
            for (const EquipmentSummary &e : m_equipmentOptions)
                if (e.siteId) {
                    m_area = e.siteId;
                    break;
                }
    } catch (...) {
        // An offline edit of a queued row works without the lists.
        if (self && !m_queuedEntry) m_loadError = failureText(std::current_exception());
    }
    // Reached after success and failure alike, so the loading view ends in both cases.
    if (!self) co_return;
    m_loading = false;
    refresh();
}

// Asks the picker for pictures left over from an earlier pick, up to the photo limit. When there
// are none it returns early and photos taken from a queued row stay.
QCoro::Task<> NewOrderPage::recoverLostImages()
{
    PageGuard self(this);
    const QStringList lost = co_await mtkit::lostPhotos(picker(), MaxPhotos);
    if (!self || lost.isEmpty()) co_return;
    m_photos = lost;
    refresh();
}

// Adds one picture. A cancelled pick returns no path and changes nothing; an error is shown in a
// snack bar and the form stays usable.
QCoro::Task<> NewOrderPage::takePhoto()
{
    PageGuard self(this);
    if (m_photos.size() >= MaxPhotos) co_return;
    try {
        ImagePicker &source = picker();
        const std::optional<QString> one = co_await source.pickImage(this);
        if (!self || !one) co_return;
        m_photos.append(*one);
        // The limit is applied again because the list may have grown while the picker was open.
        m_photos = m_photos.mid(0, MaxPhotos);
        refresh();
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Offers as many pictures as there are free slots and does nothing when there are none. A single
// free slot uses the single-picture picker, more use the multi-picture one with the room as its
// limit.
QCoro::Task<> NewOrderPage::pickGallery()
{
    PageGuard self(this);
    const int room = MaxPhotos - int(m_photos.size());
    if (room <= 0) co_return;
    try {
        ImagePicker &source = picker();
        QStringList picked;
        if (room == 1) {
            const std::optional<QString> one = co_await source.pickImage(this);
            if (one) picked.append(*one);
        } else {
            picked = co_await source.pickMultiImage(this, room);
        }
        if (!self || picked.isEmpty()) co_return;
        m_photos.append(picked);
        // Cutting from the end keeps the earlier photos and drops the surplus of the new ones, for
        // instance when another pick finished during this one.
        m_photos = m_photos.mid(0, MaxPhotos);
        refresh();
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Names the equipment for the confirmation dialog. Names from the data go in as raw text and fixed
// phrases as interface text. An id missing from the loaded list, as after an offline start, is
// shown by its number.
MixedText::Piece NewOrderPage::equipmentPiece() const
{
    if (!m_equipmentId) return MixedText::ui(QStringLiteral("非固定设备"));
    for (const EquipmentSummary &e : m_equipmentOptions)
        if (e.id == *m_equipmentId) return MixedText::raw(e.name);
    return MixedText::ui(TemplateText::fill(QStringLiteral("设备 #%1"), *m_equipmentId));
}

// Names the place for the confirmation dialog. The starting place uses the path stored with the
// order or else the equipment; a place chosen later uses the path kept by the choose methods. If
// no path is known the id stands in, and submit makes sure beforehand that there is one.
MixedText::Piece NewOrderPage::locationPiece() const
{
    if (m_locationId && m_locationId == m_initialLocationId) {
        if (m_order && m_order->occurrenceLocationPath) return MixedText::raw(*m_order->occurrenceLocationPath);
        if (m_equipment && m_equipment->currentLocation) return MixedText::raw(m_equipment->currentLocation->pathCode);
    } else if (m_chosenLocationPath && !m_chosenLocationPath->isEmpty()) {
        return MixedText::raw(*m_chosenLocationPath);
    }
    return MixedText::ui(TemplateText::fill(QStringLiteral("已选择地点 #%1"), m_locationId.value_or(0)));
}

// Runs every check instead of stopping at the first failure, so all messages appear at once, and
// each label is updated on success too. The place is not covered here; submit tests it separately.
bool NewOrderPage::validate()
{
    bool ok = true;
    const auto check = [&ok](QLabel *label, bool failed, const QString &message) {
        mtkit::showError(label, failed, message);
        if (failed) ok = false;
    };
    check(m_titleError, m_title->text().trimmed().isEmpty(), QStringLiteral("请填写故障标题"));
    check(m_descriptionError, m_description->toPlainText().trimmed().isEmpty(), QStringLiteral("请填写详细描述"));
    // An area is demanded only if there are areas to choose from. Otherwise the section is hidden
    // and an offline edit could not be saved.
    check(m_areaError, !areas().isEmpty() && !m_area, QStringLiteral("请选择所属区域"));
    check(m_workerError, m_assignmentMode == QLatin1String("DIRECT") && !m_assigneeId, QStringLiteral("请选择人员"));
    return ok;
}

// Checks the state and the fields, asks for confirmation, then writes. The early exits happen
// before m_saving is set, so they leave nothing to undo.
QCoro::Task<> NewOrderPage::submit()
{
    PageGuard self(this, {m_api});
    QPointer<ApiClient> api = m_api;
    if (m_loading || m_loadError || m_saving || !api) co_return;
    if (!validate()) co_return;
    // The place has no error label in this form, so its absence is reported in a snack bar.
    if (!m_locationId) {
        SnackBar::showMessage(this, QStringLiteral("请选择故障发生的正式地点 / 区域"), LocationSnackMs);
        co_return;
    }
    // Used for the wording of the dialog alone. Which API call is made depends on the queued row
    // and the order further down.
    const bool queuedEdit = m_queuedEntry && m_queuedEntry->path.endsWith(QLatin1String("/edit"));
    const bool published = m_order.has_value() || queuedEdit;
    const QString confirm = published ? QStringLiteral("确认无误并保存修改") : QStringLiteral("确认无误并发布");
    const QString subject = published ? QStringLiteral("维修工单修改") : QStringLiteral("维修工单");
    // The equipment and the place as the lists name them.
    const QList<CarefulVerificationDialog::Check> checks{
        {MixedText::ui(QStringLiteral("设备：")), equipmentPiece()},
        {MixedText::ui(QStringLiteral("故障地点：")), locationPiece()},
        {MixedText::ui(QStringLiteral("故障标题、详细描述和现场照片均与现场一致"))},
        {MixedText::ui(m_assignmentMode == QLatin1String("DIRECT") ? QStringLiteral("紧急程度与派单方式正确，指定维修工无误")
                                                                   : QStringLiteral("紧急程度与派单方式正确"))}};
    const bool confirmed = co_await showCarefulVerificationDialogWithNames(this, confirm, checks, subject);
    if (!self || !confirmed) co_return;

    // Set before the first network wait. refresh then disables the button and shows the busy
    // label, and a second submit returns at its first check.
    m_saving = true;
    refresh();
    try {
        // The body is built after the confirmation and kept as a local, so changes to the fields
        // during the upload do not reach it.
        const Json body = payload();
        QueuedWriteOutcome outcome;
        // The queued row is tested before the order, so an edit of a waiting row updates that row
        // under its id instead of posting a second one.
        if (m_queuedEntry) {
            co_await api->updatePendingMaintenanceOrder(body, m_queuedEntry->id, m_photos);
            // The update returns no outcome of its own, so the state is set by hand: the row still
            // has to be sent.
            outcome.state = QueuedWriteOutcome::State::Waiting;
        } else if (m_order) {
            const QString path = QStringLiteral("/api/v1/maintenance-orders/%1/edit").arg(m_order->id);
            // The pictures already on the order are passed as URLs beside the new local photos,
            // and the path ends in "/edit", which editingPublished looks for later.
            outcome = co_await api->postMaintenanceOrder(body, m_photos, m_order->issueImageUrls, path);
        } else {
            outcome = co_await api->postMaintenanceOrder(body, m_photos, {}, kOrdersPath);
        }
        if (!self) co_return;
        // m_saving stays true while the result is on screen, so the order cannot be sent again
        // from behind the dialog.
        co_await showResult(outcome);
        if (!self) co_return;
        m_saving = false;
        // Pops only if this page is still the current one; otherwise the call would close
        // whichever page lies on top. The value true tells the opener that something was saved.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->currentPage() == this)
            navigator->pop(true);
        co_return;
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    // Reached after an error alone, since success returns above. The entered values are still
    // there and the button works again for another try.
    m_saving = false;
    refresh();
}

// Picks title, text and icon, then waits until the dialog is closed. A queued edit is decided
// first, then failed, then waiting, and what remains is success. The outcome is taken by value
// because a coroutine may outlive a reference its caller passed.
QCoro::Task<> NewOrderPage::showResult(QueuedWriteOutcome outcome)
{
    // The result follows what became of this order's own row.
    QString title;
    QString text;
    bool rawText = false;
    KitIcons::Shape icon = KitIcons::Shape::CheckCircle;
    QColor colour(0x07, 0x86, 0x5F);
    if (m_queuedEntry) {
        icon = KitIcons::Shape::CloudUpload;
        title = QStringLiteral("离线工单已更新");
        text = QStringLiteral("修改后的内容和现场照片已保存在原工单中，联网后将同步最新版本。");
    } else if (outcome.isFailed()) {
        icon = KitIcons::Shape::Cross;
        colour = QColor(Theme::AlarmRed);
        title = TemplateText::fill(QStringLiteral("同步失败 · %1"), TemplateText::ui(outcome.lastError.value_or(QString())));
        text = QStringLiteral("工单已保存在同步中心，可在那里修改后重试，或放弃。");
    } else if (outcome.isWaiting()) {
        icon = KitIcons::Shape::CloudUpload;
        title = QStringLiteral("已离线保存");
        text = QStringLiteral("工单和现场照片已安全保存在本机，联网后自动同步。");
    } else {
        title = m_order ? QStringLiteral("工单修改成功") : QStringLiteral("工单发布成功");
        // On success the text is the title the user typed, so it is shown as raw text and not
        // treated as an interface phrase.
        text = m_title->text().trimmed();
        rawText = true;
    }
    auto *dialog = new PromptDialog(title, this);
    dialog->setObjectName(QStringLiteral("orderResultDialog"));
    dialog->setIcon(icon, colour);
    if (rawText) {
        RawText *body = pagekit::raw(text, 14, 400, Theme::Ink, QStringLiteral("orderResultText"));
        body->setWordWrap(true);
        dialog->contentLayout()->addWidget(body);
    } else {
        Text *body = pagekit::text(text, 14, 400, Theme::Ink, QStringLiteral("orderResultText"));
        body->setWordWrap(true);
        dialog->contentLayout()->addWidget(body);
    }
    dialog->addButton(QStringLiteral("完成"), ButtonVariant::Filled, QStringLiteral("orderResultDone"), 1);
    co_await PromptDialog::present(this, dialog, false);
}

// Creates the widgets and their connections, once per page. It fills in no lists; refresh does
// that. The ids handed to the pickers are those the constructor has already settled.
void NewOrderPage::buildForm()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QString title = QStringLiteral("新建任务单");
    QString subtitle = QStringLiteral("任何员工均可发布 · 仅维修工可以接单");
    QString save = QStringLiteral("确认发布");
    if (m_queuedEntry) {
        title = QStringLiteral("编辑离线工单");
        subtitle = QStringLiteral("未同步前可反复修改 · 保存后仍保留原排队顺序");
        save = QStringLiteral("保存离线修改");
    } else if (m_order) {
        title = QStringLiteral("修改维修工单");
        subtitle = QStringLiteral("发布人、当前接单人和管理人员可纠错 · 完结后锁定");
        save = QStringLiteral("保存修改");
    }
    outer->addWidget(new OpsAppBar(title, subtitle, {}));

    // The order of the three pages is fixed, because refresh selects by index: 0 loading, 1 error,
    // 2 form.
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("orderFormBody"));
    auto *ring = new CircularProgressIndicator(36);
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    m_errorText = pagekit::text(QString(), 14, 400, Theme::Ink, QStringLiteral("orderFormError"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_body->addWidget(m_errorText);

    auto *scroll = pagekit::scrollArea(QStringLiteral("orderFormScroll"));
    auto *form = pagekit::vbox(12, QMargins(13, 12, 13, 120));
    auto *layout = qobject_cast<QVBoxLayout *>(form->layout());

    m_areaSection = pagekit::vbox(8);
    m_areaSection->layout()->addWidget(
        new OpsSectionHeader(QStringLiteral("所属区域"), QStringLiteral("工单、设备、指定人员和后续动态都按区域隔离")));
    auto *areaBox = pagekit::vbox(4);
    areaBox->layout()->addWidget(pagekit::text(QStringLiteral("选择选厂 / 矿山 / 其他区域"), 13, 400, Theme::Muted));
    m_areaCombo = new QComboBox;
    m_areaCombo->setObjectName(QStringLiteral("areaField"));
    // The activated signal comes from a user's choice and not from setCurrentIndex, so refilling
    // the list in refresh does not call chooseArea.
    connect(m_areaCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_areaCombo->itemData(index);
        if (id.isValid()) chooseArea(id.toLongLong());
    });
    areaBox->layout()->addWidget(m_areaCombo);
    m_areaError = mtkit::errorLabel(QStringLiteral("areaError"));
    areaBox->layout()->addWidget(m_areaError);
    m_areaSection->layout()->addWidget(card(areaBox, QStringLiteral("areaCard")));
    layout->addWidget(m_areaSection);

    layout->addWidget(new OpsSectionHeader(QStringLiteral("任务对象"), QStringLiteral("固定设备维修 / 非固定设备任务")));
    // Starts with an empty list, as the options are not loaded yet; refresh supplies them through
    // setEquipment.
    m_equipmentField = new SearchableEquipmentField(
        {}, m_equipmentId, m_area, QStringLiteral("关联设备"), QStringLiteral("非固定设备任务"),
        [this](const std::optional<EquipmentSummary> &e) { chooseEquipment(e); });
    m_equipmentField->setObjectName(QStringLiteral("equipmentField"));
    layout->addWidget(card(m_equipmentField, QStringLiteral("equipmentCard")));
    m_locationPicker = new BusinessLocationPicker(
        m_api, m_area, QStringLiteral("equipment"), m_locationId,
        [this](const std::optional<BusinessLocationOption> &o) { chooseLocation(o); }, QStringLiteral("故障发生地点"));
    m_locationPicker->setObjectName(QStringLiteral("locationPicker"));
    layout->addWidget(card(m_locationPicker, QStringLiteral("locationCard")));

    auto *photoRow = new QHBoxLayout;
    QPushButton *take = pagekit::button(QStringLiteral("选择图片"), ButtonVariant::Outlined, QStringLiteral("takePhotoButton"));
    take->setIcon(KitIcons::icon(KitIcons::Shape::Image, 18, QColor(Theme::BrandBlue)));
    connect(take, &QPushButton::clicked, this, [this] { startDetached(takePhoto()); });
    photoRow->addWidget(take, 1);
    m_galleryButton = pagekit::button(QString(), ButtonVariant::Outlined, QStringLiteral("galleryButton"));
    m_galleryButton->setIcon(KitIcons::icon(KitIcons::Shape::Image, 18, QColor(Theme::BrandBlue)));
    connect(m_galleryButton, &QPushButton::clicked, this, [this] { startDetached(pickGallery()); });
    photoRow->addWidget(m_galleryButton, 1);
    layout->addLayout(photoRow);
    m_photoGrid = new QWidget;
    m_photoGrid->setObjectName(QStringLiteral("orderPhotoGrid"));
    auto *grid = new QGridLayout(m_photoGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    layout->addWidget(m_photoGrid);

    layout->addWidget(new OpsSectionHeader(QStringLiteral("故障内容")));
    auto *content = pagekit::vbox(6);
    content->layout()->addWidget(pagekit::text(QStringLiteral("故障标题"), 13, 600));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("titleField"));
    // Limits typing and also cuts a longer title set by the constructor. payload applies the same
    // constant once more.
    m_title->setMaxLength(MaxTitleLength);
    TranslatedProperty::bind(m_title, "placeholderText", QStringLiteral("例如：中板给料机链板断裂"));
    content->layout()->addWidget(m_title);
    m_titleCounter = pagekit::raw(QString(), 11, 400, Theme::Muted, QStringLiteral("titleCounter"));
    m_titleCounter->setAlignment(Qt::AlignRight);
    // Connected before the constructor sets the title, so a title loaded from an order or the
    // queue is counted too.
    connect(m_title, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_titleCounter->setText(QStringLiteral("%1/%2").arg(t.size()).arg(MaxTitleLength)); });
    content->layout()->addWidget(m_titleCounter);
    m_titleError = mtkit::errorLabel(QStringLiteral("titleError"));
    content->layout()->addWidget(m_titleError);
    content->layout()->addWidget(pagekit::text(QStringLiteral("详细描述"), 13, 600));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("descriptionField"));
    TranslatedProperty::bind(m_description, "placeholderText", QStringLiteral("描述故障现象、位置和现场情况"));
    const int line = m_description->fontMetrics().lineSpacing();
    // Room for four to seven lines plus 16 pixels. With a line spacing of 20 that is 96 to 156
    // pixels; longer text scrolls.
    m_description->setMinimumHeight(4 * line + 16);
    m_description->setMaximumHeight(7 * line + 16);
    content->layout()->addWidget(m_description);
    m_descriptionError = mtkit::errorLabel(QStringLiteral("descriptionError"));
    content->layout()->addWidget(m_descriptionError);
    layout->addWidget(card(content, QStringLiteral("contentCard")));

    layout->addWidget(new OpsSectionHeader(QStringLiteral("紧急程度")));
    m_prioritySegments = new SegmentedButton;
    m_prioritySegments->setObjectName(QStringLiteral("prioritySegments"));
    // The first argument of each segment is the value stored in m_priority and sent in the
    // payload, the second is just the label. The same holds for the mode segments below.
    m_prioritySegments->addSegment(QStringLiteral("LOW"), QStringLiteral("低"));
    m_prioritySegments->addSegment(QStringLiteral("NORMAL"), QStringLiteral("普通"));
    m_prioritySegments->addSegment(QStringLiteral("HIGH"), QStringLiteral("较急"));
    m_prioritySegments->addSegment(QStringLiteral("URGENT"), QStringLiteral("紧急"));
    connect(m_prioritySegments, &SegmentedButton::selectionChanged, this, [this](const QString &v) {
        m_priority = v;
        refresh();
    });
    layout->addWidget(m_prioritySegments);

    layout->addWidget(new OpsSectionHeader(QStringLiteral("派单方式"), QStringLiteral("像派单平台一样指定或公开接单")));
    m_modeSegments = new SegmentedButton;
    m_modeSegments->setObjectName(QStringLiteral("modeSegments"));
    m_modeSegments->addSegment(QStringLiteral("TASK_HALL"), QStringLiteral("任务大厅"), false,
                               KitIcons::icon(KitIcons::Shape::Storage, 16, QColor(Theme::BrandBlue)));
    m_modeSegments->addSegment(QStringLiteral("DIRECT"), QStringLiteral("指定人员"), false,
                               KitIcons::icon(KitIcons::Shape::Shield, 16, QColor(Theme::BrandBlue)));
    connect(m_modeSegments, &SegmentedButton::selectionChanged, this, [this](const QString &v) { chooseAssignmentMode(v); });
    layout->addWidget(m_modeSegments);

    m_workerBox = pagekit::vbox(4);
    m_workerBox->layout()->addWidget(pagekit::text(QStringLiteral("指定人员"), 13, 600));
    m_workerCombo = new QComboBox;
    m_workerCombo->setObjectName(QStringLiteral("workerField"));
    connect(m_workerCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_workerCombo->itemData(index);
        if (id.isValid()) chooseWorker(id.toLongLong());
    });
    m_workerBox->layout()->addWidget(m_workerCombo);
    m_workerError = mtkit::errorLabel(QStringLiteral("workerError"));
    m_workerBox->layout()->addWidget(m_workerError);
    layout->addWidget(m_workerBox);

    auto *info = new QFrame;
    info->setObjectName(QStringLiteral("dispatchInfo"));
    info->setStyleSheet(QStringLiteral("QFrame#dispatchInfo { background: #E8F3FF; border-radius: 12px; }"));
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 10, 12, 10);
    Text *infoText = pagekit::text(QStringLiteral("任务大厅只有维修工可以接单；指定派单可以指派本区域任何人员。"), 13, 400);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    layout->addWidget(info);
    layout->addStretch(1);
    scroll->setWidget(form);
    m_body->addWidget(scroll);
    outer->addWidget(m_body, 1);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("orderFormBottomBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(13, 8, 13, 12);
    m_saveButton = pagekit::button(save, ButtonVariant::Filled, QStringLiteral("saveOrderButton"));
    m_saveButton->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    // Keeps the normal label on the button itself, so refresh can put it back after the busy text
    // without working out again which kind of form this is.
    m_saveButton->setProperty("idleLabel", save);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    barLayout->addWidget(m_saveButton);
    outer->addWidget(bar);
}

// Redraws the form from the members and can be called at any time after buildForm. Title and
// description are left alone, so typed text survives. A new member that affects the display has to
// be applied here.
void NewOrderPage::refresh()
{
    // Loading takes precedence over an error, and the form shows when neither applies.
    m_body->setCurrentIndex(m_loading ? 0 : m_loadError ? 1 : 2);
    if (m_loadError) m_errorText->setText(*m_loadError);

    const QList<QPair<qint64, QString>> areaList = areas();
    m_areaSection->setVisible(!areaList.isEmpty());
    {
        // Clearing and refilling moves the current index several times; blocking the signals keeps
        // these steps from reaching listeners.
        QSignalBlocker block(m_areaCombo);
        m_areaCombo->clear();
        // Stays at -1 if the area is not in the list, which leaves the box without a selection. It
        // is set explicitly after the loop because a combo box selects its first added item by
        // itself.
        int current = -1;
        for (const auto &[id, label] : areaList) {
            // The count before adding is the index the item will get: with two items present, the
            // third has index 2.
            if (m_area && id == *m_area) current = m_areaCombo->count();
            // A site without a name reads as an interface text with its id.
            if (TemplateText::holdsTemplate(label))
                m_areaCombo->addItem(label, id);
            else
                ComboItems::addRaw(m_areaCombo, label, id);
        }
        m_areaCombo->setCurrentIndex(current);
        m_areaCombo->setEnabled(!editingPublished());
    }
    // The choices are handed over before the selected id, so the id, with its placeholder if
    // needed, is already in the list.
    m_equipmentField->setEquipment(equipmentChoices());
    m_equipmentField->setSiteId(m_area);
    m_equipmentField->setSelectedId(m_equipmentId);
    m_locationPicker->setSiteId(m_area);
    m_locationPicker->setSelectedLocationId(m_locationId);

    const qsizetype held = m_photos.size();
    TranslatedProperty::bind(m_galleryButton, "text",
                             TemplateText::fill(QStringLiteral("现场照片 %1/9"), held));
    auto *grid = qobject_cast<QGridLayout *>(m_photoGrid->layout());
    // The thumbnails are rebuilt from scratch each time, since removing one shifts the index and
    // grid cell of those after it.
    mtkit::clearLayout(grid);
    for (int i = 0; i < held; ++i) {
        const QString path = m_photos[i];
        // The callback captures the path, not the index, so it removes the right picture even if
        // the list has changed since the thumbnail was made.
        QWidget *thumb = mtkit::photoThumb(path, i, int(held), QStringLiteral("orderPhoto"), QStringLiteral("removeOrderPhoto"), this, [this, path] {
            m_photos.removeOne(path);
            // The click comes from a thumbnail in the grid that refresh empties. Queuing the
            // redraw lets the click handler return first.
            QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        });
        // Five thumbnails per row: index 7 goes to row 1, column 2.
        grid->addWidget(thumb, i / 5, i % 5);
    }
    // Column 5 lies behind the last thumbnail column and takes the spare width, which keeps a
    // short row packed to the left.
    grid->setColumnStretch(5, 1);
    m_photoGrid->setVisible(held > 0);

    m_prioritySegments->setSelected(m_priority);
    m_modeSegments->setSelected(m_assignmentMode);
    const bool direct = m_assignmentMode == QLatin1String("DIRECT");
    m_workerBox->setVisible(direct);
    {
        // The list is rebuilt even while the box is hidden, so it is ready when the mode changes
        // to DIRECT.
        QSignalBlocker block(m_workerCombo);
        m_workerCombo->clear();
        int current = -1;
        for (const UserSummary &w : workerChoices()) {
            if (m_assigneeId && w.id == *m_assigneeId) current = m_workerCombo->count();
            // The placeholder from workerChoices has a template name and is added as interface
            // text, while names of people go in raw.
            if (TemplateText::holdsTemplate(w.displayName))
                m_workerCombo->addItem(w.displayName, w.id);
            else
                ComboItems::addRaw(m_workerCombo, w.displayName, w.id);
        }
        m_workerCombo->setCurrentIndex(current);
    }

    const QString idle = m_saveButton->property("idleLabel").toString();
    const QString busy = m_queuedEntry || m_order ? QStringLiteral("正在保存修改") : QStringLiteral("正在发布");
    TranslatedProperty::bind(m_saveButton, "text", m_saving ? busy : idle);
    // A load error does not disable the button; submit itself returns in that case.
    m_saveButton->setEnabled(!m_loading && !m_saving);
    // Sent last, so listeners see members and widgets that already agree.
    Q_EMIT stateChanged();
}

} // namespace tavik
