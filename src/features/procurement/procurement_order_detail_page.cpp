/*
 * Shows one procurement request and carries it through purchasing, transport and transfer into a
 * warehouse. load() fetches the request and the waiting sync-queue rows, and rebuild() redraws the
 * page from m_request, m_queuedStep, m_busy and m_error. The step buttons come from
 * orderActions(), which weighs status, route and the viewer's rights; a click goes through run()
 * to the step's method, which posts through operate(), and that loads again. Coroutines that touch
 * the page after a wait hold a QPointer to it and test it first, since the page may be destroyed
 * meanwhile.
 */
#include "features/procurement/procurement_order_detail_page.h"
#include "features/procurement/procurement_form_post.h"
#include "l10n/count_text.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/records/warehouse_records.h"
#include "core/async/async.h"
#include "features/procurement/procurement_application_page.h"
#include "features/procurement/procurement_dialog.h"
#include "features/procurement/procurement_labels.h"
#include "features/procurement/procurement_number_text.h"
#include "features/procurement/purchase_info_form_page.h"
#include "features/procurement/transport_info_form_page.h"
#include "l10n/list_text.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/bottom_sheet.h"
#include "widgets/caption_column.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/page_kit.h"
#include "widgets/queued_action_notice.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/withdraw_order_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

// The trailing slash lets an id be appended directly; load() chops it off where the queue helpers
// take the path of the whole collection.
const QString kRequestsPath = QStringLiteral("/api/v1/procurement/requests/");
const QString kWarehousesPath = QStringLiteral("/api/v1/warehouse/warehouses");
// operate() shows this in place of the step's own success text when the post went into the sync
// queue.
const QString kQueuedText = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");
constexpr QRgb kBlue = 0xFF2479F2;
constexpr QRgb kGrey = 0xFF65798D;
constexpr QRgb kOrange = 0xFFE99A2E;
constexpr QRgb kCardBorder = 0xFFD9E5EE;

// Indexed by the number orderStageIndex() answers, so the order and the count of eight must stay
// in step with the table there.
const QStringList kStageLabels = {QStringLiteral("待接单"), QStringLiteral("已接单"), QStringLiteral("采购信息"),
                                  QStringLiteral("采购完成"), QStringLiteral("运输中"), QStringLiteral("已到货"),
                                  QStringLiteral("转入库"),   QStringLiteral("已完成")};

// An empty string counts as absent, so a field that was sent but left blank gets no row on the
// cards.
bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// Lays its items out left to right, wrapping onto as many rows as the width needs.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // QLayout leaves its items to the subclass to delete. Deleting an item does not delete the
    // widget in it, which belongs to the parent widget. The loop ends because takeAt(0) answers
    // null on an empty list.
    ~FlowLayout() override
    {
        while (QLayoutItem *item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QList::value() gives null for an index out of range, which is how QLayout's callers find the
    // end of the items.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    // The bounds are tested first because QList::takeAt() needs a valid index, while the QLayout
    // contract asks for null past the end. The caller owns the item it gets.
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    // Makes the parent layout ask heightForWidth(); without it the chips would get the height of
    // one row however often they wrap.
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place(): it measures the rows for the width and moves nothing.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // The widest and the tallest single item: the least room in which no item is cut when each
    // stands on a row of its own. The height for several rows comes from heightForWidth(), not
    // from here.
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items) size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Walks the items once for both measuring and placing, so that the height promised to the
    // parent is the height the rows then take. Only `apply` moves widgets. With width 100, gap 8
    // and three items of 40 by 20, the second starts at 48 and ends at 88, the third would start
    // at 96 and end at 136, so it wraps to y = 28 and the answer is 48.
    int place(const QRect &rect, bool apply) const
    {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // The first item of a row never wraps, even when it is wider than the row, or an empty
            // row would come before it. QRect::right() is x + width - 1, so the + 1 gives the true
            // edge and an item that fits exactly stays.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += lineHeight + m_gap;
                lineHeight = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_gap;
            lineHeight = qMax(lineHeight, hint.height());
        }
        // The gap is added only on a wrap, so none follows the last row, and a layout without
        // items answers 0.
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
};

OpsCard *card(QWidget *content, const QString &name)
{
    auto *c = new OpsCard(content);
    c->setObjectName(name);
    c->setBackgroundColour(Qt::white);
    c->setBorderColour(QColor(kCardBorder));
    return c;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // The same colour as kCardBorder, written out for the style sheet; a change to one has to be
    // made in the other if they are to match.
    line->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    return line;
}

// A full-width box on a pale colour holding one text.
QWidget *notice(const QString &text, QRgb background, const QString &name, bool isData = false)
{
    auto *box = pagekit::vbox(0, QMargins(12, 10, 12, 10));
    box->setObjectName(name);
    // Asks Qt to paint the style sheet's background on a container widget.
    box->setAttribute(Qt::WA_StyledBackground, true);
    // The rule selects by object name, so the background and the rounded corners stay on the box
    // and do not reach the label inside. `name` has to be usable as a style-sheet id for that
    // reason.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 10px; }").arg(name, pagekit::hex(background)));
    // Values out of a record go through pagekit::raw() and the page's own words through
    // pagekit::text(). The casts give both branches of the conditional one type.
    QLabel *label = isData ? static_cast<QLabel *>(pagekit::raw(text, 13, 400, kGrey, name + QStringLiteral("Text")))
                           : static_cast<QLabel *>(pagekit::text(text, 13, 400, kGrey, name + QStringLiteral("Text")));
    box->layout()->addWidget(label);
    return box;
}

// A small dialog with a title, its body and two buttons; done(1) is the confirm button.
QDialog *plainDialog(const QString &title, QWidget *body, const QString &confirmLabel, QPushButton **confirmOut)
{
    return procurementDialog(title, body, confirmLabel,
                             {QStringLiteral("orderDialog"), QStringLiteral("orderDialogTitle"), QStringLiteral("orderDialogCancel"),
                              QStringLiteral("orderDialogConfirm")},
                             confirmOut);
}

// A choice row of a sheet: icon colour mark, title and explanation; finishes the sheet with `value`.
QWidget *choice(QWidget *sheet, const QString &title, const QString &note, const QString &value, QRgb colour,
                const QString &name, std::optional<AppIcons::Shape> icon = std::nullopt)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(4, 0, 4, 0);
    h->setSpacing(12);
    // `colour` is used for the icon alone, so callers without an icon pass 0 for it.
    if (icon) {
        auto *mark = new QLabel;
        mark->setPixmap(AppIcons::pixmap(*icon, 28, QColor(colour)));
        h->addWidget(mark, 0, Qt::AlignTop);
    }
    auto *column = pagekit::vbox(2);
    column->layout()->addWidget(pagekit::text(title, 15, 600, Theme::Ink));
    column->layout()->addWidget(pagekit::text(note, 12, 400, kGrey));
    h->addWidget(column, 1);
    auto *c = new OpsCard(row);
    c->setObjectName(name);
    c->setTappable(true);
    // The enclosing BottomSheet is looked up at the tap, because this row is built before its
    // sheet is opened. `value` is captured by copy, and with `sheet` as the context object the
    // connection ends when the sheet's content is destroyed.
    QObject::connect(c, &OpsCard::tapped, sheet, [sheet, value] {
        if (BottomSheet *s = BottomSheet::of(sheet)) s->finish(value);
    });
    return c;
}

} // namespace

