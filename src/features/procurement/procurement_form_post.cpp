#include "features/procurement/procurement_form_post.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace tavik {

QCoro::Task<bool> postFormAndClose(QWidget *page, ApiClient *api, QString path, Json payload)
{
    QPointer<QWidget> self(page);
    bool done = false;
    QString failure;
    try {
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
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
