/*
 * Shows equipment and material archives as one grouped card list with filters, and opens the
 * pages, sheets and dialogs that act on them. A load reads equipment, materials and options at
 * once and stores them in members; rebuild() turns those members into filter chips, rows, notices
 * and the visible view, so changing a filter or a pin needs no new read. Typing waits on a timer,
 * while refresh, retry and finished actions go through reload(). The page's coroutines hold a
 * PageGuard and test it after a wait before touching members, as the page may be gone by then.
 * When loads overlap, a ticket lets just the latest change what is shown.
 */
#include "features/equipment/equipment_list_page.h"

#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "widgets/card_action_keys.h"
#include "widgets/wrapping_text.h"
#include "widgets/archive_glyphs.h"
#include "features/equipment/archive_card_delegate.h"
#include "features/equipment/archive_list_model.h"
#include "features/equipment/category_dialog.h"
#include "widgets/equipment_ui_kit.h"
#include "widgets/tap_row.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/maintenance/task_hall_page.h"
#include "features/procurement/new_material_request_page.h"
#include "widgets/button_elide_filter.h"
#include "widgets/desktop_detail_scope.h"
#include "features/warehouse/material_archive_detail_page.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/list_row_width.h"
#include "widgets/scroll_keeper.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_page_header.h"
#include "widgets/ops_search_box.h"
#include "widgets/ops_section_header.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace tavik {

namespace {

// Drops the alpha byte and pads to six digits: 0xFF00A0FF gives #00a0ff, where an unpadded number
// would come out as #a0ff and mean another colour.
QString hex(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The colour sits in the label's own style sheet, so a later setStyleSheet() on the result would
// replace it. An empty name leaves the object name unset.
Text *textLabel(const QString &source, double size, int weight, QRgb colour, const QString &name = {})
{
    auto *label = new Text(source);
    if (!name.isEmpty()) label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(colour)));
    Theme::setTextSize(label, size, weight);
    return label;
}

// Returned without a parent; the layout it is added to takes it over. Callers that restyle it
// select by #name, so the name here and in their style sheet must agree.
QPushButton *button(const QString &source, ButtonVariant variant, const QString &name)
{
    auto *b = new QPushButton;
    b->setObjectName(name);
    TranslatedProperty::bind(b, "text", source);
    Theme::setButtonVariant(b, variant);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// One entry of a choice sheet: a title, an optional line below, the value it gives.
TapRow *sheetEntry(const QString &title, const QString &line, const QString &name, bool rawTitle = false,
                   QWidget *trailing = nullptr)
{
    auto *entry = new TapRow(name);
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(14, 9, 14, 9);
    auto *layout = new QVBoxLayout;
    layout->setSpacing(2);
    // Entered names wrap like the interface texts, never widening the sheet.
    QLabel *head = rawTitle ? static_cast<QLabel *>(new WrappingText(title)) : new Text(title);
    head->setWordWrap(true);
    head->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::Ink)));
    Theme::setTextSize(head, 15, 600);
    // Clicks on the title have to reach the TapRow underneath. The second line and the trailing
    // widget are made transparent for the same reason, or parts of the row would not react.
    head->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(head);
    if (!line.isEmpty()) {
        // rawTitle covers this line too: a category entry passes its code here, which is entered
        // data just like the name above it.
        QLabel *sub = rawTitle ? static_cast<QLabel *>(new WrappingText(line)) : new Text(line);
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::Muted)));
        Theme::setTextSize(sub, 12);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(sub);
    }
    row->addLayout(layout, 1);
    if (trailing) {
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return entry;
}

// The trailing widget is aligned to the top, so it stays beside the title when the line below
// wraps.
QWidget *sheetHeading(const QString &title, const QString &line, QWidget *trailing = nullptr)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(6, 0, 6, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(textLabel(title, 17, 700, Theme::Ink));
    auto *sub = textLabel(line, 12, 400, Theme::Muted);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
    return box;
}

// A read's answer or failure, so that reads started together are all awaited.
struct Settled {
    // Keeps its default value when the read failed; take() throws in that case instead of
    // returning it.
    Json value;
    std::exception_ptr error;
    // A stored failure is raised again here, in the caller, so it reaches the caller's try block
    // at the moment the answer is asked for and not when the read ended.
    Json take() const
    {
        if (error) std::rethrow_exception(error);
        return value;
    }
};

// The task is held by value and so lives in this coroutine's frame until it is done. A QCoro task
// runs as soon as it is called, so the request is under way before the result is awaited. Catching
// here keeps one failed read from ending load() while the others are still waiting.
QCoro::Task<Settled> settle(QCoro::Task<Json> read)
{
    Settled out;
    try {
        out.value = co_await std::move(read);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// A ready answer in the same form as a real read, so load() awaits the materials in one way
// whether or not they were requested.
QCoro::Task<Settled> settled(Json value)
{
    co_return Settled{std::move(value), nullptr};
}

} // namespace

// Session and client may be null: the page is still built, and its first load ends in the error
// view. Widgets are created once here; what depends on loaded data is filled in by rebuild().
EquipmentListPage::EquipmentListPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("equipmentListPage"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#equipmentListPage { background: %1; }").arg(hex(Theme::PageBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Pulling the list down on a touch screen is F5 or the refresh control on the desktop.
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("archiveRefresh"));
    refresh->setAutoRaise(true);
    refresh->setIcon(AppIcons::icon(AppIcons::Shape::Sync, 22, QColor(Theme::Ink)));
    refresh->setIconSize(QSize(22, 22));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    connect(refresh, &QToolButton::clicked, this, &EquipmentListPage::reload);
    addRefreshShortcut(this, [this] { reload(); });
    layout->addWidget(new OpsPageHeader(QStringLiteral("设备"), QStringLiteral("设备、备件、物料与耗材统一档案"), {refresh}));

    auto *top = new QWidget;
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(16, 10, 16, 4);
    topLayout->setSpacing(10);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    // Read once at construction, so the button does not follow a later change of rights. The
    // permission to view materials is read again by each load.
    if (m_session && m_session->hasPermission(QStringLiteral("material.master.request"))) {
        QPushButton *create = button(QStringLiteral("新建档案申请"), ButtonVariant::Filled, QStringLiteral("archiveCreate"));
        connect(create, &QPushButton::clicked, this, [this] { startDetached(openCreate()); });
        actions->addWidget(create);
    }
    QPushButton *hall = button(QStringLiteral("维修工单 / 任务大厅"), ButtonVariant::Outlined, QStringLiteral("archiveTaskHall"));
    hall->setStyleSheet(QStringLiteral("QPushButton#archiveTaskHall { color: #B26A00; border: 1px solid #F0B45A; "
                                       "background: #FFF8EC; }"));
    // In a narrow pane or a longer language the label ends with an ellipsis rather than being cut
    // at both ends.
    ButtonElideFilter::install(hall);
    connect(hall, &QPushButton::clicked, this, [this] {
        if (!m_session || !m_api) return;
        // The list is not reloaded when the task hall closes.
        startDetached(DesktopDetailScope::push(this, new TaskHallPage(m_session, m_api)));
    });
    actions->addWidget(hall);
    actions->addStretch(1);
    topLayout->addLayout(actions);

    m_search = new OpsSearchBox(QStringLiteral("搜索档案名称、编号、模糊名称"));
    m_search->setObjectName(QStringLiteral("archiveSearch"));
    connect(m_search, &OpsSearchBox::changed, this, &EquipmentListPage::onSearchChanged);
    topLayout->addWidget(m_search);

    // Owned by the page, so a search still waiting ends with it.
    m_debounce = new QTimer(this);
    m_debounce->setObjectName(QStringLiteral("archiveSearchTimer"));
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(SearchDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, &EquipmentListPage::reload);

    m_filters = new QWidget;
    m_filters->setObjectName(QStringLiteral("archiveFilters"));
    // rebuildFilters() casts this layout back to QVBoxLayout without a check, so the type has to
    // stay the same in both places.
    auto *filtersLayout = new QVBoxLayout(m_filters);
    filtersLayout->setContentsMargins(0, 0, 0, 0);
    filtersLayout->setSpacing(8);
    topLayout->addWidget(m_filters);

    // Keeps the heading's place between the filters and the notice, because rebuild() deletes the
    // heading and makes a new one each time.
    m_sectionSlot = new QWidget;
    auto *sectionLayout = new QVBoxLayout(m_sectionSlot);
    sectionLayout->setContentsMargins(0, 4, 0, 0);
    topLayout->addWidget(m_sectionSlot);
    // Gets finished text: rebuild() has already translated the lead-in and joined the failure
    // message to it.
    m_noticeLabel = new RawText;
    m_noticeLabel->setObjectName(QStringLiteral("archivePartialNotice"));
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setStyleSheet(QStringLiteral("color: #F57C00;"));
    Theme::setTextSize(m_noticeLabel, 12);
    m_noticeLabel->hide();
    topLayout->addWidget(m_noticeLabel);
    layout->addWidget(top);

    // Holds four views, loading, error, empty and list; rebuild() alone decides which one is
    // shown.
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("archiveBody"));

    m_loadingView = eqkit::loadingView(QStringLiteral("archiveLoading"));
    m_body->addWidget(m_loadingView);

    m_errorView = new QWidget;
    m_errorView->setObjectName(QStringLiteral("archiveError"));
    auto *errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->setSpacing(12);
    // With 1 part above and 2 below, the content sits higher than the middle: 300 spare pixels are
    // split into 100 and 200. The empty view uses the same shares.
    errorLayout->addStretch(1);
    errorLayout->addWidget(eqkit::cloudIcon());
    m_errorText = new RawText;
    m_errorText->setObjectName(QStringLiteral("archiveErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    Theme::setTextSize(m_errorText, 14);
    errorLayout->addWidget(m_errorText);
    QPushButton *retry = button(QStringLiteral("重新加载"), ButtonVariant::Filled, QStringLiteral("archiveRetry"));
    retry->setStyleSheet(QStringLiteral("QPushButton#archiveRetry { background: #E8F3FF; color: #2479F2; border: none; }"));
    connect(retry, &QPushButton::clicked, this, &EquipmentListPage::reload);
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(2);
    m_body->addWidget(m_errorView);

    m_emptyView = new QWidget;
    m_emptyView->setObjectName(QStringLiteral("archiveEmpty"));
    auto *emptyLayout = new QVBoxLayout(m_emptyView);
    emptyLayout->addStretch(1);
    auto *empty = textLabel(QStringLiteral("没有找到匹配档案"), 14, 400, Theme::Muted, QStringLiteral("archiveEmptyText"));
    empty->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(empty);
    emptyLayout->addStretch(2);
    m_body->addWidget(m_emptyView);

    m_model = new ArchiveListModel(this);
    m_delegate = new ArchiveCardDelegate(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("archiveList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Items are only one kind of row, and with uniform sizes the view would assume the same size
    // for all of them.
    m_list->setUniformItemSizes(false);
    fitRowsToWidth(m_list);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    // From the keyboard: the arrows choose a card, Right its pin; Enter or Space acts.
    auto *keys = new CardActionKeys(
        m_list,
        [](const QModelIndex &index, const QRect &rect) {
            QList<std::pair<QString, QRect>> out;
            // A row without a valid equipment id offers no pin, so Right has nothing to choose
            // there. The pinClicked handler below tests the same role before it acts.
            if (index.data(ArchiveListModel::EquipmentIdRole).isValid())
                out.append({QStringLiteral("pin"), ArchiveCardDelegate::pinRect(rect)});
            return out;
        },
        [](const QModelIndex &index) {
            return ArchiveListRow::Kind(index.data(ArchiveListModel::KindRole).toInt()) == ArchiveListRow::Kind::Item;
        });
    // A row number would not identify a card for long: pinning regroups the rows, and a new read
    // may add or drop some.
    keys->setIdRole(ArchiveListModel::RecordKeyRole);
    // The key is ignored because the pin is the only action offered. Its name depends on the
    // current card, so the pinned state is read when the name is asked for.
    keys->setActionNames([list = m_list](const QString &) {
        const bool pinned = list->currentIndex().data(ArchiveListModel::PinnedRole).toBool();
        return TranslationRuntime::translateActive(pinned ? QStringLiteral("取消置顶设备") : QStringLiteral("置顶设备"));
    });
    // An empty key means the card itself. Emitting the delegate's own signals sends the keyboard
    // through the same two handlers as the mouse, so both behave alike.
    connect(keys, &CardActionKeys::triggered, this, [this](const QModelIndex &index, const QString &key) {
        if (key.isEmpty()) Q_EMIT m_delegate->cardClicked(index.row());
        else Q_EMIT m_delegate->pinClicked(index.row());
    });
    connect(m_delegate, &ArchiveCardDelegate::cardClicked, this, [this](int row) { startDetached(openArchive(row)); });
    connect(m_delegate, &ArchiveCardDelegate::pinClicked, this, [this](int row) {
        const QVariant id = m_model->index(row).data(ArchiveListModel::EquipmentIdRole);
        if (id.isValid()) startDetached(togglePin(id.toLongLong()));
    });
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    rebuild();
    // load() runs up to its first wait before the constructor returns, so the search box, the
    // model and the body views must exist by now.
    startDetached(load());
}

// Stops the timer first: the load takes the text from the box as it is now, and a search still
// waiting would only read the same text a second time.
void EquipmentListPage::reload()
{
    m_debounce->stop();
    startDetached(load());
}

void EquipmentListPage::onSearchChanged()
{
    // Restarts the wait: one search after the last keystroke.
    m_debounce->start();
}

// Shows the loading view, waits for the replies, then stores them and rebuilds. The old lists stay
// in the members while it waits and after a load that fails as a whole; the loading or error view
// merely covers them, and the next good load replaces them.
QCoro::Task<> EquipmentListPage::load()
{
    PageGuard<EquipmentListPage> guard(this);
    // Marks this load as the latest. If the answer for "pu" arrives after the one for "pump", the
    // ticket of the first no longer holds and its answer is dropped.
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    ++m_loadCount;
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // Thrown inside the try block, so a missing session or client ends in the error view by
        // the same path as a failed read.
        if (!m_api || !m_session) throw ApiException(401, QStringLiteral("请先登录"));
        // Equipment and materials are searched with the same keyword, taken before the first wait;
        // text typed later belongs to the next load.
        const QString keyword = archiveSearchKeyword(m_search->text());
        const bool withMaterials = m_session->hasPermission(QStringLiteral("material.master.view"));
        // The three reads run at once.
        QCoro::Task<Settled> equipmentRead =
            settle(m_api->getJson(QStringLiteral("/api/v1/equipment?keyword=") + keyword));
        // Without the permission no request is sent and the empty array counts as a success: no
        // materials notice appears, and a failed equipment read then gives a notice rather than
        // the error view.
        QCoro::Task<Settled> materialsRead =
            withMaterials ? settle(m_api->getJson(QStringLiteral("/api/v1/warehouse/materials?keyword=") + keyword))
                          : settled(Json::array());
        QCoro::Task<Settled> optionsRead = settle(m_api->getJson(QStringLiteral("/api/v1/equipment/archive-options")));
        // Waiting in turn costs no extra time, as all three are already running: reads of 80, 200
        // and 50 ms take about 200 ms together, not 330. Since settle() stores failures, none of
        // these waits throws because a read failed.
        const Settled equipmentReply = co_await std::move(equipmentRead);
        const Settled materialsReply = co_await std::move(materialsRead);
        const Settled optionsReply = co_await std::move(optionsRead);
        // No member may be touched before this test, because the page can have been destroyed
        // during any of the three waits.
        if (!guard) co_return;
        // Counted before the ticket is tested, so a replaced load counts as ended too. A load that
        // throws before sending its reads does not.
        ++m_endedLoads;
        if (!ticket) co_return;
        // Each half answers from what it has (offline, materials may have no cache while the
        // equipment package answers); only when both fail does the whole list fail.
        m_equipmentNotice.reset();
        m_materialsNotice.reset();
        // take() throws here because the error is set, which leads to the catch block; when both
        // halves failed, the equipment failure is the one shown.
        if (equipmentReply.error && materialsReply.error) equipmentReply.take();
        // Unlike the two lists, the options have no fallback: if their read failed, this throws
        // and the whole load fails, even when both lists arrived.
        const Json optionsJson = optionsReply.take();
        Json equipmentJson = Json::array();
        Json materialsJson = Json::array();
        if (equipmentReply.error) m_equipmentNotice = failureText(equipmentReply.error);
        else equipmentJson = equipmentReply.value;
        if (materialsReply.error) m_materialsNotice = failureText(materialsReply.error);
        else materialsJson = materialsReply.value;
        // A failed half still holds its empty array and passes. A successful reply of another
        // shape, such as an object, fails the whole load before the loops run over it.
        if (!equipmentJson.is_array() || !materialsJson.is_array())
            throw ApiException(500, QStringLiteral("档案列表格式错误"));
        // Parsed into locals first. If any record throws, the three members keep their old
        // contents, and new equipment is never shown beside old materials.
        QList<EquipmentSummary> equipment;
        for (const Json &e : equipmentJson)
            equipment.append(EquipmentSummary::fromJson(e));
        QList<MaterialSummary> materials;
        for (const Json &m : materialsJson)
            materials.append(MaterialSummary::fromJson(m));
        EquipmentArchiveOptions options = EquipmentArchiveOptions::fromJson(optionsJson);
        m_equipment = std::move(equipment);
        m_materials = std::move(materials);
        m_options = std::move(options);
    } catch (...) {
        // A replaced load also keeps its failure to itself, since the newer one decides what is
        // shown.
        if (!ticket) co_return;
        m_error = failureText(std::current_exception());
    }
    // Reached after success and failure alike. A replaced load leaves m_loading set, because the
    // newer load is still running and clears it when it ends.
    if (!ticket) co_return;
    m_loading = false;
    rebuild();
    // The request for focus is used up here even when it is not granted. Focus moves only if the
    // page still holds it, so a user who has gone to the search box meanwhile is not pulled away.
    // The visibility test must follow rebuild(), which decides whether the list is shown at all.
    if (std::exchange(m_focusListAfterLoad, false) && QApplication::focusWidget() == this && m_list->isVisible())
        m_list->setFocus(Qt::OtherFocusReason);
}

// Works on the loaded records and starts no read. The workshop goes back to all, as one chosen
// under the old filter might match nothing under the new one.
void EquipmentListPage::selectArchiveFilter(const QString &key)
{
    m_filterKey = key;
    m_workshop = kAllWorkshops;
    rebuild();
}

// Keeps the archive filter, so both conditions apply together in rebuild().
void EquipmentListPage::selectWorkshop(const QString &workshop)
{
    m_workshop = workshop;
    rebuild();
}

// Builds one titled line of chips. The row keeps no choice of its own: a click passes the value to
// onSelected, which changes the page's member and has the row built anew with the new mark. label
// gives the shown text, while the value itself stays in the filterValue property. If selected is
// not among the values, no chip is marked.
QWidget *EquipmentListPage::filterRow(const QString &title, const QStringList &values, const QString &selected,
                                      const std::function<QString(const QString &)> &label, const QString &name,
                                      const std::function<void(const QString &)> &onSelected, QWidget *trailing)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(textLabel(title, 12, 500, Theme::Muted));
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    auto *chips = new QWidget;
    auto *chipsLayout = new QHBoxLayout(chips);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(7);
    Chip *marked = nullptr;
    for (const QString &value : values) {
        // Fixed keys are interface words; workshop and category names are data.
        const QString text = label(value);
        // A key such as CATEGORY:Pumps matches none of these tests and counts as raw, as does a
        // workshop name, so an entered name that equals an interface text is left as entered.
        const bool raw = !value.startsWith(QLatin1String("TYPE:")) && !value.startsWith(QLatin1String("GROUP:")) &&
                         value != kAllWorkshops;
        auto *chip = new Chip(text, nullptr, raw);
        chip->setObjectName(name + QStringLiteral("Chip"));
        chip->setProperty("filterValue", value);
        chip->setCheckable(true);
        chip->setChecked(value == selected);
        if (value == selected) marked = chip;
        // Both are captured by copy, because the references passed in are no longer valid when the
        // click comes.
        connect(chip, &Chip::clicked, this, [onSelected, value] { onSelected(value); });
        chipsLayout->addWidget(chip);
    }
    // Takes up the spare width, so a few chips keep their own size at the left instead of
    // spreading out.
    chipsLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(chips);
    // Room for the scroll bar below the chips when the line is wider than the pane.
    scroll->setFixedHeight(chips->sizeHint().height() + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The row is built anew on every change: the marked chip (a category just saved lies at
    // the end) is brought into view.
    if (marked) scrollkeeper::reveal(scroll, marked, 24, 0);
    line->addWidget(scroll, 1);
    if (trailing) line->addWidget(trailing, 0, Qt::AlignVCenter);
    layout->addLayout(line);
    return row;
}

void EquipmentListPage::rebuildFilters()
{
    auto *layout = static_cast<QVBoxLayout *>(m_filters->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A chip may be the sender of the running signal: leave the tree now, go later.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which has to be deleted here; this does not delete
        // the widget, which goes later by deleteLater().
        delete item;
    }
    const QStringList keys = archiveFilterKeys(m_options);
    const QString marked = keys.contains(m_filterKey) ? m_filterKey : kAllArchivesKey;
    QToolButton *manage = nullptr;
    // Tested on each rebuild, unlike the create button, so a change of rights shows the next time
    // the filters are built.
    if (m_session && m_session->canManageEquipmentMasterData()) {
        manage = new QToolButton;
        manage->setObjectName(QStringLiteral("archiveManageCategories"));
        manage->setIcon(AppIcons::icon(AppIcons::Shape::Edit, 18, QColor(Theme::BrandBlue)));
        manage->setIconSize(QSize(18, 18));
        manage->setFixedSize(36, 36);
        manage->setStyleSheet(QStringLiteral("QToolButton { background: #E8F3FF; border: none; border-radius: 18px; }"));
        TranslatedProperty::bind(manage, "toolTip", QStringLiteral("添加或修改档案类别"));
        connect(manage, &QToolButton::clicked, this, [this] { startDetached(manageCategories()); });
    }
    layout->addWidget(filterRow(QStringLiteral("档案类别"), keys, marked, archiveFilterLabel,
                                QStringLiteral("archiveClassFilter"),
                                [this](const QString &key) { selectArchiveFilter(key); }, manage));
    // Taken from all loaded equipment and not from the filtered records, so the other workshops
    // can still be chosen after one is selected. Materials add none. With a single entry there is
    // nothing to choose between, and the row is left out.
    const QStringList workshops = archiveWorkshops(m_equipment);
    if (workshops.size() > 1) {
        layout->addWidget(filterRow(QStringLiteral("所属车间"), workshops, m_workshop,
                                    [](const QString &w) { return w; }, QStringLiteral("archiveWorkshopFilter"),
                                    [this](const QString &w) { selectWorkshop(w); }, nullptr));
    }
}

// Makes the whole view from the members in one pass and sends no request, so a handler changes a
// member and then calls this. load() calls it twice, first with m_loading set and again with the
// outcome.
void EquipmentListPage::rebuild()
{
    rebuildFilters();
    const QList<ArchiveListItem> visible = visibleArchives(allArchives(m_equipment, m_materials), m_workshop, m_filterKey);
    QSet<qint64> pinned;
    if (m_session) pinned = m_session->pinnedEquipmentIds();
    QList<ArchiveListRow> rows = groupArchives(visible, [&pinned](qint64 id) { return pinned.contains(id); });
    // Counts archives before grouping, so headings are left out: five cards under two headings
    // give 5, not 7.
    const int count = int(visible.size());
    // The lambda above refers to pinned, so the set may be moved away only now that the grouping
    // is done.
    m_model->setRows(visible, std::move(rows), std::move(pinned));

    // Deleting the old heading also removes it from the slot's layout, so the new one does not end
    // up below it.
    delete m_section;
    m_section = new OpsSectionHeader(QStringLiteral("档案目录"), count, QStringLiteral(" 项"));
    m_section->setObjectName(QStringLiteral("archiveSection"));
    m_sectionSlot->layout()->addWidget(m_section);

    QStringList notices;
    const QLocale locale = LocaleScope::localeAt(this);
    if (m_equipmentNotice)
        notices.append(TranslationRuntime::translate(QStringLiteral("设备档案未能加载："), locale) + *m_equipmentNotice);
    if (m_materialsNotice)
        notices.append(TranslationRuntime::translate(QStringLiteral("物料档案未能加载："), locale) + *m_materialsNotice);
    m_noticeLabel->setText(notices.join(QLatin1Char('\n')));
    // Notices of an earlier load remain stored while a new one runs, and a whole failure has its
    // own view, so the label is hidden in both cases.
    m_noticeLabel->setVisible(!m_loading && !m_error && !notices.isEmpty());

    // The order matters: during a reload or after a failure the old records still make count
    // greater than zero, and testing it first would hide both states behind the list.
    if (m_loading)
        m_body->setCurrentWidget(m_loadingView);
    else if (m_error) {
        m_errorText->setText(*m_error);
        m_body->setCurrentWidget(m_errorView);
    } else if (count > 0)
        m_body->setCurrentWidget(m_list);
    else
        m_body->setCurrentWidget(m_emptyView);
}

// The session keeps the pins. rebuild() asks it for them again and regroups the loaded rows, so
// the list is not read anew.
QCoro::Task<> EquipmentListPage::togglePin(qint64 equipmentId)
{
    PageGuard<EquipmentListPage> guard(this);
    if (!m_session) co_return;
    co_await m_session->togglePinnedEquipment(equipmentId);
    if (!guard) co_return;
    rebuild();
}

// Waits until the opened page closes and then reloads whatever it returned, since the record may
// have been changed there.
QCoro::Task<> EquipmentListPage::openArchive(int row)
{
    PageGuard<EquipmentListPage> guard(this);
    // Points into the model, so it is used only before the wait; a load that ends while the page
    // is open replaces the rows.
    const ArchiveListItem *item = m_model->itemAt(row);
    if (!item || !m_session || !m_api) co_return;
    QWidget *page = nullptr;
    if (item->isEquipment())
        page = new EquipmentDetailPage(item->equipmentRecord()->id, m_session, m_api);
    else
        page = new MaterialArchiveDetailPage(m_api, m_session, *item->materialRecord());
    // Asked before the push, because the focus may be elsewhere once the other page has opened and
    // closed.
    const bool fromList = m_list->hasFocus();
    co_await DesktopDetailScope::push(this, page);
    if (!guard) co_return;
    // The list is hidden while it is read anew: the page holds the focus meanwhile, and the list
    // takes it back on the same card (its keys keep the current record by its id).
    if (fromList) {
        setFocus(Qt::OtherFocusReason);
        m_focusListAfterLoad = true;
    }
    reload();
}

// Runs in two steps: the sheet gives a type, and the request page is opened with it. Leaving
// either one without a value ends the process without a reload.
QCoro::Task<> EquipmentListPage::openCreate()
{
    PageGuard<EquipmentListPage> guard(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("archiveTypeSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(4);
    layout->addWidget(sheetHeading(QStringLiteral("选择新建档案类型"), QStringLiteral("所有类型都需要审核，并可与多个设备、备件或物料关联")));
    const struct {
        const char *title;
        const char *line;
        const char *type;
    } entries[] = {{"新建设备档案", "", "EQUIPMENT"},
                   {"新建备件档案", "", "SPARE_PART"},
                   {"新建物料档案", "", "MATERIAL"},
                   {"新建耗材档案", "不强制归属车间，适用于生产日常消耗品", "CONSUMABLE"}};
    for (const auto &e : entries) {
        // The types are plain ASCII, but the titles and lines are UTF-8 and would be garbled by
        // fromLatin1(). An empty line adds no second label in sheetEntry().
        const QString type = QString::fromLatin1(e.type);
        TapRow *entry = sheetEntry(QString::fromUtf8(e.title), QString::fromUtf8(e.line),
                                        QStringLiteral("archiveType_") + type);
        // The type given to finish() is what the wait below returns. With content as the context,
        // the connection ends together with the sheet's contents.
        connect(entry, &TapRow::clicked, content, [content, type] {
            if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(type);
        });
        layout->addWidget(entry);
    }
    const QVariant chosen = co_await BottomSheet::open(this, content);
    if (!guard || !chosen.isValid() || !m_session || !m_api) co_return;
    const QVariant result = co_await DesktopDetailScope::push(
        this, new NewMaterialRequestPage(m_api, m_session, std::nullopt, chosen.toString()));
    if (!guard || !result.isValid()) co_return;
    reload();
}

QCoro::Task<> EquipmentListPage::manageCategories()
{
    PageGuard<EquipmentListPage> guard(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("categorySheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(4);
    auto *add = new QPushButton(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("categoryAdd"));
    Theme::setButtonVariant(add, ButtonVariant::Filled);
    add->setFixedSize(44, 40);
    connect(add, &QPushButton::clicked, content, [content] {
        if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(QStringLiteral("new"));
    });
    layout->addWidget(sheetHeading(QStringLiteral("管理档案类别"), QStringLiteral("新增的类别会立即出现在筛选和新建档案中"), add));
    // A copy, because the entries answer with an index: a load that ends while the sheet is open
    // may replace m_options, and the index must still fit the list it was made from. While no
    // options are stored, the sheet offers only the plus button.
    const QList<EquipmentMasterOption> categories = m_options ? m_options->categories : QList<EquipmentMasterOption>();
    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    for (int i = 0; i < categories.size(); ++i) {
        auto *edit = new QLabel;
        edit->setPixmap(AppIcons::pixmap(AppIcons::Shape::Edit, 18, QColor(Theme::Muted)));
        TapRow *entry = sheetEntry(categories.at(i).name, categories.at(i).code, QStringLiteral("categoryEntry"), true, edit);
        connect(entry, &TapRow::clicked, content, [content, i] {
            if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(i);
        });
        listLayout->addWidget(entry);
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    // A short list asks for just its own height and a long one scrolls: rows of 120 pixels give a
    // minimum of 124, rows of 900 give 360.
    scroll->setMinimumHeight(qMin(360, list->sizeHint().height() + 4));
    layout->addWidget(scroll, 1);
    const QVariant chosen = co_await BottomSheet::open(this, content);
    if (!guard || !chosen.isValid()) co_return;
    // A string comes only from the plus button and an int only from an entry, so testing the type
    // tells a new category from the entry at index 0.
    if (chosen.typeId() == QMetaType::QString) {
        co_await editCategory(std::nullopt);
        co_return;
    }
    const int index = chosen.toInt();
    if (index < 0 || index >= categories.size()) co_return;
    co_await editCategory(categories.at(index));
}

// Without a category it adds one, with a category it changes that one. The dialog and the body
// serve both; the path and the message differ.
QCoro::Task<> EquipmentListPage::editCategory(std::optional<EquipmentMasterOption> category)
{
    PageGuard<EquipmentListPage> guard(this);
    auto *dialog = new CategoryDialog(category);
    std::optional<std::pair<QString, QString>> values;
    // The fields are read in the callback, while the dialog still exists; after the wait it may be
    // gone. Any code other than Accepted leaves values empty, and nothing is sent. values lives in
    // this coroutine's frame, which lasts through the wait.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&values, dialog](int code) {
        if (code == QDialog::Accepted) values = std::make_pair(dialog->name(), dialog->code());
        return QVariant(code);
    });
    co_await std::move(shown);
    if (!guard || !values || !m_api) co_return;
    // A category with id 7 goes to .../categories/7/update, a new one to .../categories.
    const QString path = category ? QStringLiteral("/api/v1/equipment/archive-options/categories/") +
                                        QString::number(category->id) + QStringLiteral("/update")
                                  : QStringLiteral("/api/v1/equipment/archive-options/categories");
    Json body = Json::object();
    body["name"] = toStd(values->first);
    body["code"] = toStd(values->second);
    try {
        const Json answer = co_await m_api->postJson(path, body);
        if (!guard) co_return;
        // The answer carries the options anew, so the filters built at the start of the reload
        // already know the saved category, before its reads have returned.
        m_options = EquipmentArchiveOptions::fromJson(answer);
        // The key contains the name, so a renamed category needs a new key to stay selected: the
        // name Pumps gives CATEGORY:Pumps.
        m_filterKey = QStringLiteral("CATEGORY:") + values->first;
        SnackBar::showMessage(this, category ? QStringLiteral("档案类别已修改") : QStringLiteral("档案类别已添加"));
    } catch (...) {
        // A failed save shows its reason and returns without a reload; options and filter are
        // still the old ones, as both are set only after the answer has been parsed.
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
        co_return;
    }
    reload();
}

} // namespace tavik