namespace detail {

// Maps a status to its place in kStageLabels. Both approved forms share stage 0, since either one
// waits for a purchaser. A status outside the table, such as REJECTED or CANCELLED, also gives 0,
// so the result alone does not prove that the request was approved.
int orderStageIndex(const QString &status)
{
    static const QHash<QString, int> stages = {
        {QStringLiteral("APPROVED"), 0},          {QStringLiteral("PARTIALLY_APPROVED"), 0},
        {QStringLiteral("ACCEPTED"), 1},          {QStringLiteral("PURCHASE_INFO_FILLED"), 2},
        {QStringLiteral("PURCHASE_COMPLETED"), 3}, {QStringLiteral("IN_TRANSIT"), 4},
        {QStringLiteral("ARRIVED"), 5},           {QStringLiteral("INBOUND_PENDING"), 6},
        {QStringLiteral("COMPLETED"), 7},
    };
    return stages.value(status, 0);
}

QString orderUrgencyLabel(const QString &urgency)
{
    if (urgency == QLatin1String("EMERGENCY")) return QStringLiteral("紧急");
    if (urgency == QLatin1String("URGENT")) return QStringLiteral("加急");
    return QStringLiteral("普通");
}

// No route yet is normal until accept() has sent one. A code other than the two known ones comes
// back unchanged, which summaryCard() relies on to tell a page word from record data.
QString purchaseRouteLabel(const std::optional<QString> &route)
{
    if (!route) return QStringLiteral("接单时选择");
    if (*route == QLatin1String("OVERSEAS")) return QStringLiteral("国外采购");
    if (*route == QLatin1String("DOMESTIC")) return QStringLiteral("国内采购");
    return *route;
}

// Lists the steps the viewer may take now, in the order their buttons appear; the last field of an
// entry marks the filled button. Status picks the branch, then permission and role decide within
// it. For example, in IN_TRANSIT the logistics assignee who holds logistics.transport.edit but not
// logistics.transport.complete, and is not the purchaser, gets the transport step alone.
QList<OrderAction> orderActions(const ProcurementRequestSummary &r, const OrderViewer &v)
{
    // A super admin passes without the callback being asked. An empty callback means no
    // permission; the test before the call is needed because calling an empty std::function
    // throws.
    const auto has = [&v](const char *key) { return v.superAdmin || (v.hasPermission && v.hasPermission(QString::fromLatin1(key))); };
    const bool purchaser = v.superAdmin || (r.purchaserId && *r.purchaserId == v.userId);
    const bool assignee = v.superAdmin || (r.logisticsAssigneeId && *r.logisticsAssigneeId == v.userId);
    // Both halves are needed: the permission to execute purchases and being the purchaser of this
    // very request. A colleague with the same permission gets no purchasing step on it.
    const bool execute = has("procurement.task.execute") && purchaser;
    // Transport details may be entered from either side: by the purchaser who executes the
    // request, or by the logistics assignee with the edit permission.
    const bool transportEditor = execute || (has("logistics.transport.edit") && assignee);
    // An unset channel compares unequal to both codes, so such a request is neither overseas nor
    // domestic and gets none of the overseas extras.
    const bool overseas = r.procurementChannel == QStringLiteral("OVERSEAS");
    const bool domestic = r.procurementChannel == QStringLiteral("DOMESTIC");
    const QString &s = r.status;
    QList<OrderAction> out;
    if (s == QLatin1String("APPROVED") || s == QLatin1String("PARTIALLY_APPROVED")) {
        // Only the permission counts here, not the purchaser, because accepting is the step by
        // which a purchaser takes the request.
        if (has("procurement.task.accept")) out.append({QStringLiteral("accept"), QStringLiteral("接单"), true});
    } else if (s == QLatin1String("ACCEPTED")) {
        if (execute && overseas)
            out.append({QStringLiteral("switchDomestic"), QStringLiteral("国外买不到，转国内采购"), false});
        if (execute) out.append({QStringLiteral("purchaseInfo"), QStringLiteral("填写采购价格和数量"), true});
    } else if (s == QLatin1String("PURCHASE_INFO_FILLED")) {
        // The switch to domestic is still offered after the prices were entered, and ends once the
        // purchase is completed.
        if (execute && overseas)
            out.append({QStringLiteral("switchDomestic"), QStringLiteral("国外买不到，转国内采购"), false});
        if (execute) out.append({QStringLiteral("purchaseInfo"), QStringLiteral("修改采购信息"), false});
        if (execute) out.append({QStringLiteral("completePurchase"), QStringLiteral("确认采购完成"), true});
    } else if (s == QLatin1String("PURCHASE_COMPLETED")) {
        // Offered while nobody has the logistics task; the same test stands in IN_TRANSIT, so a
        // task not taken before departure can still be taken on the way.
        if (has("logistics.task.accept") && !r.logisticsAssigneeId)
            out.append({QStringLiteral("acceptLogistics"), QStringLiteral("接收物流任务"), true});
        if (transportEditor)
            out.append({QStringLiteral("transport"),
                        domestic ? QStringLiteral("填写物流信息（国内必填）") : QStringLiteral("填写物流信息"), true});
        // Skipping is for overseas purchases alone. A domestic one has to go through the transport
        // form, as its button label says, so after completing a domestic purchase an executor sees
        // `transport` but no `skipTransport`.
        if (overseas && transportEditor)
            out.append({QStringLiteral("skipTransport"), QStringLiteral("暂不填写，进入运输中"), false});
    } else if (s == QLatin1String("IN_TRANSIT")) {
        if (has("logistics.task.accept") && !r.logisticsAssigneeId)
            out.append({QStringLiteral("acceptLogistics"), QStringLiteral("接收物流任务"), true});
        // The shipping mode shows whether transport details were entered before: with one the
        // button speaks of updating them, without one of supplying them later.
        if (transportEditor)
            out.append({QStringLiteral("transport"),
                        r.shippingMode ? QStringLiteral("更新物流信息") : QStringLiteral("补充物流信息"), false});
        if (execute || (has("logistics.transport.complete") && assignee))
            out.append({QStringLiteral("arrive"), QStringLiteral("确认货物到达"), true});
    } else if (s == QLatin1String("ARRIVED")) {
        if (execute) out.append({QStringLiteral("transferInbound"), QStringLiteral("生成采购转入库单"), true});
    }
    // A status without a branch, such as COMPLETED or CANCELLED, leaves the list empty and the
    // page without step buttons.
    return out;
}

// Decides whether the menu with edit and withdraw is shown. The closed states are tested before
// any right, so not even a super admin can change a completed or cancelled request. After that the
// edit permission is required, and then a tie to the request: as requester, as purchaser, or as
// super admin.
bool canEditRequest(const std::optional<ProcurementRequestSummary> &request, const OrderViewer &v)
{
    if (!request) return false;
    if (request->status == QLatin1String("COMPLETED") || request->status == QLatin1String("CANCELLED")) return false;
    const bool edit = v.superAdmin || (v.hasPermission && v.hasPermission(QStringLiteral("procurement.request.edit")));
    if (!edit) return false;
    if (request->requesterId == v.userId || (request->purchaserId && *request->purchaserId == v.userId) || v.superAdmin)
        return true;
    // Somebody with no tie of their own still gets in when the owned-record rule grants edit_all
    // for the requester's records. Without that callback the answer is no.
    return v.canAccessOwnedRecord &&
           v.canAccessOwnedRecord(QStringLiteral("procurement.request.edit_all"), request->requesterId);
}

} // namespace detail

// Builds the fixed frame: app bar, menu and a stack of three pages. The cards themselves are made
// by rebuild() into m_contentLayout each time the state changes.
ProcurementOrderDetailPage::ProcurementOrderDetailPage(ApiClient *api, SessionController *session,
                                                       qint64 requestId, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_requestId(requestId)
{
    pagekit::pageBackground(this, QStringLiteral("procurementOrderDetailPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_menuButton = new QToolButton;
    m_menuButton->setObjectName(QStringLiteral("orderMenuButton"));
    m_menuButton->setText(QStringLiteral("⋮"));
    Tooltip::set(m_menuButton, QStringLiteral("更多操作"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_menuButton);
    // The action starts without a text; the binding below supplies it.
    QAction *edit = menu->addAction(QString());
    TranslatedProperty::bind(edit, "text", QStringLiteral("修改采购单"));
    edit->setObjectName(QStringLiteral("edit"));
    QAction *withdraw = menu->addAction(QString());
    TranslatedProperty::bind(withdraw, "text", QStringLiteral("撤回并留档"));
    withdraw->setObjectName(QStringLiteral("withdraw"));
    connect(edit, &QAction::triggered, this, [this] { startDetached(run(QStringLiteral("edit"))); });
    connect(withdraw, &QAction::triggered, this, [this] { startDetached(run(QStringLiteral("withdraw"))); });
    m_menuButton->setMenu(menu);
    m_appBar = new OpsAppBar(QStringLiteral("采购任务详情"), QStringLiteral("加载中"), {m_menuButton}, this);
    layout->addWidget(m_appBar);

    // rebuild() switches this stack by index: 0 is the spinner, 1 the message and 2 the scrolled
    // cards. The order of the addWidget() calls below must stay as it is.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("orderBody"));
    auto *loadingHolder = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loadingHolder);
    auto *spinner = new CircularProgressIndicator(36);
    spinner->setObjectName(QStringLiteral("orderLoading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loadingHolder);
    m_message = pagekit::text(QString(), 14, 400, Theme::Muted, QStringLiteral("orderMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_message);
    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("orderContent"));
    m_contentHolder = pagekit::vbox(12, QMargins(16, 12, 16, 20));
    // Kept as a QVBoxLayout because rebuild() calls addStretch() on it, which QLayout does not
    // have.
    m_contentLayout = static_cast<QVBoxLayout *>(m_contentHolder->layout());
    scroll->setWidget(m_contentHolder);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    addRefreshShortcut(this, [this] { startDetached(load()); });
    // When a followed row leaves the queue, the page loads again to show what became of the step.
    // The first lambda tells the watch whether a load is already running.
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { startDetached(load()); });

    // Draws once before the request is there, since m_appBar, m_menuButton and m_body have to
    // exist by now and rebuild() copes with an empty m_request.
    rebuild();
    startDetached(load());
}

// Takes a fresh picture of the user on every call, so a change of rights counts from the next
// rebuild. The callbacks hold a QPointer to the session, not the page, and answer no once the
// session is gone.
detail::OrderViewer ProcurementOrderDetailPage::viewer() const
{
    detail::OrderViewer v;
    QPointer<SessionController> session = m_session;
    if (session && session->user()) {
        v.userId = session->user()->id;
        v.superAdmin = session->user()->superAdmin;
    }
    v.hasPermission = [session](const QString &key) { return session && session->hasPermission(key); };
    v.canAccessOwnedRecord = [session](const QString &key, qint64 owner) {
        return session && session->canAccessOwnedRecord(key, owner);
    };
    return v;
}

// While a step waits in the queue there are no others, because a second one would build on a
// status the server has not reached yet. Without a loaded request the list is empty too.
QList<detail::OrderAction> ProcurementOrderDetailPage::actions() const
{
    if (!m_queuedStep.isEmpty()) return {};
    return m_request ? detail::orderActions(*m_request, viewer()) : QList<detail::OrderAction>{};
}

// Edit and withdraw are held back by a queued step just as the step buttons are; canEditRequest()
// handles a request that has not been loaded.
bool ProcurementOrderDetailPage::menuShown() const
{
    return m_queuedStep.isEmpty() && detail::canEditRequest(m_request, viewer());
}

// `suffix` brings its own leading slash: request 42 with "/arrive" gives
// "/api/v1/procurement/requests/42/arrive". operate() cuts the suffix off again by the length of
// the part before it, so both must choose the id in the same way.
QString ProcurementOrderDetailPage::actionPath(const QString &suffix) const
{
    return kRequestsPath + QString::number(m_request ? m_request->id : m_requestId) + suffix;
}

// Fetches the request and then the sync queue, and redraws before and after. Results are held in
// locals until the waits are over, so a failed load leaves the earlier request on the page; its
// error text is shown only when there is no request at all.
QCoro::Task<> ProcurementOrderDetailPage::load()
{
    QPointer<ProcurementOrderDetailPage> self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    std::optional<ProcurementRequestSummary> loaded;
    std::optional<QString> failure;
    try {
        // A missing API client is thrown like a failed call, so the handler below turns both into
        // one message.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->getJson(kRequestsPath + QString::number(m_requestId));
        if (!self) co_return;
        loaded = ProcurementRequestSummary::fromJson(answer);
        // Tested a second time because the client is only held weakly and may have been destroyed
        // during the first wait.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const QList<SyncQueueEntry> rows = co_await m_api->queueEntries();
        if (!self) co_return;
        // Gives "/api/v1/procurement/requests", the collection without its slash.
        const QString records = kRequestsPath.chopped(1);
        // Cleared only after the queue could be read; if that read throws, the step already known
        // stays and keeps the buttons away. When several steps of the request are waiting, the
        // last one in the list is kept.
        m_queuedStep.clear();
        // A queued change of the application itself is reopened from the sync centre.
        for (const QString &step : queuedRecordActions(rows, records).value(m_requestId))
            if (step != QLatin1String("edit")) m_queuedStep = step;
        // The rows of an earlier load are dropped before the current ones are followed, so the
        // watch holds only rows of the latest reading.
        m_queuedRows.clear();
        m_queuedRows.follow(rows, records, m_requestId);
    } catch (...) {
        // This handler may run after the page is gone, so it writes to a local alone; the test of
        // `self` comes before any member is touched.
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    // The request can have arrived even when reading the queue failed afterwards; it is then taken
    // over along with the error.
    if (loaded) m_request = std::move(loaded);
    if (failure) m_error = failure;
    m_loading = false;
    rebuild();
}

// Posts one step and reports it in a snack bar. True means sent or queued, false means failed,
// refused because another step is waiting, or the page is gone. `path` and `success` are
// references read after the wait, so the caller has to await the task in the expression that
// creates them, or keep them in its own locals.
QCoro::Task<bool> ProcurementOrderDetailPage::operate(const QString &path, std::optional<Json> body,
                                                      const QString &success)
{
    QPointer<ProcurementOrderDetailPage> self(this);
    if (!m_queuedStep.isEmpty()) co_return false;
    // Set before the first wait: run() turns further steps away and rebuild() shows the busy bar
    // in place of the buttons until it is cleared.
    m_busy = true;
    rebuild();
    // The handlers only note the outcome, because C++ does not allow co_await inside a catch block
    // and load() has to be awaited for two of the three results.
    enum class Outcome { Sent, Queued, Failed } outcome = Outcome::Failed;
    QString failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        // The record's path, built as in actionPath(). It has to be a prefix of `path`, since the
        // line below takes the step from what follows it: ".../42/arrive" less ".../42" leaves
        // "/arrive".
        const QString record = kRequestsPath + QString::number(m_request ? m_request->id : m_requestId);
        const qint64 userId = m_session ? m_session->userId() : 0;
        // A step without a payload passes a null Json, and a missing session passes user 0.
        const Json sent = procurementStepBody(record, path.mid(record.size()), body.value_or(Json()), userId,
                                              m_request ? m_request->requestNo : QString());
        const Json answer = co_await m_api->postJson(path, sent);
        Q_UNUSED(answer);
        outcome = Outcome::Sent;
    } catch (const OfflineQueuedException &queued) {
        outcome = Outcome::Queued;
        // Follows the new queue row, so that the page loads again when the row leaves the queue.
        if (self) m_queuedRows.add(queued.rowId());
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return false;
    bool done = false;
    // A failed step changes nothing on the page: the old request stays and its buttons return, so
    // the user can try again.
    if (outcome == Outcome::Failed) {
        SnackBar::showMessage(this, failure);
    } else {
        SnackBar::showMessage(this, outcome == Outcome::Sent ? success : kQueuedText);
        // m_busy is still set during this load, so the buttons of the old status cannot come back
        // before the new one is known. For a queued step the load also finds the row that fills
        // m_queuedStep.
        co_await load();
        if (!self) co_return false;
        done = true;
    }
    m_busy = false;
    rebuild();
    co_return done;
}

// Asks a yes-or-no question. Closing the dialog in another way than by the confirm button gives
// false, so callers need to test one value only.
QCoro::Task<bool> ProcurementOrderDetailPage::confirm(const QString &title, const QString &text,
                                                      const QString &confirmLabel)
{
    QPushButton *ok = nullptr;
    Text *body = pagekit::text(text, 14, 400, Theme::Ink, QStringLiteral("orderDialogText"));
    QDialog *dialog = plainDialog(title, body, confirmLabel, &ok);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    const QVariant answer =
        co_await ModalBarrier::showDialog(this, dialog, [](int code) { return QVariant(code == QDialog::Accepted); });
    co_return answer.toBool();
}

// Sends a button's or menu entry's key to its method; an unknown key does nothing. `key` is a
// reference whose owner may be gone after a wait, so it is read before the first wait only, and
// each branch returns once its own wait ends. Keep to that when adding a key.
QCoro::Task<> ProcurementOrderDetailPage::run(const QString &key)
{
    if (key == QLatin1String("edit")) co_return co_await editRequest();
    if (key == QLatin1String("withdraw")) co_return co_await withdrawRequest();
    // The steps below need a loaded request and no other step under way. A click that arrives
    // while one is running is dropped.
    if (m_busy || !m_request) co_return;
    if (key == QLatin1String("accept")) co_return co_await accept();
    if (key == QLatin1String("switchDomestic")) co_return co_await switchDomestic();
    if (key == QLatin1String("purchaseInfo")) co_return co_await editPurchaseInfo();
    if (key == QLatin1String("completePurchase")) co_return co_await completePurchase();
    if (key == QLatin1String("transport")) co_return co_await openTransportForm();
    // Needs no question first, so it posts at once; completePurchase() sends the same step from
    // its sheet.
    if (key == QLatin1String("skipTransport")) {
        const bool done = co_await operate(actionPath(QStringLiteral("/transport/skip")), std::nullopt,
                                           QStringLiteral("已进入运输中，物流信息可稍后补充"));
        Q_UNUSED(done);
        co_return;
    }
    if (key == QLatin1String("acceptLogistics")) co_return co_await acceptLogistics();
    if (key == QLatin1String("arrive")) co_return co_await arrive();
    if (key == QLatin1String("transferInbound")) co_return co_await transferInbound();
}

// The route is chosen together with accepting, because later steps depend on it: orderActions()
// offers skipping transport or switching to domestic for OVERSEAS only.
QCoro::Task<> ProcurementOrderDetailPage::accept()
{
    QPointer<ProcurementOrderDetailPage> self(this);
    auto *sheet = pagekit::vbox(10, QMargins(16, 4, 16, 16));
    sheet->setObjectName(QStringLiteral("acceptSheet"));
    sheet->layout()->addWidget(pagekit::text(QStringLiteral("选择采购路线并接单"), 16, 700));
    sheet->layout()->addWidget(pagekit::text(QStringLiteral("接单后任务只允许该采购人员继续执行"), 12, 400, kGrey));
    sheet->layout()->addWidget(choice(sheet, QStringLiteral("国外采购"),
                                      QStringLiteral("适用于进口采购，支持海运提单、船名、航次和装船日期"),
                                      QStringLiteral("OVERSEAS"), 0xFF1976D2, QStringLiteral("acceptOverseas"),
                                      AppIcons::Shape::Boat));
    sheet->layout()->addWidget(choice(sheet, QStringLiteral("国内采购"),
                                      QStringLiteral("适用于国内供应商及公路、铁路、快递等运输"),
                                      QStringLiteral("DOMESTIC"), kOrange, QStringLiteral("acceptDomestic"),
                                      AppIcons::Shape::Route));
    const QVariant chosen = co_await BottomSheet::open(this, sheet);
    // An invalid answer means the sheet was closed without a choice, and then nothing is posted.
    if (!self || !chosen.isValid()) co_return;
    Json body = Json::object();
    // The choice rows finish the sheet with the channel code itself, the same codes that
    // orderActions() compares with.
    body["channel"] = toStd(chosen.toString());
    const bool done = co_await operate(actionPath(QStringLiteral("/accept")), body, QStringLiteral("采购任务已接单"));
    Q_UNUSED(done);
}

// Asks for a reason before an overseas purchase becomes a domestic one. The reason is sent trimmed
// and is never blank.
QCoro::Task<> ProcurementOrderDetailPage::switchDomestic()
{
    QPointer<ProcurementOrderDetailPage> self(this);
    auto *body = pagekit::vbox(4);
    body->layout()->addWidget(pagekit::text(QStringLiteral("转换原因"), 12, 500, Theme::Muted));
    auto *reason = new QPlainTextEdit;
    reason->setObjectName(QStringLiteral("switchReasonField"));
    InputDecoration::of(reason)->setHintText(QStringLiteral("例如：国外供应商缺货、无法出口或交期过长"));
    const int line = QFontMetrics(reason->font()).lineSpacing();
    // Room for three lines of text plus 16 pixels: with a line spacing of 15 the field is 61 high.
    reason->setFixedHeight(3 * line + 16);
    body->layout()->addWidget(reason);
    QPushButton *ok = nullptr;
    QDialog *dialog = plainDialog(QStringLiteral("国外采购转国内"), body, QStringLiteral("确认转国内"), &ok);
    dialog->setMinimumWidth(380);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, reason] {
        // With a blank reason this handler does not accept; spaces and line breaks alone count as
        // blank.
        if (!reason->toPlainText().trimmed().isEmpty()) dialog->accept();
    });
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [reason](int code) {
        // The text is read as the dialog closes, because the field belongs to the dialog and may
        // be gone once the wait is over. A cancelled dialog gives an invalid value, which the test
        // below tells from a reason.
        return code == QDialog::Accepted ? QVariant(reason->toPlainText().trimmed()) : QVariant();
    });
    const QVariant answer = co_await std::move(shown);
    if (!self || !answer.isValid()) co_return;
    Json payload = Json::object();
    payload["reason"] = toStd(answer.toString());
    const bool done = co_await operate(actionPath(QStringLiteral("/switch-domestic")), payload,
                                       QStringLiteral("已转为国内采购，请重新填写采购信息"));
    Q_UNUSED(done);
}

// Opens the purchase form above this page and loads again only when the form closes with true, so
// that leaving it without a result costs no request.
QCoro::Task<> ProcurementOrderDetailPage::editPurchaseInfo()
{
    Navigator *navigator = Navigator::of(this);
    // Without a Navigator around the page there is nowhere to push a form, and the step ends
    // quietly.
    if (!m_request || !navigator) co_return;
    QPointer<ProcurementOrderDetailPage> self(this);
    auto *form = new PurchaseInfoFormPage(m_api, *m_request, navigator->pageParent());
    const QVariant closed = co_await navigator->push(form);
    if (!self || !closed.toBool()) co_return;
    co_await load();
}

// Works as editPurchaseInfo() does, for the transport form. Besides its own button,
// completePurchase() leads here for a domestic purchase and when the user chooses to fill in the
// details now.
QCoro::Task<> ProcurementOrderDetailPage::openTransportForm()
{
    Navigator *navigator = Navigator::of(this);
    if (!m_request || !navigator) co_return;
    QPointer<ProcurementOrderDetailPage> self(this);
    auto *form = new TransportInfoFormPage(m_api, *m_request, navigator->pageParent());
    const QVariant closed = co_await navigator->push(form);
    if (!self || !closed.toBool()) co_return;
    co_await load();
}

// Completes the purchase and goes straight on to transport. operate() has loaded the request again
// by the time it answers, so the branch below goes by the channel the page now holds.
QCoro::Task<> ProcurementOrderDetailPage::completePurchase()
{
    QPointer<ProcurementOrderDetailPage> self(this);
    const bool confirmed =
        co_await confirm(QStringLiteral("确认采购完成？"),
                         QStringLiteral("完成后，填写的采购数量和成交价格将写入物料采购记录，下一步进入运输信息。"),
                         QStringLiteral("确认采购完成"));
    if (!self || !confirmed) co_return;
    const bool done = co_await operate(actionPath(QStringLiteral("/purchase-complete")), std::nullopt,
                                       QStringLiteral("采购已完成，正在进入物流流程"));
    // Nothing follows a failed step; the snack bar has told the user and the confirm button is
    // offered again.
    if (!self || !done || !m_request) co_return;
    // A domestic purchase has no choice here: the transport form opens at once. Leaving that form
    // is harmless, since the `transport` button remains on the page in PURCHASE_COMPLETED.
    if (m_request->procurementChannel == QStringLiteral("DOMESTIC")) {
        SnackBar::showMessage(this, QStringLiteral("国内采购必须填写物流信息后才能进入运输中"));
        co_await openTransportForm();
        co_return;
    }
    auto *sheet = pagekit::vbox(10, QMargins(16, 4, 16, 16));
    sheet->setObjectName(QStringLiteral("transportChoiceSheet"));
    sheet->layout()->addWidget(pagekit::text(QStringLiteral("采购已完成 · 进入物流流程"), 16, 700));
    sheet->layout()->addWidget(pagekit::text(
        QStringLiteral("国外采购可以现在填写物流资料，也可以暂不填写并直接进入运输中。"), 12, 400, kGrey));
    sheet->layout()->addWidget(choice(sheet, QStringLiteral("现在填写物流信息"),
                                      QStringLiteral("登记海运提单、船名、航次、装船日期等资料"),
                                      QStringLiteral("FILL"), 0, QStringLiteral("transportFill")));
    sheet->layout()->addWidget(choice(sheet, QStringLiteral("暂不填写，进入运输中"),
                                      QStringLiteral("后续可在采购任务详情中补充或更新物流信息"),
                                      QStringLiteral("SKIP"), 0, QStringLiteral("transportSkip")));
    BottomSheet::Options options;
    // The sheet must be left by one of its two rows, so the user decides between filling in and
    // skipping.
    options.dismissible = false;
    const QVariant chosen = co_await BottomSheet::open(this, sheet, options);
    if (!self) co_return;
    if (chosen.toString() == QLatin1String("FILL")) {
        co_await openTransportForm();
    } else if (chosen.toString() == QLatin1String("SKIP")) {
        const bool skipped = co_await operate(actionPath(QStringLiteral("/transport/skip")), std::nullopt,
                                              QStringLiteral("已进入运输中，物流信息可稍后补充"));
        Q_UNUSED(skipped);
    }
}

// Like arrive(), this step sends no payload of its own; the confirmation is all it asks.
QCoro::Task<> ProcurementOrderDetailPage::acceptLogistics()
{
    QPointer<ProcurementOrderDetailPage> self(this);
    const bool confirmed = co_await confirm(QStringLiteral("接收物流任务？"),
                                            QStringLiteral("接单后由你填写运输信息并确认货物到达。请先认真核对采购内容。"),
                                            QStringLiteral("确认接单"));
    if (!self || !confirmed) co_return;
    const bool done = co_await operate(actionPath(QStringLiteral("/logistics/accept")), std::nullopt,
                                       QStringLiteral("物流任务已接收"));
    Q_UNUSED(done);
}

QCoro::Task<> ProcurementOrderDetailPage::arrive()
{
    QPointer<ProcurementOrderDetailPage> self(this);
    const bool confirmed = co_await confirm(QStringLiteral("确认货物已到达？"),
                                            QStringLiteral("确认到货后即可生成采购转入库工单。"),
                                            QStringLiteral("确认到货"));
    if (!self || !confirmed) co_return;
    const bool done =
        co_await operate(actionPath(QStringLiteral("/arrive")), std::nullopt, QStringLiteral("已确认到货，可转入库"));
    Q_UNUSED(done);
}

// The warehouses are fetched anew on each press, before the dialog is built, so a failed fetch
// ends in a message and not in an empty choice.
QCoro::Task<> ProcurementOrderDetailPage::transferInbound()
{
    QPointer<ProcurementOrderDetailPage> self(this);
    QList<WarehouseSummary> warehouses;
    std::optional<QString> failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->getJson(kWarehousesPath);
        // An answer that is not a list is thrown into the same handler as a failed call; iterating
        // an object would otherwise hand its values to fromJson().
        if (!answer.is_array())
            throw JsonParseError(JsonParseError::Kind::Type, QStringLiteral("warehouses"),
                                 QStringLiteral("warehouses is not a list"));
        for (const Json &w : answer) warehouses.append(WarehouseSummary::fromJson(w));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure) {
        SnackBar::showMessage(this, *failure);
        co_return;
    }
    // The dialog below selects entry 0 and needs at least one warehouse for that.
    if (warehouses.isEmpty()) co_return;

    auto *body = pagekit::vbox(4);
    body->layout()->addWidget(pagekit::text(QStringLiteral("目标仓库"), 12, 500, Theme::Muted));
    auto *field = new QComboBox;
    field->setObjectName(QStringLiteral("targetWarehouseField"));
    // The entry shows the name and carries the id as its data, so two warehouses of the same name
    // stay distinct.
    for (const WarehouseSummary &w : warehouses) ComboItems::addRaw(field, w.name, QVariant(qlonglong(w.id)));
    field->setCurrentIndex(0);
    body->layout()->addWidget(field);
    QPushButton *ok = nullptr;
    QDialog *dialog = plainDialog(QStringLiteral("采购转入库"), body, QStringLiteral("生成转入库单"), &ok);
    dialog->setMinimumWidth(360);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [field](int code) {
        // Read at closing, as in switchDomestic(), while the field still exists. The id travels as
        // the value, and an invalid one stands for a cancelled dialog.
        return code == QDialog::Accepted ? field->currentData() : QVariant();
    });
    const QVariant chosen = co_await std::move(shown);
    if (!self || !chosen.isValid()) co_return;
    Json payload = Json::object();
    payload["targetWarehouseId"] = qint64(chosen.toLongLong());
    const bool done = co_await operate(actionPath(QStringLiteral("/transfer-inbound")), payload,
                                       QStringLiteral("已生成采购转入库工单"));
    Q_UNUSED(done);
}

// Withdraws the request with a reason. The dialog answers nothing when it is cancelled, and then
// no post is made.
QCoro::Task<> ProcurementOrderDetailPage::withdrawRequest()
{
    if (!m_request) co_return;
    QPointer<ProcurementOrderDetailPage> self(this);
    const std::optional<QString> reason =
        co_await showWithdrawOrderDialog(this, TemplateText::fill(QStringLiteral("采购单 %1"), m_request->requestNo));
    if (!self || !reason || !m_request) co_return;
    const QString success = m_api && m_api->isOffline() ? QStringLiteral("撤回已保存，联网后自动留档")
                                                        : QStringLiteral("采购单已撤回并留档");
    Json body = Json::object();
    body["reason"] = toStd(*reason);
    // The same form as actionPath() gives, which operate() needs to find the step behind the
    // record's path.
    const QString path = kRequestsPath + QString::number(m_request->id) + QStringLiteral("/withdraw");
    const bool done = co_await operate(path, body, success);
    Q_UNUSED(done);
}

// Hands the loaded request to the application page for editing; a true result means it changed and
// is loaded again.
QCoro::Task<> ProcurementOrderDetailPage::editRequest()
{
    Navigator *navigator = Navigator::of(this);
    if (!m_request || !navigator) co_return;
    QPointer<ProcurementOrderDetailPage> self(this);
    auto *page = new ProcurementApplicationPage(m_api, m_session, std::nullopt, *m_request, navigator->pageParent());
    const QVariant closed = co_await navigator->push(page);
    if (!self || !closed.toBool()) co_return;
    co_await load();
}

// Draws the page afresh from its members; call it after any of them changes. Until a request has
// been loaded it shows the spinner or a message. Afterwards the cards stay visible, also during a
// reload, with the spinner not returning.
void ProcurementOrderDetailPage::rebuild()
{
    m_appBar->setSubtitle(m_request ? m_request->requestNo : QStringLiteral("加载中"));
    m_menuButton->setVisible(menuShown());
    if (!m_request) {
        if (m_loading) {
            m_body->setCurrentIndex(0);
        } else {
            // Reached when the first load ended without a request.
            m_message->setText(m_error ? *m_error : QStringLiteral("采购任务不存在"));
            m_body->setCurrentIndex(1);
        }
        return;
    }
    m_body->setCurrentIndex(2);
    // Removes the old cards. takeAt() hands over the item, which is deleted at once, but the
    // widget in it is separate and goes through deleteLater(): rebuild() can run inside the click
    // of one of these buttons, as with skipTransport, whose operate() redraws before its first
    // wait. Deleting the button directly would destroy it during its own signal.
    while (QLayoutItem *old = m_contentLayout->takeAt(0)) {
        if (QWidget *w = old->widget()) {
            // Hidden at once, since deleteLater() waits for the event loop and the old card would
            // stay visible among the new ones until then.
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    const ProcurementRequestSummary &r = *m_request;
    // A cancelled request is still drawn in full below; the notice only says who withdrew it and
    // why. orderActions() and canEditRequest() leave it without buttons and menu.
    if (r.status == QLatin1String("CANCELLED")) {
        auto *box = pagekit::vbox(0, QMargins(12, 10, 12, 10));
        box->setObjectName(QStringLiteral("withdrawnNotice"));
        box->setAttribute(Qt::WA_StyledBackground, true);
        box->setStyleSheet(QStringLiteral("#withdrawnNotice { background: #E5E7E9; border-radius: 10px; }"));
        // The flag of each piece marks record data, as against a word of the page. Without a name
        // the data piece is empty and the general word for the operator takes its place.
        box->layout()->addWidget(pagekit::mixedLine({{QStringLiteral("已撤销 · "), false},
                                                    {r.withdrawnByName.value_or(QString()), true},
                                                    {r.withdrawnByName ? QString() : QStringLiteral("操作人"), false}},
                                                   13, 400, kGrey, QStringLiteral("withdrawnBy")));
        QLabel *reason = r.withdrawalReason
                             ? static_cast<QLabel *>(pagekit::raw(*r.withdrawalReason, 13, 400, kGrey))
                             : static_cast<QLabel *>(pagekit::text(QStringLiteral("未填写原因"), 13, 400, kGrey));
        reason->setObjectName(QStringLiteral("withdrawalReason"));
        box->layout()->addWidget(reason);
        box->layout()->addWidget(pagekit::text(QStringLiteral("记录已保留，仅供查看。"), 13, 400, kGrey));
        m_contentLayout->addWidget(box);
    }
    m_contentLayout->addWidget(summaryCard(r));
    if (r.archiveApprovalBlocked) {
        auto *box = pagekit::vbox(2, QMargins(12, 10, 12, 10));
        box->setObjectName(QStringLiteral("advancePlanNotice"));
        box->setAttribute(Qt::WA_StyledBackground, true);
        box->setStyleSheet(QStringLiteral("#advancePlanNotice { background: #F1F3F5; border-radius: 10px; }"));
        box->layout()->addWidget(pagekit::text(QStringLiteral("采购提前计划中 · 以下档案仍在审核："), 13, 400, kGrey));
        box->layout()->addWidget(pagekit::raw(ListText::joinActive(r.pendingArchiveNames), 13, 400, kGrey,
                                             QStringLiteral("pendingArchiveNames")));
        box->layout()->addWidget(pagekit::text(
            QStringLiteral("采购员可以先查看本任务；档案审批前采购单不能审批，通过后才可接单继续操作。"), 13, 400, kGrey));
        m_contentLayout->addWidget(box);
    }
    m_contentLayout->addWidget(progressCard(r));
    m_contentLayout->addWidget(itemsCard(r));
    // A request in transit gets the card even without a shipping mode, because transport can be
    // skipped; the card then shows a notice in place of the mode.
    if (r.shippingMode || r.status == QLatin1String("IN_TRANSIT")) m_contentLayout->addWidget(transportCard(r));
    if (r.inboundOrderNo) m_contentLayout->addWidget(inboundCard(r));
    m_contentLayout->addWidget(timelineCard(r));

    auto *actionBox = pagekit::vbox(8);
    actionBox->setObjectName(QStringLiteral("orderActions"));
    // Three states exclude one another here: a step under way shows the bar, a queued step its
    // notice, and only otherwise are there buttons.
    if (m_busy) {
        actionBox->layout()->addWidget(pagekit::loadingBar(QStringLiteral("orderBusyBar")));
    } else if (!m_queuedStep.isEmpty()) {
        // A queued step stands until it is sent or discarded: nothing else is offered.
        actionBox->layout()->addWidget(QueuedActionNotice::create(m_api, QStringLiteral("操作已保存，等待同步"),
                                                                  m_queuedRows.failure(m_requestId),
                                                                  QStringLiteral("orderQueuedStep")));
    } else {
        for (const detail::OrderAction &a : actions()) {
            QPushButton *b = pagekit::button(a.label, a.filled ? ButtonVariant::Filled : ButtonVariant::Outlined,
                                            QStringLiteral("orderAction_") + a.key);
            // The key is copied into the handler, since the list that actions() returned is gone
            // by the time of the click.
            connect(b, &QPushButton::clicked, this, [this, key = a.key] { startDetached(run(key)); });
            actionBox->layout()->addWidget(b);
        }
    }
    m_contentLayout->addWidget(actionBox);
    // Takes up the spare height below the cards. The loop above removes it on the next rebuild; it
    // has no widget, which is why widget() is tested there.
    m_contentLayout->addStretch(1);
}

// Adds a caption and its value to a card's column. `valueIsData` must be false for the page's own
// words, such as a status label or a placeholder, and true for text out of the record.
void ProcurementOrderDetailPage::addRow(QWidget *column, const QString &label, const QString &value, bool valueIsData)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("row_") + label);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    Text *l = pagekit::text(label, 13, 400, kGrey);
    // The caption is registered with the column it stands in, so the rows of one card share a
    // CaptionColumn.
    CaptionColumn::of(column)->add(l);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(l, 0, Qt::AlignTop);
    QLabel *v = valueIsData ? static_cast<QLabel *>(pagekit::raw(value, 13, 400, Theme::Ink))
                            : static_cast<QLabel *>(pagekit::text(value, 13, 400, Theme::Ink));
    v->setObjectName(QStringLiteral("rowValue"));
    layout->addWidget(v, 1);
    column->layout()->addWidget(line);
}

QWidget *ProcurementOrderDetailPage::statusPill(const QString &status)
{
    Text *pill = pagekit::text(procurementStatusLabel(status), 12, 600, kBlue, QStringLiteral("orderStatusPill"));
    // Keeps the status on one line beside a request number that takes the remaining width.
    pill->setWordWrap(false);
    pill->setStyleSheet(QStringLiteral("color: #2479F2; background: rgba(36, 121, 242, 26); border-radius: 10px;"
                                       " padding: 3px 10px;"));
    return pill;
}

QWidget *ProcurementOrderDetailPage::summaryCard(const ProcurementRequestSummary &r)
{
    auto *column = pagekit::vbox(6);
    auto *head = new QHBoxLayout;
    head->addWidget(pagekit::raw(r.requestNo, 19, 700, Theme::Ink, QStringLiteral("orderRequestNo")), 1);
    head->addWidget(statusPill(r.status), 0, Qt::AlignTop);
    static_cast<QVBoxLayout *>(column->layout())->addLayout(head);
    column->layout()->addWidget(divider());
    addRow(column, QStringLiteral("申请人"), r.requesterName);
    if (r.siteName) addRow(column, QStringLiteral("所属区域"), *r.siteName);
    addRow(column, QStringLiteral("紧急程度"), detail::orderUrgencyLabel(r.urgency), false);
    if (r.purchaserName) addRow(column, QStringLiteral("采购负责人"), *r.purchaserName);
    else addRow(column, QStringLiteral("采购负责人"), QStringLiteral("等待采购人员接单"), false);
    const QString route = detail::purchaseRouteLabel(r.procurementChannel);
    // Says whether the route is a word of the page or record data. No channel gives the
    // placeholder, and OVERSEAS gives 国外采购, which differs from the code: both are page words. A
    // code purchaseRouteLabel() does not know comes back equal to itself and is shown as data.
    const bool knownRoute = !r.procurementChannel || route != *r.procurementChannel;
    addRow(column, QStringLiteral("采购路线"), route, !knownRoute);
    if (present(r.channelChangeReason)) addRow(column, QStringLiteral("转国内原因"), *r.channelChangeReason);
    if (present(r.reason)) addRow(column, QStringLiteral("申请原因"), *r.reason);
    return card(column, QStringLiteral("orderSummaryCard"));
}

QWidget *ProcurementOrderDetailPage::progressCard(const ProcurementRequestSummary &r)
{
    auto *column = pagekit::vbox(10);
    column->layout()->addWidget(pagekit::text(QStringLiteral("全流程跟踪"), 15, 700));
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("orderStages"));
    auto *flow = new FlowLayout(chips, 8);
    const int s = detail::orderStageIndex(r.status);
    for (int i = 0; i < kStageLabels.size(); ++i) {
        // Past, current and coming stages get their own colours. For ARRIVED, s is 5: chips 0 to 4
        // are pale green with blue text, chip 5 is solid blue, and 6 and 7 are grey.
        const QString background = i == s ? QStringLiteral("#2479F2") : i < s ? QStringLiteral("#E2F4ED") : QStringLiteral("#F1F3F5");
        const QString colour = i == s ? QStringLiteral("#FFFFFF") : i < s ? QStringLiteral("#2479F2") : QStringLiteral("#65798D");
        Text *chip = pagekit::text(kStageLabels[i], 12, 600, Theme::Ink, QStringLiteral("stage%1").arg(i));
        chip->setWordWrap(false);
        // The two colours are also kept as properties, where they can be read without parsing the
        // style sheet.
        chip->setProperty("stageBackground", background);
        chip->setProperty("stageColour", colour);
        chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 5px 12px;")
                                .arg(colour, background));
        flow->addWidget(chip);
    }
    column->layout()->addWidget(chips);
    return card(column, QStringLiteral("orderProgressCard"));
}

