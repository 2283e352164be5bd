#include "features/procurement/procurement_form_post.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/session/session_controller.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace tavik {

namespace {

// The statuses of a request from `first` on, in the order the lifecycle goes.
Json statusesFrom(const char *first)
{
    static const char *const order[] = {"ACCEPTED", "PURCHASE_INFO_FILLED", "PURCHASE_COMPLETED", "IN_TRANSIT",
                                        "ARRIVED", "INBOUND_PENDING", "COMPLETED"};
    Json out = Json::array();
    bool reached = false;
    for (const char *status : order) {
        reached = reached || QByteArray(status) == first;
        if (reached) out.push_back(status);
    }
    return out;
}

Json member(const Json &body, const char *key)
{
    return body.is_object() && body.contains(key) ? body.at(key) : Json();
}

} // namespace

std::optional<RecordCheck> procurementStepCheck(const QString &requestPath, const QString &step, const Json &body,
                                                qint64 userId)
{
    RecordCheck check = RecordCheck::of(requestPath);
    if (step == QLatin1String("/accept")) {
        check.where(QStringLiteral("/purchaserId"), Json(userId)).where(QStringLiteral("/procurementChannel"), member(body, "channel"));
    } else if (step == QLatin1String("/switch-domestic")) {
        check.where(QStringLiteral("/procurementChannel"), Json("DOMESTIC"))
            .where(QStringLiteral("/channelChangeReason"), member(body, "reason"), true);
    } else if (step == QLatin1String("/purchase-info")) {
        check.where(QStringLiteral("/status"), statusesFrom("PURCHASE_INFO_FILLED"));
        for (const Json &line : member(body, "lines")) {
            if (!line.is_object() || !member(line, "itemId").is_number_integer()) continue;
            RecordCheck::Condition quantity;
            quantity.list = QStringLiteral("/items");
            quantity.itemId = member(line, "itemId").get<qint64>();
            quantity.member = QStringLiteral("/actualQuantity");
            quantity.values = Json::array({member(line, "actualQuantity")});
            check.also.append(quantity);
        }
    } else if (step == QLatin1String("/purchase-complete")) {
        check.where(QStringLiteral("/status"), statusesFrom("PURCHASE_COMPLETED"));
    } else if (step == QLatin1String("/transport")) {
        check.where(QStringLiteral("/status"), statusesFrom("IN_TRANSIT"))
            .where(QStringLiteral("/shippingMode"), member(body, "shippingMode"))
            .where(QStringLiteral("/trackingNo"), member(body, "trackingNo"), true);
    } else if (step == QLatin1String("/transport/skip")) {
        check.where(QStringLiteral("/status"), statusesFrom("IN_TRANSIT"));
    } else if (step == QLatin1String("/logistics/accept")) {
        check.where(QStringLiteral("/logisticsAssigneeId"), Json(userId));
    } else if (step == QLatin1String("/arrive")) {
        check.where(QStringLiteral("/status"), statusesFrom("ARRIVED"));
    } else if (step == QLatin1String("/transfer-inbound")) {
        check.where(QStringLiteral("/status"), statusesFrom("INBOUND_PENDING"));
    } else if (step == QLatin1String("/withdraw")) {
        check = ApiClient::withdrawalCheck(requestPath, member(body, "reason"));
    } else {
        return std::nullopt;
    }
    return check;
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
