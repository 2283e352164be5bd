/*
 * Merges four backend lists into one history, newest first, and shows it as cards. load() starts
 * the four requests, awaits them in a fixed order and passes the replies to merge(), which knows
 * each list by its position. The fields m_loading, m_failure and m_items hold the state, and
 * rebuild() draws the whole body from them, so load() calls it when it starts and when it ends.
 * refresh() runs the same load again and also serves the retry action of the error card.
 */
#include "features/auth/operation_history_page.h"

#include "core/api/api_client.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "l10n/translation_runtime.h"
#include "widgets/app_icons.h"
#include "widgets/ops_card.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tavik {

namespace {

// The order is a contract with merge(), which reads the replies by index: repairs, warehouse,
// procurement, materials. A path added or moved here needs the same change there, including its
// check for four lists.
const QStringList &paths()
{
    static const QStringList list{QStringLiteral("/api/v1/maintenance-orders/mine"), QStringLiteral("/api/v1/warehouse/orders"),
                                  QStringLiteral("/api/v1/procurement/requests"), QStringLiteral("/api/v1/procurement/material-requests")};
    return list;
}

// Every element must be an object.
const Json &objects(const Json &reply, std::string_view name)
{
    // The whole reply is checked before the caller reads a row. It is returned by reference, so it
    // must outlive the loop over it, as the list passed to merge() does.
    if (!reply.is_array()) jsonread::failType(name, "list");
    for (const Json &element : reply) {
        if (!element.is_object()) jsonread::failType(name, "list of objects");
    }
    return reply;
}

// A key that is not found gives empty text, so a missing order number leaves a gap in the line
// where jsonread::required would fail the load.
QString member(const Json &object, const char *key)
{
    const Json *value = jsonread::member(object, key);
    return value ? jsonTextForm(*value) : QString();
}

// A key that is not found becomes a null value, for which statusLabel() and warehouseTypeLabel()
// have their own fallback.
Json valueOf(const Json &object, const char *key)
{
    const Json *value = jsonread::member(object, key);
    return value ? *value : Json();
}

bool byRequester(const Json &object, std::optional<qint64> userId)
{
    const std::optional<qint64> requester = admin::integer(object, "requesterId");
    // Both ids must be known. Without a signed-in user, or without a requester in the record, the
    // row does not count as the user's own.
    return userId && requester && *requester == *userId;
}

// Icons come from two sets. Both shapes are filled in, but itemCard() reads only the one that
// `useApp` selects.
struct KindLook {
    AppIcons::Shape app;
    AdminSymbols::Shape admin;
    bool useApp;
};

// Compares with the same Chinese words that merge() stores as the kind, so a change of wording has
// to be made in both places. "物料" has no branch of its own and takes the last line.
KindLook lookOf(const QString &kind)
{
    if (kind == QStringLiteral("维修")) return {AppIcons::Shape::Home, AdminSymbols::Shape::Repair, false};
    if (kind == QStringLiteral("仓库")) return {AppIcons::Shape::Warehouse, AdminSymbols::Shape::Warehouse, true};
    if (kind == QStringLiteral("采购")) return {AppIcons::Shape::ShoppingBag, AdminSymbols::Shape::Box, true};
    return {AppIcons::Shape::Inventory, AdminSymbols::Shape::Plus, false};
}

} // namespace

QString OperationHistoryPage::statusLabel(const Json &status)
{
    if (status.is_null()) return QStringLiteral("未知状态");
    static const QHash<QString, QString> labels{
        {QStringLiteral("OPEN"), QStringLiteral("待接单")},
        {QStringLiteral("ASSIGNED"), QStringLiteral("待接受")},
        {QStringLiteral("ACCEPTED"), QStringLiteral("已接单")},
        {QStringLiteral("IN_PROGRESS"), QStringLiteral("进行中")},
        {QStringLiteral("WAITING_CONFIRMATION"), QStringLiteral("待验收")},
        {QStringLiteral("COMPLETED"), QStringLiteral("已完成")},
        {QStringLiteral("PENDING_APPROVAL"), QStringLiteral("待审批")},
        {QStringLiteral("APPROVED"), QStringLiteral("已通过")},
        {QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("部分通过")},
        {QStringLiteral("PURCHASING"), QStringLiteral("采购中")},
        {QStringLiteral("PURCHASE_INFO_FILLED"), QStringLiteral("采购信息已填写")},
        {QStringLiteral("PURCHASE_COMPLETED"), QStringLiteral("采购完成")},
        {QStringLiteral("IN_TRANSIT"), QStringLiteral("运输中")},
        {QStringLiteral("ARRIVED"), QStringLiteral("已到货")},
        {QStringLiteral("INBOUND_PENDING"), QStringLiteral("待转入库")},
        {QStringLiteral("PENDING_EXECUTION"), QStringLiteral("待执行")},
        {QStringLiteral("EXECUTED"), QStringLiteral("已执行")},
        {QStringLiteral("REJECTED"), QStringLiteral("已驳回")},
    };
    // The code doubles as the default of the lookup: OPEN becomes "待接单", while a code outside the
    // table is shown as it came.
    const QString code = jsonTextForm(status);
    return labels.value(code, code);
}