// Draws one box per item line, with a divider before each but the first. Quantity has a row
// throughout; the price, supplier, order number and last purchase appear only when the item has
// them.
QWidget *ProcurementOrderDetailPage::itemsCard(const ProcurementRequestSummary &r)
{
    auto *column = pagekit::vbox(8);
    column->layout()->addWidget(pagekit::pieceLine({MixedText::ui(QStringLiteral("采购内容 · ")),
                                                   MixedText::count(r.items.size(), QStringLiteral(" 项"))},
                                                  15, 700, Theme::Ink, QStringLiteral("orderItemsTitle")));
    for (int i = 0; i < r.items.size(); ++i) {
        const ProcurementRequestItemSummary &item = r.items[i];
        if (i > 0) column->layout()->addWidget(divider());
        auto *box = pagekit::vbox(4);
        box->setObjectName(QStringLiteral("orderItem"));
        QList<std::pair<QString, bool>> name = {{item.materialName, true}};
        if (item.archiveApprovalStatus == QLatin1String("PENDING")) name.append({QStringLiteral(" · 档案审核中"), false});
        box->layout()->addWidget(pagekit::mixedLine(name, 14, 700, Theme::Ink, QStringLiteral("orderItemName")));
        // Code, specification and equipment on one line, each missing part replaced by a page
        // word, so the line keeps its three parts. The separators contain no words and are passed
        // as data.
        QList<std::pair<QString, bool>> sub = {{item.materialCode + QStringLiteral(" · "), true}};
        sub.append(item.specification ? std::pair{*item.specification, true} : std::pair{QStringLiteral("无规格"), false});
        sub.append({QStringLiteral(" · "), true});
        sub.append(item.equipmentName ? std::pair{*item.equipmentName, true} : std::pair{QStringLiteral("无关联设备"), false});
        box->layout()->addWidget(pagekit::mixedLine(sub, 12, 400, kGrey, QStringLiteral("orderItemSub")));

        // Units of measure read in the language where the catalog knows them (块: pièces).
        const auto amount = [&item](double value) {
            return TemplateText::quantity(procurementNumberText(value), item.unit);
        };
        // A line not yet decided has no approved quantity and reads as 0: five requested and
        // nothing decided gives 申请 5 and 批准 0, each with its unit.
        QString quantity =
            TemplateText::fill(QStringLiteral("申请 %1 · 批准 %2"), amount(item.requestedQuantity),
                               amount(item.approvedQuantity.value_or(0)));
        if (item.actualQuantity)
            quantity += TemplateText::fill(QStringLiteral(" · 实采 %1"), amount(*item.actualQuantity));
        addRow(box, QStringLiteral("数量"), quantity, false);
        // The currency falls back to CNY, so a price of 2.5 without one reads "CNY 2.50 / " and
        // the unit. The three values are filled in by one arg() call, so a percent sign in a unit
        // is not taken for a placeholder.
        if (item.actualUnitPrice)
            addRow(box, QStringLiteral("成交"), QStringLiteral("%1 %2 / %3")
                                                                   .arg(item.currencyCode.value_or(QStringLiteral("CNY")),
                                                                        procurementNumberText(*item.actualUnitPrice),
                                                                        item.unit));
        if (item.supplierName) addRow(box, QStringLiteral("供应商"), *item.supplierName);
        if (present(item.purchaseOrderNo)) addRow(box, QStringLiteral("采购单号"), *item.purchaseOrderNo);
        if (!item.priceHistory.isEmpty()) {
            // The first entry is shown as the latest purchase, so the history has to arrive newest
            // first.
            const ProcurementPrice &last = item.priceHistory.first();
            box->layout()->addWidget(pagekit::mixedLine(
                {{QStringLiteral("最近采购："), false},
                 {last.currencyCode.value_or(QStringLiteral("CNY")) + QLatin1Char(' ') +
                      procurementNumberText(last.unitPrice) + QStringLiteral(" · "),
                  true},
                 last.supplierName ? std::pair{*last.supplierName, true} : std::pair{QStringLiteral("未知供应商"), false}},
                12, 500, kOrange, QStringLiteral("orderItemLastPrice")));
        }
        // Anything but an approved archive dims the whole line, not only the PENDING that also
        // gets words beside the name. The box owns the effect and takes it along when rebuild()
        // deletes it.
        if (item.archiveApprovalStatus != QLatin1String("APPROVED")) {
            auto *effect = new QGraphicsOpacityEffect(box);
            effect->setOpacity(0.55);
            box->setGraphicsEffect(effect);
        }
        column->layout()->addWidget(box);
    }
    return card(column, QStringLiteral("orderItemsCard"));
}

