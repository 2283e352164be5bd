#include "features/procurement/procurement_form_post.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/withdrawal_check.h"
#include "core/session/session_controller.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace tavik {

namespace {

Json member(const Json &body, const char *key)
{
    return body.is_object() && body.contains(key) ? body.at(key) : Json();
}

} // namespace

std::optional<RecordCheck> procurementStepCheck(const QString &requestPath, const QString &step, const Json &body,
                                                qint64 userId)
{
    // A step counts as this user's only where the request names who made it: the purchaser who
    // took it, the logistics worker who took its transport, the user who withdrew it. The other
    // steps may be made by several people and the request does not say by whom, so a refused
    // replay of them is left to the user.
    if (step == QLatin1String("/accept")) {
        return RecordCheck::of(requestPath)
            .where(QStringLiteral("/purchaserId"), Json(userId))
            .where(QStringLiteral("/procurementChannel"), member(body, "channel"));
    }
    if (step == QLatin1String("/logistics/accept"))
        return RecordCheck::of(requestPath).where(QStringLiteral("/logisticsAssigneeId"), Json(userId));
    if (step == QLatin1String("/withdraw")) return withdrawalCheck(requestPath, member(body, "reason"), userId);
    static const QStringList unshown{QStringLiteral("/switch-domestic"), QStringLiteral("/purchase-info"),
                                     QStringLiteral("/purchase-complete"), QStringLiteral("/transport"),
                                     QStringLiteral("/transport/skip"), QStringLiteral("/arrive"),
                                     QStringLiteral("/transfer-inbound")};
    if (unshown.contains(step)) return RecordCheck::unshown(requestPath);
    return std::nullopt;
}

Json procurementStepBody(const QString &requestPath, const QString &step, Json body, qint64 userId,
                         const QString &requestNo)
{
    if (const std::optional<RecordCheck> check = procurementStepCheck(requestPath, step, body, userId))
        body = check->attachTo(std::move(body));
    return namedForQueue(std::move(body), requestNo);
}

QCoro::Task<bool> postFormAndClose(QWidget *page, ApiClient *api, QString path, Json payload, QString requestNo)
{
    QPointer<QWidget> self(page);
    bool done = false;
    QString failure;
    try {
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
        const QString step = path.mid(path.lastIndexOf(QLatin1Char('/')));
        const qint64 userId = api->session() ? api->session()->userId() : 0;
        payload = procurementStepBody(path.chopped(step.size()), step, std::move(payload), userId, requestNo);
        const Json answer = co_await api->postJson(path, payload);
        Q_UNUSED(answer);
        done = true;
    } catch (const OfflineQueuedException &) {
        done = true;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return false;
    if (done) {
        if (Navigator *navigator = Navigator::of(page)) navigator->pop(QVariant(true));
        co_return true;
    }
    SnackBar::showMessage(page, failure);
    co_return false;
}

} // namespace tavik