QString OperationHistoryPage::warehouseTypeLabel(const Json &type)
{
    // merge() appends "申请" to this label, so an order without a type is titled "仓库申请" and an
    // OUTBOUND one "出库申请".
    if (type.is_null()) return QStringLiteral("仓库");
    static const QHash<QString, QString> labels{
        {QStringLiteral("OUTBOUND"), QStringLiteral("出库")},
        {QStringLiteral("PURCHASE_INBOUND"), QStringLiteral("采购入库")},
        {QStringLiteral("MAINTENANCE_ISSUE"), QStringLiteral("维修领料")},
        {QStringLiteral("SUPPLIER_RETURN"), QStringLiteral("供应商退货")},
        {QStringLiteral("MANUAL_INBOUND"), QStringLiteral("手动入库")},
        {QStringLiteral("RETURN_INBOUND"), QStringLiteral("退料入库")},
        {QStringLiteral("TRANSFER"), QStringLiteral("移库")},
        {QStringLiteral("STOCKTAKE"), QStringLiteral("盘点")},
        {QStringLiteral("DIESEL_ISSUE"), QStringLiteral("柴油领用")},
        {QStringLiteral("DIESEL_INBOUND"), QStringLiteral("柴油入库")},
    };
    const QString code = jsonTextForm(type);
    return labels.value(code, code);
}

// Gives two lines for the narrow date column and leaves out the year: 5 March, 08:07 local time,
// becomes "3-05" above "08:07".
QString OperationHistoryPage::formatDate(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return local.toString(QStringLiteral("M-dd")) + QLatin1Char('\n') + local.toString(QStringLiteral("HH:mm"));
}

QList<OperationHistoryPage::HistoryItem> OperationHistoryPage::merge(const QList<Json> &replies, std::optional<qint64> userId)
{
    // The indexes 0 to 3 are used below without another check.
    if (replies.size() != 4) jsonread::failType("history", "four lists");
    // The creation time is required because the sort depends on it; one accepted row without it
    // fails the whole merge.
    const auto created = [](const Json &o) { return jsonread::required(o, "createdAt", jsonread::dateTime); };
    // Titles and status lines are templates: the record's own texts stay as given, the labels
    // read in the display language.
    const auto status = [](const Json &o) { return TemplateText::fill(QStringLiteral("%1"), TemplateText::ui(statusLabel(valueOf(o, "status")))); };
    // Order number "A7" with status OPEN reads "A7 · 待接单".
    const auto numbered = [](const Json &o, const char *key) {
        return TemplateText::fill(QStringLiteral("%1 · %2"), member(o, key), TemplateText::ui(statusLabel(valueOf(o, "status"))));
    };
    std::vector<HistoryItem> rows;
    // This list is taken whole, without the requester test that the other three get, so its rows
    // appear even when the user id is unknown.
    for (const Json &o : objects(replies[0], "maintenance orders")) {
        rows.push_back({QStringLiteral("维修"), TemplateText::fill(QStringLiteral("%1"), jsonread::required(o, "title", jsonread::text)),
                        numbered(o, "orderNo"), created(o)});
    }
    for (const Json &o : objects(replies[1], "warehouse orders")) {
        // Tested before the required members are read, so an incomplete record of somebody else is
        // skipped and cannot fail the page.
        if (!byRequester(o, userId)) continue;
        rows.push_back({QStringLiteral("仓库"), TemplateText::fill(QStringLiteral("%1申请"), TemplateText::ui(warehouseTypeLabel(valueOf(o, "type")))),
                        numbered(o, "orderNo"), created(o)});
    }
    for (const Json &o : objects(replies[2], "procurement requests")) {
        if (!byRequester(o, userId)) continue;
        rows.push_back({QStringLiteral("采购"), TemplateText::fill(QStringLiteral("采购申请 %1"), member(o, "requestNo")), status(o),
                        created(o)});
    }
    for (const Json &o : objects(replies[3], "material requests")) {
        if (!byRequester(o, userId)) continue;
        rows.push_back({QStringLiteral("物料"), TemplateText::fill(QStringLiteral("新建物料：%1"), member(o, "materialName")),
                        status(o), created(o)});
    }
    // Rows with equal times keep the order in which the lists were added, so they do not change
    // places between loads. The comparison must stay strict, as sorting needs false for equal
    // elements.
    std::stable_sort(rows.begin(), rows.end(), [](const HistoryItem &a, const HistoryItem &b) { return a.createdAt > b.createdAt; });
    return QList<HistoryItem>(rows.begin(), rows.end());
}