// Shows whatever transport details the request has. rebuild() also calls this without a shipping
// mode when transport was skipped, so each field is tested on its own.
QWidget *ProcurementOrderDetailPage::transportCard(const ProcurementRequestSummary &r)
{
    auto *column = pagekit::vbox(6);
    column->layout()->addWidget(pagekit::text(QStringLiteral("运输信息"), 15, 700));
    if (!r.shippingMode) {
        column->layout()->addWidget(notice(
            QStringLiteral("国外采购已进入运输中，本次暂未填写物流信息。采购负责人可随时在下方补充。"), 0xFFFFF4DF,
            QStringLiteral("transportMissingNotice")));
    } else {
        const QString label = shippingModeLabel(*r.shippingMode);
        // A label equal to the code means that the table does not know the mode, and the bare code
        // is then shown as data.
        addRow(column, QStringLiteral("运输方式"), label, label == *r.shippingMode);
    }
    const std::pair<QString, std::optional<QString>> rows[] = {
        {QStringLiteral("承运方"), r.carrierName},      {QStringLiteral("运输单号"), r.trackingNo},
        {QStringLiteral("海运提单号"), r.billOfLadingNo}, {QStringLiteral("船名"), r.vesselName},
        {QStringLiteral("航次"), r.voyageNo},           {QStringLiteral("集装箱号"), r.containerNo},
    };
    // Blank fields get no row, so a road transport is not padded with empty vessel and container
    // lines.
    for (const auto &[label, value] : rows)
        if (present(value)) addRow(column, label, *value);
    // The day is the one in the time zone the date carries; nothing is converted to local time.
    if (r.loadingDate) addRow(column, QStringLiteral("装船/发运日期"), dateText(*r.loadingDate));
    if (r.estimatedArrivalDate)
        addRow(column, QStringLiteral("预计到货日期"), dateText(*r.estimatedArrivalDate));
    if (present(r.transportRemark)) addRow(column, QStringLiteral("运输备注"), *r.transportRemark);
    if (r.logisticsAssigneeName) addRow(column, QStringLiteral("物流负责人"), *r.logisticsAssigneeName);
    else addRow(column, QStringLiteral("物流负责人"), QStringLiteral("等待物流员接单"), false);
    return card(column, QStringLiteral("orderTransportCard"));
}

QWidget *ProcurementOrderDetailPage::inboundCard(const ProcurementRequestSummary &r)
{
    auto *column = pagekit::vbox(6);
    column->layout()->addWidget(pagekit::text(QStringLiteral("采购转入库"), 15, 700));
    addRow(column, QStringLiteral("入库工单"), r.inboundOrderNo.value_or(QString()));
    // An inbound order without a status is taken as waiting for approval and reads 待审批.
    const QString status = r.inboundOrderStatus.value_or(QStringLiteral("PENDING_APPROVAL"));
    const QString label = warehouseStatusLabel(status);
    // As with the shipping mode, an unchanged code marks a status the table lacks.
    addRow(column, QStringLiteral("仓库状态"), label, label == status);
    column->layout()->addWidget(
        pagekit::text(QStringLiteral("仓库工单审批并执行后，此采购任务自动更新为“已完成”。"), 12, 400, kGrey));
    return card(column, QStringLiteral("orderInboundCard"));
}

QWidget *ProcurementOrderDetailPage::timelineCard(const ProcurementRequestSummary &r)
{
    auto *column = pagekit::vbox(10);
    column->layout()->addWidget(pagekit::text(QStringLiteral("操作时间线"), 15, 700));
    if (r.events.isEmpty())
        column->layout()->addWidget(
            pagekit::text(QStringLiteral("历史采购单暂无详细事件记录"), 13, 400, kGrey, QStringLiteral("timelineEmpty")));
    // Walks the events from the back, so the last one in the list stands at the top of the card.
    for (auto it = r.events.crbegin(); it != r.events.crend(); ++it) {
        const ProcurementEventSummary &e = *it;
        auto *entry = new QWidget;
        entry->setObjectName(QStringLiteral("timelineEntry"));
        auto *layout = new QHBoxLayout(entry);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto *dot = new QWidget;
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background: #2479F2; border-radius: 5px;"));
        layout->addWidget(dot, 0, Qt::AlignTop);
        auto *texts = pagekit::vbox(2);
        texts->layout()->addWidget(pagekit::raw(e.title, 13, 700, Theme::Ink, QStringLiteral("timelineTitle")));
        if (present(e.detail)) texts->layout()->addWidget(pagekit::raw(*e.detail, 12, 400, Theme::Ink));
        // An event without an actor is credited to 系统, a page word, while the name of a person is
        // shown as data. The time is written in the zone the event carries.
        texts->layout()->addWidget(pagekit::mixedLine(
            {e.actorName ? std::pair{*e.actorName, true} : std::pair{QStringLiteral("系统"), false},
             {QStringLiteral(" · ") + dateTime(e.occurredAt), true}},
            11, 400, kGrey, QStringLiteral("timelineMeta")));
        layout->addWidget(texts, 1);
        column->layout()->addWidget(entry);
    }
    return card(column, QStringLiteral("orderTimelineCard"));
}

} // namespace tavik
