/*
 * Shows one maintenance order and lets the user act on it: move it through its statuses, post
 * progress with photos, like and comment, edit, withdraw, and request materials. The page draws
 * from members such as m_order, m_pending and m_queuedTransition; the coroutines change these and
 * then ask for a rebuild of the whole content. Since a coroutine can outlive the page, each checks
 * its guard after an await before it touches a member. A step made offline waits in the sync
 * queue, and while it waits the page offers no further step, edit or withdrawal. The composer is
 * built once and moved between rebuilds, so a half-written post survives them.
 */
#include "features/maintenance/maintenance_order_detail_page.h"

#include "core/api/queued_record_actions.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/api/withdrawal_check.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/records/warehouse_records.h"
#include "core/async/async.h"
#include "features/maintenance/maintenance_page_kit.h"
#include "features/maintenance/new_order_page.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "l10n/template_text.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/image_picker.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/network_image_view.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/order_status_label.h"
#include "widgets/page_kit.h"
#include "widgets/prompt_dialog.h"
#include "widgets/queued_action_notice.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/text_limit.h"
#include "widgets/theme.h"
#include "widgets/withdraw_order_dialog.h"
#include "widgets/wrapping_check_box.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace tavik {

namespace {

// The statuses an order is in once a transition took effect (later ones included); empty for
// anything that is not a transition.
std::vector<const char *> transitionReaches(const QString &action)
{
    // Later statuses count as reached because others may move the order on before a queued request
    // is replayed. Example: "start" was sent and the order has since been submitted for
    // completion; WAITING_CONFIRMATION is in the list for "start", so the step still counts as
    // done. load() uses the same table only to ask whether an action is a transition, that is,
    // whether its list is non-empty.
    if (action == QLatin1String("accept")) return {"ACCEPTED", "IN_PROGRESS", "WAITING_CONFIRMATION", "COMPLETED"};
    if (action == QLatin1String("start")) return {"IN_PROGRESS", "WAITING_CONFIRMATION", "COMPLETED"};
    if (action == QLatin1String("submit-completion")) return {"WAITING_CONFIRMATION", "COMPLETED"};
    // The list for "confirm" has to be non-empty so that load() recognises a queued confirmation;
    // its content does not reach the record check, because transition() uses the unshown check for
    // this action.
    if (action == QLatin1String("confirm")) return {"COMPLETED"};
    return {};
}

const QString &kOffline = mtkit::OfflineText;
// Decode widths exceed the side at which the grids show the pictures: 480 for tiles of 96, and 312
// for tiles of 104, three times the side.
constexpr int FaultPhotoDecodeWidth = 480;
constexpr int PostPhotoDecodeWidth = 312;

// Serves both as the base of the order's requests and as the record that the checks read. Order 7
// gives /api/v1/maintenance-orders/7, and transition() appends a slash and the action to it.
QString orderPath(qint64 id)
{
    return QStringLiteral("/api/v1/maintenance-orders/%1").arg(id);
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(pagekit::hex(Theme::Divider)));
    return line;
}

// The style rule names the box by its object name. QLabel derives from QFrame, so a plain QFrame
// selector would also tint and round the labels inside. The name therefore has to be usable as a
// style sheet id.
QWidget *tintedBox(QWidget *child, const QString &background, const QString &name)
{
    auto *box = new QFrame;
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }").arg(name, background));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(child);
    return box;
}

// A grid of square images, `columns` a row (0: wrapping at a fixed size).
QWidget *imageGrid(const QStringList &sources, bool local, ApiClient *api, int side, int spacing, int decodeWidth,
                   const QString &name)
{
    auto *grid = new QWidget;
    grid->setObjectName(name);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    int index = 0;
    for (const QString &source : sources) {
        auto *image = new NetworkImageView;
        image->setObjectName(name + QStringLiteral("Image"));
        image->setFixedSize(side, side);
        image->setPlaceInSeries(index, int(sources.size()));
        if (local) image->setLocalFile(source, decodeWidth);
        else image->setUrl(source, api, decodeWidth);
        // Three images a row: index 4 lands in row 1, column 1.
        layout->addWidget(image, index / 3, index % 3, Qt::AlignLeft);
        ++index;
    }
    // Column 3 never holds an image; its stretch takes the spare width, so short rows stay packed
    // to the left.
    layout->setColumnStretch(3, 1);
    return grid;
}

// In each part the flag is true for text that comes from the record, such as a name, and false for
// the page's own wording.
QWidget *summaryLine(const QList<std::pair<QString, bool>> &parts, KitIcons::Shape icon, const QString &name)
{
    return mtkit::iconRow(icon, 18, 8, pagekit::mixedLine(parts, 14, 400, Theme::Ink, name));
}

} // namespace

