#include "widgets/work_refresh.h"

#include "core/api/api_client.h"

#include <QTimer>
#include <QWidget>

namespace tavik {

void refreshAfterWrites(QWidget *page, ApiClient *api, const QStringList &prefixes, std::function<void()> reload)
{
    if (!page || !api) return;
    // A burst of writes (a replay sending several rows) reads the counts once.
    auto *pending = new QTimer(page);
    pending->setSingleShot(true);
    pending->setInterval(0);
    QObject::connect(pending, &QTimer::timeout, page, std::move(reload));
    QObject::connect(api, &ApiClient::written, pending, [pending, prefixes](const QString &path) {
        for (const QString &prefix : prefixes) {
            if (path.startsWith(prefix)) {
                pending->start();
                return;
            }
        }
    });
}

} // namespace tavik
