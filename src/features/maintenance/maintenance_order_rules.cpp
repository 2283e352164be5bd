/*
 * Turns an order's status, the signed-in user's identity and the session's permissions into the
 * moves the user is offered, and turns sync queue rows into the posts shown as waiting. Nothing is
 * kept between calls: each result comes from the arguments alone, so a caller asks again after the
 * order, the session or the queue changes. The permission rules share `isUser` and `hasAny`. For
 * queued posts, `pendingUpdatesFor` picks the rows, `PendingUpdate::fromEntry` reads each one, and
 * `stateText` words its state afterwards.
 */
#include "features/maintenance/maintenance_order_rules.h"

#include "core/session/session_controller.h"
#include "l10n/template_text.h"

namespace tavik::maintenance {

namespace {

// False when nobody is signed in or the order has no such person, so two missing ids never count
// as the same user.
bool isUser(const SessionController &session, std::optional<qint64> id)
{
    return session.user() && id && *id == session.user()->id;
}

bool hasAny(const QString &value, std::initializer_list<const char *> codes)
{
    for (const char *c : codes)
        if (value == QLatin1String(c)) return true;
    return false;
}

} // namespace

// Each branch tests a different status, so at most one action can fit. The first three need both
// the assignee and the execute permission; a status outside the four gives no action.
std::optional<OrderAction> orderAction(const MaintenanceOrderSummary &order, const SessionController &session)
{
    const bool assignee = isUser(session, order.assigneeId);
    const bool executes = assignee && session.hasPermission(QStringLiteral("maintenance.order.execute"));
    const QString &s = order.status;
    if (s == QLatin1String("ASSIGNED") && executes)
        return OrderAction{QStringLiteral("接受派单"), QStringLiteral("accept"), QStringLiteral("已接受工单")};
    if (s == QLatin1String("ACCEPTED") && executes)
        return OrderAction{QStringLiteral("开始维修"), QStringLiteral("start"), QStringLiteral("维修已开始")};
    if (s == QLatin1String("IN_PROGRESS") && executes)
        return OrderAction{QStringLiteral("提交完工"), QStringLiteral("submit-completion"),
                           QStringLiteral("已提交完工，等待发布人验收")};
    // The confirm permission is needed in either case. It then takes the publisher, or a user
    // whose access to owned records covers that publisher.
    if (s == QLatin1String("WAITING_CONFIRMATION") &&
        session.hasPermission(QStringLiteral("maintenance.order.confirm")) &&
        (isUser(session, order.publisherId) ||
         session.canAccessOwnedRecord(QStringLiteral("maintenance.order.confirm"), order.publisherId)))
        return OrderAction{QStringLiteral("确认验收完成"), QStringLiteral("confirm"), QStringLiteral("工单已验收完成")};
    return std::nullopt;
}

bool canEditOrder(const MaintenanceOrderSummary &order, const SessionController &session)
{
    // Tested first, so a finished order is closed to everyone, the super admin included.
    if (hasAny(order.status, {"COMPLETED", "CANCELLED"})) return false;
    if (!session.hasPermission(QStringLiteral("maintenance.order.edit"))) return false;
    if (isUser(session, order.publisherId) || isUser(session, order.assigneeId)) return true;
    if (session.user() && session.user()->superAdmin) return true;
    return session.canAccessOwnedRecord(QStringLiteral("maintenance.order.edit_all"), order.publisherId);
}

bool canPostUpdate(const MaintenanceOrderSummary &order, const SessionController &session)
{
    // ASSIGNED is not in the list: the assignee has to accept the order before posting progress.
    return session.hasPermission(QStringLiteral("maintenance.social.post")) && isUser(session, order.assigneeId) &&
           hasAny(order.status, {"ACCEPTED", "IN_PROGRESS", "WAITING_CONFIRMATION"});
}

bool canRequestMaterials(const MaintenanceOrderSummary &order, const SessionController &session)
{
    return session.hasPermission(QStringLiteral("warehouse.order.request")) && order.equipmentId &&
           hasAny(order.status, {"OPEN", "ASSIGNED", "ACCEPTED", "IN_PROGRESS", "WAITING_CONFIRMATION"});
}

QString priorityLabel(const QString &priority)
{
    if (priority == QLatin1String("URGENT")) return QStringLiteral("紧急");
    if (priority == QLatin1String("HIGH")) return QStringLiteral("较急");
    if (priority == QLatin1String("NORMAL")) return QStringLiteral("普通");
    if (priority == QLatin1String("LOW")) return QStringLiteral("低");
    return priority;
}

// LOW has no branch of its own and shares the grey of unknown codes.
QColor priorityColour(const QString &priority)
{
    if (priority == QLatin1String("URGENT")) return QColor(0xD3, 0x2F, 0x2F);
    if (priority == QLatin1String("HIGH")) return QColor(0xF5, 0x7C, 0x00);
    if (priority == QLatin1String("NORMAL")) return QColor(0x07, 0x86, 0x5F);
    return QColor(0x60, 0x7D, 0x8B);
}

QString postTime(const QDateTime &time)
{
    // The date is taken after the change to local time, so a post made near midnight shows the
    // reader's day.
    const QDateTime local = time.toLocalTime();
    return QStringLiteral("%1-%2 %3")
        .arg(local.date().month())
        .arg(local.date().day(), 2, 10, QLatin1Char('0'))
        .arg(local.toString(QStringLiteral("HH:mm")));
}

// Missing, null or wrongly typed keys leave the defaults, so a damaged body still gives a post
// with its state and error.
PendingUpdate PendingUpdate::fromEntry(const SyncQueueEntry &entry)
{
    PendingUpdate p;
    const Json body = entry.body.value_or(Json::object());
    if (body.is_object()) {
        const auto content = body.find("content");
        if (content != body.end() && !content->is_null()) p.content = jsonTextForm(*content);
        const auto files = body.find("_localFiles");
        if (files != body.end() && files->is_array())
            for (const Json &f : *files) p.localFiles.append(jsonTextForm(f));
        const auto uploaded = body.find("_uploadedUrls");
        if (uploaded != body.end() && uploaded->is_array())
            for (const Json &u : *uploaded) p.uploadedUrls.append(jsonTextForm(u));
    }
    p.failed = entry.status == QLatin1String("FAILED");
    p.lastError = entry.lastError;
    return p;
}

QString PendingUpdate::stateText() const
{
    if (failed) return TemplateText::fill(QStringLiteral("同步失败 · %1"), TemplateText::ui(lastError.value_or(QString())));
    return QStringLiteral("等待联网同步");
}

QList<PendingUpdate> pendingUpdatesFor(qint64 orderId, const QList<SyncQueueEntry> &entries,
                                       const QList<MaintenanceUpdateSummary> &posted)
{
    const QString path = QStringLiteral("/api/v1/maintenance-orders/%1/updates").arg(orderId);
    // Uploaded photo URLs are the backend's own and unique: a post carrying them is this one.
    const auto shown = [&posted](const PendingUpdate &p) {
        // Only a post whose photos are all uploaded can be recognised: with 3 local files and 2
        // URLs it stays in the list. A post without photos stays too, since equal text alone does
        // not prove it is the same post.
        if (p.uploadedUrls.isEmpty() || p.uploadedUrls.size() != p.localFiles.size()) return false;
        for (const MaintenanceUpdateSummary &u : posted)
            if (u.content == p.content && u.imageUrls == p.uploadedUrls) return true;
        return false;
    };
    QList<PendingUpdate> out;
    for (const SyncQueueEntry &e : entries) {
        // Both path and method must match. Rows keep the order of `entries`, so oldest first holds
        // only if the caller passes them that way.
        if (e.path != path || e.method != QLatin1String("MAINTENANCE_UPDATE")) continue;
        PendingUpdate p = PendingUpdate::fromEntry(e);
        if (!shown(p)) out.append(std::move(p));
    }
    return out;
}

} // namespace tavik::maintenance