// Takes the summary the caller already has and draws it at once, before load() brings the full
// order. The menu button, refresh button, scroll area and composer must exist before rebuildNow(),
// which uses all four without a null check.
MaintenanceOrderDetailPage::MaintenanceOrderDetailPage(MaintenanceOrderSummary order, SessionController *session,
                                                       ApiClient *api, QWidget *parent)
    : QWidget(parent), m_order(std::move(order)), m_session(session), m_api(api)
{
    pagekit::pageBackground(this, QStringLiteral("maintenanceOrderDetailPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_menuButton = new QToolButton;
    m_menuButton->setObjectName(QStringLiteral("orderMenuButton"));
    TranslatedProperty::bind(m_menuButton, "toolTip", QStringLiteral("工单操作"));
    m_menuButton->setText(QStringLiteral("⋮"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_menuButton);
    QAction *edit = menu->addAction(QString());
    TranslatedProperty::bind(edit, "text", QStringLiteral("修改工单"));
    edit->setObjectName(QStringLiteral("editOrderAction"));
    QAction *withdraw = menu->addAction(QString());
    TranslatedProperty::bind(withdraw, "text", QStringLiteral("撤回并留档"));
    withdraw->setObjectName(QStringLiteral("withdrawOrderAction"));
    connect(edit, &QAction::triggered, this, [this] { startDetached(editOrder()); });
    connect(withdraw, &QAction::triggered, this, [this] { startDetached(withdrawOrder()); });
    m_menuButton->setMenu(menu);
    m_refresh = pagekit::refreshButton(QStringLiteral("orderRefreshButton"));
    TranslatedProperty::bind(m_refresh, "toolTip", QStringLiteral("刷新"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { reload(); });
    outer->addWidget(new OpsAppBar(QStringLiteral("维修工单详情"), m_order.orderNo, {m_menuButton, m_refresh}));

    m_area = pagekit::scrollArea(QStringLiteral("orderDetailScroll"));
    outer->addWidget(m_area, 1);
    m_composer = buildComposer();
    rebuildNow();
    // Gives the watch a way to ask whether a load is running and a way to start one, so the page
    // reads the order again once a followed queue row is gone or has changed status.
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { startDetached(load()); });
    startDetached(load());
    // Runs apart from load(): photos recovered from the picker concern the composer only and do
    // not depend on the order's answer.
    startDetached(recoverLostImages());
}

// A picker set on the page takes precedence over the platform's one. Callers get a reference and
// do not own it.
ImagePicker &MaintenanceOrderDetailPage::picker() const
{
    return m_picker ? *m_picker : ImagePicker::platform();
}

void MaintenanceOrderDetailPage::reload()
{
    startDetached(load());
}

// Reads the order and the sync queue together, so that posts and steps still waiting are shown
// beside what the server knows. Several loads may overlap; the ticket lets just the latest one
// write its result.
QCoro::Task<> MaintenanceOrderDetailPage::load()
{
    PageGuard self(this);
    LatestLoadGuard::Ticket ticket = m_loads.begin();
    QPointer<ApiClient> api = m_api;
    const qint64 id = m_order.id;
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        // A QCoro task starts running when it is created, so both reads are under way before the
        // first await and the page waits for the slower one rather than for their sum.
        auto orderTask = api->getJson(orderPath(id));
        auto queueTask = api->queueEntries();
        const Json orderJson = co_await std::move(orderTask);
        const QList<SyncQueueEntry> entries = co_await std::move(queueTask);
        // Checked before any member is written: the page may be gone, or a newer load may have
        // begun, whose result must not be overwritten by this older one.
        if (!self || !ticket) co_return;
        // Parsed into a local first. If the answer cannot be parsed, the exception leaves m_order
        // and the waiting posts as they were, and the page shows the error above the old content.
        MaintenanceOrderSummary fresh = MaintenanceOrderSummary::fromJson(orderJson);
        m_order = std::move(fresh);
        // Compared with the fresh updates, so this has to come after m_order was replaced.
        m_pending = maintenance::pendingUpdatesFor(id, entries, m_order.updates);
        // Rebuilt from the queue on each load, which is how the block on further steps ends once
        // the row is gone. Queued likes and comments have an empty status list and leave it unset.
        m_queuedTransition.clear();
        for (const QString &queued : queuedRecordActions(entries, QStringLiteral("/api/v1/maintenance-orders")).value(id))
            if (!transitionReaches(queued).empty()) m_queuedTransition = queued;
        m_queuedRows.clear();
        m_queuedRows.follow(entries, QStringLiteral("/api/v1/maintenance-orders"), id);
    } catch (...) {
        if (self && ticket) m_error = failureText(std::current_exception());
    }
    // An outdated load leaves m_loading alone, because the newer one is still running and will
    // clear it itself.
    if (!self || !ticket) co_return;
    m_loading = false;
    rebuild();
}

// Puts photos from an interrupted pick back into the composer, at most MaxPhotos of them. An empty
// result changes nothing; a non-empty one replaces the current selection.
QCoro::Task<> MaintenanceOrderDetailPage::recoverLostImages()
{
    PageGuard self(this);
    const QStringList lost = co_await mtkit::lostPhotos(picker(), MaxPhotos);
    if (!self || lost.isEmpty()) co_return;
    m_photos = lost;
    refreshComposer();
}

// Sends one status step and takes the order from the answer, so no reload follows. The strings are
// taken by value on purpose: the rebuild below removes the button whose click handler holds the
// originals while the request is still running, and references would dangle.
QCoro::Task<> MaintenanceOrderDetailPage::transition(QString action, QString successText)
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    // One waiting step at a time: a second one would be sent on the basis of a status that the
    // first has yet to change.
    if (!m_queuedTransition.isEmpty()) co_return;
    // Disables the action button from the next rebuild until the request ends, whichever way it
    // ends.
    m_busy = true;
    rebuild();
    try {
        const QString path = orderPath(m_order.id) + QLatin1Char('/') + action;
        Json reached = Json::array();
        for (const char *status : transitionReaches(action)) reached.push_back(status);
        // The worker's steps count as this user's when the order names them as its worker; the
        // order does not show who confirmed it.
        const RecordCheck check =
            action == QLatin1String("confirm")
                ? RecordCheck::unshown(orderPath(m_order.id))
                : RecordCheck::state(orderPath(m_order.id), QStringLiteral("/status"), reached)
                      .where(QStringLiteral("/assigneeId"), Json(m_session ? m_session->userId() : 0));
        // The request has no body of its own, so the check is attached to an empty Json; the order
        // number is added for the queue entry.
        const Json sent = namedForQueue(check.attachTo(Json()), m_order.orderNo);
        const Json answer = co_await api->postJson(path, sent);
        if (!self) co_return;
        m_order = MaintenanceOrderSummary::fromJson(answer);
        SnackBar::showMessage(this, successText);
    } catch (const OfflineQueuedException &queued) {
        if (!self) co_return;
        // The order itself keeps its old status, since the server has not seen the step. Recording
        // the action makes actionButton() show the waiting notice in place of the button, and
        // following the row triggers a reload when it is dealt with.
        m_queuedTransition = action;
        m_queuedRows.add(queued.rowId());
        SnackBar::showMessage(this, kOffline);
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    m_busy = false;
    rebuild();
}

// Adds pictures up to the limit. With MaxPhotos - 2 already chosen, room is 2 and the picker is
// asked for two; with no room left it is not opened at all.
QCoro::Task<> MaintenanceOrderDetailPage::pickGallery()
{
    PageGuard self(this);
    const int room = MaxPhotos - int(m_photos.size());
    if (room <= 0) co_return;
    try {
        ImagePicker &source = picker();
        const QStringList picked = co_await source.pickMultiImage(this, room);
        if (!self || picked.isEmpty()) co_return;
        m_photos.append(picked);
        // The room was worked out before the picker opened, and m_photos can change while it is
        // open, for instance through recoverLostImages(). The cut keeps the limit in either case,
        // dropping the newest ones.
        m_photos = m_photos.mid(0, MaxPhotos);
        refreshComposer();
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Sends the composer's text and photos as one post. Text is required: photos alone, or nothing but
// white space, bring up a message and send nothing.
QCoro::Task<> MaintenanceOrderDetailPage::postUpdate()
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    const QString content = m_postText->toPlainText().trimmed();
    if (content.isEmpty()) {
        SnackBar::showMessage(this, QStringLiteral("请填写维修动态内容"));
        co_return;
    }
    if (!api) co_return;
    // Stays set through the reload below as well, so the post button cannot send a second post
    // until the list has been refreshed.
    m_posting = true;
    refreshComposer();
    try {
        const QueuedWriteOutcome outcome = co_await api->postMaintenanceUpdate(content, m_photos, m_order.id, m_order.orderNo);
        if (!self) co_return;
        // Cleared only once the call has returned an outcome. If it throws, text and photos stay
        // in the composer and the user can try again.
        m_postText->clear();
        m_photos.clear();
        // The message follows what became of this post's own row.
        if (outcome.isSent()) SnackBar::showMessage(this, QStringLiteral("维修动态发布成功"));
        else if (outcome.isFailed())
            SnackBar::showMessage(this, TemplateText::fill(QStringLiteral("同步失败 · %1"), TemplateText::ui(outcome.lastError.value_or(QString()))));
        else SnackBar::showMessage(this, QStringLiteral("动态和照片已保存在手机，联网后自动补传"));
        // Needed for all three outcomes: a sent post appears among the order's updates, while one
        // still in the queue is picked up as a pending card. load() catches its own failures and
        // shows them in the banner, so they do not reach the handler below.
        co_await load();
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    m_posting = false;
    refreshComposer();
}

// Shared by likes and comments, whose answers carry the whole order; replacing m_order updates
// counts and comments in one go. When the request is queued or fails, the order on screen stays
// unchanged and only a message appears. Path and body are taken by value because the coroutine
// outlives the caller's click handler.
QCoro::Task<> MaintenanceOrderDetailPage::postForOrder(QString path, Json body)
{
    PageGuard self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    try {
        const Json answer = co_await api->postJson(path, body);
        if (!self) co_return;
        m_order = MaintenanceOrderSummary::fromJson(answer);
        rebuild();
    } catch (const OfflineQueuedException &) {
        if (self) SnackBar::showMessage(this, kOffline);
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Sends the opposite of the like state currently shown. Example: the post is liked, so liked is
// true and the check looks for likedByCurrentUser being false on that entry of the updates list.
// An id that is no longer in the order counts as not liked. Nothing of the page is touched after
// the await, so no guard is needed here.
QCoro::Task<> MaintenanceOrderDetailPage::toggleLike(qint64 updateId)
{
    const QString path = QStringLiteral("/api/v1/maintenance-orders/updates/%1/like").arg(updateId);
    bool liked = false;
    for (const MaintenanceUpdateSummary &update : m_order.updates)
        if (update.id == updateId) liked = update.likedByCurrentUser;
    // The backend switches the like: a replay goes out only while the post is not yet as chosen.
    Json sent = namedForQueue(RecordCheck::toggle(orderPath(m_order.id), QStringLiteral("/likedByCurrentUser"), !liked)
                                  .inList(QStringLiteral("/updates"), updateId)
                                  .attachTo(Json()),
                              m_order.orderNo);
    co_await postForOrder(path, std::move(sent));
}

// Asks for the text in a dialog and sends it through postForOrder(). Cancelling, closing, or
// sending only white space ends quietly without a request.
QCoro::Task<> MaintenanceOrderDetailPage::comment(qint64 updateId)
{
    PageGuard self(this);
    auto *dialog = new PromptDialog(QStringLiteral("评论维修动态"), this);
    dialog->setObjectName(QStringLiteral("commentDialog"));
    auto *field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("commentField"));
    TranslatedProperty::bind(field, "placeholderText", QStringLiteral("输入评论内容"));
    field->setMinimumHeight(2 * field->fontMetrics().lineSpacing() + 16);
    field->setMaximumHeight(5 * field->fontMetrics().lineSpacing() + 16);
    limitPlainText(field, 1000);
    dialog->contentLayout()->addWidget(field);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("commentCancel"), 0);
    dialog->addButton(QStringLiteral("发布"), ButtonVariant::Filled, QStringLiteral("commentSend"), 1);
    field->setFocus();
    // The dialog owns the field and may be gone when the await returns; the pointer then reads
    // null and the content counts as empty.
    QPointer<QPlainTextEdit> guardField = field;
    const int code = co_await PromptDialog::present(this, dialog);
    if (!self) co_return;
    const QString content = code == 1 && guardField ? guardField->toPlainText().trimmed() : QString();
    if (content.isEmpty()) co_return;
    Json body = Json::object();
    body["content"] = toStd(content);
    const QString path = QStringLiteral("/api/v1/maintenance-orders/updates/%1/comments").arg(updateId);
    Json named = namedForQueue(body, m_order.orderNo);
    co_await postForOrder(path, std::move(named));
}

// Asks for a reason, then withdraws the order and reads it again, because the answer of the
// request is not used and the cancelled status and its banner come from the fresh order.
QCoro::Task<> MaintenanceOrderDetailPage::withdrawOrder()
{
    PageGuard self(this, {m_api});
    QPointer<ApiClient> api = m_api;
    const QString subject = TemplateText::fill(QStringLiteral("维修工单 %1"), m_order.orderNo);
    if (!m_queuedTransition.isEmpty()) co_return;
    const std::optional<QString> reason = co_await showWithdrawOrderDialog(this, subject);
    // The queue state is tested a second time because the dialog can stay open for long, and a
    // step may have been queued meanwhile. No reason means the dialog was left without confirming.
    if (!self || !reason || !api || !m_queuedTransition.isEmpty()) co_return;
    m_busy = true;
    rebuild();
    try {
        Json body = Json::object();
        body["reason"] = toStd(*reason);
        const QString path = orderPath(m_order.id) + QStringLiteral("/withdraw");
        const qint64 userId = api->session() ? api->session()->userId() : 0;
        // The check is built from the very reason and user id that this request carries, so it has
        // to come after the reason was put into the body. Attaching it returns the body to send,
        // to which the order number is then added.
        body = withdrawalCheck(orderPath(m_order.id), body["reason"], userId).attachTo(body);
        const Json named = namedForQueue(body, m_order.orderNo);
        co_await api->postJson(path, named);
        if (!self) co_return;
        SnackBar::showMessage(this, api->isOffline() ? QStringLiteral("撤回已保存，联网后自动留档")
                                                     : QStringLiteral("工单已撤回并留档"));
        co_await load();
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    m_busy = false;
    rebuild();
}

// Opens the order form filled with the current order. The page reloads only if the form closes
// with true; leaving it without a result gives an invalid QVariant, which reads as false.
QCoro::Task<> MaintenanceOrderDetailPage::editOrder()
{
    PageGuard self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_queuedTransition.isEmpty()) co_return;
    auto *form = new NewOrderPage(m_api, std::nullopt, std::nullopt, m_order);
    const QVariant saved = co_await navigator->push(form);
    if (self && saved.toBool()) co_await load();
}

// Runs in three stages: fetch the materials linked to the equipment, let the user tick some in a
// bottom sheet, then open the warehouse issue form with them. An order without equipment ends at
// once. Any stage can end the flow early, and an exception from any of them ends in one message.
QCoro::Task<> MaintenanceOrderDetailPage::openMaintenanceMaterials()
{
    PageGuard self(this, {m_api});
    QPointer<ApiClient> api = m_api;
    if (!api || !m_order.equipmentId) co_return;
    try {
        const QString path = QStringLiteral("/api/v1/procurement/equipment/%1/materials").arg(*m_order.equipmentId);
        const Json answer = co_await api->getJson(path);
        if (!self) co_return;
        QList<MaterialSummary> materials;
        // An answer that is not an array is treated as an empty list and leads to the message that
        // no material is linked. One row without a proper id, code or name rejects the whole list
        // through the exception.
        for (const Json &o : answer.is_array() ? answer : Json::array()) {
            if (!o.is_object() || !o.contains("materialId") || !o["materialId"].is_number_integer() ||
                !o.contains("materialCode") || !o["materialCode"].is_string() || !o.contains("materialName") ||
                !o["materialName"].is_string())
                throw JsonParseError(JsonParseError::Kind::Type, QStringLiteral("materialId"), QStringLiteral("物料数据格式不正确"));
            // From here the three required keys are known to exist with the right type, which
            // matters because operator[] on a const Json needs an existing key. The optional ones
            // are tested one by one.
            MaterialSummary m;
            m.id = o["materialId"].get<qint64>();
            m.code = toQString(o["materialCode"].get<std::string>());
            m.name = toQString(o["materialName"].get<std::string>());
            // Left unset when missing or not a string; the check box then shows the material code
            // in its place.
            if (o.contains("specification") && o["specification"].is_string())
                m.specification = toQString(o["specification"].get<std::string>());
            m.category = o.contains("category") && !o["category"].is_null() ? jsonTextForm(o["category"])
                                                                              : QStringLiteral("设备备件");
            m.unit = o.contains("unit") && !o["unit"].is_null() ? jsonTextForm(o["unit"]) : QStringLiteral("件");
            materials.append(m);
        }
        if (materials.isEmpty()) {
            SnackBar::showMessage(this, QStringLiteral("该设备暂无关联物料，请先在设备详情添加关联备件"));
            co_return;
        }

        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("materialsSheet"));
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(16, 8, 16, 16);
        layout->addWidget(pagekit::mixedLine({{m_order.orderNo, true}, {QStringLiteral(" · 选择维修物料"), false}}, 17,
                                            700, Theme::Ink, QStringLiteral("materialsSheetTitle")));
        layout->addWidget(pagekit::text(QStringLiteral("可多选，下一步逐项填写领用数量"), 13, 400, Theme::Muted));
        layout->addWidget(divider());
        auto *list = pagekit::vbox(4);
        // Kept in the same order as materials, because the sheet returns positions and not ids.
        QList<QCheckBox *> boxes;
        for (const MaterialSummary &m : materials) {
            auto *box = new WrappingCheckBox(m.name + QStringLiteral("\n") + m.specification.value_or(m.code) +
                                             QStringLiteral(" · ") + m.unit);
            box->setObjectName(QStringLiteral("materialCheck"));
            list->layout()->addWidget(box);
            boxes.append(box);
        }
        qobject_cast<QVBoxLayout *>(list->layout())->addStretch(1);
        // Only the list scrolls. It takes the spare height of the sheet, so the title above and
        // the next button below stay in view however many materials there are.
        auto *scroll = pagekit::scrollArea(QStringLiteral("materialsScroll"));
        scroll->setWidget(list);
        layout->addWidget(scroll, 1);
        auto *next = pagekit::button(QString(), ButtonVariant::Filled, QStringLiteral("materialsNextButton"));
        const auto count = [boxes] {
            int n = 0;
            for (QCheckBox *b : boxes) n += b->isChecked() ? 1 : 0;
            return n;
        };
        const auto update = [next, count] {
            TranslatedProperty::bind(next, "text",
                                     TemplateText::fill(QStringLiteral("下一步（%1 项）→"), count()));
            next->setEnabled(count() > 0);
        };
        // The button is the context object, so these connections end with it and the update cannot
        // run on a deleted button.
        for (QCheckBox *b : boxes) connect(b, &QCheckBox::toggled, next, update);
        // Called once by hand, since no box has been toggled yet: the button starts with a count
        // of 0 and disabled.
        update();
        // Closes the sheet with the ticked positions. Boxes 0 and 2 ticked give the list 0, 2,
        // which is turned back into materials 0 and 2 after the await.
        connect(next, &QPushButton::clicked, content, [content, boxes] {
            QVariantList chosen;
            for (int i = 0; i < boxes.size(); ++i)
                if (boxes[i]->isChecked()) chosen.append(i);
            if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(chosen);
        });
        layout->addWidget(next);
        BottomSheet::Options options;
        options.maxHeightFactor = 0.78;
        // A sheet dismissed without the button gives a result whose list is empty, so chosen stays
        // empty and no form opens.
        const QVariant result = co_await BottomSheet::open(this, content, options);
        if (!self) co_return;
        QList<MaterialSummary> chosen;
        for (const QVariant &i : result.toList()) chosen.append(materials.value(i.toInt()));
        if (chosen.isEmpty()) co_return;
        Navigator *navigator = Navigator::of(this);
        if (!navigator) co_return;
        auto *form = new WarehouseOrderFormPage(m_api, QStringLiteral("MAINTENANCE_ISSUE"), std::nullopt, chosen, {},
                                                std::nullopt, m_order.equipmentId, m_order.id, m_order.orderNo);
        co_await navigator->push(form);
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Called once, from the constructor. The card is returned without a parent; rebuildNow() either
// places it in the content or parks it under the page. Its widgets are kept in members so that
// refreshComposer() can update them in place.
QWidget *MaintenanceOrderDetailPage::buildComposer()
{
    auto *content = pagekit::vbox(10);
    content->layout()->addWidget(pagekit::text(QStringLiteral("发布维修进展"), 15, 700));
    m_postText = new QPlainTextEdit;
    m_postText->setObjectName(QStringLiteral("postTextField"));
    TranslatedProperty::bind(m_postText, "placeholderText", QStringLiteral("记录检查结果、维修过程或完工说明"));
    const int line = m_postText->fontMetrics().lineSpacing();
    m_postText->setMinimumHeight(3 * line + 16);
    m_postText->setMaximumHeight(6 * line + 16);
    content->layout()->addWidget(m_postText);
    m_photoStrip = new QWidget;
    m_photoStrip->setObjectName(QStringLiteral("postPhotoStrip"));
    auto *strip = new QHBoxLayout(m_photoStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(8);
    content->layout()->addWidget(m_photoStrip);
    auto *row = new QHBoxLayout;
    m_photoButton = new QToolButton;
    m_photoButton->setObjectName(QStringLiteral("postPhotoMenuButton"));
    m_photoButton->setPopupMode(QToolButton::InstantPopup);
    m_photoButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_photoButton->setIcon(KitIcons::icon(KitIcons::Shape::Image, 18, QColor(Theme::BrandBlue)));
    auto *menu = new QMenu(m_photoButton);
    QAction *pick = menu->addAction(QString());
    TranslatedProperty::bind(pick, "text", QStringLiteral("选择图片文件"));
    pick->setObjectName(QStringLiteral("pickPhotosAction"));
    connect(pick, &QAction::triggered, this, [this] { startDetached(pickGallery()); });
    m_photoButton->setMenu(menu);
    row->addWidget(m_photoButton);
    row->addStretch(1);
    m_postButton = pagekit::button(QStringLiteral("发布动态"), ButtonVariant::Filled, QStringLiteral("postUpdateButton"));
    connect(m_postButton, &QPushButton::clicked, this, [this] { startDetached(postUpdate()); });
    row->addWidget(m_postButton);
    qobject_cast<QVBoxLayout *>(content->layout())->addLayout(row);
    auto *card = new OpsCard(content);
    card->setObjectName(QStringLiteral("postComposer"));
    // Comes last because it uses the photo strip and both buttons. It also sets the photo button's
    // text, which has not been set until now.
    refreshComposer();
    return card;
}

// Brings the photo strip and the two buttons in line with m_photos and m_posting. It does not
// touch the text field, so it can run while the user is typing and needs no rebuild of the page.
// Code that changes either member has to call it.
void MaintenanceOrderDetailPage::refreshComposer()
{
    if (!m_photoStrip) return;
    QLayout *strip = m_photoStrip->layout();
    mtkit::clearLayout(strip);
    for (int i = 0; i < m_photos.size(); ++i) {
        const QString path = m_photos[i];
        strip->addWidget(mtkit::photoThumb(path, i, int(m_photos.size()), QStringLiteral("postPickedPhoto"), QStringLiteral("removePickedPhoto"), this,
                                           [this, path] {
                                               // Removes by path and not by position, so the
                                               // handler does not depend on an index that shifts
                                               // when other photos are removed.
                                               m_photos.removeOne(path);
                                               refreshComposer();
                                           }));
    }
    qobject_cast<QHBoxLayout *>(strip)->addStretch(1);
    m_photoStrip->setVisible(!m_photos.isEmpty());
    TranslatedProperty::bind(m_photoButton, "text",
                             TemplateText::fill(QStringLiteral("照片 %1/9"), m_photos.size()));
    m_photoButton->setEnabled(m_photos.size() < MaxPhotos);
    TranslatedProperty::bind(m_postButton, "text", m_posting ? QStringLiteral("保存中") : QStringLiteral("发布动态"));
    m_postButton->setEnabled(!m_posting);
    Q_EMIT stateChanged();
}

QWidget *MaintenanceOrderDetailPage::summaryCard()
{
    auto *content = pagekit::vbox(10);
    auto *pills = new QHBoxLayout;
    auto *priority = new StatusPill(maintenance::priorityLabel(m_order.priority),
                                    maintenance::priorityColour(m_order.priority));
    priority->setObjectName(QStringLiteral("orderPriorityPill"));
    pills->addWidget(priority);
    auto *status = new StatusPill(orderStatusLabel(m_order.status), QColor(0x19, 0x76, 0xD2));
    status->setObjectName(QStringLiteral("orderStatusPill"));
    pills->addWidget(status);
    pills->addStretch(1);
    pills->addWidget(pagekit::raw(m_order.orderNo, 12, 400, Theme::Muted, QStringLiteral("orderNoLabel")));
    qobject_cast<QVBoxLayout *>(content->layout())->addLayout(pills);
    RawText *title = pagekit::raw(m_order.title, 20, 800, Theme::Ink, QStringLiteral("orderTitle"));
    title->setWordWrap(true);
    content->layout()->addWidget(title);
    RawText *description = pagekit::raw(m_order.description, 14, 400, Theme::Ink, QStringLiteral("orderDescription"));
    description->setWordWrap(true);
    content->layout()->addWidget(tintedBox(description, QStringLiteral("#F2F7FB"), QStringLiteral("orderDescriptionBox")));
    if (!m_order.issueImageUrls.isEmpty()) {
        content->layout()->addWidget(pagekit::text(QStringLiteral("故障现场照片"), 14, 700));
        content->layout()->addWidget(imageGrid(m_order.issueImageUrls, false, m_api, 96, 7, FaultPhotoDecodeWidth,
                                               QStringLiteral("faultPhotoGrid")));
    }
    content->layout()->addWidget(divider());
    if (m_order.equipmentName)
        content->layout()->addWidget(summaryLine(
            {{*m_order.equipmentName + QStringLiteral(" · ") + m_order.equipmentCode.value_or(QString()), true}},
            KitIcons::Shape::Storage, QStringLiteral("orderEquipmentLine")));
    else
        content->layout()->addWidget(summaryLine({{QStringLiteral("非固定设备任务"), false}}, KitIcons::Shape::Storage,
                                                 QStringLiteral("orderEquipmentLine")));
    content->layout()->addWidget(summaryLine({{QStringLiteral("发布人："), false},
                                              {m_order.publisherName.value_or(QStringLiteral("-")), true}},
                                             KitIcons::Shape::Policy, QStringLiteral("orderPublisherLine")));
    if (m_order.assigneeName)
        content->layout()->addWidget(summaryLine({{QStringLiteral("维修人："), false}, {*m_order.assigneeName, true}},
                                                 KitIcons::Shape::Shield, QStringLiteral("orderAssigneeLine")));
    else
        content->layout()->addWidget(summaryLine({{QStringLiteral("维修人："), false}, {QStringLiteral("待维修工接单"), false}},
                                                 KitIcons::Shape::Shield, QStringLiteral("orderAssigneeLine")));
    auto *card = new OpsCard(content);
    card->setObjectName(QStringLiteral("orderSummaryCard"));
    return card;
}

// Returns null when there is nothing to offer, and the caller then adds no widget. A waiting step
// comes before the normal button: the order still shows its old status, so the same step would
// otherwise be offered again.
QWidget *MaintenanceOrderDetailPage::actionButton()
{
    if (!m_session) return nullptr;
    if (!m_queuedTransition.isEmpty())
        return QueuedActionNotice::create(m_api, QStringLiteral("操作已保存，等待同步"), m_queuedRows.failure(m_order.id),
                                          QStringLiteral("orderQueuedAction"), 14);
    const std::optional<maintenance::OrderAction> action = maintenance::orderAction(m_order, *m_session);
    if (!action) return nullptr;
    // m_busy is also set during a withdrawal, so the button is blocked then too.
    auto *button = pagekit::button(m_busy ? QStringLiteral("处理中") : action->label, ButtonVariant::Filled,
                                  QStringLiteral("orderActionButton"));
    button->setEnabled(!m_busy);
    button->setIcon(KitIcons::icon(m_busy ? KitIcons::Shape::Sync : KitIcons::Shape::CheckCircle, 18, Qt::white));
    // Copied out of the local optional, which is gone by the time the button is clicked.
    const QString name = action->action;
    const QString success = action->successText;
    connect(button, &QPushButton::clicked, this, [this, name, success] { startDetached(transition(name, success)); });
    return button;
}

// One published post with its photos, like and comment buttons and comments. The author may be
// missing and is then replaced by a general word.
QWidget *MaintenanceOrderDetailPage::updateCard(const MaintenanceUpdateSummary &update)
{
    auto *content = pagekit::vbox(8);
    auto *head = new QHBoxLayout;
    auto *avatar = new QLabel;
    avatar->setPixmap(KitIcons::pixmap(KitIcons::Shape::Shield, 22, QColor(Theme::BrandBlue)));
    head->addWidget(avatar);
    if (update.authorName) head->addWidget(pagekit::raw(*update.authorName, 14, 700, Theme::Ink, QStringLiteral("postAuthor")));
    else head->addWidget(pagekit::text(QStringLiteral("维修人员"), 14, 700, Theme::Ink, QStringLiteral("postAuthor")));
    head->addStretch(1);
    head->addWidget(pagekit::raw(maintenance::postTime(update.createdAt), 12, 400, Theme::Muted, QStringLiteral("postTime")));
    qobject_cast<QVBoxLayout *>(content->layout())->addLayout(head);
    RawText *text = pagekit::raw(update.content, 14, 400, Theme::Ink, QStringLiteral("postContent"));
    text->setWordWrap(true);
    content->layout()->addWidget(text);
    if (!update.imageUrls.isEmpty())
        content->layout()->addWidget(
            imageGrid(update.imageUrls, false, m_api, 104, 6, PostPhotoDecodeWidth, QStringLiteral("postPhotoGrid")));
    content->layout()->addWidget(divider());
    auto *actions = new QHBoxLayout;
    auto *like = pagekit::button(QString(), ButtonVariant::Text, QStringLiteral("postLikeButton"));
    TranslatedProperty::bind(like, "text", TemplateText::fill(QStringLiteral("赞 %1"), update.likeCount));
    like->setIcon(KitIcons::icon(update.likedByCurrentUser ? KitIcons::Shape::CheckCircle : KitIcons::Shape::RateReview,
                                 18, QColor(Theme::BrandBlue)));
    like->setProperty("liked", update.likedByCurrentUser);
    // The handlers keep the id and not the update, because the reference points into
    // m_order.updates, which the next load replaces.
    const qint64 id = update.id;
    connect(like, &QPushButton::clicked, this, [this, id] { startDetached(toggleLike(id)); });
    actions->addWidget(like);
    auto *comment = pagekit::button(QString(), ButtonVariant::Text, QStringLiteral("postCommentButton"));
    TranslatedProperty::bind(comment, "text",
                             TemplateText::fill(QStringLiteral("评论 %1"), update.comments.size()));
    comment->setIcon(KitIcons::icon(KitIcons::Shape::Comment, 18, QColor(Theme::BrandBlue)));
    // The explicit this-> is required: the local button named comment hides the method of the same
    // name.
    connect(comment, &QPushButton::clicked, this, [this, id] { startDetached(this->comment(id)); });
    actions->addWidget(comment);
    actions->addStretch(1);
    qobject_cast<QVBoxLayout *>(content->layout())->addLayout(actions);
    if (!update.comments.isEmpty()) {
        auto *list = pagekit::vbox(4);
        for (const MaintenanceCommentSummary &c : update.comments) {
            // Without an author the general word is a part of its own, marked as page wording,
            // while the colon and the comment's text form the part taken from the record.
            QWidget *line = c.authorName ? pagekit::mixedLine({{*c.authorName + QStringLiteral("："), true}, {c.content, true}},
                                                             13, 400, Theme::Ink, QStringLiteral("postComment"))
                                         : pagekit::mixedLine({{QStringLiteral("员工"), false},
                                                              {QStringLiteral("：") + c.content, true}},
                                                             13, 400, Theme::Ink, QStringLiteral("postComment"));
            list->layout()->addWidget(line);
        }
        content->layout()->addWidget(tintedBox(list, QStringLiteral("#F2F7FB"), QStringLiteral("postComments")));
    }
    auto *card = new OpsCard(content);
    card->setObjectName(QStringLiteral("postCard"));
    return card;
}

// Shows a post that is still in the sync queue. A failed one turns red and shows the stored error;
// any other shows its state text. It has no like or comment buttons, unlike the published posts.
QWidget *MaintenanceOrderDetailPage::pendingCard(const maintenance::PendingUpdate &pending)
{
    auto *content = pagekit::vbox(8);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::pixmap(KitIcons::Shape::CloudUpload, 20,
                                     pending.failed ? QColor(Theme::AlarmRed) : QColor(0xB2, 0x6A, 0x00)));
    head->addWidget(icon);
    if (pending.failed)
        head->addWidget(pagekit::mixedLine({{QStringLiteral("同步失败 · "), false}, {pending.lastError.value_or(QString()), true}},
                                          13, 600, Theme::AlarmRed, QStringLiteral("pendingState")),
                        1);
    else head->addWidget(pagekit::text(pending.stateText(), 13, 600, 0xFF8A5A00, QStringLiteral("pendingState")), 1);
    qobject_cast<QVBoxLayout *>(content->layout())->addLayout(head);
    RawText *text = pagekit::raw(pending.content, 14, 400, Theme::Ink, QStringLiteral("pendingContent"));
    text->setWordWrap(true);
    content->layout()->addWidget(text);
    QStringList existing;
    // The photos are still local files and may have been removed since. Missing ones are left out
    // before the grid is built, so of three files with one gone the grid counts two; with none
    // left there is no grid.
    for (const QString &f : pending.localFiles)
        if (QFileInfo::exists(f)) existing.append(f);
    if (!existing.isEmpty())
        content->layout()->addWidget(imageGrid(existing, true, m_api, 92, 6, 92, QStringLiteral("pendingPhotoGrid")));
    auto *card = new OpsCard(content);
    card->setObjectName(QStringLiteral("pendingPostCard"));
    card->setBackgroundColour(QColor(0xFF, 0xF8, 0xE1));
    card->setBorderColour(QColor(0xF5, 0xD7, 0x8E));
    return card;
}

// Use this rather than rebuildNow() from handlers and coroutines. A coroutine started by a click
// runs inside that click until its first suspension, and an immediate rebuild would delete the
// button while its signal is still being delivered.
void MaintenanceOrderDetailPage::rebuild()
{
    mtkit::queueOnce(this, m_rebuildPending, [this] { rebuildNow(); });
}

// Throws the old content away and builds it again from the members, in the order in which it is
// shown: error, withdrawal banner, summary, materials, next step, composer, posts. Only the
// composer is carried over.
void MaintenanceOrderDetailPage::rebuildNow()
{
    // A queued transition stands until its row is sent or discarded: no edit or withdrawal
    // behind it.
    const bool editable = m_session && maintenance::canEditOrder(m_order, *m_session) && m_queuedTransition.isEmpty();
    // Edit and withdraw share one condition, so the whole menu is hidden rather than its entries.
    m_menuButton->setVisible(editable);
    m_refresh->setEnabled(!m_loading);

    // Read before the content is replaced, so that the reader's position can be set again
    // afterwards. On the first build there is no content yet and it is 0.
    const int scroll = m_area->widget() ? m_area->verticalScrollBar()->value() : 0;
    // Must happen before setWidget() below: QScrollArea deletes its previous widget with all
    // children, and the composer with its typed text would go with it.
    m_composer->setParent(nullptr);
    auto *content = pagekit::vbox(12, QMargins(13, 12, 13, 40));
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());
    if (m_error) {
        RawText *error = pagekit::raw(*m_error, 14, 400, 0xFFB26A00, QStringLiteral("orderErrorText"));
        error->setWordWrap(true);
        layout->addWidget(tintedBox(error, QStringLiteral("#FFF3E0"), QStringLiteral("orderErrorBanner")));
    }
    // A withdrawn order stays readable, with who withdrew it and why on top; general wording
    // replaces a missing name or reason.
    if (m_order.status == QLatin1String("CANCELLED")) {
        QList<std::pair<QString, bool>> parts{{QStringLiteral("已撤销 · "), false}};
        parts.append(m_order.withdrawnByName ? std::pair<QString, bool>{*m_order.withdrawnByName, true}
                                             : std::pair<QString, bool>{QStringLiteral("操作人"), false});
        auto *box = pagekit::vbox(4);
        box->layout()->addWidget(pagekit::mixedLine(parts, 14, 700, 0xFF5F6B76, QStringLiteral("withdrawnBy")));
        box->layout()->addWidget(m_order.withdrawalReason
                                     ? static_cast<QWidget *>(pagekit::raw(*m_order.withdrawalReason, 13, 400, 0xFF5F6B76,
                                                                           QStringLiteral("withdrawnReason")))
                                     : pagekit::text(QStringLiteral("未填写原因"), 13, 400, 0xFF5F6B76,
                                                    QStringLiteral("withdrawnReason")));
        box->layout()->addWidget(pagekit::text(QStringLiteral("记录已保留，仅供查看。"), 13, 400, 0xFF5F6B76));
        layout->addWidget(tintedBox(box, QStringLiteral("#E9ECEF"), QStringLiteral("withdrawnBanner")));
    }
    layout->addWidget(summaryCard());
    if (m_session && maintenance::canRequestMaterials(m_order, *m_session)) {
        auto *materials = pagekit::button(QStringLiteral("维修购物车 / 申请领料"), ButtonVariant::Outlined,
                                         QStringLiteral("orderMaterialsButton"));
        materials->setIcon(KitIcons::icon(KitIcons::Shape::Storage, 18, QColor(Theme::BrandBlue)));
        connect(materials, &QPushButton::clicked, this, [this] { startDetached(openMaintenanceMaterials()); });
        layout->addWidget(materials);
    }
    if (QWidget *action = actionButton()) layout->addWidget(action);
    const bool composer = m_session && maintenance::canPostUpdate(m_order, *m_session);
    if (composer) layout->addWidget(m_composer);
    m_composer->setVisible(composer);
    // Waiting posts count as well: three published and one pending give 4 in the header. The same
    // number decides whether the empty text appears, so it does not show beside a pending card.
    const qsizetype count = m_order.updates.size() + m_pending.size();
    auto *header = new OpsSectionHeader(QStringLiteral("维修动态"),
                                        TemplateText::fill(QStringLiteral("%1 条 · 可点赞评论"), count));
    header->setObjectName(QStringLiteral("postsHeader"));
    layout->addWidget(header);
    // Pending posts stand above the published ones.
    for (const maintenance::PendingUpdate &p : m_pending) layout->addWidget(pendingCard(p));
    for (const MaintenanceUpdateSummary &u : m_order.updates) layout->addWidget(updateCard(u));
    if (count == 0) {
        auto *empty = pagekit::text(QStringLiteral("暂时没有维修动态"), 14, 400, Theme::Muted, QStringLiteral("noPostsText"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty);
    }
    layout->addStretch(1);
    // When the composer is not shown it goes back under the page, hidden. That gives it an owner
    // again, so it is deleted with the page, and keeps its text for a later rebuild in which
    // posting is allowed.
    if (!composer) m_composer->setParent(this), m_composer->hide();
    // Deletes the previous content, so no pointer to a widget of an earlier build may be kept
    // across this call.
    m_area->setWidget(content);
    m_area->verticalScrollBar()->setValue(scroll);
    Q_EMIT stateChanged();
}

} // namespace tavik