OperationHistoryPage::OperationHistoryPage(SessionController *session, ApiClient *api, QWidget *parent)
    : AdminPageFrame(QStringLiteral("我的操作记录"), QStringLiteral("维修、仓库、采购及物料申请历史"), parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("operationHistoryPage"));
    rebuild();
    startDetached(load());
}

void OperationHistoryPage::refresh()
{
    startDetached(load());
}

QCoro::Task<> OperationHistoryPage::load()
{
    // The page can be destroyed while a request is under way, so the guard is tested before
    // members are used again, in the handler too.
    PageGuard<OperationHistoryPage> guard(this);
    m_loading = true;
    m_failure.reset();
    rebuild();
    try {
        // Thrown inside the try block so that a missing client ends in the same error card as a
        // failed request.
        if (!m_api) throw std::runtime_error("no backend client");
        std::vector<QCoro::Task<Json>> pending;
        // The requests are all started before the first is awaited, so they run side by side and
        // the wait is about that of the slowest.
        for (const QString &path : paths()) pending.push_back(m_api->getJson(path));
        QList<Json> replies;
        // Awaited in the order of paths(), whichever reply arrives first, so the indexes in
        // merge() hold. A task can only be moved, hence std::move. One failed request fails the
        // whole load; there is no partial history.
        for (QCoro::Task<Json> &reply : pending) replies.append(co_await std::move(reply));
        if (!guard) co_return;
        std::optional<qint64> userId;
        if (m_session && m_session->user()) userId = m_session->user()->id;
        // If merge() throws, the assignment does not happen and m_items keeps the rows of the
        // previous load.
        m_items = merge(replies, userId);
    } catch (...) {
        if (!guard) co_return;
        m_failure = failureText(std::current_exception());
    }
    m_loading = false;
    rebuild();
}

QWidget *OperationHistoryPage::itemCard(const HistoryItem &item) const
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    // A radius of 20 on the fixed 40 by 40 label makes the background a full circle.
    icon->setStyleSheet(QStringLiteral("background: #E3EEF9; border-radius: 20px;"));
    const KindLook look = lookOf(item.kind);
    icon->setPixmap(look.useApp ? AppIcons::pixmap(look.app, 22, QColor(Theme::BrandBlue))
                                : AdminSymbols::pixmap(look.admin, 22, QColor(Theme::BrandBlue)));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = admin::label(item.title, 14, 800);
    title->setObjectName(QStringLiteral("historyTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    // The status line is itself a filled template and is nested here, so a repair reads "维修 · A7 ·
    // 待接单".
    auto *line = admin::label(TemplateText::fill(QStringLiteral("%1 · %2"), TemplateText::ui(item.kind), item.statusLine), 12,
                              400, Theme::Muted);
    line->setObjectName(QStringLiteral("historyLine"));
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto *date = admin::raw(formatDate(item.createdAt), 11, 400, Theme::Muted);
    date->setObjectName(QStringLiteral("historyDate"));
    date->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(date, 0, Qt::AlignTop);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("historyItem"));
    return card;
}

// Builds a new list each time instead of changing the old one. The order of the branches decides
// what wins: loading hides an earlier failure, and a failure hides rows still held from an earlier
// load.
void OperationHistoryPage::rebuild()
{
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    if (m_loading) {
        column->addWidget(admin::progress());
    } else if (m_failure) {
        column->addWidget(admin::errorCard(QStringLiteral("加载失败"), *m_failure, [this] { refresh(); }));
    } else if (m_items.isEmpty()) {
        auto *card = new OpsCard(admin::label(QStringLiteral("还没有操作记录"), 13, 400, Theme::Muted));
        card->setObjectName(QStringLiteral("historyEmpty"));
        column->addWidget(card);
    } else {
        auto *count = admin::label(TemplateText::fill(QStringLiteral("共 %1 条记录，断网时显示最近缓存"), m_items.size()), 12, 400,
                                   Theme::Muted);
        count->setObjectName(QStringLiteral("historyCount"));
        column->addWidget(count);
        for (const HistoryItem &item : m_items) column->addWidget(itemCard(item));
    }
    // Takes up the spare height, so a few cards stay at the top and do not spread over the page.
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik
